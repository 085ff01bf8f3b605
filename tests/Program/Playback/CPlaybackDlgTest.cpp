// The playback dialog with a player whose clock the test moves: play states, the time texts, the
// seek and volume sliders, the list's selection and deletion, and the dialog without a player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Program/CPlaybackDlg.h"
#include "Program/Component/IListView.h"
#include "Program/Helper/CAudioMixerBase.h"
#include "platform/kernel/module.h"
#include "tests/Program/Playback/PlaybackFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/message_pump.h"
#include "tests/support/sandbox.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

namespace {

// Player times count in units of 100 ns, so 10,000,000 make a second and 1,000,000 make one 0.1 s
// step of the seek slider.
constexpr LONGLONG kSecond = 10000000;

// A player that plays nothing: its position runs with the test's clock while it plays, and it
// writes down what it was asked.
class CClockPlayer : public IKVPlayerEngine, public IKVPlayerProperties {
 public:
  // Both interfaces are served by this one object. IID_IUnknown must give the same pointer on each
  // call, so it shares the engine's cast; an unknown id nulls the out pointer and leaves the count
  // alone.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_PlayerEngineProperties) {
      *ppv = static_cast<IKVPlayerProperties*>(this);
    } else if (riid == IID_IUnknown || riid == IID_PlayerEngine) {
      *ppv = static_cast<IKVPlayerEngine*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    // A successful query hands out a reference the caller has to release; TearDown's count catches
    // one that is kept.
    ++m_nRefs;
    return S_OK;
  }
  ULONG AddRef() override { return ++m_nRefs; }
  // Reaching zero deletes nothing: the player is a member of the fixture and lives as long as the
  // test does.
  ULONG Release() override { return --m_nRefs; }

  // The window is ignored and only the rectangle is kept, so a test can check how the dialog
  // fitted the picture into its preview.
  HRESULT SetVideoRect(HWND, LONG l, LONG t, LONG r, LONG b) override {
    m_rcVideo = CRect(l, t, r, b);
    return S_OK;
  }
  HRESULT SetMode(INT nMode) override { return Log("mode " + std::to_string(nMode)); }
  // The value is read through the pointer as an INT, so the caller must pass the address of one;
  // the log then shows both, as in "property 5=0".
  HRESULT SetProperty(INT nProperty, const void* pValue) override {
    return Log("property " + std::to_string(nProperty) + "=" + std::to_string(*static_cast<const INT*>(pValue)));
  }
  // An empty m_strOpen is what marks the player as closed: from here on duration, size, position
  // and Play fail until the next successful Open.
  HRESULT Close() override {
    m_strOpen.clear();
    m_bPlaying = false;
    return Log("close");
  }
  HRESULT ShowPicture(BOOL bShow) override {
    m_bShown = bShow != FALSE;
    return S_OK;
  }
  // The log entry comes before the refusal, so a failed attempt is recorded too. A name containing
  // "broken" returns E_FAIL without touching m_strOpen, which means a file opened earlier stays
  // open unless Close ran first. When the path has no slash, rfind gives npos, npos + 1 wraps to
  // 0, and the whole path is the name.
  HRESULT Open(LPCWSTR szPath, DWORD, DWORD, DWORD, DWORD, DWORD) override {
    std::u16string path = szPath;
    std::u16string name = path.substr(path.rfind(u'/') + 1);
    Log("open " + tx::ToUtf8(name));
    if (name.find(u"broken") != std::u16string::npos) return E_FAIL;
    m_strOpen = name;
    m_llPosition = 0;
    return S_OK;
  }
  HRESULT GetDuration(LONGLONG* p) override {
    if (m_strOpen.empty()) return E_FAIL;
    *p = m_llDuration;
    return S_OK;
  }
  HRESULT GetNativeSize(LONG* w, LONG* h) override {
    if (m_strOpen.empty()) return E_FAIL;
    *w = m_nWidth;
    *h = m_nHeight;
    return S_OK;
  }
  // Without an open file this fails and logs nothing, which is how a refused file later makes the
  // Play button fail as well. The rate is ignored.
  HRESULT Play(FLOAT) override {
    if (m_strOpen.empty()) return E_FAIL;
    m_bPlaying = true;
    return Log("play");
  }
  // The position is kept, so a following Play goes on from the same place; Stop is the one that
  // returns it to 0.
  HRESULT Pause() override {
    m_bPlaying = false;
    return Log("pause");
  }
  HRESULT Stop() override {
    m_bPlaying = false;
    m_llPosition = 0;
    return Log("stop");
  }
  HRESULT GetPosition(LONGLONG* p) override {
    if (m_strOpen.empty()) return E_FAIL;
    *p = m_llPosition;
    return S_OK;
  }
  // The exact position is stored, but the log shows tenths of a second: 21,000,000 is written as
  // "seek 21". There is no range check, and no file has to be open.
  HRESULT Seek(LONGLONG ll, DWORD, DWORD) override {
    m_llPosition = ll;
    return Log("seek " + std::to_string(ll / 1000000));
  }
  HRESULT DrawCurrentPicture(HBITMAP, INT, INT, INT) override { return E_FAIL; }

