// MessageBoxW: a dialog of static text and buttons made in code, or the dialog script's answer.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

namespace {

std::mutex g_lookLock;
std::optional<tx::DialogLook> g_look;

// The look a box was opened with, kept with the box for its life.
struct Skin {
  tx::DialogLook look;
  HBRUSH ground;
};
constexpr int kSkinSlot = DWLP_USER;
std::atomic<WNDPROC> g_buttonProc{nullptr};  // the standard button's, which skinned buttons defer to

Skin* SkinOf(HWND dialog) {
  return reinterpret_cast<Skin*>(GetWindowLongPtrW(dialog, kSkinSlot));
}

HFONT FontOf(const tx::DialogLook* look) {
  return look && look->font ? look->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// A button of a skinned box: its face, frame and text in the look's colours; everything else is
// the standard button's.
LRESULT SkinnedButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  Skin* skin = SkinOf(GetParent(button));
  if (message != WM_PAINT || !skin) return CallWindowProcW(g_buttonProc, button, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(button, &ps);
  RECT rc;
  GetClientRect(button, &rc);
  const tx::DialogLook& look = skin->look;
  const bool pushed = (CallWindowProcW(g_buttonProc, button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  const bool marked = GetFocus() == button;
  tx::FillInColour(dc, rc, pushed ? look.accent : look.button);
  tx::FrameInColour(dc, rc, marked || pushed ? look.accent : look.edge);
  HGDIOBJ old = SelectObject(dc, FontOf(&look));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, look.buttonText);
  WCHAR text[64] = {};
  GetWindowTextW(button, text, 64);
  DrawTextW(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  EndPaint(button, &ps);
  return 0;
}

// The caption band and border in the look's colours, the title in its face.
void PaintSkinnedFrame(HWND dialog, const tx::DialogLook& look) {
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  const int width = window.right - window.left, height = window.bottom - window.top;
  const int left = origin.x - window.left, top = origin.y - window.top;
  HDC dc = GetWindowDC(dialog);
  if (!dc) return;
  tx::FillInColour(dc, RECT{0, 0, width, height}, look.edge);
  RECT band{left, left, width - left, top};
  tx::FillInColour(dc, band, look.caption);
  HGDIOBJ old = SelectObject(dc, FontOf(&look));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, look.captionText);
  band.left += 8;
  band.right -= 8;
  WCHAR title[256] = {};
  GetWindowTextW(dialog, title, 256);
  DrawTextW(dc, title, -1, &band, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
}

// Answers a message of a skinned box's own drawing; false for the others.
bool SkinMessage(HWND dialog, UINT message, WPARAM wParam, INT_PTR* answer) {
  Skin* skin = SkinOf(dialog);
  if (!skin) return false;
  switch (message) {
    case WM_NCPAINT:
      PaintSkinnedFrame(dialog, skin->look);
      *answer = TRUE;
      return true;
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(dialog, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, skin->ground);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
      *answer = TRUE;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, skin->look.text);
      SetBkColor(dc, skin->look.ground);
      *answer = reinterpret_cast<INT_PTR>(skin->ground);
      return true;
    }
    case WM_DESTROY:
      DeleteObject(skin->ground);
      SetWindowLongPtrW(dialog, kSkinSlot, 0);
      delete skin;
      return false;
    default:
      return false;
  }
}

// A box opened under a look wears it: its font on every child, its buttons drawn by it.
void Dress(HWND dialog, const tx::DialogLook& look) {
  SetWindowLongPtrW(dialog, kSkinSlot,
                    reinterpret_cast<LONG_PTR>(new Skin{look, CreateSolidBrush(look.ground)}));
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(&look)), FALSE);
    WCHAR className[16] = {};
    GetClassNameW(child, className, 16);
    if (std::u16string_view(className) != u"BUTTON") continue;
    auto proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SkinnedButtonProc)));
    WNDPROC none = nullptr;
    g_buttonProc.compare_exchange_strong(none, proc);
  }
}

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
  if (INT_PTR answer = 0; SkinMessage(dialog, message, wParam, &answer)) return answer;
  if (message == WM_INITDIALOG) {
    const UINT type = static_cast<UINT>(lParam);
    if (std::optional<tx::DialogLook> look = tx::GetDialogLook()) Dress(dialog, *look);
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
  const std::optional<tx::DialogLook> look = tx::GetDialogLook();
  HGDIOBJ old = SelectObject(dc, FontOf(look ? &*look : nullptr));
  RECT rc{0, 0, width, 0};
  const int height = DrawTextW(dc, text.c_str(), -1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
  SelectObject(dc, old);
  DeleteDC(dc);
  return std::max(height, LineCount(text) * lineHeight);
}

}  // namespace

void tx::SetDialogLook(std::optional<DialogLook> look) {
  std::lock_guard<std::mutex> guard(g_lookLock);
  g_look = look;
}

std::optional<tx::DialogLook> tx::GetDialogLook() {
  std::lock_guard<std::mutex> guard(g_lookLock);
  return g_look;
}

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
