#include "Program/Helper/CUpdateChecker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Program/Common/CRegValueBinary.h"
#include "Program/Definition/Definition.h"
#include "outside/UloParser/UloParser.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "tests/support/sandbox.h"

namespace {

using Entry = std::map<int, std::u16string>;

// The update library, in process: answers as the test scripts it and keeps what it was asked.
struct FakeUlo {
  int online = 1;
  bool makesObjects = true;
  int created = 0;
  std::deque<int> results;
  std::map<int, std::vector<Entry>> answer;
  std::vector<std::pair<std::u16string, std::u16string>> fields;
  std::vector<std::pair<int, DWORD>> queries;  // first-run flag, tick count
};
FakeUlo g_ulo;

class FakeUpgradeObj final : public IUpgradeObj {
 public:
  void SetField(LPCWSTR name, LPCWSTR value) override { g_ulo.fields.emplace_back(name, value); }
  int Query(int firstRun, int reserved, int mode) override {
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(mode, 1);
    g_ulo.queries.emplace_back(firstRun, GetTickCount());
    int result = ULO_RESULT_SUCCESS;
    if (!g_ulo.results.empty()) {
      result = g_ulo.results.front();
      g_ulo.results.pop_front();
    }
    return result;
  }
  int Count(int category) override { return static_cast<int>(g_ulo.answer[category].size()); }
  BOOL GetField(int category, int index, int field, WCHAR* buffer, int* length) override {
    auto& entries = g_ulo.answer[category];
    if (index < 0 || index >= static_cast<int>(entries.size()) || !entries[index].count(field)) {
      *length = 0;
      return FALSE;
    }
    const std::u16string& text = entries[index][field];
    if (!buffer) {
      *length = static_cast<int>(text.size()) + 1;
      return TRUE;
    }
    size_t n = std::min(text.size(), static_cast<size_t>(*length - 1));
    text.copy(buffer, n);
    buffer[n] = 0;
    *length = static_cast<int>(n);
    return TRUE;
  }
  void Release() override { delete this; }
};

int FakeIsInterNetConnected() {
  return g_ulo.online;
}
IUpgradeObj* FakeCreateUpgradeObj() {
  ++g_ulo.created;
  return g_ulo.makesObjects ? new FakeUpgradeObj() : nullptr;
}

struct Posted {
  std::mutex lock;
  std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> messages;
};
Posted g_posted;

BOOL RecordPost(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> guard(g_posted.lock);
  g_posted.messages.emplace_back(hWnd, uMsg, wParam, lParam);
  return TRUE;
}

HWND TestWindow() {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4711));
}

class CUpdateCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tx::RegisterVirtualModule(u"UloParser.dll",
                              {{"IsInterNetConnected", reinterpret_cast<void*>(&FakeIsInterNetConnected)},
                               {"CreateUpgradeObj", reinterpret_cast<void*>(&FakeCreateUpgradeObj)}});
    CUpdateChecker::SetMessagePoster(RecordPost);
  }
  void TearDown() override { tx::UnregisterVirtualModule(u"UloParser.dll"); }

  // Until the worker is done and has posted its done message, which it does just after.
  static void RunToEnd(CUpdateChecker& checker) {
    checker.Start();
    auto posted = [] {
      std::lock_guard<std::mutex> guard(g_posted.lock);
      return std::any_of(g_posted.messages.begin(), g_posted.messages.end(),
                         [](const auto& m) { return std::get<1>(m) == WM_UPDATE_CHECK_DONE; });
    };
    for (int i = 0; i < 3000 && !(checker.IsDone() && posted()); ++i) Sleep(10);
    ASSERT_TRUE(checker.IsDone());
  }
};

}  // namespace

TEST(CompareVersionStringsTest, ComparesNumberByNumber) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    BOOL older;
  } cases[] = {
      {u"2.10.5", u"2.9.7", FALSE},    {u"2.9", u"2.9.1", TRUE},
      {u"2.9.1", u"2.9", FALSE},       {u"2.5.0001", u"2.5.0001", FALSE},
      {u"0.00.0000", u"0.0.1", TRUE},  {u"1.x.3", u"1.0.4", TRUE},
      {u"", u"0.0.0", FALSE},          {u"", u"0.0.1", TRUE},
      {u"3.0.0", u"2.99.9999", FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersionStrings(c.first, c.second), c.older)
        << tx::ToUtf8(c.first) << " vs " << tx::ToUtf8(c.second);
  }
}

TEST_F(CUpdateCheckerTest, OfflineEndsBeforeAQueryAndStillTellsTheWindow) {
  g_ulo.online = 0;
  CUpdateChecker checker(TestWindow());
  EXPECT_TRUE(checker.IsDone()) << "no worker yet";
  RunToEnd(checker);
  EXPECT_EQ(g_ulo.created, 0);
  EXPECT_EQ(checker.GetOnlineFlag(), 0);
  EXPECT_EQ(checker.GetQueryResult(), -106);
  std::lock_guard<std::mutex> guard(g_posted.lock);
  ASSERT_EQ(g_posted.messages.size(), 1u);
  EXPECT_EQ(g_posted.messages[0], std::make_tuple(TestWindow(), WM_UPDATE_CHECK_DONE, WPARAM{0}, LPARAM{0}));
}

