// A 40-item icon view of 80 x 60 thumbnails: one full repaint and one animated scroll step,
// beside the floor they stand on, blitting the same tiles and thumbnails once with the GDI layer.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Program/Component/CListViewAnimDecorator.h"
#include "Program/Component/CListViewBase.h"
#include "Program/Component/CThumbItem.h"
#include "Program/Helper/ImageHelper.h"
#include "platform/user/testing.h"

namespace {

constexpr int kItems = 40;
constexpr int kWidth = 300, kHeight = 200;

// One such item stands behind all 40 entries. It has no thumbnail of its own; the bitmaps come
// from the Picture callback given to Setup.
class CBenchItem : public CThumbItem {
 public:
  int GetKind() const override { return 2; }
  HBITMAP GetThumbnail() const override { return nullptr; }
  BOOL IsFunctionItem() const override { return FALSE; }
  CString GetPath() const override { return CString(); }
};

// Gives every item its own red: item 39 gets 16 + 195 = 211. Beyond item 47 the value would pass
// 255 and wrap.
COLORREF Colour(int nItem) {
  return RGB(0x10 + 5 * nItem, 0xC0, 0x30);
}

// Makes a new bitmap on each call and keeps no handle to it, so ownership goes to the caller.
BOOL Picture(int nItem, HBITMAP* phPicture, void*) {
  *phPicture = CreateSolidBitmap(Colour(nItem), 80, 60);
  return TRUE;
}

// The list with the animation decorator over it, in a top-level host.
struct Scene {
  Scene() {
    host = std::make_unique<CWnd>();
    host->CreateEx(0, nullptr, u"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 40, kHeight + 20, nullptr,
                   nullptr);
    auto owned = std::make_unique<CListViewBase>(1);
    // Ownership moves on to the decorator below, so this plain pointer is for access only and is
    // valid no longer than the list.
    view = owned.get();
    view->Create(WS_CHILD | WS_VISIBLE | LVS_ICON, host.get(), 1300, FALSE);
    RECT rc{0, 0, kWidth, kHeight};
    view->InitLayout(u"Default", &rc, 0, CreateSolidBitmap(RGB(0x2A, 0x2E, 0x38), 8, 8), 0, 10, 10);
    view->Setup(0, Picture, TRUE, FALSE);
    for (int i = 0; i < kItems; ++i) view->InsertItem(reinterpret_cast<DWORD_PTR>(&item), -1, FALSE);
    std::unique_ptr<IListView> inner = std::move(owned);
    RECT track{kWidth, 0, kWidth + 20, kHeight}, thumb{0, 0, 20, 20};
    anim = std::make_unique<CListViewAnimDecorator>(view, inner, &track, &thumb, FALSE);
    // Handles the messages left over from setting up, so they don't fall into the first timed
    // iteration.
    tx::RunUntilIdle();
  }
  ~Scene() {
    // The decorator goes first, while the host window still exists.
    anim.reset();
    host->DestroyWindow();
    tx::RunUntilIdle();
  }
  CBenchItem item;
  std::unique_ptr<CWnd> host;
  CListViewBase* view = nullptr;
  std::unique_ptr<CListViewAnimDecorator> anim;
};

void FullRepaint(benchmark::State& state) {
  Scene scene;
  // RDW_UPDATENOW paints before the call returns; invalidating alone would only time the marking
  // of the area.
  for (auto _ : state) scene.view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMicrosecond);

void AnimatedScrollStep(benchmark::State& state) {
  Scene scene;
  // Alternating +10 and -10 keeps the list near its starting position, however many iterations
  // run.
  int nDirection = 10;
  for (auto _ : state) {
    scene.anim->ScrollBy(nDirection);
    scene.view->UpdateWindow();
    nDirection = -nDirection;
  }
}
BENCHMARK(AnimatedScrollStep)->Unit(benchmark::kMicrosecond);

// The same pixels blitted once: the tiles of the client area and the thumbnails of one screen.
void GdiBlitOnce(benchmark::State& state) {
  HDC hScreen = GetDC(nullptr);
  HDC hTarget = CreateCompatibleDC(hScreen);
  HBITMAP hTarget_bmp = CreateCompatibleBitmap(hScreen, kWidth, kHeight);
  SelectObject(hTarget, hTarget_bmp);
  HDC hTile = CreateCompatibleDC(hScreen);
  HBITMAP hTileBmp = CreateSolidBitmap(RGB(0x2A, 0x2E, 0x38), 8, 8);
  SelectObject(hTile, hTileBmp);
  std::vector<HBITMAP> pictures;
  for (int i = 0; i < kItems; ++i) pictures.push_back(CreateSolidBitmap(Colour(i), 80, 60));
  HDC hPicture = CreateCompatibleDC(hScreen);
  for (auto _ : state) {
    // 38 columns by 25 rows make 950 blits; the last column starts at 296 and is clipped at 300.
    for (int x = 0; x < kWidth; x += 8)
      for (int y = 0; y < kHeight; y += 8) BitBlt(hTarget, x, y, 8, 8, hTile, 0, 0, SRCCOPY);
    for (int i = 0; i < 9; ++i) {
      HGDIOBJ hOld = SelectObject(hPicture, pictures[static_cast<size_t>(i)]);
      // A 3 by 3 grid with columns at 14, 108 and 202 and rows at 11, 85 and 159. The last row
      // would end at 219, so the target clips it at 200.
      BitBlt(hTarget, 14 + 94 * (i % 3), 11 + 74 * (i / 3), 80, 60, hPicture, 0, 0, SRCCOPY);
      // Puts the old bitmap back, since GDI won't delete a bitmap that is still selected into a
      // device context.
      SelectObject(hPicture, hOld);
    }
    benchmark::ClobberMemory();
  }
  for (HBITMAP b : pictures) DeleteObject(b);
  DeleteDC(hPicture);
  DeleteDC(hTile);
  DeleteObject(hTileBmp);
  DeleteDC(hTarget);
  DeleteObject(hTarget_bmp);
  ReleaseDC(nullptr, hScreen);
}
BENCHMARK(GdiBlitOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
