#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/threads.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/desktop.h"
#include "platform/user/display.h"
#include "platform/user/icons.h"
#include "platform/user/input.h"
#include "platform/user/metrics.h"
#include "platform/user/paint.h"
#include "platform/user/state.h"
#include "platform/user/surface.h"
#include "platform/user/testing.h"

// After our headers: GLib's TRUE and FALSE are macros that would rewrite our constants.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

using namespace tx::user;

namespace {

std::atomic<uint64_t> g_generation{1};
std::atomic<const char*> g_backend{nullptr};

struct Native {
  GtkWidget* window = nullptr;
  RECT rect{};
  bool visible = false;
  uint64_t generation = 0;
  cairo_region_t* shape = nullptr;  // as applied; null: none
  tx::RenderedWindow pixels;        // kept: a frame of video goes into it by itself
  FrameMarks marks;
  uint64_t frames = 0;  // the frame generation the pixels show
  std::vector<RECT> changed;
  bool drawPending = false;  // pixels rendered that the screen has not drawn yet
  bool obscured = false;     // wholly covered on the screen: nothing of it is drawn
  HICON icon = nullptr;
  std::u16string title;       // as the desktop was told it
  bool titled = false;        // told at all: untold, GDK would title it with the program's name
  int topmost = -1;           // kept above others, as the desktop was told it; -1 before
  int onTaskbar = -1;         // as the desktop was told it; -1 before
  bool iconic = false;        // minimised on the desktop, as we asked or it told us
  // Unmapped by the desktop while minimised, not mapped since.
  bool unmappedIconic = false;
  uint32_t flipsSeen = 0;     // the window's minimise and restore calls followed so far
  bool following = false;     // the window was asked to follow the desktop and has not acted since
  uint32_t transientFor = 0;  // the owner the desktop was told, once its native window exists
};

// Display thread only; never destroyed, as the display thread outlives static destruction.
std::map<uint32_t, Native>& g_natives = *new std::map<uint32_t, Native>;

int VirtualKeyOf(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<int>('A' + (keyval - GDK_KEY_a));
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<int>('A' + (keyval - GDK_KEY_A));
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<int>('0' + (keyval - GDK_KEY_0));
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + static_cast<int>(keyval - GDK_KEY_F1);
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return VK_RETURN;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_BackSpace:
      return VK_BACK;
    case GDK_KEY_Tab:
      return VK_TAB;
    case GDK_KEY_space:
      return VK_SPACE;
    case GDK_KEY_Left:
      return VK_LEFT;
    case GDK_KEY_Right:
      return VK_RIGHT;
    case GDK_KEY_Up:
      return VK_UP;
    case GDK_KEY_Down:
      return VK_DOWN;
    case GDK_KEY_Home:
      return VK_HOME;
    case GDK_KEY_End:
      return VK_END;
    case GDK_KEY_Page_Up:
      return VK_PRIOR;
    case GDK_KEY_Page_Down:
      return VK_NEXT;
    case GDK_KEY_Insert:
      return VK_INSERT;
    case GDK_KEY_Delete:
      return VK_DELETE;
    case GDK_KEY_Shift_L:
      return VK_LSHIFT;
    case GDK_KEY_Shift_R:
      return VK_RSHIFT;
    case GDK_KEY_Control_L:
      return VK_LCONTROL;
    case GDK_KEY_Control_R:
      return VK_RCONTROL;
    case GDK_KEY_Alt_L:
      return VK_LMENU;
    case GDK_KEY_Alt_R:
      return VK_RMENU;
    case GDK_KEY_Caps_Lock:
      return VK_CAPITAL;
    default:
      return 0;
  }
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto it = g_natives.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  if (it == g_natives.end()) return TRUE;
  it->second.drawPending = false;
  if (it->second.pixels.width == 0) return TRUE;
  tx::RenderedWindow& p = it->second.pixels;
  // Our pixels are premultiplied 0xAARRGGBB words: cairo's ARGB32 exactly.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(p.pixels.data()), CAIRO_FORMAT_ARGB32, p.width, p.height, p.width * 4);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(s);
  return TRUE;
}

gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer) {
  UINT message = 0;
  bool down = e->type == GDK_BUTTON_PRESS;
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  switch (e->button) {
    case 1:
      message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case 2:
      message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    case 3:
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    default:
      return TRUE;
  }
  tx::InjectMouse(message, POINT{static_cast<LONG>(e->x_root), static_cast<LONG>(e->y_root)});
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer) {
  tx::InjectMouse(WM_MOUSEMOVE, POINT{static_cast<LONG>(e->x_root), static_cast<LONG>(e->y_root)});
  return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer) {
  int delta = e->direction == GDK_SCROLL_UP ? 120 : e->direction == GDK_SCROLL_DOWN ? -120 : 0;
  if (delta)
    tx::InjectMouse(WM_MOUSEWHEEL, POINT{static_cast<LONG>(e->x_root), static_cast<LONG>(e->y_root)},
                    static_cast<DWORD>(static_cast<WORD>(delta)) << 16);
  return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer) {
  if (int vk = VirtualKeyOf(e->keyval)) {
    tx::InjectKey(vk, e->type == GDK_KEY_PRESS);
  } else if (e->type == GDK_KEY_PRESS && !(e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
    const gunichar ch = gdk_keyval_to_unicode(e->keyval);
    if (ch >= 0x20 && ch < 0xFFFF && ch != 0x7F) tx::InjectChar(static_cast<WCHAR>(ch));
  }
  return TRUE;
}

// A window wholly under others is not rendered; uncovered, it is rendered again whole.
gboolean OnVisibility(GtkWidget*, GdkEventVisibility* e, gpointer data) {
  auto it = g_natives.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  if (it == g_natives.end()) return FALSE;
  const bool obscured = e->state == GDK_VISIBILITY_FULLY_OBSCURED;
  if (it->second.obscured && !obscured) it->second.generation = 0;
  it->second.obscured = obscured;
  return FALSE;
}

// Closing from the desktop asks the window, as the system menu's Close does.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  PostMessageW(ToHwnd(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data))), WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;
}

