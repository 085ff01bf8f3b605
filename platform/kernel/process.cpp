#include "platform/kernel/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/base/debug.h"
#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/module.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/waitable.h"

extern char** environ;

namespace tx {

namespace {

// The environment variable that carries a child's raw command line.
constexpr const char* kCommandLineVar = "TX_COMMAND_LINE";

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> OwnArguments() {
  std::string raw = ReadWhole("/proc/self/cmdline");
  std::vector<std::string> args;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::u16string Quote(const std::u16string& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string::npos) return arg;
  std::u16string out = u"\"";
  size_t slashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    if (c == u'"') {
      out.append(slashes * 2 + 1, u'\\');
    } else {
      out.append(slashes, u'\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, u'\\');
  out += u'"';
  return out;
}

std::u16string ComputeCommandLine() {
  std::vector<std::string> args = OwnArguments();
  std::vector<std::u16string> wide;
  for (const std::string& a : args) wide.push_back(FromNativePath(a));
  // The starter's text counts only when it still describes these arguments, so that a program
  // started some other way below us does not inherit its parent's line.
  if (const char* given = std::getenv(kCommandLineVar)) {
    std::u16string line = FromNativePath(given);
    std::vector<std::u16string> split = SplitCommandLine(line);
    if (!split.empty() && !wide.empty() &&
        std::equal(split.begin() + 1, split.end(), wide.begin() + 1, wide.end())) {
      return line;
    }
  }
  std::u16string line;
  for (size_t i = 0; i < wide.size(); ++i) {
    if (i) line += u' ';
    line += Quote(wide[i]);
  }
  return line;
}

class ProcessObject final : public Waitable {
 public:
  explicit ProcessObject(pid_t pid) : m_pid(pid) {}
  TakeResult TryTake(WaitWord& word) override {
    if (m_done.load(std::memory_order_acquire)) return TakeResult::kTaken;
    word.address = &m_done;
    word.value = 0;
    return TakeResult::kBusy;
  }
  void Finished(DWORD code) {
    m_exitCode.store(code);
    m_done.store(1, std::memory_order_release);
    WakeWord(&m_done);
  }
  DWORD ExitCode() const { return m_done.load(std::memory_order_acquire) ? m_exitCode.load() : STILL_ACTIVE; }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid;
  std::atomic<uint32_t> m_done{0};
  std::atomic<DWORD> m_exitCode{STILL_ACTIVE};
};

// A process of someone else's, watched through its pidfd by a thread of its own that the last
// handle's close ends.
class ForeignProcessObject final : public Waitable {
 public:
  ForeignProcessObject(int pidfd, int stopfd)
      : m_pidfd(pidfd), m_stopfd(stopfd), m_watcher([this] { Watch(); }) {}
  ~ForeignProcessObject() override {
    const uint64_t one = 1;
    while (write(m_stopfd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_watcher.join();
    close(m_pidfd);
    close(m_stopfd);
  }
  TakeResult TryTake(WaitWord& word) override {
    if (m_done.load(std::memory_order_acquire)) return TakeResult::kTaken;
    word.address = &m_done;
    word.value = 0;
    return TakeResult::kBusy;
  }

 private:
  void Watch() {
    pollfd fds[2] = {{m_pidfd, POLLIN, 0}, {m_stopfd, POLLIN, 0}};
    for (;;) {
      const int n = poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (fds[1].revents & POLLIN)) return;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) break;
    }
    m_done.store(1, std::memory_order_release);
    WakeWord(&m_done);
  }

  int m_pidfd;
  int m_stopfd;
  std::atomic<uint32_t> m_done{0};
  std::thread m_watcher;
};

bool IsExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool EndsWithExe(const std::string& s) {
  return s.size() > 4 && _stricmp(s.c_str() + s.size() - 4, ".exe") == 0;
}

// The executable for a Windows program name: ".exe" dropped when only the native name exists.
std::string ResolveProgram(const std::string& name) {
  auto variants = [](const std::string& candidate) {
    std::vector<std::string> v{candidate};
    if (EndsWithExe(candidate)) v.push_back(candidate.substr(0, candidate.size() - 4));
    return v;
  };
  if (name.find('/') != std::string::npos) {
    for (const std::string& c : variants(name)) {
      if (IsExecutable(c)) return c;
    }
    return {};
  }
  std::vector<std::string> folders{ToNativePath(ProgramFolder())};
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
      if (!dir.empty()) folders.push_back(dir);
    }
  }
  for (const std::string& dir : folders) {
    for (const std::string& c : variants(name)) {
      std::string full = dir + (dir.back() == '/' ? "" : "/") + c;
      if (IsExecutable(full)) return full;
    }
  }
  return {};
}

void Reap(std::shared_ptr<ProcessObject> process) {
  int status = 0;
  while (waitpid(process->pid(), &status, 0) < 0 && errno == EINTR) {
  }
  DWORD code = WIFEXITED(status)     ? static_cast<DWORD>(WEXITSTATUS(status))
               : WIFSIGNALED(status) ? static_cast<DWORD>(128 + WTERMSIG(status))
                                     : 1;
  process->Finished(code);
}

std::shared_ptr<ProcessObject> Spawn(const std::u16string& program, const std::u16string& commandLine,
                                     const std::u16string& directory) {
  std::string path = ResolveProgram(ToNativePath(program));
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<std::u16string> split = SplitCommandLine(commandLine);
  std::vector<std::string> args{path};
  for (size_t i = 1; i < split.size(); ++i) args.push_back(ToNativePath(split[i]));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env;
  std::string prefix = std::string(kCommandLineVar) + "=";
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.push_back(*e);
  }
  env.push_back(prefix + ToNativePath(commandLine));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int output = OpenChildOutput();
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  }
  std::string dir = ToNativePath(directory);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The program blocks the signals that end it (a thread of its own takes them): what it starts
  // must not inherit that.
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setsigmask(&attr, &unblocked);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (output >= 0) close(output);
  if (rc != 0) {
    SetLastError(rc == ENOENT   ? ERROR_FILE_NOT_FOUND
                 : rc == EACCES ? ERROR_ACCESS_DENIED
                                : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto process = std::make_shared<ProcessObject>(pid);
  // Reaped even when nobody keeps a handle, so that no zombie stays behind.
  std::thread(Reap, process).detach();
  return process;
}

struct ProcessInfo {
  DWORD pid;
  DWORD parent;
  DWORD threads;
  std::u16string exeFile;
};

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadProcess(DWORD pid, ProcessInfo& info) {
  std::string dir = "/proc/" + std::to_string(pid);
  std::string stat = ReadWhole(dir + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  long parent = 0;
  fields >> state >> parent;
  std::string skip;
  for (int i = 0; i < 15 && fields; ++i) fields >> skip;  // up to num_threads, field 20
  long threads = 0;
  fields >> threads;
  info.pid = pid;
  info.parent = static_cast<DWORD>(parent);
  info.threads = static_cast<DWORD>(threads);

  char target[4096];
  ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  std::string exe;
  if (n > 0) {
    exe.assign(target, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() &&
        exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0) {
      exe.resize(exe.size() - deleted.size());
    }
  } else {
    // Another user's process: its first argument names it.
    std::string cmd = ReadWhole(dir + "/cmdline");
    exe = cmd.substr(0, cmd.find('\0'));
    if (exe.empty()) return false;  // kernel threads
  }
  info.exeFile = FromNativePath(BaseName(exe));
  return true;
}

std::vector<ProcessInfo> ListProcesses() {
  std::vector<ProcessInfo> list;
  DIR* proc = opendir("/proc");
  if (!proc) return list;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(e->d_name, &end, 10);
    if (!end || *end != '\0' || pid == 0) continue;
    ProcessInfo info;
    if (ReadProcess(static_cast<DWORD>(pid), info)) list.push_back(std::move(info));
  }
  closedir(proc);
  return list;
}

class SnapshotObject final : public KernelObject {
 public:
  explicit SnapshotObject(std::vector<ProcessInfo> list) : m_list(std::move(list)) {}
  BOOL Fill(LPPROCESSENTRY32W entry, bool first) {
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32W)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::lock_guard<std::mutex> g(m_lock);
    if (first) m_next = 0;
    if (m_next >= m_list.size()) {
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    const ProcessInfo& p = m_list[m_next++];
    DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof(PROCESSENTRY32W));
    entry->dwSize = size;
    entry->th32ProcessID = p.pid;
    entry->th32ParentProcessID = p.parent;
    entry->cntThreads = p.threads;
    entry->pcPriClassBase = 8;
    size_t n = std::min<size_t>(p.exeFile.size(), MAX_PATH - 1);
    std::memcpy(entry->szExeFile, p.exeFile.data(), n * sizeof(WCHAR));
    return TRUE;
  }

 private:
  std::mutex m_lock;
  std::vector<ProcessInfo> m_list;
  size_t m_next = 0;
};

}  // namespace

