/*
 * Builds the main frame's four IM forms from one table of shapes, chosen by mode. The shape fixes
 * the window size, the layout kind, the number of rows and whether large or small pictures are
 * used. The methods create the IM mode object, set up the lists, place tabs and buttons by layout
 * tags, and finally size the window and show or hide controls. They work on controls the frame
 * already has, and most skip those that are missing.
 */
#include "Program/UI_IMBuilder.h"

#include <algorithm>

#include "Program/CFxRecWrapper.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"

namespace {

// The mode value is the index into this table, so the rows must stay in the order of the mode
// constants.
constexpr UI_IMBuilder::Shape kShapes[] = {
    {u"IDP_BACKGROUND_IM_2ROW", 480, 960, 0, TRUE, TRUE},
    {u"IDP_BACKGROUND_IM_3ROW", 320, 676, 2, FALSE, FALSE},
    {u"IDP_BACKGROUND_IM_2ROW_EX", 244, 622, 1, TRUE, TRUE},
    {u"IDP_BACKGROUND_IM_3ROW_EX", 262, 636, 3, FALSE, FALSE},
};

// Icons only in the IM layouts.
constexpr UINT kUncaptioned[] = {IDC_BUTTON_TAB_AVATAR,     IDC_BUTTON_TAB_FRAME,   IDC_BUTTON_TAB_EFFECT,
                                 IDC_BUTTON_TAB_DISTORTION, IDC_BUTTON_SET,         IDC_BUTTON_SNAPSHOT,
                                 IDC_BUTTON_FREE_HAND_DRAW, IDC_BUTTON_CLEAR_EFFECT};
constexpr UINT kStandAloneControls[] = {IDC_BUTTON_FREE_HAND_DRAW_OPEN,
                                        IDC_BUTTON_FREE_HAND_DRAW_CLOSE,
                                        IDC_BUTTON_CAPTURE,
                                        IDC_BUTTON_STOP_CAPTURE,
                                        IDC_BUTTON_BURST,
                                        IDC_BUTTON_DELETE_FILE,
                                        IDS_COMBOBOX_ALL_CAPTURE_TEXT,
                                        IDC_COMBOBOX_FILE_KIND};

}  // namespace

const UI_IMBuilder::Shape& UI_IMBuilder::GetShape(int nMode) {
  // A mode outside the range takes the nearest end, so the index stays within the range of the IM
  // modes.
  return kShapes[std::clamp<int>(nMode, kModeIMTwoRows, kModeIMThreeRowsSmallIcons)];
}

// The mode is clamped here to the same range as in GetShape, so m_nMode and m_shape describe the
// same form even for a mode out of range.
UI_IMBuilder::UI_IMBuilder(CMainFrame* pFrame, int nMode)
    : UI_LayoutBuilder(pFrame),
      m_nMode(std::clamp<int>(nMode, kModeIMTwoRows, kModeIMThreeRowsSmallIcons)),
      m_shape(GetShape(nMode)) {}

// Makes sure the frame has an IM mode object, then loads the effect file if a path is given. A
// null or empty path skips the loading and still succeeds. After a failed load the IM mode object
// stays with the frame, and the settings sheet is not refreshed.
BOOL UI_IMBuilder::Prepare(const WCHAR* szArg) {
  const BOOL bPath = szArg && *szArg;
  // An existing object is kept, so calling this again does not replace it.
  if (!m_pFrame->GetIMMode()) m_pFrame->SetIMMode(new CIMMode(m_pFrame, m_pLayoutMgr));
  if (bPath && !m_pFrame->GetIMMode()->LoadEffectIni(szArg, m_pFrame)) {
    DumpMsgW(u"Fail to init video effect\n");
    return FALSE;
  }
  // The sheet may not exist. It is refreshed only after the load, because its device list is taken
  // from the IM mode's video effect.
  if (CSettingSheetDlg* pSheet = m_pFrame->GetSettingSheet()) {
    pSheet->RefreshIMDeviceList(m_pFrame->GetIMMode()->GetVideoEffect(), FALSE);
  }
  return TRUE;
}

void UI_IMBuilder::Init() {
  txapp::CFxRecWrapper* pWrapper = m_pFrame->GetFxRecWrapper();
  if (pWrapper && pWrapper->GetWebCameraProperty()) pWrapper->GetWebCameraProperty()->SetIMMode(TRUE);
}

