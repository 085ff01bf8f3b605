// The windows on an X server as its clients see them, and pointer input through the XTEST
// extension, for end-to-end tests that drive a program on Xvfb as a user would.
#pragma once

#include <string>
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
// A press and release of the left button at a screen point.
bool ClickAt(const std::string& display, int x, int y);
// The left button pressed at from, moved in steps to to, released there.
bool DragFromTo(const std::string& display, int fromX, int fromY, int toX, int toY);
// The pointer moved to a screen point, then a key (an X keysym name such as "Return") pressed and
// released there.
bool PressKeyAt(const std::string& display, int x, int y, const char* szKey);

}  // namespace txtest
