// A client's view of the engine: the modules registered by the registration tool, the engine
// made by CoCreateInstance, and the virtual camera it opens on two synthetic cameras with a
// synthetic microphone beside them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "Interfaces/IKVFxRec.h"
#include "Interfaces/IKVFxRecProxies.h"
#include "Interfaces/KVWebCameraSourceGuids.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/dshow/devices.h"
#include "platform/registry/registry.h"
#include "tests/KVFxRec/Engine/CameraSlots.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

using kvtest::AllSlots;
using kvtest::CameraInterfaces;
using kvtest::Slot;
using kvtest::SlotArgs;

namespace {

// Opens a modal property frame, which nothing would close in a test.
bool IsModal(const Slot& slot) {
  // Recognized by the slot's name. Callers that have a camera skip this slot; without a camera it
  // is called like the others, because it must fail before it opens anything.
  return std::string(slot.szName) == "ShowVideoDeviceProperty";
}

// Registers the modules afresh for each test, so a test may unregister one without harming the
// next. COM stays initialized from SetUp to TearDown; a test's local interface pointers are
// destroyed at the end of its body, before CoUninitialize.
class EngineModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the tool runs and before a camera is created, so that child processes inherit the
    // same devices this process sees.
    setenv("TX_SYNTHETIC_CAMERAS", "2", 1);
    setenv("TX_SYNTHETIC_MICROPHONES", "1", 1);
    const std::filesystem::path bin = txtest::ProgramBuildDir();
    for (const char* szModule : {"KVWebCameraSource.so", "KVWMVDump.so", "KVFxRec.so"}) {
      // The paths are quoted for the shell, as a build folder may contain spaces. A nonzero status
      // stops the test, since later creation by class ID depends on the registration.
      const std::string command =
          "\"" + (bin / "TXRegSvr").string() + "\" \"" + (bin / szModule).string() + "\" >/dev/null";
      ASSERT_EQ(0, std::system(command.c_str())) << command;
    }
    ASSERT_HR_OK(CoInitialize(nullptr));
  }
  void TearDown() override { CoUninitialize(); }

  // The answers of every slot, called in table order with safe arguments.
  static std::vector<long long> CallEverySlot(CameraInterfaces& c, bool bSkipModal) {
    // Arguments are reset with the slot's index before each call, so that no slot sees what an
    // earlier one left behind. Comparing two runs relies on this and on the fixed table order.
    SlotArgs args(true);
    std::vector<long long> answers;
    for (size_t i = 0; i < AllSlots().size(); ++i) {
      const Slot& slot = AllSlots()[i];
      args.Reset(static_cast<int>(i));
      // A skipped slot still records 0, which keeps answers and slots at the same index.
      answers.push_back(bSkipModal && IsModal(slot) ? 0 : slot.pfnCall(c, args).llValue);
    }
    return answers;
  }

  // Without a camera, slots that return a result must give E_FAIL and the other kinds 0. The modal
  // slot is called too, hence the false.
  static void ExpectNoCamera(CameraInterfaces& c, const char* szPhase) {
    const std::vector<long long> answers = CallEverySlot(c, false);
    for (size_t i = 0; i < AllSlots().size(); ++i) {
      const Slot& slot = AllSlots()[i];
      EXPECT_EQ(slot.eKind == kvtest::kResult ? E_FAIL : 0, answers[i]) << szPhase << " " << slot.szName;
    }
  }
};

}  // namespace

