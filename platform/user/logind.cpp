// The desktop session over D-Bus: logind's sleep, shutdown, lock and seat signals become the
// layer's power and session messages; its inhibitors, and the session bus's screen saver, keep the
// display and the machine awake or give the program time to finish a file.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/user/desktop.h"
#include "platform/user/display.h"
#include "platform/user/testing.h"

// After our headers: GLib's TRUE and FALSE are macros that would rewrite our constants.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace tx::user {
void StartStatusNotifier(GMainContext* context, GDBusConnection* bus);
}

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";

GDBusConnection* Bus(GBusType type) {
  GError* error = nullptr;
  GDBusConnection* c = g_bus_get_sync(type, nullptr, &error);
  if (error) g_error_free(error);
  // A bus that goes away (a restart of the desktop's services) must not end the program.
  if (c) g_dbus_connection_set_exit_on_close(c, FALSE);
  return c;
}

GDBusConnection* SystemBus() {
  static GDBusConnection* bus = Bus(G_BUS_TYPE_SYSTEM);
  return bus;
}

GDBusConnection* SessionBus() {
  static GDBusConnection* bus = Bus(G_BUS_TYPE_SESSION);
  return bus;
}

// An inhibitor lock of logind: held while the descriptor is open; -1 when refused.
int Inhibit(const char* what, const char* why, const char* mode) {
  GDBusConnection* bus = SystemBus();
  if (!bus) return -1;
  GError* error = nullptr;
  GUnixFDList* fds = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, kLogind, kManagerPath, kManager, "Inhibit", g_variant_new("(ssss)", what, "TX Webcam", why, mode),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &fds, nullptr, &error);
  int fd = -1;
  if (reply) {
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    if (fds) fd = g_unix_fd_list_get(fds, index, nullptr);
    g_variant_unref(reply);
  }
  if (fds) g_object_unref(fds);
  if (error) g_error_free(error);
  return fd;
}

// The session bus's screen saver: a cookie while inhibited, 0 when none (or no screen saver).
guint32 InhibitScreenSaver() {
  GDBusConnection* bus = SessionBus();
  if (!bus) return 0;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kScreenSaver, "/org/freedesktop/ScreenSaver", kScreenSaver,
                                                "Inhibit", g_variant_new("(ss)", "TX Webcam", "Showing video"),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  guint32 cookie = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &cookie);
    g_variant_unref(reply);
  }
  if (error) g_error_free(error);
  return cookie;
}

void UnInhibitScreenSaver(guint32 cookie) {
  GDBusConnection* bus = SessionBus();
  if (!bus || !cookie) return;
  g_dbus_connection_call(bus, kScreenSaver, "/org/freedesktop/ScreenSaver", kScreenSaver, "UnInhibit",
                         g_variant_new("(u)", cookie), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr,
                         nullptr);
}

std::mutex g_lock;
std::atomic<bool> g_watching{false};
bool g_displayHeld = false;
int g_idleFd = -1;
guint32 g_screenSaverCookie = 0;
// While a window finishes a file (a recording runs): sleep and shutdown wait for it, up to
// logind's delay limit.
int g_recordSleepFd = -1;
int g_recordShutdownFd = -1;
bool g_wantSystem = false;
// The machine must stay up, the display may go: idle sleep is held off, the screen saver is not.
bool g_systemHeld = false;
int g_systemIdleFd = -1;
// Always held while watching: the windows hear of a sleep before the machine goes.
int g_sleepDelayFd = -1;

void Release(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

void HoldSystemLocked() {
  if (g_wantSystem) {
    if (g_recordSleepFd < 0) g_recordSleepFd = Inhibit("sleep", "Finishing a recording", "delay");
    if (g_recordShutdownFd < 0) g_recordShutdownFd = Inhibit("shutdown", "Finishing a recording", "delay");
  } else {
    Release(&g_recordSleepFd);
    Release(&g_recordShutdownFd);
  }
}

gboolean ArgOf(GVariant* parameters) {
  gboolean value = FALSE;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &value);
  return value;
}

void OnManagerSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                     GVariant* parameters, gpointer) {
  const gboolean starting = ArgOf(parameters);
  if (std::strcmp(signal, "PrepareForSleep") == 0) {
    tx::DeliverPowerEvent(starting);
    std::lock_guard<std::mutex> guard(g_lock);
    if (starting) {
      // The windows have had their say: let the machine sleep.
      Release(&g_sleepDelayFd);
      Release(&g_recordSleepFd);
    } else {
      if (g_sleepDelayFd < 0) g_sleepDelayFd = Inhibit("sleep", "Saving state before sleep", "delay");
      HoldSystemLocked();
    }
  } else if (std::strcmp(signal, "PrepareForShutdown") == 0 && starting) {
    // logind asks nobody and waits for no answer: a window asked would put up its refusal (a
    // recording's message box) that nobody can answer and that holds up its end. The windows are
    // told, so each finishes what it must.
    tx::TellEndSession(ENDSESSION_LOGOFF);
    std::lock_guard<std::mutex> guard(g_lock);
    Release(&g_recordShutdownFd);
  }
}

void OnSessionSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                     GVariant*, gpointer) {
  if (std::strcmp(signal, "Lock") == 0) tx::DeliverSessionEvent(WTS_SESSION_LOCK);
  if (std::strcmp(signal, "Unlock") == 0) tx::DeliverSessionEvent(WTS_SESSION_UNLOCK);
}

// A session that stops being the seat's active one was switched away from, as a console
// disconnect; it becomes active again when the user switches back.
void OnSessionProperties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  const gchar* iface = nullptr;
  GVariant* changed = nullptr;
  g_variant_get(parameters, "(&s@a{sv}@as)", &iface, &changed, nullptr);
  gboolean active = FALSE;
  if (iface && std::strcmp(iface, kSession) == 0 && g_variant_lookup(changed, "Active", "b", &active))
    tx::DeliverSessionEvent(active ? WTS_CONSOLE_CONNECT : WTS_CONSOLE_DISCONNECT);
  g_variant_unref(changed);
}

std::string SessionPath(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kLogind, kManagerPath, kManager, "GetSessionByPID",
                                  g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  std::string path = "/org/freedesktop/login1/session/auto";
  if (reply) {
    const gchar* p = nullptr;
    g_variant_get(reply, "(&o)", &p);
    if (p) path = p;
    g_variant_unref(reply);
  }
  if (error) g_error_free(error);
  return path;
}

// The signals (and the tray items' calls) are handled on a thread of their own, whatever the display backend: a window that
// is told of a sleep may take its time without stopping the display.
void RunWatcher(std::mutex* lock, std::condition_variable* ready, bool* started) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GDBusConnection* bus = SystemBus();
  if (bus) {
    for (const char* signal : {"PrepareForSleep", "PrepareForShutdown"})
      g_dbus_connection_signal_subscribe(bus, kLogind, kManager, signal, kManagerPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, OnManagerSignal, nullptr, nullptr);
    std::string session = SessionPath(bus);
    g_dbus_connection_signal_subscribe(bus, kLogind, kSession, nullptr, session.c_str(), nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, OnSessionSignal, nullptr, nullptr);
    g_dbus_connection_signal_subscribe(bus, kLogind, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                       session.c_str(), kSession, G_DBUS_SIGNAL_FLAGS_NONE, OnSessionProperties,
                                       nullptr, nullptr);
    std::lock_guard<std::mutex> guard(g_lock);
    g_sleepDelayFd = Inhibit("sleep", "Saving state before sleep", "delay");
  }
  GDBusConnection* session = SessionBus();
  if (session) tx::user::StartStatusNotifier(context, session);
  {
    std::lock_guard<std::mutex> guard(*lock);
    *started = true;
    ready->notify_all();
  }
  if (!bus && !session) return;
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  g_main_loop_run(loop);  // for the life of the process
}

}  // namespace

namespace tx::user {

void WatchSession() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::mutex lock;
    std::condition_variable ready;
    bool started = false;
    std::thread(RunWatcher, &lock, &ready, &started).detach();
    std::unique_lock<std::mutex> guard(lock);
    ready.wait(guard, [&] { return started; });
    g_watching = SystemBus() != nullptr;
  });
  UpdateAwake();
}

void HoldAwake(bool display, bool system, bool finishing) {
  // Only a watched desktop session has a logind to ask; headless runs keep the state alone.
  if (!g_watching) return;
  std::lock_guard<std::mutex> guard(g_lock);
  const bool systemOnly = system && !display;
  if (systemOnly && !g_systemHeld) {
    g_systemHeld = true;
    g_systemIdleFd = Inhibit("idle", "Keeping the machine awake", "block");
  } else if (!systemOnly && g_systemHeld) {
    g_systemHeld = false;
    Release(&g_systemIdleFd);
  }
  if (display && !g_displayHeld) {
    g_displayHeld = true;
    g_idleFd = Inhibit("idle", "Showing video", "block");
    g_screenSaverCookie = InhibitScreenSaver();
  } else if (!display && g_displayHeld) {
    g_displayHeld = false;
    Release(&g_idleFd);
    UnInhibitScreenSaver(g_screenSaverCookie);
    g_screenSaverCookie = 0;
  }
  g_wantSystem = finishing;
  HoldSystemLocked();
}

}  // namespace tx::user

namespace tx {

void WatchDesktopSession() {
  user::WatchSession();
}

}  // namespace tx
