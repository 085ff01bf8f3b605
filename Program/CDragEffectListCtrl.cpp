/*
 * Draws file items, orders them and turns mouse input into a two-click play request. A press
 * records the item under the mouse, and the click that follows either arms that item or, if it was
 * already selected, asks the owner to play it. Mouse messages go to the owner first and then to
 * the base class. The hot, pressed and play-selected indexes are separate, and drawing only reads
 * them.
 */
#include "Program/CDragEffectListCtrl.h"

#include "Program/CFileItem.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/ThumbListResources.h"

namespace {

const CFileItem* FileItemOf(LPARAM lParam) {
  // The item data holds a CThumbItem pointer, so it must be cast back to that type before the
  // dynamic cast. The result is null for null data and for items that are not files.
  return dynamic_cast<const CFileItem*>(reinterpret_cast<const CThumbItem*>(lParam));
}

void BlendMark(HDC hDC, HBITMAP hMark, int x, int y) {
  int cx = 0, cy = 0;
  GetBitmapSize(hMark, &cx, &cy);
  if (cx > 0 && cy > 0) AlphaBlendBitmap(hDC, x, y, cx, cy, hMark, 0, 0);
}

// At the rectangle's lower right corner, inset by the margin.
void BlendMarkLowerRight(HDC hDC, HBITMAP hMark, const RECT& rc, int nMargin) {
  int cx = 0, cy = 0;
  GetBitmapSize(hMark, &cx, &cy);
  BlendMark(hDC, hMark, rc.right - nMargin - cx, rc.bottom - nMargin - cy);
}

}  // namespace

CDragEffectListCtrl::CDragEffectListCtrl(CWnd* pOwner, int nBaseStyle, BOOL bPlaySelection, int nFadeDirection)
    : CListViewBase(nBaseStyle),
      m_nHotItem(-1),
      m_hHotOverlay(nullptr),
      m_hNormalOverlay(nullptr),
      m_nFadeDirection(nFadeDirection),
      m_bPressed(FALSE),
      m_pOwner(pOwner),
      m_nPressedItem(-1),
      m_nPlaySelectedItem(-1),
      m_bPlayArmed(FALSE),
      m_bPlaySelection(bPlaySelection) {}

void CDragEffectListCtrl::SetOverlays(HBITMAP hHotOverlay, HBITMAP hNormalOverlay) {
  m_hHotOverlay = hHotOverlay;
  m_hNormalOverlay = hNormalOverlay;
}

void CDragEffectListCtrl::SetHotItem(int nItem) {
  m_nHotItem = nItem;
}

int CDragEffectListCtrl::CompareFileItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  const CFileItem* pA = FileItemOf(lParam1);
  const CFileItem* pB = FileItemOf(lParam2);
  auto* pView = reinterpret_cast<CDragEffectListCtrl*>(lParamSort);
  if (!pA || !pB || !pView) return 0;
  BOOL bFolderA = pA->GetKind() == FILE_KIND_FOLDER, bFolderB = pB->GetKind() == FILE_KIND_FOLDER;
  // Decided before the sort direction is applied, so folders stay in front in a descending list
  // too.
  if (bFolderA != bFolderB) return bFolderA ? -1 : 1;
  int nOrder = 0;
  int64_t tA = pA->GetCreationTime().GetTime(), tB = pB->GetCreationTime().GetTime();
  if (tA != tB)
    nOrder = tA < tB ? -1 : 1;
  else
    nOrder = pA->GetFileName().CompareNoCase(pB->GetFileName());
  nOrder = nOrder < 0 ? -1 : nOrder > 0 ? 1 : 0;
  // Only the time and name order is reversed: a file older than another gives -1 ascending and 1
  // descending.
  return pView->GetSortAscending() ? nOrder : -nOrder;
}

void CDragEffectListCtrl::Sort() {
  SetSortArrow(0, TRUE);
  SortItems(CompareFileItems, reinterpret_cast<LPARAM>(this));
}

