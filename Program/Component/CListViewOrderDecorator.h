// The list-view decorator that keeps a user-defined order of the items, by name, and remembers
// it between runs in "CustomizeOrder_<list>.xml" in the work folder.
#pragma once

#include <memory>

#include "Program/Common/CNameOrderList.h"
#include "Program/Component/CListViewDecorator.h"

class CListViewOrderDecorator : public CListViewDecorator {
 public:
  CListViewOrderDecorator(std::unique_ptr<IListView>& pInner, LPCWSTR szListName);
  ~CListViewOrderDecorator() override;

  void Sort() override;
  BOOL HasCapability(int nCode) override;
  int InsertItemEx(DWORD_PTR dwData, int nIndex, BOOL bRecordOrder, BOOL bSortAfter) override;
  void DeleteItemEx(int nItem, BOOL bForgetOrder) override;
  void DeleteAllItemsEx(BOOL bClearOrder) override;
  void MoveOrder(int nFrom, int nTo) override;
  void ClearOrder() override;
  void SetOrder(const CNameOrderList* pIn) override;
  void GetOrder(CNameOrderList* pOut) override;
  int IndexOfName(const CString* pName) override;
  int AppendName(const CString* pName) override;
  BOOL PlaceName(const CString* pName, int nIndex, BOOL bInsert, BOOL bFixed) override;
  BOOL HasOrder() override;
  BOOL IsPositionMovable(int nPosition) override;

  const CString& GetPath() const { return m_strPath; }
  BOOL IsModified() const { return m_bModified; }
  // Writes the order now (the destructor does when it changed).
  BOOL SaveOrder();

 protected:
  static int CompareByOrder(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
  void LoadOrder();

  CNameOrderList m_order;
  CString m_strPath;
  BOOL m_bModified;
};
