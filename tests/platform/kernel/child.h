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
inline int WaitChild(pid_t pid) {
  return txtest::WaitChild(pid);
}

}  // namespace kerneltest
