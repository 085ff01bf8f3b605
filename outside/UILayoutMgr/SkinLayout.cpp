#include "outside/UILayoutMgr/SkinLayout.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/base/wstr.h"
#include "platform/xml/xml.h"

namespace uilayout {

namespace {

std::string Narrow(const std::u16string& s) {
  return tx::ToUtf8(s);
}

bool ParseInt(const std::u16string& text, int* out) {
  std::string s = Narrow(text);
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 0);
  while (end && *end == ' ') ++end;
  if (!end || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

bool Flag(const IXMLDOMElementPtr& e, LPCWSTR name, bool fallback) {
  if (!e.hasAttribute(name)) return fallback;
  std::u16string v = e.getAttribute(name);
  return v == u"1" || v == u"true" || v == u"yes";
}

int Number(const IXMLDOMElementPtr& e, LPCWSTR name, int fallback, std::vector<std::u16string>* warnings) {
  if (!e.hasAttribute(name)) return fallback;
  int v = 0;
  if (ParseInt(e.getAttribute(name), &v)) return v;
  warnings->push_back(u"bad number in " + std::u16string(name) + u"=\"" + e.getAttribute(name) + u"\"");
  return fallback;
}

std::vector<IXMLDOMElementPtr> Children(const IXMLDOMNodePtr& parent, const char16_t* tag) {
  std::vector<IXMLDOMElementPtr> out;
  for (IXMLDOMNodePtr n = parent.GetfirstChild(); n; n = n.GetnextSibling()) {
    if (n.GetnodeType() == NODE_ELEMENT && n.GetnodeName() == tag) out.emplace_back(n);
  }
  return out;
}

// A rectangle attribute holds numbers or, for control places, a rectangle tag.
void ReadPlace(const IXMLDOMElementPtr& e, int state, Placement* out, std::vector<std::u16string>* warnings) {
  out->state = state;
  std::u16string rect = e.getAttribute(u"rect");
  if (rect.rfind(u"ID", 0) == 0) {
    out->rectTag = rect;
  } else if (!rect.empty() && !ParseRect(rect, &out->rect)) {
    warnings->push_back(u"bad rectangle \"" + rect + u"\"");
  }
  out->face = e.getAttribute(u"face");
}

}  // namespace

bool ParseRect(const std::u16string& text, CRect* out) {
  int v[4] = {};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = text.find(u',', start);
    if ((i < 3) != (comma != std::u16string::npos)) return false;
    std::u16string part = text.substr(start, i < 3 ? comma - start : std::u16string::npos);
    while (!part.empty() && part.front() == u' ') part.erase(0, 1);
    if (!ParseInt(part, &v[i])) return false;
    start = comma + 1;
  }
  // The right and bottom edges must fit an int as well.
  if (v[2] < 0 || v[3] < 0 || v[0] > INT_MAX - v[2] || v[1] > INT_MAX - v[3]) return false;
  *out = CRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
  return true;
}

bool LoadSkinLayout(LPCWSTR path, SkinLayout* out, std::u16string* error,
                    std::vector<std::u16string>* warnings) {
  *out = SkinLayout();
  IXMLDOMDocumentPtr doc;
  if (FAILED(doc.CreateInstance(u"MSXML.DOMDocument"))) {
    *error = u"no XML parser";
    return false;
  }
  if (doc.load(path) != S_OK) {
    *error = doc.GetparseErrorReason();
    if (error->empty()) *error = u"cannot be read";
    return false;
  }
  IXMLDOMElementPtr root;
  for (IXMLDOMNodePtr n = doc.GetfirstChild(); n; n = n.GetnextSibling()) {
    if (n.GetnodeType() == NODE_ELEMENT) root = n;
  }
  if (!root || root.GettagName() != u"Layout") {
    *error = u"the root element is not <Layout>";
    return false;
  }
  out->view = root.getAttribute(u"view");

  for (const IXMLDOMElementPtr& e : Children(root, u"View")) {
    ViewState v;
    v.state = Number(e, u"state", 0, warnings);
    if (!ParseRect(e.getAttribute(u"rect"), &v.rect)) {
      warnings->push_back(u"<View state=\"" + e.getAttribute(u"state") + u"\"> has no rectangle");
      continue;
    }
    v.background = e.getAttribute(u"background");
    out->views.push_back(v);
  }
  for (const IXMLDOMElementPtr& e : Children(root, u"Image")) {
    std::u16string tag = e.getAttribute(u"tag"), file = e.getAttribute(u"file");
    if (tag.empty() || file.empty()) {
      warnings->push_back(u"<Image> without tag or file");
      continue;
    }
    if (!out->images.emplace(tag, file).second) warnings->push_back(u"image tag " + tag + u" given twice");
  }
  for (const IXMLDOMElementPtr& e : Children(root, u"Rect")) {
    std::u16string tag = e.getAttribute(u"tag");
    CRect r;
    if (tag.empty() || !ParseRect(e.getAttribute(u"rect"), &r)) {
      warnings->push_back(u"<Rect tag=\"" + tag + u"\"> without a rectangle");
      continue;
    }
    if (!out->rects.emplace(tag, r).second) warnings->push_back(u"rectangle tag " + tag + u" given twice");
  }
  for (const IXMLDOMElementPtr& e : Children(root, u"Control")) {
    ControlEntry c;
    c.name = e.getAttribute(u"name");
    c.type = e.getAttribute(u"type");
    if (c.name.empty() || c.type.empty()) {
      warnings->push_back(u"<Control> without name or type");
      continue;
    }
    c.kind = e.hasAttribute(u"kind") ? e.getAttribute(u"kind") : u"push";
    c.face = e.getAttribute(u"face");
    c.cells = std::max(1, Number(e, u"cells", 4, warnings));
    c.icon = e.getAttribute(u"icon");
    if (e.hasAttribute(u"iconAt")) {
      CRect at;
      if (ParseRect(e.getAttribute(u"iconAt") + u",0,0", &at)) c.iconAt = {at.left, at.top};
    }
    c.text = e.getAttribute(u"text");
    c.textInset = Number(e, u"inset", 0, warnings);
    c.multiline = Flag(e, u"multiline", false);
    c.visible = Flag(e, u"visible", true);
    c.enabled = Flag(e, u"enabled", true);
    c.vertical = Flag(e, u"vertical", false);
    c.align = e.getAttribute(u"align");
    if (e.hasAttribute(u"color")) {
      int rgb = 0;
      if (ParseInt(u"0x" + e.getAttribute(u"color"), &rgb)) {
        c.textColor = RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
      }
    }
    if (e.hasAttribute(u"rect")) {
      Placement p;
      ReadPlace(e, -1, &p, warnings);
      p.face.clear();
      c.places.push_back(p);
    }
    for (const IXMLDOMElementPtr& at : Children(e, u"At")) {
      Placement p;
      ReadPlace(at, Number(at, u"state", 0, warnings), &p, warnings);
      c.places.push_back(p);
    }
    out->controls.push_back(std::move(c));
  }
  if (out->views.empty()) {
    *error = u"the layout has no <View>";
    return false;
  }
  return true;
}

}  // namespace uilayout
