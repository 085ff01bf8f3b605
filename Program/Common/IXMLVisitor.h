// A reader or writer that CXMLParser::VisitStep drives: Begin, then Process, then End.
#pragma once

class CXMLParser;

class IXMLVisitor {
 public:
  virtual ~IXMLVisitor() {}
  // Non-zero goes on with the next phase.
  virtual int Begin(CXMLParser* pParser) = 0;
  virtual int End(CXMLParser* pParser) = 0;
  // Non-zero goes on with the next phase.
  virtual int Process(CXMLParser* pParser) = 0;
};
