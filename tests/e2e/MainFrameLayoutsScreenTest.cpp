// The main window's layouts on an X display (Xvfb): the small stand-alone layout and the small IM
// layout, each as a user sees it, against the headless render of the same window in the same
// state. The large stand-alone layout has its comparison in the main program's own test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Program/CMainFrame.h"
#include "platform/user/testing.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/support/program_screen.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

fs::path SandboxFile(const std::string& name) {
  return txtest::SandboxDir() / name;
}

// The frame of the children: opened as the program opens it, then switched to the IM layout when
// TX_LAYOUT says "im".
class MainFrameOnScreen : public txtest::MainFrameTest {
 protected:
  CMainFrame* OpenLayout() {
    CMainFrame* pFrame = Open(kScreenWidth, kScreenHeight);
    const char* szLayout = std::getenv("TX_LAYOUT");
    if (szLayout && std::strcmp(szLayout, "im") == 0) {
      pFrame->PostMessage(WM_CHANGE_MODE, 0, kModeIMTwoRows);
      RunUntilSwitched();
    }
    return pFrame;
  }
};

// Headless: the render, written for the parent as width, height and the pixels.
TEST_F(MainFrameOnScreen, DISABLED_WriteRender) {
  CMainFrame* pFrame = OpenLayout();
  const tx::RenderedWindow render = tx::RenderWindow(pFrame->GetSafeHwnd());
  std::ofstream out(SandboxFile("layout.bin"), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&render.width), sizeof render.width);
  out.write(reinterpret_cast<const char*>(&render.height), sizeof render.height);
  out.write(reinterpret_cast<const char*>(render.pixels.data()),
            static_cast<std::streamsize>(render.pixels.size() * sizeof(uint32_t)));
  out.close();
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// On the display: the window stays up until the parent has looked at it.
TEST_F(MainFrameOnScreen, DISABLED_Show) {
  CMainFrame* pFrame = OpenLayout();
  CRect rcWindow;
  pFrame->GetWindowRect(&rcWindow);
  txtest::WriteFile(SandboxFile("shown.txt"),
                    std::to_string(rcWindow.Width()) + " " + std::to_string(rcWindow.Height()));
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!fs::exists(SandboxFile("done")) && std::chrono::steady_clock::now() < deadline) {
    tx::RunMessagesFor(20);
  }
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

struct Render {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class MainFrameLayoutsE2E : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer the display thread's X connection breaks when a program ends; the
    // layouts themselves are checked by the headless tests there.
    GTEST_SKIP() << "the X display does not survive this build";
#endif
    if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd"))
      GTEST_SKIP() << "Xvfb or xwd is not installed";
    ASSERT_TRUE(txtest::StartScreen(m_server, kScreenWidth, kScreenHeight));
  }
  void TearDown() override {
    if (m_shown > 0 && txtest::WaitChild(m_shown, 0) == -1) txtest::KillChild(m_shown);
  }

  txtest::Xvfb m_server;
  pid_t m_shown = -1;
};

TEST_P(MainFrameLayoutsE2E, TheScreenShowsWhatTheHeadlessRenderShows) {
  const std::string strLayout = GetParam();
  fs::remove(SandboxFile("done"));
  fs::remove(SandboxFile("shown.txt"));
  const txtest::Env renderEnv = {{"DISPLAY", ""},
                                 {"TX_DISPLAY_BACKEND", "headless"},
                                 {"TX_SCREEN_SIZE", "1024x768"},
                                 {"TX_LAYOUT", strLayout}};
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameOnScreen", "WriteRender", renderEnv), 120000), 0);
  const std::string bytes = txtest::ReadFile(SandboxFile("layout.bin"));
  ASSERT_GE(bytes.size(), 8u);
  Render render;
  std::memcpy(&render.width, bytes.data(), 4);
  std::memcpy(&render.height, bytes.data() + 4, 4);
  render.pixels.resize(static_cast<size_t>(render.width) * render.height);
  ASSERT_EQ(bytes.size(), 8 + render.pixels.size() * 4);
  std::memcpy(render.pixels.data(), bytes.data() + 8, render.pixels.size() * 4);

  txtest::Env showEnv = txtest::DesktopEnv(m_server);
  showEnv.push_back({"TX_LAYOUT", strLayout});
  m_shown = txtest::StartChild("MainFrameOnScreen", "Show", showEnv);
  ASSERT_GT(m_shown, 0);
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (!fs::exists(SandboxFile("shown.txt")) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(SandboxFile("shown.txt"))) << "the window was not opened";

  // The pointer goes off the window, so that no button shows its hover face.
  txtest::ClickAt(m_server.Display(), 2, 2);
  int nBad = -1;
  txtest::XTopLevel window;
  const std::string strShot = SandboxFile("layout.xwd").string();
  for (int attempt = 0; attempt < 150 && nBad != 0; ++attempt) {
    std::this_thread::sleep_for(100ms);
    bool bFound = false;
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      if (w.width == render.width && w.height == render.height) {
        window = w;
        bFound = true;
      }
    }
    if (!bFound) {
      if (attempt % 30 == 0) {
        for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display()))
          fprintf(stderr, "mapped %lu %d,%d %dx%d\n", w.id, w.x, w.y, w.width, w.height);
      }
      continue;
    }
    txtest::Screenshot shot;
    if (!txtest::TakeScreenshot(strShot, &shot)) continue;
    nBad = txtest::Differences(shot, render, window.x, window.y);
  }
  if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOT")) {
    fs::copy_file(strShot, std::string(szKeep) + "." + strLayout + ".xwd",
                  fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(nBad, 0) << strLayout << ": pixels of the window differ from its headless render";
  txtest::WriteFile(SandboxFile("done"), "");
  EXPECT_EQ(txtest::WaitChild(m_shown, 60000), 0);
  m_shown = -1;
}

INSTANTIATE_TEST_SUITE_P(Layouts, MainFrameLayoutsE2E, ::testing::Values("small", "im"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "im" ? "IMSmall" : "StandAloneSmall";
                         });

}  // namespace
