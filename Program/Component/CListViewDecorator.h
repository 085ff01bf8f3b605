// A list view that adds behaviour to the view it owns. Every interface operation and every
// chain operation travels down by one rule per route: see the tables of IListView.h and below.
#pragma once

#include <memory>

#include "Program/Component/IListView.h"

// The chain operations that only decorators have, in slot order after the interface's:
// X(bottom, result, name, (parameters), (arguments)). A decorator that does not implement one
// hands it to the decorator below; the last decorator answers the bottom expression, which may
// call the real view (pReal).
// clang-format off
#define TX_LISTVIEW_CHAIN_SLOTS(X)                                                                       \
  X(pReal->InsertItem(dwData, nIndex, bSortAfter), int, InsertItemEx,                                    \
    (DWORD_PTR dwData, int nIndex, BOOL bRecordOrder, BOOL bSortAfter),                                  \
    (dwData, nIndex, bRecordOrder, bSortAfter))                                                          \
  X(pReal->DeleteItem(nItem), void, DeleteItemEx, (int nItem, BOOL bForgetOrder), (nItem, bForgetOrder)) \
  X(pReal->DeleteAllItems(), void, DeleteAllItemsEx, (BOOL bClearOrder), (bClearOrder))                  \
  X(0, int, Reserved72, (), ())                                                                          \
  X(void(), void, Reserved73, (), ())                                                                    \
  X(0, int, Reserved74, (int nValue), (nValue))                                                          \
  X(void(), void, Reserved75, (int nValue), (nValue))                                                    \
  X(void(), void, Reserved76, (int nValue), (nValue))                                                    \
  X(void(), void, Reserved77, (int nValue), (nValue))                                                    \
  X(0, int, Reserved78, (), ())                                                                          \
  X(0, int, Reserved79, (), ())                                                                          \
  X(pOut, void*, Reserved80, (void* pOut, int nValue), (pOut, nValue))                                   \
  X(0, int, Reserved81, (), ())                                                                          \
  X(void(), void, Reserved82, (), ())                                                                    \
  X(void(), void, Reserved83, (), ())                                                                    \
  X(void(), void, Reserved84,                                                                            \
    (int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, int n9, int n10, int n11),          \
    (n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11))                                                      \
  X(void(), void, MoveOrder, (int nFrom, int nTo), (nFrom, nTo))                                         \
  X(void(), void, ClearOrder, (), ())                                                                    \
  X(void(), void, SetOrder, (const CNameOrderList* pIn), (pIn))                                          \
  X(void(), void, GetOrder, (CNameOrderList* pOut), (pOut))                                             \
  X(-1, int, IndexOfName, (const CString* pName), (pName))                                               \
  X(-1, int, AppendName, (const CString* pName), (pName))                                                \
  X(FALSE, BOOL, PlaceName, (const CString* pName, int nIndex, BOOL bInsert, BOOL bFixed),               \
    (pName, nIndex, bInsert, bFixed))                                                                    \
  X(FALSE, BOOL, HasOrder, (), ())                                                                       \
  X(FALSE, BOOL, IsPositionMovable, (int nPosition), (nPosition))                                        \
  X(void(), void, OnListMouse, (UINT nFlags, const POINT* pPoint, UINT nMessage),                        \
    (nFlags, pPoint, nMessage))                                                                          \
  X(void(), void, UpdateScrollBar, (BOOL bKeepPosition), (bKeepPosition))                                \
  X(void(), void, SetScrollBarSkin,                                                                      \
    (BOOL bVertical, LPCWSTR szTrackImage, LPCWSTR szThumbImage, const RECT* pTrack, const RECT* pThumb, \
     const POINT* pOrigin),                                                                              \
    (bVertical, szTrackImage, szThumbImage, pTrack, pThumb, pOrigin))

// clang-format on

#define TX_LISTVIEW_ROUTE_INNERMOST(result, name, params, args) \
  result name params override {                                 \
    return ResolveInner()->name args;                           \
  }
