// Scroll bar positions and the trackbar's notifications.
#include <gtest/gtest.h>

#include <vector>

#include "platform/user/controls_basic.h"
#include "platform/user/controls_scroll.h"
#include "platform/user/user.h"

namespace {

std::vector<std::pair<WORD, int>> g_scrolls;  // code, position

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL) g_scrolls.emplace_back(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND Owner() {
  WNDCLASSW wc{0, OwnerProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"TxScrollOwner"};
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"TxScrollOwner", u"", WS_POPUP | WS_VSCROLL, 0, 0, 300, 100, nullptr, nullptr,
                         nullptr, nullptr);
}

TEST(ScrollInfo, PositionStaysInsideTheRangeLessThePage) {
  HWND owner = Owner();
  struct Case {
    int min, max;
    UINT page;
    int pos, want;
  };
  const Case cases[] = {{0, 99, 10, 95, 90}, {0, 99, 0, 150, 99}, {0, 99, 10, -5, 0}, {10, 20, 50, 15, 10}};
  for (const Case& c : cases) {
    SCROLLINFO si{sizeof(si), SIF_ALL, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(owner, SB_VERT, &si, FALSE), c.want) << c.pos;
    SCROLLINFO got{sizeof(got), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(owner, SB_VERT, &got));
    EXPECT_EQ(got.nPos, c.want);
    EXPECT_LE(got.nPage, static_cast<UINT>(c.max - c.min + 1));
  }
  EXPECT_EQ(GetScrollPos(owner, SB_HORZ), 0) << "the other bar is untouched";
  DestroyWindow(owner);
}

TEST(Trackbar, UserMovesNotifyProgramMovesDoNot) {
  tx::EnsureStandardControls();
  g_scrolls.clear();
  HWND owner = Owner();
  HWND track = CreateWindowExW(0, u"msctls_trackbar32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 110, 20, owner,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(310)), nullptr, nullptr);
  ASSERT_NE(track, nullptr);
  SendMessageW(track, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
  SendMessageW(track, TBM_SETPOS, TRUE, 250);
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 100) << "clamped";
  EXPECT_TRUE(g_scrolls.empty());
  SendMessageW(track, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(g_scrolls, (std::vector<std::pair<WORD, int>>{{TB_LINEUP, 99}, {TB_ENDTRACK, 99}}));
  g_scrolls.clear();
  SendMessageW(track, WM_LBUTTONDOWN, 0, MAKELONG(5, 10));
  SendMessageW(track, WM_MOUSEMOVE, 0, MAKELONG(55, 10));
  SendMessageW(track, WM_LBUTTONUP, 0, MAKELONG(55, 10));
  ASSERT_EQ(g_scrolls.size(), 4u);
  EXPECT_EQ(g_scrolls[0], (std::pair<WORD, int>{TB_THUMBTRACK, 0}));
  EXPECT_EQ(g_scrolls[1], (std::pair<WORD, int>{TB_THUMBTRACK, 50}));
  EXPECT_EQ(g_scrolls[2].first, TB_THUMBPOSITION);
  EXPECT_EQ(g_scrolls[3].first, TB_ENDTRACK);
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 50);
  DestroyWindow(owner);
}

}  // namespace
