// Debugger output reaches only those who asked for it: a capture, or the named file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/debug.h"
#include "tests/support/heard_output.h"
#include "tests/support/sandbox.h"

namespace {

TEST(DebugOutput, GoesToTheNamedFileAndTheCaptureButNeverToTheTerminal) {
  const std::string file = (txtest::SandboxDir() / "debug-output.log").string();
  for (const char* szFile : {static_cast<const char*>(nullptr), file.c_str()}) {
    SCOPED_TRACE(szFile ? szFile : "(no file)");
    if (szFile)
      setenv("TX_DEBUG_OUTPUT_FILE", szFile, 1);
    else
      unsetenv("TX_DEBUG_OUTPUT_FILE");
    const txtest::Heard heard = txtest::Listen([] {
      OutputDebugStringA("narrow line\n");
      OutputDebugStringW(u"wide line \u00e9\n");
    });
    EXPECT_EQ(heard.stderrText, "");
    EXPECT_EQ(heard.stdoutText, "");
    EXPECT_EQ(heard.trace, "narrow line\nwide line \u00e9\n");
  }
  unsetenv("TX_DEBUG_OUTPUT_FILE");
  EXPECT_EQ(txtest::ReadFile(file), "narrow line\nwide line \u00e9\n");
}

}  // namespace
