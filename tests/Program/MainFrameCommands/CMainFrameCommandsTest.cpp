// The capture commands and the effect rooms of the main window over a synthetic camera: the
// snapshot, burst and count-down shot files, the refusals under 100 MB free, the stop variants
// of a recording, and applying and clearing effects from the lists.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "Interfaces/IKVFxRec.h"
#include "Program/CCountDown.h"
#include "Program/CEffectItem.h"
#include "Program/CFxRecWrapper.h"
#include "Program/CNumberedFileItem.h"
#include "Program/CRecorderBase.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/PathAux.h"
#include "Program/Component/CTextStatic.h"
#include "Program/Component/IListView.h"
#include "Program/FxRecNotify.h"
#include "Program/Helper/CWMProfileCache.h"
#include "Program/Resource.h"
#include "Program/UserEffectSet.h"
#include "platform/base/wstr.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/formats.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/disk.h"
#include "platform/user/controls_listview.h"
#include "platform/user/desktop.h"
#include "tests/Program/EffectDialogs/WhenShown.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/Program/MainFrameCommands/PictureFile.h"
#include "tests/Program/MainFrameCommands/ProgramFolder.h"
#include "tests/platform/wm/probe.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/volume_space.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> FilesIn(const fs::path& folder, const std::string& extension) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) names.insert(entry.path().filename().string());
  }
  return names;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y%m%d", std::localtime(&now));
  return text;
}

std::u16string Text(UINT nId) {
  CString strText;
  strText.LoadString(nId);
  return strText.str();
}

class CommandsTest : public txtest::CameraFrameTest {
 protected:
  void SetUp() override {
    CameraFrameTest::SetUp();
    SetBurstCount(3);
    SetShutterSpeed(0);
    // The frame numbers are read from the camera's own picture, not from its mirror image.
    SetRegSettingBool(FALSE, u"IsMirrorImage");
  }

  IWebCamEffectSetting* Effects() const { return m_pFrame->GetFxRecWrapper()->GetEffectSetting(); }
  int EngineState() const {
    int nState = -1;
    m_pFrame->GetFxRecWrapper()->GetCurrentState(&nState);
    return nState;
  }
  // The frame's messages one at a time until done or the time is up: on a loaded machine a timer
  // is due again by the time its last tick was handled, so a run until idle would take every
  // tick of a burst or a count-down at once.
  static void RunOneAtATime(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until)
      if (!tx::RunOneMessage()) MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, 0);
  }
};

TEST_F(CommandsTest, SnapshotBurstAndCountDownShotWriteDatedPicturesOfTheCaptureSize) {
  ASSERT_TRUE(OpenWithCamera());
  const std::string strStem = "Snapshot_" + Today();

  m_pFrame->OnSnapshotButton();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".jpg").size() == 1; }));
  EXPECT_EQ(FilesIn(m_folder, ".jpg"), (std::set<std::string>{strStem + ".jpg"}));
  ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled(); })) << "the one-second guard did not end";

  // A burst of the configured three: the first at once, the others on its timer.
  m_pFrame->OnBurstButton();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".jpg").size() == 4; }));
  EXPECT_EQ(FilesIn(m_folder, ".jpg"), (std::set<std::string>{strStem + ".jpg", strStem + "_1.jpg",
                                                              strStem + "_2.jpg", strStem + "_3.jpg"}));
  ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled() && m_pFrame->GetBurstRemaining() == 0; }));

  // The count-down shows in the picture first; the shot comes once it has run out.
  m_pFrame->ToggleCountDown();
  ASSERT_NE(m_pFrame->GetCountDown(), nullptr);
  EXPECT_EQ(CCountDown::LoadFrames(), CCountDown::kFrameCount) << "the skin's count-down pictures";
  const auto started = std::chrono::steady_clock::now();
  m_pFrame->OnSnapshotButton();
  EXPECT_TRUE(m_pFrame->GetCountDown()->IsRunning());
  EXPECT_EQ(Effects()->IsPictureShown(), 1) << "the count-down pictures replace the camera";
  EXPECT_FALSE(SnapshotEnabled()) << "the buttons wait for the count-down";
  EXPECT_EQ(FilesIn(m_folder, ".jpg").size(), 4u);
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".jpg").size() == 5; }));
  // 36 ticks of 84 ms at least; no upper bound: the machine may be loaded.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(35 * CCountDown::kTickMs));
  EXPECT_EQ(Effects()->IsPictureShown(), 0) << "the camera shows again";
  EXPECT_EQ(CCountDown::HeldFrames(), 0) << "the pictures are let go of until the next count-down";
  EXPECT_EQ(FilesIn(m_folder, ".jpg").count(strStem + "_4.jpg"), 1u);

  // Each a picture of the camera at its own moment: the burst's numbers rise.
  int64_t nLast = -1;
  for (const std::string& name :
       {strStem + "_1.jpg", strStem + "_2.jpg", strStem + "_3.jpg", strStem + "_4.jpg"}) {
    Gdiplus::Bitmap picture(tx::FromUtf8((m_folder / name).string()).c_str());
    EXPECT_EQ(picture.GetWidth(), 640u) << name;
    EXPECT_EQ(picture.GetHeight(), 480u) << name;
    const int64_t nNumber = txtest::FrameNumberIn(m_folder / name);
    EXPECT_GT(nNumber, nLast) << name;
    nLast = nNumber;
  }
}

