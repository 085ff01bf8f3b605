// CCmdTarget and CWnd: C++ objects over window handles. A window created or subclassed through a
// CWnd stays attached to it (the permanent map) until WM_NCDESTROY, so FromHandle and GetDlgItem
// give back the very object that was created; other handles get temporary objects.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/msg_map.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/controls_menu.h"
#include "platform/user/controls_scroll.h"
#include "platform/user/user.h"

class CDC;
class CMenu;
class CScrollBar;
class CWnd;

// The root of the classes that have a message map. A lookup starts at the map GetMessageMap gives
// and follows the chain from there.
class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  // Looks for a WM_COMMAND entry (code 0 for menus and accelerators) of this object's map.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, LPARAM lParam);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  // Virtual, so a search starts at the map of the object's real class. The static form above names
  // the map of one fixed class whatever the object is.
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The first entry of the chain of maps that matches.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
  // A derived class may reach protected members only through objects of its own type; this lets
  // CWnd use them on any command target.
  friend class CWnd;
};

// Most methods hand m_hWnd to the Win32 function of the same name. The leading :: in those calls
// is needed: without it the name would find the member itself, not the global function.
class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;
  // Not copyable: a handle maps back to one attached object, and a copy would be a second object
  // claiming the same window.
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Null while no window is attached. The forwarding methods pass it on as it is, so a window has
  // to be attached before they are used; SetScrollInfo is one that tests it first.
  HWND m_hWnd = nullptr;
  // The places of SetWindowPos's z-order argument.
  static const CWnd wndTop, wndBottom, wndTopMost, wndNoTopMost;
  // Lets an object stand wherever a function wants an HWND. It reads a member, so it needs an
  // object; for a pointer that may be null use HwndOf.
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  // The handle of an object that may be null (MFC callers call GetSafeHwnd on null objects;
  // here the layer asks this instead).
  static HWND HwndOf(const CWnd* pWnd) { return pWnd ? pWnd->m_hWnd : nullptr; }

  // The object attached to a window, or a temporary one that lasts until the thread is idle.
  static CWnd* FromHandle(HWND hwnd);
  // As in MFC, looks only among the attached objects and makes no temporary one, so null means
  // that no lasting object stands for the window.
  static CWnd* FromHandlePermanent(HWND hwnd);
  // As in MFC, ties object and handle together but leaves the window procedure alone; messages
  // reach the object only once the window is subclassed.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Routes the window's messages through this object.
  BOOL SubclassWindow(HWND hwnd);
  // nID is the control's id within pParent, so the parent's controls must exist before this is
  // called.
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  // As in MFC, undoes SubclassWindow: the window gets its earlier procedure back and lives on
  // without this object.
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  // nIDorHMenu follows Win32: for a child window it carries the control id, for other windows a
  // menu handle.
  virtual BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x,
                        int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                        LPVOID lpParam = nullptr);
  // Takes corners where the form above takes a size. A derived class that declares its own
  // CreateEx hides both forms unless it names the base.
  BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  virtual BOOL DestroyWindow();

  // Message handling.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // TRUE means the message was handled and its answer is in pResult; as in MFC, FALSE leaves it to
  // DefWindowProc.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Nonzero means the message is used up and must not be translated or dispatched any further.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Win32 packs the command id in the low word of wParam and the notification code in the high
  // word; lParam is the control's handle, or zero for a menu or an accelerator.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // The control's side of a notification: as in MFC, the parent offers a message to the control
  // that caused it, so the control's class can answer it itself.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual void PreSubclassWindow() {}
  // As in MFC, the override may change cs before the window is made, and FALSE cancels the
  // creation.
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  // As in MFC, the last call an object gets for its window, when the handle is already gone. An
  // object that owns itself may delete itself here, but not earlier.
  virtual void PostNcDestroy() {}
  // The default handling of the message being handled now.
  LRESULT Default();
  // Walks from pMsg's window up to this one, offering the message to each object's PreTranslateMessage.
  static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  // The window's big (title bar, task list) or small icon; answers the previous one.
  HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
  }
  HICON GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL));
  }
  // Returns before the message is handled, so a pointer in wParam or lParam must outlive the
  // caller. SendMessage waits for the answer and may be given locals.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  // As in MFC, bDeep chooses between the whole tree below the window and its direct children only.
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);

  // State and geometry.
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  // Turns corners into a size: the rectangle (10, 20, 110, 70) becomes x 10, y 20, width 100,
  // height 50.
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
               bRepaint);
  }
  // pWndInsertAfter is either a real window to go behind or one of the four wndXxx objects above,
  // which stand for places instead of windows.
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
  void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  // A null pwndTo becomes a null handle, which Win32 takes as the screen, so the points come out
  // in screen coordinates.
  void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, CWnd::HwndOf(pwndTo), lpPoint, nCount);
  }
  // A RECT is laid out as two POINTs, left/top and then right/bottom, hence the cast and the count
  // of 2.
  void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, CWnd::HwndOf(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
  }
  // Over the owner (or the parent) when there is one, else over the screen.
  void CenterWindow(CWnd* pAlternateOwner = nullptr);
  BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  // Answers the window that had the focus before. As with the other FromHandle results, keep its
  // handle and not the pointer if it is needed later: the object may be a temporary one.
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  // The active window of the calling thread; GetForegroundWindow looks at the whole desktop,
  // whichever program owns the window.
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  CWnd* GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
  static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  // Searches top-level windows only. A null class or title matches any.
  static CWnd* FindWindow(LPCWSTR lpszClassName, LPCWSTR lpszWindowName) {
    return FromHandle(::FindWindowW(lpszClassName, lpszWindowName));
  }

  // The call answers a signed LONG, and a style with the top bit set, such as WS_POPUP, would be
  // negative; the cast gives back the plain bit mask.
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  // As in MFC, the bits of dwRemove are cleared before those of dwAdd are set, and nonzero nFlags
  // go to SetWindowPos so that a changed frame is redrawn.
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);

  // Family.
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* SetParent(CWnd* pWndNewParent) {
    return FromHandle(::SetParent(m_hWnd, CWnd::HwndOf(pWndNewParent)));
  }
  // Asks for the owner only, which a child window does not have. GetParent answers the parent of a
  // child but the owner of a popup.
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  // GA_ROOT climbs through parents and not through owners, so an owned dialog is its own top-level
  // parent.
  CWnd* GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
  CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
  // Looks among the direct children only; a control inside a nested dialog must be asked for
  // through that dialog.
  CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  // Answers the previous id.
  int SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, nID)); }
  BOOL IsChild(const CWnd* pWnd) const { return ::IsChild(m_hWnd, CWnd::HwndOf(pWnd)); }

  // Text and font.
  void SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }
  // nMaxCount includes the ending zero: the text "Open" has length 4 by GetWindowTextLength and
  // needs a buffer of 5. Longer text is cut.
  int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
  }
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  void SetDlgItemText(int nID, LPCWSTR lpszString) { ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
  int GetDlgItemText(int nID, CString& rString) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) {
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
  }
  // A result of 0 can be a real zero or text that is no number; only lpTrans tells them apart.
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
  }
  void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
  UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
  // The window uses the font without owning it: the caller must keep it alive as long as the
  // window draws with it, and delete it afterwards.
  void SetFont(HFONT font, BOOL bRedraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), bRedraw);
  }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }

  // Timers and painting.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
    // Without a callback the ticks arrive as WM_TIMER, and so at OnTimer. Setting an id that is
    // already running on this window replaces that timer.
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
  }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
  // A null rectangle means the whole client area. This only marks it; painting waits for WM_PAINT.
  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
  void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
  // Paints now, but only if some part of the window is marked as invalid.
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  // With the default flags it marks, erases and repaints before it returns, where Invalidate
  // leaves the painting for later.
  BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, HRGN hrgnUpdate = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags);
  }
  // Only one window can be locked at a time, which is why unlocking passes null and names no
  // window.
  BOOL LockWindowUpdate() { return ::LockWindowUpdate(m_hWnd); }
  void UnlockWindowUpdate() { ::LockWindowUpdate(nullptr); }
  // After success the system owns hRgn: the caller must neither use nor delete it.
  int SetWindowRgn(HRGN hRgn, BOOL bRedraw) { return ::SetWindowRgn(m_hWnd, hRgn, bRedraw); }

  // Scroll bars.
  BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) const {
    // The size and mask are filled in here, so a caller may pass an uninitialized structure;
    // fields outside nMask are not filled.
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
  }
  BOOL SetScrollInfo(int nBar, LPCSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE) {
    // The Win32 call answers the thumb's position, where 0 is no failure; the test up front gives
    // callers a plain success or failure instead.
    if (!lpScrollInfo || !::IsWindow(m_hWnd)) return FALSE;
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    return TRUE;
  }
  int GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }
  int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE) {
    return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
  }
  void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
    ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
  }
  // The highest position the thumb reaches: the maximum less the page.
  int GetScrollLimit(int nBar) const {
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    if (!::GetScrollInfo(m_hWnd, nBar, &si)) return 0;
    // With a range of 0 to 99 and a page of 10 the limit is 99 - 10 + 1 = 90, at which the last
    // page shows 90 to 99. Without a page the thumb can reach the maximum itself.
    return si.nPage ? si.nMax - static_cast<int>(si.nPage) + 1 : si.nMax;
  }
  void ShowScrollBar(UINT nBar, BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow); }

  // Input.
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }

  // TRUE for bRevert puts the window's menu back to the standard one and drops changes made to it.
  CMenu* GetSystemMenu(BOOL bRevert) const;
  int MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption = nullptr, UINT nType = MB_OK);

  // The message-map handlers' default forms: each does what the window would do without them.
  afx_msg int OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
  afx_msg void OnDestroy() { Default(); }
  afx_msg void OnNcDestroy() { Default(); }
  afx_msg void OnPaint() { Default(); }
  afx_msg void OnNcPaint() { Default(); }
  // The handlers ignore their arguments: Default() takes none and works on the message as it
  // arrived. An override that passes changed values to the base form therefore changes nothing.
  afx_msg BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  afx_msg void OnTimer(UINT_PTR) { Default(); }
  afx_msg void OnClose() { Default(); }
  afx_msg void OnMove(int, int) { Default(); }
  afx_msg void OnSize(UINT, int, int) { Default(); }
  afx_msg void OnShowWindow(BOOL, UINT) { Default(); }
  afx_msg void OnActivate(UINT, CWnd*, BOOL) { Default(); }
  afx_msg void OnActivateApp(BOOL, DWORD) { Default(); }
  // The point is in screen coordinates, as it is for OnMouseWheel; the mouse move and button
  // handlers get client coordinates.
  afx_msg LRESULT OnNcHitTest(CPoint) { return Default(); }
  afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonDblClk(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonUp(UINT, CPoint) { Default(); }
  afx_msg BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
  afx_msg void OnMouseLeave() { Default(); }
  afx_msg void OnKeyDown(UINT, UINT, UINT) { Default(); }
  afx_msg void OnKeyUp(UINT, UINT, UINT) { Default(); }
  afx_msg void OnChar(UINT, UINT, UINT) { Default(); }
  afx_msg void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
  afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  afx_msg int OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
  afx_msg BOOL OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
  afx_msg void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
  afx_msg void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnSysCommand(UINT, LPARAM) { Default(); }
  afx_msg BOOL OnQueryEndSession() { return static_cast<BOOL>(Default()); }
  afx_msg void OnEndSession(BOOL) { Default(); }
  afx_msg void OnSettingChange(UINT, LPCWSTR) { Default(); }
  afx_msg void OnDisplayChange(UINT, int, int) { Default(); }
  afx_msg UINT OnPowerBroadcast(UINT, LPARAM) { return static_cast<UINT>(Default()); }
  afx_msg void OnContextMenu(CWnd*, CPoint) { Default(); }
  afx_msg void OnWindowPosChanged(WINDOWPOS*) { Default(); }
  afx_msg UINT OnGetDlgCode() { return static_cast<UINT>(Default()); }
  afx_msg void OnSetFocus(CWnd*) { Default(); }
  afx_msg void OnKillFocus(CWnd*) { Default(); }
  afx_msg void OnNcLButtonDown(UINT, CPoint) { Default(); }

 protected:
  // As in MFC, the procedure the window had before it was subclassed, to which messages not
  // handled here go on.
  WNDPROC m_pfnSuper = nullptr;

 private:
  // For the wndXxx constants: the value is a z-order code and not a window, and m_bPseudo marks
  // the object so that it is not treated as one.
  explicit CWnd(HWND pseudo) : m_hWnd(pseudo), m_bPseudo(true) {}
  bool m_bPseudo = false;

 protected:
  friend LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  friend LRESULT AfxCallWndProc(CWnd* pWnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  friend class CDialog;
  // The next CWnd created on this thread attaches to the first window whose creation begins.
  static void HookWindowCreate(CWnd* pWnd);
  // Belongs after the create call that HookWindowCreate prepared, so that a creation that failed
  // early does not leave the hook waiting for an unrelated window.
  static bool UnhookWindowCreate();
};

// The procedure of every window attached to a CWnd.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As in MFC, remembers the message around the call to pWnd; Default(), which has no parameters,
// depends on that.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A window class of the process with these traits, registered on first use; answers its name.
LPCWSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                            HICON hIcon = nullptr);
// As in MFC, a class that is already registered counts as success.
BOOL AfxRegisterClass(WNDCLASSW* lpWndClass);
// Forgets temporary objects of windows that are gone (the thread's idle time).
void AfxPurgeTemporaryWnds();

// A scroll bar that is a window of its own. Its methods fix the bar to SB_CTL, where the CWnd
// forms also serve the bars on a window's edges.
class CScrollBar : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    // The qualified name is needed: the Create declared here hides the one of the base class.
    return CWnd::Create(u"SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
  }
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT nMask = SIF_ALL) const {
    return CWnd::GetScrollInfo(SB_CTL, info, nMask);
  }
  BOOL SetScrollInfo(LPCSCROLLINFO info, BOOL bRedraw = TRUE) {
    return CWnd::SetScrollInfo(SB_CTL, info, bRedraw);
  }
  int GetScrollPos() const { return CWnd::GetScrollPos(SB_CTL); }
  int SetScrollPos(int nPos, BOOL bRedraw = TRUE) { return CWnd::SetScrollPos(SB_CTL, nPos, bRedraw); }
};
