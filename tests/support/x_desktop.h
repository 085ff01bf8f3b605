// The windows on an X server as its clients see them, and pointer input through the XTEST
// extension, for end-to-end tests that drive a program on Xvfb as a user would.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace txtest {

struct XTopLevel {
  unsigned long id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The mapped children of the root window, bottom first.
std::vector<XTopLevel> MappedTopLevels(const std::string& display);
// The pointer moved to a screen point, as a user's hand moves it there and rests.
bool MovePointerTo(const std::string& display, int x, int y);
// A press and release of the left button (or another) at a screen point.
bool ClickAt(const std::string& display, int x, int y, unsigned int button = 1);
// The left button pressed at from, moved in steps to to, released there.
bool DragFromTo(const std::string& display, int fromX, int fromY, int toX, int toY);
// The pointer moved to a screen point, then a key (an X keysym name such as "Return", or keys
// joined by "+" as "Alt_L+F4", held in order) pressed and released there.
bool PressKeyAt(const std::string& display, int x, int y, const char* szKey);
// Answers a message box with Return, its default button, until `find` finds it no more, and tells
// whether it went. Return is given again only long after one went unanswered: one that came once
// the box had closed would be the key of the window under it.
bool AnswerWithReturn(const std::string& display, const std::function<XTopLevel()>& find);
// One key (a keysym name) pressed or let go where the keyboard's focus is, as a hand that holds a
// key while the screen changes.
bool KeyEvent(const std::string& display, const char* szKey, bool down);

// A window manager (openbox) on the server, for what only a desktop does to windows: titles on a
// taskbar, minimising and restoring. Without one, top-level windows are children of the root.
class WindowManager {
 public:
  // Starts it and waits until it manages the screen. With its close key, Alt+F4 is the desktop's
  // (openbox's own configuration binds it so): it closes the active window itself.
  bool Start(const std::string& display, bool bCloseKey = false);
  ~WindowManager();

 private:
  pid_t m_pid = -1;
};

// An XEmbed tray manager, as a panel's notification area is: it owns the screen's tray selection
// and docks the icons that ask, side by side in a strip at the screen's bottom right.
class XEmbedTray {
 public:
  bool Start(const std::string& display);
  ~XEmbedTray();
  // The icons docked so far, where they lie on the screen.
  std::vector<XTopLevel> Icons();

 private:
  void Run(const std::string& display);

  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_started{0};  // 1 running, -1 failed
  std::mutex m_lock;
  std::vector<XTopLevel> m_icons;
};

// The windows the window manager lists (its clients, not their frames), oldest first.
std::vector<unsigned long> ClientWindows(const std::string& display);
// The same clients as the window manager stacks them, bottom first.
std::vector<unsigned long> StackedClients(const std::string& display);
// A client's title (_NET_WM_NAME, else WM_NAME) and its WM_CLASS as "name,class".
std::string WindowTitle(const std::string& display, unsigned long window);
std::string WindowClass(const std::string& display, unsigned long window);
// Each title property alone, empty when the window has none: _NET_WM_NAME and WM_NAME (Latin-1).
std::string NetWmName(const std::string& display, unsigned long window);
std::string WmName(const std::string& display, unsigned long window);
// The kinds a client says it is (_NET_WM_WINDOW_TYPE), as atom names, first choice first.
std::vector<std::string> WindowTypes(const std::string& display, unsigned long window);
// The window a client is transient for (WM_TRANSIENT_FOR), which the desktop keeps it above; 0
// for none.
unsigned long TransientFor(const std::string& display, unsigned long window);
// Where a client lies on the screen, when it is shown there (false: unmapped or gone).
bool ShownClient(const std::string& display, unsigned long window, XTopLevel* pPlace);
// The client is minimised as the desktop sees it: WM_STATE Iconic and _NET_WM_STATE_HIDDEN.
bool IsIconified(const std::string& display, unsigned long window);
// The client has an entry on the taskbar (no _NET_WM_STATE_SKIP_TASKBAR).
bool OnTaskbar(const std::string& display, unsigned long window);
// What a taskbar sends: a click on a client's entry (_NET_ACTIVE_WINDOW), and its minimise
// (WM_CHANGE_STATE to Iconic).
bool ActivateFromTaskbar(const std::string& display, unsigned long window);
bool IconifyFromTaskbar(const std::string& display, unsigned long window);

}  // namespace txtest