std::u16string QuoteArgument(const std::u16string& argument) { return Quote(argument); }

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  // The program name: quotes group, backslashes are plain.
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size()) return args;
  std::u16string first;
  if (line[i] == u'"') {
    size_t close = line.find(u'"', i + 1);
    first = std::u16string(line.substr(i + 1, close == std::u16string_view::npos ? close : close - i - 1));
    i = close == std::u16string_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !IsBlank(line[i])) first += line[i++];
  args.push_back(first);
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        size_t slashes = 0;
        while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
        if (i < line.size() && line[i] == u'"') {
          arg.append(slashes / 2, u'\\');
          if (slashes % 2) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(slashes, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';  // "" inside quotes is one quote
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

DWORD StartProcess(const std::u16string& program, const std::u16string& parameters,
                   const std::u16string& directory) {
  std::u16string line = u"\"" + program + u"\"";
  if (!parameters.empty()) line += u" " + parameters;
  std::shared_ptr<ProcessObject> p = Spawn(program, line, directory);
  return p ? static_cast<DWORD>(p->pid()) : 0;
}

std::vector<DWORD> FindProcessesByName(std::u16string_view name) {
  std::vector<DWORD> pids;
  for (const ProcessInfo& p : ListProcesses()) {
    if (EqualsNoCase(p.exeFile, name)) pids.push_back(p.pid);
  }
  return pids;
}

}  // namespace tx

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(getpid());
}

