// The main program as a desktop window, on an X display with a window manager and a desktop
// session of the test's own (logind, the screen saver and a tray watcher on a private bus): its
// keys, closing while recording, a sleep and a lock, the tray in IM mode, and the About dialog.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/IKVPlayerEngine.h"
#include "Program/CAboutDlg.h"
#include "Program/CMainFrame.h"
#include "Program/Common/RegSetting.h"
#include "Program/Helper/CUpdateChecker.h"
#include "Program/Resource.h"
#include "Program/Common/SkinPath.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/wstr.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/e2e/MainProgramFixture.h"
#include "tests/platform/user/desktop/fake_logind.h"
#include "tests/platform/wm/probe.h"
#include "tests/support/child_process.h"
#include "tests/support/program_windows.h"
#include "tests/support/render_file.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using txtest::CaptureFolder;
using txtest::FilesIn;
using txtest::kScreenHeight;
using txtest::kScreenWidth;
using txtest::kWindowHeight;
using txtest::kWindowWidth;
using txtest::SkinRect;

constexpr int kIMWidth = 480;
constexpr int kIMHeight = 960;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 90s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  return done();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t nCount = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++nCount;
  return nCount;
}

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

class ShellE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd") || !txtest::Installed("openbox") ||
        !txtest::Installed("dbus-daemon"))
      GTEST_SKIP() << "Xvfb, xwd, openbox or dbus-daemon is not installed";
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    txtest::RegisterModules();
    fs::create_directories(CaptureFolder());
    SetVideoWorkFolder(tx::FromUtf8(CaptureFolder().string()).c_str());
    SetCountDownEnable(FALSE);
    SetRegSettingDWORD(1, u"DumpMsg");
    ASSERT_TRUE(m_server.Start(kScreenWidth, kScreenHeight));
    ASSERT_TRUE(m_manager.Start(m_server.Display()));
    setenv("DISPLAY", m_server.Display().c_str(), 1);
    // The program's system and session buses lead to the test's logind and tray watcher. Last of
    // the environment's changes: its bus thread runs from here on.
    ASSERT_TRUE(m_logind.Start(txtest::MakeDir("bus").string()));
    m_env = txtest::DesktopEnv(m_server);
    m_env.push_back({"TX_SYNTHETIC_CAMERAS", "1"});
    m_env.push_back({"TX_SYNTHETIC_MICROPHONES", "1"});
    m_env.push_back({"TX_PROGRAM_DIR", txtest::ProgramBuildDir().string()});
    m_trace = txtest::SandboxDir() / "program-trace.log";
    m_env.push_back({"TX_DEBUG_OUTPUT_FILE", m_trace.string()});
    // The desktop's opener, as a browser would be: each argument a line of its log.
    const fs::path bin = txtest::MakeDir("bin");
    txtest::WriteArgumentRecorder(bin / "xdg-open", OpenerLog());
    m_env.push_back({"PATH", bin.string() + ":" + std::getenv("PATH")});
    // A name of the test's own: the program refuses to run beside another process of its name.
    m_program = txtest::SandboxDir() / ("TXVendaloWebcam-shell-" + std::to_string(getpid()));
    fs::copy_file(txtest::ProgramBuildDir() / "TXVendaloWebcam", m_program, fs::copy_options::overwrite_existing);
  }

  void TearDown() override {
    if (const char* szKeep = std::getenv("TX_KEEP_TRACE"); szKeep && fs::exists(m_trace)) {
      fs::copy_file(m_trace, szKeep, fs::copy_options::overwrite_existing);
      if (fs::exists(txtest::SandboxDir() / "program.out"))
        fs::copy_file(txtest::SandboxDir() / "program.out", std::string(szKeep) + ".out",
                      fs::copy_options::overwrite_existing);
    }
    txtest::EndStarted(m_started);
    m_logind.Stop();
  }

  std::string OpenerLog() const { return (txtest::SandboxDir() / "opened.txt").string(); }
  std::string Trace() const { return fs::exists(m_trace) ? txtest::ReadFile(m_trace) : std::string(); }
  size_t Traced(const std::string& text) const { return Count(Trace(), text); }
  // The trace holds the text more often than it did before.
  bool TracedMore(const std::string& text, size_t nBefore, std::chrono::seconds limit = 90s) const {
    return WaitFor([&] { return Traced(text) > nBefore; }, limit);
  }

  pid_t Run(const std::vector<std::string>& args, const std::string& output) {
    std::string line = "exec";
    for (const std::string& a : args) line += " " + Quoted(a);
    line += " >" + Quoted(output) + " 2>&1";
    return txtest::StartKept(m_started, {"/bin/sh", "-c", line}, m_env);
  }
  pid_t Start() { return Run({m_program.string()}, (txtest::SandboxDir() / "program.out").string()); }

  // The client of that size the window manager shows.
  bool WaitForClient(int nWidth, int nHeight, txtest::XTopLevel* pWindow, std::chrono::seconds limit = 90s) {
    return WaitFor([&] { return txtest::FindShownClient(Display(), nWidth, nHeight, pWindow); }, limit);
  }
  // The main window, started and ready for its commands.
  txtest::XTopLevel StartReady() {
    Start();
    txtest::XTopLevel window;
    EXPECT_TRUE(WaitForClient(kWindowWidth, kWindowHeight, &window)) << "the main window did not appear";
    EXPECT_TRUE(WaitFor([&] { return Traced("All UI update finish") > 0; }, 120s)) << "never ready";
    return window;
  }

  // A popup menu: a mapped window of the root that the window manager does not manage.
  txtest::XTopLevel MappedMenu() {
    const std::vector<unsigned long> clients = txtest::ClientWindows(Display());
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(Display())) {
      if (std::find(clients.begin(), clients.end(), w.id) == clients.end() && w.width > 40 && w.height > 40 &&
          w.width < 600 && w.height < 600)
        return w;
    }
    return {};
  }

  // Another shown client than the window: a message box or a dialog.
  txtest::XTopLevel Other(unsigned long window, int nMinWidth = 200, int nMinHeight = 80) {
    for (unsigned long id : txtest::ClientWindows(Display())) {
      txtest::XTopLevel place;
      if (id != window && txtest::ShownClient(Display(), id, &place) && place.width >= nMinWidth &&
          place.height >= nMinHeight && place.width < kWindowWidth)
        return place;
    }
    return {};
  }
  // Answers a message box with its default button until it goes.
  bool Answer(unsigned long window) {
    return txtest::AnswerWithReturn(Display(), [&] { return Other(window); });
  }

  // A key pressed over the live picture, which takes no click of its own.
  void Key(const txtest::XTopLevel& window, const char* szKey) {
    const CRect preview = SkinRect(u"PREVIEW_WINDOW_640x480");
    txtest::PressKeyAt(Display(), window.x + preview.CenterPoint().x, window.y + preview.CenterPoint().y, szKey);
  }
  // A key given again until the program has acted on it: the first may come before the window
  // has the keyboard.
  bool KeyUntil(const txtest::XTopLevel& window, const char* szKey, const std::function<bool()>& done,
                std::chrono::seconds each = 5s, std::chrono::seconds limit = 90s) {
    const CRect preview = SkinRect(u"PREVIEW_WINDOW_640x480");
    txtest::ClickAt(Display(), window.x + preview.CenterPoint().x, window.y + preview.CenterPoint().y);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      Key(window, szKey);
      if (WaitFor(done, each)) return true;
    }
    return false;
  }

  const std::string& Display() const { return m_server.Display(); }

  // The program turned to IM mode by a call of the video-chat stand-in, which runs until the test
  // ends it through the folder; the IM window once it shows.
  txtest::XTopLevel StartInIMMode(const fs::path& folder) {
    const txtest::XTopLevel window = StartReady();
    if (!window.id) return {};
    fs::create_directories(folder);
    Run({TXVIDEOCHAT, "--device", "TX web camera filter", "--size", "320x240", "--frames", "1000000", "--timeout",
         "600000", "--grab", folder.string()},
        (txtest::SandboxDir() / "chat.out").string());
    txtest::XTopLevel im;
    EXPECT_TRUE(WaitForClient(kIMWidth, kIMHeight, &im)) << "no IM window";
    EXPECT_TRUE(WaitFor([&] { return Traced("All UI update finish") > 1; }, 120s)) << "IM mode never ready";
    return im;
  }
  void EndCall(const fs::path& folder) {
    txtest::WriteFile(folder / "stop", "");
    EXPECT_EQ(txtest::WaitChild(m_started[1], 120000), 0) << txtest::ReadFile(txtest::SandboxDir() / "chat.out");
  }
  void ClickMinimise(const txtest::XTopLevel& im) {
    const CRect mini = SkinRect(u"IDR_IM_LARGE_BTN_MINI");
    txtest::ClickAt(Display(), im.x + mini.CenterPoint().x, im.y + mini.CenterPoint().y);
  }

  // The screen as it is now, kept for a reader where TX_KEEP_SCREENSHOTS names a folder.
  void Keep(const std::string& name) {
    const char* szFolder = std::getenv("TX_KEEP_SCREENSHOTS");
    if (!szFolder) return;
    txtest::Screenshot shot;
    txtest::TakeScreenshot((fs::path(szFolder) / (name + ".xwd")).string(), &shot);
  }

  txtest::FakeLogind m_logind;
  txtest::Xvfb m_server;
  txtest::WindowManager m_manager;
  txtest::Env m_env;
  fs::path m_program;
  fs::path m_trace;
  std::vector<pid_t> m_started;
};

