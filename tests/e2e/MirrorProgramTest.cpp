// The mirror program as a user meets it on a desktop (Xvfb with a window manager) with a synthetic
// camera: the window centred, looking as its headless render does and showing the camera; a photo
// from its button, from F2 and from the remote control's record key; the tray launcher started once;
// a second start that only raises the first; a dragged window found where it was left by the next
// start; the main program running beside it; nothing left running once it is closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Mirror/CMainFrame.h"
#include "Mirror/Common/MirrorRegSetting.h"
#include "Mirror/Definition/MirrorProfile.h"
#include "Program/Common/CRegValueString.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/CProgramProfile.h"
#include "Program/Helper/ImageHelper.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/wstr.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/user/testing.h"
#include "tests/e2e/CameraPicture.h"
#include "tests/outside/KVRCEngine3/input_records.h"
#include "tests/support/child_process.h"
#include "tests/support/program_windows.h"
#include "tests/support/render_file.h"
#include "tests/support/resource_library.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kWidth = txmirror::CMainFrame::kWidth;
constexpr int kHeight = txmirror::CMainFrame::kHeight;

// The default beep's sound, which the mirror silences while it runs.
constexpr WCHAR kDefaultSoundKey[] = u"AppEvents\\Schemes\\Apps\\.Default\\.Default\\.Current";

fs::path PhotoFolder() {
  return txtest::SandboxDir() / "My Photos";
}

// A rectangle tag or a control's place in the installed mirror skin, read without the skin-folder
// lookup, which a process does once for one program.
CRect MirrorSkinRect(LPCWSTR szTag) {
  const std::u16string strFolder = (txtest::ProgramBuildDir() / "SVSkin/").u16string();
  CUILayoutMgr layout((strFolder + u"1024x768/").c_str(), (strFolder + u"skin_MainFrame.xml").c_str(), nullptr,
                      nullptr);
  for (const uilayout::ControlEntry& control : layout.Layout().controls) {
    if (control.name == szTag) return layout.ControlRect(control, 0);
  }
  return layout.GetRectTag(szTag);
}

// The photos written whole: one is written under a passing name first.
std::vector<std::string> PhotoNames() {
  std::vector<std::string> names;
  if (!fs::exists(PhotoFolder())) return names;
  for (const auto& entry : fs::directory_iterator(PhotoFolder())) {
    if (entry.path().extension() == ".jpg") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Probe(const fs::path& file) {
  const std::string command =
      "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + file.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

void RegisterModules() {
  for (const char* szModule : {"KVWebCameraSource.so", "KVFxRec.so", "KVFrameProcessor.so", "KVVideoRegulator.so",
                               "KVTrackFilter.so", "KVEVRWindow.so", "KVWMVDump.so"}) {
    const std::string command = "'" + (txtest::ProgramBuildDir() / "TXRegSvr").string() + "' '" +
                                (txtest::ProgramBuildDir() / szModule).string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << szModule;
  }
}

// The headless render of the mirror's window on the camera, written for the parent: width, height,
// then the pixels.
class MirrorRender : public txtest::ResourceLibraryTest {};

TEST_F(MirrorRender, DISABLED_WriteRender) {
  SetProgramProfile(GetMirrorProfile());
  StartupGdiplus();
  txmirror::CMainFrame frame;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), u"mirror", WS_POPUP | WS_CLIPCHILDREN, CRect(0, 0, kWidth, kHeight),
                             nullptr, 0));
  frame.OnUIIndependentUpdate();
  ASSERT_TRUE(frame.IsSnapshotEnabled()) << "the camera's picture runs";
  frame.ShowWindow(SW_SHOW);
  tx::RunUntilIdle();
  const tx::RenderedWindow render = tx::RenderWindow(frame.GetSafeHwnd());
  txtest::RenderFile::Write(txtest::SandboxDir() / "mirror-render.bin", render);
  frame.DestroyWindow();
  txmirror::CMainFrame::ReleaseFrameRegion();
}

// A render read back, with the preview left out of the comparison.
struct SavedRender : txtest::RenderFile {
  CRect masked;

  uint32_t At(int x, int y) const {
    if (masked.PtInRect(CPoint(x, y))) return 0;
    return Pixel(x, y);
  }
};

