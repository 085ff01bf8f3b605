#include "Program/Common/CXMLDefReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Program/Common/CLanguageListBuilder.h"
#include "Program/Common/CResourceNode.h"
#include "Program/Common/CTransNode.h"
#include "Program/Common/PathAux.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const CString& s) {
  return tx::ToUtf8(s.str());
}

// An effect folder with a content file, a resource folder and the given Language.xml.
struct EffectFolder {
  fs::path folder = txtest::MakeDir("effect");
  fs::path content = folder / "Effect.kfx";
  fs::path resource = txtest::MakeDir("res/ENU");

  EffectFolder() { txtest::WriteFile(content, "x"); }
  void Languages(const std::string& xml) { txtest::WriteFile(folder / "Language.xml", xml); }
  std::string Lookup(LPCWSTR szCode) {
    return U8(LoadLanguageList(CString(content.string().c_str()), u"Default", szCode));
  }
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
  return s;
}

}  // namespace

TEST(CXMLDefReader, LoadLanguageListFindsListedLanguages) {
  EffectFolder effect;
  std::string res = effect.resource.string();
  std::string doubled = Replace(res, "/", "//");
  struct Case {
    std::string xml;
    const char* want;
  } cases[] = {
      {"<Root><Resource Lang='enu' Path='" + res + "'/></Root>", "ENU"},
      {"<Root><Resource Lang='enu' Path='" + res + "/missing'/></Root>", "Default"},
      {"<Root><Resource Lang='enu' Path='" + doubled + "'/></Root>", "ENU"},
      {"<Root><Resource Lang='enu' Path='$KVSharedFiles" + res + "'/></Root>", "ENU"},
      {"<Root><Resource Lang='deu' Path='" + res + "'/></Root>", "Default"},
      {"<ROOT><group><RESOURCE lang='Enu' PATH='" + res + "'/></group></ROOT>", "ENU"},
      {"<Root><Resource Lang='enu' Path='" + res + "'><Trans Name='n' Desc='d'/></Resource></Root>", "ENU"},
      // An entry inside a dropped entry is dropped with it.
      {"<Root><Resource Lang='deu' Path='/missing'><Resource Lang='enu' Path='" + res +
           "'/></Resource></Root>",
       "Default"},
      {"<Root><Resource Lang='enu' Path='" + res + "'></Root>", "Default"},
      {"not xml at all", "Default"},
      {"", "Default"},
  };
  for (const Case& c : cases) {
    effect.Languages(c.xml);
    EXPECT_EQ(effect.Lookup(u"Enu"), c.want) << c.xml;
  }
}

TEST(CXMLDefReader, LoadLanguageListWithoutLanguageFileGivesTheDefault) {
  EffectFolder effect;
  EXPECT_EQ(effect.Lookup(u"Enu"), "Default");
  CString strOut;
  LoadLanguageList(&strOut, CString(effect.content.string().c_str()), u"Name", u"ENU");
  EXPECT_EQ(U8(strOut), "Name");
}

TEST(CXMLDefReader, BuilderKeepsResourcesWithTheirTranslations) {
  EffectFolder effect;
  std::string res = effect.resource.string();
  effect.Languages("<?xml version='1.0'?><Root><!-- c --><Resource Lang='enu' Path='" + res +
                   "' Other='x'><Trans Name='Smile' Desc='A smile'/></Resource>"
                   "<Resource Lang='fra' Path='/missing'><Trans Name='x'/></Resource>"
                   "<Trans Name='orphan'/><Resource Lang='jpn' Path='" +
                   res + "'/></Root>");
  CLanguageListBuilder builder(new CPathMacroExpander());
  CString strFile(((effect.folder / "Language.xml").string()).c_str());
  ASSERT_EQ(CXMLDefReader::Instance().Load(strFile, &builder), S_OK);
  ASSERT_EQ(builder.GetCount(), 3) << "the orphan Trans hangs below the root";

  CDefNode* pNode = nullptr;
  ASSERT_EQ(builder.GetItem(0, &pNode), S_OK);
  auto* pResource = dynamic_cast<CResourceNode*>(pNode);
  ASSERT_NE(pResource, nullptr);
  EXPECT_EQ(U8(pResource->GetLang()), "ENU");
  ASSERT_EQ(pResource->GetChildCount(), 1);
  auto* pTrans = dynamic_cast<CTransNode*>(pResource->GetChild(0));
  ASSERT_NE(pTrans, nullptr);
  EXPECT_EQ(U8(pTrans->GetTransName()), "SMILE");
  EXPECT_EQ(U8(pTrans->GetDesc()), "A smile");

  ASSERT_EQ(builder.GetItem(2, &pNode), S_OK);
  EXPECT_EQ(U8(dynamic_cast<CResourceNode*>(pNode)->GetLang()), "JPN");
  EXPECT_EQ(builder.GetItem(3, &pNode), E_FAIL);
  EXPECT_EQ(builder.GetItem(-1, &pNode), E_FAIL);

  CLanguageListBuilder other(new CPathMacroExpander());
  EXPECT_EQ(CXMLDefReader::Instance().Load(u"/no/such/Language.xml", &other), E_FAIL);
  EXPECT_EQ(other.GetCount(), 0);
}

TEST(CXMLDefReader, DeeplyNestedFileDoesNotCrash) {
  EffectFolder effect;
  std::string xml;
  for (int i = 0; i < 100000; ++i) xml += "<g>";
  for (int i = 0; i < 100000; ++i) xml += "</g>";
  effect.Languages(xml);
  EXPECT_EQ(effect.Lookup(u"Enu"), "Default");
}
