// The main program in IM mode, on an X display (Xvfb), in three processes: the program in
// stand-alone mode, the video-chat stand-in opening the virtual camera, whose filter hands the
// camera over, and the program steering it until the stand-in lets go; and an effect pack that
// the extractor unpacks and reports to the running program.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Program/CEffectItem.h"
#include "Program/CFileBrowser.h"
#include "Program/CMainFrame.h"
#include "Program/CSettingSheetDlg.h"
#include "Program/Setting/CSettingPageEnhance.h"
#include "Program/Common/CRegValueDword.h"
#include "Program/Component/IListView.h"
#include "Program/Resource.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/Definition.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/gdi/gdiplus.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/e2e/CameraPicture.h"
#include "tests/e2e/GrabbedFrame.h"
#include "tests/e2e/MainFramePlaces.h"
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
// The window of the large stand-alone layout and of the large IM layout.
constexpr int kStandAloneWidth = 1250;
constexpr int kStandAloneHeight = 960;
constexpr int kIMWidth = 480;
constexpr int kIMHeight = 960;

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

using txtest::GrabbedCallArgs;
using txtest::GrabFrame;
using txtest::ReadPlaces;
using IMPlace = txtest::Place;

// The IM window of this test's process, headless, on the screen the X tests use, bound to a
// stand-in of its own: where its controls and items lie, written for the parent.
class IMFrameRender : public txtest::MainFrameTest {};

TEST_F(IMFrameRender, DISABLED_WriteIMPlaces) {
  txtest::RegisterModules();
  CMainFrame* pFrame = Open(kScreenWidth, kScreenHeight);
  ASSERT_NE(pFrame, nullptr);
  const fs::path folder = txtest::SandboxDir() / "render-call";
  fs::create_directories(folder);
  txtest::WriteIMPlaces(pFrame, GrabbedCallArgs(folder), folder);
  Close();
  std::exit(testing::Test::HasFailure() ? 1 : 0);
}

class IMModeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!txtest::Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    txtest::RegisterModules();
    SetVideoWorkFolder(tx::FromUtf8((txtest::SandboxDir() / "My Captures").string()).c_str());
    // The pictures are compared with the camera's own, not with its mirror image.
    SetRegSettingBool(FALSE, u"IsMirrorImage");
    // The program's trace is what tells its steps.
    CRegValueDword dump(HKEY_CURRENT_USER, GetWebcamRegKey(), u"DumpMsg", FALSE);
    dump.SetValue(1);
    dump.Write();
    ASSERT_TRUE(txtest::StartScreen(m_server, kScreenWidth, kScreenHeight));
    m_env = txtest::ProgramEnv(m_server);
    m_trace = txtest::SandboxDir() / "program.trace";
    // Each test reads only its own program's trace.
    fs::remove(m_trace);
    m_program = txtest::CopyProgram("TXVendaloWebcam-im");
  }

  void TearDown() override {
    for (pid_t pid : m_started) {
      if (txtest::WaitChild(pid, 0) == -1) txtest::KillChild(pid);
    }
  }

  // A program with its output in a file of the sandbox.
  pid_t Run(const std::vector<std::string>& args, const fs::path& output, txtest::Env env) {
    std::string line = "exec";
    for (const std::string& a : args) line += " " + Quoted(a);
    line += " >" + Quoted(output.string()) + " 2>&1";
    const pid_t pid = txtest::StartProgram({"/bin/sh", "-c", line}, env);
    m_started.push_back(pid);
    return pid;
  }

  pid_t StartProgram() {
    txtest::Env env = m_env;
    env.push_back({"TX_DEBUG_OUTPUT_FILE", m_trace.string()});
    return Run({m_program.string()}, txtest::SandboxDir() / "program.out", env);
  }

  pid_t StartChat(const std::string& strTag, int nFrames, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {TXVIDEOCHAT, "--device", "TX web camera filter",  "--size",
                                     "320x240",   "--frames", std::to_string(nFrames), "--timeout",
                                     "120000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, ChatOutput(strTag), m_env);
  }

  static fs::path Extractor() {
    return txtest::ProgramBuildDir() / "Common Files" / "Korvane" / "Shared Files" / "Pellicant";
  }
  fs::path ChatOutput(const std::string& strTag) {
    return txtest::SandboxDir() / ("chat-" + strTag + ".out");
  }
  std::string Trace() { return txtest::ReadFile(m_trace); }
  // The trace from that offset on holds the text.
  bool TraceHas(const std::string& text, size_t nFrom = 0, std::chrono::seconds limit = 60s) {
    return WaitFor(
        [&] {
          const std::string trace = Trace();
          return trace.size() > nFrom && trace.find(text, nFrom) != std::string::npos;
        },
        limit);
  }

  // The program in stand-alone mode, then a call of the stand-in that runs until the test ends it
  // through the folder; the program's IM window once it shows.
  void StartGrabbedCall(const std::string& strTag, const fs::path& folder, pid_t* pChat, txtest::XTopLevel* pWindow) {
    StartProgram();
    ASSERT_TRUE(WaitForWindow(kStandAloneWidth, kStandAloneHeight)) << Trace();
    ASSERT_TRUE(TraceHas("All UI update finish")) << Trace();
    fs::create_directories(folder);
    *pChat = Run(GrabbedCallArgs(folder), ChatOutput(strTag), m_env);
    ASSERT_TRUE(WaitForWindow(kIMWidth, kIMHeight)) << Trace();
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      if (w.width == kIMWidth && w.height == kIMHeight) *pWindow = w;
    }
  }

  // The program's window of that size once it is mapped.
  bool WaitForWindow(int nWidth, int nHeight, std::chrono::seconds limit = 90s) {
    return WaitFor(
        [&] {
          for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
            if (w.width == nWidth && w.height == nHeight) return true;
          }
          return false;
        },
        limit);
  }

  txtest::Xvfb m_server;
  txtest::Env m_env;
  fs::path m_program;
  fs::path m_trace;
  std::vector<pid_t> m_started;
};

