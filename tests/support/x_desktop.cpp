#include "tests/support/x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace txtest {

namespace {

class Connection {
 public:
  explicit Connection(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}
  ~Connection() {
    if (m_display) XCloseDisplay(m_display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return m_display; }

 private:
  Display* m_display;
};

// Each event is flushed and given a moment, as a hand would.
void MoveTo(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XFlush(d);
  usleep(30000);
}

// A window listed by the query may be gone before its attributes are read (a splash or a dialog
// closing): its BadWindow must not end the whole test, as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

class IgnoredXErrors {
 public:
  explicit IgnoredXErrors(Display* d) : m_display(d), m_previous(XSetErrorHandler(IgnoreXError)) {}
  ~IgnoredXErrors() {
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
  }
  IgnoredXErrors(const IgnoredXErrors&) = delete;
  IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

 private:
  Display* m_display;
  int (*m_previous)(Display*, XErrorEvent*);
};

void Button(Display* d, bool down, unsigned int button = 1) {
  XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
  XFlush(d);
  usleep(30000);
}

}  // namespace

std::vector<XTopLevel> MappedTopLevels(const std::string& display) {
  std::vector<XTopLevel> windows;
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return windows;
  IgnoredXErrors ignored(d);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return windows;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    windows.push_back({children[i], attributes.x, attributes.y, attributes.width, attributes.height});
  }
  if (children) XFree(children);
  return windows;
}

bool MovePointerTo(const std::string& display, int x, int y) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  MoveTo(d, x, y);
  XSync(d, False);
  return true;
}

bool ClickAt(const std::string& display, int x, int y, unsigned int button) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  MoveTo(d, x, y);
  Button(d, true, button);
  Button(d, false, button);
  return true;
}

bool XEmbedTray::Start(const std::string& display) {
  m_thread = std::thread([this, display] { Run(display); });
  WaitFor([&] { return m_started.load() != 0; }, std::chrono::seconds(30));
  return m_started.load() == 1;
}

XEmbedTray::~XEmbedTray() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

std::vector<XTopLevel> XEmbedTray::Icons() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_icons;
}

