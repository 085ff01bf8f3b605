// Inside the user area: the display backend that presents top-level windows.
//
// Headless by default; the GTK 3 backend when a display is there and TX_DISPLAY_BACKEND is not
// "headless". It runs on a display thread of its own and follows the windows' state: it polls
// geometry and visibility, and repaints a window when its pixel generation moved on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace tx::user {

// Chooses and starts the backend once; called when the first top-level window is made.
void StartDisplay();
// Ends the backend's thread, once; also run at exit.
void StopDisplay();
// The desktop the process was started for (DISPLAY, else WAYLAND_DISPLAY, when the backend is not
// told to be headless) that could not be opened, or did not answer in time; empty when it was, or
// when none was asked for. Starts the backend.
const std::string& UnreachableDisplay();
// Marks the pixels of a top-level window changed (any thread).
void PixelsChanged();
uint64_t PixelGeneration();
// Asks the desktop (logind's idle inhibitor, and the screen saver's for the display) to keep the
// display or the machine awake, and, while a window finishes a file, to delay sleep and shutdown
// for it; or lets them go again. Without a desktop it does nothing.
void HoldAwake(bool display, bool system, bool finishing);
// The desktop's clipboard under GTK: offers text or a CF_DIB picture (either may be null), and
// reads what another program copied since (false: nothing new, or no desktop).
void PushDesktopClipboard(const std::u16string* text, const std::vector<BYTE>* dib);
bool PullDesktopClipboard(std::u16string* text, std::vector<BYTE>* dib);
// Subscribes to logind's signals, once, on a thread of its own; from then on HoldAwake asks it.
void WatchSession();
// A window manager is there to keep minimised windows on its taskbar and give them back; without
// one, a minimised window is hidden (display thread).
bool DesktopMinimises();
// The tray's hosts: an XEmbed tray manager on the display (GTK backend), and the session bus's
// StatusNotifierWatcher once the session is watched. An icon may only be added while one is there;
// headless runs that watch no session always have one.
bool HasXEmbedTray();
// Asks the X server (display thread); false off X11.
bool XEmbedTrayOwned();
// A lost connection to the X server: a word on the program's error output, then onLost, which
// asks the program to end; the program is ended after a while if it has not (display thread, once
// the toolkit is up).
void WatchDisplayConnection(void (*onLost)());
// Calls onMapped on the display thread whenever a window of any program (not a menu or a tip) is
// mapped on the screen (X11 only; display thread).
void WatchMappedWindows(void (*onMapped)());
bool StatusNotifierActive();
bool StatusNotifierHostPresent();
// Publishes the layer's tray icons as StatusNotifierItems (any thread).
void SyncStatusNotifier();
// Holds what the execution states of the threads and the screen saver switch ask for.
void UpdateAwake();

}  // namespace tx::user
