// The DOM over pugixml. Nodes never leave the pugi document while a handle may point at them:
// new and removed nodes wait in a hidden element that is the document's last child and that no
// walk, selection or save shows. Only a load frees nodes, and it bumps the generation so that
// handles to the old tree answer as empty.
#include "platform/xml/xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

#include "platform/base/file_bytes.h"
#include "platform/base/wstr.h"

namespace tx::xml {

namespace {

// Marks the handle of the document node itself, which survives loads.
char g_documentMarker;
void* const kDocumentNode = &g_documentMarker;

std::string Utf8(LPCWSTR s) {
  return s ? tx::ToUtf8(s) : std::string();
}
std::u16string Utf16(const char* s) {
  return s ? tx::FromUtf8(s) : std::u16string();
}

bool IsNameStart(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(char16_t c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool IsXmlName(LPCWSTR s) {
  if (!s || !IsNameStart(s[0])) return false;
  for (const char16_t* p = s + 1; *p; ++p) {
    if (!IsNameChar(*p)) return false;
  }
  return true;
}

// The characters XML allows: tab, line feed, carriage return and the code points from space up,
// without surrogates, U+FFFE and U+FFFF.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether the text is well-formed UTF-8 (shortest forms only) of XML characters.
bool IsXmlText(const char* s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    uint32_t c = *p;
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return false;
    if (more) c &= 0x3F >> more;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      c = c << 6 | (p[i] & 0x3F);
    }
    constexpr uint32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kShortest[more] || !IsXmlChar(c)) return false;
    p += more + 1;
  }
  return true;
}

// Whether the document holds the character 0: a zero code unit of its encoding.
bool HasZeroUnit(const void* data, size_t size, pugi::xml_encoding encoding) {
  size_t unit = 1;
  if (encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf16_be) unit = 2;
  if (encoding == pugi::encoding_utf32_le || encoding == pugi::encoding_utf32_be) unit = 4;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i + unit <= size; i += unit) {
    bool zero = true;
    for (size_t b = 0; b < unit && zero; ++b) zero = p[i + b] == 0;
    if (zero) return true;
  }
  return false;
}

