// The standard controls: their states and notifications, the dialog manager's keys, and what a
// message box draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/controls_list.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"

namespace {

std::vector<std::pair<int, int>> g_commands;  // id, notification

INT_PTR RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND) {
    g_commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

DialogTemplate Form() {
  DialogTemplate t;
  t.caption = u"Form";
  t.width = 300;
  t.height = 200;
  t.style = WS_POPUP | WS_CAPTION;
  t.controls = {
      {u"BUTTON", 10, RECT{10, 10, 120, 30}, BS_AUTOCHECKBOX | WS_TABSTOP, u"Mirror"},
      {u"BUTTON", 11, RECT{10, 40, 120, 60}, BS_AUTORADIOBUTTON | WS_GROUP, u"Small"},
      {u"BUTTON", 12, RECT{10, 70, 120, 90}, BS_AUTORADIOBUTTON, u"Large"},
      {u"BUTTON", 13, RECT{10, 100, 120, 120}, BS_AUTORADIOBUTTON | WS_GROUP, u"Other group"},
      {u"EDIT", 20, RECT{130, 10, 290, 30}, ES_NUMBER | WS_TABSTOP, u"12"},
      {u"BUTTON", IDOK, RECT{200, 160, 290, 190}, BS_DEFPUSHBUTTON | WS_TABSTOP, u"OK"},
  };
  return t;
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_commands.clear();
    m_dialog = tx::CreateDialogFromTemplate(Form(), nullptr, RecordingProc, 0);
    ASSERT_NE(m_dialog, nullptr);
  }
  void TearDown() override { DestroyWindow(m_dialog); }
  HWND m_dialog = nullptr;
};

TEST_F(Controls, CheckBoxesAndRadioGroupsKeepTheirStatesAndNotify) {
  SendDlgItemMessageW(m_dialog, 10, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(m_dialog, 10), BST_CHECKED);
  SendDlgItemMessageW(m_dialog, 10, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(m_dialog, 10), BST_UNCHECKED);

  CheckDlgButton(m_dialog, 13, BST_CHECKED);
  SendDlgItemMessageW(m_dialog, 11, BM_CLICK, 0, 0);
  SendDlgItemMessageW(m_dialog, 12, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(m_dialog, 11), BST_UNCHECKED) << "one of a group is checked";
  EXPECT_EQ(IsDlgButtonChecked(m_dialog, 12), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(m_dialog, 13), BST_CHECKED) << "another group is left alone";

  EnableWindow(GetDlgItem(m_dialog, 10), FALSE);
  SendDlgItemMessageW(m_dialog, 10, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(m_dialog, 10), BST_UNCHECKED) << "a disabled button does not click";

  std::vector<std::pair<int, int>> want{
      {10, BN_CLICKED}, {10, BN_CLICKED}, {11, BN_CLICKED}, {12, BN_CLICKED}};
  EXPECT_EQ(g_commands, want);
}

