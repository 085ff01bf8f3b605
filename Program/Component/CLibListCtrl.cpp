/*
 * Draws a list view's items itself: the background, each item and the drop mark go into a memory
 * bitmap that OnPaint copies to the window in one step, while RedrawItem paints a single item
 * straight to the window. Pictures, texts and background come from callbacks that share one
 * context pointer. Mouse handlers keep the hover item, the hover timer and the drag state, which
 * the drawing code reads. The parent hears of scrolling, finished hovers, drops, double clicks and
 * key releases by message. Any change of size has to renew the bitmap, as MoveList does.
 */
#include "Program/Component/CLibListCtrl.h"

#include <algorithm>

#include "Program/Definition/BrandFont.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/Helper/SystemUtility.h"

namespace {

constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressInterval = 50;
// Ten ticks fill the bar and the next one reports it, so a full hover takes about eleven intervals
// of 50 ms.
constexpr float kProgressStep = 0.1f;
// A COLORREF holds blue in its high byte and red in its low one, so this is blue, not red.
constexpr COLORREF kBlue = 0x00FF0000;
constexpr COLORREF kGreen = 0x0000FF00;
constexpr COLORREF kSelectionTint = RGB(10, 36, 255);
constexpr int kAutoScrollStep = 10;

int HorizontalScrollBarHeight() {
  return GetSystemMetrics(SM_CYHSCROLL);
}

// Fills an area with a bitmap repeated from the area's top-left.
void TileBitmap(HDC hDC, const RECT& rc, HDC hTileDC, int nTileWidth, int nTileHeight) {
  // A zero step would keep the loops from ending. Tiles at the right and bottom may run past the
  // area; callers draw into bitmaps of just that size, which cut them off.
  if (nTileWidth <= 0 || nTileHeight <= 0) return;
  for (int x = rc.left; x < rc.right; x += nTileWidth)
    for (int y = rc.top; y < rc.bottom; y += nTileHeight)
      BitBlt(hDC, x, y, nTileWidth, nTileHeight, hTileDC, 0, 0, SRCCOPY);
}

void BlendSolid(HDC hDC, const RECT& rc, COLORREF crColour, BYTE nAlpha) {
  int nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
  if (nWidth <= 0 || nHeight <= 0) return;
  HDC hSolidDC = CreateCompatibleDC(hDC);
  HBITMAP hSolid = CreateCompatibleBitmap(hDC, nWidth, nHeight);
  HGDIOBJ hOld = SelectObject(hSolidDC, hSolid);
  RECT rcSolid{0, 0, nWidth, nHeight};
  HBRUSH hBrush = CreateSolidBrush(crColour);
  FillRect(hSolidDC, &rcSolid, hBrush);
  DeleteObject(hBrush);
  // The alpha counts to 255. At 25 the tint weighs about a tenth: a red of 255 under a tint red of
  // 10 becomes about 231.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, nAlpha, 0};
  AlphaBlend(hDC, rc.left, rc.top, nWidth, nHeight, hSolidDC, 0, 0, nWidth, nHeight, blend);
  SelectObject(hSolidDC, hOld);
  DeleteObject(hSolid);
  DeleteDC(hSolidDC);
}

void Line(HDC hDC, int x1, int y1, int x2, int y2) {
  MoveToEx(hDC, x1, y1, nullptr);
  // LineTo leaves out the end point, so callers pass the full width or height as the end.
  LineTo(hDC, x2, y2);
}

}  // namespace

BEGIN_MESSAGE_MAP(CLibListCtrl, CListCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_NCPAINT()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_KEYUP()
ON_MESSAGE(WM_DROPFILES, OnDropFiles)
ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT_EX(NM_RCLICK, OnRClick)
ON_NOTIFY_REFLECT(LVN_MARQUEEBEGIN, OnMarqueeBegin)
ON_NOTIFY_REFLECT(LVN_BEGINLABELEDITW, OnBeginLabelEdit)
ON_NOTIFY_REFLECT(LVN_ENDLABELEDITW, OnEndLabelEdit)
ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, OnItemChanged)
END_MESSAGE_MAP()

CLibListCtrl::CLibListCtrl()
    : m_bAscending(TRUE),
      m_bTallerByScrollBar(FALSE),
      m_bTracking(FALSE),
      m_nScrollMin(0),
      m_nScrollMax(0),
      m_nScrollPage(0),
      m_nScrollPos(0),
      m_nScrollTrackPos(0),
      m_nHoverItem(-1),
      m_nHotItem(-1),
      m_bMarquee(FALSE),
      m_nEditedItem(-1),
      m_pfnItemInfo(nullptr),
      m_pfnItemPaint(nullptr),
      m_pfnBkPaint(nullptr),
      m_pContext(nullptr),
      m_hPaintDC(nullptr),
      m_hPaintBitmap(nullptr),
      m_hPaintOldBitmap(nullptr),
      m_hItemBkDC(nullptr),
      m_hItemBkBitmap(nullptr),
      m_hItemBkOldBitmap(nullptr),
      m_nItemBkWidth(0),
      m_nItemBkHeight(0),
      m_rcImage{},
      m_rcHot{},
      m_bDragReorder(FALSE),
      m_bMouseDown(FALSE),
      m_nProgressTimer(0),
      m_fProgress(0.0f),
      m_bHoverProgress(FALSE),
      m_bHoverButton(FALSE),
      m_rcHoverButton{},
      m_nLastHoveredItem(-1),
      m_bWheel(TRUE),
      m_bSwallowEmptyClick(FALSE),
      m_nDropMark(-1),
      m_bVista(GetOSVersionCode() == 8),
      m_bRedraw(TRUE),
      m_bOption(TRUE),
      m_crOverlay(kBlue),
      m_pOverlayFont(nullptr),
      m_rcOverlay{},
      m_nScrollBarKind(-1) {}

