// The engine client end to end: the registered engine over synthetic cameras, the picture in the
// client's own window, a recording read back with ffprobe, stills on disk, and every notice the
// client sends reaching that window, with the engine's device changes handed back to the client
// as the main frame does. (A synthetic camera cannot be opened and then fail to preview, so the
// auto-selection notices are shown against the fake engine.)
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Program/CFxRecWrapper.h"
#include "Program/FxRecNotify.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "platform/dshow/devices.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"
#include "tests/KVFxRec/Engine/EngineClient.h"
#include "tests/platform/wm/probe.h"
#include "tests/support/hresult.h"
#include "tests/support/message_pump.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;
using txapp::CFxRecWrapper;

namespace {

// Posted to itself for an engine device change, as the frame defers its handling.
constexpr UINT WM_TEST_DEVICE_CHANGE = WM_APP + 1;

struct Notice {
  UINT uMsg;
  WPARAM wParam;
  LPARAM lParam;
  std::u16string strText;  // the name or path the notice carries
};

class ClientWindow;
ClientWindow* g_pWindow = nullptr;

// The client's window: preview target and receiver of every notice.
class ClientWindow {
 public:
  std::vector<Notice> notices;
  CFxRecWrapper* pClient = nullptr;
  std::u16string strDeviceChange;
  HWND hWnd = nullptr;

  int Count(UINT uMsg) const {
    int n = 0;
    for (const Notice& m : notices) n += m.uMsg == uMsg;
    return n;
  }
  const Notice* Last(UINT uMsg) const {
    for (auto it = notices.rbegin(); it != notices.rend(); ++it)
      if (it->uMsg == uMsg) return &*it;
    return nullptr;
  }
  // The notices of the client, oldest first, without the engine's own.
  std::vector<UINT> ClientNotices() const {
    std::vector<UINT> out;
    for (const Notice& m : notices)
      if (m.uMsg != WM_KVFXREC_DEVICECHANGE) out.push_back(m.uMsg);
    return out;
  }

  static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (g_pWindow && g_pWindow->hWnd == hWnd) return g_pWindow->Handle(uMsg, wParam, lParam);
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  }

 private:
  LRESULT Handle(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
      case WM_KVFXREC_DEVICECHANGE:
        strDeviceChange = reinterpret_cast<const WCHAR*>(wParam);
        notices.push_back({uMsg, 0, lParam, strDeviceChange});
        PostMessageW(hWnd, WM_TEST_DEVICE_CHANGE, 0, 0);
        return 0;
      case WM_TEST_DEVICE_CHANGE:
        if (pClient) pClient->OnDeviceChange(0, strDeviceChange.c_str());
        return 0;
      case WM_FXREC_AUTOSELECT_FAILED:
      case WM_FXREC_AUTOSELECT_OK:
        notices.push_back({uMsg, wParam, lParam, reinterpret_cast<const WCHAR*>(lParam)});
        return 0;
      case WM_FXREC_DEVICE_LOST_RECORDING:
        // The frame ends the recording itself, keeping its file, before the client stops the graph
        // (the main program's own end-to-end test unplugs its camera while it records).
        notices.push_back({uMsg, wParam, lParam, u""});
        if (pClient) pClient->GetEngine()->StopSeamlessRecord();
        return 0;
      case WM_FXREC_STILL_SAVED:
        notices.push_back({uMsg, wParam, lParam, reinterpret_cast<const CString*>(lParam)->GetString()});
        return 0;
      case WM_FXREC_DEVICE_ARRIVED:
      case WM_FXREC_DEVICE_REMOVED:
      case WM_FXREC_DEVICE_SELECTED:
        notices.push_back({uMsg, wParam, lParam, u""});
        return 0;
      default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
  }
};

class FxRecWrapperEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_MICROPHONES", "1", 1);
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    ASSERT_TRUE(kvtest::RegisterModules({"KVWebCameraSource.so", "KVWMVDump.so", "KVFxRec.so", "KVFrameProcessor.so",
                                         "KVTrackFilter.so", "KVVideoRegulator.so", "KVEVRWindow.so"}));
    ASSERT_HR_OK(CoInitialize(nullptr));
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ClientWindow::Proc;
    wc.lpszClassName = u"FxRecClientWindow";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
    g_pWindow = &m_window;
    m_window.hWnd = CreateWindowExW(0, wc.lpszClassName, u"Preview", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240,
                                    nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_window.hWnd);
    m_dir = txtest::MakeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    m_window.pClient = nullptr;
    m_client.reset();
    if (m_window.hWnd) DestroyWindow(m_window.hWnd);
    g_pWindow = nullptr;
    CoUninitialize();
  }

  void StartClient(const char* szCameras) {
    setenv("TX_SYNTHETIC_CAMERAS", szCameras, 1);
    m_client = std::make_unique<CFxRecWrapper>(m_window.hWnd);
    m_window.pClient = m_client.get();
    ASSERT_NE(m_client->GetEngine(), nullptr);
  }

  bool ShowsPicture() {
    const tx::RenderedWindow r = tx::RenderWindow(m_window.hWnd);
    if (r.pixels.empty()) return false;
    for (uint32_t px : r.pixels)
      if (px != r.pixels[0]) return true;
    return false;
  }

  int State() {
    int nState = -1;
    m_client->GetCurrentState(&nState);
    return nState;
  }

  // Chooses the capture format of that size through the client.
  ::testing::AssertionResult ChooseSize(int nWidth, int nHeight) {
    int nCount = 0;
    m_client->GetEngine()->GetVideoCapCount(&nCount);
    for (int i = 0; i < nCount; ++i) {
      int size[2] = {};
      if (m_client->GetEngine()->GetVideoCapInfo(i, KVFXREC_CAPINFO_SIZE, size) == S_OK && size[0] == nWidth &&
          std::abs(size[1]) == nHeight)
        return m_client->SetVideoFormatIndex(i) == S_OK ? ::testing::AssertionSuccess()
                                                        : ::testing::AssertionFailure() << "not taken";
    }
    return ::testing::AssertionFailure() << "no format " << nWidth << "x" << nHeight;
  }

  ClientWindow m_window;
  std::unique_ptr<CFxRecWrapper> m_client;
  fs::path m_dir;
};

// The size of a picture file, 0 x 0 when it cannot be read.
SIZE PictureSize(const fs::path& path) {
  UINT nWidth = 0, nHeight = 0;
  HBITMAP hBitmap = LoadBitmapFromFile(tx::FromUtf8(path.string()).c_str(), &nWidth, &nHeight);
  if (hBitmap) DeleteObject(hBitmap);
  return SIZE{static_cast<LONG>(nWidth), static_cast<LONG>(nHeight)};
}

TEST_F(FxRecWrapperEndToEndTest, PreviewRecordingAndStillsThroughTheClient) {
  StartClient("USB2.0 Camera,vid=05c8,pid=010c;Desk Camera,formats=YUY2:320x240+YUY2:640x480");
  ASSERT_TRUE(txtest::PumpMessagesUntil([&] { return m_window.Count(WM_FXREC_DEVICE_SELECTED) == 1; }, 5000));
  EXPECT_EQ(m_client->GetDisplayDeviceName(u"USB2.0 Camera"), CString(u"Vendalo WebCam")) << "the alias";
  EXPECT_EQ(m_client->GetDisplayDeviceName(u"Desk Camera"), CString(u"Desk Camera"));
  ASSERT_EQ(m_client->SelectVideoDeviceByName(u"Desk Camera"), S_OK);
  ASSERT_TRUE(txtest::PumpMessagesUntil([&] { return m_window.Count(WM_FXREC_DEVICE_SELECTED) == 2; }, 5000));
  EXPECT_EQ(m_window.Last(WM_FXREC_DEVICE_SELECTED)->lParam, 1);
  ASSERT_TRUE(m_client->IsStillSupported());
  ASSERT_TRUE(ChooseSize(320, 240));
  ASSERT_TRUE(kvtest::ChooseMicrophone(m_client->GetEngine()));

  // Preview into the client's window.
  ASSERT_EQ(m_client->SetPreviewWindowRect(0, 0, 320, 240), S_OK);
  ASSERT_HR_OK(m_client->StartPreview(0, TRUE));
  EXPECT_EQ(State(), 1);
  ASSERT_TRUE(txtest::PumpMessagesUntil([&] { return ShowsPicture(); }, 20000)) << "no picture in the client's window";
  const tx::RenderedWindow first = tx::RenderWindow(m_window.hWnd);
  EXPECT_TRUE(txtest::PumpMessagesUntil([&] { return tx::RenderWindow(m_window.hWnd).pixels != first.pixels; }, 10000))
      << "the picture moves";

  // A recording started and stopped while the preview goes on.
  const fs::path clip = m_dir / "clip.wmv";
  KVWMVDumpProfile profile = kvtest::TestProfile(clip, 320, 240);
  ASSERT_EQ(m_client->StartRecord(&profile), S_OK);
  ASSERT_EQ(m_client->GetEngine()->StartSeamlessRecord(0), S_OK);
  EXPECT_EQ(State(), 2);
  tx::RunMessagesFor(2000);
  ASSERT_EQ(m_client->GetEngine()->StopSeamlessRecord(), S_OK);
  EXPECT_EQ(State(), 1) << "preview goes on";
  const wmtest::Probe probe = wmtest::ProbeFile(clip.string());
  ASSERT_TRUE(probe.ok) << probe.errors;
  EXPECT_EQ(probe.formatName, "asf");
  ASSERT_TRUE(probe.Video() && probe.Audio());
  EXPECT_EQ(probe.Video()->width, 320);
  EXPECT_GT(probe.duration, 1.0);

  // Stills: one from the still pin, reported to the window, and one from the picture.
  const fs::path still = m_dir / "still.jpg";
  ASSERT_HR_OK(m_client->CaptureStillWithCallback(tx::FromUtf8(still.string()).c_str()));
  ASSERT_TRUE(txtest::PumpMessagesUntil([&] { return m_window.Count(WM_FXREC_STILL_SAVED) == 1; }, 20000)) << "no still notice";
  EXPECT_EQ(m_window.Last(WM_FXREC_STILL_SAVED)->strText, tx::FromUtf8(still.string()));
  SIZE stillSize = PictureSize(still);
  EXPECT_GT(stillSize.cx, 0) << "a picture is on disk when the notice comes";
  const fs::path snapshot = m_dir / "snapshot.jpg";
  ASSERT_EQ(m_client->CaptureStillToFile(tx::FromUtf8(snapshot.string()).c_str(), 0), S_OK);
  SIZE snapshotSize = PictureSize(snapshot);
  EXPECT_EQ(snapshotSize.cx, 320);
  EXPECT_EQ(snapshotSize.cy, 240);
  m_client->UnadviseStillCallback();

  ASSERT_EQ(m_client->StopPreview(), S_OK);
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(m_window.Count(WM_FXREC_AUTOSELECT_FAILED) + m_window.Count(WM_FXREC_AUTOSELECT_OK), 0);
  EXPECT_EQ(m_window.Count(WM_FXREC_DEVICE_REMOVED), 0);
}

