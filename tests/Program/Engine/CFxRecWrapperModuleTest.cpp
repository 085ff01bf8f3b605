// The engine client over the registered engine module and the virtual camera on synthetic
// cameras: what the engine does before its graphs exist (devices, aliases, formats, proxies).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "Program/CFxRecWrapper.h"
#include "Program/FxRecNotify.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

using txapp::CFxRecWrapper;

namespace {

// Each test builds its own client on the message-only window made in SetUp. The environment is
// filled in once per suite, before a client exists, so both tests see the same two cameras.
class FxRecWrapperModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The list order gives the indexes the tests rely on: the USB camera is 0 and the Desk Camera
    // is 1. The vendor and product ids are on the first camera only, and only that one is expected
    // to be shown under an alias.
    setenv("TX_SYNTHETIC_CAMERAS", "USB2.0 Camera,vid=05c8,pid=010c;Desk Camera,formats=YUY2:320x240+RGB24:160x120", 1);
    setenv("TX_SYNTHETIC_MICROPHONES", "1", 1);
    // The shipped alias list lies beside the programs.
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
  }

  void SetUp() override {
    const std::filesystem::path bin = txtest::ProgramBuildDir();
    for (const char* szModule : {"KVWebCameraSource.so", "KVWMVDump.so", "KVFxRec.so"}) {
      // Both paths are quoted so that a build directory with spaces still reaches the registration
      // program as one argument. A non-zero exit status ends the set-up, and the test body is then
      // not run.
      const std::string command =
          "\"" + (bin / "TXRegSvr").string() + "\" \"" + (bin / szModule).string() + "\" >/dev/null";
      ASSERT_EQ(0, std::system(command.c_str())) << command;
    }
    ASSERT_HR_OK(CoInitialize(nullptr));
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"FxRecModuleTarget";
    RegisterClassW(&wc);
    // A message-only window is enough here, since no test starts a preview. It exists to give the
    // client a target whose queue can be read.
    m_hWnd = CreateWindowExW(0, u"FxRecModuleTarget", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hWnd, nullptr);
  }

  void TearDown() override {
    DestroyWindow(m_hWnd);
    CoUninitialize();
  }

  // The selected indexes the client posted, oldest first.
  std::vector<LPARAM> SelectedNotices() {
    std::vector<LPARAM> selected;
    MSG msg;
    // The filter has the same message as lower and upper bound, so other messages stay queued.
    // PM_REMOVE makes each call return only the selections posted since the previous one.
    while (PeekMessageW(&msg, m_hWnd, WM_FXREC_DEVICE_SELECTED, WM_FXREC_DEVICE_SELECTED, PM_REMOVE)) {
      selected.push_back(msg.lParam);
    }
    return selected;
  }

  HWND m_hWnd = nullptr;
};

TEST_F(FxRecWrapperModuleTest, TheClientListsNamesAndSelectsTheSyntheticCameras) {
  CFxRecWrapper wrapper(m_hWnd);
  ASSERT_NE(wrapper.GetEngine(), nullptr);
  EXPECT_NE(wrapper.GetWebCameraProperty(), nullptr);
  EXPECT_NE(wrapper.GetEffectSetting(), nullptr);
  EXPECT_NE(wrapper.GetMotionDetect(), nullptr);
  EXPECT_NE(wrapper.GetTimeStampMaker(), nullptr);
  EXPECT_NE(wrapper.GetFreeHandDrawer(), nullptr);
  EXPECT_NE(wrapper.GetStillStreamConfig(), nullptr);

  int nCount = 0;
  ASSERT_EQ(wrapper.GetWebCameraProperty()->GetVideoDeviceCounts(&nCount), S_OK);
  ASSERT_EQ(nCount, 2);
  int nSelected = -1;
  // The index is asked from the filter rather than fixed at 0, because the client is expected to
  // adopt the choice it finds and to announce it exactly once.
  wrapper.GetWebCameraProperty()->GetNowSelectedVideoDevice(&nSelected);
  ASSERT_GE(nSelected, 0);
  EXPECT_EQ(wrapper.GetCurrentDeviceIndex(), nSelected) << "the filter's own choice is kept";
  EXPECT_EQ(SelectedNotices(), std::vector<LPARAM>{nSelected});
  EXPECT_EQ(wrapper.GetRealDeviceName(), CString(u"USB2.0 Camera"));
  EXPECT_EQ(wrapper.GetDisplayDeviceName(u"USB2.0 Camera"), CString(u"Vendalo WebCam"));
  EXPECT_EQ(wrapper.GetDisplayDeviceName(u"Desk Camera"), CString(u"Desk Camera"));
  EXPECT_TRUE(wrapper.IsStillSupported());

  ASSERT_EQ(wrapper.SelectVideoDeviceByName(u"Desk Camera"), S_OK);
  EXPECT_EQ(wrapper.GetCurrentDeviceIndex(), 1);
  EXPECT_EQ(SelectedNotices(), std::vector<LPARAM>{1});
  // The filter is asked again so that the client's own index and the filter's selection are shown
  // to agree.
  wrapper.GetWebCameraProperty()->GetNowSelectedVideoDevice(&nSelected);
  EXPECT_EQ(nSelected, 1);

  // The formats the virtual camera offers for it, and the last of them chosen.
  int nCaps = 0;
  ASSERT_EQ(wrapper.GetEngine()->GetVideoCapCount(&nCaps), S_OK);
  ASSERT_GE(nCaps, 1);
  // The index is read back through the client afterwards. nCap starts at -1, so a getter that left
  // it alone could not pass for a match.
  ASSERT_EQ(wrapper.SetVideoFormatIndex(nCaps - 1), S_OK);
  int nCap = -1;
  ASSERT_EQ(wrapper.GetVideoCapIndex(&nCap), S_OK);
  EXPECT_EQ(nCap, nCaps - 1);
  int size[2] = {};
  ASSERT_EQ(wrapper.GetEngine()->GetVideoCapInfo(nCap, KVFXREC_CAPINFO_SIZE, size), S_OK);
  EXPECT_GT(size[0], 0);
  EXPECT_GT(size[1], 0);
  EXPECT_EQ(wrapper.SetPreviewWindowRect(0, 0, 320, 240), S_OK);

  // A reset keeps the chosen camera.
  EXPECT_EQ(wrapper.Reset(FALSE), S_OK);
  EXPECT_EQ(wrapper.GetCurrentDeviceIndex(), 1);
  wrapper.GetWebCameraProperty()->GetNowSelectedVideoDevice(&nSelected);
  EXPECT_EQ(nSelected, 1);
}

TEST_F(FxRecWrapperModuleTest, TheMirrorsClientTurnsTheFrameProcessorFlagOnThroughTheEngine) {
  CFxRecWrapper wrapper(m_hWnd, CFxRecOptions{TRUE, FALSE});
  ASSERT_NE(wrapper.GetWebCameraProperty(), nullptr);
  BYTE bFlag = 0;
  wrapper.GetWebCameraProperty()->GetFrameProcessorFlag1Old(&bFlag);
  EXPECT_EQ(bFlag, 1);
  // Clearing the flag by hand means the 1 read after the reset can only come from the client
  // setting it again. bFlag is zeroed before the read so that the earlier 1 cannot linger.
  wrapper.GetWebCameraProperty()->SetFrameProcessorFlag1Old(0);
  ASSERT_HR_OK(wrapper.Reset(TRUE));
  bFlag = 0;
  wrapper.GetWebCameraProperty()->GetFrameProcessorFlag1Old(&bFlag);
  EXPECT_EQ(bFlag, 1);
}

}  // namespace