// A recording is finished when its file and length stay the same for a second.
bool Finished(const fs::path& video) {
  return WaitFor(
      [&] {
        const auto size = fs::file_size(video);
        std::this_thread::sleep_for(1s);
        return fs::file_size(video) == size && wmtest::ProbeFile(video.string()).ok;
      },
      120s);
}

TEST_F(ShellE2E, TheFunctionKeysSnapshotRecordBurstAndResetAndAltF4AsksWhileRecording) {
  SetBurstCount(2);
  SetShutterSpeed(0);
  const txtest::XTopLevel window = StartReady();
  ASSERT_NE(window.id, 0u);

  ASSERT_TRUE(KeyUntil(window, "F2", [] { return FilesIn(CaptureFolder(), ".jpg").size() == 1; }))
      << "F2 took no snapshot";
  // F4 starts a recording once the snapshot has given the record button back; a key that found it
  // still disabled is given again, one that started a recording never: it would stop it.
  ASSERT_TRUE(KeyUntil(window, "F4", [&] { return Traced("StartRecord:0") > 0; }, 15s, 120s))
      << "F4 started no recording";
  ASSERT_TRUE(WaitFor([] { return !FilesIn(CaptureFolder(), ".wmv").empty(); })) << "no recording was written";
  const fs::path video = FilesIn(CaptureFolder(), ".wmv")[0];

  // Alt+F4 while recording: the question, and the program goes on recording.
  Key(window, "Alt_L+F4");
  ASSERT_TRUE(WaitFor([&] { return Other(window.id).id != 0; }, 60s)) << "Alt+F4 asked nothing while recording";
  Keep("alt-f4-recording");
  ASSERT_TRUE(Answer(window.id));
  const auto size = fs::file_size(video);
  EXPECT_TRUE(WaitFor([&] { return fs::file_size(video) > size; }, 60s)) << "the recording stopped";
  EXPECT_EQ(txtest::WaitChild(m_started[0], 0), -1) << "the program quit while recording";

  // F4 again stops it: a whole file, listed in the file room.
  const size_t nListed = Traced("FillFileListView");
  Key(window, "F4");
  ASSERT_TRUE(TracedMore("__StopRecord", 0)) << "F4 did not stop the recording";
  EXPECT_TRUE(Finished(video)) << wmtest::ProbeFile(video.string()).errors;
  EXPECT_TRUE(TracedMore("FillFileListView", nListed)) << "the recording was not listed";

  ASSERT_TRUE(KeyUntil(window, "F3", [] { return FilesIn(CaptureFolder(), ".jpg").size() > 1; }))
      << "F3 took no burst";
  const size_t nResets = Traced("ResetEffects");
  ASSERT_TRUE(KeyUntil(window, "F5", [&] { return Traced("ResetEffects") > nResets; })) << "F5 reset nothing";

  EXPECT_TRUE(WaitFor([] { return FilesIn(CaptureFolder(), ".jpg").size() == 3; })) << "the burst's two pictures";

  // Not recording, Alt+F4 ends the program.
  Key(window, "Alt_L+F4");
  EXPECT_EQ(txtest::WaitChild(m_started[0], 60000), 0) << "Alt+F4 did not end the program";
}

