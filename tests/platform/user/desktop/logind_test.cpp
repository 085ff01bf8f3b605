// logind's signals on a private bus become the windows' power, session and end-of-session
// messages; execution states and the screen saver switch become inhibitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/user/display.h"
#include "platform/user/user.h"
#include "tests/platform/user/desktop/fake_logind.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace {

constexpr UINT kTrayCallback = 0xC35;

struct Got {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Got> g_got;

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kTrayCallback:
    case WM_POWERBROADCAST:
    case WM_WTSSESSION_CHANGE:
    case WM_ENDSESSION:
      g_got.push_back({message, wParam, lParam});
      return TRUE;
    case WM_QUERYENDSESSION:
      g_got.push_back({message, wParam, lParam});
      return FALSE;  // a recording would refuse
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class LogindTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_logind = new txtest::FakeLogind;
    ASSERT_TRUE(s_logind->Start(txtest::MakeDir("bus").string()));
    tx::WatchDesktopSession();
  }
  static void TearDownTestSuite() {
    s_logind->Stop();
    delete s_logind;
  }
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"TxLogind";
    RegisterClassExW(&wc);
    m_hwnd = CreateWindowExW(0, u"TxLogind", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(WTSRegisterSessionNotification(m_hwnd, NOTIFY_FOR_THIS_SESSION));
    g_got.clear();
  }
  void TearDown() override { DestroyWindow(m_hwnd); }

  // The watcher sends from its own thread: this one answers while it waits.
  bool Until(size_t count) {
    return txtest::WaitFor(
        [&] {
          tx::RunUntilIdle();
          return g_got.size() >= count;
        },
        std::chrono::seconds(30));
  }
  bool Holds(const std::vector<std::string>& want) {
    return txtest::WaitFor(
        [&] {
          std::vector<std::string> held = s_logind->Held();
          std::sort(held.begin(), held.end());
          return held == want;
        },
        std::chrono::seconds(30));
  }

  static txtest::FakeLogind* s_logind;
  HWND m_hwnd = nullptr;
};
txtest::FakeLogind* LogindTest::s_logind = nullptr;

TEST_F(LogindTest, SleepIsAskedThenToldAndTheDelayIsGivenBackUntilTheResume) {
  ASSERT_TRUE(Holds({"sleep:delay"})) << "the windows hear of a sleep before it comes";
  s_logind->EmitPrepareForSleep(true);
  ASSERT_TRUE(Until(2));
  EXPECT_EQ(g_got[0].wParam, PBT_APMQUERYSUSPEND);
  EXPECT_EQ(g_got[1].wParam, PBT_APMSUSPEND);
  EXPECT_TRUE(Holds({})) << "the machine may sleep once the windows answered";
  s_logind->EmitPrepareForSleep(false);
  ASSERT_TRUE(Until(4));
  EXPECT_EQ(g_got[2].wParam, PBT_APMRESUMEAUTOMATIC);
  EXPECT_EQ(g_got[3].wParam, PBT_APMRESUMESUSPEND);
  EXPECT_TRUE(Holds({"sleep:delay"}));
}

TEST_F(LogindTest, LockUnlockAndSwitchingUsersAreSessionChanges) {
  s_logind->EmitLock(true);
  s_logind->EmitLock(false);
  s_logind->EmitActive(false);
  s_logind->EmitActive(true);
  ASSERT_TRUE(Until(4));
  std::vector<WPARAM> events;
  for (const Got& g : g_got) {
    EXPECT_EQ(g.message, static_cast<UINT>(WM_WTSSESSION_CHANGE));
    events.push_back(g.wParam);
  }
  EXPECT_EQ(events, (std::vector<WPARAM>{WTS_SESSION_LOCK, WTS_SESSION_UNLOCK, WTS_CONSOLE_DISCONNECT,
                                         WTS_CONSOLE_CONNECT}));
}

