/*
 * Holds the process's tray icons, drop targets, session listeners, wake requests and shutdown
 * reasons in one object behind one mutex, and turns desktop events into window messages. Program
 * calls change that state, and the ones that bear on sleep then go through UpdateAwake, which
 * works out afresh what HoldAwake should keep. Events travel the other way: the window list is
 * copied under a lock, then each window is sent or posted its message with no lock held. The mutex
 * is not recursive, so it must be released before UpdateAwake or any window's handler runs.
 */
#include "platform/user/desktop.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/module.h"
#include "platform/kernel/threads.h"
#include "platform/user/display.h"
#include "platform/user/input.h"
#include "platform/user/state.h"
#include "platform/user/testing.h"
#include "platform/user/window.h"

using namespace tx::user;

namespace {

// The object behind an HDROP: DropFiles allocates it, WM_DROPFILES carries its address in wParam,
// and DragFinish deletes it.
struct Drop {
  POINT point{};
  bool client = false;
  std::vector<std::u16string> paths;
};

// Every field below is read and written under lock. Windows are kept as handles, not owned, so an
// entry can outlast its window.
struct Desktop {
  std::mutex lock;
  std::vector<tx::TrayIconState> icons;
  std::set<uint32_t> sessionWindows;
  std::set<uint32_t> acceptFiles;
  std::map<DWORD, EXECUTION_STATE> threadStates;
  std::map<uint32_t, std::u16string> blockReasons;
  bool screenSaverActive = true;
};

Desktop& TheDesktop() {
  static Desktop* d = new Desktop;  // threads that end late still reach it
  return *d;
}

// Returns a copy so that callers send messages without the table's lock; a window may be gone by
// the time its turn comes.
std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  for (uint32_t h : t.topLevel) out.push_back(ToHwnd(h));
  return out;
}

// A failed or timed-out send (5000 ms) gives 0, the same as a window that answers 0, so a hung
// window counts as a refusal in DeliverEndSession.
LRESULT Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &answer)) return 0;
  return static_cast<LRESULT>(answer);
}

void Broadcast(UINT message, WPARAM wParam, LPARAM lParam) {
  for (HWND h : TopLevelWindows()) Ask(h, message, wParam, lParam);
}

// Without a host an icon would never be seen: a window hidden for it could not be found again.
bool TrayHostPresent() {
  // With no status notifier active and a backend other than "gtk", icons are accepted without
  // looking for a host.
  if (!StatusNotifierActive() && std::strcmp(tx::DisplayBackendName(), "gtk") != 0) return true;
  return StatusNotifierHostPresent() || HasXEmbedTray();
}

// The caller holds d.lock. One thread's 0x1 and another's 0x2 combine to 0x3.
EXECUTION_STATE CombinedLocked(Desktop& d) {
  EXECUTION_STATE all = 0;
  for (auto& [thread, state] : d.threadStates) all |= state;
  return all;
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  if (!data || !data->hWnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Desktop& d = TheDesktop();
  {
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = std::find_if(d.icons.begin(), d.icons.end(), [&](const tx::TrayIconState& s) {
      return s.hwnd == data->hWnd && s.id == data->uID;
    });
    switch (message) {
      case NIM_ADD:
        // These checks run with d.lock held, so nothing they call may come back to a function here
        // that takes it.
        if (it != d.icons.end() || !IsWindow(data->hWnd) || !TrayHostPresent()) return FALSE;
        d.icons.push_back({data->hWnd, data->uID, 0, nullptr, u""});
        // push_back may move the vector's storage, so the iterator is taken anew; the blank entry
        // is then filled by the code shared with NIM_MODIFY.
        it = d.icons.end() - 1;
        break;
      case NIM_MODIFY:
        if (it == d.icons.end()) return FALSE;
        break;
      case NIM_DELETE:
        if (it == d.icons.end()) return FALSE;
        d.icons.erase(it);
        break;
      default:
        return FALSE;
    }
    // After a delete the iterator is no longer valid. Otherwise only the fields flagged in uFlags
    // change and the rest keep their values.
    if (message != NIM_DELETE) {
      if (data->uFlags & NIF_MESSAGE) it->callback = data->uCallbackMessage;
      if (data->uFlags & NIF_ICON) it->icon = data->hIcon;
      if (data->uFlags & NIF_TIP) {
        // The scan stops at the array's end, so a tip that fills szTip without a closing 0 is
        // still read within bounds.
        size_t n = 0;
        while (n < std::size(data->szTip) && data->szTip[n]) ++n;
        it->tip.assign(data->szTip, n);
      }
    }
  }
  PixelsChanged();
  SyncStatusNotifier();
  return TRUE;
}

// This set is separate from the WS_EX_ACCEPTFILES style; DropFiles takes a window that has either.
void DragAcceptFiles(HWND hwnd, BOOL accept) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w) return;
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  if (accept)
    d.acceptFiles.insert(w->handle);
  else
    d.acceptFiles.erase(w->handle);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  auto* d = reinterpret_cast<Drop*>(drop);
  if (!d) return 0;
  // Must come before the range check, which would answer 0 for this index.
  if (index == 0xFFFFFFFF) return static_cast<UINT>(d->paths.size());
  if (index >= d->paths.size()) return 0;
  const std::u16string& p = d->paths[index];
  if (!buffer) return static_cast<UINT>(p.size());
  if (size == 0) return 0;
  // One place is kept for the 0: with size 4, "abcdef" is copied as "abc" and 3 is returned.
  size_t n = std::min<size_t>(p.size(), size - 1);
  std::copy_n(p.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

// The point is filled in even when the answer is FALSE for a drop outside the client area.
BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
  auto* d = reinterpret_cast<Drop*>(drop);
  if (!d || !point) return FALSE;
  *point = d->point;
  return d->client;
}