CLibListCtrl::~CLibListCtrl() {
  if (m_nProgressTimer && m_hWnd) KillTimer(kProgressTimer);
  m_nProgressTimer = 0;
  ReleasePaintBuffer();
  if (m_hItemBkDC) {
    // A bitmap cannot be deleted while selected, so the original goes back in before the context
    // and the bitmap are deleted.
    SelectObject(m_hItemBkDC, m_hItemBkOldBitmap);
    DeleteDC(m_hItemBkDC);
    m_hItemBkDC = nullptr;
  }
  if (m_hItemBkBitmap) DeleteObject(m_hItemBkBitmap);
  m_hItemBkBitmap = nullptr;
  // The header is a child of the list and would be destroyed along with it, so it is detached
  // first.
  if (m_header.GetSafeHwnd()) m_header.UnsubclassWindow();
  if (m_hWnd) DestroyWindow();
}

BOOL CLibListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                          BOOL bTallerByScrollBar) {
  CRect rc(rect);
  if (bTallerByScrollBar) rc.bottom += HorizontalScrollBarHeight();
  m_bTallerByScrollBar = bTallerByScrollBar;
  // Kind -1 means not chosen yet and becomes vertical. A horizontal list has to be chosen before
  // Create, as the alignment style depends on it.
  if (m_nScrollBarKind == -1) m_nScrollBarKind = SB_VERT;
  dwStyle |= WS_CLIPCHILDREN;
  if (m_nScrollBarKind == SB_HORZ) dwStyle |= LVS_ALIGNLEFT;
  if (!CListCtrl::Create(dwStyle, rc, pParentWnd, nID)) return FALSE;
  CRect rcWindow;
  GetWindowRect(&rcWindow);
  // The system owns the region after this call, so it is not deleted here.
  SetWindowRgn(CreateRectRgn(0, 0, rcWindow.Width(), rcWindow.Height()), FALSE);
  MakePaintBuffer();
  HDC hWindowDC = ::GetDC(m_hWnd);
  m_hItemBkDC = CreateCompatibleDC(hWindowDC);
  ::ReleaseDC(m_hWnd, hWindowDC);
  // A bitmap given to SetItemBitmap before Create has waited for this context.
  if (m_hItemBkBitmap) m_hItemBkOldBitmap = SelectObject(m_hItemBkDC, m_hItemBkBitmap);
  return TRUE;
}

void CLibListCtrl::MakePaintBuffer() {
  // Also called when the size changes, so the old buffer is released first.
  ReleasePaintBuffer();
  CRect rc;
  GetClientRect(&rc);
  HDC hWindowDC = ::GetDC(m_hWnd);
  m_hPaintDC = CreateCompatibleDC(hWindowDC);
  // An empty client area still gets a bitmap of 1 x 1, so there is a valid one to select.
  m_hPaintBitmap = CreateCompatibleBitmap(hWindowDC, std::max(1, rc.Width()), std::max(1, rc.Height()));
  m_hPaintOldBitmap = SelectObject(m_hPaintDC, m_hPaintBitmap);
  ::ReleaseDC(m_hWnd, hWindowDC);
}

void CLibListCtrl::ReleasePaintBuffer() {
  if (m_hPaintDC) {
    SelectObject(m_hPaintDC, m_hPaintOldBitmap);
    DeleteDC(m_hPaintDC);
  }
  if (m_hPaintBitmap) DeleteObject(m_hPaintBitmap);
  m_hPaintDC = nullptr;
  m_hPaintBitmap = nullptr;
  m_hPaintOldBitmap = nullptr;
}

void CLibListCtrl::SetImageCallback(ITEMINFOPROC pfnProc, void* pContext) {
  m_pfnItemInfo = pfnProc;
  // All three callbacks get this same pointer, so the last setter called decides it for the others
  // too. Hover handling also stays off while it is null.
  m_pContext = pContext;
}

void CLibListCtrl::SetTextCallback(ITEMPAINTPROC pfnProc, void* pContext) {
  m_pfnItemPaint = pfnProc;
  m_pContext = pContext;
}

void CLibListCtrl::SetBackgroundCallback(BKPAINTPROC pfnProc, void* pContext) {
  m_pfnBkPaint = pfnProc;
  m_pContext = pContext;
}

void CLibListCtrl::SetItemBitmap(HBITMAP hBitmap) {
  // From here on the list owns the bitmap and deletes it, so the caller must neither free it nor
  // pass the same handle again. Null leaves the current one in place.
  if (!hBitmap) return;
  if (m_hItemBkBitmap) {
    if (m_hItemBkDC) SelectObject(m_hItemBkDC, m_hItemBkOldBitmap);
    DeleteObject(m_hItemBkBitmap);
  }
  m_hItemBkBitmap = hBitmap;
  GetBitmapSize(hBitmap, &m_nItemBkWidth, &m_nItemBkHeight);
  if (m_hItemBkDC) m_hItemBkOldBitmap = SelectObject(m_hItemBkDC, m_hItemBkBitmap);
}

void CLibListCtrl::SetImageRect(int left, int top, int right, int bottom, BOOL bReport) {
  // Slot 0 serves the icon view and slot 1 the report view.
  m_rcImage[bReport ? 1 : 0] = RECT{left, top, right, bottom};
}

void CLibListCtrl::SetHotRect(int left, int top, int right, int bottom, BOOL bReport) {
  m_rcHot[bReport ? 1 : 0] = RECT{left, top, right, bottom};
}

void CLibListCtrl::SetOverlayText(LPCWSTR szText, const RECT* pRect, COLORREF crColour, CFont* pFont) {
  m_strOverlayText = szText ? szText : u"";
  // Without a rectangle the earlier one stays. The font is kept as a pointer and has to outlive
  // its use in OnPaint, and the caller repaints.
  if (pRect) m_rcOverlay = *pRect;
  m_crOverlay = crColour;
  m_pOverlayFont = pFont;
}

void CLibListCtrl::SetHoverButton(BOOL bEnable, int left, int top, int right, int bottom) {
  m_bHoverButton = bEnable;
  // Given in the coordinates of the item's picture, not of the window.
  m_rcHoverButton = RECT{left, top, right, bottom};
}

void CLibListCtrl::UpdateHeader() {
  // The header is looked for in report view alone, and a header already attached is not subclassed
  // twice.
  if (!IsReportView() || m_header.GetSafeHwnd()) return;
  CHeaderCtrl* pHeader = GetHeaderCtrl();
  if (pHeader && pHeader->GetSafeHwnd()) m_header.SubclassHeader(pHeader->GetSafeHwnd());
}

