// Popup menus from the resource library: their items, bitmaps, and the command chosen reaching the
// owner, by script and by the popup's own keys and clicks.
#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"
#include "tests/support/sandbox.h"

namespace {

class MfcMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string path = tx::FromUtf8((txtest::ProgramBuildDir() / "MWRc.so").string());
    m_module = LoadLibraryW(path.c_str());
    ASSERT_NE(m_module, nullptr);
    AfxSetResourceHandle(m_module);
    ASSERT_TRUE(
        m_owner.CreateEx(0, nullptr, u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  }
  void TearDown() override {
    tx::SetDialogScript(nullptr);
    m_owner.DestroyWindow();
    AfxSetResourceHandle(nullptr);
    FreeLibrary(m_module);
  }

  class COwner : public CWnd {
   public:
    UINT m_command = 0;

   protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
      if (!lParam) m_command = LOWORD(wParam);
      return TRUE;
    }
  };

  HMODULE m_module = nullptr;
  COwner m_owner;
};

TEST_F(MfcMenu, ResourceMenuHasItsPopupAndCommands) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(244));
  CMenu* tray = menu.GetSubMenu(0);
  ASSERT_NE(tray, nullptr);
  ASSERT_EQ(tray->GetMenuItemCount(), 5u);
  const UINT want[] = {245, 246, 248, 0, 249};  // a separator's id is 0
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tray->GetMenuItemID(i), want[i]) << "item " << i;
  WCHAR text[32];
  EXPECT_GT(GetMenuStringW(*tray, 249, text, 32, MF_BYCOMMAND), 0);
  EXPECT_EQ(std::u16string(text), u"&Close");
  EXPECT_FALSE(CMenu().LoadMenu(4242));
}

TEST_F(MfcMenu, ScriptedChoiceIsPostedToTheOwner) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(1002));
  CMenu* popup = menu.GetSubMenu(0);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(16, 16, 1, 32, nullptr));
  EXPECT_TRUE(popup->SetMenuItemBitmaps(1, MF_BYPOSITION, &bitmap, &bitmap));
  EXPECT_FALSE(popup->SetMenuItemBitmaps(7, MF_BYPOSITION, &bitmap, &bitmap));
  std::vector<UINT> offered;
  tx::SetDialogScript([&](const tx::DialogRequest& r) -> std::optional<tx::DialogAnswer> {
    if (r.kind != tx::DialogKind::kMenu) return std::nullopt;
    offered = r.commands;
    return tx::DialogAnswer{1004, {}};
  });
  EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 10, 10, &m_owner));
  EXPECT_EQ(offered, (std::vector<UINT>{1003, 1004}));
  EXPECT_EQ(m_owner.m_command, 0u) << "the command is posted, not sent";
  tx::RunUntilIdle();
  EXPECT_EQ(m_owner.m_command, 1004u);
}

// The real popup: Down twice and Enter choose the second item; Escape chooses nothing; timers of
// the thread keep running meanwhile.
TEST_F(MfcMenu, UnscriptedPopupTakesKeys) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(1005));
  struct Case {
    std::vector<WPARAM> keys;
    UINT want;
  };
  const Case cases[] = {{{VK_DOWN, VK_DOWN, VK_RETURN}, 1007}, {{VK_DOWN, VK_ESCAPE}, 0}};
  for (const Case& c : cases) {
    static const std::vector<WPARAM>* s_keys;
    s_keys = &c.keys;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      HWND popup = FindWindowExW(nullptr, nullptr, u"#32768", nullptr);
      if (!popup) popup = GetCapture();
      for (WPARAM key : *s_keys) tx::PostInputMessage(popup, WM_KEYDOWN, key, 0);
    });
    UINT chosen = static_cast<UINT>(menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 20, 20, &m_owner));
    EXPECT_EQ(chosen, c.want);
  }
}

// The real popup under the mouse, opened by a press above it (a combo box's field): the release of
// that press leaves it open, as does one on a separator; a later click on an item chooses it, one
// on a gray item or outside chooses nothing, the outside one closing it; a press-drag-release
// onto an item chooses it, a drag that leaves the menu closes it. Each case ends with a click on
// "One" and Escape, which show whether the menu was still open.
TEST_F(MfcMenu, UnscriptedPopupTakesClicksAndDrags) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"One");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 2, u"Two");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 3, u"Gray");
  struct Step {
    UINT message;
    POINT at;  // in the popup, the top left of which is at the track point
  };
  const POINT press{20, -10}, one{50, 13}, separator{50, 28}, two{50, 43}, gray{50, 65}, outside{250, 43};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    UINT want;
  };
  const Case cases[] = {
      {"release at the press, click Two",
       {{WM_LBUTTONUP, press}, {WM_LBUTTONDOWN, two}, {WM_LBUTTONUP, two}},
       2},
      {"release on the separator, click gray",
       {{WM_LBUTTONUP, separator}, {WM_LBUTTONDOWN, gray}, {WM_LBUTTONUP, gray}},
       1},
      {"click outside", {{WM_LBUTTONUP, press}, {WM_LBUTTONDOWN, outside}, {WM_LBUTTONUP, outside}}, 0},
      {"drag onto Two", {{WM_MOUSEMOVE, one}, {WM_MOUSEMOVE, two}, {WM_LBUTTONUP, two}}, 2},
      {"drag over One and out", {{WM_MOUSEMOVE, one}, {WM_MOUSEMOVE, outside}, {WM_LBUTTONUP, outside}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static std::vector<Step> s_steps;
    s_steps = c.steps;
    s_steps.push_back({WM_LBUTTONDOWN, one});
    s_steps.push_back({WM_LBUTTONUP, one});
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      HWND popup = FindWindowExW(nullptr, nullptr, u"#32768", nullptr);
      for (const Step& step : s_steps)
        tx::PostInputMessage(popup, step.message, 0,
                             MAKELONG(static_cast<WORD>(step.at.x), static_cast<WORD>(step.at.y)));
      tx::PostInputMessage(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, 40, 40, 0,
                                               m_owner.GetSafeHwnd(), nullptr)),
              c.want);
    tx::RunUntilIdle();
  }
  DestroyMenu(menu);
}

// A menu opened by a point near the screen's right and bottom edges (an icon on a panel there)
// opens to the other side of the point, whole on the screen; one away from the edges opens at it.
TEST_F(MfcMenu, APopupNearTheScreensEdgesStaysOnTheScreen) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(1005));
  const int nWidth = GetSystemMetrics(SM_CXSCREEN), nHeight = GetSystemMetrics(SM_CYSCREEN);
  const POINT points[] = {{20, 20}, {nWidth - 5, nHeight - 5}};
  for (const POINT& pt : points) {
    SCOPED_TRACE(testing::Message() << pt.x << "," << pt.y);
    static RECT s_rect;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      HWND popup = FindWindowExW(nullptr, nullptr, u"#32768", nullptr);
      GetWindowRect(popup, &s_rect);
      tx::PostInputMessage(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, pt.x, pt.y, &m_owner);
    EXPECT_GE(s_rect.left, 0);
    EXPECT_GE(s_rect.top, 0);
    EXPECT_LE(s_rect.right, nWidth);
    EXPECT_LE(s_rect.bottom, nHeight);
    const bool bNearTheEdges = pt.x > nWidth / 2;
    EXPECT_EQ(bNearTheEdges ? s_rect.right : s_rect.left, pt.x);
    EXPECT_EQ(bNearTheEdges ? s_rect.bottom : s_rect.top, pt.y);
  }
}

}  // namespace
