// Message maps: static tables that route a window's messages, commands and notifications to
// member functions, each class's table chained to its base class's.
#pragma once

#include "platform/base/types.h"
#include "platform/user/controls_basic.h"
#include "platform/user/messages.h"

class CCmdTarget;

using AFX_PMSG = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND and WM_NOTIFY entries also match nCode and the id range
  UINT nCode;
  UINT nID;
  UINT nLastID;
  const UINT* pRegistered;  // ON_REGISTERED_MESSAGE: the message number, known at run time
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Reflected notifications come back to the control that sent them, as these messages.
constexpr UINT WM_REFLECT_BASE = 0xBC00;
constexpr UINT TX_WM_REFLECT_COMMAND = WM_REFLECT_BASE + WM_COMMAND;
constexpr UINT TX_WM_REFLECT_NOTIFY = WM_REFLECT_BASE + WM_NOTIFY;
constexpr UINT TX_WM_REFLECT_CTLCOLOR = WM_REFLECT_BASE + 0x0019;
// The last-id mark of a reflected notification whose handler may pass it on to the parent.
constexpr UINT TX_REFLECT_EX = 1;

#define afx_msg

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { \
    return GetThisMessageMap();                       \
  }                                                   \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
    using ThisClass = theClass;                       \
    using TheBaseClass = baseClass;                   \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                       \
  { 0, 0, 0, 0, nullptr, nullptr }                                                              \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

// One entry; the body sees self (the object, as ThisClass), wParam and lParam.
#define TX_MSG_ENTRY(message, code, id, lastId, registered, ...)        \
  {message,                                                             \
   static_cast<UINT>(code),                                             \
   static_cast<UINT>(id),                                               \
   static_cast<UINT>(lastId),                                           \
   registered,                                                          \
   [](CCmdTarget* tx_target, WPARAM wParam, LPARAM lParam) -> LRESULT { \
     auto* self = static_cast<ThisClass*>(tx_target);                   \
     (void)self;                                                        \
     (void)wParam;                                                      \
     (void)lParam;                                                      \
     __VA_ARGS__                                                        \
   }},
#define TX_WM(message, ...) TX_MSG_ENTRY(message, 0, 0, 0, nullptr, __VA_ARGS__)
#define TX_PT(l) CPoint(static_cast<LPARAM>(l))
#define TX_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))
#define TX_LO(v) static_cast<UINT>(LOWORD(static_cast<DWORD_PTR>(v)))
#define TX_HI(v) static_cast<UINT>(HIWORD(static_cast<DWORD_PTR>(v)))

#define ON_MESSAGE(message, memberFxn) TX_WM(message, return self->memberFxn(wParam, lParam);)
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
  TX_MSG_ENTRY(0xC000, 0, 0, 0, &nMessageVariable, return self->memberFxn(wParam, lParam);)
