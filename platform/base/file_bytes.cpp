#include "platform/base/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tx {

bool ReadFileBytes(const std::string& path, std::vector<BYTE>* out) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st = {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) out->reserve(static_cast<size_t>(st.st_size));
  BYTE chunk[65536];
  while (ok) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
  close(fd);
  if (!ok) out->clear();
  return ok;
}

}  // namespace tx
