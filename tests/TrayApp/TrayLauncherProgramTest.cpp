// The tray launcher as a program, with the stand-in mirror beside it: headless, its log-on start
// from the autostart entry, its single instance and its exit; on Xvfb with a StatusNotifierWatcher
// of the test's, the icon a panel sees and clicks, and a desktop with no tray at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Program/Common/RegSetting.h"
#include "Program/Helper/StartWithDesktop.h"
#include "TrayApp/TrayMessage.h"
#include "platform/base/wstr.h"
#include "platform/kernel/clock.h"
#include "platform/shell/auto_start.h"
#include "platform/user/user.h"
#include "tests/TrayApp/TrayProgramFolder.h"
#include "tests/platform/user/desktop/fake_logind.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The launcher's trace of a try for a tray host after the first, which found none.
const char kTriedAgain[] = "no tray host yet";

class TrayLauncherProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = txtest::TrayProgramFolder(true);
    // A name of this test's own: the launcher refuses to run beside another process of its name,
    // which a test running at the same time would be.
    m_program = m_folder / ("TXVendaloMirrorTray-" + std::to_string(getpid()));
    fs::copy_file(txtest::ProgramBuildDir() / "TXVendaloMirrorTray", m_program);
    m_log = txtest::SandboxDir() / "mirror.log";
    m_env = {{"TX_PROGRAM_DIR", m_folder.string()}, {"TX_FAKE_MIRROR_LOG", m_log.string()}};
    setenv("TX_PROGRAM_DIR", m_folder.c_str(), 1);
    // The launcher's trace, shown when a test fails.
    SetRegSettingDWORD(1, u"DumpMsg");
    m_trace = txtest::SandboxDir() / "launcher-trace.log";
    m_env.push_back({"TX_DEBUG_OUTPUT_FILE", m_trace.string()});
  }
  void TearDown() override {
    if (HasFailure() && fs::exists(m_trace)) std::cout << txtest::ReadFile(m_trace);
    for (pid_t pid : m_started)
      if (txtest::WaitChild(pid, 0) == -1) txtest::KillChild(pid);
    if (fs::exists(m_log)) {
      const std::string text = txtest::ReadFile(m_log);
      for (size_t at = text.find("started "); at != std::string::npos; at = text.find("started ", at + 1))
        kill(static_cast<pid_t>(std::atoi(text.c_str() + at + 8)), SIGKILL);
    }
  }

  pid_t Start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> line{m_program.string()};
    line.insert(line.end(), args.begin(), args.end());
    const pid_t pid = txtest::StartProgram(line, m_env);
    m_started.push_back(pid);
    return pid;
  }
  static HWND Window(LPCWSTR szClass) { return FindWindowW(szClass, nullptr); }
  // Whether the launcher's trace came to show the text, within a bound a loaded machine keeps to.
  bool WaitForTrace(const std::string& text) {
    return txtest::WaitFor(
        [&] { return fs::exists(m_trace) && txtest::ReadFile(m_trace).find(text) != std::string::npos; }, 60s);
  }
  static bool WaitForWindow(LPCWSTR szClass, bool bThere) {
    return txtest::WaitFor([&] { return (Window(szClass) != nullptr) == bThere; }, 60s);
  }
  // Ends and leaves neither its window nor a mirror behind.
  void ExpectEndedCleanly(pid_t pid) {
    EXPECT_EQ(txtest::WaitChild(pid, 60000), 0) << "the launcher still runs, or did not end well";
    EXPECT_TRUE(WaitForWindow(txtray::kWindowClass, false));
    EXPECT_TRUE(WaitForWindow(txtray::kMirrorWindowClass, false));
    EXPECT_EQ(txtest::MirrorLogCount(m_log, "started"), txtest::MirrorLogCount(m_log, "closed"));
  }

  fs::path m_folder;
  fs::path m_program;
  fs::path m_log;
  fs::path m_trace;
  txtest::Env m_env;
  std::vector<pid_t> m_started;
};

