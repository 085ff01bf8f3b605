// The settings sheet and its pages over a fake engine and the default skin: the control states
// it opens in, OK and Cancel, the capture page's folder checks and device switch, the enhance
// page's restore, the burst count's bounds and the forwarders the main frame reads.
#include "Program/CSettingSheetDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Program/CVideoEffect.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/StartWithDesktop.h"
#include "Program/Resource.h"
#include "Program/Setting/CSettingPageAbout.h"
#include "Program/Setting/CSettingPageCapture.h"
#include "Program/Setting/CSettingPageEnhance.h"
#include "Program/Setting/CSettingPageSnapshot.h"
#include "Program/Setting/Functions/CEnhanceSettingHandler.h"
#include "Program/Setting/Functions/CStandAloneCaptureHandler.h"
#include "Program/Setting/Functions/SettingMessage.h"
#include "Program/Setting/SettingPageLayout.h"
#include "outside/CtrlFactory/CGButton.h"
#include "outside/CtrlFactory/CGComboBox.h"
#include "outside/CtrlFactory/CGSelectSlider.h"
#include "outside/CtrlFactory/CGStatic.h"
#include "platform/registry/registry.h"
#include "platform/user/testing.h"
#include "tests/Program/Channel/ChannelOwner.h"
#include "tests/Program/Channel/FakeFilterChannels.h"
#include "tests/Program/Component/DefaultSkinWindows.h"
#include "tests/Program/MainFrameCommands/ProgramFolder.h"
#include "tests/Program/Setting/Functions/EngineFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

using settingstest::kYUY2;

namespace {

// MAKELONG puts nLow in the low word and nHigh in the high word, which suits both messages sent
// here: WM_COMMAND carries control id and notification, WM_HSCROLL carries scroll code and
// position. TxWParam(SB_ENDSCROLL, 40) thus reads as the end of a drag at 40. Each half keeps 16
// bits.
WPARAM TxWParam(UINT nLow, UINT nHigh) { return static_cast<WPARAM>(MAKELONG(nLow, nHigh)); }

// Takes the registry getter itself and calls it afresh, so an expectation compares what is stored
// at that moment and not what a page or the sheet remembers. A getter that writes nothing leaves
// the text empty.
CString Registry(void (*get)(CString*)) {
  CString strValue;
  get(&strValue);
  return strValue;
}

// The sheet object and its window have separate lives here. Sheet() makes the object once, Open()
// gives it a window, and DestroyWindow takes only the window, so a test can open the same sheet
// again. Resetting m_pSheet makes the next call build a new one that reads the device list anew.
class SettingSheetTest : public settingstest::EngineTest {
 protected:
  // The base comes first, because the engine it prepares is filled in here. The capture folder is
  // created and stored before there is a sheet, so the capture page opens on a folder that exists
  // and the folder tests know which text must come back.
  void SetUp() override {
    settingstest::EngineTest::SetUp();
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    m_engine.videoCaps = {{320, 240, kYUY2}, {640, 480, kYUY2}};
    m_engine.microphones = {u"Built-in Mic"};
    m_folder = txtest::MakeDir("captures");
    SetVideoWorkFolder(tx::FromUtf8(m_folder.string()).c_str());
    m_layouts = std::make_unique<txtest::FrameLayouts>();
  }
  // The sheet holds the frame out of m_layouts and was given the engine's wrapper, so it goes
  // first, then the layouts, then what the base owns.
  void TearDown() override {
    m_pSheet.reset();
    m_layouts.reset();
    settingstest::EngineTest::TearDown();
  }

  // The sheet as the main frame holds it, its device list read from the engine.
  CSettingSheetDlg& Sheet() {
    // Made on first use, so a test can still change m_engine's cameras and sizes or the registry
    // before the device list is read. Changes to the cameras after that need a new sheet.
    if (!m_pSheet) {
      m_pSheet = std::make_unique<CSettingSheetDlg>(m_layouts->frame.get(), nullptr, 0);
      m_pSheet->RefreshDeviceList(Wrapper(), FALSE, FALSE);
      // Messages the pages would show are collected as text and answered with OK, so no box waits
      // for a user. The vector keeps growing over the life of the test, and loops that count
      // messages clear it first.
      SetSettingMessageHandler([this](const CString& strText, UINT) {
        m_messages.push_back(strText);
        return IDOK;
      });
    }
    return *m_pSheet;
  }
  // The sheet's window, shown as DoModal shows it.
  CSettingSheetDlg& Open() {
    // A modeless window in place of DoModal, so the test keeps control while the sheet is open.
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a reference.
    EXPECT_TRUE(Sheet().Create(CSettingSheetDlg::kTemplateId, nullptr));
    Sheet().ShowWindow(SW_SHOW);
    // Lets the messages queued by creating and showing the window run, so control states are read
    // after the pages have settled.
    tx::RunUntilIdle();
    return Sheet();
  }
  // Sends the click's command straight to the parent, and returns when it has been handled. The
  // control itself sees no mouse input, so a check box does not change its tick: callers set it
  // with SetCheck first and then press.
  void Press(CWnd& wnd, UINT nId) {
    wnd.SendMessage(WM_COMMAND, TxWParam(nId, BN_CLICKED), reinterpret_cast<LPARAM>(wnd.GetDlgItem(nId)->GetSafeHwnd()));
  }
  // A control that does not exist counts as disabled.
  BOOL IsEnabled(CWnd& wnd, UINT nId) {
    CWnd* pItem = wnd.GetDlgItem(nId);
    return pItem && pItem->IsWindowEnabled();
  }
  // A control that does not exist gives an empty text, the same as one without a caption.
  CString Text(CWnd& wnd, UINT nId) {
    CString strText;
    if (CWnd* pItem = wnd.GetDlgItem(nId)) pItem->GetWindowText(strText);
    return strText;
  }

