// A real window under Xvfb: the screenshot of the screen shows the pixels the headless render
// gives for the same window.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/screen_match.h"
#include "tests/platform/user/gtk/fill_window.h"
#include "tests/support/xvfb.h"

namespace {

using txtest::DesktopEnv;
using txtest::Installed;
using txtest::Screenshot;
using txtest::Xvfb;

using txtest::FillProc;

HWND Make(DWORD style, int x, int y, int w, int h, COLORREF colour, HWND parent) {
  return txtest::MakeFill(0, style, x, y, w, h, colour, parent);
}

TEST(GtkDisplayTest, ScreenshotOfARealWindowMatchesItsHeadlessRender) {
  if (!Installed("Xvfb") || !Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  Xvfb server;
  ASSERT_TRUE(server.Start());
  pid_t child = txtest::StartChild("GtkDisplayTest", "ShowAndCompare", DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

// One program copies text, another pastes it through the desktop's clipboard.
TEST(GtkDisplayTest, TextCopiedInOneProgramPastesInAnother) {
  if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  ASSERT_TRUE(server.Start());
  pid_t copier = txtest::StartChild("GtkDisplayTest", "Copy", DesktopEnv(server));
  std::filesystem::path ready = txtest::SandboxDir() / "copied";
  for (int i = 0; i < 600 && !std::filesystem::exists(ready); ++i) usleep(50000);
  ASSERT_TRUE(std::filesystem::exists(ready));
  pid_t paster = txtest::StartChild("GtkDisplayTest", "Paste", DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(paster, 60000), 0);
  txtest::KillChild(copier);
}

TEST(GtkDisplayTest, DISABLED_Copy) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TxCopy";
  RegisterClassExW(&wc);
  CreateWindowExW(0, u"TxCopy", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  std::u16string text = u"mirror \u00e9 42";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::copy_n(text.c_str(), text.size() + 1, static_cast<char16_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  ASSERT_TRUE(CloseClipboard());
  txtest::WriteFile(txtest::SandboxDir() / "copied", "");
  // The owner of a selection serves it: stay until killed.
  for (;;) tx::RunMessagesFor(50);
}

TEST(GtkDisplayTest, DISABLED_Paste) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TxPaste";
  RegisterClassExW(&wc);
  CreateWindowExW(0, u"TxPaste", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  std::u16string got;
  // The desktop tells us of the other program's offer shortly after we start.
  for (int i = 0; i < 200 && got.empty(); ++i) {
    tx::RunMessagesFor(20);
    ASSERT_TRUE(OpenClipboard(nullptr));
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) got = static_cast<const char16_t*>(GlobalLock(h));
    CloseClipboard();
  }
  EXPECT_EQ(got, u"mirror \u00e9 42");
}

// The X server's pointer presses in a caption band and drags: the real window follows; its
// keyboard types into it.
TEST(GtkDisplayTest, PointerDragsByTheCaptionBandAndKeysReachTheRealWindow) {
  if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  ASSERT_TRUE(server.Start());
  pid_t child = txtest::StartChild("GtkDisplayTest", "Drag", DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

std::vector<int> g_keys;
std::u16string g_chars;

LRESULT CaptionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCHITTEST) {
    POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    ScreenToClient(hwnd, &at);
    if (at.y >= 0 && at.y < 20) return HTCAPTION;
  }
  if (message == WM_LBUTTONDOWN) SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
  if (message == WM_KEYDOWN) g_keys.push_back(static_cast<int>(wParam));
  if (message == WM_CHAR) g_chars += static_cast<char16_t>(wParam);
  return FillProc(hwnd, message, wParam, lParam);
}

TEST(GtkDisplayTest, DISABLED_Drag) {
  ASSERT_NE(txtest::RegisterFill(CaptionProc), 0);
  HWND frame = txtest::MakeFill(0, WS_POPUP | WS_VISIBLE, 50, 40, 120, 80, RGB(0, 0, 0));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  auto pointer = [&](int px, int py, int button) {
    XTestFakeMotionEvent(x, 0, px, py, CurrentTime);
    if (button) XTestFakeButtonEvent(x, 1, button > 0, CurrentTime);
    XFlush(x);
    tx::RunMessagesFor(150);
  };
  // The window is up once the pointer's moves over it reach the layer.
  POINT seen{-1, -1};
  for (int i = 0; i < 100; ++i) {
    int px = 60 + i % 2;
    pointer(px, 45, 0);
    GetCursorPos(&seen);
    if (seen.x == px && seen.y == 45) break;
  }
  ASSERT_EQ(seen.y, 45);
  pointer(60, 45, 1);
  pointer(90, 75, 0);
  pointer(110, 95, -1);
  RECT rc{};
  for (int i = 0; i < 50 && rc.left != 100; ++i) {
    tx::RunMessagesFor(50);
    GetWindowRect(frame, &rc);
  }
  EXPECT_EQ(rc.left, 100);
  EXPECT_EQ(rc.top, 90);
  // A press below the band is an ordinary client press, at the window's new place.
  pointer(130, 140, 1);
  pointer(130, 140, -1);
  EXPECT_EQ(GetWindowLongPtrW(frame, GWLP_USERDATA), MAKELONG(30, 50));
  // Keys typed while the pointer is over the clicked window reach it as virtual keys; those
  // without one, as a path's slash and dot, as the characters they type.
  for (KeySym key : {XK_a, XK_slash, XK_period, XK_Return}) {
    KeyCode code = XKeysymToKeycode(x, key);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
  }
  XFlush(x);
  for (int i = 0; i < 40 && g_keys.size() < 2; ++i) tx::RunMessagesFor(50);
  EXPECT_EQ(g_keys, (std::vector<int>{'A', VK_RETURN}));
  EXPECT_NE(g_chars.find(u"/."), std::u16string::npos) << tx::ToUtf8(g_chars);
  XCloseDisplay(x);
}

TEST(GtkDisplayTest, DISABLED_ShowAndCompare) {
  ASSERT_NE(txtest::RegisterFill(), 0);
  HWND top = Make(WS_POPUP | WS_CLIPCHILDREN, 50, 40, 120, 80, RGB(255, 255, 255), nullptr);
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 400);  // the real screen's size
  Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 40, 40, RGB(255, 0, 0), top);
  Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 30, 30, 60, 30, RGB(0, 0, 255), top);
  HWND shaped = Make(WS_POPUP, 250, 150, 60, 60, RGB(0, 160, 0), nullptr);
  SetWindowRgn(shaped, CreateEllipticRgn(0, 0, 60, 60), FALSE);
  ShowWindow(top, SW_SHOW);
  ShowWindow(shaped, SW_SHOW);
  tx::RunUntilIdle();
  tx::RenderedWindow render = tx::RenderWindow(top);
  ASSERT_EQ(render.width, 120);
  txtest::ScreenMatch match = txtest::MatchScreen({top, shaped});
  ASSERT_FALSE(match.shotFailed);
  EXPECT_EQ(match.bad[0], 0);
  EXPECT_EQ(match.bad[1], 0);
  const Screenshot& shot = match.shot;
  // Outside the round window's shape the screen shows the root below, not the window's paint.
  EXPECT_NE(shot.rgb[static_cast<size_t>(151) * shot.width + 251], 0x00A000u);
}

}  // namespace