// "Start with the desktop" writes an entry whose command runs the launcher with "/s": at log-on
// it then runs while the user wants the mirror at start-up, and ends at once when not.
TEST_F(TrayLauncherProgramTest, TheAutostartEntrysCommandFollowsTheStartUpSetting) {
  fs::copy_file(m_program, m_folder / "TXVendaloMirrorTray");
  ASSERT_EQ(SetMirrorStartWithDesktop(TRUE), S_OK);
  const fs::path entry = fs::path(tx::ToUtf8(tx::AutostartFolder())) / "TXVendaloMirrorTray.desktop";
  const std::string text = txtest::ReadFile(entry);
  const size_t at = text.find("\nExec=");
  ASSERT_NE(at, std::string::npos) << text;
  std::string exec = text.substr(at + 6, text.find('\n', at + 1) - at - 6);
  // The program, quoted when its path holds blanks, then its arguments.
  const bool quoted = !exec.empty() && exec[0] == '"';
  const size_t end = quoted ? exec.find('"', 1) : exec.find(' ');
  ASSERT_NE(end, std::string::npos) << exec;
  EXPECT_EQ(exec.substr(quoted ? 1 : 0, quoted ? end - 1 : end), (m_folder / "TXVendaloMirrorTray").string());
  const std::string args = exec.substr(exec.find_first_not_of(' ', end + (quoted ? 1 : 0)));
  ASSERT_EQ(args, "/s");

  SetRegSettingBool(FALSE, u"LaunchMirrorAtStartup");
  const pid_t refused = Start({args});
  EXPECT_NE(txtest::WaitChild(refused, 60000), -1) << "a log-on start the user does not want ends";
  EXPECT_EQ(Window(txtray::kWindowClass), nullptr);

  SetRegSettingBool(TRUE, u"LaunchMirrorAtStartup");
  const pid_t pid = Start({args});
  ASSERT_TRUE(WaitForWindow(txtray::kWindowClass, true));
  ::PostMessageW(Window(txtray::kWindowClass), WM_CLOSE, 0, 0);
  ExpectEndedCleanly(pid);

  ASSERT_EQ(SetMirrorStartWithDesktop(FALSE), S_OK);
  EXPECT_FALSE(fs::exists(entry));
}

// A second launcher ends at once and leaves the first as it was; the first's icon starts the
// mirror, and its exit closes the mirror and leaves nothing running.
TEST_F(TrayLauncherProgramTest, ASecondLauncherEndsAtOnceAndTheExitLeavesNothingRunning) {
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForWindow(txtray::kWindowClass, true));
  const HWND hLauncher = Window(txtray::kWindowClass);
  const pid_t second = Start();
  EXPECT_NE(txtest::WaitChild(second, 60000), -1) << "the second launcher still runs";
  EXPECT_EQ(Window(txtray::kWindowClass), hLauncher);

  // The icon's click as the launcher's window hears it.
  ::SendMessageW(hLauncher, txtray::WM_TRAYICON_NOTIFY, txtray::kTrayIconId, WM_LBUTTONUP);
  ASSERT_TRUE(WaitForWindow(txtray::kMirrorWindowClass, true)) << "the mirror never started";
  ::PostMessageW(hLauncher, WM_COMMAND, txtray::ID_EXIT_PROGRAM, 0);
  ExpectEndedCleanly(pid);
  EXPECT_EQ(txtest::MirrorLogCount(m_log, "closed"), 1);
}

// A display number that no X server of this machine uses.
int FreeDisplayNumber() {
  for (int n = 600 + getpid() % 300;; ++n) {
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return n;
  }
}

// A server that takes connections on the display's socket and never answers them.
int ListenAsAMuteServer(int nDisplay) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + std::to_string(nDisplay);
  // Xlib tries the abstract name first: nothing is left in the file system.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Started for a desktop that is gone, or whose server takes the connection and never answers, the