// With a tray host, the IM window's minimise puts it into the tray: the host hears of the item and
// the window goes; the item's activation brings the window back where it was and takes the item
// away. The item's menu offers the help page.
TEST_F(ShellE2E, InIMModeTheMinimiseGoesToTheTrayWhoseActivationRestoresTheWindow) {
  ASSERT_TRUE(m_logind.StartWatcher());
  const fs::path call = txtest::SandboxDir() / "call";
  const txtest::XTopLevel im = StartInIMMode(call);
  ASSERT_NE(im.id, 0u);
  EXPECT_TRUE(m_logind.Items().empty()) << "an icon before the minimise";
  ClickMinimise(im);
  ASSERT_TRUE(WaitFor([&] { return !m_logind.Items().empty(); })) << "the tray host heard of no item";
  txtest::XTopLevel place;
  EXPECT_TRUE(WaitFor([&] { return !txtest::ShownClient(Display(), im.id, &place); })) << "the window stayed";
  const std::pair<std::string, std::string> item = m_logind.Items()[0];

  // The item's menu, as the panel asks for it on a right click.
  ASSERT_TRUE(m_logind.CallItem(item, "ContextMenu"));
  ASSERT_TRUE(WaitFor([&] { return MappedMenu().id != 0; }, 30s)) << "no tray menu";
  Keep("tray-menu");
  // Its third row (restore, About, help, a separator, close): the help page, given to the
  // desktop's opener as one argument, a file that is there.
  const txtest::XTopLevel menu = MappedMenu();
  txtest::ClickAt(Display(), menu.x + menu.width / 2, menu.y + 2 + 22 * 2 + 11);
  EXPECT_TRUE(WaitFor([&] { return MappedMenu().id == 0; }, 30s)) << "the menu stayed";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(OpenerLog()); }, 30s)) << "the help page was not opened";
  const std::string opened = txtest::ReadFile(OpenerLog());
  EXPECT_EQ(opened, (txtest::ProgramBuildDir() / "Language" / "LumiskHelp.htm").string() + "\n");
  EXPECT_TRUE(fs::exists(opened.substr(0, opened.size() - 1))) << opened;
  EXPECT_FALSE(txtest::ShownClient(Display(), im.id, &place)) << "the help restored the window";

  ASSERT_TRUE(m_logind.CallItem(item, "Activate"));
  EXPECT_TRUE(WaitFor([&] { return txtest::ShownClient(Display(), im.id, &place); })) << "not restored";
  EXPECT_EQ(place.x, im.x);
  EXPECT_EQ(place.y, im.y);
  EXPECT_FALSE(txtest::IsIconified(Display(), im.id));
  EXPECT_TRUE(WaitFor([&] { return !m_logind.CallItem(item, "Activate"); }, 30s)) << "the item stayed";
  Keep("im-restored");
  EndCall(call);
}

