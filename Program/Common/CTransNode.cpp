#include "Program/Common/CTransNode.h"

CTransNode::CTransNode() : CDefNode(u"Trans") {}

void CTransNode::SetAttribute(LPCWSTR szName, LPCWSTR szValue) {
  CString strName(szName);
  if (strName.CompareNoCase(u"Name") == 0) {
    m_strTransName = szValue;
    m_strTransName.MakeUpper();
  } else if (strName.CompareNoCase(u"Desc") == 0) {
    m_strDesc = szValue;
  }
}

HRESULT CTransNode::Finalize(const CPathMacroExpander* pExpander) {
  return S_OK;
}
