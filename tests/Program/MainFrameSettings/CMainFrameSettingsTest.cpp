// The settings command of the main window over two synthetic cameras: the sheet opens from its
// button, and what OK changes reaches the camera, the next snapshot and the next burst; a camera
// switched to on its arrival takes the saved size.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Program/CFxRecWrapper.h"
#include "Program/CMainFrame.h"
#include "Program/CRecordedFileBrowser.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Common/RegSetting.h"
#include "Program/IFileBrowserView.h"
#include "Program/Resource.h"
#include "Program/Setting/CSettingPageCapture.h"
#include "Program/Setting/CSettingPageEnhance.h"
#include "Program/Setting/CSettingPageSnapshot.h"
#include "outside/CtrlFactory/CGButton.h"
#include "outside/CtrlFactory/CGComboBox.h"
#include "outside/CtrlFactory/CGSelectSlider.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/disk.h"
#include "platform/dshow/camera_pages.h"
#include "platform/user/controls_scroll.h"
#include "tests/Program/EffectDialogs/WhenShown.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/support/volume_space.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".jpg") names.insert(entry.path().filename().string());
  }
  return names;
}

WPARAM Clicked(UINT nId) {
  return static_cast<WPARAM>(MAKELONG(nId, BN_CLICKED));
}

class SettingsCommandTest : public txtest::CameraFrameTest {
 protected:
  // The first format is the one a camera starts with when nothing was chosen.
  SettingsCommandTest()
      : CameraFrameTest(
            "Cam One,formats=YUY2:640x480+YUY2:320x240;Cam Two,pid=0201,formats=YUY2:640x480+YUY2:320x240") {}

  void SetUp() override {
    CameraFrameTest::SetUp();
    SetCaptureDevice(u"Cam One");
    SetDeviceResolution(u"640 x 480");
    SetBurstCount(3);
    SetShutterSpeed(0);
  }
  // A restart the settings asked for has run: the preview's start cleared the switch and the
  // format change, and the capture buttons are on.
  bool PreviewRestarted() const {
    CSettingSheetDlg* pSheet = m_pFrame->GetSettingSheet();
    return !pSheet->IsDeviceIndexValid() && !pSheet->IsFormatChangePending() && SnapshotEnabled() &&
           !m_pFrame->IsSwitching();
  }
  void OpenWithCamera() {
    ASSERT_TRUE(Open(1024, 768));
    ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled(); })) << "the capture buttons stayed off";
  }
  // Presses the window's Settings button; the action runs in the sheet, which it ends.
  INT_PTR RunSheet(std::function<void(CSettingSheetDlg&)> action) {
    CSettingSheetDlg* pSheet = m_pFrame->GetSettingSheet();
    bool bShown = false;
    txtest::WhenShown([&] {
      bShown = pSheet->GetSafeHwnd() && pSheet->IsWindowVisible();
      if (!pSheet->GetSafeHwnd()) return;
      action(*pSheet);
    });
    m_pFrame->SendMessage(WM_COMMAND, Clicked(IDC_BUTTON_SET),
                          reinterpret_cast<LPARAM>(m_pFrame->GetDlgItem(IDC_BUTTON_SET)->GetSafeHwnd()));
    EXPECT_TRUE(bShown) << "the sheet did not open from its button";
    // What OK posted (a restart of the preview) runs before the test looks.
    tx::RunUntilIdle();
    return 0;
  }
  static void Press(CWnd& wnd, UINT nId) {
    wnd.SendMessage(WM_COMMAND, Clicked(nId), reinterpret_cast<LPARAM>(wnd.GetDlgItem(nId)->GetSafeHwnd()));
  }
  static void Choose(CWnd& page, UINT nComboId, int nItem) {
    auto* pCombo = dynamic_cast<CGComboBox*>(page.GetDlgItem(nComboId));
    ASSERT_NE(pCombo, nullptr) << nComboId;
    pCombo->SetCurSel(nItem);
    page.SendMessage(WM_COMMAND, static_cast<WPARAM>(MAKELONG(nComboId, 1)),
                     reinterpret_cast<LPARAM>(pCombo->GetSafeHwnd()));
  }
  static std::pair<UINT, UINT> PictureSize(const fs::path& file) {
    Gdiplus::Bitmap picture(tx::FromUtf8(file.string()).c_str());
    return {picture.GetWidth(), picture.GetHeight()};
  }

  std::string Messages() const {
    std::string text;
    for (const auto& m : m_messages) text += " [" + tx::ToUtf8(m) + "]";
    return text;
  }

  // The light of a picture's darkest pixel, over every fourth pixel of every fourth row: the
  // camera's moving gradient and its black number cells keep it near 0 at the default brightness.
  static int DarkestLight(const fs::path& file) {
    Gdiplus::Bitmap picture(tx::FromUtf8(file.string()).c_str());
    int nDarkest = 255;
    for (UINT y = 0; y < picture.GetHeight(); y += 4) {
      for (UINT x = 0; x < picture.GetWidth(); x += 4) {
        Gdiplus::Color colour;
        picture.GetPixel(static_cast<INT>(x), static_cast<INT>(y), &colour);
        nDarkest = std::min(nDarkest, (colour.GetR() + colour.GetG() + colour.GetB()) / 3);
      }
    }
    return nDarkest;
  }
  // The next snapshot's file, once it is written.
  fs::path NextSnapshot() {
    const std::set<std::string> before = FilesIn(m_folder);
    EXPECT_TRUE(WaitFor([this] { return SnapshotEnabled(); }));
    m_pFrame->OnSnapshotButton();
    fs::path file;
    EXPECT_TRUE(WaitFor([&] {
      for (const std::string& name : FilesIn(m_folder)) {
        if (!before.count(name)) file = m_folder / name;
      }
      return !file.empty();
    }));
    EXPECT_TRUE(WaitFor([this] { return SnapshotEnabled(); }));
    return file;
  }
  // Whether one of the next snapshots (a frame already under way may still show the old light)
  // has its darkest pixel above nLight.
  bool ASnapshotLighterThan(int nLight) {
    for (int i = 0; i < 5; ++i) {
      if (DarkestLight(NextSnapshot()) > nLight) return true;
    }
    return false;
  }
  // Moves the enhance page's brightness slider to nPosition and lets it go.
  static void SetBrightness(CSettingSheetDlg& sheet, int nPosition) {
    ASSERT_TRUE(sheet.SetActivePage(1));
    CSettingPageEnhance& page = *sheet.GetEnhancePage();
    CGSelectSlider* pSlider = page.GetBrightnessSlider();
    ASSERT_NE(pSlider, nullptr);
    ASSERT_TRUE(pSlider->IsWindowEnabled());
    pSlider->SetIndexThumbPos(nPosition);
    page.SendMessage(WM_HSCROLL, static_cast<WPARAM>(MAKELONG(SB_ENDSCROLL, nPosition)),
                     reinterpret_cast<LPARAM>(pSlider->GetSafeHwnd()));
  }
};

