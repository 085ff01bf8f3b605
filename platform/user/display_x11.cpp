// What the X desktop offers the GTK backend; apart, as Xlib's names clash with the layer's own.
#include "platform/user/display.h"

// After our headers: GLib's TRUE and FALSE are macros that would rewrite our constants.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace tx::user {

bool DesktopMinimises() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display))
    return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                               gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN"));
#endif
  return true;
}

}  // namespace tx::user
