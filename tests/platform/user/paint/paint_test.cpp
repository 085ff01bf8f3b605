// Painting and composition headless: children in their top-level window's back buffer, update
// regions and paint order, shapes, layered windows, video frames, and input through hit tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/display.h"
#include "platform/user/screen.h"
#include "platform/user/surface.h"
#include "platform/user/user.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

std::vector<HWND> g_painted;
std::vector<UINT> g_mouse;
std::vector<POINT> g_mousePoints;
LRESULT g_captionBand = 0;        // client rows that answer HTCAPTION
std::vector<HWND> g_transparent;  // windows that answer HTTRANSPARENT
std::vector<HWND> g_mouseWindows;

COLORREF ToColorref(uint32_t argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// Paints its whole client area in the colour kept in its user data.
LRESULT PaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      g_painted.push_back(hwnd);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH brush =
          CreateSolidBrush(ToColorref(static_cast<uint32_t>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))));
      FillRect(dc, &rc, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST: {
      if (std::find(g_transparent.begin(), g_transparent.end(), hwnd) != g_transparent.end())
        return HTTRANSPARENT;
      LRESULT hit = DefWindowProcW(hwnd, message, wParam, lParam);
      POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      ScreenToClient(hwnd, &at);
      if (hit == HTCLIENT && at.y < g_captionBand) return HTCAPTION;
      return hit;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSELEAVE:
    case WM_CAPTURECHANGED:
      g_mouse.push_back(message);
      g_mouseWindows.push_back(hwnd);
      g_mousePoints.push_back(POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PaintProc;
    wc.lpszClassName = u"TxPaint";
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  HWND Make(DWORD style, int x, int y, int w, int h, uint32_t colour, HWND parent = nullptr, DWORD ex = 0) {
    HWND hwnd = CreateWindowExW(ex, u"TxPaint", u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    return hwnd;
  }
  // A 100 x 80 parent with a red child (10,10)-(50,50) below a blue one (30,30)-(70,70).
  void Overlapping(DWORD parentStyle, DWORD childStyle) {
    parent_ = Make(WS_POPUP | parentStyle, 200, 100, 100, 80, kWhite);
    red_ = Make(WS_CHILD | WS_VISIBLE | childStyle, 10, 10, 40, 40, kRed, parent_);
    blue_ = Make(WS_CHILD | WS_VISIBLE | childStyle, 30, 30, 40, 40, kBlue, parent_);
    ShowWindow(parent_, SW_SHOW);
    tx::RunUntilIdle();
  }
  HWND parent_ = nullptr, red_ = nullptr, blue_ = nullptr;
};

TEST_F(PaintTest, OverlappingChildrenComposeIntoTheParentsPixels) {
  struct Case {
    DWORD parentStyle;
    DWORD childStyle;
  };
  for (Case c : {Case{WS_CLIPCHILDREN, WS_CLIPSIBLINGS}, Case{0, WS_CLIPSIBLINGS}}) {
    SCOPED_TRACE(c.parentStyle);
    Overlapping(c.parentStyle, c.childStyle);
    tx::RenderedWindow r = tx::RenderWindow(parent_);
    ASSERT_EQ(r.width, 100);
    ASSERT_EQ(r.height, 80);
    EXPECT_EQ(r.At(5, 5), kWhite);
    EXPECT_EQ(r.At(15, 15), kRed);
    EXPECT_EQ(r.At(40, 40), kBlue);  // the younger child lies on top
    EXPECT_EQ(r.At(65, 65), kBlue);
    EXPECT_EQ(r.At(90, 75), kWhite);
    // A child renders as its own part of the parent.
    tx::RenderedWindow child = tx::RenderWindow(red_);
    ASSERT_EQ(child.width, 40);
    EXPECT_EQ(child.At(25, 25), kBlue);
    EXPECT_EQ(child.At(5, 5), kRed);
    DestroyWindow(parent_);
  }
}

TEST_F(PaintTest, TheTopSiblingWinsAfterAZOrderChangeAndMovesUncoverTheParent) {
  Overlapping(WS_CLIPCHILDREN, WS_CLIPSIBLINGS);
  SetWindowPos(red_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  InvalidateRect(red_, nullptr, TRUE);
  tx::RunUntilIdle();
  EXPECT_EQ(tx::RenderWindow(parent_).At(40, 40), kRed);
  MoveWindow(blue_, 60, 30, 40, 40, TRUE);
  tx::RunUntilIdle();
  tx::RenderedWindow r = tx::RenderWindow(parent_);
  EXPECT_EQ(r.At(55, 55), kWhite);  // where blue was, alone
  EXPECT_EQ(r.At(80, 50), kBlue);
}

TEST_F(PaintTest, ParentPaintsBeforeTheChildrenItCovers) {
  Overlapping(0, WS_CLIPSIBLINGS);
  g_painted.clear();
  RECT left{0, 0, 20, 80};  // touches the red child only
  InvalidateRect(parent_, &left, TRUE);
  tx::RunUntilIdle();
  EXPECT_EQ(g_painted, (std::vector<HWND>{parent_, red_}));
  EXPECT_EQ(tx::RenderWindow(parent_).At(15, 15), kRed);

  // With WS_CLIPCHILDREN the parent's paint leaves the children alone.
  SetWindowLongW(parent_, GWL_STYLE, GetWindowLongW(parent_, GWL_STYLE) | WS_CLIPCHILDREN);
  g_painted.clear();
  InvalidateRect(parent_, nullptr, TRUE);
  tx::RunUntilIdle();
  EXPECT_EQ(g_painted, (std::vector<HWND>{parent_}));
  EXPECT_EQ(tx::RenderWindow(parent_).At(15, 15), kRed);
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndBeginPaintValidates) {
  Overlapping(WS_CLIPCHILDREN, WS_CLIPSIBLINGS);
  SetWindowLongPtrW(red_, GWLP_USERDATA, kGreen);
  RECT part{0, 0, 5, 5};
  InvalidateRect(red_, &part, TRUE);
  g_painted.clear();
  UpdateWindow(red_);
  EXPECT_EQ(g_painted, (std::vector<HWND>{red_}));
  RECT left;
  EXPECT_FALSE(GetUpdateRect(red_, &left, FALSE));
  // Only the invalid part was drawn: BeginPaint clips to it.
  tx::RenderedWindow r = tx::RenderWindow(parent_);
  EXPECT_EQ(r.At(12, 12), kGreen);
  EXPECT_EQ(r.At(20, 20), kRed);
  EXPECT_EQ(tx::RunUntilIdle(), 0);
}

TEST_F(PaintTest, EraseBackgroundUsesTheClassBrushAndReportsAnUnerasedOne) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = u"TxPlain";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND plain = CreateWindowExW(0, u"TxPlain", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr,
                               nullptr, nullptr);
  tx::RunUntilIdle();
  EXPECT_EQ(tx::RenderWindow(plain).At(10, 10), kWhite);

  HWND own = Make(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, kRed);
  SetWindowLongPtrW(own, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
  InvalidateRect(own, nullptr, TRUE);
  PAINTSTRUCT ps;
  ASSERT_NE(BeginPaint(own, &ps), nullptr);
  EXPECT_TRUE(ps.fErase);  // no class brush: the background is still to be erased
  EXPECT_EQ(ps.rcPaint.right, 20);
  EndPaint(own, &ps);
}

// A top-level window with a caption shows its title on the caption band and a border around it
// (its dialogs and message boxes have them), not what the surface held there.
TEST_F(PaintTest, ACaptionedWindowPaintsItsCaptionBandWithItsTitle) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = u"TxCaptioned";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND box = CreateWindowExW(0, u"TxCaptioned", u"Title", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 80,
                             nullptr, nullptr, nullptr, nullptr);
  tx::RunUntilIdle();
  const tx::RenderedWindow shot = tx::RenderWindow(box);
  const uint32_t caption = 0xFF000000u | 0x0078D7u;
  // The border's corner, the caption band right of the title, and the client area below.
  EXPECT_EQ(shot.At(0, 0) & 0xFFFFFFu, 0x646464u);
  EXPECT_EQ(shot.At(190, 12), caption);
  EXPECT_EQ(shot.At(100, 60), kWhite);
  int nTitle = 0;
  for (int x = 4; x < 60; ++x)
    for (int y = 4; y < 22; ++y) nTitle += shot.At(x, y) != caption;
  EXPECT_GT(nTitle, 20) << "no title on the caption band";
}

TEST_F(PaintTest, LockWindowUpdateHoldsDrawingUntilUnlocked) {
  Overlapping(WS_CLIPCHILDREN, WS_CLIPSIBLINGS);
  ASSERT_TRUE(LockWindowUpdate(parent_));
  EXPECT_FALSE(LockWindowUpdate(red_));  // one window at a time
  SetWindowLongPtrW(red_, GWLP_USERDATA, kGreen);
  InvalidateRect(red_, nullptr, TRUE);
  tx::RunUntilIdle();
  EXPECT_EQ(tx::RenderWindow(parent_).At(15, 15), kRed);
  ASSERT_TRUE(LockWindowUpdate(nullptr));
  tx::RunUntilIdle();
  EXPECT_EQ(tx::RenderWindow(parent_).At(15, 15), kGreen);
}

// The display thread renders while the program draws: it may not see a picture half drawn. The
// drawing thread itself reads what it drew at once.
TEST_F(PaintTest, DrawingThroughAnOpenDeviceContextShowsElsewhereOnceItIsReleased) {
  Overlapping(WS_CLIPCHILDREN, WS_CLIPSIBLINGS);
  auto shownElsewhere = [&](POINT at) {
    uint32_t pixel = 0;
    std::thread([&] { pixel = tx::RenderWindow(parent_).At(at.x, at.y); }).join();
    return pixel;
  };
  for (HWND drawn : {red_, parent_}) {
    POINT at{5, 5};
    MapWindowPoints(drawn, parent_, &at, 1);
    const uint32_t before = drawn == red_ ? kRed : kWhite;
    EXPECT_EQ(shownElsewhere(at), before);
    HDC dc = GetDC(drawn);
    ASSERT_NE(dc, nullptr);
    RECT rc{0, 0, 10, 10};
    HBRUSH brush = CreateSolidBrush(ToColorref(kGreen));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    EXPECT_EQ(shownElsewhere(at), before) << "while the context is open";
    EXPECT_EQ(tx::RenderWindow(parent_).At(at.x, at.y), kGreen) << "on the drawing thread";
    EXPECT_EQ(ReleaseDC(drawn, dc), 1);
    EXPECT_EQ(shownElsewhere(at), kGreen) << "after the release";
  }
}

TEST_F(PaintTest, AShapedWindowShowsAndTakesInputOnlyInsideItsRegion) {
  HWND round = Make(WS_POPUP | WS_VISIBLE, 100, 100, 40, 40, kRed);
  HWND below = Make(WS_POPUP | WS_VISIBLE, 90, 90, 60, 60, kBlue);
  SetWindowPos(round, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(SetWindowRgn(round, CreateEllipticRgn(0, 0, 40, 40), TRUE), 1);
  tx::RunUntilIdle();
  tx::RenderedWindow r = tx::RenderWindow(round);
  EXPECT_EQ(r.At(20, 20), kRed);
  EXPECT_EQ(r.At(1, 1), 0u);
  EXPECT_EQ(r.At(38, 38), 0u);
  EXPECT_EQ(WindowFromPoint(POINT{120, 120}), round);
  EXPECT_EQ(WindowFromPoint(POINT{101, 101}), below);
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(GetWindowRgn(round, copy), ERROR);
  DeleteObject(copy);
  SetWindowRgn(round, nullptr, TRUE);
  tx::RunUntilIdle();
  EXPECT_EQ(tx::RenderWindow(round).At(1, 1), kRed);
}

TEST_F(PaintTest, LayeredWindowWithConstantAlphaOrColourKey) {
  HWND glass = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, kRed, nullptr, WS_EX_LAYERED);
  HWND plain = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, kRed);
  EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 128, LWA_ALPHA));
  ASSERT_TRUE(SetLayeredWindowAttributes(glass, 0, 128, LWA_ALPHA));
  tx::RunUntilIdle();
  EXPECT_EQ(tx::RenderWindow(glass).At(5, 5), 0x80800000u);  // premultiplied
  ASSERT_TRUE(SetLayeredWindowAttributes(glass, RGB(255, 0, 0), 0, LWA_COLORKEY));
  EXPECT_EQ(tx::RenderWindow(glass).At(5, 5), 0u);
  BYTE alpha = 0;
  DWORD flags = 0;
  EXPECT_TRUE(GetLayeredWindowAttributes(glass, nullptr, &alpha, &flags));
  EXPECT_EQ(flags, LWA_COLORKEY);
}