// launcher says so on its error output and ends: its single-instance mark is free for the next start.
TEST_F(TrayLauncherProgramTest, ForADisplayThatIsGoneOrMuteItSaysSoAndTheNextStartRuns) {
  for (const bool bMute : {false, true}) {
    SCOPED_TRACE(bMute ? "a server that never answers" : "no server");
    const int nDisplay = FreeDisplayNumber();
    const int nListener = bMute ? ListenAsAMuteServer(nDisplay) : -1;
    ASSERT_TRUE(!bMute || nListener >= 0);
    const std::string display = ":" + std::to_string(nDisplay);
    txtest::Env env = m_env;
    env.push_back({"DISPLAY", display});
    env.push_back({"TX_DISPLAY_BACKEND", "gtk"});
    const fs::path output = txtest::SandboxDir() / "unreachable.txt";
    const pid_t pid = txtest::StartProgramLogged({m_program.string()}, output.string(), env);
    m_started.push_back(pid);
    EXPECT_EQ(txtest::WaitChild(pid, 90000), 1) << "it did not end";
    if (nListener >= 0) close(nListener);
    const std::string text = fs::exists(output) ? txtest::ReadFile(output) : "";
    EXPECT_NE(text.find("cannot open the display " + display), std::string::npos) << text;
    EXPECT_EQ(Window(txtray::kWindowClass), nullptr);

    const pid_t next = Start();
    ASSERT_TRUE(WaitForWindow(txtray::kWindowClass, true)) << "the next start found the mark held";
    ::PostMessageW(Window(txtray::kWindowClass), WM_CLOSE, 0, 0);
    ExpectEndedCleanly(next);
  }
}

// SIGTERM (a log-out's, `systemctl --user stop`'s), SIGINT and SIGHUP end the launcher as its
// Exit does: the mirror it started closed, its window and icon gone.
TEST_F(TrayLauncherProgramTest, ASignalEndsItAsItsExitDoes) {
  for (const int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(nSignal));
    const pid_t pid = Start();
    ASSERT_TRUE(WaitForWindow(txtray::kWindowClass, true));
    ::SendMessageW(Window(txtray::kWindowClass), txtray::WM_TRAYICON_NOTIFY, txtray::kTrayIconId, WM_LBUTTONUP);
    ASSERT_TRUE(WaitForWindow(txtray::kMirrorWindowClass, true)) << "the mirror never started";
    ASSERT_EQ(kill(pid, nSignal), 0);
    ExpectEndedCleanly(pid);
  }
}

