// The real view at the bottom of every list-view chain: the library list control with a table of
// named item styles, the icon grid sized from the current style, and a hook in which subclasses
// draw an item's content.
#pragma once

#include "Program/Component/CLibListCtrl.h"
#include "Program/Component/IListView.h"

// A list's mouse input passed to its owner, which hands it back to the list's animation.
constexpr UINT NM_LIST_MOUSE = 6083;
struct NMLISTMOUSE {
  NMHDR hdr;
  UINT nFlags;  // the mouse key flags
  int x;        // client coordinates
  int y;
  UINT nMessage;  // WM_LBUTTONDOWN, WM_MOUSEMOVE or WM_LBUTTONUP
};

// Where a list fades its items into the background.
constexpr int LISTFADE_HORIZONTAL = 0;
constexpr int LISTFADE_VERTICAL = 1;
constexpr int LISTFADE_NONE = 2;

class CListViewBase : public IListView, public CLibListCtrl {
 public:
  explicit CListViewBase(int nListId);
  ~CListViewBase() override;

  // Adds a style to the program-wide table; a name already there keeps its first record.
  static void RegisterItemStyle(LPCWSTR szName, int nWidth, int nHeight, int nMargin, HBITMAP hSelectFrame,
                                HBITMAP hNormalFrame, HBITMAP hHighlightFrame, HBITMAP hSelectShineFrame);
  static const ListItemStyle* FindItemStyle(LPCWSTR szName);

  // Draws the item's thumbnail and texts into the item DC, which holds the frame already; the
  // scratch DC is a free memory DC.
  virtual void DrawItemContent(DWORD_PTR dwItemData, HDC* phItemDC, HDC* phScratchDC, const SIZE* pItemSize,
                               int nItem);

  BOOL IsOwnWindow(HWND hWnd) override;
  BOOL IsRealView() override { return TRUE; }
  void Sort() override;
  void InitLayout(LPCWSTR szStyle, const RECT* pRect, int nWidthReduction, HBITMAP hBackground, int nReserved,
                  int nHGap, int nVGap) override;
  BOOL Create(DWORD dwStyle, CWnd* pParent, UINT nID, BOOL bTallerByScrollBar) override;
  BOOL DestroyWindow() override;
  void Setup(DWORD dwExtendedStyle, ITEMINFOPROC pfnImage, BOOL bShow, BOOL bAcceptFiles) override;
  void DeleteItem(int nItem) override;
  void DeleteAllItems() override;
  BOOL ShowWindow(int nCmdShow) override;
  void Invalidate(BOOL bErase) override;
  BOOL IsVisible() override;
  void SetImageCallback(ITEMINFOPROC pfnProc, void* pContext) override;
  void SetTextCallback(ITEMPAINTPROC pfnProc, void* pContext) override;
  void SetBackgroundCallback(BKPAINTPROC pfnProc, void* pContext) override;
  void SetBackgroundBitmap(HBITMAP hBitmap) override;
  void DrawItemImage(int nItem, HBITMAP hPicture, int x, int y, int cx, int cy, BOOL bHoverEffects,
                     HDC hDC) override;
  BOOL DrawItems(int nFirst, int nLast, HDC hDC) override;
  int HitTestCursor() override;
  int HitTestItemIcon() override;
  HBITMAP RenderItemBitmap(int nItem) override;
  CEdit* EditLabel(int nItem) override;
  BOOL IsMouseDown() override;
  void SetSortArrow(int nColumn, BOOL bAscending) override;
  BOOL GetSortAscending() override;
  void SetDragReorder(BOOL bEnable) override;
  void Reserved29(int) override {}
  void StopHoverProgress() override;
  BOOL SetItemState(int nItem, UINT nState, UINT nMask) override;
  void UpdateHeader() override;
  void SetWheelScroll(BOOL bEnable) override;
  void SetSwallowEmptyClick(BOOL bEnable) override;
  void SetRedraw(BOOL bRedraw) override;
  BOOL IsItemPressed() override;
  void SetOptionFlag(BOOL bOption) override;
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) override;
  int GetItemCount() override;
  BOOL GetItemData(int nItem, DWORD_PTR* pData) override;
  BOOL GetItem(int nItem, LVITEMW* pItem) override;
  HWND GetSafeHwnd() override;
  void ForEachItem(int nFirst, int nLast, IListItemVisitor* pVisitor, BOOL bVisibleOnly) override;
  int GetNextSelected(int nAfter, DWORD_PTR* pData) override;
  void SetItemStyle(LPCWSTR szStyle, int nHGap, int nVGap, int nReserved) override;
  void GetItemSize(SIZE* pSize) override;
  void GetImageRect(RECT* pRect) override;
  int GetItemMargin() override;
  const ListItemStyle* GetItemStyle() override;
  HBITMAP GetSelectFrame() override;
  HBITMAP GetNormalFrame() override;
  HBITMAP GetHighlightFrame() override;
  HBITMAP GetSelectShineFrame() override;
  const CStringList* GetDroppedFiles() override;
  BOOL HasCapability(int) override { return FALSE; }
  void SetOverlayText(LPCWSTR szText, const RECT* pRect, const COLORREF* pColour, CFont* pFont) override;
  int InsertItem(DWORD_PTR dwData, int nIndex, BOOL bSortAfter) override;
  int GetListId() override;
  void SetScrollBarKind(int nBar) override;
  int GetScrollBarKind() override;
  int GetScrollPos(int nBar) override;
  int GetScrollLimit(int nBar) override;
  int HitTest(const POINT* pPoint) override;
  BOOL GetItemRect(int nItem, RECT* pRect, UINT nCode) override;
  BOOL Scroll(const SIZE* pDelta) override;
  DWORD GetStyle() override;
  BOOL GetScrollInfo(int nBar, SCROLLINFO* pInfo) override;
  BOOL SortItems(PFNLVCOMPARE pfnCompare, LPARAM lParam) override;

 protected:
  // Passes a press of the left button, the moves while it is down and its release to the owner as
  // NM_LIST_MOUSE, keeping whether it is pressed in *pbPressed; answers whether this released it.
  BOOL PassMouseToOwner(CWnd* pOwner, BOOL* pbPressed, UINT nMessage, UINT nFlags, CPoint point);
  // Blends the background over the 32 rows or columns at each edge past which the list can
  // scroll, more opaque at the edge.
  void DrawEdgeFade(HDC hDC, int nFadeDirection);

  static int CompareByName(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

  const ListItemStyle* m_pStyle;
  CDC m_bufferDC;
  CBitmap m_bufferBitmap;
  int m_nClientWidth;
  int m_nClientHeight;
  CImageList m_imageList;
  int m_nListId;
};