TEST_F(PaintTest, UpdateLayeredWindowFromAWorkerThreadSetsPictureAndPlace) {
  HWND splash = Make(WS_POPUP | WS_VISIBLE, 0, 0, 4, 4, kRed, nullptr, WS_EX_LAYERED);
  std::atomic<bool> done{false};
  std::atomic<BOOL> ok{FALSE};
  std::thread worker([&] {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 16; ++i) px[i] = i % 2 ? 0x80008000u : 0xFF0000FFu;  // half-clear green, blue
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    POINT at{300, 200}, from{0, 0};
    SIZE size{8, 2};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ok = UpdateLayeredWindow(splash, nullptr, &at, &size, dc, &from, 0, &blend, ULW_ALPHA);
    DeleteDC(dc);
    DeleteObject(bitmap);
    done = true;
  });
  while (!done) tx::RunMessagesFor(5);
  worker.join();
  ASSERT_TRUE(ok);
  RECT rc;
  GetWindowRect(splash, &rc);
  EXPECT_EQ(rc.left, 300);
  EXPECT_EQ(rc.right - rc.left, 8);
  tx::RenderedWindow r = tx::RenderWindow(splash);
  ASSERT_EQ(r.width, 8);
  EXPECT_EQ(r.At(0, 0), kBlue);
  EXPECT_EQ(r.At(1, 0), 0x80008000u);
}

