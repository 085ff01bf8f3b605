/*
 * Reads an XML list file and passes its entries to a browser. Begin opens the file just to learn
 * its size and lets the base class go on only if that is within the limit; Process then walks the
 * parsed tree and hands over each Photo or PPT entry.
 */
#include "Program/CFileSharingVisitor.h"

#include <vector>

#include "Program/CFileBrowser.h"
#include "Program/Common/CXMLParser.h"
#include "Program/Common/DumpMsg.h"
#include "platform/kernel/kernel.h"

CFileSharingVisitor::CFileSharingVisitor(CFileBrowser* pBrowser, LPCWSTR szFilePath)
    : CXMLFileVisitor(pBrowser, szFilePath) {}

int CFileSharingVisitor::Begin(CXMLParser* pParser) {
  HANDLE hFile = CreateFileW(m_strFilePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size = {};
  const BOOL bSized = GetFileSizeEx(hFile, &size);
  CloseHandle(hFile);
  // A file of exactly 4194304 bytes still passes; one byte more is refused.
  if (!bSized || static_cast<ULONGLONG>(size.QuadPart) > kMaxListFileBytes) {
    DumpMsgW(u"CFileSharingVisitor: %s is too large to be a sharing list\n", m_strFilePath.GetString());
    return 0;
  }
  return CXMLFileVisitor::Begin(pParser);
}

int CFileSharingVisitor::Process(CXMLParser* pParser) {
  auto* pBrowser = static_cast<CFileBrowser*>(m_pOwner);
  IXMLDOMNodeListPtr roots = pParser->FindNode(u"RootTag");
  IXMLDOMNodePtr pRoot = roots ? roots->Getitem(0) : IXMLDOMNodePtr();
  if (!pRoot) return 1;
  // Only direct children of the root count. A missing root or an empty list adds nothing and still
  // returns 1.
  IXMLDOMNodeListPtr files = pRoot->selectNodes(u"File");
  for (LONG i = 0; files && i < files->Getlength(); ++i) {
    IXMLDOMElementPtr pFile(files->Getitem(i));
    if (!pFile || !pFile->hasAttribute(u"Type")) continue;
    const std::u16string strType = pFile->getAttribute(u"Type");
    if (lstrcmpiW(strType.c_str(), u"Photo") == 0) {
      pBrowser->AddListedPhoto(pFile->Gettext().c_str());
    } else if (lstrcmpiW(strType.c_str(), u"PPT") == 0) {
      // The slide paths keep their document order; without Split_File elements the presentation is
      // handed over with none.
      std::vector<CString> slides;
      IXMLDOMNodeListPtr splits = pFile->selectNodes(u"Split_File");
      for (LONG j = 0; splits && j < splits->Getlength(); ++j) slides.emplace_back(splits->Getitem(j)->Gettext().c_str());
      pBrowser->AddListedPresentation(slides);
    }
  }
  return 1;
}