LPWSTR GetCommandLineW() {
  static std::u16string line = tx::ComputeCommandLine();
  return line.data();
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION processInformation) {
  if ((!applicationName && !commandLine) || environment || creationFlags != 0 || !processInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string line =
      commandLine ? std::u16string(commandLine) : u"\"" + std::u16string(applicationName) + u"\"";
  std::u16string program;
  if (applicationName) {
    program = applicationName;
  } else {
    std::vector<std::u16string> split = tx::SplitCommandLine(line);
    if (split.empty() || split[0].empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    program = split[0];
  }
  auto process =
      tx::Spawn(program, line, currentDirectory ? std::u16string(currentDirectory) : std::u16string());
  if (!process) return FALSE;
  processInformation->hProcess = tx::RegisterHandle(process);
  processInformation->hThread = tx::RegisterHandle(process);
  processInformation->dwProcessId = static_cast<DWORD>(process->pid());
  processInformation->dwThreadId = static_cast<DWORD>(process->pid());
  return TRUE;
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
  if (desiredAccess != SYNCHRONIZE || processId == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
  if (pidfd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int stopfd = eventfd(0, EFD_CLOEXEC);
  if (stopfd < 0) {
    close(pidfd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return tx::RegisterHandle(std::make_shared<tx::ForeignProcessObject>(pidfd, stopfd));
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == GetCurrentProcess()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto p = tx::LookupHandleAs<tx::ProcessObject>(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = p->ExitCode();
  return TRUE;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if ((flags & TH32CS_SNAPPROCESS) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return tx::RegisterHandle(std::make_shared<tx::SnapshotObject>(tx::ListProcesses()));
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  auto s = tx::LookupHandleAs<tx::SnapshotObject>(snapshot);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return s->Fill(entry, true);
}

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  auto s = tx::LookupHandleAs<tx::SnapshotObject>(snapshot);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return s->Fill(entry, false);
}