// A click anywhere in an automatic check box's or radio button's window clicks it, on its label
// too, also inside a group box laid over them (a group box lets the pointer through, as on Windows).
TEST(ButtonClicks, AClickOnTheLabelClicksTheButton) {
  DialogTemplate t;
  t.width = 300;
  t.height = 200;
  t.style = WS_POPUP | WS_VISIBLE;
  t.controls = {
      {u"BUTTON", -1, RECT{5, 5, 290, 190}, BS_GROUPBOX, u"Profile Setting"},
      {u"BUTTON", 10, RECT{20, 30, 200, 50}, BS_AUTOCHECKBOX | WS_TABSTOP, u"Output Audio"},
      {u"BUTTON", 11, RECT{20, 60, 200, 80}, BS_AUTORADIOBUTTON | WS_GROUP, u"Small"},
      {u"BUTTON", 12, RECT{20, 90, 200, 110}, BS_AUTORADIOBUTTON, u"Large"},
  };
  g_commands.clear();
  HWND dialog = tx::CreateDialogFromTemplate(t, nullptr, RecordingProc, 0);
  ASSERT_NE(dialog, nullptr);
  SetWindowPos(dialog, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  CheckDlgButton(dialog, 11, BST_CHECKED);
  tx::RunUntilIdle();
  struct Case {
    int id;
    int x;  // in the button: the middle of its label, or past the label's end
    std::vector<UINT> want;  // 10, 11, 12
  };
  for (const auto& [id, x, want] : {Case{10, 60, {BST_CHECKED, BST_CHECKED, BST_UNCHECKED}},
                                     Case{10, 170, {BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}},
                                     Case{12, 40, {BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED}},
                                     Case{11, 150, {BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}}}) {
    RECT rc;
    GetWindowRect(GetDlgItem(dialog, id), &rc);
    const POINT label{rc.left + x, (rc.top + rc.bottom) / 2};
    tx::InjectMouse(WM_LBUTTONDOWN, label);
    tx::InjectMouse(WM_LBUTTONUP, label);
    tx::RunUntilIdle();
    std::vector<UINT> got;
    for (int other : {10, 11, 12}) got.push_back(IsDlgButtonChecked(dialog, other));
    EXPECT_EQ(got, want) << "a click at " << x << " in " << id;
  }
  std::vector<std::pair<int, int>> clicks{{10, BN_CLICKED}, {10, BN_CLICKED}, {12, BN_CLICKED}, {11, BN_CLICKED}};
  EXPECT_EQ(g_commands, clicks);
  DestroyWindow(dialog);
}

TEST_F(Controls, EditTakesDigitsOnlyWithNumberStyleAndReportsChanges) {
  HWND edit = GetDlgItem(m_dialog, 20);
  for (WPARAM ch : {WPARAM{'3'}, WPARAM{'x'}, WPARAM{'\b'}, WPARAM{'7'}}) SendMessageW(edit, WM_CHAR, ch, 0);
  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(m_dialog, 20, &ok, FALSE), 127u);
  EXPECT_TRUE(ok);
  int changes = 0;
  for (auto [id, code] : g_commands) changes += id == 20 && code == EN_CHANGE;
  EXPECT_EQ(changes, 3) << "the refused letter changes nothing";
  SetDlgItemTextW(m_dialog, 20, u"-4");
  GetDlgItemInt(m_dialog, 20, &ok, FALSE);
  EXPECT_FALSE(ok) << "unsigned reading of a negative number";
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(m_dialog, 20, &ok, TRUE)), -4);
}