// Without a tray host the minimise iconifies the IM window, which the taskbar gives back.
TEST_F(ShellE2E, InIMModeWithoutATrayHostTheMinimiseIconifiesTheWindow) {
  const fs::path call = txtest::SandboxDir() / "call";
  const txtest::XTopLevel im = StartInIMMode(call);
  ASSERT_NE(im.id, 0u);
  ClickMinimise(im);
  EXPECT_TRUE(WaitFor([&] { return txtest::IsIconified(Display(), im.id); })) << "not iconified";
  const std::vector<unsigned long> clients = txtest::ClientWindows(Display());
  EXPECT_NE(std::find(clients.begin(), clients.end(), im.id), clients.end()) << "gone from the taskbar";
  ASSERT_TRUE(txtest::ActivateFromTaskbar(Display(), im.id));
  txtest::XTopLevel place;
  EXPECT_TRUE(WaitFor([&] { return txtest::ShownClient(Display(), im.id, &place); })) << "not restored";
  EXPECT_FALSE(txtest::IsIconified(Display(), im.id));
  EndCall(call);
}

// The About dialog of the frame, headless, once its update check has ended and its loading timer
// stopped: width, height and its pixels, for the parent.
class AboutRender : public txtest::MainFrameTest {};

TEST_F(AboutRender, DISABLED_WriteRender) {
  CMainFrame* pFrame = Open(kScreenWidth, kScreenHeight);
  ASSERT_NE(pFrame, nullptr);
  for (int i = 0; i < 3000 && !(pFrame->GetUpdateChecker() && pFrame->GetUpdateChecker()->IsDone()); ++i)
    tx::RunMessagesFor(10);
  ASSERT_TRUE(pFrame->GetUpdateChecker() && pFrame->GetUpdateChecker()->IsDone());
  auto pDlg = std::make_unique<CAboutDlg>(pFrame->GetUpdateChecker(), pFrame->GetLayoutMgr());
  ASSERT_TRUE(pDlg->Create(IDD_ABOUT, nullptr));
  pDlg->ShowWindow(SW_SHOW);
  for (int i = 0; i < 1500 && pDlg->GetTimerId(); ++i) tx::RunMessagesFor(10);
  const tx::RenderedWindow render = tx::RenderWindow(pDlg->GetSafeHwnd());
  txtest::RenderFile::Write(txtest::SandboxDir() / "about.bin", render);
  pDlg->DestroyWindow();
  pDlg.reset();
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

struct AboutPixels : txtest::RenderFile {
  uint32_t At(int x, int y) const { return Pixel(x, y); }
};

// The tray menu's About, once the update check has ended, shows the dialog as its headless render
// does (the window's own About button stays hidden, as its layout has it); Escape ends it.
TEST_F(ShellE2E, TheTrayMenusAboutShowsTheDialogAsItsHeadlessRenderAndEscapeEndsIt) {
  txtest::Env renderEnv = {
      {"DISPLAY", ""}, {"TX_DISPLAY_BACKEND", "headless"}, {"TX_SYNTHETIC_CAMERAS", "1"}, {"TX_SCREEN_SIZE", "1280x1024"}};
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("AboutRender", "WriteRender", renderEnv), 120000), 0);
  AboutPixels render;
  ASSERT_TRUE(render.Read(txtest::SandboxDir() / "about.bin"));

  ASSERT_TRUE(m_logind.StartWatcher());
  const fs::path call = txtest::SandboxDir() / "call";
  const txtest::XTopLevel im = StartInIMMode(call);
  ASSERT_NE(im.id, 0u);
  ClickMinimise(im);
  ASSERT_TRUE(WaitFor([&] { return !m_logind.Items().empty(); })) << "the tray host heard of no item";
  const std::pair<std::string, std::string> item = m_logind.Items()[0];
  // The item is greyed until the update check has ended: the menu is asked for again until its
  // About shows the dialog.
  txtest::XTopLevel dialog;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (!m_logind.CallItem(item, "ContextMenu") || !WaitFor([&] { return MappedMenu().id != 0; }, 30s))
          return false;
        const txtest::XTopLevel menu = MappedMenu();
        txtest::ClickAt(Display(), menu.x + menu.width / 2, menu.y + 2 + 22 + 11);
        if (WaitFor([&] { return (dialog = Other(im.id, render.width - 1, render.height - 1)).id != 0; }, 5s))
          return true;
        if (MappedMenu().id) txtest::PressKeyAt(Display(), menu.x + 10, menu.y + 10, "Escape");
        WaitFor([&] { return MappedMenu().id == 0; }, 10s);
        return false;
      },
      120s))
      << "the menu's About showed nothing";
  EXPECT_EQ(txtest::WindowTitle(Display(), dialog.id), "About Lumisk Webcam");
  EXPECT_EQ(dialog.width, render.width);
  EXPECT_EQ(dialog.height, render.height);
  // Its panes and texts have settled once it matches; a loaded machine paints slowly.
  int nBad = -1;
  const std::string shotFile = (txtest::SandboxDir() / "about.xwd").string();
  WaitFor(
      [&] {
        txtest::Screenshot shot;
        if (!txtest::TakeScreenshot(shotFile, &shot)) return false;
        nBad = txtest::Differences(shot, render, dialog.x, dialog.y);
        return nBad == 0;
      },
      60s);
  Keep("about");
  EXPECT_EQ(nBad, 0) << "pixels of the About dialog differ from its headless render";
  // Nor does its skin's key colour show at its corners, which are what lies below.
  txtest::Screenshot shot;
  ASSERT_TRUE(txtest::TakeScreenshot(shotFile, &shot));
  int nKey = 0;
  for (int y = dialog.y; y < dialog.y + dialog.height && y < shot.height; ++y)
    for (int x = dialog.x; x < dialog.x + dialog.width && x < shot.width; ++x)
      nKey += shot.rgb[static_cast<size_t>(y) * shot.width + x] == 0xFF00FF;
  EXPECT_EQ(nKey, 0) << "magenta pixels in the About dialog";

  // A user clicks into it, then leaves it with Escape.
  txtest::ClickAt(Display(), dialog.x + dialog.width / 2, dialog.y + 130);

  txtest::PressKeyAt(Display(), dialog.x + dialog.width / 2, dialog.y + dialog.height / 2, "Escape");
  EXPECT_TRUE(WaitFor([&] { return Other(im.id).id == 0; }, 20s)) << "Escape did not end it";
  txtest::ClickAt(Display(), dialog.x + 350, dialog.y + 294);
  EXPECT_TRUE(WaitFor([&] { return Other(im.id).id == 0; }, 20s)) << "Close did not end it";
  Keep("about-after-close");
  ASSERT_TRUE(m_logind.CallItem(item, "Activate"));
  txtest::XTopLevel place;
  EXPECT_TRUE(WaitFor([&] { return txtest::ShownClient(Display(), im.id, &place); })) << "not restored";
  EndCall(call);
}

