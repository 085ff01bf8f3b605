// CHeaderCtrl and CListCtrl: the MFC wrappers of "SysHeader32" and "SysListView32". A header
// item with HDF_OWNERDRAW is drawn by the header object's DrawItem (WM_DRAWITEM reflected).
#pragma once

#include "platform/mfc/collections.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/image_list.h"
#include "platform/mfc/tooltip_ctrl.h"
#include "platform/mfc/wnd.h"
#include "platform/user/controls_listview.h"

// Calls become HDM_ messages to the window, so they need a created or attached handle. Derive from
// it and override DrawItem to paint owner-drawn items.
class CHeaderCtrl : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(u"SysHeader32", nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // The control answers -1 on failure, so compare before using the count as a size.
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
  // The caller sets the mask in the structure first, and for text also a buffer and its length;
  // the control fills the fields named there.
  BOOL GetItem(int nPos, HDITEMW* pHeaderItem) const {
    return static_cast<BOOL>(
        SendMessage(HDM_GETITEMW, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
  }
  BOOL SetItem(int nPos, HDITEMW* pHeaderItem) {
    return static_cast<BOOL>(
        SendMessage(HDM_SETITEMW, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
  }
  // Answers the index the item really got, or -1. A position past the end appends, so use the
  // answer and not nPos.
  int InsertItem(int nPos, HDITEMW* phdi) {
    return static_cast<int>(
        SendMessage(HDM_INSERTITEMW, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(phdi)));
  }
  // Items to the right move down by one index, so remove several from the last to the first.
  BOOL DeleteItem(int nPos) {
    return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(nPos)));
  }
  BOOL GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<BOOL>(
        SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
  }
  // Draws an HDF_OWNERDRAW item; the base draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}

 protected:
  // Takes the draw request passed back from the parent and hands it to DrawItem, which is why the
  // header's parent has to reflect WM_DRAWITEM.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Besides the image list pointers and helper views below, it stores nothing: each query asks the
// control, so answers follow changes made by others, and indexes go stale when items are inserted,
// deleted or sorted.
class CListCtrl : public CWnd {
 public:
  ~CListCtrl() override;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(u"SysListView32", nullptr, dwStyle, rect, pParentWnd, nID);
  }

  // Items.
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // The position travels inside the structure as iItem, so wParam stays 0. The answer is the final
  // index, which a sorted list may choose differently, or -1.
  int InsertItem(const LVITEMW* pItem) {
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  int InsertItem(int nItem, LPCWSTR lpszItem);
  int InsertItem(int nItem, LPCWSTR lpszItem, int nImage);
  int InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                 LPARAM lParam);
  // Later items move up to fill the gap. When deleting in a loop, go from the highest index down,
  // or the item after each deleted one is skipped.
  BOOL DeleteItem(int nItem) {
    return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem)));
  }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  // Set mask, iItem and iSubItem before the call; reading text also needs pszText and cchTextMax,
  // and reading state needs stateMask.
  BOOL GetItem(LVITEMW* pItem) const {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  BOOL SetItem(const LVITEMW* pItem) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  CString GetItemText(int nItem, int nSubItem) const;
  // Copies into the caller's buffer, whose length nLen includes the terminator, and answers the
  // number of characters without it. Longer text is cut.
  int GetItemText(int nItem, int nSubItem, LPWSTR lpszText, int nLen) const;
  BOOL SetItemText(int nItem, int nSubItem, LPCWSTR lpszText);
  DWORD_PTR GetItemData(int nItem) const;
  BOOL SetItemData(int nItem, DWORD_PTR dwData);
  // The answer holds just the bits named in nMask; the others read as zero whatever their state.
  UINT GetItemState(int nItem, UINT nMask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), nMask));
  }
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  // The index comes from nItem and not from the structure, in which state and stateMask are what
  // matter.
  BOOL SetItemState(int nItem, LVITEMW* pItem) {
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pItem)));
  }
  // The search begins after nItem, so -1 includes item 0, and passing the last answer continues
  // the walk. It answers -1 when nothing more matches.
  int GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), nFlags));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // The position before the first selected item, or null; GetNextSelectedItem walks on.
  POSITION GetFirstSelectedItemPosition() const;
  // Call it while pos is not null. Since it looks ahead by index, deleting items during the walk
  // shifts what pos refers to.
  int GetNextSelectedItem(POSITION& pos) const;
  // The comparison receives the lParam of two items, not their indexes, and dwData as its third
  // argument. Give the items useful data with SetItemData first.
  BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, dwData, reinterpret_cast<LPARAM>(pfnCompare)));
  }

  // Columns.
  int InsertColumn(int nCol, const LVCOLUMNW* pColumn) {
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
  }
  int InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                   int nSubItem = -1);
  BOOL DeleteColumn(int nCol) {
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol)));
  }
  BOOL GetColumn(int nCol, LVCOLUMNW* pColumn) const {
    return static_cast<BOOL>(
        SendMessage(LVM_GETCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
  }
  // Fields whose bit is missing from the mask stay as they are, so a heading can be changed
  // without giving the width.
  BOOL SetColumn(int nCol, const LVCOLUMNW* pColumn) {
    return static_cast<BOOL>(
        SendMessage(LVM_SETCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
  }
  int GetColumnWidth(int nCol) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol)));
  }
  // The width is packed into the low word of lParam, so 16 bits of cx reach the control: 100 is
  // sent as 0x00000064.
  BOOL SetColumnWidth(int nCol, int cx) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELONG(cx, 0)));
  }
  CHeaderCtrl* GetHeaderCtrl() const;

  // Geometry and scrolling.
  BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
  BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
  // Needs pt filled in, in client coordinates. The control writes the flags and item back into the
  // structure and also answers the item, or -1 for none.
  int HitTest(LVHITTESTINFO* pHitTestInfo) const {
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  // Also fills iSubItem, which is how a click in report view is traced to its column.
  int SubItemHitTest(LVHITTESTINFO* pInfo) {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo)));
  }
  // With bPartialOK set, an item that is partly visible already counts as visible and causes no
  // scrolling.
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK));
  }
  // The amounts are relative to the current position; negative values move back towards the start.
  BOOL Scroll(CSize size) {
    return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
  BOOL GetViewRect(LPRECT lpRect) const {
    return static_cast<BOOL>(SendMessage(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(lpRect)));
  }
  BOOL GetOrigin(LPPOINT lpPoint) const {
    return static_cast<BOOL>(SendMessage(LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(lpPoint)));
  }
  CSize SetIconSpacing(int cx, int cy);
  CSize SetIconSpacing(CSize size) { return SetIconSpacing(size.cx, size.cy); }
  // Both ends are included, so one item is redrawn with nFirst equal to nLast. The items are
  // marked for painting, which follows with the next WM_PAINT.
  BOOL RedrawItems(int nFirst, int nLast) {
    return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast));
  }
  BOOL Update(int nItem) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(nItem))); }
  BOOL Arrange(UINT nCode) { return static_cast<BOOL>(SendMessage(LVM_ARRANGE, nCode)); }

  // Looks and helpers.
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageListType) const;
  // The zero in wParam means no mask, so the whole set of styles is replaced. To add one, combine
  // it with GetExtendedStyle; the old set is the answer.
  DWORD SetExtendedStyle(DWORD dwNewStyle) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // The structure's cbSize must be set before the call, for reading the mark as well.
  BOOL SetInsertMark(LPLVINSERTMARK lvim) {
    return static_cast<BOOL>(SendMessage(LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(lvim)));
  }
  BOOL GetInsertMark(LPLVINSERTMARK lvim) const {
    return static_cast<BOOL>(SendMessage(LVM_GETINSERTMARK, 0, reinterpret_cast<LPARAM>(lvim)));
  }
  CToolTipCtrl* GetToolTips() const;
  BOOL SetBkColor(COLORREF cr) {
    return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(cr)));
  }
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
  BOOL SetTextColor(COLORREF cr) {
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(cr)));
  }
  BOOL SetTextBkColor(COLORREF cr) {
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(cr)));
  }
  // Measures the text alone in the control's font; a column needs some extra width for its
  // margins.
  int GetStringWidth(LPCWSTR lpsz) const {
    return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(lpsz)));
  }
  // The edit of the label; null when the parent refused.
  CEdit* EditLabel(int nItem);
  // Null unless a label is being edited. The edit window lives only as long as the editing, so ask
  // again instead of keeping the pointer.
  CEdit* GetEditControl() const;

 private:
  // Indexed by the list type, from LVSIL_NORMAL to LVSIL_STATE. The pointers are borrowed and the
  // destructor does not delete them.
  CImageList* m_images[3] = {nullptr, nullptr, nullptr};
  // What GetHeaderCtrl, GetToolTips and the label editing answer for windows that no object of their class
  // holds: views of the handle, never attached to it.
  mutable CHeaderCtrl m_headerView;
  // Mutable because the const getters write the handle into it on the way out.
  mutable CToolTipCtrl m_tipView;
  // Shared by EditLabel and GetEditControl, so both answer the same object when no other holds the
  // edit window.
  mutable CEdit m_editView;
};
