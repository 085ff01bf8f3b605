/*
 * Keeps item names at positions in m_order and sorts the list control by looking each item's name
 * up there. The constructor reads the XML file into remembered positions, AppendName gives a name
 * its remembered position when the item arrives, and the destructor writes the order back if
 * m_bModified is set. Item data is a CThumbItem pointer whose path serves as the name. Inserts and
 * deletes go straight to the real view, so decorators below don't hear the Ex calls.
 */
#include "Program/Component/CListViewOrderDecorator.h"

#include "Program/Common/CXMLParser.h"
#include "Program/Common/DumpMsg.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/COrderFileReader.h"
#include "Program/Component/CThumbItem.h"
#include "platform/kernel/files.h"
#include "platform/shell/path.h"

static const char* const s_szTraceSource = "./Component/CListViewOrderDecorator";

namespace {

constexpr int kOrderPositions = 100;

// The list name becomes part of a file name: nothing in it may lead out of the work folder.
CString FileNameFor(LPCWSTR szListName) {
  CString strName(szListName);
  for (int i = 0; i < strName.GetLength(); ++i) {
    WCHAR ch = strName[i];
    // A list named "a/b:c" is kept in "CustomizeOrder_a_b_c.xml". Names that differ only in
    // replaced characters, such as "a/b" and "a_b", share one file.
    if (ch == u'/' || ch == u'\\' || ch == u':' || ch < 0x20) strName.SetAt(i, u'_');
  }
  CString strFile;
  strFile.Format(u"CustomizeOrder_%s.xml", strName.GetString());
  return strFile;
}

// Null item data gives an empty name, which IndexOfName, AppendName and PlaceName all turn away.
CString NameOf(DWORD_PTR dwData) {
  auto* pItem = reinterpret_cast<const CThumbItem*>(dwData);
  return pItem ? pItem->GetPath() : CString();
}

}  // namespace

CListViewOrderDecorator::CListViewOrderDecorator(std::unique_ptr<IListView>& pInner, LPCWSTR szListName)
    : CListViewDecorator(pInner), m_order(u"", kOrderPositions), m_bModified(FALSE) {
  // Without a list name m_strPath stays empty, which switches saving off; the order still works in
  // memory.
  if (!szListName || !*szListName) return;
  m_strPath = GetDefaultWorkFolder();
  AppendPath(m_strPath, FileNameFor(szListName));
  if (!PathFileExistsW(m_strPath)) return;
  if (IsFirstLaunch()) {
    DeleteFileW(m_strPath);
    return;
  }
  LoadOrder();
  m_bModified = FALSE;
}

CListViewOrderDecorator::~CListViewOrderDecorator() {
  if (!m_strPath.IsEmpty() && m_bModified) SaveOrder();
}

void CListViewOrderDecorator::LoadOrder() {
  CXMLParser parser;
  COrderFileReader reader(&m_order, m_strPath);
  // The body is empty because the reader fills m_order from within the steps.
  while (parser.VisitStep(&reader)) {
  }
}

// Written whole beside the old file and renamed over it, so that a failed write leaves the old
// order in place.
BOOL CListViewOrderDecorator::SaveOrder() {
  if (m_strPath.IsEmpty()) return FALSE;
  // An empty order is stored as the absence of the file.
  if (m_order.GetCount() == 0) {
    DeleteFileW(m_strPath);
    return TRUE;
  }
  CXMLParser parser;
  if (FAILED(parser.CreateDocument())) return FALSE;
  parser.NewDocument(u"RootTag");
  // A free position is written too, as an Elem with empty text, which the reader skips. Names at 0
  // and 2 thus come back at 0 and 2, with 1 still free.
  for (int i = 0; i < m_order.GetCount(); ++i) {
    IXMLDOMElementPtr pElem = parser.AppendElement(parser.GetRoot(), u"Elem");
    if (!pElem) return FALSE;
    CString strPosition;
    strPosition.Format(u"%u", static_cast<unsigned>(i));
    parser.SetAttribute(pElem, u"Order", strPosition);
    parser.SetNodeText(pElem, m_order.GetAt(i));
  }
  CString strTemp = m_strPath + u".tmp";
  HRESULT hr = parser.GetDocument().save(strTemp);
  if (FAILED(hr) || !MoveFileExW(strTemp, m_strPath, MOVEFILE_REPLACE_EXISTING)) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"Can't save the item order <%s>: %#08x\n", m_strPath.GetString(), hr);
    // m_bModified is left as it was, so a change that could not be written is tried again by the
    // destructor.
    DeleteFileW(strTemp);
    return FALSE;
  }
  // Needed after every save, since the renamed temporary file brings its own attributes along.
  SetFileAttributesW(m_strPath, FILE_ATTRIBUTE_HIDDEN);
  m_bModified = FALSE;
  return TRUE;
}

BOOL CListViewOrderDecorator::HasCapability(int nCode) {
  if (nCode == LISTVIEW_CAP_ORDER) return TRUE;
  return m_pInner->HasCapability(nCode);
}

