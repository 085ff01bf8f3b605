#include "Program/Common/CXMLFileVisitor.h"

#include "Program/Common/CXMLParser.h"

CXMLFileVisitor::CXMLFileVisitor(void* pOwner, LPCWSTR szFilePath)
    : m_pOwner(pOwner), m_strFilePath(szFilePath) {}

CXMLFileVisitor::~CXMLFileVisitor() {}

int CXMLFileVisitor::Begin(CXMLParser* pParser) {
  return pParser->LoadFile(m_strFilePath, u"RootTag");
}

int CXMLFileVisitor::End(CXMLParser* pParser) {
  return 1;
}
