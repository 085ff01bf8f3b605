// The thumbnail lists' one list interface. The bottom of every chain is one real view; the
// decorators above it each own the view below and pass each operation on by the route its table
// row names (see CListViewDecorator).
#pragma once

#include "Program/Component/CLibListCtrl.h"
#include "Program/Component/IListItemVisitor.h"
#include "Program/Component/ListItemStyle.h"
#include "platform/mfc/mfc.h"

class CNameOrderList;

// The interface's operations in slot order, after the destructor (slot 0):
// X(route, default body, result, name, (parameters), (arguments)). The routes are those of a
// decorator: INNERMOST goes to the real view, NEXT to the view directly below, EVERY to each
// level, OWN is answered by the decorator itself.
// clang-format off
#define TX_LISTVIEW_SLOTS(X)                                                                                 \
  X(INNERMOST, { return -1; }, int, GetTrackedItem, (), ())                                                  \
  X(NEXT, {}, void, Sort, (), ())                                                                            \
  X(OWN, {}, void, UpdateLayout, (), ())                                                                     \
  X(INNERMOST, = 0, BOOL, IsOwnWindow, (HWND hWnd), (hWnd))                                                  \
  X(OWN, = 0, BOOL, IsRealView, (), ())                                                                      \
  X(INNERMOST, = 0, void, InitLayout,                                                                        \
    (LPCWSTR szStyle, const RECT* pRect, int nWidthReduction, HBITMAP hBackground, int nReserved, int nHGap, \
     int nVGap),                                                                                             \
    (szStyle, pRect, nWidthReduction, hBackground, nReserved, nHGap, nVGap))                                 \
  X(INNERMOST, = 0, BOOL, Create, (DWORD dwStyle, CWnd* pParent, UINT nID, BOOL bTallerByScrollBar),        \
    (dwStyle, pParent, nID, bTallerByScrollBar))                                                             \
  X(INNERMOST, = 0, BOOL, DestroyWindow, (), ())                                                             \
  X(INNERMOST, = 0, void, Setup,                                                                             \
    (DWORD dwExtendedStyle, ITEMINFOPROC pfnImage, BOOL bShow, BOOL bAcceptFiles),                           \
    (dwExtendedStyle, pfnImage, bShow, bAcceptFiles))                                                        \
  X(INNERMOST, = 0, void, DeleteItem, (int nItem), (nItem))                                                  \
  X(INNERMOST, = 0, void, DeleteAllItems, (), ())                                                            \
  X(EVERY, = 0, BOOL, ShowWindow, (int nCmdShow), (nCmdShow))                                                \
  X(INNERMOST, = 0, void, Invalidate, (BOOL bErase), (bErase))                                               \
  X(INNERMOST, = 0, BOOL, IsVisible, (), ())                                                                 \
  X(INNERMOST, = 0, void, SetImageCallback, (ITEMINFOPROC pfnProc, void* pContext), (pfnProc, pContext))     \
  X(INNERMOST, = 0, void, SetTextCallback, (ITEMPAINTPROC pfnProc, void* pContext), (pfnProc, pContext))     \
  X(INNERMOST, = 0, void, SetBackgroundCallback, (BKPAINTPROC pfnProc, void* pContext), (pfnProc, pContext)) \
  X(INNERMOST, = 0, void, SetBackgroundBitmap, (HBITMAP hBitmap), (hBitmap))                                 \
  X(INNERMOST, = 0, void, DrawItemImage,                                                                     \
    (int nItem, HBITMAP hPicture, int x, int y, int cx, int cy, BOOL bHoverEffects, HDC hDC),                \
    (nItem, hPicture, x, y, cx, cy, bHoverEffects, hDC))                                                     \
  X(INNERMOST, = 0, BOOL, DrawItems, (int nFirst, int nLast, HDC hDC), (nFirst, nLast, hDC))                 \
  X(INNERMOST, = 0, int, HitTestCursor, (), ())                                                              \
  X(INNERMOST, = 0, int, HitTestItemIcon, (), ())                                                            \
  X(INNERMOST, = 0, HBITMAP, RenderItemBitmap, (int nItem), (nItem))                                         \
  X(INNERMOST, = 0, CEdit*, EditLabel, (int nItem), (nItem))                                                 \
  X(INNERMOST, = 0, BOOL, IsMouseDown, (), ())                                                               \
  X(INNERMOST, = 0, void, SetSortArrow, (int nColumn, BOOL bAscending), (nColumn, bAscending))               \
  X(INNERMOST, = 0, BOOL, GetSortAscending, (), ())                                                          \
  X(INNERMOST, = 0, void, SetDragReorder, (BOOL bEnable), (bEnable))                                         \
  X(INNERMOST, = 0, void, Reserved29, (int nValue), (nValue))                                                \
  X(INNERMOST, = 0, void, StopHoverProgress, (), ())                                                         \
  X(INNERMOST, = 0, BOOL, SetItemState, (int nItem, UINT nState, UINT nMask), (nItem, nState, nMask))        \
  X(INNERMOST, = 0, void, UpdateHeader, (), ())                                                              \
  X(INNERMOST, = 0, void, SetWheelScroll, (BOOL bEnable), (bEnable))                                         \
  X(INNERMOST, = 0, void, SetSwallowEmptyClick, (BOOL bEnable), (bEnable))                                   \
  X(INNERMOST, = 0, void, SetRedraw, (BOOL bRedraw), (bRedraw))                                              \
  X(INNERMOST, = 0, BOOL, IsItemPressed, (), ())                                                             \
  X(INNERMOST, = 0, void, SetOptionFlag, (BOOL bOption), (bOption))                                          \
  X(INNERMOST, = 0, BOOL, EnsureVisible, (int nItem, BOOL bPartialOK), (nItem, bPartialOK))                  \
  X(INNERMOST, = 0, int, GetItemCount, (), ())                                                               \
  X(INNERMOST, = 0, BOOL, GetItemData, (int nItem, DWORD_PTR* pData), (nItem, pData))                        \
  X(INNERMOST, = 0, BOOL, GetItem, (int nItem, LVITEMW* pItem), (nItem, pItem))                              \
  X(INNERMOST, = 0, HWND, GetSafeHwnd, (), ())                                                               \
  X(INNERMOST, = 0, void, ForEachItem,                                                                       \
    (int nFirst, int nLast, IListItemVisitor* pVisitor, BOOL bVisibleOnly),                                  \
    (nFirst, nLast, pVisitor, bVisibleOnly))                                                                 \
  X(INNERMOST, = 0, int, GetNextSelected, (int nAfter, DWORD_PTR* pData), (nAfter, pData))                   \
  X(INNERMOST, = 0, void, SetItemStyle, (LPCWSTR szStyle, int nHGap, int nVGap, int nReserved),              \
    (szStyle, nHGap, nVGap, nReserved))                                                                      \
  X(INNERMOST, = 0, void, GetItemSize, (SIZE * pSize), (pSize))                                              \
  X(INNERMOST, = 0, void, GetImageRect, (RECT * pRect), (pRect))                                             \
  X(INNERMOST, = 0, int, GetItemMargin, (), ())                                                              \
  X(INNERMOST, = 0, const ListItemStyle*, GetItemStyle, (), ())                                              \
  X(INNERMOST, = 0, HBITMAP, GetSelectFrame, (), ())                                                         \
  X(INNERMOST, = 0, HBITMAP, GetNormalFrame, (), ())                                                         \
  X(INNERMOST, = 0, HBITMAP, GetHighlightFrame, (), ())                                                      \
  X(INNERMOST, = 0, HBITMAP, GetSelectShineFrame, (), ())                                                    \
  X(INNERMOST, = 0, const CStringList*, GetDroppedFiles, (), ())                                             \
  X(NEXT, = 0, BOOL, HasCapability, (int nCode), (nCode))                                                    \
  X(INNERMOST, = 0, void, SetOverlayText,                                                                    \
    (LPCWSTR szText, const RECT* pRect, const COLORREF* pColour, CFont* pFont),                              \
    (szText, pRect, pColour, pFont))                                                                         \
  X(INNERMOST, = 0, int, InsertItem, (DWORD_PTR dwData, int nIndex, BOOL bSortAfter),                        \
    (dwData, nIndex, bSortAfter))                                                                            \
  X(INNERMOST, = 0, int, GetListId, (), ())                                                                  \
  X(INNERMOST, = 0, void, SetScrollBarKind, (int nBar), (nBar))                                              \
  X(INNERMOST, = 0, int, GetScrollBarKind, (), ())                                                           \
  X(INNERMOST, = 0, int, GetScrollPos, (int nBar), (nBar))                                                   \
  X(INNERMOST, = 0, int, GetScrollLimit, (int nBar), (nBar))                                                 \
  X(INNERMOST, = 0, int, HitTest, (const POINT* pPoint), (pPoint))                                           \
  X(INNERMOST, = 0, BOOL, GetItemRect, (int nItem, RECT* pRect, UINT nCode), (nItem, pRect, nCode))          \
  X(INNERMOST, = 0, BOOL, Scroll, (const SIZE* pDelta), (pDelta))                                            \
  X(INNERMOST, = 0, DWORD, GetStyle, (), ())                                                                 \
  X(INNERMOST, = 0, BOOL, GetScrollInfo, (int nBar, SCROLLINFO* pInfo), (nBar, pInfo))                       \
  X(INNERMOST, = 0, BOOL, SortItems, (PFNLVCOMPARE pfnCompare, LPARAM lParam), (pfnCompare, lParam))
// clang-format on

// The capabilities HasCapability asks for.
constexpr int LISTVIEW_CAP_ORDER = 0;
constexpr int LISTVIEW_CAP_ANIMATION = 4;

class IListView {
 public:
  virtual ~IListView() = default;
#define TX_LISTVIEW_DECLARE(route, body, result, name, params, args) virtual result name params body;
  TX_LISTVIEW_SLOTS(TX_LISTVIEW_DECLARE)
#undef TX_LISTVIEW_DECLARE
};
