// Reads a definition file into a tree of nodes that a builder makes, walking the whole document
// depth first. One reader per process.
#pragma once

#include "platform/base/base.h"
#include "platform/xml/xml.h"

class CDefNode;
class IDefNodeBuilder;

class CXMLDefReader {
 public:
  static CXMLDefReader& Instance();

  // E_FAIL when the file is missing or the document cannot be made; a file that does not parse
  // gives an empty tree and S_OK.
  HRESULT Load(LPCWSTR szPath, IDefNodeBuilder* pBuilder);
  // A new document; with a path, the file loaded into it (the load's result).
  HRESULT CreateDocument(LPCWSTR szPath, IXMLDOMDocumentPtr& pDoc);

 private:
  CXMLDefReader();
  ~CXMLDefReader();
  CXMLDefReader(const CXMLDefReader&) = delete;
  CXMLDefReader& operator=(const CXMLDefReader&) = delete;

  void Walk(IXMLDOMNodePtr pNode, CDefNode* pParent, IDefNodeBuilder* pBuilder, int nDepth);

  IXMLDOMDocumentPtr m_pDoc;
};

// The language code of the content's Language.xml entry for the code (upper case), or the
// default text when the file is missing or does not list the language.
CString LoadLanguageList(LPCWSTR szContentPath, LPCWSTR szDefault, LPCWSTR szLangCode);
void LoadLanguageList(CString* pResult, LPCWSTR szContentPath, LPCWSTR szDefault, LPCWSTR szLangCode);