// A new snapshot or recording takes a number above every listed one of its kind, even where a
// lower name is free, and never the name of a file already there.
TEST_F(CommandsTest, NewCapturesAreNumberedAboveTheListedOnes) {
  CNumberedFileItem::ResetNumbers();
  const std::string strDate = Today();
  for (const std::string& name : {"Snapshot_" + strDate + ".jpg", "Snapshot_" + strDate + "_7.jpg",
                                  "Capture_" + strDate + ".wmv", "Capture_" + strDate + "_3.wmv"})
    txtest::WriteFile(m_folder / name, name);
  SetLoadAfterLaunch(TRUE);
  ASSERT_TRUE(OpenWithCamera());
  ASSERT_TRUE(WaitFor([this] { return ListedFiles().size() == 4 && !m_pFrame->IsListBusy(2); }));

  m_pFrame->OnSnapshotButton();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".jpg").size() == 3; }));
  EXPECT_EQ(FilesIn(m_folder, ".jpg").count("Snapshot_" + strDate + "_8.jpg"), 1u) << "not above _7";

  m_pFrame->StartRecord();
  ASSERT_TRUE(m_pFrame->IsRecording());
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".wmv").size() == 3; }));
  EXPECT_EQ(FilesIn(m_folder, ".wmv").count("Capture_" + strDate + "_4.wmv"), 1u) << "not above _3";
  ASSERT_TRUE(m_pFrame->__StopRecord(TRUE, TRUE));
  for (const std::string& name : {"Snapshot_" + strDate + "_7.jpg", "Capture_" + strDate + "_3.wmv"})
    EXPECT_EQ(txtest::ReadFile(m_folder / name), name) << "overwritten";
}

TEST_F(CommandsTest, ASuspendDuringTheCountDownDropsTheShotAndShowsTheCamera) {
  ASSERT_TRUE(OpenWithCamera());
  m_pFrame->ToggleCountDown();
  ASSERT_NE(m_pFrame->GetCountDown(), nullptr);
  m_pFrame->OnSnapshotButton();
  ASSERT_TRUE(m_pFrame->GetCountDown()->IsRunning());
  RunOneAtATime([] { return false; }, std::chrono::milliseconds(300));  // a while into it
  ASSERT_TRUE(m_pFrame->GetCountDown()->IsRunning()) << "the count-down ended before the suspend";
  m_pFrame->CancelCountDown();
  EXPECT_EQ(Effects()->IsPictureShown(), 0);
  EXPECT_TRUE(SnapshotEnabled());
  tx::RunMessagesFor(3500);
  EXPECT_TRUE(FilesIn(m_folder, ".jpg").empty()) << "no shot after a cancelled count-down";
}

// The commands that need 100 MB free on the capture folder's volume, at the boundary.
TEST_F(CommandsTest, UnderOneHundredMegabytesFreeEachCommandSaysItsMessage) {
  ASSERT_TRUE(OpenWithCamera());
  struct Case {
    const char* szCommand;
    std::function<void()> run;
    UINT nMessage;
  };
  const Case cases[] = {
      {"snapshot", [this] { m_pFrame->OnSnapshotButton(); }, 1257},
      {"burst", [this] { m_pFrame->OnBurstButton(); }, 1258},
      {"avatar", [this] { m_pFrame->OnListItemClick(CMainFrame::kListAvatar, 0); }, 1264},
  };
  for (const Case& c : cases) {
    for (ULONGLONG ullFree : {CMainFrame::kMinimumFreeSpace - 1, CMainFrame::kMinimumFreeSpace}) {
      // The previous command's burst ends first: each of its shots asks for the room too.
      ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled() && m_pFrame->GetBurstRemaining() == 0; }));
      txtest::SetUserFreeSpace(ullFree);
      m_messages.clear();
      c.run();
      const bool bRefused = ullFree < CMainFrame::kMinimumFreeSpace;
      const bool bSaid = !m_messages.empty() && m_messages[0] == Text(c.nMessage);
      EXPECT_EQ(bSaid, bRefused) << c.szCommand << " with " << ullFree << " bytes free";
      m_pFrame->ResetEffects();
    }
  }
  // Only the commands that went on wrote pictures: one snapshot and a burst of three.
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".jpg").size() == 4; }));
}

// The folder, its cause and where to choose another, as the capture folder's check says it.
std::u16string FolderText(UINT nCause, const fs::path& folder) {
  CString strCause, strChoose;
  strCause.Format(CString(Text(nCause).c_str()), tx::FromUtf8(folder.string()).c_str());
  strChoose.Format(CString(Text(259).c_str()), Text(152).c_str());
  return (strCause + u"\n" + strChoose).str();
}

