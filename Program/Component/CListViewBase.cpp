/*
 * Implements a list view on top of CLibListCtrl, with many methods simply handing the call to the
 * control. The look of the items comes from a table of named styles shared between views; the
 * current style's width, height and margin feed the cell size, the icon spacing and the bitmaps
 * made by RenderItemBitmap, which paints a frame and lets DrawItemContent add the rest. Each
 * item's lParam carries the caller's data, which the name sort reads as a CThumbItem. Create has
 * to run before InitLayout and Setup, which act on the window. DrawEdgeFade blends a copy of the
 * background over the ends of the list.
 */
#include "Program/Component/CListViewBase.h"

#include <algorithm>
#include <map>

#include "Program/Component/CThumbItem.h"
#include "Program/Definition/BrandFont.h"
#include "Program/Helper/ImageHelper.h"

namespace {

// The order is case-sensitive, so "Card" and "card" are two different styles.
struct StyleNameLess {
  bool operator()(const CString& a, const CString& b) const { return a.Compare(b) < 0; }
};

// Filled before the first list is built and read by every view; user-interface thread only.
std::map<CString, ListItemStyle, StyleNameLess>& StyleTable() {
  // Allocated once and not deleted, so the table outlives static objects that may still use a
  // style at exit. Map entries do not move when others are added, which lets m_pStyle point into
  // it.
  static auto* table = new std::map<CString, ListItemStyle, StyleNameLess>;
  return *table;
}

// The image list only fixes the icon size the control lays its grid out with.
constexpr float kIconWidthFactor = 0.775f;
constexpr float kIconHeightFactor = 0.813f;

constexpr int kFadeDepth = 32;
// The opacity is 255 - 8 * row, so 32 rows run from 255 down to 7. More rows or a larger step
// would push it below zero and wrap it in the BYTE.
constexpr int kFadeStep = 8;

}  // namespace

CListViewBase::CListViewBase(int nListId)
    : m_pStyle(nullptr), m_nClientWidth(0), m_nClientHeight(0), m_nListId(nListId) {
  // Guarantees that the table is not empty for the next line. Repeating it for each new list
  // changes nothing, as an existing name is kept.
  RegisterItemStyle(u"Default", 80, 60, 2, nullptr, nullptr, nullptr, nullptr);
  // This is the first style in name order, so a registered "Card" is picked ahead of "Default".
  m_pStyle = &StyleTable().begin()->second;
}

CListViewBase::~CListViewBase() {
  m_imageList.DeleteImageList();
  // The DC goes first, because GDI does not delete a bitmap that is still selected into a DC.
  if (m_bufferDC.GetSafeHdc()) m_bufferDC.DeleteDC();
  m_bufferBitmap.DeleteObject();
}

void CListViewBase::RegisterItemStyle(LPCWSTR szName, int nWidth, int nHeight, int nMargin,
                                      HBITMAP hSelectFrame, HBITMAP hNormalFrame, HBITMAP hHighlightFrame,
                                      HBITMAP hSelectShineFrame) {
  // emplace leaves an existing entry alone: the first registration of a name wins, and the sizes
  // and frames passed with a later one are not stored.
  StyleTable().emplace(CString(szName ? szName : u""),
                       ListItemStyle{nWidth, nHeight, nMargin, hSelectFrame, hNormalFrame, hHighlightFrame,
                                     hSelectShineFrame});
}

const ListItemStyle* CListViewBase::FindItemStyle(LPCWSTR szName) {
  auto it = StyleTable().find(CString(szName ? szName : u""));
  return it == StyleTable().end() ? nullptr : &it->second;
}

// Empty here, so a view that does not override it gets bitmaps holding only the frame.
void CListViewBase::DrawItemContent(DWORD_PTR, HDC*, HDC*, const SIZE*, int) {}

BOOL CListViewBase::IsOwnWindow(HWND hWnd) {
  // The null test matters before creation, when m_hWnd is null too and would match a null handle.
  return hWnd && hWnd == m_hWnd;
}

