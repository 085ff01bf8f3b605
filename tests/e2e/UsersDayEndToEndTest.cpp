// A user's day with the real programs on a desktop (Xvfb, openbox and a panel's tray watcher on a
// bus of the test's): the main program on synthetic cameras and a synthetic microphone, its effect
// rooms, the draw panel, snapshots, a burst, a count-down shot, a recording with sound, the file
// room, playback, a delete to the Trash and the settings sheet; a video chat that turns it to its IM
// window, steered from there; the mirror started from its tray launcher and photographing at the
// remote's record key; everything quit as a user quits it, and nothing lost, left running or printed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Program/Common/RegSetting.h"
#include "outside/FxRuntime/effect.h"
#include "platform/base/wstr.h"
#include "tests/e2e/CameraPicture.h"
#include "tests/e2e/DrawnPicture.h"
#include "tests/e2e/GrabbedFrame.h"
#include "tests/e2e/MainFramePlaces.h"
#include "tests/e2e/MainProgramFixture.h"
#include "tests/Program/MainFrameCommands/PictureFile.h"
#include "tests/outside/KVRCEngine3/input_records.h"
#include "tests/platform/user/desktop/fake_logind.h"
#include "tests/support/child_process.h"
#include "tests/support/program_windows.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using txtest::CaptureFolder;
using txtest::FilesIn;
using txtest::kWindowHeight;
using txtest::kWindowWidth;
using txtest::Place;
using txtest::Probe;
using txtest::SkinRect;

constexpr int kIMWidth = 480;
constexpr int kIMHeight = 960;
constexpr int kPlaybackWidth = 980;
constexpr int kPlaybackHeight = 640;
// The mirror's window.
constexpr int kMirrorWidth = 680;
constexpr int kMirrorHeight = 570;
// The second synthetic camera counts its frames from here.
constexpr int64_t kSecondCamera = 100000000;
// The second offers a wide size besides, which the large window keeps (it raises only sizes
// narrower and lower than its picture).
constexpr const char* kCameras =
    "Synthetic Camera 1;Synthetic Camera 2,first=100000000,formats=RGB24:640x480+RGB24:640x360+RGB24:320x240";

txtest::Env HeadlessEnv(const std::string& strCameras = "1") {
  return {{"DISPLAY", ""},
          {"TX_DISPLAY_BACKEND", "headless"},
          {"TX_SYNTHETIC_CAMERAS", strCameras},
          {"TX_AUDIO_MIXER", "fake"},
          {"TX_SCREEN_SIZE", "1280x1024"}};
}

// The headless frame's places, written for the parent.
using txtest::MainFrameRender;

TEST_F(MainFrameRender, DISABLED_WriteDayPlaces) {
  CMainFrame* pFrame = Open(txtest::kScreenWidth, txtest::kScreenHeight);
  ASSERT_NE(pFrame->GetStandAloneMode(), nullptr);
  txtest::WriteEffectPlaces(pFrame);
  txtest::WriteSettingsPlaces(pFrame);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(MainFrameRender, DISABLED_WriteDayFilePlaces) {
  CMainFrame* pFrame = Open(txtest::kScreenWidth, txtest::kScreenHeight);
  txtest::WriteFilePlaces(pFrame);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(MainFrameRender, DISABLED_WriteDayIMPlaces) {
  CMainFrame* pFrame = Open(txtest::kScreenWidth, txtest::kScreenHeight);
  ASSERT_NE(pFrame, nullptr);
  const fs::path folder = txtest::SandboxDir() / "render-call";
  fs::create_directories(folder);
  txtest::WriteIMPlaces(pFrame, txtest::GrabbedCallArgs(folder), folder);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// The processes whose program file is that one.
std::vector<pid_t> Running(const fs::path& program) {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (dirent* e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    char target[4096];
    const ssize_t n = pid > 0 ? readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), target, sizeof target - 1) : -1;
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == program.string()) pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

// Captures named by the day, in the order they were taken: "Snapshot_<day>.jpg", then "_1", "_2"...
std::vector<fs::path> InOrder(std::vector<fs::path> files) {
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    const std::string sa = a.stem().string(), sb = b.stem().string();
    return sa.size() != sb.size() ? sa.size() < sb.size() : sa < sb;
  });
  return files;
}

// The stand-in's own report: "word: value" lines, nothing of the filter inside it.
bool OnlyTheStandInsReport(const std::string& text) {
  std::istringstream in(text);
  static const std::regex kReport("[a-z][a-z ]*( [0-9]+)?: .*");
  for (std::string line; std::getline(in, line);) {
    if (!std::regex_match(line, kReport) || line.rfind("error", 0) == 0) return false;
  }
  return true;
}

