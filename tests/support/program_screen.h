// The main program on an X server of a test's own, as the end-to-end tests start it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/xvfb.h"

namespace txtest {

// Starts the server and points this process's DISPLAY at it, so that screenshots are taken of it.
inline bool StartScreen(Xvfb& server, int width, int height) {
  if (!server.Start(width, height)) return false;
  setenv("DISPLAY", server.Display().c_str(), 1);
  return true;
}

// What the program starts with on the server: the desktop's variables, one synthetic camera and
// the build's program folder.
inline Env ProgramEnv(const Xvfb& server) {
  Env env = DesktopEnv(server);
  env.push_back({"TX_SYNTHETIC_CAMERAS", "1"});
  env.push_back({"TX_PROGRAM_DIR", ProgramBuildDir().string()});
  return env;
}

// A copy of the built program named stem-<pid> in the sandbox: the program refuses to run beside
// another process of its name, which a test running at the same time would be.
inline std::filesystem::path CopyProgram(const std::string& stem) {
  const std::filesystem::path program = SandboxDir() / (stem + "-" + std::to_string(getpid()));
  std::filesystem::copy_file(ProgramBuildDir() / "TXVendaloWebcam", program,
                             std::filesystem::copy_options::overwrite_existing);
  return program;
}

}  // namespace txtest
