/*
 * Listens on its own Xlib connection for MapNotify events of the root window's children; callers
 * need Connected to be true, then Arm, then start the program and wait.
 */
#include "bench/mainframe/map_watch.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

struct MapWatch::State {
  Display* display = nullptr;
};

MapWatch::MapWatch(const std::string& display) : m_state(std::make_unique<State>()) {
  m_state->display = XOpenDisplay(display.c_str());
  if (m_state->display)
    XSelectInput(m_state->display, DefaultRootWindow(m_state->display), SubstructureNotifyMask);
}

MapWatch::~MapWatch() {
  if (m_state->display) XCloseDisplay(m_state->display);
}

bool MapWatch::Connected() const { return m_state->display != nullptr; }

void MapWatch::Arm() { XSync(m_state->display, True); }

bool MapWatch::WaitForMap(int minWidth, int timeoutMs) {
  Display* display = m_state->display;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify) continue;
      XWindowAttributes attributes = {};
      if (XGetWindowAttributes(display, event.xmap.window, &attributes) && attributes.width >= minWidth)
        return true;
    }
    // Sleeps until the connection has data, but at most 100 ms, so the deadline is checked again
    // even when no event comes; a wait may overrun it by about that much.
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, 100);
  }
  return false;
}