  // The clock moves: a playing file's position with it.
  void Advance(LONGLONG ll) {
    // The position is not held to the duration and no end is announced; a test that wants the end
    // posts WM_PLAYER_ENDED itself.
    if (m_bPlaying) m_llPosition += ll;
  }
  // Swapping with an empty string clears the log as it is read, so each comparison sees just the
  // calls made since the last one.
  std::string TakeLog() {
    std::string log;
    log.swap(m_log);
    return log;
  }

// The interface's numbered methods still need bodies or the class would stay abstract. Pasting the
// number gives Unused3, Unused6 and so on, and "override" makes the build fail if the interface
// does not declare that number.
#define TX_FAKE_UNUSED(n) \
  HRESULT Unused##n() override { return E_NOTIMPL; }
  TX_FAKE_UNUSED(3) TX_FAKE_UNUSED(6) TX_FAKE_UNUSED(9) TX_FAKE_UNUSED(10) TX_FAKE_UNUSED(11) TX_FAKE_UNUSED(12)
  TX_FAKE_UNUSED(13) TX_FAKE_UNUSED(14) TX_FAKE_UNUSED(15) TX_FAKE_UNUSED(17) TX_FAKE_UNUSED(18)
  TX_FAKE_UNUSED(19) TX_FAKE_UNUSED(20) TX_FAKE_UNUSED(21) TX_FAKE_UNUSED(22) TX_FAKE_UNUSED(23)
  TX_FAKE_UNUSED(24) TX_FAKE_UNUSED(25) TX_FAKE_UNUSED(26) TX_FAKE_UNUSED(27) TX_FAKE_UNUSED(28)
  TX_FAKE_UNUSED(29) TX_FAKE_UNUSED(30) TX_FAKE_UNUSED(31) TX_FAKE_UNUSED(32) TX_FAKE_UNUSED(33)
  TX_FAKE_UNUSED(34) TX_FAKE_UNUSED(36) TX_FAKE_UNUSED(37) TX_FAKE_UNUSED(38) TX_FAKE_UNUSED(39)
  TX_FAKE_UNUSED(40) TX_FAKE_UNUSED(41) TX_FAKE_UNUSED(47) TX_FAKE_UNUSED(48) TX_FAKE_UNUSED(49)
  TX_FAKE_UNUSED(50) TX_FAKE_UNUSED(51) TX_FAKE_UNUSED(52) TX_FAKE_UNUSED(53) TX_FAKE_UNUSED(54)
  TX_FAKE_UNUSED(55) TX_FAKE_UNUSED(56) TX_FAKE_UNUSED(57) TX_FAKE_UNUSED(58) TX_FAKE_UNUSED(59)
  TX_FAKE_UNUSED(60) TX_FAKE_UNUSED(61) TX_FAKE_UNUSED(62) TX_FAKE_UNUSED(63) TX_FAKE_UNUSED(64)
#undef TX_FAKE_UNUSED

  LONGLONG m_llDuration = 3 * kSecond;
  // A 4:3 picture by default, the same shape as the small layout's preview; a test changes the
  // size before the file is opened to get another fit.
  LONG m_nWidth = 160;
  LONG m_nHeight = 120;
  LONGLONG m_llPosition = 0;
  bool m_bPlaying = false;
  bool m_bShown = false;
  std::u16string m_strOpen;
  CRect m_rcVideo;
  // This first reference stands for the fixture itself, so the count has to be back at 1 once the
  // dialog is gone.
  int m_nRefs = 1;

 private:
  // It returns S_OK so that a method can log and succeed in one statement; entries are joined with
  // ", " in call order.
  HRESULT Log(const std::string& what) {
    m_log += (m_log.empty() ? "" : ", ") + what;
    return S_OK;
  }
  std::string m_log;
};

// The fixture owns the fake player and a folder of small files. SetUp raises the player's count to
// 2 on behalf of the dialog a test will open, and a test that opens none, or several in turn, has
// to balance that count itself before TearDown checks it.
class CPlaybackDlgTest : public txtest::PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    // Files of their own: a row whose file is gone leaves the list.
    m_folder = txtest::MakeDir("captures");
    // The contents do not matter, since the fake player reads none of them; the files only have to
    // exist. The broken one is written here but not listed, and the test that needs it adds its
    // row.
    for (const char* name : {"Capture_1_1.wmv", "Snapshot_1.jpg", "Capture_2_1.wmv", "Capture_3_broken.wmv"})
      txtest::WriteFile(m_folder / name, name);
    for (const char* name : {"Capture_1_1.wmv", "Snapshot_1.jpg", "Capture_2_1.wmv"}) m_browser.Add(Path(name));
    m_player.AddRef();  // the dialog's reference
  }
  std::u16string Path(const char* szName) const { return tx::FromNativePath((m_folder / szName).string()); }
  // The count is checked after the base's teardown because most tests leave their dialog open
  // until then.
  void TearDown() override {
    PlaybackTest::TearDown();
    EXPECT_EQ(m_player.m_nRefs, 1) << "the dialog releases its player";
  }
  // The playback timer's tick after the clock moved.
  void Tick(LONGLONG ll) {
    // The clock has to move before the timer message, as the handler reads the position.
    // SendMessage returns after the message is handled, so the texts and sliders can be checked at
    // once without pumping.
    m_player.Advance(ll);
    m_dlg->SendMessage(WM_TIMER, kPlaybackTimerId, 0);
  }
  // The expected text is loaded from string resource 264 instead of being spelled out, so
  // rewording the resource does not break the tests.
  static std::u16string GoneText() {
    CString strText;
    strText.LoadString(264);
    return strText.str();
  }
  CClockPlayer m_player;
  std::filesystem::path m_folder;
};

