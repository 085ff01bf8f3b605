// A report list and a tool tip on a real X display (Xvfb): the screenshot shows at each window's
// place the pixels of its headless render.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/wstr.h"
#include "platform/user/controls_listview.h"
#include "platform/user/controls_tooltip.h"
#include "platform/user/user.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

namespace {

// This half starts the X server and runs the drawing half in a child process whose environment is
// made for that server. The child's exit code carries its result back: any failed check there
// makes it nonzero.
TEST(ListViewScreen, ScreenshotShowsTheListAndItsTip) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  pid_t child = txtest::StartChild("ListViewScreen", "ShowAndShoot", txtest::DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

// The prefix keeps this test out of an ordinary run, where no server has been started for it; the
// test above starts it by name.
TEST(ListViewScreen, DISABLED_ShowAndShoot) {
  tx::EnsureStandardControls();
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 40, 40, 320, 160, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The window's icon reaches the desktop window too.
  auto icon = static_cast<HICON>(
      LoadImageW(nullptr, tx::FromUtf8(TX_ICON_FILE).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  // Zero for both sizes at loading asks for the size stored in the file.
  EXPECT_EQ(tx::GetIconSize(icon).cx, 32);
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  // The list fills its 320 by 160 parent, so matching the parent against the screen covers the
  // list. It is not given the focus, hence the style that shows a selection without it.
  HWND list =
      CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0,
                      320, 160, window, nullptr, nullptr, nullptr);
  const std::pair<LPCWSTR, int> columns[] = {{u"Name", 180}, {u"Size", 80}};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW c{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT,
                i ? LVCFMT_RIGHT : LVCFMT_LEFT,
                columns[i].second,
                const_cast<LPWSTR>(columns[i].first),
                0,
                0,
                0,
                0};
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
  const LPCWSTR names[] = {u"Snapshot_1.jpg", u"Video_2.wmv", u"Snapshot_3.jpg"};
  for (int i = 0; i < 3; ++i) {
    LVITEMW item{LVIF_TEXT, i, 0, 0, 0, const_cast<LPWSTR>(names[i]), 0, 0, 0, 0};
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    LVITEMW size{LVIF_TEXT, i, 1, 0, 0, const_cast<LPWSTR>(u"12 KB"), 0, 0, 0, 0};
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&size));
  }
  // The row comes from the message's first parameter, 1, and not from the zero in this structure.
  LVITEMW on{LVIF_STATE, 0, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, 0, 0, 0};
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&on));
  // Fails at once if another display backend is running, before any pixels are compared.
  EXPECT_STREQ(tx::DisplayBackendName(), "gtk");
  EXPECT_EQ(txtest::MatchScreen({window}).bad[0], 0) << "the list";

  // Created without a size and owned by the window, so destroying the window at the end takes the
  // tip with it.
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, window, nullptr,
                             nullptr, nullptr);
  TTTOOLINFOW tool{sizeof(tool), 0, window, 1, RECT{0, 0, 320, 160}, nullptr, const_cast<LPWSTR>(u"Record")};
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // The point lies inside the tool's rectangle, and relaying the message stands in for a real
  // pointer move.
  MSG move{window, WM_MOUSEMOVE, 0, MAKELONG(100, 60), 0, {}};
  SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
  // A tip appears only after a delay, so messages must keep running before it is looked for.
  tx::RunMessagesFor(800);
  ASSERT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(txtest::MatchScreen({tip}).bad[0], 0) << "the tip, a popup of its own";
  DestroyWindow(window);
  // An icon loaded from a file belongs to the caller; it goes after the window that was given it.
  DestroyIcon(icon);
}

}  // namespace
