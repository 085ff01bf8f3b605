// One thread that reads key presses from Linux input-event sources until it is stopped.
//
// Sources: the paths in $TX_REMOTE_INPUT (separated by ':'; files or FIFOs of input_event
// records, for tests), else every /dev/input/event* device that can report the record key and is
// no keyboard. A source that ends, fails or sends a record no input device sends is dropped; with
// no source left the thread only waits to be stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace rc {

class InputReader {
 public:
  using KeyHandler = std::function<void(uint32_t code)>;

  InputReader() = default;
  ~InputReader() { Stop(); }
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // Opens the sources and starts the thread, which calls onKey with each key-down's remote code
  // (auto-repeat and releases are not key presses). False when the thread cannot be made.
  bool Start(KeyHandler onKey);
  void Stop();

 private:
  void Run(KeyHandler onKey);

  int m_stopRead = -1;
  int m_stopWrite = -1;
  std::thread m_thread;
};

}  // namespace rc
