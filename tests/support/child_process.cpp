/*
 * Starts child processes, waits for them and kills them. StartChild and StartProgramLogged only
 * build an argument list; StartProgram does the spawning and returns the pid that WaitChild and
 * KillChild take. KillChild does not collect the child, so a later WaitChild can still read how it
 * ended.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/sandbox.h"

extern char** environ;

namespace txtest {

pid_t StartChild(const std::string& suite, const std::string& name, const Env& env) {
  // gtest skips DISABLED_ tests even when the filter names them, so the second flag is needed too.
  return StartProgram({SelfPath().string(), "--gtest_filter=" + suite + ".DISABLED_" + name,
                       "--gtest_also_run_disabled_tests", "--tx_child"},
                      env);
}

pid_t StartProgramLogged(const std::vector<std::string>& args, const std::string& output, const Env& env) {
  auto quoted = [](const std::string& s) {
    std::string q = "'";
    // A quote inside the text closes the string, adds an escaped quote and reopens it: it's
    // becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  // With exec the program replaces the shell, so the returned pid is the program's own.
  std::string line = "exec";
  for (const std::string& a : args) line += " " + quoted(a);
  line += " >" + quoted(output) + " 2>&1";
  return StartProgram({"/bin/sh", "-c", line}, env);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look catches a condition met during the final sleep.
  return condition();
}

pid_t StartProgram(const std::vector<std::string>& args, const Env& env) {
  std::vector<std::string> argStore = args;
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& kv : env)
      replaced |= std::strncmp(*e, (kv.first + "=").c_str(), kv.first.size() + 1) == 0;
    if (!replaced) vars.push_back(*e);
  }
  for (const auto& [key, value] : env) vars.push_back(key + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once vars is complete, as growth would move the strings.
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argStore[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

int WaitChild(pid_t pid, int ms) {
  int status = 0;
  if (ms < 0) {
    if (waitpid(pid, &status, 0) != pid) return -1;
  } else {
    // With ms 25 it polls at 0, 10, 20 and 30, then gives up; with 0 it polls once.
    for (int waited = 0;; waited += 10) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) break;
      if (r < 0 || waited >= ms) return -1;
      usleep(10000);
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

void KillChild(pid_t pid) {
  // Only a child not yet waited for: the number of one already waited for may belong to another
  // process by now (numbers come round quickly on a busy machine), and 0 or -1 would name many.
  siginfo_t info{};
  // WNOWAIT leaves the exit status for WaitChild to collect.
  if (pid <= 0 || waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
  kill(pid, SIGKILL);
}

void HoldUntilKilled() {
  for (int i = 0; i < 600; ++i) usleep(100000);
  std::_Exit(99);
}

}  // namespace txtest
