// Waiting on this thread's messages: what a window hears arrives while they run.
#pragma once

#include <functional>

#include "platform/kernel/clock.h"
#include "platform/user/testing.h"

namespace txtest {

// Runs this thread's messages until the condition holds, at most dwLimit ms.
inline bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD dwLimit) {
  const DWORD dwStart = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - dwStart > dwLimit) return false;
    tx::RunMessagesFor(20);
  }
  return true;
}

}  // namespace txtest
