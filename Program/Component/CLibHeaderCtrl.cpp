/*
 * Takes over a list's header window and paints its items: fill, text, then an arrow on the sort
 * column. The constructor draws both arrows into an image list, so they are ready before any
 * header is attached. SubclassHeader marks the columns owner-drawn, which makes the system call
 * DrawItem for them.
 */
#include "Program/Component/CLibHeaderCtrl.h"

#include "Program/Helper/SystemUtility.h"

namespace {

// An odd width gives the triangle a single centre column; five rows then widen from 1 to 9 pixels.
constexpr int kArrowWidth = 9;
constexpr int kArrowHeight = 5;
constexpr COLORREF kHeaderFill = RGB(240, 238, 231);
// Pixels of this colour turn transparent in the image list, so the arrow needs another colour.
constexpr COLORREF kMaskColour = RGB(0xFF, 0xFF, 0xFF);

// The arrows are drawn here, as the resource library carries no bitmaps: a dark triangle on the
// mask colour, its point up for ascending.
HBITMAP MakeArrowBitmap(BOOL bUp) {
  HDC hScreen = GetDC(nullptr);
  HDC hDC = CreateCompatibleDC(hScreen);
  HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, kArrowWidth, kArrowHeight);
  ReleaseDC(nullptr, hScreen);
  HGDIOBJ hOld = SelectObject(hDC, hBitmap);
  RECT rc{0, 0, kArrowWidth, kArrowHeight};
  HBRUSH hWhite = CreateSolidBrush(kMaskColour);
  FillRect(hDC, &rc, hWhite);
  DeleteObject(hWhite);
  for (int nRow = 0; nRow < kArrowHeight; ++nRow) {
    // Pointing up, row 0 has half-width 0 and sets x 4 alone, while row 4 has half-width 4 and
    // sets x 0 to 8. Pointing down reverses the rows.
    int nHalf = bUp ? nRow : kArrowHeight - 1 - nRow;
    for (int x = kArrowWidth / 2 - nHalf; x <= kArrowWidth / 2 + nHalf; ++x)
      SetPixel(hDC, x, nRow, RGB(64, 64, 64));
  }
  SelectObject(hDC, hOld);
  DeleteDC(hDC);
  return hBitmap;
}

int AddArrow(CImageList& images, BOOL bUp) {
  CBitmap bitmap;
  bitmap.Attach(MakeArrowBitmap(bUp));
  // The image list keeps its own copy, so the bitmap may be deleted on return.
  return images.Add(&bitmap, kMaskColour);
}

}  // namespace

BEGIN_MESSAGE_MAP(CLibHeaderCtrl, CHeaderCtrl)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CLibHeaderCtrl::CLibHeaderCtrl() : m_nSortColumn(-1), m_bAscending(TRUE) {
  m_imageList.Create(kArrowWidth, kArrowHeight, ILC_COLOR24 | ILC_MASK, 2, 1);
  m_nAscendingImage = AddArrow(m_imageList, TRUE);
  m_nDescendingImage = AddArrow(m_imageList, FALSE);
}

CLibHeaderCtrl::~CLibHeaderCtrl() {
  // The window belongs to the list and is detached, not destroyed.
  if (m_hWnd) UnsubclassWindow();
}

BOOL CLibHeaderCtrl::SubclassHeader(HWND hHeader) {
  if (!hHeader || !SubclassWindow(hHeader)) return FALSE;
  // Just the columns present now are changed, so they have to be inserted first. Reading the
  // format before adding the flag keeps the alignment.
  for (int i = 0, n = GetItemCount(); i < n; ++i) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    GetItem(i, &item);
    item.fmt |= HDF_OWNERDRAW;
    SetItem(i, &item);
  }
  return TRUE;
}

// Does not repaint; the caller invalidates the header. Column -1 shows no arrow.
void CLibHeaderCtrl::SetSortColumn(int nColumn, BOOL bAscending) {
  m_nSortColumn = nColumn;
  m_bAscending = bAscending;
}

void CLibHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (!lpDrawItemStruct) return;
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  int nSaved = pDC->SaveDC();
  CRect rc(lpDrawItemStruct->rcItem);
  // A pressed item moves by one pixel, and its text and arrow with it.
  if (lpDrawItemStruct->itemState & ODS_SELECTED) rc.OffsetRect(1, 1);
  pDC->FillSolidRect(&rc, kHeaderFill);

  WCHAR szText[256] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT;
  item.pszText = szText;
  // Leaves room for the closing zero.
  item.cchTextMax = 255;
  GetItem(static_cast<int>(lpDrawItemStruct->itemID), &item);
  pDC->SetBkMode(TRANSPARENT);
  pDC->DrawText(szText, -1, &rc,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_END_ELLIPSIS);

  if (static_cast<int>(lpDrawItemStruct->itemID) == m_nSortColumn) {
    // The 9-pixel arrow starts 14 from the right edge and so leaves 5 free. In a height of 21 it
    // gets 8 rows above and below.
    POINT pt{rc.right - 14, rc.top + ((rc.Height() - kArrowHeight) >> 1)};
    m_imageList.Draw(pDC, m_bAscending ? m_nAscendingImage : m_nDescendingImage, pt, ILD_TRANSPARENT);
  }

  DWORD dwVersion = 0;
  // Dividers and base line are drawn here just where the common controls report at least 0x60000.
  if (GetComCtl32Version(&dwVersion) && dwVersion >= 0x60000) {
    // Dividers stop a sixth of the height short of each end, 4 pixels in a height of 24.
    int d = rc.Height() / 6;
    CPen light(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen dark(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    pDC->SelectObject(&light);
    pDC->MoveTo(rc.right - 1, d);
    pDC->LineTo(rc.right - 1, rc.bottom - d);
    pDC->MoveTo(0, rc.bottom - 2);
    pDC->LineTo(rc.right, rc.bottom - 2);
    pDC->SelectObject(&dark);
    pDC->MoveTo(rc.right - 2, d);
    pDC->LineTo(rc.right - 2, rc.bottom - d);
    pDC->MoveTo(0, rc.bottom - 1);
    pDC->LineTo(rc.right, rc.bottom - 1);
  }
  pDC->RestoreDC(nSaved);
}

// Columns keep their widths, so the dividers show no sizing cursor.
BOOL CLibHeaderCtrl::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}