void DragFinish(HDROP drop) {
  delete reinterpret_cast<Drop*>(drop);
}

BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  d.sessionWindows.insert(w->handle);
  return TRUE;
}

// Works from the handle value without looking up the window, so DeliverSessionEvent can use it to
// drop windows that are gone.
BOOL WTSUnRegisterSessionNotification(HWND hwnd) {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  return d.sessionWindows.erase(ToValue(hwnd)) ? TRUE : FALSE;
}

// A thread's first call with 0x80000001 stores 0x1 and returns 0x80000000; a later ES_CONTINUOUS
// alone returns 0x80000001 and clears the request. The returned state always carries
// ES_CONTINUOUS, which keeps it distinct from the 0 for invalid flags.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  constexpr EXECUTION_STATE kKnown =
      ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;
  if (flags & ~kKnown) return 0;
  Desktop& d = TheDesktop();
  EXECUTION_STATE previous;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    EXECUTION_STATE& mine = d.threadStates[GetCurrentThreadId()];
    previous = mine | ES_CONTINUOUS;
    // Without ES_CONTINUOUS the request only resets the idle timers once: nothing to hold.
    if (flags & ES_CONTINUOUS) mine = flags & ~ES_CONTINUOUS;
    // Indexing the map created an entry, so an empty one is removed; mine must not be used after
    // this.
    if (!mine) d.threadStates.erase(GetCurrentThreadId());
  }
  UpdateAwake();
  return previous;
}

// Takes d.lock itself, so callers release it first. The state is gathered under the lock and
// HoldAwake is called after it.
void tx::user::UpdateAwake() {
  Desktop& d = TheDesktop();
  EXECUTION_STATE combined;
  bool screenSaverOff;
  bool finishing;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    combined = CombinedLocked(d);
    screenSaverOff = !d.screenSaverActive;
    // A window that gave a reason to hold off the session's end (a recording) needs the time to
    // finish its file before a sleep too.
    finishing = !d.blockReasons.empty();
  }
  HoldAwake((combined & ES_DISPLAY_REQUIRED) != 0 || screenSaverOff,
            (combined & (ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED)) != 0, finishing);
}

BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  Desktop& d = TheDesktop();
  switch (action) {
    case SPI_GETSCREENSAVEACTIVE: {
      if (!pvParam) return FALSE;
      std::lock_guard<std::mutex> guard(d.lock);
      *static_cast<BOOL*>(pvParam) = d.screenSaverActive ? TRUE : FALSE;
      return TRUE;
    }
    case SPI_SETSCREENSAVEACTIVE: {
      {
        // The inner scope ends the lock before UpdateAwake, which would otherwise deadlock on it.
        std::lock_guard<std::mutex> guard(d.lock);
        d.screenSaverActive = uiParam != 0;
      }
      UpdateAwake();
      if (winIni & SPIF_SENDCHANGE) PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, action, 0);
      return TRUE;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL ShutdownBlockReasonCreate(HWND hwnd, LPCWSTR reason) {
  std::shared_ptr<Window> w = OwnWindow(hwnd);
  if (!w) return FALSE;
  Desktop& d = TheDesktop();
  {
    std::lock_guard<std::mutex> guard(d.lock);
    // A second call replaces the window's reason. A null reason is stored as empty text and still
    // counts, since UpdateAwake only checks whether the map has entries.
    d.blockReasons[w->handle] = reason ? reason : u"";
  }
  UpdateAwake();
  return TRUE;
}

BOOL ShutdownBlockReasonDestroy(HWND hwnd) {
  Desktop& d = TheDesktop();
  bool erased;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    erased = d.blockReasons.erase(ToValue(hwnd)) != 0;
  }
  UpdateAwake();
  return erased ? TRUE : FALSE;
}

