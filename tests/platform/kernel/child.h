// The kernel tests' children run the disabled tests of the suite KernelChild.
#pragma once

#include "tests/support/child_process.h"

namespace kerneltest {

using txtest::Env;
using txtest::HoldUntilKilled;
using txtest::KillChild;

inline pid_t StartChild(const std::string& name, const Env& env = {}) {
  return txtest::StartChild("KernelChild", name, env);
}
inline pid_t StartProgram(const std::vector<std::string>& args, const Env& env = {}) {
  return txtest::StartProgram(args, env);
}
inline int WaitChild(pid_t pid) {
  return txtest::WaitChild(pid);
}

}  // namespace kerneltest
