// The main window as a desktop window over a synthetic camera: its keys, closing while recording,
// the tray icon, the session's end, user switches and locks, sleep and resume, a portrait screen,
// and the help, read-me and tutorial commands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "Program/CFxRecWrapper.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/PathAux.h"
#include "Program/Component/CTrayIcon.h"
#include "Program/Helper/CUpdateChecker.h"
#include "Program/Resource.h"
#include "platform/base/wstr.h"
#include "platform/user/desktop.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/platform/user/desktop/fake_logind.h"
#include "tests/platform/wm/probe.h"
#include "tests/support/child_process.h"
#include "tests/support/volume_space.h"

namespace fs = std::filesystem;

namespace {

// Gives full paths, not bare names, of the entries directly in the folder. The extension is
// compared with its dot and with case, so ".jpg" does not match "A.JPG".
std::set<std::string> FilesIn(const fs::path& folder, const std::string& extension) {
  std::set<std::string> names;
  // A directory_iterator on a missing folder throws. An empty set instead lets a test poll before
  // anything has been written.
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) names.insert(entry.path().string());
  return names;
}

// Lets a test name an expected message by its string resource, so a change of wording does not
// break it.
std::u16string Text(UINT nId) {
  CString strText;
  strText.LoadString(nId);
  return strText.str();
}

// Tests press keys or deliver system events to the frame, then look at what is left: the texts in
// m_messages, the engine's state, the files in m_folder and the quit message in the queue. System
// events are played through the platform layer, so the tests need no real sleep, logoff or user
// switch.
class ShellTest : public txtest::CameraFrameTest {
 protected:
  // The recording is stopped before the base class takes the frame down. The null check covers a
  // test that ended without a frame.
  void TearDown() override {
    // A recording left running would keep the frame from closing.
    if (m_pFrame && m_pFrame->IsRecording()) m_pFrame->__StopRecord(FALSE, FALSE);
    CameraFrameTest::TearDown();
  }

  // False for a control that does not exist as well as for a hidden one.
  bool Visible(UINT nId) const {
    CWnd* pControl = m_pFrame->GetDlgItem(static_cast<int>(nId));
    return pControl && pControl->IsWindowVisible();
  }

  // As the tests here see it, 0 is a camera let go, 1 a running preview and 2 a recording. The -1
  // remains when the wrapper writes no state, and equals none of them.
  int EngineState() const {
    int nState = -1;
    m_pFrame->GetFxRecWrapper()->GetCurrentState(&nState);
    return nState;
  }

  // A recording that has written for a while.
  void Record() {
    // A failed ASSERT here leaves only Record, not the test that called it, so the caller still
    // runs its next lines.
    m_pFrame->StartRecord();
    ASSERT_TRUE(m_pFrame->IsRecording());
    // The file's appearance shows that writing has begun. The message loop then runs another 1500
    // ms so that there are frames for ExpectPlayable to find.
    ASSERT_TRUE(WaitFor([&] { return !FilesIn(m_folder, ".wmv").empty(); }));
    tx::RunMessagesFor(1500);
  }

  // Only looks at the queue: a quit message found here stays there. A test that goes on afterwards
  // has to take it off with RunUntilIdle, or the next look finds the old one.
  bool QuitPosted() {
    for (const tx::QueuedMessage& m : tx::InspectQueue())
      if (m.kind == tx::QueuedKind::kQuit) return true;
    return false;
  }

  // Each file of the list is whole: ffprobe reads it and finds its video.
  void ExpectPlayable(const std::vector<CString>& files) {
    // An empty list passes without a check, so the number of files has to be asserted apart from
    // this.
    for (const CString& strFile : files) {
      const wmtest::Probe probe = wmtest::ProbeFile(tx::ToUtf8(strFile.str()));
      // Video() is tested before its frames are read, so a file without a video stream fails the
      // expectation and does not end the run with a null pointer.
      EXPECT_TRUE(probe.ok && probe.Video() && probe.Video()->frames > 0)
          << tx::ToUtf8(strFile.str()) << ": " << probe.errors;
    }
  }
};

