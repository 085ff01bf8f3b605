// What standard output, standard error and the debug trace receive while a piece of a test runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/base/debug.h"
#include "platform/base/wstr.h"

namespace txtest {

struct Heard {
  std::string stderrText;
  std::string stdoutText;
  std::string trace;
};

// Sends one standard stream to a temporary file until Text takes what it received.
class StreamCapture {
 public:
  StreamCapture(FILE* stream, int fd) : m_stream(stream), m_fd(fd), m_saved(dup(fd)), m_file(std::tmpfile()) {
    std::fflush(m_stream);
    dup2(fileno(m_file), m_fd);
  }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  std::string Text() {
    std::fflush(m_stream);
    dup2(m_saved, m_fd);
    close(m_saved);
    std::rewind(m_file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) text.append(buffer, n);
    std::fclose(m_file);
    return text;
  }

 private:
  FILE* m_stream;
  int m_fd;
  int m_saved;
  FILE* m_file;
};

template <typename F>
Heard Listen(F f) {
  Heard heard;
  tx::DebugSink old = tx::SetDebugSink([&](std::u16string_view text) { heard.trace += tx::ToUtf8(text); });
  StreamCapture err(stderr, STDERR_FILENO);
  StreamCapture out(stdout, STDOUT_FILENO);
  f();
  heard.stdoutText = out.Text();
  heard.stderrText = err.Text();
  tx::SetDebugSink(std::move(old));
  return heard;
}

}  // namespace txtest