class UsersDayE2E : public txtest::MainProgramE2E {
 protected:
  void SetUp() override {
    for (const char* szTool : {"Xvfb", "xwd", "ffprobe", "openbox", "dbus-daemon"}) {
      if (!txtest::Installed(szTool)) GTEST_SKIP() << szTool << " is not installed";
    }
    MainProgramE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(m_manager.Start(m_server.Display()));
    for (auto& [name, value] : m_env) {
      if (name == "TX_SYNTHETIC_CAMERAS") value = kCameras;
    }
    m_env.push_back({"TX_AUDIO_MIXER", "fake"});
    // The test's bus has no accessibility service: GTK would have the bus start one for each program.
    m_env.push_back({"NO_AT_BRIDGE", "1"});
    SetCaptureDevice(u"Synthetic Camera 1");
    SetCountDownEnable(FALSE);
    SetShutterSpeed(0);
    SetBurstCount(3);
    fs::create_directories(Photos());
    SetPhotoWorkFolder(CString(Photos().u16string().c_str()));

    // The mirror and its launcher in a folder of the build's files by links: the launcher starts
    // the mirror beside it by its name, and each refuses to run beside another process of its
    // name, which a test running at the same time would be: the names lead to copies of the
    // test's own.
    m_folder = txtest::MakeDir("mirror-program");
    for (const auto& entry : fs::directory_iterator(txtest::ProgramBuildDir())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("TXVendaloMirror", 0) == 0) continue;
      fs::create_symlink(entry.path(), m_folder / name);
    }
    m_mirror = m_folder / ("TXVendaloMirror-day-" + std::to_string(getpid()));
    fs::copy_file(txtest::ProgramBuildDir() / "TXVendaloMirror", m_mirror);
    fs::create_symlink(m_mirror, m_folder / "TXVendaloMirror");
    m_launcher = m_folder / ("TXVendaloMirrorTray-" + std::to_string(getpid()));
    fs::copy_file(txtest::ProgramBuildDir() / "TXVendaloMirrorTray", m_launcher);
    fs::create_symlink(m_launcher, m_folder / "TXVendaloMirrorTray");
    m_remote = txtest::SandboxDir() / "remote";
    m_mirrorTrace = txtest::SandboxDir() / "mirror-trace.log";

