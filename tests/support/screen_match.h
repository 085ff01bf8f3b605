// Shows that the screen of a test's X server holds what the headless render of its windows shows:
// the windows are rendered and the screen shot until each window's render matches the screen at
// the window's place.
#pragma once

#include <string>
#include <vector>

#include "platform/user/testing.h"
#include "platform/user/user.h"
#include "tests/support/sandbox.h"
#include "tests/support/xvfb.h"

namespace txtest {

struct ScreenMatch {
  std::vector<int> bad;  // each window's differing pixels in the last round, -1 before any
  std::vector<tx::RenderedWindow> renders;  // of the last round
  Screenshot shot;                          // of the last round
  bool shotFailed = false;                  // a screenshot could not be taken; the rounds stopped

  bool Matches() const {
    for (int n : bad)
      if (n != 0) return false;
    return !bad.empty();
  }
};

// The display thread presents within a few frames; a loaded machine may take longer: at most 100
// rounds, 50 ms of this thread's messages before each.
inline ScreenMatch MatchScreen(const std::vector<HWND>& windows,
                               const std::string& file = (SandboxDir() / "screen.xwd").string()) {
  ScreenMatch match;
  match.bad.assign(windows.size(), -1);
  match.renders.resize(windows.size());
  for (int attempt = 0; attempt < 100 && !match.Matches(); ++attempt) {
    tx::RunMessagesFor(50);
    std::vector<RECT> frames(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
      GetWindowRect(windows[i], &frames[i]);
      match.renders[i] = tx::RenderWindow(windows[i]);
    }
    if (!TakeScreenshot(file, &match.shot)) {
      match.shotFailed = true;
      break;
    }
    for (size_t i = 0; i < windows.size(); ++i)
      match.bad[i] = Differences(match.shot, match.renders[i], frames[i].left, frames[i].top);
  }
  return match;
}

}  // namespace txtest