// Pinned items first; then by name. The name comparison answers 1 or 0, never -1, so items of
// the same pinned state keep the order the sort happens to leave them in when equal.
int CListViewBase::CompareByName(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  auto* pA = reinterpret_cast<const CThumbItem*>(lParam1);
  auto* pB = reinterpret_cast<const CThumbItem*>(lParam2);
  auto* pView = reinterpret_cast<CListViewBase*>(lParamSort);
  if (!pA || !pB || !pView) return 0;
  BOOL bPinnedA = pA->IsFunctionItem(), bPinnedB = pB->IsFunctionItem();
  // Settled before the sort direction is read, so pinned items stay in front in both directions.
  if (bPinnedA && !bPinnedB) return -1;
  if (!bPinnedA && bPinnedB) return 1;
  CString strA = pA->GetPath(), strB = pB->GetPath();
  if (pView->GetSortAscending()) return strA.Compare(strB) > 0 ? 1 : 0;
  return strA.Compare(strB) < 0 ? 1 : 0;
}

void CListViewBase::Sort() {
  // Comes before the sort, since CompareByName asks the view for its direction. The control hands
  // that function the lParam of each item, which must be a CThumbItem pointer or null.
  SetSortArrow(0, TRUE);
  CListCtrl::SortItems(CompareByName, reinterpret_cast<DWORD_PTR>(this));
}

void CListViewBase::InitLayout(LPCWSTR szStyle, const RECT* pRect, int nWidthReduction, HBITMAP hBackground,
                               int nReserved, int nHGap, int nVGap) {
  // A null rectangle leaves position and columns as they are. Otherwise a width of 300 with a
  // reduction of 20 gives a column of 280, and each such call inserts another column.
  if (pRect) {
    MoveList(pRect, TRUE);
    CListCtrl::InsertColumn(0, u"", LVCFMT_CENTER, (pRect->right - pRect->left) - nWidthReduction);
  }
  SetItemBitmap(hBackground);
  SetItemStyle(szStyle, nHGap, nVGap, nReserved);
}

BOOL CListViewBase::Create(DWORD dwStyle, CWnd* pParent, UINT nID, BOOL bTallerByScrollBar) {
  // The 100 by 100 rectangle is provisional; InitLayout moves the list to its place.
  if (!CLibListCtrl::Create(dwStyle, RECT{0, 0, 100, 100}, pParent, nID, bTallerByScrollBar)) return FALSE;
  CRect rc;
  GetClientRect(&rc);
  m_nClientWidth = rc.Width();
  m_nClientHeight = rc.Height();
  CClientDC dc(this);
  m_bufferDC.CreateCompatibleDC(&dc);
  // A zero width or height would yield a monochrome 1 by 1 bitmap, hence the minimum of 1.
  m_bufferBitmap.CreateCompatibleBitmap(&dc, std::max(1, m_nClientWidth), std::max(1, m_nClientHeight));
  m_bufferDC.SelectObject(&m_bufferBitmap);
  return TRUE;
}

BOOL CListViewBase::DestroyWindow() {
  return CLibListCtrl::DestroyWindow();
}

void CListViewBase::Setup(DWORD dwExtendedStyle, ITEMINFOPROC pfnImage, BOOL bShow, BOOL bAcceptFiles) {
  ::DragAcceptFiles(m_hWnd, bAcceptFiles);
  // SetItemStyle sends WM_SETFONT with 0, which puts the control back on the system font, so this
  // font lasts only if Setup runs after InitLayout.
  if (CFont* pFont = GetBrandFont1Small())
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(*pFont)), TRUE);
  // Adds to the extended styles already set and clears none.
  if (dwExtendedStyle) SetExtendedStyle(GetExtendedStyle() | dwExtendedStyle);
  SetHoverButton(FALSE, 0, 0, 0, 0);
  CLibListCtrl::SetImageCallback(pfnImage, GetParent());
  SetImageRect(0, 0, m_pStyle->width + 2 * m_pStyle->margin, m_pStyle->height + 2 * m_pStyle->margin, FALSE);
  // Item -1 stands for no insertion point, so this removes a mark that may be showing.
  LVINSERTMARK mark{sizeof(LVINSERTMARK), LVIM_AFTER, -1, 0};
  SetInsertMark(&mark);
  CWnd::ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CListViewBase::DeleteItem(int nItem) {
  // The class prefix is needed in forwarding methods like this one: an unqualified call would find
  // the method itself and recurse without end.
  CListCtrl::DeleteItem(nItem);
}

