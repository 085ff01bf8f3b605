// A thumbnail list inside a parent that records what the list tells it, on a host of a known
// colour; the pictures are solid colours by item, the background an 8 x 8 grey tile.
#pragma once

#include <memory>
#include <vector>

#include "Program/Component/CLibListCtrl.h"
#include "tests/Program/Component/ControlHostFixture.h"

namespace txtest {

struct HeardMessage {
  UINT message;
  UINT code;  // WM_NOTIFY's code
  WPARAM wParam;
  int item;  // NM_DBLCLK's item
};

class CListParent : public CColourHost {
 public:
  CListParent() : CColourHost(RGB(0x20, 0x80, 0xC0)) {}
  std::vector<HeardMessage> heard;
  int Count(UINT message, UINT code = 0) const {
    int n = 0;
    for (const HeardMessage& h : heard) n += h.message == message && h.code == code;
    return n;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      int item = hdr->code == NM_DBLCLK ? reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem : 0;
      if (hdr->code == NM_DBLCLK || hdr->code == NM_LIBLIST_DRAGDROP || hdr->code == NM_LIBLIST_KEYUP)
        heard.push_back({message, hdr->code, wParam, item});
    } else if (message >= WM_LIBLIST_VSCROLL && message <= WM_LIBLIST_DROPFILES) {
      heard.push_back({message, 0, wParam, 0});
    }
    return CColourHost::WindowProc(message, wParam, lParam);
  }
};

constexpr COLORREF kTileColour = RGB(0x80, 0x80, 0x80);

// Item i's picture: 80 x 60 of PictureColour(i).
inline COLORREF PictureColour(int nItem) {
  return RGB(0x10 * (nItem + 1), 0xC0, 0x30);
}
inline BOOL SolidPicture(int nItem, HBITMAP* phPicture, void*) {
  *phPicture = CreateSolidBitmap(PictureColour(nItem), 80, 60);
  return TRUE;
}
constexpr COLORREF kBandColour = RGB(0xF0, 0xF0, 0xE8);
// The same with a light band over its lowest 20 rows, so that a picture drawn upside down shows.
inline BOOL BandedPicture(int nItem, HBITMAP* phPicture, void*) {
  HBITMAP hBitmap = CreateSolidBitmap(PictureColour(nItem), 80, 60);
  HDC hDC = CreateCompatibleDC(nullptr);
  HGDIOBJ hOld = SelectObject(hDC, hBitmap);
  RECT rcBand{0, 40, 80, 60};
  HBRUSH hBrush = CreateSolidBrush(kBandColour);
  FillRect(hDC, &rcBand, hBrush);
  DeleteObject(hBrush);
  SelectObject(hDC, hOld);
  DeleteDC(hDC);
  *phPicture = hBitmap;
  return TRUE;
}
inline uint32_t Rgb(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

class ListKitTest : public ControlHostTest {
 protected:
  static constexpr int kListLeft = 10, kListTop = 10, kListWidth = 300, kListHeight = 200;
  void SetUp() override {
    ControlHostTest::SetUp();
    m_parent = std::make_unique<CListParent>();
    ASSERT_TRUE(m_parent->CreateEx(0, nullptr, u"parent", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                   m_host->GetSafeHwnd(), nullptr));
    tx::RunUntilIdle();
  }
  void TearDown() override {
    m_parent.reset();
    ControlHostTest::TearDown();
  }
  // A point of the list's client area, as the display delivers it.
  static void ListMouse(UINT message, int x, int y, DWORD data = 0) {
    tx::InjectMouse(message, POINT{kLeft + kListLeft + x, kTop + kListTop + y}, data);
    tx::RunUntilIdle();
  }
  uint32_t ListShown(int x, int y) { return Shown(kListLeft + x, kListTop + y); }
  std::unique_ptr<CListParent> m_parent;
};

}  // namespace txtest
