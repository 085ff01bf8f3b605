// The engine client over a fake engine registered under the engine's class id: device selection
// and auto-selection, the device events, recording guards, stills, drawing and teardown.
#include "Program/CFxRecWrapper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Program/Common/RegSetting.h"
#include "Program/FxRecNotify.h"
#include "platform/base/wstr.h"
#include "platform/kernel/disk.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/Program/Engine/FakeFxRec.h"
#include "tests/support/sandbox.h"
#include "tests/support/volume_space.h"

using kvtest::FakeFxRec;
using txapp::CFxRecWrapper;

namespace {

// One recorded message. The name is copied while the message is being handled, so a test can
// compare it later without following the pointer in lParam.
struct Notice {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::u16string name;  // the device name of the auto-selection notices
};

// Global because a window procedure is a plain function with no access to the fixture. SetUp
// empties it for each test, and tests empty it again to leave out the notices of construction.
std::vector<Notice> g_notices;

// Records the notices whose numbers lie from the arrival to the selection message. Sent messages
// come straight here, posted ones only when Drain dispatches them. For the two auto-selection
// notices lParam is a string pointer, for the others it is kept as a plain value.
LRESULT RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_FXREC_DEVICE_ARRIVED && message <= WM_FXREC_DEVICE_SELECTED) {
    Notice notice{message, wParam, lParam, {}};
    if (message == WM_FXREC_AUTOSELECT_OK || message == WM_FXREC_AUTOSELECT_FAILED) {
      notice.name = reinterpret_cast<const WCHAR*>(lParam);
    }
    g_notices.push_back(notice);
    return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

using FactoryOf = kvtest::FakeFxRecFactory;


// Runs the client against a scripted engine. A test sets the fake's cameras, results and state,
// calls the client, then checks the fake's call log and the notices in g_notices. The engine is a
// fixture member, so it outlives a client made in the test body and can be examined after that
// client is gone.
class FxRecWrapperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The shipped alias list lies beside the programs.
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"FxRecNotifyTarget";
    RegisterClassW(&wc);
  }

  void SetUp() override {
    g_notices.clear();
    m_hWnd = CreateWindowExW(0, u"FxRecNotifyTarget", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hWnd, nullptr);
    // From here on, creating the engine's class in this process reaches the fake through
    // m_factory. This has to come before the test constructs its client, which asks for the engine
    // in its constructor.
    ASSERT_EQ(CoRegisterClassObject(CLSID_KVFxRec, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwCookie),
              S_OK);
  }

  void TearDown() override {
    CoRevokeClassObject(m_dwCookie);
    // The free space and file system overrides are not tied to the fixture object, so they are
    // undone here to keep them from reaching the next test.
    txtest::RestoreFreeSpace();
    tx::SetFileSystemProbe(nullptr);
    DestroyWindow(m_hWnd);
  }

  void AddCameras(std::initializer_list<kvtest::FakeCameraEntry> cameras) {
    m_engine.cameras = cameras;
    // Makes the first camera the filter's own choice. A test that wants another one sets nSelected
    // after this call and before it builds the client.
    m_engine.nSelected = 0;
  }

  // The notices posted to the window, after the sent ones already recorded.
  std::vector<UINT> Drain() {
    MSG msg;
    // The still notice is handled around the dispatch: its path is copied first and the entry is
    // added afterwards, because RecordingProc is not expected to record that message. If its range
    // covered it, the notice would be counted twice.
    while (PeekMessageW(&msg, m_hWnd, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_FXREC_STILL_SAVED) {
        m_strStillPath = reinterpret_cast<const CString*>(msg.lParam)->GetString();
      }
      DispatchMessageW(&msg);
      if (msg.message == WM_FXREC_STILL_SAVED) g_notices.push_back({msg.message, msg.wParam, msg.lParam, {}});
    }
    std::vector<UINT> messages;
    // The result covers everything in g_notices, not just what this call dispatched. Sent notices
    // were recorded on arrival, so they stand ahead of posted ones. Clear g_notices first to see
    // only the effects of one step.
    for (const Notice& n : g_notices) messages.push_back(n.message);
    return messages;
  }

  FakeFxRec m_engine;
  FactoryOf m_factory{&m_engine};
  DWORD m_dwCookie = 0;
  HWND m_hWnd = nullptr;
  std::u16string m_strStillPath;
};