// A display that goes away under the running launcher: it says so on its error output and ends
// as by its own exit.
TEST_F(TrayLauncherProgramTest, WhenItsDisplayGoesAwayItSaysSoAndEnds) {
  if (!txtest::Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  auto server = std::make_unique<txtest::Xvfb>();
  ASSERT_TRUE(server->Start());
  txtest::Env env = m_env;
  for (const auto& variable : txtest::DesktopEnv(*server)) env.push_back(variable);
  env.push_back({"NO_AT_BRIDGE", "1"});
  const fs::path output = txtest::SandboxDir() / "lost.txt";
  // Started at log-on on a desktop without a tray: it waits on the display for one.
  const pid_t pid = txtest::StartProgramLogged({m_program.string(), "/s"}, output.string(), env);
  m_started.push_back(pid);
  ASSERT_TRUE(WaitForTrace("WaitForTrayHost"));
  server.reset();
  EXPECT_EQ(txtest::WaitChild(pid, 60000), 1) << "it did not end";
  const std::string text = fs::exists(output) ? txtest::ReadFile(output) : "";
  EXPECT_NE(text.find("the connection to the display"), std::string::npos) << text;
  EXPECT_TRUE(WaitForWindow(txtray::kWindowClass, false));
}


class TrayLauncherScreenTest : public TrayLauncherProgramTest {
 protected:
  void SetUp() override {
    if (!txtest::Installed("Xvfb") || !txtest::Installed("dbus-daemon"))
      GTEST_SKIP() << "Xvfb or dbus-daemon is not installed";
    TrayLauncherProgramTest::SetUp();
    // The session bus of the launcher and the mirror is the test's, where its watcher plays the panel.
    ASSERT_TRUE(m_bus.Start(txtest::MakeDir("bus").string()));
    ASSERT_TRUE(m_server.Start(640, 480));
    for (const auto& variable : txtest::DesktopEnv(m_server)) m_env.push_back(variable);
    // The test's bus has no accessibility service: GTK would have the bus start one for each program.
    m_env.push_back({"NO_AT_BRIDGE", "1"});
#if defined(__SANITIZE_THREAD__)
    m_env.push_back({"TSAN_OPTIONS", GLibTsanOptions()});
#endif
  }
  void TearDown() override {
    TrayLauncherProgramTest::TearDown();
    m_bus.StopWatcher();
    m_bus.Stop();
  }

  // GLib's D-Bus worker, which the programs run on this test's bus, hands memory between threads by
  // locks ThreadSanitizer cannot see: the programs are told so beside the suite's suppressions.
  static std::string GLibTsanOptions() {
    const char* szOptions = std::getenv("TSAN_OPTIONS");
    std::string options = szOptions ? szOptions : "";
    std::string suppressions;
    const size_t at = options.find("suppressions=");
    if (at != std::string::npos) {
      const size_t start = at + 13;
      const std::string file = options.substr(start, options.find_first_of(" :", start) - start);
      if (fs::exists(file)) suppressions = txtest::ReadFile(file);
    }
    const fs::path combined = txtest::SandboxDir() / "tsan.supp";
    txtest::WriteFile(combined, suppressions + "\nrace:libglib-2.0.so.0\nrace:libgobject-2.0.so.0\n");
    return options + (options.empty() ? "" : " ") + "suppressions=" + combined.string();
  }

  // The windows the server maps that were not there before.
  std::vector<txtest::XTopLevel> NewWindows(const std::vector<txtest::XTopLevel>& before) {
    std::vector<txtest::XTopLevel> added;
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      bool known = false;
      for (const txtest::XTopLevel& b : before) known |= b.id == w.id;
      if (!known && w.width > 1 && w.height > 1) added.push_back(w);
    }
    return added;
  }

  txtest::FakeLogind m_bus;
  txtest::Xvfb m_server;
};

// The panel sees the icon; its activation (a double click) starts the mirror and the next closes
// it; the menu's exit, with the mirror started again, closes the mirror and ends the launcher.
TEST_F(TrayLauncherScreenTest, ThePanelSeesTheIconWhoseClicksStartAndCloseTheMirror) {
  ASSERT_TRUE(m_bus.StartWatcher());
  const pid_t pid = Start();
  ASSERT_TRUE(txtest::WaitFor([&] { return !m_bus.Items().empty(); }, 60s)) << "the icon never registered";
  // The launcher may tell a watcher it has just found of its icon twice: one icon all the same.
  const auto item = m_bus.Items()[0];
  for (const auto& told : m_bus.Items()) EXPECT_EQ(told, item);
  ASSERT_TRUE(m_bus.CallItem(item, "Activate"));
  ASSERT_TRUE(WaitForWindow(txtray::kMirrorWindowClass, true)) << "the mirror never started";
  ASSERT_TRUE(m_bus.CallItem(item, "Activate"));
  ASSERT_TRUE(WaitForWindow(txtray::kMirrorWindowClass, false)) << "the mirror was not closed";
  EXPECT_TRUE(txtest::WaitFor([&] { return txtest::MirrorLogCount(m_log, "closed") == 1; }, 60s));
  EXPECT_EQ(txtest::MirrorLogCount(m_log, "started"), 1) << "one activation, one start";

  ASSERT_TRUE(m_bus.CallItem(item, "Activate"));
  ASSERT_TRUE(WaitForWindow(txtray::kMirrorWindowClass, true));
  const std::vector<txtest::XTopLevel> before = txtest::MappedTopLevels(m_server.Display());
  ASSERT_TRUE(m_bus.CallItem(item, "ContextMenu"));
  std::vector<txtest::XTopLevel> menu;
  ASSERT_TRUE(txtest::WaitFor([&] { return !(menu = NewWindows(before)).empty(); }, 60s)) << "no menu";
  const txtest::XTopLevel& popup = menu.back();
  const int x = popup.x + popup.width / 2, y = popup.y + popup.height / 2;
  ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), x, y, "Down"));
  ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), x, y, "Return"));
  ExpectEndedCleanly(pid);
  EXPECT_EQ(txtest::MirrorLogCount(m_log, "closed"), 2);
}