void CDragEffectListCtrl::DrawItemContent(DWORD_PTR dwItemData, HDC* phItemDC, HDC*, const SIZE*, int nItem) {
  const CFileItem* pItem = FileItemOf(static_cast<LPARAM>(dwItemData));
  if (!pItem || !phItemDC) return;
  HDC hDC = *phItemDC;
  RECT rc;
  GetImageRect(&rc);
  int nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
  int nMargin = GetItemMargin();
  int nKind = pItem->GetKind();
  const ThumbListResources& res = GetThumbListResources();
  if (HBITMAP hThumbnail = pItem->GetThumbnail()) {
    CString strName = pItem->GetFileName();
    int nDot = strName.ReverseFind(u'.');
    // A PNG photo is drawn from its file instead of the thumbnail, but only once a thumbnail
    // exists.
    if (nKind == FILE_KIND_PHOTO && nDot >= 0 && strName.Mid(nDot).CompareNoCase(u".png") == 0)
      DrawImageFileFitted(hDC, pItem->GetFullPath(), rc.left, rc.top, nWidth, nHeight, TRUE, 0, 0, 0, 0);
    else
      DrawBitmapFitted(hDC, hThumbnail, rc.left, rc.top, nWidth, nHeight, TRUE, 0, 0, 0, 0);
  }
  if (nKind == FILE_KIND_VIDEO && res.hVideoFileIcon) BlendMarkLowerRight(hDC, res.hVideoFileIcon, rc, nMargin);
  if (m_bPlaySelection && (nKind == FILE_KIND_VIDEO || nKind == FILE_KIND_PHOTO) && nItem == m_nPressedItem &&
      m_bPlayArmed && res.hPlayThumb)
    BlendMark(hDC, res.hPlayThumb, rc.left, rc.top);
  if (nKind == FILE_KIND_PPT) {
    // Without a hot overlay the hot item falls back to the normal one.
    HBITMAP hOverlay = nItem == m_nHotItem && m_hHotOverlay ? m_hHotOverlay : m_hNormalOverlay;
    if (hOverlay) BlendMarkLowerRight(hDC, hOverlay, rc, nMargin);
  }
}

void CDragEffectListCtrl::DrawOverlay(HDC hDC) {
  DrawEdgeFade(hDC, m_nFadeDirection);
}

void CDragEffectListCtrl::ClearPlaySelection() {
  // Remembered before the reset, so the list is repainted only if the play mark was armed.
  BOOL bShown = m_bPlayArmed;
  m_nPlaySelectedItem = -1;
  m_bPlayArmed = FALSE;
  if (bShown) Invalidate(TRUE);
}

void CDragEffectListCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
  PassMouseToOwner(m_pOwner, &m_bPressed, WM_LBUTTONDOWN, nFlags, point);
  SetCapture();
  if (m_bPlayArmed) Invalidate(TRUE);
  // Only the mark goes; m_nPlaySelectedItem stays, because OnClick needs it to recognise the
  // second click on the same item.
  m_bPlayArmed = FALSE;
  m_nPressedItem = HitTest(&point);
  CListViewBase::OnLButtonDown(nFlags, point);
}

void CDragEffectListCtrl::OnMouseMove(UINT nFlags, CPoint point) {
  PassMouseToOwner(m_pOwner, &m_bPressed, WM_MOUSEMOVE, nFlags, point);
  CListViewBase::OnMouseMove(nFlags, point);
}

void CDragEffectListCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
  // Tested before PassMouseToOwner, which receives the address of the pressed flag.
  if (m_bPressed && ::GetCapture() == CWnd::GetSafeHwnd()) ReleaseCapture();
  // A press that began on empty space (-1) drops the play selection when the owner call reports
  // true.
  if (PassMouseToOwner(m_pOwner, &m_bPressed, WM_LBUTTONUP, nFlags, point) && m_nPressedItem == -1)
    ClearPlaySelection();
  CListViewBase::OnLButtonUp(nFlags, point);
}

BOOL CDragEffectListCtrl::OnClick(NMHDR* pNMHDR, LRESULT* pResult) {
  const BOOL bDone = CListViewBase::OnClick(pNMHDR, pResult);
  if (!m_bPlaySelection || m_nPressedItem < 0) return bDone;
  int nItem = m_nPressedItem;
  // Example with item 3: the first click finds -1 selected, stores 3 and arms it. The second press
  // hides the mark, and its click finds 3 again, clears the selection and sends 3 to the owner.
  if (nItem == m_nPlaySelectedItem) {
    m_nPlaySelectedItem = -1;
    m_bPlayArmed = FALSE;
    Invalidate(TRUE);
    // SendMessage runs the owner's handler before it returns, so the selection is cleared
    // beforehand and the handler sees none.
    if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->SendMessage(WM_THUMB_CLICK, static_cast<WPARAM>(nItem), 0);
    return bDone;
  }
  m_nPlaySelectedItem = nItem;
  m_bPlayArmed = TRUE;
  Invalidate(TRUE);
  return bDone;
}