// The two cameras differ in name and in product id, so a test can tell them apart by name, path or
// index.
const kvtest::FakeCameraEntry kFirst{u"First Camera", u"\\\\?\\usb#vid_1d6b&pid_0100&mi_00#1#{guid}\\global"};
const kvtest::FakeCameraEntry kSecond{u"Second Camera", u"\\\\?\\usb#vid_1d6b&pid_0101&mi_00#2#{guid}\\global"};

TEST_F(FxRecWrapperTest, ConstructionInitialisesTheEngineAndSelectsTheFiltersCamera) {
  AddCameras({kFirst, kSecond});
  // Camera 1 rather than 0, so that adopting the filter's choice cannot be confused with falling
  // back to the first camera.
  m_engine.nSelected = 1;
  {
    // The inner block ends the client's life before the reference count and the last logged call
    // are checked.
    CFxRecWrapper wrapper(m_hWnd);
    ASSERT_EQ(wrapper.GetEngine(), static_cast<IKVFxRec*>(&m_engine));
    EXPECT_NE(wrapper.GetWebCameraProperty(), nullptr);
    EXPECT_NE(wrapper.GetStillStreamConfig(), nullptr);
    EXPECT_EQ(wrapper.GetCurrentDeviceIndex(), 1);
    EXPECT_TRUE(wrapper.IsStillSupported());
    EXPECT_TRUE(m_engine.Before("Initialize", "SetBoundarySize"));
    EXPECT_TRUE(m_engine.Before("SetIMMode", "EnumAudioDevice"));
    EXPECT_TRUE(m_engine.Before("SetNotifyWindow", "EnumVideoDevice"));
    EXPECT_TRUE(m_engine.Before("SetVideoDevice", "EnumVideoCap"));
    EXPECT_EQ(m_engine.Count("SetFrameProcessorFlag1Old"), 0) << "the mirror's setting only";
    // Either renderer value is accepted, but the two counts together must be one: the client picks
    // a renderer exactly once.
    EXPECT_EQ(m_engine.Count("SetVideoRenderer(2)") + m_engine.Count("SetVideoRenderer(3)"), 1);
    EXPECT_EQ(Drain(), std::vector<UINT>{WM_FXREC_DEVICE_SELECTED});
    EXPECT_EQ(g_notices[0].lParam, 1);
  }
  EXPECT_EQ(m_engine.GetRefs(), 0u) << "every interface released";
  EXPECT_EQ(m_engine.calls.back(), "Uninitialize");
}

TEST_F(FxRecWrapperTest, AFailedInitialisationSelectsNothing) {
  AddCameras({kFirst});
  // Set before the client exists, since initialisation happens in its constructor. The expected
  // index of -1 shows that the camera on offer is not taken up.
  m_engine.hrInitialize = E_FAIL;
  CFxRecWrapper wrapper(m_hWnd);
  EXPECT_EQ(m_engine.Count("SetVideoDevice"), 0);
  EXPECT_EQ(m_engine.Count("SetNotifyWindow"), 0);
  EXPECT_EQ(wrapper.GetCurrentDeviceIndex(), -1);
}

TEST_F(FxRecWrapperTest, WithoutAnEngineEveryOperationFailsQuietly) {
  // With the class revoked the client cannot create its engine. Every call below must cope with
  // the null engine: most answer E_FAIL, while the device event answers 0.
  CoRevokeClassObject(m_dwCookie);
  m_dwCookie = 0;
  CFxRecWrapper wrapper(m_hWnd);
  KVWMVDumpProfile profile = {};
  int nIndex = 0;
  EXPECT_EQ(wrapper.GetEngine(), nullptr);
  EXPECT_EQ(wrapper.StartPreview(0, TRUE), E_FAIL);
  EXPECT_EQ(wrapper.StartRecord(&profile), E_FAIL);
  EXPECT_EQ(wrapper.SelectDefaultVideoDevice(), E_FAIL);
  EXPECT_EQ(wrapper.GetVideoCapIndex(&nIndex), E_FAIL);
  EXPECT_EQ(wrapper.CaptureStillWithCallback(u"/tmp/x.jpg"), E_FAIL);
  EXPECT_EQ(wrapper.OnDeviceChange(0x8000, u"x"), 0);
  EXPECT_EQ(wrapper.Reset(FALSE), E_FAIL);
}

