// Inside the user area: the back buffers of top-level windows, window shapes, layered pictures
// and video frames, and how much of a window shows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"
#include "platform/user/state.h"

namespace tx::user {

// What of a window shows, in its top-level window's coordinates: its client area (or whole
// window), clipped by its parents, by siblings above it with WS_CLIPSIBLINGS, by its children with
// WS_CLIPCHILDREN and by its own shape; empty while it or a parent is locked or hidden.
std::vector<RECT> VisibleRectsLocked(Table& t, const Window& w, bool client);
// The top-level window of a window (itself when top-level).
const Window* RootLocked(Table& t, const Window& w);
// Forgets what the painting files keep of a destroyed window.
void ForgetSurface(uint32_t handle);
// Whether the locked window (LockWindowUpdate) is w or one of its parents.
bool LockedLocked(Table& t, const Window& w);

}  // namespace tx::user

namespace tx::user {

// Whether a point in window coordinates lies inside the window's shape (true without one).
bool InShape(uint32_t handle, POINT point);

}  // namespace tx::user

namespace tx::user {

// DefWindowProc's caption drag: the press, then each move (end: the release).
void BeginCaptionDrag(HWND hwnd, POINT screen);
void ContinueCaptionDrag(HWND hwnd, POINT screen, bool end);

}  // namespace tx::user

#include "platform/user/testing.h"

namespace tx::user {

// What a render of a top-level window holds of the video frames in it, so that the frames that
// follow can go into the render by themselves.
struct ShownFrame {
  uint32_t handle;
  uint64_t serial;  // the present it shows
  RECT client;      // the window's client area in the render
  RECT area;        // the frame's area in the client
  std::vector<RECT> visible;
  std::vector<RECT> shown;  // what of visible the window's shape leaves
};
struct FrameMarks {
  bool patchable = false;  // not layered, the whole top-level window
  uint32_t root = 0;
  bool shaped = false;
  std::vector<RECT> shape;  // as the render cut it
  uint64_t damageSeen = 0;  // the drawing on the back buffer the render holds
  std::vector<ShownFrame> frames;
};
// Counts the frames presented into an area that showed one already (those leave the pixel
// generation as it was).
uint64_t FrameGeneration();
// RenderWindow into a buffer kept by the caller, noting the frames it holds.
void RenderInto(HWND hwnd, RenderedWindow& out, FrameMarks& marks);
// Puts what was drawn on the back buffer and the frames presented since the render into it and
// answers the rectangles that changed; false when the render must be made again whole (the
// buffer was remade or is being drawn on, the frames moved, came, went or are covered
// differently, the shape changed, or the window is layered).
bool PatchFrames(HWND hwnd, RenderedWindow& out, FrameMarks& marks, std::vector<RECT>* changed);

}  // namespace tx::user
