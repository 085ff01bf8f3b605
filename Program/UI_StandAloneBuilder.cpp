/*
 * Lays out the stand-alone window in one of two sizes, with m_bLarge choosing the tags, sizes and
 * insets throughout. The stand-alone mode object is made first because the preview is placed
 * through it, then rooms, captions and fonts are set, and the controls are moved to the skin's
 * rectangles. The last step sizes the window and settles which controls show, undoing what an IM
 * layout left visible. Controls are looked up on the frame at each use, and those not found are
 * skipped.
 */
#include "Program/UI_StandAloneBuilder.h"

#include "Program/CFxRecWrapper.h"
#include "Program/CMainFrame.h"
#include "Program/CStandAloneMode.h"
#include "Program/Component/CListViewBase.h"
#include "Program/Component/CListViewDecorator.h"
#include "Program/Component/CTextStatic.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Resource.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"

namespace {

// Captions from the resource library, by control.
struct Caption {
  UINT nId;
  // A string id, not text: ButtonSetting hands it to the button, which takes the number.
  UINT nString;
};
constexpr Caption kCaptions[] = {
    {IDC_BUTTON_TAB_AVATAR, 1020},     {IDC_BUTTON_TAB_FRAME, 135},     {IDC_BUTTON_TAB_EFFECT, 301},
    {IDC_BUTTON_TAB_DISTORTION, 302},  {IDC_BUTTON_SET, 1046},          {IDC_BUTTON_SNAPSHOT, 145},
    {IDC_BUTTON_FREE_HAND_DRAW, 1050}, {IDC_BUTTON_CLEAR_EFFECT, 1048},
};
constexpr UINT kBrandFont1Controls[] = {
    IDC_BUTTON_FREE_HAND_DRAW_OPEN,
    IDC_BUTTON_FREE_HAND_DRAW_CLOSE,
    IDC_BUTTON_CAPTURE,
    IDC_BUTTON_STOP_CAPTURE,
    IDC_BUTTON_SNAPSHOT,
    IDC_BUTTON_BURST,
    IDC_BUTTON_CLEAR_EFFECT,
    IDC_BUTTON_TAB_AVATAR,
    IDC_BUTTON_TAB_FRAME,
    IDC_BUTTON_TAB_EFFECT,
    IDC_BUTTON_TAB_DISTORTION,
    IDC_BUTTON_SET,
    IDC_BUTTON_DELETE_FILE,
};
// Shown in the stand-alone layouts (the drawing panel's close button only while it is open). The
// file-kind filter takes the file room's caption place and reads as its caption, so the caption's
// static gives way.
constexpr UINT kStandAloneControls[] = {
    IDC_BUTTON_FREE_HAND_DRAW_OPEN, IDC_BUTTON_CAPTURE, IDC_BUTTON_BURST, IDC_BUTTON_DELETE_FILE,
    IDC_COMBOBOX_FILE_KIND,
};
// Hidden by SetWindowRect before kStandAloneControls are shown, so an id put in both lists would
// end up visible.
constexpr UINT kIMOnlyControls[] = {IDC_BUTTON_TAB_ONHOLDPIC, IDC_BUTTON_FREE_HAND_DRAW, IDC_BUTTON_EMOTION_NORMAL_ICON,
                                    IDC_BUTTON_EMOTION_SMALL_ICON};

}  // namespace

UI_StandAloneBuilder::UI_StandAloneBuilder(CMainFrame* pFrame, BOOL bLarge)
    : UI_LayoutBuilder(pFrame), m_bLarge(bLarge) {}

// The format must hold exactly one %s: IDR_STD_%s_BTN_CAPTURE becomes IDR_STD_LARGE_BTN_CAPTURE
// when m_bLarge is set. The string is returned by value, so a temporary passed straight to a call
// lasts until that call ends; a pointer kept longer needs a named CString.
CString UI_StandAloneBuilder::__Tag(LPCWSTR szFormat) const {
  CString strTag;
  strTag.Format(szFormat, m_bLarge ? u"LARGE" : u"SMALL");
  return strTag;
}

// The mode object is made on the first stand-alone build and handed to the frame; later builds
// find it there and reuse it. It starts with the small mode even for the large layout, and Init
// then passes the frame's current mode when it places the preview. This always answers TRUE, so
// the director never gets kPrepareFailed from this builder.
BOOL UI_StandAloneBuilder::Prepare(const WCHAR* szArg) {
  (void)szArg;
  if (!m_pFrame->GetStandAloneMode()) {
    m_pFrame->SetStandAloneMode(new CStandAloneMode(m_pFrame, m_pFrame->GetFxRecWrapper(), m_pLayoutMgr,
                                                    m_pFrame->GetSettingSheet(),
                                                    CMainFrame::kModeStandAloneSmall));
  }
  return TRUE;
}

