// The XEmbed tray's presence: a tray manager owns the screen's "_NET_SYSTEM_TRAY_S<n>" selection;
// and the end of the connection to the X server. Apart from the display backend, whose names
// Xlib's would shadow.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/user/display.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace {

// The server went away (or the connection broke): the program cannot go on without its windows.
// It says so on its error output, which the toolkit's own note (the trace's) would not reach, and
// is asked to end as by its own exit, so that what it changed for its run is given back. Xlib
// would end the program once this handler returns: it never does, and ends the program itself
// should the program not have ended in a while.
void (*g_onLost)() = nullptr;

int OnDisplayLost(Display* display) {
  std::fprintf(stderr, "%s: the connection to the display %s was lost; the program ends.\n",
               program_invocation_short_name, display ? DisplayString(display) : "");
  if (g_onLost) {
    g_onLost();
    sleep(10);
  }
  _exit(1);
}

}  // namespace

namespace tx::user {

namespace {

void (*g_onMapped)() = nullptr;

GdkFilterReturn OnRootEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  const XEvent* e = static_cast<const XEvent*>(native);
  // Menus and tips (override-redirect windows) take no keys from anyone.
  if (e->type == MapNotify && !e->xmap.override_redirect && g_onMapped) g_onMapped();
  return GDK_FILTER_CONTINUE;
}

}  // namespace

void WatchMappedWindows(void (*onMapped)()) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  g_onMapped = onMapped;
  GdkWindow* root = gdk_get_default_root_window();
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
  gdk_window_add_filter(root, OnRootEvent, nullptr);
}

void WatchDisplayConnection(void (*onLost)()) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  g_onLost = onLost;
  XSetIOErrorHandler(OnDisplayLost);
}

bool XEmbedTrayOwned() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

}  // namespace tx::user