TEST_F(ShellTest, AltF4WhileRecordingSaysSoAndTheProgramGoesOnThenItQuits) {
  ASSERT_TRUE(OpenWithCamera());
  Record();
  // The last argument is the Alt key; plain F4 starts and stops a recording instead. TRUE means
  // only that the key was taken, not that the program closes.
  EXPECT_TRUE(m_pFrame->OnShortcutKey(VK_F4, FALSE, TRUE));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], Text(268));
  // The entries run parallel to m_messages: entry 0 tells whether the overlay was there while
  // message 0 was shown.
  EXPECT_TRUE(m_overlayDuringMessage[0]) << "between BeginModal and EndModal";
  EXPECT_FALSE(QuitPosted());
  EXPECT_TRUE(m_pFrame->IsRecording());
  m_pFrame->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_EQ(m_messages.size(), 2u) << "WM_CLOSE is refused alike";
  EXPECT_FALSE(QuitPosted());

  // With the recording ended, the same WM_CLOSE that was refused above posts the quit.
  m_pFrame->__StopRecord(TRUE, TRUE);
  m_pFrame->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(QuitPosted());
  tx::RunUntilIdle();  // takes the quit message off the queue
}

TEST_F(ShellTest, UnderTenMegabytesFreeClosingGivesTheReserveBack) {
  ASSERT_TRUE(Open(1024, 768));
  const std::string strReserve = tx::ToUtf8(GetDiskMemoryFilePath().str());
  // 10485760 is 10 * 1024 * 1024. With exactly that much free the reserve file stays; with one
  // byte less closing deletes it.
  for (ULONGLONG ullFree : {10485760ULL, 10485759ULL}) {
    // Written anew in each round, so both start with the file in place whatever the round before
    // did to it.
    txtest::WriteFile(strReserve, std::string(4096, 'r'));
    txtest::SetUserFreeSpace(ullFree);
    m_pFrame->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_EQ(fs::exists(strReserve), ullFree >= 10485760ULL) << ullFree << " bytes free";
    ASSERT_TRUE(QuitPosted());
    // Takes this round's quit off the queue, so that the next QuitPosted can only see the next
    // round's. The frame outlives WM_CLOSE here, which is why one window can be closed twice.
    tx::RunUntilIdle();
  }
}

TEST_F(ShellTest, TheFunctionKeysRunTheirButtonsAndAreSwallowedEvenWhenOff) {
  ASSERT_TRUE(OpenWithCamera());
  // F2: a snapshot.
  EXPECT_TRUE(m_pFrame->OnShortcutKey(VK_F2, FALSE, FALSE));
  EXPECT_TRUE(WaitFor([&] { return !FilesIn(m_folder, ".jpg").empty(); }));
  // The shot has to be over before F4, since a key whose button is off is swallowed without doing
  // anything.
  ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_BUTTON_SNAPSHOT) && !m_pFrame->IsBusy(); }));
  // F4 starts a recording and stops it again, keeping the preview and listing the file.
  const size_t nListed = ListedFiles().size();
  EXPECT_TRUE(m_pFrame->OnShortcutKey(VK_F4, FALSE, FALSE));
  ASSERT_TRUE(m_pFrame->IsRecording());
  tx::RunMessagesFor(1500);
  // For the same reason the stop button must be on before the second F4, or the recording would go
  // on.
  ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_BUTTON_STOP_CAPTURE); }));
  EXPECT_TRUE(m_pFrame->OnShortcutKey(VK_F4, FALSE, FALSE));
  EXPECT_FALSE(m_pFrame->IsRecording());
  EXPECT_EQ(EngineState(), 1);
  EXPECT_EQ(ListedFiles().size(), nListed + 1);
  // Keys with their button off, or in a window that is hidden, and keys of no meaning.
  m_pFrame->GetDlgItem(IDC_BUTTON_SNAPSHOT)->EnableWindow(FALSE);
  // Counted before the swallowed F2 and compared at the end, after 500 ms of messages, so that a
  // snapshot coming late would be seen too.
  const size_t nShots = FilesIn(m_folder, ".jpg").size();
  EXPECT_TRUE(m_pFrame->OnShortcutKey(VK_F2, FALSE, FALSE)) << "swallowed";
  // FALSE hands the key back to ordinary handling, unlike a function key whose button is off.
  EXPECT_FALSE(m_pFrame->OnShortcutKey('A', FALSE, FALSE));
  m_pFrame->ShowWindow(SW_HIDE);
  EXPECT_FALSE(m_pFrame->OnShortcutKey(VK_F5, FALSE, FALSE)) << "a hidden window takes no keys";
  m_pFrame->ShowWindow(SW_SHOW);
  tx::RunMessagesFor(500);
  EXPECT_EQ(FilesIn(m_folder, ".jpg").size(), nShots);
}