// The value of a digit in the base, or -1.
int DigitValue(char ch, int base) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  char lower = static_cast<char>(ch | 0x20);
  if (base == 16 && lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// Whether every character reference ("&#n;", "&#xh;") in text read without reference decoding
// names an XML character. The parser would decode "&#0;" into a terminator that cuts the text.
bool HasOnlyXmlCharReferences(const char* s) {
  for (const char* p = std::strstr(s, "&#"); p; p = std::strstr(p, "&#")) {
    p += 2;
    int base = *p == 'x' ? 16 : 10;
    if (base == 16) ++p;
    const char* digits = p;
    uint32_t c = 0;
    for (int d; (d = DigitValue(*p, base)) >= 0; ++p) {
      c = c * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
      if (c > 0x10FFFF) return false;
    }
    if (p == digits || *p != ';' || !IsXmlChar(c)) return false;
  }
  return true;
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

struct DocumentState {
  pugi::xml_document doc;
  pugi::xml_node limbo;
  uint64_t generation = 1;
  bool async = true;
  bool preserveWhiteSpace = false;
  pugi::xml_encoding encoding = pugi::encoding_utf8;
  bool writeBom = false;
  std::u16string parseError;

  DocumentState() { ResetTree(); }

  void ResetTree() {
    doc.reset();
    ++generation;
    limbo = doc.append_child(pugi::node_element);
  }

  pugi::xml_node Resolve(const IXMLDOMNodePtr& h) const {
    if (h.m_node == kDocumentNode) return doc;
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(h.m_node));
  }
  pugi::xml_attribute ResolveAttribute(const IXMLDOMNodePtr& h) const {
    return pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(h.m_attribute));
  }

  bool InLimbo(pugi::xml_node n) const {
    for (; n; n = n.parent()) {
      if (n == limbo) return true;
    }
    return false;
  }

  static IXMLDOMNodePtr Wrap(const std::shared_ptr<DocumentState>& self, pugi::xml_node n) {
    if (!n || n == self->limbo) return IXMLDOMNodePtr();
    if (n == self->doc) return IXMLDOMNodePtr(self, kDocumentNode, nullptr);
    return IXMLDOMNodePtr(self, n.internal_object(), nullptr);
  }
  static IXMLDOMNodePtr WrapAttribute(const std::shared_ptr<DocumentState>& self, pugi::xml_node owner,
                                      pugi::xml_attribute a) {
    if (!a) return IXMLDOMNodePtr();
    return IXMLDOMNodePtr(self, owner.internal_object(), a.internal_object());
  }
  static const std::shared_ptr<DocumentState>& State(const IXMLDOMNodePtr& h) { return h.m_doc; }
  static void MakeDocument(IXMLDOMNodePtr& h, std::shared_ptr<DocumentState> state) {
    h.m_doc = std::move(state);
    h.m_node = kDocumentNode;
    h.m_attribute = nullptr;
    h.m_generation = 0;
  }

  // The element at the top of the document, not counting the hidden one.
  pugi::xml_node DocumentElement() const {
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element && c != limbo) return c;
    }
    return pugi::xml_node();
  }

  // Whether the child may go below the parent as the DOM allows it: only one element and no text
  // at the top of the document, nothing below leaves, no node below itself.
  bool MayInsert(pugi::xml_node parent, pugi::xml_node child) const {
    if (!child || child == doc || child == limbo) return false;
    if (parent.type() != pugi::node_element && parent.type() != pugi::node_document) return false;
    for (pugi::xml_node p = parent; p; p = p.parent()) {
      if (p == child) return false;
    }
    if (parent == doc) {
      auto t = child.type();
      if (t == pugi::node_pcdata || t == pugi::node_cdata) return false;
      pugi::xml_node top = DocumentElement();
      if (t == pugi::node_element && top && top != child) return false;
    } else if (child.type() == pugi::node_declaration || child.type() == pugi::node_doctype) {
      return false;
    }
    return true;
  }

  // Moves every child of the node to the hidden element, where handles to them stay valid.
  void Orphan(pugi::xml_node n) {
    while (pugi::xml_node c = n.first_child()) {
      if (c == limbo) break;
      if (!limbo.append_move(c)) break;
    }
  }

  // The parser accepts a repeated attribute; a well-formed document has none.
  static bool HasRepeatedAttribute(pugi::xml_node root) {
    struct Checker : pugi::xml_tree_walker {
      bool repeated = false;
      bool for_each(pugi::xml_node& n) override {
        for (pugi::xml_attribute a = n.first_attribute(); a && !repeated; a = a.next_attribute()) {
          for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
            if (std::strcmp(a.name(), b.name()) == 0) repeated = true;
          }
        }
        return !repeated;
      }
    } checker;
    root.traverse(checker);
    return checker.repeated;
  }

  // The parser passes invalid UTF-8 and characters that XML does not allow, raw or as references,
  // on into the tree. A reading without reference decoding shows them all.
  static bool HasOnlyXmlChars(const void* data, size_t size, unsigned flags, pugi::xml_encoding enc) {
    pugi::xml_document raw;
    pugi::xml_parse_result r = raw.load_buffer(data, size, flags & ~pugi::parse_escapes, enc);
    if (!r) return true;  // the reading proper reports what is wrong
    // The parser takes the character 0 for the end of the document and ignores what follows.
    if (HasZeroUnit(data, size, r.encoding)) return false;
    struct Checker : pugi::xml_tree_walker {
      bool ok = true;
      bool for_each(pugi::xml_node& n) override {
        // References are decoded only in text and attribute values.
        ok = IsXmlText(n.name()) && IsXmlText(n.value()) &&
             (n.type() != pugi::node_pcdata || HasOnlyXmlCharReferences(n.value()));
        for (pugi::xml_attribute a = n.first_attribute(); a && ok; a = a.next_attribute())
          ok = IsXmlText(a.name()) && IsXmlText(a.value()) && HasOnlyXmlCharReferences(a.value());
        return ok;
      }
    } checker;
    raw.traverse(checker);
    return checker.ok;
  }

  HRESULT LoadBuffer(const void* data, size_t size, pugi::xml_encoding enc) {
    ResetTree();
    parseError.clear();
    unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments |
                     pugi::parse_doctype;
    if (preserveWhiteSpace) flags |= pugi::parse_ws_pcdata;
    if (!HasOnlyXmlChars(data, size, flags, enc)) {
      parseError = u"The document holds a character that XML does not allow, or is not well-formed";
      return S_FALSE;
    }
    pugi::xml_parse_result r = doc.load_buffer(data, size, flags, enc);
    ++generation;
    if (!r) {
      parseError = Utf16(r.description()) + u" at offset " + tx::FromUtf8(std::to_string(r.offset));
      ResetTree();
      return S_FALSE;
    }
    int elements = 0;
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) ++elements;
    }
    if (elements != 1) {
      parseError = u"Only one top level element is allowed";
      ResetTree();
      return S_FALSE;
    }
    if (HasRepeatedAttribute(doc)) {
      parseError = u"An attribute is repeated in one element";
      ResetTree();
      return S_FALSE;
    }
    encoding = r.encoding == pugi::encoding_wchar ? pugi::encoding_utf8 : r.encoding;
    writeBom = encoding != pugi::encoding_utf8 && encoding != pugi::encoding_latin1;
    limbo = doc.append_child(pugi::node_element);
    return S_OK;
  }
};

}  // namespace tx::xml