void OnDropReceived(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint,
                    gpointer handle) {
  auto it = g_natives.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris || it == g_natives.end()) {
    g_strfreev(uris);
    return;
  }
  std::vector<std::u16string> paths;
  for (gchar** u = uris; *u; ++u) {
    // Only local files have a path a window can open.
    if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
      paths.push_back(tx::FromNativePath(file));
      g_free(file);
    }
  }
  g_strfreev(uris);
  if (!paths.empty()) tx::DropFiles(POINT{it->second.rect.left + x, it->second.rect.top + y}, paths);
}

// The desktop minimising or restoring a window (its taskbar, its keys) asks the window, as the
// system menu's commands do; what the window itself asked for comes back here and changes nothing.
void DesktopIconifies(uint32_t handle, bool iconified) {
  auto it = g_natives.find(handle);
  if (it == g_natives.end() || !it->second.visible || iconified == it->second.iconic) return;
  it->second.iconic = iconified;
  it->second.following = true;
  PostMessageW(ToHwnd(handle), WM_SYSCOMMAND, iconified ? SC_MINIMIZE : SC_RESTORE, 0);
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  if (!(e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
  DesktopIconifies(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)),
                   (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  return FALSE;
}

// GDK reads the desktop's hidden state when it comes to the change: a display thread behind a
// desktop that minimised and restored a window at once finds it shown both times and tells no
// change. A minimised window that was unmapped and is mapped again was restored by the desktop.
gboolean OnUnmapped(GtkWidget*, GdkEvent*, gpointer data) {
  auto it = g_natives.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  if (it != g_natives.end() && it->second.iconic) it->second.unmappedIconic = true;
  return FALSE;
}

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer data) {
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  auto it = g_natives.find(handle);
  if (it == g_natives.end() || !it->second.unmappedIconic) return FALSE;
  it->second.unmappedIconic = false;
  DesktopIconifies(handle, false);
  return FALSE;
}

// The desktop activating one of our windows makes it the foreground window, so keys reach it.
gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  HWND hwnd = ToHwnd(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  // A window disabled under its modal box (a late focus of the window the box belongs to) hands
  // the activation to the box, which keeps the keys.
  if (!IsWindowEnabled(hwnd)) {
    hwnd = ModalBoxOf(hwnd);
    if (!hwnd) return FALSE;
  }
  if (GetForegroundWindow() != hwnd && !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
    SetForegroundWindow(hwnd);
  return FALSE;
}

GtkWidget* MakeNative(uint32_t handle) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
  gtk_widget_set_app_paintable(w, TRUE);
  // An alpha visual only where a compositor shows it: on a desktop without one (a plain window
  // manager, Xvfb) a window of such a visual that opens over another is not drawn on the screen at
  // all, and translucent pictures are flattened there anyway.
  GdkScreen* screen = gtk_widget_get_screen(w);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && gdk_screen_is_composited(screen))
    gtk_widget_set_visual(w, rgba);
  gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                               GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                               GDK_VISIBILITY_NOTIFY_MASK);
  gpointer data = reinterpret_cast<gpointer>(static_cast<uintptr_t>(handle));
  g_signal_connect(w, "draw", G_CALLBACK(OnDraw), data);
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnButton), data);
  g_signal_connect(w, "button-release-event", G_CALLBACK(OnButton), data);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(OnMotion), data);
  g_signal_connect(w, "scroll-event", G_CALLBACK(OnScroll), data);
  g_signal_connect(w, "key-press-event", G_CALLBACK(OnKey), data);
  g_signal_connect(w, "key-release-event", G_CALLBACK(OnKey), data);
  g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), data);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  g_signal_connect(w, "visibility-notify-event", G_CALLBACK(OnVisibility), data);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect(w, "focus-in-event", G_CALLBACK(OnFocusIn), data);
  g_signal_connect(w, "window-state-event", G_CALLBACK(OnWindowState), data);
  g_signal_connect(w, "map-event", G_CALLBACK(OnMapped), data);
  g_signal_connect(w, "unmap-event", G_CALLBACK(OnUnmapped), data);
  gtk_drag_dest_set(w, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_uri_targets(w);
  g_signal_connect(w, "drag-data-received", G_CALLBACK(OnDropReceived), data);
  return w;
}

// Without a compositor the screen ignores a window's alpha and shows the premultiplied colour,
// black where the picture is clear. A translucent picture is flattened instead: its mostly opaque
// pixels at their full colour, the rest cut away by the shape. A fade then shows as the picture
// appearing or going at half its way. Returns the region the picture covers.
cairo_region_t* FlattenTranslucent(tx::RenderedWindow& p) {
  for (uint32_t& px : p.pixels) {
    uint32_t a = px >> 24;
    if (a == 0xFF) continue;
    if (a < 0x80) {
      px = 0;
      continue;
    }
    auto channel = [&](int shift) {
      return std::min<uint32_t>(((px >> shift) & 0xFF) * 255 / a, 255) << shift;
    };
    px = 0xFF000000u | channel(16) | channel(8) | channel(0);
  }
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(p.pixels.data()), CAIRO_FORMAT_ARGB32, p.width, p.height, p.width * 4);
  cairo_region_t* covered = gdk_cairo_region_create_from_surface(s);
  cairo_surface_destroy(s);
  return covered;
}

