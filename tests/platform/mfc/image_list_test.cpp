// Image lists: a strip cut into images with a mask colour, drawn with it transparent, and the
// drag image following the pointer.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/mfc/mfc.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kMagenta = 0xFF00FF;

// A 4 x 2 strip of two 2 x 2 images: red with one magenta pixel, then blue.
HBITMAP Strip() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = -2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const uint32_t px[8] = {kMagenta, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue};
  std::memcpy(bits, px, sizeof px);
  return bmp;
}

TEST(MfcImageList, MaskedImagesDrawTransparently) {
  CImageList list;
  ASSERT_TRUE(list.Create(2, 2, ILC_COLOR24 | ILC_MASK, 2, 1));
  CBitmap strip;
  strip.Attach(Strip());
  EXPECT_EQ(list.Add(&strip, RGB(0xFF, 0x00, 0xFF)), 0);
  EXPECT_EQ(list.GetImageCount(), 2);

  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap target;
  ASSERT_TRUE(target.CreateBitmap(2, 2, 1, 32, nullptr));
  dc.SelectObject(&target);
  dc.FillSolidRect(0, 0, 2, 2, RGB(0xFF, 0xFF, 0xFF));
  ASSERT_TRUE(list.Draw(&dc, 0, CPoint(0, 0), ILD_TRANSPARENT));
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(0xFF, 0xFF, 0xFF)) << "the mask colour lets the white through";
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(0xFF, 0x00, 0x00));
  EXPECT_FALSE(list.Draw(&dc, 2, CPoint(0, 0), ILD_NORMAL));
}

TEST(MfcImageList, DragImageFollowsThePointer) {
  CImageList list;
  ASSERT_TRUE(list.Create(2, 2, ILC_COLOR24, 1, 1));
  CBitmap strip;
  strip.Attach(Strip());
  ASSERT_EQ(list.Add(&strip, static_cast<COLORREF>(-1)), 0);
  ASSERT_TRUE(list.BeginDrag(1, CPoint(1, 1)));
  EXPECT_FALSE(list.BeginDrag(0, CPoint(0, 0))) << "one drag at a time";
  ASSERT_TRUE(CImageList::DragEnter(nullptr, CPoint(100, 50)));
  HWND drag = CImageList::DragWindow();
  ASSERT_NE(drag, nullptr);
  RECT r;
  GetWindowRect(drag, &r);
  EXPECT_EQ(r.left, 99);
  EXPECT_EQ(r.top, 49);
  EXPECT_TRUE(IsWindowVisible(drag));
  ASSERT_TRUE(CImageList::DragMove(CPoint(10, 20)));
  GetWindowRect(drag, &r);
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.top, 19);
  tx::RenderedWindow shown = tx::RenderWindow(drag);
  ASSERT_EQ(shown.width, 2);
  EXPECT_EQ(shown.At(0, 0) & 0xFFFFFF, kBlue);
  CImageList::DragLeave(nullptr);
  EXPECT_FALSE(IsWindowVisible(drag));
  CImageList::EndDrag();
  EXPECT_FALSE(IsWindow(drag));
  EXPECT_FALSE(CImageList::DragMove(CPoint(0, 0)));
}

}  // namespace