// Under a window manager, which gives the keys only to the window it focuses and never focuses a
// menu: the menu the panel opens takes the keys and the clicks all the same, and its Exit closes the
// mirror and ends the launcher.
TEST_F(TrayLauncherScreenTest, UnderAWindowManagerTheMenuIsChosenByKeysAndByClick) {
  txtest::WindowManager manager;
  ASSERT_TRUE(manager.Start(m_server.Display()));
  ASSERT_TRUE(m_bus.StartWatcher());
  for (const bool bByKeys : {false, true}) {
    SCOPED_TRACE(bByKeys ? "Down and Return" : "a click on Exit");
    const size_t nItems = m_bus.Items().size();
    const int nClosed = txtest::MirrorLogCount(m_log, "closed");
    const pid_t pid = Start();
    ASSERT_TRUE(txtest::WaitFor([&] { return m_bus.Items().size() > nItems; }, 60s)) << "no icon";
    const auto item = m_bus.Items().back();
    ASSERT_TRUE(m_bus.CallItem(item, "Activate"));
    ASSERT_TRUE(WaitForWindow(txtray::kMirrorWindowClass, true)) << "the mirror never started";
    const std::vector<txtest::XTopLevel> before = txtest::MappedTopLevels(m_server.Display());
    // A panel at the screen's bottom right: the menu opens by its icon, on the screen.
    const int nIconX = 630, nIconY = 470;
    ASSERT_TRUE(m_bus.CallItem(item, "ContextMenu", nIconX, nIconY));
    std::vector<txtest::XTopLevel> menu;
    ASSERT_TRUE(txtest::WaitFor([&] { return !(menu = NewWindows(before)).empty(); }, 60s)) << "no menu";
    const txtest::XTopLevel& popup = menu.back();
    EXPECT_TRUE(popup.x <= nIconX && nIconX <= popup.x + popup.width && popup.y <= nIconY &&
                nIconY <= popup.y + popup.height)
        << "the menu opened at " << popup.x << "," << popup.y << ", away from the icon";
    EXPECT_LE(popup.x + popup.width, 640);
    EXPECT_LE(popup.y + popup.height, 480);
    // Exit is the menu's one item: the middle of the menu.
    const int x = popup.x + popup.width / 2, y = popup.y + popup.height / 2;
    if (bByKeys) {
      ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), x, y, "Down"));
      ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), x, y, "Return"));
    } else {
      ASSERT_TRUE(txtest::ClickAt(m_server.Display(), x, y));
    }
    ExpectEndedCleanly(pid);
    EXPECT_EQ(txtest::MirrorLogCount(m_log, "closed"), nClosed + 1);
  }
}

