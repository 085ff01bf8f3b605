// Watches an X display for top-level windows being mapped, behind a header without Xlib's macros,
// which the layer's names collide with.
#pragma once

#include <memory>
#include <string>

class MapWatch {
 public:
  explicit MapWatch(const std::string& display);
  ~MapWatch();
  bool Connected() const;
  // Forgets what was mapped so far: a wait after it sees only windows mapped later.
  void Arm();
  // Waits until a top-level window at least minWidth wide is mapped; false after timeoutMs.
  bool WaitForMap(int minWidth, int timeoutMs);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};
