/*
 * Shared steps for turning skin tags into placed controls: rectangles and pictures are looked up
 * by tag in the layout manager, fitted to buttons or rooms of the frame, and the controls are then
 * moved by name. A picture that can't be loaded leaves the part it was for as it was, while the
 * control still moves. The layout manager is taken from the frame once, at construction, and the
 * placing methods do nothing without it.
 */
#include "Program/UI_LayoutBuilder.h"

#include "Program/CMainFrame.h"
#include "Program/Component/CListViewDecorator.h"
#include "Program/Component/IListView.h"
#include "Program/Definition/Definition.h"
#include "outside/CtrlFactory/CtrlFactory.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"

UI_LayoutBuilder::UI_LayoutBuilder(CMainFrame* pFrame)
    : m_pFrame(pFrame), m_pLayoutMgr(pFrame->GetLayoutMgr()) {}

UI_LayoutBuilder::~UI_LayoutBuilder() = default;

SIZE UI_LayoutBuilder::GetImageSize(LPCWSTR szTag) const {
  HBITMAP hBitmap = nullptr;
  // A missing layout, tag or bitmap gives 0 by 0, so callers need no error path of their own.
  if (!m_pLayoutMgr || !m_pLayoutMgr->LoadImageTag(szTag, hBitmap) || !hBitmap) return SIZE{0, 0};
  BITMAP info = {};
  GetObjectW(hBitmap, sizeof info, &info);
  // A bitmap's height can be negative when its rows run top-down; -30 is returned as 30.
  return SIZE{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

int UI_LayoutBuilder::GetImageHeight(LPCWSTR szTag) const {
  return GetImageSize(szTag).cy;
}

void UI_LayoutBuilder::PlaceButton(LPCWSTR szControl, LPCWSTR szRectTag, LPCWSTR szFaceTag, LPCWSTR szIconTag,
                                   POINT iconAt, int nInset) {
  if (!m_pLayoutMgr) return;
  const CRect rect = m_pLayoutMgr->GetRectTag(szRectTag);
  PlaceButtonAt(szControl, rect, rect, szFaceTag, szIconTag, iconAt, nInset);
}

// Face, icon and inset need the control to be a CGButton, but the final move goes by name and
// happens even when the cast fails. A negative inset keeps the present text inset, while 0 sets it
// to zero.
void UI_LayoutBuilder::PlaceButtonAt(LPCWSTR szControl, const CRect& rcFit, const CRect& rcPlace,
                                     LPCWSTR szFaceTag, LPCWSTR szIconTag, POINT iconAt, int nInset) {
  if (!m_pLayoutMgr) return;
  auto* pButton = dynamic_cast<CGButton*>(m_pFrame->GetControl(szControl));
  if (pButton) {
    HBITMAP hFace = nullptr;
    if (szFaceTag && m_pLayoutMgr->LoadImageTag(szFaceTag, hFace) && hFace)
      pButton->ChangeResolution(hFace, rcFit);
    HBITMAP hIcon = nullptr;
    if (szIconTag && m_pLayoutMgr->LoadImageTag(szIconTag, hIcon) && hIcon)
      pButton->SetButtonIcon(hIcon, iconAt);
    if (nInset >= 0) pButton->SetTextDeflateRect(nInset);
  }
  m_pLayoutMgr->UpdateCtrlPos(szControl, rcPlace);
}

void UI_LayoutBuilder::PlaceAboutButton(LPCWSTR szRectTag, LPCWSTR szFaceTag) {
  if (!m_pLayoutMgr) return;
  CRect rcAbout = m_pLayoutMgr->GetRectTag(szRectTag);
  HBITMAP hAbout = nullptr;
  if (m_pLayoutMgr->LoadImageTag(szFaceTag, hAbout) && hAbout) {
    BITMAP info = {};
    GetObjectW(hAbout, sizeof info, &info);
    // The width comes from the picture, not the tag: a face 200 pixels wide gives a button 50
    // wide. If the picture doesn't load, the tag's own width stands.
    rcAbout.right = rcAbout.left + info.bmWidth / 4;
    if (auto* pAbout = dynamic_cast<CGButton*>(m_pFrame->GetControl(u"IDC_BUTTON_MAINFRAME_ABOUT"))) {
      pAbout->ChangeResolution(hAbout, rcAbout);
    }
  }
  m_pLayoutMgr->UpdateCtrlPos(u"IDC_BUTTON_MAINFRAME_ABOUT", rcAbout);
}

void UI_LayoutBuilder::SetUpRoom(int nList, const CRect& rect, LPCWSTR szBackground, int nHGap, int nVGap,
                                 const RoomBar& bar) {
  IListView* pList = m_pFrame->GetList(nList);
  if (!pList || !m_pLayoutMgr) return;
  HBITMAP hPanel = nullptr;
  // The result isn't checked: hPanel stays null on failure and MakeRoomBackground is still called
  // with it.
  m_pLayoutMgr->LoadImageTag(szBackground, hPanel);
  const HBITMAP hBackground = m_pFrame->MakeRoomBackground(rect, hPanel);
  pList->InitLayout(u"KVIconStyle1", &rect, 0, hBackground, 0, nHGap, nVGap);
  const RECT track = {0, 0, bar.track.cx, bar.track.cy};
  const RECT thumb = {0, 0, bar.thumb.cx, bar.thumb.cy};
  // The bar's place is given within the room; the bar is a window of the frame.
  const POINT origin = {rect.left + bar.origin.x, rect.top + bar.origin.y};
  // A list of another kind keeps its layout and gets no skinned bar. With a room at (10, 40) and a
  // bar origin of (0, 93), the bar goes to (10, 133).
  if (auto* pDecorated = dynamic_cast<CListViewDecorator*>(pList)) {
    pDecorated->SetScrollBarSkin(bar.bVertical, bar.szTrack, bar.szThumb, &track, &thumb, &origin);
  }
}

void UI_LayoutBuilder::RefreshRooms() {
  for (int nList : {CMainFrame::kListEmotion, CMainFrame::kListAvatar, CMainFrame::kListFrame,
                    CMainFrame::kListEffect, CMainFrame::kListDistortion}) {
    if (IListView* pList = m_pFrame->GetList(nList)) pList->UpdateLayout();
  }
}

CRect UI_LayoutBuilder::FitToScreen(const RECT& rect, int nWidth, int nHeight) {
  // The incoming right and bottom are ignored. A corner at (100, 50) with a size of 1015 by 730
  // gives right 1115 and bottom 780 before clamping.
  RECT fitted = {rect.left, rect.top, rect.left + nWidth, rect.top + nHeight};
  ClampRectToScreen(&fitted, nWidth, nHeight);
  return CRect(fitted);
}
