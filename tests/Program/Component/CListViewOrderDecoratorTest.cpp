// The order decorator over a recording view: the name order's operations, the order file's round
// trip, the first launch, and files that are broken or hostile.
#include <gtest/gtest.h>

#include <filesystem>

#include "Program/Common/PathAux.h"
#include "Program/Component/CListViewOrderDecorator.h"
#include "platform/base/wstr.h"
#include "tests/Program/Common/Settings/RegTestUtil.h"
#include "tests/Program/Component/FakeListView.h"
#include "tests/support/sandbox.h"

namespace {

using txtest::CFakeRealView;
using txtest::CNamedItem;

namespace fs = std::filesystem;

// Runs the order decorator over a recording view and compares two things: the decorator's own name
// order, gaps included, and the items as the view holds them. Each named list keeps its order in
// CustomizeOrder_<name>.xml in the work folder, and a later decorator with the same name picks the
// positions up again. A test therefore ends one decorator's block before it reads the file or
// builds the next. A registry value tells whether the program has run before, and it must be
// written before the first decorator is built, or the order file is deleted.
fs::path WorkFile(const char* name) {
  return fs::path(tx::ToUtf8(GetDefaultWorkFolder().GetString())) / name;
}

class OrderDecoratorTest : public ::testing::Test {
 protected:
  // Unless a test says otherwise, the program has run before.
  void NotFirstLaunch() {
    // The value is four zero bytes stored as binary. FirstLaunchDeletesTheOrderFile is the test
    // that leaves this call out.
    DWORD zero = 0;
    txtest::PutValue(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media\\Webcam", u"IsFirstLaunchLumisk",
                     REG_BINARY, &zero, 4);
  }
  // The decorator takes over the fake view, and m_pReal follows the latest one made. Items() is
  // therefore good only while that decorator lives.
  std::unique_ptr<CListViewOrderDecorator> Make(LPCWSTR szName) {
    std::unique_ptr<IListView> p = std::make_unique<CFakeRealView>();
    m_pReal = static_cast<CFakeRealView*>(p.get());
    return std::make_unique<CListViewOrderDecorator>(p, szName);
  }
  void Add(CListViewOrderDecorator& order, CNamedItem& item, int nIndex = -1) {
    // The TRUE gives the name a place in the order. With FALSE, as used for the stranger below,
    // the item enters the view but gets no position.
    order.InsertItemEx(reinterpret_cast<DWORD_PTR>(&item), nIndex, TRUE, FALSE);
  }
  // Copies the order out by position. A free position comes back as an empty string, so the index
  // in the result is the position itself.
  static std::vector<std::u16string> Positions(CListViewOrderDecorator& order) {
    CNameOrderList out(u"", 100);
    order.GetOrder(&out);
    std::vector<std::u16string> names;
    for (int i = 0; i < out.GetCount(); ++i) names.emplace_back(out.GetAt(i).GetString());
    return names;
  }
  std::vector<std::u16string> Items() const {
    std::vector<std::u16string> names;
    for (CThumbItem* p : m_pReal->items) {
      names.emplace_back(p->GetPath().GetString());
    }
    return names;
  }
  CFakeRealView* m_pReal = nullptr;
};

TEST_F(OrderDecoratorTest, PlacingAndMovingNames) {
  NotFirstLaunch();
  struct Case {
    std::vector<const char16_t*> start;
    const char16_t* name;
    int index;
    // TRUE opens a place and shifts the others: A moved to 2 in A, B, C leaves B, C and then A.
    // FALSE puts the name at exactly that position and moves whatever stood there.
    BOOL insert;
    // An empty string marks a gap: D put at 3 after a lone A leaves 1 and 2 free.
    std::vector<std::u16string> want;
  };
  const Case cases[] = {
      {{u"A", u"B", u"C"}, u"B", 0, TRUE, {u"B", u"A", u"C"}},
      {{u"A", u"B", u"C"}, u"A", 2, TRUE, {u"B", u"C", u"A"}},
      {{u"A", u"B", u"C"}, u"A", 2, FALSE, {u"C", u"B", u"A"}},  // a swap
      {{u"A", u"B", u"C"}, u"D", 1, TRUE, {u"A", u"D", u"B", u"C"}},
      {{u"A", u"B", u"C"}, u"D", 1, FALSE, {u"A", u"D", u"C", u"B"}},  // the name there moves to the end
      {{u"A"}, u"D", 3, FALSE, {u"A", u"", u"", u"D"}},
  };
  for (const Case& c : cases) {
    // Each row gets its own decorator, so positions from the row before cannot leak in.
    auto fresh = Make(nullptr);
    for (const char16_t* n : c.start) {
      CString s(n);
      fresh->AppendName(&s);
    }
    CString name(c.name);
    EXPECT_TRUE(fresh->PlaceName(&name, c.index, c.insert, FALSE)) << tx::ToUtf8(c.name);
    EXPECT_EQ(Positions(*fresh), c.want) << tx::ToUtf8(c.name) << " at " << c.index;
  }

  auto order = Make(nullptr);
  CNamedItem a(u"A"), b(u"B"), c(u"C"), pinned(u"P", TRUE);
  for (CNamedItem* p : {&a, &b, &c}) Add(*order, *p);
  EXPECT_EQ(Positions(*order), (std::vector<std::u16string>{u"A", u"B", u"C"}));
  EXPECT_EQ(m_pReal->items.size(), 3u);

  // A separate string with the same text finds the entry, as names are matched by content. B
  // already stands at 1, so nothing changes and the call returns FALSE.
  CString sameB(u"B");
  EXPECT_FALSE(order->PlaceName(&sameB, 1, TRUE, FALSE)) << "already there";
  order->MoveOrder(0, 2);
  EXPECT_EQ(Positions(*order), (std::vector<std::u16string>{u"B", u"C", u"A"}));

  // A pinned item takes position 0 and keeps it fixed; names with no place sort last.
  Add(*order, pinned);
  EXPECT_EQ(Positions(*order).front(), u"P");
  EXPECT_FALSE(order->IsPositionMovable(0));
  EXPECT_TRUE(order->IsPositionMovable(1));
  CNamedItem stranger(u"S");
  // Goes in at view index 0 without a position, so the sort has to carry it from the front to the
  // end.
  order->InsertItemEx(reinterpret_cast<DWORD_PTR>(&stranger), 0, FALSE, FALSE);
  order->Sort();
  // The order was B, C, A before P took position 0. The displaced B went to the end, giving P, C,
  // A, B, and S follows because it has no place.
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"P", u"C", u"A", u"B", u"S"}));
  EXPECT_TRUE(order->HasOrder());
  EXPECT_TRUE(order->HasCapability(LISTVIEW_CAP_ORDER));
  EXPECT_FALSE(order->HasCapability(LISTVIEW_CAP_ANIMATION));
}