void CListViewBase::DeleteAllItems() {
  CListCtrl::DeleteAllItems();
}

BOOL CListViewBase::ShowWindow(int nCmdShow) {
  return CWnd::ShowWindow(nCmdShow);
}

void CListViewBase::Invalidate(BOOL bErase) {
  InvalidateRect(nullptr, bErase);
}

BOOL CListViewBase::IsVisible() {
  return IsWindowVisible();
}

void CListViewBase::SetImageCallback(ITEMINFOPROC pfnProc, void* pContext) {
  CLibListCtrl::SetImageCallback(pfnProc, pContext);
}

void CListViewBase::SetTextCallback(ITEMPAINTPROC pfnProc, void* pContext) {
  CLibListCtrl::SetTextCallback(pfnProc, pContext);
}

void CListViewBase::SetBackgroundCallback(BKPAINTPROC pfnProc, void* pContext) {
  CLibListCtrl::SetBackgroundCallback(pfnProc, pContext);
}

void CListViewBase::SetBackgroundBitmap(HBITMAP hBitmap) {
  SetItemBitmap(hBitmap);
}

void CListViewBase::DrawItemImage(int nItem, HBITMAP hPicture, int x, int y, int cx, int cy,
                                  BOOL bHoverEffects, HDC hDC) {
  CLibListCtrl::DrawItemImage(nItem, hPicture, x, y, cx, cy, bHoverEffects, hDC);
}

BOOL CListViewBase::DrawItems(int nFirst, int nLast, HDC hDC) {
  return CLibListCtrl::DrawItems(nFirst, nLast, hDC);
}

int CListViewBase::HitTestCursor() {
  return CLibListCtrl::HitTestCursor();
}

int CListViewBase::HitTestItemIcon() {
  return CLibListCtrl::HitTestItemIcon();
}

// The caller owns the returned bitmap and has to delete it; null means it could not be created. It
// has the full cell size, margins included: 84 by 64 for a style of 80 by 60 with margin 2.
HBITMAP CListViewBase::RenderItemBitmap(int nItem) {
  LVITEMW item{};
  GetItem(nItem, &item);
  SIZE size;
  GetItemSize(&size);
  HBITMAP hBitmap = nullptr;
  void* pBits = nullptr;
  if (!CreateDIBSection32(size.cx, size.cy, &hBitmap, &pBits) || !hBitmap) return nullptr;
  CClientDC dc(this);
  HDC hItemDC = CreateCompatibleDC(dc.GetSafeHdc());
  HDC hScratchDC = CreateCompatibleDC(dc.GetSafeHdc());
  HGDIOBJ hOldItem = SelectObject(hItemDC, hBitmap);
  HBITMAP hFrame = nullptr;
  // Selection outranks a drop highlight, which outranks the cursor test, so a selected item under
  // the cursor keeps its select frame. If the style has no bitmap for the chosen state, the copy
  // below is skipped.
  if (item.state & LVIS_SELECTED)
    hFrame = IsMouseDown() ? m_pStyle->selectShineFrame : m_pStyle->selectFrame;
  else if (item.state & LVIS_DROPHILITED)
    hFrame = m_pStyle->highlightFrame;
  else
    hFrame = HitTestCursor() == nItem ? m_pStyle->highlightFrame : m_pStyle->normalFrame;
  if (hFrame) {
    HGDIOBJ hOldScratch = SelectObject(hScratchDC, hFrame);
    BitBlt(hItemDC, 0, 0, size.cx, size.cy, hScratchDC, 0, 0, SRCCOPY);
    // Frees the style's shared frame from this DC before DrawItemContent gets the DC for its own
    // use.
    SelectObject(hScratchDC, hOldScratch);
  }
  DrawItemContent(static_cast<DWORD_PTR>(item.lParam), &hItemDC, &hScratchDC, &size, nItem);
  // The bitmap must leave the DC before it is returned, as one selected into a DC cannot be
  // selected into another.
  SelectObject(hItemDC, hOldItem);
  DeleteDC(hItemDC);
  DeleteDC(hScratchDC);
  return hBitmap;
}