TEST_F(PaintTest, VideoFramesFromAnotherThreadShowInTheirAreaOverThePaint) {
  Overlapping(WS_CLIPCHILDREN, WS_CLIPSIBLINGS);
  std::vector<uint32_t> frame(4 * 2, 0x0000FF00u);  // green, X byte clear
  std::thread([&] {
    EXPECT_TRUE(tx::PresentWindowFrame(red_, RECT{0, 0, 40, 40}, frame.data(), 4, 2, 16));
  }).join();
  tx::RenderedWindow r = tx::RenderWindow(parent_);
  EXPECT_EQ(r.At(15, 15), kGreen);
  EXPECT_EQ(r.At(40, 40), kBlue);  // the sibling above still covers it
  EXPECT_FALSE(tx::PresentWindowFrame(red_, RECT{0, 0, 40, 40}, frame.data(), 4, 2, 8));  // stride too short
  tx::ClearWindowFrame(red_);
  EXPECT_EQ(tx::RenderWindow(parent_).At(15, 15), kRed);
}

// Renders for video frames alone reuse the window's pixels; any drawing in between still shows.
TEST_F(PaintTest, DrawingBetweenVideoFramesShowsInTheNextRender) {
  Overlapping(WS_CLIPCHILDREN, WS_CLIPSIBLINGS);
  std::vector<uint32_t> frame(4 * 2, 0x0000FF00u);
  auto present = [&] {
    EXPECT_TRUE(tx::PresentWindowFrame(red_, RECT{0, 0, 20, 20}, frame.data(), 4, 2, 16));
  };
  present();
  EXPECT_EQ(tx::RenderWindow(parent_).At(15, 15), kGreen);
  EXPECT_EQ(tx::RenderWindow(parent_).At(5, 5), kWhite);

  // Through a device context, on another thread, while frames come.
  std::thread([&] {
    HDC dc = GetDC(parent_);
    RECT rc{0, 0, 8, 8};
    HBRUSH brush = CreateSolidBrush(ToColorref(kBlue));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    ReleaseDC(parent_, dc);
  }).join();
  present();
  tx::RenderedWindow r = tx::RenderWindow(parent_);
  EXPECT_EQ(r.At(5, 5), kBlue);
  EXPECT_EQ(r.At(15, 15), kGreen);

  // Through a paint.
  SetWindowLongPtrW(red_, GWLP_USERDATA, static_cast<LONG_PTR>(kWhite));
  InvalidateRect(red_, nullptr, TRUE);
  UpdateWindow(red_);
  present();
  r = tx::RenderWindow(parent_);
  EXPECT_EQ(r.At(15, 15), kGreen) << "the frame stays over the paint";
  EXPECT_EQ(r.At(35, 15), kWhite) << "the paint beside the frame";

  // A window made larger shows what is painted in its new part.
  SetWindowLongPtrW(parent_, GWLP_USERDATA, static_cast<LONG_PTR>(kRed));
  SetWindowPos(parent_, nullptr, 0, 0, 140, 80, SWP_NOMOVE | SWP_NOZORDER);
  tx::RunUntilIdle();
  r = tx::RenderWindow(parent_);
  ASSERT_EQ(r.width, 140);
  EXPECT_EQ(r.At(130, 5), kRed);
}

