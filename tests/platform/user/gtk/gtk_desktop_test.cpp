// Real windows under Xvfb with a window manager: the title the desktop shows, which windows have
// an entry on its taskbar, and minimising and restoring from either side, the program's or the
// taskbar's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/user/user.h"
#include "tests/platform/user/gtk/fill_window.h"
#include "tests/support/child_process.h"
#include "tests/support/heard_output.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

// After our headers: GLib's TRUE and FALSE are macros that would rewrite our constants.
#include <glib.h>

namespace {

using namespace std::chrono_literals;

std::filesystem::path StatesFile() {
  return txtest::SandboxDir() / "iconic-states.txt";
}

TEST(GtkDesktopTest, TheTaskbarShowsTheTitleAndMinimisesAndRestoresTheWindowAsTheWindowDoes) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("openbox"))
    GTEST_SKIP() << "Xvfb or openbox is missing";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  txtest::WindowManager manager;
  ASSERT_TRUE(manager.Start(server.Display()));
  const std::string display = server.Display();
  const pid_t child = txtest::StartChild("GtkDesktopTest", "MinimiseAndRestore", txtest::DesktopEnv(server));
  unsigned long window = 0;
  ASSERT_TRUE(txtest::WaitFor(
      [&] {
        for (unsigned long w : txtest::ClientWindows(display))
          if (txtest::WindowTitle(display, w) == "Caméra Lumisk") window = w;
        return window != 0;
      },
      60s))
      << "no window of that title on the taskbar";
  // The program's class, as X has it: its name, capitalised.
  EXPECT_EQ(txtest::WindowClass(display, window), "PlatformUserGtkTest,PlatformUserGtkTest");
  // As on Windows, owned windows and tool windows have no entry of their own.
  for (const char* szTitle : {"owned", "tool"}) {
    unsigned long other = 0;
    EXPECT_TRUE(txtest::WaitFor(
        [&] {
          for (unsigned long w : txtest::ClientWindows(display))
            if (txtest::WindowTitle(display, w) == szTitle) other = w;
          return other != 0;
        },
        60s))
        << szTitle;
    EXPECT_TRUE(txtest::WaitFor([&] { return !txtest::OnTaskbar(display, other); }, 60s)) << szTitle;
    // The desktop keeps an owned window above its owner, whatever raises the owner.
    if (std::string(szTitle) == "owned") {
      EXPECT_TRUE(txtest::WaitFor([&] { return txtest::TransientFor(display, other) == window; }, 60s));
    }
  }
  EXPECT_TRUE(txtest::OnTaskbar(display, window));
  auto states = [] { return txtest::ReadFile(StatesFile()); };
  // The taskbar minimises it: the window hears it.
  ASSERT_TRUE(txtest::IconifyFromTaskbar(display, window));
  EXPECT_TRUE(txtest::WaitFor([&] { return states() == "1"; }, 60s)) << states();
  EXPECT_TRUE(txtest::IsIconified(display, window));
  // A click on its entry restores it, and the window minimises itself again at once.
  ASSERT_TRUE(txtest::ActivateFromTaskbar(display, window));
  EXPECT_TRUE(txtest::WaitFor([&] { return states() == "101"; }, 60s)) << states();
  EXPECT_TRUE(txtest::WaitFor([&] { return txtest::IsIconified(display, window); }, 60s))
      << "the window's own minimise did not reach the desktop";
  ASSERT_TRUE(txtest::ActivateFromTaskbar(display, window));
  EXPECT_TRUE(txtest::WaitFor([&] { return states() == "1010"; }, 60s)) << states();
  EXPECT_FALSE(txtest::IsIconified(display, window));
  EXPECT_EQ(txtest::WaitChild(child, 60000), 0);
}