TEST_F(EngineModuleTest, AClientListsChoosesAndReachesTheCameraThroughTheEngine) {
  // What the virtual camera itself answers to every slot, from a fresh instance of its own.
  std::vector<long long> cameraAnswers;
  {
    // The scope ends before the engine is created, so this instance's reference is dropped before
    // the engine opens a camera of its own.
    CComPtr<IUnknown> pCamera;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KVWebCameraSource, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&pCamera)));
    CameraInterfaces camera = kvtest::CameraInterfacesOf(pCamera);
    cameraAnswers = CallEverySlot(camera, true);
  }

  // A raw pointer, because the last Release is made by hand at the end and its return value is
  // checked.
  IKVFxRec* pRec = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KVFxRec, nullptr, CLSCTX_INPROC_SERVER, IID_IKVFxRec,
                                   reinterpret_cast<void**>(&pRec)));
  // One object, one count, whichever of the seven interfaces is held.
  const GUID* const all[] = {&IID_IKVFxRec,
                             &IID_IKVFxRecWebCameraProperty,
                             &IID_IKVFxRecEffectSetting,
                             &IID_IKVFxRecStillStreamConfig,
                             &IID_IKVFxRecTimeStampMaker,
                             &IID_IKVFxRecFreeHandDrawer,
                             &IID_IKVMotionDetect};
  // COM identity: asking any interface of an object for IUnknown must give the same pointer. The
  // loop checks this for each of the interfaces, including those reached through another base.
  IUnknown* pIdentity = nullptr;
  ASSERT_EQ(S_OK, pRec->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
  std::vector<IUnknown*> held;
  for (const GUID* pIid : all) {
    IUnknown* pItf = nullptr;
    ASSERT_EQ(S_OK, pIdentity->QueryInterface(*pIid, reinterpret_cast<void**>(&pItf)));
    IUnknown* pBack = nullptr;
    ASSERT_EQ(S_OK, pItf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pBack)));
    EXPECT_EQ(pIdentity, pBack);
    pBack->Release();
    held.push_back(pItf);
  }
  // pRec, pIdentity and the seven held references.
  EXPECT_EQ(10u, pIdentity->AddRef());
  // pRec, pIdentity and the seven held pointers make 9 references; the AddRef before this line
  // made 10, and this Release returns to 9.
  EXPECT_EQ(9u, pIdentity->Release());
  for (IUnknown* pItf : held) pItf->Release();
  pIdentity->Release();

  // Fetched once and used before Initialize, while the camera is open and after Uninitialize. The
  // same pointers must therefore follow the engine's state at the time of each call.
  CameraInterfaces proxies = kvtest::ProxiesOf(pRec);
  ExpectNoCamera(proxies, "before Initialize");

  ASSERT_EQ(S_OK, pRec->Initialize());

  // Audio devices.
  EXPECT_EQ(S_FALSE, pRec->EnumAudioDevice());
  int nCount = 0;
  ASSERT_EQ(S_OK, pRec->GetAudioDeviceCount(&nCount));
  // The microphone is looked up by name, as real devices on the machine may shift its index.
  bool bFound = false;
  for (int i = 0; i < nCount; ++i) {
    WCHAR szName[260] = {};
    ASSERT_EQ(S_OK, pRec->GetAudioDeviceName(i, szName));
    if (std::u16string(szName) == u"Synthetic Microphone 1") {
      bFound = true;
      EXPECT_EQ(S_OK, pRec->SetCurrentAudioDevice(i));
    }
  }
  EXPECT_TRUE(bFound);

  // Video capabilities, the best match and a frame rate.
  ASSERT_EQ(S_OK, pRec->EnumVideoCap());
  ASSERT_EQ(S_OK, pRec->GetVideoCapCount(&nCount));
  ASSERT_GT(nCount, 0);
  for (int i = 0; i < nCount; ++i) {
    int size[2] = {};
    ASSERT_EQ(S_OK, pRec->GetVideoCapInfo(i, KVFXREC_CAPINFO_SIZE, size));
    EXPECT_GT(size[0], 0);
    // Only nonzero is asked for, since a bitmap height may be negative for a top-down picture.
    EXPECT_NE(0, size[1]);
    // BI_RGB is 0, so starting at -1 makes a value that was never written fail the comparison.
    int nCompression = -1;
    ASSERT_EQ(S_OK, pRec->GetVideoCapInfo(i, KVFXREC_CAPINFO_COMPRESSION, &nCompression));
    EXPECT_EQ(BI_RGB, static_cast<DWORD>(nCompression)) << "the virtual camera gives RGB24";
  }
  int nBest = -1;
  ASSERT_EQ(S_OK, pRec->GetVideoCap(&nBest));
  EXPECT_GE(nBest, 0);
  EXPECT_LT(nBest, nCount);
  EXPECT_EQ(S_OK, pRec->SetVideoCap(nBest));
  EXPECT_EQ(S_OK, pRec->SetPreferredFrameRate(15.0f));

  // Still capabilities of the camera's still pin (synthetic cameras have one).
  ASSERT_EQ(S_OK, pRec->EnumStillCap());
  ASSERT_EQ(S_OK, pRec->GetStillCapCount(&nCount));
  ASSERT_GT(nCount, 0);
  int nStill = -1;
  ASSERT_EQ(S_OK, pRec->GetStillCap(&nStill));
  // Only the upper bound is checked, so an answer of -1 passes here, unlike for the video
  // capability above.
  EXPECT_LT(nStill, nCount);
  int stillSize[2] = {};
  ASSERT_EQ(S_OK, pRec->GetStillCapInfo(nCount - 1, KVFXREC_CAPINFO_SIZE, stillSize));
  EXPECT_GT(stillSize[0], 0);
  EXPECT_EQ(S_OK, pRec->SetStillCap(nCount - 1));

  // Every slot reaches the camera: the engine answers what the camera itself answered.
  {
    // Skips the modal slot just as the run on the camera did, so both lists hold 0 there and the
    // comparison stays aligned.
    const std::vector<long long> answers = CallEverySlot(proxies, true);
    for (size_t i = 0; i < AllSlots().size(); ++i)
      EXPECT_EQ(cameraAnswers[i], answers[i]) << "after Initialize " << AllSlots()[i].szName;
  }
  int nDevices = 0;
  ASSERT_EQ(S_OK, proxies.pProperty->GetVideoDeviceCounts(&nDevices));
  EXPECT_GE(nDevices, 2) << "two synthetic cameras, after any real one";

  ASSERT_EQ(S_OK, pRec->Uninitialize());
  ExpectNoCamera(proxies, "after Uninitialize");
  // A count of 0 shows that none of the calls above kept a reference and that the proxies, still
  // in scope, hold none either.
  EXPECT_EQ(0u, pRec->Release());
}