TEST_F(SettingsCommandTest, AnotherCameraChosenInTheSheetIsTheOneTheWindowShows) {
  OpenWithCamera();
  ASSERT_EQ(m_pFrame->GetSettingSheet()->GetCurrentDeviceName(), CString(u"Cam One"));
  // The drawing panel goes with the camera it drew on.
  m_pFrame->SetDrawPanel();
  ASSERT_TRUE(m_pFrame->IsDrawPanelVisible());
  RunSheet([](CSettingSheetDlg& sheet) {
    Choose(*sheet.GetCapturePage(), IDC_COMBO_CAPTURE_DEVICE, 1);
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  });
  ASSERT_TRUE(WaitFor([this] {
    return m_pFrame->GetFxRecWrapper()->GetCurrentDeviceIndex() == 1 && PreviewRestarted();
  })) << "the second camera did not start";
  EXPECT_EQ(m_pFrame->GetSettingSheet()->GetCurrentDeviceName(), CString(u"Cam Two"));
  CString strSaved;
  GetCaptureDevice(&strSaved);
  EXPECT_EQ(strSaved, CString(u"Cam Two"));
  EXPECT_FALSE(m_pFrame->GetSettingSheet()->IsDeviceIndexValid()) << "the switch is done";
  EXPECT_FALSE(m_pFrame->IsBusy());
  EXPECT_FALSE(m_pFrame->IsDrawPanelVisible());
}

