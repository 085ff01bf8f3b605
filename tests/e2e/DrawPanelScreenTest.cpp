// The draw panel as a user meets it on an X display (Xvfb) with a synthetic camera: the Draw
// button opens it, a pen stroke and a stamp dragged on the preview show in the window's picture,
// in the next snapshot and in a recording; the eraser takes part of the stroke away; the closed
// panel leaves the drawing until its Clear button takes it off.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Program/Common/RegSetting.h"
#include "Program/Common/SkinPath.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/e2e/DrawnPicture.h"
#include "tests/support/child_process.h"
#include "tests/support/program_screen.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The large stand-alone window: its preview shows the 640 x 480 capture pixel for pixel.
constexpr int kWindowWidth = 1250;
constexpr int kWindowHeight = 960;

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

using txtest::InstalledLayout;
using txtest::IsRed;
using txtest::PanelControl;
using txtest::RedShare;
using txtest::RedShareInFile;

std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  return files;
}

class DrawPanelE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd") || !txtest::Installed("ffmpeg"))
      GTEST_SKIP() << "Xvfb, xwd or ffmpeg is not installed";
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    txtest::RegisterModules();
    fs::create_directories(Captures());
    SetVideoWorkFolder(tx::FromUtf8(Captures().string()).c_str());
    SetCountDownEnable(FALSE);
    // Places are told in the camera's own picture, not in its mirror image.
    SetRegSettingBool(FALSE, u"IsMirrorImage");
    ASSERT_TRUE(txtest::StartScreen(m_server, kScreenWidth, kScreenHeight));
    m_env = txtest::ProgramEnv(m_server);
    m_env.push_back({"TX_SYNTHETIC_MICROPHONES", "1"});
    m_program = txtest::CopyProgram("TXVendaloWebcam-draw");
    m_frame = InstalledLayout(u"skin_MainFrame.xml");
  }

  void TearDown() override {
    if (m_pid > 0 && txtest::WaitChild(m_pid, 0) == -1) txtest::KillChild(m_pid);
  }

  static fs::path Captures() { return txtest::SandboxDir() / "My Captures"; }

  bool StartAndWaitForWindow() {
    m_pid = txtest::StartProgram({m_program.string()}, m_env);
    return WaitFor(
        [&] {
          for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
            if (w.width == kWindowWidth && w.height == kWindowHeight) {
              m_window = w;
              return true;
            }
          }
          return false;
        },
        90s);
  }

  // Screen points of the window, of the preview (in capture pixels) and of the panel.
  POINT InWindow(const CRect& rect) const {
    return POINT{m_window.x + rect.CenterPoint().x, m_window.y + rect.CenterPoint().y};
  }
  POINT InPreview(int x, int y) const {
    const CRect rc = m_frame->GetRectTag(u"PREVIEW_WINDOW_640x480");
    return POINT{m_window.x + rc.left + x, m_window.y + rc.top + y};
  }
  POINT InPanel(LPCWSTR szControl) const {
    const CRect panel = m_frame->GetRectTag(u"IDR_STD_LARGE_DRAW_PANEL_BACKGROUND");
    CRect rc = PanelControl(szControl);
    rc.OffsetRect(panel.TopLeft());
    return InWindow(rc);
  }
  void Click(POINT pt) { txtest::ClickAt(m_server.Display(), pt.x, pt.y); }
  void Drag(POINT from, POINT to) { txtest::DragFromTo(m_server.Display(), from.x, from.y, to.x, to.y); }

  // The share of red in a rectangle of the preview, in capture pixels, as the screen shows it.
  double RedOnScreen(const CRect& rect) {
    txtest::Screenshot shot;
    if (!txtest::TakeScreenshot((txtest::SandboxDir() / "draw.xwd").string(), &shot)) return -1;
    const POINT origin = InPreview(0, 0);
    return RedShare(rect, [&](int x, int y, uint32_t* pRgb) {
      const int sx = origin.x + x, sy = origin.y + y;
      if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) return false;
      *pRgb = shot.rgb[static_cast<size_t>(sy) * shot.width + sx];
      return true;
    });
  }
  // The panel shows once its first colour button, red, is on the screen.
  bool PanelShown() {
    txtest::Screenshot shot;
    const POINT pt = InPanel(u"IDC_BUTTON_COLOR_1");
    return txtest::TakeScreenshot((txtest::SandboxDir() / "panel.xwd").string(), &shot) &&
           IsRed(shot.rgb[static_cast<size_t>(pt.y) * shot.width + pt.x]);
  }

  fs::path Snapshot() {
    const size_t nBefore = FilesIn(Captures(), ".jpg").size();
    const POINT button = InWindow(m_frame->GetRectTag(u"IDR_STD_LARGE_BTN_SNAPSHOT"));
    // The button stays off for a second after a shot: clicked until one more file is there.
    EXPECT_TRUE(WaitFor([&] {
      Click(button);
      return WaitFor([&] { return FilesIn(Captures(), ".jpg").size() > nBefore; }, 2s);
    })) << "no snapshot";
    fs::path newest;
    for (const fs::path& p : FilesIn(Captures(), ".jpg"))
      if (newest.empty() || fs::last_write_time(p) > fs::last_write_time(newest)) newest = p;
    // Written whole before it is read.
    std::this_thread::sleep_for(300ms);
    return newest;
  }

  // With TX_KEEP_SCREENSHOT naming a file, the screen as the last look saw it goes there.
  std::string KeptScreen() const {
    if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOT")) {
      txtest::Screenshot shot;
      txtest::TakeScreenshot(szKeep, &shot);
    }
    return "";
  }

  txtest::Xvfb m_server;
  txtest::Env m_env;
  fs::path m_program;
  pid_t m_pid = -1;
  txtest::XTopLevel m_window;
  std::unique_ptr<CUILayoutMgr> m_frame;
};