// The window region as a cairo region, or null when the window has none.
cairo_region_t* RegionOfWindow(HWND hwnd) {
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  cairo_region_t* region = nullptr;
  if (GetWindowRgn(hwnd, rgn) != ERROR) {
    region = cairo_region_create();
    for (const RECT& r : tx::gdi::GetRegionRects(rgn)) {
      cairo_rectangle_int_t c{r.left, r.top, r.right - r.left, r.bottom - r.top};
      cairo_region_union_rectangle(region, &c);
    }
  }
  DeleteObject(rgn);
  return region;
}

// Takes the region (null: unshaped) and shapes the native window by it when it changed.
void ApplyShape(Native& n, cairo_region_t* region) {
  bool same = region && n.shape ? cairo_region_equal(region, n.shape) : region == n.shape;
  GdkWindow* gw = gtk_widget_get_window(n.window);
  if (same || !gw) {
    if (region) cairo_region_destroy(region);
    return;
  }
  gdk_window_shape_combine_region(gw, region, 0, 0);
  gdk_window_input_shape_combine_region(gw, region, 0, 0);
  if (n.shape) cairo_region_destroy(n.shape);
  n.shape = region;
}

// Tray icons as GtkStatusIcon: deprecated in GTK 3 but still the XEmbed tray entry it has.
struct TrayKey {
  HWND hwnd;
  UINT id;
  HICON shown = nullptr;  // the icon whose picture the entry shows
  bool embedded = false;  // once docked in a tray
  bool lost = false;      // undocked since: its tray went away
};

// An entry docked again after its tray went away: a new tray host is there.
void OnTrayEmbedded(GObject* icon, GParamSpec*, gpointer data) {
  auto* key = static_cast<TrayKey*>(data);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  bool docked = gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (docked && key->lost) tx::TrayHostAppeared(false);
  if (docked) key->embedded = true;
  key->lost = !docked && key->embedded;
}

// The icon's picture for GTK, or null when the handle is no icon of ours.
GdkPixbuf* PixbufOf(HICON icon) {
  SIZE size{0, 0};
  std::vector<uint32_t> argb;
  if (!tx::GetIconPixels(icon, &size, &argb) || size.cx <= 0 || size.cy <= 0) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size.cx, size.cy);
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < size.cy; ++y) {
    for (int x = 0; x < size.cx; ++x) {
      uint32_t p = argb[static_cast<size_t>(y) * static_cast<size_t>(size.cx) + static_cast<size_t>(x)];
      guchar* out = rows + y * stride + x * 4;
      out[0] = static_cast<guchar>(p >> 16);
      out[1] = static_cast<guchar>(p >> 8);
      out[2] = static_cast<guchar>(p);
      out[3] = static_cast<guchar>(p >> 24);
    }
  }
  return pixbuf;
}
std::map<std::pair<HWND, UINT>, std::pair<GtkStatusIcon*, TrayKey*>>& g_tray =
    *new std::map<std::pair<HWND, UINT>, std::pair<GtkStatusIcon*, TrayKey*>>;

gboolean OnTrayButton(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
  auto* key = static_cast<TrayKey*>(data);
  bool right = e->button == 3;
  UINT message = 0;
  if (e->type == GDK_BUTTON_PRESS) message = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
  if (e->type == GDK_2BUTTON_PRESS) message = right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
  if (e->type == GDK_BUTTON_RELEASE) message = right ? WM_RBUTTONUP : WM_LBUTTONUP;
  // The pointer is over the icon, where a menu opened at the cursor belongs.
  SetCursorPos(static_cast<int>(e->x_root), static_cast<int>(e->y_root));
  if (message) tx::ClickTrayIcon(key->hwnd, key->id, message);
  return TRUE;
}

// Whether an XEmbed tray manager owns the screen's tray selection, as seen at the last look.
std::atomic<bool> g_xembedTray{false};

void LookForXEmbedTray() {
  g_xembedTray = tx::user::XEmbedTrayOwned();
}