TEST_F(SettingsCommandTest, TheSizeAndFolderChosenAreThoseOfTheNextSnapshot) {
  OpenWithCamera();
  const fs::path chosen = txtest::MakeDir("chosen");
  RunSheet([&](CSettingSheetDlg& sheet) {
    CSettingPageCapture& page = *sheet.GetCapturePage();
    auto* pSizes = dynamic_cast<CGComboBox*>(page.GetDlgItem(IDC_COMBO_VIDEO_SIZE));
    ASSERT_NE(pSizes, nullptr);
    ASSERT_EQ(pSizes->GetCount(), 2);
    pSizes->SetCurSel(0);  // 320 x 240, the smaller
    page.GetDlgItem(IDC_EDIT_CAPTURE_FOLDER)->SetWindowText(tx::FromUtf8(chosen.string()).c_str());
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  });
  ASSERT_TRUE(WaitFor([this] { return PreviewRestarted(); }));
  UINT nWidth = 0;
  UINT nHeight = 0;
  m_pFrame->GetSettingSheet()->GetCurrentSize(&nWidth, &nHeight);
  EXPECT_EQ(nWidth * 10000 + nHeight, 320u * 10000 + 240u);
  m_pFrame->OnSnapshotButton();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(chosen).size() == 1; }))
      << "no snapshot in the chosen folder" << Messages();
  EXPECT_TRUE(FilesIn(m_folder).empty());
  EXPECT_EQ(PictureSize(chosen / *FilesIn(chosen).begin()), (std::pair<UINT, UINT>{320, 240}));
}

// Another capture folder chosen in the sheet: after OK the room lists that folder's files, and
// none of the old one's.
TEST_F(SettingsCommandTest, TheRoomListsTheFolderChosenInTheSheetAndNoneOfTheOldOnes) {
  OpenWithCamera();
  const fs::path old = NextSnapshot();
  ASSERT_FALSE(old.empty());
  IListView* pRoom = m_pFrame->GetList(CMainFrame::kListFiles);
  ASSERT_NE(pRoom, nullptr);
  ASSERT_TRUE(WaitFor([&] { return pRoom->GetItemCount() == 1; })) << "the snapshot is not listed";
  const fs::path chosen = txtest::MakeDir("chosen");
  for (const char* szName : {"a.jpg", "b.jpg"}) fs::copy_file(old, chosen / szName);

  RunSheet([&](CSettingSheetDlg& sheet) {
    sheet.GetCapturePage()->GetDlgItem(IDC_EDIT_CAPTURE_FOLDER)->SetWindowText(tx::FromUtf8(chosen.string()).c_str());
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  });
  auto listed = [&] {
    std::set<std::string> paths;
    const IFileBrowserView* pView = m_pFrame->GetFileBrowser();
    for (int i = 0; i < pView->GetItemCount(); ++i) {
      if (const auto* pItem = dynamic_cast<const CFileItem*>(pView->GetItem(i)))
        paths.insert(tx::ToUtf8(pItem->GetPath().str()));
    }
    return paths;
  };
  const std::set<std::string> want = {(chosen / "a.jpg").string(), (chosen / "b.jpg").string()};
  EXPECT_TRUE(WaitFor([&] { return listed() == want && pRoom->GetItemCount() == 2; }))
      << listed().size() << " files listed, " << pRoom->GetItemCount() << " shown";
  EXPECT_FALSE(m_pFrame->GetSettingSheet()->GetReloadFilesFlag());
}

TEST_F(SettingsCommandTest, TheBurstCountSetIsTheNumberOfShotsAndCountDownOffShootsAtOnce) {
  SetCountDownEnable(TRUE);
  OpenWithCamera();
  ASSERT_TRUE(m_pFrame->IsCountDownEnabled());
  RunSheet([](CSettingSheetDlg& sheet) {
    // The count-down check box starts checked: one click turns it off.
    Press(*sheet.GetCapturePage(), IDC_CHECKBOX_COUNT_DOWN);
    ASSERT_TRUE(sheet.SetActivePage(2));
    Press(*sheet.GetSnapshotPage(), IDC_SETTING_BUTTON_SNAPSHOP_ADD_BURST_NUMBER);  // 4
    Press(*sheet.GetSnapshotPage(), IDC_SETTING_BUTTON_SNAPSHOP_ADD_BURST_NUMBER);  // 5
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  });
  ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled(); }));
  EXPECT_FALSE(m_pFrame->IsCountDownEnabled()) << "the window's count-down follows the setting";
  EXPECT_EQ(m_pFrame->GetSettingSheet()->GetBurstCount(), 5u);

  m_pFrame->OnSnapshotButton();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder).size() == 1; }, 2))
      << "the snapshot waited for a count-down";
  ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled(); }));

  m_pFrame->OnBurstButton();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder).size() == 6; }));
  ASSERT_TRUE(WaitFor([this] { return SnapshotEnabled() && m_pFrame->GetBurstRemaining() == 0; }));
  tx::RunMessagesFor(1500);
  EXPECT_EQ(FilesIn(m_folder).size(), 6u) << "a burst of five, not more";
}