TEST_F(DrawPanelE2E,
       APenStrokeAndAStampShowInThePictureTheSnapshotAndTheRecordingAndTheEraserAndClearTakeThemOff) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  ASSERT_TRUE(StartAndWaitForWindow()) << "the main window did not appear";
  // In capture pixels: the stroke, its part the eraser takes, the part it leaves, the stamp.
  const CRect stroke(120, 90, 420, 110), rubbed(300, 90, 420, 110), kept(130, 90, 260, 110),
      stamp(465, 305, 495, 335);
  ASSERT_TRUE(WaitFor([&] { return RedOnScreen(stroke) >= 0 && RedOnScreen(stroke) < 0.05; }, 90s))
      << "the camera's picture never showed without red";

  // The Draw button; it gives its place to the close button, so it is clicked again only while
  // the panel stays away.
  const POINT drawButton = InWindow(m_frame->GetRectTag(u"IDR_STD_LARGE_BTN_FREE_HAND_DRAW_OPEN"));
  ASSERT_TRUE(WaitFor(
      [&] {
        Click(drawButton);
        return WaitFor([&] { return PanelShown(); }, 5s);
      },
      90s))
      << "the panel did not open" << KeptScreen();

  // The default pen, red, 28 pixels wide at this capture size; then the first stamp, a heart. A
  // panel just opened on a slow build may not take the first drag or click: each step is given
  // again until the picture shows it (a second stroke or heart lies where the first would).
  ASSERT_TRUE(WaitFor(
      [&] {
        Drag(InPreview(100, 100), InPreview(440, 100));
        return WaitFor([&] { return RedOnScreen(stroke) > 0.8; }, 10s);
      },
      90s))
      << "the window's picture does not show the stroke" << KeptScreen();
  ASSERT_TRUE(WaitFor(
      [&] {
        Click(InPanel(u"IDC_BUTTON_STAMP"));
        Click(InPanel(u"IDC_BUTTON_STAMP_1"));
        Click(InPreview(480, 320));
        return WaitFor([&] { return RedOnScreen(stamp) > 0.6; }, 10s);
      },
      90s))
      << "the window's picture does not show the stamp" << KeptScreen();
  EXPECT_GT(RedOnScreen(stroke), 0.8) << "the stamp took the stroke off";
  const fs::path drawn = Snapshot();
  EXPECT_GT(RedShareInFile(drawn, stroke), 0.8) << drawn;
  EXPECT_GT(RedShareInFile(drawn, stamp), 0.6) << drawn;

  // A recording of a few seconds carries them in its frames.
  const POINT record = InWindow(m_frame->GetRectTag(u"IDR_STD_LARGE_BTN_CAPTURE"));
  // The capture buttons rest for a second after a snapshot: a click that started nothing is given
  // again, once no file has come of it for long.
  ASSERT_TRUE(WaitFor(
      [&] {
        Click(record);
        return WaitFor([] { return !FilesIn(Captures(), ".wmv").empty(); }, 10s);
      },
      60s))
      << "no recording started";
  std::this_thread::sleep_for(3s);
  Click(record);
  const fs::path video = FilesIn(Captures(), ".wmv").front();
  const fs::path frame = txtest::SandboxDir() / "recorded.png";
  const std::string command = "ffmpeg -v error -y -ss 1 -i '" + video.string() + "' -frames:v 1 '" +
                              frame.string() + "' >/dev/null 2>&1";
  EXPECT_TRUE(WaitFor([&] { return std::system(command.c_str()) == 0 && fs::exists(frame); }, 30s));
  EXPECT_GT(RedShareInFile(frame, stroke), 0.6) << video;
  EXPECT_GT(RedShareInFile(frame, stamp), 0.4) << video;

  // An eraser 36 wide (72 here) over the stroke's right part; then the panel closes. On a slow
  // build the clicks may come while the window still finishes the recording, and one was seen to
  // be lost: the steps are given again until the picture shows them (a stamp put down by a drag
  // without the eraser lies under the next rub).
  EXPECT_TRUE(WaitFor(
      [&] {
        Click(InPanel(u"IDC_BUTTON_ERASER"));
        Click(InPanel(u"IDC_BUTTON_ERASER_8"));
        Drag(InPreview(280, 100), InPreview(470, 100));
        return WaitFor([&] { return RedOnScreen(rubbed) < 0.05 && RedOnScreen(kept) > 0.8; }, 10s);
      },
      90s))
      << "the eraser did not take the stroke's part off" << KeptScreen();
  Click(drawButton);
  EXPECT_TRUE(WaitFor([&] { return !PanelShown(); }, 30s)) << "the close button did not close the panel";
  const fs::path erased = Snapshot();
  EXPECT_LT(RedShareInFile(erased, rubbed), 0.05) << erased;
  EXPECT_GT(RedShareInFile(erased, kept), 0.8) << erased;
  EXPECT_GT(RedShareInFile(erased, stamp), 0.6) << erased;

  // Open again: the drawing is there until the panel's Clear takes it off.
  EXPECT_GT(RedOnScreen(kept), 0.8);
  ASSERT_TRUE(WaitFor([&] {
    Click(drawButton);
    return WaitFor([&] { return PanelShown(); }, 5s);
  })) << "the panel did not open again";
  Click(InPanel(u"IDC_BUTTON_CLEAR_ALL"));
  EXPECT_TRUE(WaitFor([&] { return RedOnScreen(kept) < 0.05 && RedOnScreen(stamp) < 0.05; }))
      << "Clear did not take the drawing off";
  txtest::KillChild(m_pid);
  m_pid = -1;
}

}  // namespace
