#include "platform/user/controls_tooltip.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/resource.h"
#include "platform/gdi/gdi.h"
#include "platform/user/control_state.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/metrics.h"
#include "platform/user/paint.h"

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr int kInitialDelay = 500;
constexpr int kAutoPopDelay = 5000;
constexpr int kPadding = 4;
constexpr int kBelowCursor = 20;

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE instance = nullptr;
  std::u16string text;
  bool callback = false;
  UINT stringId = 0;  // text from the string table of instance
  LPARAM lParam = 0;
};

struct TipState {
  std::vector<Tool> tools;
  bool active = true;
  int current = -1;     // tool under the mouse
  int suppressed = -1;  // tool that a button press hid until the mouse leaves it
  HWND lastWindow = nullptr;  // where the last relayed move was, to tell a move from a repeat
  POINT lastPoint{-1, -1};
  bool shown = false;
  int initial = kInitialDelay;
  int autoPop = kAutoPopDelay;
  int maxWidth = -1;
  HFONT font = nullptr;
  std::u16string shownText;
};

tx::user::ControlStates<TipState>& States() {
  static auto* states = new tx::user::ControlStates<TipState>;
  return *states;
}

// Tips with TTF_SUBCLASS tools, by tool window.
std::mutex g_subclassLock;
std::multimap<HWND, HWND>& Subclassed() {
  static auto* map = new std::multimap<HWND, HWND>;
  return *map;
}

HWND ToolWindow(const Tool& t) {
  return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
}

void Subclass(HWND tip, const Tool& t, bool add) {
  std::lock_guard<std::mutex> guard(g_subclassLock);
  auto& map = Subclassed();
  HWND tool = ToolWindow(t);
  auto range = map.equal_range(tool);
  for (auto it = range.first; it != range.second;) it = it->second == tip ? map.erase(it) : std::next(it);
  if (add) map.emplace(tool, tip);
}

void ForgetSubclasses(HWND tip) {
  std::lock_guard<std::mutex> guard(g_subclassLock);
  std::erase_if(Subclassed(), [&](const auto& entry) { return entry.second == tip; });
}

int FindTool(const TipState& s, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < s.tools.size(); ++i)
    if (s.tools[i].hwnd == hwnd && s.tools[i].id == id) return static_cast<int>(i);
  return -1;
}

void TakeText(Tool& t, const TTTOOLINFOW& in) {
  t.callback = in.lpszText == LPSTR_TEXTCALLBACKW;
  t.stringId = 0;
  t.text.clear();
  if (t.callback) return;
  if (in.lpszText && IS_INTRESOURCE(in.lpszText))
    t.stringId = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(in.lpszText));
  else if (in.lpszText)
    t.text = in.lpszText;
}

void FillInfo(const Tool& t, TTTOOLINFOW& out) {
  out.uFlags = t.flags;
  out.hwnd = t.hwnd;
  out.uId = t.id;
  out.rect = t.rect;
  out.hinst = t.instance;
  out.lParam = t.lParam;
}

LRESULT Notify(HWND tip, const Tool& t, UINT code, NMHDR& hdr) {
  hdr = NMHDR{tip, t.id, code};
  return t.hwnd ? SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

std::u16string LoadText(UINT id, HINSTANCE instance) {
  WCHAR buffer[1024];
  int n = LoadStringW(instance, id, buffer, 1024);
  return std::u16string(buffer, static_cast<size_t>(std::max(0, n)));
}

std::u16string TextOf(HWND tip, const Tool& t) {
  if (t.stringId) return LoadText(t.stringId, t.instance);
  if (!t.callback) return t.text;
  NMTTDISPINFOW info{};
  info.lParam = t.lParam;
  info.uFlags = t.flags;
  Notify(tip, t, TTN_GETDISPINFOW, info.hdr);
  info.szText[79] = 0;
  if (info.lpszText && IS_INTRESOURCE(info.lpszText))
    return LoadText(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)), info.hinst);
  if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW) return info.lpszText;
  return info.szText;
}

void Hide(HWND tip, TipState& s) {
  KillTimer(tip, kPopTimer);
  if (!s.shown) return;
  s.shown = false;
  ShowWindow(tip, SW_HIDE);
  if (s.current >= 0 && s.current < static_cast<int>(s.tools.size())) {
    NMHDR hdr;
    Notify(tip, s.tools[static_cast<size_t>(s.current)], TTN_POP, hdr);
  }
}

