// The per-user window directory: how processes of one session find each other's windows and
// carry messages between them. Not part of the area's public headers.
//
// The directory is the folder $XDG_RUNTIME_DIR/tx-user-<uid> (/dev/shm or /tmp when that is
// unset), so a test sandbox, which has a runtime folder of its own, sees only its own windows.
// Each process with windows keeps three files there, named by its id and a random tag: ".lock",
// locked for as long as the process lives (the kernel drops the lock when it dies, and whoever
// finds a lock free removes the three files; a process that ends removes its own, and a process's
// first window sweeps those of ended ones); ".win", its windows, rewritten whole on each change;
// ".sock", the Unix socket on which it takes messages for its windows. "handles" holds the
// session's handle counter, "messages" the registered message names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace tx::user {

struct ForeignWindow {
  uint32_t handle = 0;
  DWORD processId = 0;
  DWORD threadId = 0;
  uint32_t parent = 0;
  std::u16string className;
  std::u16string title;
  std::string socketPath;
};

// The directory folder, created on first use; empty when it cannot be made safe.
const std::string& UserDir();
// Starts this process's socket server and lock (once) and rewrites its window list.
void PublishWindows();
// Windows of other live processes.
std::vector<ForeignWindow> ForeignWindows();
std::optional<ForeignWindow> FindForeign(uint32_t handle);

// Sends or posts to a window of another process; false with the last error set on failure.
bool RemoteSend(const ForeignWindow& window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT ms,
                LRESULT* result);
// notify: queued as a sent message whose answer nobody awaits (SendNotifyMessage).
bool RemotePost(const ForeignWindow& window, UINT message, WPARAM wParam, LPARAM lParam, bool notify = false);

// Messages a window of this process refuses from other processes.
void SetRefusedFromOtherProcesses(uint32_t handle, UINT message, bool refused);
void ForgetRefusedMessages(uint32_t handle);

// The session-wide number of a registered message name, 0 when the directory is unusable.
UINT SessionMessageNumber(std::u16string_view name);
// Reserves count fresh session-wide handle numbers; false when the directory is unusable.
bool SessionHandleBlock(uint32_t count, uint32_t* first);

}  // namespace tx::user
