#include "platform/kernel/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/result.h"
#include "platform/base/wstr.h"

namespace {

std::u16string NameFor(const std::u16string& folder, const std::u16string& prefix, UINT number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFF);
  return folder + prefix + tx::FromUtf8(digits) + u".TMP";
}

UINT StartNumber() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<UINT>((ts.tv_nsec / 1000) ^ (getpid() * 2654435761u)) & 0xFFFF;
}

}  // namespace

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  if (!pathName || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string folder(pathName);
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  std::u16string pre = prefix ? std::u16string(prefix).substr(0, 3) : std::u16string();
  if (folder.size() + pre.size() + 8 >= static_cast<size_t>(MAX_PATH)) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  auto deliver = [&](const std::u16string& name) {
    std::memcpy(tempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  };
  if (unique != 0) {
    deliver(NameFor(folder, pre, unique));
    return unique;
  }
  UINT number = StartNumber();
  for (int attempt = 0; attempt < 0x10000; ++attempt, number = (number + 1) & 0xFFFF) {
    if (number == 0) continue;  // 0 asks for a number; it is never one
    std::u16string name = NameFor(folder, pre, number);
    int fd = open(tx::ToNativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      deliver(name);
      return number;
    }
    if (errno != EEXIST) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