TEST(CPlaybackDlgTimes, MinutesTakeThreeDigitsFromOneHundred) {
  struct Case {
    LONGLONG llTime;
    const char16_t* szWant;
  } cases[] = {
      {0, u"00:00"},
      {(2 * 60 + 3) * kSecond, u"02:03"},
      {(2 * 60 + 3) * kSecond + kSecond - 1, u"02:03"},
      {(99 * 60 + 59) * kSecond, u"99:59"},
      {(100 * 60 + 5) * kSecond, u"100:05"},
      {((1 * 60 + 40) * 60 + 5) * kSecond, u"100:05"},
      {(1000 * 60 + 7) * kSecond, u"000:07"},
      {-kSecond, u"00:00"},
  };
  // The cases pin the rounding and the limits: 123 s plus one unit less than a second still reads
  // 02:03, so fractions are cut off; 1000 minutes 7 seconds keeps three minute digits and reads
  // 000:07; a negative time reads as zero.
  for (const Case& c : cases) EXPECT_EQ(std::u16string(CPlaybackDlg::FormatPlayTime(c.llTime)), c.szWant) << c.llTime;
}

TEST_F(CPlaybackDlgTest, AClickedRecordingOpensAndPlaysWithItsTimes) {
  // 1 h 40 min 5 s is 6005 s: long enough to need three minute digits, and 60050 steps on the seek
  // slider.
  m_player.m_llDuration = ((1 * 60 + 40) * 60 + 5) * kSecond;
  Open(0, &m_player);
  // The first paint lays the controls out again and starts what played once more.
  EXPECT_EQ(m_player.TakeLog(),
            "mode 2, property 5=0, seek 0, close, open Capture_1_1.wmv, seek 0, play, stop, seek 0, play");
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_PLAYING);
  EXPECT_EQ(Text(IDC_EDIT_TOTAL_TIME), u"100:05");
  EXPECT_EQ(Text(IDC_EDIT_CURRENT_TIME), u"00:00");
  EXPECT_FALSE(Shown(IDC_BUTTON_PLAY));
  EXPECT_TRUE(Shown(IDC_BUTTON_PAUSE));
  EXPECT_TRUE(Shown(IDC_SLIDER_SEEK_SMALL));
  EXPECT_FALSE(Shown(IDC_SLIDER_SEEK_LARGE)) << "the other layout's slider";
  EXPECT_FALSE(Shown(IDS_PLAYBACK_COUNTER));
  // The positions start at 0, so 60050 steps end at 60049.
  EXPECT_EQ(Slider(IDC_SLIDER_SEEK_SMALL)->GetRangeMax(), 60049) << "one step is 0.1 s";
  EXPECT_EQ(m_dlg->GetListView()->GetItemCount(), 3);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 0);
  // The counter is hidden in this layout, but its text is kept up to date all the same.
  EXPECT_EQ(Text(IDS_PLAYBACK_COUNTER), u"1 / 3");
  EXPECT_EQ(m_player.m_rcVideo, CRect(20, 50, 340, 290)) << "4:3 fills the 320 x 240 preview";

  // 120 s plus 3.5 s is 123.5 s: the text drops the half second and reads 02:03, while the slider
  // keeps it as step 1235.
  Tick(2 * 60 * kSecond + 35 * kSecond / 10);
  EXPECT_EQ(Text(IDC_EDIT_CURRENT_TIME), u"02:03");
  EXPECT_EQ(Slider(IDC_SLIDER_SEEK_SMALL)->GetIndexThumbPos(), 1235);
  // Starting from -1 makes the check fail if the slider does not fill the values in.
  int nLeft = -1, nRight = -1;
  Slider(IDC_SLIDER_SEEK_SMALL)->GetSelPos(0, &nLeft, &nRight);
  EXPECT_EQ(nRight, 1235) << "the filled part follows the thumb";
}