class MirrorProgramE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* szTool : {"Xvfb", "xwd", "ffprobe", "openbox"}) {
      if (!txtest::Installed(szTool)) GTEST_SKIP() << szTool << " is not installed";
    }
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    SetProgramProfile(GetMirrorProfile());
    ASSERT_NO_FATAL_FAILURE(RegisterModules());
    fs::create_directories(PhotoFolder());
    SetPhotoWorkFolder(CString(PhotoFolder().u16string().c_str()));
    SetRegSettingDWORD(1, u"DumpMsg");
    ASSERT_TRUE(m_server.Start(kScreenWidth, kScreenHeight));
    ASSERT_TRUE(m_manager.Start(m_server.Display()));
    setenv("DISPLAY", m_server.Display().c_str(), 1);
    m_env = txtest::DesktopEnv(m_server);
    m_env.push_back({"TX_SYNTHETIC_CAMERAS", "1"});
    m_remote = txtest::SandboxDir() / "remote";
    m_env.push_back({"TX_REMOTE_INPUT", m_remote.string()});
    m_trace = txtest::SandboxDir() / "mirror-trace.log";
    m_env.push_back({"TX_DEBUG_OUTPUT_FILE", m_trace.string()});

    // The build's program folder by links, with a tray launcher of the test's that notes its
    // starts, and the mirror under a name of this test's own: the mirror refuses to run beside
    // another process of its name, which a test running at the same time would be.
    m_folder = txtest::MakeDir("mirror-program");
    for (const auto& entry : fs::directory_iterator(txtest::ProgramBuildDir())) {
      const std::string name = entry.path().filename().string();
      if (name == "TXVendaloMirror" || name == "TXVendaloMirrorTray") continue;
      fs::create_symlink(entry.path(), m_folder / name);
    }
    m_program = m_folder / ("TXVendaloMirror-" + std::to_string(getpid()));
    fs::copy_file(txtest::ProgramBuildDir() / "TXVendaloMirror", m_program);
    m_trayStarts = txtest::SandboxDir() / "tray-starts";
    const fs::path tray = m_folder / "TXVendaloMirrorTray";
    txtest::WriteFile(tray, "#!/bin/sh\necho started >> '" + m_trayStarts.string() + "'\n");
    chmod(tray.c_str(), 0755);
    m_env.push_back({"TX_PROGRAM_DIR", m_folder.string()});
  }

  void TearDown() override { txtest::EndStarted(m_started); }

  pid_t Start() { return txtest::StartKept(m_started, {m_program.string()}, m_env); }

  // The mirror's window once it is shown and has come to rest.
  bool WaitForWindow(txtest::XTopLevel* pWindow) {
    const std::string& display = m_server.Display();
    return txtest::WaitForResting(
        [&](txtest::XTopLevel* pPlace) {
          return txtest::FindShownClient(display, kWidth, kHeight, pPlace, "TXVendaloMirror");
        },
        pWindow, 90s);
  }

  size_t Count(const fs::path& file, const std::string& strText) const {
    const std::string text = fs::exists(file) ? txtest::ReadFile(file) : std::string();
    size_t nCount = 0;
    for (size_t at = text.find(strText); at != std::string::npos; at = text.find(strText, at + 1)) ++nCount;
    return nCount;
  }
  // Until the starts so far have drawn their windows whole: their photo buttons are on by then.
  bool WaitUntilReady(size_t nStarts) {
    return txtest::WaitFor([&] { return Count(m_trace, "All UI update finish") >= nStarts; }, 120s);
  }
  size_t TrayStarts() const { return Count(m_trayStarts, "started"); }

  bool WaitForPhotos(size_t nCount) {
    return txtest::WaitFor([&] { return PhotoNames().size() >= nCount; }, 60s);
  }

  void Click(const txtest::XTopLevel& window, LPCWSTR szTag) {
    const CRect rect = MirrorSkinRect(szTag);
    txtest::ClickAt(m_server.Display(), window.x + rect.CenterPoint().x, window.y + rect.CenterPoint().y);
  }
  bool Close(const txtest::XTopLevel& window, pid_t pid) {
    Click(window, u"IDC_BUTTON_CLOSE");
    return txtest::WaitChild(pid, 60000) == 0;
  }

  // How near the preview on the screen comes to the camera's picture.
  // A mirror: the picture shows turned left to right.
  double PreviewDistance(const txtest::XTopLevel& window) {
    txtest::Screenshot shot;
    if (!txtest::TakeScreenshot((txtest::SandboxDir() / "preview.xwd").string(), &shot)) return 1e9;
    const CRect preview = MirrorSkinRect(u"IDR_PREVIEW_WND");
    return txtest::Distance(
        [&](int x, int y, uint32_t* pPixel) {
          const int sx = window.x + preview.left + (639 - x) * preview.Width() / 640;
          const int sy = window.y + preview.top + y * preview.Height() / 480;
          if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) return false;
          *pPixel = shot.rgb[static_cast<size_t>(sy) * shot.width + sx];
          return true;
        },
        txtest::CameraPicture(640, 480));
  }

  txtest::Xvfb m_server;
  txtest::WindowManager m_manager;
  txtest::Env m_env;
  fs::path m_folder;
  fs::path m_program;
  fs::path m_trace;
  fs::path m_remote;
  fs::path m_trayStarts;
  std::vector<pid_t> m_started;
};

