// The recorded-file room of the main window, headless: what it lists from the capture folder at
// start, after a restart and after a capture; the file-kind filter; and the delete, mail and
// print commands on the selected files, with stand-ins of the mail program and the spooler.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "Program/CDragEffectListCtrl.h"
#include "Program/CPlaybackDlg.h"
#include "Program/CRecordedFileBrowser.h"
#include "Program/Resource.h"
#include "platform/base/wstr.h"
#include "platform/mfc/controls.h"
#include "platform/user/controls_dialog.h"
#include "tests/Program/EffectDialogs/WhenShown.h"
#include "tests/Program/Helper/Periphery/FakePrograms.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"

namespace fs = std::filesystem;

namespace {

fs::path Trash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return fs::path(data ? data : (std::string(std::getenv("HOME")) + "/.local/share")) / "Trash";
}

std::u16string Text(UINT nId) {
  CString strText;
  strText.LoadString(nId);
  return strText.str();
}

constexpr UINT kFileGone = 264;
constexpr UINT kCaptureButtons[] = {IDC_BUTTON_SNAPSHOT, IDC_BUTTON_BURST, IDC_BUTTON_CAPTURE,
                                    IDC_BUTTON_FREE_HAND_DRAW_OPEN, IDC_BUTTON_SET};

// A click on the room's thumbnail of that row, as the list sends it; a playback dialog it opens is
// closed once it runs. Answers whether one ran.
bool ClickThumbnail(CMainFrame* pFrame, int nRow) {
  static bool s_bShown = false;
  s_bShown = false;
  txtest::WhenShown([pFrame] {
    if (CPlaybackDlg* pDialog = pFrame->GetPlaybackDialog()) {
      s_bShown = true;
      pDialog->PostMessage(WM_COMMAND, IDCANCEL, 0);
    }
  });
  pFrame->SendMessage(WM_THUMB_CLICK, static_cast<WPARAM>(nRow), 0);
  txtest::PendingWhenShown() = nullptr;
  return s_bShown;
}

// The capture buttons that can be used, by id.
std::vector<UINT> EnabledCaptureButtons(CMainFrame* pFrame) {
  std::vector<UINT> enabled;
  for (UINT nId : kCaptureButtons) {
    CWnd* pButton = pFrame->GetDlgItem(static_cast<int>(nId));
    if (pButton && pButton->IsWindowEnabled()) enabled.push_back(nId);
  }
  return enabled;
}

class FilesTest : public txtest::MainFrameTest {
 protected:
  void SetUp() override {
    txtest::UseFakePath();
    // The spooler and the mail program log what they were given.
    txtest::InstallFakeProgram("lp", "printf 'lp:%s\\n' \"$@\" >> \"$FAKE_LOG\"\n");
    txtest::InstallFakeProgram("xdg-email", "printf 'mail:%s\\n' \"$@\" >> \"$FAKE_LOG\"\n");
    MainFrameTest::SetUp();
    m_folder =
        txtest::MakeDir("room-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    for (const char* name :
         {"Capture_20260101.wmv", "Snapshot_20260101.jpg", "Snapshot_20260101_1.png", "notes.txt"})
      txtest::WriteFile(m_folder / name, name);
    fs::create_directories(m_folder / "old.jpg");
    SetVideoWorkFolder(tx::FromUtf8(m_folder.string()).c_str());
    SetLoadAfterLaunch(TRUE);
  }

