#include "Program/Common/CLanguageListBuilder.h"

#include "Program/Common/CDefNode.h"
#include "Program/Common/CResourceNode.h"
#include "Program/Common/CTransNode.h"
#include "Program/Common/PathAux.h"

CLanguageListBuilder::CLanguageListBuilder(CPathMacroExpander* pExpander)
    : m_pRoot(nullptr), m_pExpander(pExpander) {}

CLanguageListBuilder::~CLanguageListBuilder() {
  delete m_pRoot;
  delete m_pExpander;
}

CDefNode* CLanguageListBuilder::CreateNode(IXMLDOMNodePtr pNode, CDefNode* pParent) {
  CString strName(pNode->GetnodeName());
  if (strName.CompareNoCase(u"Resource") == 0) return ReadNode(new CResourceNode(), pNode, pParent);
  if (strName.CompareNoCase(u"Trans") == 0) {
    if (!pParent) return nullptr;
    return ReadNode(new CTransNode(), pNode, pParent);
  }
  return pParent;
}

CDefNode* CLanguageListBuilder::ReadNode(CDefNode* pNew, IXMLDOMNodePtr pNode, CDefNode* pParent) {
  IXMLDOMNamedNodeMapPtr pAttributes = pNode->Getattributes();
  for (LONG i = 0; i < pAttributes->Getlength(); ++i) {
    IXMLDOMNodePtr pAttribute = pAttributes->Getitem(i);
    CString strName(pAttribute->GetnodeName());
    CString strValue(pAttribute->Gettext());
    pNew->SetAttribute(strName, strValue);
  }
  // A node with no parent to hold it (inside a dropped entry) would belong to nobody.
  if (FAILED(pNew->Finalize(m_pExpander)) || !pParent) {
    delete pNew;
    return nullptr;
  }
  pParent->AppendChild(pNew);
  return pNew;
}

CDefNode* CLanguageListBuilder::CreateRoot() {
  if (!m_pRoot) m_pRoot = new CDefNode(u"Root");
  return m_pRoot;
}

int CLanguageListBuilder::GetCount() {
  return m_pRoot ? m_pRoot->GetChildCount() : 0;
}

HRESULT CLanguageListBuilder::GetItem(int nIndex, CDefNode** ppNode) {
  if (!ppNode || nIndex < 0 || nIndex >= GetCount()) return E_FAIL;
  *ppNode = m_pRoot->GetChild(nIndex);
  return S_OK;
}