TEST_F(Controls, EnterPressesTheDefaultButtonAndEscapeCancels) {
  MSG enter{GetDlgItem(m_dialog, 20), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_TRUE(IsDialogMessageW(m_dialog, &enter));
  MSG escape{GetDlgItem(m_dialog, 10), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_TRUE(IsDialogMessageW(m_dialog, &escape));
  MSG elsewhere{nullptr, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_FALSE(IsDialogMessageW(m_dialog, &elsewhere));
  std::vector<std::pair<int, int>> want{{IDOK, BN_CLICKED}, {IDCANCEL, BN_CLICKED}};
  EXPECT_EQ(g_commands, want);
}

TEST(TemplateText, QuotedTextsKeepTheirBlanks) {
  HINSTANCE module = reinterpret_cast<HINSTANCE>(&g_commands);
  tx::RegisterResourceText(module, [](const char*, UINT, std::u16string& out) {
    out =
        u"size 100 50\ncontrol STATIC -1 0 0 50 10 0 \"Video Source : \"\ncontrol STATIC -1 0 10 50 10 0 "
        u"Lapsed Time :  \ncontrol STATIC -1 0 20 50 10 0 \"\"";
    return true;
  });
  std::optional<DialogTemplate> t = tx::LoadDialogTemplate(module, 101);
  tx::UnregisterResourceText(module);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->controls.size(), 3u);
  EXPECT_EQ(t->controls[0].text, u"Video Source : ");
  EXPECT_EQ(t->controls[1].text, u"Lapsed Time :");
  EXPECT_EQ(t->controls[2].text, u"");
}

TEST(MalformedTemplates, AreRefusedWhole) {
  // A template's controls must all exist: a missing class fails the dialog.
  DialogTemplate t;
  t.width = 100;
  t.height = 50;
  t.style = WS_POPUP;
  t.controls = {{u"NoSuchClass", 5, RECT{0, 0, 10, 10}, 0, u""}};
  EXPECT_EQ(tx::CreateDialogFromTemplate(t, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(tx::DialogBoxFromTemplate(t, nullptr, nullptr, 0), -1);
}

// A message box draws its text in dark pixels on the face colour and its buttons in their own
// colour, in the headless render.
TEST(MessageBoxRender, ShowsTextAndButtons) {
  static tx::RenderedWindow s_render;
  static RECT s_ok, s_text;
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND box = GetActiveWindow();
    tx::RunUntilIdle();
    s_render = tx::RenderWindow(box);
    HWND ok = GetDlgItem(box, IDOK);
    HWND text = GetWindow(box, GW_CHILD);
    GetWindowRect(ok, &s_ok);
    GetWindowRect(text, &s_text);
    RECT frame;
    GetWindowRect(box, &frame);
    for (RECT* r : {&s_ok, &s_text}) {
      r->left -= frame.left;
      r->right -= frame.left;
      r->top -= frame.top;
      r->bottom -= frame.top;
    }
    PostMessageW(ok, BM_CLICK, 0, 0);
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"The capture device is busy.", u"Lumisk Webcam", MB_OK), IDOK);
  ASSERT_GT(s_render.width, 0);
  auto count = [](const RECT& r, auto pred) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += pred(s_render.At(x, y) & 0xFFFFFF);
    return n;
  };
  auto dark = [](uint32_t c) {
    return ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
  };
  EXPECT_GT(count(s_text, dark), 20) << "the text is drawn";
  EXPECT_GT(count(s_ok, [](uint32_t c) { return c == 0xE1E1E1; }), 100) << "the button face";
  EXPECT_GT(count(s_ok, dark), 5) << "the button's caption";
}

// A text longer than the widest box wraps, and the box is tall enough for all its rows; the box is
// topmost and takes the foreground only when its type asks.
TEST(MessageBoxLayout, ALongTextWrapsWholeAndTheTypeMakesTheBoxTopmost) {
  const std::u16string text =
      u"The tray icon of Lumisk Mirror cannot be shown: this desktop has no notification area. The tray program "
      u"ends.";
  for (const UINT type : {UINT{MB_OK}, UINT{MB_OK | MB_TOPMOST | MB_SETFOREGROUND}}) {
    SCOPED_TRACE(type);
    static int s_needed, s_height, s_oneLine;
    static bool s_topmost, s_foreground;
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      HWND box = GetActiveWindow();
      HWND label = GetWindow(box, GW_CHILD);
      RECT rc;
      GetClientRect(label, &rc);
      s_height = rc.bottom;
      std::u16string shown(static_cast<size_t>(GetWindowTextLengthW(label)), u'\0');
      GetWindowTextW(label, shown.data(), static_cast<int>(shown.size()) + 1);
      HDC dc = GetDC(label);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
      RECT need{0, 0, rc.right, 0};
      s_needed = DrawTextW(dc, shown.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      RECT line{0, 0, 10000, 0};
      s_oneLine = DrawTextW(dc, shown.c_str(), -1, &line, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(label, dc);
      s_topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      s_foreground = GetForegroundWindow() == box;
      PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(MessageBoxW(nullptr, text.c_str(), u"Lumisk Webcam", type), IDOK);
    EXPECT_GT(s_needed, s_oneLine) << "the text wraps";
    EXPECT_LE(s_needed, s_height) << "rows of the text are cut off";
    EXPECT_EQ(s_topmost, (type & MB_TOPMOST) != 0);
    if (type & MB_SETFOREGROUND) {
      EXPECT_TRUE(s_foreground);
    }
  }
}

// A message box that had the keys gives them back to its owner when it ends, so that the owner's
// next key press reaches it.
TEST(MessageBoxFocus, TheOwnerHasTheKeysAgainAfterTheBox) {
  HWND owner = tx::CreateDialogFromTemplate(Form(), nullptr, RecordingProc, 0);
  ASSERT_NE(owner, nullptr);
  ShowWindow(owner, SW_SHOW);
  SetForegroundWindow(owner);
  static HWND s_box = nullptr;
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    s_box = GetActiveWindow();
    SetForegroundWindow(s_box);
    PostMessageW(GetDlgItem(s_box, IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(MessageBoxW(owner, u"Recording is in progress.", u"Lumisk Webcam", MB_OK), IDOK);
  EXPECT_NE(s_box, owner);
  EXPECT_EQ(GetForegroundWindow(), owner);
  DestroyWindow(owner);
}

}  // namespace

namespace {

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Program changes of the selection are silent; the user's (keys) notify the parent.
TEST(ComboBox, ItemsDataAndSelection) {
  tx::EnsureStandardControls();
  WNDCLASSW wc{0, ParentProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"TxComboParent"};
  RegisterClassW(&wc);
  g_commands.clear();
  HWND parent =
      CreateWindowExW(0, u"TxComboParent", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  HWND combo =
      CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 150, 24,
                      parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(1007)), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  for (LPCWSTR s : {u"640 x 480", u"320 x 240", u"1280 x 720"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  WCHAR text[32];
  SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), u"1280 x 720") << "sorted";
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(u"320 X 240")),
            1);
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(u"352 x 288")),
            CB_ERR);
  EXPECT_TRUE(SendMessageW(combo, CB_SETITEMDATA, 2, 0x1234));
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), 0x1234);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  EXPECT_TRUE(g_commands.empty());
  SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{{1007, CBN_SELCHANGE}}));
  SendMessageW(combo, CB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1) << "the selection follows its item";
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  DestroyWindow(parent);
}

}  // namespace
