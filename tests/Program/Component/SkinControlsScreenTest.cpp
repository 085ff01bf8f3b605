// A dialog holding a text static, a link and an HTML control on a real X display (Xvfb): the
// screenshot shows at the dialog's place the pixels of its headless render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Program/Component/CHtmlCtrl.h"
#include "Program/Component/CHyperLinkStatic.h"
#include "Program/Component/CTextStatic.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "tests/Program/Component/ControlHostFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

// Showing and comparing happen in a child process, which gets the display just started through its
// environment; a failed check there comes back as an exit code other than 0.
TEST(SkinControlsScreen, DialogOnTheScreenShowsItsHeadlessRender) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  pid_t child = txtest::StartChild("SkinControlsScreen", "ShowAndShoot", txtest::DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

// Disabled because it needs the display that the test above provides; that test starts it by name.
TEST(SkinControlsScreen, DISABLED_ShowAndShoot) {
  StartupGdiplus();
  fs::path folder = txtest::MakeDir("pages");
  HBITMAP dib = nullptr;
  void* bits = nullptr;
  CreateDIBSection32(8, -8, &dib, &bits);
  // The 64 values fill the 8 x 8 bitmap with one opaque colour, the same 2F9BEF as the page's
  // heading, so that one count below covers both.
  std::fill_n(static_cast<uint32_t*>(bits), 64, 0xFF2F9BEFu);
  SaveBitmapAsPng(dib, tx::FromUtf8((folder / "dot.png").string()).c_str());
  DeleteObject(dib);
  // Written into the folder of dot.png, because the page names its picture by a relative path.
  txtest::WriteFile(folder / "about.html",
                    "<html><body style=\"margin:6px;font-family:Arial\"><h2 style=\"color:#2F9BEF\">TX Vendalo "
                    "Webcam</h2><p>Version <b>1.0</b>, <i>for Linux</i>.</p><img src=\"dot.png\" width=\"16\" "
                    "height=\"16\"> <a href=\"https://example.org/\">example.org</a></body></html>");

  txtest::CColourHost dialog(RGB(0x1E, 0x22, 0x2A));
  ASSERT_TRUE(dialog.CreateEx(0, nullptr, u"About", WS_POPUP, 40, 30, 360, 260, nullptr, nullptr));
  // The same colour as the dialog's own, so that the label's backdrop blends in. The label is
  // handed this handle, and the bitmap is deleted only after the dialog has been destroyed.
  HBITMAP skin = CreateSolidBitmap(RGB(0x1E, 0x22, 0x2A), 360, 260);
  CTextStatic label;
  ASSERT_TRUE(label.Create(&dialog, 1455));
  label.SetBackgroundBitmap(CRect(0, 0, 200, 20), nullptr, FALSE);
  label.SetParentBackground(CRect(12, 10, 212, 30), skin);
  label.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  label.SetText(u"Recording 00:01:23");

  // WM_SETFONT does not hand over ownership, so the font has to outlive the control that draws
  // with it. It is declared before the link object and is still alive when the dialog is
  // destroyed.
  CFont font;
  font.CreatePointFont(100, u"Arial");
  HWND linkWnd = CreateWindowExW(0, u"STATIC", u"Visit the web site", WS_CHILD | WS_VISIBLE, 12, 36, 300, 24,
                                 dialog.GetSafeHwnd(), nullptr, nullptr, nullptr);
  SendMessageW(linkWnd, WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), FALSE);
  CHyperLinkStatic link;
  link.SetURL(u"https://example.org/");
  // The link object takes over an existing STATIC window, as it would a control made from a dialog
  // template; the text and font given to that window beforehand are what it starts with.
  ASSERT_TRUE(link.SubclassWindow(linkWnd));

  CHtmlCtrl html;
  ASSERT_TRUE(html.Create(CRect(12, 70, 348, 248), &dialog, TRUE));
  html.ShowWindow(SW_SHOW);
  html.Navigate2(tx::FromUtf8((folder / "about.html").string()).c_str());
  dialog.ShowWindow(SW_SHOW);
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");

  txtest::ScreenMatch match = txtest::MatchScreen({dialog.GetSafeHwnd()});
  const txtest::Screenshot& shot = match.shot;
  const tx::RenderedWindow& render = match.renders[0];
  EXPECT_EQ(match.bad[0], 0);
  // The render itself shows every control: the label's white text, the link's blue, the page's white.
  int white = 0, linkBlue = 0, accent = 0;
  for (uint32_t p : render.pixels) {
    white += (p & 0xFFFFFF) == 0xFFFFFF;
    linkBlue += (p & 0xFFFFFF) == 0x0000EE;
    accent += (p & 0xFFFFFF) == 0x2F9BEF;
  }
  // The page covers 336 x 178, or 59808 pixels; asking for more than 45000 leaves room for its
  // text and picture, yet the label's white letters could not reach it alone.
  EXPECT_GT(white, 300 * 150);
  // Only pixels of exactly this blue count; the smoothed edges of letters do not, hence the low
  // limit.
  EXPECT_GT(linkBlue, 20);
  // The picture is stretched from 8 x 8 to 16 x 16, which gives 256 pixels at most. Asking for
  // more than that needs the heading's colour to show as well.
  EXPECT_GT(accent, 16 * 16);
  txtest::KeepScreenshotPng(shot);
  // The page control goes before the dialog that is its parent, and the skin bitmap after both.
  html.DestroyWindow();
  dialog.DestroyWindow();
  DeleteObject(skin);
  ShutdownGdiplus();
}

}  // namespace