using tx::xml::DocumentState;

// Node handles.

IXMLDOMNodePtr::IXMLDOMNodePtr(std::shared_ptr<DocumentState> doc, void* node, void* attribute)
    : m_doc(std::move(doc)), m_node(node), m_attribute(attribute) {
  m_generation = m_doc ? m_doc->generation : 0;
}

bool IXMLDOMNodePtr::IsValid() const {
  if (!m_doc || !m_node) return false;
  return m_node == tx::xml::kDocumentNode || m_generation == m_doc->generation;
}

bool IXMLDOMNodePtr::SameNode(const IXMLDOMNodePtr& other) const {
  if (!IsValid() || !other.IsValid()) return IsValid() == other.IsValid();
  return m_doc == other.m_doc && m_node == other.m_node && m_attribute == other.m_attribute;
}

DOMNodeType IXMLDOMNodePtr::GetnodeType() const {
  if (!IsValid()) return NODE_INVALID;
  if (m_attribute) return NODE_ATTRIBUTE;
  switch (m_doc->Resolve(*this).type()) {
    case pugi::node_document:
      return NODE_DOCUMENT;
    case pugi::node_element:
      return NODE_ELEMENT;
    case pugi::node_pcdata:
      return NODE_TEXT;
    case pugi::node_cdata:
      return NODE_CDATA_SECTION;
    case pugi::node_comment:
      return NODE_COMMENT;
    case pugi::node_pi:
    case pugi::node_declaration:
      return NODE_PROCESSING_INSTRUCTION;
    case pugi::node_doctype:
      return NODE_DOCUMENT_TYPE;
    default:
      return NODE_INVALID;
  }
}

std::u16string IXMLDOMNodePtr::GetnodeName() const {
  if (!IsValid()) return {};
  if (m_attribute) return tx::xml::Utf16(m_doc->ResolveAttribute(*this).name());
  pugi::xml_node n = m_doc->Resolve(*this);
  switch (n.type()) {
    case pugi::node_document:
      return u"#document";
    case pugi::node_pcdata:
      return u"#text";
    case pugi::node_cdata:
      return u"#cdata-section";
    case pugi::node_comment:
      return u"#comment";
    case pugi::node_declaration:
      return u"xml";
    default:
      return tx::xml::Utf16(n.name());
  }
}

std::u16string IXMLDOMNodePtr::GetnodeValue() const {
  if (!IsValid()) return {};
  if (m_attribute) return tx::xml::Utf16(m_doc->ResolveAttribute(*this).value());
  pugi::xml_node n = m_doc->Resolve(*this);
  switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
    case pugi::node_doctype:
      return tx::xml::Utf16(n.value());
    case pugi::node_declaration: {
      std::string data;
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (!data.empty()) data += ' ';
        data += std::string(a.name()) + "=\"" + a.value() + "\"";
      }
      return tx::FromUtf8(data);
    }
    default:
      return {};
  }
}

