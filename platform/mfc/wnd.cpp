#include "platform/mfc/wnd.h"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/mfc/app.h"
#include "platform/mfc/dc.h"

namespace {

// Windows may be reached from any thread (a worker posts to a window it holds), so the
// permanent map is the process's.
std::mutex g_mapLock;
std::unordered_map<HWND, CWnd*>& PermanentMap() {
  static auto* map = new std::unordered_map<HWND, CWnd*>;
  return *map;
}

struct CurrentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct ThreadState {
  std::map<HWND, std::unique_ptr<CWnd>> temporary;
  std::vector<CurrentMessage> current;  // nested while handlers send messages
  CWnd* pWndInit = nullptr;
  HHOOK cbtHook = nullptr;
};
thread_local ThreadState t_state;

LRESULT CALLBACK_Cbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && t_state.pWndInit) {
    CWnd* pWnd = t_state.pWndInit;
    t_state.pWndInit = nullptr;
    auto hwnd = reinterpret_cast<HWND>(wParam);
    pWnd->Attach(hwnd);
    pWnd->SubclassWindow(hwnd);
  }
  return CallNextHookEx(t_state.cbtHook, code, wParam, lParam);
}

const AFX_MSGMAP* NoBaseMap() {
  return nullptr;
}

}  // namespace

// CCmdTarget

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {&NoBaseMap, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
  return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->pRegistered) {
        if (*e->pRegistered == message && message != 0) return e;
        continue;
      }
      if (e->nMessage != message) continue;
      if (message == WM_COMMAND || message == WM_NOTIFY || message == TX_WM_REFLECT_COMMAND ||
          message == TX_WM_REFLECT_NOTIFY) {
        if (e->nCode != code) continue;
        if (message == WM_COMMAND || message == WM_NOTIFY) {
          if (id < e->nID || id > e->nLastID) continue;
        }
      }
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, LPARAM lParam) {
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
  if (!e) return FALSE;
  e->pfn(this, MAKELONG(static_cast<WORD>(nID), static_cast<WORD>(nCode)), lParam);
  return TRUE;
}

// CWnd: handles and creation

CWnd::~CWnd() {
  if (m_bPseudo) return;
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    // An object that goes before its window takes the window with it, as MFC does.
    HWND hwnd = m_hWnd;
    if (::GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
      ::DestroyWindow(hwnd);
    }
  }
  if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> guard(g_mapLock);
  auto it = PermanentMap().find(hwnd);
  return it == PermanentMap().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* p = FromHandlePermanent(hwnd)) return p;
  auto& temporary = t_state.temporary;
  auto it = temporary.find(hwnd);
  if (it != temporary.end()) return it->second.get();
  if (temporary.size() > 256) AfxPurgeTemporaryWnds();
  auto wnd = std::make_unique<CWnd>();
  wnd->m_hWnd = hwnd;
  CWnd* p = wnd.get();
  temporary.emplace(hwnd, std::move(wnd));
  return p;
}

void AfxPurgeTemporaryWnds() {
  auto& temporary = t_state.temporary;
  for (auto it = temporary.begin(); it != temporary.end();) {
    if (!::IsWindow(it->first) || CWnd::FromHandlePermanent(it->first)) {
      it->second->m_hWnd = nullptr;
      it = temporary.erase(it);
    } else {
      ++it;
    }
  }
}

BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd) return FALSE;
  {
    std::lock_guard<std::mutex> guard(g_mapLock);
    PermanentMap()[hwnd] = this;
  }
  m_hWnd = hwnd;
  // A temporary object of the same window would shadow nothing but would hold a stale handle.
  auto it = t_state.temporary.find(hwnd);
  if (it != t_state.temporary.end()) {
    it->second->m_hWnd = nullptr;
    t_state.temporary.erase(it);
  }
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd) {
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = PermanentMap().find(hwnd);
    if (it != PermanentMap().end() && it->second == this) PermanentMap().erase(it);
  }
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  if (m_hWnd != hwnd && !Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  if (old != AfxWndProc) {
    m_pfnSuper = old;
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
  } else if (!m_pfnSuper) {
    m_pfnSuper = ::DefWindowProcW;
  }
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  HWND item = ::GetDlgItem(CWnd::HwndOf(pParent), static_cast<int>(nID));
  return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::HookWindowCreate(CWnd* pWnd) {
  if (!t_state.cbtHook)
    t_state.cbtHook = SetWindowsHookExW(WH_CBT, CALLBACK_Cbt, nullptr, GetCurrentThreadId());
  t_state.pWndInit = pWnd;
}

bool CWnd::UnhookWindowCreate() {
  bool unclaimed = t_state.pWndInit != nullptr;
  t_state.pWndInit = nullptr;
  return !unclaimed;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW&) {
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  if (m_hWnd) return FALSE;
  tx::EnsureStandardControls();
  CREATESTRUCTW cs{lpParam,
                   nullptr,
                   nIDorHMenu,
                   hWndParent,
                   nHeight,
                   nWidth,
                   y,
                   x,
                   static_cast<LONG>(dwStyle),
                   lpszWindowName,
                   lpszClassName,
                   dwExStyle};
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
  HookWindowCreate(this);
  HWND hwnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x,
                                cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  UnhookWindowCreate();
  if (!hwnd) {
    if (m_hWnd) Detach();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, CWnd::HwndOf(pParentWnd),
                  reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, lpParam);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// CWnd: messages

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  t_state.current.push_back({hwnd, message, wParam, lParam});
  LRESULT result = pWnd->WindowProc(message, wParam, lParam);
  t_state.current.pop_back();
  if (message == WM_NCDESTROY) {
    WNDPROC super = pWnd->m_pfnSuper;
    if (super && ::IsWindow(hwnd)) ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    pWnd->Detach();
    pWnd->m_pfnSuper = nullptr;
    pWnd->PostNcDestroy();
  }
  return result;
}

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hwnd);
  if (!pWnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  return AfxCallWndProc(pWnd, hwnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  if (t_state.current.empty()) return 0;
  CurrentMessage m = t_state.current.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *pResult = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    LRESULT r = 0;
    if (OnNotify(wParam, lParam, &r)) {
      *pResult = r;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_DRAWITEM && lParam) {
    // An owner-drawn control draws its own items when its class says how (reflection).
    if (CWnd* child = FromHandlePermanent(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem)) {
      LRESULT r = 0;
      if (child->OnChildNotify(message, wParam, lParam, &r)) {
        *pResult = r;
        return TRUE;
      }
    }
  }
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    // The control may colour itself (reflection) before the parent's handler is asked.
    if (CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam))) {
      LRESULT r = 0;
      if (child->OnChildNotify(message, wParam, lParam, &r)) {
        *pResult = r;
        return TRUE;
      }
    }
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(message, 0, 0);
  if (!e) return FALSE;
  *pResult = e->pfn(this, wParam, lParam);
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  int code = HIWORD(wParam);
  auto control = reinterpret_cast<HWND>(lParam);
  if (control) {
    if (CWnd* child = FromHandlePermanent(control)) {
      LRESULT r = 0;
      if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &r)) return TRUE;
    }
  } else {
    code = 0;  // menus and accelerators
  }
  return OnCmdMsg(id, code, lParam);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header) return FALSE;
  if (CWnd* child = FromHandlePermanent(header->hwndFrom)) {
    if (child->OnChildNotify(WM_NOTIFY, header->idFrom, lParam, pResult)) return TRUE;
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
  if (!e) return FALSE;
  *pResult = e->pfn(this, header->idFrom, lParam);
  return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const AFX_MSGMAP_ENTRY* e = nullptr;
  UINT reflected = 0;
  if (message == WM_COMMAND) {
    reflected = TX_WM_REFLECT_COMMAND;
    e = FindEntry(reflected, HIWORD(wParam), 0);
  } else if (message == WM_NOTIFY) {
    reflected = TX_WM_REFLECT_NOTIFY;
    e = FindEntry(reflected, reinterpret_cast<const NMHDR*>(lParam)->code, 0);
  } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    e = FindEntry(TX_WM_REFLECT_CTLCOLOR, 0, 0);
    if (e) {
      LRESULT brush = e->pfn(this, wParam, message - WM_CTLCOLORMSGBOX);
      if (!brush) return FALSE;
      *pResult = brush;
      return TRUE;
    }
    return FALSE;
  }
  if (!e) return FALSE;
  if (reflected == TX_WM_REFLECT_NOTIFY && e->nLastID == TX_REFLECT_EX) return e->pfn(this, wParam, lParam) != 0;
  LRESULT r = e->pfn(this, wParam, lParam);
  if (pResult) *pResult = r;
  return TRUE;
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) {
  return reinterpret_cast<HBRUSH>(Default());
}

