#include "Program/Common/CXMLParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Program/Common/CRegValueDword.h"
#include "Program/Common/CXMLFileVisitor.h"
#include "platform/base/debug.h"
#include "platform/registry/registry.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

CString Path(const fs::path& p) {
  return CString(p.string().c_str());
}

// Records which phases ran and answers the given results.
class CRecordingVisitor : public IXMLVisitor {
 public:
  CRecordingVisitor(int nBegin, int nProcess) : m_nBegin(nBegin), m_nProcess(nProcess) {}
  int Begin(CXMLParser*) override {
    m_calls += "B";
    return m_nBegin;
  }
  int End(CXMLParser*) override {
    m_calls += "E";
    return 1;
  }
  int Process(CXMLParser*) override {
    m_calls += "P";
    return m_nProcess;
  }
  std::string m_calls;

 private:
  int m_nBegin, m_nProcess;
};

// Reads the n attributes of the root's Item children.
class CItemReader : public CXMLFileVisitor {
 public:
  explicit CItemReader(LPCWSTR szPath) : CXMLFileVisitor(nullptr, szPath) {}
  int Process(CXMLParser* pParser) override {
    IXMLDOMNodeListPtr pItems = pParser->FindNode(u"Item", pParser->GetDocument()->GetdocumentElement());
    for (LONG i = 0; i < pItems->Getlength(); ++i) {
      m_items.push_back(tx::ToUtf8(IXMLDOMElementPtr(pItems->Getitem(i))->getAttribute(u"n")));
    }
    return 1;
  }
  std::vector<std::string> m_items;
};

std::string RunLoop(CXMLParser& parser, IXMLVisitor* pVisitor) {
  while (parser.VisitStep(pVisitor)) {
  }
  return static_cast<CRecordingVisitor*>(pVisitor)->m_calls;
}

void EnableTrace() {
  CRegValueDword value(HKEY_CURRENT_USER, u"Software\\Tolvex\\Media\\Webcam", u"DumpMsg", FALSE);
  value.SetValue(1);
  ASSERT_TRUE(value.Write());
}

}  // namespace

TEST(CXMLParser, NewDocumentHoldsDeclarationAndEmptyRoot) {
  fs::path file = txtest::SandboxDir() / "new.xml";
  {
    CXMLParser parser;
    ASSERT_EQ(parser.CreateDocument(), S_OK);
    parser.NewDocument(u"RootTag");
    parser.Save(Path(file));
  }
  std::string text = txtest::ReadFile(file);
  EXPECT_EQ(text.rfind("<?xml version='1.0' encoding='UTF-8'?>", 0), 0u) << text;

  CXMLParser parser;
  ASSERT_TRUE(parser.LoadFile(Path(file), u"RootTag"));
  IXMLDOMNodeListPtr pChildren = parser.GetDocument()->GetchildNodes();
  ASSERT_EQ(pChildren->Getlength(), 2);
  EXPECT_EQ(pChildren->Getitem(0)->GetnodeType(), NODE_PROCESSING_INSTRUCTION);
  EXPECT_EQ(tx::ToUtf8(pChildren->Getitem(1)->GetnodeName()), "RootTag");
  EXPECT_FALSE(pChildren->Getitem(1)->hasChildNodes());
}

TEST(CXMLParser, VisitStepRunsPhasesUntilOneAnswersZero) {
  struct Case {
    int nBegin, nProcess;
    const char* want;
  } cases[] = {{0, 1, "B"}, {1, 0, "BP"}, {1, 1, "BPE"}};
  for (const Case& c : cases) {
    CXMLParser parser;
    CRecordingVisitor visitor(c.nBegin, c.nProcess);
    EXPECT_EQ(RunLoop(parser, &visitor), c.want) << c.nBegin << c.nProcess;
  }
  // After a complete run the parser starts over at Begin.
  CXMLParser parser;
  CRecordingVisitor visitor(1, 1);
  RunLoop(parser, &visitor);
  EXPECT_EQ(RunLoop(parser, &visitor), "BPEBPE");
}

