// The file lists: the marks of each kind, the two-click play selection, folders first in time
// order, and the mouse passed to the owner.
#include "Program/CDragEffectListCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Program/CFileItem.h"
#include "tests/Program/ThumbLists/ThumbListFixture.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr COLORREF kThumbnail = RGB(0x30, 0x90, 0x30);
constexpr COLORREF kVideoMark = RGB(0xF0, 0x10, 0xF0);
constexpr COLORREF kPlayMark = RGB(0xF0, 0xF0, 0x10);
constexpr COLORREF kHotOverlay = RGB(0x10, 0xF0, 0xF0);
constexpr COLORREF kNormalOverlay = RGB(0x60, 0x10, 0x90);

FILETIME FileTimeOf(int64_t seconds) {
  // 100 ns units since 1601.
  uint64_t ticks = (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::u16string SandboxFolder() {
  return tx::FromUtf8(txtest::SandboxDir().string());
}

// Makes the file of a name in the sandbox: an empty one, a folder, or a PNG of the thumbnails'
// colour; answers the name.
LPCWSTR MakeFile(LPCWSTR szName, DWORD dwAttributes) {
  fs::path path = txtest::SandboxDir() / tx::ToUtf8(szName);
  if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    fs::create_directories(path);
  } else if (path.extension() == ".png") {
    HBITMAP hPicture = txtest::SolidDib(kThumbnail, 80, 60);
    SaveBitmapAsPng(hPicture, tx::FromUtf8(path.string()).c_str());
    DeleteObject(hPicture);
  } else {
    std::ofstream(path).put('x');
  }
  return szName;
}

// A file item of the sandbox whose thumbnail is a plain picture, without the player.
class CPaintedFileItem : public CFileItem {
 public:
  CPaintedFileItem(LPCWSTR szName, int64_t nTime = 1000, DWORD dwAttributes = 0)
      : CFileItem(MakeFile(szName, dwAttributes), FileTimeOf(nTime), SandboxFolder().c_str(), dwAttributes),
        m_hPicture(txtest::SolidDib(kThumbnail, 80, 60)) {}
  ~CPaintedFileItem() override { DeleteObject(m_hPicture); }
  HBITMAP GetThumbnail() const override { return m_hPicture; }

 private:
  HBITMAP m_hPicture;
};

class CSortableList : public CDragEffectListCtrl {
 public:
  using CDragEffectListCtrl::CDragEffectListCtrl;
  void SortDescending() {
    CLibListCtrl::SetSortArrow(0, FALSE);
    SortItems(CompareFileItems, reinterpret_cast<LPARAM>(this));
  }
};

class DragListTest : public txtest::ThumbListTest {
 protected:
  void SetUp() override {
    ThumbListTest::SetUp();
    ThumbListResources& r = GetThumbListResources();
    r.hVideoFileIcon = txtest::SolidDib(kVideoMark, 12, 10);
    r.hPlayThumb = txtest::SolidDib(kPlayMark, 14, 14);
  }
  void TearDown() override {
    m_list.reset();
    m_items.clear();
    ThumbListTest::TearDown();
  }
  void Make(BOOL bPlaySelection, int nFade = LISTFADE_NONE) {
    m_list = std::make_unique<CSortableList>(m_owner.get(), 0, bPlaySelection, nFade);
    ASSERT_TRUE(m_list->Create(WS_CHILD | WS_VISIBLE | LVS_ICON, m_parent.get(), 304, FALSE));
    Place(m_list.get());
  }
  CPaintedFileItem* Add(LPCWSTR szName, int64_t nTime = 1000, DWORD dwAttributes = 0) {
    m_items.push_back(std::make_unique<CPaintedFileItem>(szName, nTime, dwAttributes));
    m_list->InsertItem(reinterpret_cast<DWORD_PTR>(m_items.back().get()), -1, FALSE);
    return m_items.back().get();
  }
  // What the screen shows at a point of an item's image.
  uint32_t ShownAt(int nItem, int dx, int dy) {
    POINT p = ImagePoint(m_list.get(), nItem, dx, dy);
    return ListShown(p.x, p.y);
  }
  void Click(int nItem) {
    POINT p = ImagePoint(m_list.get(), nItem, 40, 30);
    ListMouse(WM_LBUTTONDOWN, p.x, p.y);
    ListMouse(WM_LBUTTONUP, p.x, p.y);
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> out;
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
      DWORD_PTR data = 0;
      m_list->GetItemData(i, &data);
      out.emplace_back(reinterpret_cast<CFileItem*>(data)->GetFileName().GetString());
    }
    return out;
  }
  std::unique_ptr<CSortableList> m_list;
  std::vector<std::unique_ptr<CPaintedFileItem>> m_items;
};

// The lower right corner of an 80 x 60 image inset by the margin of 2; the play mark at the top
// left.
constexpr int kLowerRightX = 80 - 2 - 4, kLowerRightY = 60 - 2 - 4;