TEST_F(ShellTest, AKeyPressedWhileAKeysMessageIsShownIsNotHandled) {
  ASSERT_TRUE(OpenWithCamera());
  Record();
  // Starts as TRUE so that the expectation below also fails when the script never ran.
  BOOL bInner = TRUE;
  // This script answers the message boxes itself, so it has to add their texts to m_messages as
  // well.
  tx::SetDialogScript([&](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
    if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
    m_messages.push_back(request.text);
    // Runs inside the outer OnShortcutKey call, which waits for its message to be answered. The
    // same F5 returns TRUE once that call has ended, so a FALSE here comes from the guard and not
    // from the key.
    bInner = m_pFrame->OnShortcutKey(VK_F5, FALSE, FALSE);
    return tx::DialogAnswer{IDOK, {}};
  });
  EXPECT_TRUE(m_pFrame->OnShortcutKey(VK_F4, FALSE, TRUE));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_FALSE(bInner);
  EXPECT_TRUE(m_pFrame->OnShortcutKey(VK_F5, FALSE, FALSE)) << "the guard ends with the key";
}

TEST_F(ShellTest, ASleepFinishesTheRecordingWholeAndTheResumeListsItAndShowsTheCameraAgain) {
  ASSERT_TRUE(OpenWithCamera());
  Record();
  const size_t nListed = ListedFiles().size();
  // TRUE plays the going to sleep, FALSE the resume. The recording's end and the camera's release
  // are expected by the time this returns, so nothing is waited for.
  tx::DeliverPowerEvent(true);
  EXPECT_FALSE(m_pFrame->IsRecording());
  EXPECT_EQ(EngineState(), 0) << "the camera is let go";
  ASSERT_NE(m_pFrame->GetPowerState(), nullptr);
  // A copy, because the resume below drops the power state, and the path is still compared after
  // that.
  const std::vector<CString> files = m_pFrame->GetPowerState()->files;
  ASSERT_EQ(files.size(), 1u) << "the notice after the query keeps the record of the first";
  // The state from before the sleep, a recording, while the engine itself already stands at 0.
  EXPECT_EQ(m_pFrame->GetPowerState()->nEngineState, 2);
  ExpectPlayable(files);
  // The finished file is not listed yet; that is left to the resume, which raises the count by
  // one.
  EXPECT_EQ(ListedFiles().size(), nListed);

  tx::DeliverPowerEvent(false);
  EXPECT_EQ(m_pFrame->GetPowerState(), nullptr);
  ASSERT_FALSE(m_messages.empty());
  EXPECT_EQ(m_messages.back(), Text(738));
  EXPECT_TRUE(WaitFor([&] { return EngineState() == 1; })) << "the preview runs again";
  ASSERT_EQ(ListedFiles().size(), nListed + 1);
  EXPECT_EQ(ListedFiles().back(), files[0]);
}

TEST_F(ShellTest, ASleepDuringACountDownDropsItAndAResumeWithTheCameraGoneLeavesTheButtonsOff) {
  ASSERT_TRUE(OpenWithCamera());
  m_pFrame->ToggleCountDown();
  // With the count-down on, this only starts the counting, so the sleep arrives before the shot.
  m_pFrame->OnSnapshotButton();
  tx::DeliverPowerEvent(true);
  EXPECT_EQ(EngineState(), 0);
  // The camera was only previewing, so 1 is remembered here and not the 2 of a recording.
  EXPECT_EQ(m_pFrame->GetPowerState()->nEngineState, 1);
  // The camera is renamed away while the machine sleeps.
  const_cast<CMainFrame::PowerState*>(m_pFrame->GetPowerState())->strDevice = u"A camera unplugged meanwhile";
  // Leaves only what the resume itself says for the check below.
  m_messages.clear();
  tx::DeliverPowerEvent(false);
  EXPECT_TRUE(m_messages.empty()) << "no message of a camera that is back";
  EXPECT_FALSE(Enabled(IDC_BUTTON_SNAPSHOT));
  EXPECT_EQ(EngineState(), 0);
  // Gives a count-down that survived the sleep time to shoot before the folder is checked.
  tx::RunMessagesFor(3500);
  EXPECT_TRUE(FilesIn(m_folder, ".jpg").empty()) << "the count-down's shot was dropped";
}