CEdit* CListViewBase::EditLabel(int nItem) {
  return CLibListCtrl::EditLabel(nItem);
}

BOOL CListViewBase::IsMouseDown() {
  return CLibListCtrl::IsMouseDown();
}

void CListViewBase::SetSortArrow(int nColumn, BOOL bAscending) {
  CLibListCtrl::SetSortArrow(nColumn, bAscending);
}

BOOL CListViewBase::GetSortAscending() {
  return CLibListCtrl::GetSortAscending();
}

void CListViewBase::SetDragReorder(BOOL bEnable) {
  CLibListCtrl::SetDragReorder(bEnable);
}

void CListViewBase::StopHoverProgress() {
  CLibListCtrl::StopHoverProgress();
}

BOOL CListViewBase::SetItemState(int nItem, UINT nState, UINT nMask) {
  return CListCtrl::SetItemState(nItem, nState, nMask);
}

void CListViewBase::UpdateHeader() {
  CLibListCtrl::UpdateHeader();
}

void CListViewBase::SetWheelScroll(BOOL bEnable) {
  CLibListCtrl::SetWheelScroll(bEnable);
}

void CListViewBase::SetSwallowEmptyClick(BOOL bEnable) {
  CLibListCtrl::SetSwallowEmptyClick(bEnable);
}

void CListViewBase::SetRedraw(BOOL bRedraw) {
  SetRedrawFlag(bRedraw);
  // After FALSE the control does not repaint until a call with TRUE, so the two have to be paired.
  SendMessage(WM_SETREDRAW, static_cast<WPARAM>(bRedraw));
}

BOOL CListViewBase::IsItemPressed() {
  // Gives the same answer as IsMouseDown; no particular item is looked up.
  return CLibListCtrl::IsMouseDown();
}

void CListViewBase::SetOptionFlag(BOOL bOption) {
  SetOption(bOption);
}

BOOL CListViewBase::EnsureVisible(int nItem, BOOL bPartialOK) {
  return CListCtrl::EnsureVisible(nItem, bPartialOK);
}

int CListViewBase::GetItemCount() {
  return CListCtrl::GetItemCount();
}

BOOL CListViewBase::GetItemData(int nItem, DWORD_PTR* pData) {
  LVITEMW item{};
  // On failure *pData is left untouched, so callers have to check the result. A null pData just
  // tests that the item exists.
  if (!GetItem(nItem, &item)) return FALSE;
  if (pData) *pData = static_cast<DWORD_PTR>(item.lParam);
  return TRUE;
}

BOOL CListViewBase::GetItem(int nItem, LVITEMW* pItem) {
  if (!pItem) return FALSE;
  // Replaces the caller's mask and index fields: only lParam and three state bits are requested,
  // so text or image fields set up beforehand are not fetched.
  pItem->mask = LVIF_STATE | LVIF_PARAM;
  pItem->iItem = nItem;
  pItem->iSubItem = 0;
  pItem->stateMask = LVIS_FOCUSED | LVIS_SELECTED | LVIS_DROPHILITED;
  return CListCtrl::GetItem(pItem);
}

HWND CListViewBase::GetSafeHwnd() {
  return CWnd::GetSafeHwnd();
}