TEST_F(MirrorProgramE2E, ShowsTheCameraAndTakesPhotosByButtonKeyAndRemoteControl) {
  const std::u16string strBeep = u"/usr/share/sounds/beep.wav";
  {
    CRegValueString sound(HKEY_CURRENT_USER, kDefaultSoundKey, u"", FALSE);
    sound.SetValue(strBeep.c_str());
    ASSERT_TRUE(sound.Write());
  }
  txtest::InputFifo remote(m_remote);
  const pid_t pid = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForWindow(&window)) << "the mirror's window did not appear";
  EXPECT_EQ(window.x, (kScreenWidth - kWidth) / 2) << "centred: nothing was saved";
  EXPECT_EQ(window.y, (kScreenHeight - kHeight) / 2);
  ASSERT_TRUE(WaitUntilReady(1));
  EXPECT_TRUE(txtest::WaitFor([&] { return TrayStarts() == 1; }, 60s)) << "the tray launcher was not started";

  // The camera's picture in the preview.
  double dDistance = 1e9;
  txtest::WaitFor([&] { return (dDistance = PreviewDistance(window)) < 12; }, 60s);
  EXPECT_LT(dDistance, 12) << "the preview does not show the camera";

  // Against the headless render of the same window; the live picture is not compared. The pointer
  // has not moved: it rests in the middle of the screen, over the picture.
  {
    txtest::Env renderEnv = {{"DISPLAY", ""},
                             {"TX_DISPLAY_BACKEND", "headless"},
                             {"TX_SYNTHETIC_CAMERAS", "1"},
                             {"TX_SCREEN_SIZE", "1280x1024"},
                             {"TX_REMOTE_INPUT", (txtest::SandboxDir() / "no-remote").string()}};
    ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MirrorRender", "WriteRender", renderEnv), 120000), 0);
    SavedRender render;
    ASSERT_TRUE(render.Read(txtest::SandboxDir() / "mirror-render.bin"));
    render.masked = MirrorSkinRect(u"IDR_PREVIEW_WND");
    const std::string shotFile = (txtest::SandboxDir() / "screen.xwd").string();
    int nBad = -1;
    txtest::WaitFor(
        [&] {
          txtest::Screenshot shot;
          if (!txtest::TakeScreenshot(shotFile, &shot)) return false;
          nBad = txtest::Differences(shot, render, window.x, window.y);
          return nBad == 0;
        },
        60s);
    if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOT")) {
      fs::copy_file(shotFile, szKeep, fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(nBad, 0) << "pixels of the window differ from its headless render";
  }

  // The photo button, F2 and the remote control's record key: one photo each, named by the day.
  Click(window, u"IDC_BUTTON_SNAPSHOT");
  ASSERT_TRUE(WaitForPhotos(1)) << "the button took no photo";
  const std::vector<std::string> first = PhotoNames();
  ASSERT_EQ(first.size(), 1u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(first[0], match, std::regex("Snapshot_([0-9]{8})\\.jpg"))) << first[0];
  const std::string strStem = "Snapshot_" + match[1].str();
  EXPECT_EQ(Probe(PhotoFolder() / first[0]), "mjpeg,640,480\n");

  const CRect preview = MirrorSkinRect(u"IDR_PREVIEW_WND");
  ASSERT_TRUE(txtest::PressKeyAt(m_server.Display(), window.x + preview.CenterPoint().x,
                                 window.y + preview.CenterPoint().y, "F2"));
  ASSERT_TRUE(WaitForPhotos(2)) << "F2 took no photo";

  ASSERT_TRUE(remote.Connect()) << "the remote control reads no input";
  ASSERT_TRUE(remote.Write(txtest::Bytes({txtest::KeyRecord(KEY_RECORD, 1), txtest::KeyRecord(KEY_RECORD, 0)})));
  ASSERT_TRUE(WaitForPhotos(3)) << "the record key took no photo";
  EXPECT_EQ(PhotoNames(), (std::vector<std::string>{strStem + ".jpg", strStem + "_1.jpg", strStem + "_2.jpg"}));
  for (const std::string& name : PhotoNames()) EXPECT_EQ(Probe(PhotoFolder() / name), "mjpeg,640,480\n") << name;

  // Closed, nothing of it runs on.
  EXPECT_TRUE(Close(window, pid)) << "the close button ends the program";
  CRegValueString sound(HKEY_CURRENT_USER, kDefaultSoundKey, u"", FALSE);
  ASSERT_TRUE(sound.Read());
  EXPECT_EQ(std::u16string(sound.GetValue()), strBeep) << "the default sound is given back";
  const std::u16string strName = tx::FromUtf8(m_program.filename().string());
  EXPECT_TRUE(tx::FindProcessesByName(strName).empty());
  EXPECT_EQ(TrayStarts(), 1u);
}

