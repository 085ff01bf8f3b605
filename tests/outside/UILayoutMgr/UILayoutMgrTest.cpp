// The layout library over small skins of the tests: views, tags, the parent chain, the changed
// report of painting, and layouts or pictures that are missing or broken.
#include "outside/UILayoutMgr/UILayoutMgr.h"

#include <gtest/gtest.h>

#include <climits>

#include "outside/UILayoutMgr/SkinLayout.h"

#include "tests/outside/UILayoutMgr/SkinFixture.h"

namespace fs = std::filesystem;
using skintest::W;

namespace {

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_skin = txtest::MakeDir("Skin");
    m_folder = m_skin / "1024x768";
    skintest::WriteSolidBmp(m_folder / "Win/small.bmp", 40, 30, 0x204060);
    skintest::WriteSolidBmp(m_folder / "Win/large.bmp", 60, 50, 0x806040);
    skintest::WriteSolidBmp(m_folder / "Win/face.bmp", 16, 8, 0x10A0F0);
    skintest::WriteSolidBmp(m_skin / "Common/splash.bmp", 12, 10, 0xFFFFFF);
  }
  fs::path Layout(const std::string& name, const std::string& body) {
    fs::path file = m_skin / name;
    txtest::WriteFile(file, "<?xml version=\"1.0\"?>\n" + body);
    return file;
  }
  std::unique_ptr<CUILayoutMgr> Make(const fs::path& file, CUILayoutMgr* parent = nullptr) {
    CRect rect(0, 0, 800, 545);
    return std::make_unique<CUILayoutMgr>(W(m_folder.string() + "/").c_str(), W(file).c_str(),
                                          parent ? parent->GetViewTag() : nullptr, &rect);
  }
  const std::string m_window =
      "<Layout view=\"Win\">"
      "<View state=\"0\" rect=\"0,0,40,30\" background=\"IDP_SMALL\"/>"
      "<View state=\"1\" rect=\"5,6,60,50\" background=\"IDP_LARGE\"/>"
      "<Image tag=\"IDP_SMALL\" file=\"Win/small.bmp\"/>"
      "<Image tag=\"IDP_LARGE\" file=\"Win\\large.bmp\"/>"
      "<Image tag=\"IDP_FACE\" file=\"Win/face.bmp\"/>"
      "<Image tag=\"IDP_GONE\" file=\"Win/gone.png\"/>"
      "<Rect tag=\"IDR_BUTTON\" rect=\"4,5,20,10\"/>"
      "</Layout>";
  fs::path m_skin, m_folder;
};

// Paints into a fresh 64 x 64 bitmap filled with white, and answers it.
HBITMAP PaintInto(CUILayoutMgr& layout, int state, int* changed, long* result) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 64, 64);
  HGDIOBJ old = SelectObject(dc, target);
  RECT all = {0, 0, 64, 64};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  CDC* cdc = CDC::FromHandle(dc);
  CRect rect(0, 0, 800, 545);
  *result = layout.SDPaintView(cdc, &rect, state, nullptr, changed, 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  return target;
}

