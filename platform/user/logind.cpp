// The desktop session over D-Bus: logind's sleep, shutdown and lock signals become the layer's
// power and session messages; its inhibitors keep the display and the machine awake.
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/user/desktop.h"
#include "platform/user/display.h"
#include "platform/user/testing.h"

// After our headers: GLib's TRUE and FALSE are macros that would rewrite our constants.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

GDBusConnection* SystemBus() {
  static GDBusConnection* bus = [] {
    GError* error = nullptr;
    GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (error) g_error_free(error);
    return c;
  }();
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

std::mutex g_lock;
int g_displayFd = -1;
int g_systemFd = -1;
int g_sleepDelayFd = -1;

void Hold(int* fd, bool want, const char* what, const char* why) {
  if (want && *fd < 0) {
    *fd = Inhibit(what, why, "block");
  } else if (!want && *fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

void OnManagerSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                     GVariant* parameters, gpointer) {
  gboolean starting = FALSE;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &starting);
  if (std::strcmp(signal, "PrepareForSleep") == 0) {
    tx::DeliverPowerEvent(starting);
    std::lock_guard<std::mutex> guard(g_lock);
    if (starting && g_sleepDelayFd >= 0) {
      // The windows have had their say: let the machine sleep.
      close(g_sleepDelayFd);
      g_sleepDelayFd = -1;
    } else if (!starting && g_sleepDelayFd < 0) {
      g_sleepDelayFd = Inhibit("sleep", "Saving state before sleep", "delay");
    }
  } else if (std::strcmp(signal, "PrepareForShutdown") == 0 && starting) {
    tx::DeliverEndSession(ENDSESSION_LOGOFF);
  }
}

void OnSessionSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                     GVariant*, gpointer) {
  if (std::strcmp(signal, "Lock") == 0) tx::DeliverSessionEvent(WTS_SESSION_LOCK);
  if (std::strcmp(signal, "Unlock") == 0) tx::DeliverSessionEvent(WTS_SESSION_UNLOCK);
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

}  // namespace

namespace tx::user {

// On the display thread, whose main loop then delivers logind's signals.
void WatchSession() {
  GDBusConnection* bus = SystemBus();
  if (!bus) return;
  for (const char* signal : {"PrepareForSleep", "PrepareForShutdown"})
    g_dbus_connection_signal_subscribe(bus, kLogind, kManager, signal, kManagerPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, OnManagerSignal, nullptr, nullptr);
  std::string session = SessionPath(bus);
  g_dbus_connection_signal_subscribe(bus, kLogind, "org.freedesktop.login1.Session", nullptr, session.c_str(),
                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSessionSignal, nullptr, nullptr);
  std::lock_guard<std::mutex> guard(g_lock);
  g_sleepDelayFd = Inhibit("sleep", "Saving state before sleep", "delay");
}

void HoldAwake(bool display, bool system) {
  // Only a desktop session has a logind to ask; headless runs keep the state alone.
  if (std::strcmp(tx::DisplayBackendName(), "gtk") != 0) return;
  std::lock_guard<std::mutex> guard(g_lock);
  Hold(&g_displayFd, display, "idle", "Showing video");
  Hold(&g_systemFd, system, "sleep", "Recording");
}

}  // namespace tx::user
