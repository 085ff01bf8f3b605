#include "Program/Common/DumpMsg.h"

#include <cstdarg>

#include "Program/Common/CRegValueDword.h"
#include "Program/Definition/Definition.h"
#include "platform/registry/registry.h"

BOOL IsDumpMsgEnabled() {
  CRegValueDword value(HKEY_CURRENT_USER, GetWebcamRegKey(), u"DumpMsg", FALSE);
  return value.Read() && value.GetValue() == 1;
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
