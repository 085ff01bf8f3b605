#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

const char* kFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

class GdiText : public ::testing::Test {
 protected:
  void SetUp() override {
    tx::gdi::PinFontFile(kFont);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bmp_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    SelectObject(dc_, bmp_);
    font_ = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    SelectObject(dc_, font_);
  }
  void TearDown() override {
    DeleteDC(dc_);
    DeleteObject(bmp_);
    DeleteObject(font_);
  }
  int InkColumns(int fromX, int toX) {
    int n = 0;
    for (int x = fromX; x < toX; ++x)
      for (int y = 0; y < 40; ++y)
        if (static_cast<uint32_t*>(bits_)[y * 200 + x] & 0xFFFFFF) {
          ++n;
          break;
        }
    return n;
  }
  HBITMAP bmp_ = nullptr;
  void* bits_ = nullptr;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(GdiText, MeasuresWithWholePixelAdvances) {
  SIZE wide{}, narrow{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"WWW", 3, &wide));
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"iii", 3, &narrow));
  EXPECT_GT(wide.cx, narrow.cx);
  EXPECT_EQ(wide.cy, narrow.cy);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(wide.cy, tm.tmHeight);
  EXPECT_EQ(tm.tmHeight, 18) << "16 px characters of Liberation Sans: 15 up, 3 down";
  RECT calc{0, 0, 1000, 0};
  EXPECT_EQ(DrawTextW(dc_, u"WWW", -1, &calc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(calc.right, wide.cx);
}

TEST_F(GdiText, DrawTextAlignsAndClips) {
  SetTextColor(dc_, RGB(255, 255, 255));
  SetBkMode(dc_, TRANSPARENT);
  RECT r{100, 0, 200, 40};
  DrawTextW(dc_, u"Hi", -1, &r, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
  EXPECT_EQ(InkColumns(0, 150), 0) << "right-aligned text stays at the right";
  EXPECT_GT(InkColumns(170, 200), 0);
  RECT tiny{0, 0, 10, 40};
  DrawTextW(dc_, u"WWWWWW", -1, &tiny, DT_SINGLELINE);
  EXPECT_EQ(InkColumns(10, 100), 0) << "clipped to the rectangle";
}

// At 10 pixels the cell's whole-pixel descent is shorter than the descender of a g, which is
// still drawn whole.
TEST_F(GdiText, ADescenderReachesBelowTheCell) {
  HFONT small = CreateFontW(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  SelectObject(dc_, small);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  SetTextColor(dc_, RGB(255, 255, 255));
  SetBkMode(dc_, TRANSPARENT);
  RECT r{0, 0, 200, 40};
  DrawTextW(dc_, u"g", -1, &r, DT_TOP | DT_SINGLELINE);
  int deepest = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 20; ++x)
      if (static_cast<uint32_t*>(bits_)[y * 200 + x] & 0xFFFFFF) deepest = y;
  EXPECT_GE(deepest, tm.tmHeight) << "the g's tail is cut at the cell";
  SelectObject(dc_, font_);
  DeleteObject(small);
}

TEST_F(GdiText, EndEllipsisFitsTheBox) {
  RECT calc{0, 0, 60, 0};
  DrawTextW(dc_, u"A long line of text", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(calc.right, 60);
  SetTextColor(dc_, RGB(255, 255, 255));
  SetBkMode(dc_, TRANSPARENT);
  RECT box{0, 0, 60, 40};
  DrawTextW(dc_, u"A long line of text", -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  EXPECT_EQ(InkColumns(61, 200), 0);
}

TEST_F(GdiText, WordBreakMakesLines) {
  RECT one{0, 0, 1000, 0}, wrapped{0, 0, 40, 0};
  int h1 = DrawTextW(dc_, u"one two three", -1, &one, DT_CALCRECT | DT_WORDBREAK);
  int h3 = DrawTextW(dc_, u"one two three", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h3, 3 * h1);
  EXPECT_LE(wrapped.right, 40);
}

TEST(GdiFontFaces, PrivateMemoryFontIsUsedByName) {
  // The pinned file is off here: "Liberation Sans" resolves through the private font first.
  std::string data;
  {
    FILE* f = std::fopen(kFont, "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
  }
  DWORD count = 0;
  HANDLE h = AddFontMemResourceEx(data.data(), static_cast<DWORD>(data.size()), nullptr, &count);
  ASSERT_NE(h, nullptr);
  data.assign(data.size(), '\0');  // the layer keeps its own copy
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Liberation Sans");
  SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 18);
  DeleteDC(dc);
  DeleteObject(font);
  RemoveFontMemResourceEx(h);
}

// A file name's byte that is no UTF-8 reaches the text as a lone surrogate: it shows as the
// replacement character, never as a glyph of its own code.
TEST_F(GdiText, ALoneSurrogateIsDrawnAsTheReplacementCharacter) {
  // A face that has the replacement character: one without it draws both as its missing glyph.
  const char* kReplacing = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::ifstream(kReplacing)) GTEST_SKIP() << kReplacing << " is not installed";
  tx::gdi::PinFontFile(kReplacing);
  HFONT replacing = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  SelectObject(dc_, replacing);
  SetTextColor(dc_, RGB(255, 255, 255));
  SetBkMode(dc_, TRANSPARENT);
  auto drawn = [this](const char16_t* text) {
    std::memset(bits_, 0, 200 * 40 * 4);
    RECT r{0, 0, 200, 40};
    DrawTextW(dc_, text, -1, &r, DT_SINGLELINE);
    SIZE size{};
    GetTextExtentPoint32W(dc_, text, lstrlenW(text), &size);
    std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits_), static_cast<uint32_t*>(bits_) + 200 * 40);
    return std::make_pair(size.cx, pixels);
  };
  const auto replaced = drawn(u"a\uFFFDb");
  EXPECT_EQ(drawn(u"a\xDC80" u"b"), replaced);
  EXPECT_EQ(drawn(u"a\xD800" u"b"), replaced);
  EXPECT_NE(drawn(u"a?b"), replaced) << "the comparison sees a different glyph";
  SelectObject(dc_, font_);
  DeleteObject(replacing);
  tx::gdi::PinFontFile(kFont);
}

}  // namespace
