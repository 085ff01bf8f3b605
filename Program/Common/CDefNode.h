// A node of a definition tree built from an XML file: a name and the child nodes it owns.
#pragma once

#include <vector>

#include "platform/base/base.h"

class CPathMacroExpander;

class CDefNode {
 public:
  explicit CDefNode(LPCWSTR szName);
  virtual ~CDefNode();

  // Passes an event to every node below; no node reacts to one yet.
  virtual void Broadcast(int nEvent);
  virtual void SetAttribute(LPCWSTR szName, LPCWSTR szValue);
  virtual HRESULT Finalize(const CPathMacroExpander* pExpander);

  void AppendChild(CDefNode* pChild);
  int GetChildCount() const;
  CDefNode* GetChild(int nIndex) const;
  const CString& GetName() const { return m_strName; }

 protected:
  CString m_strName;
  // Made on the first child.
  std::vector<CDefNode*>* m_pChildren;
};
