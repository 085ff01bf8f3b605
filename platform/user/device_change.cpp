/*
 * Keeps a process-wide list of windows that asked for device-interface changes and sends
 * WM_DEVICECHANGE to those whose class matches. Registering and unregistering edit the list under
 * one mutex. A broadcast prunes and reads it under the same mutex, then sends with the mutex
 * released. Registering for a capture class, or for all classes, also starts the watcher for real
 * devices.
 */
#include "platform/user/device_change.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/result.h"
#include "platform/user/messages.h"
#include "platform/user/state.h"
#include "platform/user/window.h"

namespace {

struct Registration {
  uintptr_t id;
  HWND window;
  bool allClasses;
  GUID interfaceClass;
};

struct Registrations {
  std::mutex lock;
  std::vector<Registration> list;
  // Starts at 1 because the id is returned as the handle, where 0 would read as the nullptr of a
  // failed registration.
  uintptr_t next = 1;
};

Registrations& TheRegistrations() {
  static Registrations* r = new Registrations;  // broadcasts may come from threads ending late
  return *r;
}

constexpr DWORD kAnswerMs = 5000;

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
  auto hwnd = static_cast<HWND>(recipient);
  const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
  // DEVICE_NOTIFY_WINDOW_HANDLE is 0, so any flag bit other than the all-classes one is refused.
  // The size must reach up to dbcc_name (28 bytes); the filter's name is never read, so it may be
  // missing.
  if ((flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != DEVICE_NOTIFY_WINDOW_HANDLE || !header ||
      header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!tx::user::LookupWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const auto* iface = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  Registrations& r = TheRegistrations();
  std::lock_guard<std::mutex> guard(r.lock);
  Registration reg{r.next++, hwnd, (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0, iface->dbcc_classguid};
  r.list.push_back(reg);
  if (reg.allClasses || reg.interfaceClass == KSCATEGORY_CAPTURE || reg.interfaceClass == KSCATEGORY_VIDEO ||
      reg.interfaceClass == KSCATEGORY_AUDIO) {
    // Runs with the registration lock held, and again for each such registration. It must not
    // broadcast on this thread, as the mutex is not recursive.
    tx::StartCaptureDeviceWatcher();
  }
  return reinterpret_cast<HDEVNOTIFY>(reg.id);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  Registrations& r = TheRegistrations();
  std::lock_guard<std::mutex> guard(r.lock);
  auto id = reinterpret_cast<uintptr_t>(handle);
  size_t before = r.list.size();
  // Ids are not shared, so at most one entry goes. A handle whose entry a broadcast has already
  // pruned fails here like an unknown one.
  std::erase_if(r.list, [&](const Registration& reg) { return reg.id == id; });
  if (r.list.size() == before) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace tx {

int BroadcastDeviceChange(WPARAM event, const GUID& interfaceClass, std::u16string_view path) {
  // Targets are copied out so that no lock is held while sending: a window procedure may register
  // or unregister in response, which would otherwise deadlock.
  std::vector<HWND> targets;
  {
    Registrations& r = TheRegistrations();
    std::lock_guard<std::mutex> guard(r.lock);
    // Registrations of windows that are gone are dropped, as nobody can unregister them any more.
    std::erase_if(r.list, [](const Registration& reg) { return !user::LookupWindow(reg.window); });
    for (const Registration& reg : r.list) {
      if (reg.allClasses || reg.interfaceClass == interfaceClass) {
        // A window with several matching registrations gets the message once per broadcast.
        if (std::find(targets.begin(), targets.end(), reg.window) == targets.end())
          targets.push_back(reg.window);
      }
    }
  }
  // Receivers keep device paths in MAX_PATH buffers and read the name up to its terminator: the
  // record's name ends at the first NUL and never runs longer than such a buffer holds.
  path = path.substr(0, std::min(path.find(u'\0'), static_cast<size_t>(MAX_PATH - 1)));
  size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(WCHAR);
  // A short name needs less than the padded struct: an empty path gives 28 + 2 = 30 bytes, while
  // the struct takes 32. The buffer covers the whole struct, but dbcc_size still says 30.
  std::vector<unsigned char> storage(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)));
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
  record->dbcc_size = static_cast<DWORD>(size);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record->dbcc_reserved = 0;
  record->dbcc_classguid = interfaceClass;
  std::memcpy(record->dbcc_name, path.data(), path.size() * sizeof(WCHAR));
  record->dbcc_name[path.size()] = 0;
  int delivered = 0;
  for (HWND hwnd : targets) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(hwnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record), SMTO_ABORTIFHUNG,
                            kAnswerMs, &answer)) {
      // Counts sends that completed in time; the window's own answer is ignored.
      ++delivered;
    }
  }
  return delivered;
}

// The sum counts deliveries, not windows: one registered for all classes gets both messages and
// adds 2.
int BroadcastCaptureDeviceChange(WPARAM event, CaptureDeviceKind kind, std::u16string_view path) {
  int n = BroadcastDeviceChange(event, KSCATEGORY_CAPTURE, path);
  n += BroadcastDeviceChange(event, kind == CaptureDeviceKind::kVideo ? KSCATEGORY_VIDEO : KSCATEGORY_AUDIO,
                             path);
  return n;
}

}  // namespace tx
