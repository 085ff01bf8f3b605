// CImageList: equal-sized images kept as premultiplied 32-bit pixels (a mask colour becomes
// transparent), drawn with alpha, and the drag image: a layered window that follows DragMove.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/dc.h"
#include "platform/mfc/gdi_object.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/wnd.h"
#include "platform/user/image_lists.h"

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

class CImageList {
 public:
  CImageList() = default;
  ~CImageList() { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  BOOL DeleteImageList();
  BOOL IsCreated() const { return m_cx > 0; }
  // The handle the list view and header take (LVM_SETIMAGELIST); null before Create.
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  SIZE GetIconSize() const { return SIZE{m_cx, m_cy}; }
  // Cuts the bitmap into images of the list's width; answers the first new index, -1 on failure.
  int Add(CBitmap* pbmImage, COLORREF crMask);
  int Add(CBitmap* pbmImage, CBitmap* pbmMask);
  BOOL Remove(int nImage);
  BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);

  // One drag at a time in the process, as with the system's image lists.
  BOOL BeginDrag(int nImage, CPoint ptHotSpot);
  static BOOL DragEnter(CWnd* pWndLock, CPoint point);
  static BOOL DragMove(CPoint pt);
  static BOOL DragLeave(CWnd* pWndLock);
  static BOOL DragShowNolock(BOOL bShow);
  static void EndDrag();
  // The drag window (null when no drag runs), for tests.
  static HWND DragWindow();

 private:
  HBITMAP ImageBitmap(int nImage, void** bits) const;
  BOOL DrawOn(HDC dc, int nImage, POINT pt, UINT nStyle) const;
  HIMAGELIST m_hImageList = nullptr;
  int m_cx = 0;
  int m_cy = 0;
  UINT m_flags = 0;
  std::vector<std::vector<uint32_t>> m_images;  // premultiplied 0xAARRGGBB, rows top first
};