void CLibListCtrl::SetSortArrow(int nColumn, BOOL bAscending) {
  if (IsReportView()) {
    UpdateHeader();
    m_header.SetSortColumn(nColumn, bAscending);
    if (m_header.GetSafeHwnd()) m_header.Invalidate();
  }
  // The direction is kept in every view, the column in report view alone.
  m_bAscending = bAscending;
}

CEdit* CLibListCtrl::EditLabel(int nItem) {
  const int keys[] = {VK_CONTROL, VK_MENU, VK_SHIFT, VK_LBUTTON, VK_RBUTTON};
  for (int nKey : keys)
    if (GetKeyState(nKey) & 0x8000) return nullptr;
  if (CToolTipCtrl* pTips = GetToolTips(); pTips && pTips->GetSafeHwnd()) pTips->ShowWindow(SW_HIDE);
  return CListCtrl::EditLabel(nItem);
}

void CLibListCtrl::MoveList(const RECT* pRect, BOOL bRepaint) {
  if (!pRect) return;
  CRect rc(pRect);
  if (m_bTallerByScrollBar) rc.bottom += HorizontalScrollBarHeight();
  MoveWindow(&rc, bRepaint);
  // The old region would cut off a list that has grown.
  SetWindowRgn(CreateRectRgn(0, 0, rc.Width(), rc.Height()), bRepaint);
  // Comes last, since the buffer takes its size from the new client area.
  MakePaintBuffer();
}

void CLibListCtrl::MoveList(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  RECT rc{x, y, x + nWidth, y + nHeight};
  MoveList(&rc, bRepaint);
}

BOOL CLibListCtrl::Scroll(int dx, int dy) {
  // The background is tiled from the client's corner and does not travel with the items, so the
  // whole area has to be painted again after scrolling.
  Invalidate(FALSE);
  return CListCtrl::Scroll(CSize(dx, dy));
}

void CLibListCtrl::StopHoverProgress() {
  // Ends the timer and the bar without telling the parent; the item is then drawn again in its
  // present state.
  if (m_nProgressTimer) KillTimer(kProgressTimer);
  m_nProgressTimer = 0;
  m_fProgress = 0.0f;
  RedrawItem(m_nHoverItem);
}

// ---- Queries ----------------------------------------------------------------------------------

int CLibListCtrl::HitTestCursor() {
  // Returns -1 as well while a selection rectangle is drawn or a label edited, which turns hover
  // off. Tracking starts at the end of the first mouse move, so the first item is found at the
  // second.
  if (!m_bTracking || !IsWindowVisible() || m_bMarquee || m_nEditedItem != -1) return -1;
  POINT pt;
  if (!GetCursorPos(&pt)) return -1;
  ScreenToClient(&pt);
  return HitTest(CPoint(pt));
}

int CLibListCtrl::HitTestItemIcon() {
  int nItem = m_nHoverItem;
  if (nItem < 0) return -1;
  POINT pt;
  if (!GetCursorPos(&pt)) return -1;
  ScreenToClient(&pt);
  CRect rcIcon, rcBounds;
  GetItemRect(nItem, &rcIcon, LVIR_ICON);
  GetItemRect(nItem, &rcBounds, LVIR_BOUNDS);
  const CRect rcImage(m_rcImage[0]);
  int x = rcIcon.left;
  // The picture is centred in the item: with bounds from 100, 120 wide, and a picture 80 wide it
  // starts at 120, and a pointer at 130 lies 10 inside it.
  if (IsIconView() && !rcImage.IsRectEmpty()) x = rcBounds.left + (rcBounds.Width() - rcImage.Width()) / 2;
  CPoint ptRel(pt.x - x, pt.y - rcIcon.top);
  // The hot area is measured from the picture's corner and differs between report and icon view.
  return CRect(m_rcHot[IsReportView() ? 1 : 0]).PtInRect(ptRel) ? nItem : -1;
}

int CLibListCtrl::FirstSelected() const {
  return GetNextItem(-1, LVNI_SELECTED);
}

int CLibListCtrl::LastSelected() const {
  int nLast = -1;
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) nLast = i;
  return nLast;
}

BOOL CLibListCtrl::IsSelectionContiguous() const {
  int nFirst = FirstSelected();
  if (nFirst < 0) return FALSE;
  int nLast = LastSelected();
  // Items 3, 4 and 5 count 3 and span 5 - 3 + 1 = 3. Items 3 and 5 count 2 against the same span
  // and fail.
  return static_cast<int>(GetSelectedCount()) == nLast - nFirst + 1;
}

BOOL CLibListCtrl::GetImageOffset(int nItem, POINT* pOffset) const {
  if (!pOffset) return FALSE;
  *pOffset = POINT{0, 0};
  // The offset is already zero here, so a caller may add it without looking at the result.
  if (!IsIconView() || CRect(m_rcImage[0]).IsRectEmpty()) return FALSE;
  CRect rcBounds, rcIcon;
  if (!GetItemRect(nItem, &rcBounds, LVIR_BOUNDS) || !GetItemRect(nItem, &rcIcon, LVIR_ICON)) return FALSE;
  pOffset->x = rcBounds.left + (rcBounds.Width() - rcIcon.Width()) / 2;
  pOffset->y = rcBounds.top + (rcBounds.Height() - rcIcon.Height()) / 2;
  return TRUE;
}

// ---- Painting ---------------------------------------------------------------------------------

void CLibListCtrl::SyncScrollInfo() {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  int nBar = m_nScrollBarKind == SB_HORZ ? SB_HORZ : SB_VERT;
  if (!GetScrollInfo(nBar, &si, SIF_ALL)) return;
  // This runs at every paint, so the parent is told just when a value has changed.
  if (si.nMin == m_nScrollMin && si.nMax == m_nScrollMax && static_cast<int>(si.nPage) == m_nScrollPage &&
      si.nPos == m_nScrollPos && si.nTrackPos == m_nScrollTrackPos)
    return;
  m_nScrollMin = si.nMin;
  m_nScrollMax = si.nMax;
  m_nScrollPage = static_cast<int>(si.nPage);
  m_nScrollPos = si.nPos;
  m_nScrollTrackPos = si.nTrackPos;
  // Posted, not sent, so the parent moves its own scroll bar after this paint has finished.
  if (CWnd* pParent = GetParent())
    pParent->PostMessage(nBar == SB_HORZ ? WM_LIBLIST_HSCROLL : WM_LIBLIST_VSCROLL,
                         reinterpret_cast<WPARAM>(this), 0);
}