TEST_F(IMModeE2E, AVideoChatOpeningTheCameraTurnsTheProgramToIMModeUntilItLetsGo) {
  StartProgram();
  ASSERT_TRUE(WaitForWindow(kStandAloneWidth, kStandAloneHeight)) << Trace();
  ASSERT_TRUE(TraceHas("m_pStandAloneModeInstance->StartPreview - End")) << Trace();
  ASSERT_TRUE(TraceHas("All UI update finish")) << Trace();

  const pid_t chat = StartChat("first", 150);
  ASSERT_TRUE(TraceHas("OnReceivingSourceFilterMsg iniPath:")) << Trace();
  ASSERT_TRUE(WaitForWindow(kIMWidth, kIMHeight)) << Trace();

  // A second video chat gets a filter instance of its own, which the program, bound to the first,
  // refuses: its camera does not start.
  const size_t nBeforeSecond = Trace().size();
  const pid_t second = StartChat("second", 10);
  EXPECT_EQ(txtest::WaitChild(second, 60000), 1) << txtest::ReadFile(ChatOutput("second"));
  EXPECT_NE(txtest::ReadFile(ChatOutput("second")).find("frames: 0"), std::string::npos)
      << txtest::ReadFile(ChatOutput("second"));
  EXPECT_TRUE(TraceHas("Reject OnCopyData::CHANGETOIMMODE", nBeforeSecond)) << Trace();

  // The stand-in ends its call: the filter quits and the program previews its camera again.
  EXPECT_EQ(txtest::WaitChild(chat, 120000), 0) << txtest::ReadFile(ChatOutput("first"));
  EXPECT_NE(txtest::ReadFile(ChatOutput("first")).find("frames: 150"), std::string::npos)
      << txtest::ReadFile(ChatOutput("first"));
  const size_t nQuit = Trace().find("CMainFrame::OnCopyData::QUITMSG");
  ASSERT_NE(nQuit, std::string::npos) << Trace();
  EXPECT_TRUE(TraceHas("m_pStandAloneModeInstance->StartPreview - End", nQuit)) << Trace();
  // The unoptimised AddressSanitizer build does not get its window placed on the display beside
  // the camera's video in time; the trace above has the switch back all the same.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(WaitForWindow(kStandAloneWidth, kStandAloneHeight, 60s)) << Trace();
#endif
}