TEST_F(CPlaybackDlgTest, PlayStatesFollowTheButtonsAndTheEnd) {
  Open(0, &m_player);
  struct Step {
    const char* szWhat;
    DWORD dwState;
    BOOL bPlayShown;
    const char* szPlayer;
  } steps[] = {
      {"pause", CPlaybackDlg::PLAY_STATE_PAUSED, TRUE, "pause"},
      {"play", CPlaybackDlg::PLAY_STATE_PLAYING, FALSE, "play"},
      {"end", CPlaybackDlg::PLAY_STATE_STOPPED, TRUE, "stop, seek 0"},
      {"play", CPlaybackDlg::PLAY_STATE_PLAYING, FALSE, "play"},
      {"stop", CPlaybackDlg::PLAY_STATE_STOPPED, TRUE, "stop, seek 0"},
      {"stop", CPlaybackDlg::PLAY_STATE_STOPPED, TRUE, "seek 0"},
  };
  // Drops the calls made by opening, so that the first step's log holds only its own.
  m_player.TakeLog();
  // The steps run on one dialog and each starts from the state the one before it left, so their
  // order matters. Play after a pause logs no seek and so resumes in place; a second stop no
  // longer calls the player's Stop and only seeks to 0.
  for (const Step& step : steps) {
    std::string what = step.szWhat;
    // Moves a playing file off 0 before the step, so that a return to 00:00 means something.
    // Reading the position is not logged, so the tick adds nothing to the expected text.
    Tick(kSecond);
    if (what == "pause") Click(IDC_BUTTON_PAUSE);
    if (what == "play") Click(IDC_BUTTON_PLAY);
    if (what == "stop") m_dlg->OnStop();
    if (what == "end") {
      ::PostMessageW(m_dlg->GetSafeHwnd(), WM_PLAYER_ENDED, 0, 0);
      // The end message was posted, not sent, and the dialog handles it only once the queue is
      // pumped.
      tx::RunUntilIdle();
      EXPECT_EQ(Text(IDC_EDIT_CURRENT_TIME), u"00:00");
      EXPECT_EQ(Slider(IDC_SLIDER_SEEK_SMALL)->GetIndexThumbPos(), 0);
    }
    EXPECT_EQ(m_dlg->GetPlayState(), step.dwState) << what;
    EXPECT_EQ(Shown(IDC_BUTTON_PLAY), step.bPlayShown) << what;
    EXPECT_EQ(Shown(IDC_BUTTON_PAUSE), !step.bPlayShown) << what;
    EXPECT_EQ(m_player.TakeLog(), step.szPlayer) << what;
  }
}

TEST_F(CPlaybackDlgTest, DraggingTheSeekThumbResumesOnlyWhatItPaused) {
  Open(0, &m_player);
  struct Case {
    const char* szBefore;
    DWORD dwDuring;
    DWORD dwAfter;
  } cases[] = {
      {"playing", CPlaybackDlg::PLAY_STATE_PAUSED, CPlaybackDlg::PLAY_STATE_PLAYING},
      {"paused", CPlaybackDlg::PLAY_STATE_PAUSED, CPlaybackDlg::PLAY_STATE_PAUSED},
      {"stopped", CPlaybackDlg::PLAY_STATE_STOPPED, CPlaybackDlg::PLAY_STATE_STOPPED},
  };
  // All three cases share the dialog, so each begins with Play to leave whatever state the last
  // one ended in, then pauses or stops as its row asks.
  for (const Case& c : cases) {
    std::string before = c.szBefore;
    Click(IDC_BUTTON_PLAY);
    if (before == "paused") Click(IDC_BUTTON_PAUSE);
    if (before == "stopped") m_dlg->OnStop();
    Scroll(IDC_SLIDER_SEEK_SMALL, 12, SB_THUMBTRACK);
    EXPECT_EQ(m_dlg->GetPlayState(), c.dwDuring) << before;
    Scroll(IDC_SLIDER_SEEK_SMALL, 21, SB_THUMBTRACK);
    // Step 21 is 2.1 s: the player is moved during the drag, not just at its end, and the time
    // text shows the whole seconds, 00:02.
    EXPECT_EQ(m_player.m_llPosition, 21 * 1000000) << before;
    EXPECT_EQ(Text(IDC_EDIT_CURRENT_TIME), u"00:02") << before;
    Scroll(IDC_SLIDER_SEEK_SMALL, 21, SB_ENDSCROLL);
    EXPECT_EQ(m_dlg->GetPlayState(), c.dwAfter) << before;
    // The dialog's state and the player's own must agree, or the buttons would show something
    // other than what is running.
    EXPECT_EQ(m_player.m_bPlaying, c.dwAfter == CPlaybackDlg::PLAY_STATE_PLAYING) << before;
  }
}

TEST_F(CPlaybackDlgTest, TheVolumeSliderDrivesTheMixerAndUnmutes) {
  Open(0, &m_player);
  CAudioMixerBase* pMixer = m_dlg->GetAudioMixer();
  ASSERT_NE(pMixer, nullptr);
  EXPECT_EQ(Slider(IDC_SLIDER_VOLUME_SMALL)->GetIndexThumbPos(), 50000) << "the fake mixer starts at half";
  EXPECT_EQ(Slider(IDC_SLIDER_VOLUME_SMALL)->GetRangeMax(), 100000);

  // The box is checked by hand first, so that the click's handler finds it in its new state.
  Box()->SetCheck(1);
  Click(IDC_CHECKBOX_MUTE);
  EXPECT_TRUE(pMixer->IsVolumeMute());
  Scroll(IDC_SLIDER_VOLUME_SMALL, 73999, SB_THUMBTRACK);
  // 73999 of 100000 is 73.999 hundredths. Cutting gives 0.73 where rounding would give 0.74, so
  // this value tells the two apart.
  EXPECT_FLOAT_EQ(pMixer->GetVolume(), 0.73f) << "whole hundredths";
  EXPECT_FALSE(pMixer->IsVolumeMute());
  EXPECT_EQ(Box()->GetCheck(), 0);

  // Another program's change arrives on the library's thread and is shown on the dialog's.
  auto pfnChange = reinterpret_cast<int (*)(const WCHAR*, int, int)>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(u"KVVistaAudioMixer.dll"), "TxFakeMixerChange")));
  // The function is looked up by name in the loaded mixer module; without it the call below would
  // go through a null pointer, so the test stops here.
  ASSERT_NE(pfnChange, nullptr);
  ASSERT_EQ(pfnChange(u"Fake speakers", 20, 1), 1);
  // The box was last seen unchecked, so turning to 1 proves the change came through. It is handed
  // over between threads, which is why messages are pumped until it shows.
  EXPECT_TRUE(txtest::PumpMessagesUntil([&] { return Box()->GetCheck() == 1; }, 10000));
  EXPECT_EQ(Slider(IDC_SLIDER_VOLUME_SMALL)->GetIndexThumbPos(), 20000);
}