void CLibListCtrl::DrawOverlay(HDC) {}

void CLibListCtrl::PaintBackground(HDC hDC, const RECT& rcArea, int nItem, POINT ptOrigin) {
  if (m_pfnBkPaint) {
    // The callback gets copies and can change them without touching the caller's area. Item -1
    // stands for the whole client area.
    RECT rc = rcArea, rcClip = rcArea;
    m_pfnBkPaint(&rc, nItem, &rcClip, &hDC, m_pContext);
    return;
  }
  RECT rc{ptOrigin.x, ptOrigin.y, ptOrigin.x + (rcArea.right - rcArea.left),
          ptOrigin.y + (rcArea.bottom - rcArea.top)};
  TileBitmap(hDC, rc, m_hItemBkDC, m_nItemBkWidth, m_nItemBkHeight);
}

void CLibListCtrl::OnPaint() {
  CPaintDC dc(this);
  SyncScrollInfo();
  // Without an item bitmap nothing is drawn, even where a background callback is set.
  if (!m_hItemBkBitmap || !m_hPaintDC) return;
  CRect rcClient;
  GetClientRect(&rcClient);
  PaintBackground(m_hPaintDC, rcClient, -1, POINT{0, 0});
  // The last index is inclusive; the one past the end has no rectangle and is skipped.
  DrawItems(0, GetItemCount(), m_hPaintDC);
  DrawDropMark(m_hPaintDC);
  DrawOverlay(m_hPaintDC);
  ::BitBlt(dc.GetSafeHdc(), 0, 0, rcClient.Width(), rcClient.Height(), m_hPaintDC, 0, 0, SRCCOPY);
  // The text goes on the window after the copy, so it lies over everything and stays out of the
  // buffer.
  if (!m_strOverlayText.IsEmpty()) {
    HGDIOBJ hOldFont = m_pOverlayFont ? dc.SelectObject(m_pOverlayFont) : nullptr;
    dc.SetTextColor(m_crOverlay);
    dc.SetBkMode(TRANSPARENT);
    RECT rc = m_rcOverlay;
    dc.DrawText(m_strOverlayText, -1, &rc, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    if (hOldFont) dc.SelectObject(hOldFont);
  }
}

void CLibListCtrl::DrawDropMark(HDC hDC) {
  if (!m_bDragReorder || !m_bMouseDown || m_nDropMark == -1) return;
  int nCount = GetItemCount();
  if (nCount <= 0) return;
  CRect rc;
  int x = 0;
  // The mark is an insertion place: with 3 items, mark 3 lies behind the last one and is drawn 2
  // pixels to its right, while mark 1 lies 2 pixels left of item 1.
  if (m_nDropMark >= nCount) {
    GetItemRect(nCount - 1, &rc, LVIR_BOUNDS);
    x = rc.right + 2;
  } else {
    GetItemRect(m_nDropMark, &rc, LVIR_BOUNDS);
    x = rc.left - 2;
  }
  HPEN hPen = CreatePen(PS_SOLID, 2, kBlue);
  HGDIOBJ hOld = SelectObject(hDC, hPen);
  Line(hDC, x, rc.top, x, rc.bottom);
  SelectObject(hDC, hOld);
  DeleteObject(hPen);
}

BOOL CLibListCtrl::OnEraseBkgnd(CDC* pDC) {
  if (m_bVista) return TRUE;
  if (m_pfnBkPaint || (m_hItemBkBitmap && m_hItemBkDC)) {
    // OnPaint covers the whole client area from the buffer, so erasing first would just flicker.
    Invalidate(FALSE);
    return TRUE;
  }
  return CListCtrl::OnEraseBkgnd(pDC);
}

// The owner shows a skinned scroll bar instead of the list's own.
void CLibListCtrl::OnNcPaint() {
  ShowScrollBar(m_nScrollBarKind == SB_HORZ ? SB_HORZ : SB_VERT, FALSE);
}

BOOL CLibListCtrl::DrawItems(int nFirst, int nLast, HDC hDC) {
  if (!m_pfnItemInfo || nLast < nFirst) return FALSE;
  nLast = std::min(nLast, GetItemCount());
  CRect rcClient;
  GetClientRect(&rcClient);
  HDC hWindowDC = nullptr;
  HDC hTarget = hDC;
  HGDIOBJ hOldFont = nullptr;
  int nOldMode = 0;
  for (int nItem = std::max(nFirst, 0); nItem <= nLast; ++nItem) {
    CRect rcBounds;
    if (!GetItemRect(nItem, &rcBounds, LVIR_BOUNDS)) continue;
    CRect rcMeet;
    // Items out of sight are left out before the owner is asked for their picture.
    if (!rcMeet.IntersectRect(&rcBounds, &rcClient)) continue;
    LVITEMW item{};
    item.mask = LVIF_STATE;
    item.iItem = nItem;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_DROPHILITED;
    if (!GetItem(&item)) continue;
    HBITMAP hPicture = nullptr;
    // The picture handed over belongs to this method from here on: each branch below deletes it or
    // passes it to DrawReportRow, which does.
    m_pfnItemInfo(nItem, &hPicture, m_pContext);
    if (IsIconView() && !hPicture) continue;
    // With no context given, the window's own is fetched at the first item that needs drawing, and
    // released after the loop.
    if (!hTarget) hTarget = hWindowDC = ::GetDC(m_hWnd);
    // The font is selected once for all items and put back at the end.
    if (!hOldFont) {
      CFont* pFont = GetBrandFont1Small();
      hOldFont = SelectObject(hTarget, pFont ? static_cast<HGDIOBJ>(static_cast<HFONT>(*pFont))
                                             : GetStockObject(DEFAULT_GUI_FONT));
      nOldMode = SetBkMode(hTarget, TRANSPARENT);
    }
    if (IsIconView()) {
      int cx = 0, cy = 0;
      GetBitmapSize(hPicture, &cx, &cy);
      // Hover effects are off here; they appear for callers of DrawItemImage that ask for them.
      DrawItemImage(nItem, hPicture, 0, 0, cx, cy, FALSE, hTarget);
      DeleteObject(hPicture);
    } else if (IsReportView()) {
      DrawReportRow(nItem, rcBounds, item.state, hPicture, hTarget);
    } else if (hPicture) {
      DeleteObject(hPicture);
    }
  }
  if (hOldFont) {
    SelectObject(hTarget, hOldFont);
    SetBkMode(hTarget, nOldMode);
  }
  if (hWindowDC) ::ReleaseDC(m_hWnd, hWindowDC);
  return TRUE;
}

void CLibListCtrl::DrawReportRow(int nItem, const CRect& rcBounds, UINT nState, HBITMAP hPicture, HDC hDC) {
  int nWidth = rcBounds.Width(), nHeight = rcBounds.Height();
  // The row is put together in its own bitmap, with (0, 0) at the row's corner, and copied in one
  // step so that no half-drawn row shows.
  HDC hRowDC = CreateCompatibleDC(hDC);
  HBITMAP hRow = CreateCompatibleBitmap(hDC, nWidth, nHeight);
  HGDIOBJ hOldRow = SelectObject(hRowDC, hRow);
  // A new context starts with the system font, so the one DrawItems selected is taken over.
  HGDIOBJ hOldFont = SelectObject(hRowDC, GetCurrentObject(hDC, OBJ_FONT));
  SetBkMode(hRowDC, TRANSPARENT);
  RECT rcRow{0, 0, nWidth, nHeight};
  if (m_pfnBkPaint) {
    PaintBackground(hRowDC, rcRow, nItem, POINT{0, 0});
  } else {
    TileBitmap(hRowDC, rcRow, m_hItemBkDC, m_nItemBkWidth, m_nItemBkHeight);
  }
  if (hPicture) {
    CRect rcIcon;
    GetItemRect(nItem, &rcIcon, LVIR_ICON);
    // From client to row coordinates; the label rectangle below is shifted the same way.
    rcIcon.OffsetRect(-rcBounds.left, -rcBounds.top);
    const CRect rcImage(m_rcImage[1]);
    HDC hPicDC = CreateCompatibleDC(hDC);
    HGDIOBJ hOldPic = SelectObject(hPicDC, hPicture);
    BitBlt(hRowDC, rcIcon.left, rcIcon.top, rcImage.Width(), rcImage.Height(), hPicDC, 0, 0, SRCCOPY);
    SelectObject(hPicDC, hOldPic);
    DeleteDC(hPicDC);
    DeleteObject(hPicture);
  }
  int nCount = GetItemCount();
  if (nState & LVIS_SELECTED) {
    HPEN hPen = CreatePen(PS_SOLID, 1, kBlue);
    HGDIOBJ hOldPen = SelectObject(hRowDC, hPen);
    HGDIOBJ hOldBrush = SelectObject(hRowDC, GetStockObject(HOLLOW_BRUSH));
    Line(hRowDC, 0, 0, 0, nHeight);
    Line(hRowDC, nWidth - 1, 0, nWidth - 1, nHeight);
    // The top and bottom lines are left out beside a selected neighbour, so adjoining rows share
    // one frame: for rows 2 to 4, row 2 draws the top line and row 4 the bottom one.
    if (nItem == 0 || !(GetItemState(nItem - 1, LVIS_SELECTED) & LVIS_SELECTED))
      Line(hRowDC, 0, 0, nWidth, 0);
    if (nItem == nCount - 1 || !(GetItemState(nItem + 1, LVIS_SELECTED) & LVIS_SELECTED))
      Line(hRowDC, 0, nHeight - 1, nWidth, nHeight - 1);
    SelectObject(hRowDC, hOldBrush);
    SelectObject(hRowDC, hOldPen);
    DeleteObject(hPen);
    // Blended last, so the frame and icon are tinted too; the text is drawn afterwards and keeps
    // its colour.
    BlendSolid(hRowDC, rcRow, kSelectionTint, 25);
  } else if (m_bDragReorder && m_bMouseDown && HitTestCursor() == nItem) {
    int nFirst = FirstSelected();
    if (nFirst != nItem) {
      HPEN hPen = CreatePen(PS_SOLID, 2, kGreen);
      HGDIOBJ hOldPen = SelectObject(hRowDC, hPen);
      // The green line shows where dragged rows would land: above a target that lies before the
      // selection, below one that lies after it.
      int y = nItem < nFirst ? 0 : nHeight - 1;
      Line(hRowDC, 0, y, nWidth, y);
      SelectObject(hRowDC, hOldPen);
      DeleteObject(hPen);
    }
  }
  CRect rcLabel;
  GetItemRect(nItem, &rcLabel, LVIR_LABEL);
  rcLabel.OffsetRect(-rcBounds.left, -rcBounds.top);
  if (m_pfnItemPaint)
    m_pfnItemPaint(nItem, nItem, &rcLabel, &hRowDC, m_pContext);
  else
    DrawItemTexts(nItem, &rcLabel, &hRowDC);
  BitBlt(hDC, rcBounds.left, rcBounds.top, nWidth, nHeight, hRowDC, 0, 0, SRCCOPY);
  SelectObject(hRowDC, hOldFont);
  SelectObject(hRowDC, hOldRow);
  DeleteObject(hRow);
  DeleteDC(hRowDC);
}

void CLibListCtrl::DrawItemTexts(int nItem, RECT* pRect, HDC* phDC) {
  if (!pRect || !phDC) return;
  HDC hDC = *phDC;
  ::SetTextColor(hDC, RGB(0, 0, 0));
  CRect rcCell(pRect);
  CHeaderCtrl* pHeader = GetHeaderCtrl();
  int nColumns = pHeader ? pHeader->GetItemCount() : 1;
  for (int nColumn = 0; nColumn < nColumns; ++nColumn) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    GetColumn(nColumn, &column);
    if (nColumn > 0) {
      // Each cell starts where the one before ended. If the label ends at 150 and column 1 is 80
      // wide, its cell runs from 150 to 230.
      rcCell.left = rcCell.right;
      rcCell.right = rcCell.left + column.cx;
    }
    // The edit box stands in for this text while the label is being edited.
    if (nColumn == 0 && nItem == m_nEditedItem) continue;
    UINT nAlign = (column.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER  ? DT_CENTER
                  : (column.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT ? DT_RIGHT
                                                                      : DT_LEFT;
    CString strText = GetItemText(nItem, nColumn);
    RECT rc = rcCell;
    DrawTextW(hDC, strText, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | nAlign);
  }
}

void CLibListCtrl::DrawItemImage(int nItem, HBITMAP hPicture, int x, int y, int cx, int cy,
                                 BOOL bHoverEffects, HDC hDC) {
  if (!hPicture) return;
  POINT ptOffset{0, 0};
  // x and y are added to the item's centred position; outside icon view the offset is zero.
  GetImageOffset(nItem, &ptOffset);
  x += ptOffset.x;
  y += ptOffset.y;
  HDC hTarget = hDC ? hDC : ::GetDC(m_hWnd);
  HDC hPicDC = CreateCompatibleDC(hTarget);
  HGDIOBJ hOldPic = SelectObject(hPicDC, hPicture);
  CRect rc(x, y, x + cx, y + cy);
  if (!IsIconView() || !bHoverEffects) {
    BitBlt(hTarget, x, y, cx, cy, hPicDC, 0, 0, SRCCOPY);
  } else if (nItem == m_nHoverItem) {
    // A bitmap can be selected into just one context at a time, and DrawHoverComposite selects the
    // picture into its own.
    SelectObject(hPicDC, hOldPic);
    DrawHoverComposite(hPicture, rc, cx, cy, hTarget);
    hOldPic = SelectObject(hPicDC, hPicture);
  } else if (nItem == m_nLastHoveredItem) {
    // The item hovered last is built off screen and copied whole, replacing its hover look without
    // flicker.
    HDC hMixDC = CreateCompatibleDC(hTarget);
    HBITMAP hMix = CreateCompatibleBitmap(hTarget, cx, cy);
    HGDIOBJ hOldMix = SelectObject(hMixDC, hMix);
    SetStretchBltMode(hMixDC, COLORONCOLOR);
    StretchBlt(hMixDC, 0, 0, cx, cy, m_hItemBkDC, 0, 0, m_nItemBkWidth, m_nItemBkHeight, SRCCOPY);
    BitBlt(hMixDC, 0, 0, cx, cy, hPicDC, 0, 0, SRCCOPY);
    BitBlt(hTarget, rc.left, rc.top, cx, cy, hMixDC, 0, 0, SRCCOPY);
    SelectObject(hMixDC, hOldMix);
    DeleteObject(hMix);
    DeleteDC(hMixDC);
  } else {
    BitBlt(hTarget, x, y, cx, cy, hPicDC, 0, 0, SRCCOPY);
  }
  SelectObject(hPicDC, hOldPic);
  DeleteDC(hPicDC);
  if (!hDC) ::ReleaseDC(m_hWnd, hTarget);
}

void CLibListCtrl::DrawHoverComposite(HBITMAP hPicture, const CRect& rc, int cx, int cy, HDC hDC) {
  int nWidth = rc.Width(), nHeight = rc.Height();
  HBITMAP hButton = nullptr;
  CRect rcButton(m_rcHoverButton);
  if (m_bHoverButton && !rcButton.IsRectEmpty()) {
    // The button's pixels are saved before its place in the picture is filled with the colour of
    // the picture's top-left pixel. This changes the caller's bitmap.
    hButton =
        CopyBitmapRect(hPicture, rcButton.left, rcButton.top, rcButton.Width(), rcButton.Height(), FALSE);
    HDC hPicDC = CreateCompatibleDC(hDC);
    HGDIOBJ hOld = SelectObject(hPicDC, hPicture);
    HBRUSH hFill = CreateSolidBrush(GetPixel(hPicDC, 0, 0));
    FillRect(hPicDC, &rcButton, hFill);
    DeleteObject(hFill);
    SelectObject(hPicDC, hOld);
    DeleteDC(hPicDC);
  }
  HDC hMixDC = CreateCompatibleDC(hDC);
  HBITMAP hMix = CreateCompatibleBitmap(hDC, nWidth, nHeight);
  HGDIOBJ hOldMix = SelectObject(hMixDC, hMix);
  DrawBitmapFitted(hMixDC, hPicture, 0, 0, nWidth, nHeight, FALSE, 0, 0, cx, cy);
  if (m_nProgressTimer && m_fProgress <= 1.0f) {
    HDC hLayerDC = CreateCompatibleDC(hDC);
    HBITMAP hLayer = CreateCompatibleBitmap(hDC, nWidth, nHeight);
    HGDIOBJ hOldLayer = SelectObject(hLayerDC, hLayer);
    RECT rcLayer{0, 0, nWidth, nHeight};
    HBRUSH hGrey = CreateSolidBrush(0x808080);
    FillRect(hLayerDC, &rcLayer, hGrey);
    DeleteObject(hGrey);
    // The hatched part grows with the progress: at 0.5 and a width of 120 it covers 60 pixels.
    RECT rcDone{0, 0, static_cast<int>(static_cast<float>(nWidth) * m_fProgress), nHeight};
    HBRUSH hHatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0xFF, 0xFF, 0xFF));
    SetBkMode(hLayerDC, TRANSPARENT);
    FillRect(hLayerDC, &rcDone, hHatch);
    DeleteObject(hHatch);
    // About half strength, so the picture stays visible under the bar.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 127, 0};
    AlphaBlend(hMixDC, 2, 1, nWidth - 2, nHeight - 5, hLayerDC, 0, 0, nWidth - 2, nHeight - 5, blend);
    SelectObject(hLayerDC, hOldLayer);
    DeleteObject(hLayer);
    DeleteDC(hLayerDC);
  }
  if (hButton) {
    // Put back after the progress layer, so the button is not dimmed by it.
    BlitBitmap(hMixDC, rcButton.left, rcButton.top + (nHeight - cy) / 2, rcButton.Width(), rcButton.Height(),
               hButton, 0, 0, SRCCOPY);
    DeleteObject(hButton);
  }
  BitBlt(hDC, rc.left, rc.top, nWidth, nHeight, hMixDC, 0, 0, SRCCOPY);
  SelectObject(hMixDC, hOldMix);
  DeleteObject(hMix);
  DeleteDC(hMixDC);
}