namespace tx {

// The answers to PBT_APMQUERYSUSPEND are dropped, so no window can refuse. Each broadcast goes
// through all the windows before the next begins.
void DeliverPowerEvent(bool suspending) {
  if (suspending) {
    Broadcast(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
    Broadcast(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  } else {
    Broadcast(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    Broadcast(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  }
}

void DeliverSessionEvent(WPARAM event) {
  std::vector<uint32_t> windows;
  {
    Desktop& d = TheDesktop();
    std::lock_guard<std::mutex> guard(d.lock);
    // Copied so that the lock is free while windows are asked: a handler may register or
    // unregister, and the loop below unregisters dead windows itself.
    windows.assign(d.sessionWindows.begin(), d.sessionWindows.end());
  }
  for (uint32_t h : windows) {
    if (IsWindow(ToHwnd(h)))
      Ask(ToHwnd(h), WM_WTSSESSION_CHANGE, event, 1);
    else
      WTSUnRegisterSessionNotification(ToHwnd(h));
  }
}

bool DeliverEndSession(LPARAM reason) {
  std::vector<HWND> windows = TopLevelWindows();
  bool agreed = true;
  // Ask stands left of && so that every window is asked even after a refusal. Answers 1, 0, 1 give
  // false, and all three then get WM_ENDSESSION with FALSE.
  for (HWND h : windows) agreed = Ask(h, WM_QUERYENDSESSION, 0, reason) != 0 && agreed;
  for (HWND h : windows) Ask(h, WM_ENDSESSION, agreed ? TRUE : FALSE, reason);
  return agreed;
}

void TellEndSession(LPARAM reason) {
  for (HWND h : TopLevelWindows()) Ask(h, WM_ENDSESSION, TRUE, reason);
}

std::vector<TrayIconState> TrayIcons() {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  // Icons whose window is gone are pruned here, before the copy is made.
  std::erase_if(d.icons, [](const TrayIconState& s) { return !IsWindow(s.hwnd); });
  return d.icons;
}

BOOL ClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage) {
  UINT callback = 0;
  {
    Desktop& d = TheDesktop();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = std::find_if(d.icons.begin(), d.icons.end(),
                           [&](const TrayIconState& s) { return s.hwnd == hwnd && s.id == id; });
    if (it == d.icons.end()) return FALSE;
    callback = it->callback;
  }
  // An icon added without NIF_MESSAGE has no callback: the click counts as delivered, but nothing
  // is posted.
  if (!callback) return TRUE;
  return PostMessageW(hwnd, callback, id, static_cast<LPARAM>(mouseMessage));
}

std::u16string UnreachableDesktop() {
  return FromUtf8(user::UnreachableDisplay());
}

void LeaveDesktop() {
  user::StopDisplay();
}

// The icons are cleared before the message is posted, so a window that answers it with NIM_ADD is
// not refused as a duplicate.
void TrayHostAppeared(bool forgetIcons) {
  if (forgetIcons) {
    Desktop& d = TheDesktop();
    std::lock_guard<std::mutex> guard(d.lock);
    d.icons.clear();
  }
  PixelsChanged();
  static const UINT taskbarCreated = RegisterWindowMessageW(u"TaskbarCreated");
  for (HWND h : TopLevelWindows()) PostMessageW(h, taskbarCreated, 0, 0);
}

BOOL DropFiles(POINT screen, const std::vector<std::u16string>& paths) {
  if (paths.empty()) return FALSE;
  HWND target = WindowFromPoint(screen);
  while (target) {
    bool accepts = (GetWindowLongW(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
    if (!accepts) {
      Desktop& d = TheDesktop();
      std::lock_guard<std::mutex> guard(d.lock);
      accepts = d.acceptFiles.count(ToValue(target)) != 0;
    }
    if (accepts) break;
    // Only a child window passes the drop up. For an owned popup GetParent would give the owner,
    // so the search ends there instead.
    target = (GetWindowLongW(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
  }
  if (!target) return FALSE;
  auto* drop = new Drop;
  drop->paths = paths;
  drop->point = screen;
  ScreenToClient(target, &drop->point);
  RECT client;
  GetClientRect(target, &client);
  // The right and bottom edges are outside: a client area 200 wide takes x from 0 to 199. A drop
  // on the title bar has a negative y.
  drop->client = drop->point.x >= 0 && drop->point.y >= 0 && drop->point.x < client.right &&
                 drop->point.y < client.bottom;
  // Once posted, the drop belongs to the receiver; if posting fails nobody else will free it.
  if (!PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
    delete drop;
    return FALSE;
  }
  return TRUE;
}

bool IsScreenSaverActive() {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  return d.screenSaverActive;
}

// ES_CONTINUOUS never shows in the result, because SetThreadExecutionState strips it before
// storing.
EXECUTION_STATE ProcessExecutionState() {
  Desktop& d = TheDesktop();
  std::lock_guard<std::mutex> guard(d.lock);
  return CombinedLocked(d);
}

void RegisterSessionModule() {
  RegisterVirtualModule(u"wtsapi32.dll",
                        {{"WTSRegisterSessionNotification", reinterpret_cast<void*>(&WTSRegisterSessionNotification)},
                         {"WTSUnRegisterSessionNotification",
                          reinterpret_cast<void*>(&WTSUnRegisterSessionNotification)}});
}

}  // namespace tx
