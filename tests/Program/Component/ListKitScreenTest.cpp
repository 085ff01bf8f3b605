// An icon-view list of thumbnails on a real X display (Xvfb): the screenshot shows at the list's
// place the pixels of its headless render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Program/Component/CListViewBase.h"
#include "platform/base/wstr.h"
#include "tests/Program/Component/FakeListView.h"
#include "tests/Program/Component/ListKitFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/screen_match.h"
#include "tests/support/xvfb.h"

namespace {

using txtest::BandedPicture;

// The window work runs in a child process, since its environment is built from the display server
// that this test has just started. The child's exit code carries the verdict: 0 means that its own
// checks passed.
TEST(ListKitScreen, ThumbnailListOnTheScreenShowsItsHeadlessRender) {
  if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
  txtest::Xvfb server;
  ASSERT_TRUE(server.Start());
  pid_t child = txtest::StartChild("ListKitScreen", "ShowAndShoot", txtest::DesktopEnv(server));
  EXPECT_EQ(txtest::WaitChild(child, 90000), 0);
}

// Disabled so that an ordinary run passes it over; the test above starts it by name, with the
// environment of its display.
TEST(ListKitScreen, DISABLED_ShowAndShoot) {
  StartupGdiplus();
  txtest::CColourHost host(RGB(0x1E, 0x22, 0x2A));
  ASSERT_TRUE(host.CreateEx(0, nullptr, u"Effects", WS_POPUP, 40, 30, 320, 240, nullptr, nullptr));
  CListViewBase view(1);
  ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, &host, 1300, FALSE));
  RECT rc{10, 10, 310, 230};
  view.InitLayout(u"Default", &rc, 0, CreateSolidBitmap(RGB(0x2A, 0x2E, 0x38), 8, 8), 0, 10, 10);
  view.Setup(0, BandedPicture, TRUE, FALSE);
  // Owns the items, while the view is handed bare addresses. Growth of the vector moves the
  // pointers and not the items, so the addresses stay good, and the view's window is destroyed
  // before the vector goes.
  std::vector<std::unique_ptr<txtest::CNamedItem>> items;
  for (int i = 0; i < 9; ++i) {
    items.push_back(std::make_unique<txtest::CNamedItem>(u"effect"));
    view.InsertItem(reinterpret_cast<DWORD_PTR>(items.back().get()), -1, FALSE);
  }
  host.ShowWindow(SW_SHOW);
  ASSERT_STREQ(tx::DisplayBackendName(), "gtk");

  txtest::ScreenMatch match = txtest::MatchScreen({host.GetSafeHwnd()});
  const txtest::Screenshot& shot = match.shot;
  const tx::RenderedWindow& render = match.renders[0];
  EXPECT_EQ(match.bad[0], 0);
  // The render itself shows the thumbnails over the tiles.
  int band = 0, tile = 0;
  for (uint32_t p : render.pixels) {
    band += (p & 0xFFFFFF) == 0xF0F0E8;
    tile += (p & 0xFFFFFF) == 0x2A2E38;
  }
  // The band is rows 40 to 59 of each 80 x 60 picture, 1600 pixels. The exact 14400 for nine items
  // needs every picture whole, at its own size and uncovered.
  EXPECT_EQ(band, 9 * 80 * 20);
  // The 300 x 220 list has 66000 pixels and nine pictures take 43200, so at most 22800 can show
  // the tile; 10000 leaves room for whatever else is drawn.
  EXPECT_GT(tile, 10000);
  txtest::KeepScreenshotPng(shot);
  view.DestroyWindow();
  host.DestroyWindow();
  ShutdownGdiplus();
}

}  // namespace
