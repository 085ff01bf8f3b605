// What standard error and the debug trace receive while a piece of a test runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/base/debug.h"
#include "platform/base/wstr.h"

namespace txtest {

struct Heard {
  std::string stderrText;
  std::string trace;
};

template <typename F>
Heard Listen(F f) {
  Heard heard;
  tx::DebugSink old = tx::SetDebugSink([&](std::u16string_view text) { heard.trace += tx::ToUtf8(text); });
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE* capture = std::tmpfile();
  dup2(fileno(capture), STDERR_FILENO);
  f();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(capture);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) heard.stderrText.append(buffer, n);
  std::fclose(capture);
  tx::SetDebugSink(std::move(old));
  return heard;
}

}  // namespace txtest
