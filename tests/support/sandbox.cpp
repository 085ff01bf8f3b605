/*
 * Keeps the sandbox folder of the process and offers file helpers and a way to run the test
 * executable again. SetSandboxDir must come before MakeDir, which builds on the stored path.
 */
#include "tests/support/sandbox.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace txtest {

namespace fs = std::filesystem;

namespace {
// A function-local static is built on first use, so it is ready even for code that runs during
// static initialization.
fs::path& SandboxStorage() {
  static fs::path dir;
  return dir;
}
}  // namespace

void SetSandboxDir(const fs::path& dir) {
  SandboxStorage() = dir;
}

const fs::path& SandboxDir() {
  return SandboxStorage();
}

fs::path ProgramBuildDir() {
  const char* d = std::getenv("TX_PROGRAM_BUILD_DIR");
  // A path cannot be built from a null pointer, so an unset variable gives an empty path.
  return d ? fs::path(d) : fs::path();
}

fs::path SourceDir() {
  const char* d = std::getenv("TX_SOURCE_DIR");
  return d ? fs::path(d) : fs::path();
}

fs::path MakeDir(const std::string& name) {
  fs::path p = SandboxDir() / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteArgumentRecorder(const fs::path& script, const fs::path& log) {
  const std::string quoted = "'" + log.string() + "'";
  // The script copies the old log and the new arguments to a file suffixed with its process id,
  // then renames that.
  WriteFile(script, "#!/bin/sh\n{ cat " + quoted + " 2>/dev/null; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > " +
                        quoted + ".$$ && mv " + quoted + ".$$ " + quoted + "\n");
  fs::permissions(script, fs::perms::owner_all);
}

fs::path SelfPath() {
  return fs::read_symlink("/proc/self/exe");
}

int RunSelf(const std::string& filter, const std::string& extraArgs) {
  std::string cmd = "'" + SelfPath().string() + "' --gtest_filter='" + filter + "' --tx_child " + extraArgs;
  int status = std::system(cmd.c_str());
  // -1000 and -1001 lie outside both exit codes and negated signal numbers.
  if (status == -1) return -1000;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1001;
}

}  // namespace txtest
