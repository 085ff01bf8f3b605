// A tray host that (re)appears forgets the icons it showed and tells every top-level window with
// the registered message "TaskbarCreated".
#include <gtest/gtest.h>

#include <vector>

#include "platform/user/user.h"

namespace {

// One entry per delivery of the message, in the order TellProc handles them, so the size counts
// windows told as long as each hears once.
std::vector<HWND> g_told;

LRESULT TellProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The registered number is only known at run time, so it is compared here rather than being a
  // case label; the same string yields the same number to poster and receiver.
  if (message == RegisterWindowMessageW(u"TaskbarCreated")) g_told.push_back(hwnd);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(TrayHostTest, ANewTrayHostKnowsNoIconsAndEveryTopLevelWindowHearsOfIt) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TellProc;
  wc.lpszClassName = u"TxTrayHost";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND shown = CreateWindowExW(0, u"TxTrayHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  HWND hidden = CreateWindowExW(0, u"TxTrayHost", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hidden;
  nid.uID = 4;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));

  tx::TrayHostAppeared(false);
  EXPECT_EQ(tx::TrayIcons().size(), 1u) << "a host that kept its icons";
  tx::RunUntilIdle();
  EXPECT_EQ(g_told.size(), 2u) << "shown and hidden windows alike";

  // Without this the two entries of the first round would fail the emptiness check below and make
  // the final count 4.
  g_told.clear();
  tx::TrayHostAppeared(true);
  EXPECT_TRUE(tx::TrayIcons().empty());
  EXPECT_TRUE(g_told.empty()) << "posted, not sent";
  tx::RunUntilIdle();
  EXPECT_EQ(g_told.size(), 2u);
  // Same hWnd and uID as the first add, so this is the forgotten icon and not a second one.
  EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid)) << "the icon can be added again";
  DestroyWindow(shown);
  DestroyWindow(hidden);
}

}  // namespace
