/*
 * Builds dialogs from line-based text templates and runs them, modeless or modal, behind the Win32
 * dialog calls. A template is parsed into a DialogTemplate, turned into a window with its
 * controls, and handed to the caller's procedure with WM_INITDIALOG. A modal run then pumps
 * messages through RunModalLoop, where the thread's filter comes first, dialog keys second and
 * ordinary dispatch last. EndDialog and the modal code communicate through two private window
 * slots, so the result must be read before the window is destroyed. The message filter belongs to
 * a thread, while the dialog script is shared by the process under a lock.
 */
#include "platform/user/controls_dialog.h"

#include <charconv>
#include <mutex>
#include <string_view>

#include "platform/base/debug.h"
#include "platform/base/resource.h"
#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/user/controls_basic.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/metrics.h"

namespace {

constexpr LPCWSTR kDialogClass = u"#32770";
constexpr LONG kErrorResourceNameNotFound = 1814;
// Private slots after the public ones: whether EndDialog was called, and its result.
constexpr int kEndedSlot = static_cast<int>(3 * sizeof(LRESULT));
constexpr int kResultSlot = static_cast<int>(4 * sizeof(LRESULT));

// Carriage returns count as blanks, so templates with CRLF line ends parse like those with LF. A
// string of nothing but blanks gives an empty view.
std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& s) {
  // The word is returned and s is left holding the trimmed rest: "size 200 100" yields "size" and
  // leaves "200 100". With no blank left, the whole of s is the word and s becomes empty.
  s = Trim(s);
  size_t space = s.find_first_of(" \t");
  std::string_view word = s.substr(0, space);
  s = space == std::string_view::npos ? std::string_view() : Trim(s.substr(space));
  return word;
}

// Accepts the whole string or nothing, and leaves out untouched on failure. The magnitude may
// reach 0xFFFFFFFF, so a full 32-bit style fits, and callers check narrower ranges themselves. The
// 0x prefix is optional in base 16, and surrounding blanks, a plus sign or trailing characters are
// refused.
bool ParseInt(std::string_view s, long long& out, int base = 10) {
  if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  unsigned long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || v > 0xFFFFFFFFull) return false;
  out = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  return true;
}

// Each line starts with a keyword, and an unknown keyword or malformed line rejects the whole
// template. A repeated caption, size or style replaces the earlier one, while controls accumulate
// in order. On false, t may be partly filled and must be discarded.
bool ParseTemplate(std::string_view text, DialogTemplate& t) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = Trim(text.substr(pos, nl - pos));
    // At the last line nl equals text.size(), so pos goes one past it and ends the loop. A final
    // newline merely adds one empty line, which is skipped.
    pos = nl + 1;
    if (line.empty()) continue;
    std::string_view word = NextWord(line);
    if (word == "caption") {
      t.caption = tx::FromUtf8(line);
    } else if (word == "size") {
      long long w, h;
      if (!ParseInt(NextWord(line), w) || !ParseInt(NextWord(line), h) || !line.empty() || w < 0 || h < 0)
        return false;
      t.width = static_cast<int>(w);
      t.height = static_cast<int>(h);
    } else if (word == "style") {
      long long style;
      // Styles are read in base 16 even without a prefix, so "10" means 16.
      if (!ParseInt(NextWord(line), style, 16) || !line.empty()) return false;
      t.style = static_cast<DWORD>(style);
    } else if (word == "control") {
      DialogControlTemplate c;
      c.className = tx::FromUtf8(NextWord(line));
      long long n[5];  // id, x, y, width, height
      for (long long& v : n)
        if (!ParseInt(NextWord(line), v)) return false;
      long long style;
      if (!ParseInt(NextWord(line), style, 16)) return false;
      // An id of -1 is let through for controls that need no id of their own; it becomes 0xFFFF
      // when cut to a WORD at creation.
      if (c.className.empty() || n[0] < -1 || n[0] > 0xFFFF || n[3] < 0 || n[4] < 0) return false;
      c.id = static_cast<int>(n[0]);
      // The template gives width and height, the RECT holds edges: x 10, y 20, width 75, height 23
      // become left 10, top 20, right 85, bottom 43.
      c.rect = RECT{static_cast<LONG>(n[1]), static_cast<LONG>(n[2]), static_cast<LONG>(n[1] + n[3]),
                    static_cast<LONG>(n[2] + n[4])};
      c.style = static_cast<DWORD>(style);
      // A text in double quotes keeps its blanks at either end.
      if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
        line = line.substr(1, line.size() - 2);
      c.text = tx::FromUtf8(line);
      t.controls.push_back(std::move(c));
    } else {
      return false;
    }
  }
  return true;
}