std::u16string IXMLDOMNodePtr::Gettext() const {
  if (!IsValid()) return {};
  pugi::xml_node n = m_doc->Resolve(*this);
  if (m_attribute || (n.type() != pugi::node_element && n.type() != pugi::node_document))
    return GetnodeValue();
  std::string text;
  struct Collector : pugi::xml_tree_walker {
    std::string* out;
    pugi::xml_node limbo;
    bool for_each(pugi::xml_node& c) override {
      if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)) {
        bool hidden = false;
        for (pugi::xml_node p = c; p && limbo; p = p.parent()) hidden = hidden || p == limbo;
        if (!hidden) *out += c.value();
      }
      return true;
    }
  } collector;
  collector.out = &text;
  // Only the document's own walk passes the hidden element.
  if (n == m_doc->doc) collector.limbo = m_doc->limbo;
  n.traverse(collector);
  return tx::FromUtf8(text);
}

HRESULT IXMLDOMNodePtr::Puttext(LPCWSTR text) {
  if (!IsValid()) return E_POINTER;
  std::string value = tx::xml::Utf8(text);
  if (m_attribute) return m_doc->ResolveAttribute(*this).set_value(value.c_str()) ? S_OK : E_FAIL;
  pugi::xml_node n = m_doc->Resolve(*this);
  switch (n.type()) {
    case pugi::node_element: {
      m_doc->Orphan(n);
      if (!value.empty()) n.append_child(pugi::node_pcdata).set_value(value.c_str());
      return S_OK;
    }
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
      return n.set_value(value.c_str()) ? S_OK : E_FAIL;
    default:
      return E_FAIL;
  }
}

std::u16string IXMLDOMNodePtr::Getxml() const {
  if (!IsValid()) return {};
  if (m_attribute) {
    pugi::xml_attribute a = m_doc->ResolveAttribute(*this);
    return tx::FromUtf8(std::string(a.name()) + "=\"" + a.value() + "\"");
  }
  tx::xml::StringWriter w;
  pugi::xml_node n = m_doc->Resolve(*this);
  if (n == m_doc->doc) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c != m_doc->limbo) c.print(w, "", pugi::format_raw);
    }
  } else {
    n.print(w, "", pugi::format_raw);
  }
  return tx::FromUtf8(w.out);
}

IXMLDOMNodePtr IXMLDOMNodePtr::GetparentNode() const {
  if (!IsValid() || m_attribute) return {};
  return DocumentState::Wrap(m_doc, m_doc->Resolve(*this).parent());
}

IXMLDOMNodePtr IXMLDOMNodePtr::GetfirstChild() const {
  if (!IsValid() || m_attribute) return {};
  return DocumentState::Wrap(m_doc, m_doc->Resolve(*this).first_child());
}

IXMLDOMNodePtr IXMLDOMNodePtr::GetlastChild() const {
  if (!IsValid() || m_attribute) return {};
  pugi::xml_node last = m_doc->Resolve(*this).last_child();
  if (last == m_doc->limbo) last = last.previous_sibling();
  return DocumentState::Wrap(m_doc, last);
}

IXMLDOMNodePtr IXMLDOMNodePtr::GetnextSibling() const {
  if (!IsValid() || m_attribute) return {};
  pugi::xml_node n = m_doc->Resolve(*this);
  if (n.parent() == m_doc->limbo) return {};
  return DocumentState::Wrap(m_doc, n.next_sibling());
}

IXMLDOMNodePtr IXMLDOMNodePtr::GetpreviousSibling() const {
  if (!IsValid() || m_attribute) return {};
  pugi::xml_node n = m_doc->Resolve(*this);
  if (n.parent() == m_doc->limbo) return {};
  return DocumentState::Wrap(m_doc, n.previous_sibling());
}

IXMLDOMNodeListPtr IXMLDOMNodePtr::GetchildNodes() const {
  IXMLDOMNodeListPtr list;
  if (!IsValid()) return list;
  list.m_valid = true;
  if (m_attribute) return list;
  for (pugi::xml_node c = m_doc->Resolve(*this).first_child(); c; c = c.next_sibling()) {
    if (c != m_doc->limbo) list.m_nodes.push_back(DocumentState::Wrap(m_doc, c));
  }
  return list;
}

