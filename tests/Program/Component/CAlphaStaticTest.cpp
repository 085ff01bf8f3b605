// The dimming overlay blends its colour over what the screen shows under it once, and repeats
// that picture on later paints instead of darkening further.
#include <gtest/gtest.h>

#include "Program/Component/CAlphaStatic.h"
#include "tests/Program/Component/ControlHostFixture.h"

namespace {

using AlphaStaticTest = txtest::ControlHostTest;

// The blend of the overlay's colour channel over a background channel at alpha 150.
uint32_t Blend(uint32_t over, uint32_t under) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF;
    out |= ((o * 150 + u * 105 + 127) / 255) << shift;
  }
  return out;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -1 || d > 1) return false;
  }
  return true;
}

TEST_F(AlphaStaticTest, BlendsOnceOverTheHostAndRepaintsTheSamePicture) {
  CAlphaStatic overlay;
  ASSERT_TRUE(overlay.Create(m_host.get(), 1450, CRect(20, 30, 220, 130), RGB(50, 50, 50), 150));
  tx::RunUntilIdle();
  EXPECT_EQ(m_host->m_nPaints, 1) << "the host's picture under the overlay is kept, not painted again";
  uint32_t want = Blend(0x323232, 0x2080C0);
  EXPECT_TRUE(Near(Shown(20, 30), want)) << std::hex << Shown(20, 30) << " want " << want;
  EXPECT_TRUE(Near(Shown(219, 129), want)) << std::hex << Shown(219, 129);
  EXPECT_EQ(Shown(19, 30), 0x2080C0u) << "outside the overlay";
  EXPECT_EQ(Shown(220, 129), 0x2080C0u);
  uint32_t first = Shown(100, 80);
  for (int i = 0; i < 5; ++i) {
    overlay.Invalidate();
    overlay.UpdateWindow();
  }
  EXPECT_EQ(Shown(100, 80), first) << "repainting does not darken it";
}

TEST_F(AlphaStaticTest, ShowsWhatLiesUnderItIncludingOtherColours) {
  // A second colour under half of the overlay: the blend keeps the difference.
  txtest::CColourHost patch(RGB(0xF0, 0xF0, 0x10));
  ASSERT_TRUE(patch.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(120, 30, 220, 130), m_host.get(), 7));
  tx::RunUntilIdle();
  CAlphaStatic overlay;
  ASSERT_TRUE(overlay.Create(m_host.get(), 1450, CRect(20, 30, 220, 130), RGB(50, 50, 50), 150));
  EXPECT_TRUE(Near(Shown(60, 60), Blend(0x323232, 0x2080C0))) << std::hex << Shown(60, 60);
  EXPECT_TRUE(Near(Shown(160, 60), Blend(0x323232, 0xF0F010))) << std::hex << Shown(160, 60);
}

}  // namespace
