// Child processes for the cross-process tests: this test program again, running one disabled
// test, started asynchronously so that the parent can wait for it or kill it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace kerneltest {

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs the test DISABLED_<name> of suite KernelChild in a child process sharing the sandbox.
pid_t StartChild(const std::string& name, const Env& env = {});
// Exit code, or 128 + signal.
int WaitChild(pid_t pid);
void KillChild(pid_t pid);

// Keeps a child alive until it is killed (or a minute passes, if the parent went away).
[[noreturn]] void HoldUntilKilled();

}  // namespace kerneltest
