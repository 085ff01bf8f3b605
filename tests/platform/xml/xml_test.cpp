#include "platform/xml/xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const std::u16string& s) {
  return tx::ToUtf8(s);
}

IXMLDOMDocumentPtr NewDoc() {
  IXMLDOMDocumentPtr doc;
  EXPECT_EQ(doc.CreateInstance(u"MSXML.DOMDocument"), S_OK);
  return doc;
}

IXMLDOMDocumentPtr LoadText(const std::string& bytes, HRESULT want = S_OK, BOOL preserve = FALSE) {
  fs::path file = txtest::SandboxDir() / "in.xml";
  txtest::WriteFile(file, bytes);
  IXMLDOMDocumentPtr doc = NewDoc();
  doc->PutpreserveWhiteSpace(preserve);
  HRESULT hr = doc->load(tx::FromUtf8(file.string()).c_str());
  EXPECT_EQ(hr, want) << "loading: " << bytes;
  return doc;
}

}  // namespace

TEST(XmlDocument, CreatesOnlyKnownClasses) {
  IXMLDOMDocumentPtr doc;
  EXPECT_EQ(doc.CreateInstance(u"Msxml2.DOMDocument.6.0"), S_OK);
  EXPECT_EQ(doc.CreateInstance(CLSID_DOMDocument), S_OK);
  IXMLDOMDocumentPtr other;
  EXPECT_EQ(other.CreateInstance(u"Some.Other.Class"), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(other);
}

TEST(XmlDocument, DeclarationIsTheFirstChildAfterSaveAndLoad) {
  IXMLDOMDocumentPtr doc = NewDoc();
  IXMLDOMNodePtr pi = doc->createProcessingInstruction(u"xml", u"version='1.0' encoding='UTF-8'");
  ASSERT_TRUE(doc->appendChild(pi));
  IXMLDOMElementPtr root = doc->createElement(u"RootTag");
  ASSERT_TRUE(doc->appendChild(root));

  fs::path file = txtest::SandboxDir() / "new.xml";
  ASSERT_EQ(doc->save(tx::FromUtf8(file.string()).c_str()), S_OK);
  std::string text = txtest::ReadFile(file);
  EXPECT_EQ(text.rfind("<?xml version='1.0' encoding='UTF-8'?>", 0), 0u) << text;
  EXPECT_NE(text.find("<RootTag />"), std::string::npos) << text;

  IXMLDOMDocumentPtr again = LoadText(text);
  IXMLDOMNodeListPtr children = again->GetchildNodes();
  ASSERT_EQ(children->Getlength(), 2);
  EXPECT_EQ(children->Getitem(0)->GetnodeType(), NODE_PROCESSING_INSTRUCTION);
  EXPECT_EQ(U8(children->Getitem(0)->GetnodeName()), "xml");
  EXPECT_EQ(U8(children->Getitem(1)->GetnodeName()), "RootTag");
  EXPECT_FALSE(children->Getitem(1)->hasChildNodes());
  EXPECT_EQ(children->Getitem(0)->GetnextSibling(), children->Getitem(1));
  EXPECT_FALSE(children->Getitem(1)->GetnextSibling());
}

TEST(XmlDocument, WithoutDeclarationTheRootIsTheOnlyChild) {
  IXMLDOMDocumentPtr doc = LoadText("<config><Lib/></config>");
  EXPECT_EQ(doc->GetchildNodes()->Getlength(), 1);
  EXPECT_EQ(doc->GetfirstChild()->GetnodeType(), NODE_ELEMENT);
  EXPECT_FALSE(doc->GetfirstChild()->GetnextSibling());
}

TEST(XmlDocument, MalformedInputGivesFalseAndAnEmptyDocument) {
  const char* cases[] = {"",
                         "<a>",
                         "<a></b>",
                         "<a/><b/>",
                         "plain text",
                         "<?xml version='1.0'?>",
                         "<a x='1' x='2'/>",
                         "<a><!-- </a>",
                         "\xff\xfe<\x00"};
  for (const char* bytes : cases) {
    IXMLDOMDocumentPtr doc = LoadText(bytes, S_FALSE);
    EXPECT_FALSE(doc->GetfirstChild()) << bytes;
    EXPECT_FALSE(doc->GetdocumentElement()) << bytes;
    EXPECT_FALSE(doc->GetparseErrorReason().empty()) << bytes;
  }
  IXMLDOMDocumentPtr doc = NewDoc();
  EXPECT_EQ(doc->load(u"/no/such/file.xml"), S_FALSE);
  EXPECT_EQ(doc->load(tx::FromUtf8(txtest::SandboxDir().string()).c_str()), S_FALSE) << "a folder";
  EXPECT_EQ(doc->load(nullptr), E_INVALIDARG);
}

// Every character of a document, raw or as a reference, must be one that XML allows, in valid
// UTF-8; the parser alone would pass them on or, for "&#0;", cut the text there.
TEST(XmlDocument, CharactersThatXmlDoesNotAllowAreAParseFailure) {
  const std::string refused[] = {
      "<a>\xC3</a>",
      "<a>\xFF</a>",
      "<a>\xC0\xAF</a>",
      "<a>\xE0\x80\xAF</a>",
      "<a>\xED\xA0\x80</a>",
      "<a>\xF4\x90\x80\x80</a>",
      "<a \xFF=\"1\"/>",
      "<a v=\"\xFE\"/>",
      "<!-- \xFF --><a/>",
      "<a><![CDATA[\xC3]]></a>",
      std::string("<a>2\0" "5</a>", 10),
      std::string("<a>25</a>\0<b/>", 14),
      std::string("\xFF\xFE<\0a\0/\0>\0\0\0<\0b\0/\0>\0", 20),
      "<a>\x01</a>",
      "<a>&#0;</a>",
      "<a>2&#0;5</a>",
      "<a>&#x0;</a>",
      "<a v=\"&#0;\"/>",
      "<a>&#xD800;</a>",
      "<a>&#xDFFF;</a>",
      "<a>&#xFFFE;</a>",
      "<a>&#x110000;</a>",
      "<a>&#99999999999999999999;</a>",
      "<a>&#1;</a>",
      "<a>&#x1F;</a>",
      "<a>&#;</a>",
      "<a>&#x;</a>",
      "<a>&#12</a>",
      "<a>&#x4G;</a>",
  };
  for (const std::string& bytes : refused) {
    IXMLDOMDocumentPtr doc = LoadText(bytes, S_FALSE);
    EXPECT_FALSE(doc->GetdocumentElement()) << bytes;
    EXPECT_FALSE(doc->GetparseErrorReason().empty()) << bytes;
  }

  struct Allowed {
    std::string bytes;
    std::u16string text;
  } allowed[] = {
      {"<a>&#x41;&#66;&#x1F600;&#xE9;</a>", u"AB\U0001F600\u00E9"},
      {"<a>x&#9;&#xA;&#13;y</a>", u"x\t\n\ry"},
      {"<a>&#xD7FF;&#xE000;&#xFFFD;&#x10FFFF;</a>", u"\uD7FF\uE000\uFFFD\U0010FFFF"},
      {"<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>", u"\u00E9\u20AC\U0001F600"},
      {"<!-- &#0; --><a>&amp;#0;</a>", u"&#0;"},
      {"<a><![CDATA[&#0;]]></a>", u"&#0;"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", u"\u00E9"},
      {std::string("\xFF\xFE<\0a\0>\0" "2\0\x00\x01" "5\0<\0/\0a\0>\0", 22), u"2\u01005"},
  };
  for (const Allowed& c : allowed) {
    IXMLDOMDocumentPtr doc = LoadText(c.bytes);
    ASSERT_TRUE(doc->GetdocumentElement()) << c.bytes;
    EXPECT_EQ(doc->GetdocumentElement()->Gettext(), c.text) << c.bytes;
  }
  EXPECT_EQ(LoadText("<a v=\"2&#x35;\"/>")->GetdocumentElement()->getAttribute(u"v"), u"25");

  IXMLDOMDocumentPtr doc = NewDoc();
  EXPECT_EQ(doc->loadXML(u"<a>2&#0;5</a>"), S_FALSE);
  EXPECT_EQ(doc->loadXML(u"<a>2&#x35;</a>"), S_OK);
}

TEST(XmlDocument, LoadingReplacesTheTreeAndEmptiesOldHandles) {
  IXMLDOMDocumentPtr doc = LoadText("<a><b/></a>");
  IXMLDOMNodePtr b = doc->GetdocumentElement()->GetfirstChild();
  ASSERT_TRUE(b);
  txtest::WriteFile(txtest::SandboxDir() / "other.xml", "<c/>");
  ASSERT_EQ(doc->load(tx::FromUtf8((txtest::SandboxDir() / "other.xml").string()).c_str()), S_OK);
  EXPECT_FALSE(b);
  EXPECT_EQ(U8(b->GetnodeName()), "");
  EXPECT_EQ(U8(doc->GetdocumentElement()->GetnodeName()), "c");
}

TEST(XmlDocument, SelectNodesTakesChildrenOfTheContext) {
  IXMLDOMDocumentPtr doc = LoadText("<Root><Item n='1'/><Group><Item n='2'/></Group><Item n='3'/></Root>");
  IXMLDOMElementPtr root = doc->GetdocumentElement();
  IXMLDOMNodeListPtr items = root->selectNodes(u"Item");
  ASSERT_EQ(items->Getlength(), 2);
  EXPECT_EQ(U8(IXMLDOMElementPtr(items->Getitem(1))->getAttribute(u"n")), "3");
  EXPECT_EQ(doc->selectNodes(u"Item")->Getlength(), 0);
  EXPECT_EQ(doc->selectNodes(u"Root")->Getlength(), 1);
  EXPECT_EQ(root->getElementsByTagName(u"Item")->Getlength(), 3);
  EXPECT_FALSE(root->selectNodes(u"][not xpath"));
  EXPECT_FALSE(items->Getitem(2));
  EXPECT_FALSE(items->Getitem(-1));
}

TEST(XmlDocument, PuttextReplacesTheContentAndKeepsOldChildrenUsable) {
  IXMLDOMDocumentPtr doc = LoadText("<Device>old<x>inner</x></Device>");
  IXMLDOMElementPtr device = doc->GetdocumentElement();
  IXMLDOMNodePtr x = device->GetlastChild();
  ASSERT_EQ(device->Puttext(u"TX web camera filter"), S_OK);
  EXPECT_EQ(U8(device->Gettext()), "TX web camera filter");
  EXPECT_EQ(device->GetchildNodes()->Getlength(), 1);
  EXPECT_EQ(U8(x->Gettext()), "inner");
  EXPECT_FALSE(x->GetparentNode());
  EXPECT_EQ(U8(doc->Getxml()), "<Device>TX web camera filter</Device>");
  ASSERT_EQ(device->Puttext(u""), S_OK);
  EXPECT_FALSE(device->hasChildNodes());
}

TEST(XmlDocument, DocumentTakesOneElementAndNoText) {
  IXMLDOMDocumentPtr doc = NewDoc();
  ASSERT_TRUE(doc->appendChild(doc->createElement(u"a")));
  EXPECT_FALSE(doc->appendChild(doc->createElement(u"b")));
  EXPECT_FALSE(doc->appendChild(doc->createTextNode(u"t")));
  EXPECT_TRUE(doc->appendChild(doc->createComment(u"c")));
  IXMLDOMNodePtr a = doc->GetdocumentElement();
  EXPECT_FALSE(a->appendChild(a)) << "a node cannot go below itself";
  EXPECT_FALSE(doc->createElement(u"1bad"));
  EXPECT_FALSE(doc->createElement(u""));
}

TEST(XmlDocument, AttributesInDocumentOrderAndNamesChecked) {
  IXMLDOMDocumentPtr doc = LoadText("<Resource Path='p' Lang='enu'/>");
  IXMLDOMElementPtr e = doc->GetdocumentElement();
  IXMLDOMNamedNodeMapPtr attrs = e->Getattributes();
  ASSERT_EQ(attrs->Getlength(), 2);
  EXPECT_EQ(U8(attrs->Getitem(0)->GetnodeName()), "Path");
  EXPECT_EQ(U8(attrs->Getitem(1)->Gettext()), "enu");
  EXPECT_EQ(attrs->Getitem(1)->GetnodeType(), NODE_ATTRIBUTE);
  EXPECT_FALSE(attrs->Getitem(2));
  EXPECT_EQ(e->setAttribute(u"bad name", u"v"), E_INVALIDARG);
  EXPECT_EQ(e->setAttribute(u"Lang", u"DEU"), S_OK);
  EXPECT_EQ(U8(e->getAttribute(u"Lang")), "DEU");
  EXPECT_EQ(attrs->Getlength(), 2);
}

TEST(XmlDocument, SaveReplacesWholeAndKeepsContent) {
  const std::string original =
      "<?xml version=\"1.0\"?>\n<config version=\"1.0\">\n  <Lib>\n    <Video>\n      "
      "<Device>Cam \xc3\xa9</Device>\n    </Video>\n  </Lib>\n  <!-- note -->\n</config>\n";
  IXMLDOMDocumentPtr doc = LoadText(original, S_OK, TRUE);
  fs::path file = txtest::SandboxDir() / "in.xml";
  ASSERT_EQ(doc->save(tx::FromUtf8(file.string()).c_str()), S_OK);
  EXPECT_EQ(txtest::ReadFile(file), original);
  int entries = 0;
  for (auto& e : fs::directory_iterator(txtest::SandboxDir()))
    entries += e.path().filename().string().find("in.xml.") == 0;
  EXPECT_EQ(entries, 0) << "no temporary file is left beside it";

  EXPECT_NE(doc->save(u"/no/such/folder/out.xml"), S_OK);
  EXPECT_FALSE(fs::exists("/no/such/folder"));
}

TEST(XmlDocument, Utf16FileStaysUtf16) {
  std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9</a>";
  std::string bytes = "\xff\xfe";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  IXMLDOMDocumentPtr doc = LoadText(bytes);
  EXPECT_EQ(doc->GetdocumentElement()->Gettext(), u"\u00e9");
  fs::path out = txtest::SandboxDir() / "out.xml";
  ASSERT_EQ(doc->save(tx::FromUtf8(out.string()).c_str()), S_OK);
  std::string saved = txtest::ReadFile(out);
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved.substr(0, 2), "\xff\xfe");
  IXMLDOMDocumentPtr again = NewDoc();
  ASSERT_EQ(again->load(tx::FromUtf8(out.string()).c_str()), S_OK);
  EXPECT_EQ(again->GetdocumentElement()->Gettext(), u"\u00e9");
}

TEST(XmlDocument, MangledFilesNeverCrash) {
  const std::string seed =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]><config a='1'><Lib><Video><Device>Cam &amp; "
      "&#233;</Device><![CDATA[raw]]></Video><?pi data?><!-- c --></Lib></config>";
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  fs::path file = txtest::SandboxDir() / "mangled.xml";
  for (int round = 0; round < 400; ++round) {
    std::string bytes = seed;
    for (int edits = 1 + next() % 6; edits > 0; --edits) {
      size_t at = next() % bytes.size();
      switch (next() % 3) {
        case 0:
          bytes[at] = static_cast<char>(next() >> 16);
          break;
        case 1:
          bytes.erase(at, 1 + next() % 8);
          break;
        default:
          bytes.insert(at, 1, "<>&;'\"/!?[]"[next() % 11]);
          break;
      }
      if (bytes.empty()) bytes = "<";
    }
    txtest::WriteFile(file, bytes);
    IXMLDOMDocumentPtr doc = NewDoc();
    HRESULT hr = doc->load(tx::FromUtf8(file.string()).c_str());
    ASSERT_TRUE(hr == S_OK || hr == S_FALSE);
    // Walk, read and write back whatever parsed.
    std::vector<IXMLDOMNodePtr> pending = {doc};
    while (!pending.empty()) {
      IXMLDOMNodePtr n = pending.back();
      pending.pop_back();
      n->GetnodeName();
      n->Gettext();
      IXMLDOMNamedNodeMapPtr attrs = n->Getattributes();
      for (LONG i = 0; i < attrs->Getlength(); ++i) attrs->Getitem(i)->Gettext();
      IXMLDOMNodeListPtr children = n->GetchildNodes();
      for (LONG i = 0; i < children->Getlength(); ++i) pending.push_back(children->Getitem(i));
    }
    EXPECT_EQ(doc->save(tx::FromUtf8((txtest::SandboxDir() / "out.xml").string()).c_str()), S_OK);
  }
}
