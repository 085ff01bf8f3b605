#include "Program/Common/SkypeXML_Parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Program/Common/CRegValueString.h"
#include "platform/registry/registry.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

fs::path AppData() {
  return txtest::SandboxDir() / "home/.config";
}

void SetRecentUser(LPCWSTR szUser) {
  CRegValueString user(HKEY_CURRENT_USER, u"Software\\Skype\\PluginManager", u"RecentUsr", FALSE);
  user.SetValue(szUser);
  ASSERT_TRUE(user.Write());
}

fs::path WriteConfig(const std::string& user, const std::string& xml) {
  fs::path file = AppData() / "Skype" / user / "config.xml";
  fs::create_directories(file.parent_path());
  txtest::WriteFile(file, xml);
  return file;
}

// Runs the callers' sequence and answers the result of the edit (or of the step that failed).
HRESULT Edit() {
  SkypeXML_Parser parser;
  if (!parser.IsConfigFileExist()) return E_FAIL;
  HRESULT hr = parser.Load();
  if (FAILED(hr)) return hr;
  return parser.SetDefaultSourceFilter();
}

const char kHead[] = "<?xml version=\"1.0\"?>\n<config version=\"1.0\" serial=\"7\">\n  <Lib>\n";

}  // namespace

TEST(SkypeXML_Parser, SetsTheDeviceWhateverItHeldAndKeepsTheRest) {
  SetRecentUser(u"alice");
  struct Case {
    std::string body, want;
  } cases[] = {
      {"    <Video>\n      <Device>Old Camera</Device>\n    </Video>\n",
       "    <Video>\n      <Device>TX web camera filter</Device>\n    </Video>\n"},
      {"    <VIDEO>\n      <device/>\n    </VIDEO>\n",
       "    <VIDEO>\n      <device>TX web camera filter</device>\n    </VIDEO>\n"},
      {"    <video><Device></Device><Other>x</Other></video>\n",
       "    <video><Device>TX web camera filter</Device><Other>x</Other></video>\n"},
  };
  for (const Case& c : cases) {
    fs::path file = WriteConfig("alice", kHead + c.body + "  </Lib>\n</config>\n");
    EXPECT_EQ(Edit(), S_OK) << c.body;
    EXPECT_EQ(txtest::ReadFile(file), kHead + c.want + "  </Lib>\n</config>\n");
  }
}

TEST(SkypeXML_Parser, MissingPathOrDeclarationLeavesContentUnchanged) {
  SetRecentUser(u"bob");
  std::string cases[] = {
      std::string(kHead) + "    <Video/>\n  </Lib>\n</config>\n",
      "<?xml version=\"1.0\"?>\n<config><Audio/></config>\n",
      "<config>\n  <Lib>\n    <Video>\n      <Device>Old</Device>\n    </Video>\n  </Lib>\n</config>\n",
  };
  for (const std::string& xml : cases) {
    fs::path file = WriteConfig("bob", xml);
    HRESULT hr = Edit();
    EXPECT_HR_OK(hr) << std::hex << hr;
    EXPECT_EQ(txtest::ReadFile(file), xml);
  }
}

TEST(SkypeXML_Parser, FileThatDoesNotParseIsNeverWritten) {
  SetRecentUser(u"carol");
  const std::string broken = "<?xml version=\"1.0\"?>\n<config><Lib><Video><Device>Old</Video></config>";
  fs::path file = WriteConfig("carol", broken);
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
  auto before = fs::last_write_time(file);
  {
    SkypeXML_Parser parser;
    ASSERT_TRUE(parser.IsConfigFileExist());
    EXPECT_EQ(parser.Load(), S_FALSE);
    EXPECT_EQ(parser.SetDefaultSourceFilter(), S_FALSE);
  }
  EXPECT_EQ(txtest::ReadFile(file), broken);
  EXPECT_EQ(fs::last_write_time(file), before);
}

TEST(SkypeXML_Parser, WithoutRecentUserThePathIsSkypesOwnConfig) {
  SkypeXML_Parser parser;
  EXPECT_EQ(tx::ToUtf8(parser.GetConfigPath()), (AppData() / "Skype/config.xml").string());
  EXPECT_FALSE(parser.IsConfigFileExist());
  EXPECT_EQ(parser.Load(), E_FAIL);
}

TEST(SkypeXML_Parser, UserNameCannotLeadOutOfSkypesFolder) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<config><Lib><Video><Device>Old</Device></Video></Lib></config>\n";
  fs::path outside = AppData() / "evil/config.xml";
  fs::create_directories(outside.parent_path());
  txtest::WriteFile(outside, xml);
  fs::path skypeOwn = WriteConfig("", xml);
  WriteConfig("..", xml);

  for (LPCWSTR szUser : {u"../evil", u"..", u".", u"a/b", u"a\\b", u"/abs"}) {
    SetRecentUser(szUser);
    SkypeXML_Parser parser;
    EXPECT_EQ(tx::ToUtf8(parser.GetConfigPath()), "") << tx::ToUtf8(szUser);
    EXPECT_FALSE(parser.IsConfigFileExist());
  }
  EXPECT_EQ(txtest::ReadFile(outside), xml);
  EXPECT_EQ(txtest::ReadFile(skypeOwn), xml);

  SetRecentUser(u"john..doe");
  SkypeXML_Parser parser;
  EXPECT_EQ(tx::ToUtf8(parser.GetConfigPath()), (AppData() / "Skype/john..doe/config.xml").string());
}