void UI_IMBuilder::InitBorder() {
  // The border of the small form is the picture its paint state shows.
  CMainFrame::GetModeRegion(m_pLayoutMgr, m_nMode);
}

// Gives each list its rectangle, background and scroll bar for two or three rows. The scroll bar
// is 428 wide for two rows and 294 for three, and its vertical place differs between the Emotion
// list and the others.
void UI_IMBuilder::RoomSetting() {
  if (!m_pLayoutMgr) return;
  static constexpr LPCWSTR kTrack = u"MainFrame/Large/IM_scroll_bg.png";
  static constexpr LPCWSTR kThumb = u"MainFrame/Large/IM_scroll_h_thumb.png";
  const BOOL bTwo = m_shape.bTwoRows;
  const int nBarWidth = bTwo ? 428 : 294;
  const RoomBar emotionBar = {FALSE, kTrack, kThumb, {nBarWidth, 20}, {116, 20}, {0, bTwo ? 355 : 257}};
  const RoomBar effectBar = {FALSE, kTrack, kThumb, {nBarWidth, 20}, {116, 20}, {0, bTwo ? 269 : 176}};
  const int nVGap = bTwo ? 14 : 10;
  const CRect rcEmotion =
      m_pLayoutMgr->GetRectTag(bTwo ? u"IDR_EMOTION_2ROW_IM_ROOM" : u"IDR_EMOTION_3ROW_IM_ROOM");
  const CRect rcEffect =
      m_pLayoutMgr->GetRectTag(bTwo ? u"IDR_EFFECT_2ROW_IM_ROOM" : u"IDR_EFFECT_3ROW_IM_ROOM");
  LPCWSTR szEffectBk = bTwo ? u"IDP_ROOM_EFFECT_IM_BK" : u"IDP_IM_SMALL_EFFECT_ROOM_BK";
  SetUpRoom(CMainFrame::kListEmotion, rcEmotion,
            bTwo ? u"IDP_ROOM_EMOTION_IM_BK" : u"IDP_IM_SMALL_EMOTION_ROOM_BK", 8, nVGap, emotionBar);
  // These five lists share one rectangle, background and scroll bar, since they lie in the same
  // place; the Emotion list has an area of its own.
  for (int nList : {CMainFrame::kListAvatar, CMainFrame::kListFrame, CMainFrame::kListEffect,
                    CMainFrame::kListDistortion, CMainFrame::kListOnHold}) {
    SetUpRoom(nList, rcEffect, szEffectBk, 8, nVGap, effectBar);
  }
  // The refresh comes last, when all six lists have their new geometry.
  RefreshRooms();
}

void UI_IMBuilder::ButtonSetting() {
  for (UINT nId : kUncaptioned) {
    if (CGButton* pButton = m_pFrame->GetButton(nId)) pButton->SetWindowTextW(u"");
  }
  // The cast gives null both for a missing control and for one of another class, so the font is
  // set only on a real CGStatic.
  if (auto* pEmotion = dynamic_cast<CGStatic*>(m_pFrame->GetDlgItem(IDS_EMOTION_ROOM_CAPTION))) {
    pEmotion->SetFont(GetBrandFont2());
  }
}