TEST_F(FxRecWrapperTest, MirrorOptionsTurnTheFrameProcessorFlagOnAgainAfterAReset) {
  AddCameras({kFirst});
  CFxRecWrapper wrapper(m_hWnd, CFxRecWrapper::kMirrorOptions);
  EXPECT_EQ(m_engine.bFrameProcessorFlag1, 1);
  // The flag is cleared behind the client's back, so finding it at 1 again proves that the reset
  // applied the option anew.
  m_engine.bFrameProcessorFlag1 = 0;
  EXPECT_EQ(wrapper.Reset(TRUE), S_OK);
  EXPECT_EQ(m_engine.bFrameProcessorFlag1, 1);
}

TEST_F(FxRecWrapperTest, IndexSelectionAnswers) {
  AddCameras({kFirst, kSecond});
  CFxRecWrapper wrapper(m_hWnd);
  Drain();
  g_notices.clear();
  // Forgets the calls made during construction, so that the counts below belong to the selections
  // in this test.
  m_engine.calls.clear();
  // -1 means no device and is answered with S_FALSE, while a lower index is an error. The
  // selecting and enumerating variant turns the same -1 into S_OK.
  EXPECT_EQ(wrapper.SelectVideoDeviceIndex(-1), S_FALSE);
  EXPECT_EQ(wrapper.SelectVideoDeviceIndex(-2), E_FAIL);
  EXPECT_EQ(wrapper.SelectAndEnumVideoDevice(-1), S_OK);
  EXPECT_EQ(m_engine.Count("EnumVideoCap"), 0) << "no formats without a device";
  EXPECT_EQ(wrapper.SelectAndEnumVideoDevice(5), E_FAIL);
  EXPECT_EQ(wrapper.GetCurrentDeviceIndex(), 5) << "stored even when the filter refuses it";
  // One for each of the four index selections above (-1, -2, -1 and 5), so the link is stopped
  // even when the index is then refused.
  EXPECT_EQ(m_engine.Count("StopIMLink"), 4);
  EXPECT_EQ(m_engine.Count("SaveVideoDeviceName"), 0);
  EXPECT_TRUE(Drain().empty());

  EXPECT_EQ(wrapper.SelectVideoDeviceByName(u"second camera"), E_FAIL) << "the name is case-sensitive";
  EXPECT_EQ(wrapper.SelectVideoDeviceByName(u"Second Camera"), S_OK);
  EXPECT_EQ(m_engine.nSelected, 1);
  // Only the selection by name saves the name; the index selections above left this count at 0.
  EXPECT_EQ(m_engine.Count("SaveVideoDeviceName"), 1);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_FXREC_DEVICE_SELECTED});
}

TEST_F(FxRecWrapperTest, TheSavedCameraIsChosenByNameElseTheFirst) {
  AddCameras({kFirst, kSecond});
  CFxRecWrapper wrapper(m_hWnd);
  SetCaptureDevice(u"Second Camera");
  EXPECT_EQ(wrapper.SelectDefaultVideoDevice(), S_OK);
  EXPECT_EQ(m_engine.nSelected, 1);
  // Camera 1 is still selected at this point, so ending at 0 shows that an unknown name leads to
  // the first camera and does not simply keep the current one.
  SetCaptureDevice(u"Gone Camera");
  EXPECT_EQ(wrapper.SelectDefaultVideoDevice(), S_OK);
  EXPECT_EQ(m_engine.nSelected, 0);
  // The saved name is kept outside the client and the fixture, so it is overwritten instead of
  // being left for the tests that follow.
  SetCaptureDevice(u"");
}

TEST_F(FxRecWrapperTest, AStillFormatFailureClearsTheSavedStillSize) {
  AddCameras({kFirst});
  // The size is saved before construction because the constructor is what meets the failing still
  // enumeration and clears it.
  SetDeviceStillResolution(u"1280 x 960");
  m_engine.hrEnumStillCap = E_FAIL;
  CFxRecWrapper wrapper(m_hWnd);
  EXPECT_FALSE(wrapper.IsStillSupported());
  CString strStill;
  GetDeviceStillResolution(&strStill);
  EXPECT_TRUE(strStill.IsEmpty());
  // Construction may have logged its own calls. After this the count shows whether starting the
  // preview tries the still pin of a camera without still formats.
  m_engine.calls.clear();
  wrapper.StartPreview(0, TRUE);
  EXPECT_EQ(m_engine.Count("EnableStillPin"), 0);
}