TEST_F(ShellTest, SwitchingUsersEndsTheRecordingListedAndComingBackShowsTheCamera) {
  ASSERT_TRUE(OpenWithCamera());
  // A window gets session change messages only after registering for them.
  ASSERT_TRUE(WTSRegisterSessionNotification(m_pFrame->GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION));
  Record();
  const size_t nListed = ListedFiles().size();
  tx::DeliverSessionEvent(WTS_CONSOLE_DISCONNECT);
  EXPECT_FALSE(m_pFrame->IsRecording());
  // Unlike after a sleep, the file is listed at once, without waiting for the user to come back.
  ASSERT_EQ(ListedFiles().size(), nListed + 1);
  ExpectPlayable({ListedFiles().back()});
  // Makes the camera idle first, so that the running preview found below can only come from the
  // reconnect.
  m_pFrame->GetStandAloneMode()->StopPreview();
  tx::DeliverSessionEvent(WTS_CONSOLE_CONNECT);
  EXPECT_EQ(EngineState(), 1) << "an idle camera starts again";
  EXPECT_TRUE(m_pFrame->IsWindowVisible());
  EXPECT_FALSE(m_pFrame->IsIconic()) << "minimised and restored";
  // A lock and unlock leave the camera as it was.
  tx::DeliverSessionEvent(WTS_SESSION_LOCK);
  tx::DeliverSessionEvent(WTS_SESSION_UNLOCK);
  EXPECT_EQ(EngineState(), 1);
  EXPECT_FALSE(m_pFrame->IsIconic());
}

TEST_F(ShellTest, AUserSwitchAndASleepCloseTheDrawingPanel) {
  ASSERT_TRUE(OpenWithCamera());
  ASSERT_TRUE(WTSRegisterSessionNotification(m_pFrame->GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION));
  // Each event is delivered to a newly opened panel, and the name is printed with a failure to
  // tell which round it was.
  const std::pair<const char*, std::function<void()>> events[] = {
      {"user switch", [] { tx::DeliverSessionEvent(WTS_CONSOLE_DISCONNECT); }},
      {"sleep", [] { tx::DeliverPowerEvent(true); }},
  };
  for (const auto& [szEvent, deliver] : events) {
    m_pFrame->SetDrawPanel();
    ASSERT_TRUE(m_pFrame->IsDrawPanelVisible()) << szEvent;
    deliver();
    EXPECT_FALSE(m_pFrame->IsDrawPanelVisible()) << szEvent;
    // The open and close buttons take each other's place, so both are checked: one shown, the
    // other hidden.
    EXPECT_TRUE(Visible(IDC_BUTTON_FREE_HAND_DRAW_OPEN)) << szEvent << ": the panel's open button is back";
    EXPECT_FALSE(Visible(IDC_BUTTON_FREE_HAND_DRAW_CLOSE)) << szEvent;
  }
  // Ends the sleep that the last round began, before the frame is taken down.
  tx::DeliverPowerEvent(false);
}

TEST_F(ShellTest, TheSessionsEndIsRefusedWhileRecordingAndAnEndNotAskedAboutKeepsTheFileWhole) {
  ASSERT_TRUE(OpenWithCamera());
  EXPECT_TRUE(tx::DeliverEndSession(ENDSESSION_LOGOFF)) << "nothing to lose";
  Record();
  m_messages.clear();
  // This form asks first, and FALSE is the program's refusal.
  EXPECT_FALSE(tx::DeliverEndSession(ENDSESSION_LOGOFF));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], Text(268));
  EXPECT_TRUE(m_pFrame->IsRecording()) << "the session goes on, and the recording with it";
  // This form announces the end without asking, so the recording must be finished within the call;
  // the checks after it do not wait.
  tx::TellEndSession(ENDSESSION_LOGOFF);
  EXPECT_EQ(m_messages.size(), 1u) << "an end nobody may refuse asked: " << tx::ToUtf8(m_messages.back());
  EXPECT_FALSE(m_pFrame->IsRecording());
  const std::set<std::string> written = FilesIn(m_folder, ".wmv");
  // One file shows that the recording was kept, and that the refused end before it had not split
  // it in two.
  ASSERT_EQ(written.size(), 1u);
  ExpectPlayable({tx::FromUtf8(*written.begin()).c_str()});
}