RECT TextRect(HWND tip, const TipState& s, const std::u16string& text) {
  HDC dc = GetDC(tip);
  SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
  RECT r{0, 0, s.maxWidth > 0 ? s.maxWidth : 10000, 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX | (s.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  ReleaseDC(tip, dc);
  return r;
}

void Show(HWND tip, TipState& s) {
  if (!s.active || s.current < 0 || s.current >= static_cast<int>(s.tools.size())) return;
  Tool t = s.tools[static_cast<size_t>(s.current)];
  std::u16string text = TextOf(tip, t);
  if (text.empty()) return;  // a tool without text shows nothing
  s.shownText = text;
  RECT r = TextRect(tip, s, text);
  POINT at;
  GetCursorPos(&at);
  int width = r.right + 2 * kPadding, height = r.bottom + 2 * kPadding;
  // Below the pointer, kept on the screen: above the pointer near the bottom edge.
  int x = std::clamp<int>(at.x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - width));
  int y = at.y + kBelowCursor;
  if (y + height > GetSystemMetrics(SM_CYSCREEN)) y = std::max<int>(0, at.y - height - 2);
  SetWindowTextW(tip, text.c_str());
  SetWindowPos(tip, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(tip, nullptr, TRUE);
  s.shown = true;
  NMHDR hdr;
  Notify(tip, t, TTN_SHOW, hdr);
  SetTimer(tip, kPopTimer, static_cast<UINT>(s.autoPop), nullptr);
}

bool Matches(const Tool& t, HWND window, POINT pt) {
  if (t.flags & TTF_IDISHWND) return reinterpret_cast<HWND>(t.id) == window;
  return t.hwnd == window && pt.x >= t.rect.left && pt.x < t.rect.right && pt.y >= t.rect.top &&
         pt.y < t.rect.bottom;
}

void Relay(HWND tip, TipState& s, const MSG& msg) {
  if (!s.active) return;
  switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      Hide(tip, s);
      KillTimer(tip, kShowTimer);
      s.suppressed = s.current;
      return;
    case WM_MOUSELEAVE:
      Hide(tip, s);
      KillTimer(tip, kShowTimer);
      s.current = s.suppressed = -1;
      return;
    case WM_MOUSEMOVE: {
      POINT pt{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(msg.lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(msg.lParam)))};
      int found = -1;
      for (size_t i = 0; i < s.tools.size() && found < 0; ++i)
        if (Matches(s.tools[i], msg.hwnd, pt)) found = static_cast<int>(i);
      const bool moved = msg.hwnd != s.lastWindow || pt.x != s.lastPoint.x || pt.y != s.lastPoint.y;
      s.lastWindow = msg.hwnd;
      s.lastPoint = pt;
      if (found == s.current) {
        // The tip shows once the pointer has rested for the initial delay: a move within the tool
        // while no tip shows (none yet, or one a new text of the tool popped, as a list's next
        // item does) starts the wait again.
        if (found >= 0 && found != s.suppressed && !s.shown && moved)
          SetTimer(tip, kShowTimer, static_cast<UINT>(s.initial), nullptr);
        return;
      }
      Hide(tip, s);
      s.current = found;
      if (found != s.suppressed) s.suppressed = -1;
      if (found >= 0 && found != s.suppressed)
        SetTimer(tip, kShowTimer, static_cast<UINT>(s.initial), nullptr);
      else
        KillTimer(tip, kShowTimer);
      return;
    }
    default:
      return;
  }
}