// Chooses one of four picture sets by form size and on-hold setting, then places the tabs from it.
// All tabs of a set share the size of its first rectangle and differ only in position, face and
// icon.
void UI_IMBuilder::__PlaceTabs() {
  const BOOL bLarge = m_shape.bLarge;
  const BOOL bOnHold = !GetHideOnHoldPicture();
  struct Strip {
    LPCWSTR szSize;
    LPCWSTR szFrame;
    LPCWSTR szAvatar;
    LPCWSTR szEffect;
    LPCWSTR szDistortion;
    LPCWSTR szOnHold;
    LPCWSTR szOnHoldIcon;
    // In the order of the tabs array below: frame, avatar, effect, distortion, on-hold. The loop
    // pairs the two by index, so they must be changed together.
    LPCWSTR szPlaces[5];
  };
  // Large and small, each with and without the on-hold tab.
  static constexpr Strip kStrips[2][2] = {
      {{u"IDR_3ROW_IM_BUTTON_TAB_FRAME",
        u"IDP_IM_SMALL_BTN_TAB_FRAME",
        u"IDP_IM_SMALL_BTN_TAB_AVATAR",
        u"IDP_IM_SMALL_BTN_TAB_AVATAR",
        u"IDP_IM_SMALL_BTN_TAB_DISTORTION",
        nullptr,
        nullptr,
        {u"IDR_3ROW_IM_BUTTON_TAB_FRAME", u"IDR_3ROW_IM_BUTTON_TAB_AVATAR", u"IDR_3ROW_IM_BUTTON_TAB_EFFECT",
         u"IDR_3ROW_IM_BUTTON_TAB_DISTORTION", nullptr}},
       {u"IDR_IM2_SMALL_BTN_TAB_FRAME",
        u"IDP_IM2_SMALL_BTN_TAB_FRAME",
        u"IDP_IM2_SMALL_BTN_TAB_AVATAR",
        u"IDP_IM2_SMALL_BTN_TAB_AVATAR",
        u"IDP_IM2_SMALL_BTN_TAB_AVATAR",
        u"IDP_IM2_SMALL_BTN_TAB_ONHOLDPIC",
        u"IDP_IM2_SMALL_ONHOLDPIC_ICON",
        {u"IDR_IM2_SMALL_BTN_TAB_FRAME", u"IDR_IM2_SMALL_BTN_TAB_AVATAR", u"IDR_IM2_SMALL_BTN_TAB_EFFECT",
         u"IDR_IM2_SMALL_BTN_TAB_DISTORTION", u"IDR_IM2_SMALL_BTN_TAB_ONHOLDPIC"}}},
      {{u"IDR_2ROW_IM_BUTTON_TAB_FRAME",
        u"IDP_IM_BUTTON_TAB_FRAME",
        u"IDP_IM_BUTTON_TAB_AVATAR",
        u"IDP_IM_BUTTON_TAB_EFFECT",
        u"IDP_IM_BUTTON_TAB_DISTORTION",
        nullptr,
        nullptr,
        {u"IDR_2ROW_IM_BUTTON_TAB_FRAME", u"IDR_2ROW_IM_BUTTON_TAB_AVATAR", u"IDR_2ROW_IM_BUTTON_TAB_EFFECT",
         u"IDR_2ROW_IM_BUTTON_TAB_DISTORTION", nullptr}},
       {u"IDR_IM2_BTN_TAB_FRAME",
        u"IDP_IM2_BTN_TAB_FRAME",
        u"IDP_IM2_BTN_TAB_AVATAR",
        u"IDP_IM2_BTN_TAB_AVATAR",
        u"IDP_IM2_BTN_TAB_AVATAR",
        u"IDP_IM2_BTN_TAB_ONHOLDPIC",
        u"IDP_IM2_LARGE_ONHOLDPIC_ICON",
        {u"IDR_IM2_BTN_TAB_FRAME", u"IDR_IM2_BTN_TAB_AVATAR", u"IDR_IM2_BTN_TAB_EFFECT",
         u"IDR_IM2_BTN_TAB_DISTORTION", u"IDR_IM2_BTN_TAB_ONHOLDPIC"}}},
  };
  // The first index is the form size and the second the on-hold tab: a large form with the tab
  // shown uses kStrips[1][1].
  const Strip& strip = kStrips[bLarge ? 1 : 0][bOnHold ? 1 : 0];
  const CRect rcSize = m_pLayoutMgr->GetRectTag(strip.szSize);
  const int nIcon = bLarge ? 30 : 24;
  struct Tab {
    LPCWSTR szControl;
    LPCWSTR szFace;
    LPCWSTR szIcon;
  };
  const Tab tabs[5] = {
      {u"IDC_BUTTON_TAB_FRAME", strip.szFrame,
       bLarge ? u"IDP_STD_LARGE_TAB_FRAME_ICON" : u"IDP_STD_SMALL_TAB_FRAME_ICON"},
      {u"IDC_BUTTON_TAB_AVATAR", strip.szAvatar,
       bLarge ? u"IDP_STD_LARGE_TAB_AVATAR_ICON" : u"IDP_STD_SMALL_TAB_AVATAR_ICON"},
      {u"IDC_BUTTON_TAB_EFFECT", strip.szEffect,
       bLarge ? u"IDP_STD_LARGE_TAB_EFFECT_ICON" : u"IDP_STD_SMALL_TAB_EFFECT_ICON"},
      {u"IDC_BUTTON_TAB_DISTORTION", strip.szDistortion,
       bLarge ? u"IDP_STD_LARGE_TAB_DISTORTION_ICON" : u"IDP_STD_SMALL_TAB_DISTORTION_ICON"},
      {u"IDC_BUTTON_TAB_ONHOLDPIC", strip.szOnHold, strip.szOnHoldIcon},
  };
  for (int i = 0; i < 5; ++i) {
    // Only the on-hold tab can lack a face, in the sets without it. Skipping it also avoids using
    // its null rectangle tag.
    if (!tabs[i].szFace) continue;
    // A tab face holds eight states side by side.
    const SIZE face = GetImageSize(tabs[i].szFace);
    // Centres the icon in one state of the face. For a face of 400 x 40 and a 30 pixel icon, one
    // state is 50 wide, so the icon goes to (50 - 30) / 2 = 10 across and (40 - 30) / 2 = 5 down.
    const POINT iconAt = {(face.cx / 8 - nIcon) / 2, (face.cy - nIcon) / 2};
    PlaceButtonAt(tabs[i].szControl, rcSize, m_pLayoutMgr->GetRectTag(strip.szPlaces[i]), tabs[i].szFace,
                  tabs[i].szIcon, iconAt, -1);
  }
}