// A capture that cannot start after the count-down says why, and leaves every button as usable as
// before it: the record button shown, the stop button hidden, the settings and the draw panel on.
TEST_F(CommandsTest, ACaptureThatCannotStartSaysWhyAndGivesEveryButtonBack) {
  ASSERT_TRUE(OpenWithCamera());
  m_pFrame->ToggleCountDown();
  const fs::path missing = m_folder / "gone";
  const fs::path file = m_folder / "a file";
  txtest::WriteFile(file, "not a folder");
  struct Case {
    const char* szWhat;
    fs::path folder;
    ULONGLONG ullFree;
    std::function<void()> run;
    std::u16string want;
  };
  auto record = [this] { m_pFrame->StartRecord(); };
  auto snapshot = [this] { m_pFrame->OnSnapshotButton(); };
  auto burst = [this] { m_pFrame->OnBurstButton(); };
  const ULONGLONG ullLow = CMainFrame::kMinimumFreeSpace - 1;
  const ULONGLONG ullRoom = 1ULL << 40;
  const Case cases[] = {
      {"record into a missing folder", missing, ullRoom, record, FolderText(266, missing)},
      {"record into a file", file, ullRoom, record, FolderText(266, file)},
      {"record under 100 MB", m_folder, ullLow, record, Text(1261)},
      {"snapshot into a missing folder", missing, ullRoom, snapshot, FolderText(265, missing)},
      {"snapshot under 100 MB", m_folder, ullLow, snapshot, Text(1257)},
      {"burst into a missing folder", missing, ullRoom, burst, FolderText(265, missing)},
      {"burst under 100 MB", m_folder, ullLow, burst, Text(1258)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    SetVideoWorkFolder(tx::FromUtf8(c.folder.string()).c_str());
    txtest::SetUserFreeSpace(c.ullFree);
    m_messages.clear();
    c.run();
    ASSERT_TRUE(m_pFrame->GetCountDown()->IsRunning());
    ASSERT_TRUE(WaitFor([this] { return !m_messages.empty(); })) << "nothing was said";
    tx::RunMessagesFor(1200);  // past the one-second guard a shot would have had
    ASSERT_EQ(m_messages.size(), 1u) << tx::ToUtf8(m_messages.back());
    EXPECT_EQ(m_messages[0], c.want);
    EXPECT_FALSE(m_pFrame->IsRecording());
    EXPECT_FALSE(m_pFrame->IsBusy());
    EXPECT_EQ(m_pFrame->GetBurstRemaining(), 0);
    for (UINT nId : {IDC_BUTTON_CAPTURE, IDC_BUTTON_SNAPSHOT, IDC_BUTTON_BURST, IDC_BUTTON_SET,
                     IDC_BUTTON_FREE_HAND_DRAW_OPEN})
      EXPECT_TRUE(Enabled(nId)) << "button " << nId;
    EXPECT_TRUE(m_pFrame->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowVisible());
    EXPECT_FALSE(m_pFrame->GetDlgItem(IDC_BUTTON_STOP_CAPTURE)->IsWindowVisible());
  }
  EXPECT_TRUE(FilesIn(m_folder, ".wmv").empty());
  EXPECT_TRUE(FilesIn(m_folder, ".jpg").empty());
  EXPECT_FALSE(fs::exists(missing));

  // Given a folder with room, the same buttons record.
  SetVideoWorkFolder(tx::FromUtf8(m_folder.string()).c_str());
  txtest::SetUserFreeSpace(ullRoom);
  m_pFrame->ToggleCountDown();
  m_pFrame->StartRecord();
  ASSERT_TRUE(m_pFrame->IsRecording());
  EXPECT_TRUE(m_pFrame->__StopRecord(TRUE, TRUE));
  EXPECT_EQ(FilesIn(m_folder, ".wmv").size(), 1u);
}

// A recording refused for a cause other than its folder's room says so too: the quality setting
// that names no profile, a folder whose name leaves the file no room under 260 characters, and
// the engine refusing once the folder was found good (previewing, but not as a recording needs).
// Every button is back afterwards, and the same button records once the cause is gone.
TEST_F(CommandsTest, ARecordingRefusedForAnyOtherCauseSaysWhyAndGivesEveryButtonBack) {
  ASSERT_TRUE(OpenWithCamera());
  IKVFxRec* pEngine = m_pFrame->GetFxRecWrapper()->GetEngine();
  ASSERT_NE(pEngine, nullptr);
  // A folder that can be written to, whose name leaves a dated file name no room.
  const size_t nFolderLength = 250;
  ASSERT_LT(m_folder.string().size() + 1, nFolderLength);
  const fs::path deep = m_folder / std::string(nFolderLength - m_folder.string().size() - 1, 'd');
  fs::create_directories(deep);
  ASSERT_EQ(deep.string().size(), nFolderLength);
  auto withFolder = [](UINT nId, const fs::path& folder) {
    CString strText;
    strText.Format(CString(Text(nId).c_str()), tx::FromUtf8(folder.string()).c_str());
    return strText.str();
  };
  CString strQuality;
  strQuality.Format(CString(Text(1269).c_str()), Text(152).c_str());
  struct Case {
    const char* szWhat;
    std::function<void()> cause;
    std::function<void()> undo;
    std::u16string want;
  };
  const Case cases[] = {
      {"a quality past the profiles", [] { SetCaptureQuality(99); }, [] { SetCaptureQuality(0); }, strQuality.str()},
      {"a path of 260 characters or more",
       [&] { SetVideoWorkFolder(tx::FromUtf8(deep.string()).c_str()); },
       [&] { SetVideoWorkFolder(tx::FromUtf8(m_folder.string()).c_str()); },
       FolderText(1263, deep)},
      {"the engine refusing",
       [&] {
         // The plain preview, which a seamless recording cannot join.
         EXPECT_HR_OK(pEngine->StopSeamlessPreview());
         EXPECT_HR_OK(pEngine->StartPreview(0));
       },
       [&] {
         EXPECT_HR_OK(pEngine->StopPreview());
         EXPECT_HR_OK(m_pFrame->GetStandAloneMode()->StartPreview());
       },
       withFolder(1267, m_folder)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    c.cause();
    const size_t nVideos = FilesIn(m_folder, ".wmv").size();
    m_messages.clear();
    m_pFrame->StartRecord();
    tx::RunUntilIdle();
    EXPECT_EQ(m_messages, std::vector<std::u16string>{c.want});
    EXPECT_FALSE(m_pFrame->IsRecording());
    EXPECT_FALSE(m_pFrame->IsBusy());
    for (UINT nId : {IDC_BUTTON_CAPTURE, IDC_BUTTON_SNAPSHOT, IDC_BUTTON_BURST, IDC_BUTTON_SET})
      EXPECT_TRUE(Enabled(nId)) << "button " << nId;
    EXPECT_TRUE(m_pFrame->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowVisible());
    EXPECT_FALSE(m_pFrame->GetDlgItem(IDC_BUTTON_STOP_CAPTURE)->IsWindowVisible());
    EXPECT_TRUE(m_pFrame->GetStandAloneMode()->GetActiveRecorder()->GetRecordedFiles().empty());
    EXPECT_EQ(FilesIn(m_folder, ".wmv").size(), nVideos);
    EXPECT_TRUE(FilesIn(deep, ".wmv").empty());
    c.undo();
    ASSERT_TRUE(WaitFor([&] { return EngineState() == 1; }));
    m_pFrame->StartRecord();
    ASSERT_TRUE(m_pFrame->IsRecording()) << "the cause gone, the button does not record";
    EXPECT_TRUE(m_pFrame->__StopRecord(TRUE, TRUE));
  }
}

// A burst asks for 100 MB free before each shot, not only its first: one that runs out of room
// stops there, says after how many, and gives the buttons back.
TEST_F(CommandsTest, EachShotOfABurstNeedsItsRoomAndABurstStoppedEarlySaysSo) {
  ASSERT_TRUE(OpenWithCamera());
  SetBurstCount(5);
  const int nCount = 5;
  const int nBefore = 2;  // shots taken before the room shrinks
  for (ULONGLONG ullFree : {CMainFrame::kMinimumFreeSpace - 1, CMainFrame::kMinimumFreeSpace}) {
    SCOPED_TRACE(testing::Message() << ullFree << " bytes free after " << nBefore << " shots");
    const fs::path folder = txtest::MakeDir("burst-" + std::to_string(ullFree));
    SetVideoWorkFolder(tx::FromUtf8(folder.string()).c_str());
    txtest::SetUserFreeSpace(1ULL << 40);
    m_messages.clear();
    m_pFrame->OnBurstButton();
    // The shots are written on the frame's thread, so no shot comes between the count and the
    // room's change.
    RunOneAtATime([&] { return FilesIn(folder, ".jpg").size() >= static_cast<size_t>(nBefore); },
                  std::chrono::seconds(60));
    const int nTaken = static_cast<int>(FilesIn(folder, ".jpg").size());
    txtest::SetUserFreeSpace(ullFree);
    ASSERT_TRUE(WaitFor([this] { return m_pFrame->GetBurstRemaining() == 0 && SnapshotEnabled(); }));
    tx::RunMessagesFor(1200);
    const bool bStops = ullFree < CMainFrame::kMinimumFreeSpace;
    if (bStops) {
      ASSERT_LT(nTaken, nCount) << "the burst ended before the room shrank";
    }
    EXPECT_EQ(FilesIn(folder, ".jpg").size(), static_cast<size_t>(bStops ? nTaken : nCount));
    if (bStops) {
      CString strWant;
      strWant.Format(CString(Text(1265).c_str()), nTaken, nCount);
      ASSERT_EQ(m_messages.size(), 1u);
      EXPECT_EQ(m_messages[0], strWant.str());
    } else {
      EXPECT_TRUE(m_messages.empty()) << tx::ToUtf8(m_messages[0]);
    }
    EXPECT_FALSE(m_pFrame->IsBusy());
    for (UINT nId : {IDC_BUTTON_CAPTURE, IDC_BUTTON_SNAPSHOT, IDC_BUTTON_BURST, IDC_BUTTON_SET})
      EXPECT_TRUE(Enabled(nId)) << "button " << nId;
  }
}

TEST_F(CommandsTest, TheStopVariantsKeepThePreviewAsAskedAndKeepAndListEveryFile) {
  ASSERT_TRUE(OpenWithCamera());
  struct Case {
    BOOL bKeepPreview;
  };
  // The stop button's variant, then the device loss's: a user's recording is never deleted.
  for (const Case& c : {Case{TRUE}, Case{FALSE}}) {
    SCOPED_TRACE(testing::Message() << "keep " << c.bKeepPreview);
    const size_t nListed = ListedFiles().size();
    m_pFrame->StartRecord();
    ASSERT_TRUE(m_pFrame->IsRecording());
    ASSERT_TRUE(WaitFor([&] { return !FilesIn(m_folder, ".wmv").empty(); }));
    tx::RunMessagesFor(1500);
    const std::set<std::string> before = FilesIn(m_folder, ".wmv");
    ASSERT_TRUE(m_pFrame->__StopRecord(c.bKeepPreview, TRUE));
    EXPECT_FALSE(m_pFrame->IsRecording());
    EXPECT_FALSE(m_pFrame->IsBusy());
    int nState = -1;
    m_pFrame->GetFxRecWrapper()->GetCurrentState(&nState);
    EXPECT_EQ(nState, c.bKeepPreview ? 1 : 0) << "1 previewing, 0 idle";
    ASSERT_EQ(ListedFiles().size(), nListed + 1);
    EXPECT_EQ(FilesIn(m_folder, ".wmv"), before);
    for (const std::string& file : before) {
      const wmtest::Probe probe = wmtest::ProbeFile((m_folder / file).string());
      EXPECT_TRUE(probe.ok) << "finished so it plays: " << file << " " << probe.errors;
    }
    CTextStatic* pLabel = m_pFrame->GetElapsedLabel();
    ASSERT_NE(pLabel, nullptr);
    EXPECT_EQ(pLabel->GetText(), CString(u"00:00:00")) << "the next recording starts from naught";
    EXPECT_FALSE(pLabel->IsWindowVisible());
    if (!c.bKeepPreview) {
      ASSERT_HR_OK(m_pFrame->GetStandAloneMode()->StartPreview());
    }
  }
  // The suspend's stop: the files go to the caller, the preview ends, nothing is listed.
  const size_t nListed = ListedFiles().size();
  m_pFrame->StartRecord();
  ASSERT_TRUE(m_pFrame->IsRecording());
  tx::RunMessagesFor(1500);
  std::vector<CString> files;
  ASSERT_TRUE(m_pFrame->__StopRecordAsPowerSaving(files));
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(ListedFiles().size(), nListed);
  int nState = -1;
  m_pFrame->GetFxRecWrapper()->GetCurrentState(&nState);
  EXPECT_EQ(nState, 0);
  for (const CString& strFile : files) {
    EXPECT_TRUE(fs::exists(tx::ToUtf8(strFile.str()))) << "kept for the resume";
  }
}

// The engine tells that it stopped a recording it could no longer write: the frame's recording
// ends too, its file is kept and listed, and the user is told why.
TEST_F(CommandsTest, ARecordingTheEngineCouldNotWriteEndsWithAMessageAndKeepsItsFile) {
  ASSERT_TRUE(OpenWithCamera());
  const size_t nListed = ListedFiles().size();
  m_pFrame->StartRecord();
  ASSERT_TRUE(m_pFrame->IsRecording());
  ASSERT_TRUE(WaitFor([&] { return !FilesIn(m_folder, ".wmv").empty(); }));
  m_messages.clear();
  m_pFrame->SendMessage(WM_KVFXREC_RECORDFAILED, static_cast<WPARAM>(HRESULT_FROM_WIN32(112)));
  ASSERT_TRUE(WaitFor([&] { return !m_messages.empty(); })) << "nothing was said";
  EXPECT_EQ(m_messages[0], Text(1262));
  EXPECT_FALSE(m_pFrame->IsRecording());
  EXPECT_EQ(ListedFiles().size(), nListed + 1);
  EXPECT_EQ(FilesIn(m_folder, ".wmv").size(), 1u);
  int nState = -1;
  m_pFrame->GetFxRecWrapper()->GetCurrentState(&nState);
  EXPECT_EQ(nState, 1) << "the preview goes on";
}

// The session ends while the window records: the recording is finished and stays.
TEST_F(CommandsTest, TheSessionsEndFinishesTheRecordingAndKeepsIt) {
  ASSERT_TRUE(OpenWithCamera());
  m_pFrame->StartRecord();
  ASSERT_TRUE(m_pFrame->IsRecording());
  ASSERT_TRUE(WaitFor([&] { return !FilesIn(m_folder, ".wmv").empty(); }));
  tx::RunMessagesFor(1000);
  tx::TellEndSession(ENDSESSION_LOGOFF);  // an end the desktop does not let us refuse
  EXPECT_FALSE(m_pFrame->IsRecording());
  const std::set<std::string> files = FilesIn(m_folder, ".wmv");
  ASSERT_EQ(files.size(), 1u) << "the recording was deleted";
  const wmtest::Probe probe = wmtest::ProbeFile((m_folder / *files.begin()).string());
  EXPECT_TRUE(probe.ok) << "finished so it plays: " << probe.errors;
}

TEST_F(CommandsTest, AClickAppliesAnEffectASecondClearsItAndAnEmotionLeavesTheFrameMarked) {
  ASSERT_TRUE(OpenWithCamera());
  IListView* pFrames = m_pFrame->GetList(CMainFrame::kListFrame);
  ASSERT_NE(pFrames, nullptr);
  ASSERT_GE(pFrames->GetItemCount(), 3) << "the more-frames item and two shipped frames";
  ASSERT_TRUE(m_pFrame->GetListItem(CMainFrame::kListFrame, 0)->IsFunctionItem());
  auto selected = [this] {
    return std::pair<int, int>(m_pFrame->GetSelectedEffectList(), m_pFrame->GetSelectedEffectIndex());
  };
  const std::pair<int, int> none(-1, -1);

  // The first by the mouse on the list itself, as the user clicks.
  RECT rcItem = {};
  ASSERT_TRUE(pFrames->GetItemRect(1, &rcItem, LVIR_BOUNDS));
  const LPARAM lPoint =
      static_cast<LPARAM>((((rcItem.top + rcItem.bottom) / 2) << 16) | ((rcItem.left + rcItem.right) / 2));
  ::SendMessageW(pFrames->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, lPoint);
  ::SendMessageW(pFrames->GetSafeHwnd(), WM_LBUTTONUP, 0, lPoint);
  tx::RunUntilIdle();
  EXPECT_EQ(selected(), std::make_pair(static_cast<int>(CMainFrame::kListFrame), 1));
  EXPECT_EQ(Effects()->GetEffectKind(), 0);
  m_pFrame->OnListItemClick(CMainFrame::kListFrame, 2);
  EXPECT_EQ(selected(), std::make_pair(static_cast<int>(CMainFrame::kListFrame), 2))
      << "straight to the other";

  // An emotion plays once beside the frame.
  IListView* pEmotions = m_pFrame->GetList(CMainFrame::kListEmotion);
  ASSERT_GE(pEmotions->GetItemCount(), 2);
  m_pFrame->OnListItemClick(CMainFrame::kListEmotion, 1);
  EXPECT_EQ(m_pFrame->GetHighlightedEmotion(), 1);
  EXPECT_EQ(selected(), std::make_pair(static_cast<int>(CMainFrame::kListFrame), 2));
  ASSERT_TRUE(WaitFor([this] { return m_pFrame->GetHighlightedEmotion() == -1; }))
      << "the highlight ends with the emotion's duration";

  m_pFrame->OnListItemClick(CMainFrame::kListFrame, 2);
  EXPECT_EQ(selected(), none) << "a second click switches it off";

  m_pFrame->OnListItemClick(CMainFrame::kListDistortion, 0);
  EXPECT_EQ(selected().first, static_cast<int>(CMainFrame::kListDistortion));
  m_pFrame->ResetEffects();
  EXPECT_EQ(selected(), none);

  // The window's end empties the effect set, whose items the lists showed.
  ASSERT_FALSE(GetUserEffectSet().empty());
  Close();
  EXPECT_TRUE(GetUserEffectSet().empty());
}

// A still picture that the engine's callback delivered gives the callback back to the engine.
TEST_F(CommandsTest, AStillSavedGivesTheStillCallbackBack) {
  ASSERT_TRUE(OpenWithCamera());
  txapp::CFxRecWrapper* pWrapper = m_pFrame->GetFxRecWrapper();
  pWrapper->CaptureStillWithCallback(tx::FromUtf8((m_folder / "Engine.jpg").string()).c_str());
  ASSERT_TRUE(pWrapper->IsStillCallbackAdvised());
  const fs::path picture = m_folder / "Still.jpg";
  txtest::WriteFile(picture, "jpeg");
  const CString strPicture = tx::FromUtf8(picture.string()).c_str();
  m_pFrame->SendMessage(WM_FXREC_STILL_SAVED, 0, reinterpret_cast<LPARAM>(&strPicture));
  EXPECT_FALSE(pWrapper->IsStillCallbackAdvised());
  tx::RunUntilIdle();
}

// The elapsed time of a recording, as its label shows it, for durations up to 100 hours and a
// clock set back.
TEST(CommandsElapsedText, ADurationReadsAsHoursMinutesAndSeconds) {
  const struct {
    time_t tSeconds;
    const char16_t* szText;
  } kCases[] = {
      {0, u"00:00:00"},       {1, u"00:00:01"},    {59, u"00:00:59"},    {60, u"00:01:00"},
      {3599, u"00:59:59"},    {3600, u"01:00:00"}, {36061, u"10:01:01"}, {359999, u"99:59:59"},
      {360000, u"100:00:00"}, {-5, u"00:00:00"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CMainFrame::FormatElapsedText(c.tSeconds), CString(c.szText)) << c.tSeconds << " s";
  }
}

// Runs in a child whose camera has only a size below 320 x 240; 320 x 240 itself runs avatars, as
// the size the avatar warning changes to.
TEST_F(CommandsTest, DISABLED_SmallCaptureAvatar) {
  ASSERT_TRUE(OpenWithCamera());
  ASSERT_FALSE(m_pFrame->GetSettingSheet()->IsLargerThanQVGA());
  m_pFrame->OnAvatarTab();
  ASSERT_GE(m_pFrame->GetList(CMainFrame::kListAvatar)->GetItemCount(), 1) << "the shipped avatar model";
  m_messages.clear();
  m_pFrame->OnListItemClick(CMainFrame::kListAvatar, 0);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], Text(1019));
  EXPECT_EQ(m_pFrame->GetSelectedEffectList(), -1);
  EXPECT_FALSE(m_pFrame->GetFxRecWrapper()->IsAvatarRunning());
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(CommandsChildren, AnAvatarBelow320x240IsRefused) {
  const pid_t pid = txtest::StartChild(
      "CommandsTest", "SmallCaptureAvatar",
      {{"TX_DISPLAY_BACKEND", "headless"}, {"TX_SYNTHETIC_CAMERAS", "Small Camera,formats=YUY2:160x120"}});
  EXPECT_EQ(txtest::WaitChild(pid, 180000), 0);
}

}  // namespace