// Needs Prepare to have run, since the preview is placed through the mode object. The mode passed
// is the frame's current one, not one derived from m_bLarge, so the two must agree by now.
void UI_StandAloneBuilder::Init() {
  txapp::CFxRecWrapper* pWrapper = m_pFrame->GetFxRecWrapper();
  if (pWrapper && pWrapper->GetWebCameraProperty()) pWrapper->GetWebCameraProperty()->SetIMMode(FALSE);
  if (CStandAloneMode* pMode = m_pFrame->GetStandAloneMode())
    pMode->PlacePreviewWindow(m_pFrame->GetCurMode(), FALSE);
}

void UI_StandAloneBuilder::InitBorder() {
  CMainFrame::GetModeRegion(m_pLayoutMgr,
                            m_bLarge ? CMainFrame::kModeStandAloneLarge : CMainFrame::kModeStandAloneSmall);
}

// Each table row ties a room to its rectangle, background, gaps and scroll bar; the bar's origin
// counts from the room's corner. A list number of -1 marks the row that serves all four effect
// rooms.
void UI_StandAloneBuilder::RoomSetting() {
  if (!m_pLayoutMgr) return;
  struct Room {
    int nList;
    LPCWSTR szRect;
    LPCWSTR szBackground;
    int nHGap;
    int nVGap;
    RoomBar bar;
  };
  // The vertical and horizontal thumbs are the same piece turned round, 18 across, against bars
  // that are 20 across in both tables.
  static constexpr SIZE kVThumb = {18, 116};
  static constexpr SIZE kHThumb = {116, 18};
  // The vertical bars run down the side and the effect bar lies beneath its icons: the emotion bar
  // covers x 216 to 236 of its room, the effect bar y 93 to 113.
  static const Room kSmall[] = {
      {CMainFrame::kListEmotion,
       u"IDR_EMOTION_320x240_ROOM",
       u"IDP_ROOM_EMOTION_320x240_BK",
       6,
       10,
       {TRUE,
        u"MainFrame/Small/STD_L_ScrollBg.png",
        u"MainFrame/Small/STD_ScrollVThumb.png",
        {20, 535},
        kVThumb,
        {216, 0}}},
      {CMainFrame::kListFiles,
       u"IDR_FILEBROWSER_320x240_ROOM",
       u"IDP_ROOM_FILEBROWSER_320x240_BK",
       6,
       10,
       {TRUE,
        u"MainFrame/Small/STD_R_ScrollBg.png",
        u"MainFrame/Small/STD_ScrollVThumb.png",
        {20, 509},
        kVThumb,
        {114, 0}}},
      {-1,
       u"IDR_EFFECT_320x240_ROOM",
       u"IDP_ROOM_EFFECT_320x240_BK",
       9,
       4,
       {FALSE,
        u"MainFrame/Small/STD_ScrollBg.png",
        u"MainFrame/Small/STD_ScrollHThumb.png",
        {527, 20},
        kHThumb,
        {0, 93}}},
  };
  static const Room kLarge[] = {
      {CMainFrame::kListEmotion,
       u"IDR_EMOTION_640x480_ROOM",
       u"IDP_ROOM_EMOTION_640x480_BK",
       6,
       10,
       {TRUE,
        u"MainFrame/Large/STD_L_scroll_bg.png",
        u"MainFrame/Large/STD_scroll_v_thumb.png",
        {20, 732},
        kVThumb,
        {216, 0}}},
      {CMainFrame::kListFiles,
       u"IDR_FILEBROWSER_640x480_ROOM",
       u"IDP_ROOM_FILEBROWSER_640x480_BK",
       6,
       10,
       {TRUE,
        u"MainFrame/Large/STD_R_scroll_bg.png",
        u"MainFrame/Large/STD_scroll_v_thumb.png",
        {20, 695},
        kVThumb,
        {216, 0}}},
      {-1,
       u"IDR_EFFECT_640x480_ROOM",
       u"IDP_ROOM_EFFECT_640x480_BK",
       6,
       10,
       {FALSE,
        u"MainFrame/Large/STD_ScrollBg.png",
        u"MainFrame/Large/STD_ScrollHThumb.png",
        {658, 20},
        kHThumb,
        {0, 170}}},
  };
  // The four effect rooms share the effect room's place.
  static constexpr int kEffectLists[] = {CMainFrame::kListAvatar, CMainFrame::kListFrame,
                                         CMainFrame::kListEffect, CMainFrame::kListDistortion};
  for (const Room& room : m_bLarge ? kLarge : kSmall) {
    const CRect rect = m_pLayoutMgr->GetRectTag(room.szRect);
    if (room.nList >= 0) {
      SetUpRoom(room.nList, rect, room.szBackground, room.nHGap, room.nVGap, room.bar);
    } else {
      // SetUpRoom runs for each list, hidden or not, so changing tabs later needs no new layout.
      // The four lie on top of each other, so one at most should be visible.
      for (int nList : kEffectLists)
        SetUpRoom(nList, rect, room.szBackground, room.nHGap, room.nVGap, room.bar);
    }
  }
  // Comes after the loop so that every room has its new rectangle and bar before its layout is
  // updated.
  RefreshRooms();
}

