// Icons of the resource library: loaded through the application and the user calls, shared,
// scaled, drawn with their alpha, and kept by windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"
#include "tests/support/resource_library.h"
#include "tests/support/sandbox.h"

namespace {

constexpr UINT kProgramIcon = 128, kTrayIcon = 153;

class MfcIcon : public txtest::ResourceLibraryTest {};

// Draws the icon at (x, y) of a white 64 x 64 surface and answers the surface's pixels.
struct Drawn {
  CDC dc;
  CBitmap bitmap;
  Drawn() {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(64, 64, 1, 32, nullptr);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 64, 64, RGB(0xFF, 0xFF, 0xFF));
  }
  COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
};

TEST_F(MfcIcon, ProgramIconsComeFromTheResourceLibraryAndDrawWithAlpha) {
  CWinApp app(u"Icons");
  HICON program = app.LoadIcon(kProgramIcon);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(app.LoadIcon(kProgramIcon), program) << "loaded icons are shared";
  EXPECT_EQ(app.LoadIcon(4242), nullptr);
  SIZE size = tx::GetIconSize(program);
  EXPECT_EQ(size.cx, 32);
  EXPECT_EQ(size.cy, 32);
  EXPECT_EQ(::LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon)), program)
      << "the program's own module hands the request to its resource library";

  struct Probe {
    HICON icon;
    int x, y;
    COLORREF want;
  };
  HICON tray = app.LoadIcon(kTrayIcon);
  ASSERT_NE(tray, nullptr);
  const Probe probes[] = {
      {program, 0, 0, RGB(0xFF, 0xFF, 0xFF)},  // a rounded corner lets the background through
      {program, 5, 16, RGB(0, 120, 215)},      // the blue body
      {program, 16, 16, RGB(5, 5, 5)},         // the lens
      {tray, 3, 3, RGB(0xFF, 0xFF, 0xFF)},     // outside the round body
      {tray, 16, 2, RGB(240, 130, 20)},        // the orange body
  };
  for (const Probe& p : probes) {
    Drawn d;
    ASSERT_TRUE(DrawIcon(d.dc, 10, 10, p.icon));
    COLORREF got = d.At(10 + p.x, 10 + p.y);
    EXPECT_NEAR(GetRValue(got), GetRValue(p.want), 3) << p.x << "," << p.y;
    EXPECT_NEAR(GetGValue(got), GetGValue(p.want), 3) << p.x << "," << p.y;
    EXPECT_NEAR(GetBValue(got), GetBValue(p.want), 3) << p.x << "," << p.y;
  }
  // What a desktop backend shows: straight pixels.
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(tx::GetIconPixels(program, &size, &pixels));
  ASSERT_EQ(pixels.size(), 32u * 32u);
  EXPECT_EQ(pixels[0] >> 24, 0u) << "a transparent corner";
  EXPECT_EQ(pixels[4 * 32 + 16], 0xFF0078D7u) << "the opaque body";
  EXPECT_FALSE(tx::GetIconPixels(nullptr, &size, &pixels));
  EXPECT_TRUE(DestroyIcon(program)) << "a shared icon stays";
  EXPECT_EQ(tx::GetIconSize(program).cx, 32);
}

TEST_F(MfcIcon, ImagesAtTheSizeAskedAndWindowIcons) {
  auto small = static_cast<HICON>(LoadImageW(m_module, MAKEINTRESOURCEW(kTrayIcon), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(tx::GetIconSize(small).cx, 16);
  Drawn d;
  ASSERT_TRUE(DrawIconEx(d.dc, 0, 0, small, 48, 48, 0, nullptr, DI_NORMAL)) << "drawn larger than it is";
  EXPECT_NEAR(GetRValue(d.At(24, 3)), 240, 12);
  EXPECT_EQ(d.At(50, 50), RGB(0xFF, 0xFF, 0xFF)) << "nothing beyond the size asked";
  EXPECT_EQ(LoadImageW(m_module, MAKEINTRESOURCEW(kTrayIcon), IMAGE_BITMAP, 0, 0, 0), nullptr);

  HICON copy = CopyIcon(small);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(DestroyIcon(small));
  EXPECT_FALSE(DestroyIcon(small)) << "gone once destroyed";
  EXPECT_EQ(tx::GetIconSize(copy).cy, 16) << "a copy outlives its original";

  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, u"Frame", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  EXPECT_EQ(frame.SetIcon(copy, TRUE), nullptr);
  EXPECT_EQ(frame.GetIcon(TRUE), copy);
  EXPECT_EQ(frame.GetIcon(FALSE), nullptr);
  EXPECT_EQ(reinterpret_cast<HICON>(frame.SendMessage(WM_GETICON, ICON_SMALL2)), copy)
      << "without a small icon the big one serves";
  EXPECT_EQ(frame.SetIcon(nullptr, TRUE), copy);
  frame.DestroyWindow();
  DestroyIcon(copy);
}

}  // namespace
