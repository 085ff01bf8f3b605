// Where the main program's headless frame shows its controls and items, written by a child test for
// the parent that clicks them on the X display: "<name> <x> <y> [<path>]" a line, in the window
// (in the sheet's window for the settings sheet's controls).
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Program/CEffectItem.h"
#include "Program/CFileBrowser.h"
#include "Program/CFileItem.h"
#include "Program/CMainFrame.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/CStandAloneMode.h"
#include "Program/Component/IListView.h"
#include "Program/Definition/Definition.h"
#include "Program/Resource.h"
#include "Program/Setting/CSettingPageAbout.h"
#include "Program/Setting/CSettingPageCapture.h"
#include "Program/Setting/CSettingPageEnhance.h"
#include "Program/Setting/CSettingPageSnapshot.h"
#include "platform/base/wstr.h"
#include "platform/user/testing.h"
#include "tests/e2e/MainProgramFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/render_file.h"
#include "tests/support/sandbox.h"

namespace txtest {

struct Place {
  int x = 0;
  int y = 0;
  std::string path;
};

// A list's items drop down as a menu from its bottom left ("<list>-items"): rows of 22 pixels under
// a 2-pixel frame. The middle of an item's row, from that corner.
constexpr int kListItemsTop = 2;
constexpr int kListItemRow = 22;
inline POINT ListItemPlace(int nLeft, int nBottom, int nItem) {
  return {nLeft + 40, nBottom + kListItemsTop + nItem * kListItemRow + kListItemRow / 2};
}

// A file of "<name> <x> <y> [<path>]" lines; a name given twice keeps its last place.
inline std::map<std::string, Place> ReadPlaces(const std::filesystem::path& file) {
  std::map<std::string, Place> places;
  std::istringstream in(ReadFile(file));
  for (std::string strLine; std::getline(in, strLine);) {
    std::istringstream fields(strLine);
    std::string strName;
    Place place;
    if (!(fields >> strName >> place.x >> place.y)) continue;
    std::getline(fields, place.path);
    place.path.erase(0, place.path.find_first_not_of(' '));
    places[strName] = place;
  }
  return places;
}

// An item of a list: its centre in the frame's window, with the item's effect file.
inline std::string ItemPlace(CMainFrame* pFrame, const char* szName, int nList, int nIndex) {
  IListView* pList = pFrame->GetList(nList);
  const CEffectItem* pItem = pFrame->GetListItem(nList, nIndex);
  RECT rc = {};
  if (!pList || !pItem || !pList->GetItemRect(nIndex, &rc, LVIR_BOUNDS)) return {};
  POINT centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ::MapWindowPoints(pList->GetSafeHwnd(), pFrame->GetSafeHwnd(), &centre, 1);
  return std::string(szName) + " " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " " +
         tx::ToUtf8(pItem->GetPath().str()) + "\n";
}

// The stand-alone window's frame, emotion, avatar and a still distortion ("places.txt"), then the
// preview rectangle; the Frame tab's face once another tab is chosen ("frame-tab-off.txt": its
// rectangle, then its pixels), for the parent to wait for.
inline void WriteEffectPlaces(CMainFrame* pFrame) {
  std::string strOut;
  strOut += ItemPlace(pFrame, "frame", CMainFrame::kListFrame, 1);
  strOut += ItemPlace(pFrame, "emotion", CMainFrame::kListEmotion, 1);
  pFrame->OnAvatarTab();
  strOut += ItemPlace(pFrame, "avatar", CMainFrame::kListAvatar, 0);
  pFrame->OnDistortionTab();
  tx::RunUntilIdle();
  {
    const CRect tab = SkinRect(u"IDR_STD_LARGE_BTN_TAB_FRAME");
    const tx::RenderedWindow render = tx::RenderWindow(pFrame->GetSafeHwnd());
    std::string strFace = std::to_string(tab.left) + " " + std::to_string(tab.top) + " " +
                          std::to_string(tab.Width()) + " " + std::to_string(tab.Height()) + "\n";
    for (int y = tab.top; y < tab.bottom; ++y)
      for (int x = tab.left; x < tab.right; ++x) strFace += std::to_string(render.At(x, y)) + "\n";
    WriteFile(SandboxDir() / "frame-tab-off.txt", strFace);
  }
  for (int i = 0; i < pFrame->GetList(CMainFrame::kListDistortion)->GetItemCount(); ++i) {
    // A distortion that holds still, so that one render stands for every frame.
    if (pFrame->GetListItem(CMainFrame::kListDistortion, i)->GetPath().Find(u"Pinch") >= 0)
      strOut += ItemPlace(pFrame, "distortion", CMainFrame::kListDistortion, i);
  }
  const RECT& preview = pFrame->GetStandAloneMode()->GetPreviewRect();
  strOut += "preview " + std::to_string(preview.left) + " " + std::to_string(preview.top) + " " +
            std::to_string(preview.right) + " " + std::to_string(preview.bottom) + "\n";
  WriteFile(SandboxDir() / "places.txt", strOut);
}

// Where the file room shows each file ("file-places.txt": "file <x> <y> <path>"), once it is filled.
inline void WriteFilePlaces(CMainFrame* pFrame) {
  IListView* pList = pFrame->GetList(CMainFrame::kListFiles);
  ASSERT_NE(pList, nullptr);
  for (int i = 0; i < 3000 && (pList->GetItemCount() == 0 || pFrame->IsListBusy(2)); ++i) tx::RunMessagesFor(20);
  std::string strOut;
  for (int nItem = 0; nItem < pList->GetItemCount(); ++nItem) {
    RECT rc = {};
    DWORD_PTR dwData = 0;
    if (!pList->GetItemRect(nItem, &rc, LVIR_BOUNDS) || !pList->GetItemData(nItem, &dwData)) continue;
    const auto* pItem = dynamic_cast<const CFileItem*>(reinterpret_cast<const CThumbItem*>(dwData));
    if (!pItem) continue;
    POINT centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::MapWindowPoints(pList->GetSafeHwnd(), pFrame->GetSafeHwnd(), &centre, 1);
    strOut += "file " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " " +
              tx::ToUtf8(pItem->GetFullPath().str()) + "\n";
  }
  WriteFile(SandboxDir() / "file-places.txt", strOut);
}

// The Settings button and the preview in the window, the settings sheet's size ("sheet"), its
// controls in the sheet ("settings-places.txt"); rectangles as "<name> <left> <top> <right>
// <bottom>", the size list's entries as "size-entry <text>"; the sheet on its about page rendered to
// "about.bin", on its snapshot page to "snapshot.bin", and the about page's caption to
// "about-caption.txt".
inline void WriteSettingsPlaces(CMainFrame* pFrame) {
  std::string strOut;
  auto inSheet = [](CWnd* pOrigin, CWnd* pControl) {
    CRect rcOrigin;
    CRect rc;
    pOrigin->GetWindowRect(&rcOrigin);
    pControl->GetWindowRect(&rc);
    rc.OffsetRect(-rcOrigin.left, -rcOrigin.top);
    return rc;
  };
  auto place = [&](const char* szName, CWnd* pOrigin, CWnd* pControl) {
    if (!pControl || !pOrigin) return;
    const CRect rc = inSheet(pOrigin, pControl);
    strOut += std::string(szName) + " " + std::to_string(rc.CenterPoint().x) + " " +
              std::to_string(rc.CenterPoint().y) + "\n";
  };
  auto rect = [&](const char* szName, CWnd* pOrigin, CWnd* pControl) {
    if (!pControl || !pOrigin) return;
    const CRect rc = inSheet(pOrigin, pControl);
    strOut += std::string(szName) + " " + std::to_string(rc.left) + " " + std::to_string(rc.top) + " " +
              std::to_string(rc.right) + " " + std::to_string(rc.bottom) + "\n";
  };
  // A list's bottom left, where its items drop down.
  auto items = [&](const char* szName, CWnd* pOrigin, CWnd* pControl) {
    if (!pControl || !pOrigin) return;
    const CRect rc = inSheet(pOrigin, pControl);
    strOut += std::string(szName) + " " + std::to_string(rc.left) + " " + std::to_string(rc.bottom) + "\n";
  };
  place("settings-button", pFrame, pFrame->GetDlgItem(IDC_BUTTON_SET));
  ASSERT_NE(pFrame->GetStandAloneMode(), nullptr);
  const RECT& preview = pFrame->GetStandAloneMode()->GetPreviewRect();
  strOut += "preview " + std::to_string(preview.left) + " " + std::to_string(preview.top) + " " +
            std::to_string(preview.right) + " " + std::to_string(preview.bottom) + "\n";
  CSettingSheetDlg* pSheet = pFrame->GetSettingSheet();
  ASSERT_NE(pSheet, nullptr);
  ASSERT_TRUE(pSheet->Create(CSettingSheetDlg::kTemplateId, pFrame));
  pSheet->ShowWindow(SW_SHOW);
  tx::RunUntilIdle();
  CRect rcSheet;
  pSheet->GetWindowRect(&rcSheet);
  strOut += "sheet " + std::to_string(rcSheet.Width()) + " " + std::to_string(rcSheet.Height()) + "\n";
  place("ok", pSheet, pSheet->GetDlgItem(IDC_BUTTON_OK_SETTINGDLG));
  place("cancel", pSheet, pSheet->GetDlgItem(IDC_BUTTON_CANCEL_SETTINGDLG));
  place("enhance-tab", pSheet, pSheet->GetDlgItem(IDC_SETTING_TAB_ENHANCE));
  place("snapshot-tab", pSheet, pSheet->GetDlgItem(IDC_SETTING_TAB_SNAPSHOT));
  place("about-tab", pSheet, pSheet->GetDlgItem(IDC_SETTING_TAB_ABOUT));
  CSettingPageCapture* pCapture = pSheet->GetCapturePage();
  place("device", pSheet, pCapture->GetDlgItem(IDC_COMBO_CAPTURE_DEVICE));
  items("device-items", pSheet, pCapture->GetDlgItem(IDC_COMBO_CAPTURE_DEVICE));
  place("browse", pSheet, pCapture->GetDlgItem(IDC_BUTTON_BROWSE_FOLDER));
  place("count-down", pSheet, pCapture->GetDlgItem(IDC_CHECKBOX_COUNT_DOWN));
  place("size", pSheet, pCapture->GetDlgItem(IDC_COMBO_VIDEO_SIZE));
  items("size-items", pSheet, pCapture->GetDlgItem(IDC_COMBO_VIDEO_SIZE));
  if (auto* pSizes = dynamic_cast<CComboBox*>(pCapture->GetDlgItem(IDC_COMBO_VIDEO_SIZE))) {
    strOut += "size-chosen " + std::to_string(pSizes->GetCurSel()) + " 0\n";
    for (int i = 0; i < pSizes->GetCount(); ++i) {
      CString strText;
      pSizes->GetLBText(i, strText);
      strOut += "size-entry " + tx::ToUtf8(strText.str()) + "\n";
    }
  }
  ASSERT_TRUE(pSheet->SetActivePage(1));
  tx::RunUntilIdle();
  CSettingPageEnhance* pEnhance = pSheet->GetEnhancePage();
  rect("enhance-preview", pSheet, pEnhance->GetDlgItem(CSettingPageEnhance::kPreviewId));
  for (UINT nId : {IDC_SLIDER_BRIGHTNESS, IDC_SLIDER_BRIGHTNESS_LARGE}) {
    if (CWnd* pSlider = pEnhance->GetDlgItem(nId); pSlider && pSlider->IsWindowVisible())
      rect("brightness", pSheet, pSlider);
  }
  ASSERT_TRUE(pSheet->SetActivePage(2));
  tx::RunUntilIdle();
  rect("add-burst", pSheet, pSheet->GetSnapshotPage()->GetDlgItem(IDC_SETTING_BUTTON_SNAPSHOP_ADD_BURST_NUMBER));
  RenderFile::Write(SandboxDir() / "snapshot.bin", tx::RenderWindow(pSheet->GetSafeHwnd()));
  ASSERT_TRUE(pSheet->SetActivePage(3));
  tx::RunUntilIdle();
  rect("about-caption", pSheet, pSheet->GetAboutPage()->GetDlgItem(IDS_UI_CAPTION));
  if (CWnd* pCaption = pSheet->GetAboutPage()->GetDlgItem(IDS_UI_CAPTION)) {
    CString strText;
    pCaption->GetWindowText(strText);
    WriteFile(SandboxDir() / "about-caption.txt", tx::ToUtf8(strText.str()));
  }
  RenderFile::Write(SandboxDir() / "about.bin", tx::RenderWindow(pSheet->GetSafeHwnd()));
  pSheet->DestroyWindow();
  WriteFile(SandboxDir() / "settings-places.txt", strOut);
}

// The IM window bound to a video chat started by chatArgs, which ends once "stop" is in folder:
// its tabs, a frame, a still distortion, an avatar, the third on-hold picture with their files, the
// Settings button and the settings sheet's size, enhance tab, brightness slider's far end and OK
// ("im-places.txt").
inline void WriteIMPlaces(CMainFrame* pFrame, const std::vector<std::string>& chatArgs,
                          const std::filesystem::path& folder) {
  const pid_t chat = StartProgram(chatArgs);
  auto pumpUntil = [](const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (;;) {
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      tx::RunMessagesFor(10);
    }
  };
  EXPECT_TRUE(pumpUntil([&] { return IsIMMode(pFrame->GetCurMode()) && !pFrame->IsSwitching(); }));
  std::string strOut;
  auto centre = [&](const char* szName, HWND hWnd, const RECT& rc, const CString& strPath) {
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::MapWindowPoints(hWnd, pFrame->GetSafeHwnd(), &pt, 1);
    strOut += std::string(szName) + " " + std::to_string(pt.x) + " " + std::to_string(pt.y) + " " +
              tx::ToUtf8(strPath.GetString()) + "\n";
  };
  auto control = [&](const char* szName, int nId) {
    HWND hWnd = ::GetDlgItem(pFrame->GetSafeHwnd(), nId);
    RECT rc = {};
    if (hWnd && ::GetClientRect(hWnd, &rc)) centre(szName, hWnd, rc, u"");
  };
  control("frame-tab", IDC_BUTTON_TAB_FRAME);
  pFrame->OnFrameTab();
  tx::RunUntilIdle();
  strOut += ItemPlace(pFrame, "frame", CMainFrame::kListFrame, 1);
  control("distortion-tab", IDC_BUTTON_TAB_DISTORTION);
  pFrame->OnDistortionTab();
  tx::RunUntilIdle();
  for (int i = 0; pFrame->GetListItem(CMainFrame::kListDistortion, i); ++i) {
    if (pFrame->GetListItem(CMainFrame::kListDistortion, i)->GetPath().Find(u"Pinch") >= 0)
      strOut += ItemPlace(pFrame, "distortion", CMainFrame::kListDistortion, i);
  }
  control("avatar-tab", IDC_BUTTON_TAB_AVATAR);
  pFrame->OnAvatarTab();
  tx::RunUntilIdle();
  for (int i = 0; pFrame->GetListItem(CMainFrame::kListAvatar, i); ++i) {
    if (!pFrame->GetListItem(CMainFrame::kListAvatar, i)->IsFunctionItem()) {
      strOut += ItemPlace(pFrame, "avatar", CMainFrame::kListAvatar, i);
      break;
    }
  }
  control("onhold-tab", IDC_BUTTON_TAB_ONHOLDPIC);
  ::SendMessageW(pFrame->GetSafeHwnd(), WM_COMMAND, IDC_BUTTON_TAB_ONHOLDPIC, 0);
  tx::RunUntilIdle();
  // The third picture: one the window does not show before it is chosen.
  RECT rcPicture = {};
  IListView* pOnHold = pFrame->GetList(CMainFrame::kListOnHold);
  const CFileBrowser* pPictures = pFrame->GetOnHoldList();
  const auto* pThird = pPictures ? dynamic_cast<const CFileItem*>(pPictures->GetItem(2)) : nullptr;
  if (pOnHold && pThird && pOnHold->GetItemRect(2, &rcPicture, LVIR_BOUNDS))
    centre("onhold", pOnHold->GetSafeHwnd(), rcPicture, pThird->GetFullPath());
  control("settings", IDC_BUTTON_SET);
  if (CSettingSheetDlg* pSheet = pFrame->GetSettingSheet();
      pSheet && pSheet->Create(CSettingSheetDlg::kTemplateId, pFrame)) {
    pSheet->ShowWindow(SW_SHOW);
    tx::RunUntilIdle();
    CRect rcSheet;
    pSheet->GetWindowRect(&rcSheet);
    auto at = [&](const char* szName, CWnd* pControl, bool bFarEnd) {
      if (!pControl) return;
      CRect rc;
      pControl->GetWindowRect(&rc);
      const int x = bFarEnd ? rc.right - 3 : rc.CenterPoint().x;
      strOut += std::string(szName) + " " + std::to_string(x - rcSheet.left) + " " +
                std::to_string(rc.CenterPoint().y - rcSheet.top) + "\n";
    };
    strOut += "sheet " + std::to_string(rcSheet.Width()) + " " + std::to_string(rcSheet.Height()) + "\n";
    at("enhance-tab", pSheet->GetDlgItem(IDC_SETTING_TAB_ENHANCE), false);
    at("ok", pSheet->GetDlgItem(IDC_BUTTON_OK_SETTINGDLG), false);
    pSheet->SetActivePage(1);
    tx::RunUntilIdle();
    for (UINT nId : {IDC_SLIDER_BRIGHTNESS, IDC_SLIDER_BRIGHTNESS_LARGE}) {
      if (CWnd* pSlider = pSheet->GetEnhancePage()->GetDlgItem(nId); pSlider && pSlider->IsWindowVisible())
        at("brightness-end", pSlider, true);
    }
    pSheet->DestroyWindow();
  }
  WriteFile(SandboxDir() / "im-places.txt", strOut);
  WriteFile(folder / "stop", "");
  int nExit = -1;
  EXPECT_TRUE(pumpUntil([&] { return (nExit = WaitChild(chat, 0)) != -1; }));
  EXPECT_EQ(nExit, 0);
}

}  // namespace txtest
