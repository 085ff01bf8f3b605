// Makes the virtual camera the video device of the Skype user who signed in last, in that
// user's Skype configuration file; the file is written back when the parser ends.
#pragma once

#include "platform/base/base.h"
#include "platform/xml/xml.h"

class SkypeXML_Parser {
 public:
  SkypeXML_Parser();
  ~SkypeXML_Parser();

  BOOL IsConfigFileExist();
  // S_OK when loaded, S_FALSE when the file did not parse, E_FAIL when it is missing.
  HRESULT Load();
  // Sets root/Lib/Video/Device to the filter's name; a missing element changes nothing.
  HRESULT SetDefaultSourceFilter();
  IXMLDOMNodePtr FindChildNode(IXMLDOMNodePtr pNode, LPCWSTR szName);

  LPCWSTR GetConfigPath() const { return m_szConfigPath; }

 private:
  IXMLDOMDocumentPtr m_pDoc;
  WCHAR m_szConfigPath[MAX_PATH];
  // Only a document that parsed is written back.
  BOOL m_bLoaded;
};

// Whether a Skype user name can stand as one folder name below Skype's folder.
BOOL IsSafeSkypeUserName(LPCWSTR szUser);
