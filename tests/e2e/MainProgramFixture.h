// The main program started as a user starts it on an X display (Xvfb) of the test's own, with
// synthetic cameras and microphones, and what its end-to-end tests share: its skin's places, the
// capture folder's files, ffprobe's account of them and headless renders written by a child.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Program/Common/RegSetting.h"
#include "Program/Common/SkinPath.h"
#include "outside/UILayoutMgr/UILayoutMgr.h"
#include "platform/base/wstr.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/Program/MainFrameCommands/ProgramFolder.h"
#include "tests/support/child_process.h"
#include "tests/support/program_screen.h"
#include "tests/support/program_windows.h"
#include "tests/support/render_file.h"
#include "tests/support/sandbox.h"
#include "tests/support/x_desktop.h"
#include "tests/support/xvfb.h"

namespace txtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The large stand-alone window that a 1280 x 1024 screen gets.
constexpr int kWindowWidth = 1250;
constexpr int kWindowHeight = 960;

inline fs::path CaptureFolder() {
  return txtest::SandboxDir() / "My Captures";
}

// A rectangle tag of the installed main-window skin.
inline CRect SkinRect(LPCWSTR szTag) {
  WCHAR szLayoutFolder[MAX_PATH] = {};
  WCHAR szSkinFolder[MAX_PATH] = {};
  GetSkinLayoutFolder(szLayoutFolder);
  GetSkinFolder(szSkinFolder);
  CUILayoutMgr layout(szLayoutFolder, (CString(szSkinFolder) + u"skin_MainFrame.xml").GetString(), nullptr,
                      nullptr);
  return layout.GetRectTag(szTag);
}

inline std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  return files;
}