void CLibListCtrl::RedrawItem(int nItem) {
  // The null context makes DrawItems paint straight to the window, without waiting for a paint
  // message.
  if (nItem >= 0) DrawItems(nItem, nItem, nullptr);
}

// ---- Mouse and keys ---------------------------------------------------------------------------

void CLibListCtrl::SetHandCursorOverItem(int nItem) {
  if (nItem >= 0) ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
}

void CLibListCtrl::OnMouseMove(UINT nFlags, CPoint point) {
  // A button released where no message reached the list ends the drag here.
  m_bMouseDown = m_bMouseDown && (nFlags & MK_LBUTTON);
  BOOL bRepaint = FALSE;
  if (m_pContext && m_nEditedItem == -1) {
    int nItem = HitTestCursor();
    SetHandCursorOverItem(nItem);
    if (nItem != m_nHoverItem) {
      // The progress belongs to one item, so a change of item starts it from zero.
      if (m_nProgressTimer) KillTimer(kProgressTimer);
      m_nProgressTimer = 0;
      m_fProgress = 0.0f;
      if (m_nHoverItem != -1) bRepaint = TRUE;
      if (nItem != -1) {
        if (m_bHoverProgress && IsIconView())
          m_nProgressTimer = SetTimer(kProgressTimer, kProgressInterval, nullptr);
        m_nLastHoveredItem = nItem;
        bRepaint = TRUE;
      }
      m_nHoverItem = nItem;
    }
  }
  if (m_bDragReorder && m_bMouseDown && !IsSelectionContiguous()) {
    // Rows can be reordered just as one unbroken run; any other selection gives up the drag and
    // the mouse.
    m_bMouseDown = FALSE;
    ReleaseCapture();
  }
  if (m_bMouseDown) {
    CRect rcBand;
    GetClientRect(&rcBand);
    CRect rcHeaderItem;
    if (CHeaderCtrl* pHeader = GetHeaderCtrl()) pHeader->GetItemRect(0, &rcHeaderItem);
    // The list scrolls by 10 when the pointer leaves this band. With a client height of 300, a
    // header of 20 and a scroll bar of 17 it reaches from 20 to 293, so a pointer at 295 scrolls
    // down.
    rcBand.top += rcHeaderItem.Height();
    rcBand.bottom += kAutoScrollStep - HorizontalScrollBarHeight();
    if (!rcBand.PtInRect(point)) Scroll(0, point.y < rcBand.top ? -kAutoScrollStep : kAutoScrollStep);
  }
  if (GetItemCount() > 0 && m_bDragReorder && m_bMouseDown) UpdateDropMark(point);
  if (!m_bTracking) {
    // The system reports leaving once per request, so OnMouseLeave clears the flag and the next
    // move asks again.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 1};
    m_bTracking = ::TrackMouseEvent(&track);
  }
  if (bRepaint) Invalidate(FALSE);
  Default();
}