// The program's desktop session played by the test: logind on a private bus, heard as the program
// hears it, from the layer's watcher thread. Run in a child of its own, whose buses no test before
// it has opened.
class LogindShellTest : public ShellTest {
 protected:
  // The bus is started before the watching begins, so that the watcher finds the played logind
  // there. Both are set up once for the suite, not for each test.
  static void SetUpTestSuite() {
    s_pLogind = new txtest::FakeLogind;
    ASSERT_TRUE(s_pLogind->Start(txtest::MakeDir("bus").string()));
    tx::WatchDesktopSession();
  }
  static void TearDownTestSuite() {
    s_pLogind->Stop();
    delete s_pLogind;
    s_pLogind = nullptr;
  }

  // The recordings made since the set before was taken, in the order of their paths.
  std::vector<CString> NewFiles(const std::set<std::string>& before) const {
    std::vector<CString> files;
    for (const std::string& file : FilesIn(m_folder, ".wmv"))
      if (!before.count(file)) files.push_back(tx::FromUtf8(file).c_str());
    return files;
  }

  // Static because the suite's set-up runs before a fixture object exists.
  static txtest::FakeLogind* s_pLogind;
};
txtest::FakeLogind* LogindShellTest::s_pLogind = nullptr;

// The DISABLED_ prefix keeps this out of an ordinary run; ShellChildren below starts it in a child
// process. It covers a sleep with its resume first, then a shutdown, each during a recording of
// its own.
TEST_F(LogindShellTest, DISABLED_SleepOrShutdownWhileRecording) {
  ASSERT_TRUE(OpenWithCamera());
  std::set<std::string> before = FilesIn(m_folder, ".wmv");
  Record();
  m_messages.clear();
  // The signal comes in through the watcher thread, so its effects are waited for, where
  // DeliverPowerEvent in the tests above acts within the call.
  s_pLogind->EmitPrepareForSleep(true);
  ASSERT_TRUE(WaitFor([&] { return !m_pFrame->IsRecording(); }, 60)) << "the sleep did not end the recording";
  // The text after << is evaluated only when the expectation fails, and then there is a first
  // message to read.
  EXPECT_TRUE(m_messages.empty()) << "the sleep said: " << tx::ToUtf8(m_messages[0]);
  ExpectPlayable(NewFiles(before));
  s_pLogind->EmitPrepareForSleep(false);
  // The capture button is waited for too, because the next recording starts right after this.
  ASSERT_TRUE(WaitFor([&] { return EngineState() == 1 && Enabled(IDC_BUTTON_CAPTURE); }, 60))
      << "the resume did not bring the camera back";

  // Taken again so that the file finished by the sleep does not count as one of the shutdown's.
  before = FilesIn(m_folder, ".wmv");
  Record();
  m_messages.clear();
  s_pLogind->EmitPrepareForShutdown(true);
  ASSERT_TRUE(WaitFor([&] { return !m_pFrame->IsRecording(); }, 60)) << "the shutdown did not end the recording";
  // Leaves time for a question that would come only after the recording has ended.
  tx::RunMessagesFor(500);
  EXPECT_TRUE(m_messages.empty()) << "the shutdown asked: " << tx::ToUtf8(m_messages[0]);
  const std::vector<CString> kept = NewFiles(before);
  EXPECT_EQ(kept.size(), 1u) << "the recording was deleted";
  ExpectPlayable(kept);
}