void CListViewBase::ForEachItem(int nFirst, int nLast, IListItemVisitor* pVisitor, BOOL bVisibleOnly) {
  if (nLast < nFirst || !pVisitor) return;
  int nCount = GetItemCount();
  int nStart = nFirst > 0 ? nFirst : 0;
  // Both indices at -1 mean the whole list. The range is inclusive and may end at nCount, one past
  // the last item, where GetItem fails and the visitor is not called.
  int nEnd = (nFirst == -1 && nLast == -1) ? nCount : std::min(nLast, nCount);
  CRect rcClient;
  GetClientRect(&rcClient);
  for (int nItem = nStart; nItem <= nEnd; ++nItem) {
    if (bVisibleOnly) {
      CRect rc;
      CListCtrl::GetItemRect(nItem, &rc, LVIR_BOUNDS);
      // Drops items lying wholly outside the client area; one that is partly in view or just
      // touches an edge is still visited.
      if (rc.right < rcClient.left || rc.left > rcClient.right || rc.bottom < rcClient.top ||
          rc.top > rcClient.bottom)
        continue;
    }
    LVITEMW item{};
    item.mask = LVIF_STATE;
    item.iItem = nItem;
    item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    // The visitor gets the index and state but no lParam, in a structure that lives only for this
    // pass of the loop.
    if (CListCtrl::GetItem(&item)) pVisitor->VisitItem(&item);
  }
}

int CListViewBase::GetNextSelected(int nAfter, DWORD_PTR* pData) {
  // Start with -1 and pass each result back in to walk the selection: with items 2 and 5 selected
  // the calls give 2, 5 and then -1. Items whose lParam is 0 are passed over even when selected.
  int nStart = nAfter + 1 > 0 ? nAfter + 1 : 0;
  for (int nItem = nStart, nCount = GetItemCount(); nItem < nCount; ++nItem) {
    LVITEMW item{};
    if (!GetItem(nItem, &item) || !item.lParam || !(item.state & LVIS_SELECTED)) continue;
    if (pData) *pData = static_cast<DWORD_PTR>(item.lParam);
    return nItem;
  }
  return -1;
}

// A name the table does not know keeps the current style.
void CListViewBase::SetItemStyle(LPCWSTR szStyle, int nHGap, int nVGap, int) {
  if (const ListItemStyle* pStyle = FindItemStyle(szStyle)) m_pStyle = pStyle;
  // Create attaches a new handle to m_imageList, so the old list has to be released first.
  m_imageList.DeleteImageList();
  SIZE size;
  GetItemSize(&size);
  // A cell of 84 by 64 gives 65 by 52, with the fractions cut off.
  m_imageList.Create(static_cast<int>(static_cast<float>(size.cx) * kIconWidthFactor),
                     static_cast<int>(static_cast<float>(size.cy) * kIconHeightFactor), ILC_COLOR8, 0, 1);
  CBitmap blank;
  blank.Attach(CreateSolidBitmap(RGB(0xFF, 0xFF, 0xFF), size.cx, size.cy));
  // Add copies the pixels, so the blank bitmap may go at the end of the method.
  m_imageList.Add(&blank, RGB(0xFF, 0xFF, 0xFF));
  SetImageList(&m_imageList, LVSIL_NORMAL);
  SendMessage(WM_SETFONT, 0, TRUE);
  SetImageRect(0, 0, size.cx, size.cy, FALSE);
  // The gaps are added to the full cell: a width of 84 and a gap of 10 place items 94 apart.
  SetIconSpacing(size.cx + nHGap, size.cy + nVGap);
}

void CListViewBase::GetItemSize(SIZE* pSize) {
  if (pSize) *pSize = SIZE{m_pStyle->width + 2 * m_pStyle->margin, m_pStyle->height + 2 * m_pStyle->margin};
}

void CListViewBase::GetImageRect(RECT* pRect) {
  // The picture area lies inside the margin: 80 by 60 with margin 2 gives 2, 2, 82, 62.
  if (pRect)
    *pRect = RECT{m_pStyle->margin, m_pStyle->margin, m_pStyle->width + m_pStyle->margin,
                  m_pStyle->height + m_pStyle->margin};
}

int CListViewBase::GetItemMargin() {
  return m_pStyle->margin;
}

const ListItemStyle* CListViewBase::GetItemStyle() {
  return m_pStyle;
}

HBITMAP CListViewBase::GetSelectFrame() {
  return m_pStyle->selectFrame;
}

