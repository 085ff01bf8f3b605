// Desktop services: the tray icon, files dropped from a file manager, power and session events,
// and keeping the display awake.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/user/messages.h"

// ---- Tray icon -----------------------------------------------------------------------------------

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x01;
constexpr UINT NIF_ICON = 0x02;
constexpr UINT NIF_TIP = 0x04;
constexpr UINT NIF_INFO = 0x10;

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  UINT uVersion;
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;

// An icon is known by its window and id. Mouse input on it arrives as the callback message with
// the id in wParam and the mouse message (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
// WM_RBUTTONDOWN, WM_RBUTTONUP) in lParam. Adding a known icon or changing an unknown one fails.
// The GTK backend shows each icon as a GtkStatusIcon (an XEmbed tray entry).
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);

// ---- Dropped files -------------------------------------------------------------------------------

TX_DECLARE_HANDLE(HDROP);
// A window with WS_EX_ACCEPTFILES (or DragAcceptFiles) gets WM_DROPFILES with an HDROP in
// wParam; the receiver frees it with DragFinish.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. Otherwise the length of name index (without its 0),
// copied into buffer (size characters with the 0) when buffer is given.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
// The drop point in the client coordinates of the window that got it; TRUE when inside its
// client area.
BOOL DragQueryPoint(HDROP drop, LPPOINT point);
void DragFinish(HDROP drop);

// ---- Power and session ---------------------------------------------------------------------------

constexpr WPARAM PBT_APMQUERYSUSPEND = 0x0000;
constexpr WPARAM PBT_APMSUSPEND = 0x0004;
constexpr WPARAM PBT_APMRESUMECRITICAL = 0x0006;
constexpr WPARAM PBT_APMRESUMESUSPEND = 0x0007;
constexpr WPARAM PBT_APMRESUMESTANDBY = 0x0008;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x0012;

constexpr WPARAM WTS_CONSOLE_CONNECT = 0x1;
constexpr WPARAM WTS_CONSOLE_DISCONNECT = 0x2;
constexpr WPARAM WTS_SESSION_LOGON = 0x5;
constexpr WPARAM WTS_SESSION_LOGOFF = 0x6;
constexpr WPARAM WTS_SESSION_LOCK = 0x7;
constexpr WPARAM WTS_SESSION_UNLOCK = 0x8;
constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;
constexpr DWORD NOTIFY_FOR_ALL_SESSIONS = 1;

constexpr LPARAM ENDSESSION_CLOSEAPP = 0x00000001;
constexpr LPARAM ENDSESSION_LOGOFF = static_cast<LPARAM>(0x80000000u);

// Windows registered here get WM_WTSSESSION_CHANGE (the event in wParam, the session id in
// lParam) when the session locks, unlocks, or its console connects or disconnects.
BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD flags);
BOOL WTSUnRegisterSessionNotification(HWND hwnd);

// Keeping the machine or the display awake: with ES_CONTINUOUS the request lasts until the thread
// clears it. Answers the previous state of the thread (0 when the flags are invalid).
using EXECUTION_STATE = DWORD;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
constexpr EXECUTION_STATE ES_AWAYMODE_REQUIRED = 0x00000040;
constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

// The screen saver switch: while it is off the program holds an idle inhibitor, as while the
// display is required. With SPIF_SENDCHANGE every top-level window hears WM_SETTINGCHANGE.
constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
constexpr UINT SPIF_SENDCHANGE = 0x0002;
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);

// A reason shown while the session ends; the window is asked with WM_QUERYENDSESSION first.
BOOL ShutdownBlockReasonCreate(HWND hwnd, LPCWSTR reason);
BOOL ShutdownBlockReasonDestroy(HWND hwnd);

namespace tx {

// The desktop's events, as logind reports them (tests deliver them here directly). Suspend sends
// WM_POWERBROADCAST PBT_APMQUERYSUSPEND, then PBT_APMSUSPEND, to every top-level window; resume
// PBT_APMRESUMEAUTOMATIC, then PBT_APMRESUMESUSPEND; a session event goes to the registered
// windows; the end of the session (below) asks or tells every top-level window.
void DeliverPowerEvent(bool suspending);
// Watches logind on the system bus (DBUS_SYSTEM_BUS_ADDRESS moves it) from now on, as the desktop
// backend does when it starts: PrepareForSleep, PrepareForShutdown (as TellEndSession), the
// session's Lock and Unlock and its Active property (false: WTS_CONSOLE_DISCONNECT, true:
// WTS_CONSOLE_CONNECT) arrive as the events above, and execution states become inhibitors:
// ES_DISPLAY_REQUIRED or the screen saver switched off an "idle" block (and
// org.freedesktop.ScreenSaver's Inhibit on the session bus), ES_SYSTEM_REQUIRED an "idle" block
// alone; a window's shutdown block reason (a recording being written) "sleep" and "shutdown"
// delays, so that its file is finished first.
void WatchDesktopSession();
bool IsScreenSaverActive();
void DeliverSessionEvent(WPARAM event);
// An end the windows may refuse: answers whether every window agreed to end.
bool DeliverEndSession(LPARAM reason);
// An end that nobody is asked about (logind's shutdown, which waits for no answer; a signal):
// every top-level window hears WM_ENDSESSION (TRUE) alone, so that no window's refusal (a message
// box of its own) holds it up or stays on the screen after it.
void TellEndSession(LPARAM reason);

// The signals that ask a program to end (SIGTERM: a log-out's or a service stop's; SIGINT: Ctrl+C;
// SIGHUP: its terminal closed) end it as its own close does, never halfway through a file. From
// this call on a thread of the layer catches them: at the first, as at an end of the session that
// cannot be refused, TellEndSession (ENDSESSION_CLOSEAPP), then WM_CLOSE posted to the window
// SetEndSignalWindow names (WM_QUIT to the calling thread when it names none); a signal that
// comes before the window is named waits for it. A second signal ends the process at once. The
// program's first thread calls it before it starts others: they inherit the signals blocked, and
// the processes the layer starts begin with them unblocked.
void CatchEndSignals();
void SetEndSignalWindow(HWND hwnd);
// Makes "wtsapi32.dll" loadable in this process, exporting the session notification functions
// above, for programs that find them at run time. A program calls it once at start-up.
void RegisterSessionModule();

struct TrayIconState {
  HWND hwnd;
  UINT id;
  UINT callback;
  HICON icon;
  std::u16string tip;
};
std::vector<TrayIconState> TrayIcons();
// Mouse input on a tray icon, as the tray delivers it.
BOOL ClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage);
// The tray host (re)appeared, as after a restart of the shell: with forgetIcons the icons it showed
// are gone (a fresh host knows none), and every top-level window is told with the registered
// message "TaskbarCreated", posted so that the caller (a display thread) never waits on a window.
void TrayHostAppeared(bool forgetIcons);
// Files dropped at a screen point onto the window under it that accepts files (or its parent).
BOOL DropFiles(POINT screen, const std::vector<std::u16string>& paths);
// The execution state the layer keeps for the whole process (all threads' requests together).
EXECUTION_STATE ProcessExecutionState();
// The desktop the process was started for (DISPLAY, else WAYLAND_DISPLAY) when it cannot be
// reached: a server that is gone, or one that does not answer in time. Empty when it was reached
// or when none was asked for (no display, or TX_DISPLAY_BACKEND=headless). Starts the display.
std::u16string UnreachableDesktop();
// Ends the display's thread once the program is done with its windows, before exit runs the
// libraries' own teardown, which a display thread still drawing would use after it was freed.
// Windows are headless from then on.
void LeaveDesktop();

}  // namespace tx