void CLibListCtrl::UpdateDropMark(CPoint point) {
  m_nDropMark = -1;
  for (int i = 0, n = GetItemCount(); i < n; ++i) {
    CRect rc;
    if (!GetItemRect(i, &rc, LVIR_BOUNDS)) continue;
    int nMiddle = (rc.left + rc.right) / 2;
    if (point.y < rc.top || point.y >= rc.bottom || point.x < rc.left || point.x >= rc.right) continue;
    // The nearer side decides: over item 4 from 100 to 180, x 120 gives mark 4 and x 150 gives
    // mark 5.
    m_nDropMark = point.x < nMiddle ? i : i + 1;
    break;
  }
  if (m_nDropMark != -1) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CLibListCtrl::OnMouseLeave() {
  m_bTracking = FALSE;
  if (m_nHoverItem == -1 || m_nEditedItem != -1) return;
  POINT pt;
  if (GetCursorPos(&pt)) {
    ScreenToClient(&pt);
    // The pointer can still be over the item, for instance under another window, and the hover
    // then stays. HitTestCursor would not do here, as tracking has just been switched off.
    if (HitTest(CPoint(pt)) == m_nHoverItem) return;
  }
  m_nHoverItem = -1;
  Invalidate(FALSE);
}

BOOL CLibListCtrl::OnMouseWheel(UINT, short, CPoint) {
  // TRUE counts the message as handled, so a list with the wheel switched off does not scroll.
  if (!m_bWheel) return TRUE;
  Default();
  if (m_pContext && m_nEditedItem == -1) {
    // Scrolling moves the items under a pointer at rest, with no mouse move to follow, so hover is
    // worked out again here.
    int nItem = HitTestCursor();
    SetHandCursorOverItem(nItem);
    if (nItem != m_nHoverItem) {
      int nOld = m_nHoverItem;
      m_nHoverItem = nItem;
      RedrawItem(nOld);
      RedrawItem(nItem);
    }
    // Reads the hover item, so it has to follow the update above.
    int nHot = HitTestItemIcon();
    if (nHot != m_nHotItem) {
      m_nHotItem = nHot;
      RedrawItem(nHot);
    }
  }
  return TRUE;
}

void CLibListCtrl::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kProgressTimer) {
    Default();
    return;
  }
  int nItem = HitTestCursor();
  // Ends when the bar is full or the pointer has left the items; in the second case the parent
  // gets -1 as the item.
  if (m_fProgress >= 1.0f || nItem == -1) {
    if (m_nProgressTimer) KillTimer(kProgressTimer);
    // Timer and progress are reset before the parent is called, so a handler that takes long or
    // runs its own message loop gets no further ticks.
    m_nProgressTimer = 0;
    m_fProgress = 0.0f;
    if (CWnd* pParent = GetParent())
      pParent->SendMessage(WM_LIBLIST_HOVERDONE, static_cast<WPARAM>(nItem), 0);
  }
  RedrawItem(nItem);
  m_fProgress += kProgressStep;
}