// Runs in a child whose program folder holds a black list that names this machine.
TEST_F(CommandsTest, DISABLED_BlackListedAvatar) {
  CMainFrame* pFrame = Open(1280, 1024);
  ASSERT_EQ(pFrame->GetCurMode(), CMainFrame::kModeStandAloneLarge);
  ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled(); }));
  EXPECT_TRUE(pFrame->IsAvatarBlackListed());
  pFrame->OnAvatarTab();
  ASSERT_GE(pFrame->GetList(CMainFrame::kListAvatar)->GetItemCount(), 1);
  for (int nButton : {IDCANCEL, IDOK}) {
    std::string strCaption;
    txtest::WhenShown([&] {
      HWND hBox = GetActiveWindow();
      WCHAR szText[128] = {};
      ::GetWindowTextW(hBox, szText, 128);
      strCaption = tx::ToUtf8(szText);
      ::PostMessageW(::GetDlgItem(hBox, nButton), BM_CLICK, 0, 0);
    });
    pFrame->OnListItemClick(CMainFrame::kListAvatar, 0);
    EXPECT_EQ(strCaption, "Lumisk Webcam") << "the warning was shown";
    EXPECT_EQ(pFrame->GetPendingAvatar(), nButton == IDOK ? 0 : -1);
    EXPECT_EQ(pFrame->GetSelectedEffectList(), -1) << "nothing applied before the size changed";
  }
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(CommandsChildren, AnAvatarOnABlackListedMachineAsksFirst) {
  const fs::path folder = txtest::ProgramFolderLikeTheBuild("blacklisted");
  txtest::WriteFile(folder / "black_list.ini", txtest::BlackListNamingThisMachine());
  const pid_t pid =
      txtest::StartChild("CommandsTest", "BlackListedAvatar",
                         {{"TX_PROGRAM_BUILD_DIR", folder.string()}, {"TX_DISPLAY_BACKEND", "headless"}});
  EXPECT_EQ(txtest::WaitChild(pid, 180000), 0);
}

