// The main program in IM mode, on an X display (Xvfb), in three processes: the program in
// stand-alone mode, the video-chat stand-in opening the virtual camera, whose filter hands the
// camera over, and the program steering it until the stand-in lets go; and an effect pack that
// the extractor unpacks and reports to the running program.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Program/Common/CRegValueDword.h"
#include "Program/Common/PathAux.h"
#include "Program/Common/RegSetting.h"
#include "Program/Definition/Definition.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/support/child_process.h"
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

class IMModeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!txtest::Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    txtest::RegisterModules();
    SetVideoWorkFolder(tx::FromUtf8((txtest::SandboxDir() / "My Captures").string()).c_str());
    // The program's trace is what tells its steps.
    CRegValueDword dump(HKEY_CURRENT_USER, GetWebcamRegKey(), u"DumpMsg", FALSE);
    dump.SetValue(1);
    dump.Write();
    ASSERT_TRUE(m_server.Start(kScreenWidth, kScreenHeight));
    m_env = txtest::DesktopEnv(m_server);
    m_env.push_back({"TX_SYNTHETIC_CAMERAS", "1"});
    m_env.push_back({"TX_PROGRAM_DIR", txtest::ProgramBuildDir().string()});
    m_trace = txtest::SandboxDir() / "program.trace";
    // Each test reads only its own program's trace.
    fs::remove(m_trace);
    // A copy under a name of this test's own: the program refuses to run beside another process
    // of its name, which a test running at the same time would be.
    m_program = txtest::SandboxDir() / ("TXVendaloWebcam-im-" + std::to_string(getpid()));
    fs::copy_file(txtest::ProgramBuildDir() / "TXVendaloWebcam", m_program,
                  fs::copy_options::overwrite_existing);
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
  // The program tells the user in a message box, the only window beside the main one.
  txtest::XTopLevel box;
  ASSERT_TRUE(WaitFor([&] {
    for (const txtest::XTopLevel& w : txtest::MappedTopLevels(m_server.Display())) {
      if (w.width != kStandAloneWidth && w.width > 1 && w.height > 1) box = w;
    }
    return box.id != 0;
  }));
  // Answered, the report is taken and the extractor ends with its refusal.
  const size_t nBefore = Trace().size();
  int nExit = -1;
  for (int i = 0; i < 20 && nExit == -1; ++i) {
    txtest::PressKeyAt(m_server.Display(), box.x + box.width / 2, box.y + box.height / 2, "Return");
    nExit = txtest::WaitChild(extractor, 1000);
  }
  EXPECT_EQ(nExit, 1) << txtest::ReadFile(output);
  EXPECT_EQ(txtest::ReadFile(output).find("did not take"), std::string::npos) << txtest::ReadFile(output);
  EXPECT_TRUE(fs::exists(pack));
  // The program still answers: a hand-over is heard.
  const pid_t chat = StartChat("after", 30);
  EXPECT_TRUE(TraceHas("OnReceivingSourceFilterMsg iniPath:", nBefore)) << Trace();
  EXPECT_EQ(txtest::WaitChild(chat, 120000), 0) << txtest::ReadFile(ChatOutput("after"));
}

}  // namespace
