// The edit's keys as a desktop text field has them, typed through the input path (translation
// included): selecting with Shift, Ctrl's shortcuts through the clipboard, Home, End and Delete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/input.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"

namespace {

// Open gives the edit this id in the template and finds its handle again by it through GetDlgItem.
constexpr int kEdit = 20;

// Answering FALSE to the other messages leaves them to the dialog's default handling, so the keys
// meet an edit in an ordinary dialog.
INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Keys held down in order and let go in reverse, each handled before the next, as typed.
using Chord = std::vector<int>;

// Open builds a dialog around one edit and gives it the focus, Type sends keys to whatever has the
// focus, and Text and Selection ask the edit for the result. Open therefore comes first, and a
// test that opens a second dialog destroys the first, because Open overwrites both handles.
class EditKeys : public ::testing::Test {
 protected:
  void Open(DWORD style, const std::u16string& text) {
    DialogTemplate t;
    t.width = 300;
    t.height = 60;
    t.style = WS_POPUP | WS_VISIBLE;
    t.controls = {{u"EDIT", kEdit, RECT{10, 10, 290, 32}, style | WS_TABSTOP, text}};
    m_dialog = tx::CreateDialogFromTemplate(t, nullptr, QuietProc, 0);
    ASSERT_NE(m_dialog, nullptr);
    m_edit = GetDlgItem(m_dialog, kEdit);
    // Injected keys name no window and go where the focus is, so the edit must have it, and the
    // messages this causes must be handled, before the first key.
    SetForegroundWindow(m_dialog);
    SetFocus(m_edit);
    tx::RunUntilIdle();
  }
  void TearDown() override {
    // The table test destroys its dialogs itself and leaves null here; otherwise the last one
    // opened is still to be destroyed.
    if (m_dialog) DestroyWindow(m_dialog);
  }