// Goes one step down, to whatever lies directly below. With A over B over the real view, a call on
// A reaches B first, and B's override, if it has one, decides whether the call goes further.
// INNERMOST would skip B altogether.
#define TX_LISTVIEW_ROUTE_NEXT(result, name, params, args) \
  result name params override {                            \
    return m_pInner->name args;                            \
  }
// The real view hears the call once for each decorator on the way down.
#define TX_LISTVIEW_ROUTE_EVERY(result, name, params, args) \
  result name params override {                             \
    if (InnerDecorator()) m_pInner->name args;              \
    return ResolveInner()->name args;                       \
  }
// Expands to nothing: an operation on this route gets no forwarder from the table and has to be
// written by hand in the class, or it keeps what IListView gives it.
#define TX_LISTVIEW_ROUTE_OWN(result, name, params, args)

// Two families of calls pass through here. The interface operations follow the route named in
// their table, while the chain operations are new virtuals that go from decorator to decorator
// until the last one evaluates the bottom expression. A subclass overrides just the calls it
// changes and inherits the passing on of the rest.
class CListViewDecorator : public IListView {
 public:
  // Leaves pInner null, so the caller can then store this decorator in the same pointer. The view
  // handed in must not be null, because the forwarders call through it without a test.
  explicit CListViewDecorator(std::unique_ptr<IListView>& pInner);
  // Deletes the view below, and with it the rest of the chain. Delete only the outermost
  // decorator: one further up is not told and would delete this one a second time.
  ~CListViewDecorator() override;

  // The real view at the bottom of the chain.
  IListView* ResolveInner() const;
  // The view stays owned by this decorator; the caller must not delete it.
  IListView* GetInner() const { return m_pInner; }
  // Null on the outermost decorator; otherwise the one that wrapped this view, set by that one's
  // constructor.
  CListViewDecorator* GetOuter() const { return m_pOuter; }

  // Stops here instead of going down. A subclass that overrides it and wants the views below to
  // take part has to call m_pInner->UpdateLayout() itself.
  void UpdateLayout() override {}
  // This answer drives every walk down the chain: a decorator that said TRUE would end
  // ResolveInner early and be taken for the list control.
  BOOL IsRealView() override { return FALSE; }

// Pastes the route column onto the macro prefix, so a slot marked NEXT gets its forwarder from
// TX_LISTVIEW_ROUTE_NEXT. The body column is not used here.
#define TX_LISTVIEW_FORWARD(route, body, result, name, params, args) \
  TX_LISTVIEW_ROUTE_##route(result, name, params, args)
  // Each slot of the interface table becomes an override, so a slot added there needs no edit
  // here. Check the route before overriding one in a subclass: NEXT and EVERY reach an override in
  // a lower decorator, INNERMOST passes it by.
  TX_LISTVIEW_SLOTS(TX_LISTVIEW_FORWARD)
#undef TX_LISTVIEW_FORWARD

#define TX_LISTVIEW_CHAIN(bottom, result, name, params, args)                  \
  virtual result name params {                                                 \
    if (CListViewDecorator* pNext = InnerDecorator()) return pNext->name args; \
    [[maybe_unused]] IListView* pReal = ResolveInner();                        \
    return static_cast<result>(bottom);                                        \
  }
  TX_LISTVIEW_CHAIN_SLOTS(TX_LISTVIEW_CHAIN)
#undef TX_LISTVIEW_CHAIN

 protected:
  // The view below when it is a decorator, else null.
  CListViewDecorator* InnerDecorator() const;

  // Owned, and deleted by the destructor.
  IListView* m_pInner;
  // Not owned. During destruction from the top it is still set while a subclass destructor of this
  // decorator runs, although the decorator above has by then lost its own subclass part, so don't
  // call up through it there.
  CListViewDecorator* m_pOuter;
};