void SyncTray() {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  std::vector<tx::TrayIconState> icons = tx::TrayIcons();
  for (auto it = g_tray.begin(); it != g_tray.end();) {
    bool alive = std::any_of(icons.begin(), icons.end(), [&](const tx::TrayIconState& s) {
      return s.hwnd == it->first.first && s.id == it->first.second;
    });
    if (alive) {
      ++it;
      continue;
    }
    g_object_unref(it->second.first);
    delete it->second.second;
    it = g_tray.erase(it);
  }
  for (const tx::TrayIconState& s : icons) {
    auto& entry = g_tray[{s.hwnd, s.id}];
    if (!entry.first) {
      entry.second = new TrayKey{s.hwnd, s.id};
      entry.first = gtk_status_icon_new_from_icon_name("camera-web");
      g_signal_connect(entry.first, "button-press-event", G_CALLBACK(OnTrayButton), entry.second);
      g_signal_connect(entry.first, "button-release-event", G_CALLBACK(OnTrayButton), entry.second);
      g_signal_connect(entry.first, "notify::embedded", G_CALLBACK(OnTrayEmbedded), entry.second);
    }
    if (s.icon != entry.second->shown) {
      entry.second->shown = s.icon;
      if (GdkPixbuf* pixbuf = PixbufOf(s.icon)) {
        gtk_status_icon_set_from_pixbuf(entry.first, pixbuf);
        g_object_unref(pixbuf);
      } else {
        gtk_status_icon_set_from_icon_name(entry.first, "camera-web");
      }
    }
    std::string tip = tx::ToUtf8(s.tip);
    gtk_status_icon_set_tooltip_text(entry.first, tip.c_str());
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The desktop's cursor of a standard one.
const char* CursorName(HCURSOR cursor) {
  auto id = reinterpret_cast<uintptr_t>(cursor);
  if (id == reinterpret_cast<uintptr_t>(IDC_WAIT)) return "wait";
  if (id == reinterpret_cast<uintptr_t>(IDC_NO)) return "not-allowed";
  if (id == reinterpret_cast<uintptr_t>(IDC_HAND)) return "pointer";
  if (id == reinterpret_cast<uintptr_t>(IDC_IBEAM)) return "text";
  if (id == reinterpret_cast<uintptr_t>(IDC_CROSS)) return "crosshair";
  if (id == reinterpret_cast<uintptr_t>(IDC_SIZEALL)) return "move";
  return "default";
}

void SyncCursor() {
  static HCURSOR shown = nullptr;
  HCURSOR now = GetCursor();
  if (now == shown) return;
  shown = now;
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_display_get_default(), CursorName(now));
  for (auto& [handle, n] : g_natives) {
    if (GdkWindow* gw = gtk_widget_get_window(n.window)) gdk_window_set_cursor(gw, cursor);
  }
  if (cursor) g_object_unref(cursor);
}

// What the desktop is told a window is: it decorates, lists and places each kind as its own.
enum class Kind { kNormal, kMenu, kTooltip };

struct Snapshot {
  uint32_t handle;
  Kind kind;
  RECT rect;
  bool visible;
  bool minimized;  // visible too: on the taskbar, not on the screen (hidden without a taskbar)
  uint32_t minimizeFlips;
  bool topmost;
  bool layered;
  HICON icon;  // WM_SETICON's, the big one first
  std::u16string title;
  bool onTaskbar;   // as on Windows: an unowned window that is no tool window, or an app window
  bool noActivate;  // the desktop gives it no focus, when it shows either
  uint32_t owner;
  bool grabs;  // takes the keyboard and the pointer while it shows (an open menu)
  bool foreground;  // the process's foreground window
  bool modalFrame;  // a dialog box's frame (a message box has one)
};

// The topmost dialog box that has the program's foreground (a message to be answered), which keeps
// the keys from a window another program opens after it; 0 for none.
uint32_t g_keepsKeys = 0;

// Another program's window came up: the desktop may have given it the keys.
void KeepTheKeys() {
  auto it = g_natives.find(g_keepsKeys);
  if (g_keepsKeys && it != g_natives.end() && it->second.visible) gtk_window_present(GTK_WINDOW(it->second.window));
}

// A dialog box became the process's foreground window (a modal box over its owner): while the
// desktop has the keys with one of our windows, it gives them to the box, which it then shows
// active. A desktop that holds the keys itself (a grab of its own) is waited for; the box's end
// needs nothing, as the desktop gives the keys back to the window the box was kept above.
void FollowForeground(const std::vector<Snapshot>& windows, uint32_t foreground) {
  static uint32_t followed = 0;
  if (foreground == followed) return;
  auto s =
      std::find_if(windows.begin(), windows.end(), [&](const Snapshot& w) { return w.handle == foreground; });
  if (s == windows.end() || !s->modalFrame || s->noActivate) {
    followed = foreground;
    return;
  }
  // Not on the screen yet: the tick that shows it follows.
  auto it = g_natives.find(foreground);
  if (it == g_natives.end() || !it->second.visible || it->second.iconic) return;
  GtkWindow* window = GTK_WINDOW(it->second.window);
  if (gtk_window_is_active(window)) {
    followed = foreground;
    return;
  }
  const bool ours = std::any_of(g_natives.begin(), g_natives.end(), [](const auto& n) {
    return n.second.window && n.second.visible && gtk_window_is_active(GTK_WINDOW(n.second.window));
  });
  if (!ours) return;
  gtk_window_present(window);
  followed = foreground;
}

// The screen stacks the shown windows as the process does: a window mapped later would
// otherwise lie on top, whatever its place (a backdrop shown after the window it lies under).
void Restack(const std::vector<Snapshot>& windows) {
  static std::vector<uint32_t>& stacked = *new std::vector<uint32_t>;
  std::vector<uint32_t> order;  // top first
  std::vector<GdkWindow*> natives;
  for (const Snapshot& s : windows) {
    auto it = g_natives.find(s.handle);
    if (it == g_natives.end() || !it->second.visible || it->second.iconic) continue;
    if (GdkWindow* gw = gtk_widget_get_window(it->second.window)) {
      order.push_back(s.handle);
      natives.push_back(gw);
    }
  }
  if (order == stacked) return;
  for (auto it = natives.rbegin(); it != natives.rend(); ++it) gdk_window_raise(*it);
  stacked = std::move(order);
}

// The window that holds the seat's grab; 0 for none.
uint32_t g_grabbed = 0;

// Grabs the keyboard and the pointer for the window that asks (retried each tick until its native
// window is viewable), and lets them go once it no longer does. Events over our other windows
// still go to them; the rest reach the grabbing window, which the capture routes on.
void SyncGrab(const std::vector<Snapshot>& windows) {
  uint32_t wanted = 0;
  for (const Snapshot& s : windows)
    if (s.grabs) wanted = s.handle;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (!seat || wanted == g_grabbed) return;
  if (g_grabbed) {
    gdk_seat_ungrab(seat);
    g_grabbed = 0;
  }
  auto it = g_natives.find(wanted);
  if (!wanted || it == g_natives.end() || !it->second.visible) return;
  GdkWindow* gw = gtk_widget_get_window(it->second.window);
  if (!gw || !gdk_window_is_viewable(gw)) return;
  if (gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr) ==
      GDK_GRAB_SUCCESS)
    g_grabbed = wanted;
}

