// For tests that run a modal dialog on their own thread: an action that runs once the dialog is
// up (from a timer of the dialog's loop), to look at it and end it.
#pragma once

#include <functional>
#include <utility>

#include "platform/user/user.h"

namespace txtest {

inline std::function<void()>& PendingWhenShown() {
  static std::function<void()> s_action;
  return s_action;
}

inline void WhenShown(std::function<void()> action, UINT ms = 10) {
  PendingWhenShown() = std::move(action);
  SetTimer(nullptr, 0, ms, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    auto action = std::move(PendingWhenShown());
    if (action) action();
  });
}

}  // namespace txtest