#define ON_COMMAND(id, memberFxn) TX_MSG_ENTRY(WM_COMMAND, 0, id, id, nullptr, self->memberFxn(); return 0;)
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  TX_MSG_ENTRY(WM_COMMAND, 0, id, idLast, nullptr, self->memberFxn(TX_LO(wParam)); return 0;)
#define ON_CONTROL(code, id, memberFxn) \
  TX_MSG_ENTRY(WM_COMMAND, code, id, id, nullptr, self->memberFxn(); return 0;)
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
  TX_MSG_ENTRY(WM_COMMAND, code, id, idLast, nullptr, self->memberFxn(TX_LO(wParam)); return 0;)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(5, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(0x0200, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(7, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(8, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(2, id, memberFxn)
#define ON_NOTIFY(code, id, memberFxn)                                  \
  TX_MSG_ENTRY(WM_NOTIFY, code, id, id, nullptr, LRESULT tx_result = 0; \
               self->memberFxn(reinterpret_cast<NMHDR*>(lParam), &tx_result); return tx_result;)
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                                        \
  TX_MSG_ENTRY(WM_NOTIFY, code, id, idLast, nullptr, LRESULT tx_result = 0;                 \
               self->memberFxn(static_cast<UINT>(reinterpret_cast<NMHDR*>(lParam)->idFrom), \
                               reinterpret_cast<NMHDR*>(lParam), &tx_result);               \
               return tx_result;)
#define ON_NOTIFY_REFLECT(code, memberFxn)                                       \
  TX_MSG_ENTRY(TX_WM_REFLECT_NOTIFY, code, 0, 0, nullptr, LRESULT tx_result = 0; \
               self->memberFxn(reinterpret_cast<NMHDR*>(lParam), &tx_result); return tx_result;)
// The handler answers TRUE when the notification is done; FALSE lets the parent handle it too.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                                     \
  TX_MSG_ENTRY(TX_WM_REFLECT_NOTIFY, code, 0, TX_REFLECT_EX, nullptr, LRESULT tx_result = 0;      \
               return self->memberFxn(reinterpret_cast<NMHDR*>(lParam), &tx_result) ? TRUE : FALSE;)
#define ON_CONTROL_REFLECT(code, memberFxn) \
  TX_MSG_ENTRY(TX_WM_REFLECT_COMMAND, code, 0, 0, nullptr, self->memberFxn(); return 0;)
#define ON_WM_CTLCOLOR_REFLECT()          \
  TX_WM(TX_WM_REFLECT_CTLCOLOR,           \
        return reinterpret_cast<LRESULT>( \
            self->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), static_cast<UINT>(lParam)));)

#define ON_WM_CREATE() TX_WM(WM_CREATE, return self->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));)
#define ON_WM_DESTROY() TX_WM(WM_DESTROY, self->OnDestroy(); return 0;)
#define ON_WM_NCDESTROY() TX_WM(WM_NCDESTROY, self->OnNcDestroy(); return 0;)
#define ON_WM_PAINT() TX_WM(WM_PAINT, self->OnPaint(); return 0;)
#define ON_WM_NCPAINT() TX_WM(WM_NCPAINT, self->OnNcPaint(); return 0;)
#define ON_WM_ERASEBKGND() \
  TX_WM(WM_ERASEBKGND, return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
#define ON_WM_TIMER() TX_WM(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)
#define ON_WM_CLOSE() TX_WM(WM_CLOSE, self->OnClose(); return 0;)
#define ON_WM_MOVE()                                                                                 \
  TX_WM(WM_MOVE, self->OnMove(static_cast<SHORT>(TX_LO(lParam)), static_cast<SHORT>(TX_HI(lParam))); \
        return 0;)
#define ON_WM_SIZE()                                                                        \
  TX_WM(WM_SIZE, self->OnSize(static_cast<UINT>(wParam), static_cast<SHORT>(TX_LO(lParam)), \
                              static_cast<SHORT>(TX_HI(lParam)));                           \
        return 0;)
#define ON_WM_SHOWWINDOW() \
  TX_WM(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;)
#define ON_WM_ACTIVATE()                                                                                \
  TX_WM(WM_ACTIVATE, self->OnActivate(TX_LO(wParam), TX_WND(lParam), static_cast<BOOL>(TX_HI(wParam))); \
        return 0;)
#define ON_WM_ACTIVATEAPP() \
  TX_WM(WM_ACTIVATEAPP, self->OnActivateApp(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam)); return 0;)
#define ON_WM_NCHITTEST() TX_WM(WM_NCHITTEST, return self->OnNcHitTest(TX_PT(lParam));)
#define TX_MOUSE(message, fn) TX_WM(message, self->fn(static_cast<UINT>(wParam), TX_PT(lParam)); return 0;)
#define ON_WM_MOUSEMOVE() TX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() TX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() TX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() TX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() TX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() TX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEWHEEL() \
  TX_WM(WM_MOUSEWHEEL,     \
        return self->OnMouseWheel(TX_LO(wParam), static_cast<short>(TX_HI(wParam)), TX_PT(lParam));)
#define ON_WM_MOUSELEAVE() TX_WM(WM_MOUSELEAVE, self->OnMouseLeave(); return 0;)
#define TX_KEY(message, fn) \
  TX_WM(message, self->fn(static_cast<UINT>(wParam), TX_LO(lParam), TX_HI(lParam)); return 0;)
#define ON_WM_KEYDOWN() TX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() TX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() TX_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() TX_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SETCURSOR() \
  TX_WM(WM_SETCURSOR, return self->OnSetCursor(TX_WND(wParam), TX_LO(lParam), TX_HI(lParam));)
#define ON_WM_MOUSEACTIVATE() \
  TX_WM(WM_MOUSEACTIVATE, return self->OnMouseActivate(TX_WND(wParam), TX_LO(lParam), TX_HI(lParam));)
#define ON_WM_COPYDATA() \
  TX_WM(WM_COPYDATA, return self->OnCopyData(TX_WND(wParam), reinterpret_cast<COPYDATASTRUCT*>(lParam));)
#define ON_WM_HSCROLL()                                                                               \
  TX_WM(WM_HSCROLL,                                                                                   \
        self->OnHScroll(TX_LO(wParam), TX_HI(wParam), reinterpret_cast<CScrollBar*>(TX_WND(lParam))); \
        return 0;)
#define ON_WM_VSCROLL()                                                                               \
  TX_WM(WM_VSCROLL,                                                                                   \
        self->OnVScroll(TX_LO(wParam), TX_HI(wParam), reinterpret_cast<CScrollBar*>(TX_WND(lParam))); \
        return 0;)
#define TX_CTLCOLOR(message, kind)                                  \
  TX_WM(message, return reinterpret_cast<LRESULT>(self->OnCtlColor( \
                     CDC::FromHandle(reinterpret_cast<HDC>(wParam)), TX_WND(lParam), kind));)
#define ON_WM_CTLCOLOR()                            \
  TX_CTLCOLOR(WM_CTLCOLORSTATIC, CTLCOLOR_STATIC)   \
  TX_CTLCOLOR(WM_CTLCOLORBTN, CTLCOLOR_BTN)         \
  TX_CTLCOLOR(WM_CTLCOLOREDIT, CTLCOLOR_EDIT)       \
  TX_CTLCOLOR(WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX) \
  TX_CTLCOLOR(WM_CTLCOLORDLG, CTLCOLOR_DLG)         \
  TX_CTLCOLOR(WM_CTLCOLORSCROLLBAR, CTLCOLOR_SCROLLBAR)
#define ON_WM_SYSCOMMAND() \
  TX_WM(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;)
#define ON_WM_QUERYENDSESSION() TX_WM(WM_QUERYENDSESSION, return self->OnQueryEndSession();)
#define ON_WM_ENDSESSION() TX_WM(WM_ENDSESSION, self->OnEndSession(static_cast<BOOL>(wParam)); return 0;)
#define ON_WM_SETTINGCHANGE()                                                                \
  TX_WM(WM_SETTINGCHANGE,                                                                    \
        self->OnSettingChange(static_cast<UINT>(wParam), reinterpret_cast<LPCWSTR>(lParam)); \
        return 0;)
#define ON_WM_DISPLAYCHANGE()                                                                               \
  TX_WM(WM_DISPLAYCHANGE, self->OnDisplayChange(static_cast<UINT>(wParam), static_cast<int>(TX_LO(lParam)), \
                                                static_cast<int>(TX_HI(lParam)));                           \
        return 0;)
#define ON_WM_POWERBROADCAST() \
  TX_WM(WM_POWERBROADCAST, return self->OnPowerBroadcast(static_cast<UINT>(wParam), lParam);)
#define ON_WM_CONTEXTMENU() \
  TX_WM(WM_CONTEXTMENU, self->OnContextMenu(TX_WND(wParam), TX_PT(lParam)); return 0;)
#define ON_WM_WINDOWPOSCHANGED() \
  TX_WM(WM_WINDOWPOSCHANGED, self->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)); return 0;)
#define ON_WM_GETDLGCODE() TX_WM(WM_GETDLGCODE, return self->OnGetDlgCode();)
#define ON_WM_SETFOCUS() TX_WM(WM_SETFOCUS, self->OnSetFocus(TX_WND(wParam)); return 0;)
#define ON_WM_KILLFOCUS() TX_WM(WM_KILLFOCUS, self->OnKillFocus(TX_WND(wParam)); return 0;)
#define ON_WM_NCLBUTTONDOWN() \
  TX_WM(WM_NCLBUTTONDOWN, self->OnNcLButtonDown(static_cast<UINT>(wParam), TX_PT(lParam)); return 0;)

// OnCtlColor's kinds.
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;
