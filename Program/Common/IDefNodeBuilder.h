// Turns the elements of a definition file into the nodes of a definition tree.
#pragma once

#include "platform/base/base.h"
#include "platform/xml/xml.h"

class CDefNode;

class IDefNodeBuilder {
 public:
  virtual ~IDefNodeBuilder() {}
  // The tree node for the DOM node below the parent: a new node, the parent itself for nodes
  // that are read through, or none to drop the node with everything inside it.
  virtual CDefNode* CreateNode(IXMLDOMNodePtr pNode, CDefNode* pParent) = 0;
  virtual CDefNode* CreateRoot() = 0;
  virtual int GetCount() = 0;
  virtual HRESULT GetItem(int nIndex, CDefNode** ppNode) = 0;
};