void CLibListCtrl::OnLButtonDown(UINT, CPoint point) {
  OutputDebugStringW(u"CLibListCtrl::OnLButtonDown\n");
  int nItem = HitTest(point);
  // With this option a press on empty ground does not reach the list, so it leaves the selection
  // as it is.
  if (nItem < 0 && m_bSwallowEmptyClick) return;
  if (nItem >= 0) {
    m_bMouseDown = TRUE;
    Invalidate(FALSE);
  }
  SetCapture();
  Default();
}

void CLibListCtrl::OnLButtonUp(UINT, CPoint point) {
  OutputDebugStringW(u"CLibListCtrl::OnLButtonUp\n");
  if (!m_bDragReorder || !m_bMouseDown) {
    Default();
    // The press took the mouse; the system's control gives it back at the release.
    if (::GetCapture() == m_hWnd) ReleaseCapture();
    return;
  }
  int nTarget = HitTest(point);
  int nFirst = FirstSelected(), nLast = LastSelected();
  // A release outside the selected run is a drop. Empty ground gives -1, which lies before any
  // selected item and so counts too, while without a selection it does not.
  if (nTarget < nFirst || nTarget > nLast) {
    ReleaseCapture();
    m_nDropMark = -1;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The record names no target, so the parent has to find the item itself. The drag flag is
    // cleared after the parent has answered.
    NMHDR hdr{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), NM_LIBLIST_DRAGDROP};
    if (CWnd* pParent = GetParent())
      pParent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    m_bMouseDown = FALSE;
    Default();
    return;
  }
  // Released within the selection: an ordinary click, and nothing moves.
  m_bMouseDown = FALSE;
  ReleaseCapture();
  Default();
  m_nDropMark = -1;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The owner handles the click too: it applies or plays the item.