TEST_F(FxRecWrapperTest, UsbIdsOfDevicePaths) {
  struct Case {
    const char16_t* szPath;
    const char16_t* szId;
  };
  // The id starts at "usb#vid", found in either case and returned in lower case, and stops before
  // what follows the product id: "&mi_00" in the first path, "#5" in the second. A path without
  // that start gives an empty id. The fourth case shows that the start may lie anywhere and that
  // the path may end right after it.
  const Case cases[] = {
      {u"\\\\?\\usb#vid_05c8&pid_010c&mi_00#6&1f2a#{65e8773d}\\global", u"usb#vid_05c8&pid_010c"},
      {u"\\\\?\\USB#VID_05C8&PID_010C#5&abc", u"usb#vid_05c8&pid_010c"},
      {u"\\\\?\\root#image#0000", u""},
      {u"xusb#vid", u"usb#vid"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetUsbDeviceId(c.szPath), CString(c.szId)) << tx::ToUtf8(c.szPath);
}

TEST_F(FxRecWrapperTest, TheFirstCameraWithAnAliasIsShownByIt) {
  AddCameras({kFirst,
              {u"USB2.0 Camera", u"\\\\?\\usb#vid_05c8&pid_010c&mi_00#7#{guid}\\global"},
              {u"USB2.0 Camera B", u"\\\\?\\usb#vid_05c8&pid_010c&mi_00#8#{guid}\\global"}});
  // Cameras 1 and 2 share the vendor and product ids of the aliased model. The client keeps the
  // first match, so the real name is that of camera 1, without the B.
  CFxRecWrapper wrapper(m_hWnd);
  EXPECT_EQ(wrapper.GetRealDeviceName(), CString(u"USB2.0 Camera"));
  EXPECT_EQ(wrapper.GetDeviceAlias(), CString(u"Vendalo WebCam"));
  // The real name is compared without regard to case, unlike the name given to
  // SelectVideoDeviceByName.
  EXPECT_EQ(wrapper.GetDisplayDeviceName(u"usb2.0 camera"), CString(u"Vendalo WebCam"));
  EXPECT_EQ(wrapper.GetDisplayDeviceName(u"First Camera"), CString(u"First Camera"));
  // A later enumeration without the aliased model keeps what was found.
  m_engine.cameras = {kFirst};
  wrapper.EnumVideoDevice();
  EXPECT_EQ(wrapper.GetDeviceAlias(), CString(u"Vendalo WebCam"));
}

TEST_F(FxRecWrapperTest, AFailingCameraGivesWayToTheNextAndTheNoticeNamesIt) {
  AddCameras({kFirst, kSecond});
  // Camera 0 can still be selected but refuses to preview, so the failure only shows when
  // StartPreview is called.
  m_engine.cameras[0].bPreviews = false;
  CFxRecWrapper wrapper(m_hWnd);
  Drain();
  g_notices.clear();
  // The client tries camera 0, puts it on the failed list, selects camera 1 and previews that, so
  // the caller sees success. The failed list is not cleared by this start but by the next one that
  // works at once.
  EXPECT_EQ(wrapper.StartPreview(KVFXREC_PREVIEW_AUDIO, TRUE), S_OK);
  EXPECT_EQ(m_engine.nSelected, 1);
  EXPECT_EQ(wrapper.GetCurrentDeviceIndex(), 1);
  EXPECT_EQ(wrapper.GetFailedDevices(), std::vector<int>{0});
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_FXREC_AUTOSELECT_OK, WM_FXREC_DEVICE_SELECTED}));
  // The notice carries the name of the camera that failed, not of the one that took its place.
  EXPECT_EQ(g_notices[0].name, u"First Camera");
  EXPECT_EQ(wrapper.StartPreview(0, TRUE), S_OK);
  EXPECT_TRUE(wrapper.GetFailedDevices().empty()) << "a good preview forgets the failures";
}