  // The names the room shows, in its order.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (const CString& strPath : ListedFiles())
      names.push_back(fs::path(tx::ToUtf8(strPath.str())).filename());
    return names;
  }
  static std::set<std::string> Sorted(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
  }

  void OpenRoom() {
    ASSERT_TRUE(Open(1024, 768));
    ASSERT_TRUE(WaitFor([this] { return Listed().size() >= 3 && !m_pFrame->IsListBusy(2); }));
    m_messages.clear();
  }

  // Selects exactly the listed files of these names.
  void Select(std::initializer_list<const char*> names) {
    IListView* pList = m_pFrame->GetList(CMainFrame::kListFiles);
    const std::vector<std::string> listed = Listed();
    for (int i = 0; i < static_cast<int>(listed.size()); ++i) {
      const bool bChosen = std::find(names.begin(), names.end(), listed[i]) != names.end();
      pList->SetItemState(i, bChosen ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
  }

  void Command(UINT nId, UINT nCode = BN_CLICKED) {
    CWnd* pControl = m_pFrame->GetDlgItem(static_cast<int>(nId));
    m_pFrame->SendMessage(WM_COMMAND, static_cast<WPARAM>((nCode << 16) | nId),
                          reinterpret_cast<LPARAM>(pControl ? pControl->GetSafeHwnd() : nullptr));
  }

  void Filter(int nSelection) {
    auto* pCombo = dynamic_cast<CComboBox*>(m_pFrame->GetDlgItem(IDC_COMBOBOX_FILE_KIND));
    ASSERT_NE(pCombo, nullptr);
    pCombo->SetCurSel(nSelection);
    Command(IDC_COMBOBOX_FILE_KIND, CBN_SELCHANGE);
  }

  fs::path m_folder;
};

TEST_F(FilesTest, TheRoomListsTheCaptureFolderAtStartAfterACaptureAndAfterARestart) {
  OpenRoom();
  const std::set<std::string> media = {"Capture_20260101.wmv", "Snapshot_20260101.jpg",
                                       "Snapshot_20260101_1.png"};
  EXPECT_EQ(Sorted(Listed()), media) << "junk and folders are not listed";

  // A new capture shows at once, last.
  txtest::WriteFile(m_folder / "Snapshot_20260101_2.jpg", "new");
  m_pFrame->AddNewCapturedFile(tx::FromUtf8((m_folder / "Snapshot_20260101_2.jpg").string()).c_str());
  ASSERT_EQ(Listed().size(), 4u);
  EXPECT_EQ(Listed().back(), "Snapshot_20260101_2.jpg");
  // A path the engine reports twice, and one that is gone, add nothing.
  m_pFrame->AddNewCapturedFiles({tx::FromUtf8((m_folder / "Snapshot_20260101_2.jpg").string()).c_str(),
                                 tx::FromUtf8((m_folder / "gone.wmv").string()).c_str()});
  EXPECT_EQ(Listed().size(), 4u);

  Close();
  OpenRoom();
  std::set<std::string> all = media;
  all.insert("Snapshot_20260101_2.jpg");
  EXPECT_EQ(Sorted(Listed()), all);

  // Without loading after launch the room starts empty.
  Close();
  SetLoadAfterLaunch(FALSE);
  ASSERT_TRUE(Open(1024, 768));
  tx::RunMessagesFor(200);
  EXPECT_TRUE(Listed().empty());
}

TEST_F(FilesTest, TheFilterShowsAllVideosOrPhotos) {
  OpenRoom();
  const struct {
    int nSelection;
    std::set<std::string> names;
  } cases[] = {{1, {"Capture_20260101.wmv"}},
               {2, {"Snapshot_20260101.jpg", "Snapshot_20260101_1.png"}},
               {0, {"Capture_20260101.wmv", "Snapshot_20260101.jpg", "Snapshot_20260101_1.png"}}};
  for (const auto& c : cases) {
    Filter(c.nSelection);
    EXPECT_EQ(Sorted(Listed()), c.names) << "filter " << c.nSelection;
    EXPECT_EQ(m_pFrame->GetFileKindFilter(), c.nSelection);
  }
  // A new recording under the photo filter is listed by the browser but not shown.
  Filter(2);
  txtest::WriteFile(m_folder / "Capture_20260101_1.wmv", "new");
  m_pFrame->AddNewCapturedFile(tx::FromUtf8((m_folder / "Capture_20260101_1.wmv").string()).c_str());
  EXPECT_EQ(Listed().size(), 2u);
  EXPECT_EQ(m_pFrame->GetFileBrowser()->GetItemCount(), 4);
}

// The filter stands where the room's caption would, reading as its caption; a click drops its
// kinds down and the one chosen filters the room.
TEST_F(FilesTest, AClickOnTheShownFilterChoosesTheKind) {
  OpenRoom();
  auto* pCombo = dynamic_cast<CComboBox*>(m_pFrame->GetDlgItem(IDC_COMBOBOX_FILE_KIND));
  ASSERT_NE(pCombo, nullptr);
  ASSERT_TRUE(pCombo->IsWindowVisible());
  CString strShown;
  pCombo->GetLBText(pCombo->GetCurSel(), strShown);
  EXPECT_EQ(strShown.str(), Text(255));
  UINT nChoice = 0;
  std::vector<std::vector<UINT>> menus;
  tx::SetDialogScript([&](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
    if (request.kind != tx::DialogKind::kMenu) return std::nullopt;
    menus.push_back(request.commands);
    return tx::DialogAnswer{static_cast<int>(nChoice), {}};
  });
  auto click = [&] {
    pCombo->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    pCombo->SendMessage(WM_LBUTTONUP, 0, 0);
  };
  nChoice = 2;  // videos
  click();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], (std::vector<UINT>{1, 2, 3})) << "all, videos, photos";
  EXPECT_EQ(m_pFrame->GetFileKindFilter(), 1);
  EXPECT_EQ(Listed(), std::vector<std::string>{"Capture_20260101.wmv"});
  nChoice = 0;  // dismissed
  click();
  EXPECT_EQ(m_pFrame->GetFileKindFilter(), 1);
  nChoice = 3;  // photos
  click();
  EXPECT_EQ(Sorted(Listed()), (std::set<std::string>{"Snapshot_20260101.jpg", "Snapshot_20260101_1.png"}));
  pCombo->EnableWindow(FALSE);
  click();
  EXPECT_EQ(menus.size(), 3u) << "a disabled filter drops nothing down";
  tx::SetDialogScript(nullptr);
}