TEST_F(IMModeE2E, AVideoChatKilledInIMModeLetsTheProgramGoBackAndServeTheNextOne) {
  StartProgram();
  ASSERT_TRUE(WaitForWindow(kStandAloneWidth, kStandAloneHeight)) << Trace();
  ASSERT_TRUE(TraceHas("m_pStandAloneModeInstance->StartPreview - End")) << Trace();
  ASSERT_TRUE(TraceHas("All UI update finish")) << Trace();

  const pid_t killed = StartChat("killed", 100000);
  ASSERT_TRUE(TraceHas("OnReceivingSourceFilterMsg iniPath:")) << Trace();
  ASSERT_TRUE(WaitForWindow(kIMWidth, kIMHeight)) << Trace();
  ASSERT_TRUE(TraceHas("IM Mode : ")) << Trace();
  // It sends no quit: the program notices that the process went.
  const size_t nBeforeKill = Trace().size();
  kill(killed, SIGKILL);
  EXPECT_EQ(txtest::WaitChild(killed, 60000), 128 + SIGKILL);
  ASSERT_TRUE(TraceHas("ended without QUITMSG", nBeforeKill)) << Trace();
  const size_t nGone = Trace().find("ended without QUITMSG", nBeforeKill);
  EXPECT_TRUE(TraceHas("Release InstanceName:", nGone)) << Trace();
  EXPECT_TRUE(TraceHas("m_pStandAloneModeInstance->StartPreview - End", nGone)) << Trace();
  EXPECT_EQ(Trace().find("CMainFrame::OnCopyData::QUITMSG"), std::string::npos) << Trace();
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(WaitForWindow(kStandAloneWidth, kStandAloneHeight, 60s)) << Trace();
#endif

  // The binding is free: the next video chat is taken up and gets its frames.
  const size_t nBeforeNext = Trace().size();
  const pid_t next = StartChat("next", 30);
  EXPECT_TRUE(TraceHas("OnReceivingSourceFilterMsg iniPath:", nBeforeNext)) << Trace();
  EXPECT_EQ(txtest::WaitChild(next, 120000), 0) << txtest::ReadFile(ChatOutput("next"));
  EXPECT_NE(txtest::ReadFile(ChatOutput("next")).find("frames: 30"), std::string::npos)
      << txtest::ReadFile(ChatOutput("next"));
  EXPECT_EQ(Trace().find("Reject OnCopyData::CHANGETOIMMODE", nBeforeNext), std::string::npos) << Trace();
  EXPECT_TRUE(TraceHas("CMainFrame::OnCopyData::QUITMSG", nBeforeNext)) << Trace();
}