TEST_F(FxRecWrapperTest, TheOnlyCameraFailingIsReportedAndForgotten) {
  AddCameras({kFirst});
  m_engine.cameras[0].bPreviews = false;
  CFxRecWrapper wrapper(m_hWnd);
  Drain();
  g_notices.clear();
  EXPECT_EQ(wrapper.StartPreview(0, FALSE), E_FAIL);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_FXREC_AUTOSELECT_FAILED});
  EXPECT_EQ(g_notices[0].name, u"First Camera");
  EXPECT_EQ(wrapper.GetCurrentDeviceIndex(), -1);
  // With a single camera there is nothing to move on to, so the selection is dropped and the
  // failed index stays listed. When several cameras are tried and all of them fail, the list is
  // emptied, as the second half shows.
  EXPECT_EQ(wrapper.GetFailedDevices(), std::vector<int>{0});
  // With both of two cameras failing, the walk finds none and empties the list.
  m_engine.nextCameras = {kFirst, kFirst};
  wrapper.EnumVideoDevice();
  // Done after the enumeration, because the previews flag belongs to the camera entries and those
  // have just been replaced.
  for (auto& camera : m_engine.cameras) camera.bPreviews = false;
  // The first half left no camera selected, so one has to be chosen before the preview can fail on
  // it.
  wrapper.SelectVideoDeviceIndex(1);
  g_notices.clear();
  EXPECT_EQ(wrapper.StartPreview(0, FALSE), E_FAIL);
  EXPECT_TRUE(wrapper.GetFailedDevices().empty());
}

TEST_F(FxRecWrapperTest, PullingTheCameraDuringARecordingAsksTheFrameToStopFirst) {
  AddCameras({kFirst, kSecond});
  CFxRecWrapper wrapper(m_hWnd);
  Drain();
  g_notices.clear();
  // State 2 is a running recording. It is set directly, so no real recording has to be started for
  // the client to see one.
  m_engine.nState = 2;
  m_engine.nextCameras = {kSecond};  // the current camera is gone
  EXPECT_EQ(wrapper.OnDeviceChange(0x8004, u"x"), 1);
  // The order matters: the window must be able to end its recording and keep the file before it is
  // told that the camera is gone. After both notices neither a format nor a camera remains chosen.
  ASSERT_EQ(Drain(), (std::vector<UINT>{WM_FXREC_DEVICE_LOST_RECORDING, WM_FXREC_DEVICE_REMOVED}));
  EXPECT_EQ(g_notices[1].wParam, 0u);
  EXPECT_EQ(m_engine.nVideoCap, -1);
  EXPECT_EQ(wrapper.GetCurrentDeviceIndex(), -1);
}

TEST_F(FxRecWrapperTest, AnotherCameraComingOrGoingDuringPreviewKeepsIt) {
  AddCameras({kFirst, kSecond});
  CFxRecWrapper wrapper(m_hWnd);
  ASSERT_EQ(wrapper.StartPreview(0, TRUE), S_OK);
  Drain();
  g_notices.clear();
  // The second camera is gone and the first comes back with its name in capitals and the same
  // path. It must still count as the current camera, otherwise the preview would be dropped.
  m_engine.nextCameras = {{u"FIRST CAMERA", kFirst.path}};
  m_engine.calls.clear();
  EXPECT_EQ(wrapper.OnDeviceChange(0x8004, u"x"), 1);
  // The microphones are listed again although the camera and its preview stay as they were.
  EXPECT_EQ(m_engine.Count("EnumAudioDevice"), 1);
  EXPECT_TRUE(Drain().empty());
  // In this state the event is answered with 0, where the one above was answered with 1.
  m_engine.nState = 5;
  EXPECT_EQ(wrapper.OnDeviceChange(0x8000, u"x"), 0);
}

