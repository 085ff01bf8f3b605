// A message box on a real X display (Xvfb): the screenshot shows at the box's place the pixels of
// its headless render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/user.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

namespace {

TEST(MessageBoxScreen, ScreenshotShowsTheMessageBox) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  pid_t child = txtest::StartChild("MessageBoxScreen", "ShowAndShoot", txtest::DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

int g_bad = -1;

TEST(MessageBoxScreen, DISABLED_ShowAndShoot) {
  SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND box = GetActiveWindow();
    if (!box) return;
    std::string file = (txtest::SandboxDir() / "screen.xwd").string();
    g_bad = txtest::MatchScreen({box}, file).bad[0];
    if (const char* keep = std::getenv("TX_KEEP_SCREENSHOT"))
      std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  ASSERT_STREQ(tx::DisplayBackendName(), "headless") << "no window yet";
  EXPECT_EQ(MessageBoxW(nullptr, u"The capture device is busy.", u"Lumisk Webcam", MB_OK), IDOK);
  EXPECT_STREQ(tx::DisplayBackendName(), "gtk");
  EXPECT_EQ(g_bad, 0);
}

}  // namespace