// Effects clicked in the IM window reach the video chat as their own render shows them over the
// camera's picture, and a second click takes them off again.
TEST_F(IMModeE2E, EffectsClickedInTheIMWindowReachTheVideoChatAsTheirOwnRenderShowsThem) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "pointer steps and pictures too slow for their waits under ThreadSanitizer";
#endif
  const txtest::Env renderEnv = {{"DISPLAY", ""},
                                 {"TX_DISPLAY_BACKEND", "headless"},
                                 {"TX_SYNTHETIC_CAMERAS", "1"},
                                 {"TX_SCREEN_SIZE", "1280x1024"}};
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("IMFrameRender", "WriteIMPlaces", renderEnv), 180000), 0);
  std::map<std::string, IMPlace> places = ReadPlaces(txtest::SandboxDir() / "im-places.txt");
  ASSERT_EQ(places.count("frame-tab"), 1u);
  ASSERT_EQ(places.count("frame"), 1u);
  ASSERT_EQ(places.count("distortion-tab"), 1u);
  ASSERT_EQ(places.count("distortion"), 1u);
  ASSERT_EQ(places.count("avatar-tab"), 1u);
  ASSERT_EQ(places.count("avatar"), 1u);
  ASSERT_EQ(places.count("onhold-tab"), 1u);
  ASSERT_EQ(places.count("onhold"), 1u);
  const fx::Image plain = txtest::CameraPicture(320, 240);
  auto render = [&](const std::string& strPath) {
    fx::Image image = plain;
    std::optional<fx::LoadedEffect> effect = fx::LoadEffect(strPath, 0);
    EXPECT_TRUE(effect) << strPath;
    if (effect) fx::Apply(*effect, image, 0);
    return image;
  };
  const fx::Image framed = render(places["frame"].path);
  const fx::Image distorted = render(places["distortion"].path);
  const fx::Image avatar = render(places["avatar"].path);
  // A shared picture fills the chat's frame in place of the camera.
  fx::Image shared = plain;
  std::optional<fx::Image> picture = fx::LoadPicture(places["onhold"].path);
  ASSERT_TRUE(picture) << places["onhold"].path;
  fx::DrawInto(shared, *picture, fx::Rect{}, false);

  const fs::path folder = txtest::SandboxDir() / "effects-call";
  pid_t chat = -1;
  txtest::XTopLevel window;
  ASSERT_NO_FATAL_FAILURE(StartGrabbedCall("effects", folder, &chat, &window));
  // Until the chat receives the effect (nearer to its render than half its distance to the plain
  // camera), or the plain picture again.
  enum class Shows { kEffect, kCamera };
  auto waitUntil = [&](Shows shows, const fx::Image& effect) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const fx::Image received = GrabFrame(folder);
      if (received.width != plain.width || received.height != plain.height) continue;
      auto at = [&](int x, int y, uint32_t* pPixel) {
        *pPixel = received.At(x, y);
        return true;
      };
      const double dPlain = txtest::Distance(at, plain);
      const double dEffect = txtest::Distance(at, effect);
      if (shows == Shows::kEffect ? dEffect < 12 && dEffect * 2 < dPlain : dPlain < 12 && dPlain * 2 < dEffect)
        return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  auto click = [&](const IMPlace& place) {
    txtest::ClickAt(m_server.Display(), window.x + place.x, window.y + place.y);
  };
  ASSERT_TRUE(waitUntil(Shows::kCamera, framed)) << "the chat never received the plain camera";
  ASSERT_TRUE(TraceHas("All UI update finish", Trace().find("IM Mode : "))) << Trace();

  // The on-hold pictures share the effect lists' place: each room is chosen by its tab first.
  const struct {
    const char* szItem;
    const fx::Image& shown;
  } kChoices[] = {{"frame", framed}, {"distortion", distorted}, {"avatar", avatar}, {"onhold", shared}};
  for (const auto& choice : kChoices) {
    const std::string strItem = choice.szItem;
    click(places[strItem + "-tab"]);
    std::this_thread::sleep_for(1500ms);
    click(places[strItem]);
    EXPECT_TRUE(waitUntil(Shows::kEffect, choice.shown)) << "the " << strItem << " did not reach the chat";
    click(places[strItem]);
    EXPECT_TRUE(waitUntil(Shows::kCamera, choice.shown)) << "the second click did not take the " << strItem << " off";
  }

  txtest::WriteFile(folder / "stop", "");
  EXPECT_EQ(txtest::WaitChild(chat, 120000), 0) << txtest::ReadFile(ChatOutput("effects"));
  EXPECT_TRUE(TraceHas("CMainFrame::OnCopyData::QUITMSG")) << Trace();
}

