// Stand-ins of the outside programs (mail program, office suite) as small shell scripts in a
// folder put first on PATH; they write what they were given to a log file.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/sandbox.h"

namespace txtest {

inline std::filesystem::path FakeBin() {
  return SandboxDir() / "fakebin";
}

inline void InstallFakeProgram(const std::string& name, const std::string& script) {
  std::filesystem::path path = FakeBin() / name;
  WriteFile(path, "#!/bin/sh\n" + script);
  chmod(path.c_str(), 0755);
}

// Only the fake folder and the system's own tool folders, so that a real mail program or office
// suite on the machine is never started by a test.
inline void UseFakePath() {
  std::filesystem::create_directories(FakeBin());
  std::string path = FakeBin().string() + ":/usr/bin:/bin";
  setenv("PATH", path.c_str(), 1);
  setenv("FAKE_LOG", (SandboxDir() / "fake.log").c_str(), 1);
}

inline std::string FakeLog() {
  return ReadFile(SandboxDir() / "fake.log");
}

}  // namespace txtest