TEST_F(FxRecWrapperEndToEndTest, CamerasPluggedAndUnpluggedReachTheWindowInOrder) {
  StartClient("Desk Camera");
  ASSERT_TRUE(kvtest::ChooseMicrophone(m_client->GetEngine()));
  // Arrival while idle: the client names the new camera's index.
  m_window.notices.clear();
  tx::dshow::SyntheticCamera camera;
  camera.name = u"Hot Camera";
  const std::u16string strPath = tx::dshow::PlugSyntheticCamera(camera);
  ASSERT_TRUE(txtest::PumpMessagesUntil([&] { return m_window.Count(WM_FXREC_DEVICE_ARRIVED) == 1; }, 10000));
  const LPARAM nArrived = m_window.Last(WM_FXREC_DEVICE_ARRIVED)->lParam;
  ASSERT_GE(nArrived, 0);
  WCHAR szName[260] = {}, szPath[260] = {};
  ASSERT_EQ(m_client->GetWebCameraProperty()->GetVideoDeviceNameAndPath(static_cast<int>(nArrived), szName, szPath),
            S_OK);
  EXPECT_EQ(std::u16string(szName), u"Hot Camera");

  // Unplugged while recording: the window hears of the recording first, then of the loss, and the
  // recording it stopped is whole.
  ASSERT_EQ(m_client->SelectAndEnumVideoDevice(static_cast<int>(nArrived)), S_OK);
  ASSERT_HR_OK(m_client->StartPreview(0, FALSE));
  const fs::path clip = m_dir / "unplugged.wmv";
  KVWMVDumpProfile profile = kvtest::TestProfile(clip, 320, 240);
  ASSERT_EQ(m_client->StartRecord(&profile), S_OK);
  ASSERT_EQ(m_client->GetEngine()->StartSeamlessRecord(0), S_OK);
  tx::RunMessagesFor(1500);
  m_window.notices.clear();
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(szPath));
  ASSERT_TRUE(txtest::PumpMessagesUntil([&] { return m_window.Count(WM_FXREC_DEVICE_REMOVED) == 1; }, 10000));
  EXPECT_EQ(m_window.ClientNotices(),
            (std::vector<UINT>{WM_FXREC_DEVICE_LOST_RECORDING, WM_FXREC_DEVICE_REMOVED}));
  EXPECT_EQ(m_client->GetCurrentDeviceIndex(), -1);
  EXPECT_EQ(State(), 0);
  const wmtest::Probe probe = wmtest::ProbeFile(clip.string());
  ASSERT_TRUE(probe.ok) << probe.errors;
  EXPECT_GT(probe.duration, 0.5);

  // Unplugged while previewing: only the loss.
  ASSERT_EQ(m_client->SelectAndEnumVideoDevice(0), S_OK);
  ASSERT_TRUE(txtest::PumpMessagesUntil([&] { return m_window.Count(WM_FXREC_DEVICE_SELECTED) > 0; }, 5000));
  ASSERT_HR_OK(m_client->StartPreview(0, FALSE));
  ASSERT_EQ(m_client->GetWebCameraProperty()->GetVideoDeviceNameAndPath(0, szName, szPath), S_OK);
  m_window.notices.clear();
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(szPath));
  ASSERT_TRUE(txtest::PumpMessagesUntil([&] { return m_window.Count(WM_FXREC_DEVICE_REMOVED) == 1; }, 10000));
  EXPECT_EQ(m_window.ClientNotices(), std::vector<UINT>{WM_FXREC_DEVICE_REMOVED});
  EXPECT_EQ(State(), 0);
}

}  // namespace