// logind waits for nobody's answer: a sleep or a shutdown while recording finishes the file and
// keeps it, and puts up no question that nobody could answer.
TEST(ShellChildren, ASleepOrAShutdownWhileRecordingKeepsTheFileWholeAndAsksNothing) {
  // The name is given without its DISABLED_ prefix. Exit status 0 means that the test passed in
  // the child.
  const pid_t pid = txtest::StartChild("LogindShellTest", "SleepOrShutdownWhileRecording");
  EXPECT_EQ(txtest::WaitChild(pid, 240000), 0);
}

TEST_F(ShellTest, APortraitScreenEndsTheRecordingSaysSoAndQuits) {
  ASSERT_TRUE(OpenWithCamera());
  // The size is packed with the width in the low word and the height in the high word. 1280 by
  // 1024 is wider than high and changes nothing; 768 by 1024 below is higher than wide and ends
  // the program.
  m_pFrame->SendMessage(WM_DISPLAYCHANGE, 32, MAKELONG(1280, 1024));
  EXPECT_TRUE(m_messages.empty());
  Record();
  const size_t nListed = ListedFiles().size();
  m_pFrame->SendMessage(WM_DISPLAYCHANGE, 32, MAKELONG(768, 1024));
  EXPECT_FALSE(m_pFrame->IsRecording());
  EXPECT_EQ(ListedFiles().size(), nListed + 1);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], Text(1552));
  EXPECT_TRUE(QuitPosted());
  tx::RunUntilIdle();
}

TEST_F(ShellTest, TheTrayIconsDoubleClickRestoresTheWindowAndRemovesTheIcon) {
  ASSERT_TRUE(Open(1024, 768));
  ASSERT_TRUE(m_pFrame->GetTrayIcon()->AddIcon());
  m_pFrame->ShowWindow(SW_HIDE);
  const std::vector<tx::TrayIconState> icons = tx::TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  ASSERT_TRUE(tx::ClickTrayIcon(icons[0].hwnd, icons[0].id, WM_LBUTTONDBLCLK));
  // The window is restored through the message loop, not within the click, so it is waited for.
  ASSERT_TRUE(WaitFor([&] { return m_pFrame->IsWindowVisible() != FALSE; }));
  tx::RunUntilIdle();
  EXPECT_TRUE(tx::TrayIcons().empty());
  EXPECT_FALSE(m_pFrame->GetTrayIcon()->IsShown());

  // A right click offers the tray menu (About once the update check has ended); its close item
  // closes the program.
  ASSERT_TRUE(WaitFor([&] { return m_pFrame->GetUpdateChecker() && m_pFrame->GetUpdateChecker()->IsDone(); }));
  std::vector<UINT> offered;
  tx::SetDialogScript([&](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
    // Anything that is not a menu is answered with OK, so that no other dialog holds up the wait
    // for the quit.
    if (request.kind != tx::DialogKind::kMenu) return tx::DialogAnswer{IDOK, {}};
    offered = request.commands;
    return tx::DialogAnswer{static_cast<int>(ID_TRAY_CLOSE), {}};
  });
  ASSERT_TRUE(m_pFrame->GetTrayIcon()->AddIcon());
  const std::vector<tx::TrayIconState> again = tx::TrayIcons();
  ASSERT_EQ(again.size(), 1u);
  ASSERT_TRUE(tx::ClickTrayIcon(again[0].hwnd, again[0].id, WM_RBUTTONUP));
  ASSERT_TRUE(WaitFor([&] { return QuitPosted(); }, 10)) << "the menu's close item";
  // Compares the order of the items as well as which ones are offered.
  EXPECT_EQ(offered, (std::vector<UINT>{ID_TRAY_RESTORE, ID_TRAY_ABOUT, ID_TRAY_HELP, ID_TRAY_CLOSE}));
  tx::RunUntilIdle();
}

// What the About dialog saw of the frame while it ran: closed by a timer of the modal loop.
struct AboutSeen {
  CMainFrame* pFrame = nullptr;
  int nShown = 0;
  bool bOverlay = false;
  bool bBusy = false;
  bool bFrameDisabled = false;
};
// Global because a timer procedure is a plain function that gets no pointer of the caller's.
AboutSeen g_about;

