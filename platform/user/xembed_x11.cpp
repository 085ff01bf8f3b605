// The XEmbed tray's presence: a tray manager owns the screen's "_NET_SYSTEM_TRAY_S<n>" selection.
// Apart from the display backend, whose names Xlib's would shadow.
#include <string>

#include "platform/user/display.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace tx::user {

bool XEmbedTrayOwned() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

}  // namespace tx::user