// A frame into the area of the one before goes into a kept render by itself, as the whole render
// would show it; anything that changes more of the window asks for the whole render again.
TEST_F(PaintTest, AFrameInTheAreaOfTheOneBeforeChangesThatAreaAlone) {
  Overlapping(WS_CLIPCHILDREN, WS_CLIPSIBLINGS);
  std::vector<uint32_t> green(4 * 2, 0x0000FF00u);
  ASSERT_TRUE(tx::PresentWindowFrame(red_, RECT{0, 0, 30, 30}, green.data(), 4, 2, 16));
  tx::RenderedWindow kept;
  tx::user::FrameMarks marks;
  tx::user::RenderInto(parent_, kept, marks);
  const uint64_t generation = tx::user::PixelGeneration();
  const uint64_t frames = tx::user::FrameGeneration();

  // At the area's own size, X bytes clear: copied as it is, made opaque.
  std::vector<uint32_t> pattern(30 * 30);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  std::thread([&] { EXPECT_TRUE(tx::PresentWindowFrame(red_, RECT{0, 0, 30, 30}, pattern.data(), 30, 30, 120)); })
      .join();
  EXPECT_EQ(tx::user::PixelGeneration(), generation) << "the rest of the window did not change";
  EXPECT_NE(tx::user::FrameGeneration(), frames);
  std::vector<RECT> changed;
  ASSERT_TRUE(tx::user::PatchFrames(parent_, kept, marks, &changed));
  const tx::RenderedWindow whole = tx::RenderWindow(parent_);
  EXPECT_EQ(kept.pixels, whole.pixels);
  EXPECT_EQ(whole.At(10, 10), 0xFF000000u | pattern[0]);
  EXPECT_EQ(whole.At(39, 29), 0xFF000000u | pattern[19 * 30 + 29]);
  EXPECT_EQ(whole.At(35, 35), kBlue) << "the sibling above still covers it";
  // The frame's area less the sibling over its corner, and nothing else.
  long area = 0;
  for (const RECT& r : changed) {
    area += (r.right - r.left) * (r.bottom - r.top);
    EXPECT_TRUE(r.left >= 10 && r.top >= 10 && r.right <= 40 && r.bottom <= 40);
  }
  EXPECT_EQ(area, 30 * 30 - 10 * 10);
  ASSERT_TRUE(tx::user::PatchFrames(parent_, kept, marks, &changed));
  EXPECT_TRUE(changed.empty()) << "no frame came since";

  // Drawing goes in by itself too, once its device context is released.
  HDC dc = GetDC(parent_);
  RECT corner{0, 0, 8, 8};
  HBRUSH brush = CreateSolidBrush(ToColorref(kBlue));
  FillRect(dc, &corner, brush);
  DeleteObject(brush);
  EXPECT_FALSE(tx::user::PatchFrames(parent_, kept, marks, &changed)) << "drawing under way";
  ReleaseDC(parent_, dc);
  ASSERT_TRUE(tx::user::PatchFrames(parent_, kept, marks, &changed));
  EXPECT_FALSE(changed.empty());
  EXPECT_EQ(kept.pixels, tx::RenderWindow(parent_).pixels);
  EXPECT_EQ(kept.At(3, 3), kBlue);

  // The sibling moves over more of the frame; the frame moves; the frame goes.
  SetWindowPos(blue_, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(tx::PresentWindowFrame(red_, RECT{0, 0, 30, 30}, green.data(), 4, 2, 16));
  EXPECT_FALSE(tx::user::PatchFrames(parent_, kept, marks, &changed));
  tx::user::RenderInto(parent_, kept, marks);
  ASSERT_TRUE(tx::PresentWindowFrame(red_, RECT{5, 0, 35, 30}, pattern.data(), 30, 30, 120));
  EXPECT_NE(tx::user::PixelGeneration(), generation);
  EXPECT_FALSE(tx::user::PatchFrames(parent_, kept, marks, &changed));

  // Shaped across the frame: the frame goes in only where the shape leaves the window.
  SetWindowRgn(parent_, CreateRectRgn(0, 0, 25, 80), FALSE);
  tx::user::RenderInto(parent_, kept, marks);
  ASSERT_TRUE(tx::PresentWindowFrame(red_, RECT{5, 0, 35, 30}, green.data(), 4, 2, 16));
  ASSERT_TRUE(tx::user::PatchFrames(parent_, kept, marks, &changed));
  EXPECT_EQ(kept.pixels, tx::RenderWindow(parent_).pixels);
  EXPECT_EQ(kept.At(30, 15), 0u) << "outside the shape";
  SetWindowRgn(parent_, nullptr, FALSE);
  EXPECT_FALSE(tx::user::PatchFrames(parent_, kept, marks, &changed));

  tx::user::RenderInto(parent_, kept, marks);
  tx::ClearWindowFrame(red_);
  EXPECT_FALSE(tx::user::PatchFrames(parent_, kept, marks, &changed));
}

TEST_F(PaintTest, CaptionBandDragMovesTheWindowAndClientPressesDoNot) {
  g_captionBand = 30;
  HWND frame = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, kWhite);
  tx::RunUntilIdle();
  tx::InjectMouse(WM_LBUTTONDOWN, POINT{150, 110});
  tx::RunUntilIdle();
  tx::InjectMouse(WM_MOUSEMOVE, POINT{170, 130});
  tx::RunUntilIdle();
  tx::InjectMouse(WM_MOUSEMOVE, POINT{180, 150});
  tx::InjectMouse(WM_LBUTTONUP, POINT{200, 160});
  tx::RunUntilIdle();
  RECT rc;
  GetWindowRect(frame, &rc);
  EXPECT_EQ(rc.left, 150);
  EXPECT_EQ(rc.top, 150);
  EXPECT_TRUE(g_mouse.empty());  // the drag went through non-client messages only

  tx::InjectMouse(WM_LBUTTONDOWN, POINT{160, 200});  // client row 50
  tx::InjectMouse(WM_LBUTTONUP, POINT{160, 200});
  tx::RunUntilIdle();
  GetWindowRect(frame, &rc);
  EXPECT_EQ(rc.left, 150);
  ASSERT_EQ(g_mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(g_mousePoints[0].x, 10);
  EXPECT_EQ(g_mousePoints[0].y, 50);
  g_captionBand = 0;
}

// A tip shown over a window, or a plain label in it, calls itself transparent: a press there is
// the window's beneath, as a press just after the pointer came, before the tip went, must be.
TEST_F(PaintTest, APressOnATransparentWindowGoesToTheWindowBeneath) {
  HWND below = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, kWhite);
  HWND label = Make(WS_CHILD | WS_VISIBLE, 10, 60, 30, 20, kBlue, below);
  HWND tip = Make(WS_POPUP | WS_VISIBLE, 20, 20, 40, 20, kRed);
  tx::RunUntilIdle();
  ASSERT_EQ(WindowFromPoint(POINT{30, 25}), tip);
  ASSERT_EQ(WindowFromPoint(POINT{20, 65}), label);
  struct Case {
    std::vector<HWND> transparent;
    POINT at;
    HWND taker;
    POINT inTaker;
  };
  // (A press on the window beneath brings it to the top, so the tip's own press comes first.)
  const Case cases[] = {
      {{}, {30, 25}, tip, {10, 5}},
      {{tip, label}, {30, 25}, below, {30, 25}},
      {{tip, label}, {20, 65}, below, {20, 65}},
      {{tip}, {20, 65}, label, {10, 5}},
  };
  for (const Case& c : cases) {
    g_transparent = c.transparent;
    g_mouse.clear();
    g_mouseWindows.clear();
    g_mousePoints.clear();
    tx::InjectMouse(WM_LBUTTONDOWN, c.at);
    tx::InjectMouse(WM_LBUTTONUP, c.at);
    tx::RunUntilIdle();
    ASSERT_EQ(g_mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP})) << c.at.x << "," << c.at.y;
    EXPECT_EQ(g_mouseWindows, (std::vector<HWND>{c.taker, c.taker}));
    EXPECT_EQ(g_mousePoints[0].x, c.inTaker.x);
    EXPECT_EQ(g_mousePoints[0].y, c.inTaker.y);
  }
  g_transparent.clear();
}