constexpr const char* kPreviewStarted = "CStandAloneMode::StartPreview() : m_pFxRecWrapper->StartPreview() return : 0";

// What logind holds for the program, sorted; "screensaver" for the screen saver's inhibition.
std::vector<std::string> Sorted(std::vector<std::string> held) {
  std::sort(held.begin(), held.end());
  return held;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + " ";
  return text;
}

// A sleep while recording: logind's delay is held for the recording, the sleep finishes the file
// before the program lets the machine go, and the resume lists it and brings the camera back after
// saying so. A lock and unlock leave the window shown; switching users away stops a recording and
// lists it.
TEST_F(ShellE2E, ASleepFinishesTheRecordingWholeAndTheResumeListsItAndBringsThePreviewBack) {
  const txtest::XTopLevel window = StartReady();
  ASSERT_NE(window.id, 0u);
  const std::vector<std::string> idle = Sorted(m_logind.Held());
  EXPECT_EQ(std::count(idle.begin(), idle.end(), "sleep:delay"), 1) << "only the sleep notice's own delay: "
                                                                     << Joined(idle);
  EXPECT_EQ(std::count(idle.begin(), idle.end(), "shutdown:delay"), 0) << Joined(idle);
  EXPECT_NE(std::find(idle.begin(), idle.end(), "screensaver"), idle.end()) << "the video keeps the screen on";

  auto startRecording = [&] {
    const size_t nStarts = Traced("StartRecord:0");
    return KeyUntil(window, "F4", [&] { return Traced("StartRecord:0") > nStarts; }, 15s, 120s);
  };
  ASSERT_TRUE(startRecording()) << "no recording started";
  ASSERT_TRUE(WaitFor([] {
    const std::vector<fs::path> videos = FilesIn(CaptureFolder(), ".wmv");
    return videos.size() == 1 && fs::file_size(videos[0]) > 100000;
  })) << "no recording was written";
  const fs::path video = FilesIn(CaptureFolder(), ".wmv")[0];
  std::vector<std::string> held;
  EXPECT_TRUE(WaitFor([&] {
    held = m_logind.Held();
    return std::count(held.begin(), held.end(), "sleep:delay") == 2 &&
           std::count(held.begin(), held.end(), "shutdown:delay") == 1;
  })) << "the recording holds no delay: " << Joined(held);

  // The sleep: once the program has let go of its delays, the file is whole.
  const size_t nListed = Traced("FillFileListView");
  const size_t nPreviews = Traced(kPreviewStarted);
  m_logind.EmitPrepareForSleep(true);
  ASSERT_TRUE(WaitFor([&] {
    held = m_logind.Held();
    return std::count(held.begin(), held.end(), "sleep:delay") == 0;
  })) << "the program never let the machine sleep: " << Joined(held);
  const wmtest::Probe probe = wmtest::ProbeFile(video.string());
  EXPECT_TRUE(probe.ok) << "the file is not finished when the machine sleeps: " << probe.errors;
  EXPECT_TRUE(probe.Video() && probe.Audio());
  EXPECT_GT(probe.duration, 0.5);
  EXPECT_EQ(Traced("PBT_APMQUERYSUSPEND or PBT_APMSUSPEND"), 1u) << "one sleep, one record";

  // The resume says the camera is back, then lists the recording and previews again.
  m_logind.EmitPrepareForSleep(false);
  ASSERT_TRUE(WaitFor([&] { return Other(window.id).id != 0; }, 60s)) << "the resume said nothing";
  Keep("resume-camera-back");
  EXPECT_EQ(txtest::WindowTitle(Display(), Other(window.id).id), "Lumisk Webcam") << "the box is the program's";
  ASSERT_TRUE(Answer(window.id));
  EXPECT_TRUE(TracedMore(kPreviewStarted, nPreviews)) << "the preview did not come back";
  EXPECT_TRUE(TracedMore("FillFileListView", nListed)) << "the recording was not listed";
  EXPECT_EQ(FilesIn(CaptureFolder(), ".wmv").size(), 1u);
  std::this_thread::sleep_for(2s);
  Keep("after-resume");
  EXPECT_TRUE(WaitFor([&] { return Sorted(m_logind.Held()) == idle; })) << "after the recording the program holds "
                                                                         << Joined(m_logind.Held());

  // Locked and unlocked: the window is minimised and restored, shown where it was.
  m_logind.EmitLock(true);
  m_logind.EmitLock(false);
  ASSERT_TRUE(TracedMore("WTS_SESSION_UNLOCK", 0));
  txtest::XTopLevel shown;
  EXPECT_TRUE(WaitFor([&] {
    return txtest::ShownClient(Display(), window.id, &shown) && !txtest::IsIconified(Display(), window.id);
  })) << "the window did not come back after the unlock";
  EXPECT_EQ(shown.x, window.x);
  EXPECT_EQ(shown.y, window.y);
  EXPECT_EQ(txtest::WaitChild(m_started[0], 0), -1);

  // Switched away from while recording: the recording stops and is listed, the camera stays.
  ASSERT_TRUE(startRecording()) << "no second recording started";
  ASSERT_TRUE(WaitFor([] { return FilesIn(CaptureFolder(), ".wmv").size() == 2; }));
  const size_t nListedAgain = Traced("FillFileListView");
  const size_t nStops = Traced("__StopRecord : After");
  m_logind.EmitActive(false);
  EXPECT_TRUE(TracedMore("__StopRecord : After", nStops)) << "switching users did not stop the recording";
  EXPECT_TRUE(TracedMore("FillFileListView", nListedAgain)) << "the recording was not listed";
  m_logind.EmitActive(true);
  EXPECT_TRUE(TracedMore("WTS_CONSOLE_CONNECT", 0));
  EXPECT_TRUE(WaitFor([&] { return Sorted(m_logind.Held()) == idle; })) << Joined(m_logind.Held());
  Key(window, "Alt_L+F4");
  EXPECT_EQ(txtest::WaitChild(m_started[0], 60000), 0) << "Alt+F4 did not end the program";
}

