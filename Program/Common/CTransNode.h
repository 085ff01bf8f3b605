// A translated name and description inside a language entry.
#pragma once

#include "Program/Common/CDefNode.h"

class CTransNode : public CDefNode {
 public:
  CTransNode();

  void SetAttribute(LPCWSTR szName, LPCWSTR szValue) override;
  HRESULT Finalize(const CPathMacroExpander* pExpander) override;

  const CString& GetTransName() const { return m_strTransName; }
  const CString& GetDesc() const { return m_strDesc; }

 private:
  CString m_strTransName;  // upper case
  CString m_strDesc;
};