// A camera switched to when it arrives becomes the saved camera and runs at the saved size.
TEST_F(SettingsCommandTest, ACameraSwitchedToOnArrivalTakesTheSavedSize) {
  OpenWithCamera();
  RunSheet([](CSettingSheetDlg& sheet) {
    auto* pSizes = dynamic_cast<CGComboBox*>(sheet.GetCapturePage()->GetDlgItem(IDC_COMBO_VIDEO_SIZE));
    ASSERT_NE(pSizes, nullptr);
    pSizes->SetCurSel(0);  // 320 x 240
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  });
  ASSERT_TRUE(WaitFor([this] { return PreviewRestarted(); }));
  CString strSize;
  GetDeviceResolution(&strSize);
  ASSERT_EQ(strSize, CString(u"320 x 240"));

  tx::SetDialogScript([this](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
    if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
    m_messages.push_back(request.text);
    return tx::DialogAnswer{(request.flags & MB_YESNO) ? IDYES : IDOK, {}};
  });
  ASSERT_EQ(m_pFrame->GetStandAloneMode()->AskSwitchDevice(1, 0), S_OK);
  tx::RunUntilIdle();
  ASSERT_TRUE(WaitFor(
      [this] { return m_pFrame->GetFxRecWrapper()->GetCurrentDeviceIndex() == 1 && PreviewRestarted(); }));
  CString strSaved;
  GetCaptureDevice(&strSaved);
  EXPECT_EQ(strSaved, CString(u"Cam Two"));
  m_pFrame->OnSnapshotButton();
  ASSERT_TRUE(WaitFor([&] { return FilesIn(m_folder).size() == 1; }));
  EXPECT_EQ(PictureSize(m_folder / *FilesIn(m_folder).begin()), (std::pair<UINT, UINT>{320, 240}))
      << "the new camera runs at the saved size";
}

TEST_F(SettingsCommandTest, BrightnessMovedOnTheEnhancePageBrightensThePictureAndCancelPutsItBack) {
  OpenWithCamera();
  EXPECT_LT(DarkestLight(NextSnapshot()), 40) << "black shows black at the default brightness";
  RunSheet([](CSettingSheetDlg& sheet) {
    SetBrightness(sheet, 228);
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  });
  EXPECT_TRUE(ASnapshotLighterThan(80)) << "the brighter camera";

  RunSheet([](CSettingSheetDlg& sheet) {
    SetBrightness(sheet, 28);
    Press(sheet, IDC_BUTTON_CANCEL_SETTINGDLG);
  });
  // A frame of the darker moment may still come; the camera itself is bright again.
  EXPECT_TRUE(ASnapshotLighterThan(80)) << "Cancel keeps the brightness from before the sheet";
  EXPECT_GT(DarkestLight(NextSnapshot()), 80);
}

// The enhance page's camera-settings button opens the camera's own pages; a slider moved there
// sets the camera at once.
TEST_F(SettingsCommandTest, TheCameraSettingsButtonOpensTheCamerasPagesWhoseSlidersSetTheCamera) {
  OpenWithCamera();
  bool bShown = false;
  RunSheet([&](CSettingSheetDlg& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(1));
    CSettingPageEnhance& page = *sheet.GetEnhancePage();
    ASSERT_TRUE(page.GetDlgItem(IDC_BUTTON_CAMERA_SETTING)->IsWindowEnabled());
    txtest::WhenShown([&] {
      HWND hFrame = FindWindowW(nullptr, u"Cam One");
      bShown = hFrame && IsWindowVisible(hFrame);
      if (!hFrame) return;
      // The first page, the picture controls, is shown; its brightness slider is dragged.
      for (HWND hChild = GetWindow(hFrame, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
        HWND hSlider = GetDlgItem(hChild, tx::dshow::kCameraPageSlider + VideoProcAmp_Brightness);
        if (!hSlider || !IsWindowVisible(hChild)) continue;
        SendMessageW(hSlider, TBM_SETPOS, TRUE, 200);
        SendMessageW(hChild, WM_HSCROLL, MAKELONG(TB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(hSlider));
      }
      SendMessageW(hFrame, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
    });
    Press(page, IDC_BUTTON_CAMERA_SETTING);
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  });
  EXPECT_TRUE(bShown) << "the camera's settings did not open";
  LONG lValue = 0, lFlags = 0;
  ASSERT_EQ(m_pFrame->GetFxRecWrapper()->GetEngine()->GetVideoProcAmp(VideoProcAmp_Brightness, &lValue, &lFlags),
            S_OK);
  EXPECT_EQ(lValue, 200) << "set as the slider moved, kept through the frame's Cancel";
}

// Two cameras of different sizes: another camera chosen in the sheet runs while the sheet is open,
// its sizes in the list and the enhance page on; the size chosen for it is the next snapshot's.
class TwoSizedCamerasSettingsTest : public SettingsCommandTest {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "Cam One,formats=YUY2:640x480+YUY2:320x240;Cam Two,pid=0201,formats=YUY2:640x480+YUY2:640x360", 1);
    SettingsCommandTest::SetUp();
  }
  static std::vector<std::string> Sizes(CWnd& page) {
    std::vector<std::string> sizes;
    auto* pSizes = dynamic_cast<CGComboBox*>(page.GetDlgItem(IDC_COMBO_VIDEO_SIZE));
    for (int i = 0; pSizes && i < pSizes->GetCount(); ++i) {
      CString strItem;
      pSizes->GetLBText(i, strItem);
      sizes.push_back(tx::ToUtf8(strItem.str()));
    }
    return sizes;
  }
};

