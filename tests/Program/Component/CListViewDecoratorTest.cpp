// The decorator chain against a recording view: which level answers each slot, the chain
// operations' bottoms, ownership and the links between levels.
#include <gtest/gtest.h>

#include <map>

#include "Program/Component/CListViewDecorator.h"
#include "tests/Program/Component/FakeListView.h"

namespace {

using txtest::CFakeRealView;

// Calls the list view operations on a decorator chain and counts what arrives at a recording view
// at the bottom. The slot macro is expanded into a table of names and callers, and zero arguments
// let one loop drive signatures of all shapes. Each level takes over the unique_ptr of the level
// below, so the fixture keeps raw pointers taken before the hand-over. Calls are noted in the
// heard lists, while m_log gathers names as levels are destroyed.
template <typename R, typename... A>
R CallWithZeros(IListView* pView, R (IListView::*pSlot)(A...)) {
  // A call through a pointer to a virtual member still dispatches on the object, so the outermost
  // override answers first.
  return (pView->*pSlot)(A{}...);
}

struct Slot {
  const char* name;
  void (*call)(IListView*);
};
// Only the name is used from each entry. A lambda without captures converts to the plain function
// pointer that Slot holds.
#define TX_SLOT_ENTRY(route, body, result, name, params, args) \
  {#name, [](IListView* v) { CallWithZeros(v, &IListView::name); }},
const Slot kSlots[] = {TX_LISTVIEW_SLOTS(TX_SLOT_ENTRY)};
#undef TX_SLOT_ENTRY

// A decorator that notes the slots it is asked for before passing them on.
class CNotingDecorator : public CListViewDecorator {
 public:
  CNotingDecorator(std::unique_ptr<IListView>& pInner, std::vector<std::string>* pLog, const char* szName)
      : CListViewDecorator(pInner), m_pLog(pLog), m_szName(szName) {}
  // Runs before the base class lets go of the inner view, so this level's name is logged ahead of
  // those below it.
  ~CNotingDecorator() override { m_pLog->push_back(m_szName); }
  void Sort() override {
    heard.push_back("Sort");
    CListViewDecorator::Sort();
  }
  int GetItemCount() override {
    heard.push_back("GetItemCount");
    return CListViewDecorator::GetItemCount();
  }
  // Answers by itself and does not pass the call on. The 7 differs from the -1 given at the bottom
  // of a chain, so a test can tell which level replied.
  int IndexOfName(const CString* pName) override {
    heard.push_back("IndexOfName");
    return 7;
  }
  std::vector<std::string> heard;

 private:
  std::vector<std::string>* m_pLog;
  const char* m_szName;
};

class DecoratorChainTest : public ::testing::Test {
 protected:
  // real view <- inner decorator <- outer decorator
  void SetUp() override {
    std::unique_ptr<IListView> p = std::make_unique<CFakeRealView>(&m_log);
    m_pReal = static_cast<CFakeRealView*>(p.get());
    auto inner = std::make_unique<CNotingDecorator>(p, &m_log, "inner");
    m_pInner = inner.get();
    // The constructor takes a reference to unique_ptr<IListView>, so the derived pointer must
    // first move into a variable of exactly that type.
    std::unique_ptr<IListView> pInner = std::move(inner);
    m_pOuter = std::make_unique<CListViewDecorator>(pInner);
  }
  // Declared before m_pOuter so that it is destroyed after it: the levels still write their names
  // here as the chain goes down.
  std::vector<std::string> m_log;
  CFakeRealView* m_pReal = nullptr;
  CNotingDecorator* m_pInner = nullptr;
  std::unique_ptr<CListViewDecorator> m_pOuter;
};

#define TX_CHAIN_NAME(bottom, result, name, params, args) #name,
const char* const kChainSlots[] = {TX_LISTVIEW_CHAIN_SLOTS(TX_CHAIN_NAME)};
#undef TX_CHAIN_NAME

TEST_F(DecoratorChainTest, EverySlotReachesTheRealViewByItsRoute) {
  // The table has no entry for the destructor, hence the + 1: 68 operations make 69 slots.
  EXPECT_EQ(std::size(kSlots) + 1, 69u) << "the destructor and 68 operations";
  EXPECT_EQ(std::size(kChainSlots), 28u);
  // With the count, the two ends pin the list, so a slot added, dropped or moved to either end is
  // noticed.
  EXPECT_STREQ(kChainSlots[0], "InsertItemEx");
  EXPECT_STREQ(kChainSlots[27], "SetScrollBarSkin");
  // How often the real view hears a slot called on the outer decorator of a two-level chain.
  const std::map<std::string, int> special = {
      {"UpdateLayout", 0},  // the decorator's own, with no effect
      {"IsRealView", 0},    // answered FALSE by the decorator
      {"ShowWindow", 2},    // once for each decorator
  };
  for (const Slot& slot : kSlots) {
    m_pReal->heard.clear();
    m_pInner->heard.clear();
    slot.call(m_pOuter.get());
    auto it = special.find(slot.name);
    int want = it == special.end() ? 1 : it->second;
    EXPECT_EQ(m_pReal->Heard(slot.name), want) << slot.name;
    // The first check counts calls under the slot's own name, and this one counts all calls, so a
    // slot routed to the wrong operation fails even if the right one was called too.
    EXPECT_EQ(static_cast<int>(m_pReal->heard.size()), want) << slot.name << " reached nothing else";
  }
  // Next-inner slots pass each level; innermost slots skip the levels between.
  m_pInner->heard.clear();
  m_pOuter->Sort();
  m_pOuter->GetItemCount();
  EXPECT_EQ(m_pInner->heard, (std::vector<std::string>{"Sort"}));
  EXPECT_FALSE(m_pOuter->IsRealView());
  EXPECT_TRUE(m_pReal->IsRealView());
  // Both levels resolve to the view at the bottom, however many decorators lie between, unlike
  // GetInner, which gives the next level.
  EXPECT_EQ(m_pOuter->ResolveInner(), m_pReal);
  EXPECT_EQ(m_pInner->ResolveInner(), m_pReal);
}

TEST_F(DecoratorChainTest, ChainOperationsDescendToTheirImplementerOrTheirBottom) {
  txtest::CNamedItem item(u"A");
  m_pOuter->InsertItemEx(reinterpret_cast<DWORD_PTR>(&item), -1, TRUE, FALSE);
  ASSERT_EQ(m_pReal->items.size(), 1u) << "the bottom inserts through InsertItem";
  m_pOuter->DeleteItemEx(0, TRUE);
  EXPECT_TRUE(m_pReal->items.empty());
  m_pOuter->DeleteAllItemsEx(TRUE);
  EXPECT_EQ(m_pReal->Heard("DeleteAllItems"), 1);

  CString name(u"A");
  EXPECT_EQ(m_pOuter->IndexOfName(&name), 7) << "the decorator below implements it";
  EXPECT_EQ(m_pInner->heard.back(), "IndexOfName");
  // From here on no level implements the operation, so the answers are the fixed bottoms: FALSE,
  // -1, 0, or the output pointer that was passed in.
  EXPECT_FALSE(m_pOuter->HasOrder());
  EXPECT_FALSE(m_pOuter->IsPositionMovable(0));
  EXPECT_EQ(m_pOuter->AppendName(&name), -1);
  EXPECT_FALSE(m_pOuter->PlaceName(&name, 0, TRUE, FALSE));
  EXPECT_EQ(m_pOuter->Reserved72(), 0);
  int out = 0;
  EXPECT_EQ(m_pOuter->Reserved80(&out, 3), &out) << "the given output comes back";
  m_pOuter->OnListMouse(0, nullptr, WM_MOUSEMOVE);
  m_pOuter->UpdateScrollBar(TRUE);
  m_pOuter->MoveOrder(0, 1);
  // The three are the insert, the delete and the delete of all items made at the start of this
  // test; everything after them stayed inside the chain.
  EXPECT_EQ(m_pReal->heard.size(), 3u) << "only the three bottoms reached the real view";

  // A chain of one decorator reaches the bottom directly.
  std::unique_ptr<IListView> p = std::make_unique<CFakeRealView>();
  auto* pReal = static_cast<CFakeRealView*>(p.get());
  CListViewDecorator single(p);
  EXPECT_EQ(single.IndexOfName(&name), -1);
  single.InsertItemEx(reinterpret_cast<DWORD_PTR>(&item), -1, TRUE, FALSE);
  EXPECT_EQ(pReal->items.size(), 1u);
}

TEST_F(DecoratorChainTest, LinksAndDeletionFromTheOutermostDown) {
  EXPECT_EQ(m_pInner->GetOuter(), m_pOuter.get());
  EXPECT_EQ(m_pOuter->GetOuter(), nullptr);
  EXPECT_EQ(m_pOuter->GetInner(), m_pInner);
  // Destroying the outer level alone takes the whole chain with it. The outer one is a plain
  // decorator that logs nothing, so the log holds two names.
  m_pOuter.reset();
  EXPECT_EQ(m_log, (std::vector<std::string>{"inner", "real view"}));
}

}  // namespace
