// Child processes for the cross-process tests: this test program again, running one disabled
// test of the suite UserChild, started asynchronously so that the parent can talk to it or kill it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace usertest {

using Env = std::vector<std::pair<std::string, std::string>>;

pid_t StartChild(const std::string& name, const Env& env = {});
// Exit code, or 128 + signal; -1 when the child did not end within ms.
int WaitChild(pid_t pid, int ms = 30000);
void KillChild(pid_t pid);

}  // namespace usertest
