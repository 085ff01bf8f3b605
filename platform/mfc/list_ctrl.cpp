/*
 * Wraps the list view and header controls by packing arguments into the structures their messages
 * expect and sending them to the window. Items, texts and columns live in the control; the object
 * itself keeps the image list pointers and three stand-by wrappers for the header, tooltip and
 * label edit windows. Selection is walked with a POSITION that encodes an item index, so no
 * iterator has to be freed.
 */
#include "platform/mfc/list_ctrl.h"

#include <string>

BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    // TRUE in the result tells the sender that the item was drawn, and the returned TRUE ends the
    // handling. Other messages go on to the base class.
    if (pResult) *pResult = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem) {
  return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem, int nImage) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
  // The mask decides which fields count, so the shorter overloads can pass zeros for the rest. The
  // const_cast is needed because the structure serves reading as well as writing.
  LVITEMW item{nMask, nItem, 0, nState, nStateMask, const_cast<LPWSTR>(lpszItem), 0, nImage, lParam, 0};
  return InsertItem(&item);
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPWSTR lpszText, int nLen) const {
  LVITEMW item{LVIF_TEXT, nItem, nSubItem, 0, 0, lpszText, nLen, 0, 0, 0};
  return static_cast<int>(
      SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // Grows the buffer until the text fits, as the control cuts what does not.
  for (size_t size = 256;; size *= 4) {
    std::u16string buffer(size, u'\0');
    int n = GetItemText(nItem, nSubItem, buffer.data(), static_cast<int>(size));
    if (n < static_cast<int>(size) - 1 || size >= (size_t{1} << 20)) {
      // A negative count is treated as empty text instead of becoming a huge size.
      buffer.resize(static_cast<size_t>(std::max(0, n)));
      return CString(buffer.c_str());
    }
  }
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR lpszText) {
  LVITEMW item{LVIF_TEXT, nItem, nSubItem, 0, 0, const_cast<LPWSTR>(lpszText), 0, 0, 0, 0};
  return static_cast<BOOL>(
      SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEMW item{LVIF_PARAM, nItem, 0, 0, 0, nullptr, 0, 0, 0, 0};
  // Zero is also the answer when the item cannot be read, so it does not prove that the item
  // exists.
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  LVITEMW item{LVIF_PARAM, nItem, 0, 0, 0, nullptr, 0, 0, static_cast<LPARAM>(dwData), 0};
  return SetItem(&item);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  // Bits outside nMask keep their value: to clear a state, name it in nMask and leave it out of
  // nState.
  LVITEMW item{LVIF_STATE, nItem, 0, nState, nMask, nullptr, 0, 0, 0, 0};
  return SetItemState(nItem, &item);
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int first = GetNextItem(-1, LVNI_SELECTED);
  // The index is stored plus one, so that item 0 becomes 1 and stays distinct from the null that
  // means no selection.
  return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(first) + 1);
}

// Answers the item pos stands for and moves pos to the next. With items 2 and 5 selected, pos
// starts at 3; the first call answers 2 and sets 6, the second answers 5 and sets null. Stop at
// null: a further call would answer -1 and start over.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  int item = static_cast<int>(reinterpret_cast<intptr_t>(pos)) - 1;
  int next = GetNextItem(item, LVNI_SELECTED);
  pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(next) + 1);
  return item;
}

int CListCtrl::InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMNW column{
      LVCF_TEXT | LVCF_FMT, nFormat, nWidth, const_cast<LPWSTR>(lpszColumnHeading), 0, nSubItem, 0, 0};
  // The value -1 stands for "not given"; leaving out the mask bit makes the control ignore the
  // field.
  if (nWidth != -1) column.mask |= LVCF_WIDTH;
  if (nSubItem != -1) column.mask |= LVCF_SUBITEM;
  return InsertColumn(nCol, &column);
}

namespace {

// The object that holds the window when it is of class T, else the view, pointed at the window.
template <class T>
T* ObjectOf(HWND hwnd, T& view) {
  if (!hwnd) return nullptr;
  // An object already attached to the window wins, so a caller gets its own derived class back.
  if (T* held = dynamic_cast<T*>(CWnd::FromHandlePermanent(hwnd))) return held;
  // The view is reused, so a pointer from an earlier call follows whatever window the latest call
  // found.
  view.m_hWnd = hwnd;
  return &view;
}

}  // namespace

CListCtrl::~CListCtrl() {
  // The views never own their windows.
  m_headerView.m_hWnd = nullptr;
  // This body runs before the members are destroyed, so their destructors find no handle to act
  // on.
  m_tipView.m_hWnd = nullptr;
  m_editView.m_hWnd = nullptr;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  return ObjectOf(reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)), m_headerView);
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  if (!lpRect) return FALSE;
  // LVM_GETITEMRECT reads the wanted part of the item from left before it overwrites the
  // rectangle.
  lpRect->left = static_cast<LONG>(nCode);
  return static_cast<BOOL>(
      SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const {
  // The message takes the area in left and the column in top. The caller's rectangle is written
  // only on success.
  RECT r{nArea, iSubItem, 0, 0};
  BOOL ok = static_cast<BOOL>(
      SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&r)));
  if (ok) ref = r;
  return ok;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  LVHITTESTINFO info{pt, 0, -1, 0};
  int item = HitTest(&info);
  if (pFlags) *pFlags = info.flags;
  return item;
}

CSize CListCtrl::SetIconSpacing(int cx, int cy) {
  auto old = static_cast<DWORD>(SendMessage(LVM_SETICONSPACING, 0, MAKELONG(cx, cy)));
  // The old spacing comes back packed: 0x0050004B means 75 across and 80 down.
  return CSize(LOWORD(old), HIWORD(old));
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  if (nImageListType < LVSIL_NORMAL || nImageListType > LVSIL_STATE) return nullptr;
  SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
              reinterpret_cast<LPARAM>(pImageList ? pImageList->GetSafeHandle() : nullptr));
  // The previous object is answered from this array, as the message deals in handles. The caller
  // keeps ownership and must keep the list alive while it is set.
  CImageList* old = m_images[nImageListType];
  m_images[nImageListType] = pImageList;
  return old;
}

CImageList* CListCtrl::GetImageList(int nImageListType) const {
  return nImageListType >= LVSIL_NORMAL && nImageListType <= LVSIL_STATE ? m_images[nImageListType] : nullptr;
}

CToolTipCtrl* CListCtrl::GetToolTips() const {
  return ObjectOf(reinterpret_cast<HWND>(SendMessage(LVM_GETTOOLTIPS)), m_tipView);
}

CEdit* CListCtrl::EditLabel(int nItem) {
  return ObjectOf(reinterpret_cast<HWND>(SendMessage(LVM_EDITLABELW, static_cast<WPARAM>(nItem))),
                  m_editView);
}

CEdit* CListCtrl::GetEditControl() const {
  return ObjectOf(reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL)), m_editView);
}
