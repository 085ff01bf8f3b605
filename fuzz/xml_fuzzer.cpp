// The XML layer: a document loaded from a file, walked, selected in and written back.
#include "fuzz/FuzzSandbox.h"
#include "platform/xml/xml.h"

namespace {

// Visits the node, then its attributes, then its children depth first. The limit bounds the
// recursion: the document is depth 0, and nodes more than 64 levels below it are not visited.
void Walk(const IXMLDOMNodePtr& node, int depth) {
  if (depth > 64) return;
  node.GetnodeName();
  node.GetnodeValue();
  IXMLDOMNamedNodeMapPtr attributes = node.Getattributes();
  if (attributes) {
    for (LONG i = 0; i < attributes.Getlength(); ++i) attributes.Getitem(i).GetnodeValue();
  }
  for (IXMLDOMNodePtr child = node.GetfirstChild(); child; child = child.GetnextSibling()) Walk(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path path = txfuzz::SandboxDir() / "scratch/document.xml";
  static const std::filesystem::path saved = txfuzz::SandboxDir() / "scratch/saved.xml";
  static const std::u16string wide = txfuzz::Wide(path), wideSaved = txfuzz::Wide(saved);
  txfuzz::WriteScratch(path, data, size);
  IXMLDOMDocumentPtr doc;
  doc.CreateInstance(u"MSXML.DOMDocument");
  // Input that does not load ends here, so the traps below concern only documents that were
  // accepted once.
  if (doc.load(wide.c_str()) != S_OK) return 0;
  Walk(doc, 0);
  doc.Getxml();
  doc.Gettext();
  IXMLDOMElementPtr root = doc.GetdocumentElement();
  // The root's own tag name is the query, so the selection string comes from the input too.
  if (root) root.selectNodes(root.GettagName().c_str());
  // What was read is written back and reads again.
  if (doc.save(wideSaved.c_str()) != S_OK) __builtin_trap();
  IXMLDOMDocumentPtr again;
  again.CreateInstance(u"MSXML.DOMDocument");
  if (again.load(wideSaved.c_str()) != S_OK) __builtin_trap();
  return 0;
}