// Places the tabs first, then the caption and the remaining buttons, picking the large or small
// tag for each. Visibility is left to SetWindowRect.
void UI_IMBuilder::ComponentsReposition() {
  if (!m_pLayoutMgr) return;
  const BOOL bLarge = m_shape.bLarge;
  __PlaceTabs();
  m_pLayoutMgr->UpdateCtrlPos(u"IDS_EMOTION_ROOM_CAPTION", bLarge ? u"IDR_IM_LARGE_EMOTION_ROOM_CAPTION"
                                                                  : u"IDR_IM_SMALL_EMOTION_ROOM_CAPTION");
  // Both forms use the same face for the minimise and close buttons; only the rectangle depends on
  // the form.
  PlaceButton(u"IDC_BUTTON_MINIMUM", bLarge ? u"IDR_IM_LARGE_BTN_MINI" : u"IDR_IM_SMALL_BTN_MINI",
              u"IDP_STD_LARGE_BTN_MINI", nullptr, POINT{}, -1);
  PlaceButton(u"IDC_BUTTON_CLOSE", bLarge ? u"IDR_IM_LARGE_BTN_CLOSE" : u"IDR_IM_SMALL_BTN_CLOSE",
              u"IDP_STD_LARGE_BTN_CLOSE", nullptr, POINT{}, -1);
  const CRect rcIcon = m_pLayoutMgr->GetRectTag(bLarge ? u"IDR_IM_LARGE_ICON" : u"IDR_IM_SMALL_ICON");
  // Only the corner of this rectangle is used, as the icon's offset shared by the four buttons
  // below.
  const POINT iconAt = {rcIcon.left, rcIcon.top};
  LPCWSTR szFace = bLarge ? u"IDP_IM_LARGE_BTN" : u"IDP_IM_SMALL_BTN";
  struct Button {
    LPCWSTR szControl;
    LPCWSTR szLarge;
    LPCWSTR szLargeIcon;
    LPCWSTR szSmall;
    LPCWSTR szSmallIcon;
  };
  // Each row pairs a control with its rectangle and icon for both forms. A new button needs all
  // four tags, because the loop takes either pair depending on the form.
  static constexpr Button kButtons[] = {
      {u"IDC_BUTTON_SET", u"IDR_IM_LARGE_BUTTON_SET", u"IDP_STD_LARGE_SET_ICON", u"IDR_IM_SMALL_BUTTON_SET",
       u"IDP_STD_SMALL_SET_ICON"},
      {u"IDC_BUTTON_SNAPSHOT", u"IDR_IM_LARGE_BTN_SNAPSHOT", u"IDP_STD_LARGE_SNAPSHOT_ICON",
       u"IDR_IM_SMALL_BTN_SNAPSHOT", u"IDP_STD_SMALL_SNAPSHOT_ICON"},
      {u"IDC_BUTTON_FREE_HAND_DRAW", u"IDR_IM_LARGE_BTN_FREE_HAND_DRAW", u"IDP_FREE_HAND_DRAW_ICON",
       u"IDR_IM_SMALL_BTN_FREE_HAND_DRAW", u"IDP_IM_SMALL_FREE_HAND_DRAW_ICON"},
      {u"IDC_BUTTON_CLEAR_EFFECT", u"IDR_IM_LARGE_BTN_CLEAR_EFFECT", u"IDP_CLEAR_EFFECT_ICON",
       u"IDR_IM_SMALL_BTN_CLEAR_EFFECT", u"IDP_IM_SMALL_CLEAR_EFFECT_ICON"},
  };
  for (const Button& button : kButtons) {
    PlaceButton(button.szControl, bLarge ? button.szLarge : button.szSmall, szFace,
                bLarge ? button.szLargeIcon : button.szSmallIcon, iconAt, -1);
  }
  PlaceAboutButton(u"IDR_BUTTON_IM_ABOUT", u"IDP_BUTTON_IM_ABOUT");
  // The Emotion icon buttons share one place; the form shows the one that leads to the other form.
  for (LPCWSTR szControl : {u"IDC_BUTTON_EMOTION_NORMAL_ICON", u"IDC_BUTTON_EMOTION_SMALL_ICON"}) {
    PlaceButton(szControl, bLarge ? u"IDR_IM_LARGE_BTN_EMOTION_ICON" : u"IDR_IM_SMALL_BTN_EMOTION_ICON", szFace,
                nullptr, POINT{}, -1);
  }
}