// Sets text and fonts by resource id and moves nothing; positions are left to
// ComponentsReposition. Some controls are in just one of the two tables: the capture button, for
// one, gets the font but no caption here.
void UI_StandAloneBuilder::ButtonSetting() {
  for (const Caption& caption : kCaptions) {
    if (CGButton* pButton = m_pFrame->GetButton(caption.nId)) pButton->SetWindowTextW(caption.nString);
  }
  for (UINT nId : kBrandFont1Controls) {
    if (CGButton* pButton = m_pFrame->GetButton(nId)) pButton->SetFont(GetBrandFont1());
  }
  // The cast yields null both for a missing control and for one of another class, so either is
  // passed over.
  if (auto* pAll = dynamic_cast<CGStatic*>(m_pFrame->GetDlgItem(IDS_COMBOBOX_ALL_CAPTURE_TEXT))) {
    pAll->SetFont(GetBrandFont1());
    pAll->SetTextViewStyle(TRUE, TRUE, TRUE);
  }
  if (auto* pEmotion = dynamic_cast<CGStatic*>(m_pFrame->GetDlgItem(IDS_EMOTION_ROOM_CAPTION))) {
    pEmotion->SetFont(GetBrandFont2());
  }
  if (CTextStatic* pLabel = m_pFrame->GetElapsedLabel()) pLabel->SetFont(GetBrandFontDefault(), FALSE);
}

