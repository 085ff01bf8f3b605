// The user's switch between the large and the small IM form by the Emotion icon buttons, on an X
// display (Xvfb): the program is put in IM mode by a video-chat stand-in opening the virtual
// camera, a button is clicked through XTEST, and the window takes the other form's size and looks
// as the headless render of that form; then back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Program/CMainFrame.h"
#include "Program/Common/RegSetting.h"
#include "Program/Component/IListView.h"
#include "Program/Resource.h"
#include "platform/base/wstr.h"
#include "platform/user/testing.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/program_screen.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A screen on which the IM mode opens in its large form.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kFormCount = 3;

fs::path FormFile(int nForm) {
  return txtest::SandboxDir() / ("im-form-" + std::to_string(nForm) + ".bin");
}

// One form as the headless program draws it, and the place of the button that leaves it.
struct Form {
  int width = 0;
  int height = 0;
  RECT button = {0, 0, 0, 0};
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool ReadForm(int nForm, Form* pForm) {
  const std::string bytes = txtest::ReadFile(FormFile(nForm));
  constexpr size_t kHeader = 2 * sizeof(int) + sizeof(RECT);
  if (bytes.size() < kHeader) return false;
  std::memcpy(&pForm->width, bytes.data(), sizeof(int));
  std::memcpy(&pForm->height, bytes.data() + sizeof(int), sizeof(int));
  std::memcpy(&pForm->button, bytes.data() + 2 * sizeof(int), sizeof(RECT));
  pForm->pixels.resize(static_cast<size_t>(pForm->width) * pForm->height);
  if (bytes.size() != kHeader + pForm->pixels.size() * 4) return false;
  std::memcpy(pForm->pixels.data(), bytes.data() + kHeader, pForm->pixels.size() * 4);
  return true;
}

// The headless side: the IM form the program opens in, the small form by the small-icons button,
// the large one again by the normal-icons button.
class IMFormsHeadless : public txtest::MainFrameTest {
 protected:
  void WriteForm(int nForm, UINT nButton) {
    tx::RenderedWindow render = tx::RenderWindow(m_pFrame->GetSafeHwnd());
    // The effect rooms show the camera's live picture in their thumbnails, which no render holds.
    for (int nList : {CMainFrame::kListAvatar, CMainFrame::kListFrame, CMainFrame::kListEffect,
                      CMainFrame::kListDistortion}) {
      IListView* pList = m_pFrame->GetList(nList);
      if (!pList || !::IsWindowVisible(pList->GetSafeHwnd())) continue;
      CRect rcList;
      ::GetWindowRect(pList->GetSafeHwnd(), &rcList);
      m_pFrame->ScreenToClient(&rcList);
      for (int y = std::max<int>(0, rcList.top); y < std::min<int>(render.height, rcList.bottom); ++y) {
        for (int x = std::max<int>(0, rcList.left); x < std::min<int>(render.width, rcList.right); ++x)
          render.pixels[static_cast<size_t>(y) * render.width + x] &= 0x00FFFFFF;
      }
    }
    CRect rcButton;
    CWnd* pButton = m_pFrame->GetDlgItem(nButton);
    CRect rcWindow;
    m_pFrame->GetWindowRect(&rcWindow);
    ASSERT_TRUE(pButton && pButton->IsWindowVisible())
        << nButton << " in mode " << m_pFrame->GetCurMode() << " " << rcWindow.Width() << "x" << rcWindow.Height()
        << " other visible " << m_pFrame->GetDlgItem(IDC_BUTTON_EMOTION_NORMAL_ICON + IDC_BUTTON_EMOTION_SMALL_ICON - nButton)->IsWindowVisible();
    pButton->GetWindowRect(&rcButton);
    m_pFrame->ScreenToClient(&rcButton);
    const RECT button = rcButton;
    std::ofstream out(FormFile(nForm), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&render.width), sizeof render.width);
    out.write(reinterpret_cast<const char*>(&render.height), sizeof render.height);
    out.write(reinterpret_cast<const char*>(&button), sizeof button);
    out.write(reinterpret_cast<const char*>(render.pixels.data()),
              static_cast<std::streamsize>(render.pixels.size() * sizeof(uint32_t)));
  }
  void Click(UINT nButton) {
    m_pFrame->SendMessage(WM_COMMAND, nButton, reinterpret_cast<LPARAM>(m_pFrame->GetDlgItem(nButton)->GetSafeHwnd()));
    for (int i = 0; i < 300 && (m_pFrame->IsIMRelayoutRunning() || m_pFrame->IsFirstPaintPending()); ++i)
      tx::RunMessagesFor(10);
    tx::RunUntilIdle();
  }
};

