#include "platform/kernel/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/date_time.h"
#include "platform/kernel/handle.h"

namespace fs = std::filesystem;

namespace {

// The attribute bits that Linux has no place for.
constexpr char kAttributeXattr[] = "user.tx.attributes";

class FileObject : public tx::KernelObject {
 public:
  explicit FileObject(int fd) : m_fd(fd) {}
  ~FileObject() override {
    if (m_fd >= 0) ::close(m_fd);
  }
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

class FindObject : public tx::KernelObject {
 public:
  std::vector<std::string> names;
  std::string folder;
  size_t next = 0;
};

std::shared_ptr<FileObject> File(HANDLE h) {
  auto f = tx::LookupHandleAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

BOOL Fail(int error) {
  SetLastError(tx::Win32ErrorFromErrno(error));
  return FALSE;
}

bool ParentExists(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  return fs::is_directory(parent, ec);
}

DWORD StoredAttributes(const std::string& path) {
  DWORD bits = 0;
  ssize_t n = ::getxattr(path.c_str(), kAttributeXattr, &bits, sizeof bits);
  return n == static_cast<ssize_t>(sizeof bits) ? bits : 0;
}

DWORD AttributesOf(const std::string& path, const struct stat& st) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  DWORD stored = StoredAttributes(path);
  a |= stored & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  std::string name = fs::path(path).filename().string();
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  return a;
}

void FillTimes(const struct stat& st, FILETIME* creation, FILETIME* access, FILETIME* write, int fd,
               const std::string& path) {
  struct statx sx;
  bool haveBirth = false;
  int dirfd = fd >= 0 ? fd : AT_FDCWD;
  const char* name = fd >= 0 ? "" : path.c_str();
  int flags = fd >= 0 ? AT_EMPTY_PATH : 0;
  if (::statx(dirfd, name, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) haveBirth = true;
  if (creation) {
    *creation = haveBirth ? tx::FileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                          : tx::FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  }
  if (access) *access = tx::FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  if (write) *write = tx::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

bool FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data) {
  std::string full = folder.empty() ? name : folder + "/" + name;
  struct stat st;
  if (::lstat(full.c_str(), &st) != 0 && ::stat(full.c_str(), &st) != 0) return false;
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = AttributesOf(full, st);
  FillTimes(st, &data->ftCreationTime, &data->ftLastAccessTime, &data->ftLastWriteTime, -1, full);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  lstrcpynW(data->cFileName, tx::FromNativePath(name).c_str(), MAX_PATH);
  return true;
}

}  // namespace

namespace tx {

std::string NativePath(LPCWSTR path) {
  return path ? ToNativePath(path) : std::string();
}

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENAMETOOLONG:
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOSPC:
      return 112;  // ERROR_DISK_FULL
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace tx

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string native = tx::NativePath(path);
  struct stat st;
  bool exists = ::stat(native.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  bool read = access & (GENERIC_READ | GENERIC_ALL);
  bool write = access & (GENERIC_WRITE | GENERIC_ALL);
  flags |= (read && write) ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (exists && S_ISDIR(st.st_mode)) flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int fd = ::open(native.c_str(), flags, 0666);
  if (fd < 0) {
    int e = errno;
    if (e == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else if (e == ENOENT && !ParentExists(native)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      SetLastError(tx::Win32ErrorFromErrno(e));
    }
    return INVALID_HANDLE_VALUE;
  }
  if (!exists && (flagsAndAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
    SetFileAttributesW(path, flagsAndAttributes & 0xFFFF);
  }
  HANDLE h = tx::RegisterHandle(std::make_shared<FileObject>(fd));
  // Windows reports an existing file that CREATE_ALWAYS or OPEN_ALWAYS opened.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto f = File(file);
  if (!f) return FALSE;
  size_t total = 0;
  while (total < toRead) {
    ssize_t n = ::read(f->fd(), static_cast<char*>(buffer) + total, toRead - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  if (read) *read = static_cast<DWORD>(total);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto f = File(file);
  if (!f) return FALSE;
  size_t total = 0;
  while (total < toWrite) {
    ssize_t n = ::write(f->fd(), static_cast<const char*>(buffer) + total, toWrite - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = static_cast<DWORD>(total);
      return Fail(errno);
    }
    total += static_cast<size_t>(n);
  }
  if (written) *written = static_cast<DWORD>(total);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  auto f = File(file);
  if (!f || !size) return FALSE;
  struct stat st;
  if (::fstat(f->fd(), &st) != 0) return Fail(errno);
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size.QuadPart);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
  auto f = File(file);
  if (!f) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : (method == FILE_CURRENT ? SEEK_CUR : SEEK_END);
  off_t pos = ::lseek(f->fd(), distance.QuadPart, whence);
  if (pos < 0) return Fail(errno);
  if (newPosition) newPosition->QuadPart = pos;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  LARGE_INTEGER d, now;
  d.QuadPart =
      distanceHigh ? (static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance) : distance;
  if (!SetFilePointerEx(file, d, &now, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(now.QuadPart >> 32);
  return static_cast<DWORD>(now.QuadPart);
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = File(file);
  if (!f) return FALSE;
  off_t pos = ::lseek(f->fd(), 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd(), pos) != 0) return Fail(errno);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = File(file);
  if (!f) return FALSE;
  return ::fsync(f->fd()) == 0 ? TRUE : Fail(errno);
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = File(file);
  if (!f) return FALSE;
  struct stat st;
  if (::fstat(f->fd(), &st) != 0) return Fail(errno);
  FillTimes(st, creation, lastAccess, lastWrite, f->fd(), std::string());
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
  auto f = File(file);
  if (!f) return FALSE;
  auto toSpec = [](const FILETIME* t) {
    struct timespec ts;
    if (!t) {
      ts.tv_sec = 0;
      ts.tv_nsec = UTIME_OMIT;
      return ts;
    }
    int64_t v = tx::FileTimeToInt64(*t) - tx::kFileTimeUnixEpoch;
    ts.tv_sec = v / 10000000;
    ts.tv_nsec = (v % 10000000) * 100;
    return ts;
  };
  struct timespec times[2] = {toSpec(lastAccess), toSpec(lastWrite)};
  return ::futimens(f->fd(), times) == 0 ? TRUE : Fail(errno);
}

DWORD GetFileAttributesW(LPCWSTR path) {
  std::string native = tx::NativePath(path);
  struct stat st;
  if (native.empty() || ::stat(native.c_str(), &st) != 0) {
    SetLastError(native.empty() ? ERROR_PATH_NOT_FOUND : tx::Win32ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(native, st);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  std::string native = tx::NativePath(path);
  struct stat st;
  if (native.empty() || ::stat(native.c_str(), &st) != 0) return Fail(native.empty() ? ENOENT : errno);
  mode_t mode = st.st_mode & 07777;
  mode_t wanted =
      (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(S_IWUSR)) : (mode | S_IWUSR);
  if (wanted != mode && ::chmod(native.c_str(), wanted) != 0) return Fail(errno);
  DWORD bits = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (bits) {
    if (::setxattr(native.c_str(), kAttributeXattr, &bits, sizeof bits, 0) != 0) return Fail(errno);
  } else {
    ::removexattr(native.c_str(), kAttributeXattr);
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  std::string native = tx::NativePath(path);
  if (native.empty()) return Fail(ENOENT);
  if (::mkdir(native.c_str(), 0777) != 0) {
    int e = errno;
    SetLastError(e == ENOENT ? ERROR_PATH_NOT_FOUND : tx::Win32ErrorFromErrno(e));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  std::string native = tx::NativePath(path);
  return ::rmdir(native.c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL DeleteFileW(LPCWSTR path) {
  std::string native = tx::NativePath(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(EACCES);
  return ::unlink(native.c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  std::error_code ec;
  std::string src = tx::NativePath(from), dst = tx::NativePath(to);
  if (failIfExists && fs::exists(dst, ec)) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  // Copy beside the target, then rename, so the target is never left half-written.
  std::string temp = dst + ".txcopy" + std::to_string(::getpid());
  if (!fs::copy_file(src, temp, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(temp, ec);
    return Fail(ec.value() ? ec.value() : EIO);
  }
  // As on Windows the copy keeps the source's last-write time: a caller compares the two to know
  // whether the copy is current.
  const fs::file_time_type written = fs::last_write_time(src, ec);
  if (!ec) fs::last_write_time(temp, written, ec);
  if (::rename(temp.c_str(), dst.c_str()) != 0) {
    int e = errno;
    fs::remove(temp, ec);
    return Fail(e);
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  std::string src = tx::NativePath(from), dst = tx::NativePath(to);
  struct stat st;
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::lstat(dst.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (::rename(src.c_str(), dst.c_str()) == 0) return TRUE;
  if (errno != EXDEV) return Fail(errno);
  std::error_code ec;
  fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return Fail(ec.value());
  fs::remove_all(src, ec);
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  return MoveFileExW(from, to, 0);
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  std::string native = tx::NativePath(pattern);
  if (native.empty() || !data) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  size_t slash = native.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
  std::string mask = slash == std::string::npos ? native : native.substr(slash + 1);
  if (mask == "*.*") mask = "*";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : tx::Win32ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  find->folder = folder;
  bool literal = mask.find_first_of("*?") == std::string::npos;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    bool match = literal ? tx::EqualsNoCase(tx::FromNativePath(name), tx::FromNativePath(mask))
                         : ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    if (match) find->names.push_back(name);
  }
  ::closedir(dir);
  // In the order of the names without regard to case, as an NTFS search lists a folder: readdir's
  // order (on ext4 a hash of the name) differs from one folder, machine or day to the next, and
  // callers take the first entry as a default or show the entries as listed.
  std::stable_sort(find->names.begin(), find->names.end(), [](const std::string& a, const std::string& b) {
    return tx::CompareNoCase(tx::FromNativePath(a), tx::FromNativePath(b)) < 0;
  });
  while (find->next < find->names.size()) {
    if (FillFindData(folder, find->names[find->next++], data)) return tx::RegisterHandle(find);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
  auto find = tx::LookupHandleAs<FindObject>(handle);
  if (!find || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  while (find->next < find->names.size()) {
    if (FillFindData(find->folder, find->names[find->next++], data)) return TRUE;
  }
  SetLastError(ERROR_NO_MORE_FILES);
  return FALSE;
}

BOOL FindClose(HANDLE handle) {
  if (!tx::LookupHandleAs<FindObject>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(handle);
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  const char* env = std::getenv("TMPDIR");
  std::string dir = (env && *env) ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  std::u16string wide = tx::FromNativePath(dir);
  if (!buffer || bufferLength < wide.size() + 1) return static_cast<DWORD>(wide.size() + 1);
  lstrcpyW(buffer, wide.c_str());
  return static_cast<DWORD>(wide.size());
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::error_code ec;
  fs::path full = fs::absolute(fs::path(tx::ToNativePath(fileName)), ec).lexically_normal();
  if (ec) {
    SetLastError(tx::Win32ErrorFromErrno(ec.value()));
    return 0;
  }
  std::u16string wide = tx::FromNativePath(full.string());
  if (!buffer || bufferLength < wide.size() + 1) return static_cast<DWORD>(wide.size() + 1);
  lstrcpyW(buffer, wide.c_str());
  if (filePart) {
    size_t slash = wide.rfind(u'/');
    if (slash + 1 < wide.size()) *filePart = buffer + slash + 1;
  }
  return static_cast<DWORD>(wide.size());
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  std::error_code ec;
  std::u16string wide = tx::FromNativePath(fs::current_path(ec).string());
  if (ec) return 0;
  if (!buffer || bufferLength < wide.size() + 1) return static_cast<DWORD>(wide.size() + 1);
  lstrcpyW(buffer, wide.c_str());
  return static_cast<DWORD>(wide.size());
}