TEST_F(CPlaybackDlgTest, PreviousAndNextMoveTheSelectionAndASnapshotHidesTheVideoControls) {
  Open(0, &m_player);
  // The size is changed before the move to the next row because the dialog asks for it when it
  // fits the new file.
  m_player.m_nWidth = 120;  // a portrait picture
  m_player.m_nHeight = 160;
  Click(IDC_BUTTON_NEXT);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 1);
  EXPECT_EQ(m_player.m_strOpen, u"Snapshot_1.jpg");
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_OPENED);
  for (UINT nId : {IDC_SLIDER_SEEK_SMALL, IDC_SLIDER_VOLUME_SMALL, IDC_CHECKBOX_MUTE, IDC_EDIT_TOTAL_TIME,
                   IDC_EDIT_CURRENT_TIME})
    EXPECT_FALSE(Shown(nId)) << nId;
  EXPECT_FALSE(Enabled(IDC_BUTTON_PLAY));
  EXPECT_FALSE(Enabled(IDC_BUTTON_PAUSE));
  EXPECT_TRUE(m_player.m_bShown);
  // At the full height of 240 a 120 x 160 picture is 240 * 120 / 160 = 180 wide. The 140 left over
  // of 320 is split evenly, so the left edge is 20 + 70 = 90 and the right edge is 270.
  EXPECT_EQ(m_player.m_rcVideo, CRect(90, 50, 270, 290)) << "narrowed to the picture and centred";

  Click(IDC_BUTTON_NEXT);
  Click(IDC_BUTTON_NEXT);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 2) << "the last row stays";
  EXPECT_TRUE(Shown(IDC_SLIDER_SEEK_SMALL));
  EXPECT_TRUE(Enabled(IDC_BUTTON_PLAY));
  // Three clicks from row 2 go 1, 0, 0: the first row stays put just as the last one does.
  Click(IDC_BUTTON_PREV);
  Click(IDC_BUTTON_PREV);
  Click(IDC_BUTTON_PREV);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 0);
  EXPECT_EQ(m_player.m_strOpen, u"Capture_1_1.wmv");
}

TEST_F(CPlaybackDlgTest, AClickedRowBecomesTheSelectionAndARowsTipIsItsName) {
  Open(0, &m_player);
  IListView* pList = m_dlg->GetListView();
  // The click notification below carries a plain NMHDR with no row in it, so the list's own
  // selection has to be moved first for the dialog to find row 1.
  pList->SetItemState(0, 0, LVIS_SELECTED);
  pList->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  NMHDR click = {pList->GetSafeHwnd(), IDC_LIST_PLAYBACK, static_cast<UINT>(NM_CLICK)};
  m_dlg->SendMessage(WM_NOTIFY, IDC_LIST_PLAYBACK, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(m_dlg->GetCurrentSel(), 1);
  EXPECT_EQ(m_player.m_strOpen, u"Snapshot_1.jpg");

  // A row's tip is its file's name, cut to the buffer.
  for (int nSize : {64, 6}) {
    // The buffer always has 64 characters, but the dialog is told nSize. With 6 it may write five
    // characters and the terminator, giving "Captu". The tip asks for row 2 while row 1 is
    // selected, so it has to follow the row it is asked about.
    WCHAR szTip[64] = {};
    NMLVGETINFOTIPW tip = {{pList->GetSafeHwnd(), IDC_LIST_PLAYBACK, static_cast<UINT>(LVN_GETINFOTIPW)}, 0, szTip,
                           nSize, 2, 0, 0};
    m_dlg->SendMessage(WM_NOTIFY, IDC_LIST_PLAYBACK, reinterpret_cast<LPARAM>(&tip));
    EXPECT_EQ(std::u16string(szTip), nSize == 64 ? u"Capture_2_1.wmv" : u"Captu");
  }
}

TEST_F(CPlaybackDlgTest, DeletingAsksAndSelectsTheRowThatTakesItsPlace) {
  Open(2, &m_player);
  // Cancel comes first, while all three rows are still there, to show that the answer decides and
  // not the click.
  AnswerBoxes(IDCANCEL);
  Click(IDC_BUTTON_DELETE_PLAYBACK);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], u"Delete the selected files?");
  EXPECT_TRUE(m_browser.m_deleted.empty()) << "Cancel deletes nothing";
  EXPECT_FALSE(m_dlg->IsListChanged());

  AnswerBoxes(IDOK);
  struct Step {
    const char* szDeleted;
    int nSelected;
    const char16_t* szOpen;
  } steps[] = {
      {"Capture_2_1.wmv", 1, u"Snapshot_1.jpg"},  // the last row: the one before it
      {"Snapshot_1.jpg", 0, u"Capture_1_1.wmv"},
      {"Capture_1_1.wmv", -1, u""},  // the only row: the player closes
  };
  // Each step deletes the row chosen by the one before, so the list is emptied from the end: rows
  // 2, 1 and 0, then a selection of -1 and no open file.
  for (const Step& step : steps) {
    Click(IDC_BUTTON_DELETE_PLAYBACK);
    ASSERT_FALSE(m_browser.m_deleted.empty());
    EXPECT_EQ(m_browser.m_deleted.back(), Path(step.szDeleted));
    EXPECT_EQ(m_dlg->GetCurrentSel(), step.nSelected) << step.szDeleted;
    EXPECT_EQ(m_player.m_strOpen, step.szOpen);
    EXPECT_TRUE(m_dlg->IsListChanged());
  }
  EXPECT_EQ(m_dlg->GetListView()->GetItemCount(), 0);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_NONE);
  EXPECT_FALSE(m_player.m_bShown);
  // The number is taken before the click, so that only a newly shown box can fail the check.
  size_t nBoxes = m_boxes.size();
  Click(IDC_BUTTON_DELETE_PLAYBACK);
  EXPECT_EQ(m_boxes.size(), nBoxes) << "an empty list asks nothing";
}