// A modal box lies above the window it belongs to, whatever brings that window forward; the
// disabled window and what lies in it take no press, which brings the box forward instead.
TEST_F(PaintTest, AnOwnedBoxStaysAboveItsDisabledOwnerWhichTakesNoPress) {
  HWND main = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, kWhite);
  HWND list = Make(WS_CHILD | WS_VISIBLE, 10, 10, 80, 80, kBlue, main);
  HWND box = Make(WS_POPUP | WS_VISIBLE, 40, 40, 40, 20, kRed, main);
  HWND other = Make(WS_POPUP | WS_VISIBLE, 200, 0, 50, 50, kWhite);
  tx::RunUntilIdle();
  EnableWindow(main, FALSE);
  for (HWND raised : {main, other, main}) {
    BringWindowToTop(raised);
    EXPECT_EQ(WindowFromPoint(POINT{50, 45}), box);
    EXPECT_EQ(GetWindow(box, GW_HWNDNEXT), main);
  }
  SetWindowPos(box, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(box, GW_HWNDNEXT), main) << "not below its owner";
  SetForegroundWindow(other);
  g_mouse.clear();
  EXPECT_FALSE(tx::InjectMouse(WM_LBUTTONDOWN, POINT{20, 20}));
  tx::InjectMouse(WM_LBUTTONUP, POINT{20, 20});
  tx::RunUntilIdle();
  EXPECT_TRUE(g_mouse.empty()) << "neither the list nor its window heard the press";
  EXPECT_EQ(GetForegroundWindow(), box);
  EXPECT_EQ(GetWindow(box, GW_HWNDFIRST), box) << "on top";
  EXPECT_NE(WindowFromPoint(POINT{20, 20}), list) << "the list lies in a disabled window";
}