// Menus (pop-up lists drop down as menus) and tips, by their classes.
Kind KindOf(const Window& w) {
  const std::u16string& name = w.cls ? w.cls->name : std::u16string();
  if (name == u"#32768") return Kind::kMenu;
  if (name == u"tooltips_class32") return Kind::kTooltip;
  return Kind::kNormal;
}

// Set at exit; the display thread's own tick ends its loop, so that the exiting thread makes no
// GLib call of its own (a source it added would be freed by the display thread with no
// ordering between the two that a thread checker could see).
std::atomic<bool> g_stopRequested{false};

// Brings the native windows in line with the windows of the process.
gboolean Tick(gpointer) {
  if (g_stopRequested.load()) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  std::vector<Snapshot> windows;
  const uint32_t capture = CaptureHandle();
  const uint32_t foreground = ToValue(GetForegroundWindow());
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (uint32_t h : t.topLevel) {
      auto it = t.windows.find(h);
      if (it == t.windows.end()) continue;
      const Window& w = *it->second;
      windows.push_back({h, KindOf(w), w.rect, (w.style & WS_VISIBLE) != 0, (w.style & WS_MINIMIZE) != 0,
                         w.minimizeFlips, (w.exStyle & WS_EX_TOPMOST) != 0, (w.exStyle & WS_EX_LAYERED) != 0,
                         w.bigIcon ? w.bigIcon : w.smallIcon, w.text,
                         (w.exStyle & WS_EX_APPWINDOW) || (!w.owner && !(w.exStyle & WS_EX_TOOLWINDOW)),
                         (w.exStyle & WS_EX_NOACTIVATE) != 0, w.owner,
                         // A menu is never activated, so the desktop would give it no keys: while
                         // it holds the capture it takes them, as a desktop's own menus do.
                         h == capture && (w.exStyle & WS_EX_NOACTIVATE) && (w.style & WS_VISIBLE),
                         h == foreground, (w.style & DS_MODALFRAME) != 0});
    }
  }
  static unsigned ticks = 0;
  if (ticks++ % 60 == 0) LookForXEmbedTray();
  uint64_t generation = g_generation.load();
  static uint64_t traySeen = 0;
  if (traySeen != generation) {
    SyncTray();
    traySeen = generation;
  }
  for (auto it = g_natives.begin(); it != g_natives.end();) {
    bool alive =
        std::any_of(windows.begin(), windows.end(), [&](const Snapshot& s) { return s.handle == it->first; });
    if (alive) {
      ++it;
      continue;
    }
    // GTK forgets a destroyed window as the owner of others: they are told their owner again.
    for (auto& [handle, other] : g_natives)
      if (other.transientFor == it->first) other.transientFor = 0;
    gtk_widget_destroy(it->second.window);
    if (it->second.shape) cairo_region_destroy(it->second.shape);
    it = g_natives.erase(it);
  }
  const bool minimises = DesktopMinimises();
  for (const Snapshot& s : windows) {
    Native& n = g_natives[s.handle];
    int width = std::max<int>(s.rect.right - s.rect.left, 1),
        height = std::max<int>(s.rect.bottom - s.rect.top, 1);
    const bool minimized = s.minimized && minimises;
    const bool shown = s.visible && (minimises || !s.minimized);
    if (!n.window) {
      if (!shown) {
        g_natives.erase(s.handle);
        continue;
      }
      n.window = MakeNative(s.handle);
      gtk_window_set_accept_focus(GTK_WINDOW(n.window), !s.noActivate);
      gtk_window_set_focus_on_map(GTK_WINDOW(n.window), !s.noActivate);
      gtk_window_set_default_size(GTK_WINDOW(n.window), width, height);
      gtk_window_move(GTK_WINDOW(n.window), s.rect.left, s.rect.top);
      // Told before the window is first mapped, as the desktop reads it only then.
      if (s.kind == Kind::kMenu)
        gtk_window_set_type_hint(GTK_WINDOW(n.window), GDK_WINDOW_TYPE_HINT_POPUP_MENU);
      else if (s.kind == Kind::kTooltip)
        gtk_window_set_type_hint(GTK_WINDOW(n.window), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    }
    if (std::memcmp(&n.rect, &s.rect, sizeof(RECT)) != 0) {
      gtk_window_move(GTK_WINDOW(n.window), s.rect.left, s.rect.top);
      gtk_window_resize(GTK_WINDOW(n.window), width, height);
      // A hidden window is placed now, not by GTK's resize pass, which a busy display thread may
      // run only after the next map: shown, it would jump from its old place.
      GdkWindow* gw = gtk_widget_get_window(n.window);
      if (gw && !n.visible) gdk_window_move_resize(gw, s.rect.left, s.rect.top, width, height);
      n.rect = s.rect;
      n.generation = 0;
    }
    // Each request is sent only when its value changes: a mapped window's is a message to the
    // desktop, which answers with a property change, and the tick runs sixty times a second.
    if (static_cast<int>(s.topmost) != n.topmost) {
      n.topmost = s.topmost;
      gtk_window_set_keep_above(GTK_WINDOW(n.window), s.topmost);
    }
    // The desktop keeps an owned window above its owner only when told: without it, a click on
    // the owner (or its activation) raises the owner over its box or dialog, out of sight.
    if (s.owner != n.transientFor) {
      auto owner = g_natives.find(s.owner);
      const bool known = owner != g_natives.end() && owner->second.window && owner->first != s.handle;
      gtk_window_set_transient_for(GTK_WINDOW(n.window), known ? GTK_WINDOW(owner->second.window) : nullptr);
      n.transientFor = known ? s.owner : 0;
    }
    if (s.icon != n.icon) {
      n.icon = s.icon;
      GdkPixbuf* pixbuf = PixbufOf(s.icon);
      gtk_window_set_icon(GTK_WINDOW(n.window), pixbuf);
      if (pixbuf) g_object_unref(pixbuf);
    }
    if (static_cast<int>(s.onTaskbar) != n.onTaskbar) {
      n.onTaskbar = s.onTaskbar;
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(n.window), !s.onTaskbar);
      gtk_window_set_skip_pager_hint(GTK_WINDOW(n.window), !s.onTaskbar);
    }
    if (s.title != n.title || !n.titled) {
      n.title = s.title;
      n.titled = true;
      gtk_window_set_title(GTK_WINDOW(n.window), tx::ToUtf8(s.title).c_str());
    }
    // The desktop follows the window's own calls; while the window has not answered a change the
    // desktop made, that change stands. Before a first show, so that a window starts minimised.
    if (s.minimizeFlips != n.flipsSeen) {
      n.flipsSeen = s.minimizeFlips;
      n.following = false;
    }
    if (minimized != n.iconic && !n.following) {
      if (minimized) {
        gtk_window_iconify(GTK_WINDOW(n.window));
      } else {
        gtk_window_deiconify(GTK_WINDOW(n.window));
        n.generation = 0;
        n.drawPending = false;
      }
      n.iconic = minimized;
    }
    if (shown != n.visible) {
      if (shown) {
        gtk_widget_show(n.window);
        // A topmost window that opens as the program's foreground window (a message to be
        // answered) asks the desktop for the keys, which it would give a program's first window
        // but not always a later one.
        if (s.topmost && s.foreground && !s.noActivate) gtk_window_present(GTK_WINDOW(n.window));
      } else {
        gtk_widget_hide(n.window);
      }
      n.visible = shown;
      n.generation = 0;
      n.drawPending = false;
    }
    // Renders no faster than the screen draws: a render slower than the tick's period (large
    // windows beside video on a slow machine) would otherwise keep the tick always due, ahead of
    // the drawing, which would never come.
    // A shaped window is left out: shaped to nothing, the screen counts it covered.
    if (!n.visible || (n.obscured && !n.shape) || n.drawPending) continue;
    // What was drawn and the frames of video go into the kept pixels, and only their rectangles
    // are drawn again; a window moved, sized or shown again (generation 0) is rendered whole.
    const uint64_t frames = FrameGeneration();
    if (n.generation != 0 && (n.generation != generation || n.frames != frames)) {
      if (PatchFrames(ToHwnd(s.handle), n.pixels, n.marks, &n.changed)) {
        n.generation = generation;
        n.frames = frames;
        for (const RECT& r : n.changed)
          gtk_widget_queue_draw_area(n.window, r.left, r.top, r.right - r.left, r.bottom - r.top);
        n.drawPending = !n.changed.empty();
        continue;
      }
      n.generation = 0;
    }
    if (n.generation != generation) {
      RenderInto(ToHwnd(s.handle), n.pixels, n.marks);
      bool flatten = s.layered && !gdk_screen_is_composited(gtk_widget_get_screen(n.window));
      ApplyShape(n, flatten ? FlattenTranslucent(n.pixels) : RegionOfWindow(ToHwnd(s.handle)));
      n.generation = generation;
      n.frames = frames;
      // A window shaped to nothing is never drawn.
      n.drawPending = !(n.shape && cairo_region_is_empty(n.shape));
      gtk_widget_queue_draw(n.window);
    }
  }
  Restack(windows);
  SyncGrab(windows);
  FollowForeground(windows, foreground);
  g_keepsKeys = 0;
  for (const Snapshot& s : windows)
    if (s.topmost && s.foreground && s.modalFrame && s.visible && !s.minimized) g_keepsKeys = s.handle;
  SyncCursor();
  return G_SOURCE_CONTINUE;
}

