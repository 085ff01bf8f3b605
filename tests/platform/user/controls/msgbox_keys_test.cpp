// A message box answered from the keyboard, with keys as the display delivers them: it has the
// keys while it shows, whatever modifier was held when it came.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/input.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"

namespace {

// The keys pressed and let go in turn once the box shows; a box still open a while later is
// cancelled, so that a box deaf to the keys fails the test instead of hanging it.
std::vector<int> g_keys;
constexpr int kShiftDown = -1, kShiftUp = -2;  // Shift held over the keys between
HWND g_box = nullptr;
HWND g_foregroundInBox = nullptr;

void PressKeys(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_box = GetActiveWindow();
  g_foregroundInBox = GetForegroundWindow();
  for (int key : g_keys) {
    if (key == kShiftDown || key == kShiftUp) {
      tx::InjectKey(VK_LSHIFT, key == kShiftDown);
      continue;
    }
    tx::InjectKey(key, true);
    tx::InjectKey(key, false);
  }
  SetTimer(nullptr, 0, 2000, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (IsWindow(g_box)) EndDialog(g_box, -2);
  });
}

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class MessageBoxKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"MessageBoxKeysOwner";
    RegisterClassExW(&wc);
    m_owner = CreateWindowExW(0, u"MessageBoxKeysOwner", u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_owner, nullptr);
    SetForegroundWindow(m_owner);
  }
  void TearDown() override {
    for (int key : {VK_LMENU, VK_LSHIFT}) tx::InjectKey(key, false);
    tx::RunUntilIdle();
    DestroyWindow(m_owner);
  }
  int Ask(UINT type, std::vector<int> keys) {
    g_keys = std::move(keys);
    g_box = nullptr;
    SetTimer(nullptr, 0, 10, PressKeys);
    return MessageBoxW(m_owner, u"A video is being recorded.", u"Lumisk Webcam", type);
  }
  HWND m_owner = nullptr;
};

// Return presses the default button, or the button Tab moved to; Escape the cancel button, or
// the only one.
TEST_F(MessageBoxKeys, ReturnEscapeAndTabAnswerTheBox) {
  struct Case {
    UINT type;
    std::vector<int> keys;
    int want;
  } cases[] = {
      {MB_OK, {VK_RETURN}, IDOK},
      {MB_OK, {VK_ESCAPE}, IDOK},
      {MB_OKCANCEL, {VK_RETURN}, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDCANCEL},
      {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
      {MB_YESNO, {VK_RETURN}, IDYES},
      {MB_YESNO, {VK_TAB, VK_RETURN}, IDNO},
      {MB_YESNOCANCEL, {VK_TAB, VK_TAB, VK_RETURN}, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
      {MB_YESNOCANCEL, {VK_ESCAPE}, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.keys.size() << " keys");
    EXPECT_EQ(Ask(c.type, c.keys), c.want);
    EXPECT_NE(g_box, m_owner);
    EXPECT_EQ(g_foregroundInBox, g_box) << "the box is the foreground window while it shows";
    EXPECT_EQ(GetForegroundWindow(), m_owner) << "the owner has the keys again";
  }
}

// Shift+Tab moves back, from the first button to the last. (Shift stays down until the end: the
// key state is the keyboard's as input last came, not as of the key being handled.)
TEST_F(MessageBoxKeys, ShiftTabMovesBack) {
  EXPECT_EQ(Ask(MB_YESNOCANCEL, {kShiftDown, VK_TAB, VK_RETURN}), IDCANCEL);
}

// An Alt held as the box came (the desktop's Alt+F4 asked the window to close, and the desktop
// kept Alt's release) is let go when the box takes the keys and when it gives them back: Return
// answers the box, and a plain F4 after it reaches the owner as a plain key.
TEST_F(MessageBoxKeys, AnAltHeldWhenTheBoxCameIsLetGo) {
  tx::InjectKey(VK_LMENU, true);
  tx::RunUntilIdle();
  EXPECT_EQ(Ask(MB_OK, {VK_RETURN}), IDOK);
  EXPECT_GE(GetKeyState(VK_MENU), 0) << "Alt still down after the box";
  tx::RunUntilIdle();
  tx::InjectKey(VK_F4, true);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, m_owner, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_F4));
  EXPECT_EQ(msg.lParam & (1 << 29), 0) << "F4 came with Alt";
  tx::InjectKey(VK_F4, false);
}

}  // namespace