TEST_F(MirrorProgramE2E, ASecondStartRaisesTheFirstAndTheNextStartOpensWhereTheWindowWasLeft) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "pointer steps too slow for their waits under ThreadSanitizer";
#endif
  const std::string& display = m_server.Display();
  const pid_t first = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForWindow(&window));
  ASSERT_TRUE(WaitUntilReady(1));
  ASSERT_TRUE(txtest::IconifyFromTaskbar(display, window.id));
  ASSERT_TRUE(txtest::WaitFor([&] { return txtest::IsIconified(display, window.id); }, 30s));

  const pid_t second = Start();
  EXPECT_EQ(txtest::WaitChild(second, 60000), 0) << "the second start leaves at once";
  EXPECT_EQ(txtest::WaitChild(first, 0), -1) << "the first keeps running";
  EXPECT_TRUE(txtest::WaitFor([&] { return !txtest::IsIconified(display, window.id); }, 30s))
      << "the first window was restored";
  ASSERT_TRUE(WaitForWindow(&window));
  EXPECT_EQ(TrayStarts(), 1u) << "the second start started no launcher";

  // Dragged by its title band, then closed: the next start opens where it was left.
  const CRect title = MirrorSkinRect(u"IDR_PRODUCT_TITLE");
  const int nDx = -60;
  const int nDy = -40;
  txtest::XTopLevel moved = window;
  for (int attempt = 0; attempt < 20 && moved.x == window.x; ++attempt) {
    txtest::DragFromTo(display, window.x + title.right + 40, window.y + title.CenterPoint().y,
                       window.x + title.right + 40 + nDx, window.y + title.CenterPoint().y + nDy);
    ASSERT_TRUE(WaitForWindow(&moved));
  }
  txtest::WaitFor(
      [&] { return WaitForWindow(&moved) && moved.x == window.x + nDx && moved.y == window.y + nDy; }, 30s);
  EXPECT_EQ(moved.x, window.x + nDx);
  EXPECT_EQ(moved.y, window.y + nDy);
  ASSERT_TRUE(Close(moved, first));

  const pid_t again = Start();
  txtest::XTopLevel reopened;
  ASSERT_TRUE(WaitForWindow(&reopened));
  EXPECT_EQ(reopened.x, moved.x) << "the saved corner";
  EXPECT_EQ(reopened.y, moved.y);
  EXPECT_TRUE(Close(reopened, again));
}