TEST_F(PaintTest, CaptureTakesMouseInputOutsideAndTrackingReportsTheLeave) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, kWhite);
  HWND b = Make(WS_POPUP | WS_VISIBLE, 100, 0, 50, 50, kWhite);
  tx::RunUntilIdle();
  tx::InjectMouse(WM_MOUSEMOVE, POINT{10, 10});
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, a, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&track));
  tx::RunUntilIdle();
  g_mouse.clear();
  g_mousePoints.clear();
  tx::InjectMouse(WM_MOUSEMOVE, POINT{120, 10});  // onto b: a hears it left
  tx::RunUntilIdle();
  EXPECT_EQ(g_mouse, (std::vector<UINT>{WM_MOUSELEAVE, WM_MOUSEMOVE}));

  // A disabled window hears nothing of the mouse.
  EnableWindow(b, FALSE);
  g_mouse.clear();
  EXPECT_FALSE(tx::InjectMouse(WM_LBUTTONDOWN, POINT{120, 10}));
  tx::RunUntilIdle();
  EXPECT_TRUE(g_mouse.empty());
  EnableWindow(b, TRUE);

  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  g_mouse.clear();
  g_mousePoints.clear();
  tx::InjectMouse(WM_MOUSEMOVE, POINT{130, 20});
  tx::RunUntilIdle();
  ASSERT_EQ(g_mouse, (std::vector<UINT>{WM_MOUSEMOVE}));
  EXPECT_EQ(g_mousePoints[0].x, 130);  // a's client coordinates
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(g_mouse.back(), static_cast<UINT>(WM_CAPTURECHANGED));
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
}

LRESULT KeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) g_mouse.push_back(message);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(PaintTest, InjectedKeysReachTheFocusAndSetTheKeyState) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, kWhite);
  HWND edit = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, kWhite, top);
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeyProc));
  SetForegroundWindow(top);
  SetFocus(edit);
  tx::RunUntilIdle();
  g_mouse.clear();
  tx::InjectKey(VK_LCONTROL, true);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetAsyncKeyState(VK_LCONTROL), 0);
  tx::InjectKey('A', true);
  tx::InjectKey(VK_LMENU, true);
  tx::InjectKey('B', true);
  tx::RunUntilIdle();
  EXPECT_EQ(g_mouse, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYDOWN}));
  tx::InjectKey(VK_LCONTROL, false);
  tx::InjectKey(VK_LMENU, false);
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
  tx::InjectKey(VK_CAPITAL, true);
  tx::InjectKey(VK_CAPITAL, false);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);  // toggled
}

std::vector<HWND> g_keyed;

LRESULT KeyedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) g_keyed.push_back(hwnd);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Keys go to the thread's focus, in another window too (a message box over the foreground one),
// unless that window cannot take them (disabled under a modal dialog opened from the tray while it
// was hidden): then the desktop's foreground window takes them.
TEST_F(PaintTest, InjectedKeysGoToTheForegroundWindowWhenTheFocusCannotTakeThem) {
  for (bool bDisabled : {false, true}) {
    HWND focused = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, kWhite);
    HWND shown = Make(WS_POPUP | WS_VISIBLE, 60, 0, 50, 50, kWhite);
    for (HWND hwnd : {focused, shown})
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeyedProc));
    SetForegroundWindow(shown);
    SetFocus(focused);
    if (bDisabled) EnableWindow(focused, FALSE);
    tx::RunUntilIdle();
    ASSERT_EQ(GetForegroundWindow(), shown);
    g_keyed.clear();
    tx::InjectKey(VK_ESCAPE, true);
    tx::InjectKey(VK_ESCAPE, false);
    tx::RunUntilIdle();
    EXPECT_EQ(g_keyed, (std::vector<HWND>{bDisabled ? shown : focused})) << bDisabled;
    DestroyWindow(focused);
    DestroyWindow(shown);
  }
}

HWND g_pressCaptures = nullptr;  // what a press on a PressProc window gives the capture
HWND g_pressFocuses = nullptr;   // and the focus

