/*
 * Checks the images and rectangles of the Misc skin layout. Lookups fail until InitMiscSkinLayout
 * has read skin_Misc.xml below TX_PROGRAM_DIR, so the test first asks in vain, then writes a small
 * skin of its own, and then asks again.
 */
#include "Mirror/Helper/MiscSkin.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "Mirror/Definition/MirrorProfile.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

TEST(MiscSkin, ImagesAndRectanglesOfTheMiscLayout) {
  SetProgramProfile(GetMirrorProfile());
  StartupGdiplus();
  CRect rect;
  HBITMAP hBitmap = nullptr;
  EXPECT_FALSE(GetMiscSkinRect(u"IDR_ANY", rect)) << "no manager yet";
  EXPECT_FALSE(LoadMiscSkinImage(u"any.png", hBitmap, 0));

  fs::path program = txtest::MakeDir("program");
  setenv("TX_PROGRAM_DIR", program.c_str(), 1);
  fs::create_directories(program / "SVSkin/1024x768/Misc");
  HBITMAP hPicture = nullptr;
  void* pBits = nullptr;
  ASSERT_TRUE(CreateDIBSection32(4, 2, &hPicture, &pBits));  // bottom-up, as the PNG writer reads it
  auto* px = static_cast<uint32_t*>(pBits);
  // Eight opaque pixels with the different colours 1 to 8.
  for (int i = 0; i < 8; ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
  ASSERT_EQ(SaveBitmapAsPng(hPicture, CString(tx::FromUtf8((program / "SVSkin/1024x768/Misc/dot.png").string()))),
            S_OK);
  ASSERT_EQ(SaveBitmapAsPng(hPicture, CString(tx::FromUtf8((program / "SVSkin/strip.png").string()))), S_OK);
  DeleteObject(hPicture);
  // The tag's file, Misc/dot.png, is the one saved below SVSkin/1024x768, whereas strip.png is
  // loaded by its plain name from SVSkin itself.
  txtest::WriteFile(program / "SVSkin/skin_Misc.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout view=\"Misc\">\n"
                    "  <View state=\"0\" rect=\"0,0,10,10\"/>\n"
                    "  <Image tag=\"IDP_DOT\" file=\"Misc/dot.png\"/>\n"
                    "  <Rect tag=\"IDR_BOX\" rect=\"2,3,40,50\"/>\n</Layout>\n");
  EXPECT_EQ(InitMiscSkinLayout(), 0);
  ASSERT_TRUE(GetMiscSkinRect(u"IDR_BOX", rect));
  EXPECT_EQ(rect.left, 2);
  EXPECT_EQ(rect.top, 3);
  EXPECT_FALSE(GetMiscSkinRect(u"IDR_NONE", rect));
  ASSERT_TRUE(LoadMiscSkinImageTag(u"IDP_DOT", hBitmap));
  EXPECT_NE(hBitmap, nullptr);
  ASSERT_TRUE(LoadMiscSkinImage(u"strip.png", hBitmap, 0));
  int w = 0, h = 0;
  GetBitmapSize(hBitmap, &w, &h);
  EXPECT_EQ(w, 4);
  DeleteObject(hBitmap);
  // The last two numbers are a size and not a right and bottom edge: 2 x 2 pixels are cut from x =
  // 1, where an edge at 2 would leave a width of 1.
  ASSERT_TRUE(LoadMiscSkinImageRect(u"strip.png", 1, 0, 2, 2, hBitmap, 0));
  GetBitmapSize(hBitmap, &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  DeleteObject(hBitmap);
  // A missing file is reported by the result, and the bitmap deleted just before is not used
  // again.
  EXPECT_FALSE(LoadMiscSkinImageRect(u"missing.png", 0, 0, 1, 1, hBitmap, 0));
  EXPECT_EQ(InitMiscSkinLayout(), 0) << "a second call replaces the manager";
}
