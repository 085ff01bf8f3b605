// Input-event records as a device sends them, written to the sources the remote-control engine
// reads in tests, and a window that keeps the key codes it is posted.
#pragma once

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Interfaces/IKVRCEngine3.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/child_process.h"

namespace txtest {

inline input_event KeyRecord(uint16_t code, int32_t value, uint16_t type = EV_KEY) {
  input_event e{};
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

inline std::string Bytes(const std::vector<input_event>& events) {
  return std::string(reinterpret_cast<const char*>(events.data()), events.size() * sizeof(input_event));
}

// A FIFO that the engine reads; its writer opens once the engine has opened it for reading.
class InputFifo {
 public:
  explicit InputFifo(const std::filesystem::path& path) : m_path(path) { mkfifo(path.c_str(), 0600); }
  ~InputFifo() { Close(); }
  const std::filesystem::path& Path() const { return m_path; }
  bool Connect() {
    return WaitFor([this] { return (m_fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                   std::chrono::seconds(30));
  }
  bool Write(const std::string& bytes) {
    return m_fd >= 0 && write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  std::filesystem::path m_path;
  int m_fd = -1;
};

// A top-level window that records the remote keys posted to it, in order.
inline std::vector<WPARAM>& HeardKeys() {
  static std::vector<WPARAM> keys;
  return keys;
}

inline HWND MakeKeyWindow() {
  static const bool registered = [] {
    WNDCLASSW wc = {};
    wc.lpszClassName = u"RemoteKeyTarget";
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == WM_MIRROR_REMOTE_KEY) {
        HeardKeys().push_back(wParam);
        return 0;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    return RegisterClassW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, u"RemoteKeyTarget", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace txtest
