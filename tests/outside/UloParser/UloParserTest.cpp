#include "outside/UloParser/UloParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "LoopbackHttpServer.h"
#include "Program/Common/CRegValueBinary.h"
#include "Program/Definition/Definition.h"
#include "Program/Helper/CUpdateChecker.h"
#include "Program/Helper/ProcAddress.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/user/user.h"
#include "tests/support/sandbox.h"

namespace {

using txtest::LoopbackHttpServer;

const char kAnswer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<UloAnswer>\n"
    "  <Entry Category=\"3000\"><Field Id=\"3001\">AlwaysUpgrade</Field><Field Id=\"3002\">2.5.0001</Field>"
    "<Field Id=\"3008\">http://updates.example.invalid/setup</Field></Entry>\n"
    "  <Entry Category=\"5000\"><Field Id=\"5001\">Banner</Field><Field "
    "Id=\"5007\">http://b.example.invalid/1</Field></Entry>\n"
    "  <Entry Category=\"5000\"><Field Id=\"5001\">RunText</Field><Field Id=\"5007\">Grüße &amp; "
    "more</Field></Entry>\n"
    "</UloAnswer>\n";

// The library's settings file, per user.
std::map<std::string, std::string> g_settings;
void WriteSettings() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  std::string text = "; written by the test\n[Other]\nAddress=http://127.0.0.1:1/wrong\n[Service]\n";
  for (const auto& [key, value] : g_settings) text += key + " = " + value + "\n";
  txtest::WriteFile(std::filesystem::path(config) / "Farroway" / "UloParser.ini", text);
}
void SetSetting(const char* key, const std::string& value) {
  g_settings[key] = value;
  WriteSettings();
}
void SetTimeout(DWORD ms) {
  SetSetting("TimeoutMs", std::to_string(ms));
}

class UloParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string path = tx::FromUtf8((txtest::ProgramBuildDir() / "Farroway" / "UloParser.so").string());
    module_ = LoadLibraryW(path.c_str());
    ASSERT_NE(module_, nullptr) << "the stand-in is built into the program folder";
    isConnected_ = GetProcAddressAs<PFN_IsInterNetConnected>(module_, "IsInterNetConnected");
    create_ = GetProcAddressAs<PFN_CreateUpgradeObj>(module_, "CreateUpgradeObj");
    ASSERT_TRUE(isConnected_ && create_);
    query_ = create_();
  }
  void TearDown() override {
    if (query_) query_->Release();
    if (module_) FreeLibrary(module_);
  }

  std::u16string Field(int category, int index, int field) {
    int length = 0;
    if (!query_->GetField(category, index, field, nullptr, &length)) return u"<absent>";
    std::u16string text(static_cast<size_t>(length), u'\0');
    EXPECT_TRUE(query_->GetField(category, index, field, text.data(), &length));
    text.resize(static_cast<size_t>(length));
    return text;
  }

  HMODULE module_ = nullptr;
  PFN_IsInterNetConnected isConnected_ = nullptr;
  PFN_CreateUpgradeObj create_ = nullptr;
  IUpgradeObj* query_ = nullptr;
};

}  // namespace

TEST_F(UloParserTest, WithoutAnAddressNothingIsAsked) {
  EXPECT_EQ(isConnected_(), 0);
  EXPECT_EQ(query_->Query(1, 0, 1), ULO_RESULT_NO_SERVICE);
  // Only http and https addresses are used.
  SetSetting("Address", "file:///etc/passwd");
  EXPECT_EQ(isConnected_(), 0);
  EXPECT_EQ(query_->Query(1, 0, 1), ULO_RESULT_NO_SERVICE);
}

TEST_F(UloParserTest, NobodyListeningIsOffline) {
  int port = 0;
  {
    LoopbackHttpServer server;
    port = server.port();
  }
  SetSetting("Address", "http://127.0.0.1:" + std::to_string(port) + "/ulo");
  EXPECT_EQ(isConnected_(), 0);
  EXPECT_EQ(query_->Query(0, 0, 1), ULO_RESULT_TRANSPORT);
}

TEST_F(UloParserTest, AnswerIsReadAndFieldsAreSentEscaped) {
  LoopbackHttpServer server;
  server.Set(LoopbackHttpServer::Mode::Answer, 200, kAnswer);
  SetSetting("Address", server.Url());
  EXPECT_EQ(isConnected_(), 1);
  query_->SetField(u"PRODUCTNAME", u"Lumisk");
  query_->SetField(u"APPNAME", u"a b&c=d/ü");
  query_->SetField(u"PRODUCTNAME", u"Lumisk 2");
  ASSERT_EQ(query_->Query(1, 0, 1), ULO_RESULT_SUCCESS);

  std::string request;
  for (const std::string& line : server.Requests()) {
    if (!line.empty()) request = line;
  }
  EXPECT_EQ(request, "GET /ulo?PRODUCTNAME=Lumisk%202&APPNAME=a%20b%26c%3Dd%2F%C3%BC&FIRSTRUN=1 HTTP/1.1");

  EXPECT_EQ(query_->Count(3000), 1);
  EXPECT_EQ(query_->Count(5000), 2);
  EXPECT_EQ(query_->Count(2000), 0);
  EXPECT_EQ(Field(3000, 0, 3001), u"AlwaysUpgrade");
  EXPECT_EQ(Field(5000, 1, 5007), u"Grüße & more");
  EXPECT_EQ(Field(5000, 2, 5007), u"<absent>");
  EXPECT_EQ(Field(3000, 0, 4001), u"<absent>");
  // A short buffer gets the text cut, and terminated.
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  int length = 4;
  EXPECT_TRUE(query_->GetField(5000, 0, 5001, small, &length));
  EXPECT_EQ(std::u16string(small), u"Ban");
  EXPECT_EQ(length, 3);
}