  void Type(const std::vector<Chord>& chords) {
    for (const Chord& chord : chords) {
      for (int key : chord) {
        tx::InjectKey(key, true);
        tx::RunUntilIdle();
      }
      // Reverse order keeps a modifier down until its key is up: Ctrl, Shift, Left go down, then
      // Left, Shift, Ctrl come up.
      for (auto it = chord.rbegin(); it != chord.rend(); ++it) {
        tx::InjectKey(*it, false);
        tx::RunUntilIdle();
      }
    }
  }
  std::u16string Text() const {
    WCHAR buffer[256] = {};
    GetWindowTextW(m_edit, buffer, 256);
    return buffer;
  }
  std::pair<DWORD, DWORD> Selection() const {
    // No text here reaches 99 characters, so an edit that left these variables unwritten would
    // fail the comparison instead of passing as 0.
    DWORD start = 99, end = 99;
    SendMessageW(m_edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }

  HWND m_dialog = nullptr;
  HWND m_edit = nullptr;
};

// The block holds the text and its terminating zero, which OnClipboard relies on to find the end;
// an empty text still makes a block of one character. It is unlocked before it is handed over, and
// not freed here, since SetClipboardData passes it to the clipboard.
void PutOnClipboard(const std::u16string& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  std::copy_n(text.c_str(), text.size() + 1, static_cast<char16_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

// The text is copied while the clipboard is still open, because the block belongs to the
// clipboard. An empty result can mean an empty text, no text at all or a clipboard that did not
// open.
std::u16string OnClipboard() {
  std::u16string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) text = static_cast<const char16_t*>(GlobalLock(block));
  CloseClipboard();
  return text;
}

const Chord kCtrlA{VK_CONTROL, 'A'}, kCtrlC{VK_CONTROL, 'C'}, kCtrlV{VK_CONTROL, 'V'}, kCtrlX{VK_CONTROL, 'X'};
const Chord kHome{VK_HOME}, kEnd{VK_END}, kLeft{VK_LEFT}, kRight{VK_RIGHT}, kDelete{VK_DELETE}, kBack{VK_BACK};
const Chord kShiftHome{VK_SHIFT, VK_HOME}, kShiftEnd{VK_SHIFT, VK_END}, kShiftLeft{VK_SHIFT, VK_LEFT},
    kShiftRight{VK_SHIFT, VK_RIGHT}, kCtrlLeft{VK_CONTROL, VK_LEFT}, kCtrlShiftLeft{VK_CONTROL, VK_SHIFT, VK_LEFT};

TEST_F(EditKeys, EditAFolderAsInAnyDesktopTextField) {
  struct Case {
    const char* what;
    std::vector<Chord> keys;
    std::u16string want;
    // Start and end of the selection; equal numbers mean a bare caret at that position.
    std::pair<DWORD, DWORD> selection;
    std::u16string clipboard;  // what the clipboard holds after, when it matters
  };
  // "/home/ann/" takes 10 characters and "My " 3 more, so from 21 Ctrl+Left stops at 13, and
  // Ctrl+Shift+Left then selects 10 to 13.
  const std::u16string folder = u"/home/ann/My Captures";  // 21 characters
  // Each case starts with the caret at 21 and nothing selected. Left then Backspace, for example,
  // moves to 20 and removes the "e" before it, leaving the caret at 19; pasting "/home" at the end
  // gives 21 + 5 = 26. A key such as 'D' is a virtual key code, so without Shift it types "d".
  const std::vector<Case> cases = {
      {"Ctrl+A selects all, typing replaces it", {kCtrlA}, folder, {0, 21}, u""},
      {"", {kCtrlA, {'D'}}, u"d", {1, 1}, u""},
      {"Home, Shift+End", {kHome, kShiftEnd}, folder, {0, 21}, u""},
      {"End, Shift+Home", {kEnd, kShiftHome}, folder, {0, 21}, u""},
      {"Shift+Left twice, Delete", {kShiftLeft, kShiftLeft, kDelete}, u"/home/ann/My Captur", {19, 19}, u""},
      {"Home, Delete", {kHome, kDelete}, u"home/ann/My Captures", {0, 0}, u""},
      {"Delete at the end", {kEnd, kDelete}, folder, {21, 21}, u""},
      {"Left and Backspace", {kLeft, kBack}, u"/home/ann/My Capturs", {19, 19}, u""},
      {"Backspace takes a selection", {kHome, kShiftRight, kShiftRight, kBack}, u"ome/ann/My Captures", {0, 0}, u""},
      {"Left collapses a selection to its start", {kCtrlA, kLeft}, folder, {0, 0}, u""},
      {"Right collapses it to its end", {kCtrlA, kHome, kShiftRight, kRight}, folder, {1, 1}, u""},
      {"Ctrl+Left goes by words", {kCtrlLeft}, folder, {13, 13}, u""},
      {"", {kCtrlLeft, kCtrlShiftLeft}, folder, {10, 13}, u""},
      {"Ctrl+C copies, Ctrl+V pastes", {kHome, kShiftRight, kShiftRight, kShiftRight, kShiftRight, kShiftRight,
                                         kCtrlC, kEnd, kCtrlV},
       u"/home/ann/My Captures/home", {26, 26}, u"/home"},
      {"Ctrl+X cuts", {kCtrlA, kCtrlX}, u"", {0, 0}, folder},
      {"", {kCtrlA, kCtrlX, kCtrlV, kCtrlV}, folder + folder, {42, 42}, folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Otherwise text copied by an earlier case could satisfy this one's clipboard check.
    PutOnClipboard(u"");
    Open(ES_LEFT | ES_AUTOHSCROLL, folder);
    EXPECT_EQ(Selection(), std::make_pair(DWORD{21}, DWORD{21})) << "the caret starts at the end";
    Type(c.keys);
    EXPECT_EQ(tx::ToUtf8(Text()), tx::ToUtf8(c.want));
    EXPECT_EQ(Selection(), c.selection);
    if (!c.clipboard.empty()) {
      EXPECT_EQ(tx::ToUtf8(OnClipboard()), tx::ToUtf8(c.clipboard));
    }
    DestroyWindow(m_dialog);
    m_dialog = nullptr;
  }
}

// The selection shows in the highlight colour while the box has the focus, and goes with it.
TEST_F(EditKeys, TheSelectionIsDrawnInTheHighlight) {
  Open(0, u"/home/ann/My Captures");
  // The edit covers 10 to 290 across and 10 to 32 down, so the scan stays one pixel inside it.
  // Pending messages run first, so that the render shows the state after the last key.
  auto highlighted = [&] {
    tx::RunUntilIdle();
    const tx::RenderedWindow shown = tx::RenderWindow(m_dialog);
    int count = 0;
    for (int y = 11; y < 31; ++y)  // inside the frame, which is drawn in the highlight colour too
      for (int x = 11; x < 289; ++x) count += shown.At(x, y) == 0xFF0078D7u;
    return count;
  };
  EXPECT_EQ(highlighted(), 0);
  Type({kShiftHome});
  // The later count is compared with this one, not with a fixed number, so the test does not
  // depend on the width of the font.
  const int all = highlighted();
  EXPECT_GT(all, 100);
  // End drops the old selection and the two steps back select 19 to 21, about a tenth of the text.
  Type({kEnd, kShiftLeft, kShiftLeft});
  EXPECT_GT(highlighted(), 0);
  EXPECT_LT(highlighted(), all / 4) << "two characters of twenty-one";
  Type({kRight});
  EXPECT_EQ(highlighted(), 0) << "collapsed";
}

// A read-only box selects and copies but changes nothing; a number box takes only digits from
// the clipboard; a paste stops at the limit and at a line break.
TEST_F(EditKeys, ReadOnlyNumberAndLimitedBoxesKeepTheirRules) {
  Open(ES_READONLY, u"/home/ann");
  // Apart from the copy, each key after Ctrl+A would empty or replace the selected text if the box
  // let it through.
  Type({kCtrlA, kCtrlC, kDelete, {'Q'}, kCtrlX, kBack});
  EXPECT_EQ(tx::ToUtf8(Text()), "/home/ann");
  EXPECT_EQ(tx::ToUtf8(OnClipboard()), "/home/ann");
  DestroyWindow(m_dialog);

  Open(ES_NUMBER, u"12");
  // The paste is refused as a whole: its leading digit does not get in either.
  PutOnClipboard(u"3x");
  Type({kCtrlV});
  EXPECT_EQ(tx::ToUtf8(Text()), "12") << "letters are refused";
  PutOnClipboard(u"34");
  Type({kCtrlV});
  EXPECT_EQ(tx::ToUtf8(Text()), "1234");
  DestroyWindow(m_dialog);

  Open(0, u"ab");
  // With "ab" present, a limit of 5 leaves room for three characters, so "cde" goes in at the
  // start and the line break is not reached.
  SendMessageW(m_edit, EM_LIMITTEXT, 5, 0);
  PutOnClipboard(u"cdef\r\nline");
  Type({kHome, kCtrlV});
  EXPECT_EQ(tx::ToUtf8(Text()), "cdeab") << "cut to the limit";
  // Zero lifts the limit of 5, so the next paste is ended by the line break alone.
  SendMessageW(m_edit, EM_LIMITTEXT, 0, 0);
  Type({kCtrlA, kCtrlV});
  EXPECT_EQ(tx::ToUtf8(Text()), "cdef") << "a single line takes the first line";
  // Positions 1 to 3 cover "de" in "cdef", which the replacement below turns into "cXf".
  SendMessageW(m_edit, EM_SETSEL, 1, 3);
  EXPECT_EQ(Selection(), std::make_pair(DWORD{1}, DWORD{3}));
  SendMessageW(m_edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"X"));
  EXPECT_EQ(tx::ToUtf8(Text()), "cXf");
  // An end of -1 stands for the end of the text, here 3.
  SendMessageW(m_edit, EM_SETSEL, 0, -1);
  EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{3}));
}

}  // namespace