TEST(CXMLParser, AddElementUnderFindsTheParent) {
  CXMLParser parser;
  ASSERT_EQ(parser.CreateDocument(), S_OK);
  parser.NewDocument(u"RootTag");
  ASSERT_TRUE(parser.AddElementUnder(u"roottag", u"Group"));
  IXMLDOMElementPtr pItem = parser.AddElementUnder(u"Group", u"Item");
  ASSERT_TRUE(pItem);
  EXPECT_TRUE(parser.SetAttribute(pItem, u"n", u"1"));
  EXPECT_FALSE(parser.SetAttribute(pItem, u"not a name", u"1"));
  EXPECT_TRUE(parser.SetNodeText(parser.AppendElement(pItem, u"Name"), u"first"));
  EXPECT_EQ(tx::ToUtf8(parser.GetDocument()->Getxml()),
            "<?xml version='1.0' encoding='UTF-8'?><RootTag><Group><Item n=\"1\"><Name>first</Name></Item>"
            "</Group></RootTag>");

  EXPECT_FALSE(parser.AddElementUnder(u"Missing", u"Item"));
  EXPECT_EQ(parser.FindNode(u"RootTag")->Getlength(), 1) << "relative to the document";
  EXPECT_EQ(parser.FindNode(u"Group")->Getlength(), 0);
}

TEST(CXMLParser, FindNodeUnderSearchesDepthFirstAndTracesMisses) {
  EnableTrace();
  std::u16string trace;
  tx::SetDebugSink([&](std::u16string_view text) { trace += text; });

  CXMLParser parser;
  txtest::WriteFile(txtest::SandboxDir() / "t.xml",
                    "<Root><A><Item n='a'/></A><B><Item n='b1'/><Item n='b2'/></B></Root>");
  ASSERT_TRUE(parser.LoadFile(Path(txtest::SandboxDir() / "t.xml"), u"RootTag"));
  IXMLDOMNodePtr pRoot = parser.GetDocument()->GetdocumentElement();
  IXMLDOMNodeListPtr pFound = parser.FindNodeUnder(u"Item", pRoot);
  ASSERT_TRUE(pFound);
  EXPECT_EQ(pFound->Getlength(), 1);
  EXPECT_EQ(tx::ToUtf8(IXMLDOMElementPtr(pFound->Getitem(0))->getAttribute(u"n")), "a");
  EXPECT_EQ(trace.find(u"Can't find"), std::u16string::npos);

  EXPECT_FALSE(parser.FindNodeUnder(u"Root", pRoot)) << "the root itself is not below the root";
  EXPECT_NE(trace.find(u"Can't find tag<Root> under <Root>\n"), std::u16string::npos) << tx::ToUtf8(trace);
  tx::SetDebugSink(nullptr);
}

TEST(CXMLParser, LoadFileFailsForMissingAndMalformedFiles) {
  CXMLParser parser;
  fs::path missing = txtest::SandboxDir() / "missing.xml";
  EXPECT_FALSE(parser.LoadFile(Path(missing), u"RootTag"));
  EXPECT_FALSE(fs::exists(missing));

  fs::path bad = txtest::SandboxDir() / "bad.xml";
  txtest::WriteFile(bad, "<RootTag><Item></RootTag>");
  EXPECT_FALSE(parser.LoadFile(Path(bad), u"RootTag"));
  EXPECT_FALSE(parser.FindNode(u"RootTag")->Getlength());
}

TEST(CXMLParser, FileVisitorReadsOnlyWhatLoaded) {
  fs::path file = txtest::SandboxDir() / "items.xml";
  txtest::WriteFile(file, "<?xml version='1.0'?><RootTag><Item n='1'/><Item n='2'/></RootTag>");
  {
    CXMLParser parser;
    CItemReader reader(Path(file));
    while (parser.VisitStep(&reader)) {
    }
    EXPECT_EQ(reader.m_items, (std::vector<std::string>{"1", "2"}));
  }
  CXMLParser parser;
  CItemReader reader(Path(txtest::SandboxDir() / "none.xml"));
  int steps = 0;
  while (parser.VisitStep(&reader)) ++steps;
  EXPECT_EQ(steps, 0);
  EXPECT_TRUE(reader.m_items.empty());
}