// Runs in a child whose profile folder holds a pipe that nobody writes to yet: the recorder's
// profile table is being read until the test lets the pipe end.
TEST_F(CommandsTest, DISABLED_RecordWhileTheProfilesAreRead) {
  // However the test ends, the reading ends first: the recorder waits for it as it goes.
  struct PipeEnd {
    fs::path pipe;
    bool bEnded = false;
    void End() {
      if (bEnded) return;
      bEnded = true;
      const int fd = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
    ~PipeEnd() { End(); }
  } pipeEnd{txtest::ProgramBuildDir() / "Profile" / "late.prx"};
  ASSERT_TRUE(OpenWithCamera());
  CWMProfileCache* pCache = m_pFrame->GetStandAloneMode()->GetActiveRecorder()->GetProfileCache();
  ASSERT_FALSE(pCache->IsLoaded());
  m_pFrame->StartRecord();
  tx::RunUntilIdle();
  EXPECT_EQ(m_messages, std::vector<std::u16string>{Text(1268)});
  EXPECT_FALSE(m_pFrame->IsRecording());
  EXPECT_FALSE(m_pFrame->IsBusy());
  for (UINT nId : {IDC_BUTTON_CAPTURE, IDC_BUTTON_SNAPSHOT, IDC_BUTTON_BURST, IDC_BUTTON_SET})
    EXPECT_TRUE(Enabled(nId)) << "button " << nId;
  EXPECT_TRUE(m_pFrame->GetDlgItem(IDC_BUTTON_CAPTURE)->IsWindowVisible());

  // Once the table is there, the same button records.
  pipeEnd.End();
  ASSERT_TRUE(WaitFor([&] { return pCache->IsLoaded() != FALSE; }));
  EXPECT_GT(pCache->GetCount(), 0u) << "the pipe was taken for a profile, or the others were not";
  m_pFrame->StartRecord();
  EXPECT_TRUE(m_pFrame->IsRecording());
  if (m_pFrame->IsRecording()) {
    EXPECT_TRUE(m_pFrame->__StopRecord(TRUE, TRUE));
  }
  EXPECT_EQ(FilesIn(m_folder, ".wmv").size(), 1u);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// The profile table is read on a thread of its own as the program starts, so that the window never
// waits for it: a recording asked for before it is there is refused with a word and the buttons.
TEST(CommandsChildren, ARecordingBeforeTheProfilesAreReadSaysSoAndTheNextOneRecords) {
  const fs::path folder = txtest::ProgramFolderLikeTheBuild("profiles-late");
  fs::remove(folder / "Profile");
  fs::create_directory(folder / "Profile");
  for (const auto& entry : fs::directory_iterator(txtest::ProgramBuildDir() / "Profile"))
    fs::create_symlink(entry.path(), folder / "Profile" / entry.path().filename());
  ASSERT_EQ(mkfifo((folder / "Profile" / "late.prx").c_str(), 0600), 0);
  const pid_t pid =
      txtest::StartChild("CommandsTest", "RecordWhileTheProfilesAreRead",
                         {{"TX_PROGRAM_BUILD_DIR", folder.string()}, {"TX_DISPLAY_BACKEND", "headless"}});
  EXPECT_EQ(txtest::WaitChild(pid, 180000), 0);
}

// Runs in a child whose camera's still pin offers a size above 640 pixels wide, the saved one:
// still mode.
TEST_F(CommandsTest, DISABLED_StillModeRefusals) {
  SetDeviceStillResolution(u"1280 x 960");
  CMainFrame* pFrame = Open(1024, 768);
  ASSERT_TRUE(pFrame->GetSettingSheet()->GetStillModeFlag()) << "the camera's size is a still size";
  struct Case {
    const char* szCommand;
    std::function<void()> run;
    UINT nMessage;
  };
  const Case cases[] = {
      {"snapshot", [pFrame] { pFrame->OnSnapshotButton(); }, 1272},
      {"burst", [pFrame] { pFrame->OnBurstButton(); }, 1272},
      {"record", [pFrame] { pFrame->StartRecord(); }, 1271},
      {"record menu", [pFrame] { pFrame->ShowRecordMenu(); }, 1271},
      {"frame", [pFrame] { pFrame->OnListItemClick(CMainFrame::kListFrame, 1); }, 1270},
      {"emotion", [pFrame] { pFrame->OnListItemClick(CMainFrame::kListEmotion, 1); }, 1270},
      {"avatar", [pFrame] { pFrame->OnListItemClick(CMainFrame::kListAvatar, 0); }, 1270},
  };
  pFrame->OnAvatarTab();
  for (const Case& c : cases) {
    m_messages.clear();
    c.run();
    ASSERT_EQ(m_messages.size(), 1u) << c.szCommand;
    EXPECT_EQ(m_messages[0], Text(c.nMessage)) << c.szCommand;
  }
  EXPECT_FALSE(pFrame->IsRecording());
  EXPECT_EQ(pFrame->GetSelectedEffectList(), -1);
  tx::RunMessagesFor(1500);
  EXPECT_TRUE(FilesIn(m_folder, ".jpg").empty());
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(CommandsChildren, InStillModeTheCommandsThatNeedTheRenderedPictureRefuse) {
  const pid_t pid = txtest::StartChild(
      "CommandsTest", "StillModeRefusals",
      {{"TX_DISPLAY_BACKEND", "headless"},
       {"TX_SYNTHETIC_CAMERAS", "Still Camera,formats=YUY2:640x480+YUY2:1280x960,still=1"}});
  EXPECT_EQ(txtest::WaitChild(pid, 180000), 0);
}

// A black list the machine's maker did not write as expected lists nobody, and a list far beyond
// any real one is not read at all.
TEST(CommandsBlackList, AMalformedOrHugeListListsNobodyAndAWholeRowAmongJunkStillCounts) {
  const fs::path folder = txtest::MakeDir("blacklists");
  const std::string strRow =
      "BLACK_0_BaseBoardProduct=B\nBLACK_0_SystemProductName=P\nBLACK_0_ProcessorName=C\n";
  std::string strHuge = "[AVATAR]\n";
  while (strHuge.size() < 4 * 1024 * 1024)
    strHuge += "BLACK_9_Junk=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
  strHuge += strRow;
  const struct {
    const char* szName;
    std::string strText;
    bool bListed;
  } cases[] = {
      {"whole row", "[AVATAR]\n" + strRow, true},
      {"comments and other keys around the row", "[AVATAR]\n;note\n\nOther=1\n" + strRow + "Later=2\n", true},
      {"odd lines before the row", "[AVATAR]\n= =\nno equals sign\n=\n" + strRow, true},
      {"row in another section", "[OTHER]\n" + strRow, false},
      {"a value missing", "[AVATAR]\nBLACK_0_BaseBoardProduct=B\nBLACK_0_SystemProductName=P\nX=1\n", false},
      {"binary garbage", std::string("\xff\xfe\x00\x01[AVATAR\n\x80\x81", 10), false},
      {"huge", strHuge, false},
  };
  for (const auto& c : cases) {
    const fs::path ini = folder / "black_list.ini";
    txtest::WriteFile(ini, c.strText);
    const std::u16string path = tx::FromUtf8(ini.string());
    EXPECT_EQ(CMainFrame::IsBlackListed(path.c_str(), u"B", u"P", u"C"), c.bListed) << c.szName;
  }
}

// The kind menus under their buttons: the chosen kind runs at once.
TEST_F(CommandsTest, TheKindMenusRunTheChosenKind) {
  ASSERT_TRUE(OpenWithCamera());
  UINT nAnswer = 0;
  std::vector<std::vector<UINT>> menus;
  tx::SetDialogScript([&](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
    if (request.kind == tx::DialogKind::kMessageBox) {
      m_messages.push_back(request.text);
      return tx::DialogAnswer{IDOK, {}};
    }
    if (request.kind != tx::DialogKind::kMenu) return std::nullopt;
    menus.push_back(request.commands);
    return tx::DialogAnswer{static_cast<int>(nAnswer), {}};
  });
  nAnswer = ID_SNAPSHOT_KIND_SINGLE;
  m_pFrame->ShowSnapshotMenu();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".jpg").size() == 1; })) << "the single snapshot";
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], (std::vector<UINT>{ID_SNAPSHOT_KIND_SINGLE, ID_SNAPSHOT_KIND_BURST}));
  ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled(); }));

  // "Burst" takes the configured count, and so does the button that now says so.
  nAnswer = ID_SNAPSHOT_KIND_BURST;
  m_pFrame->ShowSnapshotMenu();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".jpg").size() == 4; })) << "the burst from the menu";
  ASSERT_TRUE(WaitFor([this] { return m_pFrame->GetBurstRemaining() == 0 && SnapshotEnabled(); }));
  m_pFrame->OnSnapshotButton();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".jpg").size() == 7; })) << "the burst from the button";
  ASSERT_TRUE(WaitFor([this] { return m_pFrame->GetBurstRemaining() == 0 && SnapshotEnabled(); }));
  nAnswer = ID_SNAPSHOT_KIND_SINGLE;
  m_pFrame->ShowSnapshotMenu();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder, ".jpg").size() == 8; })) << "single again";
  ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled(); }));

  nAnswer = ID_RECORD_KIND_NORMAL;
  m_pFrame->ShowRecordMenu();
  ASSERT_TRUE(WaitFor([this] { return m_pFrame->IsRecording(); })) << "the normal recording";
  EXPECT_EQ(menus.back(), (std::vector<UINT>{ID_RECORD_KIND_NORMAL, ID_RECORD_KIND_TIMED}));
  EXPECT_TRUE(m_pFrame->__StopRecord(TRUE, TRUE));
  EXPECT_EQ(FilesIn(m_folder, ".wmv").size(), 1u);

  // There is no timer recorder: the choice is refused and the record button records as before.
  nAnswer = ID_RECORD_KIND_TIMED;
  m_pFrame->ShowRecordMenu();
  ASSERT_TRUE(WaitFor([this] { return !m_messages.empty(); })) << "the refusal is told";
  tx::RunUntilIdle();
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], Text(1422));
  EXPECT_FALSE(m_pFrame->IsRecording());
  m_messages.clear();
  m_pFrame->StartRecord();
  ASSERT_TRUE(WaitFor([this] { return m_pFrame->IsRecording(); })) << "a recording after the refused kind";
  EXPECT_TRUE(m_pFrame->__StopRecord(TRUE, TRUE));
  EXPECT_EQ(FilesIn(m_folder, ".wmv").size(), 2u);

  // Cancelled: nothing runs.
  nAnswer = 0;
  m_pFrame->ShowSnapshotMenu();
  tx::RunMessagesFor(1500);
  EXPECT_EQ(FilesIn(m_folder, ".jpg").size(), 8u);
  EXPECT_TRUE(m_messages.empty());
}