// Where the file's last packet ends, by the packets' own times.
double PacketsEnd(const fs::path& video) {
  double dEnd = 0;
  std::istringstream packets(txtest::Probe(video, "packet=pts_time,duration_time"));
  for (std::string line; std::getline(packets, line);) {
    double dTime = 0, dLength = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &dTime, &dLength) >= 1) dEnd = std::max(dEnd, dTime + dLength);
  }
  return dEnd;
}

// The length the file's header tells. ffprobe gives it as each stream's duration; its format
// duration adds the latest stream's start, which a loaded camera's first frame puts late.
double HeaderLength(const fs::path& video) {
  double dLength = 0;
  std::istringstream streams(txtest::Probe(video, "stream=duration"));
  for (std::string line; std::getline(streams, line);) dLength = std::max(dLength, std::atof(line.c_str()));
  return dLength;
}

// SIGTERM, as a log-out or `systemctl --user stop` sends it, while the program records and asks
// about Alt+F4: it ends as its own close does, the question holding nothing up, with its recording
// finished (the header's length is its packets') and listed at the next start.
TEST_F(ShellE2E, SIGTERMWhileRecordingEndsItWithTheRecordingFinishedAndListedAtTheNextStart) {
  const txtest::XTopLevel window = StartReady();
  ASSERT_NE(window.id, 0u);
  ASSERT_TRUE(KeyUntil(window, "F4", [&] { return Traced("StartRecord:0") > 0; }, 15s, 120s))
      << "F4 started no recording";
  ASSERT_TRUE(WaitFor([] {
    const std::vector<fs::path> videos = FilesIn(CaptureFolder(), ".wmv");
    return videos.size() == 1 && fs::file_size(videos[0]) > 100000;
  })) << "no recording was written";
  const fs::path video = FilesIn(CaptureFolder(), ".wmv")[0];
  std::this_thread::sleep_for(2s);  // the recording's length, not a wait
  Key(window, "Alt_L+F4");
  ASSERT_TRUE(WaitFor([&] { return Other(window.id).id != 0; }, 60s)) << "Alt+F4 asked nothing while recording";

  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(m_started[0], SIGTERM), 0);
  EXPECT_EQ(txtest::WaitChild(m_started[0], 60000), 0) << "the program did not end as by its close";
  std::cout << "ended " << std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count()
            << " s after the signal\n";
  ASSERT_EQ(FilesIn(CaptureFolder(), ".wmv").size(), 1u) << "the recording was deleted";
  const double dHeader = HeaderLength(video);
  std::cout << "header " << dHeader << " s, packets to " << PacketsEnd(video) << " s\n";
  EXPECT_GT(dHeader, 2.0) << "the header kept its first length";
  EXPECT_NEAR(dHeader, PacketsEnd(video), 0.5) << "the header's length is not the packets'";
  const wmtest::Probe probe = wmtest::ProbeFile(video.string());
  EXPECT_TRUE(probe.ok && probe.Video() && probe.Audio()) << probe.errors;

  const size_t nListed = Traced("FillFileListView: 1 of 1");
  const txtest::XTopLevel again = StartReady();
  ASSERT_NE(again.id, 0u);
  EXPECT_TRUE(TracedMore("FillFileListView: 1 of 1", nListed)) << "the next start did not list the recording";
  Key(again, "Alt_L+F4");
  EXPECT_EQ(txtest::WaitChild(m_started[1], 60000), 0) << "Alt+F4 did not end the program";
}

