#include "platform/kernel/environment.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/base/result.h"
#include "platform/base/wstr.h"

extern char** environ;

namespace {

std::mutex g_environmentLock;

// The name as the environment spells it, or the given name when no variable matches.
std::string ActualName(const std::string& name) {
  std::u16string wanted = tx::FromUtf8(name);
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string existing = entry.substr(0, eq);
    if (existing == name) return existing;
    if (tx::EqualsNoCase(tx::FromUtf8(existing), wanted)) return existing;
  }
  return name;
}

}  // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_environmentLock);
  const char* value = std::getenv(ActualName(tx::ToUtf8(name)).c_str());
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::u16string wide = tx::FromUtf8(value);
  if (!buffer || size < wide.size() + 1) return static_cast<DWORD>(wide.size() + 1);
  lstrcpyW(buffer, wide.c_str());
  return static_cast<DWORD>(wide.size());
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!name || !*name || TxWcsChr(name, u'=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_environmentLock);
  std::string actual = ActualName(tx::ToUtf8(name));
  int rc = value ? ::setenv(actual.c_str(), tx::ToUtf8(value).c_str(), 1) : ::unsetenv(actual.c_str());
  return rc == 0 ? TRUE : FALSE;
}
