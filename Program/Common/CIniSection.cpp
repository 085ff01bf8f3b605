#include "Program/Common/CIniSection.h"

#include <algorithm>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

namespace {

constexpr DWORD kValueBufferSize = 260;
constexpr DWORD kDefaultKeyBufferSize = 1048576;

// The key-name buffer size that a section may ask for with "BuffserSizeForKey". A section may make
// the buffer smaller, never larger than the default: that is far more than the names of any section
// hold, and the value would otherwise be an allocation of the file's choosing (4 GiB for INT_MAX).
DWORD KeyBufferSize(const CString& strFile, const CString& strSection) {
  WCHAR szSize[kValueBufferSize] = {};
  GetPrivateProfileStringW(strSection, u"BuffserSizeForKey", u"0", szSize, kValueBufferSize, strFile);
  const WCHAR* pEnd = nullptr;
  long nSize = wcstol16(szSize, &pEnd, 10);
  if (pEnd == szSize || *pEnd != 0 || nSize <= 10) return kDefaultKeyBufferSize;
  return static_cast<DWORD>(std::min<long>(nSize, kDefaultKeyBufferSize));
}

}  // namespace

CIniSection::CIniSection(LPCWSTR szFilePath, LPCWSTR szSection, BOOL bCreate)
    : m_strFilePath(szFilePath), m_strSection(szSection) {
  if (!PathFileExistsW(m_strFilePath)) {
    if (bCreate) {
      HANDLE hFile = CreateFileW(m_strFilePath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
      if (hFile != INVALID_HANDLE_VALUE) CloseHandle(hFile);
    }
    return;
  }
  __Read();
}

CIniSection::~CIniSection() {
  m_keys.RemoveAll();
}

void CIniSection::__Read() {
  std::vector<WCHAR> names(KeyBufferSize(m_strFilePath, m_strSection), 0);
  GetPrivateProfileStringW(m_strSection, nullptr, u"", names.data(), static_cast<DWORD>(names.size()),
                           m_strFilePath);
  for (const WCHAR* pName = names.data(); *pName; pName += lstrlenW(pName) + 1) {
    WCHAR szValue[kValueBufferSize] = {};
    GetPrivateProfileStringW(m_strSection, pName, u"", szValue, kValueBufferSize, m_strFilePath);
    m_keys.SetAt(pName, szValue);
  }
}
