/*
 * Draws each effect item from one of three sources: a function item's own bitmap, a thumbnail file
 * for emotions and avatars, or a preview rendered by the decoder for other classes. Where an
 * effect has no picture, the shared blank one is drawn. The owner decides whether previews are
 * possible and also gets the mouse messages before the base class does.
 */
#include "Program/CEffectListCtrl.h"

#include "Program/CEffectItem.h"
#include "Program/Helper/ImageHelper.h"
#include "Program/ThumbListResources.h"

namespace {

// A picture of another size is scaled to the rectangle.
void CopyIntoRect(HDC hDC, const RECT& rc, HBITMAP hBitmap) {
  // Without a bitmap the rectangle keeps what it had.
  if (!hBitmap) return;
  int cx = 0, cy = 0;
  GetBitmapSize(hBitmap, &cx, &cy);
  int nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
  HDC hSourceDC = CreateCompatibleDC(hDC);
  HGDIOBJ hOld = SelectObject(hSourceDC, hBitmap);
  if (cx == nWidth && cy == nHeight) {
    BitBlt(hDC, rc.left, rc.top, nWidth, nHeight, hSourceDC, 0, 0, SRCCOPY);
  } else {
    int nOldMode = SetStretchBltMode(hDC, HALFTONE);
    StretchBlt(hDC, rc.left, rc.top, nWidth, nHeight, hSourceDC, 0, 0, cx, cy, SRCCOPY);
    SetStretchBltMode(hDC, nOldMode);
  }
  // The bitmap is taken out of the temporary DC before that is deleted, because a bitmap can be
  // selected into only one DC at a time and this one is used again for other items.
  SelectObject(hSourceDC, hOld);
  DeleteDC(hSourceDC);
}

}  // namespace

CEffectListCtrl::CEffectListCtrl(CWnd* pOwner, int nBaseStyle, int nFadeDirection)
    : CListViewBase(nBaseStyle), m_pOwner(pOwner), m_bPressed(FALSE), m_nFadeDirection(nFadeDirection) {}

void CEffectListCtrl::UpdateLayout() {
  m_nFadeDirection = GetScrollBarKind() == SB_HORZ ? LISTFADE_HORIZONTAL : LISTFADE_VERTICAL;
}

void CEffectListCtrl::DrawItemContent(DWORD_PTR dwItemData, HDC* phItemDC, HDC*, const SIZE*, int) {
  // The item data was stored as a CThumbItem pointer, so the cast goes through that type; other
  // item types give null and are not drawn.
  const auto* pItem = dynamic_cast<const CEffectItem*>(reinterpret_cast<const CThumbItem*>(dwItemData));
  if (!pItem || !phItemDC) return;
  HDC hDC = *phItemDC;
  RECT rc;
  GetImageRect(&rc);
  int nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
  const ThumbListResources& res = GetThumbListResources();
  if (pItem->IsFunctionItem()) {
    if (HBITMAP hThumbnail = pItem->GetThumbnail())
      DrawBitmapFitted(hDC, hThumbnail, rc.left, rc.top, nWidth, nHeight, TRUE, 0, 0, 0, 0);
    // A function item never goes on to the class checks below, even when it has no bitmap.
    return;
  }
  const CString& strClass = pItem->GetClassId();
  if (strClass.CompareNoCase(u"CLASSID_EMOTION") != 0 && strClass.CompareNoCase(u"CLASSID_AVATAR") != 0) {
    // An effect the decoder cannot render (not listed, broken) shows blank rather than the
    // previous item's preview left in the shared buffer; so does every effect while the owner has
    // no picture to render them from.
    const auto* pSource = dynamic_cast<const IThumbnailSource*>(m_pOwner);
    // The tests run from cheap to costly, and the decoder is called only when the source is ready
    // and both the preview bitmap and its bits exist.
    if (pSource && pSource->IsThumbnailSourceReady() && res.pEffectDecoder && res.hPreview &&
        res.pPreviewBits &&
        SUCCEEDED(res.pEffectDecoder->GetThumbnail(pItem->GetPath(), THUMBLIST_PREVIEW_WIDTH,
                                                   THUMBLIST_PREVIEW_HEIGHT, res.pPreviewBits))) {
      GdiFlush();
      // All items share one preview buffer, so it has to be copied out before the next item is
      // rendered into it.
      CopyIntoRect(hDC, rc, res.hPreview);
    } else {
      CopyIntoRect(hDC, rc, res.hBlankThumbnail);
    }
    return;
  }
  // An empty path counts as a missing file. The file is checked at each drawing, so an item whose
  // file has gone shows blank even if its thumbnail was loaded earlier.
  DWORD dwAttributes = pItem->GetThumbnailPath().IsEmpty() ? INVALID_FILE_ATTRIBUTES
                                                           : GetFileAttributesW(pItem->GetThumbnailPath());
  if (dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (HBITMAP hThumbnail = pItem->GetThumbnail()) {
      DrawBitmapHighQuality(hDC, hThumbnail, rc.left, rc.top, nWidth, nHeight, 0, 0, 0, 0);
      return;
    }
  }
  CopyIntoRect(hDC, rc, res.hBlankThumbnail);
}

void CEffectListCtrl::DrawOverlay(HDC hDC) {
  DrawEdgeFade(hDC, m_nFadeDirection);
}

void CEffectListCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
  // The owner is told first, and m_bPressed carries the press from this call to the move and
  // release handlers.
  PassMouseToOwner(m_pOwner, &m_bPressed, WM_LBUTTONDOWN, nFlags, point);
  CListViewBase::OnLButtonDown(nFlags, point);
}

void CEffectListCtrl::OnMouseMove(UINT nFlags, CPoint point) {
  PassMouseToOwner(m_pOwner, &m_bPressed, WM_MOUSEMOVE, nFlags, point);
  CListViewBase::OnMouseMove(nFlags, point);
}

void CEffectListCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
  PassMouseToOwner(m_pOwner, &m_bPressed, WM_LBUTTONUP, nFlags, point);
  CListViewBase::OnLButtonUp(nFlags, point);
}
