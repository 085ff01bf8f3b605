// Real windows under Xvfb with a window manager: the title the desktop shows, which windows have
// an entry on its taskbar, what kind of window each is to it, minimising and restoring from either
// side, the program's or the taskbar's, and the quiet of an idle program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "platform/user/controls_basic.h"
#include "platform/user/controls_menu.h"
#include "platform/user/controls_tooltip.h"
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

std::string Told() {
  return std::filesystem::exists(StatesFile()) ? txtest::ReadFile(StatesFile()) : std::string();
}

// The client the window manager lists that the condition picks; 0 when none does in time.
unsigned long FindClient(const std::string& display, const std::function<bool(unsigned long)>& pick) {
  unsigned long found = 0;
  txtest::WaitFor(
      [&] {
        for (unsigned long w : txtest::ClientWindows(display))
          if (pick(w)) found = w;
        return found != 0;
      },
      60s);
  return found;
}

bool IsOfType(const std::string& display, unsigned long window, const std::string& type) {
  const std::vector<std::string> types = txtest::WindowTypes(display, window);
  return !types.empty() && types.front() == type;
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

// GDK titles a window it was given no title with the program's name: a menu would be listed by
// it. Each window is its caption to the desktop, told again when the caption changes, and the
// pop-ups are what they are, menus and tips, with no entry on the taskbar.
TEST(GtkDesktopTest, EachWindowIsItsCaptionToTheDesktopAndPopUpsAreMenusAndTips) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("openbox"))
    GTEST_SKIP() << "Xvfb or openbox is missing";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  txtest::WindowManager manager;
  ASSERT_TRUE(manager.Start(server.Display()));
  const std::string display = server.Display();
  std::filesystem::remove(StatesFile());
  const pid_t child = txtest::StartChild("GtkDesktopTest", "CaptionsAndPopUps", txtest::DesktopEnv(server));
  const unsigned long window =
      FindClient(display, [&](unsigned long w) { return txtest::NetWmName(display, w) == "Lumisk Webcam"; });
  ASSERT_NE(window, 0u) << "the caption is not the title";
  EXPECT_EQ(txtest::WmName(display, window), "Lumisk Webcam");
  EXPECT_TRUE(IsOfType(display, window, "_NET_WM_WINDOW_TYPE_NORMAL"));

  txtest::WriteFile(StatesFile(), "rename");
  EXPECT_TRUE(txtest::WaitFor([&] { return txtest::NetWmName(display, window) == "Lumisk Mirror"; }, 60s))
      << txtest::NetWmName(display, window);
  EXPECT_EQ(txtest::WmName(display, window), "Lumisk Mirror");

  txtest::WriteFile(StatesFile(), "menu");
  const unsigned long menu =
      FindClient(display, [&](unsigned long w) { return IsOfType(display, w, "_NET_WM_WINDOW_TYPE_POPUP_MENU"); });
  ASSERT_NE(menu, 0u) << "no pop-up menu";
  EXPECT_EQ(txtest::NetWmName(display, menu), "");
  EXPECT_EQ(txtest::WmName(display, menu), "") << "titled with the program's name";
  EXPECT_FALSE(txtest::OnTaskbar(display, menu));

  txtest::WriteFile(StatesFile(), "tip");
  const unsigned long tip =
      FindClient(display, [&](unsigned long w) { return IsOfType(display, w, "_NET_WM_WINDOW_TYPE_TOOLTIP"); });
  ASSERT_NE(tip, 0u) << "no tip";
  EXPECT_EQ(txtest::NetWmName(display, tip), "Snapshot");
  EXPECT_FALSE(txtest::OnTaskbar(display, tip));

  txtest::WriteFile(StatesFile(), "end");
  EXPECT_EQ(txtest::WaitChild(child, 60000), 0);
}

void CloseMenuWhenTold(HWND, UINT, UINT_PTR, DWORD) {
  // The menu holds the capture while it runs.
  if (Told() != "menu" && GetCapture()) PostMessageW(GetCapture(), WM_KEYDOWN, VK_ESCAPE, 0);
}

