#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "tests/support/sandbox.h"

namespace {

const char* kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

TEST(GdiFonts, CreateFontIndirectKeepsTheLogfont) {
  LOGFONTW lf{};
  lf.lfHeight = -13;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, u"Arial", LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  ASSERT_NE(font, nullptr);
  LOGFONTW back{};
  EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(back.lfHeight, -13);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  EXPECT_EQ(std::u16string(back.lfFaceName), u"Arial");
  EXPECT_EQ(GetObjectType(font), OBJ_FONT);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_FALSE(DeleteObject(font)) << "a deleted handle is gone";
  EXPECT_EQ(GetObjectW(font, sizeof back, &back), 0);
}

TEST(GdiFonts, CreateFontCutsALongFaceName) {
  std::u16string face(40, u'x');
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(std::u16string(back.lfFaceName).size(), static_cast<size_t>(LF_FACESIZE - 1));
  DeleteObject(font);
}

TEST(GdiFonts, MemoryFontsAreAddedAndRemoved) {
  std::string data = txtest::ReadFile(kLiberation);
  ASSERT_FALSE(data.empty());
  DWORD count = 99;
  HANDLE fonts = AddFontMemResourceEx(data.data(), static_cast<DWORD>(data.size()), nullptr, &count);
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(RemoveFontMemResourceEx(fonts));
  EXPECT_FALSE(RemoveFontMemResourceEx(fonts)) << "already removed";
}

TEST(GdiFonts, MemoryFontRefusesDataThatIsNoFont) {
  std::string junk(1000, 'j');
  DWORD count = 99;
  EXPECT_EQ(AddFontMemResourceEx(junk.data(), static_cast<DWORD>(junk.size()), nullptr, &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(AddFontMemResourceEx(nullptr, 0, nullptr, &count), nullptr);
}

}  // namespace
