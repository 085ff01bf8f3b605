// The signals that ask a program to end, in a child that catches them: its windows are told that
// the session ends, unasked, then its main window is closed; a second signal ends it at once; what
// it starts begins with the signals unblocked.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/wstr.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path Log() {
  return txtest::SandboxDir() / "end-signals.log";
}

// The stream is opened and closed for each line, so the parent can read a line as soon as it is
// noted.
void Note(const std::string& line) {
  std::ofstream(Log(), std::ios::app) << line << "\n";
}

bool g_bRefuse = false;

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const std::string name = GetWindowLongPtrW(hwnd, GWLP_USERDATA) ? "main" : "other";
  switch (message) {
    case WM_QUERYENDSESSION:
      Note(name + " asked");
      // If the windows were asked, they would refuse and leave "asked" in the log, which the
      // parent checks for.
      return FALSE;
    case WM_ENDSESSION:
      Note(name + " ends " + std::to_string(wParam) + " " + std::to_string(lParam));
      return 0;
    case WM_CLOSE:
      Note(name + " closes");
      if (!g_bRefuse) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Catches the signals, starts a shell that notes the signals it has blocked, and names its main
// window only once the parent has sent the first signal.
TEST(EndSignalChild, DISABLED_Program) {
  tx::CatchEndSignals();
  g_bRefuse = std::getenv("TX_TEST_REFUSE_CLOSE") != nullptr;
  std::u16string line = u"/bin/sh -c \"grep SigBlk /proc/self/status > '" +
                        tx::FromUtf8((txtest::SandboxDir() / "spawned.txt").string()) + u"'\"";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // The parent waits for this line before it sends the signal. It must follow CatchEndSignals, or
  // the signal would end the child by its default action.
  Note("ready");
  // The parent writes this file after its kill, so the first signal is sent before a window exists
  // and has to be kept until SetEndSignalWindow.
  ASSERT_TRUE(txtest::WaitFor([] { return fs::exists(txtest::SandboxDir() / "signalled"); }, 60s));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"TxEndSignal";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND main = CreateWindowExW(0, u"TxEndSignal", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"TxEndSignal", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(main && other);
  // The mark must be set before the window is named, since Proc takes the name in the log from it.
  SetWindowLongPtrW(main, GWLP_USERDATA, 1);
  tx::SetEndSignalWindow(main);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  Note("quit");
}

class EndSignalTest : public ::testing::Test {
 protected:
  // A wait of 0 that gives -1 means the child still runs, as it may after a failed assertion; it
  // is killed so that it does not outlive the test.
  void TearDown() override {
    if (m_pid > 0 && txtest::WaitChild(m_pid, 0) == -1) txtest::KillChild(m_pid);
  }
  static std::string Logged() { return fs::exists(Log()) ? txtest::ReadFile(Log()) : std::string(); }
  static bool WaitForLogged(const std::string& text) {
    return txtest::WaitFor([&] { return Logged().find(text) != std::string::npos; }, 60s);
  }
  // The child started, its first signal sent before its main window is named.
  void StartAndSignal(int nSignal, const txtest::Env& env = {}) {
    // Left from an earlier round, "ready" would let the parent signal too soon, and the signalled
    // file would let the child make its windows before the signal.
    fs::remove(Log());
    fs::remove(txtest::SandboxDir() / "signalled");
    m_pid = txtest::StartChild("EndSignalChild", "Program", env);
    ASSERT_TRUE(WaitForLogged("ready\n")) << Logged();
    ASSERT_EQ(kill(m_pid, nSignal), 0);
    txtest::WriteFile(txtest::SandboxDir() / "signalled", "");
  }

  pid_t m_pid = -1;
};

TEST_F(EndSignalTest, EverySignalTellsTheWindowsTheSessionEndsUnaskedThenClosesTheMainWindow) {
  for (const int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(nSignal));
    // A failed ASSERT in the helper only returns from the helper; the macro makes it stop the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(StartAndSignal(nSignal));
    EXPECT_EQ(txtest::WaitChild(m_pid, 60000), 0) << "not ended by its close: " << Logged();
    const std::string text = Logged();
    // ENDSESSION_CLOSEAPP is 1, so the main window's line reads "main ends 1 1": wParam TRUE for a
    // session that ends, then lParam with the reason.
    const std::string ends = " ends 1 " + std::to_string(ENDSESSION_CLOSEAPP) + "\n";
    EXPECT_NE(text.find("main" + ends), std::string::npos) << text;
    EXPECT_NE(text.find("other" + ends), std::string::npos) << text;
    EXPECT_EQ(text.find("asked"), std::string::npos) << "a signal is not refused: " << text;
    // The last window's notice must stand before the first close of the main window.
    EXPECT_LT(text.rfind(" ends "), text.find("main closes\n")) << "closed before the end was told: " << text;
    EXPECT_NE(text.find("quit\n"), std::string::npos) << text;
  }
  EXPECT_EQ(txtest::ReadFile(txtest::SandboxDir() / "spawned.txt"), "SigBlk:\t0000000000000000\n")
      << "a program started by the layer inherited the blocked signals";
}

TEST_F(EndSignalTest, ASecondSignalEndsAProgramWhoseCloseIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartAndSignal(SIGTERM, {{"TX_TEST_REFUSE_CLOSE", "1"}}));
  // The first signal must have been handled before the second is sent, since two pending SIGTERMs
  // would merge into one.
  ASSERT_TRUE(WaitForLogged("main closes\n")) << Logged();
  EXPECT_EQ(txtest::WaitChild(m_pid, 0), -1) << "the refused close ended the program";
  ASSERT_EQ(kill(m_pid, SIGTERM), 0);
  // SIGTERM is 15, so the status is 143, the shell's convention for a program ended by a signal.
  EXPECT_EQ(txtest::WaitChild(m_pid, 60000), 128 + SIGTERM);
  EXPECT_EQ(Logged().find("quit"), std::string::npos);
}

}  // namespace
