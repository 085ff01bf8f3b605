// Loads the library as a messenger would, by file name, and calls its one export.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Program/Common/CRegValueString.h"
#include "platform/registry/registry.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

class TalvaneLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    m_module = dlopen((txtest::ProgramBuildDir() / "Talvane.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_module, nullptr) << dlerror();
    m_set = reinterpret_cast<int (*)()>(dlsym(m_module, "SetSkypeDefaultSourceFilter"));
    ASSERT_NE(m_set, nullptr) << dlerror();
  }
  void TearDown() override {
    if (m_module) dlclose(m_module);
  }

  static fs::path Config(const std::string& user) {
    return txtest::SandboxDir() / "home/.config/Skype" / user / "config.xml";
  }
  static void SetRecentUser(LPCWSTR szUser) {
    CRegValueString user(HKEY_CURRENT_USER, u"Software\\Skype\\PluginManager", u"RecentUsr", FALSE);
    user.SetValue(szUser);
    ASSERT_TRUE(user.Write());
  }
  static fs::path WriteConfig(const std::string& user, const std::string& xml) {
    fs::path file = Config(user);
    fs::create_directories(file.parent_path());
    txtest::WriteFile(file, xml);
    return file;
  }

  void* m_module = nullptr;
  int (*m_set)() = nullptr;
};

const char kConfig[] =
    "<?xml version=\"1.0\"?>\n<config>\n  <Lib>\n    <Video>\n      <Device>%s</Device>\n    </Video>\n  "
    "</Lib>\n"
    "</config>\n";

std::string ConfigWith(const std::string& device) {
  std::string s = kConfig;
  return s.replace(s.find("%s"), 2, device);
}

}  // namespace

TEST_F(TalvaneLibrary, ExportsOnlyItsFunction) {
  EXPECT_EQ(dlsym(m_module, "GetSkypeRecentUser"), nullptr);
  EXPECT_EQ(dlsym(m_module, "_ZN15SkypeXML_ParserC1Ev"), nullptr);
}

TEST_F(TalvaneLibrary, NoUserAndNoFileGivesZero) {
  EXPECT_EQ(m_set(), 0);
  SetRecentUser(u"alice");
  EXPECT_EQ(m_set(), 0);
  EXPECT_FALSE(fs::exists(Config("alice")));
}

TEST_F(TalvaneLibrary, SetsTheDeviceAndIsStableWhenCalledAgain) {
  SetRecentUser(u"alice");
  fs::path file = WriteConfig("alice", ConfigWith("Integrated Camera"));
  EXPECT_EQ(m_set(), 1);
  EXPECT_EQ(txtest::ReadFile(file), ConfigWith("TX web camera filter"));
  EXPECT_EQ(m_set(), 1);
  EXPECT_EQ(txtest::ReadFile(file), ConfigWith("TX web camera filter"));
}

TEST_F(TalvaneLibrary, MissingDeviceOrBrokenFileGivesOneAndKeepsTheFile) {
  SetRecentUser(u"bob");
  for (std::string xml : {std::string("<?xml version=\"1.0\"?>\n<config>\n  <Lib/>\n</config>\n"),
                          std::string("<?xml version=\"1.0\"?>\n<config><Lib><Video>")}) {
    fs::path file = WriteConfig("bob", xml);
    EXPECT_EQ(m_set(), 1) << xml;
    EXPECT_EQ(txtest::ReadFile(file), xml);
  }
}

TEST_F(TalvaneLibrary, UserNameWithSeparatorsWritesNothing) {
  fs::path outside = txtest::SandboxDir() / "home/.config/evil/config.xml";
  fs::create_directories(outside.parent_path());
  txtest::WriteFile(outside, ConfigWith("Old"));
  SetRecentUser(u"../evil");
  EXPECT_EQ(m_set(), 0);
  EXPECT_EQ(txtest::ReadFile(outside), ConfigWith("Old"));
}
