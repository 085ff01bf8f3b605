/*
 * Turns an item order file into remembered names. Begin turns away a file that can't be measured
 * or exceeds kMaxFileSize before the base class starts on it, and Process then hands each usable
 * position and name to Remember.
 */
#include "Program/Component/COrderFileReader.h"

#include "Program/Common/CXMLParser.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handle.h"

namespace {

LONGLONG FileSizeOf(LPCWSTR szPath) {
  HANDLE hFile = CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  BOOL bSized = GetFileSizeEx(hFile, &size);
  CloseHandle(hFile);
  // -1 stands for a failed open and a failed size query alike, so Begin needs one test for both.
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
    // Read as the files have always been read: " 7" is 7, "5.9" is 5, no number is 0.
    const int nPosition = _wtoi(pElem->getAttribute(u"Order").c_str());
    // Drops just this Elem: 9999 is kept, while 10000 and -3 are passed over and the loop goes on.
    if (nPosition < 0 || nPosition > kMaxPosition) continue;
    CString strName(pElem->Gettext().c_str());
    if (!strName.IsEmpty()) pOrder->Remember(nPosition, strName);
  }
  return 1;
}
