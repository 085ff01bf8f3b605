// The tray launcher's rules in process: its log-on switch, and its icon's clicks and menu over a
// window of the mirror's class (the test's own, or the stand-in mirror's process).
#include "TrayApp/CDockwellApp.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Program/Common/RegSetting.h"
#include "TrayApp/CMainFrame.h"
#include "TrayApp/TrayMessage.h"
#include "platform/base/resource.h"
#include "platform/base/wstr.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "tests/TrayApp/TrayProgramFolder.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// "/s" is looked for past the program's path, in lower case, with anything after it; only then
// is the setting read.
TEST(CDockwellAppTest, TheLogOnSwitchAsksTheSettingOnlyWhenGiven) {
  struct Case {
    const char16_t* szLine;
    int nStored;  // -1: absent (the first case only, before anything is stored)
    BOOL bWant;
  };
  const Case cases[] = {
      {u"\"/opt/tx/TXVendaloMirrorTray\" /s", -1, TRUE},
      {u"\"/opt/tx/TXVendaloMirrorTray\"", 0, TRUE},
      {u"\"/opt/tx/TXVendaloMirrorTray\" /s", 0, FALSE},
      {u"\"/opt/tx/TXVendaloMirrorTray\" /s", 1, TRUE},
      {u"\"/opt/tx/TXVendaloMirrorTray\" /S", 0, TRUE},
      {u"\"/opt/tx/TXVendaloMirrorTray\" /start", 0, FALSE},
      {u"\"/opt/tx/TXVendaloMirrorTray\" -x/s", 0, FALSE},
      // The program's own path is no switch, quoted or not, however long.
      {u"\"/srv/my tools/TXVendaloMirrorTray\"", 0, TRUE},
      {u"/srv/tools/../tools/TXVendaloMirrorTray", 0, TRUE},
      {u"/srv/tools/TXVendaloMirrorTray /s", 0, FALSE},
  };
  for (const Case& c : cases) {
    if (c.nStored >= 0) SetRegSettingBool(c.nStored, u"LaunchMirrorAtStartup");
    EXPECT_EQ(txtray::CDockwellApp::CheckStartupSwitch(c.szLine), c.bWant)
        << tx::ToUtf8(c.szLine) << " stored " << c.nStored;
  }
}

int g_nMirrorCloses = 0;

LRESULT StubMirrorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ++g_nMirrorCloses;
    return 0;  // stays, so that each close is counted
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class TrayFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = txtest::TrayProgramFolder(WithMirror());
    setenv("TX_PROGRAM_DIR", m_folder.c_str(), 1);
    m_log = txtest::SandboxDir() / "mirror.log";
    setenv("TX_FAKE_MIRROR_LOG", m_log.c_str(), 1);
    m_hResources = LoadLibraryW(u"MWRc.dll");
    ASSERT_NE(m_hResources, nullptr);
    AfxSetResourceHandle(m_hResources);
    tx::SetDialogScript([this](const tx::DialogRequest& r) -> std::optional<tx::DialogAnswer> {
      if (r.kind == tx::DialogKind::kMessageBox) {
        m_messages.push_back(tx::ToUtf8(r.text));
        return tx::DialogAnswer{IDOK, {}};
      }
      if (r.kind == tx::DialogKind::kMenu) {
        m_offered = r.commands;
        return tx::DialogAnswer{static_cast<int>(m_nMenuChoice), {}};
      }
      return std::nullopt;
    });
    ASSERT_TRUE(m_app.CreateTrayWindow());
    m_pFrame = m_app.GetMainFrame();
    const std::vector<tx::TrayIconState> icons = tx::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].id, txtray::kTrayIconId);
    EXPECT_EQ(tx::ToUtf8(icons[0].tip), "Lumisk Webcam") << "the application title";
    EXPECT_NE(icons[0].icon, nullptr);
    EXPECT_FALSE(m_pFrame->IsWindowVisible());
  }
  void TearDown() override {
    tx::SetDialogScript(nullptr);
    if (m_hStubMirror) DestroyWindow(m_hStubMirror);
    for (pid_t pid : StartedMirrors()) kill(pid, SIGKILL);
  }
  virtual bool WithMirror() const { return false; }

  void CreateStubMirror() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = StubMirrorProc;
    wc.lpszClassName = txtray::kMirrorWindowClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);
    m_hStubMirror = CreateWindowExW(0, txtray::kMirrorWindowClass, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(m_hStubMirror, nullptr);
  }

  // Mouse input on the icon as the tray delivers it, handled.
  void Click(const std::vector<UINT>& messages) {
    const std::vector<tx::TrayIconState> icons = tx::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    for (UINT message : messages) ASSERT_TRUE(tx::ClickTrayIcon(icons[0].hwnd, icons[0].id, message));
    tx::RunUntilIdle();
  }

  std::vector<pid_t> StartedMirrors() const {
    std::vector<pid_t> pids;
    if (!fs::exists(m_log)) return pids;
    const std::string text = txtest::ReadFile(m_log);
    for (size_t at = text.find("started "); at != std::string::npos; at = text.find("started ", at + 1))
      pids.push_back(static_cast<pid_t>(std::atoi(text.c_str() + at + 8)));
    return pids;
  }

  bool QuitPosted() const {
    for (const tx::QueuedMessage& m : tx::InspectQueue())
      if (m.kind == tx::QueuedKind::kQuit) return true;
    return false;
  }

  fs::path m_folder;
  fs::path m_log;
  HMODULE m_hResources = nullptr;
  txtray::CDockwellApp m_app;
  txtray::CMainFrame* m_pFrame = nullptr;
  HWND m_hStubMirror = nullptr;
  std::vector<std::string> m_messages;
  std::vector<UINT> m_offered;
  UINT m_nMenuChoice = 0;
};

