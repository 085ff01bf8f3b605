#include "Program/Common/CDefNode.h"

CDefNode::CDefNode(LPCWSTR szName) : m_strName(szName), m_pChildren(nullptr) {}

CDefNode::~CDefNode() {
  if (m_pChildren) {
    for (CDefNode* pChild : *m_pChildren) delete pChild;
    delete m_pChildren;
  }
}

void CDefNode::Broadcast(int nEvent) {
  if (!m_pChildren) return;
  for (CDefNode* pChild : *m_pChildren) pChild->Broadcast(nEvent);
}

void CDefNode::SetAttribute(LPCWSTR szName, LPCWSTR szValue) {}

HRESULT CDefNode::Finalize(const CPathMacroExpander* pExpander) {
  return S_OK;
}

void CDefNode::AppendChild(CDefNode* pChild) {
  if (!m_pChildren) m_pChildren = new std::vector<CDefNode*>();
  m_pChildren->push_back(pChild);
}

int CDefNode::GetChildCount() const {
  return m_pChildren ? static_cast<int>(m_pChildren->size()) : 0;
}

CDefNode* CDefNode::GetChild(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetChildCount()) return nullptr;
  return (*m_pChildren)[static_cast<size_t>(nIndex)];
}
