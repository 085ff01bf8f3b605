/*
 * Creates a named mapping whose earlier existence shows that another instance is running, and
 * wraps its handle in an object that closes it on deletion.
 */
#include "Program/CSingleInstanceGuard.h"

#include "platform/kernel/mapping.h"

namespace {

constexpr WCHAR kMappingName[] = u"CMurrowApp_SingleInstance";
constexpr DWORD kMappingSize = 32;

}  // namespace

CSingleInstanceGuard* CSingleInstanceGuard::Create() {
  HANDLE hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, kMappingSize, kMappingName);
  if (!hMapping) return nullptr;
  // Creation also succeeds for an existing name, so the extra handle must be closed here.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(hMapping);
    return nullptr;
  }
  return new CSingleInstanceGuard(hMapping);
}

CSingleInstanceGuard::~CSingleInstanceGuard() {
  CloseHandle(m_hMapping);
}