TEST_F(OrderDecoratorTest, OrderFileRoundTripAndWhatIsWritten) {
  NotFirstLaunch();
  // The second name holds all five characters that XML reserves, so it survives the trip only if
  // writing escapes them and reading turns them back.
  CNamedItem a(u"Alpha"), b(u"B<&>\"'"), f(u"F");
  {
    auto order = Make(u"Emotion");
    EXPECT_EQ(order->GetPath(), GetDefaultWorkFolder() + u"/CustomizeOrder_Emotion.xml");
    Add(*order, a);
    Add(*order, b);
  }
  fs::path file = WorkFile("CustomizeOrder_Emotion.xml");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file.string() + ".tmp")) << "written beside it and renamed over it";
  std::string text = txtest::ReadFile(file);
  EXPECT_NE(text.find("<?xml version='1.0' encoding='UTF-8'?>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Elem Order=\"0\">Alpha</Elem>"), std::string::npos) << text;
  // Only the attribute is checked for the second name, which leaves the form of its escaped text
  // open.
  EXPECT_NE(text.find("Order=\"1\""), std::string::npos) << text;

  {
    auto order = Make(u"Emotion");
    EXPECT_FALSE(order->HasOrder()) << "the file only says where names stood";
    // B goes in first but returns to its stored position 1. F is not in the file and takes the
    // first free position, which is 0 although the file gives that to Alpha, as Alpha has not been
    // added.
    Add(*order, b);
    Add(*order, f);
    EXPECT_EQ(Positions(*order), (std::vector<std::u16string>{u"F", u"B<&>\"'"}))
        << "B back at 1, F in the free 0";
  }
  {
    // Changes from deletions alone write nothing; a cleared order deletes the file.
    auto order = Make(u"Emotion");
    Add(*order, a);
    // Saves at once, so the time read next belongs to a finished write and any later write would
    // change it.
    order->SaveOrder();
    auto before = fs::last_write_time(file);
    auto second = Make(u"Emotion");
    // The item is inserted without a place and then deleted, so this decorator has only a deletion
    // to its name when it is destroyed.
    second->InsertItemEx(reinterpret_cast<DWORD_PTR>(&a), -1, FALSE, FALSE);
    second->DeleteItemEx(0, TRUE);
    second.reset();
    EXPECT_EQ(fs::last_write_time(file), before);
    // The file is checked after the block, so the decorator's end must not write the cleared order
    // back either.
    order->ClearOrder();
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(OrderDecoratorTest, RememberedPositionsLeaveGapsFree) {
  NotFirstLaunch();
  txtest::WriteFile(WorkFile("CustomizeOrder_Gaps.xml"),
                    "<?xml version='1.0' encoding='UTF-8'?><RootTag><Elem Order=\"3\">F</Elem></RootTag>");
  auto order = Make(u"Gaps");
  CString f(u"F"), g(u"G");
  // F is the first name added, yet it goes to its stored position 3, and 0 to 2 stay free in front
  // of it.
  EXPECT_EQ(order->AppendName(&f), 3);
  EXPECT_EQ(Positions(*order), (std::vector<std::u16string>{u"", u"", u"", u"F"}));
  // G has no stored position and fills the gap at 0; it is not appended at 4.
  EXPECT_EQ(order->AppendName(&g), 0) << "the first free position";
}

TEST_F(OrderDecoratorTest, APositionReadsAsTheRunTimeReadsANumber) {
  NotFirstLaunch();
  struct Case {
    const char* szOrder;  // null: no Order attribute
    int nPosition;
  };
  // Leading space and a plus sign are accepted, and reading stops at the first character that is
  // not a digit, so "5.9" gives 5 and "3abc" gives 3. Text without a leading number, empty text
  // and a missing attribute all give 0.
  const Case cases[] = {{"7", 7},    {" 7", 7},  {"+8", 8}, {"5.9", 5},
                        {"3abc", 3}, {"abc", 0}, {"", 0},   {nullptr, 0}};
  for (const Case& c : cases) {
    const std::string attribute = c.szOrder ? std::string(" Order=\"") + c.szOrder + "\"" : "";
    txtest::WriteFile(
        WorkFile("CustomizeOrder_Texts.xml"),
        "<?xml version='1.0' encoding='UTF-8'?><RootTag><Elem" + attribute + ">F</Elem></RootTag>");
    auto order = Make(u"Texts");
    CString other(u"Other"), f(u"F");
    // Takes the first free position, 0. An unknown F would then get 1, so a result of 0 for F
    // shows that the file's entry was used.
    order->AppendName(&other);
    EXPECT_EQ(order->AppendName(&f), c.nPosition) << (c.szOrder ? c.szOrder : "no Order");
  }
}

TEST_F(OrderDecoratorTest, FirstLaunchDeletesTheOrderFile) {
  fs::path file = WorkFile("CustomizeOrder_Emotion.xml");
  txtest::WriteFile(file,
                    "<?xml version='1.0' encoding='UTF-8'?><RootTag><Elem Order=\"0\">A</Elem></RootTag>");
  // Building the decorator is enough to delete the file; no item has to be added.
  auto order = Make(u"Emotion");
  EXPECT_FALSE(fs::exists(file));
  CString a(u"Z");
  EXPECT_EQ(order->AppendName(&a), 0);
}

TEST_F(OrderDecoratorTest, HostileFilesLeaveASoundOrderAndTheNextSaveIsClean) {
  NotFirstLaunch();
  std::string deep;
  // Opens 3000 nested elements that are never closed, which tests depth and a missing end at once.
  for (int i = 0; i < 3000; ++i) deep += "<Elem Order=\"1\">";
  std::string huge = "<RootTag>";
  // None of the 20000 names is ever added to the view, so they may not turn into positions of the
  // live order.
  for (int i = 0; i < 20000; ++i)
    huge += "<Elem Order=\"" + std::to_string(i) + "\">n" + std::to_string(i) + "</Elem>";
  huge += "</RootTag>";
  // The numbers out of range cover one beyond 32-bit signed values, a negative one, and one far
  // past the length of the list.
  const std::pair<const char*, std::string> files[] = {
      {"malformed", "<RootTag><Elem Order=\"0\">A</Elem"},
      {"not xml", "\x89PNG\r\n\x1a\n garbage"},
      {"deep", "<RootTag>" + deep},
      {"duplicates",
       "<RootTag><Elem Order=\"1\">B</Elem><Elem Order=\"2\">B</Elem><Elem Order=\"0\">A</Elem></RootTag>"},
      {"empty names",
       "<RootTag><Elem Order=\"0\"></Elem><Elem Order=\"1\"/><Elem Order=\"2\">B</Elem></RootTag>"},
      {"out of range",
       "<RootTag><Elem Order=\"4000000000\">A</Elem><Elem Order=\"-1\">B</Elem><Elem "
       "Order=\"99999\">C</Elem></RootTag>"},
      {"non-numeric",
       "<RootTag><Elem Order=\"x1\">A</Elem><Elem>B</Elem><Elem Order=\" \">C</Elem></RootTag>"},
      {"other root", "<Other><Elem Order=\"0\">A</Elem></Other>"},
      {"huge", huge},
  };
  for (const auto& [label, content] : files) {
    fs::path file = WorkFile("CustomizeOrder_Hostile.xml");
    txtest::WriteFile(file, content);
    {
      auto order = Make(u"Hostile");
      CNamedItem a(u"A"), b(u"B"), c(u"C"), d(u"D");
      // Items go in backwards, so a result that looks right cannot come from the order of
      // insertion.
      for (CNamedItem* p : {&d, &c, &b, &a}) Add(*order, *p);
      order->Sort();
      std::vector<std::u16string> names = Items();
      // Where each name lands depends on the file, so the names are sorted here and only their
      // presence, once each, is compared.
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B", u"C", u"D"})) << label;
      std::vector<std::u16string> placed = Positions(*order);
      EXPECT_LE(placed.size(), 10u) << label << ": no runaway positions";
      if (std::string(label) == "duplicates") {
        CString strB(u"B");
        // B is listed at 1 and again at 2, and the first entry wins.
        EXPECT_EQ(order->IndexOfName(&strB), 1) << label;
        EXPECT_EQ(Items().front(), u"A") << label;
      }
    }
    // What the decorator wrote reads back as the same names at the same places.
    std::string written = txtest::ReadFile(file);
    // rfind with start 0 matches only at the very beginning, so this asks that the bad content was
    // replaced by a file with a proper XML head.
    EXPECT_EQ(written.rfind("<?xml", 0), 0u) << label << ": " << written;
    auto again = Make(u"Hostile");
    CNamedItem a(u"A"), b(u"B"), c(u"C"), d(u"D");
    for (CNamedItem* p : {&a, &b, &c, &d}) Add(*again, *p);
    std::vector<std::u16string> names = Positions(*again);
    std::vector<std::u16string> compact;
    // Gaps are legal after such a file and are dropped before the comparison. A name that was lost
    // or doubled would still show.
    for (const auto& n : names)
      if (!n.empty()) compact.push_back(n);
    std::sort(compact.begin(), compact.end());
    EXPECT_EQ(compact, (std::vector<std::u16string>{u"A", u"B", u"C", u"D"})) << label;
  }
}

TEST_F(OrderDecoratorTest, ListNamesStayInsideTheWorkFolder) {
  NotFirstLaunch();
  // The names cover climbing out, an absolute path, a backslash, a bare parent folder and a drive
  // prefix.
  for (LPCWSTR szName : {u"../../escape", u"/etc/passwd", u"a\\b", u"..", u"C:x"}) {
    {
      auto order = Make(szName);
      CString folder = GetDefaultWorkFolder() + u"/";
      // An assertion, because the next check cuts the path at the folder's length and means
      // nothing unless the path starts with it. What remains may hold no further slash.
      ASSERT_EQ(order->GetPath().Left(folder.GetLength()), folder) << tx::ToUtf8(szName);
      EXPECT_EQ(order->GetPath().Mid(folder.GetLength()).Find(u'/'), -1) << tx::ToUtf8(szName);
      CNamedItem a(u"A");
      // Gives the decorator something to save, so that a file exists to be counted below.
      Add(*order, a);
    }
  }
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(WorkFile("")))
    n += entry.path().filename().string().rfind("CustomizeOrder_", 0) == 0;
  // Five names give five files, so no two were reduced to the same file name and none was written
  // elsewhere. The count holds only if the work folder starts without order files.
  EXPECT_EQ(n, 5u);
}

}  // namespace