// The snapshot button of the IM window: the filter in the video chat writes the picture into the
// capture folder, and the button takes the next one once the first is done.
TEST_F(IMModeE2E, ASnapshotInIMModeIsWrittenIntoTheCaptureFolderAndTheButtonComesBack) {
  const fs::path folder = txtest::SandboxDir() / "snapshot-call";
  pid_t chat = -1;
  txtest::XTopLevel window;
  ASSERT_NO_FATAL_FAILURE(StartGrabbedCall("snapshot", folder, &chat, &window));
  ASSERT_TRUE(TraceHas("IM Mode : ")) << Trace();
  ASSERT_TRUE(TraceHas("All UI update finish", Trace().find("IM Mode : "))) << Trace();
  WCHAR szLayoutFolder[MAX_PATH] = {};
  WCHAR szSkinFolder[MAX_PATH] = {};
  GetSkinLayoutFolder(szLayoutFolder);
  GetSkinFolder(szSkinFolder);
  const CPoint button = CUILayoutMgr(szLayoutFolder, (CString(szSkinFolder) + u"skin_MainFrame.xml").GetString(),
                                     nullptr, nullptr)
                            .GetRectTag(u"IDR_IM_LARGE_BTN_SNAPSHOT")
                            .CenterPoint();
  // The folder the user chose exists: its volume's free space is measured before each picture.
  const fs::path captures = txtest::SandboxDir() / "My Captures";
  fs::create_directories(captures);
  // Whole JPEG files: from the start-of-image mark to the end-of-image mark.
  auto pictures = [&] {
    std::vector<std::string> names;
    if (!fs::exists(captures)) return names;
    for (const auto& entry : fs::directory_iterator(captures)) {
      const std::string strData = txtest::ReadFile(entry.path());
      if (entry.path().extension() == ".jpg" && strData.size() > 4 && strData.compare(0, 2, "\xFF\xD8") == 0 &&
          strData.compare(strData.size() - 2, 2, "\xFF\xD9") == 0)
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  // A click the window did not take yet (a loaded machine) is given again; a click while the
  // buttons wait for the first picture takes none.
  for (size_t nCount : {1u, 2u}) {
    EXPECT_TRUE(WaitFor(
        [&] {
          if (pictures().size() >= nCount) return true;
          txtest::ClickAt(m_server.Display(), window.x + button.x, window.y + button.y);
          return WaitFor([&] { return pictures().size() >= nCount; }, 5s);
        },
        120s))
        << "picture " << nCount << "\n"
        << Trace();
  }
  const std::vector<std::string> names = pictures();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0].rfind("Snapshot_", 0), 0u) << names[0];
  EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 4) + "_1.jpg");
  txtest::WriteFile(folder / "stop", "");
  EXPECT_EQ(txtest::WaitChild(chat, 120000), 0) << txtest::ReadFile(ChatOutput("snapshot"));
}

// Two cameras that differ in their picture: the second one's is noise below its frame number.
class IMModeTwoCamerasE2E : public IMModeE2E {
 protected:
  void SetUp() override {
    IMModeE2E::SetUp();
    if (IsSkipped()) return;
    for (auto& [strName, strValue] : m_env) {
      if (strName == "TX_SYNTHETIC_CAMERAS")
        strValue = "Camera A;Camera B,noise=1,formats=RGB24:640x480+RGB24:320x240";
    }
  }

  // The camera a program of that name used last, as the virtual camera remembers it per program.
  static void RememberCamera(const std::string& strProgram, const std::u16string& strCamera) {
    const std::u16string strKey = u"SOFTWARE\\Korvane\\Murrow\\" + tx::FromUtf8(strProgram);
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &hKey, nullptr),
              ERROR_SUCCESS);
    char16_t szName[128] = {};
    std::copy(strCamera.begin(), strCamera.end(), szName);
    EXPECT_EQ(RegSetValueExW(hKey, u"DeviceName", 0, REG_BINARY, reinterpret_cast<const BYTE*>(szName),
                             sizeof szName),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
  }

  // With that camera chosen in the main window (in its last session) when a call begins, whether
  // the video chat comes to receive the plain camera's picture or, from the noisy one, frames unlike
  // it and unlike each other. The chat has used the virtual camera before, last with the other
  // camera: a program that never did starts on the last camera whatever the main window chose.
  bool ChatReceives(const std::u16string& strCamera, bool bNoisy) {
    RememberCamera(m_program.filename().string(), strCamera);
    RememberCamera("TXVideoChat", strCamera == u"Camera A" ? u"Camera B" : u"Camera A");
    StartProgram();
    EXPECT_TRUE(WaitForWindow(kStandAloneWidth, kStandAloneHeight)) << Trace();
    EXPECT_TRUE(TraceHas("All UI update finish")) << Trace();
    const fs::path folder = txtest::SandboxDir() / "camera-call";
    fs::create_directories(folder);
    const pid_t chat = Run(GrabbedCallArgs(folder), ChatOutput("camera"), m_env);
    EXPECT_TRUE(TraceHas("OnReceivingSourceFilterMsg iniPath:")) << Trace();
    const fx::Image plain = txtest::CameraPicture(320, 240);
    fx::Image previous;
    const bool bReceived = WaitFor([&] {
      const fx::Image received = GrabFrame(folder);
      if (received.width != plain.width || received.height != plain.height) return false;
      auto at = [&](int x, int y, uint32_t* pPixel) {
        *pPixel = received.At(x, y);
        return true;
      };
      const double dPlain = txtest::Distance(at, plain);
      const bool bShows = bNoisy ? dPlain > 40 && previous.width == plain.width &&
                                       txtest::Distance(at, previous) > 40
                                 : dPlain < 12;
      previous = received;
      return bShows;
    });
    txtest::WriteFile(folder / "stop", "");
    EXPECT_EQ(txtest::WaitChild(chat, 120000), 0) << txtest::ReadFile(ChatOutput("camera"));
    return bReceived;
  }
};

