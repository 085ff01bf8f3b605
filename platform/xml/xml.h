// The XML area: the DOM document of the system's XML parser ("MSXML.DOMDocument"), its nodes,
// node lists and attribute maps, in the shape of the compiler's COM smart pointers.
//
// Each handle shares ownership of its document, as a COM reference would, so a node stays usable
// after the document handle is gone. Calls never throw: a failing call answers an empty handle,
// an empty text or a failure code. A node created by the document and not yet appended, or one
// removed from its parent, belongs to the document until it is appended again. Loading a file
// replaces the whole tree; handles to the nodes of the earlier tree become empty.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/base/result.h"
#include "platform/base/types.h"

// DOMDocument {2933BF90-7B36-11D2-B20E-00C04F983E60} and its interface.
inline constexpr CLSID CLSID_DOMDocument = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr IID IID_IXMLDOMDocument = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

enum DOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};

namespace tx::xml {
struct DocumentState;
}

class IXMLDOMNodeListPtr;
class IXMLDOMNamedNodeMapPtr;
class IXMLDOMDocumentPtr;

// A node of a document: element, text, comment, processing instruction, attribute or the
// document itself.
class IXMLDOMNodePtr {
 public:
  IXMLDOMNodePtr() = default;
  IXMLDOMNodePtr(std::nullptr_t) {}

  explicit operator bool() const { return IsValid(); }
  bool operator!() const { return !IsValid(); }
  friend bool operator==(const IXMLDOMNodePtr& a, std::nullptr_t) { return !a.IsValid(); }
  friend bool operator==(const IXMLDOMNodePtr& a, const IXMLDOMNodePtr& b) { return a.SameNode(b); }
  // Reads as the Windows smart pointers do: p->GetnodeName().
  IXMLDOMNodePtr* operator->() { return this; }
  const IXMLDOMNodePtr* operator->() const { return this; }
  void Release() { *this = IXMLDOMNodePtr(); }

  DOMNodeType GetnodeType() const;
  // "#text", "#comment", "#cdata-section", "#document", the tag, the target or the attribute name.
  std::u16string GetnodeName() const;
  // The value of a text, comment, CDATA, processing instruction or attribute; empty otherwise.
  std::u16string GetnodeValue() const;
  // The text content: for an element or the document the text of every text node below it.
  std::u16string Gettext() const;
  // Replaces the content with one text node (the value of a leaf node).
  HRESULT Puttext(LPCWSTR text);
  // The node and everything below it as XML text.
  std::u16string Getxml() const;

  IXMLDOMNodePtr GetparentNode() const;
  IXMLDOMNodePtr GetfirstChild() const;
  IXMLDOMNodePtr GetlastChild() const;
  IXMLDOMNodePtr GetnextSibling() const;
  IXMLDOMNodePtr GetpreviousSibling() const;
  IXMLDOMNodeListPtr GetchildNodes() const;
  BOOL hasChildNodes() const;
  IXMLDOMNamedNodeMapPtr Getattributes() const;
  IXMLDOMDocumentPtr GetownerDocument() const;

  // Moves the child (a new node, or one from elsewhere in the same document) to the end of
  // this node's children; answers it, or an empty node when the move is not allowed.
  IXMLDOMNodePtr appendChild(const IXMLDOMNodePtr& child);
  // Moves the child before the reference node (at the end when the reference is empty).
  IXMLDOMNodePtr insertBefore(const IXMLDOMNodePtr& child, const IXMLDOMNodePtr& reference);
  IXMLDOMNodePtr removeChild(const IXMLDOMNodePtr& child);

  // XPath selection relative to this node: a bare tag selects the children of that name.
  IXMLDOMNodeListPtr selectNodes(LPCWSTR query) const;
  IXMLDOMNodePtr selectSingleNode(LPCWSTR query) const;

 protected:
  friend struct tx::xml::DocumentState;
  friend class IXMLDOMNodeListPtr;
  friend class IXMLDOMNamedNodeMapPtr;
  IXMLDOMNodePtr(std::shared_ptr<tx::xml::DocumentState> doc, void* node, void* attribute);
  bool IsValid() const;
  bool SameNode(const IXMLDOMNodePtr& other) const;

  std::shared_ptr<tx::xml::DocumentState> m_doc;
  void* m_node = nullptr;       // pugi node
  void* m_attribute = nullptr;  // pugi attribute, for attribute nodes
  uint64_t m_generation = 0;
};

// An element: the same node, empty unless it is an element (as QueryInterface would answer).
class IXMLDOMElementPtr : public IXMLDOMNodePtr {
 public:
  IXMLDOMElementPtr() = default;
  IXMLDOMElementPtr(std::nullptr_t) {}
  IXMLDOMElementPtr(const IXMLDOMNodePtr& node);
  IXMLDOMElementPtr* operator->() { return this; }
  const IXMLDOMElementPtr* operator->() const { return this; }