// Does what the file says: renames its window, opens a menu until told on, shows a tip, ends.
TEST(GtkDesktopTest, DISABLED_CaptionsAndPopUps) {
  txtest::RegisterFill();
  tx::EnsureTooltipControl();
  HWND hwnd = txtest::MakeFill(0, WS_POPUP | WS_VISIBLE, 40, 40, 160, 100, RGB(0, 120, 0));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  SetWindowTextW(hwnd, u"Lumisk Webcam");
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, hwnd, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  std::string done;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (done != "end" && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    const std::string told = Told();
    if (told != done) {
      if (told == "rename") SetWindowTextW(hwnd, u"Lumisk Mirror");
      if (told == "menu") {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 1, u"Take a photo");
        UINT_PTR timer = SetTimer(hwnd, 1, 20, CloseMenuWhenTold);
        TrackPopupMenu(menu, TPM_RETURNCMD, 60, 60, 0, hwnd, nullptr);
        KillTimer(hwnd, timer);
        DestroyMenu(menu);
      }
      if (Told() == "tip") {
        SetWindowTextW(tip, u"Snapshot");
        SetWindowPos(tip, HWND_TOPMOST, 60, 160, 80, 20, SWP_NOACTIVATE | SWP_SHOWWINDOW);
      }
      done = Told();
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(done, "end");
  DestroyWindow(tip);
  DestroyWindow(hwnd);
}

// The pointer rests on a button that has a tip: the tip shows on the screen, with its text.
TEST(GtkDesktopTest, ATipShowsWhereThePointerRestsOnItsTool) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("openbox"))
    GTEST_SKIP() << "Xvfb or openbox is missing";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  txtest::WindowManager manager;
  ASSERT_TRUE(manager.Start(server.Display()));
  const std::string display = server.Display();
  std::filesystem::remove(StatesFile());
  const pid_t child = txtest::StartChild("GtkDesktopTest", "HoverATool", txtest::DesktopEnv(server));
  const unsigned long window =
      FindClient(display, [&](unsigned long w) { return txtest::NetWmName(display, w) == "tools"; });
  ASSERT_NE(window, 0u);
  txtest::XTopLevel place;
  ASSERT_TRUE(txtest::WaitFor([&] { return txtest::ShownClient(display, window, &place); }, 60s));
  // Onto the button (20, 20, 100 x 30 in the window) and a step within it, then rest.
  ASSERT_TRUE(txtest::MovePointerTo(display, place.x + 50, place.y + 30));
  ASSERT_TRUE(txtest::MovePointerTo(display, place.x + 52, place.y + 31));
  const unsigned long tip = FindClient(display, [&](unsigned long w) {
    txtest::XTopLevel shown;
    return IsOfType(display, w, "_NET_WM_WINDOW_TYPE_TOOLTIP") && txtest::ShownClient(display, w, &shown);
  });
  ASSERT_NE(tip, 0u) << "no tip on the screen";
  EXPECT_EQ(txtest::NetWmName(display, tip), "Take a burst of photos");
  txtest::WriteFile(StatesFile(), "end");
  EXPECT_EQ(txtest::WaitChild(child, 60000), 0);
}

TEST(GtkDesktopTest, DISABLED_HoverATool) {
  txtest::RegisterFill();
  tx::EnsureStandardControls();
  tx::EnsureTooltipControl();
  HWND hwnd = txtest::MakeFill(0, WS_POPUP | WS_VISIBLE, 40, 40, 200, 100, RGB(0, 120, 0));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  SetWindowTextW(hwnd, u"tools");
  HWND button = CreateWindowExW(0, u"BUTTON", u"Burst", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 100, 30,
                                hwnd, nullptr, nullptr, nullptr);
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, button, nullptr,
                             nullptr, nullptr);
  TTTOOLINFOW tool{sizeof(tool), TTF_IDISHWND | TTF_SUBCLASS, hwnd, reinterpret_cast<UINT_PTR>(button),
                   RECT{},       nullptr,                     const_cast<LPWSTR>(u"Take a burst of photos")};
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (Told() != "end" && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(Told(), "end");
  DestroyWindow(tip);
  DestroyWindow(hwnd);
}

// A window manager request for an unchanged value still goes out and is answered: an idle program
// that asked its keep-above state on every pass of its display thread sent sixty a second.
TEST(GtkDesktopTest, AnIdleProgramSendsTheDesktopNoStateRequests) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("openbox"))
    GTEST_SKIP() << "Xvfb or openbox is missing";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  txtest::WindowManager manager;
  ASSERT_TRUE(manager.Start(server.Display()));
  const std::string display = server.Display();
  std::filesystem::remove(StatesFile());
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  // Requests to the window manager go to the root for whoever listens to its substructure.
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  const pid_t child = txtest::StartChild("GtkDesktopTest", "StayIdle", txtest::DesktopEnv(server));
  std::vector<unsigned long> windows;
  for (const char* szTitle : {"above", "plain"}) {
    windows.push_back(
        FindClient(display, [&](unsigned long w) { return txtest::NetWmName(display, w) == szTitle; }));
    EXPECT_NE(windows.back(), 0u) << szTitle;
    txtest::XTopLevel place;
    EXPECT_TRUE(txtest::WaitFor([&] { return txtest::ShownClient(display, windows.back(), &place); }, 60s));
  }
  const Atom state = XInternAtom(x, "_NET_WM_STATE", False);
  auto requests = [&] {
    int count = 0;
    while (XPending(x)) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == ClientMessage && e.xclient.message_type == state &&
          std::find(windows.begin(), windows.end(), e.xclient.window) != windows.end())
        ++count;
    }
    return count;
  };
  requests();
  // An idle second, measured: whatever the program asks in it is the count.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(requests(), 0) << "_NET_WM_STATE requests in an idle second";
  XCloseDisplay(x);
  txtest::WriteFile(StatesFile(), "end");
  EXPECT_EQ(txtest::WaitChild(child, 60000), 0);
}

TEST(GtkDesktopTest, DISABLED_StayIdle) {
  txtest::RegisterFill();
  HWND above = txtest::MakeFill(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 40, 40, 160, 100, RGB(0, 120, 0));
  HWND plain = txtest::MakeFill(0, WS_POPUP | WS_VISIBLE, 220, 40, 160, 100, RGB(0, 0, 120));
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  SetWindowTextW(above, u"above");
  SetWindowTextW(plain, u"plain");
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (Told() != "end" && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(Told(), "end");
  DestroyWindow(plain);
  DestroyWindow(above);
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