TEST_F(IMModeTwoCamerasE2E, TheFirstCameraChosenInTheMainWindowIsTheOneTheVideoChatReceives) {
  EXPECT_TRUE(ChatReceives(u"Camera A", false)) << Trace();
}

TEST_F(IMModeTwoCamerasE2E, TheSecondCameraChosenInTheMainWindowIsTheOneTheVideoChatReceives) {
  EXPECT_TRUE(ChatReceives(u"Camera B", true)) << Trace();
}

TEST_F(IMModeE2E, APackGivenToTheExtractorIsReportedToTheRunningProgram) {
  StartProgram();
  ASSERT_TRUE(WaitForWindow(kStandAloneWidth, kStandAloneHeight)) << Trace();
  ASSERT_TRUE(TraceHas("All UI update finish")) << Trace();
  const fs::path extractor =
      txtest::ProgramBuildDir() / "Common Files" / "Korvane" / "Shared Files" / "Pellicant";
  const fs::path pack = txtest::ProgramBuildDir() / "EffectPacks" / "Party emotions.dzp";
  ASSERT_TRUE(fs::exists(extractor) && fs::exists(pack));
  const fs::path output = txtest::SandboxDir() / "extractor.out";
  EXPECT_EQ(txtest::WaitChild(Run({extractor.string(), pack.string()}, output, m_env), 60000), 0)
      << txtest::ReadFile(output);
  EXPECT_EQ(txtest::ReadFile(output).find("did not take"), std::string::npos) << txtest::ReadFile(output);
  const std::string strFolder = tx::ToUtf8(GetEmotionEffectsFolder().GetString());
  EXPECT_TRUE(TraceHas("OnCopyData COPYDATA_EXTRACTOR_OP_SUCCESS :" + strFolder + "Confetti/")) << Trace();
  EXPECT_TRUE(TraceHas("OnCopyData COPYDATA_EXTRACTOR_OP_SUCCESS :" + strFolder + "Sparkles/")) << Trace();
}

TEST_F(IMModeE2E, APackTheExtractorRefusesIsToldAndTheProgramGoesOn) {
  StartProgram();
  ASSERT_TRUE(WaitForWindow(kStandAloneWidth, kStandAloneHeight)) << Trace();
  ASSERT_TRUE(TraceHas("All UI update finish")) << Trace();
  const fs::path pack = txtest::SandboxDir() / "Not a pack.dzp";
  txtest::WriteFile(pack, "this is no zip file");
  const fs::path output = txtest::SandboxDir() / "refused.out";
  const pid_t extractor = Run({Extractor().string(), pack.string()}, output, m_env);
  ASSERT_TRUE(TraceHas("OnCopyData COPYDATA_EXTRACTOR_OP_FAIL")) << Trace();
  // The program tells the user in a message box: a window of a box's size beside the main one
  // (a tooltip of the pointer's place is smaller).
  auto messageBox = [&] {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      if (w.width != kStandAloneWidth && w.width >= 200 && w.height >= 80) return w;
    }
    return txtest::XTopLevel{};
  };
  ASSERT_TRUE(WaitFor([&] { return messageBox().id != 0; }));
  // The report is taken before the box is answered: the extractor ends with its refusal while
  // the box stays.
  EXPECT_EQ(txtest::WaitChild(extractor, 60000), 1) << txtest::ReadFile(output);
  EXPECT_EQ(txtest::ReadFile(output).find("did not take"), std::string::npos) << txtest::ReadFile(output);
  EXPECT_NE(messageBox().id, 0u);
  // A loaded machine may not have given the box the keyboard yet when the key comes: it is
  // pressed again while the box stays.
  const size_t nBefore = Trace().size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (txtest::XTopLevel box = messageBox(); box.id && std::chrono::steady_clock::now() < deadline;
       box = messageBox()) {
    txtest::PressKeyAt(m_server.Display(), box.x + box.width / 2, box.y + box.height / 2, "Return");
    WaitFor([&] { return messageBox().id == 0; }, 2s);
  }
  if (messageBox().id) {
    std::string strWindows;
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display()))
      strWindows += std::to_string(w.id) + " " + std::to_string(w.x) + "," + std::to_string(w.y) + " " +
                    std::to_string(w.width) + "x" + std::to_string(w.height) + "\n";
    ADD_FAILURE() << "the box was not answered; mapped windows, bottom first:\n" << strWindows << Trace();
  }
  EXPECT_TRUE(fs::exists(pack));
  // The program still answers: a hand-over is heard.
  const pid_t chat = StartChat("after", 30);
  EXPECT_TRUE(TraceHas("OnReceivingSourceFilterMsg iniPath:", nBefore)) << Trace();
  EXPECT_EQ(txtest::WaitChild(chat, 120000), 0) << txtest::ReadFile(ChatOutput("after"));
}