struct ThreadState {
  tx::MessageFilter filter;
};
// Per thread, so a filter set on one thread is not consulted by a modal loop on another, and no
// lock is needed.
thread_local ThreadState t_state;

// Guards g_script, which can be set and asked for from different threads.
std::mutex g_scriptLock;
tx::DialogScript g_script;

// Must run before the first dialog window is created; call_once makes it harmless to repeat and to
// call from several threads.
void EnsureDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProcW;
    // Five slots: the three public ones, then kEndedSlot and kResultSlot. A further private slot
    // needs this count raised as well.
    wc.cbWndExtra = static_cast<int>(5 * sizeof(LRESULT));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
    wc.lpszClassName = kDialogClass;
    RegisterClassExW(&wc);
  });
}

// Asks the direct children in z-order and takes the first that reports itself as the default push
// button. Null means there is none, and callers then fall back to IDOK.
HWND FindDefaultButton(HWND dialog) {
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (SendMessageW(w, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return w;
  return nullptr;
}

bool IsInside(HWND dialog, HWND hwnd) {
  return hwnd && (hwnd == dialog || IsChild(dialog, hwnd));
}

// Sends the parent the same WM_COMMAND a click would. A disabled button blocks the command, but a
// missing one does not: Escape still delivers IDCANCEL, with a null lParam, to a dialog that has
// no such button.
void PressCommand(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) return;
  SendMessageW(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

void MoveFocus(HWND dialog, bool backwards) {
  std::vector<HWND> stops;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if ((GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(w) && IsWindowEnabled(w))
      stops.push_back(w);
  if (stops.empty()) return;
  HWND focus = GetFocus();
  // stops.size() marks that the focus is on none of the tab stops; the move then goes to the first
  // stop in either direction.
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == focus) at = i;
  // Adding the size before subtracting keeps the unsigned index from wrapping below zero: with
  // three stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
  size_t next = at == stops.size() ? 0 : (backwards ? (at + stops.size() - 1) : (at + 1)) % stops.size();
  SetFocus(stops[next]);
}

}  // namespace

namespace tx {

// Looks for a text loader exported by the module and uses registered text if there is no such
// export. A module that has the export is not looked up in the registered text, even when its
// loader finds nothing. A template that fails to parse gives nullopt, just like a missing one.
std::optional<DialogTemplate> LoadDialogTemplate(HINSTANCE module, UINT id) {
  if (!module) module = AfxGetResourceHandle();
  using LoadText = int (*)(const char*, UINT, WCHAR*, int);
  auto load = reinterpret_cast<LoadText>(GetProcAddress(module, "TxLoadResourceTextW"));
  if (!load) {
    std::u16string registered;
    DialogTemplate t;
    if (!tx::LoadRegisteredResourceText(module, "dialog", id, registered) ||
        !ParseTemplate(ToUtf8(registered), t))
      return std::nullopt;
    return t;
  }
  int need = load("dialog", id, nullptr, 0);
  if (need <= 0) return std::nullopt;
  // One unit more than the reported length is allotted for the terminator, and the resize below
  // drops it again.
  std::u16string text(static_cast<size_t>(need) + 1, u'\0');
  int got = load("dialog", id, text.data(), need + 1);
  text.resize(static_cast<size_t>(std::max(0, std::min(got, need))));
  DialogTemplate t;
  if (!ParseTemplate(ToUtf8(text), t)) return std::nullopt;
  return t;
}

// Returns null if the window or one of its controls cannot be created, or if the procedure
// destroys the dialog during WM_INITDIALOG. The caller owns the returned window.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  EnsureDialogClass();
  EnsureStandardControls();
  DWORD style = t.style;
  bool visible = style & WS_VISIBLE;
  // Held back until the end, so the dialog appears with its controls in place and WM_INITDIALOG
  // done.
  style &= ~WS_VISIBLE;
  // The template gives the client size; the window rectangle adds the frame of the style.
  HWND dialog = CreateWindowExW(WS_EX_CONTROLPARENT, kDialogClass, t.caption.c_str(), style, 0, 0, t.width,
                                t.height, owner, nullptr, nullptr, nullptr);
  if (!dialog) return nullptr;
  RECT client;
  GetClientRect(dialog, &client);
  if (client.right != t.width || client.bottom != t.height) {
    RECT window;
    GetWindowRect(dialog, &window);
    // Grows the window by what the client area lacks: for a template width of 200 and a client
    // width of 194, the window goes from 200 to 206.
    SetWindowPos(dialog, nullptr, 0, 0, (window.right - window.left) + t.width - client.right,
                 (window.bottom - window.top) + t.height - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (style & (DS_CENTER | DS_MODALFRAME)) {
    RECT window, area;
    GetWindowRect(dialog, &window);
    if (owner && IsWindowVisible(owner))
      GetWindowRect(owner, &area);
    else
      area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int w = window.right - window.left, h = window.bottom - window.top;
    // Centres over a visible owner, otherwise over the screen: an owner spanning 100 to 900 and a
    // dialog 200 wide give a left edge of 100 + (800 - 200) / 2 = 400.
    SetWindowPos(dialog, nullptr, area.left + ((area.right - area.left) - w) / 2,
                 area.top + ((area.bottom - area.top) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  for (const DialogControlTemplate& c : t.controls) {
    HWND control = CreateWindowExW(
        0, c.className.c_str(), c.text.c_str(), c.style | WS_CHILD | WS_VISIBLE, c.rect.left, c.rect.top,
        c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, dialog,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(static_cast<WORD>(c.id))), nullptr, nullptr);
    if (!control) {
      OutputDebugStringA(("dialog: no control of class " + ToUtf8(c.className) + "\n").c_str());
      // Destroying the dialog takes the controls created so far with it.
      DestroyWindow(dialog);
      return nullptr;
    }
    // Template order is the z-order from the top, which is the tab order and the group order.
    SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // Set after the controls exist, so messages sent while creating, sizing and filling the dialog
  // get default handling and do not reach a procedure that has not yet seen WM_INITDIALOG.
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  HWND first = nullptr;
  for (HWND w = GetWindow(dialog, GW_CHILD); w && !first; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP) first = w;
  // A nonzero answer lets the first tab stop take the focus; zero leaves the focus where the
  // procedure put it.
  if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first) SetFocus(first);
  if (!IsWindow(dialog)) return nullptr;
  if (visible) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

// Blocks until EndDialog is called, the window is gone or the loop stops on WM_QUIT. Returns the
// value given to EndDialog, or -1 if the dialog could not be created or was destroyed directly.
INT_PTR DialogBoxFromTemplate(DialogTemplate t, HWND owner, DLGPROC proc, LPARAM param) {
  // Showing is left to this function, so a dialog that calls EndDialog from WM_INITDIALOG never
  // flashes up. The template is taken by value, which leaves the caller's copy unchanged.
  t.style &= ~WS_VISIBLE;
  // A child window cannot own a dialog: its top-level window does.
  if (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = GetAncestor(owner, GA_ROOT);
  // The owner is disabled before the dialog exists, so that WM_INITDIALOG already sees it so.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  // An owner that was already disabled, perhaps by another modal dialog, is not enabled again
  // afterwards.
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  HWND dialog = CreateDialogFromTemplate(t, owner, proc, param);
  if (!dialog) {
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    return -1;
  }
  if (!GetWindowLongPtrW(dialog, kEndedSlot)) ShowWindow(dialog, SW_SHOWNORMAL);
  RunModalLoop(dialog, [dialog] { return !IsWindow(dialog) || GetWindowLongPtrW(dialog, kEndedSlot) != 0; });
  // The slots vanish with the window, so the result is fetched before DestroyWindow.
  INT_PTR result = IsWindow(dialog) ? GetWindowLongPtrW(dialog, kResultSlot) : -1;
  // The owner comes back before the dialog goes, so that activation returns to it.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) {
    if (owner && IsWindow(owner)) {
      // A dialog that had the keys hands them to its owner: the desktop may not tell the owner
      // that it has them again, when it never told it that it had lost them.
      if (GetForegroundWindow() == dialog) {
        SetForegroundWindow(owner);
      } else {
        SetActiveWindow(owner);
      }
    }
    DestroyWindow(dialog);
  }
  return result;
}

void SetMessageFilter(MessageFilter filter) {
  t_state.filter = std::move(filter);
}

// True means the filter has consumed the message and the loop must not process it further.
bool CallMessageFilter(MSG& msg) {
  return t_state.filter && t_state.filter(msg);
}

// Returns true once done() holds, false on WM_QUIT or a GetMessageW error. done() is tested only
// between messages, so whoever changes its outcome must also post a message, as EndDialog does. A
// null dialog skips the dialog key handling.
bool RunModalLoop(HWND dialog, const std::function<bool()>& done) {
  MSG msg;
  while (!done()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // Taking WM_QUIT here would hide it from the loops outside this one, so it is posted again
      // with its exit code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (got < 0) return false;
    if (CallMessageFilter(msg)) continue;
    if (dialog && IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void SetDialogScript(DialogScript script) {
  std::lock_guard<std::mutex> guard(g_scriptLock);
  g_script = std::move(script);
}

std::optional<DialogAnswer> AskDialogScript(const DialogRequest& request) {
  DialogScript script;
  {
    std::lock_guard<std::mutex> guard(g_scriptLock);
    // The script is copied and called without the lock, so it may itself ask for or replace the
    // script without deadlocking.
    script = g_script;
  }
  if (!script) return std::nullopt;
  return script(request);
}

}  // namespace tx

// Offers each message to the dialog procedure first and applies the defaults if it returns zero. A
// procedure passes its real result through DWLP_MSGRESULT, since its return value mostly just says
// whether it handled the message.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (proc) {
    // Cleared for each message so that a result left from an earlier one is not returned.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(dialog, message, wParam, lParam);
    // FALSE from WM_INITDIALOG: the procedure set the focus itself.
    if (message == WM_INITDIALOG) return handled;
    if (handled) {
      switch (message) {
        case WM_INITDIALOG:
        // The return value here is the brush itself, so it bypasses DWLP_MSGRESULT.
        case WM_CTLCOLORSTATIC:
          return handled;
        default:
          // The procedure may have destroyed the dialog while handling the message.
          return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
      }
    }
  }
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_CLOSE:
      // Closing is turned into Cancel and does not destroy the window; the procedure decides what
      // happens, and a disabled Cancel button blocks it.
      PressCommand(dialog, IDCANCEL);
      return 0;
    case DM_GETDEFID: {
      HWND button = FindDefaultButton(dialog);
      return MAKELONG(static_cast<WORD>(button ? GetDlgCtrlID(button) : IDOK), 0x534B);
    }
    default:
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

// TRUE means the message has been fully dealt with, including dispatch, so the caller must not
// dispatch it again. Messages for windows outside the dialog, or for no window, give FALSE.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !IsInside(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // The control with the key is asked first, so one that wants all keys, or Tab, receives them
    // instead of the dialog.
    LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & DLGC_WANTALLKEYS)) {
      switch (msg->wParam) {
        case VK_RETURN: {
          // A push button that has the focus is the default one while it keeps it.
          HWND button =
              (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? msg->hwnd : FindDefaultButton(dialog);
          PressCommand(dialog, button ? GetDlgCtrlID(button) : IDOK);
          return TRUE;
        }
        case VK_ESCAPE:
          PressCommand(dialog, IDCANCEL);
          return TRUE;
        case VK_TAB:
          if (!(code & DLGC_WANTTAB)) {
            MoveFocus(dialog, GetKeyState(VK_SHIFT) < 0);
            return TRUE;
          }
          break;
        default:
          break;
      }
    }
  }
  if (msg->message == WM_CHAR && (msg->wParam == u'\r' || msg->wParam == 0x1B || msg->wParam == u'\t'))
    return TRUE;
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  if (!IS_INTRESOURCE(templateName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = tx::LoadDialogTemplate(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName)));
  if (!t) {
    // Also reported when the template exists but does not parse.
    SetLastError(kErrorResourceNameNotFound);
    return nullptr;
  }
  return tx::CreateDialogFromTemplate(*t, owner, proc, param);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  if (!IS_INTRESOURCE(templateName)) return -1;
  auto t = tx::LoadDialogTemplate(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName)));
  if (!t) return -1;
  return tx::DialogBoxFromTemplate(*t, owner, proc, param);
}

// Only records the result and hides the window; DialogBoxFromTemplate destroys it after its loop
// ends. A modeless dialog therefore stays alive, hidden, until its creator destroys it. A second
// call replaces the stored result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SetWindowLongPtrW(dialog, kResultSlot, result);
  SetWindowLongPtrW(dialog, kEndedSlot, 1);
  ShowWindow(dialog, SW_HIDE);
  // Wakes the modal loop so that it looks at the flag.
  PostMessageW(dialog, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // Leaves a valid empty string, which GetDlgItemInt relies on when the control does not exist.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits print differently: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemTextW(dialog, id, tx::FromUtf8(s).c_str());
}

// Returns 0 on failure, so translated is what tells a real zero from text that is not a number. A
// signed "-5" comes back as 0xFFFFFFFB, to be cast to int by the caller.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  WCHAR buffer[32];
  GetDlgItemTextW(dialog, id, buffer, 32);
  // Trim returns a view into the temporary from ToUtf8, so the text is copied into s before that
  // temporary dies.
  std::string s(Trim(tx::ToUtf8(buffer)));
  long long v;
  bool ok = ParseInt(s, v) && (isSigned ? (v >= INT32_MIN && v <= INT32_MAX) : v >= 0);
  if (translated) *translated = ok;
  return ok ? static_cast<UINT>(v) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control gives 0, the same as BST_UNCHECKED.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

// Both ends of the range are included and ids without a control are skipped. A checkId outside the
// range leaves the whole group unchecked.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id) {
    HWND item = GetDlgItem(dialog, id);
    if (item) SendMessageW(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