// SIGKILL (or the power gone) while recording leaves the file with the header it began with; the
// player takes its length from its packets, so that it plays and seeks over all of it.
TEST_F(ShellE2E, ARecordingCutBySIGKILLPlaysByTheLengthOfItsPackets) {
  const txtest::XTopLevel window = StartReady();
  ASSERT_NE(window.id, 0u);
  ASSERT_TRUE(KeyUntil(window, "F4", [&] { return Traced("StartRecord:0") > 0; }, 15s, 120s))
      << "F4 started no recording";
  ASSERT_TRUE(WaitFor([] {
    const std::vector<fs::path> videos = FilesIn(CaptureFolder(), ".wmv");
    return videos.size() == 1 && fs::file_size(videos[0]) > 300000;
  })) << "no recording was written";
  ASSERT_EQ(kill(m_started[0], SIGKILL), 0);
  EXPECT_EQ(txtest::WaitChild(m_started[0], 60000), 128 + SIGKILL);
  const fs::path video = FilesIn(CaptureFolder(), ".wmv")[0];
  const double dPackets = PacketsEnd(video);
  ASSERT_GT(dPackets, 1.0);
  EXPECT_LT(HeaderLength(video), dPackets - 0.5)
      << "the header was finished: nothing to read by the packets";

  IUnknown* pCreated = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_PlayerEngine, nullptr, CLSCTX_INPROC_SERVER, IID_PlayerEngineCreate,
                             reinterpret_cast<void**>(&pCreated)),
            S_OK);
  IKVPlayerEngine* pPlayer = nullptr;
  ASSERT_EQ(pCreated->QueryInterface(IID_PlayerEngine, reinterpret_cast<void**>(&pPlayer)), S_OK);
  pCreated->Release();
  ASSERT_EQ(pPlayer->Open(tx::FromUtf8(video.string()).c_str(), 0, 0, 0, 0, 0), S_OK);
  LONGLONG llDuration = 0, llPosition = -1;
  EXPECT_EQ(pPlayer->GetDuration(&llDuration), S_OK);
  EXPECT_NEAR(static_cast<double>(llDuration) / 1e7, dPackets, 0.5);
  const LONGLONG llLate = llDuration * 3 / 4;
  EXPECT_EQ(pPlayer->Seek(llLate, 0, 0), S_OK);
  pPlayer->GetPosition(&llPosition);
  EXPECT_EQ(llPosition, llLate);
  EXPECT_EQ(pPlayer->Close(), S_OK);
  pPlayer->Release();
}

}  // namespace
