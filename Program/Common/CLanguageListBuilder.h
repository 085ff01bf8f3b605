// Builds the list of languages of a content item from its Language.xml: the root's children are
// the Resource entries, in file order.
#pragma once

#include "Program/Common/IDefNodeBuilder.h"

class CPathMacroExpander;

class CLanguageListBuilder : public IDefNodeBuilder {
 public:
  // Takes ownership of the expander.
  explicit CLanguageListBuilder(CPathMacroExpander* pExpander);
  ~CLanguageListBuilder() override;

  CDefNode* CreateNode(IXMLDOMNodePtr pNode, CDefNode* pParent) override;
  CDefNode* CreateRoot() override;
  int GetCount() override;
  HRESULT GetItem(int nIndex, CDefNode** ppNode) override;

 private:
  // Reads the attributes into the new node and hangs it below the parent; deletes it and
  // answers none when it does not finalize.
  CDefNode* ReadNode(CDefNode* pNew, IXMLDOMNodePtr pNode, CDefNode* pParent);

  CDefNode* m_pRoot;
  CPathMacroExpander* m_pExpander;
};