  std::filesystem::path m_folder;
  std::unique_ptr<txtest::FrameLayouts> m_layouts;
  std::unique_ptr<CSettingSheetDlg> m_pSheet;
  std::vector<CString> m_messages;
};

TEST_F(SettingSheetTest, WithoutACameraTheEnhancePageIsOffAndTheOthersWork) {
  // The engine must lose its cameras before Open(), since the first call of Sheet() inside it
  // reads the device list.
  m_engine.cameras.clear();
  m_engine.nSelected = -1;
  CSettingSheetDlg& sheet = Open();
  EXPECT_FALSE(sheet.HasCaptureDevice());
  EXPECT_FALSE(IsEnabled(sheet, IDC_SETTING_TAB_ENHANCE));
  for (UINT nId : {IDC_SETTING_TAB_CAPTURE, IDC_SETTING_TAB_SNAPSHOT, IDC_SETTING_TAB_ABOUT, IDC_BUTTON_OK_SETTINGDLG}) {
    EXPECT_TRUE(IsEnabled(sheet, nId)) << nId;
  }
  UINT nWidth = 0;
  UINT nHeight = 0;
  sheet.GetCurrentSize(&nWidth, &nHeight);
  // Both sides are packed into one number, 320 * 1000 + 240 = 320240, so one comparison checks
  // width and height. It is the size the sheet reports when no camera gives one.
  EXPECT_EQ(nWidth * 1000 + nHeight, 320u * 1000 + 240u);
  sheet.DestroyWindow();
}

TEST_F(SettingSheetTest, ControlsDisabledWhileClosedStayDisabledWhenItOpens) {
  // There is no window yet, so this can only be remembered in the sheet object. Open() then has to
  // apply it to the controls it creates.
  Sheet().DisableAllControls();
  EXPECT_EQ(Sheet().GetControlState(), CSettingSheetDlg::kAllDisabled);
  CSettingSheetDlg& sheet = Open();
  for (UINT nId : {IDC_BUTTON_OK_SETTINGDLG, IDC_BUTTON_CANCEL_SETTINGDLG, IDC_SETTING_TAB_CAPTURE,
                   IDC_SETTING_TAB_ABOUT}) {
    EXPECT_FALSE(IsEnabled(sheet, nId)) << nId;
  }
  EXPECT_FALSE(sheet.GetCapturePage()->IsWindowEnabled());
  sheet.DestroyWindow();

  // The window is gone again but the object is the same, so the reference taken above stays valid
  // and the second Open() must come up with the remembered state turned round.
  Sheet().EnableAllControls();
  Open();
  EXPECT_TRUE(IsEnabled(sheet, IDC_BUTTON_OK_SETTINGDLG));
  EXPECT_TRUE(sheet.GetCapturePage()->IsWindowEnabled());
  sheet.DestroyWindow();
}

TEST_F(SettingSheetTest, EnterAndEscapeInAPageLeaveTheSheetOpen) {
  CSettingSheetDlg& sheet = Open();
  for (UINT nKey : {VK_RETURN, VK_ESCAPE}) {
    // In a dialog, Enter and Escape arrive as the commands IDOK and IDCANCEL, whose default
    // handling would end the dialog. The sheet's own buttons have other ids, so these two must do
    // nothing, whether they reach the page or the sheet.
    sheet.GetCapturePage()->SendMessage(WM_COMMAND, nKey == VK_RETURN ? IDOK : IDCANCEL, 0);
    sheet.SendMessage(WM_COMMAND, nKey == VK_RETURN ? IDOK : IDCANCEL, 0);
    EXPECT_TRUE(sheet.IsWindowVisible()) << nKey;
  }
  Press(sheet, IDC_BUTTON_CANCEL_SETTINGDLG);
  EXPECT_FALSE(sheet.IsWindowVisible());
  sheet.DestroyWindow();
}

// Another camera chosen on the capture page runs at once, its sizes in the list and the enhance
// page acting on it; OK keeps it and tells the frame, Cancel runs the saved one again. A camera
// that cannot run leaves the switch to OK, the size list and the enhance tab off until then.
TEST_F(SettingSheetTest, AnotherCameraChosenRunsAtOnceAndCancelRunsTheSavedOneAgain) {
  struct Case {
    const char* szName;
    bool bSecondRuns;
    UINT nClose;
  };
  const Case cases[] = {{"kept by OK", true, IDC_BUTTON_OK_SETTINGDLG},
                        {"given up by Cancel", true, IDC_BUTTON_CANCEL_SETTINGDLG},
                        {"a camera that cannot run", false, IDC_BUTTON_OK_SETTINGDLG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Decides whether the second camera can run. The lines after it put back everything a former
    // case may have changed: the selected camera, its brightness and the two saved settings.
    m_engine.cameras[1].bPreviews = c.bSecondRuns;
    m_engine.nSelected = 0;
    m_engine.procAmp[0] = 128;
    SetCaptureDevice(u"First Camera");
    SetDeviceResolution(u"640 x 480");
    // The sheet goes before the wrapper it was given. Both are made again by Open(), so every case
    // starts with a device list read from the reset engine.
    m_pSheet.reset();
    m_pWrapper.reset();
    CSettingSheetDlg& sheet = Open();
    CSettingPageCapture& page = *sheet.GetCapturePage();
    auto* pCombo = dynamic_cast<CGComboBox*>(page.GetDlgItem(IDC_COMBO_CAPTURE_DEVICE));
    ASSERT_NE(pCombo, nullptr);
    EXPECT_TRUE(pCombo->IsWindowVisible()) << "the camera is chosen on the page";
    ASSERT_EQ(pCombo->GetCount(), 2);
    // A brightness changed on the first camera goes back on it when the second one runs.
    ASSERT_TRUE(sheet.SetActivePage(1));
    // Pages go by index: 0 capture, 1 enhance, 2 snapshot, 3 about. The enhance page is made
    // active before its slider is used, and the capture page is brought back for the camera
    // choice.
    CGSelectSlider* pSlider = sheet.GetEnhancePage()->GetBrightnessSlider();
    ASSERT_NE(pSlider, nullptr);
    pSlider->SetIndexThumbPos(40);
    // The end of the scroll is what applies the value: the engine goes from 128 to 40 here, which
    // gives the camera switch below something to undo.
    sheet.GetEnhancePage()->SendMessage(WM_HSCROLL, TxWParam(SB_ENDSCROLL, 40),
                                        reinterpret_cast<LPARAM>(pSlider->GetSafeHwnd()));
    ASSERT_EQ(m_engine.procAmp[0], 40);
    ASSERT_TRUE(sheet.SetActivePage(0));

    // The engine's count runs on over the cases, so the start of a preview is seen as a rise from
    // here and not as a fixed number.
    const int nStarts = m_engine.Count("StartSeamlessPreview");
    pCombo->SetCurSel(1);
    // SetCurSel changes the selection without telling the parent, so the notification a user's
    // choice would cause is sent by hand.
    page.SendMessage(WM_COMMAND, TxWParam(IDC_COMBO_CAPTURE_DEVICE, 1), reinterpret_cast<LPARAM>(pCombo->GetSafeHwnd()));
    EXPECT_EQ(m_engine.procAmp[0], 128);
    // For the camera that cannot run, the engine stays on camera 0, yet the count of preview
    // starts must rise as well, so a preview is started in that case too.
    EXPECT_EQ(m_engine.nSelected, c.bSecondRuns ? 1 : 0) << "the camera that runs";
    EXPECT_GT(m_engine.Count("StartSeamlessPreview"), nStarts) << "no preview runs";
    EXPECT_EQ(IsEnabled(sheet, IDC_SETTING_TAB_ENHANCE), c.bSecondRuns);
    EXPECT_EQ(IsEnabled(page, IDC_COMBO_VIDEO_SIZE), c.bSecondRuns);
    EXPECT_EQ(Registry(GetCaptureDevice), CString(u"First Camera")) << "nothing is saved before OK";

    Press(sheet, c.nClose);
    EXPECT_FALSE(sheet.IsWindowVisible());
    // Holds for both cases closed by OK, also for the camera that could not run: the choice is
    // saved and handed to the frame as index 1, though the engine may still be on camera 0.
    if (c.nClose == IDC_BUTTON_OK_SETTINGDLG) {
      // The frame is told to switch, and restarts the chosen camera itself.
      EXPECT_TRUE(sheet.IsDeviceIndexValid());
      EXPECT_EQ(sheet.GetDeviceIndex(), 1);
      EXPECT_EQ(Registry(GetCaptureDevice), CString(u"Second Camera"));
      EXPECT_EQ(m_engine.nVideoCap, -1) << "the old camera's format is let go";
    } else {
      // Cancel leaves the frame nothing to do: no device index and no pending format. The sheet
      // itself has put the first camera back, and the saved name and size are as they were before.
      EXPECT_FALSE(sheet.IsDeviceIndexValid());
      EXPECT_FALSE(sheet.IsFormatChangePending());
      EXPECT_EQ(m_engine.nSelected, 0);
      EXPECT_EQ(m_engine.nState, 1) << "the first camera runs again";
      EXPECT_EQ(Registry(GetCaptureDevice), CString(u"First Camera"));
      EXPECT_EQ(Registry(GetDeviceResolution), CString(u"640 x 480"));
    }
    sheet.DestroyWindow();
  }
}

TEST_F(SettingSheetTest, ASizeChosenForTheSameCameraIsAFormatChange) {
  // Sizes that either stand-alone window keeps.
  m_engine.videoCaps = {{640, 360, kYUY2}, {640, 480, kYUY2}};
  SetCaptureDevice(u"First Camera");
  SetDeviceResolution(u"640 x 360");
  // Format 0 is the saved 640 x 360, so the list opens on its first entry and the choice of the
  // second one is a real change.
  m_engine.nVideoCap = 0;
  CSettingSheetDlg& sheet = Open();
  auto* pSizes = dynamic_cast<CGComboBox*>(sheet.GetCapturePage()->GetDlgItem(IDC_COMBO_VIDEO_SIZE));
  ASSERT_NE(pSizes, nullptr);
  ASSERT_EQ(pSizes->GetCount(), 2);
  EXPECT_EQ(pSizes->GetCurSel(), 0);
  // No notification is sent this time: the page reads the selected size when OK is pressed.
  pSizes->SetCurSel(1);
  Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  // With the camera unchanged, OK reports a format change and no device index, so the two outcomes
  // stay apart. The format is already set on the engine, as index 1 of videoCaps.
  EXPECT_TRUE(sheet.IsFormatChangePending());
  EXPECT_FALSE(sheet.IsDeviceIndexValid());
  EXPECT_EQ(m_engine.nVideoCap, 1);
  EXPECT_EQ(Registry(GetDeviceResolution), CString(u"640 x 480"));
  UINT nWidth = 0;
  UINT nHeight = 0;
  sheet.GetCurrentSize(&nWidth, &nHeight);
  EXPECT_EQ(nWidth, 640u);
  // 640 x 480 is twice 320 x 240 in both directions, hence 2.0.
  EXPECT_FLOAT_EQ(sheet.GetPreviewScale(), 2.0f);
  EXPECT_TRUE(sheet.IsLargerThanQVGA());
  sheet.DestroyWindow();
}

TEST_F(SettingSheetTest, AFolderThatCannotTakeTheCapturesKeepsTheSheetOpen) {
  const std::filesystem::path file = txtest::SandboxDir() / "plain.txt";
  txtest::WriteFile(file, "x");
  const std::filesystem::path chosen = txtest::MakeDir("chosen");
  struct Case {
    std::string folder;
    // The id of the string the page is expected to show. A missing folder and a plain file give
    // the same text, while a folder that is there but takes no new files, such as /proc, gives
    // another.
    UINT nMessage;  // 0: accepted
  };
  // The accepted folder must stay last: it replaces the stored folder, and the cases before it
  // expect m_folder to come back.
  const Case cases[] = {{(txtest::SandboxDir() / "missing").string(), 266},
                        {file.string(), 266},
                        {"/proc", 265},
                        {chosen.string() + "//", 0}};
  for (const Case& c : cases) {
    // One sheet and one handler serve all cases, so the messages of the case before have to go for
    // the count of one to hold.
    m_messages.clear();
    CSettingSheetDlg& sheet = Open();
    CWnd* pEdit = sheet.GetCapturePage()->GetDlgItem(IDC_EDIT_CAPTURE_FOLDER);
    ASSERT_NE(pEdit, nullptr);
    pEdit->SetWindowText(tx::FromUtf8(c.folder).c_str());
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
    if (c.nMessage) {
      EXPECT_TRUE(sheet.IsWindowVisible()) << c.folder;
      ASSERT_EQ(m_messages.size(), 1u) << c.folder;
      CString strFormat;
      strFormat.LoadString(c.nMessage);
      CString strWant;
      // The resource text is a format with a place for the folder. It is filled with the folder as
      // typed, so the message must name the refused text and not the stored one.
      strWant.Format(strFormat, tx::FromUtf8(c.folder).c_str());
      EXPECT_EQ(m_messages[0], strWant);
      EXPECT_EQ(Text(*sheet.GetCapturePage(), IDC_EDIT_CAPTURE_FOLDER), CString(tx::FromUtf8(m_folder.string()).c_str()))
          << "the stored folder comes back";
      EXPECT_EQ(Registry(GetVideoWorkFolder), CString(tx::FromUtf8(m_folder.string()).c_str()));
    } else {
      EXPECT_FALSE(sheet.IsWindowVisible()) << c.folder;
      EXPECT_TRUE(m_messages.empty());
      // The folder was typed with two slashes at its end and is stored without them, so the text
      // is normalised before it is saved.
      EXPECT_EQ(Registry(GetVideoWorkFolder), CString(tx::FromUtf8(chosen.string()).c_str()));
    }
    sheet.DestroyWindow();
  }
}

TEST_F(SettingSheetTest, FolderTextsAreNormalised) {
  struct Case {
    const char16_t* szIn;
    const char16_t* szWant;
  };
  const Case cases[] = {{u"/home/u/Webcam/", u"/home/u/Webcam"},
                        {u"/home//u///Webcam", u"/home/u/Webcam"},
                        {u"\\home\\u\\\\Webcam\\", u"/home/u/Webcam"},
                        {u"/", u"/"},
                        {u"", u""}};
  for (const Case& c : cases) {
    EXPECT_EQ(CSettingPageCapture::NormaliseFolderText(c.szIn), CString(c.szWant)) << tx::ToUtf8(c.szIn);
  }
}

TEST_F(SettingSheetTest, TheBurstCountMovesBetweenTwoAndTenAndIsWrittenOnlyByOK) {
  struct Case {
    DWORD dwStored;
    UINT nButton;
    DWORD dwWant;
  };
  // A stored count outside the range is shown as it is and not pulled into it: 15 stays 15 on add
  // and steps to 14 on subtract, 1 stays 1 on subtract and steps to 2 on add. Add at 10 does
  // nothing.
  const Case cases[] = {{15, IDC_SETTING_BUTTON_SNAPSHOP_ADD_BURST_NUMBER, 15},
                        {15, IDC_SETTING_BUTTON_SNAPSHOP_SUB_BURST_NUMBER, 14},
                        {1, IDC_SETTING_BUTTON_SNAPSHOP_SUB_BURST_NUMBER, 1},
                        {1, IDC_SETTING_BUTTON_SNAPSHOP_ADD_BURST_NUMBER, 2},
                        {10, IDC_SETTING_BUTTON_SNAPSHOP_ADD_BURST_NUMBER, 10}};
  for (const Case& c : cases) {
    // The sheet is kept over the cases, so the page has to read the count again each time it is
    // opened for the text below to match.
    SetBurstCount(c.dwStored);
    CSettingSheetDlg& sheet = Open();
    ASSERT_TRUE(sheet.SetActivePage(2));
    CSettingPageSnapshot& page = *sheet.GetSnapshotPage();
    EXPECT_EQ(Text(page, IDS_SETTING_STATIC_SNAPSHOT_PICS), CString(std::to_string(c.dwStored).c_str()));
    Press(page, c.nButton);
    EXPECT_EQ(Text(page, IDS_SETTING_STATIC_SNAPSHOT_PICS), CString(std::to_string(c.dwWant).c_str()));
    // The button has changed only the text on the page; the sheet's getter still gives the stored
    // count.
    EXPECT_EQ(sheet.GetBurstCount(), c.dwStored) << "nothing is written before OK";
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
    EXPECT_EQ(sheet.GetBurstCount(), c.dwWant);
    sheet.DestroyWindow();
  }

  // The page never shown: OK writes nothing.
  SetBurstCount(15);
  // A new sheet is needed, because the snapshot page of the old one has been active. With 15
  // stored, a write of a count forced into the range would show.
  m_pSheet.reset();
  CSettingSheetDlg& sheet = Open();
  Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  EXPECT_EQ(sheet.GetBurstCount(), 15u);
  sheet.DestroyWindow();
}

TEST_F(SettingSheetTest, TheShutterSettingGivesTheBurstInterval) {
  // Settings 0, 1 and 2 stand for 500, 1000 and 2000 ms, and an unknown one such as 7 falls back
  // to 500. The 7 comes last on purpose: it is still stored when the sheet opens below.
  const std::pair<DWORD, int> cases[] = {{0, 500}, {1, 1000}, {2, 2000}, {7, 500}};
  for (auto [dwSpeed, nWant] : cases) {
    SetShutterSpeed(dwSpeed);
    // The sheet has no window here; the interval follows the stored setting at each call.
    EXPECT_EQ(Sheet().GetBurstIntervalMs(), nWant) << dwSpeed;
  }
  // A value outside the list shows the interval it means, and OK leaves a value of the list.
  CSettingSheetDlg& sheet = Open();
  ASSERT_TRUE(sheet.SetActivePage(2));
  auto* pCombo = dynamic_cast<CGComboBox*>(sheet.GetSnapshotPage()->GetDlgItem(IDC_COMBO_SHUTTER_SPEED));
  // The page has one shutter list for each layout and shows one of them. If the first is missing
  // or hidden, the other is the one in use.
  if (!pCombo || !pCombo->IsWindowVisible()) {
    pCombo = dynamic_cast<CGComboBox*>(sheet.GetSnapshotPage()->GetDlgItem(IDC_COMBO_SHUTTER_SPEED_LARGE));
  }
  ASSERT_NE(pCombo, nullptr);
  CString strShown;
  pCombo->GetLBText(pCombo->GetCurSel(), strShown);
  CString strHalf;
  // The text for half a second, which is what the stored 7 amounts to.
  strHalf.LoadString(726);
  EXPECT_EQ(strShown, strHalf);
  Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  // Starts at the bad value, so a getter that finds nothing cannot pass for a corrected setting.
  // OK has to have stored 0, the list's own value for 500 ms.
  DWORD dwSpeed = 7;
  GetShutterSpeed(&dwSpeed);
  EXPECT_EQ(dwSpeed, 0u);
  sheet.DestroyWindow();
}

TEST_F(SettingSheetTest, CancelPutsBackTheBrightnessFromBeforeTheFirstChange) {
  // The brightness and the stored mirror setting are in place before the sheet opens, since they
  // are what Cancel must return to.
  m_engine.procAmp[0] = 100;
  SetRegSettingBool(TRUE, u"IsMirrorImage");
  CSettingSheetDlg& sheet = Open();
  ASSERT_TRUE(sheet.SetActivePage(1));
  CSettingPageEnhance& page = *sheet.GetEnhancePage();
  CGSelectSlider* pSlider = page.GetBrightnessSlider();
  ASSERT_NE(pSlider, nullptr);
  EXPECT_TRUE(pSlider->IsWindowEnabled());
  EXPECT_EQ(pSlider->GetIndexThumbPos(), 100);

  // Dragging alone changes nothing on the camera; the release applies it.
  for (int nPosition : {150, 200}) {
    // Two drags, 100 to 150 and then to 200, so that Cancel can be told apart from a single step
    // back: it must give 100, the value before the first change, and not 150.
    pSlider->SetIndexThumbPos(nPosition);
    page.SendMessage(WM_HSCROLL, TxWParam(SB_THUMBTRACK, nPosition), reinterpret_cast<LPARAM>(pSlider->GetSafeHwnd()));
    EXPECT_NE(m_engine.procAmp[0], nPosition);
    page.SendMessage(WM_HSCROLL, TxWParam(SB_ENDSCROLL, nPosition), reinterpret_cast<LPARAM>(pSlider->GetSafeHwnd()));
    EXPECT_EQ(m_engine.procAmp[0], nPosition);
  }
  // The mirror acts at once and is stored only by OK.
  m_engine.bFrameProcessorFlag1 = 1;
  auto* pMirror = dynamic_cast<CGButton*>(page.GetDlgItem(IDC_CHECKBOX_SETTING_MIRROR_IMAGE));
  ASSERT_NE(pMirror, nullptr);
  pMirror->SetCheck(BST_UNCHECKED);
  Press(page, IDC_CHECKBOX_SETTING_MIRROR_IMAGE);
  EXPECT_EQ(m_engine.bFrameProcessorFlag1, 0);

  Press(sheet, IDC_BUTTON_CANCEL_SETTINGDLG);
  EXPECT_EQ(m_engine.procAmp[0], 100);
  EXPECT_EQ(m_engine.bFrameProcessorFlag1, 1) << "the stored mirror setting comes back";
  // The variable and the default are both FALSE, so TRUE can only come from the stored setting,
  // which the press on the box must have left alone.
  BOOL bMirror = FALSE;
  GetRegSettingBool(&bMirror, u"IsMirrorImage", FALSE);
  EXPECT_TRUE(bMirror);
  sheet.DestroyWindow();
}

TEST_F(SettingSheetTest, OKKeepsTheBrightnessAndTheMirror) {
  CSettingSheetDlg& sheet = Open();
  ASSERT_TRUE(sheet.SetActivePage(1));
  CSettingPageEnhance& page = *sheet.GetEnhancePage();
  CGSelectSlider* pSlider = page.GetBrightnessSlider();
  ASSERT_NE(pSlider, nullptr);
  pSlider->SetIndexThumbPos(40);
  page.SendMessage(WM_HSCROLL, TxWParam(SB_ENDSCROLL, 40), reinterpret_cast<LPARAM>(pSlider->GetSafeHwnd()));
  auto* pMirror = dynamic_cast<CGButton*>(page.GetDlgItem(IDC_CHECKBOX_SETTING_MIRROR_IMAGE));
  ASSERT_NE(pMirror, nullptr);
  pMirror->SetCheck(BST_UNCHECKED);
  Press(page, IDC_CHECKBOX_SETTING_MIRROR_IMAGE);
  Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  EXPECT_EQ(m_engine.procAmp[0], 40);
  // Here the start value and the default are TRUE, so FALSE proves that OK wrote the setting.
  BOOL bMirror = TRUE;
  GetRegSettingBool(&bMirror, u"IsMirrorImage", TRUE);
  EXPECT_FALSE(bMirror);
  // OK makes the new brightness final: the handler forgets the position it kept for Cancel, so a
  // later Cancel has no old value to put back.
  EXPECT_FALSE(page.GetCurrentHandler()->HasRestorePosition(CEnhanceSettingHandler::kBrightness));
  sheet.DestroyWindow();
}

TEST_F(SettingSheetTest, TheCameraButtonSaysItOpensTheCamerasSettings) {
  CSettingSheetDlg& sheet = Open();
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_EQ(Text(*sheet.GetEnhancePage(), IDC_BUTTON_CAMERA_SETTING), CString(u"Camera settings..."));
  sheet.DestroyWindow();
}

// Check box 1521 shows whether the mirror starts with the desktop: the setting
// LaunchMirrorAtStartup and the desktop's entry that starts the mirror's tray launcher. The box
// writes the setting and, when the user changes it, the entry; a failure is told.
TEST_F(SettingSheetTest, TheMirrorStartupBoxShowsAndWritesTheSettingAndTheDesktopEntry) {
  // Neither TRUE nor FALSE, so a case can say that the setting is not in the registry at all.
  constexpr int kAbsent = -1;
  // The first three values set the scene: the stored setting, the desktop entry and the launcher
  // file. Then come the tick expected on opening, the tick the test sets before OK, and the entry
  // and message expected after it. The box comes up ticked only in the case where setting and
  // entry are both there.
  struct Case {
    const char* szName;
    int nStored;
    BOOL bEntry;
    BOOL bTrayLauncher;
    BOOL bWantShown;
    BOOL bTick;
    BOOL bWantEntry;
    BOOL bWantMessage;
  };
  // The first case runs on the sandbox's empty registry, as a first start does.
  const Case cases[] = {
      {"a first start, no entry yet", kAbsent, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE},
      {"ticked", FALSE, FALSE, TRUE, FALSE, TRUE, TRUE, FALSE},
      {"unticked", TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, FALSE},
      {"the setting without an entry, ticked", TRUE, FALSE, TRUE, FALSE, TRUE, TRUE, FALSE},
      {"the entry without the setting, left", FALSE, TRUE, TRUE, FALSE, FALSE, TRUE, FALSE},
      {"ticked without the tray launcher", FALSE, FALSE, FALSE, FALSE, TRUE, FALSE, TRUE},
  };
  const std::filesystem::path folder = txtest::ProgramFolderLikeTheBuild("program with mirror");
  // A file of the test's own, not a write through the link into the build's mirror program.
  std::filesystem::remove(folder / "TXVendaloMirror");
  txtest::WriteFile(folder / "TXVendaloMirror", "");
  setenv("TX_PROGRAM_DIR", folder.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // The file is made again for each case, because a case may have removed it.
    std::filesystem::remove(folder / "TXVendaloMirrorTray");
    txtest::WriteFile(folder / "TXVendaloMirrorTray", "");
    // The entry is brought to its starting state while the launcher file is still there; only then
    // is the file taken away for the case that wants it missing.
    ASSERT_EQ(SetMirrorStartWithDesktop(c.bEntry), S_OK);
    if (!c.bTrayLauncher) std::filesystem::remove(folder / "TXVendaloMirrorTray");
    // For the absent setting nothing is written. That works only for the first case, because OK
    // stores the setting and the later cases find it.
    if (c.nStored != kAbsent) SetRegSettingBool(c.nStored, u"LaunchMirrorAtStartup");
    m_messages.clear();
    CSettingSheetDlg& sheet = Open();
    auto* pCheck = dynamic_cast<CGButton*>(sheet.GetCapturePage()->GetDlgItem(IDC_SETTING_CHECKBOX_LAUNCH_MIRROR_AT_STARTUP));
    ASSERT_NE(pCheck, nullptr);
    EXPECT_TRUE(pCheck->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(pCheck->GetCheck() == BST_CHECKED, c.bWantShown);
    pCheck->SetCheck(c.bTick ? BST_CHECKED : BST_UNCHECKED);
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
    // The start value and the default are the opposite of what is wanted, so the check fails
    // unless OK wrote the setting. On a first start with the box left alone, FALSE must therefore
    // be stored too.
    BOOL bLaunch = !c.bTick;
    GetRegSettingBool(&bLaunch, u"LaunchMirrorAtStartup", !c.bTick);
    EXPECT_EQ(bLaunch, c.bTick);
    // An entry is touched only when the tick changes. In the case with an entry but no setting the
    // box opens unticked and stays so, and the entry remains. Without the launcher the setting is
    // written, but no entry appears and the failure message does.
    EXPECT_EQ(IsMirrorStartWithDesktop(), c.bWantEntry);
    ASSERT_EQ(m_messages.size(), c.bWantMessage ? 1u : 0u);
    if (c.bWantMessage) {
      CString strWant;
      strWant.LoadString(IDS_SETTING_MIRROR_STARTUP_FAILED);
      EXPECT_EQ(m_messages[0], strWant);
    }
    sheet.DestroyWindow();
    m_pSheet.reset();
  }
}

TEST_F(SettingSheetTest, TheAboutPageShowsTheBuiltVersion) {
  CSettingSheetDlg& sheet = Open();
  ASSERT_TRUE(sheet.SetActivePage(3));
  CString strCaption;
  strCaption.LoadString(IDS_UI_CAPTION);
  // The same id names the caption string and the control that shows it, so the expected text is
  // that string, a space and the version built in.
  EXPECT_EQ(Text(*sheet.GetAboutPage(), IDS_UI_CAPTION), strCaption + u" " + CString(tx::FromUtf8(TX_PRODUCT_VERSION)));
  sheet.DestroyWindow();
}

// The layout of the screen in a process of that screen (the high-resolution choice is made once a
// process): the controls drawn from a picture take the picture of the layout's size, the texts
// the brand fonts of their kind, and no text runs out of its control.
TEST(SettingSheetLayouts, EachLayoutTakesItsFacesAndFontsAndEveryTextFits) {
  for (const char* szScreen : {"1024x768", "1280x1024"}) {
    // The test run in the child carries DISABLED_ in this file, so a plain run leaves it out. The
    // child ends with exit code 0 when it had no failures, which is all the parent checks.
    const pid_t child =
        txtest::StartChild("SettingSheetTest", "CheckLayoutOfTheScreen", {{"TX_SCREEN_SIZE", szScreen}});
    EXPECT_EQ(txtest::WaitChild(child, 120000), 0) << szScreen;
  }
}

// The size list of the screen's layout, in a process of that screen: the large window raises a
// size below 640 x 480 to 640 x 480, so that layout does not offer one while the camera has 640 x 480.
TEST(SettingSheetSizes, TheLargeLayoutOffersNoSizeItsWindowWouldRaise) {
  for (const char* szScreen : {"1024x768", "1280x1024"}) {
    const pid_t child = txtest::StartChild("SettingSheetTest", "SizesOfTheScreen", {{"TX_SCREEN_SIZE", szScreen}});
    EXPECT_EQ(txtest::WaitChild(child, 120000), 0) << szScreen;
  }
}

TEST_F(SettingSheetTest, DISABLED_SizesOfTheScreen) {
  const bool bLarge = IsHighResolutionScreen();
  SCOPED_TRACE(bLarge ? "large layout" : "small layout");
  struct Case {
    // The formats as the camera gives them, in no order, and the list expected in each layout,
    // sorted by width and then by height. The large layout drops a size only when both sides are
    // below 640 x 480: 320 x 240 goes, while 320 x 480 and 640 x 360 stay.
    std::vector<kvtest::FakeCap> caps;
    std::vector<CString> small;
    std::vector<CString> large;
  };
  const Case cases[] = {
      {{{640, 480, kYUY2}, {320, 240, kYUY2}, {640, 360, kYUY2}, {160, 120, kYUY2}, {320, 480, kYUY2}},
       {u"160 x 120", u"320 x 240", u"320 x 480", u"640 x 360", u"640 x 480"},
       {u"320 x 480", u"640 x 360", u"640 x 480"}},
      // Without 640 x 480 the window keeps what the camera has.
      {{{320, 240, kYUY2}, {160, 120, kYUY2}}, {u"160 x 120", u"320 x 240"}, {u"160 x 120", u"320 x 240"}},
  };
  for (const Case& c : cases) {
    m_engine.videoCaps = c.caps;
    m_engine.nVideoCap = 0;
    // The sheet reads the formats when it is made, so each set of formats needs a new one.
    m_pSheet.reset();
    CSettingSheetDlg& sheet = Open();
    auto* pSizes = dynamic_cast<CGComboBox*>(sheet.GetCapturePage()->GetDlgItem(IDC_COMBO_VIDEO_SIZE));
    ASSERT_NE(pSizes, nullptr);
    std::vector<CString> offered;
    for (int i = 0; i < pSizes->GetCount(); ++i) {
      CString strItem;
      pSizes->GetLBText(i, strItem);
      offered.push_back(strItem);
    }
    EXPECT_EQ(offered, bLarge ? c.large : c.small) << c.caps.size() << " formats";
    // Whatever the list leaves out, one of its entries must be selected.
    EXPECT_GE(pSizes->GetCurSel(), 0);
    sheet.DestroyWindow();
  }
  // Ends the child here with the result as its exit code, which the parent test waits for. Nothing
  // after this line runs, so the window is destroyed before it.
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// The text of a visible control that does not fit where the control draws it, else empty.
std::string Overflow(CWnd* pControl) {
  CString strText;
  pControl->GetWindowText(strText);
  if (strText.IsEmpty() || !pControl->IsWindowVisible()) return {};
  CRect rcRoom;
  BOOL bWrapped = FALSE;
  if (auto* pButton = dynamic_cast<CGButton*>(pControl)) {
    // A button may draw its text in a part of its area only, so its own text rectangle is the
    // room; a static has its whole client area.
    pButton->GetTextRect(&rcRoom);
    bWrapped = pButton->IsMultiLine();
  } else if (auto* pStatic = dynamic_cast<CGStatic*>(pControl)) {
    pStatic->GetClientRect(&rcRoom);
    bWrapped = !pStatic->IsSingleLine();
  } else {
    return {};
  }
  HDC hDC = ::GetDC(nullptr);
  // The text is measured in the control's own font. The font that was selected before goes back
  // before the context is released.
  HGDIOBJ hOld = SelectObject(hDC, pControl->GetFont());
  // DT_CALCRECT draws nothing and enlarges the rectangle to the text. Wrapped text starts with the
  // width of the room and grows in height, so only a word too long for a line makes it wider; a
  // single line starts at 0 and gets its full width.
  CRect rcText(0, 0, bWrapped ? rcRoom.Width() : 0, 0);
  DrawTextW(hDC, strText, strText.GetLength(), &rcText,
            DT_CALCRECT | DT_NOPREFIX | (bWrapped ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(hDC, hOld);
  ::ReleaseDC(nullptr, hDC);
  if (rcText.Width() <= rcRoom.Width() && rcText.Height() <= rcRoom.Height()) return {};
  return tx::ToUtf8(strText.str()) + ": " + std::to_string(rcText.Width()) + " x " +
         std::to_string(rcText.Height()) + " in " + std::to_string(rcRoom.Width()) + " x " +
         std::to_string(rcRoom.Height());
}

TEST_F(SettingSheetTest, DISABLED_CheckLayoutOfTheScreen) {
  CSettingSheetDlg& sheet = Open();
  // The number picks the variant of a tag in LayoutKindTag, and the list controls that belong to
  // the layout.
  const int nKind = IsHighResolutionScreen() ? 1 : 0;
  SCOPED_TRACE(nKind == 1 ? "large layout" : "small layout");
  CWnd* pages[] = {sheet.GetCapturePage(), sheet.GetEnhancePage(), sheet.GetSnapshotPage(),
                   sheet.GetAboutPage()};
  // Marks a control that sits on the sheet itself; the other page numbers index the array above.
  constexpr int kSheet = -1;
  // The picture and the rectangle that gives its size, by their small tags.
  struct Face {
    int nPage;
    UINT nId;
    LPCWSTR szImage;
    LPCWSTR szRect;
  };
  // Several controls share a picture: the snapshot tab uses the one of the enhance tab, and OK and
  // Cancel have one face and one rectangle between them.
  const Face faces[] = {
      {kSheet, IDC_SETTING_TAB_CAPTURE, u"IDP_TAB_CAPTURE_SMALL", u"IDR_TAB_CAPTURE_SMALL"},
      {kSheet, IDC_SETTING_TAB_ENHANCE, u"IDP_TAB_ENHANCE_SMALL", u"IDR_TAB_ENHANCE_SMALL"},
      {kSheet, IDC_SETTING_TAB_SNAPSHOT, u"IDP_TAB_ENHANCE_SMALL", u"IDR_TAB_ENHANCE_SMALL"},
      {kSheet, IDC_SETTING_TAB_ABOUT, u"IDP_TAB_ABOUT_SMALL", u"IDR_TAB_ABOUT_SMALL"},
      {kSheet, IDC_BUTTON_OK_SETTINGDLG, u"IDP_BTN_BG_SMALL", u"IDR_BTN_OK_SMALL"},
      {kSheet, IDC_BUTTON_CANCEL_SETTINGDLG, u"IDP_BTN_BG_SMALL", u"IDR_BTN_OK_SMALL"},
      {0, IDC_CHECKBOX_COUNT_DOWN, u"IDP_COMMON_CHECKBOX_SMALL", u"IDR_CHECKBOX_COUNT_DOWN_SMALL"},
      {0, IDC_SETTING_CHECKBOX_RECORD10MINS, u"IDP_COMMON_CHECKBOX_SMALL", u"IDR_CHECKBOX_COUNT_DOWN_SMALL"},
      {0, IDC_CHECKBOX_SETTING_CAPTURE_WITH_AUDIO, u"IDP_COMMON_CHECKBOX_SMALL",
       u"IDR_CHECKBOX_COUNT_DOWN_SMALL"},
      {1, IDC_CHECKBOX_SETTING_MIRROR_IMAGE, u"IDP_COMMON_CHECKBOX_SMALL",
       u"IDR_CHECKBOX_MIRROR_IMAGE_SMALL"},
      {1, IDC_BUTTON_CAMERA_SETTING, u"IDP_BTN_CAMERA_SETTING_SMALL", u"IDR_BTN_CAMERA_SETTING_SMALL"},
      {2, IDC_SETTING_BUTTON_SNAPSHOP_SUB_BURST_NUMBER, u"IDP_BTN_SNAPSHOP_SUB_BURST_NUMBER_SMALL",
       u"IDR_BTN_SNAPSHOP_SUB_BURST_NUMBER_SMALL"},
      {2, IDC_SETTING_BUTTON_SNAPSHOP_ADD_BURST_NUMBER, u"IDP_BTN_SNAPSHOP_ADD_BURST_NUMBER_SMALL",
       u"IDR_BTN_SNAPSHOP_ADD_BURST_NUMBER_SMALL"},
      {2, IDS_SETTING_STATIC_SNAPSHOT_PICS, u"IDP_STATIC_SNAPSHOT_PICS_SMALL",
       u"IDR_STATIC_SNAPSHOT_PICS_SMALL"},
  };
  struct Font {
    int nPage;
    UINT nId;
    CFont* pFont;
  };
  // Lists that exist once for each layout are picked by nKind. The cast is needed since the choice
  // is made at run time and a braced list does not accept a narrowing from int to UINT.
  const Font fonts[] = {
      {kSheet, IDC_BUTTON_OK_SETTINGDLG, GetBrandFont1()},
      {kSheet, IDC_BUTTON_CANCEL_SETTINGDLG, GetBrandFont1()},
      {kSheet, IDC_SETTING_TAB_CAPTURE, GetBrandFont3()},
      {kSheet, IDC_SETTING_TAB_ABOUT, GetBrandFont3()},
      {kSheet, IDS_SETTING_CAPTION, GetBrandFont3()},
      {0, IDS_SETTING_STATIC_GENERAL, GetBrandFont2()},
      {0, IDS_STATIC_COUNT_DOWN, GetBrandFont2()},
      {0, IDS_SETTING_STATIC_CAPTURE_WITH_AUDIO, GetBrandFont2()},
      {0, static_cast<UINT>(nKind == 1 ? IDC_COMBO_CAPTURE_QUALITY_LARGE : IDC_COMBO_CAPTURE_QUALITY),
       GetBrandFont2()},
      {0, static_cast<UINT>(nKind == 1 ? IDC_COMBO_AUDIO_DEVICE_LARGE : IDC_COMBO_AUDIO_DEVICE),
       GetBrandFont1()},
      {1, IDS_SETTING_STATIC_CAMERA, GetBrandFont2()},
      {1, IDS_SETTING_MIRROR_IMAGE, GetBrandFont2()},
      {1, IDC_BUTTON_CAMERA_SETTING, GetBrandFont1()},
      {2, IDS_SETTING_STATIC_BUREST, GetBrandFont2()},
      {2, IDS_SETTING_STATIC_SNAPSHOT_PICS, GetBrandFont2()},
      {2, static_cast<UINT>(nKind == 1 ? IDC_COMBO_SHUTTER_SPEED_LARGE : IDC_COMBO_SHUTTER_SPEED),
       GetBrandFont2()},
      {3, IDS_UI_CAPTION, GetBrandFont2()},
      {3, IDS_ABOUT_PAGE_NOTICE, GetBrandFont2()},
  };
  // If these two were one font, the comparisons below could not tell which of them a control was
  // given.
  ASSERT_NE(GetBrandFont1(), GetBrandFont2());
  for (int nPage = 0; nPage < 4; ++nPage) {
    ASSERT_TRUE(sheet.SetActivePage(nPage));
    tx::RunUntilIdle();
    auto windowOf = [&](int nOn) { return nOn == kSheet ? static_cast<CWnd*>(&sheet) : pages[nOn]; };
    // The sheet and each page have a layout manager of their own, so the tags of a control are
    // looked up in the one of the window it sits on.
    auto layoutOf = [&](int nOn) {
      return nOn == kSheet ? sheet.m_pUILayoutMgr : static_cast<CGBaseDialog*>(pages[nOn])->m_pUILayoutMgr;
    };
    for (const Face& face : faces) {
      // Controls of the page in turn are checked while it is active; those of the sheet are
      // checked once, together with page 0.
      if (face.nPage != nPage && (face.nPage != kSheet || nPage != 0)) continue;
      SCOPED_TRACE(tx::ToUtf8(face.szImage));
      CWnd* pControl = windowOf(face.nPage)->GetDlgItem(static_cast<int>(face.nId));
      ASSERT_NE(pControl, nullptr);
      HBITMAP hImage = nullptr;
      ASSERT_TRUE(layoutOf(face.nPage)->LoadImageTag(LayoutKindTag(face.szImage, nKind), hImage));
      const CRect rcSize = layoutOf(face.nPage)->GetRectTag(LayoutKindTag(face.szRect, nKind));
      // A button's picture holds its states side by side, so the width of one face is the bitmap's
      // width divided by the cells: 320 pixels in 4 cells give faces of 80. A static has a single
      // cell.
      int nCells = 1;
      HBITMAP hShown = nullptr;
      if (auto* pButton = dynamic_cast<CGButton*>(pControl)) {
        nCells = pButton->GetCells();
        hShown = pButton->GetFace();
      } else {
        hShown = dynamic_cast<CGStatic*>(pControl)->GetImage();
      }
      BITMAP image = {};
      BITMAP shown = {};
      GetObjectW(hImage, sizeof image, &image);
      ASSERT_TRUE(hShown && GetObjectW(hShown, sizeof shown, &shown));
      // Two bitmaps are held against the same rectangle: the one the control really shows and,
      // below, the one the skin gives for the tag. The first alone would not tell a picture that
      // was scaled to fit from one drawn at that size.
      EXPECT_EQ(CSize(shown.bmWidth / nCells, shown.bmHeight), rcSize.Size())
          << "the face fits its rectangle";
      EXPECT_EQ(CSize(image.bmWidth / nCells, image.bmHeight), rcSize.Size())
          << "the skin draws the face of the layout at the layout's size";
    }
    for (const Font& font : fonts) {
      if (font.nPage != nPage && (font.nPage != kSheet || nPage != 0)) continue;
      CWnd* pControl = windowOf(font.nPage)->GetDlgItem(static_cast<int>(font.nId));
      ASSERT_NE(pControl, nullptr) << font.nId;
      EXPECT_EQ(pControl->GetFont(), static_cast<HFONT>(*font.pFont)) << font.nId;
    }
    // Every direct child of the sheet and of the active page is walked, not only those in the
    // tables, so a control added later is measured too.
    for (CWnd* pParent : {static_cast<CWnd*>(&sheet), pages[nPage]}) {
      for (CWnd* pChild = pParent->GetWindow(GW_CHILD); pChild; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
        EXPECT_EQ(Overflow(pChild), "") << "page " << nPage << ", control " << pChild->GetDlgCtrlID();
      }
    }
  }
  sheet.DestroyWindow();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// In IM mode the pages ask the filter, which answers their own windows with copy-data records.
class IMSettingSheetTest : public SettingSheetTest {
 protected:
  // The order follows what each step needs: the owner window and the filter's dispatcher are ready
  // before the info file names the filter's channels, and the effect loads that file. The file
  // says that camera 0, Cam A, is running; saving the same name means that the sheet has no switch
  // to ask for.
  void SetUp() override {
    SettingSheetTest::SetUp();
    ASSERT_TRUE(m_owner.Create());
    m_filter.StartDispatcher();
    const std::filesystem::path info = txtest::SandboxDir() / "KVWCS1.tmp";
    txtest::WriteFile(info, txtest::InfoFile(m_filter.names, {u"Cam A", u"Cam B"}, 0));
    ASSERT_TRUE(m_effect.Load(tx::FromUtf8(info.string()).c_str(), &m_owner));
    SetCaptureDevice(u"Cam A");
    // Sheet() first fills its list from the engine, as in the base tests, and this call then turns
    // it to the filter's cameras.
    Sheet().RefreshIMDeviceList(&m_effect, FALSE);
  }
  // The sheet was given a pointer to m_effect, so it goes before the effect is closed. The reset
  // in the base's TearDown then finds nothing left to do.
  void TearDown() override {
    m_pSheet.reset();
    m_effect.Close();
    SettingSheetTest::TearDown();
  }
  // The filter gets its records through channels, so they arrive some time after the call that
  // caused them, and this waits. It searches all records since the start of the test; a check for
  // a new one has to remember the count first.
  bool FilterHeard(DWORD dwCode) {
    return txtest::WaitFor([&] {
      for (const auto& record : m_filter.Received()) {
        if (txtest::CodeOf(record) == dwCode) return true;
      }
      return false;
    });
  }
  static BOOL Send(CWnd& page, ULONG_PTR dwData, const void* pData, DWORD cbData) {
    // SendMessage returns only after the page has handled the record, so a structure on the stack
    // will do. The cast is there because lpData is not const.
    COPYDATASTRUCT data = {dwData, cbData, const_cast<void*>(pData)};
    return static_cast<BOOL>(page.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
  }

  txtest::CChannelOwner m_owner;
  txtest::FakeFilterChannels m_filter{u"SET2.tmp"};
  CVideoEffect m_effect;
};

TEST_F(IMSettingSheetTest, TheCapturePageShowsTheResolutionTheFilterSends) {
  CSettingSheetDlg& sheet = Open();
  EXPECT_TRUE(sheet.HasCaptureDevice());
  EXPECT_FALSE(IsEnabled(*sheet.GetCapturePage(), IDC_CHECKBOX_SETTING_CAPTURE_WITH_AUDIO)) << "the messenger records";
  EXPECT_TRUE(FilterHeard(WCS_GET_RESOLUTION)) << "the page asks for the camera's size";
  CSettingPageCapture& page = *sheet.GetCapturePage();
  const INT size[2] = {640, 480};
  Send(page, 4, nullptr, sizeof size);  // no data: nothing
  Send(page, 4, size, 4);               // too short: nothing
  EXPECT_TRUE(Text(page, IDS_SETTING_STATIC_VIDEO_SIZE_VALUE).IsEmpty());
  CString strSize;
  // The size list may be missing or empty in this mode, and then the text stays empty; if it has
  // an entry, that entry must be blank.
  if (auto* pSizes = dynamic_cast<CGComboBox*>(page.GetDlgItem(IDC_COMBO_VIDEO_SIZE)); pSizes && pSizes->GetCount() > 0) {
    pSizes->GetLBText(0, strSize);
  }
  EXPECT_TRUE(strSize.IsEmpty());
  Send(page, 4, size, sizeof size);
  EXPECT_EQ(Text(page, IDS_SETTING_STATIC_VIDEO_SIZE_VALUE), CString(u"640 x 480"));
  sheet.DestroyWindow();
}

TEST_F(IMSettingSheetTest, OKAsksTheFilterForAnotherCameraOnly) {
  // The running camera, 0, comes first: the filter's records pile up over the loop, so after the
  // switch to 1 the check that no request was sent could no longer hold.
  for (int nChoice : {0, 1}) {
    CSettingSheetDlg& sheet = Open();
    auto* pCombo = dynamic_cast<CGComboBox*>(sheet.GetCapturePage()->GetDlgItem(IDC_COMBO_CAPTURE_DEVICE));
    ASSERT_NE(pCombo, nullptr);
    pCombo->SetCurSel(nChoice);
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
    EXPECT_FALSE(sheet.IsWindowVisible());
    sheet.DestroyWindow();
    if (nChoice == 0) {
      // That nothing is sent cannot be waited for, so messages run for a while to let a late
      // request arrive before the records are searched.
      tx::RunMessagesFor(200);
      for (const auto& record : m_filter.Received()) EXPECT_NE(txtest::CodeOf(record), WCS_SET_CAPTURE_DEVICE);
      EXPECT_FALSE(sheet.IsDeviceIndexValid());
    } else {
      EXPECT_TRUE(FilterHeard(WCS_SET_CAPTURE_DEVICE));
      EXPECT_EQ(sheet.GetDeviceIndex(), 1);
      EXPECT_EQ(Registry(GetCaptureDevice), CString(u"Cam B"));
    }
  }
}

// The messenger's filter runs another camera than the saved one until it has taken the one asked
// for: the page shows the camera in use, and OK on it asks the filter for nothing.
TEST_F(IMSettingSheetTest, TheCapturePageShowsTheCameraTheFilterRuns) {
  // The saved camera and the running one now differ, and the list is read again so that the sheet
  // notices.
  SetCaptureDevice(u"Cam B");
  Sheet().RefreshIMDeviceList(&m_effect, FALSE);
  EXPECT_TRUE(FilterHeard(WCS_SET_CAPTURE_DEVICE)) << "the filter is asked for the saved camera";
  // The request for the saved camera is already among the records. Only those from this index on
  // count as caused by OK.
  const size_t nAsked = m_filter.Received().size();
  CSettingSheetDlg& sheet = Open();
  CSettingPageCapture& page = *sheet.GetCapturePage();
  auto* pCombo = dynamic_cast<CGComboBox*>(page.GetDlgItem(IDC_COMBO_CAPTURE_DEVICE));
  ASSERT_NE(pCombo, nullptr);
  EXPECT_EQ(pCombo->GetCurSel(), 0);
  EXPECT_EQ(Text(page, IDS_SETTING_STATIC_CAPTURE_DEVICE_MANE), CString(u"Cam A"));
  Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  EXPECT_FALSE(sheet.IsWindowVisible());
  tx::RunMessagesFor(200);
  const auto received = m_filter.Received();
  for (size_t i = nAsked; i < received.size(); ++i) EXPECT_NE(txtest::CodeOf(received[i]), WCS_SET_CAPTURE_DEVICE);
  EXPECT_EQ(Registry(GetCaptureDevice), CString(u"Cam A")) << "the settings name the camera in use";
  sheet.DestroyWindow();

  // Once the filter runs the other camera, the page shows that one.
  const INT nSelected = 1;
  // The filter reports the switch through its channel, so the client learns of it later. The sheet
  // is opened only once the client has index 1, otherwise the page could still show Cam A.
  m_filter.PostMessage(WCS_MSG_DEVICE_SELECTED, &nSelected, sizeof nSelected);
  ASSERT_TRUE(txtest::WaitFor([&] { return m_effect.GetClient()->GetCurrentDeviceIndex() == 1; }));
  Open();
  EXPECT_EQ(Text(*sheet.GetCapturePage(), IDS_SETTING_STATIC_CAPTURE_DEVICE_MANE), CString(u"Cam B"));
  sheet.DestroyWindow();
}

TEST_F(IMSettingSheetTest, TheEnhancePageFollowsTheFiltersRangeAndValueRecords) {
  CSettingSheetDlg& sheet = Open();
  ASSERT_TRUE(sheet.SetActivePage(1));
  CSettingPageEnhance& page = *sheet.GetEnhancePage();
  EXPECT_TRUE(FilterHeard(WCS_GET_PROC_AMP_RANGE)) << "the page asks for brightness and contrast";
  EXPECT_TRUE(FilterHeard(WCS_ENABLE_OUTPUT_FRAME)) << "the page's preview asks for frames";
  CGSelectSlider* pBrightness = page.GetBrightnessSlider();
  CGSelectSlider* pContrast = page.GetContrastSlider();
  ASSERT_NE(pBrightness, nullptr);
  ASSERT_NE(pContrast, nullptr);

  // {result, property, min, max, step, default, flags, value}
  struct Case {
    const char* szName;
    ULONG_PTR dwData;
    std::vector<INT> record;
    BOOL bBrightnessEnabled;
    int nBrightness;
    int nContrast;
  };
  // The cases build on each other, so their order matters: contrast stays 30 from the second one
  // on. The brightness range is 0 to 510 in steps of 2, so the value 200 puts the thumb at 100 and
  // 300 at 150. Flag 1 marks automatic, which disables the slider but still moves it, 100 giving
  // 50. Records that are short, of an unknown property or for another page change nothing.
  const Case cases[] = {
      {"brightness by hand", 2, {0, 0, 0, 510, 2, 256, 2, 200}, TRUE, 100, 0},
      {"contrast by hand", 2, {0, 1, 0, 100, 1, 50, 2, 30}, TRUE, 100, 30},
      {"a value record", 3, {0, 0, 300}, TRUE, 150, 30},
      {"a record of another property", 3, {0, 9, 10}, TRUE, 150, 30},
      {"a value record cut short", 3, {0, 1}, TRUE, 150, 30},
      {"brightness on automatic", 2, {0, 0, 0, 510, 2, 256, 1, 100}, FALSE, 50, 30},
      {"the capture page's size record", 4, {640, 480}, FALSE, 50, 30},
  };
  for (const Case& c : cases) {
    // The length is passed in bytes, as WM_COPYDATA wants it: eight INTs are 32, and the record
    // cut short has only 8.
    Send(page, c.dwData, c.record.data(), static_cast<DWORD>(c.record.size() * sizeof(INT)));
    EXPECT_EQ(pBrightness->IsWindowEnabled(), c.bBrightnessEnabled) << c.szName;
    EXPECT_EQ(pBrightness->GetIndexThumbPos(), c.nBrightness) << c.szName;
    EXPECT_EQ(pContrast->GetIndexThumbPos(), c.nContrast) << c.szName;
  }

  // A change is a request to the filter; Cancel asks for the value from before it.
  pContrast->SetIndexThumbPos(80);
  page.SendMessage(WM_HSCROLL, TxWParam(SB_ENDSCROLL, 80), reinterpret_cast<LPARAM>(pContrast->GetSafeHwnd()));
  EXPECT_TRUE(FilterHeard(WCS_SET_PROC_AMP));
  // The change to 80 has already sent a request of the same code, so the search after Cancel
  // begins behind it.
  const size_t nBefore = m_filter.Received().size();
  Press(sheet, IDC_BUTTON_CANCEL_SETTINGDLG);
  EXPECT_TRUE(txtest::WaitFor([&] {
    const auto received = m_filter.Received();
    for (size_t i = nBefore; i < received.size(); ++i) {
      INT request[4] = {};
      // The request's four INTs follow 8 bytes of the record, so at least 24 bytes must be there
      // before it is copied. Its second number is the property, 1 for contrast, and its third the
      // value, 30 as the filter last reported it.
      if (txtest::CodeOf(received[i]) == WCS_SET_PROC_AMP && received[i].size() >= 8 + sizeof request) {
        std::memcpy(request, received[i].data() + 8, sizeof request);
        if (request[1] == 1 && request[2] == 30) return true;
      }
    }
    return false;
  })) << "contrast 30 again";
  sheet.DestroyWindow();
  EXPECT_TRUE(FilterHeard(WCS_ENABLE_OUTPUT_FRAME));
}

// Each page on a real X display (Xvfb) shows at the sheet's place the pixels of its headless
// render.
TEST(SettingSheetScreen, EachPageOnTheScreenShowsItsHeadlessRender) {
  // The test needs an X server of its own and a tool to take the picture, so a machine without
  // them skips it and does not fail.
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start(1024, 768));
  // The child gets the environment of the new server, so its windows appear there whatever display
  // the test run itself has.
  const pid_t child = txtest::StartChild("SettingSheetTest", "ShowAndShootPages", txtest::DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(child, 120000), 0);
}

TEST_F(SettingSheetTest, DISABLED_ShowAndShootPages) {
  // A fixed count within the range, so the snapshot page shows a known number.
  SetBurstCount(4);
  CSettingSheetDlg& sheet = Open();
  // Without the real display backend there would be no screen to compare with, so the test stops
  // here in that case.
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");
  for (int nPage = 0; nPage < 4; ++nPage) {
    ASSERT_TRUE(sheet.SetActivePage(nPage));
    const txtest::ScreenMatch match = txtest::MatchScreen({sheet.GetSafeHwnd()});
    ASSERT_FALSE(match.shotFailed);
    // Counts the pixels that differ between the screen and the render; not one is allowed.
    EXPECT_EQ(match.bad[0], 0) << "page " << nPage;
    // The render is the sheet's skin, not an empty window: the page's background differs from
    // the tab row's.
    const tx::RenderedWindow& render = match.renders[0];
    // The mask keeps the three colour bytes and drops the top one, so that a difference there
    // alone does not count as another colour.
    EXPECT_NE(render.At(6, 200) & 0xFFFFFF, render.At(6, 20) & 0xFFFFFF) << "page " << nPage;
  }
  sheet.DestroyWindow();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace
