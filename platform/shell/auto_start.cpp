/*
 * Turns a program, its arguments and a title into a desktop-entry file in the autostart folder,
 * and removes or looks for such a file by name. Writing checks the fields first, then quotes each
 * argument for Exec, escapes the values for the file and replaces the entry through a temporary
 * file. The three entry operations share one name check and one path rule, so a name accepted by
 * one means the same file to the others. No state is kept between calls; the folder is worked out
 * anew each time.
 */
#include "platform/shell/auto_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/shell/folders.h"

namespace fs = std::filesystem;

namespace tx {

namespace {

constexpr LONG kErrorDiskFull = 112;

HRESULT ResultOfErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR:
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    default:
      return E_FAIL;
  }
}

// A slash would lead the path out of the autostart folder, and a NUL would cut it short once it is
// passed on as a C string.
bool IsPlainName(const std::u16string& name) {
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string::npos &&
         name.find(u'\0') == std::u16string::npos;
}

bool HasLineBreak(std::u16string_view text) {
  return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// The string escape of a desktop-entry value.
std::string EscapeValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

fs::path EntryPath(const std::u16string& name) {
  return fs::path(ToUtf8(AutostartFolder())) / (ToUtf8(name) + ".desktop");
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A signal before any byte went out is no failure; a short write just advances done and the
    // loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::u16string AutostartFolder() {
  WCHAR szConfig[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szConfig);
  return std::u16string(szConfig) + u"/autostart";
}

std::string QuoteExecArgument(const std::string& argument) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  // An empty argument takes the quoted branch and becomes "", since otherwise it would vanish from
  // the command line.
  if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos) {
    quoted = argument;
  } else {
    quoted = "\"";
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  // A field code starts with '%': a literal one is doubled.
  std::string out;
  // Done for both branches, as % alone does not call for quotes: 50% becomes 50%%.
  for (char c : quoted) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

HRESULT WriteAutostartEntry(const AutostartEntry& entry) {
  if (!IsPlainName(entry.name) || entry.program.empty() || HasLineBreak(entry.title) || HasLineBreak(entry.program))
    return E_INVALIDARG;
  std::string exec = QuoteExecArgument(ToUtf8(entry.program));
  for (const std::u16string& argument : entry.arguments) {
    if (HasLineBreak(argument)) return E_INVALIDARG;
    exec += ' ' + QuoteExecArgument(ToUtf8(argument));
  }
  // Exec is escaped a second time here, on top of its quoting: the argument a$b is "a\$b" after
  // quoting and "a\\$b" in the file.
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(ToUtf8(entry.title)) +
                           "\nExec=" + EscapeValue(exec) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

  const fs::path target = EntryPath(entry.name);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return ResultOfErrno(ec.value());
  // Beside the entry and renamed over it: a desktop reading the folder meanwhile sees the old
  // entry or the new one, never half of one.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return ResultOfErrno(errno);
  // mkostemp creates the file with mode 0600, hence the fchmod. The fsync comes before the rename
  // so that the new name does not point to data not yet on disk.
  bool written = WriteAll(fd, text) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  // Kept now, because close and unlink below may overwrite errno.
  int error = written ? 0 : errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temp.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temp.c_str());
    return error == ENOSPC ? HRESULT_FROM_WIN32(kErrorDiskFull) : ResultOfErrno(error);
  }
  return S_OK;
}

HRESULT RemoveAutostartEntry(const std::u16string& name) {
  if (!IsPlainName(name)) return E_INVALIDARG;
  const fs::path target = EntryPath(name);
  if (unlink(target.c_str()) == 0 || errno == ENOENT) return S_OK;
  return ResultOfErrno(errno);
}

bool HasAutostartEntry(const std::u16string& name) {
  if (!IsPlainName(name)) return false;
  std::error_code ec;
  // With ec given, a missing file or unreadable folder yields false instead of an exception.
  return fs::is_regular_file(EntryPath(name), ec);
}

}  // namespace tx
