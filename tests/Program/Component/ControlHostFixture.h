// A top-level window of a known colour at a known place of the screen, to host the controls under
// test, and what the screen shows of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Program/Helper/ImageHelper.h"
#include "platform/mfc/mfc.h"
#include "platform/user/testing.h"
#include "tests/support/xvfb.h"

namespace txtest {

class CColourHost : public CWnd {
 public:
  explicit CColourHost(COLORREF crFill) : m_crFill(crFill) {}
  COLORREF m_crFill;
  int m_nPaints = 0;

 protected:
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_crFill);
    ++m_nPaints;
  }
  DECLARE_MESSAGE_MAP()
};

class ControlHostTest : public ::testing::Test {
 protected:
  static constexpr int kLeft = 100, kTop = 80, kWidth = 320, kHeight = 240;
  void SetUp() override {
    StartupGdiplus();
    m_host = std::make_unique<CColourHost>(RGB(0x20, 0x80, 0xC0));
    ASSERT_TRUE(m_host->CreateEx(0, nullptr, u"host", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight,
                                 nullptr, nullptr));
    tx::RunUntilIdle();
  }
  void TearDown() override {
    if (m_host && m_host->GetSafeHwnd()) m_host->DestroyWindow();
    tx::RunUntilIdle();
    ShutdownGdiplus();
  }
  // The colour the screen shows at a point of the host's client area, as 0xRRGGBB.
  uint32_t Shown(int x, int y) {
    tx::RunUntilIdle();
    return tx::RenderWindow(m_host->GetSafeHwnd()).At(x, y) & 0xFFFFFF;
  }
  // A mouse message at a point of the host's client area, as the display delivers it.
  static void Mouse(UINT message, int x, int y) {
    tx::InjectMouse(message, POINT{kLeft + x, kTop + y});
    tx::RunUntilIdle();
  }
  std::unique_ptr<CColourHost> m_host;
};

// With TX_KEEP_SCREENSHOT naming a file, the screenshot goes there as a PNG, for a look.
inline void KeepScreenshotPng(const Screenshot& shot) {
  const char* keep = std::getenv("TX_KEEP_SCREENSHOT");
  if (!keep || shot.rgb.empty()) return;
  HBITMAP out = nullptr;
  void* px = nullptr;
  // The PNG writer reads the rows of a bottom-up DIB.
  if (!CreateDIBSection32(shot.width, shot.height, &out, &px)) return;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      static_cast<uint32_t*>(px)[static_cast<size_t>(shot.height - 1 - y) * shot.width + x] =
          0xFF000000u | shot.rgb[static_cast<size_t>(y) * shot.width + x];
  SaveBitmapAsPng(out, tx::FromUtf8(keep).c_str());
  DeleteObject(out);
}

}  // namespace txtest