TEST_F(LayoutTest, ViewsTagsAndBackgroundsOfEachState) {
  auto layout = Make(Layout("skin_Win.xml", m_window));
  CRect view;
  ASSERT_TRUE(layout->GetViewRect(view));
  EXPECT_EQ(view, CRect(0, 0, 40, 30));
  EXPECT_EQ(layout->GetRectTag(u"IDR_BUTTON"), CRect(4, 5, 24, 15));

  HBITMAP face = nullptr, again = nullptr;
  ASSERT_TRUE(layout->LoadImageTag(u"IDP_FACE", face));
  ASSERT_TRUE(layout->LoadImageTag(u"IDP_FACE", again));
  EXPECT_EQ(face, again) << "an image is loaded once and kept";
  EXPECT_EQ(skintest::PixelOf(face, 3, 3), 0x10A0F0u);

  HBITMAP background = nullptr;
  CRect rect(0, 0, 800, 545);
  EXPECT_EQ(layout->SDPaintView(nullptr, &rect, 1, &background, nullptr, 0), 0);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(skintest::PixelOf(background, 59, 49), 0x806040u);
  ASSERT_TRUE(layout->GetViewRect(view));
  EXPECT_EQ(view, CRect(5, 6, 65, 56)) << "the view of the state asked for last";

  int changed = 0;
  long result = -1;
  HBITMAP painted = PaintInto(*layout, 0, &changed, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(skintest::PixelOf(painted, 39, 29), 0x204060u);
  EXPECT_EQ(skintest::PixelOf(painted, 40, 30), 0xFFFFFFu) << "nothing painted outside the background";
  DeleteObject(painted);

  HBITMAP splash = layout->LoadImage(u"Common\\splash.bmp", 1);
  ASSERT_NE(splash, nullptr) << "pictures by path lie below the skin folder";
  EXPECT_EQ(skintest::PixelOf(splash, 11, 9), 0xFFFFFFu);
  DeleteObject(splash);
}

TEST_F(LayoutTest, PaintReportsAChangeOnlyAfterRefreshOrANewStateOrRectangle) {
  auto layout = Make(Layout("skin_Win.xml", m_window));
  CRect rect(0, 0, 800, 545), other(0, 0, 700, 500);
  HBITMAP background = nullptr;
  struct Step {
    const char* what;
    int state;
    CRect* rect;
    bool refreshFirst;
    bool withoutDC;
    int changed;
  } steps[] = {
      {"first paint", 0, &rect, false, false, 1},        {"same again", 0, &rect, false, false, 0},
      {"a background query", 1, &rect, false, true, -1}, {"after the query", 0, &rect, false, false, 0},
      {"after RefreshLayout", 0, &rect, true, false, 1}, {"other state", 1, &rect, false, false, 1},
      {"same state", 1, &rect, false, false, 0},         {"other rectangle", 1, &other, false, false, 1},
  };
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 64, 64);
  HGDIOBJ old = SelectObject(dc, target);
  for (const Step& s : steps) {
    if (s.refreshFirst) layout->RefreshLayout(s.rect, nullptr, nullptr, nullptr, nullptr, 1);
    if (s.withoutDC) {
      layout->SDPaintView(nullptr, s.rect, s.state, &background, nullptr, 0);
      continue;
    }
    int changed = -1;
    EXPECT_EQ(layout->SDPaintView(CDC::FromHandle(dc), s.rect, s.state, nullptr, &changed, 0), 0) << s.what;
    EXPECT_EQ(changed, s.changed) << s.what;
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

TEST_F(LayoutTest, TagsMissingHereComeFromTheParentLayout) {
  auto parent =
      Make(Layout("DefaultStyle.xml",
                  "<Layout view=\"Style\"><View state=\"0\" rect=\"0,0,1,1\"/>"
                  "<Image tag=\"IDP_FACE\" file=\"Win/large.bmp\"/>"
                  "<Image tag=\"IDP_SHARED\" file=\"Win/large.bmp\"/>"
                  "<Rect tag=\"IDR_SHARED\" rect=\"1,2,3,4\"/><Rect tag=\"IDR_BUTTON\" rect=\"9,9,9,9\"/>"
                  "</Layout>"));
  auto child = Make(Layout("skin_Win.xml", m_window), parent.get());
  EXPECT_EQ(child->GetRectTag(u"IDR_SHARED"), CRect(1, 2, 4, 6));
  EXPECT_EQ(child->GetRectTag(u"IDR_BUTTON"), CRect(4, 5, 24, 15)) << "the window's own tag wins";
  HBITMAP face = nullptr, shared = nullptr;
  ASSERT_TRUE(child->LoadImageTag(u"IDP_FACE", face));
  EXPECT_EQ(skintest::PixelOf(face, 0, 0), 0x10A0F0u);
  ASSERT_TRUE(child->LoadImageTag(u"IDP_SHARED", shared));
  EXPECT_EQ(skintest::PixelOf(shared, 0, 0), 0x806040u);
  EXPECT_TRUE(child->HasImageTag(u"IDP_SHARED")) << "looked up in the parent too";
}

TEST_F(LayoutTest, MissingTagsAnswerNothingAndAreTracedOnce) {
  auto layout = Make(Layout("skin_Win.xml", m_window));
  skintest::TraceCapture trace;
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
  EXPECT_FALSE(layout->LoadImageTag(u"IDP_NONE", bitmap));
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_TRUE(layout->GetRectTag(u"IDR_NONE").IsRectEmpty());
  EXPECT_TRUE(layout->GetRectTag(u"IDR_NONE").IsRectEmpty());
  EXPECT_FALSE(layout->HasImageTag(u"IDP_GONE")) << "a tag whose file is missing";
  EXPECT_FALSE(layout->HasImageTag(u"IDP_NONE"));
  EXPECT_FALSE(layout->LoadImageTag(u"IDP_GONE", bitmap)) << "a tag whose file is missing";
  EXPECT_FALSE(layout->LoadImageTag(u"IDP_GONE", bitmap));
  std::string text = trace.Text();
  EXPECT_NE(text.find("skin_Win.xml: no image tag IDP_NONE"), std::string::npos) << text;
  EXPECT_NE(text.find("IDP_GONE, Win/gone.png, cannot be loaded"), std::string::npos) << text;
  size_t first = text.find("no rectangle tag IDR_NONE");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("no rectangle tag IDR_NONE", first + 1), std::string::npos) << "traced once";
  EXPECT_EQ(text.find("cannot be loaded", text.find("cannot be loaded") + 1), std::string::npos);
}

TEST_F(LayoutTest, UnusableLayoutsAreTracedAndPaintAPlainFace) {
  struct Case {
    const char* what;
    const char* body;  // null: no file
    const char* trace;
  } cases[] = {
      {"missing file", nullptr, "skin_Bad.xml: cannot be used"},
      {"not XML", "<Layout view=\"x\"><View", "skin_Bad.xml: cannot be used"},
      {"other root", "<Skin/>", "the root element is not <Layout>"},
      {"no view", "<Layout view=\"x\"/>", "the layout has no <View>"},
  };
  for (const Case& c : cases) {
    fs::path file = m_skin / "skin_Bad.xml";
    fs::remove(file);
    if (c.body) Layout("skin_Bad.xml", c.body);
    skintest::TraceCapture trace;
    auto layout = Make(file);
    EXPECT_FALSE(layout->IsLoaded()) << c.what;
    EXPECT_NE(trace.Text().find(c.trace), std::string::npos) << c.what << ": " << trace.Text();
    int changed = 0;
    long result = 0;
    HBITMAP painted = PaintInto(*layout, 0, &changed, &result);
    EXPECT_LT(result, 0) << c.what;
    EXPECT_EQ(skintest::PixelOf(painted, 10, 10), 0x2E323Au) << c.what << ": the plain face";
    DeleteObject(painted);
  }
}

TEST_F(LayoutTest, EntriesThatAreNotUnderstoodAreLeftOutWithAWarning) {
  skintest::TraceCapture trace;
  auto layout = Make(Layout("skin_Win.xml",
                            "<Layout view=\"Win\"><View state=\"0\" rect=\"0,0,40,30\"/>"
                            "<Rect tag=\"IDR_A\" rect=\"1,2,3\"/><Rect tag=\"IDR_B\" rect=\"1,2,-3,4\"/>"
                            "<Rect tag=\"IDR_C\" rect=\"a,b,c,d\"/><Rect tag=\"IDR_D\" rect=\" 1, 2, 3, 4\"/>"
                            "<Image tag=\"IDP_X\"/><Control name=\"IDC_X\"/></Layout>"));
  EXPECT_TRUE(layout->IsLoaded());
  EXPECT_FALSE(layout->HasRectTag(u"IDR_A"));
  EXPECT_FALSE(layout->HasRectTag(u"IDR_B"));
  EXPECT_FALSE(layout->HasRectTag(u"IDR_C"));
  EXPECT_EQ(layout->GetRectTag(u"IDR_D"), CRect(1, 2, 4, 6));
  EXPECT_TRUE(layout->Layout().controls.empty());
  std::string text = trace.Text();
  EXPECT_NE(text.find("<Rect tag=\"IDR_A\"> without a rectangle"), std::string::npos) << text;
  EXPECT_NE(text.find("<Image> without tag or file"), std::string::npos) << text;
  EXPECT_NE(text.find("<Control> without name or type"), std::string::npos) << text;
}

// A rectangle is four numbers of int range whose right and bottom edges are of int range too.
TEST(SkinLayoutTest, RectanglesOutsideIntRangeAreRefused) {
  struct Case {
    const char16_t* text;
    bool parsed;
    CRect rect;
  } cases[] = {
      {u"1,2,3,4", true, CRect(1, 2, 4, 6)},
      {u"0,0,2147483647,2147483647", true, CRect(0, 0, INT_MAX, INT_MAX)},
      {u"-2147483648,-2147483648,0,0", true, CRect(INT_MIN, INT_MIN, INT_MIN, INT_MIN)},
      {u"2147483646,0,1,1", true, CRect(INT_MAX - 1, 0, INT_MAX, 1)},
      {u"2147483647,0,1,1", false, {}},
      {u"0,2147483647,1,1", false, {}},
      {u"1,1,2147483647,0", false, {}},
      {u"4294967297,0,1,1", false, {}},
      {u"0,0,4294967297,1", false, {}},
      {u"99999999999999999999,0,1,1", false, {}},
      {u"-2147483649,0,1,1", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tx::ToUtf8(c.text));
    CRect rect(7, 7, 7, 7);
    EXPECT_EQ(uilayout::ParseRect(c.text, &rect), c.parsed);
    EXPECT_EQ(rect, c.parsed ? c.rect : CRect(7, 7, 7, 7));
  }
}

}  // namespace