// logind waits for no answer: a window that would refuse (and say so in a box nobody can answer)
// is not asked, only told.
TEST_F(LogindTest, AShutdownTellsEveryWindowWithoutAskingAndARecordingDelaysSleepAndShutdown) {
  // A window finishing a file holds the delays; the system kept awake only holds off idling.
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_TRUE(Holds({"idle:block", "sleep:delay"}));
  ASSERT_TRUE(ShutdownBlockReasonCreate(m_hwnd, u"Recording"));
  EXPECT_TRUE(Holds({"idle:block", "shutdown:delay", "sleep:delay", "sleep:delay"}));
  s_logind->EmitPrepareForShutdown(true);
  ASSERT_TRUE(Until(1));
  EXPECT_EQ(g_got[0].message, static_cast<UINT>(WM_ENDSESSION)) << "the window was asked first";
  EXPECT_EQ(g_got[0].wParam, static_cast<WPARAM>(TRUE)) << "a shutdown goes on";
  EXPECT_EQ(g_got[0].lParam, static_cast<LPARAM>(ENDSESSION_LOGOFF));
  EXPECT_TRUE(Holds({"idle:block", "sleep:delay", "sleep:delay"}))
      << "the windows have finished: the shutdown may go on";
  tx::RunUntilIdle();
  EXPECT_EQ(g_got.size(), 1u) << "the window heard more of the shutdown";
  ASSERT_TRUE(ShutdownBlockReasonDestroy(m_hwnd));
  EXPECT_TRUE(Holds({"idle:block", "sleep:delay"})) << "the file is finished: nothing to wait for";
  SetThreadExecutionState(ES_CONTINUOUS);
  EXPECT_TRUE(Holds({"sleep:delay"}));
}

TEST_F(LogindTest, TheScreenSaverSwitchedOffHoldsAnIdleBlockAndTheScreenSaversInhibition) {
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE));
  EXPECT_FALSE(tx::IsScreenSaverActive());
  EXPECT_TRUE(Holds({"idle:block", "screensaver", "sleep:delay"}));
  // The display required as well changes nothing; both gone lets the screen saver run.
  SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0));
  EXPECT_TRUE(Holds({"idle:block", "screensaver", "sleep:delay"}));
  SetThreadExecutionState(ES_CONTINUOUS);
  EXPECT_TRUE(Holds({"sleep:delay"}));
  BOOL active = FALSE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
  EXPECT_TRUE(active);
}

// Without a tray host nobody would see an icon: it cannot be added. A watcher of the session bus
// hears of each icon, and once it goes the next one (re)appearing hears of them all again.
TEST_F(LogindTest, TrayIconsNeedAWatcherWhichActivatesThemAsADoubleClick) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = m_hwnd;
  nid.uID = 7;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kTrayCallback;
  std::copy_n(u"Lumisk", 7, nid.szTip);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid)) << "no tray host";

  ASSERT_TRUE(s_logind->StartWatcher());
  ASSERT_TRUE(txtest::WaitFor([] { return tx::user::StatusNotifierHostPresent(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  ASSERT_EQ(s_logind->Items().size(), 1u);
  ASSERT_TRUE(s_logind->CallItem(s_logind->Items()[0], "Activate"));
  ASSERT_TRUE(s_logind->CallItem(s_logind->Items()[0], "ContextMenu"));
  ASSERT_TRUE(Until(5));
  EXPECT_EQ(g_got[0].message, kTrayCallback);
  const LPARAM want[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_RBUTTONUP};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(g_got[i].lParam, want[i]) << "message " << i;

  // The panel restarts: the new watcher learns of the icon still shown.
  s_logind->StopWatcher();
  ASSERT_TRUE(txtest::WaitFor([] { return !tx::user::StatusNotifierHostPresent(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(s_logind->StartWatcher());
  EXPECT_TRUE(txtest::WaitFor([] { return s_logind->Items().size() == 1; }, std::chrono::seconds(30)));
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  s_logind->StopWatcher();
}

}  // namespace
