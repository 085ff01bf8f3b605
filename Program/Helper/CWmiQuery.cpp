#include "Program/Helper/CWmiQuery.h"

#include <string>

#include "platform/kernel/kernel.h"

namespace {

CString& SystemRoot() {
  static CString s_strRoot;
  return s_strRoot;
}

// Whole text of a file whose size the system may report as 0 (/proc, /sys); FALSE when it cannot
// be opened. Files of the machine's description are small: 1 MiB is far more than any holds.
BOOL ReadSystemFile(LPCWSTR szRelative, std::string* pText) {
  CString strPath = SystemRoot();
  strPath.TrimRight(u'/');
  strPath += szRelative;
  HANDLE hFile = CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  pText->clear();
  char buffer[4096];
  DWORD dwRead = 0;
  while (pText->size() < (1u << 20) && ReadFile(hFile, buffer, sizeof(buffer), &dwRead, nullptr) &&
         dwRead > 0) {
    pText->append(buffer, dwRead);
  }
  CloseHandle(hFile);
  return TRUE;
}

CString FirstLine(const std::string& text) {
  return CString(tx::FromUtf8(text.substr(0, text.find('\n'))));
}

// One object for the DMI class, holding the property when its file can be read; none when the
// machine has no DMI table at all.
void QueryDmi(LPCWSTR szFile, LPCWSTR szProperty, std::vector<std::map<CString, CString>>* pObjects) {
  std::string text;
  std::map<CString, CString> object;
  if (ReadSystemFile(CString(u"/sys/class/dmi/id/") + szFile, &text)) {
    object[szProperty] = FirstLine(text);
  } else if (!ReadSystemFile(u"/sys/class/dmi/id/modalias", &text)) {
    return;
  }
  pObjects->push_back(object);
}

// One object per processor block of /proc/cpuinfo; its Name is the "model name" line.
void QueryProcessors(std::vector<std::map<CString, CString>>* pObjects) {
  std::string text;
  if (!ReadSystemFile(u"/proc/cpuinfo", &text)) return;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::string value = line.substr(colon + 1);
    if (key == "processor") {
      pObjects->emplace_back();
    } else if (key == "model name" && !pObjects->empty()) {
      pObjects->back()[u"Name"] = CString(tx::FromUtf8(value));
    }
  }
}

}  // namespace

void CWmiQuery::SetSystemRoot(LPCWSTR szRoot) {
  SystemRoot() = szRoot ? szRoot : u"";
}

CWmiQuery::CWmiQuery(LPCWSTR szQuery) {
  CString strQuery(szQuery);
  int nFrom = strQuery.Find(u" FROM ");
  if (nFrom < 0) return;
  CString strClass = strQuery.Mid(nFrom + 6);
  strClass.Trim();
  if (strClass.CompareNoCase(u"Win32_BaseBoard") == 0) {
    QueryDmi(u"board_name", u"Product", &m_enumerator);
  } else if (strClass.CompareNoCase(u"Win32_ComputerSystemProduct") == 0) {
    QueryDmi(u"product_name", u"Name", &m_enumerator);
  } else if (strClass.CompareNoCase(u"Win32_Processor") == 0) {
    QueryProcessors(&m_enumerator);
  }
  // Every object returned replaces the one held: the last one is read.
  for (const CWbemObject& object : m_enumerator) {
    m_pObject = &object;
    m_bFound = TRUE;
  }
}

CWmiQuery::~CWmiQuery() {
  m_pObject = nullptr;
}

BOOL CWmiQuery::__GetTextProperty(LPCWSTR szProperty, LPCWSTR szFallback, CString* pstrText) {
  *pstrText = szFallback;
  if (!m_bFound || !m_pObject) return FALSE;
  auto it = m_pObject->find(szProperty);
  if (it == m_pObject->end()) return FALSE;
  *pstrText = it->second;
  pstrText->Trim();
  return TRUE;
}

BOOL CWmiQuery::GetBaseBoardProduct(CString* pstrText) {
  return __GetTextProperty(u"Product", u"KV_BASEBOARD_PRODUCT_WMI_QUERY_FAIL", pstrText);
}

BOOL CWmiQuery::GetSystemProductName(CString* pstrText) {
  return __GetTextProperty(u"Name", u"KV_SYSTEM_PRODUCT_WMI_QUERY_FAIL", pstrText);
}

BOOL CWmiQuery::GetProcessorName(CString* pstrText) {
  return __GetTextProperty(u"Name", u"KV_PROCESSOR_NAME_WMI_QUERY_FAIL", pstrText);
}

CWmiQuery::QueryBaseBoard::QueryBaseBoard() : CWmiQuery(u"SELECT * FROM Win32_BaseBoard") {}
CWmiQuery::QuerySystemProduct::QuerySystemProduct()
    : CWmiQuery(u"SELECT * FROM Win32_ComputerSystemProduct") {}
CWmiQuery::QueryProcessor::QueryProcessor() : CWmiQuery(u"SELECT * FROM Win32_Processor") {}