// Called every 20 ms until the dialog is up. It then notes the frame's state from inside the modal
// loop, the only time it can be seen, and closes the dialog.
void CloseAbout(HWND, UINT, UINT_PTR nId, DWORD) {
  HWND hAbout = FindWindowW(nullptr, u"About Lumisk Webcam");
  // Returning with the timer still running means another try at the next tick.
  if (!hAbout || !IsWindowVisible(hAbout)) return;
  // Stopped before anything else, so that one opening of the dialog is counted once.
  KillTimer(nullptr, nId);
  ++g_about.nShown;
  g_about.bOverlay = g_about.pFrame->GetDlgItem(CMainFrame::kOverlayId) != nullptr;
  g_about.bBusy = g_about.pFrame->IsBusy() != FALSE;
  g_about.bFrameDisabled = !g_about.pFrame->IsWindowEnabled();
  // Posted, not sent, so that Escape reaches the dialog through its own message loop after this
  // procedure has returned.
  PostMessageW(hAbout, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(ShellTest, AboutRunsFromItsButtonAndTheTrayMenuOverTheDimmedBusyFrame) {
  ASSERT_TRUE(Open(1024, 768));
  // The first switch's end starts the update check; its end enables the button.
  ASSERT_TRUE(WaitFor([&] {
    return m_pFrame->GetUpdateChecker() && m_pFrame->GetUpdateChecker()->IsDone() &&
           Enabled(IDC_BUTTON_MAINFRAME_ABOUT);
  }));
  tx::RunUntilIdle();
  g_about = AboutSeen{m_pFrame};
  // Set before the click, because the SendMessage below returns only when the dialog has closed.
  SetTimer(nullptr, 0, 20, &CloseAbout);
  m_pFrame->SendMessage(WM_COMMAND, MAKELONG(IDC_BUTTON_MAINFRAME_ABOUT, BN_CLICKED),
                        reinterpret_cast<LPARAM>(m_pFrame->GetDlgItem(IDC_BUTTON_MAINFRAME_ABOUT)->GetSafeHwnd()));
  EXPECT_EQ(g_about.nShown, 1);
  EXPECT_TRUE(g_about.bOverlay && g_about.bBusy) << "between BeginModal and EndModal, busy";
  EXPECT_FALSE(m_pFrame->IsBusy());
  EXPECT_EQ(m_pFrame->GetDlgItem(CMainFrame::kOverlayId), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"About Lumisk Webcam"), nullptr);

  // The tray menu's About item runs the same.
  tx::SetDialogScript([&](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
    if (request.kind != tx::DialogKind::kMenu) return std::nullopt;
    return tx::DialogAnswer{static_cast<int>(ID_TRAY_ABOUT), {}};
  });
  ASSERT_TRUE(m_pFrame->GetTrayIcon()->AddIcon());
  const std::vector<tx::TrayIconState> icons = tx::TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  // The first timer ended itself, so the second opening needs its own. g_about is not reset, which
  // is why a count of 2 is waited for.
  SetTimer(nullptr, 0, 20, &CloseAbout);
  ASSERT_TRUE(tx::ClickTrayIcon(icons[0].hwnd, icons[0].id, WM_RBUTTONUP));
  ASSERT_TRUE(WaitFor([&] { return g_about.nShown == 2; }, 20)) << "the tray's About";
  tx::RunUntilIdle();
  EXPECT_TRUE(g_about.bOverlay && g_about.bBusy);
  EXPECT_FALSE(m_pFrame->IsBusy());
  m_pFrame->GetTrayIcon()->RemoveIcon();
}

TEST_F(ShellTest, ASettingChangeWithoutAFlagSwitchesTheScreenSaverOffAgain) {
  ASSERT_TRUE(Open(1024, 768));
  EXPECT_FALSE(tx::IsScreenSaverActive()) << "off while the program runs";
  // Plays another program switching the screen saver on behind this one's back.
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
  m_pFrame->SendMessage(WM_SETTINGCHANGE, 0, 0);
  EXPECT_FALSE(tx::IsScreenSaverActive());
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
  // Here wParam names the parameter that changed, so the frame leaves the screen saver as it finds
  // it.
  m_pFrame->SendMessage(WM_SETTINGCHANGE, SPI_SETSCREENSAVEACTIVE, 0);
  EXPECT_TRUE(tx::IsScreenSaverActive()) << "only a change without a flag";
  m_pFrame->DestroyWindow();
  EXPECT_TRUE(tx::IsScreenSaverActive()) << "on again when the program ends";
}

// The desktop's opener, played by a script on the path that writes its arguments, one a line.
class ShellOpenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    const fs::path bin = txtest::MakeDir("bin");
    txtest::WriteArgumentRecorder(bin / "xdg-open", Log());
    // The folder goes to the front of PATH, so the script is found before an xdg-open of the
    // system's.
    setenv("PATH", (bin.string() + ":" + getenv("PATH")).c_str(), 1);
  }
  std::string Log() { return (txtest::SandboxDir() / "xdg-open.args").string(); }
  // Waits for the opener's log, since the script runs as a process of its own. When nothing was
  // opened the result is an empty string, and the comparison in the test fails with that shown.
  std::string Opened() {
    WaitFor([&] { return fs::exists(Log()); }, 10);
    return fs::exists(Log()) ? txtest::ReadFile(Log()) : std::string();
  }
};

