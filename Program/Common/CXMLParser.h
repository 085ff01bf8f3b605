// One XML document and its root element, for the programs' own XML files, read or written by an
// IXMLVisitor one phase per VisitStep.
#pragma once

#include "Program/Common/IXMLVisitor.h"
#include "platform/base/base.h"
#include "platform/xml/xml.h"

class CXMLParser {
 public:
  CXMLParser();
  ~CXMLParser();

  HRESULT CreateDocument();
  // The expected root tag is not checked. FALSE for a missing file, a failed creation and a file
  // that does not parse.
  BOOL LoadFile(LPCWSTR szPath, LPCWSTR szRootTag);
  void Save(LPCWSTR szPath);
  // Starts the held document with the XML declaration and the root element.
  void NewDocument(LPCWSTR szRootTag);

  IXMLDOMElementPtr AppendElement(IXMLDOMNodePtr pParent, LPCWSTR szTag);
  IXMLDOMElementPtr AddElementUnder(LPCWSTR szParentTag, LPCWSTR szTag);
  BOOL SetAttribute(IXMLDOMElementPtr pElement, LPCWSTR szName, LPCWSTR szValue);
  BOOL SetNodeText(IXMLDOMNodePtr pNode, LPCWSTR szText);

  // The children of the node (or of the document) that bear the tag.
  IXMLDOMNodeListPtr FindNode(LPCWSTR szTag, IXMLDOMNodePtr pNode = nullptr);
  // Depth first: the first non-empty set of children bearing the tag; no list when none.
  IXMLDOMNodeListPtr FindNodeUnder(LPCWSTR szTag, IXMLDOMNodePtr pNode);

  // One phase per call: Begin, Process, End; 0 once the run is over.
  int VisitStep(IXMLVisitor* pVisitor);

  IXMLDOMDocumentPtr GetDocument() const { return m_pDoc; }
  IXMLDOMNodePtr GetRoot() const { return m_pRoot; }

 private:
  IXMLDOMDocumentPtr m_pDoc;
  IXMLDOMNodePtr m_pRoot;
  int m_nVisitPhase;
};