// On a panel's XEmbed tray under a window manager: a click on the icon starts the mirror, a right
// click opens the menu by the icon, and the menu takes the keys and the clicks; its Exit closes the
// mirror and ends the launcher.
TEST_F(TrayLauncherScreenTest, OnAnXEmbedTrayARightClickOpensTheMenuThatTakesKeysAndClicks) {
  txtest::WindowManager manager;
  ASSERT_TRUE(manager.Start(m_server.Display()));
  txtest::XEmbedTray tray;
  ASSERT_TRUE(tray.Start(m_server.Display()));
  for (const bool bByKeys : {true, false}) {
    SCOPED_TRACE(bByKeys ? "Down and Return" : "a click on Exit");
    const int nClosed = txtest::MirrorLogCount(m_log, "closed");
    const pid_t pid = Start();
    std::vector<txtest::XTopLevel> icons;
    ASSERT_TRUE(txtest::WaitFor([&] { return !(icons = tray.Icons()).empty(); }, 60s)) << "the icon never docked";
    const int x = icons.back().x + icons.back().width / 2, y = icons.back().y + icons.back().height / 2;
    ASSERT_TRUE(txtest::ClickAt(m_server.Display(), x, y));
    ASSERT_TRUE(WaitForWindow(txtray::kMirrorWindowClass, true)) << "the click started no mirror";
    const std::vector<txtest::XTopLevel> before = txtest::MappedTopLevels(m_server.Display());
    ASSERT_TRUE(txtest::ClickAt(m_server.Display(), x, y, 3));
    std::vector<txtest::XTopLevel> menu;
    ASSERT_TRUE(txtest::WaitFor([&] { return !(menu = NewWindows(before)).empty(); }, 60s)) << "no menu";
    const txtest::XTopLevel& popup = menu.back();
    EXPECT_TRUE(popup.x <= x && x <= popup.x + popup.width && popup.y <= y && y <= popup.y + popup.height)
        << "the menu opened at " << popup.x << "," << popup.y << ", away from the icon";
    const int nMenuX = popup.x + popup.width / 2, nMenuY = popup.y + popup.height / 2;
    if (bByKeys) {
      ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), nMenuX, nMenuY, "Down"));
      ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), nMenuX, nMenuY, "Return"));
    } else {
      ASSERT_TRUE(txtest::ClickAt(m_server.Display(), nMenuX, nMenuY));
    }
    ExpectEndedCleanly(pid);
    EXPECT_EQ(txtest::MirrorLogCount(m_log, "closed"), nClosed + 1);
    EXPECT_TRUE(txtest::WaitFor([&] { return tray.Icons().empty(); }, 60s)) << "the icon stayed";
  }
}

// Started at log-on before a panel whose XEmbed tray comes later: its icon docks there.
TEST_F(TrayLauncherScreenTest, StartedAtLogOnItWaitsForAnXEmbedTrayThatComesLater) {
  const pid_t pid = Start({"/s"});
  ASSERT_TRUE(WaitForTrace(kTriedAgain)) << "it did not try again";
  txtest::XEmbedTray tray;
  ASSERT_TRUE(tray.Start(m_server.Display()));
  EXPECT_TRUE(txtest::WaitFor([&] { return !tray.Icons().empty(); }, 60s)) << "the icon never docked";
  ::PostMessageW(Window(txtray::kWindowClass), WM_CLOSE, 0, 0);
  ExpectEndedCleanly(pid);
}

// With no tray on the desktop the launcher could not be reached: it says so and ends once the
// message is answered.
TEST_F(TrayLauncherScreenTest, WithoutATrayItSaysSoAndEnds) {
  const std::vector<txtest::XTopLevel> before = txtest::MappedTopLevels(m_server.Display());
  const pid_t pid = Start();
  std::vector<txtest::XTopLevel> shown;
  ASSERT_TRUE(txtest::WaitFor([&] { return !(shown = NewWindows(before)).empty(); }, 60s)) << "no message";
  EXPECT_EQ(txtest::WaitChild(pid, 0), -1) << "it ended before the user read the message";
  const txtest::XTopLevel& box = shown.back();
  EXPECT_EQ(txtest::WindowTitle(m_server.Display(), box.id), "Lumisk Webcam") << "the application title";
  ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), box.x + box.width / 2, box.y + box.height / 2, "Return"));
  ExpectEndedCleanly(pid);
  EXPECT_EQ(txtest::MirrorLogCount(m_log, "started"), 0);
}

// Started at log-on before the panel, the launcher waits for it: once a StatusNotifierWatcher
// comes, after the launcher's first try again, the icon is there, and no message was shown meanwhile.
TEST_F(TrayLauncherScreenTest, StartedAtLogOnItWaitsForAPanelThatComesLater) {
  const std::vector<txtest::XTopLevel> before = txtest::MappedTopLevels(m_server.Display());
  const pid_t pid = Start({"/s"});
  ASSERT_TRUE(WaitForTrace("WaitForTrayHost")) << "it did not wait for a tray host";
  ASSERT_TRUE(WaitForTrace(kTriedAgain)) << "it did not try again";
  ASSERT_TRUE(m_bus.StartWatcher());
  ASSERT_TRUE(txtest::WaitFor([&] { return !m_bus.Items().empty(); }, 60s)) << "the icon never came";
  EXPECT_EQ(txtest::WaitChild(pid, 0), -1);
  EXPECT_TRUE(NewWindows(before).empty()) << "a message was shown";
  ::PostMessageW(Window(txtray::kWindowClass), WM_CLOSE, 0, 0);
  ExpectEndedCleanly(pid);
}