TEST_F(ShellOpenTest, HelpAndReadMeOpenTheirPagesOfTheProgramFolderAsOneArgumentEach) {
  ASSERT_TRUE(Open(1024, 768));
  const fs::path language = txtest::ProgramBuildDir() / "Language";
  m_pFrame->SendMessage(WM_COMMAND, IDC_BUTTON_HELP, 0);
  // One line holding the whole path shows that it was passed as a single argument; a path split in
  // two would give two lines.
  EXPECT_EQ(Opened(), (language / "LumiskHelp.htm").string() + "\n");
  // Without this the next Opened would return at once with the previous command's log.
  fs::remove(Log());
  m_pFrame->SendMessage(WM_COMMAND, IDC_BUTTON_README, 0);
  EXPECT_EQ(Opened(), (language / "LumiskReadme.htm").string() + "\n");
  fs::remove(Log());
  m_pFrame->SendMessage(WM_COMMAND, ID_TRAY_HELP, 0);
  EXPECT_EQ(Opened(), (language / "LumiskHelp.htm").string() + "\n") << "the tray menu's help";
}

TEST_F(ShellOpenTest, TheTutorialIsCopiedWithItsListAndStartedFromTheTemporaryFolder) {
  ASSERT_TRUE(Open(1024, 768));
  // The tutorial finds its list beside itself, not in the folder this test names for the program.
  const std::string strProgramDir = getenv("TX_PROGRAM_DIR");
  // The value was copied to a string first, because the pointer from getenv need not stay valid
  // once the variable is removed. The variable is put back right after the command, as later steps
  // may need it.
  unsetenv("TX_PROGRAM_DIR");
  m_pFrame->SendMessage(WM_COMMAND, IDC_BUTTON_TUTORIAL, 0);
  setenv("TX_PROGRAM_DIR", strProgramDir.c_str(), 1);
  const fs::path folder = fs::path(tx::ToUtf8(GetTempFolder().str())) / "Tutorial";
  EXPECT_TRUE(fs::exists(folder / "lumisk-tutorial"));
  EXPECT_EQ(txtest::ReadFile(folder / "data.txt"),
            txtest::ReadFile(txtest::ProgramBuildDir() / "Language" / "LumiskTutorial.txt"));
  // The copy runs: its window, made once it has read its lessons, belongs to that file's process.
  HWND hTutorial = nullptr;
  // The assignment inside the condition keeps the window found by the last try for the lines
  // below.
  ASSERT_TRUE(WaitFor([&] { return (hTutorial = FindWindowW(u"LumiskTutorial", nullptr)) != nullptr; }));
  DWORD dwPid = 0;
  GetWindowThreadProcessId(hTutorial, &dwPid);
  char szExe[4096] = {};
  // readlink adds no terminating zero and returns -1 on failure. The length is therefore passed to
  // the string, and a failure gives an empty path that does not match.
  const ssize_t n = readlink(("/proc/" + std::to_string(dwPid) + "/exe").c_str(), szExe, sizeof szExe - 1);
  EXPECT_EQ(std::string(szExe, n > 0 ? static_cast<size_t>(n) : 0), (folder / "lumisk-tutorial").string());
  // The tutorial is a separate process that would outlive the test, so it is asked to close and
  // its window is waited out.
  PostMessageW(hTutorial, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(hTutorial); }));
}

}  // namespace