// A press opens something that takes the pointer and the keys, as a drop-down list does.
LRESULT PressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) {
    SetCapture(g_pressCaptures);
    SetFocus(g_pressFocuses);
  }
  return PaintProc(hwnd, message, wParam, lParam);
}

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) g_keyed.push_back(hwnd);
  return PaintProc(hwnd, message, wParam, lParam);
}

// Input that came in while the thread was busy is taken in its order, each as of what the input
// before it did: the release of a press that took the capture reaches the capture window, keys
// typed after it the focus it gave, and a press aimed at a capture window gone by then the window
// under the pointer.
TEST_F(PaintTest, InputTakenLateGoesWhereTheInputBeforeItSentIt) {
  HWND field = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, kWhite);
  HWND list = Make(WS_POPUP | WS_VISIBLE, 0, 60, 50, 50, kWhite);
  HWND button = Make(WS_POPUP | WS_VISIBLE, 100, 0, 50, 50, kWhite);
  SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PressProc));
  SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc));
  g_pressCaptures = g_pressFocuses = list;
  SetForegroundWindow(field);
  SetFocus(field);
  tx::RunUntilIdle();
  g_mouse.clear();
  g_mouseWindows.clear();
  g_mousePoints.clear();
  g_keyed.clear();
  tx::InjectMouse(WM_LBUTTONDOWN, POINT{10, 20});
  tx::InjectMouse(WM_LBUTTONUP, POINT{10, 20});
  tx::InjectKey(VK_DOWN, true);
  tx::InjectKey(VK_DOWN, false);
  tx::RunUntilIdle();
  ASSERT_EQ(g_mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(g_mouseWindows, (std::vector<HWND>{field, list}));
  EXPECT_EQ(g_mousePoints[1].y, 20 - 60) << "in the list's client coordinates";
  EXPECT_EQ(g_keyed, (std::vector<HWND>{list}));

  // The list holds the capture when the press on the button comes in, and is gone when it is taken.
  ASSERT_EQ(GetCapture(), list);
  tx::InjectMouse(WM_LBUTTONDOWN, POINT{120, 10});
  ReleaseCapture();
  DestroyWindow(list);
  g_mouse.clear();
  g_mouseWindows.clear();
  EXPECT_TRUE(tx::InjectMouse(WM_LBUTTONUP, POINT{120, 10}));
  tx::RunUntilIdle();
  EXPECT_EQ(g_mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(g_mouseWindows, (std::vector<HWND>{button, button}));
  DestroyWindow(field);
  DestroyWindow(button);
}

TEST_F(PaintTest, MetricsDescribeTheFrameAndTheVirtualScreen) {
  tx::SetVirtualScreenSize(800, 600);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  HWND framed = Make(WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, kWhite);
  RECT rc;
  GetClientRect(framed, &rc);
  EXPECT_EQ(rc.bottom, 100 - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYFRAME));
  EXPECT_EQ(SendMessageW(framed, WM_NCHITTEST, 0, MAKELONG(50, 10)), HTCAPTION);
  EXPECT_EQ(SendMessageW(framed, WM_NCHITTEST, 0, MAKELONG(1, 50)), HTBORDER);
  EXPECT_EQ(SendMessageW(framed, WM_NCHITTEST, 0, MAKELONG(50, 50)), HTCLIENT);
}

}  // namespace

namespace {

TEST_F(PaintTest, UpdateRegionsKeepTheirShapeThroughPartialValidation) {
  Overlapping(WS_CLIPCHILDREN, WS_CLIPSIBLINGS);
  SetWindowLongPtrW(parent_, GWLP_USERDATA, kGreen);
  RECT a{0, 0, 10, 10}, b{90, 70, 100, 80}, middle{0, 0, 100, 5};
  InvalidateRect(parent_, &a, FALSE);
  InvalidateRect(parent_, &b, FALSE);
  RECT box;
  ASSERT_TRUE(GetUpdateRect(parent_, &box, FALSE));
  EXPECT_EQ(box.right, 100);
  ValidateRect(parent_, &middle);  // leaves (0,5)-(10,10) and b
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(parent_, rgn, FALSE), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(rgn, 5, 7));
  EXPECT_FALSE(PtInRegion(rgn, 5, 2));
  EXPECT_FALSE(PtInRegion(rgn, 50, 40));  // inside the box, outside the region
  DeleteObject(rgn);
  tx::RunUntilIdle();
  // Only the region was repainted, not its bounding box.
  tx::RenderedWindow r = tx::RenderWindow(parent_);
  EXPECT_EQ(r.At(5, 7), kGreen);
  EXPECT_EQ(r.At(5, 2), kWhite);
  EXPECT_EQ(r.At(80, 5), kWhite);
  EXPECT_EQ(r.At(95, 75), kGreen);
}

TEST_F(PaintTest, AChildMarkedBeforeItsParentStillPaintsAfterIt) {
  Overlapping(0, WS_CLIPSIBLINGS);
  g_painted.clear();
  InvalidateRect(red_, nullptr, TRUE);
  RECT left{0, 0, 20, 80};
  InvalidateRect(parent_, &left, TRUE);
  tx::RunUntilIdle();
  EXPECT_EQ(g_painted, (std::vector<HWND>{parent_, red_}));
  EXPECT_EQ(tx::RenderWindow(parent_).At(15, 15), kRed);
}

