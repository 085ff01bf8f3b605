#include "Program/Common/DumpMsg.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "Program/Common/CRegValueDword.h"
#include "Program/Definition/RegKeys.h"
#include "platform/registry/registry.h"

BOOL IsDumpMsgEnabled() {
  // Read again only after the registry moved, in this process or another: the stamp it was read
  // at and the answer in bit 0 of one word, so no thread pairs an old answer with a new stamp.
  static std::atomic<uint64_t> s_known{1};
  const uint64_t stamp = tx::RegistryChangeStamp();
  const uint64_t known = s_known.load(std::memory_order_acquire);
  if (stamp % 2 == 0 && (known & ~uint64_t{1}) == stamp) return (known & 1) ? TRUE : FALSE;
  CRegValueDword value(HKEY_CURRENT_USER, GetWebcamRegKey(), u"DumpMsg", FALSE);
  const bool enabled = value.Read() && value.GetValue() == 1;
  if (stamp % 2 == 0) s_known.store(stamp | (enabled ? 1 : 0), std::memory_order_release);
  return enabled ? TRUE : FALSE;
}

void DumpMsgA(const char* format, ...) {
  if (!IsDumpMsgEnabled()) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  _vsnprintf_s(buffer, _countof(buffer), _TRUNCATE, format, args);
  va_end(args);
  OutputDebugStringA(buffer);
}

void DumpMsgW(const WCHAR* format, ...) {
  if (!IsDumpMsgEnabled()) return;
  WCHAR buffer[1024];
  va_list args;
  va_start(args, format);
  _vsnwprintf_s(buffer, _countof(buffer), _TRUNCATE, format, args);
  va_end(args);
  OutputDebugStringW(buffer);
}