BOOL IXMLDOMNodePtr::hasChildNodes() const {
  return GetfirstChild() ? TRUE : FALSE;
}

IXMLDOMNamedNodeMapPtr IXMLDOMNodePtr::Getattributes() const {
  IXMLDOMNamedNodeMapPtr map;
  if (IsValid() && !m_attribute && m_doc->Resolve(*this).type() == pugi::node_element) map.m_owner = *this;
  return map;
}

IXMLDOMDocumentPtr IXMLDOMNodePtr::GetownerDocument() const {
  IXMLDOMDocumentPtr doc;
  if (IsValid()) DocumentState::MakeDocument(doc, m_doc);
  return doc;
}

IXMLDOMNodePtr IXMLDOMNodePtr::appendChild(const IXMLDOMNodePtr& child) {
  return insertBefore(child, nullptr);
}

IXMLDOMNodePtr IXMLDOMNodePtr::insertBefore(const IXMLDOMNodePtr& child, const IXMLDOMNodePtr& reference) {
  if (!IsValid() || !child.IsValid() || m_attribute || child.m_attribute || child.m_doc != m_doc) return {};
  pugi::xml_node parent = m_doc->Resolve(*this);
  pugi::xml_node moved = m_doc->Resolve(child);
  if (!m_doc->MayInsert(parent, moved)) return {};
  pugi::xml_node before;
  if (reference.IsValid()) {
    if (reference.m_doc != m_doc || reference.m_attribute) return {};
    before = m_doc->Resolve(reference);
    if (before.parent() != parent) return {};
  } else if (parent == m_doc->doc) {
    before = m_doc->limbo;
  }
  if (before == moved) return child;
  pugi::xml_node result = before ? parent.insert_move_before(moved, before) : parent.append_move(moved);
  return result ? child : IXMLDOMNodePtr();
}

IXMLDOMNodePtr IXMLDOMNodePtr::removeChild(const IXMLDOMNodePtr& child) {
  if (!IsValid() || !child.IsValid() || child.m_doc != m_doc || child.m_attribute) return {};
  pugi::xml_node n = m_doc->Resolve(child);
  if (n.parent() != m_doc->Resolve(*this) || n.type() == pugi::node_declaration ||
      n.type() == pugi::node_doctype) {
    return {};
  }
  return m_doc->limbo.append_move(n) ? child : IXMLDOMNodePtr();
}

IXMLDOMNodeListPtr IXMLDOMNodePtr::selectNodes(LPCWSTR query) const {
  IXMLDOMNodeListPtr list;
  if (!IsValid() || m_attribute || !query) return list;
  pugi::xml_node context = m_doc->Resolve(*this);
  try {
    pugi::xpath_node_set found = context.select_nodes(tx::xml::Utf8(query).c_str());
    found.sort();
    for (const pugi::xpath_node& x : found) {
      pugi::xml_node n = x.attribute() ? x.parent() : x.node();
      if (m_doc->InLimbo(n) && !m_doc->InLimbo(context)) continue;
      list.m_nodes.push_back(x.attribute() ? DocumentState::WrapAttribute(m_doc, n, x.attribute())
                                           : DocumentState::Wrap(m_doc, n));
    }
  } catch (const std::exception&) {
    return list;  // not an expression: no list, as the DOM fails the call
  }
  list.m_valid = true;
  return list;
}

IXMLDOMNodePtr IXMLDOMNodePtr::selectSingleNode(LPCWSTR query) const {
  IXMLDOMNodeListPtr list = selectNodes(query);
  return list.Getitem(0);
}

// Elements.

IXMLDOMElementPtr::IXMLDOMElementPtr(const IXMLDOMNodePtr& node) {
  if (node.GetnodeType() == NODE_ELEMENT) IXMLDOMNodePtr::operator=(node);
}

std::u16string IXMLDOMElementPtr::getAttribute(LPCWSTR name) const {
  if (!IsValid() || !name) return {};
  return tx::xml::Utf16(m_doc->Resolve(*this).attribute(tx::xml::Utf8(name).c_str()).value());
}

