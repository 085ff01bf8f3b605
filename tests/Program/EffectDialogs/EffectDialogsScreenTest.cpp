// The avatar question and the effect-pack dialog with its part on a real X display (Xvfb): each
// screenshot shows at the dialog's place the pixels of its headless render. With
// TX_KEEP_SCREENSHOT=<base> the shots are kept as <base>-avatar.png and <base>-browse.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "Program/CAvatarWarningDlg.h"
#include "Program/CBrowseEffectDlg.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "tests/support/child_process.h"
#include "tests/support/resource_library.h"
#include "tests/Program/EffectDialogs/WhenShown.h"
#include "tests/support/sandbox.h"
#include "tests/support/xvfb.h"

namespace {

// Does nothing unless the variable is set. The alpha byte is filled in for each pixel so that the
// picture is opaque.
void Keep(const txtest::Screenshot& shot, const char* name) {
  const char* base = std::getenv("TX_KEEP_SCREENSHOT");
  if (!base) return;
  HBITMAP out = nullptr;
  void* px = nullptr;
  CreateDIBSection32(shot.width, shot.height, &out, &px);
  // The section's rows run from the bottom up.
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      static_cast<uint32_t*>(px)[static_cast<size_t>(shot.height - 1 - y) * shot.width + x] =
          0xFF000000u | shot.rgb[static_cast<size_t>(y) * shot.width + x];
  SaveBitmapAsPng(out, tx::FromUtf8(std::string(base) + "-" + name + ".png").c_str());
  DeleteObject(out);
}

// Waits until the screen shows the dialog as its render does; answers the differing pixels.
int ShootAndCompare(HWND box, const char* name, tx::RenderedWindow* render) {
  std::string file = (txtest::SandboxDir() / "screen.xwd").string();
  txtest::Screenshot shot;
  // -1 means that no comparison took place, which the callers' check for 0 reports as a failure.
  int bad = -1;
  // The screen may lag behind the dialog, so a difference is not final until 100 rounds of 50 ms
  // have passed.
  for (int attempt = 0; attempt < 100 && bad != 0; ++attempt) {
    // The dialog paints from its messages, so they have to run before each shot.
    tx::RunMessagesFor(50);
    // The place is read anew in each round, together with the render, so that shot and render are
    // compared at the dialog's present position.
    RECT rc;
    ::GetWindowRect(box, &rc);
    *render = tx::RenderWindow(box);
    // Leaves the last count standing, which cannot be 0 because the loop would have ended on it.
    if (!txtest::TakeScreenshot(file, &shot)) break;
    bad = txtest::Differences(shot, *render, rc.left, rc.top);
  }
  // Keeps the last shot after a failed comparison too, when it is most useful.
  Keep(shot, name);
  return bad;
}

class EffectDialogsScreen : public txtest::ResourceLibraryTest {};

TEST(EffectDialogsScreenRun, TheDialogsOnTheScreenShowTheirHeadlessRenders) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start(800, 600));
  // The dialogs run in a child process whose environment is made from the server just started, and
  // its exit code carries the result back.
  pid_t child = txtest::StartChild("EffectDialogsScreen", "ShowAndShoot", txtest::DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

// The DISABLED_ prefix keeps this out of an ordinary run; the test above starts it once a display
// exists.
TEST_F(EffectDialogsScreen, DISABLED_ShowAndShoot) {
  StartupGdiplus();

  CAvatarWarningDlg question;
  int badQuestion = -1;
  std::string backend;
  tx::RenderedWindow render;
  // Has to be set up before DoModal, which blocks until the action has pressed Cancel.
  txtest::WhenShown([&] {
    HWND box = GetActiveWindow();
    backend = tx::DisplayBackendName();
    badQuestion = ShootAndCompare(box, "avatar", &render);
    ::PostMessageW(::GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
  }, 50);
  EXPECT_EQ(question.DoModal(), IDCANCEL);
  // Shows that the dialog was really on the display; a comparison under another backend would
  // prove nothing about the screen.
  EXPECT_EQ(backend, "gtk");
  EXPECT_EQ(badQuestion, 0);

  CBrowseEffectDlg browse(IDD_BROWSE_EFFECT_PART, 357, IDS_BROWSE_EFFECT_TEXT,
                          u"Lumisk effect pack (*.dzp)|*.dzp||",
                          OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLETEMPLATE);
  int badBrowse = -1, linkBlue = 0;
  txtest::WhenShown([&] {
    HWND box = GetActiveWindow();
    badBrowse = ShootAndCompare(box, "browse", &render);
    // Counts the pixels in exactly the link colour, whatever their alpha. The comparison alone
    // would also pass if the link were absent from both the screen and the render.
    for (uint32_t p : render.pixels) linkBlue += (p & 0xFFFFFF) == 0x0000EE;
    ::PostMessageW(::GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
  }, 50);
  EXPECT_EQ(browse.DoModal(), IDCANCEL);
  EXPECT_EQ(badBrowse, 0);
  EXPECT_GT(linkBlue, 50) << "the link shows in link colour";
  ShutdownGdiplus();
}

}  // namespace