TEST_F(CPlaybackDlgTest, DeletingAMiddleRowChoosesTheRowAfterItAndOpensIt) {
  struct Case {
    int nClicked;
    const char* szDeleted;
    const char* szOpen;
    BOOL bVideo;
    const char16_t* szCounter;
  } cases[] = {
      {1, "Snapshot_1.jpg", "Capture_2_1.wmv", TRUE, u"2 / 2"},   // a snapshot: the recording after it
      {0, "Capture_1_1.wmv", "Snapshot_1.jpg", FALSE, u"1 / 2"},  // a playing recording: the snapshot after it
  };
  AnswerBoxes(IDOK);
  // Each case gets a new dialog on a freshly built list, as the deletion of the first would
  // otherwise shift the rows of the second.
  for (const Case& c : cases) {
    m_browser.m_items.clear();
    for (const char* name : {"Capture_1_1.wmv", "Snapshot_1.jpg", "Capture_2_1.wmv"}) m_browser.Add(Path(name));
    Open(c.nClicked, &m_player);
    Click(IDC_BUTTON_DELETE_PLAYBACK);
    EXPECT_EQ(m_browser.m_deleted.back(), Path(c.szDeleted));
    // The index stays the same though the file differs, because the row after the deleted one
    // moves up into its place.
    EXPECT_EQ(m_dlg->GetCurrentSel(), c.nClicked) << c.szDeleted;
    EXPECT_EQ(m_dlg->GetListView()->GetNextSelected(-1, nullptr), c.nClicked) << "the list shows it chosen";
    ASSERT_NE(m_dlg->GetCurrentItem(), nullptr);
    EXPECT_EQ(m_dlg->GetCurrentItem()->GetPath(), CString(Path(c.szOpen).c_str()));
    EXPECT_EQ(m_player.m_strOpen, tx::FromUtf8(c.szOpen)) << c.szDeleted;
    EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_OPENED) << "stopped, its file open";
    EXPECT_EQ(Shown(IDC_SLIDER_SEEK_SMALL), c.bVideo) << c.szDeleted;
    EXPECT_EQ(Enabled(IDC_BUTTON_PLAY), c.bVideo) << c.szDeleted;
    EXPECT_EQ(Text(IDS_PLAYBACK_COUNTER), c.szCounter);
    if (c.bVideo) {
      Click(IDC_BUTTON_PLAY);
      EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_PLAYING) << "the row after it plays";
    }
    // Destroying the dialog gives up its reference, and the AddRef after it supplies the one the
    // next dialog will hold. The last turn adds one that no dialog takes, which the Release after
    // the loop gives back.
    m_dlg.reset();
    m_player.AddRef();
  }
  m_player.Release();
}