// Started at log-on on a desktop that never gets a tray, it says so after its wait of 30 seconds,
// and ends. The wait is timed from before the start: a loaded machine only makes it longer.
TEST_F(TrayLauncherScreenTest, StartedAtLogOnWithoutATrayEverItSaysSoAfterItsWait) {
  const std::vector<txtest::XTopLevel> before = txtest::MappedTopLevels(m_server.Display());
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = Start({"/s"});
  std::vector<txtest::XTopLevel> shown;
  ASSERT_TRUE(txtest::WaitFor([&] { return !(shown = NewWindows(before)).empty(); }, 90s)) << "no message";
  // Its 30 seconds in real time under the clock's scale, which it inherits; less a tick of its count.
  EXPECT_GE(std::chrono::steady_clock::now() - started, tx::Clock::ToReal(30s) - 1ms)
      << "it said so before its wait was over";
  const txtest::XTopLevel& box = shown.back();
  ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), box.x + box.width / 2, box.y + box.height / 2, "Return"));
  ExpectEndedCleanly(pid);
}

// Under a window manager the launcher's message stays above the window of the mirror that started
// it, shown after the message came, and keeps the keys: Return answers it.
TEST_F(TrayLauncherScreenTest, ItsMessageStaysAboveTheMirrorsLaterWindowAndKeepsTheKeys) {
  txtest::WindowManager manager;
  ASSERT_TRUE(manager.Start(m_server.Display()));
  txtest::Env env = m_env;
  env.push_back({"TX_FAKE_MIRROR_SHOWN", "1"});
  const pid_t mirror = txtest::StartProgram({(m_folder / "TXVendaloMirror").string()}, env);
  m_started.push_back(mirror);
  ASSERT_TRUE(WaitForWindow(txtray::kMirrorWindowClass, true));
  const pid_t pid = Start();
  // The desktop's clients by their titles: the box is the application's, the mirror's "Mirror".
  auto shownClient = [&](const std::string& title, txtest::XTopLevel* pPlace) {
    for (unsigned long id : txtest::ClientWindows(m_server.Display()))
      if (txtest::WindowTitle(m_server.Display(), id) == title && txtest::ShownClient(m_server.Display(), id, pPlace))
        return true;
    return false;
  };
  txtest::XTopLevel box;
  ASSERT_TRUE(txtest::WaitFor([&] { return shownClient("Lumisk Webcam", &box); }, 60s)) << "no message";

  ::PostMessageW(Window(txtray::kMirrorWindowClass), WM_APP, 0, 0);
  txtest::XTopLevel mirrorWindow;
  ASSERT_TRUE(txtest::WaitFor([&] { return shownClient("Mirror", &mirrorWindow) && mirrorWindow.width >= 500; }, 60s))
      << "the mirror's window was not shown";
  auto place = [&](unsigned long id) {
    const std::vector<unsigned long> stacked = txtest::StackedClients(m_server.Display());
    return std::find(stacked.begin(), stacked.end(), id) - stacked.begin();
  };
  // The window manager restacks once it has handled both windows' requests, late on a busy machine.
  EXPECT_TRUE(txtest::WaitFor([&] { return place(box.id) > place(mirrorWindow.id); }, 30s))
      << "the message lies under the mirror's window";
  ASSERT_TRUE(txtest::ShownClient(m_server.Display(), box.id, &box)) << "the message is gone";
  ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), box.x + box.width / 2, box.y + box.height / 2, "Return"));
  EXPECT_EQ(txtest::WaitChild(pid, 60000), 0) << "Return did not answer the message";
  ::PostMessageW(Window(txtray::kMirrorWindowClass), WM_CLOSE, 0, 0);
  EXPECT_NE(txtest::WaitChild(mirror, 60000), -1);
}

}  // namespace