// Runs in a child: a downloaded emotion, deleted from its context menu.
TEST_F(CommandsTest, DISABLED_DeleteDownloadedEmotion) {
  const fs::path downloaded = tx::ToUtf8(GetEmotionEffectsFolder().str());
  fs::create_directories(downloaded);
  fs::copy(txtest::ProgramBuildDir() / "Effects" / "Emotion" / "Stars", downloaded / "Stars",
           fs::copy_options::recursive);
  ASSERT_TRUE(OpenWithCamera());
  IListView* pList = m_pFrame->GetList(CMainFrame::kListEmotion);
  int nIndex = -1;
  for (int i = 0; i < pList->GetItemCount(); ++i) {
    const CEffectItem* pItem = m_pFrame->GetListItem(CMainFrame::kListEmotion, i);
    if (pItem && pItem->IsInEffectFolder()) nIndex = i;
  }
  ASSERT_GE(nIndex, 1) << "the downloaded emotion is listed after the more-emotions item";
  const int nCount = pList->GetItemCount();
  std::vector<UINT> commands;
  tx::SetDialogScript([&](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
    if (request.kind != tx::DialogKind::kMenu) return tx::DialogAnswer{IDOK, {}};
    commands = request.commands;
    return tx::DialogAnswer{static_cast<int>(ID_DELETE_EMOTION), {}};
  });
  // A shipped emotion has no menu.
  m_pFrame->OnListItemRightClick(CMainFrame::kListEmotion, nIndex == 1 ? 2 : 1);
  EXPECT_TRUE(commands.empty());
  pList->SetItemState(nIndex, LVIS_SELECTED, LVIS_SELECTED);
  m_pFrame->OnListItemRightClick(CMainFrame::kListEmotion, nIndex);
  EXPECT_EQ(commands, (std::vector<UINT>{ID_DELETE_EMOTION}));
  ASSERT_TRUE(WaitFor([&] { return pList->GetItemCount() == nCount - 1; }));
  EXPECT_FALSE(fs::exists(downloaded / "Stars")) << "the emotion's whole folder";
  for (const CEffectItem& item : GetUserEffectSet())
    EXPECT_FALSE(item.IsInEffectFolder()) << tx::ToUtf8(item.GetPath().str());
  EXPECT_FALSE(m_pFrame->IsListBusy(0));
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(CommandsChildren, ADownloadedEmotionIsDeletedFromItsMenu) {
  const pid_t pid =
      txtest::StartChild("CommandsTest", "DeleteDownloadedEmotion", {{"TX_DISPLAY_BACKEND", "headless"}});
  EXPECT_EQ(txtest::WaitChild(pid, 180000), 0);
}
