// The mirror's start of the tray launcher: once, beside the program, only when no launcher window
// exists, and a missing launcher does not stop the mirror.
#include "Mirror/CSilvaneApp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class SilvaneAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_program = txtest::MakeDir("program");
    setenv("TX_PROGRAM_DIR", m_program.c_str(), 1);
    m_starts = txtest::SandboxDir() / "tray-starts";
    // A launcher that notes each start of it.
    const fs::path tray = m_program / "TXVendaloMirrorTray";
    txtest::WriteFile(tray, "#!/bin/sh\necho started >> '" + m_starts.string() + "'\n");
    chmod(tray.c_str(), 0755);
  }
  size_t Starts() const {
    if (!fs::exists(m_starts)) return 0;
    const std::string text = txtest::ReadFile(m_starts);
    size_t nCount = 0;
    for (size_t at = text.find("started"); at != std::string::npos; at = text.find("started", at + 1)) ++nCount;
    return nCount;
  }
  bool WaitForStarts(size_t nCount) const {
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         Starts() < nCount && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(20ms);
    }
    return Starts() == nCount;
  }

  fs::path m_program;
  fs::path m_starts;
};

TEST_F(SilvaneAppTest, TheTrayLauncherStartsOnlyWhenItsWindowIsMissing) {
  EXPECT_TRUE(txmirror::CSilvaneApp::StartTrayLauncher());
  EXPECT_TRUE(WaitForStarts(1)) << "the launcher beside the program was started once";

  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"DOCKWELL";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND hTray = CreateWindowExW(0, u"DOCKWELL", u"tray", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hTray, nullptr);
  EXPECT_FALSE(txmirror::CSilvaneApp::StartTrayLauncher()) << "it runs already";
  DestroyWindow(hTray);

  // Without the launcher's file the start is tried and the mirror goes on.
  fs::remove(m_program / "TXVendaloMirrorTray");
  EXPECT_TRUE(txmirror::CSilvaneApp::StartTrayLauncher());
  EXPECT_EQ(Starts(), 1u);
}

}  // namespace
