// An X server of a test's own, and screenshots of it to compare with headless renders.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace txtest {

bool Installed(const char* program);

class Xvfb {
 public:
  // Xvfb picks a free display number itself and tells it through a pipe, so tests running at
  // once never share a server. The screen must hold every window a test compares.
  bool Start(int width = 400, int height = 300);
  ~Xvfb();
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What a child needs to open windows on the server through the GTK backend.
Env DesktopEnv(const Xvfb& server);

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB
};

// Reads the 24- or 32-bit ZPixmap dump xwd writes.
bool ReadXwd(const std::string& bytes, Screenshot* out);

// The whole screen of $DISPLAY, through xwd into file.
bool TakeScreenshot(const std::string& file, Screenshot* out);

// Calls at(sx, sy) for each opaque pixel of a render (0xAARRGGBB by At) that differs from the
// screen at (atX, atY); pixels outside the render's shape show whatever lies below and are not
// compared. Opaque pixels beyond the screen's edge cannot be seen and count as differences.
template <class Render, class At>
void ForEachDifference(const Screenshot& shot, const Render& render, int atX, int atY, At at) {
  for (int y = 0; y < render.height; ++y) {
    for (int x = 0; x < render.width; ++x) {
      uint32_t want = render.At(x, y);
      if ((want >> 24) != 0xFF) continue;
      int sx = x + atX, sy = y + atY;
      bool seen = sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height;
      if (!seen || shot.rgb[static_cast<size_t>(sy) * shot.width + sx] != (want & 0xFFFFFF)) at(sx, sy);
    }
  }
}

// How many opaque pixels of a render differ from the screen.
template <class Render>
int Differences(const Screenshot& shot, const Render& render, int atX, int atY) {
  int bad = 0;
  ForEachDifference(shot, render, atX, atY, [&](int, int) { ++bad; });
  return bad;
}

// Where a render and the screen differ, for a failure's message: the bounds on the screen of the
// differing pixels, "none" when there are none.
template <class Render>
std::string DifferingBounds(const Screenshot& shot, const Render& render, int atX, int atY) {
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  ForEachDifference(shot, render, atX, atY, [&](int sx, int sy) {
    left = std::min(left, sx), top = std::min(top, sy), right = std::max(right, sx + 1),
    bottom = std::max(bottom, sy + 1);
  });
  if (left > right) return "none";
  return "(" + std::to_string(left) + "," + std::to_string(top) + ")-(" + std::to_string(right) + "," +
         std::to_string(bottom) + ")";
}

}  // namespace txtest
