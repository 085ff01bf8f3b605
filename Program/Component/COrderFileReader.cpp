#include "Program/Component/COrderFileReader.h"

#include "Program/Common/CXMLParser.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handle.h"

namespace {

// The position as the writer writes it ("%u"); anything else is no position.
int ParsePosition(const std::u16string& strText) {
  if (strText.empty() || strText.size() > 9) return -1;
  int nValue = 0;
  for (char16_t ch : strText) {
    if (ch < u'0' || ch > u'9') return -1;
    nValue = nValue * 10 + (ch - u'0');
  }
  return nValue;
}

LONGLONG FileSizeOf(LPCWSTR szPath) {
  HANDLE hFile = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  BOOL bSized = GetFileSizeEx(hFile, &size);
  CloseHandle(hFile);
  return bSized ? size.QuadPart : -1;
}

}  // namespace

COrderFileReader::COrderFileReader(CNameOrderList* pOrder, LPCWSTR szFilePath)
    : CXMLFileVisitor(pOrder, szFilePath) {}

int COrderFileReader::Begin(CXMLParser* pParser) {
  LONGLONG nSize = FileSizeOf(m_strFilePath);
  if (nSize < 0 || nSize > kMaxFileSize) return 0;
  return CXMLFileVisitor::Begin(pParser);
}

int COrderFileReader::Process(CXMLParser* pParser) {
  auto* pOrder = static_cast<CNameOrderList*>(m_pOwner);
  IXMLDOMElementPtr pRoot = pParser->GetDocument().GetdocumentElement();
  if (!pOrder || !pRoot || pRoot->GetnodeName() != u"RootTag") return 1;
  IXMLDOMNodeListPtr pElems = pParser->FindNode(u"Elem", pRoot);
  for (LONG i = 0, n = pElems ? pElems->Getlength() : 0; i < n; ++i) {
    IXMLDOMElementPtr pElem(pElems->Getitem(i));
    if (!pElem) continue;
    int nPosition = ParsePosition(pElem->getAttribute(u"Order"));
    if (nPosition < 0 || nPosition > kMaxPosition) continue;
    CString strName(pElem->Gettext().c_str());
    if (!strName.IsEmpty()) pOrder->Remember(nPosition, strName);
  }
  return 1;
}