  std::u16string GettagName() const { return GetnodeName(); }
  // The attribute's value; empty when it is absent (see hasAttribute).
  std::u16string getAttribute(LPCWSTR name) const;
  BOOL hasAttribute(LPCWSTR name) const;
  // E_INVALIDARG for a name that is no XML name.
  HRESULT setAttribute(LPCWSTR name, LPCWSTR value);
  HRESULT removeAttribute(LPCWSTR name);
  IXMLDOMNodeListPtr getElementsByTagName(LPCWSTR tag) const;
};

// A snapshot of nodes, in document order.
class IXMLDOMNodeListPtr {
 public:
  IXMLDOMNodeListPtr() = default;
  IXMLDOMNodeListPtr(std::nullptr_t) {}
  explicit operator bool() const { return m_valid; }
  bool operator!() const { return !m_valid; }
  friend bool operator==(const IXMLDOMNodeListPtr& a, std::nullptr_t) { return !a.m_valid; }
  IXMLDOMNodeListPtr* operator->() { return this; }
  const IXMLDOMNodeListPtr* operator->() const { return this; }

  LONG Getlength() const { return static_cast<LONG>(m_nodes.size()); }
  // Empty when the index is out of range.
  IXMLDOMNodePtr Getitem(LONG index) const;
  // Iteration as the DOM has it: the next node, empty after the last.
  IXMLDOMNodePtr nextNode();
  void reset() { m_next = 0; }

 private:
  friend class IXMLDOMNodePtr;
  friend class IXMLDOMElementPtr;
  friend class IXMLDOMDocumentPtr;
  std::vector<IXMLDOMNodePtr> m_nodes;
  size_t m_next = 0;
  bool m_valid = false;
};

// The attributes of an element, in document order.
class IXMLDOMNamedNodeMapPtr {
 public:
  IXMLDOMNamedNodeMapPtr() = default;
  explicit operator bool() const { return m_owner.IsValid(); }
  bool operator!() const { return !m_owner.IsValid(); }
  IXMLDOMNamedNodeMapPtr* operator->() { return this; }
  const IXMLDOMNamedNodeMapPtr* operator->() const { return this; }

  LONG Getlength() const;
  IXMLDOMNodePtr Getitem(LONG index) const;
  IXMLDOMNodePtr getNamedItem(LPCWSTR name) const;

 private:
  friend class IXMLDOMNodePtr;
  IXMLDOMNodePtr m_owner;
};

// The document. Empty until CreateInstance.
class IXMLDOMDocumentPtr : public IXMLDOMNodePtr {
 public:
  IXMLDOMDocumentPtr() = default;
  IXMLDOMDocumentPtr(std::nullptr_t) {}
  IXMLDOMDocumentPtr* operator->() { return this; }
  const IXMLDOMDocumentPtr* operator->() const { return this; }

  // Creates a new, empty document for the program identifiers "MSXML.DOMDocument",
  // "Msxml2.DOMDocument" (with or without a version) or the class DOMDocument, replacing the one
  // held; REGDB_E_CLASSNOTREG for any other class. The class context is accepted as given.
  HRESULT CreateInstance(LPCWSTR progId, void* outer = nullptr, DWORD clsContext = 0);
  HRESULT CreateInstance(REFCLSID clsid, void* outer = nullptr, DWORD clsContext = 0);

  // Loading is always synchronous; the flag is kept only to be read back.
  void Putasync(BOOL async);
  BOOL Getasync() const;
  // When clear (the default), text nodes of blanks only are dropped at load.
  void PutpreserveWhiteSpace(BOOL preserve);
  BOOL GetpreserveWhiteSpace() const;

  // Replaces the tree with the file's. S_OK when it parsed; S_FALSE, with an empty document,
  // when the file cannot be read or does not parse (GetparseErrorReason says why);
  // E_INVALIDARG without a path.
  HRESULT load(LPCWSTR path);
  HRESULT loadXML(LPCWSTR text);
  std::u16string GetparseErrorReason() const;
  // Writes the document to the path whole: a new file beside it is renamed over the old one.
  HRESULT save(LPCWSTR path) const;

  IXMLDOMElementPtr GetdocumentElement() const;
  // E_INVALIDARG, with no node, for a tag that is no XML name.
  IXMLDOMElementPtr createElement(LPCWSTR tag);
  IXMLDOMNodePtr createTextNode(LPCWSTR text);
  IXMLDOMNodePtr createComment(LPCWSTR text);
  // The target "xml" makes the XML declaration, written back with the data as given.
  IXMLDOMNodePtr createProcessingInstruction(LPCWSTR target, LPCWSTR data);
};