TEST_F(FxRecWrapperTest, ACameraArrivingWhileIdleIsAnnouncedWithItsIndex) {
  CFxRecWrapper wrapper(m_hWnd);
  m_engine.nextCameras = {kFirst, kSecond};
  m_engine.calls.clear();
  // The path arrives in capitals while the enumeration has it in lower case. The client must still
  // match it to index 1.
  const std::u16string path = tx::ToUpper(kSecond.path);
  EXPECT_EQ(wrapper.OnDeviceChange(0x8000, path.c_str()), 1);
  // The log was cleared after construction, so this is a second initialisation, made because the
  // client had started with no cameras at all.
  EXPECT_EQ(m_engine.Count("Initialize"), 1) << "an engine without cameras starts over";
  ASSERT_EQ(Drain(), std::vector<UINT>{WM_FXREC_DEVICE_ARRIVED});
  EXPECT_EQ(g_notices[0].wParam, 0x8000u);
  EXPECT_EQ(g_notices[0].lParam, 1);
  g_notices.clear();
  // The list grows from two cameras to three, so an arrival is announced, but the path matches
  // none of them and the index is therefore -1.
  m_engine.nextCameras = {kFirst, kSecond, kFirst};
  EXPECT_EQ(wrapper.OnDeviceChange(0x8000, u"elsewhere"), 1);
  ASSERT_EQ(Drain(), std::vector<UINT>{WM_FXREC_DEVICE_ARRIVED});
  EXPECT_EQ(g_notices[0].lParam, -1);
  g_notices.clear();
  EXPECT_EQ(wrapper.OnDeviceChange(0x8000, nullptr), 1);
  EXPECT_TRUE(Drain().empty()) << "nothing grew";
}

TEST_F(FxRecWrapperTest, RecordingSplitsOffNtfsAndNeedsItsReserve) {
  AddCameras({kFirst});
  CFxRecWrapper wrapper(m_hWnd);
  KVWMVDumpProfile profile = {};
  const std::u16string file = tx::FromUtf8((txtest::SandboxDir() / "clip.wmv").string());
  // The copy brings no terminating zero. The profile was zeroed when declared, so the text still
  // ends properly.
  std::copy(file.begin(), file.end(), profile.wszOutputFileName);
  struct Case {
    const char* szFileSystem;
    ULONGLONG ullFree;
    LONGLONG llSplit;
    HRESULT hr;
  };
  // The reserve is 100 MB, or 104857600 bytes: exactly that much is enough, one byte less is
  // refused. The split size is 4 GB (4294967296) except on NTFS, where 0 turns splitting off. The
  // refused ext4 case still expects 4 GB after the 0 of the case before it, so the split size is
  // set ahead of the space check.
  const Case cases[] = {
      {"vfat", 104857600, 4294967296LL, S_OK},
      {"ntfs3", 104857600, 0, S_OK},
      {"ext4", 104857599, 4294967296LL, STG_E_MEDIUMFULL},
  };
  for (const Case& c : cases) {
    tx::SetFileSystemProbe([&](const std::string&) { return std::string(c.szFileSystem); });
    txtest::SetUserFreeSpace(c.ullFree);
    m_engine.calls.clear();
    EXPECT_EQ(wrapper.StartRecord(&profile), c.hr) << c.szFileSystem;
    EXPECT_EQ(m_engine.llSplitSize, c.llSplit) << c.szFileSystem;
    // A refused recording must not leave its profile in the engine.
    EXPECT_EQ(m_engine.Count("SetProfile"), c.hr == S_OK ? 1 : 0) << c.szFileSystem;
  }
}