    // The programs' session and system buses lead to the test's watcher and logind. Last of the
    // environment's changes: the bus thread runs from here on.
    ASSERT_TRUE(m_bus.Start(txtest::MakeDir("bus").string()));
    ASSERT_TRUE(m_bus.StartWatcher());
  }

  void TearDown() override {
    if (HasFailure()) {
      if (const char* szKeep = std::getenv("TX_KEEP_TRACE"); szKeep && fs::exists(m_trace))
        fs::copy_file(m_trace, szKeep, fs::copy_options::overwrite_existing);
      // The screen as the failure left it.
      if (const char* szKeep = std::getenv("TX_KEEP_SCREENSHOT")) {
        txtest::Screenshot shot;
        txtest::TakeScreenshot(szKeep, &shot);
      }
    }
    MainProgramE2E::TearDown();
    for (pid_t pid : Running(m_mirror)) kill(pid, SIGKILL);
    m_bus.StopWatcher();
    m_bus.Stop();
  }

  static fs::path Photos() { return txtest::SandboxDir() / "My Photos"; }
  const std::string& Display() const { return m_server.Display(); }

  // A program with its output and errors in a file of the sandbox, named by the tag.
  pid_t Run(const std::string& strTag, const std::vector<std::string>& args, const txtest::Env& env) {
    const fs::path output = txtest::SandboxDir() / (strTag + ".out");
    m_outputs[strTag] = output;
    const pid_t pid = txtest::StartProgramLogged(args, output.string(), env);
    m_started.push_back(pid);
    return pid;
  }
  // Waits for the program's end and keeps its exit code: 0 is a good end by itself.
  bool Ended(pid_t pid, int ms) {
    if (!m_ended.count(pid)) {
      const int nExit = txtest::WaitChild(pid, ms);
      if (nExit == -1) return false;
      m_ended[pid] = nExit;
    }
    return m_ended[pid] == 0;
  }
  // The close button, clicked until the program ends: a click may come before the window takes it.
  bool CloseMain(const txtest::XTopLevel& window, pid_t pid) {
    const CRect button = SkinRect(u"IDR_STD_LARGE_BTN_CLOSE");
    for (int i = 0; i < 20 && !m_ended.count(pid); ++i) {
      ClickAt(window, button);
      Ended(pid, 3000);
    }
    return Ended(pid, 0);
  }
  std::string Output(const std::string& strTag) const {
    return fs::exists(m_outputs.at(strTag)) ? txtest::ReadFile(m_outputs.at(strTag)) : std::string();
  }

  // The shown client of that size (and class, when given) once it has come to rest.
  bool WaitForClient(int nWidth, int nHeight, txtest::XTopLevel* pWindow, const std::string& strClass = {}) {
    return txtest::WaitForResting(
        [&](txtest::XTopLevel* pPlace) { return txtest::FindShownClient(Display(), nWidth, nHeight, pPlace, strClass); },
        pWindow, 120s);
  }
  bool Gone(int nWidth, int nHeight) {
    txtest::XTopLevel place;
    return WaitFor([&] { return !txtest::FindShownClient(Display(), nWidth, nHeight, &place); }, 120s);
  }

  // Another shown client than these, of a message box's size at least.
  txtest::XTopLevel Other(const std::vector<unsigned long>& known) const {
    for (unsigned long id : txtest::ClientWindows(Display())) {
      txtest::XTopLevel place;
      if (std::find(known.begin(), known.end(), id) == known.end() && txtest::ShownClient(Display(), id, &place) &&
          place.width >= 200 && place.height >= 80 && place.width < kWindowWidth)
        return place;
    }
    return {};
  }
  // Answers a question with its default button until it goes.
  bool Answer(const std::vector<unsigned long>& known) {
    return txtest::AnswerWithReturn(Display(), [&] { return Other(known); });
  }

  void ClickAt(const txtest::XTopLevel& window, int x, int y) { txtest::ClickAt(Display(), window.x + x, window.y + y); }
  void ClickAt(const txtest::XTopLevel& window, const Place& place) { ClickAt(window, place.x, place.y); }
  void ClickAt(const txtest::XTopLevel& window, const CRect& rect) {
    ClickAt(window, rect.CenterPoint().x, rect.CenterPoint().y);
  }

  // A shot of the screen, or of nothing when it cannot be taken.
  txtest::Screenshot Shot() const {
    txtest::Screenshot shot;
    txtest::TakeScreenshot((txtest::SandboxDir() / "day.xwd").string(), &shot);
    return shot;
  }
  // The share of red of a rectangle of the main window's preview, in capture pixels.
  double RedOnScreen(const txtest::XTopLevel& window, const CRect& rect) {
    const txtest::Screenshot shot = Shot();
    const CRect preview = SkinRect(u"PREVIEW_WINDOW_640x480");
    return txtest::RedShare(rect, [&](int x, int y, uint32_t* pRgb) {
      const int sx = window.x + preview.left + x, sy = window.y + preview.top + y;
      if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) return false;
      *pRgb = shot.rgb[static_cast<size_t>(sy) * shot.width + sx];
      return true;
    });
  }

  // A pixel of the record button's icon: its face changes while the capture buttons rest.
  uint32_t RecordFace(const txtest::XTopLevel& window) const {
    const CRect button = SkinRect(u"IDR_STD_LARGE_BTN_CAPTURE");
    const txtest::Screenshot shot = Shot();
    const int x = window.x + button.left + 24, y = window.y + button.CenterPoint().y;
    return x < shot.width && y < shot.height ? shot.rgb[static_cast<size_t>(y) * shot.width + x] : 0xFFFFFFFFu;
  }

  // The settings sheet from the Settings button, once it has come to rest: the desktop may still
  // place a sheet just shown, and a click aimed at its first place would miss its controls.
  bool OpenSheet(const txtest::XTopLevel& window, txtest::XTopLevel* pSheet) {
    for (int nAttempt = 0; nAttempt < 5; ++nAttempt) {
      ClickAt(window, m_places["settings-button"]);
      if (txtest::WaitForResting(
              [&](txtest::XTopLevel* pPlace) {
                return txtest::FindShownClient(Display(), m_places["sheet"].x, m_places["sheet"].y, pPlace);
              },
              pSheet, 20s))
        return true;
    }
    return false;
  }
  bool CloseSheetWithOK(const txtest::XTopLevel& sheet) {
    ClickAt(sheet, m_places["ok"]);
    return Gone(sheet.width, sheet.height);
  }

  // Clicks a capture button until one more picture is there: the buttons rest a second after a
  // shot. A click is given again only once none came of it for that long: a count-down takes
  // the picture seconds later, and a burst's first picture may be slow on a loaded machine.
  bool Capture(const txtest::XTopLevel& window, LPCWSTR szButton, size_t nBefore, std::chrono::seconds each = 10s) {
    const CRect button = SkinRect(szButton);
    return WaitFor(
        [&] {
          ClickAt(window, button);
          return WaitFor([&] { return FilesIn(CaptureFolder(), ".jpg").size() > nBefore; }, each);
        },
        120s);
  }

  txtest::WindowManager m_manager;
  txtest::FakeLogind m_bus;
  fs::path m_folder;
  fs::path m_mirror;
  fs::path m_launcher;
  fs::path m_remote;
  fs::path m_mirrorTrace;
  std::map<std::string, fs::path> m_outputs;
  std::map<std::string, Place> m_places;
  std::map<pid_t, int> m_ended;
};