// Places each control by its tag name. Where an icon is given, its x is a fixed offset and its y
// is worked out from the height of the face, so a skin with taller faces keeps its icons centred.
void UI_StandAloneBuilder::ComponentsReposition() {
  if (!m_pLayoutMgr) return;
  const int nIconSize = m_bLarge ? 30 : 24;
  const int nTabX = m_bLarge ? 12 : 10;
  const int nButtonX = m_bLarge ? 12 : 8;
  const CString strButtonFace = __Tag(u"IDP_STD_%s_BTN");
  const int nButtonH = GetImageHeight(strButtonFace);
  // Half the height left over goes above the icon: a face 40 high with the large icon of 30 gives
  // y = 5. Shared by the buttons that use the common face.
  const POINT buttonIcon = {nButtonX, (nButtonH - nIconSize) / 2};

  struct Tab {
    LPCWSTR szControl;
    LPCWSTR szName;
    int nSmallInset;
  };
  // The inset here counts for the small layout; the large one uses 8 for every tab.
  static constexpr Tab kTabs[] = {
      {u"IDC_BUTTON_TAB_AVATAR", u"AVATAR", 8},
      {u"IDC_BUTTON_TAB_FRAME", u"FRAME", 8},
      {u"IDC_BUTTON_TAB_EFFECT", u"EFFECT", 8},
      {u"IDC_BUTTON_TAB_DISTORTION", u"DISTORTION", 22},
  };
  // Each tab's three tags are built from its name: FRAME in the small layout gives
  // IDR_STD_SMALL_BTN_TAB_FRAME for the place, IDP_STD_SMALL_BTN_TAB_FRAME for the face and
  // IDP_STD_SMALL_TAB_FRAME_ICON for the icon. The face height is read per tab, since the faces
  // are separate pictures.
  for (const Tab& tab : kTabs) {
    CString strRect;
    strRect.Format(u"IDR_STD_%s_BTN_TAB_%s", m_bLarge ? u"LARGE" : u"SMALL", tab.szName);
    CString strFace;
    strFace.Format(u"IDP_STD_%s_BTN_TAB_%s", m_bLarge ? u"LARGE" : u"SMALL", tab.szName);
    CString strIcon;
    strIcon.Format(u"IDP_STD_%s_TAB_%s_ICON", m_bLarge ? u"LARGE" : u"SMALL", tab.szName);
    const int nFaceH = GetImageHeight(strFace);
    PlaceButton(tab.szControl, strRect, strFace, strIcon, POINT{nTabX, (nFaceH - nIconSize) / 2},
                m_bLarge ? 8 : tab.nSmallInset);
  }
  PlaceButton(u"IDC_BUTTON_CAPTURE", __Tag(u"IDR_STD_%s_BTN_CAPTURE"), strButtonFace,
              __Tag(u"IDP_STD_%s_CAPTURE_ICON"), buttonIcon, 14);
  // Takes the same rectangle as the capture button, so the two swap in place and shouldn't be
  // visible together.
  PlaceButton(u"IDC_BUTTON_STOP_CAPTURE", __Tag(u"IDR_STD_%s_BTN_CAPTURE"), strButtonFace,
              __Tag(u"IDP_STD_%s_CAPTURE_STOP_ICON"), buttonIcon, 14);
  PlaceButton(u"IDC_BUTTON_SNAPSHOT", __Tag(u"IDR_STD_%s_BTN_SNAPSHOT"), strButtonFace,
              __Tag(u"IDP_STD_%s_SNAPSHOT_ICON"), buttonIcon, m_bLarge ? 24 : 20);
  PlaceButton(u"IDC_BUTTON_BURST", __Tag(u"IDR_STD_%s_BTN_BURST"), strButtonFace,
              __Tag(u"IDP_STD_%s_BURST_ICON"), buttonIcon, m_bLarge ? 24 : 20);
  // The icon tags for the two sizes don't differ by SMALL and LARGE alone, so they are spelled out
  // and not built by __Tag.
  PlaceButton(u"IDC_BUTTON_CLEAR_EFFECT", __Tag(u"IDR_STD_%s_BTN_CLEAR_EFFECT"), strButtonFace,
              m_bLarge ? u"IDP_CLEAR_EFFECT_ICON" : u"IDP_IM_SMALL_CLEAR_EFFECT_ICON", buttonIcon,
              m_bLarge ? 28 : 17);
  PlaceButton(u"IDC_BUTTON_DELETE_FILE",
              m_bLarge ? u"IDR_STD_LAREG_BTN_DELETE_FILE" : u"IDR_STD_SMALL_BTN_DELETE_FILE", strButtonFace,
              __Tag(u"IDP_STD_%s_DELETE_FILE_ICON"), buttonIcon, 0);
  const CString strDrawFace = __Tag(u"IDP_STD_%s_BTN_FREE_HAND_DRAW_OPEN");
  const int nDrawH = GetImageHeight(strDrawFace);
  LPCWSTR szDrawIcon = m_bLarge ? u"IDP_FREE_HAND_DRAW_ICON" : u"IDP_IM_SMALL_FREE_HAND_DRAW_ICON";
  PlaceButton(u"IDC_BUTTON_FREE_HAND_DRAW_OPEN", __Tag(u"IDR_STD_%s_BTN_FREE_HAND_DRAW_OPEN"), strDrawFace,
              szDrawIcon, POINT{m_bLarge ? 24 : 8, (nDrawH - nIconSize) / 2}, 0);
  // The null face tag leaves the button's present face alone. Its icon is centred by the height of
  // the opening button's face, so a change to that picture moves this icon too.
  PlaceButton(u"IDC_BUTTON_FREE_HAND_DRAW_CLOSE", __Tag(u"IDR_STD_%s_BTN_FREE_HAND_DRAW_CLOSE"), nullptr,
              szDrawIcon, POINT{m_bLarge ? 12 : 8, (nDrawH - nIconSize) / 2}, 0);
  const CString strSetFace = __Tag(u"IDP_STD_%s_BUTTON_SET");
  const int nSetH = GetImageHeight(strSetFace);
  PlaceButton(u"IDC_BUTTON_SET", __Tag(u"IDR_STD_%s_BUTTON_SET"), strSetFace, __Tag(u"IDP_STD_%s_SET_ICON"),
              POINT{nButtonX, (nSetH - nIconSize) / 2}, 12);
  // With no icon the offset goes unused, and the inset of -1 leaves the text setting untouched.
  // The close button below is placed the same way.
  PlaceButton(u"IDC_BUTTON_MINIMUM", __Tag(u"IDR_STD_%s_BTN_MINI"), __Tag(u"IDP_STD_%s_BTN_MINI"), nullptr,
              POINT{}, -1);
  LPCWSTR szCloseFace = nullptr;
  // Must stay a named string: szCloseFace may point into its buffer and is used after this
  // statement.
  const CString strCloseFace = __Tag(u"IDP_STD_%s_BTN_CLOSE");
  szCloseFace = m_pFrame->IsBackdropMode()
                    ? (m_bLarge ? u"IDP_MASK_MODE_BTN_CLOSE_L" : u"IDP_MASK_MODE_BTN_CLOSE_S")
                    : strCloseFace.GetString();
  PlaceButton(u"IDC_BUTTON_CLOSE", __Tag(u"IDR_STD_%s_BTN_CLOSE"), szCloseFace, nullptr, POINT{}, -1);
  // In backdrop mode the minimize button is hidden after being placed, so it still has a valid
  // position.
  if (m_pFrame->IsBackdropMode()) {
    if (CWnd* pMinimum = m_pFrame->GetDlgItem(IDC_BUTTON_MINIMUM)) pMinimum->ShowWindow(SW_HIDE);
  }
  PlaceAboutButton(u"IDR_BUTTON_STANDALONE_ABOUT", u"IDP_BUTTON_STANDALONE_ABOUT");
  m_pLayoutMgr->UpdateCtrlPos(u"IDS_EMOTION_ROOM_CAPTION", __Tag(u"IDR_STD_%s_EMOTION_ROOM_CAPTION"));
  m_pLayoutMgr->UpdateCtrlPos(u"IDS_COMBOBOX_ALL_CAPTURE_TEXT",
                              __Tag(u"IDR_STD_%s_FILEBROWSER_ROOM_CAPTION"));
  m_pLayoutMgr->UpdateCtrlPos(u"IDC_COMBOBOX_FILE_KIND", __Tag(u"IDR_STD_%s_FILE_KIND_COMBO"));
  // Read once and used for both the named control and the label, which keeps the two in the same
  // place.
  const CRect rcTime = m_pLayoutMgr->GetRectTag(__Tag(u"IDR_STD_%s_CAPTURE_TIME"));
  m_pLayoutMgr->UpdateCtrlPos(u"IDS_CAPTURE_TIME", rcTime);
  if (CTextStatic* pLabel = m_pFrame->GetElapsedLabel()) {
    HBITMAP hBackground = nullptr;
    m_pLayoutMgr->LoadImageTag(m_bLarge ? u"IDP_BACKGROUND_STD_LARGE" : u"IDP_BACKGROUND_STD_SMALL",
                               hBackground);
    pLabel->MoveWindow(&rcTime, FALSE);
    // This rectangle starts at 0, 0 because it is the label's own area, whereas
    // SetParentBackground takes rcTime, the label's place in the window, to find the part of the
    // picture behind it. If the picture doesn't load, the parent background is left as it was.
    pLabel->SetBackgroundBitmap(CRect(0, 0, rcTime.Width(), rcTime.Height()), nullptr, FALSE);
    if (hBackground) pLabel->SetParentBackground(rcTime, hBackground);
  }
}