// Clipboard changes by other programs since we last looked; our own offers do not count.
std::atomic<bool> g_foreignClipboard{true};  // what was there before we started counts
std::atomic<int> g_ownOffers{0};

void OnClipboardOwner(GtkClipboard*, GdkEvent*, gpointer) {
  if (g_ownOffers.load() > 0)
    g_ownOffers.fetch_sub(1);
  else
    g_foreignClipboard = true;
}

GdkPixbuf* PixbufOfDib(const std::vector<BYTE>& dib) {
  if (dib.size() < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  if (h.biWidth <= 0 || h.biHeight == 0 || (h.biBitCount != 24 && h.biBitCount != 32)) return nullptr;
  int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  size_t offset = h.biSize + (h.biCompression == BI_BITFIELDS ? 12 : 0);
  size_t stride = ((static_cast<size_t>(width) * h.biBitCount + 31) / 32) * 4;
  if (offset > dib.size() || (dib.size() - offset) / stride < static_cast<size_t>(height)) return nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pb) return nullptr;
  guchar* out = gdk_pixbuf_get_pixels(pb);
  int outStride = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < height; ++y) {
    const BYTE* row = dib.data() + offset + stride * static_cast<size_t>(h.biHeight > 0 ? height - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      const BYTE* p = row + x * (h.biBitCount / 8);
      guchar* q = out + static_cast<size_t>(y) * outStride + x * 3;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  return pb;
}

std::vector<BYTE> DibOfPixbuf(GdkPixbuf* pb) {
  int width = gdk_pixbuf_get_width(pb), height = gdk_pixbuf_get_height(pb);
  int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* in = gdk_pixbuf_read_pixels(pb);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biSizeImage = static_cast<DWORD>(width) * height * 4;
  std::vector<BYTE> dib(sizeof h + h.biSizeImage);
  std::memcpy(dib.data(), &h, sizeof h);
  for (int y = 0; y < height; ++y) {
    BYTE* row = dib.data() + sizeof h + static_cast<size_t>(height - 1 - y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const guchar* p = in + static_cast<size_t>(y) * stride + x * channels;
      row[x * 4] = p[2];
      row[x * 4 + 1] = p[1];
      row[x * 4 + 2] = p[0];
      row[x * 4 + 3] = 0;
    }
  }
  return dib;
}

// Runs work on the display thread and waits for it.
void OnDisplayThread(const std::function<void()>& work) {
  struct Call {
    const std::function<void()>* work;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
  } call{&work, {}, {}, false};
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        (*c->work)();
        std::lock_guard<std::mutex> guard(c->lock);
        c->finished = true;
        c->done.notify_all();
        return G_SOURCE_REMOVE;
      },
      &call);
  // The display thread may be sending to us meanwhile (a hit test of the pointer's move): answer.
  std::unique_lock<std::mutex> guard(call.lock);
  while (!call.done.wait_for(guard, std::chrono::milliseconds(2), [&] { return call.finished; })) {
    guard.unlock();
    CurrentQueue()->HandleSent();
    guard.lock();
  }
}