TEST_F(EngineModuleTest, TheModuleRegistersTheEngineClassInProcess) {
  const std::filesystem::path module = txtest::ProgramBuildDir() / "KVFxRec.so";
  EXPECT_EQ(tx::FromUtf8(module.string()), tx::com::RegisteredServerPath(CLSID_KVFxRec));
  const char16_t kKey[] = u"CLSID\\{57547E8E-A094-4E92-A83E-D23FC19CC5FE}";
  // Each row gives a subkey, a value name and the expected text. The empty value name stands for
  // the key's default value, which is read by passing a null name.
  for (const auto& [subKey, value, want] :
       {std::tuple{u"", u"", u"KVFxRec"}, std::tuple{u"\\InprocServer32", u"ThreadingModel", u"Both"}}) {
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::u16string(kKey) + subKey).c_str(), 0, KEY_READ, &hKey));
    WCHAR szValue[64] = {};
    // One character fewer than the buffer, so the zero-filled last element ends the string even if
    // the stored value carries no terminator.
    DWORD cbValue = sizeof(szValue) - sizeof(WCHAR);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(hKey, *value ? value : nullptr, nullptr, nullptr,
                                              reinterpret_cast<LPBYTE>(szValue), &cbValue));
    RegCloseKey(hKey);
    EXPECT_EQ(std::u16string(want), szValue);
  }
  // Unregistering takes the class away again.
  const std::string command = "\"" + (txtest::ProgramBuildDir() / "TXRegSvr").string() + "\" /u \"" +
                              module.string() + "\" >/dev/null";
  // Both the path lookup and creation by class ID must fail afterwards. The next test registers
  // the module again in SetUp.
  ASSERT_EQ(0, std::system(command.c_str()));
  EXPECT_TRUE(tx::com::RegisteredServerPath(CLSID_KVFxRec).empty());
  IKVFxRec* pRec = nullptr;
  EXPECT_HR_FAILED(CoCreateInstance(CLSID_KVFxRec, nullptr, CLSCTX_INPROC_SERVER, IID_IKVFxRec,
                                    reinterpret_cast<void**>(&pRec)));
}

// Takes the selected camera away after its formats were listed. The calls that need the pin may
// succeed or fail, but each must return, and the engine must still shut down with S_OK.
TEST_F(EngineModuleTest, ACameraThatGoesAfterTheListIsAnsweredWithoutACrash) {
  CComPtr<IKVFxRec> pRec;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KVFxRec, nullptr, CLSCTX_INPROC_SERVER, IID_IKVFxRec,
                                   reinterpret_cast<void**>(&pRec)));
  ASSERT_EQ(S_OK, pRec->Initialize());
  ASSERT_EQ(S_OK, pRec->EnumVideoCap());
  int nCount = 0;
  ASSERT_EQ(S_OK, pRec->GetVideoCapCount(&nCount));
  CameraInterfaces proxies = kvtest::ProxiesOf(pRec);
  int nCurrent = -1;
  // Unplugging goes by device path, so the path of the camera actually selected is asked for
  // instead of assuming an index.
  ASSERT_EQ(S_OK, proxies.pProperty->GetNowSelectedVideoDevice(&nCurrent));
  WCHAR szName[260] = {};
  WCHAR szPath[260] = {};
  ASSERT_EQ(S_OK, proxies.pProperty->GetVideoDeviceNameAndPath(nCurrent, szName, szPath));
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(szPath)) << tx::ToUtf8(szPath);

  // The list stays readable; the pin answers what it can, and the engine passes it on.
  int size[2] = {};
  // The count was read before the unplugging, so this expects the stored list to be unchanged:
  // entry 0 is still readable, or out of range if the list was empty.
  EXPECT_EQ(nCount > 0 ? S_OK : E_INVALIDARG, pRec->GetVideoCapInfo(0, KVFXREC_CAPINFO_SIZE, size));
  int nBest = -2;
  const HRESULT hrBest = pRec->GetVideoCap(&nBest);
  // Either outcome is accepted, but a success code other than S_OK, such as S_FALSE, is not.
  EXPECT_TRUE(hrBest == S_OK || FAILED(hrBest)) << std::hex << hrBest;
  const HRESULT hrEnum = pRec->EnumVideoCap();
  EXPECT_TRUE(hrEnum == S_OK || FAILED(hrEnum)) << std::hex << hrEnum;
  int nAfter = -1;
  // The count must be readable whether or not the new enumeration worked; starting at -1 catches a
  // call that reports success without writing it.
  ASSERT_EQ(S_OK, pRec->GetVideoCapCount(&nAfter));
  EXPECT_GE(nAfter, 0);
  EXPECT_EQ(S_OK, pRec->Uninitialize());
}