TEST_F(CUpdateCheckerTest, MissingLibraryOrObjectAnswersFalse) {
  g_ulo.makesObjects = false;
  {
    CUpdateChecker checker(TestWindow());
    EXPECT_FALSE(checker.CheckForUpdate(FALSE));
    EXPECT_EQ(g_ulo.created, 1);
    EXPECT_EQ(checker.GetPackCount(), 0);
    EXPECT_TRUE(checker.GetField(5000, 0, 5001).IsEmpty());
  }
  tx::UnregisterVirtualModule(u"UloParser.dll");
  CUpdateChecker checker(TestWindow());
  EXPECT_FALSE(checker.CheckForUpdate(FALSE));
  RunToEnd(checker);
  std::lock_guard<std::mutex> guard(g_posted.lock);
  EXPECT_EQ(g_posted.messages.size(), 1u);
}

TEST_F(CUpdateCheckerTest, SendsTheFieldsInOrderAndRemembersTheFirstRun) {
  // The installed program, found by product name, carries its version record.
  auto exe = txtest::SandboxDir() / "installed" / "Lumisk";
  txtest::WriteFile(exe, std::string("\x7F"
                                     "ELF...") +
                             std::string(70000, 'x') + TX_VERSION_RECORD_MARKER + std::string("2.5.1234") +
                             std::string(1, '\0') + "tail");
  HKEY hKey = nullptr;
  CString strKey = GetAppPathsRegKey();
  strKey += u"\\Lumisk.exe";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, strKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  std::u16string exePath = tx::FromUtf8(exe.string());
  RegSetValueExW(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(exePath.c_str()),
                 static_cast<DWORD>((exePath.size() + 1) * 2));
  RegCloseKey(hKey);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, GetBuildInfoRegKey(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &hKey, nullptr),
            ERROR_SUCCESS);
  for (auto [name, value] : {std::pair{u"Channel", u"web"}, {u"SR_No", u"SR3"}, {u"Language", u"ENU"}}) {
    RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(value) + 1) * 2));
  }
  RegCloseKey(hKey);

  CUpdateChecker checker(TestWindow());
  EXPECT_TRUE(checker.CheckForUpdate(FALSE));
  EXPECT_EQ(checker.GetQueryResult(), ULO_RESULT_SUCCESS);
  std::vector<std::u16string> names;
  for (const auto& field : g_ulo.fields) names.push_back(field.first);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"APPNAME", u"NOTIFYTYPE", u"PRODUCTNAME", u"PRODUCTVERSION",
                                                u"MAJORVER", u"MINORVER", u"VERSIONTYPE", u"CHANNEL",
                                                u"VENDORNAME", u"LANGUAGE", u"BUILDNO", u"SR", u"BU"}));
  std::map<std::u16string, std::u16string> values(g_ulo.fields.begin(), g_ulo.fields.end());
  EXPECT_EQ(values[u"NOTIFYTYPE"], u"POU");
  EXPECT_EQ(values[u"PRODUCTNAME"], GetProductName().str());
  EXPECT_EQ(values[u"MAJORVER"], u"2");
  EXPECT_EQ(values[u"MINORVER"], u"5");
  EXPECT_EQ(values[u"BUILDNO"], u"1234");
  EXPECT_EQ(values[u"CHANNEL"], u"web");
  EXPECT_EQ(values[u"SR"], u"SR3");
  EXPECT_EQ(values[u"LANGUAGE"], u"ENU");
  EXPECT_EQ(values[u"VENDORNAME"], u"");

  ASSERT_EQ(g_ulo.queries.size(), 1u);
  EXPECT_EQ(g_ulo.queries[0].first, 1) << "AppRunBefore was not set yet";
  CRegValueBinary runBefore(HKEY_CURRENT_USER, GetWebcamRegKey(), u"AppRunBefore", FALSE);
  ASSERT_TRUE(runBefore.Read());
  EXPECT_EQ(runBefore.GetValue(), TRUE);

  CUpdateChecker again(TestWindow());
  again.CheckForUpdate(FALSE);
  ASSERT_EQ(g_ulo.queries.size(), 2u);
  EXPECT_EQ(g_ulo.queries[1].first, 0);
}

TEST_F(CUpdateCheckerTest, AFailedQueryIsRetriedOnceAfterTwoSeconds) {
  g_ulo.results = {-102, -103};
  CUpdateChecker checker(TestWindow());
  EXPECT_TRUE(checker.CheckForUpdate(FALSE)) << "a failed query still answers TRUE";
  ASSERT_EQ(g_ulo.queries.size(), 2u);
  EXPECT_EQ(g_ulo.queries[1].first, 0);
  EXPECT_GE(g_ulo.queries[1].second - g_ulo.queries[0].second, 1990u);
  EXPECT_EQ(checker.GetQueryResult(), -103);
  EXPECT_EQ(checker.GetUpdateIndex(), -1);
  CRegValueBinary runBefore(HKEY_CURRENT_USER, GetWebcamRegKey(), u"AppRunBefore", FALSE);
  EXPECT_FALSE(runBefore.Read()) << "only a successful query marks the program as run before";
}