void Paint(HWND tip, const TipState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(tip, &ps);
  RECT rc;
  GetClientRect(tip, &rc);
  HBRUSH back = CreateSolidBrush(RGB(0xFF, 0xFF, 0xE1)), frame = CreateSolidBrush(RGB(0x76, 0x76, 0x76));
  FillRect(dc, &rc, back);
  FrameRect(dc, &rc, frame);
  SelectObject(dc, s.font ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT text{rc.left + kPadding, rc.top + kPadding, rc.right - kPadding, rc.bottom - kPadding};
  DrawTextW(dc, s.shownText.c_str(), static_cast<int>(s.shownText.size()), &text,
            DT_NOPREFIX | (s.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  DeleteObject(back);
  DeleteObject(frame);
  EndPaint(tip, &ps);
}

LRESULT TooltipProc(HWND tip, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY) {
    ForgetSubclasses(tip);
    States().Forget(tip);
    return DefWindowProcW(tip, message, wParam, lParam);
  }
  std::shared_ptr<TipState> state = States().Of(tip);
  TipState& s = *state;
  auto* info = reinterpret_cast<TTTOOLINFOW*>(lParam);
  // Only the tool messages carry a tool record in lParam.
  bool toolMessage = message >= TTM_ADDTOOLW && message <= TTM_GETCURRENTTOOLW;
  if (!toolMessage) info = nullptr;
  int found = info ? FindTool(s, info->hwnd, info->uId) : -1;
  switch (message) {
    case TTM_ADDTOOLW: {
      if (!info || found >= 0) return FALSE;
      Tool t;
      t.flags = info->uFlags;
      t.hwnd = info->hwnd;
      t.id = info->uId;
      t.rect = info->rect;
      t.instance = info->hinst;
      t.lParam = info->lParam;
      TakeText(t, *info);
      if (t.flags & TTF_SUBCLASS) Subclass(tip, t, true);
      s.tools.push_back(std::move(t));
      return TRUE;
    }
    case TTM_DELTOOLW:
      if (found < 0) return 0;
      if (found == s.current) {
        Hide(tip, s);
        KillTimer(tip, kShowTimer);
        s.current = -1;
      } else if (found < s.current) {
        --s.current;
      }
      s.suppressed = -1;
      Subclass(tip, s.tools[static_cast<size_t>(found)], false);
      s.tools.erase(s.tools.begin() + found);
      return 0;
    case TTM_NEWTOOLRECTW:
      if (found >= 0) s.tools[static_cast<size_t>(found)].rect = info->rect;
      return 0;
    case TTM_UPDATETIPTEXTW:
      if (found < 0) return 0;
      s.tools[static_cast<size_t>(found)].instance = info->hinst;
      TakeText(s.tools[static_cast<size_t>(found)], *info);
      if (s.shown && found == s.current) {
        Hide(tip, s);
        Show(tip, s);
      }
      return 0;
    case TTM_GETTOOLINFOW:
      if (found < 0) return FALSE;
      FillInfo(s.tools[static_cast<size_t>(found)], *info);
      return TRUE;
    case TTM_SETTOOLINFOW: {
      if (found < 0) return 0;
      Tool& t = s.tools[static_cast<size_t>(found)];
      Subclass(tip, t, false);
      t.flags = info->uFlags;
      t.rect = info->rect;
      t.instance = info->hinst;
      t.lParam = info->lParam;
      TakeText(t, *info);
      if (t.flags & TTF_SUBCLASS) Subclass(tip, t, true);
      return 0;
    }
    case TTM_GETTEXTW: {
      if (found < 0 || !info->lpszText || !wParam) return 0;
      std::u16string text = TextOf(tip, s.tools[static_cast<size_t>(found)]);
      size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
      std::copy_n(text.begin(), n, info->lpszText);
      info->lpszText[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s.tools.size());
    case TTM_GETCURRENTTOOLW:
      if (!s.shown || s.current < 0) return FALSE;
      if (info) FillInfo(s.tools[static_cast<size_t>(s.current)], *info);
      return TRUE;
    case TTM_ACTIVATE:
      s.active = wParam != 0;
      if (!s.active) {
        Hide(tip, s);
        KillTimer(tip, kShowTimer);
        s.current = -1;
      }
      return 0;
    case TTM_SETDELAYTIME: {
      int ms = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      switch (static_cast<int>(wParam)) {
        case TTDT_AUTOMATIC:
          s.initial = ms < 0 ? kInitialDelay : ms;
          s.autoPop = ms < 0 ? kAutoPopDelay : 10 * ms;
          break;
        case TTDT_INITIAL:
          s.initial = ms < 0 ? kInitialDelay : ms;
          break;
        case TTDT_AUTOPOP:
          s.autoPop = ms < 0 ? kAutoPopDelay : ms;
          break;
        default:
          break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      return wParam == TTDT_AUTOPOP ? s.autoPop : wParam == TTDT_INITIAL ? s.initial : s.initial / 5;
    case TTM_SETMAXTIPWIDTH:
      return std::exchange(s.maxWidth, static_cast<int>(lParam));
    case TTM_GETMAXTIPWIDTH:
      return s.maxWidth;
    case TTM_POP:
      Hide(tip, s);
      return 0;
    case TTM_UPDATE:
      if (s.shown) {
        Hide(tip, s);
        Show(tip, s);
      }
      return 0;
    case TTM_RELAYEVENT:
      if (lParam) Relay(tip, s, *reinterpret_cast<const MSG*>(lParam));
      return 0;
    case WM_TIMER:
      KillTimer(tip, wParam);
      if (wParam == kShowTimer) Show(tip, s);
      if (wParam == kPopTimer) Hide(tip, s);
      return 0;
    case WM_PAINT:
      Paint(tip, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_CREATE:
      // A tip never takes the activation from the window it explains.
      SetWindowLongW(tip, GWL_EXSTYLE,
                     static_cast<LONG>(static_cast<DWORD>(GetWindowLongW(tip, GWL_EXSTYLE)) |
                                       WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW));
      return 0;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    default:
      return DefWindowProcW(tip, message, wParam, lParam);
  }
}

}  // namespace

namespace tx {

void EnsureTooltipControl() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = TooltipProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = TOOLTIPS_CLASSW;
    RegisterClassExW(&wc);
  });
}

}  // namespace tx

namespace tx::user {

void RelayToSubclassingTooltips(const MSG& msg) {
  if (!((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) || msg.message == WM_MOUSELEAVE))
    return;
  std::vector<HWND> tips;
  {
    std::lock_guard<std::mutex> guard(g_subclassLock);
    auto range = Subclassed().equal_range(msg.hwnd);
    for (auto it = range.first; it != range.second; ++it) tips.push_back(it->second);
  }
  for (HWND tip : tips)
    if (IsWindow(tip)) SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

}  // namespace tx::user