void XEmbedTray::Run(const std::string& display) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) {
    m_started = -1;
    return;
  }
  // For good: an icon's window may be gone by the time it is docked. Other threads' connections
  // only ever put this handler back.
  XSetErrorHandler(IgnoreXError);
  constexpr int kIcon = 24;
  constexpr int kSlots = 4;
  const int screen = DefaultScreen(d);
  const int x = DisplayWidth(d, screen) - kIcon * kSlots, y = DisplayHeight(d, screen) - kIcon;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // a panel's strip, which no window manager frames
  attributes.background_pixel = 0x404040;
  const Window strip =
      XCreateWindow(d, DefaultRootWindow(d), x, y, kIcon * kSlots, kIcon, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XSelectInput(d, strip, SubstructureNotifyMask | StructureNotifyMask);
  XMapRaised(d, strip);
  const Atom selection = XInternAtom(d, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
  const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom xembed = XInternAtom(d, "_XEMBED", False);
  XSetSelectionOwner(d, selection, strip, CurrentTime);
  if (XGetSelectionOwner(d, selection) != strip) {
    m_started = -1;
    return;
  }
  XClientMessageEvent manager{};
  manager.type = ClientMessage;
  manager.window = DefaultRootWindow(d);
  manager.message_type = XInternAtom(d, "MANAGER", False);
  manager.format = 32;
  manager.data.l[0] = CurrentTime;
  manager.data.l[1] = static_cast<long>(selection);
  manager.data.l[2] = static_cast<long>(strip);
  XSendEvent(d, DefaultRootWindow(d), False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
  XFlush(d);
  m_started = 1;
  while (!m_stop) {
    if (!XPending(d)) {
      usleep(10000);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0) {
      // SYSTEM_TRAY_REQUEST_DOCK: the icon's window joins the strip, and is told it is embedded.
      const Window icon = static_cast<Window>(e.xclient.data.l[2]);
      int slot;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        slot = static_cast<int>(m_icons.size()) % kSlots;
        m_icons.push_back({icon, x + slot * kIcon, y, kIcon, kIcon});
      }
      XReparentWindow(d, icon, strip, slot * kIcon, 0);
      XResizeWindow(d, icon, kIcon, kIcon);
      XMapRaised(d, icon);
      XClientMessageEvent notify{};
      notify.type = ClientMessage;
      notify.window = icon;
      notify.message_type = xembed;
      notify.format = 32;
      notify.data.l[0] = CurrentTime;
      notify.data.l[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
      notify.data.l[3] = static_cast<long>(strip);
      XSendEvent(d, icon, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
      XFlush(d);
    } else if (e.type == DestroyNotify || (e.type == ReparentNotify && e.xreparent.parent != strip)) {
      const Window gone = e.type == DestroyNotify ? e.xdestroywindow.window : e.xreparent.window;
      std::lock_guard<std::mutex> guard(m_lock);
      std::erase_if(m_icons, [&](const XTopLevel& icon) { return icon.id == gone; });
    }
  }
  XDestroyWindow(d, strip);
  XSync(d, False);
}

bool DragFromTo(const std::string& display, int fromX, int fromY, int toX, int toY) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  MoveTo(d, fromX, fromY);
  Button(d, true);
  constexpr int kSteps = 10;
  for (int i = 1; i <= kSteps; ++i)
    MoveTo(d, fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps);
  Button(d, false);
  return true;
}

bool PressKeyAt(const std::string& display, int x, int y, const char* szKey) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  // "Alt_L+F4": the keys held in order, then let go in reverse.
  std::vector<KeyCode> codes;
  const std::string keys = szKey;
  for (size_t at = 0; at <= keys.size();) {
    const size_t end = std::min(keys.find('+', at), keys.size());
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keys.substr(at, end - at).c_str()));
    if (!code) return false;
    codes.push_back(code);
    at = end + 1;
  }
  MoveTo(d, x, y);
  for (auto it = codes.begin(); it != codes.end(); ++it) {
    XTestFakeKeyEvent(d, *it, True, CurrentTime);
    XFlush(d);
    usleep(30000);
  }
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    XTestFakeKeyEvent(d, *it, False, CurrentTime);
    XFlush(d);
    usleep(30000);
  }
  return true;
}

bool AnswerWithReturn(const std::string& display, const std::function<XTopLevel()>& find) {
  for (int nTry = 0; nTry < 6; ++nTry) {
    const XTopLevel box = find();
    if (!box.id) return true;
    PressKeyAt(display, box.x + box.width / 2, box.y + box.height / 2, "Return");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (find().id && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return find().id == 0;
}

bool KeyEvent(const std::string& display, const char* szKey, bool down) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(szKey));
  if (!code) return false;
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  XFlush(d);
  usleep(30000);
  return true;
}

namespace {

// A property's items of the given type and format, empty when the window has none.
template <class Item>
std::vector<Item> Property(Display* d, Window window, const char* szName, Atom type) {
  std::vector<Item> items;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, szName, False), 0, 1 << 16, False, type, &actualType,
                         &format, &count, &after, &data) == Success &&
      data && actualType == type) {
    // Xlib hands 32-bit items as longs.
    if (format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<Item>(longs[i]));
    } else {
      for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<Item>(data[i]));
    }
  }
  if (data) XFree(data);
  return items;
}

bool ManagesScreen(const std::string& display) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  IgnoredXErrors ignored(d);
  auto check = Property<Window>(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  return !check.empty() && !Property<Window>(d, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
}

bool SendToRoot(const std::string& display, unsigned long window, const char* szMessage, long first,
                long second) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, szMessage, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = first;
  e.xclient.data.l[1] = second;
  const bool sent =
      XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e) != 0;
  XFlush(d);
  return sent;
}

}  // namespace

bool WindowManager::Start(const std::string& display, bool bCloseKey) {
  if (access("/usr/bin/openbox", X_OK) != 0) return false;
  // Undecorated windows without a border, so that a frame lies exactly over its client. Its notes
  // (a menu it does not find) go to a log of the test's own, not to the test's output.
  const std::filesystem::path config = SandboxDir() / ("openbox" + display + ".xml");
  const std::string keys =
      bCloseKey ? "<keyboard><keybind key=\"A-F4\"><action name=\"Close\"/></keybind></keyboard>" : "";
  WriteFile(config,
            "<openbox_config><theme><keepBorder>no</keepBorder></theme>" + keys + "</openbox_config>\n");
  m_pid =
      StartProgramLogged({"/usr/bin/openbox", "--sm-disable", "--config-file", config.string()},
                         (SandboxDir() / ("openbox" + display + ".log")).string(), {{"DISPLAY", display}});
  return m_pid > 0 && WaitFor([&] { return ManagesScreen(display); }, std::chrono::seconds(60));
}

