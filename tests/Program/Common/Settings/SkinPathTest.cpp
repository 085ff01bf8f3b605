#include "Program/Common/SkinPath.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gdi/gdi.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const WCHAR* s) {
  return tx::ToUtf8(s);
}

TEST(SkinPathTest, SkinBesideTheProgramOrTwoLevelsAbove) {
  fs::path top = txtest::MakeDir("install");
  fs::path program = top / "build/bin";
  fs::create_directories(program);
  setenv("TX_PROGRAM_DIR", program.c_str(), 1);
  WCHAR out[MAX_PATH] = u"untouched";
  EXPECT_EQ(GetSkinFolder(out), E_FAIL);
  EXPECT_EQ(U8(out), "untouched");
  EXPECT_EQ(GetResourceHeaderPath(out), E_FAIL);

  fs::create_directories(top / "Skin/1024x768");
  txtest::WriteFile(top / "Program/Resource.h", "#define IDC_TEST 1000\n");
  // The caches keep the path tried last: the folder two levels up, which now exists.
  ASSERT_EQ(GetSkinFolder(out), S_OK);
  EXPECT_EQ(U8(out), (top / "Skin").string() + "/");
  ASSERT_EQ(GetSkinLayoutFolder(out), S_OK);
  EXPECT_EQ(U8(out), (top / "Skin/1024x768").string() + "/");
  ASSERT_EQ(GetResourceHeaderPath(out), S_OK);
  EXPECT_EQ(U8(out), (top / "Program/Resource.h").string());

  fs::remove_all(top / "Skin");
  EXPECT_EQ(GetSkinFolder(out), E_FAIL);
  EXPECT_EQ(GetSkinLayoutFolder(out), E_FAIL);
}

TEST(SkinPathTest, SkinBesideTheProgramComesFirst) {
  fs::path program = txtest::MakeDir("bin");
  fs::create_directories(program / "Skin");
  txtest::WriteFile(program / "Resource.h", "");
  setenv("TX_PROGRAM_DIR", program.c_str(), 1);
  WCHAR out[MAX_PATH];
  ASSERT_EQ(GetSkinFolder(out), S_OK);
  EXPECT_EQ(U8(out), (program / "Skin").string() + "/");
  EXPECT_EQ(GetSkinLayoutFolder(out), E_FAIL);  // no 1024x768 folder; the text is appended all the same
  EXPECT_EQ(U8(out), (program / "Skin/1024x768").string() + "/");
  ASSERT_EQ(GetResourceHeaderPath(out), S_OK);
  EXPECT_EQ(U8(out), (program / "Resource.h").string());
}

TEST(SkinPathTest, PremultipliesOnlyThirtyTwoBitSections) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = -1;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  DWORD* px = static_cast<DWORD*>(bits);
  px[0] = 0x80FF8040u;
  px[1] = 0xFF102030u;
  PremultiplyBitmapAlpha(dib);
  EXPECT_EQ(px[0], 0x80804020u);  // 255*128/255 = 128, 128*128/255 = 64, 64*128/255 = 32
  EXPECT_EQ(px[1], 0xFF102030u);
  PremultiplyBitmapAlpha(nullptr);
  DeleteObject(dib);
}

}  // namespace
