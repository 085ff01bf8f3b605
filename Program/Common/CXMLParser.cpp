#include "Program/Common/CXMLParser.h"

#include "Program/Common/DumpMsg.h"
#include "platform/com/com.h"
#include "platform/shell/path.h"

static const char* const s_szTraceSource = "./Common/CXMLParser";

CXMLParser::CXMLParser() : m_pDoc(nullptr), m_pRoot(nullptr), m_nVisitPhase(0) {
  CoInitialize(nullptr);
}

CXMLParser::~CXMLParser() {
  m_pRoot.Release();
  m_pDoc.Release();
  CoUninitialize();
}

HRESULT CXMLParser::CreateDocument() {
  m_pDoc.Release();
  return m_pDoc.CreateInstance(u"MSXML.DOMDocument", nullptr, CLSCTX_ALL);
}

BOOL CXMLParser::LoadFile(LPCWSTR szPath, LPCWSTR szRootTag) {
  if (FAILED(CreateDocument())) return FALSE;
  if (!szPath || !PathFileExistsW(szPath)) return FALSE;
  // Our document loads synchronously whatever its asynchronous mode says.
  if (m_pDoc->load(szPath) == S_OK) return TRUE;
  CString strReason(m_pDoc->GetparseErrorReason());
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(u"Can't load <%s>: %s\n", szPath, strReason.GetString());
  return FALSE;
}

void CXMLParser::Save(LPCWSTR szPath) {
  if (!m_pDoc) return;
  HRESULT hr = m_pDoc->save(szPath);
  if (FAILED(hr)) {
    DUMP_MSG_HEADER(s_szTraceSource);
    DumpMsgW(u"Can't save <%s>: %#08x\n", szPath ? szPath : u"", hr);
  }
}

void CXMLParser::NewDocument(LPCWSTR szRootTag) {
  if (!m_pDoc) return;
  m_pDoc->appendChild(m_pDoc->createProcessingInstruction(u"xml", u"version='1.0' encoding='UTF-8'"));
  m_pRoot = m_pDoc->createElement(szRootTag);
  m_pDoc->appendChild(m_pRoot);
}

IXMLDOMElementPtr CXMLParser::AppendElement(IXMLDOMNodePtr pParent, LPCWSTR szTag) {
  if (!m_pDoc) return nullptr;
  return IXMLDOMElementPtr(pParent->appendChild(m_pDoc->createElement(szTag)));
}

IXMLDOMElementPtr CXMLParser::AddElementUnder(LPCWSTR szParentTag, LPCWSTR szTag) {
  if (!m_pDoc || !m_pRoot) return nullptr;
  IXMLDOMNodePtr pParent;
  CString strRootName(m_pRoot->GetnodeName());
  if (strRootName.CompareNoCase(szParentTag) == 0) {
    pParent = m_pRoot;
  } else {
    pParent = FindNodeUnder(szParentTag, m_pRoot)->Getitem(0);
  }
  if (!pParent) return nullptr;
  return IXMLDOMElementPtr(pParent->appendChild(m_pDoc->createElement(szTag)));
}

BOOL CXMLParser::SetAttribute(IXMLDOMElementPtr pElement, LPCWSTR szName, LPCWSTR szValue) {
  return SUCCEEDED(pElement->setAttribute(szName, szValue)) ? TRUE : FALSE;
}

BOOL CXMLParser::SetNodeText(IXMLDOMNodePtr pNode, LPCWSTR szText) {
  return SUCCEEDED(pNode->Puttext(szText)) ? TRUE : FALSE;
}

IXMLDOMNodeListPtr CXMLParser::FindNode(LPCWSTR szTag, IXMLDOMNodePtr pNode) {
  if (pNode) return pNode->selectNodes(szTag);
  if (!m_pDoc) return nullptr;
  return m_pDoc->selectNodes(szTag);
}

IXMLDOMNodeListPtr CXMLParser::FindNodeUnder(LPCWSTR szTag, IXMLDOMNodePtr pNode) {
  IXMLDOMNodeListPtr pList = pNode->selectNodes(szTag);
  if (pList && pList->Getlength() > 0) return pList;

  IXMLDOMNodeListPtr pChildren = pNode->GetchildNodes();
  for (LONG i = 0; i < pChildren->Getlength(); ++i) {
    IXMLDOMNodeListPtr pFound = FindNodeUnder(szTag, pChildren->Getitem(i));
    if (pFound) return pFound;
  }
  CString strNodeName(pNode->GetnodeName());
  DUMP_MSG_HEADER(s_szTraceSource);
  DumpMsgW(u"Can't find tag<%s> under <%s>\n", szTag ? szTag : u"", strNodeName.GetString());
  return nullptr;
}

int CXMLParser::VisitStep(IXMLVisitor* pVisitor) {
  switch (m_nVisitPhase) {
    case 0:
      m_nVisitPhase = 1;
      return pVisitor->Begin(this);
    case 1:
      m_nVisitPhase = 2;
      return pVisitor->Process(this);
    default:
      pVisitor->End(this);
      m_nVisitPhase = 0;
      return 0;
  }
}