TEST_F(CPlaybackDlgTest, AFileDeletedOutsideLeavesTheListWhenItIsMetAndTheUserIsTold) {
  Open(0, &m_player);
  AnswerBoxes(IDOK);
  const std::u16string gone = GoneText();

  // Opened: the next row's file is gone; the row after it takes its place.
  std::filesystem::remove(m_folder / "Snapshot_1.jpg");
  // Row 1 is met and found gone, so row 2 moves up and is opened as row 1; the selection ends at 1
  // without a second click.
  Click(IDC_BUTTON_NEXT);
  EXPECT_EQ(m_boxes, std::vector<std::u16string>{gone});
  // The browser hears of the vanished file as a deletion, though the user was asked nothing, so
  // both lists stay in step.
  EXPECT_EQ(m_browser.m_deleted, std::vector<std::u16string>{Path("Snapshot_1.jpg")});
  EXPECT_EQ(m_dlg->GetListView()->GetItemCount(), 2);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 1);
  EXPECT_EQ(m_player.m_strOpen, u"Capture_2_1.wmv");
  EXPECT_TRUE(m_dlg->IsListChanged());

  // Played: the open file went meanwhile; it is not played, the row before it is chosen.
  std::filesystem::remove(m_folder / "Capture_2_1.wmv");
  Click(IDC_BUTTON_PLAY);
  EXPECT_EQ(m_boxes.size(), 2u);
  EXPECT_EQ(m_dlg->GetListView()->GetItemCount(), 1);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 0);
  EXPECT_EQ(m_player.m_strOpen, u"Capture_1_1.wmv");
  // The Play click was meant for the file that is gone, so the row chosen in its place is opened
  // but not started.
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_OPENED);

  // Deleted: asked, then told it was gone; the list is empty.
  std::filesystem::remove(m_folder / "Capture_1_1.wmv");
  Click(IDC_BUTTON_DELETE_PLAYBACK);
  // The boxes add up over the whole test: two notices, then the question and its notice. The extra
  // parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(m_boxes, (std::vector<std::u16string>{gone, gone, u"Delete the selected files?", gone}));
  EXPECT_EQ(m_dlg->GetListView()->GetItemCount(), 0);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_NONE);
}

TEST_F(CPlaybackDlgTest, ARowThatStandsForACommandIsNoFileToDelete) {
  // The item is made with no path and only a text, which is what tells a command row from a file.
  m_browser.m_items.push_back(std::make_unique<CFileItem>(nullptr, u"Back"));
  Open(3, &m_player);
  ASSERT_EQ(m_dlg->GetCurrentSel(), 3);
  // OK is set as the answer so that a box shown by mistake would go on to delete and be noticed.
  AnswerBoxes(IDOK);
  Click(IDC_BUTTON_DELETE_PLAYBACK);
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_TRUE(m_browser.m_deleted.empty());
  EXPECT_EQ(m_dlg->GetListView()->GetItemCount(), 4);
}

TEST_F(CPlaybackDlgTest, AFileThePlayerRefusesLeavesTheDialogUsable) {
  m_browser.Add(Path("Capture_3_broken.wmv"));
  Open(3, &m_player);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_OPENED) << "nothing plays";
  // With nothing open the player gives no duration, and the total falls back to zero instead of
  // keeping an old value.
  EXPECT_EQ(Text(IDC_EDIT_TOTAL_TIME), u"00:00");
  Click(IDC_BUTTON_PLAY);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_OPENED) << "a refused play is no playing";
  EXPECT_TRUE(Shown(IDC_BUTTON_PLAY));
  Click(IDC_BUTTON_PREV);
  // Moving to a row opens its file without playing it, so a good file after a refused one still
  // waits for the Play click.
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_OPENED);
  EXPECT_EQ(m_player.m_strOpen, u"Capture_2_1.wmv");
  Click(IDC_BUTTON_PLAY);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_PLAYING);
}

TEST_F(CPlaybackDlgTest, RefreshingKeepsTheSelectionAndSetsTheFlagOnlyWhenAsked) {
  Open(1, &m_player);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 1);
  m_dlg->RefreshFileList(FALSE);
  EXPECT_FALSE(m_dlg->IsListChanged());
  // The file has to exist on disk before its row is added, since a row whose file is gone is
  // dropped from the list.
  txtest::WriteFile(m_folder / "Snapshot_0.jpg", "new");
  // Inserting at the front shifts all rows, so a selection kept by index would land on the wrong
  // file. Kept by item it goes from 1 to 2, and the counter, which starts at 1, shows 3.
  m_browser.m_items.insert(m_browser.m_items.begin(), std::make_unique<CFileItem>(Path("Snapshot_0.jpg").c_str()));
  m_dlg->RefreshFileList(TRUE);
  EXPECT_TRUE(m_dlg->IsListChanged());
  EXPECT_EQ(m_dlg->GetListView()->GetItemCount(), 4);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 2) << "the same item, one row further down";
  EXPECT_EQ(Text(IDS_PLAYBACK_COUNTER), u"3 / 4");
}

TEST_F(CPlaybackDlgTest, WithoutAPlayerTheListAndDeletionStillWork) {
  // Gives back the reference SetUp took for the dialog, so that TearDown still finds a count of 1.
  m_player.Release();  // not handed over
  Open(0, nullptr);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_NONE);
  Click(IDC_BUTTON_PLAY);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_NONE);
  Click(IDC_BUTTON_NEXT);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 1);
  AnswerBoxes(IDOK);
  Click(IDC_BUTTON_DELETE_PLAYBACK);
  EXPECT_EQ(m_dlg->GetListView()->GetItemCount(), 2);
  EXPECT_EQ(m_browser.m_deleted.size(), 1u);
}