BOOL IXMLDOMElementPtr::hasAttribute(LPCWSTR name) const {
  if (!IsValid() || !name) return FALSE;
  return m_doc->Resolve(*this).attribute(tx::xml::Utf8(name).c_str()) ? TRUE : FALSE;
}

HRESULT IXMLDOMElementPtr::setAttribute(LPCWSTR name, LPCWSTR value) {
  if (!IsValid()) return E_POINTER;
  if (!tx::xml::IsXmlName(name)) return E_INVALIDARG;
  pugi::xml_node n = m_doc->Resolve(*this);
  std::string key = tx::xml::Utf8(name);
  pugi::xml_attribute a = n.attribute(key.c_str());
  if (!a) a = n.append_attribute(key.c_str());
  return a && a.set_value(tx::xml::Utf8(value).c_str()) ? S_OK : E_OUTOFMEMORY;
}

IXMLDOMNodeListPtr IXMLDOMElementPtr::getElementsByTagName(LPCWSTR tag) const {
  if (!tag) return {};
  std::u16string query = std::u16string(u".//") + tag;
  return selectNodes(query.c_str());
}

// Lists and attribute maps.

IXMLDOMNodePtr IXMLDOMNodeListPtr::Getitem(LONG index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return {};
  return m_nodes[static_cast<size_t>(index)];
}

IXMLDOMNodePtr IXMLDOMNodeListPtr::nextNode() {
  if (m_next >= m_nodes.size()) return {};
  return m_nodes[m_next++];
}

LONG IXMLDOMNamedNodeMapPtr::Getlength() const {
  if (!m_owner.IsValid()) return 0;
  pugi::xml_node n = DocumentState::State(m_owner)->Resolve(m_owner);
  LONG count = 0;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) ++count;
  return count;
}

IXMLDOMNodePtr IXMLDOMNamedNodeMapPtr::Getitem(LONG index) const {
  if (!m_owner.IsValid() || index < 0) return {};
  const auto& state = DocumentState::State(m_owner);
  pugi::xml_node n = state->Resolve(m_owner);
  pugi::xml_attribute a = n.first_attribute();
  for (LONG i = 0; a && i < index; ++i) a = a.next_attribute();
  return DocumentState::WrapAttribute(state, n, a);
}

IXMLDOMNodePtr IXMLDOMNamedNodeMapPtr::getNamedItem(LPCWSTR name) const {
  if (!m_owner.IsValid() || !name) return {};
  const auto& state = DocumentState::State(m_owner);
  pugi::xml_node n = state->Resolve(m_owner);
  return DocumentState::WrapAttribute(state, n, n.attribute(tx::xml::Utf8(name).c_str()));
}

// The document.

HRESULT IXMLDOMDocumentPtr::CreateInstance(LPCWSTR progId, void* outer, DWORD clsContext) {
  if (!progId) return E_INVALIDARG;
  std::u16string id = tx::ToUpper(progId);
  bool known =
      id == u"MSXML.DOMDOCUMENT" || id == u"MICROSOFT.XMLDOM" || id.rfind(u"MSXML2.DOMDOCUMENT", 0) == 0;
  if (!known) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  DocumentState::MakeDocument(*this, std::make_shared<DocumentState>());
  return S_OK;
}

HRESULT IXMLDOMDocumentPtr::CreateInstance(REFCLSID clsid, void* outer, DWORD clsContext) {
  if (clsid != CLSID_DOMDocument) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  DocumentState::MakeDocument(*this, std::make_shared<DocumentState>());
  return S_OK;
}

void IXMLDOMDocumentPtr::Putasync(BOOL async) {
  if (m_doc) m_doc->async = async != FALSE;
}
BOOL IXMLDOMDocumentPtr::Getasync() const {
  return m_doc && m_doc->async ? TRUE : FALSE;
}
void IXMLDOMDocumentPtr::PutpreserveWhiteSpace(BOOL preserve) {
  if (m_doc) m_doc->preserveWhiteSpace = preserve != FALSE;
}
BOOL IXMLDOMDocumentPtr::GetpreserveWhiteSpace() const {
  return m_doc && m_doc->preserveWhiteSpace ? TRUE : FALSE;
}