HBITMAP CListViewBase::GetNormalFrame() {
  return m_pStyle->normalFrame;
}

HBITMAP CListViewBase::GetHighlightFrame() {
  return m_pStyle->highlightFrame;
}

HBITMAP CListViewBase::GetSelectShineFrame() {
  return m_pStyle->selectShineFrame;
}

const CStringList* CListViewBase::GetDroppedFiles() {
  return CLibListCtrl::GetDroppedFiles();
}

void CListViewBase::SetOverlayText(LPCWSTR szText, const RECT* pRect, const COLORREF* pColour, CFont* pFont) {
  // A null colour falls back to m_crOverlay.
  CLibListCtrl::SetOverlayText(szText, pRect, pColour ? *pColour : m_crOverlay, pFont);
}

int CListViewBase::InsertItem(DWORD_PTR dwData, int nIndex, BOOL bSortAfter) {
  LVITEMW item{};
  item.mask = LVIF_STATE | LVIF_PARAM;
  // An index of -1 appends the item.
  item.iItem = nIndex == -1 ? GetItemCount() : nIndex;
  item.state = LVIS_FOCUSED;
  item.stateMask = LVIS_FOCUSED;
  item.lParam = static_cast<LPARAM>(dwData);
  int nInserted = CListCtrl::InsertItem(&item);
  // Sorting moves items, so the returned index is where the item was inserted, not where it ended
  // up. The view then goes back to the first item.
  if (bSortAfter) {
    Sort();
    CListCtrl::EnsureVisible(0, TRUE);
  }
  return nInserted;
}

int CListViewBase::GetListId() {
  return m_nListId;
}

void CListViewBase::SetScrollBarKind(int nBar) {
  SetScrollKind(nBar);
}

int CListViewBase::GetScrollBarKind() {
  return GetScrollKind();
}

int CListViewBase::GetScrollPos(int nBar) {
  return CWnd::GetScrollPos(nBar);
}

int CListViewBase::GetScrollLimit(int nBar) {
  return CWnd::GetScrollLimit(nBar);
}

int CListViewBase::HitTest(const POINT* pPoint) {
  return pPoint ? CListCtrl::HitTest(CPoint(*pPoint)) : -1;
}

BOOL CListViewBase::GetItemRect(int nItem, RECT* pRect, UINT nCode) {
  return CListCtrl::GetItemRect(nItem, pRect, nCode);
}

BOOL CListViewBase::Scroll(const SIZE* pDelta) {
  if (!pDelta) return FALSE;
  // Marks the whole client area for repainting, not just the strip a scroll uncovers, so that what
  // is fixed to the window, such as the edge fades, is not dragged along with the items.
  InvalidateRect(nullptr, TRUE);
  return CListCtrl::Scroll(CSize(pDelta->cx, pDelta->cy));
}

DWORD CListViewBase::GetStyle() {
  return CWnd::GetStyle();
}

BOOL CListViewBase::GetScrollInfo(int nBar, SCROLLINFO* pInfo) {
  if (!pInfo) return FALSE;
  // Replaces any size or mask the caller has set, so all fields are requested.
  pInfo->cbSize = sizeof(SCROLLINFO);
  pInfo->fMask = SIF_ALL;
  return CWnd::GetScrollInfo(nBar, pInfo, SIF_ALL);
}

BOOL CListViewBase::SortItems(PFNLVCOMPARE pfnCompare, LPARAM lParam) {
  // Unlike Sort, this leaves the sort arrow alone and passes lParam on to the caller's own
  // comparison.
  return CListCtrl::SortItems(pfnCompare, static_cast<DWORD_PTR>(lParam));
}