WindowManager::~WindowManager() {
  if (m_pid > 0) KillChild(m_pid);
}

std::vector<unsigned long> ClientWindows(const std::string& display) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return {};
  IgnoredXErrors ignored(d);
  return Property<unsigned long>(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW);
}

std::vector<unsigned long> StackedClients(const std::string& display) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return {};
  IgnoredXErrors ignored(d);
  return Property<unsigned long>(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

std::string WindowTitle(const std::string& display, unsigned long window) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return {};
  IgnoredXErrors ignored(d);
  auto title = Property<char>(d, window, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
  if (title.empty()) title = Property<char>(d, window, "WM_NAME", XA_STRING);
  return std::string(title.begin(), title.end());
}

std::string NetWmName(const std::string& display, unsigned long window) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return {};
  IgnoredXErrors ignored(d);
  auto title = Property<char>(d, window, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
  return std::string(title.begin(), title.end());
}

std::string WmName(const std::string& display, unsigned long window) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return {};
  IgnoredXErrors ignored(d);
  auto title = Property<char>(d, window, "WM_NAME", XA_STRING);  // as a Latin-1 title is
  return std::string(title.begin(), title.end());
}

std::vector<std::string> WindowTypes(const std::string& display, unsigned long window) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return {};
  IgnoredXErrors ignored(d);
  std::vector<std::string> names;
  for (Atom type : Property<Atom>(d, window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
    char* name = XGetAtomName(d, type);
    names.emplace_back(name ? name : "");
    if (name) XFree(name);
  }
  return names;
}

unsigned long TransientFor(const std::string& display, unsigned long window) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return 0;
  IgnoredXErrors ignored(d);
  Window owner = 0;
  return XGetTransientForHint(d, window, &owner) ? owner : 0;
}

std::string WindowClass(const std::string& display, unsigned long window) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return {};
  IgnoredXErrors ignored(d);
  XClassHint hint{};
  if (!XGetClassHint(d, window, &hint)) return {};
  std::string text =
      std::string(hint.res_name ? hint.res_name : "") + "," + (hint.res_class ? hint.res_class : "");
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return text;
}

bool ShownClient(const std::string& display, unsigned long window, XTopLevel* pPlace) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  IgnoredXErrors ignored(d);
  XWindowAttributes attributes;
  Window child = 0;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable ||
      !XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child))
    return false;
  *pPlace = {window, x, y, attributes.width, attributes.height};
  return true;
}

namespace {

bool HasNetState(Display* d, Window window, const char* szState) {
  auto net = Property<Atom>(d, window, "_NET_WM_STATE", XA_ATOM);
  return std::find(net.begin(), net.end(), XInternAtom(d, szState, False)) != net.end();
}

}  // namespace

bool IsIconified(const std::string& display, unsigned long window) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  IgnoredXErrors ignored(d);
  auto state = Property<long>(d, window, "WM_STATE", XInternAtom(d, "WM_STATE", False));
  return !state.empty() && state[0] == IconicState && HasNetState(d, window, "_NET_WM_STATE_HIDDEN");
}

bool OnTaskbar(const std::string& display, unsigned long window) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  IgnoredXErrors ignored(d);
  return !HasNetState(d, window, "_NET_WM_STATE_SKIP_TASKBAR");
}

bool ActivateFromTaskbar(const std::string& display, unsigned long window) {
  constexpr long kFromPager = 2;
  return SendToRoot(display, window, "_NET_ACTIVE_WINDOW", kFromPager, CurrentTime);
}

bool IconifyFromTaskbar(const std::string& display, unsigned long window) {
  return SendToRoot(display, window, "WM_CHANGE_STATE", IconicState, 0);
}

}  // namespace txtest
