// Reads an item order file into the remembered positions of a name order: one "Elem" per
// position under "RootTag", its "Order" attribute the position and its text the name.
#pragma once

#include "Program/Common/CNameOrderList.h"
#include "Program/Common/CXMLFileVisitor.h"

class COrderFileReader : public CXMLFileVisitor {
 public:
  COrderFileReader(CNameOrderList* pOrder, LPCWSTR szFilePath);

  int Begin(CXMLParser* pParser) override;
  int Process(CXMLParser* pParser) override;

  // Positions beyond this are not remembered: no list holds that many items, and a hostile file
  // must not make the order grow without bound.
  static constexpr int kMaxPosition = 9999;
  static constexpr LONGLONG kMaxFileSize = 8LL * 1024 * 1024;
};
