// The window tests' children run the disabled tests of the suite UserChild.
#pragma once

#include "tests/support/child_process.h"

namespace usertest {

using txtest::Env;
using txtest::KillChild;

inline pid_t StartChild(const std::string& name, const Env& env = {}) {
  return txtest::StartChild("UserChild", name, env);
}
inline int WaitChild(pid_t pid, int ms = 30000) {
  return txtest::WaitChild(pid, ms);
}

}  // namespace usertest