TEST_F(UsersDayE2E, AUsersDayWithTheProgramsLosesNothingLeavesNothingRunningAndPrintsNothing) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "screenshots and pointer steps too slow for their waits under ThreadSanitizer";
#endif
  // Where the windows show their controls and items, from headless renders beside no program.
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteDayPlaces", HeadlessEnv(kCameras)), 180000), 0);
  m_places = txtest::ReadPlaces(txtest::SandboxDir() / "places.txt");
  for (const auto& [name, place] : txtest::ReadPlaces(txtest::SandboxDir() / "settings-places.txt"))
    m_places[name] = place;
  for (const char* szName : {"frame", "emotion", "avatar", "settings-button", "sheet", "ok", "device", "size",
                             "device-items", "size-items", "count-down"})
    ASSERT_EQ(m_places.count(szName), 1u) << szName;
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteDayIMPlaces", HeadlessEnv()), 180000), 0);
  std::map<std::string, Place> im = txtest::ReadPlaces(txtest::SandboxDir() / "im-places.txt");
  for (const char* szName : {"frame-tab", "frame", "onhold-tab", "onhold"}) ASSERT_EQ(im.count(szName), 1u) << szName;

  // 1. The main program, started as a user starts it.
  const pid_t program = Run("program", {m_program.string()}, m_env);
  txtest::XTopLevel window;
  ASSERT_TRUE(WaitForClient(kWindowWidth, kWindowHeight, &window)) << "the main window did not appear";
  ASSERT_TRUE(WaitFor([&] { return Traced(kReady) >= 1; }, 120s)) << "the program never finished its start";

  // 2. A frame, an emotion and an avatar from the effect rooms, each as the program applies it.
  // A click the list did not take is given again, one it took never: a second would take the
  // effect off.
  auto choose = [&](const Place& item) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const size_t nBefore = Traced("CLibListCtrl::OnClick");
      ClickAt(window, item);
      if (WaitFor([&] { return Traced("CLibListCtrl::OnClick") > nBefore; }, 20s)) return true;
    }
    return false;
  };
  auto applied = [&](int nList) { return Traced("ApplyEffectItem list:" + std::to_string(nList) + " ") > 0; };
  ASSERT_TRUE(choose(m_places["frame"])) << "the frame list took no click";
  EXPECT_TRUE(WaitFor([&] { return applied(CMainFrame::kListFrame); })) << "no frame applied\n" << EffectTrace();
  // The emotion plays for its seconds; the engine takes it without a trace of the window's.
  EXPECT_TRUE(choose(m_places["emotion"])) << "the emotion list took no click";
  // The avatar list shows once the Frame tab, chosen at the start, no longer looks chosen.
  auto frameTabFace = [&] {
    const CRect tab = SkinRect(u"IDR_STD_LARGE_BTN_TAB_FRAME");
    const txtest::Screenshot shot = Shot();
    const int x = window.x + tab.left + 3, y = window.y + tab.CenterPoint().y;
    return x < shot.width && y < shot.height ? shot.rgb[static_cast<size_t>(y) * shot.width + x] : 0xFFFFFFFFu;
  };
  const uint32_t chosenFace = frameTabFace();
  ClickAt(window, SkinRect(u"IDR_STD_LARGE_BTN_TAB_AVATAR"));
  EXPECT_TRUE(WaitFor([&] { return frameTabFace() != chosenFace; }, 60s)) << "the Avatar tab was not chosen";
  ASSERT_TRUE(choose(m_places["avatar"])) << "the avatar list took no click";
  EXPECT_TRUE(WaitFor([&] { return applied(CMainFrame::kListAvatar); })) << "no avatar applied\n" << EffectTrace();

  // The capture buttons' face at rest, the camera running and nothing taken yet.
  const uint32_t recordIdle = RecordFace(window);

  // 3. The draw panel's default pen, a red stroke across the top of the picture.
  const CRect stroke(120, 40, 420, 60);
  const CRect panel = SkinRect(u"IDR_STD_LARGE_DRAW_PANEL_BACKGROUND");
  CRect red = txtest::PanelControl(u"IDC_BUTTON_COLOR_1");
  red.OffsetRect(panel.TopLeft());
  auto panelShown = [&] {
    const txtest::Screenshot shot = Shot();
    const int x = window.x + red.CenterPoint().x, y = window.y + red.CenterPoint().y;
    return x < shot.width && y < shot.height && txtest::IsRed(shot.rgb[static_cast<size_t>(y) * shot.width + x]);
  };
  const CRect draw = SkinRect(u"IDR_STD_LARGE_BTN_FREE_HAND_DRAW_OPEN");
  // The button gives its place to the close button: it is clicked again only while the panel
  // stays away long after a click.
  ASSERT_TRUE(WaitFor([&] {
    ClickAt(window, draw);
    return WaitFor(panelShown, 20s);
  })) << "the draw panel did not open";
  const CRect preview = SkinRect(u"PREVIEW_WINDOW_640x480");
  EXPECT_TRUE(WaitFor(
      [&] {
        txtest::DragFromTo(Display(), window.x + preview.left + 100, window.y + preview.top + 50,
                           window.x + preview.left + 440, window.y + preview.top + 50);
        return WaitFor([&] { return RedOnScreen(window, stroke) > 0.6; }, 10s);
      },
      90s))
      << "the stroke does not show";
  ClickAt(window, draw);
  EXPECT_TRUE(WaitFor([&] { return !panelShown(); })) << "the panel did not close";

  // 4. A snapshot, a burst of three and, the count-down switched on in the sheet, a count-down shot.
  ASSERT_TRUE(Capture(window, u"IDR_STD_LARGE_BTN_SNAPSHOT", 0)) << "no snapshot";
  const fs::path drawn = FilesIn(CaptureFolder(), ".jpg").at(0);
  ASSERT_TRUE(Capture(window, u"IDR_STD_LARGE_BTN_BURST", 1)) << "no burst";
  ASSERT_TRUE(WaitFor([] { return FilesIn(CaptureFolder(), ".jpg").size() >= 4; }, 120s)) << "the burst's three";
  txtest::XTopLevel sheet;
  ASSERT_TRUE(OpenSheet(window, &sheet)) << "the sheet did not open from the Settings button";
  ClickAt(sheet, m_places["count-down"]);
  ASSERT_TRUE(CloseSheetWithOK(sheet)) << "OK did not close the sheet";
  BOOL bCountDown = FALSE;
  GetCountDownEnable(&bCountDown);
  EXPECT_TRUE(bCountDown) << "the count-down was not switched on";
  ASSERT_TRUE(Capture(window, u"IDR_STD_LARGE_BTN_SNAPSHOT", 4, 15s)) << "no count-down shot";
  EXPECT_EQ(FilesIn(CaptureFolder(), ".jpg").size(), 5u);
  EXPECT_GT(txtest::RedShareInFile(drawn, stroke), 0.6) << drawn << ": the drawing is not in the snapshot";

  // 5. Ten seconds recorded with sound.
  // The record button rests a second after a shot too: a click that started nothing is given
  // again, one that started a recording never (it would stop it).
  const CRect record = SkinRect(u"IDR_STD_LARGE_BTN_CAPTURE");
  ASSERT_TRUE(WaitFor(
      [&] {
        ClickAt(window, record);
        return WaitFor([&] { return Traced("StartRecord:0") > 0; }, 15s);
      },
      120s))
      << "no recording started";
  ASSERT_TRUE(WaitFor([] { return !FilesIn(CaptureFolder(), ".wmv").empty(); })) << "no recording was written";
  std::this_thread::sleep_for(10s);  // the length of the recording, not a wait
  ASSERT_TRUE(WaitFor(
      [&] {
        ClickAt(window, record);
        return WaitFor([&] { return Traced("__StopRecord") > 0; }, 20s);
      },
      120s))
      << "the recording did not stop";
  const fs::path video = FilesIn(CaptureFolder(), ".wmv").at(0);
  txtest::WaitUntilFinished(video);

  // 6. The file room lists the five pictures and the recording.
  EXPECT_TRUE(WaitFor([&] { return Traced("FillFileListView: 6 of 6") > 0; })) << "the room does not list all six";
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("MainFrameRender", "WriteDayFilePlaces", HeadlessEnv(kCameras)), 180000), 0);
  // The room's places in its order; the running program lists its captures in the order they
  // were taken (a fresh start lists them as the folder gives them, which the render did).
  std::vector<CPoint> slots;
  {
    std::istringstream in(txtest::ReadFile(txtest::SandboxDir() / "file-places.txt"));
    for (std::string line; std::getline(in, line);) {
      int x = 0, y = 0;
      if (std::sscanf(line.c_str(), "file %d %d", &x, &y) == 2) slots.emplace_back(x, y);
    }
  }
  std::vector<fs::path> taken = InOrder(FilesIn(CaptureFolder(), ".jpg"));
  taken.push_back(video);
  std::map<std::string, CPoint> roomAt;
  for (size_t i = 0; i < taken.size() && i < slots.size(); ++i) roomAt[taken[i].string()] = slots[i];
  ASSERT_EQ(slots.size(), 6u) << txtest::ReadFile(txtest::SandboxDir() / "file-places.txt");

  // 7. The recording in the playback dialog, played to its end, then the dialog closed.
  txtest::XTopLevel playback;
  for (int attempt = 0; attempt < 10 && !txtest::FindShownClient(Display(), kPlaybackWidth, kPlaybackHeight, &playback);
       ++attempt) {
    ClickAt(window, roomAt[video.string()].x, roomAt[video.string()].y);
    WaitFor([&] { return txtest::FindShownClient(Display(), kPlaybackWidth, kPlaybackHeight, &playback); }, 3s);
  }
  ASSERT_NE(playback.id, 0u) << "no playback dialog opened";
  EXPECT_TRUE(WaitFor([&] { return Traced("CPlaybackDlg : played to the end") > 0; }, 180s))
      << "the recording did not play to its end";
  const CRect closeDialog(876, 7, 876 + 92, 7 + 26);
  for (int attempt = 0; attempt < 10 && txtest::FindShownClient(Display(), kPlaybackWidth, kPlaybackHeight, &playback);
       ++attempt) {
    ClickAt(playback, closeDialog);
    WaitFor([&] { return !txtest::FindShownClient(Display(), kPlaybackWidth, kPlaybackHeight, &playback); }, 3s);
  }
  ASSERT_TRUE(Gone(kPlaybackWidth, kPlaybackHeight)) << "the playback dialog did not close";

  // 8. The second picture of the burst chosen in the room and deleted to the Trash.
  const std::vector<fs::path> pictures = InOrder(FilesIn(CaptureFolder(), ".jpg"));
  const fs::path deleted = pictures.at(2);
  ASSERT_EQ(roomAt.count(deleted.string()), 1u);
  const CPoint at = roomAt[deleted.string()];
  // The main window takes clicks again only once the dialog's end has enabled it, which comes after
  // the dialog left the screen: a click the room did not take is given again.
  bool bChosen = false;
  for (int attempt = 0; attempt < 5 && !bChosen; ++attempt) {
    const size_t nBefore = Traced("CLibListCtrl::OnClick");
    ClickAt(window, at.x, at.y);
    bChosen = WaitFor([&] { return Traced("CLibListCtrl::OnClick") > nBefore; }, 20s);
  }
  ASSERT_TRUE(bChosen) << "the room took no click on the picture";
  for (int attempt = 0; attempt < 10 && !Other({window.id}).id; ++attempt) {
    ClickAt(window, SkinRect(u"IDR_STD_LAREG_BTN_DELETE_FILE"));
    WaitFor([&] { return Other({window.id}).id != 0; }, 5s);
  }
  ASSERT_NE(Other({window.id}).id, 0u) << "Delete asked nothing";
  ASSERT_TRUE(Answer({window.id}));
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(deleted); })) << "the picture is still in the capture folder";
  EXPECT_TRUE(WaitFor([&] { return Traced("FillFileListView: 5 of 5") > 0; })) << "the room still lists it";

  // 9. The second camera and another size in the sheet: the next snapshot is of both.
  // The second camera's sizes, once it is chosen: 640 x 360, then 640 x 480 (chosen); the large
  // window does not offer 320 x 240, which it would raise to 640 x 480.
  const std::string strSize = "640 x 360";
  // The camera first: the size list is the chosen camera's. A click opens a list, a second click
  // on an item chooses it.
  const char* szStarted = "CStandAloneMode::StartPreview() : m_pFxRecWrapper->StartPreview() return : 0";
  auto pick = [&](const char* szList, int nItem, size_t nStarts) {
    ASSERT_TRUE(OpenSheet(window, &sheet)) << "the sheet did not open again";
    const Place& field = m_places[szList];
    const Place& corner = m_places[std::string(szList) + "-items"];
    const POINT item = txtest::ListItemPlace(corner.x, corner.y, nItem);
    ASSERT_TRUE(txtest::ChooseListItem(Display(), sheet.x + field.x, sheet.y + field.y, sheet.x + item.x,
                                       sheet.y + item.y))
        << "the list " << szList << " did not open or close";
    ASSERT_TRUE(CloseSheetWithOK(sheet)) << "OK did not close the sheet";
    EXPECT_TRUE(WaitFor([&] { return Traced(szStarted) >= nStarts; })) << "the camera did not start again";
  };
  ASSERT_NO_FATAL_FAILURE(pick("device", 1, 2));
  ASSERT_NO_FATAL_FAILURE(pick("size", 0, 3));
  const size_t nBeforeSized = FilesIn(CaptureFolder(), ".jpg").size();
  ASSERT_TRUE(Capture(window, u"IDR_STD_LARGE_BTN_SNAPSHOT", nBeforeSized, 15s)) << "no snapshot after the sheet";
  fs::path sized;
  for (const fs::path& p : FilesIn(CaptureFolder(), ".jpg"))
    if (std::find(pictures.begin(), pictures.end(), p) == pictures.end()) sized = p;
  ASSERT_FALSE(sized.empty());
  unsigned nWidth = 0, nHeight = 0;
  std::sscanf(strSize.c_str(), "%u x %u", &nWidth, &nHeight);
  WaitFor([&] { return Probe(sized, "stream=width,height") != ""; }, 10s);
  EXPECT_EQ(Probe(sized, "stream=width,height"), std::to_string(nWidth) + "," + std::to_string(nHeight) + "\n")
      << sized << ": not of the size chosen, " << strSize;
  StartupGdiplus();
  EXPECT_GE(txtest::FrameNumberIn(sized), kSecondCamera) << sized << ": not of the second camera";

  // 10. A video chat opens the virtual camera: the program turns to its IM window, whose frame,
  // drawing and shared picture reach the chat; the chat ends and the program turns back.
  // The program refuses a video chat while it is busy with a shot, until the capture buttons
  // are given back.
  EXPECT_TRUE(WaitFor([&] { return RecordFace(window) == recordIdle; })) << "the capture buttons stayed off";
  const fs::path call = txtest::SandboxDir() / "call";
  fs::create_directories(call);
  const pid_t chat = Run("chat", txtest::GrabbedCallArgs(call), m_env);
  txtest::XTopLevel imWindow;
  ASSERT_TRUE(WaitForClient(kIMWidth, kIMHeight, &imWindow)) << "no IM window";
  ASSERT_TRUE(WaitFor([&] { return Traced(kReady) >= 2; }, 120s)) << "IM mode never ready";
  const fx::Image plain = txtest::CameraPicture(320, 240);
  auto nearer = [&](const fx::Image& shown, const fx::Image& other) {
    return WaitFor(
        [&] {
          const fx::Image received = txtest::GrabFrame(call);
          if (received.width != plain.width || received.height != plain.height) return false;
          auto pixel = [&](int x, int y, uint32_t* pPixel) {
            *pPixel = received.At(x, y);
            return true;
          };
          const double dShown = txtest::Distance(pixel, shown);
          return dShown < 12 && dShown * 2 < txtest::Distance(pixel, other);
        },
        90s);
  };
  fx::Image framed = plain;
  {
    std::optional<fx::LoadedEffect> frame = fx::LoadEffect(im["frame"].path, 0);
    ASSERT_TRUE(frame) << im["frame"].path;
    fx::Apply(*frame, framed, 0);
  }
  ClickAt(imWindow, im["frame-tab"]);
  EXPECT_TRUE(WaitFor([&] {
    ClickAt(imWindow, im["frame"]);
    return nearer(framed, plain);
  }, 120s))
      << "the chat did not receive the frame";

  // The drawing dialog's pen across the top of the outgoing picture.
  const std::unique_ptr<CUILayoutMgr> drawLayout = txtest::InstalledLayout(u"skin_FreeHandDrawDlg.xml");
  const CRect drawDialog = drawLayout->GetRectTag(u"IDR_IM_LARGE_BACKGROUND");
  const CRect drawPreview = drawLayout->GetRectTag(u"IDR_IM_LARGE_PREVIEW_WND");
  txtest::XTopLevel drawWindow;
  for (int attempt = 0; attempt < 5 && !drawWindow.id; ++attempt) {
    ClickAt(imWindow, SkinRect(u"IDR_IM_LARGE_BTN_FREE_HAND_DRAW"));
    WaitFor([&] { return txtest::FindShownClient(Display(), drawDialog.Width(), drawDialog.Height(), &drawWindow); },
            20s);
  }
  ASSERT_NE(drawWindow.id, 0u) << "the drawing dialog did not open";
  ASSERT_TRUE(WaitForClient(drawDialog.Width(), drawDialog.Height(), &drawWindow));
  const CRect chatStroke(60, 20, 260, 30);
  auto chatRed = [&] {
    const fx::Image received = txtest::GrabFrame(call);
    return txtest::RedShare(chatStroke, [&](int x, int y, uint32_t* pRgb) {
      if (x >= received.width || y >= received.height) return false;
      *pRgb = received.At(x, y) & 0xFFFFFF;
      return true;
    });
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        txtest::DragFromTo(Display(), drawWindow.x + drawPreview.left + 35, drawWindow.y + drawPreview.top + 43,
                           drawWindow.x + drawPreview.left + 490, drawWindow.y + drawPreview.top + 43);
        return WaitFor([&] { return chatRed() > 0.5; }, 10s);
      },
      120s))
      << "the chat did not receive the drawing";
  ClickAt(drawWindow, drawLayout->GetRectTag(u"IDR_IM_LARGE_BUTTON_CLOSE"));
  EXPECT_TRUE(Gone(drawDialog.Width(), drawDialog.Height())) << "the drawing dialog did not close";

  // A picture shared in place of the camera.
  std::optional<fx::Image> picture = fx::LoadPicture(im["onhold"].path);
  ASSERT_TRUE(picture) << im["onhold"].path;
  fx::Image shared = plain;
  fx::DrawInto(shared, *picture, fx::Rect{}, false);
  ClickAt(imWindow, im["onhold-tab"]);
  EXPECT_TRUE(WaitFor([&] {
    ClickAt(imWindow, im["onhold"]);
    return nearer(shared, framed);
  }, 120s))
      << "the chat did not receive the shared picture";

  txtest::WriteFile(call / "stop", "");
  EXPECT_TRUE(Ended(chat, 120000)) << Output("chat");
  ASSERT_TRUE(WaitForClient(kWindowWidth, kWindowHeight, &window)) << "the program did not turn back";

  // 11. The mirror from its tray launcher's icon, and a photo at the remote's record key.
  txtest::InputFifo remote(m_remote);
  txtest::Env mirrorEnv = m_env;
  for (auto& [name, value] : mirrorEnv) {
    if (name == "TX_PROGRAM_DIR") value = m_folder.string();
    if (name == "TX_DEBUG_OUTPUT_FILE") value = m_mirrorTrace.string();
  }
  mirrorEnv.push_back({"TX_REMOTE_INPUT", m_remote.string()});
  const pid_t launcher = Run("launcher", {m_launcher.string()}, mirrorEnv);
  ASSERT_TRUE(WaitFor([&] { return !m_bus.Items().empty(); }, 90s)) << "the launcher's icon never registered";
  const auto item = m_bus.Items().back();
  ASSERT_TRUE(m_bus.CallItem(item, "Activate"));
  txtest::XTopLevel mirror;
  ASSERT_TRUE(WaitForClient(kMirrorWidth, kMirrorHeight, &mirror, "TXVendaloMirror")) << "the mirror did not start";
  auto mirrorTraced = [&](const std::string& strText) {
    const std::string text = fs::exists(m_mirrorTrace) ? txtest::ReadFile(m_mirrorTrace) : std::string();
    return text.find(strText) != std::string::npos;
  };
  ASSERT_TRUE(WaitFor([&] { return mirrorTraced(kReady); }, 120s)) << "the mirror never finished its start";
  ASSERT_TRUE(remote.Connect()) << "the mirror reads no remote";
  ASSERT_TRUE(remote.Write(txtest::Bytes({txtest::KeyRecord(KEY_RECORD, 1), txtest::KeyRecord(KEY_RECORD, 0)})));
  EXPECT_TRUE(WaitFor([] { return FilesIn(Photos(), ".jpg").size() == 1; }, 90s)) << "the record key took no photo";

  // 12. The launcher's Exit, from its icon's menu as the panel opens it: the mirror goes with it.
  // Then the main program's close button.
  const std::vector<txtest::XTopLevel> before = txtest::MappedTopLevels(Display());
  auto menu = [&] {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(Display())) {
      bool bKnown = false;
      for (const txtest::XTopLevel& b : before) bKnown |= b.id == w.id;
      if (!bKnown && w.width > 20 && w.height > 10 && w.width < 400 && w.height < 200) return w;
    }
    return txtest::XTopLevel{};
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        if (!m_bus.CallItem(item, "ContextMenu") || !WaitFor([&] { return menu().id != 0; }, 10s)) return false;
        const txtest::XTopLevel popup = menu();
        // Its one row, Exit.
        txtest::ClickAt(Display(), popup.x + popup.width / 2, popup.y + popup.height / 2);
        return Ended(launcher, 30000);
      },
      120s))
      << "the launcher's Exit did not end it";
  EXPECT_TRUE(WaitFor([&] { return Running(m_mirror).empty(); }, 60s)) << "the mirror runs on";
  EXPECT_TRUE(CloseMain(window, program)) << "the close button did not end the program";

  // 13. Nothing lost: every picture but the deleted one, which is in the Trash with its account,
  // the recording and the mirror's photo, whole.
  std::vector<fs::path> kept = pictures;
  kept.erase(std::find(kept.begin(), kept.end(), deleted));
  kept.push_back(sized);
  const std::vector<fs::path> photos = FilesIn(Photos(), ".jpg");
  kept.insert(kept.end(), photos.begin(), photos.end());
  EXPECT_EQ(FilesIn(CaptureFolder(), ".jpg").size(), 5u);
  EXPECT_EQ(photos.size(), 1u);
  for (const fs::path& p : kept) {
    EXPECT_TRUE(fs::exists(p)) << p << " is lost";
    EXPECT_NE(Probe(p, "stream=codec_name"), "") << p << " does not decode";
    const std::string decoded = "ffmpeg -v error -i '" + p.string() + "' -f null - >/dev/null 2>&1";
    EXPECT_EQ(std::system(decoded.c_str()), 0) << p << " does not decode";
  }
  EXPECT_TRUE(fs::exists(Trash() / "files" / deleted.filename())) << "the deleted picture is not in the Trash";
  EXPECT_TRUE(fs::exists(Trash() / "info" / (deleted.filename().string() + ".trashinfo")))
      << "the Trash has no account of it";
  const std::string streams = Probe(video, "stream=codec_type");
  EXPECT_NE(streams.find("video"), std::string::npos) << streams;
  EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
  EXPECT_NEAR(txtest::VideoLength(video), 10.0, 2.0) << "the recording is not of ten seconds";

  // Nothing runs on, nothing was killed, and nothing was printed but the stand-in's report.
  for (pid_t pid : m_started) EXPECT_TRUE(Ended(pid, 60000)) << "process " << pid << " did not end by itself";
  EXPECT_TRUE(Running(m_mirror).empty());
  EXPECT_TRUE(Running(m_launcher).empty());
  EXPECT_TRUE(Running(m_program).empty());
  txtest::ExpectPrintedNothing(m_outputs["program"]);
  txtest::ExpectPrintedNothing(m_outputs["launcher"]);
  EXPECT_TRUE(OnlyTheStandInsReport(Output("chat"))) << Output("chat");
}

}  // namespace
