// A real view without a window that records every operation it hears, by name, and answers each
// with its type's zero; items are a vector of item pointers.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "Program/Component/CThumbItem.h"
#include "Program/Component/IListView.h"

namespace txtest {

template <typename T>
T ZeroOf() {
  if constexpr (!std::is_void_v<T>) return T{};
}

class CFakeListView : public IListView {
 public:
  explicit CFakeListView(std::vector<std::string>* pLog = nullptr) : m_pLog(pLog) {}
  ~CFakeListView() override {
    if (m_pLog) m_pLog->push_back("real view");
  }
  int Heard(const std::string& name) const {
    int n = 0;
    for (const std::string& s : heard) n += s == name;
    return n;
  }

#define TX_FAKE_SLOT(route, body, result, name, params, args) \
  result name params override {                               \
    heard.push_back(#name);                                   \
    return ZeroOf<result>();                                  \
  }
  TX_LISTVIEW_SLOTS(TX_FAKE_SLOT)
#undef TX_FAKE_SLOT

  std::vector<std::string> heard;

 private:
  std::vector<std::string>* m_pLog;
};

// Its IsRealView answers TRUE, unheard, as the chain asks it while walking.
class CFakeRealView : public CFakeListView {
 public:
  using CFakeListView::CFakeListView;
  BOOL IsRealView() override { return TRUE; }
  // Items as the real view keeps them, so that sorting and inserting can be seen.
  int InsertItem(DWORD_PTR dwData, int nIndex, BOOL bSortAfter) override {
    heard.push_back("InsertItem");
    int at = nIndex < 0 || nIndex > static_cast<int>(items.size()) ? static_cast<int>(items.size()) : nIndex;
    items.insert(items.begin() + at, reinterpret_cast<CThumbItem*>(dwData));
    return at;
  }
  void DeleteItem(int nItem) override {
    heard.push_back("DeleteItem");
    if (nItem >= 0 && nItem < static_cast<int>(items.size())) items.erase(items.begin() + nItem);
  }
  void DeleteAllItems() override {
    heard.push_back("DeleteAllItems");
    items.clear();
  }
  int GetItemCount() override {
    heard.push_back("GetItemCount");
    return static_cast<int>(items.size());
  }
  BOOL SortItems(PFNLVCOMPARE pfnCompare, LPARAM lParam) override;
  std::vector<CThumbItem*> items;
};

// A stable insertion sort by the comparison, as the list view sorts.
inline BOOL CFakeRealView::SortItems(PFNLVCOMPARE pfnCompare, LPARAM lParam) {
  heard.push_back("SortItems");
  for (size_t i = 1; i < items.size(); ++i)
    for (size_t j = i; j > 0 && pfnCompare(reinterpret_cast<LPARAM>(items[j]),
                                           reinterpret_cast<LPARAM>(items[j - 1]), lParam) < 0;
         --j)
      std::swap(items[j], items[j - 1]);
  return TRUE;
}

class CNamedItem : public CThumbItem {
 public:
  explicit CNamedItem(LPCWSTR szName, BOOL bPinned = FALSE) : m_strName(szName), m_bPinned(bPinned) {}
  int GetKind() const override { return m_bPinned ? 1 : 2; }
  HBITMAP GetThumbnail() const override { return nullptr; }
  BOOL IsFunctionItem() const override { return m_bPinned; }
  CString GetPath() const override { return m_strName; }

 private:
  CString m_strName;
  BOOL m_bPinned;
};

}  // namespace txtest