// The primary monitor's size becomes the screen's.
bool ReadScreen(int* width, int* height) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  if (!m) m = gdk_display_get_monitor(display, 0);
  if (!m) return false;
  GdkRectangle area{};
  gdk_monitor_get_geometry(m, &area);
  *width = area.width;
  *height = area.height;
  return area.width > 0 && area.height > 0;
}

// A changed screen is told to every top-level window, as a display change.
void OnScreenChanged(GdkScreen*, gpointer) {
  int width, height;
  if (!ReadScreen(&width, &height) ||
      (width == GetSystemMetrics(SM_CXSCREEN) && height == GetSystemMetrics(SM_CYSCREEN)))
    return;
  tx::SetVirtualScreenSize(width, height);
  PostMessageW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32,
               static_cast<LPARAM>(MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height))));
}

// A desktop setting changed (theme, fonts, double-click time...): every top-level window hears it,
// as a setting change without a parameter or section.
void OnSettingsChanged(GObject*, GParamSpec*, gpointer) {
  PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0);
}

bool WantGtk() {
  const char* choice = std::getenv("TX_DISPLAY_BACKEND");
  if (choice && std::strcmp(choice, "headless") == 0) return false;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display && *display) || (wayland && *wayland);
}

// How long a program waits for the desktop to answer before it counts it unreachable, seconds.
constexpr int kDisplayStartLimit = 20;

// The display thread, and its end told to the process's exit.
struct DisplayThread {
  std::thread thread;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};
// Never destroyed: it is waited for at exit, after static destruction may have begun.
DisplayThread& g_display = *new DisplayThread;

// GLib's and GTK's own notes (a module or theme they miss) join the trace instead of the terminal.
// Their debugging notes stay off, as GLib keeps them unless asked.
void ToTrace(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE)))
    return;
  const char* kind = (level & G_LOG_LEVEL_ERROR)      ? "error"
                     : (level & G_LOG_LEVEL_CRITICAL) ? "critical"
                     : (level & G_LOG_LEVEL_WARNING)  ? "warning"
                                                      : "message";
  std::string line =
      std::string(domain ? domain : "GLib") + " " + kind + ": " + (message ? message : "") + "\n";
  OutputDebugStringA(line.c_str());
}

// The display thread's start, told to the thread that waits for it; kept for good, as a start
// given up on may still end after its waiter has gone.
struct DisplayStart {
  std::mutex lock;
  std::condition_variable ready;
  bool started = false;
  bool abandoned = false;  // the waiter gave up: the desktop did not answer
};

// The desktop asked for (DISPLAY, WAYLAND_DISPLAY) that could not be reached; empty when none was.
std::string& g_unreachable = *new std::string;

// The thread that started the display (the program's main thread), and whether the display's
// connection was lost since.
std::atomic<DWORD> g_displayOwner{0};
std::atomic<bool> g_displayLost{false};

// The connection is gone (display thread, which stays in Xlib's handler from now on): the windows
// reach no screen any more, and the program is asked to end as by its own exit.
void OnDisplayLost() {
  g_displayLost = true;
  g_backend = "headless";
  if (DWORD owner = g_displayOwner.load()) PostThreadMessageW(owner, WM_QUIT, 1, 0);
}