TEST_F(FilesTest, DeleteAsksFirstAndMovesTheChosenFilesToTheTrash) {
  OpenRoom();
  // Nothing chosen: 262, or 267 while an emotion is highlighted.
  Select({});
  Command(IDC_BUTTON_DELETE_FILE);
  m_pFrame->SetHighlightedEmotion(0);
  Command(ID_DELETE_RECORDED_FILES);
  m_pFrame->SetHighlightedEmotion(-1);
  EXPECT_EQ(m_messages, (std::vector<std::u16string>{Text(262), Text(267)}));

  // Cancel keeps the file; OK sends it to the Trash and the room drops it.
  m_messages.clear();
  Select({"Snapshot_20260101.jpg"});
  m_nMessageAnswer = IDCANCEL;
  Command(IDC_BUTTON_DELETE_FILE);
  EXPECT_TRUE(fs::exists(m_folder / "Snapshot_20260101.jpg"));
  EXPECT_EQ(Listed().size(), 3u);
  m_nMessageAnswer = IDOK;
  Command(IDC_BUTTON_DELETE_FILE);
  EXPECT_EQ(m_messages, (std::vector<std::u16string>{Text(261), Text(261)}));
  EXPECT_FALSE(fs::exists(m_folder / "Snapshot_20260101.jpg"));
  EXPECT_EQ(txtest::ReadFile(Trash() / "files" / "Snapshot_20260101.jpg"), "Snapshot_20260101.jpg");
  EXPECT_EQ(Sorted(Listed()), (std::set<std::string>{"Capture_20260101.wmv", "Snapshot_20260101_1.png"}));

  // The Delete key does the same when the delete button can be used.
  CWnd* pButton = m_pFrame->GetDlgItem(IDC_BUTTON_DELETE_FILE);
  ASSERT_NE(pButton, nullptr);
  Select({"Capture_20260101.wmv"});
  EXPECT_TRUE(m_pFrame->OnShortcutKey(VK_DELETE, FALSE, FALSE));
  if (pButton->IsWindowVisible() && pButton->IsWindowEnabled()) {
    EXPECT_EQ(Listed(), std::vector<std::string>{"Snapshot_20260101_1.png"});
    EXPECT_FALSE(fs::exists(m_folder / "Capture_20260101.wmv"));
  } else {
    ADD_FAILURE() << "the delete button cannot be used";
  }
  EXPECT_TRUE(fs::exists(m_folder / "notes.txt")) << "nothing else is touched";
}

