// MessageBoxW: a dialog of static text and buttons made in code, or the dialog script's answer.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace {

struct Button {
  int id;
  LPCWSTR text;
};

std::vector<Button> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO:
      return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    default:
      return {{IDOK, u"OK"}};
  }
}

// Escape answers Cancel where there is one; a box with only OK takes it as OK.
// The box's type comes with WM_INITDIALOG: a topmost box stays above every other window, and one
// that asks for the foreground takes the keys.
INT_PTR MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const UINT type = static_cast<UINT>(lParam);
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
      SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (type & MB_SETFOREGROUND) SetForegroundWindow(dialog);
    // The keys start on the default button, which Return presses.
    if (HWND button = GetDlgItem(dialog, LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)))) {
      SetFocus(button);
      return FALSE;
    }
    return TRUE;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  int id = LOWORD(wParam);
  if (id == IDCANCEL && !GetDlgItem(dialog, IDCANCEL)) {
    if (!GetDlgItem(dialog, IDOK)) return TRUE;
    id = IDOK;
  }
  EndDialog(dialog, id);
  return TRUE;
}

int LineCount(std::u16string_view text) {
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), u'\n'));
}

// The height of the text as the box's static wraps it at that width, in the dialog's font: a line
// longer than the box is as wide would otherwise be cut off after its first row.
int WrappedHeight(const std::u16string& text, int width, int lineHeight) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT rc{0, 0, width, 0};
  const int height = DrawTextW(dc, text.c_str(), -1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
  SelectObject(dc, old);
  DeleteDC(dc);
  return std::max(height, LineCount(text) * lineHeight);
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string body = text ? text : u"";
  std::u16string title = caption ? caption : u"Error";
  tx::DialogRequest request{tx::DialogKind::kMessageBox, owner, body, title, type, {}};
  if (auto answer = tx::AskDialogScript(request)) return answer->result;

  std::vector<Button> buttons = ButtonsOf(type);
  size_t defaultIndex = std::min<size_t>((type >> 8) & 0xF, buttons.size() - 1);
  constexpr int kMargin = 12, kButtonWidth = 80, kButtonHeight = 26, kLineHeight = 16;
  size_t longest = 0;
  size_t start = 0;
  while (start <= body.size()) {
    size_t nl = body.find(u'\n', start);
    if (nl == std::u16string::npos) nl = body.size();
    longest = std::max(longest, nl - start);
    start = nl + 1;
  }
  int buttonsWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kMargin) - kMargin;
  int textWidth = std::clamp(static_cast<int>(longest) * 7, 120, 560);
  int width = std::max(textWidth, buttonsWidth) + 2 * kMargin;
  int textHeight = WrappedHeight(body, width - 2 * kMargin, kLineHeight);
  int height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;

  DialogTemplate t;
  t.caption = title;
  t.width = width;
  t.height = height;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.controls.push_back(
      {u"STATIC", IDC_STATIC, RECT{kMargin, kMargin, width - kMargin, kMargin + textHeight}, SS_LEFT, body});
  int x = width - kMargin - buttonsWidth;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD style =
        WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
    int top = height - kMargin - kButtonHeight;
    t.controls.push_back({u"BUTTON", buttons[i].id, RECT{x, top, x + kButtonWidth, top + kButtonHeight},
                          style, buttons[i].text});
    x += kButtonWidth + kMargin;
  }
  INT_PTR result = tx::DialogBoxFromTemplate(std::move(t), owner, MessageBoxProc, static_cast<LPARAM>(type));
  return result < 0 ? 0 : static_cast<int>(result);
}