BOOL CWnd::PreTranslateMessage(MSG*) {
  return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
  for (HWND hwnd = pMsg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
    if (CWnd* pWnd = FromHandlePermanent(hwnd)) {
      if (pWnd->PreTranslateMessage(pMsg)) return TRUE;
    }
    if (hwnd == hWndStop) break;
    // Owned top-level windows do not pass messages to their owners.
    if (!(::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) break;
  }
  return FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::SendMessageW(child, message, wParam, lParam);
    if (bDeep) FromHandle(child)->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

// CWnd: the rest

const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

void CWnd::ClientToScreen(LPRECT r) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  HWND around = CWnd::HwndOf(pAlternateOwner);
  if (!around) around = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  CRect area;
  if (GetStyle() & WS_CHILD) {
    ::GetClientRect(around, &area);
  } else if (around && ::IsWindowVisible(around) && !::IsIconic(around)) {
    ::GetWindowRect(around, &area);
  } else {
    area = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  }
  CRect window;
  GetWindowRect(&window);
  int x = area.left + (area.Width() - window.Width()) / 2;
  int y = area.top + (area.Height() - window.Height()) / 2;
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD style = GetStyle();
  DWORD next = (style & ~dwRemove) | dwAdd;
  if (next == style) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
  if (nFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  DWORD style = GetExStyle();
  DWORD next = (style & ~dwRemove) | dwAdd;
  if (next == style) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(next));
  if (nFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

void CWnd::GetWindowText(CString& rString) const {
  int n = GetWindowTextLength();
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  ::GetWindowTextW(m_hWnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  rString = CString(text.c_str());
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  HWND item = ::GetDlgItem(m_hWnd, nID);
  if (!item) {
    rString = CString();
    return 0;
  }
  FromHandle(item)->GetWindowText(rString);
  return rString.GetLength();
}

int CWnd::MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType) {
  if (!lpszCaption) {
    CWinApp* app = AfxGetApp();
    lpszCaption = app && app->m_pszAppName ? app->m_pszAppName : u"";
  }
  return ::MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
}

// Window classes

LPCWSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  static std::mutex lock;
  static auto* names = new std::map<std::tuple<UINT, HCURSOR, HBRUSH, HICON>, std::u16string>;
  std::lock_guard<std::mutex> guard(lock);
  auto key = std::make_tuple(nClassStyle, hCursor, hbrBackground, hIcon);
  auto it = names->find(key);
  if (it != names->end()) return it->second.c_str();
  std::u16string name =
      tx::FromUtf8("Afx:" + std::to_string(names->size()) + ":" + std::to_string(nClassStyle));
  WNDCLASSW wc{nClassStyle, ::DefWindowProcW, 0,       0,           nullptr, hIcon,
               hCursor,     hbrBackground,    nullptr, name.c_str()};
  ::RegisterClassW(&wc);
  return names->emplace(key, std::move(name)).first->second.c_str();
}

BOOL AfxRegisterClass(WNDCLASSW* lpWndClass) {
  WNDCLASSW existing;
  if (::GetClassInfoW(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing)) return TRUE;
  return ::RegisterClassW(lpWndClass) != 0;
}
