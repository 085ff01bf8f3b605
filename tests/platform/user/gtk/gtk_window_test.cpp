// Real windows under Xvfb, which has neither a window manager nor a compositor: where a window
// first shows, a picture with transparent parts, presentation beside a flood of video frames, and
// a program that ends while its windows are still going away.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"
#include "tests/platform/user/gtk/fill_window.h"
#include "tests/support/child_process.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using txtest::DesktopEnv;
using txtest::Installed;
using txtest::Xvfb;

using txtest::MakeFill;
using txtest::RegisterFill;

// Frames of a camera's size scaled into each window as fast as a thread can give them.
class FrameFlood {
 public:
  explicit FrameFlood(std::vector<HWND> windows) : windows_(std::move(windows)) {
    thread_ = std::thread([this] {
      std::vector<uint32_t> frame(640 * 480);
      for (uint32_t n = 0; !stop_; ++n) {
        for (HWND hwnd : windows_) {
          RECT rc;
          GetClientRect(hwnd, &rc);
          std::fill(frame.begin(), frame.end(), 0xFF000000u | (n & 1 ? 0x404040u : 0x808080u));
          tx::PresentWindowFrame(hwnd, rc, frame.data(), 640, 480, 640 * 4);
        }
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  ~FrameFlood() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::vector<HWND> windows_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs a child on a server of its own; it fails itself on what it sees.
int RunChild(const char* name, int width = 400, int height = 300) {
  Xvfb server;
  if (!server.Start(width, height)) return -2;
  return txtest::WaitChild(txtest::StartChild("GtkWindowTest", name, DesktopEnv(server)), 120000);
}

// Where each top-level window of the server was when it was first mapped, and where it went after.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool mapped = false;
  std::vector<std::array<int, 4>> maps;  // x, y, width, height at each map
  int movesWhileMapped = 0;
};

TEST(GtkWindowTest, AWindowIsMappedWhereItBelongsAndStaysThere) {
  if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server;
  ASSERT_TRUE(server.Start());
  Display* x = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(x, nullptr);
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  const pid_t child = txtest::StartChild("GtkWindowTest", "ShowTwoWindows", DesktopEnv(server));
  std::map<Window, Placement> seen;
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (status == -1 && std::chrono::steady_clock::now() < deadline) {
    while (XPending(x)) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == CreateNotify) {
        seen[e.xcreatewindow.window] = {e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width,
                                        e.xcreatewindow.height};
      } else if (e.type == ConfigureNotify) {
        Placement& p = seen[e.xconfigure.window];
        if (p.mapped && (e.xconfigure.x != p.x || e.xconfigure.y != p.y)) ++p.movesWhileMapped;
        p.x = e.xconfigure.x;
        p.y = e.xconfigure.y;
        p.width = e.xconfigure.width;
        p.height = e.xconfigure.height;
      } else if (e.type == MapNotify) {
        Placement& p = seen[e.xmap.window];
        p.mapped = true;
        p.maps.push_back({p.x, p.y, p.width, p.height});
      } else if (e.type == UnmapNotify) {
        seen[e.xunmap.window].mapped = false;
      }
    }
    status = txtest::WaitChild(child, 20);
  }
  XCloseDisplay(x);
  EXPECT_EQ(status, 0);
  // The child's two windows by their sizes: the first shown at creation, then hidden, moved and
  // shown again; the second placed while hidden, then shown.
  using Maps = std::vector<std::array<int, 4>>;
  for (const auto& [width, want] : {std::pair{120, Maps{{70, 50, 120, 80}, {20, 180, 120, 80}}},
                                    std::pair{90, Maps{{200, 150, 90, 60}}}}) {
    const Placement* found = nullptr;
    for (const auto& [id, p] : seen)
      if (!p.maps.empty() && p.width == width) found = &p;
    ASSERT_NE(found, nullptr) << "the window " << width << " wide was never mapped";
    EXPECT_EQ(found->maps, want) << "the window " << width << " wide";
    EXPECT_EQ(found->movesWhileMapped, 0) << "the window " << width << " wide jumped";
  }
}

TEST(GtkWindowTest, DISABLED_ShowTwoWindows) {
  RegisterFill();
  // Video beside keeps the display busy, as the program's preview does.
  HWND video = MakeFill(0, WS_POPUP | WS_VISIBLE, 300, 0, 100, 100, RGB(0, 0, 0));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  FrameFlood flood({video});
  HWND first = MakeFill(0, WS_POPUP | WS_VISIBLE, 70, 50, 120, 80, RGB(200, 0, 0));
  HWND second = MakeFill(0, WS_POPUP, 10, 10, 90, 60, RGB(0, 0, 200));
  ASSERT_TRUE(txtest::MatchScreen({first}).Matches());
  // Placed while hidden, then shown: it appears at its new place.
  SetWindowPos(second, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(second, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(txtest::MatchScreen({first, second}).Matches());
  // Hidden, moved and shown again: straight at the new place too.
  ShowWindow(first, SW_HIDE);
  EXPECT_TRUE(txtest::MatchScreen({second}).Matches());
  SetWindowPos(first, nullptr, 20, 180, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(first, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(txtest::MatchScreen({first, second}).Matches());
}

// A 32-bit picture of an opaque blue disc on transparent ground, premultiplied, as a splash is.
HBITMAP DiscPicture(int size, HDC* dc) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<uint32_t*>(bits);
  const int r = size / 2 - 4;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int dx = x - size / 2, dy = y - size / 2;
      pixels[y * size + x] = dx * dx + dy * dy <= r * r ? 0xFF0000FFu : 0;
    }
  *dc = CreateCompatibleDC(nullptr);
  SelectObject(*dc, bitmap);
  return bitmap;
}

TEST(GtkWindowTest, ALayeredPictureShowsItsOpaquePartsAndWhatLiesBelowItsTransparentOnes) {
  if (!Installed("Xvfb") || !Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  EXPECT_EQ(RunChild("ShowLayered"), 0);
}

TEST(GtkWindowTest, DISABLED_ShowLayered) {
  RegisterFill();
  // Something below, so that what shows through is plain to see.
  HWND below = MakeFill(0, WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, RGB(0, 200, 0));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  ASSERT_TRUE(txtest::MatchScreen({below}).Matches());
  HWND splash = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, txtest::kFillClass, u"", WS_POPUP, 100, 60, 80, 80,
                                nullptr, nullptr, nullptr, nullptr);
  HDC source = nullptr;
  HBITMAP picture = DiscPicture(80, &source);
  POINT at{100, 60}, from{0, 0};
  SIZE size{80, 80};
  // Faded out at first: nothing of it shows.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 0, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(splash, nullptr, &at, &size, source, &from, 0, &blend, ULW_ALPHA));
  ShowWindow(splash, SW_SHOWNOACTIVATE);
  txtest::ScreenMatch hidden = txtest::MatchScreen({below});
  EXPECT_TRUE(hidden.Matches()) << "a window faded out to nothing covers what lies below";
  blend.SourceConstantAlpha = 255;
  ASSERT_TRUE(UpdateLayeredWindow(splash, nullptr, &at, &size, source, &from, 0, &blend, ULW_ALPHA));
  txtest::ScreenMatch shown = txtest::MatchScreen({splash});
  EXPECT_TRUE(shown.Matches()) << "the disc's opaque pixels are not on the screen";
  const txtest::Screenshot& shot = shown.shot;
  auto at_ = [&](int x, int y) { return shot.rgb[static_cast<size_t>(y) * shot.width + x]; };
  EXPECT_EQ(at_(140, 100), 0x0000FFu) << "the disc's middle";
  EXPECT_EQ(at_(102, 62), 0x00C800u) << "a transparent corner shows the window below";
  EXPECT_EQ(at_(177, 138), 0x00C800u);
  DeleteDC(source);
  DeleteObject(picture);
}

TEST(GtkWindowTest, WindowsArePresentedWhileVideoFloodsThem) {
  if (!Installed("Xvfb") || !Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  EXPECT_EQ(RunChild("PresentBesideAFlood", 2560, 1024), 0);
}

TEST(GtkWindowTest, DISABLED_PresentBesideAFlood) {
  RegisterFill();
  std::vector<HWND> windows;
  // Large windows: rendering them all takes the display longer than a frame.
  for (int i = 0; i < 2; ++i)
    windows.push_back(MakeFill(0, WS_POPUP | WS_VISIBLE, i * 1280, 0, 1280, 1024, RGB(0, 0, 200)));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  tx::RunUntilIdle();
  FrameFlood flood(windows);
  // Black is what an undrawn window shows; any drawn frame is grey.
  auto grey = [](uint32_t rgb) { return rgb == 0x404040u || rgb == 0x808080u; };
  int drawn = 0;
  txtest::Screenshot shot;
  for (int attempt = 0; attempt < 100 && drawn < 2; ++attempt) {
    tx::RunMessagesFor(50);
    ASSERT_TRUE(txtest::TakeScreenshot((txtest::SandboxDir() / "screen.xwd").string(), &shot));
    drawn = 0;
    for (int i = 0; i < 2; ++i)
      drawn += grey(shot.rgb[static_cast<size_t>(512) * shot.width + i * 1280 + 640]);
  }
  EXPECT_EQ(drawn, 2) << "the windows were never presented";
}

TEST(GtkWindowTest, AProgramEndsCleanlyWhileItsWindowsAreStillGoingAway) {
  if (!Installed("Xvfb") || !Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RunChild("EndWhileClosing"), 0) << "round " << i;
}

TEST(GtkWindowTest, DISABLED_EndWhileClosing) {
  RegisterFill();
  std::vector<HWND> windows;
  for (int i = 0; i < 4; ++i)
    windows.push_back(MakeFill(0, WS_POPUP | WS_VISIBLE, i * 90, 20, 80, 60, RGB(200, 0, 40 * i)));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  ASSERT_TRUE(txtest::MatchScreen(windows).Matches());
  // The display goes on tearing these down while the process ends.
  for (HWND hwnd : windows) DestroyWindow(hwnd);
}

}  // namespace
