// Tool tips appear over their tools after the hover delay, on the kernel clock (the children run
// it twenty times faster), and the list view's info tips ask the parent for their text.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/clock.h"
#include "platform/user/controls_listview.h"
#include "platform/user/controls_tooltip.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"
#include "tests/support/child_process.h"

namespace {

constexpr POINT kOrigin{50, 50};

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
    if (tip->hdr.code == LVN_GETINFOTIPW) {
      std::u16string text = tip->iItem == 1 ? u"party.wmv" : u"";
      text.copy(tip->pszText, static_cast<size_t>(tip->cchTextMax - 1));
      tip->pszText[std::min<size_t>(text.size(), static_cast<size_t>(tip->cchTextMax - 1))] = 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND Owner() {
  WNDCLASSW wc{0, OwnerProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"TxTipOwner"};
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"TxTipOwner", u"", WS_POPUP | WS_VISIBLE, kOrigin.x, kOrigin.y, 300, 200,
                         nullptr, nullptr, nullptr, nullptr);
}

void MoveTo(int x, int y) {
  tx::InjectMouse(WM_MOUSEMOVE, POINT{kOrigin.x + x, kOrigin.y + y});
}

std::u16string TextOf(HWND hwnd) {
  WCHAR buffer[128] = {};
  GetWindowTextW(hwnd, buffer, 128);
  return buffer;
}

TEST(Tooltip, ShowsAfterTheHoverDelay) {
  pid_t child = txtest::StartChild("TooltipChild", "ShowsAfterTheHoverDelay", {{"TX_TIME_SCALE", "20"}});
  ASSERT_GT(child, 0);
  EXPECT_EQ(txtest::WaitChild(child, 30000), 0);
}

TEST(TooltipChild, DISABLED_ShowsAfterTheHoverDelay) {
  tx::EnsureStandardControls();
  tx::EnsureTooltipControl();
  HWND owner = Owner();
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  TTTOOLINFOW tool{
      sizeof(tool), TTF_SUBCLASS, owner, 7, RECT{10, 10, 110, 60}, nullptr, const_cast<LPWSTR>(u"Snapshot")};
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
  TTTOOLINFOW empty{sizeof(empty), TTF_SUBCLASS,           owner, 8, RECT{150, 10, 250, 60},
                    nullptr,       const_cast<LPWSTR>(u"")};
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&empty)));
  EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) << "a tool is added once";

  // Judged on the time that did pass: a loaded run may overrun its 300 ms past the delay.
  DWORD moved = GetTickCount();
  MoveTo(30, 30);
  tx::RunMessagesFor(300);
  if (GetTickCount() - moved < 500) {
    EXPECT_FALSE(IsWindowVisible(tip)) << "not before the initial delay";
  }
  tx::RunMessagesFor(400);
  ASSERT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(TextOf(tip), u"Snapshot");
  EXPECT_NE(GetForegroundWindow(), tip) << "a tip takes no activation";
  EXPECT_TRUE(GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  RECT at;
  GetWindowRect(tip, &at);
  EXPECT_EQ(at.left, kOrigin.x + 30);
  EXPECT_GT(at.top, kOrigin.y + 30) << "below the pointer";
  tx::RenderedWindow r = tx::RenderWindow(tip);
  EXPECT_EQ(r.At(r.width - 2, 1), 0xFFFFFFE1u) << "the tip's own background";

  // A press hides it, and it stays away until the pointer leaves the tool and comes back.
  tx::InjectMouse(WM_LBUTTONDOWN, POINT{kOrigin.x + 30, kOrigin.y + 30});
  tx::InjectMouse(WM_LBUTTONUP, POINT{kOrigin.x + 30, kOrigin.y + 30});
  tx::RunMessagesFor(50);
  EXPECT_FALSE(IsWindowVisible(tip));
  MoveTo(32, 30);
  tx::RunMessagesFor(700);
  EXPECT_FALSE(IsWindowVisible(tip));
  MoveTo(200, 30);
  tx::RunMessagesFor(700);
  EXPECT_FALSE(IsWindowVisible(tip)) << "a tool without text shows nothing";
  MoveTo(30, 30);
  tx::RunMessagesFor(700);
  EXPECT_TRUE(IsWindowVisible(tip));

  // The auto-pop delay takes it away; a changed text shows next time; an inactive tip shows
  // nothing.
  tx::RunMessagesFor(5200);
  EXPECT_FALSE(IsWindowVisible(tip));
  tool.lpszText = const_cast<LPWSTR>(u"Burst");
  SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  MoveTo(250, 150);
  MoveTo(40, 40);
  tx::RunMessagesFor(700);
  EXPECT_EQ(TextOf(tip), u"Burst");
  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  EXPECT_FALSE(IsWindowVisible(tip));
  MoveTo(250, 150);
  MoveTo(40, 40);
  tx::RunMessagesFor(700);
  EXPECT_FALSE(IsWindowVisible(tip));

  // Near the screen's corner the tip stays on the screen, above the pointer.
  SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
  SetWindowPos(owner, nullptr, GetSystemMetrics(SM_CXSCREEN) - 60, GetSystemMetrics(SM_CYSCREEN) - 60, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  POINT corner{GetSystemMetrics(SM_CXSCREEN) - 30, GetSystemMetrics(SM_CYSCREEN) - 30};
  tx::InjectMouse(WM_MOUSEMOVE, POINT{corner.x - 20, corner.y});
  tx::InjectMouse(WM_MOUSEMOVE, corner);
  tx::RunMessagesFor(700);
  ASSERT_TRUE(IsWindowVisible(tip));
  GetWindowRect(tip, &at);
  EXPECT_LE(at.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LT(at.bottom, corner.y);
  SetWindowPos(owner, nullptr, kOrigin.x, kOrigin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(tip, TTM_POP, 0, 0);

  // A list view with info tips asks its parent for the text of the item under the pointer.
  HWND list = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 100, 300, 100,
                              owner, nullptr, nullptr, nullptr);
  LVCOLUMNW column{LVCF_WIDTH, 0, 200, nullptr, 0, 0, 0, 0};
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  for (int i = 0; i < 2; ++i) {
    LVITEMW item{LVIF_TEXT, i, 0, 0, 0, const_cast<LPWSTR>(u"row"), 0, 0, 0, 0};
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
  auto listTip = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETTOOLTIPS, 0, 0));
  ASSERT_NE(listTip, nullptr);
  MoveTo(20, 100 + 22 + 18 + 5);
  tx::RunMessagesFor(700);
  ASSERT_TRUE(IsWindowVisible(listTip));
  EXPECT_EQ(TextOf(listTip), u"party.wmv");
  MoveTo(20, 100 + 22 + 5);
  tx::RunMessagesFor(700);
  EXPECT_FALSE(IsWindowVisible(listTip)) << "the first item has no tip text";
  // From there onto an item that has one: its tip shows once the pointer rests, though the tool
  // (the whole list) is the same.
  MoveTo(20, 100 + 22 + 18 + 5);
  tx::RunMessagesFor(700);
  EXPECT_TRUE(IsWindowVisible(listTip)) << "no tip for the next item";
  EXPECT_EQ(TextOf(listTip), u"party.wmv");
  DestroyWindow(owner);
}

}  // namespace
