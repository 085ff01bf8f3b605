// Per-window state of the layer's controls. A control's extra bytes hold only pointer-sized
// values, so the state lives beside the window, found by handle, and goes at WM_NCDESTROY.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/base/types.h"

namespace tx::user {

template <class State>
class ControlStates {
 public:
  // The window's state, made on first use; handed out shared so that a handler that destroys
  // the window keeps it alive until it returns.
  std::shared_ptr<State> Of(HWND hwnd) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::shared_ptr<State>& s = m_states[hwnd];
    if (!s) s = std::make_shared<State>();
    return s;
  }
  std::shared_ptr<State> Find(HWND hwnd) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_states.find(hwnd);
    return it == m_states.end() ? nullptr : it->second;
  }
  void Forget(HWND hwnd) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_states.erase(hwnd);
  }

 private:
  std::mutex m_lock;
  std::map<HWND, std::shared_ptr<State>> m_states;
};

}  // namespace tx::user