void RunDisplay(DisplayStart* start) {
  g_log_set_default_handler(ToTrace, nullptr);
  bool ok = gtk_init_check(nullptr, nullptr);
  {
    std::lock_guard<std::mutex> guard(start->lock);
    if (start->abandoned) return;
  }
  if (ok) {
    WatchDisplayConnection(OnDisplayLost);
    WatchMappedWindows(KeepTheKeys);
  }
  if (ok) {
    // Pango holds fontconfig's caches until the process is gone.
    tx::gdi::ShareFontconfig();
    int width, height;
    if (ReadScreen(&width, &height)) tx::SetVirtualScreenSize(width, height);
    g_signal_connect(gdk_screen_get_default(), "monitors-changed", G_CALLBACK(OnScreenChanged), nullptr);
    g_signal_connect(gdk_screen_get_default(), "size-changed", G_CALLBACK(OnScreenChanged), nullptr);
    LookForXEmbedTray();
    g_timeout_add(16, Tick, nullptr);
    g_signal_connect(gtk_settings_get_default(), "notify", G_CALLBACK(OnSettingsChanged), nullptr);
    g_signal_connect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "owner-change", G_CALLBACK(OnClipboardOwner),
                     nullptr);
    WatchSession();
  }
  {
    std::lock_guard<std::mutex> guard(start->lock);
    g_backend = ok ? "gtk" : "headless";
    start->started = true;
    start->ready.notify_all();
  }
  if (ok) gtk_main();
  std::lock_guard<std::mutex> guard(g_display.lock);
  g_display.done = true;
  g_display.ended.notify_all();
}

}  // namespace

namespace tx::user {

bool HasXEmbedTray() {
  return g_xembedTray;
}

// Before the libraries' own teardown at exit: Xlib frees its locks then, and a display thread
// still at work would use them. A display thread stuck (sending to a thread that is gone) is not
// waited for long. The program's end and exit may both ask; the second finds no thread.
void StopDisplay() {
  static std::mutex stopping;
  std::lock_guard<std::mutex> stoppingGuard(stopping);
  if (!g_display.thread.joinable() || std::this_thread::get_id() == g_display.thread.get_id()) return;
  // A display thread kept in the handler of a lost connection never ends.
  if (g_displayLost.load()) {
    g_display.thread.detach();
    return;
  }
  g_backend = "headless";
  g_stopRequested.store(true);
  std::unique_lock<std::mutex> guard(g_display.lock);
  bool done = g_display.ended.wait_for(guard, std::chrono::seconds(5), [] { return g_display.done; });
  guard.unlock();
  if (done)
    g_display.thread.join();
  else
    g_display.thread.detach();
}

void StartDisplay() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!WantGtk()) {
      g_backend = "headless";
      return;
    }
    // No window of ours draws with OpenGL: without this GDK would load the desktop's GL driver
    // (with a software one, tens of megabytes of compiler) only to choose a visual.
    setenv("GDK_GL", "disable", 0);
    g_displayOwner = GetCurrentThreadId();
    // Held by a static: kept for good, and still reachable for the leak check.
    static DisplayStart* const start = new DisplayStart;
    // The display thread lives until exit; windows of any thread reach it by polling.
    g_display.thread = std::thread(RunDisplay, start);
    bool started;
    {
      // A server that accepts the connection but never answers would hold the program here for
      // good, unseen.
      std::unique_lock<std::mutex> guard(start->lock);
      started = start->ready.wait_for(guard, std::chrono::seconds(kDisplayStartLimit),
                                      [&] { return start->started; });
      if (!started) start->abandoned = true;
    }
    if (!started) {
      g_backend = "headless";
      g_display.thread.detach();
    } else if (std::strcmp(g_backend.load(), "gtk") == 0) {
      std::atexit(StopDisplay);
    } else {
      g_display.thread.join();
    }
    if (std::strcmp(g_backend.load(), "gtk") != 0) {
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      const char* x = std::getenv("DISPLAY");
      g_unreachable = x && *x ? x : wayland ? wayland : "";
    }
  });
}

const std::string& UnreachableDisplay() {
  StartDisplay();
  return g_unreachable;
}

void PushDesktopClipboard(const std::u16string* text, const std::vector<BYTE>* dib) {
  if (std::strcmp(tx::DisplayBackendName(), "gtk") != 0) return;
  OnDisplayThread([&] {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    g_ownOffers.fetch_add(1);
    // GTK offers one kind at a time: a picture wins over its caption.
    if (GdkPixbuf* pb = dib ? PixbufOfDib(*dib) : nullptr) {
      gtk_clipboard_set_image(clipboard, pb);
      g_object_unref(pb);
    } else if (text) {
      std::string utf8 = tx::ToUtf8(*text);
      gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
    } else {
      g_ownOffers.fetch_sub(1);
    }
  });
}

bool PullDesktopClipboard(std::u16string* text, std::vector<BYTE>* dib) {
  if (std::strcmp(tx::DisplayBackendName(), "gtk") != 0 || !g_foreignClipboard.exchange(false)) return false;
  OnDisplayThread([&] {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (gchar* t = gtk_clipboard_wait_for_text(clipboard)) {
      *text = tx::FromUtf8(t);
      g_free(t);
    }
    if (GdkPixbuf* pb = gtk_clipboard_wait_for_image(clipboard)) {
      *dib = DibOfPixbuf(pb);
      g_object_unref(pb);
    }
  });
  return true;
}

void PixelsChanged() {
  g_generation.fetch_add(1);
}

uint64_t PixelGeneration() {
  return g_generation.load();
}

}  // namespace tx::user

namespace tx {

const char* DisplayBackendName() {
  const char* name = g_backend.load();
  return name ? name : "headless";
}

}  // namespace tx