HRESULT IXMLDOMDocumentPtr::load(LPCWSTR path) {
  if (!m_doc) return E_POINTER;
  if (!path) return E_INVALIDARG;
  std::vector<BYTE> bytes;
  if (!tx::ReadFileBytes(tx::ToNativePath(path), &bytes)) {
    m_doc->ResetTree();
    m_doc->parseError = u"The file cannot be read";
    return S_FALSE;
  }
  return m_doc->LoadBuffer(bytes.data(), bytes.size(), pugi::encoding_auto);
}

HRESULT IXMLDOMDocumentPtr::loadXML(LPCWSTR text) {
  if (!m_doc) return E_POINTER;
  std::string bytes = tx::xml::Utf8(text);
  return m_doc->LoadBuffer(bytes.data(), bytes.size(), pugi::encoding_utf8);
}

std::u16string IXMLDOMDocumentPtr::GetparseErrorReason() const {
  return m_doc ? m_doc->parseError : u"";
}

HRESULT IXMLDOMDocumentPtr::save(LPCWSTR path) const {
  if (!m_doc) return E_POINTER;
  if (!path || !*path) return E_INVALIDARG;
  DocumentState& s = *m_doc;
  unsigned flags = s.preserveWhiteSpace ? pugi::format_raw : pugi::format_indent;
  flags |= pugi::format_no_declaration;
  tx::xml::StringWriter w;
  if (s.writeBom) {
    pugi::xml_document bomOnly;
    bomOnly.save(w, "", pugi::format_write_bom | pugi::format_no_declaration, s.encoding);
  }
  for (pugi::xml_node c = s.doc.first_child(); c; c = c.next_sibling()) {
    if (c == s.limbo) continue;
    c.print(w, "\t", flags, s.encoding, 0);
    if (flags & pugi::format_raw) {
      pugi::xml_document newline;
      newline.append_child(pugi::node_pcdata).set_value("\n");
      newline.print(w, "", pugi::format_raw | pugi::format_no_declaration, s.encoding);
    }
  }

  std::string target = tx::ToNativePath(path);
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return HRESULT_FROM_WIN32(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
  struct stat old {};
  if (stat(target.c_str(), &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  const char* p = w.out.data();
  size_t left = w.out.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    return HRESULT_FROM_WIN32(ERROR_CANTWRITE);
  }
  return S_OK;
}

IXMLDOMElementPtr IXMLDOMDocumentPtr::GetdocumentElement() const {
  if (!m_doc) return {};
  return IXMLDOMElementPtr(DocumentState::Wrap(m_doc, m_doc->DocumentElement()));
}

IXMLDOMElementPtr IXMLDOMDocumentPtr::createElement(LPCWSTR tag) {
  if (!m_doc || !tx::xml::IsXmlName(tag)) return {};
  pugi::xml_node n = m_doc->limbo.append_child(tx::xml::Utf8(tag).c_str());
  return IXMLDOMElementPtr(DocumentState::Wrap(m_doc, n));
}

IXMLDOMNodePtr IXMLDOMDocumentPtr::createTextNode(LPCWSTR text) {
  if (!m_doc) return {};
  pugi::xml_node n = m_doc->limbo.append_child(pugi::node_pcdata);
  n.set_value(tx::xml::Utf8(text).c_str());
  return DocumentState::Wrap(m_doc, n);
}

IXMLDOMNodePtr IXMLDOMDocumentPtr::createComment(LPCWSTR text) {
  if (!m_doc) return {};
  pugi::xml_node n = m_doc->limbo.append_child(pugi::node_comment);
  n.set_value(tx::xml::Utf8(text).c_str());
  return DocumentState::Wrap(m_doc, n);
}

IXMLDOMNodePtr IXMLDOMDocumentPtr::createProcessingInstruction(LPCWSTR target, LPCWSTR data) {
  if (!m_doc || !tx::xml::IsXmlName(target)) return {};
  pugi::xml_node n = m_doc->limbo.append_child(pugi::node_pi);
  n.set_name(tx::xml::Utf8(target).c_str());
  n.set_value(tx::xml::Utf8(data).c_str());
  return DocumentState::Wrap(m_doc, n);
}