TEST_F(FilesTest, MailKeepsToTwentyMegabytesAndPrintTakesOnePhoto) {
  OpenRoom();
  m_messages.clear();
  // The room selects one file at a time; the total is cut to whole megabytes: 20.9 MB goes,
  // 21.5 MB does not.
  const ULONGLONG kMB = 1048576;
  fs::resize_file(m_folder / "Capture_20260101.wmv", 20 * kMB + 9 * kMB / 10);
  fs::resize_file(m_folder / "Snapshot_20260101.jpg", 21 * kMB + kMB / 2);
  const struct {
    std::initializer_list<const char*> chosen;
    UINT nMessage;  // 0: mailed
  } mails[] = {{{"Capture_20260101.wmv"}, 0}, {{"Snapshot_20260101.jpg"}, 791}, {{}, 262}};
  for (const auto& c : mails) {
    m_messages.clear();
    fs::remove(txtest::SandboxDir() / "fake.log");
    Select(c.chosen);
    Command(IDC_BUTTON_MAIL);
    if (c.nMessage == 0) {
      EXPECT_TRUE(m_messages.empty());
      // The fake mail program writes its line in pieces: wait for the whole of it.
      ASSERT_TRUE(WaitFor([] {
        const std::string text = fs::exists(txtest::SandboxDir() / "fake.log") ? txtest::FakeLog() : "";
        return text.find("mail:--attach") != std::string::npos && text.find(".wmv") != std::string::npos;
      })) << txtest::FakeLog();
      const std::string log = txtest::FakeLog();
      EXPECT_NE(log.find("mail:--attach"), std::string::npos) << log;
      EXPECT_NE(log.find(".wmv"), std::string::npos) << "a copy of the recording: " << log;
    } else {
      CString strText;
      strText.Format(CString(Text(c.nMessage).c_str()), 20);
      EXPECT_EQ(m_messages, std::vector<std::u16string>{strText.str()});
      EXPECT_FALSE(fs::exists(txtest::SandboxDir() / "fake.log")) << "nothing was mailed";
    }
  }

  const struct {
    std::initializer_list<const char*> chosen;
    UINT nMessage;  // 0: printed
  } prints[] = {{{}, 262}, {{"Capture_20260101.wmv"}, 1211}, {{"Snapshot_20260101_1.png"}, 0}};
  for (const auto& c : prints) {
    m_messages.clear();
    fs::remove(txtest::SandboxDir() / "fake.log");
    Select(c.chosen);
    Command(IDC_BUTTON_PRINT);
    if (c.nMessage == 0) {
      EXPECT_TRUE(m_messages.empty());
      const std::string printed = "lp:" + (m_folder / "Snapshot_20260101_1.png").string();
      EXPECT_TRUE(WaitFor([&] {
        return fs::exists(txtest::SandboxDir() / "fake.log") &&
               txtest::FakeLog().find(printed) != std::string::npos;
      })) << txtest::FakeLog();
    } else {
      EXPECT_EQ(m_messages, std::vector<std::u16string>{Text(c.nMessage)}) << c.nMessage;
    }
  }
}

TEST_F(FilesTest, AFileDeletedOutsideLeavesTheRoomWhenItIsDeletedOrOpened) {
  OpenRoom();
  // Deleted: asked, then told; the gone file leaves the room.
  fs::remove(m_folder / "Snapshot_20260101.jpg");
  Select({"Snapshot_20260101.jpg"});
  Command(IDC_BUTTON_DELETE_FILE);
  EXPECT_EQ(m_messages, (std::vector<std::u16string>{Text(261), Text(kFileGone)}));
  EXPECT_EQ(Sorted(Listed()), (std::set<std::string>{"Capture_20260101.wmv", "Snapshot_20260101_1.png"}));

  // Opened: told, and no playback dialog shows a file that is not there.
  m_messages.clear();
  fs::remove(m_folder / "Capture_20260101.wmv");
  const std::vector<std::string> listed = Listed();
  const auto row = std::find(listed.begin(), listed.end(), "Capture_20260101.wmv") - listed.begin();
  EXPECT_FALSE(ClickThumbnail(m_pFrame, static_cast<int>(row)));
  EXPECT_EQ(m_messages, std::vector<std::u16string>{Text(kFileGone)});
  EXPECT_EQ(Listed(), std::vector<std::string>{"Snapshot_20260101_1.png"});
  EXPECT_EQ(m_pFrame->GetFileBrowser()->GetItemCount(), 1);
}

TEST_F(FilesTest, AfterPlaybackTheCaptureButtonsStayOffWithoutACamera) {
  OpenRoom();
  ASSERT_FALSE(m_pFrame->GetStandAloneMode() && m_pFrame->GetStandAloneMode()->HasCurrentDevice());
  const std::vector<UINT> before = EnabledCaptureButtons(m_pFrame);
  EXPECT_EQ(std::count(before.begin(), before.end(), IDC_BUTTON_SNAPSHOT), 0) << "no camera, no snapshot";
  EXPECT_TRUE(ClickThumbnail(m_pFrame, 0));
  EXPECT_EQ(EnabledCaptureButtons(m_pFrame), before);
}

class FilesCameraTest : public txtest::CameraFrameTest {};

TEST_F(FilesCameraTest, AfterPlaybackTheCaptureButtonsComeBackWithACamera) {
  txtest::WriteFile(m_folder / "Snapshot_20260101.jpg", "x");
  SetLoadAfterLaunch(TRUE);
  ASSERT_TRUE(OpenWithCamera());
  ASSERT_TRUE(WaitFor([this] { return ListedFiles().size() == 1 && !m_pFrame->IsListBusy(2); }));
  const std::vector<UINT> before = EnabledCaptureButtons(m_pFrame);
  EXPECT_TRUE(ClickThumbnail(m_pFrame, 0));
  EXPECT_EQ(EnabledCaptureButtons(m_pFrame), before);
  EXPECT_TRUE(SnapshotEnabled());
}

}  // namespace
