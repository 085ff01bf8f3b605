#include "tests/support/x_desktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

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
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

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

void Button(Display* d, bool down) {
  XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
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

bool ClickAt(const std::string& display, int x, int y) {
  Connection connection(display);
  Display* d = connection.get();
  if (!d) return false;
  MoveTo(d, x, y);
  Button(d, true);
  Button(d, false);
  return true;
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
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(szKey));
  if (!code) return false;
  MoveTo(d, x, y);
  for (Bool down : {True, False}) {
    XTestFakeKeyEvent(d, code, down, CurrentTime);
    XFlush(d);
    usleep(30000);
  }
  return true;
}

}  // namespace txtest