// Brightness raised on the settings sheet's enhance page in IM mode reaches the frames the video
// chat receives.
TEST_F(IMModeE2E, BrightnessRaisedInTheSheetReachesTheVideoChatsFrames) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "pointer steps and pictures too slow for their waits under ThreadSanitizer";
#endif
  const txtest::Env renderEnv = {{"DISPLAY", ""},
                                 {"TX_DISPLAY_BACKEND", "headless"},
                                 {"TX_SYNTHETIC_CAMERAS", "1"},
                                 {"TX_SCREEN_SIZE", "1280x1024"}};
  ASSERT_EQ(txtest::WaitChild(txtest::StartChild("IMFrameRender", "WriteIMPlaces", renderEnv), 180000), 0);
  std::map<std::string, IMPlace> places = ReadPlaces(txtest::SandboxDir() / "im-places.txt");
  for (const char* szName : {"settings", "sheet", "enhance-tab", "ok", "brightness-end"})
    ASSERT_EQ(places.count(szName), 1u) << szName;
  // The mean of the red and green of what the chat receives: the camera's blue counts its frames.
  auto light = [](const fx::Image& image) {
    double dSum = 0;
    for (uint32_t p : image.pixels) dSum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF);
    return image.pixels.empty() ? -1.0 : dSum / (2.0 * image.pixels.size());
  };
  // OK refuses a capture folder that is missing.
  fs::create_directories(txtest::SandboxDir() / "My Captures");
  const fs::path folder = txtest::SandboxDir() / "brightness-call";
  pid_t chat = -1;
  txtest::XTopLevel window;
  ASSERT_NO_FATAL_FAILURE(StartGrabbedCall("brightness", folder, &chat, &window));
  double dBefore = -1;
  ASSERT_TRUE(WaitFor([&] { return (dBefore = light(GrabFrame(folder))) > 0; })) << "the chat receives nothing";

  txtest::XTopLevel sheet;
  auto findSheet = [&] {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      if (w.width == places["sheet"].x && w.height == places["sheet"].y) {
        sheet = w;
        return true;
      }
    }
    return false;
  };
  for (int attempt = 0; attempt < 5 && !findSheet(); ++attempt) {
    txtest::ClickAt(m_server.Display(), window.x + places["settings"].x, window.y + places["settings"].y);
    WaitFor(findSheet, 20s);
  }
  ASSERT_NE(sheet.id, 0u) << "the sheet did not open from the Settings button";
  auto click = [&](const char* szName) {
    txtest::ClickAt(m_server.Display(), sheet.x + places[szName].x, sheet.y + places[szName].y);
  };
  click("enhance-tab");
  // The filter's range record turns the slider on.
  std::this_thread::sleep_for(1s);
  double dAfter = -1;
  EXPECT_TRUE(WaitFor([&] {
    click("brightness-end");
    return (dAfter = light(GrabFrame(folder))) > dBefore + 20;
  })) << "the chat's frames did not brighten: " << dBefore << " then " << dAfter;
  click("ok");
  EXPECT_TRUE(WaitFor([&] { return !findSheet(); })) << "OK did not close the sheet";
  EXPECT_GT(light(GrabFrame(folder)), dBefore + 20) << "OK did not keep the brightness";
  txtest::WriteFile(folder / "stop", "");
  EXPECT_EQ(txtest::WaitChild(chat, 60000), 0) << txtest::ReadFile(ChatOutput("brightness"));
}

}  // namespace