TEST_F(UloParserTest, FailuresLeaveThePreviousAnswer) {
  LoopbackHttpServer server;
  SetSetting("Address", server.Url());
  SetTimeout(700);
  server.Set(LoopbackHttpServer::Mode::Answer, 200, kAnswer);
  ASSERT_EQ(query_->Query(0, 0, 1), ULO_RESULT_SUCCESS);

  struct Case {
    const char* what;
    LoopbackHttpServer::Mode mode;
    int status;
    std::string body;
    int result;
  } cases[] = {
      {"server error", LoopbackHttpServer::Mode::Answer, 500, "oops", ULO_RESULT_HTTP},
      {"not found", LoopbackHttpServer::Mode::Answer, 404, kAnswer, ULO_RESULT_HTTP},
      {"garbage", LoopbackHttpServer::Mode::Garbage, 0, "", ULO_RESULT_TRANSPORT},
      {"closed at once", LoopbackHttpServer::Mode::Close, 0, "", ULO_RESULT_TRANSPORT},
      {"not XML", LoopbackHttpServer::Mode::Answer, 200, "<UloAnswer><Entry", ULO_RESULT_BAD_ANSWER},
      {"other root", LoopbackHttpServer::Mode::Answer, 200, "<html><body>hi</body></html>",
       ULO_RESULT_BAD_ANSWER},
      {"bad category", LoopbackHttpServer::Mode::Answer, 200,
       "<UloAnswer><Entry Category=\"30x0\"><Field Id=\"1\">a</Field></Entry></UloAnswer>",
       ULO_RESULT_BAD_ANSWER},
      {"bad field id", LoopbackHttpServer::Mode::Answer, 200,
       "<UloAnswer><Entry Category=\"3000\"><Field Id=\"-4\">a</Field></Entry></UloAnswer>",
       ULO_RESULT_BAD_ANSWER},
      {"too large", LoopbackHttpServer::Mode::Answer, 200, std::string(2 << 20, ' '), ULO_RESULT_TRANSPORT},
      {"stalled", LoopbackHttpServer::Mode::Stall, 0, "", ULO_RESULT_TRANSPORT},
  };
  for (const Case& c : cases) {
    server.Set(c.mode, c.status, c.body);
    EXPECT_EQ(query_->Query(0, 0, 1), c.result) << c.what;
    EXPECT_EQ(query_->Count(5000), 2) << c.what;
  }
}

TEST(UloParserCheckerTest, TheCheckerReadsTheServiceThroughTheLibrary) {
  setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
  LoopbackHttpServer server;
  server.Set(LoopbackHttpServer::Mode::Answer, 200, kAnswer);
  SetSetting("Address", server.Url("/check"));
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"UpdateCheckTarget";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND hWnd =
      CreateWindowExW(0, u"UpdateCheckTarget", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);
  {
    CUpdateChecker checker(hWnd);
    checker.Start();
    for (int i = 0; i < 1000 && !checker.IsDone(); ++i) Sleep(10);
    ASSERT_TRUE(checker.IsDone());
    EXPECT_EQ(checker.GetQueryResult(), ULO_RESULT_SUCCESS);
    EXPECT_EQ(checker.GetUpdateText(), CString(u"http://updates.example.invalid/setup"));
    ASSERT_EQ(checker.GetPackCount(), 2);
    CString strName, strText;
    checker.GetPackInfo(0, &strName, &strText);
    EXPECT_EQ(strName, CString(u"Banner"));
    EXPECT_EQ(strText, CString(u"http://b.example.invalid/1"));
  }
  CRegValueBinary runBefore(HKEY_CURRENT_USER, GetWebcamRegKey(), u"AppRunBefore", FALSE);
  EXPECT_TRUE(runBefore.Read() && runBefore.GetValue());
  // The done message waits in the window's queue.
  int nDone = 0;
  for (const tx::QueuedMessage& queued : tx::InspectQueue()) {
    if (queued.hwnd == hWnd && queued.message == WM_UPDATE_CHECK_DONE && queued.wParam == 0 &&
        queued.lParam == 0) {
      ++nDone;
    }
  }
  EXPECT_EQ(nDone, 1);
  DestroyWindow(hWnd);
  bool sawProduct = false;
  for (const std::string& line : server.Requests()) {
    if (line.find("NOTIFYTYPE=POU") != std::string::npos && line.find("FIRSTRUN=1") != std::string::npos)
      sawProduct = true;
  }
  EXPECT_TRUE(sawProduct);
}