TEST_F(DragListTest, EachKindCarriesItsMarks) {
  Make(TRUE);
  Add(u"clip.wmv");
  Add(u"photo.jpg");
  Add(u"slides.ppt");
  Add(u"slides2.ppt");
  HBITMAP hHot = txtest::SolidDib(kHotOverlay, 10, 10), hNormal = txtest::SolidDib(kNormalOverlay, 10, 10);
  EXPECT_EQ(ShownAt(2, kLowerRightX, kLowerRightY), txtest::Rgb(kThumbnail)) << "no overlay set";
  m_list->SetOverlays(hHot, hNormal);
  m_list->SetHotItem(3);
  EXPECT_EQ(static_cast<IListView*>(m_list.get())->GetTrackedItem(), 3);
  m_list->Invalidate(TRUE);
  struct Case {
    const char* what;
    int item;
    COLORREF lowerRight;
  };
  const Case cases[] = {{"video", 0, kVideoMark},
                        {"photo", 1, kThumbnail},
                        {"presentation", 2, kNormalOverlay},
                        {"hot presentation", 3, kHotOverlay}};
  for (const Case& c : cases) {
    EXPECT_EQ(ShownAt(c.item, 40, 30), txtest::Rgb(kThumbnail)) << c.what;
    EXPECT_EQ(ShownAt(c.item, kLowerRightX, kLowerRightY), txtest::Rgb(c.lowerRight)) << c.what;
    EXPECT_EQ(ShownAt(c.item, 3, 3), txtest::Rgb(kThumbnail)) << c.what << ": no play mark unclicked";
  }
  DeleteObject(hHot);
  DeleteObject(hNormal);
}

TEST_F(DragListTest, SecondClickPlaysAndRemovesTheMark) {
  Make(TRUE);
  Add(u"clip.wmv");
  Add(u"photo.png");
  Add(u"folder", 1000, FILE_ATTRIBUTE_DIRECTORY);
  Click(0);
  EXPECT_EQ(m_list->GetPlaySelectedItem(), 0);
  EXPECT_EQ(ShownAt(0, 3, 3), txtest::Rgb(kPlayMark)) << "one click shows the play mark";
  EXPECT_TRUE(m_owner->played.empty());
  Click(0);
  EXPECT_EQ(m_owner->played, std::vector<WPARAM>{0}) << "the second click plays";
  EXPECT_EQ(m_list->GetPlaySelectedItem(), -1);
  EXPECT_EQ(ShownAt(0, 3, 3), txtest::Rgb(kThumbnail)) << "and the mark is gone";

  Click(0);
  Click(1);
  EXPECT_EQ(m_list->GetPlaySelectedItem(), 1) << "another item takes the selection";
  EXPECT_EQ(ShownAt(0, 3, 3), txtest::Rgb(kThumbnail));
  EXPECT_EQ(ShownAt(1, 3, 3), txtest::Rgb(kPlayMark));
  EXPECT_TRUE(m_owner->played.size() == 1) << "without playing";

  ListMouse(WM_LBUTTONDOWN, kListWidth - 5, kListHeight - 5);
  ListMouse(WM_LBUTTONUP, kListWidth - 5, kListHeight - 5);
  EXPECT_EQ(m_list->GetPlaySelectedItem(), -1) << "a press on empty space clears the selection";
  EXPECT_EQ(ShownAt(1, 3, 3), txtest::Rgb(kThumbnail));
  Click(1);
  EXPECT_EQ(m_owner->played.size(), 1u) << "so the next click selects again";

  Click(2);
  EXPECT_EQ(ShownAt(2, 3, 3), txtest::Rgb(kThumbnail)) << "a folder shows no play mark";
}

TEST_F(DragListTest, WithoutPlaySelectionClicksPlayNothing) {
  Make(FALSE);
  Add(u"clip.wmv");
  Click(0);
  Click(0);
  EXPECT_TRUE(m_owner->played.empty());
  EXPECT_EQ(ShownAt(0, 3, 3), txtest::Rgb(kThumbnail));
  ASSERT_EQ(m_owner->mouse.size(), 4u) << "the mouse still goes to the owner";
  EXPECT_EQ(m_owner->mouse[0].nMessage, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(m_owner->mouse[1].nMessage, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(m_owner->mouse[0].wParam, 304u);
}

TEST_F(DragListTest, FoldersFirstThenByTimeThenByName) {
  Make(FALSE);
  Add(u"new.wmv", 3000);
  Add(u"Folder B", 2000, FILE_ATTRIBUTE_DIRECTORY);
  Add(u"old.jpg", 1000);
  Add(u"b.jpg", 2000);
  Add(u"folder a", 2000, FILE_ATTRIBUTE_DIRECTORY);
  Add(u"A.jpg", 2000);
  m_list->Sort();
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"folder a", u"Folder B", u"old.jpg", u"A.jpg", u"b.jpg",
                                                  u"new.wmv"}))
      << "folders first though the oldest file is older";
  m_list->SortDescending();
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Folder B", u"folder a", u"new.wmv", u"b.jpg", u"A.jpg",
                                                  u"old.jpg"}));
}

TEST_F(DragListTest, EdgesFadeWhereTheListScrollsOn) {
  ExpectEdgeFades(
      [&](int nFade) -> std::unique_ptr<CListViewBase> {
        m_list.reset();
        m_items.clear();
        Make(FALSE, nFade);
        for (int i = 0; i < 12; ++i) Add(u"clip.wmv");
        return std::move(m_list);
      },
      LISTFADE_VERTICAL);
}

}  // namespace
