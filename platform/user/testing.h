// Hooks for tests (and for display backends that feed input): run the calling thread's messages
// one at a time or until nothing is due, look into a queue, and queue input.
#pragma once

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

}  // namespace tx
