// A visitor of one file for one owner: Begin loads the file, End has nothing to do; the derived
// reader supplies Process.
#pragma once

#include "Program/Common/IXMLVisitor.h"
#include "platform/base/base.h"

class CXMLFileVisitor : public IXMLVisitor {
 public:
  CXMLFileVisitor(void* pOwner, LPCWSTR szFilePath);
  ~CXMLFileVisitor() override;

  int Begin(CXMLParser* pParser) override;
  int End(CXMLParser* pParser) override;

 protected:
  void* m_pOwner;
  CString m_strFilePath;
};
