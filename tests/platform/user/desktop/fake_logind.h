// logind and the session's screen saver as a test plays them: a dbus-daemon of the test's own,
// named services that answer Inhibit with a pipe whose far end the test watches, and the signals
// logind sends, emitted on demand.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace txtest {

class FakeLogind {
 public:
  // Starts the bus in folder and serves org.freedesktop.login1 and org.freedesktop.ScreenSaver on
  // it; the process's system and session bus addresses then lead there.
  bool Start(const std::string& folder);
  void Stop();

  void EmitPrepareForSleep(bool starting);
  void EmitPrepareForShutdown(bool starting);
  void EmitLock(bool lock);
  void EmitActive(bool active);
  // "what:mode" of each logind inhibitor still held, in the order taken; "screensaver" for each
  // screen saver inhibition not yet lifted.
  std::vector<std::string> Held();

  // A StatusNotifierWatcher of the test's: the items registered with it (sender and path), and
  // calls on them as a panel makes them.
  bool StartWatcher();
  void StopWatcher();
  std::vector<std::pair<std::string, std::string>> Items();
  // x, y: where the panel says its icon was clicked.
  bool CallItem(const std::pair<std::string, std::string>& item, const char* method, int x = 10, int y = 10);

 private:
  int m_busPid = -1;
};

}  // namespace txtest