// The writer makes its file only once the recording runs and cannot tell why it could not: a
// folder that is not there is refused before the engine is asked, with the cause.
TEST_F(FxRecWrapperTest, ARecordingIntoAFolderThatIsNotThereIsRefusedWithItsCause) {
  AddCameras({kFirst});
  CFxRecWrapper wrapper(m_hWnd);
  // 1 TB is far above the reserve, so a refusal in this test cannot come from the disk space.
  txtest::SetUserFreeSpace(1ULL << 40);
  txtest::WriteFile(txtest::SandboxDir() / "a file", "not a folder");
  // A missing folder and a plain file standing where the folder should be give the same error. The
  // last case shows that an existing folder is accepted.
  const struct {
    const char* szFile;
    HRESULT hr;
  } cases[] = {
      {"gone/clip.wmv", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {"a file/clip.wmv", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {"clip.wmv", S_OK},
  };
  for (const auto& c : cases) {
    KVWMVDumpProfile profile = {};
    const std::u16string file = tx::FromUtf8((txtest::SandboxDir() / c.szFile).string());
    std::copy(file.begin(), file.end(), profile.wszOutputFileName);
    m_engine.calls.clear();
    EXPECT_EQ(wrapper.StartRecord(&profile), c.hr) << c.szFile;
    EXPECT_EQ(m_engine.Count("SetProfile"), c.hr == S_OK ? 1 : 0) << c.szFile;
  }
  // The refusal must not create the missing folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(txtest::SandboxDir() / "gone"));
}

TEST_F(FxRecWrapperTest, ThePictureKeepsItsShapeInThePreviewWindow) {
  AddCameras({kFirst});
  CFxRecWrapper wrapper(m_hWnd);
  struct Case {
    int capWidth, capHeight, videoCap, width, height;
    RECT want;
  };
  // The last two numbers are the width and height of the picture, not its right and bottom edges.
  // For 640x480 in 400x200 the height limits: 200 * 640 / 480 gives a width of 266, and half of
  // the 133 left over gives a left of 66. In 320x480 the width limits: the height is 240 and the
  // top (480 - 240) / 2 = 120. Without a chosen format or with an empty window the result is 0, 0,
  // -1, -1.
  const Case cases[] = {
      {640, 480, 0, 400, 200, {66, 0, 266, 200}},
      {640, 480, 0, 320, 480, {0, 120, 320, 240}},
      {640, 480, 0, 640, 480, {0, 0, 640, 480}},
      {640, 480, -1, 320, 240, {0, 0, -1, -1}},
      {640, 480, 0, 0, 0, {0, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    m_engine.capSize[0] = c.capWidth;
    m_engine.capSize[1] = c.capHeight;
    m_engine.nVideoCap = c.videoCap;
    // The window's own offset of 10, 20 does not show up in the expected rectangles, which are
    // relative to the preview window.
    EXPECT_EQ(wrapper.SetPreviewWindowRect(10, 20, c.width, c.height), S_OK);
    EXPECT_EQ(m_engine.destination.left, c.want.left) << c.width << "x" << c.height;
    EXPECT_EQ(m_engine.destination.top, c.want.top) << c.width << "x" << c.height;
    EXPECT_EQ(m_engine.destination.right, c.want.right) << c.width << "x" << c.height;
    EXPECT_EQ(m_engine.destination.bottom, c.want.bottom) << c.width << "x" << c.height;
  }
}

TEST_F(FxRecWrapperTest, AStillSavedByTheFilterReachesTheWindowWithItsPath) {
  AddCameras({kFirst});
  {
    CFxRecWrapper wrapper(m_hWnd);
    Drain();
    g_notices.clear();
    EXPECT_EQ(wrapper.CaptureStillWithCallback(u"/tmp/a.jpg"), S_OK);
    EXPECT_EQ(wrapper.CaptureStillWithCallback(u"/tmp/b.jpg"), S_OK);
    // The second capture reuses the callback registered by the first.
    EXPECT_EQ(m_engine.Count("AdviseCallback"), 1);
    ASSERT_NE(m_engine.pSink, nullptr);
    // A failed still gets its own error back and sends no notice, so the window hears only of
    // stills that were saved.
    EXPECT_EQ(m_engine.pSink->OnStillEvent(E_FAIL, u"/tmp/a.jpg"), E_FAIL);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(m_engine.pSink->OnStillEvent(S_OK, u"/tmp/b.jpg"), S_OK);
    EXPECT_EQ(Drain(), std::vector<UINT>{WM_FXREC_STILL_SAVED});
    EXPECT_EQ(m_strStillPath, u"/tmp/b.jpg");
    FLOAT fRate = 3.0f;
    EXPECT_EQ(m_engine.pSink->OnProcessingRateLow(&fRate), E_FAIL);
    void* pUnknown = nullptr;
    EXPECT_EQ(m_engine.pSink->QueryInterface(IID_IUnknown, &pUnknown), S_OK);
    // The sink answers a request for IUnknown with its own address.
    EXPECT_EQ(pUnknown, static_cast<void*>(m_engine.pSink));
    wrapper.UnadviseStillCallback();
    // The second call finds nothing registered and must not reach the engine, hence a count of
    // one.
    wrapper.UnadviseStillCallback();
    EXPECT_EQ(m_engine.Count("UnadviseCallback"), 1);
    // Registers the callback again so that the destructor has one to remove. That makes two
    // registrations and two removals in all.
    EXPECT_EQ(wrapper.CaptureStillWithCallback(u"/tmp/c.jpg"), S_OK);
  }
  EXPECT_EQ(m_engine.Count("AdviseCallback"), 2);
  EXPECT_EQ(m_engine.Count("UnadviseCallback"), 2) << "the destructor unadvises";
  EXPECT_EQ(m_engine.pSink, nullptr);
}

TEST_F(FxRecWrapperTest, DrawingFollowsTheTool) {
  AddCameras({kFirst});
  CFxRecWrapper wrapper(m_hWnd);
  EXPECT_EQ(wrapper.DrawBegin(1, 2), E_FAIL) << "not ready";
  wrapper.SetDrawingReady(TRUE);
  struct Case {
    int nTool;
    const char* szBegin;
    HRESULT hrMove, hrEnd;
  };
  // Tools 0 and 2 open a stroke that can be moved and ended. The stamp, tool 1, is complete with
  // its first point, so moving and ending have no stroke to work on and fail.
  const Case cases[] = {
      {0, "BeginPenStroke", S_OK, S_OK},
      {1, "DrawStamp", E_FAIL, E_FAIL},
      {2, "BeginEraserStroke", S_OK, S_OK},
  };
  for (const Case& c : cases) {
    wrapper.SetDrawingTool(c.nTool);
    m_engine.calls.clear();
    EXPECT_EQ(wrapper.DrawBegin(1, 2), S_OK) << c.nTool;
    EXPECT_EQ(m_engine.Count(c.szBegin), 1) << c.nTool;
    EXPECT_EQ(wrapper.DrawMoveTo(3, 4), c.hrMove) << c.nTool;
    EXPECT_EQ(wrapper.DrawEnd(5, 6), c.hrEnd) << c.nTool;
  }
  // The colour dates from the stamp drawn in the loop, when the fake had no pen colour to give.
  EXPECT_EQ(m_engine.dwStampColor, 0xFF000000u) << "opaque black without a pen colour";
  m_engine.bHasPenColor = true;
  m_engine.dwPenColor = 0xFF3366CC;
  wrapper.SetDrawingTool(1);
  wrapper.DrawBegin(1, 1);
  EXPECT_EQ(m_engine.dwStampColor, 0xFF3366CCu);
  // 3 is beyond the known tools, so drawing is refused even though the client is ready.
  wrapper.SetDrawingTool(3);
  EXPECT_EQ(wrapper.DrawBegin(1, 1), E_FAIL);
}

TEST_F(FxRecWrapperTest, AnAvatarLocksTheExposureUntilItOrItsEffectKindEnds) {
  AddCameras({kFirst});
  CFxRecWrapper wrapper(m_hWnd);
  // S_FALSE counts as a COM success code, yet it must not mark the avatar as running. It is passed
  // on to the caller unchanged.
  m_engine.hrStartAvatar = S_FALSE;
  EXPECT_EQ(wrapper.StartAvatar(u"a.avt"), S_FALSE);
  EXPECT_FALSE(wrapper.IsAvatarRunning());
  m_engine.hrStartAvatar = S_OK;
  EXPECT_EQ(wrapper.StartAvatar(u"a.avt"), S_OK);
  // Starting another avatar while one runs must not lock the exposure a second time, because only
  // one unlock follows at the end.
  EXPECT_EQ(wrapper.StartAvatar(u"b.avt"), S_OK);
  EXPECT_EQ(m_engine.Count("LockExposure"), 1);
  EXPECT_TRUE(wrapper.IsAvatarRunning());
  wrapper.SetEffectKind(2);
  EXPECT_TRUE(wrapper.IsExposureLocked()) << "the avatar kind keeps it";
  // Leaving the avatar kind ends the avatar and releases the exposure in one step, without a call
  // to StopAvatar by the test.
  wrapper.SetEffectKind(1);
  EXPECT_FALSE(wrapper.IsExposureLocked());
  EXPECT_FALSE(wrapper.IsAvatarRunning());
  EXPECT_EQ(m_engine.Count("UnlockExposure"), 1);
  EXPECT_EQ(m_engine.Count("StopAvatar"), 1);
  EXPECT_EQ(m_engine.Count("SetEffectKind"), 2);
  // Nothing is running any more, so this call must not unlock the exposure again.
  wrapper.StopAvatar();
  EXPECT_EQ(m_engine.Count("UnlockExposure"), 1);
}

}  // namespace