// A click toggles the mirror once, and so does a double click (on its first release); a right
// click or a press alone does not.
TEST_F(TrayFrameTest, EachClickOrDoubleClickTogglesTheMirrorOnce) {
  CreateStubMirror();
  struct Case {
    std::vector<UINT> messages;
    int nCloses;
  };
  const Case cases[] = {
      {{WM_LBUTTONDOWN, WM_LBUTTONUP}, 1},
      {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, 1},
      {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}, 2},
      {{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_RBUTTONDOWN}, 0},
  };
  for (const Case& c : cases) {
    g_nMirrorCloses = 0;
    Click(c.messages);
    EXPECT_EQ(g_nMirrorCloses, c.nCloses) << "case of " << c.messages.size() << " messages";
  }
  EXPECT_FALSE(QuitPosted());
}

// Without the mirror's program beside the launcher a click says so, and nothing starts.
TEST_F(TrayFrameTest, AClickWithoutTheMirrorsProgramSaysItIsMissing) {
  Click({WM_LBUTTONUP});
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find((m_folder / "TXVendaloMirror").string()), std::string::npos) << m_messages[0];
  EXPECT_NE(m_messages[0].find("missing"), std::string::npos) << m_messages[0];
  EXPECT_EQ(FindWindowW(txtray::kMirrorWindowClass, nullptr), nullptr);
  EXPECT_FALSE(QuitPosted());
}

// The menu offers only the exit; the exit, and a close of the window alike, close the mirror,
// take the icon away and end the launcher.
TEST_F(TrayFrameTest, ExitFromTheMenuClosesTheMirrorAndTakesTheIconAway) {
  CreateStubMirror();
  m_nMenuChoice = txtray::ID_EXIT_PROGRAM;
  Click({WM_RBUTTONDOWN, WM_RBUTTONUP});
  EXPECT_EQ(m_offered, std::vector<UINT>{txtray::ID_EXIT_PROGRAM});
  EXPECT_EQ(g_nMirrorCloses, 1);
  EXPECT_TRUE(tx::TrayIcons().empty());
  EXPECT_TRUE(QuitPosted());
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(TrayFrameTest, ClosingTheWindowClosesTheMirrorAndTakesTheIconAway) {
  CreateStubMirror();
  EXPECT_EQ(m_pFrame->SendMessage(WM_CLOSE), 0);
  EXPECT_EQ(g_nMirrorCloses, 1);
  EXPECT_TRUE(tx::TrayIcons().empty());
  EXPECT_TRUE(QuitPosted());
  EXPECT_TRUE(::IsWindow(m_pFrame->GetSafeHwnd())) << "the window goes with the application's exit";
}

class TrayFrameWithMirrorTest : public TrayFrameTest {
 protected:
  bool WithMirror() const override { return true; }
};

// A click starts the mirror's program beside the launcher; the next closes its window, and the
// one after starts it again.
TEST_F(TrayFrameWithMirrorTest, ClicksStartAndCloseTheMirrorsProcess) {
  for (int nRound = 1; nRound <= 2; ++nRound) {
    Click({WM_LBUTTONDOWN, WM_LBUTTONUP});
    ASSERT_TRUE(txtest::WaitFor([] { return FindWindowW(txtray::kMirrorWindowClass, nullptr) != nullptr; }, 60s))
        << "round " << nRound;
    Click({WM_LBUTTONDOWN, WM_LBUTTONUP});
    ASSERT_TRUE(txtest::WaitFor([&] { return txtest::MirrorLogCount(m_log, "closed") == nRound; }, 60s));
    EXPECT_TRUE(txtest::WaitFor([] { return FindWindowW(txtray::kMirrorWindowClass, nullptr) == nullptr; }, 60s));
  }
  EXPECT_EQ(txtest::MirrorLogCount(m_log, "started"), 2);
  EXPECT_TRUE(m_messages.empty());
}

// A mirror that hangs does not hang the launcher's exit.
TEST_F(TrayFrameWithMirrorTest, AHungMirrorDoesNotHoldTheExit) {
  setenv("TX_FAKE_MIRROR_HANG", "1", 1);
  Click({WM_LBUTTONUP});
  ASSERT_TRUE(txtest::WaitFor([] { return FindWindowW(txtray::kMirrorWindowClass, nullptr) != nullptr; }, 60s));
  // A hang here would stop the test at its time limit.
  m_pFrame->SendMessage(WM_CLOSE);
  EXPECT_TRUE(tx::TrayIcons().empty());
  EXPECT_TRUE(QuitPosted());
}

}  // namespace