// What ffprobe reads of a file: "codec_type,width,height" per stream, and the duration.
inline std::string Probe(const fs::path& file, const char* szEntries) {
  const std::string command = std::string("ffprobe -v error -show_entries ") + szEntries + " -of csv=p=0 '" +
                              file.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// A headless render written by a child for the parent (width, height, then the pixels), with the
// rectangles left out of a comparison and, when set, the one rectangle compared alone.
struct SavedRender : RenderFile {
  std::vector<CRect> masked;
  CRect only;

  uint32_t At(int x, int y) const {
    const CPoint point(x, y);
    if (!only.IsRectEmpty() && !only.PtInRect(point)) return 0;
    for (const CRect& rc : masked)
      if (rc.PtInRect(point)) return 0;
    return Pixel(x, y);
  }
};

// The length the file's header gives. Not ffprobe's format duration: that adds the picture's
// start to it, and on a loaded machine the sound, queued, may begin seconds before the first
// picture reaches the file.
inline double VideoLength(const fs::path& video) {
  return std::atof(Probe(video, "stream=duration -select_streams v:0").c_str());
}

// A stopped recording is finished when the file and its length stay the same for half a second.
inline void WaitUntilFinished(const fs::path& video) {
  for (int i = 0; i < 120; ++i) {
    const auto size = fs::file_size(video);
    const double dBefore = VideoLength(video);
    std::this_thread::sleep_for(500ms);
    if (dBefore > 0.0 && fs::file_size(video) == size && VideoLength(video) == dBefore) break;
  }
}

// Nothing of a program's reaches its terminal (the file its output went to). A sanitizer's report
// there is the sanitizer's own, and fails the run by itself: such a build is held to none of the
// program's trace.
inline void ExpectPrintedNothing(const fs::path& output) {
  const std::string text = fs::exists(output) ? txtest::ReadFile(output) : std::string();
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(text.find("CLibListCtrl::"), std::string::npos) << output << ": the program printed its trace:\n" << text;
#else
  EXPECT_EQ(text, "") << output << ": the program printed";
#endif
}

class MainProgramE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!txtest::Installed("Xvfb") || !txtest::Installed("xwd") || !txtest::Installed("ffprobe")) {
      GTEST_SKIP() << "Xvfb, xwd or ffprobe is not installed";
    }
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    txtest::RegisterModules();
    fs::create_directories(CaptureFolder());
    SetVideoWorkFolder(tx::FromUtf8(CaptureFolder().string()).c_str());
    // The pictures are compared with the camera's own, not with its mirror image.
    SetRegSettingBool(FALSE, u"IsMirrorImage");
    ASSERT_TRUE(txtest::StartScreen(m_server, m_screen.cx, m_screen.cy));
    m_env = txtest::ProgramEnv(m_server);
    m_env.push_back({"TX_SYNTHETIC_MICROPHONES", "1"});
    // Beside the build's programs as far as the program can tell.
    m_program = txtest::CopyProgram("TXVendaloWebcam");
    // The program's trace tells when a start has finished switching to its first mode.
    SetRegSettingDWORD(1, u"DumpMsg");
    m_trace = txtest::SandboxDir() / "program-trace.log";
    m_env.push_back({"TX_DEBUG_OUTPUT_FILE", m_trace.string()});
  }

  void TearDown() override { txtest::EndStarted(m_started); }

  pid_t Start() { return txtest::StartKept(m_started, {m_program.string()}, m_env); }

  // The main window once it is on the screen and has come to rest (a slow program may still be
  // moving it); the windows centred on the screen before it, as the splash is, are counted.
  bool WaitForMainWindow(txtest::XTopLevel* pWindow, int* pnCentredBefore = nullptr) {
    std::vector<unsigned long> centred;
    const bool bFound = txtest::WaitForResting(
        [&](txtest::XTopLevel* pPlace) {
          bool bSeen = false;
          for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
            if (w.width == kWindowWidth && w.height == kWindowHeight) {
              if (!bSeen) *pPlace = w;
              bSeen = true;
            } else if (w.x * 2 + w.width == kScreenWidth && w.y * 2 + w.height == kScreenHeight &&
                       std::find(centred.begin(), centred.end(), w.id) == centred.end()) {
              centred.push_back(w.id);
            }
          }
          return bSeen;
        },
        pWindow, 90s, 5ms);
    if (bFound && pnCentredBefore) *pnCentredBefore = static_cast<int>(centred.size());
    return bFound;
  }

  // Waits until the latest start has built its first mode and enabled its commands: a click
  // before that is lost on a disabled button, and one repeated may undo the first.
  bool WaitUntilReady(std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      size_t nCount = 0;
      const std::string text = fs::exists(m_trace) ? txtest::ReadFile(m_trace) : std::string();
      for (size_t at = text.find(kReady); at != std::string::npos; at = text.find(kReady, at + 1)) ++nCount;
      if (nCount >= m_started.size()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  static constexpr const char* kReady = "All UI update finish";

  // How often the program's trace holds the text.
  size_t Traced(const std::string& strText) const {
    const std::string text = fs::exists(m_trace) ? txtest::ReadFile(m_trace) : std::string();
    size_t nCount = 0;
    for (size_t at = text.find(strText); at != std::string::npos; at = text.find(strText, at + 1)) ++nCount;
    return nCount;
  }

  // The condition is asked once a round and never again once it holds: it may act (a click).
  template <class Done>
  static bool WaitFor(Done done, std::chrono::seconds limit = 90s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
  }

  static fs::path Trash() {
    const char* szData = std::getenv("XDG_DATA_HOME");
    return fs::path(szData ? szData : std::string(std::getenv("HOME")) + "/.local/share") / "Trash";
  }

  // The program's own account of the effects it was asked for, for a failure's message.
  std::string EffectTrace() const {
    std::istringstream in(fs::exists(m_trace) ? txtest::ReadFile(m_trace) : std::string());
    std::string strLines;
    for (std::string line; std::getline(in, line);) {
      if (line.find("ApplyEffectItem") != std::string::npos ||
          line.find("ResetEffects") != std::string::npos || line.find("Start Switch") != std::string::npos)
        strLines += line + "\n";
    }
    return strLines;
  }

  // Clicks the centre of a skin rectangle until the condition holds: the button stays disabled
  // until the camera shows, however long the start takes.
  template <class Done>
  bool ClickUntil(const txtest::XTopLevel& window, LPCWSTR szTag, Done done,
                  std::chrono::seconds limit = 60s) {
    const CRect rect = SkinRect(szTag);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      txtest::ClickAt(m_server.Display(), window.x + rect.CenterPoint().x, window.y + rect.CenterPoint().y);
      for (int i = 0; i < 40; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
      }
    }
    return false;
  }

  // One click on a button that toggles, where a second click would undo the first: a loaded
  // machine may take long to answer it.
  template <class Done>
  bool ClickOnce(const txtest::XTopLevel& window, LPCWSTR szTag, Done done,
                 std::chrono::seconds limit = 90s) {
    const CRect rect = SkinRect(szTag);
    txtest::ClickAt(m_server.Display(), window.x + rect.CenterPoint().x, window.y + rect.CenterPoint().y);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // One snapshot from a snapshot button: clicked again only while the program traced no shot of
  // it, since a shot's file may come later than the button rests again on a loaded machine, and
  // a second click then would take a second picture. Then waits for the file.
  template <class Done>
  bool Snapshot(const txtest::XTopLevel& window, LPCWSTR szTag, Done done, std::chrono::seconds limit = 90s) {
    const size_t nShots = Traced("SnapShotPath:");
    return ClickUntil(window, szTag, [&] { return Traced("SnapShotPath:") > nShots; }, limit) &&
           WaitFor(done, limit);
  }

  // Clicks the close button until the program ends, and tells a program that kept running from one
  // that ended badly: a child once waited for cannot be waited for again.
  testing::AssertionResult Close(const txtest::XTopLevel& window, pid_t pid,
                                 LPCWSTR szButton = u"IDR_STD_LARGE_BTN_CLOSE") {
    const CRect rect = SkinRect(szButton);
    constexpr int kClicks = 20;
    for (int i = 0; i < kClicks; ++i) {
      txtest::ClickAt(m_server.Display(), window.x + rect.CenterPoint().x, window.y + rect.CenterPoint().y);
      const int nStatus = txtest::WaitChild(pid, 3000);
      if (nStatus == 0) return testing::AssertionSuccess();
      if (nStatus > 128)
        return testing::AssertionFailure() << "the program died of signal " << nStatus - 128 << " ("
                                           << strsignal(nStatus - 128) << ") after " << i + 1 << " clicks";
      if (nStatus > 0)
        return testing::AssertionFailure() << "the program ended with status " << nStatus << " after " << i + 1
                                           << " clicks";
    }
    return testing::AssertionFailure() << "the program still runs after " << kClicks
                                       << " clicks on its close button; its trace ends:\n"
                                       << TraceTail(40);
  }

  // The last lines of the program's trace.
  std::string TraceTail(size_t nLines) const {
    const std::string text = fs::exists(m_trace) ? txtest::ReadFile(m_trace) : std::string();
    size_t from = text.size();
    for (size_t n = 0; n <= nLines && from > 0; ++n) {
      const size_t newline = text.rfind('\n', from - 1);
      from = newline == std::string::npos ? 0 : newline;
    }
    return text.substr(from == 0 ? 0 : from + 1);
  }

  // A fixture of a smaller screen sets it before SetUp.
  CSize m_screen{kScreenWidth, kScreenHeight};
  txtest::Xvfb m_server;
  txtest::Env m_env;
  fs::path m_program;
  fs::path m_trace;
  std::vector<pid_t> m_started;
};

// The main program's headless frame in a child of the test, which writes what the parent compares.
class MainFrameRender : public txtest::MainFrameTest {};

}  // namespace txtest
