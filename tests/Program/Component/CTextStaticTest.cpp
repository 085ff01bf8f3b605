// The text label over a copy of its parent's skin: background, layer and text colour in its
// off-screen picture.
#include <gtest/gtest.h>

#include "Program/Component/CTextStatic.h"
#include "Program/Helper/ImageHelper.h"
#include "tests/Program/Component/ControlHostFixture.h"

namespace {

using TextStaticTest = txtest::ControlHostTest;

// How many pixels of a label's render lie near a colour (text is drawn with smoothed edges).
int CountColour(HWND hwnd, uint32_t rgb) {
  tx::RunUntilIdle();
  tx::RenderedWindow r = tx::RenderWindow(hwnd);
  int n = 0;
  for (uint32_t p : r.pixels) {
    bool near = true;
    for (int shift = 0; shift < 24; shift += 8) {
      int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF);
      near = near && d > -0x30 && d < 0x30;
    }
    n += near;
  }
  return n;
}

TEST_F(TextStaticTest, DrawsItsTextOverThePartOfTheParentSkinUnderIt) {
  // The parent's skin: left half green, right half dark red.
  HBITMAP skin = CreateSolidBitmap(RGB(0x10, 0x90, 0x30), kWidth, kHeight);
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, skin);
    RECT right{160, 0, kWidth, kHeight};
    HBRUSH red = CreateSolidBrush(RGB(0x70, 0x10, 0x10));
    FillRect(dc, &right, red);
    DeleteObject(red);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  CTextStatic label;
  ASSERT_TRUE(label.Create(m_host.get(), 1455));
  label.SetBackgroundBitmap(CRect(0, 0, 100, 24), nullptr, FALSE);
  EXPECT_TRUE(label.SetParentBackground(CRect(120, 50, 220, 74), skin));
  label.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  label.SetText(u"00:01:23");
  EXPECT_EQ(Shown(121, 51), 0x109030u) << "the skin under the label's left part";
  EXPECT_EQ(Shown(218, 72), 0x701010u) << "the skin under its right part";
  EXPECT_GT(CountColour(label.GetSafeHwnd(), 0xFFFFFF), 10) << "the text";

  label.SetTextColor(static_cast<COLORREF>(-1));
  EXPECT_EQ(CountColour(label.GetSafeHwnd(), 0xFFFFFF), 0);
  EXPECT_GT(CountColour(label.GetSafeHwnd(), 0x000000), 10) << "-1 is the button text colour";
  EXPECT_FALSE(label.SetParentBackground(CRect(10, 10, 110, 34), nullptr));
  DeleteObject(skin);
}

TEST_F(TextStaticTest, ALayerWithoutBackgroundShowsUnderTheText) {
  CTextStatic label;
  ASSERT_TRUE(label.Create(m_host.get(), 1455));
  HBITMAP layer = CreateSolidBitmap(RGB(0xE0, 0xC0, 0x20), 60, 20);
  label.SetBackgroundBitmap(CRect(0, 0, 60, 20), layer, FALSE);
  label.SetText(u"REC");
  EXPECT_EQ(Shown(1, 1), 0xE0C020u);
  EXPECT_EQ(Shown(59, 19), 0xE0C020u);
  EXPECT_EQ(Shown(61, 19), 0x2080C0u) << "the label has the layer's rectangle, at the parent's origin";
  EXPECT_GT(CountColour(label.GetSafeHwnd(), 0x000000), 5);
  DeleteObject(layer);

  // Without a window every call only stores its values.
  CTextStatic unmade;
  unmade.SetText(u"x");
  unmade.SetTextColor(RGB(1, 2, 3));
  unmade.SetBackgroundBitmap(CRect(0, 0, 10, 10), nullptr, TRUE);
  EXPECT_FALSE(unmade.SetParentBackground(CRect(0, 0, 10, 10), nullptr));
}

}  // namespace