BOOL CListViewBase::PassMouseToOwner(CWnd* pOwner, BOOL* pbPressed, UINT nMessage, UINT nFlags, CPoint point) {
  // *pbPressed remembers, between calls, a press that began in the list; moves and releases
  // without one are ignored. TRUE comes back only for the release that ends such a press, even
  // when there is no owner to notify.
  BOOL bReleased = FALSE;
  switch (nMessage) {
    case WM_LBUTTONDOWN:
      *pbPressed = TRUE;
      break;
    case WM_MOUSEMOVE:
      // The button flag is tested too, because the release may have happened outside the window.
      if (!*pbPressed || !(nFlags & MK_LBUTTON)) return FALSE;
      break;
    case WM_LBUTTONUP:
      if (!*pbPressed) return FALSE;
      *pbPressed = FALSE;
      bReleased = TRUE;
      break;
    default:
      return FALSE;
  }
  if (!pOwner || !pOwner->GetSafeHwnd()) return bReleased;
  NMLISTMOUSE nm{};
  nm.hdr.hwndFrom = GetSafeHwnd();
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
  nm.hdr.code = NM_LIST_MOUSE;
  nm.nFlags = nFlags;
  nm.x = point.x;
  nm.y = point.y;
  nm.nMessage = nMessage;
  // SendMessage returns only after the owner has handled the notification, so the structure can
  // live on the stack; a posted message would outlive it.
  pOwner->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  return bReleased;
}

void CListViewBase::DrawEdgeFade(HDC hDC, int nFadeDirection) {
  if (nFadeDirection == LISTFADE_NONE || !hDC || !m_bufferDC.GetSafeHdc()) return;
  // A direction other than none or horizontal is treated as vertical.
  BOOL bVertical = nFadeDirection != LISTFADE_HORIZONTAL;
  SCROLLINFO si{};
  if (!GetScrollInfo(bVertical ? SB_VERT : SB_HORZ, &si)) return;
  CRect rcClient;
  CWnd::GetClientRect(&rcClient);
  int nWidth = rcClient.Width(), nHeight = rcClient.Height();
  if (nWidth <= 0 || nHeight <= 0) return;
  // The list may have been moved since it was made: the background follows its client size.
  if (nWidth != m_nClientWidth || nHeight != m_nClientHeight) {
    CClientDC dc(this);
    CBitmap resized;
    if (!resized.CreateCompatibleBitmap(&dc, nWidth, nHeight)) return;
    // The new bitmap is selected before the old one is deleted, which frees the old one from the
    // DC. If the new one could not be made, the earlier return has left the old buffer intact.
    m_bufferDC.SelectObject(&resized);
    m_bufferBitmap.DeleteObject();
    m_bufferBitmap.Attach(resized.Detach());
    m_nClientWidth = nWidth;
    m_nClientHeight = nHeight;
  }
  PaintBackground(m_bufferDC.GetSafeHdc(), rcClient, -1, POINT{0, 0});
  int nExtent = bVertical ? nHeight : nWidth;
  BOOL bStart = si.nPos > 0;
  // With nMax 1000, a page of 300 and an extent of 300, the far edge fades until the position
  // reaches 700. The near edge fades as soon as the position is above 0.
  BOOL bEnd = nExtent < si.nMax && si.nPos < si.nMax - static_cast<int>(si.nPage);
  HDC hBackground = m_bufferDC.GetSafeHdc();
  // The second limit keeps the strips inside a list that is shorter than the fade.
  for (int r = 0; r < kFadeDepth && r < nExtent; ++r) {
    // Row 0 at the edge covers the items completely and row 31 hardly at all, so the background
    // thins out inwards. The last field is 0, so only this constant alpha counts, not alpha stored
    // in the pixels.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(255 - kFadeStep * r), 0};
    if (bStart) {
      if (bVertical)
        AlphaBlend(hDC, 0, r, nWidth, 1, hBackground, 0, 0, nWidth, nHeight, blend);
      else
        AlphaBlend(hDC, r, 0, 1, nHeight, hBackground, 0, 0, nWidth, nHeight, blend);
    }
    if (bEnd) {
      if (bVertical)
        AlphaBlend(hDC, 0, nHeight - 1 - r, nWidth, 1, hBackground, 0, 0, nWidth, nHeight, blend);
      else
        AlphaBlend(hDC, nWidth - 1 - r, 0, 1, nHeight, hBackground, 0, 0, nWidth, nHeight, blend);
    }
  }
}
