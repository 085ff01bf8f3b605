// The channel client against the real virtual camera filter: the video-chat stand-in opens the
// camera in a process of its own, its filter hands over to a window of this test's, which plays
// the main program and steers the filter through CVideoEffect.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "Interfaces/ISetWebCameraProperty.h"
#include "Interfaces/KVWebCameraSourceGuids.h"
#include "Program/CVideoEffect.h"
#include "Program/Common/RegSetting.h"
#include "platform/com/com.h"
#include "platform/kernel/kernel.h"
#include "tests/Program/Channel/ChannelOwner.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

const WCHAR kMainClass[] = u"TXVendaloWebcam";

// The owner, under the main program's class so that the filter finds it; it accepts the hand-over.
class CMainStandIn : public txtest::CChannelOwner {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COPYDATA) {
      const auto* pData = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (pData->dwData == CHANGETOIMMODE && pData->cbData == sizeof(WCSHandOverRecord)) {
        const auto* pRecord = static_cast<const WCSHandOverRecord*>(pData->lpData);
        strInfoFile = CString(pRecord->szInfoFilePath);
        return 1;
      }
      return 0;
    }
    return CChannelOwner::WindowProc(message, wParam, lParam);
  }
  CString strInfoFile;
};

// Handles this thread's messages until the condition holds or the deadline passes.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    tx::RunUntilIdle();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
}

class ChannelClientEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "Cam A;Cam B,vid=05c8,pid=010c", 1);
    setenv("TX_PROGRAM_DIR", fs::path(KVWEBCAM_MODULE).parent_path().c_str(), 1);
    fs::path bin = fs::path(KVWEBCAM_MODULE).parent_path();
    for (const char* module :
         {"KVWebCameraSource.so", "KVFrameProcessor.so", "KVVideoRegulator.so", "KVTrackFilter.so"}) {
      HMODULE hModule = LoadLibraryW(tx::FromUtf8((bin / module).string()).c_str());
      ASSERT_NE(hModule, nullptr) << module;
      auto pRegister = reinterpret_cast<HRESULT (*)()>(GetProcAddress(hModule, "DllRegisterServer"));
      ASSERT_TRUE(pRegister && SUCCEEDED(pRegister())) << module;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = AfxWndProc;
    wc.lpszClassName = kMainClass;
    RegisterClassW(&wc);
    ASSERT_TRUE(m_owner.CreateEx(0, kMainClass, u"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // As the main program does in stand-alone mode, through a filter of its own.
    ASSERT_HR_OK(CoInitialize(nullptr));
    ISetWebCameraProperty* pProperty = nullptr;
    ASSERT_HR_OK(CoCreateInstance(CLSID_KVWebCameraSource, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ISetWebCameraProperty, reinterpret_cast<void**>(&pProperty)));
    EXPECT_HR_OK(pProperty->SetStandAloneApp(kMainClass, nullptr));
    pProperty->Release();
  }
  void TearDown() override {
    m_effect.Close();
    if (m_chat > 0) txtest::KillChild(m_chat);
    m_owner.DestroyWindow();
    CoUninitialize();
  }

  CMainStandIn m_owner;
  CVideoEffect m_effect;
  pid_t m_chat = -1;
};

TEST_F(ChannelClientEndToEnd, HandOverDeviceListDeviceSwitchFramesAndSnapshot) {
  m_chat = txtest::StartProgram({TXVIDEOCHAT, "--device", "TX web camera filter", "--size", "320x240",
                                 "--frames", "100000", "--timeout", "120000"});
  ASSERT_GT(m_chat, 0);
  ASSERT_TRUE(PumpUntil([&] { return !m_owner.strInfoFile.IsEmpty(); })) << "no hand-over";
  ASSERT_TRUE(m_effect.Load(m_owner.strInfoFile, &m_owner));
  CVideoEffectClient* pClient = m_effect.GetClient();
  ASSERT_NE(pClient, nullptr);

  // The list of the information file, then the filter's answer to the request of Load.
  EXPECT_EQ(pClient->GetDeviceList(), (std::vector<CString>{u"Cam A", u"Cam B"}));
  const int nFirst = pClient->GetCurrentDeviceIndex();
  ASSERT_TRUE(nFirst == 0 || nFirst == 1) << nFirst;
  ASSERT_TRUE(m_owner.WaitFor(WM_DEVICE_LIST_CHANGED, 20000ms));
  EXPECT_EQ(pClient->GetDeviceList(), (std::vector<CString>{u"Cam A", u"Cam B"}));
  CString strName, strAlias;
  pClient->GetAliasedDevice(&strName, &strAlias);
  EXPECT_EQ(strName, CString(u"Cam B"));
  EXPECT_EQ(strAlias, CString(u"Vendalo WebCam"));

  // The filter opens the other camera and says so.
  SetDeviceResolution(u"640 x 480");
  INT nDevice = 1 - nFirst;
  m_effect.Request(VER_SET_CAPTURE_DEVICE, &nDevice);
  ASSERT_TRUE(PumpUntil([&] { return pClient->GetCurrentDeviceIndex() == nDevice; }));
  CString strValue;
  GetCaptureDevice(&strValue);
  EXPECT_EQ(strValue, CString(nDevice == 1 ? u"Cam B" : u"Cam A"));
  GetDeviceResolution(&strValue);
  EXPECT_TRUE(strValue.IsEmpty());

  // Camera frames at the size asked for reach the owner.
  WCSIntPair size = {64, 48};
  BYTE bOn = 1;
  m_effect.Request(VER_SET_OUTPUT_FRAME_SIZE, &size);
  m_effect.Request(VER_ENABLE_OUTPUT_FRAME, &bOn);
  m_owner.heard.clear();
  ASSERT_TRUE(PumpUntil([&] { return m_effect.ForwardOutputFrame() == S_OK; }));
  EXPECT_EQ(m_owner.heard.back(), WM_OUTPUT_FRAME);
  EXPECT_EQ(m_owner.firstPixel >> 24, 0xFFu) << "opaque";

  // A pen stroke goes through, the immediate movements included, without holding anything up.
  WCSFloatPair at = {0.2f, 0.2f};
  m_effect.Request(VER_FH_BEGIN_PEN, &at);
  for (int i = 0; i < 6; ++i) {
    at = {0.2f + 0.1f * static_cast<float>(i), 0.3f};
    m_effect.PostAndSend(VER_FH_STROKE_TO, &at);
  }
  m_effect.Request(VER_FH_END_PEN, &at);

  // The filter writes the snapshot in its process and says when it has.
  fs::path snapshot = txtest::SandboxDir() / "Snapshot_im.jpg";
  m_effect.Request(VER_SNAPSHOT, tx::FromUtf8(snapshot.string()).c_str());
  ASSERT_TRUE(m_owner.WaitFor(WM_SNAPSHOT_FINISHED, 20000ms));
  EXPECT_GT(fs::file_size(snapshot), 0u);

  // A request queued last still reaches the filter before the link stops.
  m_effect.Request(VER_FH_CLEAR, nullptr);
  m_effect.GetCommunicator()->StopAfterDrain(TRUE);
  EXPECT_FALSE(pClient->HasPending());
  m_effect.Close();
  EXPECT_EQ(m_effect.GetClient(), nullptr);
}

}  // namespace
