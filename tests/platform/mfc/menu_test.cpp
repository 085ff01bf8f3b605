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
