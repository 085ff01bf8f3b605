// The skinned scroll bar under synthetic mouse input: the thumb's clamping, track presses, drags
// that keep their grab offset, what the listener hears, and the pictures it draws.
#include <gtest/gtest.h>

#include <vector>

#include "Program/Component/CCustomizeScrollbar.h"
#include "tests/Program/Component/ControlHostFixture.h"
#include "tests/outside/UILayoutMgr/SkinFixture.h"

namespace {

struct Heard {
  UINT message;
  POINT point;
  BOOL grabbed;
};

class CRecordingListener : public CCallbackBase {
 public:
  void OnScrollBarMouse(UINT, const POINT* pPoint, UINT nMessage, BOOL bGrabbed) override {
    heard.push_back({nMessage, *pPoint, bGrabbed});
  }
  void OnScrollBarTimer() override { ++timers; }
  std::vector<Heard> heard;
  int timers = 0;
};

// A vertical bar 20 x 200 at (40, 20) of the host, with a 20 x 20 thumb.
class ScrollbarTest : public txtest::ControlHostTest {
 protected:
  void SetUp() override {
    ControlHostTest::SetUp();
    m_bar = std::make_unique<CCustomizeScrollbar>(m_host.get(), kTrack, kThumb, 1, &m_listener);
    ASSERT_TRUE(m_bar->Create(0, 1431));
    tx::RunUntilIdle();
  }
  void TearDown() override {
    m_bar.reset();
    ControlHostTest::TearDown();
  }
  LONG CentreY() const { return m_bar->GetThumbCentre().y; }
  static constexpr RECT kTrack{40, 20, 60, 220};
  static constexpr RECT kThumb{0, 0, 20, 20};
  CRecordingListener m_listener;
  std::unique_ptr<CCustomizeScrollbar> m_bar;
};

TEST_F(ScrollbarTest, ThumbCentreStaysWithinHalfAThumbOfTheEnds) {
  const std::pair<LONG, LONG> cases[] = {{-50, 10}, {0, 10}, {10, 10}, {11, 11}, {100, 100},
                                         {189, 189}, {190, 190}, {191, 190}, {500, 190}};
  for (auto [in, want] : cases) {
    POINT pt{7, in};
    m_bar->SetThumbPos(&pt);
    EXPECT_EQ(pt.y, want) << "asked " << in;
    EXPECT_EQ(pt.x, 7) << "the other axis is kept";
    EXPECT_EQ(CentreY(), want) << "asked " << in;
  }
}

TEST_F(ScrollbarTest, TrackPressMovesTheThumbOnlyAtTheReleaseCentredOnIt) {
  POINT start{10, 50};
  m_bar->SetThumbPos(&start);
  Mouse(WM_LBUTTONDOWN, 50, 20 + 150);
  EXPECT_EQ(::GetCapture(), m_bar->GetSafeHwnd());
  Mouse(WM_MOUSEMOVE, 50, 20 + 160);
  EXPECT_EQ(CentreY(), 50) << "a press beside the thumb does not drag it";
  Mouse(WM_LBUTTONUP, 50, 20 + 199);
  EXPECT_EQ(CentreY(), 190) << "the release point, clamped";
  EXPECT_EQ(::GetCapture(), nullptr);
  ASSERT_EQ(m_listener.heard.size(), 3u);
  EXPECT_EQ(m_listener.heard[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_FALSE(m_listener.heard[0].grabbed);
  EXPECT_EQ(m_listener.heard[1].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(m_listener.heard[2].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(m_listener.heard[2].point.y, 190) << "the listener hears the clamped point";
}

TEST_F(ScrollbarTest, DragKeepsTheGrabOffsetAndEndsCentredOnTheRelease) {
  // Thumb centre 10; the press 5 below it.
  Mouse(WM_LBUTTONDOWN, 50, 20 + 15);
  Mouse(WM_MOUSEMOVE, 50, 20 + 65);
  EXPECT_EQ(CentreY(), 60) << "the thumb follows 5 above the pointer";
  Mouse(WM_MOUSEMOVE, 50, 20 + 300);
  EXPECT_EQ(CentreY(), 190);
  Mouse(WM_LBUTTONUP, 50, 20 + 120);
  EXPECT_EQ(CentreY(), 120) << "at the release the thumb centres on the point";
  ASSERT_EQ(m_listener.heard.size(), 4u);
  for (const Heard& h : m_listener.heard) EXPECT_TRUE(h.grabbed);
}

TEST_F(ScrollbarTest, MovesWithoutThePressedButtonAndOtherTimersReachNoListener) {
  Mouse(WM_MOUSEMOVE, 50, 20 + 30);
  Mouse(WM_LBUTTONUP, 50, 20 + 30);
  EXPECT_TRUE(m_listener.heard.empty());
  m_bar->SendMessage(WM_TIMER, 5);
  EXPECT_EQ(m_listener.timers, 0);
  m_bar->SendMessage(WM_TIMER, SCROLLBAR_TIMER_ID);
  EXPECT_EQ(m_listener.timers, 1);

  CCustomizeScrollbar silent(m_host.get(), RECT{100, 20, 120, 220}, kThumb, 1, nullptr);
  ASSERT_TRUE(silent.Create(0, 1432));
  tx::RunUntilIdle();
  Mouse(WM_LBUTTONDOWN, 110, 40);
  Mouse(WM_LBUTTONUP, 110, 100);
  silent.SendMessage(WM_TIMER, SCROLLBAR_TIMER_ID);
  EXPECT_EQ(silent.GetThumbCentre().y, 80) << "a bar without a listener still works";
}

TEST_F(ScrollbarTest, DrawsTheTrackAndTheVisibleThumbStretchedToTheirSizes) {
  std::filesystem::path folder = txtest::MakeDir("skin");
  skintest::WriteSolidBmp(folder / "track.bmp", 10, 50, 0x404040);
  skintest::WriteSolidBmp(folder / "thumb.bmp", 5, 5, 0xE0A020);
  m_bar->SetBitmaps(skintest::W(folder / "track.bmp").c_str(), skintest::W(folder / "thumb.bmp").c_str(), kTrack,
                    kThumb, 1);
  POINT pt{0, 100};
  m_bar->SetThumbPos(&pt);
  EXPECT_EQ(Shown(50, 20 + 100), 0x404040u) << "the thumb is hidden until its owner shows it";
  m_bar->SetThumbVisible(TRUE);
  m_bar->Invalidate();
  EXPECT_EQ(Shown(50, 20 + 100), 0xE0A020u);
  EXPECT_EQ(Shown(59, 20 + 109), 0xE0A020u);
  EXPECT_EQ(Shown(50, 20 + 111), 0x404040u);
  EXPECT_EQ(Shown(59, 20 + 199), 0x404040u);
  EXPECT_EQ(Shown(61, 20 + 100), 0x2080C0u) << "the host beside the bar";

  // Missing or broken pictures draw nothing from them; the bar still works.
  txtest::WriteFile(folder / "broken.png", "\x89PNG not really");
  m_bar->SetBitmaps(skintest::W(folder / "missing.bmp").c_str(), skintest::W(folder / "broken.png").c_str(),
                    kTrack, kThumb, 1);
  m_bar->SetThumbVisible(TRUE);
  m_bar->Invalidate();
  tx::RunUntilIdle();
  Mouse(WM_LBUTTONDOWN, 50, 20 + 5);
  Mouse(WM_LBUTTONUP, 50, 20 + 70);
  EXPECT_EQ(CentreY(), 70);
}

}  // namespace
