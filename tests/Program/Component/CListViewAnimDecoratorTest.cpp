// The animation decorator over a real view of 40 thumbnails: the easing curve, the steps an
// animation takes (pumped by hand), flings, track clicks and the scroll bar's thumb.
#include <gtest/gtest.h>

#include "Program/Component/CListViewAnimDecorator.h"
#include "Program/Component/CListViewBase.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/date_time.h"
#include "tests/Program/Component/FakeListView.h"
#include "tests/Program/Component/ListKitFixture.h"

namespace {

TEST(EaseCurve, ValuesInSinglePrecision) {
  struct Case {
    int a, b;
    float want;
  };
  // With c at 1/256, the curve's end is 100 * 256 / 255 = 100.392, and at t = 1 the factor 1 -
  // 1/256 brings that back to exactly 100. Here t is the first argument over the second without
  // its sign, so 300 over 3000 is 0.1. A distance of 0 must give 0 and not a division by zero.
  const Case cases[] = {
      {300, 100, 100.392151f},                         // t = 3: a little beyond B
      {300, 3000, 1281.96021f},                        // t = 0.1
      {100, 100, 100.392151f * (1.0f - 0.00390625f)},  // t = 1 reaches B exactly
      {300, -100, 100.392151f},                        // the sign does not count
      {300, 0, 0.0f},
  };
  EaseCurve curve;
  EXPECT_FLOAT_EQ(curve.c, 0.00390625f);
  for (const Case& c : cases) EXPECT_FLOAT_EQ(curve.Value(c.a, c.b), c.want) << c.a << ", " << c.b;
  // The cast drops the fraction: 1281.96 becomes 1281. The decorator tests below work out the
  // covered distance in the same way.
  EXPECT_EQ(static_cast<int>(curve.Value(300, 100)), 100);
  EXPECT_EQ(static_cast<int>(curve.Value(300, 3000)), 1281);

  float sum = 0.0f;
  // Asks for the growth since the previous call, at 10, 20 and so on up to 300. The thirty parts
  // must add up to the curve's value at 300, within a small allowance for float rounding, and
  // lastT ends at 300 / 3000 = 0.1.
  for (int step = 1; step <= 30; ++step) sum += curve.NextDelta(step * 10, 3000);
  EXPECT_FLOAT_EQ(curve.lastY, curve.Value(300, 3000));
  EXPECT_NEAR(sum, curve.lastY, 0.01f);
  EXPECT_FLOAT_EQ(curve.lastT, 0.1f);
}

// Wraps a real CListViewBase in the decorator and drives the animation by sending the scroll bar
// its timer message. Positions are read back through the decorator, so they are the ones the view
// has reached.
class AnimDecoratorTest : public txtest::ListKitTest {
 protected:
  void SetUp() override {
    txtest::ListKitTest::SetUp();
    auto view = std::make_unique<CListViewBase>(7);
    // Taken before the unique_ptr is given away: the decorator holds the view from the constructor
    // on, and this pointer is valid for as long as m_anim lives.
    m_pView = view.get();
    ASSERT_TRUE(view->Create(WS_CHILD | WS_VISIBLE | LVS_ICON, m_parent.get(), 1300, FALSE));
    RECT rc{kListLeft, kListTop, kListLeft + kListWidth, kListTop + kListHeight};
    view->InitLayout(u"Default", &rc, 0, CreateSolidBitmap(txtest::kTileColour, 8, 8), 0, 10, 10);
    view->Setup(0, txtest::SolidPicture, TRUE, FALSE);
    std::unique_ptr<IListView> inner = std::move(view);
    m_anim = std::make_unique<CListViewAnimDecorator>(m_pView, inner, &kTrack, &kThumb, FALSE);
  }
  void TearDown() override {
    m_anim.reset();
    txtest::ListKitTest::TearDown();
  }
  // Adds to what is there, so 3 and then 37 make 40. The entries all carry the address of the one
  // m_item, which is declared before m_anim and so is destroyed after it.
  void Fill(int nItems) {
    for (int i = 0; i < nItems; ++i)
      m_anim->InsertItemEx(reinterpret_cast<DWORD_PTR>(&m_item), -1, FALSE, FALSE);
  }
  int Pos() { return m_anim->GetScrollPos(SB_VERT); }
  // Scroll takes a distance, so the present position is subtracted: going from 121 to 300 scrolls
  // by 179.
  void ScrollTo(int nPos) {
    SIZE d{0, nPos - Pos()};
    m_anim->Scroll(&d);
  }
  // Runs the animation's timer by hand, one step per tick; the positions after each step.
  std::vector<int> Pump() {
    ::KillTimer(m_anim->GetScrollBar()->GetSafeHwnd(), SCROLLBAR_TIMER_ID);
    std::vector<int> positions;
    // A full animation has 30 steps; the limit of 40 ends the loop if one should fail to stop.
    for (int tick = 0; tick < 40 && m_anim->IsAnimating(); ++tick) {
      int before = m_anim->GetAnimStep();
      m_anim->GetScrollBar()->SendMessage(WM_TIMER, SCROLLBAR_TIMER_ID);
      // A tick that ends the animation without raising the step is not recorded, so the list holds
      // one position for each step taken.
      if (m_anim->GetAnimStep() == before + 1) positions.push_back(Pos());
    }
    return positions;
  }
  // With a thumb 20 high on a track of 200, the thumb's centre can run from 10 to 190.
  static constexpr RECT kTrack{0, 0, 20, 200};
  static constexpr RECT kThumb{0, 0, 20, 20};
  txtest::CNamedItem m_item{u"a"};
  CListViewBase* m_pView = nullptr;
  std::unique_ptr<CListViewAnimDecorator> m_anim;
};

TEST_F(AnimDecoratorTest, AnimationsJumpThenEaseStepByStep) {
  Fill(40);
  struct Case {
    int start, distance, jumped;
    std::vector<int> positions;
  };
  // The first step of 100 is the curve at 10, which is 42.7 and moves 43 pixels; the next grows by
  // 24.5 and moves 25, to 68. Because small steps are raised to a whole pixel, an animation may
  // pass its distance: the first ends at 121, the second at 43 instead of 50.
  const Case cases[] = {
      // 100 pixels: nothing jumped; steps below a pixel still move one, until the curve stops.
      {0, 100, 0, {43,  68,  82,  90,  95,  98,  100, 101, 102, 103, 104, 105, 106, 107,
                   108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121}},
      // Backwards from 300; all 30 steps.
      {300, -250, 0, {250, 210, 178, 152, 131, 115, 102, 91, 83, 76, 71, 67, 64, 61, 59,
                      57,  56,  55,  54,  53,  52,  51,  50, 49, 48, 47, 46, 45, 44, 43}},
  };
  for (const Case& c : cases) {
    // The previous case leaves the list where its animation ended, so each one first returns to
    // its own start.
    ScrollTo(c.start);
    ASSERT_EQ(Pos(), c.start);
    m_anim->AnimateScrollBy(POINT{0, 0}, c.distance);
    EXPECT_EQ(Pos(), c.start + c.jumped);
    EXPECT_TRUE(m_anim->IsAnimating());
    EXPECT_EQ(m_anim->IsAnimPositive(), c.distance > 0);
    EXPECT_EQ(Pump(), c.positions) << "distance " << c.distance;
    EXPECT_FALSE(m_anim->IsAnimating());
  }
}

TEST_F(AnimDecoratorTest, LongDistancesJumpTheRestAndStopAtTheRangeEnd) {
  Fill(40);
  SCROLLINFO si{};
  m_anim->GetScrollInfo(SB_VERT, &si);
  // The range has to be longer than 30 steps can cover, or nothing would be left to jump. At 600
  // the curve reaches 564.
  ASSERT_GT(si.nMax, 600);
  ScrollTo(0);
  m_anim->AnimateScrollBy(POINT{0, 0}, 5000);
  EXPECT_EQ(m_anim->GetAnimDistance(), si.nMax) << "shortened to end at nMax";
  EaseCurve curve;
  // What the steps will cover; the rest is jumped at once, before the first of them. For an nMax
  // of 1200, t is 0.25 and the curve gives 903, leaving a jump of 297. The jump cannot go beyond
  // the last position, nMax - nPage + 1.
  int covered = static_cast<int>(curve.Value(300, si.nMax));
  EXPECT_EQ(Pos(), std::min(si.nMax - covered, si.nMax - static_cast<int>(si.nPage) + 1));
  Pump();
  EXPECT_EQ(Pos(), si.nMax - static_cast<int>(si.nPage) + 1) << "at the end of the range";
  EXPECT_EQ(m_anim->GetThumbCentre().y, 190) << "the thumb at the end of the track";

  // A new animation replaces a running one.
  m_anim->AnimateScrollBy(POINT{0, 0}, -100);
  ::KillTimer(m_anim->GetScrollBar()->GetSafeHwnd(), SCROLLBAR_TIMER_ID);
  m_anim->GetScrollBar()->SendMessage(WM_TIMER, SCROLLBAR_TIMER_ID);
  m_anim->AnimateScrollBy(POINT{0, 0}, -100);
  // The tick in between had taken the first animation on, so a step of 1 shows that the second
  // began afresh.
  EXPECT_EQ(m_anim->GetAnimStep(), 1);
}

TEST_F(AnimDecoratorTest, DragsMoveTheContentAndReleasesWherePressedStartNothing) {
  Fill(40);
  POINT press{50, 150}, moved{50, 110};
  m_anim->OnListMouse(MK_LBUTTON, &press, WM_LBUTTONDOWN);
  m_anim->OnListMouse(MK_LBUTTON, &moved, WM_MOUSEMOVE);
  // The pointer went up from 150 to 110, so the content follows by 40 pixels and the position
  // grows by the same amount.
  EXPECT_EQ(Pos(), 40) << "the content follows the pointer";
  m_anim->OnListMouse(0, &press, WM_LBUTTONUP);
  EXPECT_FALSE(m_anim->IsAnimating()) << "released where pressed";

  ScrollTo(0);
  m_anim->OnListMouse(MK_LBUTTON, &press, WM_LBUTTONDOWN);
  // The fling's speed comes from the local time; wait until some of it has passed.
  SYSTEMTIME start{}, now{};
  GetLocalTime(&start);
  for (int i = 0; i < 1000; ++i) {
    GetLocalTime(&now);
    // The seconds are compared as well, so that a clock found at the same millisecond of a later
    // second still counts as having moved.
    if (now.wMilliseconds != start.wMilliseconds || now.wSecond != start.wSecond) break;
    Sleep(1);
  }
  m_anim->OnListMouse(MK_LBUTTON, &moved, WM_MOUSEMOVE);
  m_anim->OnListMouse(0, &moved, WM_LBUTTONUP);
  EXPECT_TRUE(m_anim->IsAnimating()) << "a fling upwards scrolls on downwards";
  EXPECT_TRUE(m_anim->IsAnimPositive());
}

TEST_F(AnimDecoratorTest, TrackClicksAnimateAndTheThumbShowsOnlyWhenItemsOverflow) {
  m_anim->UpdateScrollBar(FALSE);
  EXPECT_FALSE(m_anim->GetScrollBar()->IsThumbVisible()) << "an empty list";
  Fill(3);
  m_anim->UpdateScrollBar(FALSE);
  EXPECT_FALSE(m_anim->GetScrollBar()->IsThumbVisible()) << "every item fits";
  Fill(37);
  // TRUE keeps the position while the bar is brought up to date; FALSE, used at the end of this
  // test, moves the list to its end.
  m_anim->UpdateScrollBar(TRUE);
  EXPECT_TRUE(m_anim->GetScrollBar()->IsThumbVisible());
  EXPECT_EQ(Pos(), 0) << "kept";

  // The thumb rests at the top, from 0 to 20, so y = 150 hits the bare track below it.
  POINT below{10, 150};
  m_anim->OnScrollBarMouse(0, &below, WM_LBUTTONDOWN, FALSE);
  m_anim->OnScrollBarMouse(0, &below, WM_LBUTTONUP, FALSE);
  EXPECT_TRUE(m_anim->IsAnimating());
  EXPECT_TRUE(m_anim->IsAnimPositive()) << "towards the clicked place";
  Pump();
  EXPECT_GT(Pos(), 0);

  m_anim->UpdateScrollBar(FALSE);
  SCROLLINFO si{};
  m_anim->GetScrollInfo(SB_VERT, &si);
  // Both ends of a scroll range are included, hence the + 1: an nMax of 99 with a page of 10 gives
  // 90 as the last position.
  EXPECT_EQ(Pos(), si.nMax - static_cast<int>(si.nPage) + 1) << "moved to its end";
}

TEST_F(AnimDecoratorTest, CapabilitiesNameTheDecoratorsOfTheChain) {
  EXPECT_TRUE(m_anim->HasCapability(LISTVIEW_CAP_ANIMATION));
  EXPECT_FALSE(m_anim->HasCapability(LISTVIEW_CAP_ORDER));
  // The inner view answers for itself alone and does not know that a decorator wraps it.
  EXPECT_FALSE(m_pView->HasCapability(LISTVIEW_CAP_ANIMATION));
  EXPECT_EQ(m_anim->GetScrollBarKind(), SB_VERT);
  m_anim->InsertItemEx(reinterpret_cast<DWORD_PTR>(&m_item), -1, TRUE, FALSE);
  EXPECT_EQ(m_pView->GetItemCount(), 1) << "appended through InsertItem";
}

// The frame hosts its lists' bars: a new bar orientation arranges the list's own items, in
// columns for a horizontal bar and in rows for a vertical one, and leaves the host's style alone.
TEST_F(AnimDecoratorTest, TheBarOrientationArrangesTheListsItemsNotTheHosts) {
  auto view = std::make_unique<CListViewBase>(7);
  CListViewBase* pView = view.get();
  ASSERT_TRUE(view->Create(WS_CHILD | WS_VISIBLE | LVS_ICON, m_parent.get(), 1301, FALSE));
  RECT rc{kListLeft, kListTop, kListLeft + kListWidth, kListTop + kListHeight};
  view->InitLayout(u"Default", &rc, 0, CreateSolidBitmap(txtest::kTileColour, 8, 8), 0, 10, 10);
  std::unique_ptr<IListView> inner = std::move(view);
  // Here the host of the bar is the parent window, where the fixture's own decorator uses the
  // view. That separates the two windows whose style might be changed.
  CListViewAnimDecorator hosted(m_parent.get(), inner, &kTrack, &kThumb, FALSE);
  for (int i = 0; i < 12; ++i) hosted.InsertItemEx(reinterpret_cast<DWORD_PTR>(&m_item), -1, FALSE, FALSE);
  const LONG nHostStyle = m_parent->GetStyle();
  // Measures how far the second item lies from the first. It is a lambda because the items are
  // arranged anew by each change of the bar, and a difference does not depend on where the first
  // item stands.
  auto second = [&] {
    RECT first{}, next{};
    pView->GetItemRect(0, &first, LVIR_BOUNDS);
    pView->GetItemRect(1, &next, LVIR_BOUNDS);
    return POINT{next.left - first.left, next.top - first.top};
  };
  // Wider than high, to go with the FALSE that asks for a horizontal bar; the upright kTrack goes
  // with TRUE below.
  const RECT bar{0, 0, 200, 20};
  hosted.SetScrollBarSkin(FALSE, u"", u"", &bar, &kThumb, nullptr);
  EXPECT_NE(pView->GetStyle() & LVS_ALIGNLEFT, 0u);
  EXPECT_EQ(second().x, 0) << "in columns: the second item below the first";
  EXPECT_GT(second().y, 0);
  hosted.SetScrollBarSkin(TRUE, u"", u"", &kTrack, &kThumb, nullptr);
  EXPECT_EQ(pView->GetStyle() & LVS_ALIGNLEFT, 0u);
  EXPECT_GT(second().x, 0) << "in rows: the second item beside the first";
  EXPECT_EQ(second().y, 0);
  EXPECT_EQ(m_parent->GetStyle(), static_cast<DWORD>(nHostStyle));
}

}  // namespace
