// One language of a content item: its code and the path of its resource.
#pragma once

#include "Program/Common/CDefNode.h"

class CResourceNode : public CDefNode {
 public:
  CResourceNode();

  void SetAttribute(LPCWSTR szName, LPCWSTR szValue) override;
  // Expands the path macros, makes doubled separators single; S_OK when the path exists.
  HRESULT Finalize(const CPathMacroExpander* pExpander) override;

  const CString& GetLang() const { return m_strLang; }
  const CString& GetPath() const { return m_strPath; }

 private:
  CString m_strLang;  // upper case
  CString m_strPath;
};