// Tells each change of its minimised state in the file; minimises itself right after the first
// restore, and ends after the second.
TEST(GtkDesktopTest, DISABLED_MinimiseAndRestore) {
  txtest::RegisterFill();
  HWND hwnd = txtest::MakeFill(0, WS_POPUP | WS_VISIBLE | WS_MINIMIZEBOX, 40, 40, 160, 100, RGB(0, 120, 0));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  SetWindowTextW(hwnd, u"Caméra Lumisk");
  HWND owned = CreateWindowExW(0, txtest::kFillClass, u"owned", WS_POPUP | WS_VISIBLE, 220, 40, 60, 40, hwnd,
                               nullptr, nullptr, nullptr);
  HWND tool = CreateWindowExW(WS_EX_TOOLWINDOW, txtest::kFillClass, u"tool", WS_POPUP | WS_VISIBLE, 220, 120,
                              60, 40, nullptr, nullptr, nullptr, nullptr);
  std::string states;
  txtest::WriteFile(StatesFile(), states);
  bool iconic = false;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (states.size() < 4 && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if ((IsIconic(hwnd) != FALSE) != iconic) {
      iconic = !iconic;
      states += iconic ? '1' : '0';
      txtest::WriteFile(StatesFile(), states);
      if (states == "10") ShowWindow(hwnd, SW_MINIMIZE);
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(states, "1010");
  DestroyWindow(tool);
  DestroyWindow(owned);
  DestroyWindow(hwnd);
}

// With no window manager nothing could give a minimised window back; it is hidden, as before.
TEST(GtkDesktopTest, WithoutAWindowManagerAMinimisedWindowLeavesTheScreen) {
  if (!txtest::Installed("Xvfb")) GTEST_SKIP() << "Xvfb is missing";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  std::filesystem::remove(StatesFile());
  const pid_t child = txtest::StartChild("GtkDesktopTest", "MinimiseWhenTold", txtest::DesktopEnv(server));
  auto shown = [&] {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(server.Display()))
      if (w.width == 160 && w.height == 100) return true;
    return false;
  };
  ASSERT_TRUE(txtest::WaitFor(shown, 60s)) << "the window never showed";
  txtest::WriteFile(StatesFile(), "minimise");
  EXPECT_TRUE(txtest::WaitFor([&] { return !shown(); }, 60s)) << "the minimised window stays on the screen";
  txtest::WriteFile(StatesFile(), "end");
  EXPECT_EQ(txtest::WaitChild(child, 60000), 0);
}

TEST(GtkDesktopTest, DISABLED_MinimiseWhenTold) {
  txtest::RegisterFill();
  HWND hwnd = txtest::MakeFill(0, WS_POPUP | WS_VISIBLE | WS_MINIMIZEBOX, 40, 40, 160, 100, RGB(0, 120, 0));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  std::string told;
  while (told != "end" && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    told = std::filesystem::exists(StatesFile()) ? txtest::ReadFile(StatesFile()) : std::string();
    if (told == "minimise" && !IsIconic(hwnd)) ShowWindow(hwnd, SW_MINIMIZE);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(told, "end");
  DestroyWindow(hwnd);
}

// GTK's own notes (a module or a theme it misses, as a user's desktop often has) go to the trace.
TEST(GtkDesktopTest, TheToolkitsNotesGoToTheTraceNotToTheTerminal) {
  if (!txtest::Installed("Xvfb")) GTEST_SKIP() << "Xvfb is missing";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(txtest::WaitChild(
                txtest::StartChild("GtkDesktopTest", "RaiseToolkitNotes", txtest::DesktopEnv(server)), 60000),
            0);
}

TEST(GtkDesktopTest, DISABLED_RaiseToolkitNotes) {
  txtest::RegisterFill();
  HWND hwnd = txtest::MakeFill(0, WS_POPUP | WS_VISIBLE, 40, 40, 160, 100, RGB(0, 120, 0));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  const txtest::Heard heard = txtest::Listen([] {
    g_log("Gtk", G_LOG_LEVEL_MESSAGE, "Failed to load module \"canberra-gtk-module\"");
    g_log("Gtk", G_LOG_LEVEL_WARNING, "Theme parsing error");
    g_log("Gtk", G_LOG_LEVEL_DEBUG, "chatter");
  });
  EXPECT_EQ(heard.stderrText + heard.stdoutText, "");
  EXPECT_EQ(heard.trace,
            "Gtk message: Failed to load module \"canberra-gtk-module\"\nGtk warning: Theme parsing error\n");
  DestroyWindow(hwnd);
}

}  // namespace
