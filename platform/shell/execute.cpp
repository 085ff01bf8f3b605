#include "platform/shell/execute.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/debug.h"
#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/process.h"

extern char** environ;

namespace {

HINSTANCE Answer(INT_PTR value) {
  return reinterpret_cast<HINSTANCE>(value);
}

bool Equal(LPCWSTR a, const char16_t* b) {
  if (!a) return false;
  std::u16string_view x(a), y(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    char16_t c = x[i] >= u'A' && x[i] <= u'Z' ? static_cast<char16_t>(x[i] + 32) : x[i];
    if (c != y[i]) return false;
  }
  return true;
}

// "scheme:" of two letters or more: an address, not a path.
bool IsAddress(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  }
  return std::isalpha(static_cast<unsigned char>(s[0]));
}

// Runs a tool with these arguments and no shell, detached: a thread of its own reaps it. With a
// watch time, a tool that ends within it with a failure (an opener that finds no program for the
// address) fails the call; one still running then is taken to have done its work.
bool Spawn(const std::vector<std::string>& args, std::chrono::milliseconds watch = std::chrono::milliseconds(0)) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // An opener's complaints (no browser, no mail program) are the trace's, not the terminal's.
  const int output = tx::OpenChildOutput();
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The program blocks the signals that end it (a thread of its own takes them): what it starts
  // must not inherit that.
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setsigmask(&attr, &unblocked);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (output >= 0) close(output);
  if (rc != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + watch;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

// What an opener is given to say that it found nothing to open an address with.
constexpr std::chrono::milliseconds kOpenerWatch(3000);

std::string DataHome() {
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return d;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share";
}

// The top of the file system that holds path.
std::filesystem::path TopOf(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  std::filesystem::path cur = path;
  while (cur.has_parent_path() && cur != cur.parent_path()) {
    struct stat up {};
    if (stat(cur.parent_path().c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    cur = cur.parent_path();
  }
  return cur;
}

// Moves path into trash (files/ and info/ below it), on the same file system.
bool MoveInto(const std::filesystem::path& trash, const std::filesystem::path& path,
              const std::string& recorded) {
  std::error_code ec;
  std::filesystem::create_directories(trash / "files", ec);
  std::filesystem::create_directories(trash / "info", ec);
  chmod(trash.c_str(), 0700);
  std::string base = path.filename().string();
  char when[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
  for (int n = 1; n < 10000; ++n) {
    std::string name = n == 1 ? base : base + "." + std::to_string(n);
    std::filesystem::path info = trash / "info" / (name + ".trashinfo");
    // The record is made first and exclusively: it claims the name.
    int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    std::string text = "[Trash Info]\nPath=" + tx::PercentEncodePath(recorded) + "\nDeletionDate=" + when + "\n";
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    std::filesystem::path target = trash / "files" / name;
    if (written && !std::filesystem::exists(target, ec) && rename(path.c_str(), target.c_str()) == 0)
      return true;
    int saved = errno;
    unlink(info.c_str());
    if (!written || saved != EEXIST) {
      errno = written ? saved : EIO;
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT) {
  if (!file || !*file) return Answer(SE_ERR_FNF);
  std::string target = tx::ToNativePath(file);
  bool open = !verb || !*verb || Equal(verb, u"open");
  if (open && IsAddress(target))
    return Spawn({"xdg-open", target}, kOpenerWatch) ? Answer(42) : Answer(SE_ERR_NOASSOC);
  std::filesystem::path path = target;
  if (path.is_relative() && directory && *directory)
    path = std::filesystem::path(tx::ToNativePath(directory)) / path;
  std::error_code ec;
  // A Windows program name: the native program has no ".exe".
  if (!std::filesystem::exists(path, ec) && path.extension().string().size() == 4 &&
      _stricmp(path.extension().c_str(), ".exe") == 0)
    path.replace_extension();
  if (!std::filesystem::exists(path, ec)) return Answer(SE_ERR_FNF);
  bool folder = std::filesystem::is_directory(path, ec);
  if (Equal(verb, u"print")) {
    if (folder) return Answer(SE_ERR_NOASSOC);
    return Spawn({"lp", "--", path.string()}) ? Answer(42) : Answer(SE_ERR_NOASSOC);
  }
  if (Equal(verb, u"explore")) {
    if (!folder) return Answer(SE_ERR_NOASSOC);
    return Spawn({"xdg-open", path.string()}) ? Answer(42) : Answer(SE_ERR_NOASSOC);
  }
  if (!open) return Answer(SE_ERR_NOASSOC);
  if (!folder && access(path.c_str(), X_OK) == 0) {
    DWORD pid = tx::StartProcess(tx::FromNativePath(path.string()), parameters ? std::u16string(parameters) : u"",
                                 directory ? std::u16string(directory) : u"");
    return pid ? Answer(42) : Answer(SE_ERR_ACCESSDENIED);
  }
  // A document: the argument is a path, so an opener never mistakes it for an option or address.
  std::string absolute = std::filesystem::absolute(path, ec).string();
  return Spawn({"xdg-open", absolute}) ? Answer(42) : Answer(SE_ERR_NOASSOC);
}

namespace tx {

bool MoveToTrash(const std::u16string& name) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(ToNativePath(name), ec).lexically_normal();
  if (path.has_filename() == false) path = path.parent_path();
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::filesystem::path home = std::filesystem::path(DataHome()) / "Trash";
  std::filesystem::create_directories(home, ec);
  struct stat homeSt {};
  if (stat(std::filesystem::path(DataHome()).c_str(), &homeSt) == 0 && homeSt.st_dev == st.st_dev) {
    if (MoveInto(home, path, path.string())) return true;
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Another file system: its own trash at its top, with the path recorded relative to the top.
  std::filesystem::path top = TopOf(path.parent_path());
  std::filesystem::path trash = top / (".Trash-" + std::to_string(getuid()));
  std::string relative = path.lexically_relative(top).string();
  if (!top.empty() && MoveInto(trash, path, relative)) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

}  // namespace tx

int SHFileOperationW(LPSHFILEOPSTRUCTW op) {
  if (!op || !op->pFrom) return ERROR_INVALID_PARAMETER;
  op->fAnyOperationsAborted = FALSE;
  if (op->wFunc != FO_DELETE) return 120;  // ERROR_CALL_NOT_IMPLEMENTED: only deletion is wanted
  int result = 0;
  for (LPCWSTR p = op->pFrom; *p; p += std::char_traits<char16_t>::length(p) + 1) {
    std::u16string name(p);
    if (op->fFlags & FOF_ALLOWUNDO) {
      if (!tx::MoveToTrash(name)) result = static_cast<int>(GetLastError());
      continue;
    }
    std::error_code ec;
    if (std::filesystem::remove_all(tx::ToNativePath(name), ec) == 0 || ec)
      result = ec ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  }
  return result;
}