TEST_F(CUpdateCheckerTest, AlwaysUpgradeBeatsNewerVersionsOfOtherKinds) {
  struct Case {
    std::vector<std::pair<std::u16string, std::u16string>> entries;  // kind, version
    int chosen;
  } cases[] = {
      {{{u"Normal", u"2.5.1200"}, {u"Normal", u"2.6.0100"}, {u"AlwaysUpgrade", u"2.5.0001"}}, 2},
      {{{u"AlwaysUpgrade", u"2.5.0001"}, {u"AlwaysUpgrade", u"2.4.0009"}}, 0},
      {{{u"Normal", u"2.5.1200"}, {u"Normal", u"2.6.0100"}, {u"Normal", u"2.6.0099"}}, 1},
      {{{u"Normal", u"0.00.0000"}}, -1},
  };
  for (const Case& c : cases) {
    g_ulo.answer.clear();
    for (size_t i = 0; i < c.entries.size(); ++i) {
      g_ulo.answer[3000].push_back({{3001, c.entries[i].first},
                                    {3002, c.entries[i].second},
                                    {3008, u"update " + std::u16string(1, u'0' + i)}});
    }
    CUpdateChecker checker(TestWindow());
    checker.CheckForUpdate(FALSE);
    EXPECT_EQ(checker.GetUpdateIndex(), c.chosen);
    EXPECT_EQ(checker.GetUpdateText(),
              c.chosen < 0 ? CString() : CString(u"update " + std::u16string(1, u'0' + c.chosen)));
  }
}

TEST_F(CUpdateCheckerTest, AddOnsAndPromotionEntries) {
  g_ulo.answer[2000] = {{{2002, u"1.0.5"}, {2008, u"pack a"}},
                        {{2002, u"1.2.0"}, {2008, u"pack b"}},
                        {{2002, u"1.1.9"}, {2008, u"pack c"}}};
  g_ulo.answer[4000] = {{{4001, u"Other"}, {4005, u"9.9.9"}, {4008, u"not a plug-in"}},
                        {{4001, UPDATE_FUNCTION_PLUGIN_TYPE}, {4005, u"1.0.0"}, {4008, u"plug-in"}}};
  g_ulo.answer[5000] = {{{5001, u"Banner"}, {5007, u"http://example.invalid/b"}},
                        {{5001, u"RunText"}, {5007, u"ünïcode"}}};
  CUpdateChecker checker(TestWindow());
  checker.CheckForUpdate(FALSE);
  EXPECT_EQ(checker.GetPackText(), CString(u"pack b"));
  EXPECT_EQ(checker.GetPlugInText(), CString(u"plug-in"));
  EXPECT_EQ(checker.GetEntryIndex(), 1);
  ASSERT_EQ(checker.GetPackCount(), 2);
  CString strName, strText;
  checker.GetPackInfo(1, &strName, &strText);
  EXPECT_EQ(strName, CString(u"RunText"));
  EXPECT_EQ(strText, CString(u"ünïcode"));
  EXPECT_EQ(checker.GetField(5000, 1, 5007), CString(u"ünïcode"));
  checker.GetPackInfo(7, &strName, &strText);
  EXPECT_TRUE(strName.IsEmpty());
}

TEST_F(CUpdateCheckerTest, DestructorWaitsForTheWorker) {
  g_ulo.results = {-102, ULO_RESULT_SUCCESS};
  {
    CUpdateChecker checker(TestWindow());
    checker.Start();
  }
  EXPECT_EQ(g_ulo.queries.size(), 2u);
  std::lock_guard<std::mutex> guard(g_posted.lock);
  EXPECT_EQ(g_posted.messages.size(), 1u);
}

TEST(CUpdateCheckerShortcutTest, ReadsAParameterOfTheShortcutAddress) {
  auto folder = txtest::MakeDir("program");
  setenv("TX_PROGRAM_DIR", folder.c_str(), 1);
  txtest::WriteFile(
      folder / "APREG.url",
      "[InternetShortcut]\nURL=http://reg.example.invalid/ap?Lang=ENU&DisplayBuildNumber=890&Empty=\n");
  CUpdateChecker checker(nullptr);
  CString strValue;
  EXPECT_TRUE(checker.GetAPREGParameter(u"DisplayBuildNumber=", u"InternetShortcut", &strValue));
  EXPECT_EQ(strValue, CString(u"890"));
  EXPECT_TRUE(checker.GetAPREGParameter(u"lang", u"InternetShortcut", &strValue));
  EXPECT_EQ(strValue, CString(u"ENU"));
  EXPECT_TRUE(checker.GetAPREGParameter(u"Empty=", u"InternetShortcut", &strValue));
  EXPECT_TRUE(strValue.IsEmpty());
  EXPECT_FALSE(checker.GetAPREGParameter(u"BuildNumber=", u"InternetShortcut", &strValue));
  EXPECT_FALSE(checker.GetAPREGParameter(u"DisplayBuildNumber=", u"Other", &strValue));
}
