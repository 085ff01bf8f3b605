#include "platform/base/debug.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/wstr.h"

namespace {

struct DebugState {
  std::mutex lock;
  tx::DebugSink sink;
};

DebugState& State() {
  static DebugState* s = new DebugState;
  return *s;
}

void Emit(const std::string& utf8, std::u16string_view wide) {
  DebugState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // As with no debugger attached, nothing reaches the terminal unasked: a developer who wants the
  // lines there names /dev/stderr.
  if (!utf8.empty()) {
    if (const char* path = std::getenv("TX_DEBUG_OUTPUT_FILE"); path && *path) {
      if (FILE* f = std::fopen(path, "ab")) {
        std::fwrite(utf8.data(), 1, utf8.size(), f);
        std::fclose(f);
      }
    }
  }
  if (s.sink) s.sink(wide);
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  std::string utf8(text);
  Emit(utf8, tx::FromUtf8(utf8));
}

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::u16string_view wide(text);
  Emit(tx::ToUtf8(wide), wide);
}

namespace tx {

int OpenChildOutput() {
  if (const char* path = std::getenv("TX_DEBUG_OUTPUT_FILE"); path && *path) {
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) return fd;
  }
  return open("/dev/null", O_WRONLY | O_CLOEXEC);
}

DebugSink SetDebugSink(DebugSink sink) {
  DebugState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  DebugSink old = std::move(s.sink);
  s.sink = std::move(sink);
  return old;
}

}  // namespace tx