// Names without a position compare as the largest unsigned number: they sort after all others.
int CListViewOrderDecorator::CompareByOrder(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  auto* pThis = reinterpret_cast<CListViewOrderDecorator*>(lParamSort);
  if (!lParam1 || !lParam2 || !pThis) return 0;
  CString strA = NameOf(static_cast<DWORD_PTR>(lParam1)), strB = NameOf(static_cast<DWORD_PTR>(lParam2));
  // IndexOfName answers -1 for an unplaced name, which becomes 4294967295 here: position 3 sorts
  // before it, and two unplaced names compare equal.
  auto nA = static_cast<UINT>(pThis->IndexOfName(&strA));
  auto nB = static_cast<UINT>(pThis->IndexOfName(&strB));
  if (nA == nB) return 0;
  return nA < nB ? -1 : 1;
}

void CListViewOrderDecorator::Sort() {
  IListView* pReal = ResolveInner();
  pReal->SetSortArrow(0, TRUE);
  // The comparison is static, so it gets this decorator through lParam to reach the order.
  pReal->SortItems(CompareByOrder, reinterpret_cast<LPARAM>(this));
}

// The name gets its position before the real view inserts the item, so a CompareByOrder run during
// the insert already finds it. A function item is fixed at position 0, an nIndex of -1 appends,
// and other values insert at that position. The result is the real view's index, not the order
// position.
int CListViewOrderDecorator::InsertItemEx(DWORD_PTR dwData, int nIndex, BOOL bRecordOrder, BOOL bSortAfter) {
  if (bRecordOrder) {
    CString strName = NameOf(dwData);
    auto* pItem = reinterpret_cast<const CThumbItem*>(dwData);
    if (pItem && pItem->IsFunctionItem())
      PlaceName(&strName, 0, FALSE, TRUE);
    else if (nIndex == -1)
      AppendName(&strName);
    else
      PlaceName(&strName, nIndex, TRUE, FALSE);
  }
  return ResolveInner()->InsertItem(dwData, nIndex, bSortAfter);
}

void CListViewOrderDecorator::DeleteItemEx(int nItem, BOOL bForgetOrder) {
  // nItem serves as order position and list index alike, so the two must agree when bForgetOrder
  // is set.
  if (bForgetOrder) m_order.RemoveAt(nItem);
  ResolveInner()->DeleteItem(nItem);
}

void CListViewOrderDecorator::DeleteAllItemsEx(BOOL bClearOrder) {
  // With the order kept, items inserted again through AppendName return to their old positions.
  if (bClearOrder) m_order.Clear();
  ResolveInner()->DeleteAllItems();
}

void CListViewOrderDecorator::MoveOrder(int nFrom, int nTo) {
  m_bModified = TRUE;
  m_order.Move(nFrom, nTo);
}

void CListViewOrderDecorator::ClearOrder() {
  m_bModified = TRUE;
  m_order.Clear();
}

void CListViewOrderDecorator::SetOrder(const CNameOrderList* pIn) {
  if (pIn) m_order.CopyPositions(*pIn);
}

void CListViewOrderDecorator::GetOrder(CNameOrderList* pOut) {
  if (pOut) pOut->CopyPositions(m_order);
}

// An empty name is the free-position marker, so it never names a position.
int CListViewOrderDecorator::IndexOfName(const CString* pName) {
  if (!pName || pName->IsEmpty()) return -1;
  return m_order.IndexOf(*pName);
}

// Tries the current position, then the remembered one, then the first free one. If the file put
// "a.jpg" at 5, the first call places it at 5; a second call just returns 5 and marks nothing as
// modified.
int CListViewOrderDecorator::AppendName(const CString* pName) {
  if (!pName || pName->IsEmpty()) return -1;
  int nPosition = m_order.IndexOf(*pName);
  if (nPosition >= 0) return nPosition;
  nPosition = m_order.TakeRemembered(*pName);
  if (nPosition < 0) nPosition = m_order.FirstFreePosition();
  m_order.Place(*pName, nPosition, FALSE, FALSE);
  m_bModified = TRUE;
  return nPosition;
}

BOOL CListViewOrderDecorator::PlaceName(const CString* pName, int nIndex, BOOL bInsert, BOOL bFixed) {
  if (!pName || pName->IsEmpty()) return FALSE;
  BOOL bPlaced = m_order.Place(*pName, nIndex, bInsert, bFixed);
  // A refused placement must not cause a write.
  if (bPlaced) m_bModified = TRUE;
  return bPlaced;
}

BOOL CListViewOrderDecorator::HasOrder() {
  return m_order.GetCount() != 0;
}

BOOL CListViewOrderDecorator::IsPositionMovable(int nPosition) {
  // Fixed positions are those placed with bFixed, as InsertItemEx does for function items.
  return !m_order.IsFixed(nPosition);
}
