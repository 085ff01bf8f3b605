// A room list inside the list-kit fixture, with an owner window of its own that records what the
// list tells it and says whether the camera's picture is there, and pictures as 32-bit DIB sections
// of one colour and full opacity.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Program/CDragEffectListCtrl.h"
#include "Program/CEffectListCtrl.h"
#include "Program/ThumbListResources.h"
#include "tests/Program/Component/ListKitFixture.h"

namespace txtest {

struct HeardMouse {
  UINT nMessage;
  UINT nFlags;
  POINT point;
  WPARAM wParam;
  HWND hwndFrom;
};

class COwnerRecorder : public CWnd, public IThumbnailSource {
 public:
  std::vector<HeardMouse> mouse;
  std::vector<WPARAM> played;
  BOOL bSourceReady = TRUE;
  BOOL IsThumbnailSourceReady() const override { return bSourceReady; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == NM_LIST_MOUSE) {
      const auto* nm = reinterpret_cast<const NMLISTMOUSE*>(lParam);
      mouse.push_back({nm->nMessage, nm->nFlags, POINT{nm->x, nm->y}, wParam, nm->hdr.hwndFrom});
      return 0;
    }
    if (message == WM_THUMB_CLICK) {
      played.push_back(wParam);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Premultiplied, opaque unless given.
inline HBITMAP SolidDib(COLORREF colour, int width, int height, BYTE alpha = 0xFF) {
  HBITMAP hBitmap = nullptr;
  void* pBits = nullptr;
  if (!CreateDIBSection32(width, -height, &hBitmap, &pBits)) return nullptr;
  auto scale = [alpha](BYTE c) { return static_cast<uint32_t>(c * alpha / 255); };
  uint32_t pixel = (static_cast<uint32_t>(alpha) << 24) | (scale(GetRValue(colour)) << 16) |
                   (scale(GetGValue(colour)) << 8) | scale(GetBValue(colour));
  auto* p = static_cast<uint32_t*>(pBits);
  for (int i = 0; i < width * height; ++i) p[i] = pixel;
  return hBitmap;
}

// What every room list test starts from: the shared resources empty, and an owner.
class ThumbListTest : public ListKitTest {
 protected:
  void SetUp() override {
    ListKitTest::SetUp();
    GetThumbListResources() = ThumbListResources{};
    m_owner = std::make_unique<COwnerRecorder>();
    ASSERT_TRUE(m_owner->CreateEx(0, nullptr, u"owner", WS_CHILD, 0, 0, 1, 1, m_host->GetSafeHwnd(), nullptr));
  }
  void TearDown() override {
    DeleteThumbListPreviews();
    ThumbListResources& r = GetThumbListResources();
    for (HBITMAP b : {r.hBlankThumbnail, r.hVideoFileIcon, r.hPlayThumb})
      if (b) DeleteObject(b);
    r = ThumbListResources{};
    m_owner.reset();
    ListKitTest::TearDown();
  }
  // Lays the list out in the fixture's place and has it draw its items through its own item
  // rendering, as the main frame's callback does.
  static void Place(CListViewBase* pView, int nHGap = 10, int nVGap = 10) {
    RECT rc{kListLeft, kListTop, kListLeft + kListWidth, kListTop + kListHeight};
    pView->InitLayout(u"Default", &rc, 0, CreateSolidBitmap(kTileColour, 8, 8), 0, nHGap, nVGap);
    pView->Setup(0, nullptr, TRUE, FALSE);
    pView->SetImageCallback(
        [](int nItem, HBITMAP* phPicture, void* pContext) {
          *phPicture = static_cast<IListView*>(static_cast<CListViewBase*>(pContext))->RenderItemBitmap(nItem);
          return TRUE;
        },
        pView);
  }
  // The list-client point of an item's image, at an offset from its top-left corner.
  static POINT ImagePoint(CListViewBase* pView, int nItem, int dx, int dy) {
    POINT offset{};
    pView->GetImageOffset(nItem, &offset);
    RECT image{};
    pView->GetImageRect(&image);
    return POINT{offset.x + image.left + dx, offset.y + image.top + dy};
  }
  // The colours along an edge's line, from the edge 32 pixels inward, through a point across.
  uint32_t EdgeBand(BOOL bVertical, BOOL bFar, int nAcross, int nDepth) {
    int nExtent = bVertical ? kListHeight : kListWidth;
    int d = bFar ? nExtent - 1 - nDepth : nDepth;
    return bVertical ? ListShown(nAcross, d) : ListShown(d, nAcross);
  }
  std::vector<uint32_t> EdgeBand(BOOL bVertical, BOOL bFar, int nAcross) {
    std::vector<uint32_t> band;
    for (int d = 0; d < 32; ++d) band.push_back(EdgeBand(bVertical, bFar, nAcross, d));
    return band;
  }
  // The band as the list without fade shows it, with the background blended over it at 255 - 8d.
  static std::vector<uint32_t> Faded(const std::vector<uint32_t>& plain) {
    std::vector<uint32_t> out;
    uint32_t tile = Rgb(kTileColour);
    for (size_t d = 0; d < plain.size(); ++d) {
      uint32_t a = 255 - 8 * static_cast<uint32_t>(d), mixed = 0;
      for (int shift : {0, 8, 16}) {
        uint32_t s = (tile >> shift) & 0xFF, t = (plain[d] >> shift) & 0xFF;
        mixed |= ((s * a + t * (255 - a) + 127) / 255) << shift;
      }
      out.push_back(mixed);
    }
    return out;
  }
  static bool Near(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)) > 2)
          return false;
    return true;
  }
  // Shows the list made without fade and then with it, at its start and scrolled to its end:
  // an edge fades exactly where the list can scroll on. The maker places the list and its items.
  void ExpectEdgeFades(const std::function<std::unique_ptr<CListViewBase>(int nFade)>& make, int nFade) {
    BOOL bVertical = nFade == LISTFADE_VERTICAL;
    std::vector<uint32_t> plain[4], faded[4];
    for (int pass = 0; pass < 2; ++pass) {
      std::unique_ptr<CListViewBase> list = make(pass == 0 ? LISTFADE_NONE : nFade);
      POINT middle = ImagePoint(list.get(), 0, 40, 30);
      int nAcross = bVertical ? middle.x : middle.y;
      std::vector<uint32_t>* out = pass == 0 ? plain : faded;
      out[0] = EdgeBand(bVertical, FALSE, nAcross);
      out[1] = EdgeBand(bVertical, TRUE, nAcross);
      SIZE far = bVertical ? SIZE{0, 5000} : SIZE{5000, 0};
      list->Scroll(&far);
      EXPECT_GT(list->GetScrollPos(bVertical ? SB_VERT : SB_HORZ), 0);
      out[2] = EdgeBand(bVertical, FALSE, nAcross);
      out[3] = EdgeBand(bVertical, TRUE, nAcross);
    }
    uint32_t tile = Rgb(kTileColour);
    EXPECT_NE(std::count(plain[1].begin(), plain[1].end(), tile), 32) << "items lie under the far edge";
    EXPECT_NE(std::count(plain[2].begin(), plain[2].end(), tile), 32) << "and under the start edge scrolled";
    EXPECT_TRUE(Near(faded[0], plain[0])) << "at its start, no fade at the start edge";
    EXPECT_TRUE(Near(faded[1], Faded(plain[1]))) << "but at the far edge";
    EXPECT_TRUE(Near(faded[2], Faded(plain[2]))) << "scrolled to its end, the start edge fades";
    EXPECT_TRUE(Near(faded[3], plain[3])) << "and the far edge does not";
  }
  std::unique_ptr<COwnerRecorder> m_owner;
};

}  // namespace txtest
