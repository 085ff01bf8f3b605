// The reader of the file-sharing list file: each "File" element of the first "RootTag" goes to
// the file-sharing list, a picture by its path, a presentation by its slides' paths.
#pragma once

#include "Program/Common/CXMLFileVisitor.h"

class CFileBrowser;

class CFileSharingVisitor : public CXMLFileVisitor {
 public:
  CFileSharingVisitor(CFileBrowser* pBrowser, LPCWSTR szFilePath);

  // Refuses a list file too large to be the program's own before it is parsed.
  int Begin(CXMLParser* pParser) override;
  int Process(CXMLParser* pParser) override;

  // Larger list files are not read: a thousand entries take a small part of this.
  static constexpr ULONGLONG kMaxListFileBytes = 4 * 1024 * 1024;
};
