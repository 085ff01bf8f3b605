// Tray icons as StatusNotifierItems on the session bus, for the panels that host no XEmbed tray:
// each icon is an object of ours that the desktop's StatusNotifierWatcher is told of. The item's
// Activate is the icon's double click (press, release, double click, release), its ContextMenu a
// right click.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/desktop.h"
#include "platform/user/display.h"
#include "platform/user/input.h"
#include "platform/user/testing.h"

// After our headers: GLib's TRUE and FALSE are macros that would rewrite our constants.
#include <gio/gio.h>

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

const char* kItemXml = R"xml(<node><interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewToolTip"/>
</interface></node>)xml";

struct Item {
  HWND hwnd;
  UINT id;
  std::string tip;
  std::string path;
  guint registration = 0;
};

struct Notifier {
  std::mutex lock;
  GMainContext* context = nullptr;
  std::atomic<GDBusConnection*> bus{nullptr};
  GDBusNodeInfo* node = nullptr;
  std::map<std::pair<HWND, UINT>, Item*> items;
  unsigned next = 1;
  std::atomic<bool> watcherPresent{false};
};

Notifier& N() {
  static Notifier* n = new Notifier;  // its objects answer until the process ends
  return *n;
}

void OnItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
  auto* item = static_cast<Item*>(data);
  // The panel tells where its icon was clicked: the pointer is there, as a menu opened at the
  // cursor then opens by the icon. A panel that does not know sends 0, 0.
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ii)"))) {
    gint32 x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    if (x != 0 || y != 0) SetCursorPos(x, y);
  }
  // An activation is the icon's double click, told as the mouse tells one: a program that acts on
  // the double click and one that acts on the first release each act once.
  std::vector<UINT> messages;
  if (std::string(method) == "Activate")
    messages = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
  if (std::string(method) == "ContextMenu") messages = {WM_RBUTTONUP};
  HWND hwnd;
  UINT id;
  {
    std::lock_guard<std::mutex> guard(N().lock);
    hwnd = item->hwnd;
    id = item->id;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
  for (UINT message : messages) tx::ClickTrayIcon(hwnd, id, message);
}

GVariant* OnItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                         gpointer data) {
  auto* item = static_cast<Item*>(data);
  std::string tip;
  {
    std::lock_guard<std::mutex> guard(N().lock);
    tip = item->tip;
  }
  const std::string p = name;
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string("lumisk-webcam");
  if (p == "Title") return g_variant_new_string(tip.c_str());
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "IconName") return g_variant_new_string("camera-web");
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (p == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "camera-web", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         tip.c_str(), "");
  return nullptr;
}

// Objects answer in the context they were registered from: the bus thread's, which that thread
// owns while it runs, so the registration runs there and this thread waits for it.
void OnBusThread(const std::function<void()>& work) {
  struct Call {
    const std::function<void()>* work;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
  } call{&work};
  // GLib's hand-over is invisible to a thread checker: the lock, released here and taken there,
  // orders this thread's writes before the bus thread's reads.
  { std::lock_guard<std::mutex> published(call.lock); }
  g_main_context_invoke(
      N().context,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        { std::lock_guard<std::mutex> taken(c->lock); }
        (*c->work)();
        std::lock_guard<std::mutex> guard(c->lock);
        c->finished = true;
        c->done.notify_all();
        return G_SOURCE_REMOVE;
      },
      &call);
  std::unique_lock<std::mutex> guard(call.lock);
  call.done.wait(guard, [&] { return call.finished; });
}

bool CallWatcher(const Item& item) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(N().bus.load(), kWatcher, "/StatusNotifierWatcher", kWatcher,
                                                "RegisterStatusNotifierItem", g_variant_new("(s)", item.path.c_str()),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
  return reply != nullptr;
}

// A watcher that (re)appears knows none of our items: they are told again.
void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer) {
  Notifier& n = N();
  n.watcherPresent = true;
  std::vector<Item> items;
  {
    std::lock_guard<std::mutex> guard(n.lock);
    for (auto& [key, item] : n.items) items.push_back(*item);
  }
  for (const Item& item : items) CallWatcher(item);
}

void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer) {
  N().watcherPresent = false;
}

}  // namespace

namespace tx::user {

void StartStatusNotifier(GMainContext* context, GDBusConnection* bus) {
  Notifier& n = N();
  n.context = context;
  n.node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  // Asked once now, so that an icon added at once knows whether a watcher is there.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kWatcher),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    n.watcherPresent = owned;
    g_variant_unref(reply);
  }
  g_bus_watch_name_on_connection(bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, OnWatcherAppeared, OnWatcherVanished,
                                 nullptr, nullptr);
  n.bus = bus;  // last: from now on icons are published
}

bool StatusNotifierActive() {
  return N().bus != nullptr;
}

bool StatusNotifierHostPresent() {
  return N().watcherPresent;
}

void SyncStatusNotifier() {
  Notifier& n = N();
  GDBusConnection* bus = n.bus;
  if (!bus) return;
  std::vector<tx::TrayIconState> icons = tx::TrayIcons();
  std::vector<Item> added;
  {
    std::lock_guard<std::mutex> guard(n.lock);
    for (auto it = n.items.begin(); it != n.items.end();) {
      const bool alive = std::any_of(icons.begin(), icons.end(), [&](const tx::TrayIconState& s) {
        return s.hwnd == it->first.first && s.id == it->first.second;
      });
      if (alive) {
        ++it;
        continue;
      }
      // The item's data is freed with its registration, on the bus thread.
      if (it->second->registration)
        g_dbus_connection_unregister_object(bus, it->second->registration);
      else
        delete it->second;
      it = n.items.erase(it);
    }
    for (const tx::TrayIconState& s : icons) {
      Item*& item = n.items[{s.hwnd, s.id}];
      if (!item) {
        item = new Item{s.hwnd, s.id, tx::ToUtf8(s.tip), "/StatusNotifierItem/" + std::to_string(n.next++)};
        added.push_back(*item);
      } else {
        item->tip = tx::ToUtf8(s.tip);
      }
    }
  }
  for (const Item& copy : added) {
    OnBusThread([&] {
      static const GDBusInterfaceVTable vtable = {OnItemCall, OnItemProperty, nullptr, {}};
      std::lock_guard<std::mutex> guard(n.lock);
      auto it = n.items.find({copy.hwnd, copy.id});
      if (it == n.items.end() || it->second->registration) return;
      it->second->registration = g_dbus_connection_register_object(
          bus, copy.path.c_str(), n.node->interfaces[0], &vtable, it->second,
          [](gpointer data) { delete static_cast<Item*>(data); }, nullptr);
    });
    CallWatcher(copy);
  }
}

}  // namespace tx::user
