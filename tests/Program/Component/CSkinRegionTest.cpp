// A window region cut from a skin picture by its magenta key colour.
#include <gtest/gtest.h>

#include <memory>

#include "Program/Component/CSkinRegion.h"
#include "platform/mfc/mfc.h"
#include "platform/user/testing.h"
#include "tests/outside/UILayoutMgr/SkinFixture.h"
#include "tests/support/sandbox.h"

namespace {

constexpr uint32_t kMagenta = 0xFF00FF;

class SkinRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = txtest::MakeDir("skin/1024x768");
    // A 120 x 80 window shape: magenta corners of 6 x 6 pixels, a 4-pixel bite out of the left edge
    // (rows 20 to 29), and a magenta spot inside the top strip that the edges enclose.
    skintest::WriteBmp(m_folder / "shape.bmp", 120, 80, [](int x, int y) {
      // A pixel is a corner only where both conditions meet, which gives four squares: columns 0
      // to 5 and 114 to 119 in rows 0 to 5 and 74 to 79.
      bool corner = (x < 6 || x >= 114) && (y < 6 || y >= 74);
      bool bite = x < 4 && y >= 20 && y < 30;
      // Columns 50 to 69 have dark pixels on both sides in their rows, so a scan inwards from
      // either edge stops before it reaches them.
      bool spot = x >= 50 && x < 70 && y < 6;
      return corner || bite || spot ? kMagenta : 0x303030u;
    });
    txtest::WriteFile(m_folder / "skin_Shape.xml",
                      "<Layout view=\"Shape\"><View state=\"0\" rect=\"0,0,120,80\" background=\"IDP_SHAPE\"/>"
                      "<Image tag=\"IDP_SHAPE\" file=\"shape.bmp\"/></Layout>");
    CRect rect(0, 0, 120, 80);
    m_layout = std::make_unique<CUILayoutMgr>(skintest::W(m_folder.string() + "/").c_str(),
                                              skintest::W(m_folder / "skin_Shape.xml").c_str(), nullptr, &rect);
  }
  std::filesystem::path m_folder;
  std::unique_ptr<CUILayoutMgr> m_layout;
};

TEST_F(SkinRegionTest, TheRegionHoldsEveryPixelThatIsNotMagenta) {
  CSkinRegion region;
  region.LoadFromTag(m_layout.get(), u"IDP_SHAPE");
  HRGN copy = region.CopyRegion();
  ASSERT_NE(copy, nullptr);
  // The points lie on both sides of the borders: (5,5) is cut while (6,5) and (5,6) are kept,
  // (3,20) is in the bite while (4,20) and (3,30) are just past it, and (120,40) is one column too
  // far right.
  const struct {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, false},   {5, 5, false},   {6, 5, true},   {5, 6, true},    {119, 0, false},
               {113, 0, true},  {0, 79, false},  {119, 79, false}, {60, 3, true},   {3, 20, false},
               {4, 20, true},   {3, 30, true},   {60, 6, true},   {60, 40, true},  {120, 40, false}};
  // Only key pixels outside each row's span are cut: the enclosed spot stays in the region.
  for (auto c : cases) EXPECT_EQ(PtInRegion(copy, c.x, c.y) != FALSE, c.inside) << c.x << "," << c.y;
  // The right and bottom of a box are exclusive: rows 6 to 73 reach column 119, so the box ends at
  // 120 although the corners are cut.
  RECT box{};
  GetRgnBox(copy, &box);
  EXPECT_EQ(box.right, 120);
  EXPECT_EQ(box.bottom, 80);

  // A window given the copy shows only its shape.
  CWnd window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, u"shaped", WS_POPUP | WS_VISIBLE, 50, 50, 120, 80, nullptr, nullptr));
  // The system owns a region once a window has taken it, so the window gets a copy of its own and
  // the test must not delete that one.
  window.SetWindowRgn(region.CopyRegion(), TRUE);
  tx::RunUntilIdle();
  tx::RenderedWindow shown = tx::RenderWindow(window.GetSafeHwnd());
  EXPECT_EQ(shown.At(2, 2) >> 24, 0u) << "a cut corner";
  EXPECT_EQ(shown.At(1, 25) >> 24, 0u) << "the bite out of the left edge";
  EXPECT_EQ(shown.At(60, 3) >> 24, 0xFFu) << "the enclosed spot";
  EXPECT_EQ(shown.At(60, 40) >> 24, 0xFFu);
  window.DestroyWindow();

  HRGN second = region.CopyRegion();
  EXPECT_NE(second, copy) << "each copy is a region of its own";
  EXPECT_TRUE(EqualRgn(second, copy));
  DeleteObject(copy);
  DeleteObject(second);
  EXPECT_TRUE(region.Delete());
  EXPECT_EQ(region.CopyRegion(), nullptr) << "no region: no shape";
}

TEST_F(SkinRegionTest, AnEmptyRegionCopiesEmptyAndAMissingPictureGivesNoShape) {
  // Overwrites SetUp's picture under the same name, so the same layout file serves; the second
  // layout manager is built only afterwards.
  skintest::WriteSolidBmp(m_folder / "shape.bmp", 40, 40, kMagenta);
  CRect rect(0, 0, 40, 40);
  CUILayoutMgr all(skintest::W(m_folder.string() + "/").c_str(), skintest::W(m_folder / "skin_Shape.xml").c_str(),
                   nullptr, &rect);
  CSkinRegion empty;
  empty.LoadFromTag(&all, u"IDP_SHAPE");
  HRGN copy = empty.CopyRegion();
  ASSERT_NE(copy, nullptr);
  // An all-magenta picture still gives a handle, to a region without pixels, which GetRgnBox
  // reports as NULLREGION; a null handle means there is no region at all.
  RECT box{1, 1, 1, 1};
  EXPECT_EQ(GetRgnBox(copy, &box), NULLREGION);
  DeleteObject(copy);
  empty.Delete();

  CSkinRegion missing;
  missing.LoadFromTag(m_layout.get(), u"IDP_NO_SUCH_TAG");
  EXPECT_EQ(missing.CopyRegion(), nullptr);
  missing.LoadFromTag(nullptr, u"IDP_SHAPE");
  EXPECT_EQ(missing.CopyRegion(), nullptr);
}

}  // namespace