// Takes the top-left corner from pRect and the size from the constants; the caller's rectangle
// isn't changed. The mode passed to the frame follows m_bLarge. Visibility is settled here, as the
// last step, so a switch abandoned earlier hasn't shown or hidden these controls.
void UI_StandAloneBuilder::SetWindowRect(RECT* pRect) {
  const CRect rect =
      FitToScreen(*pRect, m_bLarge ? kLargeWidth : kSmallWidth, m_bLarge ? kLargeHeight : kSmallHeight);
  m_pFrame->SetWindowRectangle(
      rect, m_bLarge ? CMainFrame::kModeStandAloneLarge : CMainFrame::kModeStandAloneSmall);
  for (UINT nId : kIMOnlyControls) {
    if (CWnd* pWnd = m_pFrame->GetDlgItem(static_cast<int>(nId))) pWnd->ShowWindow(SW_HIDE);
  }
  // The on-hold tab chosen in IM mode has no list here: the frames stand in for it.
  if (m_pFrame->IsOnHoldTabSelected()) m_pFrame->OnFrameTab();
  // Hidden whichever tab was selected, as the list could otherwise stay visible over the effect
  // rooms.
  m_pFrame->ShowList(CMainFrame::kListOnHold, FALSE);
  for (UINT nId : kStandAloneControls) {
    if (CWnd* pWnd = m_pFrame->GetDlgItem(static_cast<int>(nId))) pWnd->ShowWindow(SW_SHOW);
  }
  if (CWnd* pCaption = m_pFrame->GetDlgItem(IDS_COMBOBOX_ALL_CAPTURE_TEXT)) pCaption->ShowWindow(SW_HIDE);
  m_pFrame->ShowList(CMainFrame::kListFiles, TRUE);
  // Follows the loop above, which shows the capture button without regard to the recording state;
  // the record buttons are set to idle after that, and capturing is enabled last.
  m_pFrame->SetRecordButtonsIdle();
  m_pFrame->EnableCaptureButtons();
}