TEST_F(CPlaybackDlgTest, TheLargeLayoutUsesItsOwnSlidersAndPlace) {
  Open(0, &m_player, TRUE);
  EXPECT_TRUE(Shown(IDC_SLIDER_SEEK_LARGE));
  EXPECT_TRUE(Shown(IDC_SLIDER_VOLUME_LARGE));
  EXPECT_FALSE(Shown(IDC_SLIDER_SEEK_SMALL));
  EXPECT_FALSE(Shown(IDC_SLIDER_VOLUME_SMALL));
  CRect rc;
  m_dlg->GetWindowRect(&rc);
  EXPECT_EQ(rc, CRect(100, 60, 1080, 700)) << "IDR_WND_POS_640x480";
  // The preview here is 640 x 480, also 4:3, so the default picture fills it without borders.
  EXPECT_EQ(m_player.m_rcVideo, CRect(20, 50, 660, 530));
  // The point lies inside the window, 50 right of and 10 below its corner. A caption answer there
  // would let the mouse move the window.
  EXPECT_EQ(m_dlg->SendMessage(WM_NCHITTEST, 0, MAKELONG(150, 70)), HTCLIENT) << "never dragged";
}

TEST_F(CPlaybackDlgTest, EnterEscapeAndCloseEndTheDialog) {
  // Each command gets a dialog of its own, as the first would already have closed a shared one;
  // the references are passed on as in the deletion test above.
  for (UINT nCommand : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL),
                        static_cast<UINT>(IDC_BUTTON_CLOSE_PLAYBACK)}) {
    Open(0, &m_player);
    m_dlg->SendMessage(WM_COMMAND, MAKELONG(nCommand, BN_CLICKED), 0);
    EXPECT_FALSE(m_dlg->IsWindowVisible()) << nCommand;
    m_dlg.reset();
    m_player.AddRef();
  }
  m_player.Release();
}

// The dialog as the frame runs it: modally, until Escape ends it.
class CEscapedPlaybackDlg : public CPlaybackDlg {
 public:
  using CPlaybackDlg::CPlaybackDlg;
  // The base has to run first, as it opens the file and starts it. The state is saved before the
  // close, and the cancel is posted, not sent, so it waits for the modal loop instead of ending
  // the dialog inside its own initialisation.
  BOOL OnInitDialog() override {
    CPlaybackDlg::OnInitDialog();
    m_dwStateShown = GetPlayState();
    PostMessage(WM_COMMAND, IDCANCEL, 0);
    return TRUE;
  }
  DWORD m_dwStateShown = PLAY_STATE_NONE;
};

TEST_F(CPlaybackDlgTest, RunsModallyUntilEscape) {
  // This dialog takes the reference SetUp added and is destroyed at the end of the test body,
  // before TearDown counts.
  CEscapedPlaybackDlg dlg(nullptr, m_layouts->frame.get(), &m_browser, m_browser.GetItem(0), 0, FALSE, &m_player);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_dwStateShown, CPlaybackDlg::PLAY_STATE_PLAYING);
  EXPECT_EQ(dlg.GetPlayState(), CPlaybackDlg::PLAY_STATE_NONE) << "the player closes with the window";
  EXPECT_EQ(dlg.GetListView(), nullptr) << "and the list goes";
}

TEST_F(CPlaybackDlgTest, OnTheScreenItShowsItsHeadlessRender) {
  m_player.Release();  // the dialog runs in the child
  // The skip comes after the Release above, so a skipped run still leaves the count TearDown
  // expects.
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  for (const char* layout : {"small", "large"}) {
    txtest::Xvfb server;
    // The large layout reaches to 1080 x 700, so this screen shows either layout without cutting
    // it.
    ASSERT_TRUE(server.Start(1280, 800)) << "a screen that holds the dialog whole";
    txtest::Env env = txtest::DesktopEnv(server);
    env.emplace_back("TX_PLAYBACK_LAYOUT", layout);
    // The child process does the drawing and comparing, with the layout passed in its environment;
    // its exit code carries the result back.
    pid_t child = txtest::StartChild("CPlaybackDlgTest", "ShowAndShoot", env);
    EXPECT_EQ(txtest::WaitChild(child, 90000), 0) << layout;
  }
}

// The dialog on the recording in one layout (TX_PLAYBACK_LAYOUT: small or large), compared on the
// display with its render.
TEST_F(CPlaybackDlgTest, DISABLED_ShowAndShoot) {
  const char* layout = std::getenv("TX_PLAYBACK_LAYOUT");
  // The null check comes first because a std::string must not be built from a null pointer; with
  // the variable unset the small layout is used.
  Open(0, &m_player, layout && std::string(layout) == "large");
  // Without this display backend there would be no real screen to compare with, so the test stops
  // here.
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  std::string file = (txtest::SandboxDir() / "screen.xwd").string();
  // One window is passed in, so the first entry is its result.
  int bad = txtest::MatchScreen({m_dlg->GetSafeHwnd()}, file).bad[0];
  // The picture is copied before the check, so that it is kept when the comparison fails as well.
  if (const char* keep = std::getenv("TX_KEEP_SCREENSHOT"))
    std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(bad, 0);
}

}  // namespace