BOOL CLibListCtrl::OnClick(NMHDR*, LRESULT* pResult) {
  OutputDebugStringW(u"CLibListCtrl::OnClick\n");
  m_bMarquee = FALSE;
  if (pResult) *pResult = 0;
  return FALSE;
}

BOOL CLibListCtrl::OnRClick(NMHDR*, LRESULT* pResult) {
  m_bMarquee = FALSE;
  if (pResult) *pResult = 0;
  // FALSE from a reflected handler lets the parent receive the notification as well.
  return FALSE;
}

void CLibListCtrl::OnMarqueeBegin(NMHDR*, LRESULT* pResult) {
  // Keeps HitTestCursor at -1, so no item lights up under the selection rectangle until the next
  // click clears it.
  m_bMarquee = TRUE;
  if (pResult) *pResult = 0;
}

// The parent's own double-click handling reads the item from this record, so the default, which
// would also activate the item, does not run.
void CLibListCtrl::OnLButtonDblClk(UINT, CPoint point) {
  OutputDebugStringW(u"CLibListCtrl::OnLButtonDblClk\n");
  NMITEMACTIVATE nm{};
  nm.hdr = NMHDR{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), NM_DBLCLK};
  // A double click on empty ground reports item -1.
  nm.iItem = HitTest(point);
  if (CWnd* pParent = GetParent())
    pParent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void CLibListCtrl::OnKeyUp(UINT nChar, UINT, UINT) {
  NMLIBLISTKEY nm{NMHDR{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), NM_LIBLIST_KEYUP}, nChar, 0};
  if (CWnd* pParent = GetParent())
    pParent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  Default();
}

LRESULT CLibListCtrl::OnDropFiles(WPARAM wParam, LPARAM) {
  auto hDrop = reinterpret_cast<HDROP>(wParam);
  // The list holds the latest drop alone.
  m_droppedFiles.RemoveAll();
  // The index 0xFFFFFFFF asks for the number of files.
  UINT nFiles = DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < nFiles; ++i) {
    UINT nLength = DragQueryFileW(hDrop, i, nullptr, 0);
    CString strPath;
    // The length leaves out the closing zero, hence the extra character.
    DragQueryFileW(hDrop, i, strPath.GetBuffer(static_cast<int>(nLength) + 1), nLength + 1);
    strPath.ReleaseBuffer();
    m_droppedFiles.AddTail(strPath);
  }
  // Sent, not posted, so the parent can read the file list before this method goes on.
  if (CWnd* pParent = GetParent())
    pParent->SendMessage(WM_LIBLIST_DROPFILES, 0, reinterpret_cast<LPARAM>(m_hWnd));
  LRESULT lResult = Default();
  // Frees the drop handle, so it has to come after the last use of it.
  DragFinish(hDrop);
  return lResult;
}

void CLibListCtrl::OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* pInfo = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
  // Setting this switches hover off and makes DrawItemTexts leave the label to the edit box.
  m_nEditedItem = pInfo->item.iItem;
  RedrawItem(m_nHoverItem);
  *pResult = 0;
}

void CLibListCtrl::OnEndLabelEdit(NMHDR*, LRESULT* pResult) {
  // Hover works again from here. The zero result means the control does not take over the new text
  // by itself.
  m_nEditedItem = -1;
  *pResult = 0;
}

void CLibListCtrl::OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* pInfo = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
  *pResult = 0;
  // Changes of focus or other states need no redraw, and m_bRedraw holds drawing back altogether.
  if (!((pInfo->uNewState ^ pInfo->uOldState) & LVIS_SELECTED) || !m_bRedraw) return;
  if (IsReportView())
    DrawItems(pInfo->iItem - 1, pInfo->iItem + 1, nullptr);
  else
    Invalidate(FALSE);
}

// Column widths stay as the owner set them.
BOOL CLibListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
  if (pHeader) {
    // The header may send either the ANSI or the Unicode code, so both are caught. The result 1
    // refuses the drag, and returning here keeps the list from resizing the column on a double
    // click.
    switch (pHeader->code) {
      case HDN_BEGINTRACKA:
      case HDN_BEGINTRACKW:
      case HDN_DIVIDERDBLCLICKA:
      case HDN_DIVIDERDBLCLICKW:
        *pResult = 1;
        return TRUE;
      default:
        break;
    }
  }
  return CListCtrl::OnNotify(wParam, lParam, pResult);
}