TEST_F(PaintTest, AChildThatAppearsLeavesItsParentsPixelsAndOneThatGoesUncoversThem) {
  Overlapping(0, WS_CLIPSIBLINGS);
  g_painted.clear();
  HWND green = Make(WS_CHILD | WS_VISIBLE, 60, 5, 30, 20, kGreen, parent_);
  tx::RunUntilIdle();
  EXPECT_EQ(g_painted, (std::vector<HWND>{green}));
  EXPECT_EQ(tx::RenderWindow(parent_).At(70, 10), kGreen);
  g_painted.clear();
  ShowWindow(green, SW_HIDE);
  tx::RunUntilIdle();
  EXPECT_EQ(g_painted, (std::vector<HWND>{parent_}));
  EXPECT_EQ(tx::RenderWindow(parent_).At(70, 10), kWhite);
}

// A child that goes from over its siblings leaves them to paint what it covered, as a modal
// shade over a whole window does when it goes: the children beneath show their own pixels again.
TEST_F(PaintTest, AChildThatGoesFromOverItsSiblingsHasThemPaintWhatItCovered) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    Overlapping(WS_CLIPCHILDREN, WS_CLIPSIBLINGS);
    HWND shade = Make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 80, kGreen, parent_);
    tx::RunUntilIdle();
    ASSERT_EQ(tx::RenderWindow(parent_).At(15, 15), kGreen);
    g_painted.clear();
    if (destroy)
      DestroyWindow(shade);
    else
      ShowWindow(shade, SW_HIDE);
    tx::RunUntilIdle();
    tx::RenderedWindow r = tx::RenderWindow(parent_);
    EXPECT_EQ(r.At(5, 5), kWhite);
    EXPECT_EQ(r.At(15, 15), kRed);
    EXPECT_EQ(r.At(65, 65), kBlue);
    EXPECT_NE(std::find(g_painted.begin(), g_painted.end(), red_), g_painted.end());
    DestroyWindow(parent_);
  }
}

TEST_F(PaintTest, TheScreenCopyShowsTheDesktopWithTheWindowsInZOrder) {
  HWND lower = Make(WS_POPUP | WS_VISIBLE, 100, 100, 60, 40, kRed);
  HWND upper = Make(WS_POPUP | WS_VISIBLE, 130, 110, 60, 40, kBlue);
  tx::RunUntilIdle();
  HBITMAP copy = tx::gdi::CreateDib32(120, 60);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, copy);
  ASSERT_TRUE(tx::CopyFromScreen(dc, 0, 0, 120, 60, 90, 95));
  auto at = [&](int x, int y) { return GetPixel(dc, x, y); };
  EXPECT_EQ(at(2, 2), GetSysColor(COLOR_BACKGROUND)) << "the desktop";
  EXPECT_EQ(at(15, 10), RGB(0xFF, 0, 0));
  EXPECT_EQ(at(50, 30), RGB(0, 0, 0xFF)) << "the upper window over the lower";
  EXPECT_EQ(at(95, 50), RGB(0, 0, 0xFF));
  ShowWindow(upper, SW_HIDE);
  ASSERT_TRUE(tx::CopyFromScreen(dc, 0, 0, 120, 60, 90, 95));
  EXPECT_EQ(at(50, 30), RGB(0xFF, 0, 0)) << "a hidden window does not show";
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(copy);
  DestroyWindow(lower);
  DestroyWindow(upper);
}

LRESULT g_activateAnswer = 0;

// Answers WM_MOUSEACTIVATE as the test asks; 0 leaves it to the default.
LRESULT ActivateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEACTIVATE && g_activateAnswer) return g_activateAnswer;
  return PaintProc(hwnd, message, wParam, lParam);
}

TEST_F(PaintTest, APressAsksMouseActivateOfTheParentsAndFollowsTheAnswer) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ActivateProc;
  wc.lpszClassName = u"TxActivate";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND frame = CreateWindowExW(0, u"TxActivate", u"", WS_POPUP | WS_VISIBLE, 100, 100, 100, 80, nullptr,
                               nullptr, nullptr, nullptr);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, kRed, frame);
  HWND other = Make(WS_POPUP | WS_VISIBLE, 400, 400, 20, 20, kBlue);
  tx::RunUntilIdle();
  const struct {
    LRESULT answer;
    bool activates;
    bool delivered;
  } cases[] = {{MA_NOACTIVATEANDEAT, false, false},
               {MA_NOACTIVATE, false, true},
               {MA_ACTIVATEANDEAT, true, false},
               {0, true, true}};
  for (auto c : cases) {
    SCOPED_TRACE(c.answer);
    SetForegroundWindow(other);
    g_activateAnswer = c.answer;
    g_mouse.clear();
    tx::InjectMouse(WM_LBUTTONDOWN, POINT{120, 120});
    tx::InjectMouse(WM_LBUTTONUP, POINT{120, 120});
    tx::RunUntilIdle();
    EXPECT_EQ(GetForegroundWindow() == frame, c.activates);
    bool pressed =
        std::find(g_mouse.begin(), g_mouse.end(), static_cast<UINT>(WM_LBUTTONDOWN)) != g_mouse.end();
    EXPECT_EQ(pressed, c.delivered) << "the child's own press";
  }
  g_activateAnswer = 0;
  DestroyWindow(other);
  DestroyWindow(frame);
  (void)child;
}

}  // namespace