TEST_F(IMFormsHeadless, DISABLED_WriteRenders) {
  Open(kScreenWidth, kScreenHeight);
  m_pFrame->PostMessage(WM_CHANGE_MODE, 0, kModeIMTwoRows);
  RunUntilSwitched();
  WriteForm(0, IDC_BUTTON_EMOTION_SMALL_ICON);
  Click(IDC_BUTTON_EMOTION_SMALL_ICON);
  WriteForm(1, IDC_BUTTON_EMOTION_NORMAL_ICON);
  Click(IDC_BUTTON_EMOTION_NORMAL_ICON);
  WriteForm(2, IDC_BUTTON_EMOTION_SMALL_ICON);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

class IMFormsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the X display does not survive this build";
#endif
    if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd"))
      GTEST_SKIP() << "Xvfb or xwd is not installed";
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    txtest::RegisterModules();
    SetVideoWorkFolder(tx::FromUtf8((txtest::SandboxDir() / "My Captures").string()).c_str());
    ASSERT_TRUE(txtest::StartScreen(m_server, kScreenWidth, kScreenHeight));
    m_env = txtest::ProgramEnv(m_server);
    m_program = txtest::CopyProgram("TXVendaloWebcam-forms");
  }
  void TearDown() override {
    for (pid_t pid : m_started) {
      if (txtest::WaitChild(pid, 0) == -1) txtest::KillChild(pid);
    }
  }

  pid_t Run(const std::vector<std::string>& args, const std::string& strOutput) {
    const pid_t pid = txtest::StartProgramLogged(args, (txtest::SandboxDir() / strOutput).string(), m_env);
    m_started.push_back(pid);
    return pid;
  }

  // The program's top-level window of that size once it is mapped.
  bool WaitForWindow(int nWidth, int nHeight, txtest::XTopLevel* pWindow, std::chrono::seconds limit = 90s) {
    return txtest::WaitFor(
        [&] {
          for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
            if (w.width == nWidth && w.height == nHeight) {
              *pWindow = w;
              return true;
            }
          }
          return false;
        },
        limit);
  }

  // Differing pixels of the window against the form, once the window has settled on it. The
  // window is looked for again each round: the desktop may still be moving it after its resize.
  int CompareOnScreen(const Form& form, txtest::XTopLevel* pWindow, const std::string& strName,
                      std::string* pWhere) {
    const std::string strShot = (txtest::SandboxDir() / (strName + ".xwd")).string();
    int nBad = -1;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (nBad != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      WaitForWindow(form.width, form.height, pWindow, 0s);
      txtest::Screenshot shot;
      if (!txtest::TakeScreenshot(strShot, &shot)) continue;
      nBad = txtest::Differences(shot, form, pWindow->x, pWindow->y);
      if (nBad != 0)
        *pWhere = "window at (" + std::to_string(pWindow->x) + "," + std::to_string(pWindow->y) +
                  "), differing within " + txtest::DifferingBounds(shot, form, pWindow->x, pWindow->y);
    }
    if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOT")) {
      fs::copy_file(strShot, std::string(szKeep) + "." + strName + ".xwd", fs::copy_options::overwrite_existing);
    }
    return nBad;
  }

  txtest::Xvfb m_server;
  txtest::Env m_env;
  fs::path m_program;
  std::vector<pid_t> m_started;
};

TEST_F(IMFormsE2E, TheEmotionIconButtonsSwitchTheIMFormAndBack) {
  const txtest::Env renderEnv = {{"DISPLAY", ""},
                                 {"TX_DISPLAY_BACKEND", "headless"},
                                 {"TX_SCREEN_SIZE", std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight)}};
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("IMFormsHeadless", "WriteRenders", renderEnv), 120000), 0);
  Form forms[kFormCount];
  for (int i = 0; i < kFormCount; ++i) ASSERT_TRUE(ReadForm(i, &forms[i])) << i;
  ASSERT_NE(forms[0].width, forms[1].width) << "the two forms differ in size";
  EXPECT_EQ(forms[0].width, forms[2].width);
  EXPECT_EQ(forms[0].height, forms[2].height);

  Run({m_program.string()}, "program.out");
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForWindow(1250, 960, &window)) << "the stand-alone window did not open";
  const pid_t chat = Run({TXVIDEOCHAT, "--device", "TX web camera filter", "--size", "320x240", "--frames",
                          "100000", "--timeout", "240000"},
                         "chat.out");
  ASSERT_TRUE(WaitForWindow(forms[0].width, forms[0].height, &window))
      << "the program did not take the IM form; " << txtest::ReadFile(txtest::SandboxDir() / "chat.out");

  for (int i = 0; i < kFormCount; ++i) {
    const Form& form = forms[i];
    const std::string strName = "im-form-" + std::to_string(i);
    if (i > 0) {
      // The button of the form before, as the user clicks it.
      const RECT& button = forms[i - 1].button;
      ASSERT_TRUE(txtest::ClickAt(m_server.Display(), window.x + (button.left + button.right) / 2,
                                  window.y + (button.top + button.bottom) / 2));
      ASSERT_TRUE(WaitForWindow(form.width, form.height, &window, 60s)) << strName << ": the size did not change";
    }
    // The pointer rests off the window, so that no button shows its hover face.
    const int nAwayX = window.x > 4 ? 2 : std::min(kScreenWidth - 2, window.x + form.width + 2);
    txtest::ClickAt(m_server.Display(), nAwayX, kScreenHeight - 2);
    std::string strWhere;
    EXPECT_EQ(CompareOnScreen(form, &window, strName, &strWhere), 0)
        << strName << ": pixels of the window differ from its headless render; " << strWhere;
  }
  EXPECT_EQ(txtest::WaitChild(chat, 0), -1) << "the video chat ended before the forms were seen";
}

}  // namespace