// A display that goes away under the running mirror: it ends, says so on its error output, and
// gives the default sound back as on its own exit.
TEST_F(MirrorProgramE2E, WhenItsDisplayGoesAwayItEndsAndGivesTheDefaultSoundBack) {
  const std::u16string strBeep = u"/usr/share/sounds/beep.wav";
  {
    CRegValueString sound(HKEY_CURRENT_USER, kDefaultSoundKey, u"", FALSE);
    sound.SetValue(strBeep.c_str());
    ASSERT_TRUE(sound.Write());
  }
  auto server = std::make_unique<txtest::Xvfb>();
  ASSERT_TRUE(server->Start(kScreenWidth, kScreenHeight));
  txtest::Env env;
  for (const auto& variable : m_env)
    env.push_back(variable.first == "DISPLAY" ? std::make_pair(variable.first, server->Display()) : variable);
  const fs::path output = txtest::SandboxDir() / "mirror-output.txt";
  const pid_t pid = txtest::StartProgramLogged({m_program.string()}, output.string(), env);
  m_started.push_back(pid);
  ASSERT_TRUE(WaitUntilReady(1));
  server.reset();
  EXPECT_EQ(txtest::WaitChild(pid, 60000), 1) << "the mirror did not end";
  const std::string text = fs::exists(output) ? txtest::ReadFile(output) : "";
  EXPECT_NE(text.find("the connection to the display"), std::string::npos) << text;
  CRegValueString sound(HKEY_CURRENT_USER, kDefaultSoundKey, u"", FALSE);
  ASSERT_TRUE(sound.Read());
  EXPECT_EQ(std::u16string(sound.GetValue()), strBeep) << "the default sound is given back";
}

// SIGTERM (a log-out's, `systemctl --user stop`'s), SIGINT and SIGHUP end the mirror as its close
// does: at once, well, and with the default sound given back.
TEST_F(MirrorProgramE2E, ASignalEndsItAsItsCloseDoes) {
  const std::u16string strBeep = u"/usr/share/sounds/beep.wav";
  size_t nStarts = 0;
  for (const int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(nSignal));
    {
      CRegValueString sound(HKEY_CURRENT_USER, kDefaultSoundKey, u"", FALSE);
      sound.SetValue(strBeep.c_str());
      ASSERT_TRUE(sound.Write());
    }
    const pid_t pid = Start();
    txtest::XTopLevel window;
    ASSERT_TRUE(WaitForWindow(&window));
    ASSERT_TRUE(WaitUntilReady(++nStarts));
    ASSERT_EQ(kill(pid, nSignal), 0);
    EXPECT_EQ(txtest::WaitChild(pid, 60000), 0) << "the mirror did not end as by its close";
    CRegValueString sound(HKEY_CURRENT_USER, kDefaultSoundKey, u"", FALSE);
    ASSERT_TRUE(sound.Read());
    EXPECT_EQ(std::u16string(sound.GetValue()), strBeep) << "the default sound is given back";
  }
}

// The main program and the mirror at once, each with a synthetic camera of its own: the mirror
// shows its picture and takes its photo while the main program runs on.
TEST_F(MirrorProgramE2E, RunsBesideTheMainProgram) {
  const fs::path mainProgram = txtest::SandboxDir() / ("TXVendaloWebcam-" + std::to_string(getpid()));
  fs::copy_file(txtest::ProgramBuildDir() / "TXVendaloWebcam", mainProgram);
  const fs::path mainTrace = txtest::SandboxDir() / "main-trace.log";
  txtest::Env mainEnv = txtest::DesktopEnv(m_server);
  mainEnv.push_back({"TX_SYNTHETIC_CAMERAS", "1"});
  mainEnv.push_back({"TX_SYNTHETIC_MICROPHONES", "1"});
  mainEnv.push_back({"TX_PROGRAM_DIR", txtest::ProgramBuildDir().string()});
  mainEnv.push_back({"TX_DEBUG_OUTPUT_FILE", mainTrace.string()});
  const pid_t main = txtest::StartProgram({mainProgram.string()}, mainEnv);
  m_started.push_back(main);
  ASSERT_TRUE(txtest::WaitFor([&] { return Count(mainTrace, "All UI update finish") >= 1; }, 120s))
      << "the main program did not start";

  txtest::InputFifo remote(m_remote);
  const pid_t mirror = Start();
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForWindow(&window));
  ASSERT_TRUE(WaitUntilReady(1));
  double dDistance = 1e9;
  txtest::WaitFor([&] { return (dDistance = PreviewDistance(window)) < 12; }, 60s);
  EXPECT_LT(dDistance, 12) << "the mirror does not show its camera";
  ASSERT_TRUE(remote.Connect());
  ASSERT_TRUE(remote.Write(txtest::Bytes({txtest::KeyRecord(KEY_RECORD, 1), txtest::KeyRecord(KEY_RECORD, 0)})));
  EXPECT_TRUE(WaitForPhotos(1)) << "the mirror took no photo";

  EXPECT_TRUE(Close(window, mirror));
  EXPECT_EQ(txtest::WaitChild(main, 0), -1) << "the main program runs on";
}

}  // namespace
