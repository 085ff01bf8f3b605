/*
 * Runs a private message bus and plays the login manager, the screen saver service and the tray
 * watcher on it. Start launches the daemon, points the bus addresses in the environment at it,
 * registers the objects and leaves a thread running a GLib loop, where OnCall answers the clients.
 * What they hold or register goes into one process-wide State under its lock, from which Held and
 * Items report to the test. Signals go out over the same connection through Emit, so Start must
 * have succeeded before they are sent. Stop ends the loop thread first, then the connection and
 * the daemon.
 */
#include "tests/platform/user/desktop/fake_logind.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/support/child_process.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace txtest {
namespace {

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_1";

// Start picks the interfaces by position: 0 is the login manager, 1 the tray watcher, 2 the screen
// saver. A new one inserted between them shifts these indexes.
const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="h" direction="out"/></method>
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="out"/></method>
    <method name="UnInhibit"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

struct Inhibitor {
  std::string what;
  int fd;  // our end: it hangs up when the holder closes its end
};

// The loop thread and the test's thread share the inhibitors, cookies and items, so lock guards
// them while the loop runs. Start sets the GLib pointers and Stop clears them.
struct State {
  std::mutex lock;
  std::vector<Inhibitor> inhibitors;
  std::vector<guint32> cookies;
  std::vector<std::pair<std::string, std::string>> items;
  GMainContext* context = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint32 nextCookie = 1;
  GDBusConnection* bus = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
};

// The object is never deleted, so no destructor runs at exit; destroying a thread that is still
// joinable would terminate the process.
State& S() {
  static State* s = new State;
  return *s;
}

// Runs on the loop thread. GLib checks the arguments against the introspection data and rejects
// unknown methods before it calls this, so the format strings below fit and no final else is
// needed.
void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar* iface, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  State& s = S();
  std::string name = std::string(iface) + "." + method;
  if (name == "org.freedesktop.login1.Manager.Inhibit") {
    const gchar *what, *who, *why, *mode;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    int ends[2];
    if (pipe(ends) != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "pipe");
      return;
    }
    {
      // The inhibitor is recorded before the reply goes out, so a client that has its answer is
      // already visible to Held.
      std::lock_guard<std::mutex> guard(s.lock);
      s.inhibitors.push_back({std::string(what) + ":" + mode, ends[0]});
    }
    // Once the list and the message are gone, the client has the only write end. A copy kept here
    // would stop the read end from hanging up when the client lets go.
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes our copy of the far end
    // The 0 is an index into the descriptor list, not a descriptor.
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
    g_object_unref(fds);
  } else if (name == "org.freedesktop.login1.Manager.GetSessionByPID") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
  } else if (name == "org.freedesktop.ScreenSaver.Inhibit") {
    std::lock_guard<std::mutex> guard(s.lock);
    s.cookies.push_back(s.nextCookie);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", s.nextCookie++));
  } else if (name == "org.kde.StatusNotifierWatcher.RegisterStatusNotifierItem") {
    const gchar* path = nullptr;
    g_variant_get(parameters, "(&s)", &path);
    {
      std::lock_guard<std::mutex> guard(s.lock);
      // The sender's bus name and the object path it passed are together the address that CallItem
      // needs.
      s.items.emplace_back(g_dbus_method_invocation_get_sender(invocation), path);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "org.freedesktop.ScreenSaver.UnInhibit") {
    guint32 cookie = 0;
    g_variant_get(parameters, "(u)", &cookie);
    std::lock_guard<std::mutex> guard(s.lock);
    // An unknown cookie removes nothing and still gets a normal reply.
    std::erase(s.cookies, cookie);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Asks the bus for the name. Flag 4 means do not queue, and answer 1 means this connection has
// become the owner. A name held by another gives 3 and one already held here gives 4, so both
// return false, as does a failed call.
bool Own(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return false;
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  return answer == 1;
}

// The null destination makes this a broadcast. The flush returns once the signal has been written
// out to the daemon, not once clients have handled it.
void Emit(const char* path, const char* iface, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(S().bus, nullptr, path, iface, signal, parameters, nullptr);
  g_dbus_connection_flush_sync(S().bus, nullptr, nullptr);
}

}  // namespace

bool FakeLogind::Start(const std::string& folder) {
  const std::string socket = folder + "/bus";
  const std::string address = "unix:path=" + socket;
  m_busPid = StartProgram({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
  if (m_busPid <= 0 ||
      !WaitFor([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(30)))
    return false;
  // Clients read these when they connect, so Start must run before the code under test opens its
  // first bus connection.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  State& s = S();
  // The socket's file is there once the daemon has bound it, a moment before it listens: a busy
  // machine stretches that moment, so the connection is tried again until the daemon answers.
  WaitFor(
      [&] {
        GError* error = nullptr;
        // The message bus flag makes GLib send the Hello call, without which the daemon would not
        // accept other calls.
        s.bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error) g_error_free(error);
        return s.bus != nullptr;
      },
      std::chrono::seconds(30));
  if (!s.bus) return false;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  GMainContext* context = g_main_context_new();
  // GLib delivers calls in the context that is the thread's default at registration. Pushing the
  // new context here is what makes OnCall run on the loop thread started below.
  g_main_context_push_thread_default(context);
  static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
  g_dbus_connection_register_object(s.bus, "/org/freedesktop/login1", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  g_dbus_connection_register_object(s.bus, "/org/freedesktop/ScreenSaver", node->interfaces[2], &vtable, nullptr,
                                    nullptr, nullptr);
  // Always there: a watcher appears and goes with its name.
  g_dbus_connection_register_object(s.bus, "/StatusNotifierWatcher", node->interfaces[1], &vtable, nullptr,
                                    nullptr, nullptr);
  g_main_context_pop_thread_default(context);
  s.node = node;
  s.context = context;
  s.loop = g_main_loop_new(context, FALSE);
  s.thread = std::thread([loop = s.loop, context] {
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
  // The names are claimed last, when the objects and the loop are in place, so a client that sees
  // a name finds it answered. The watcher's name is left to StartWatcher.
  return Own(s.bus, "org.freedesktop.login1") && Own(s.bus, "org.freedesktop.ScreenSaver");
}

// Each step checks its pointer, so this also cleans up after a Start that failed halfway. The loop
// thread is joined first; after that OnCall cannot run, and the inhibitors can be closed without
// the lock.
void FakeLogind::Stop() {
  State& s = S();
  if (s.loop) {
    g_main_loop_quit(s.loop);
    s.thread.join();
    g_main_loop_unref(s.loop);
    s.loop = nullptr;
  }
  if (s.node) g_dbus_node_info_unref(s.node);
  s.node = nullptr;
  if (s.context) g_main_context_unref(s.context);
  s.context = nullptr;
  if (s.bus) {
    g_dbus_connection_close_sync(s.bus, nullptr, nullptr);
    g_object_unref(s.bus);
    s.bus = nullptr;
  }
  for (Inhibitor& i : s.inhibitors) close(i.fd);
  s.inhibitors.clear();
  if (m_busPid > 0) KillChild(m_busPid);
  m_busPid = -1;
}

void FakeLogind::EmitPrepareForSleep(bool starting) {
  Emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
       g_variant_new("(b)", starting));
}

void FakeLogind::EmitPrepareForShutdown(bool starting) {
  Emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown",
       g_variant_new("(b)", starting));
}

void FakeLogind::EmitLock(bool lock) {
  Emit(kSessionPath, "org.freedesktop.login1.Session", lock ? "Lock" : "Unlock", nullptr);
}

void FakeLogind::EmitActive(bool active) {
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", "Active", g_variant_new_boolean(active));
  // The @ marks take finished values: the changed properties, then an empty list of invalidated
  // names.
  Emit(kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       g_variant_new("(s@a{sv}@as)", "org.freedesktop.login1.Session", g_variant_builder_end(&changed),
                     g_variant_new_strv(nullptr, 0)));
}

bool FakeLogind::StartWatcher() {
  return Own(S().bus, "org.kde.StatusNotifierWatcher");
}

// Only the name goes and the object stays registered, so StartWatcher can bring the watcher back.
// The items are forgotten and have to register again.
void FakeLogind::StopWatcher() {
  State& s = S();
  GVariant* reply = g_dbus_connection_call_sync(s.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName",
                                                g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  std::lock_guard<std::mutex> guard(s.lock);
  s.items.clear();
}

std::vector<std::pair<std::string, std::string>> FakeLogind::Items() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().items;
}

// Blocks for up to 5 seconds, so an item in this same process must be served by another thread. An
// error reply or a timeout gives false.
bool FakeLogind::CallItem(const std::pair<std::string, std::string>& item, const char* method, int x, int y) {
  GVariant* reply = g_dbus_connection_call_sync(S().bus, item.first.c_str(), item.second.c_str(),
                                                "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", x, y),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

// Releases are noticed only here: a poll with no wait finds the pipes whose far end is closed, and
// those are closed and dropped. The rest are listed as what:mode, followed by one "screensaver"
// for each open cookie; a sleep inhibitor in delay mode and one cookie give "sleep:delay",
// "screensaver".
std::vector<std::string> FakeLogind::Held() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<std::string> held;
  for (auto it = s.inhibitors.begin(); it != s.inhibitors.end();) {
    pollfd p{it->fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLIN))) {
      close(it->fd);
      it = s.inhibitors.erase(it);
    } else {
      held.push_back((it++)->what);
    }
  }
  for (size_t n = 0; n < s.cookies.size(); ++n) held.push_back("screensaver");
  return held;
}

}  // namespace txtest

#if defined(__SANITIZE_THREAD__)
// This test's buses run GLib's D-Bus worker thread, whose memory GLib hands between threads by
// locks ThreadSanitizer cannot see (GLib is built without it).
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so.0\nrace:libgobject-2.0.so.0\n";
}
#endif
