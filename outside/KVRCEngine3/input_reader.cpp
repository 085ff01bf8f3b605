#include "outside/KVRCEngine3/input_reader.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "outside/KVRCEngine3/remote_keys.h"

namespace rc {

namespace {

struct Source {
  int fd = -1;
  std::vector<char> pending;  // the start of a record that a pipe delivered in pieces
};

bool HasBit(const unsigned char* bits, int bit) {
  return (bits[bit / 8] >> (bit % 8)) & 1;
}

// A remote control, not a keyboard that also has media keys: the volume keys of a laptop must not
// raise the mirror.
bool IsRemoteControl(int fd) {
  unsigned char keys[KEY_MAX / 8 + 1] = {};
  if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0) return false;
  return HasBit(keys, KEY_RECORD) && !HasBit(keys, KEY_A);
}

std::vector<Source> OpenSources() {
  std::vector<Source> sources;
  if (const char* named = std::getenv("TX_REMOTE_INPUT")) {
    std::string list = named;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string path = list.substr(start, end - start);
      start = end + 1;
      if (path.empty()) continue;
      // Non-blocking: a FIFO opens at once and reads what its writer sends until the writer goes.
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) sources.push_back({fd, {}});
    }
    return sources;
  }
  glob_t found{};
  if (glob("/dev/input/event*", 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      int fd = open(found.gl_pathv[i], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;  // most often no permission: the user is not in the input group
      if (IsRemoteControl(fd)) {
        sources.push_back({fd, {}});
      } else {
        close(fd);
      }
    }
  }
  globfree(&found);
  return sources;
}

// Records of types and key values that the kernel never sends: the source is no input device.
bool IsGarbage(const input_event& e) {
  if (e.type > EV_MAX) return true;
  return e.type == EV_KEY && (e.code > KEY_MAX || e.value < 0 || e.value > 2);
}

// Hands on every complete record; false when the source is to be dropped.
bool Consume(Source& source, const char* data, size_t size, const InputReader::KeyHandler& onKey) {
  source.pending.insert(source.pending.end(), data, data + size);
  size_t used = 0;
  while (source.pending.size() - used >= sizeof(input_event)) {
    input_event e;
    std::memcpy(&e, source.pending.data() + used, sizeof e);
    used += sizeof e;
    if (IsGarbage(e)) return false;
    if (e.type != EV_KEY || e.value != 1) continue;
    if (uint32_t code = RemoteKeyCode(e.code)) onKey(code);
  }
  source.pending.erase(source.pending.begin(), source.pending.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

}  // namespace

bool InputReader::Start(KeyHandler onKey) {
  if (m_thread.joinable()) return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  m_stopRead = fds[0];
  m_stopWrite = fds[1];
  try {
    m_thread = std::thread(&InputReader::Run, this, std::move(onKey));
  } catch (...) {
    close(m_stopRead);
    close(m_stopWrite);
    m_stopRead = m_stopWrite = -1;
    return false;
  }
  return true;
}

void InputReader::Stop() {
  if (!m_thread.joinable()) return;
  char one = 1;
  while (write(m_stopWrite, &one, 1) < 0 && errno == EINTR) {
  }
  m_thread.join();
  close(m_stopRead);
  close(m_stopWrite);
  m_stopRead = m_stopWrite = -1;
}

void InputReader::Run(KeyHandler onKey) {
  std::vector<Source> sources = OpenSources();
  std::vector<pollfd> polled;
  for (;;) {
    polled.clear();
    polled.push_back({m_stopRead, POLLIN, 0});
    for (const Source& s : sources) polled.push_back({s.fd, POLLIN, 0});
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (polled[0].revents) break;
    for (size_t i = sources.size(); i-- > 0;) {
      const short revents = polled[i + 1].revents;
      if (!revents) continue;
      bool keep = (revents & (POLLERR | POLLNVAL)) == 0;
      if (keep) {
        char buffer[64 * sizeof(input_event)];
        ssize_t n = read(sources[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          keep = Consume(sources[i], buffer, static_cast<size_t>(n), onKey);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          keep = false;  // the end of a file, a writer gone, a device unplugged
        }
      }
      if (!keep) {
        close(sources[i].fd);
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (Source& s : sources) close(s.fd);
}

}  // namespace rc
