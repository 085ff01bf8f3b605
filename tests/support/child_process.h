// Child processes for cross-process tests: this test program again, running one disabled test,
// started asynchronously in the same sandbox so that the parent can talk to it, wait for it or
// kill it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace txtest {

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs the test <suite>.DISABLED_<name> with these variables set (or replaced).
pid_t StartChild(const std::string& suite, const std::string& name, const Env& env = {});
// Runs args[0] with exactly these arguments (args[0] included) and variables.
pid_t StartProgram(const std::vector<std::string>& args, const Env& env = {});
// args[0] run through the shell with its output and errors in that file.
pid_t StartProgramLogged(const std::vector<std::string>& args, const std::string& output, const Env& env = {});
// Polls every 50 ms until the condition holds or the limit has passed; answers the condition.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);
// Exit code, or 128 + signal; -1 when the child did not end within ms (ms < 0: no limit).
int WaitChild(pid_t pid, int ms = -1);
// SIGKILL to a child not yet waited for; any other number is left alone.
void KillChild(pid_t pid);
// Keeps a child alive until it is killed, or a minute passes if the parent went away.
[[noreturn]] void HoldUntilKilled();

}  // namespace txtest
