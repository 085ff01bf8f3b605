// Hooks for tests (and for display backends that feed input): run the calling thread's messages
// one at a time or until nothing is due, look into a queue, and queue input.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"

namespace tx {

// Handles pending sent messages, then retrieves, translates and dispatches one message; false
// when there was none.
bool RunOneMessage();
// Runs messages until none is due (timers that are not yet due do not count) or limit were
// dispatched; answers how many were dispatched. A quit message stops it and stays queued.
int RunUntilIdle(int limit = 100000);
// Runs messages for ms of the kernel clock's (scaled) time, sleeping while none is due.
int RunMessagesFor(DWORD ms);

enum class QueuedKind { kSent, kPosted, kInput, kQuit, kPaint, kTimer };
struct QueuedMessage {
  QueuedKind kind;
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// What the queue of a thread of this process (0: the calling thread) holds, in retrieval order
// within each kind; due timers only.
std::vector<QueuedMessage> InspectQueue(DWORD threadId = 0);

// Queues keyboard or mouse input for the thread of the window.
BOOL PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The composed pixels of a window as the screen shows them: its top-level window's back buffer
// with video frames over it, cut to the window region and weighted by the layered alpha.
// Pixels are premultiplied 0xAARRGGBB, rows top first; outside the region they are 0.
struct RenderedWindow {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
RenderedWindow RenderWindow(HWND hwnd);

// Input at the screen, as a display backend delivers it: the pointer moves to point and the
// message (WM_MOUSEMOVE, WM_[LRM]BUTTONDOWN/UP, WM_MOUSEWHEEL with its delta in the high word of
// data) reaches the window under it or the capture window through WM_NCHITTEST.
BOOL InjectMouse(UINT message, POINT screen, DWORD data = 0);
// A key goes down or up for the focus window of the foreground window's thread.
BOOL InjectKey(int virtualKey, bool down);
// A character typed by a key that has no virtual key of ours (punctuation, symbols), for the
// same focus window: WM_CHAR alone.
BOOL InjectChar(WCHAR ch);

// The display backend: "headless", or "gtk" once a top-level window started it on a display.
const char* DisplayBackendName();

}  // namespace tx
