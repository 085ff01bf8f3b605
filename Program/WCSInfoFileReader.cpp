#include "Program/WCSInfoFileReader.h"

#include <string_view>

#include "Program/Common/DumpMsg.h"
#include "platform/kernel/kernel.h"

static const char* const s_szTraceSource = "./WCSInfoFileReader";

namespace {

bool ReadExactly(HANDLE hFile, void* pBuffer, DWORD cbWanted) {
  DWORD cbRead = 0;
  return ReadFile(hFile, pBuffer, cbWanted, &cbRead, nullptr) && cbRead == cbWanted;
}

template <size_t N>
CString FieldText(const WCHAR (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return CString(field, static_cast<int>(n));
}

}  // namespace

WCSInfoDevice DeviceOfRecord(const WCSDeviceRecord& record) {
  return {FieldText(record.szFriendlyName), FieldText(record.szDevicePath)};
}

BOOL IsChannelNameBlock(const WCSNameBlock& names) {
  static const char16_t* const kStems[] = {u"WCSMutex1",    u"WCSEVENT1",  u"WCSMutex2",  u"WCSEVENT2",
                                           u"WCSPROMSGEVT", u"WCSMemory1", u"WCSMemory2", u"WCSMutex3",
                                           u"WCSEVENT3",    u"WCSMemory3"};
  const WCHAR* pField = names.szRequestMutex;
  std::u16string_view longest;
  std::u16string_view suffixes[10];
  for (int i = 0; i < 10; ++i, pField += WCS_OBJECT_NAME_LENGTH) {
    size_t n = 0;
    while (n < WCS_OBJECT_NAME_LENGTH && pField[n]) ++n;
    std::u16string_view name(pField, n);
    std::u16string_view stem(kStems[i]);
    if (name.size() < stem.size() + 2 || name.substr(0, stem.size()) != stem || name[stem.size()] != u'-')
      return FALSE;
    std::u16string_view suffix = name.substr(stem.size() + 1);
    // A backslash names another namespace ("Global\..." on Windows), a slash another folder.
    for (WCHAR ch : suffix) {
      if (ch < 0x20 || ch == u'\\' || ch == u'/') return FALSE;
    }
    suffixes[i] = suffix;
    if (suffix.size() > longest.size()) longest = suffix;
  }
  for (std::u16string_view suffix : suffixes) {
    if (longest.substr(0, suffix.size()) != suffix) return FALSE;
  }
  return TRUE;
}

BOOL ReadWCSInfoFile(LPCWSTR szPath, WCSInfoFileContent* pContent) {
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(u"Ini file path:%s\n", szPath ? szPath : u"");
  if (!szPath || !pContent) return FALSE;
  *pContent = WCSInfoFileContent{};
  pContent->nCurrentDevice = -1;
  HANDLE hFile = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  WCSInfoFile header = {};
  constexpr DWORD kHeaderSize = offsetof(WCSInfoFile, names);
  if (!ReadExactly(hFile, &header, kHeaderSize) || !ReadExactly(hFile, &header.names, sizeof header.names)) {
    CloseHandle(hFile);
    return FALSE;
  }
  pContent->names = header.names;
  // The names come from outside: each is ended within its field.
  for (WCHAR* szName = &pContent->names.szRequestMutex[0]; szName <= &pContent->names.szFrameMemory[0];
       szName += WCS_OBJECT_NAME_LENGTH) {
    szName[WCS_OBJECT_NAME_LENGTH - 1] = 0;
  }
  if (!IsChannelNameBlock(pContent->names)) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"Information file names no channel of a filter: %s\n", szPath);
    pContent->names = WCSNameBlock{};
    CloseHandle(hFile);
    return FALSE;
  }
  if (header.dwVersion1 < 1 || header.dwVersion2 < 1) {
    CloseHandle(hFile);
    return TRUE;
  }
  INT counts[2] = {};
  if (!ReadExactly(hFile, counts, sizeof counts)) {
    CloseHandle(hFile);
    return FALSE;
  }
  INT nCount = counts[0] > 0 ? counts[0] : 0;
  // The friendly names repeat what the records hold: skipped.
  LARGE_INTEGER skip;
  skip.QuadPart = static_cast<LONGLONG>(nCount) * WCS_INFO_FRIENDLY_NAME_SIZE;
  if (SetFilePointerEx(hFile, skip, nullptr, FILE_CURRENT)) {
    for (INT i = 0; i < nCount; ++i) {
      WCSDeviceRecord record = {};
      if (!ReadExactly(hFile, &record, sizeof record)) break;
      pContent->devices.push_back(DeviceOfRecord(record));
    }
  }
  if (counts[1] >= 0 && static_cast<size_t>(counts[1]) < pContent->devices.size())
    pContent->nCurrentDevice = counts[1];
  CloseHandle(hFile);
  return TRUE;
}