// Fits the shape's size to the screen, moves the frame there and then settles which controls show.
// The controls of stand-alone mode and the file list are hidden, so a frame that was in that mode
// shows none of them here.
void UI_IMBuilder::SetWindowRect(RECT* pRect) {
  const CRect rect = FitToScreen(*pRect, m_shape.nWidth, m_shape.nHeight);
  m_pFrame->SetWindowRectangle(rect, m_shape.nLayoutKind);
  // The same setting chooses the picture set in __PlaceTabs. When it changes, the tabs have to be
  // placed again as well as shown or hidden.
  const BOOL bOnHold = !GetHideOnHoldPicture();
  m_pFrame->ShowList(CMainFrame::kListOnHold, bOnHold);
  if (CWnd* pTab = m_pFrame->GetDlgItem(IDC_BUTTON_TAB_ONHOLDPIC))
    pTab->ShowWindow(bOnHold ? SW_SHOW : SW_HIDE);
  if (CWnd* pDraw = m_pFrame->GetDlgItem(IDC_BUTTON_FREE_HAND_DRAW)) pDraw->ShowWindow(SW_SHOW);
  // The large form shows the button to the small one, and the small form the button to the normal
  // one, so exactly one of the two is visible when both exist.
  if (CWnd* pNormal = m_pFrame->GetDlgItem(IDC_BUTTON_EMOTION_NORMAL_ICON))
    pNormal->ShowWindow(m_shape.bLarge ? SW_HIDE : SW_SHOW);
  if (CWnd* pSmall = m_pFrame->GetDlgItem(IDC_BUTTON_EMOTION_SMALL_ICON))
    pSmall->ShowWindow(m_shape.bLarge ? SW_SHOW : SW_HIDE);
  m_pFrame->ShowList(CMainFrame::kListFiles, FALSE);
  for (UINT nId : kStandAloneControls) {
    if (CWnd* pWnd = m_pFrame->GetDlgItem(static_cast<int>(nId))) pWnd->ShowWindow(SW_HIDE);
  }
  if (CWnd* pSnapshot = m_pFrame->GetDlgItem(IDC_BUTTON_SNAPSHOT)) pSnapshot->ShowWindow(SW_SHOW);
  CRect rcWindow;
  // Read back after the move, so the stored corner is where the window really is, not the
  // requested place.
  m_pFrame->GetWindowRect(&rcWindow);
  // Negative coordinates are raised to 0: a window at (-20, 50) is remembered as (0, 50).
  const POINT corner = {std::max<LONG>(rcWindow.left, 0), std::max<LONG>(rcWindow.top, 0)};
  SetIMTopLeft(&corner);
}
