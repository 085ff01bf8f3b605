#include "Program/Common/CResourceNode.h"

#include "Program/Common/PathAux.h"
#include "platform/shell/path.h"

CResourceNode::CResourceNode() : CDefNode(u"Resource") {}

void CResourceNode::SetAttribute(LPCWSTR szName, LPCWSTR szValue) {
  CString strName(szName);
  if (strName.CompareNoCase(u"Lang") == 0) {
    m_strLang = szValue;
    m_strLang.MakeUpper();
  } else if (strName.CompareNoCase(u"Path") == 0) {
    m_strPath = szValue;
  }
}

HRESULT CResourceNode::Finalize(const CPathMacroExpander* pExpander) {
  if (pExpander) pExpander->ExpandSharedFilesMacro(m_strPath);
  m_strPath.Replace(u"//", u"/");
  return !m_strPath.IsEmpty() && PathFileExistsW(m_strPath) ? S_OK : E_FAIL;
}
