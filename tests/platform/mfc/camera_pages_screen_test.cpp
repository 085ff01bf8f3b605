// A camera's settings in their property frame on a real X display (Xvfb): the screenshot shows at
// the frame's place the pixels of its headless render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/com/moniker.h"
#include "platform/com/property_frame.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/camera_pages.h"
#include "platform/user/controls_basic.h"
#include "platform/user/testing.h"
#include "tests/support/child_process.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

namespace {

TEST(CameraPagesScreen, TheFrameOnTheScreenShowsItsHeadlessRender) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start(640, 480));
  txtest::Env env = txtest::DesktopEnv(server);
  env.push_back({"TX_SYNTHETIC_CAMERAS", "Desk Cam"});
  pid_t child = txtest::StartChild("CameraPagesScreen", "ShowAndShoot", env);
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

struct Seen {
  int nBad = -1;
  bool bSliders = false;
  std::string backend;
};
Seen g_seen;

TEST(CameraPagesScreen, DISABLED_ShowAndShoot) {
  CComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(S_OK, devices.CoCreateInstance(CLSID_SystemDeviceEnum));
  CComPtr<IEnumMoniker> monikers;
  ASSERT_EQ(S_OK, devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0));
  CComPtr<IMoniker> moniker;
  ASSERT_EQ(S_OK, monikers->Next(1, &moniker, nullptr));
  CComPtr<IBaseFilter> camera;
  ASSERT_EQ(S_OK, moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera)));
  CAUUID pages{};
  ASSERT_TRUE(tx::dshow::ListCameraPages(camera, &pages));

  SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND hFrame = GetActiveWindow();
    if (!hFrame) return;
    g_seen.backend = tx::DisplayBackendName();
    txtest::ScreenMatch match = txtest::MatchScreen({hFrame});
    g_seen.nBad = match.bad[0];
    // The first page shows its sliders.
    for (HWND hChild = GetWindow(hFrame, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT))
      if (IsWindowVisible(hChild) && GetDlgItem(hChild, tx::dshow::kCameraPageSlider + VideoProcAmp_Brightness))
        g_seen.bSliders = true;
    if (const char* keep = std::getenv("TX_KEEP_SCREENSHOT")) {
      std::string command = "cp " + (txtest::SandboxDir() / "screen.xwd").string() + " '" + keep + "'";
      EXPECT_EQ(std::system(command.c_str()), 0);
    }
    PostMessageW(GetDlgItem(hFrame, IDCANCEL), BM_CLICK, 0, 0);
  });
  IUnknown* objects[] = {camera};
  EXPECT_EQ(S_OK, OleCreatePropertyFrame(nullptr, 0, 0, u"Desk Cam", 1, objects, pages.cElems, pages.pElems, 0,
                                         0, nullptr));
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(g_seen.backend, "gtk");
  EXPECT_EQ(g_seen.nBad, 0) << "the screen does not show the frame's render";
  EXPECT_TRUE(g_seen.bSliders);
}

}  // namespace