TEST_F(TwoSizedCamerasSettingsTest, TheSizesAndTheEnhancePageFollowTheCameraChosenAtOnce) {
  OpenWithCamera();
  txapp::CFxRecWrapper* pWrapper = m_pFrame->GetFxRecWrapper();
  RunSheet([&](CSettingSheetDlg& sheet) {
    CSettingPageCapture& page = *sheet.GetCapturePage();
    EXPECT_EQ(Sizes(page), (std::vector<std::string>{"320 x 240", "640 x 480"}));
    Choose(page, IDC_COMBO_CAPTURE_DEVICE, 1);
    EXPECT_EQ(pWrapper->GetCurrentDeviceIndex(), 1) << "the chosen camera does not run";
    EXPECT_EQ(Sizes(page), (std::vector<std::string>{"640 x 360", "640 x 480"}));
    EXPECT_TRUE(page.GetDlgItem(IDC_COMBO_VIDEO_SIZE)->IsWindowEnabled());
    EXPECT_TRUE(sheet.GetDlgItem(IDC_SETTING_TAB_ENHANCE)->IsWindowEnabled());
    ASSERT_TRUE(sheet.SetActivePage(1));
    EXPECT_TRUE(sheet.GetEnhancePage()->GetBrightnessSlider()->IsWindowEnabled());
    ASSERT_TRUE(sheet.SetActivePage(0));
    auto* pSizes = dynamic_cast<CGComboBox*>(page.GetDlgItem(IDC_COMBO_VIDEO_SIZE));
    ASSERT_NE(pSizes, nullptr);
    pSizes->SetCurSel(0);  // 640 x 360
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  });
  ASSERT_TRUE(WaitFor([&] { return pWrapper->GetCurrentDeviceIndex() == 1 && PreviewRestarted(); }))
      << "the second camera did not start" << Messages();
  CString strSaved;
  GetCaptureDevice(&strSaved);
  EXPECT_EQ(strSaved, CString(u"Cam Two"));
  EXPECT_EQ(PictureSize(NextSnapshot()), (std::pair<UINT, UINT>{640, 360}));

  // Another camera tried and given up: the saved one runs again, at its size.
  RunSheet([&](CSettingSheetDlg& sheet) {
    Choose(*sheet.GetCapturePage(), IDC_COMBO_CAPTURE_DEVICE, 0);
    EXPECT_EQ(pWrapper->GetCurrentDeviceIndex(), 0);
    Press(sheet, IDC_BUTTON_CANCEL_SETTINGDLG);
  });
  EXPECT_EQ(pWrapper->GetCurrentDeviceIndex(), 1);
  GetCaptureDevice(&strSaved);
  EXPECT_EQ(strSaved, CString(u"Cam Two"));
  EXPECT_EQ(PictureSize(NextSnapshot()), (std::pair<UINT, UINT>{640, 360}));
}

// A camera without settings of its own leaves the button off.
class BareCameraSettingsTest : public SettingsCommandTest {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "Cam One,pages=0", 1);
    SettingsCommandTest::SetUp();
  }
};

TEST_F(BareCameraSettingsTest, TheCameraSettingsButtonIsOff) {
  OpenWithCamera();
  RunSheet([&](CSettingSheetDlg& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(1));
    EXPECT_FALSE(sheet.GetEnhancePage()->GetDlgItem(IDC_BUTTON_CAMERA_SETTING)->IsWindowEnabled());
    Press(sheet, IDC_BUTTON_OK_SETTINGDLG);
  });
}

}  // namespace
