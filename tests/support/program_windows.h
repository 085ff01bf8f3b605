// The programs an end-to-end test starts, ended with the test, and the waits for their windows on
// the test's X server.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/x_desktop.h"

namespace txtest {

// Starts the program and keeps its id among those the test ends.
inline pid_t StartKept(std::vector<pid_t>& started, const std::vector<std::string>& args, const Env& env) {
  const pid_t pid = StartProgram(args, env);
  started.push_back(pid);
  return pid;
}

// Kills those that have not ended by themselves.
inline void EndStarted(const std::vector<pid_t>& started) {
  for (pid_t pid : started) {
    if (WaitChild(pid, 0) == -1) KillChild(pid);
  }
}

// The window that find reports once it has come to rest: five sightings in a row, 50 ms apart, at
// one place (a slow program may still be moving it). Between scans that find none it waits idle.
inline bool WaitForResting(const std::function<bool(XTopLevel*)>& find, XTopLevel* pWindow,
                           std::chrono::milliseconds limit,
                           std::chrono::milliseconds idle = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  XTopLevel last;
  int nSame = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    XTopLevel place;
    if (find(&place)) {
      nSame = place.id == last.id && place.x == last.x && place.y == last.y ? nSame + 1 : 0;
      last = place;
      if (nSame >= 5) {
        *pWindow = last;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
      nSame = 0;
      std::this_thread::sleep_for(idle);
    }
  }
  return false;
}

// The client of that size the window manager shows, of a class that begins so when one is given.
inline bool FindShownClient(const std::string& display, int nWidth, int nHeight, XTopLevel* pPlace,
                            const std::string& strClassPrefix = {}) {
  for (unsigned long id : ClientWindows(display)) {
    if (!strClassPrefix.empty() && WindowClass(display, id).rfind(strClassPrefix, 0) != 0) continue;
    XTopLevel place;
    if (ShownClient(display, id, &place) && place.width == nWidth && place.height == nHeight) {
      *pPlace = place;
      return true;
    }
  }
  return false;
}

// A drop-down list chosen as a user chooses: a click on its field, a click on the item once the
// list's items are on the screen (a window that was not there before, over the item's point), and
// the items gone again. A click that comes before the list shows lands on what lies below.
inline bool ChooseListItem(const std::string& display, int nFieldX, int nFieldY, int nItemX, int nItemY) {
  std::vector<unsigned long> before;
  for (const XTopLevel& w : MappedTopLevels(display)) before.push_back(w.id);
  auto listShown = [&] {
    for (const XTopLevel& w : MappedTopLevels(display)) {
      if (std::find(before.begin(), before.end(), w.id) != before.end()) continue;
      if (nItemX >= w.x && nItemX < w.x + w.width && nItemY >= w.y && nItemY < w.y + w.height) return w.id;
    }
    return 0UL;
  };
  ClickAt(display, nFieldX, nFieldY);
  unsigned long list = 0;
  if (!WaitFor([&] { return (list = listShown()) != 0; }, std::chrono::seconds(60))) return false;
  ClickAt(display, nItemX, nItemY);
  return WaitFor(
      [&] {
        const std::vector<XTopLevel> shown = MappedTopLevels(display);
        return std::none_of(shown.begin(), shown.end(), [&](const XTopLevel& w) { return w.id == list; });
      },
      std::chrono::seconds(60));
}

}  // namespace txtest
