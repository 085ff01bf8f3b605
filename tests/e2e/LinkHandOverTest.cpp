// The link end to end, in three processes: the video-chat stand-in opens the virtual camera, the
// filter inside it hands the camera over to the main-program stand-in, which steers it over the
// shared-memory channel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Program/WCSInfoFileReader.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "tests/support/sandbox.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

// A program of its own with these variables added; its output goes to a file.
class Process {
 public:
  Process(const std::vector<std::string>& args, const Env& env, const fs::path& output) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.push_back(*e);
    for (const auto& [key, value] : env) vars.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&m_pid, copy[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() { Kill(); }

  // The exit code; -1 when it did not end within ms.
  int Wait(int ms) {
    if (m_pid <= 0) return m_nExit;
    for (int waited = 0; waited <= ms; waited += 10) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        m_nExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_nExit;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  void Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    Wait(5000);
  }

 private:
  pid_t m_pid = -1;
  int m_nExit = -1;
};

std::u16string Widen(const std::string& s) {
  return tx::FromUtf8(s);
}

bool WaitFor(const std::function<bool()>& condition, int ms = 15000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

class LinkEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    m_install = txtest::MakeDir("install");
    for (const char* name : {"KVLogo.jpg", "Configuration.xml", "Ombrel.so"})
      fs::copy_file(fs::path(KVWEBCAM_MODULE).parent_path() / name, m_install / name);
    fs::copy_file(KVWEBCAM_MODULE, m_install / "KVWebCameraSource.so");
    m_folder = m_install.string() + "/";
    // The filter and the outside filters its camera graph is built of.
    fs::path bin = fs::path(KVWEBCAM_MODULE).parent_path();
    for (const fs::path& module : {m_install / "KVWebCameraSource.so", bin / "KVFrameProcessor.so",
                                   bin / "KVVideoRegulator.so", bin / "KVTrackFilter.so"}) {
      HMODULE hModule = LoadLibraryW(Widen(module.string()).c_str());
      ASSERT_NE(hModule, nullptr) << module;
      auto pRegister = reinterpret_cast<HRESULT (*)()>(GetProcAddress(hModule, "DllRegisterServer"));
      ASSERT_TRUE(pRegister && SUCCEEDED(pRegister())) << module;
    }
    m_log = txtest::SandboxDir() / "stub.log";
  }

  std::unique_ptr<Process> StartStub(const Env& extra = {}, const std::vector<std::string>& args = {}) {
    Env env = {{"TX_STUB_LOG", m_log.string()}, {"TX_STUB_RECORD", "1"}};
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<std::string> argv = {TXMAINSTUB};
    argv.insert(argv.end(), args.begin(), args.end());
    auto stub = std::make_unique<Process>(argv, env, txtest::SandboxDir() / "stub.out");
    EXPECT_TRUE(WaitFor([&] { return Log().find("recorded 1") != std::string::npos; })) << Log();
    return stub;
  }

  std::unique_ptr<Process> StartChat(const std::string& tag, int nFrames,
                                     const std::vector<std::string>& extraArgs = {}) {
    Env env = {{"TX_SYNTHETIC_CAMERAS", "1"}, {"TX_STUB_LOG", m_log.string()}};
    std::vector<std::string> args = {TXVIDEOCHAT, "--device", "TX web camera filter",  "--size",
                                     "320x240",   "--frames", std::to_string(nFrames), "--timeout",
                                     "30000"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return std::make_unique<Process>(args, env, ChatOutput(tag));
  }

  fs::path ChatOutput(const std::string& tag) { return txtest::SandboxDir() / ("chat-" + tag + ".out"); }
  std::string Log() { return txtest::ReadFile(m_log); }
  bool LogHas(const std::string& text, int ms = 15000) {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, ms);
  }
  // The value after a word in the log's first line that starts with it.
  std::string LogWord(const std::string& first, int nWord) {
    std::istringstream in(Log());
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string w;
      words >> w;
      if (w != first) continue;
      for (int i = 0; i < nWord; ++i) words >> w;
      return w;
    }
    return {};
  }
  void Command(const std::string& line) {
    std::ofstream out(m_log.string() + ".cmd", std::ios::app);
    out << line << '\n';
  }

  fs::path m_install;
  std::string m_folder;
  fs::path m_log;
};

// Counts the preview exports in the message memory named by the information file for ms, each
// with the span it was written in: from the last look that missed it to the look that saw it.
int CountPreviews(const std::string& infoFile, int ms, std::vector<std::pair<ULONGLONG, ULONGLONG>>* pTimes) {
  WCSInfoFileContent content;
  if (!ReadWCSInfoFile(Widen(infoFile).c_str(), &content)) return -1;
  HANDLE hMapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, content.names.szMessageMemory);
  if (!hMapping) return -1;
  auto* pView = static_cast<BYTE*>(MapViewOfFile(hMapping, FILE_MAP_WRITE, 0, 0, WCS_MEMORY_SIZE));
  auto* pMark = reinterpret_cast<DWORD*>(pView + WCS_FRAME_EXPORT_OFFSET);
  // Each export writes the mark anew: one written over ours is one more export.
  __atomic_store_n(pMark, 0xDEADu, __ATOMIC_RELEASE);
  int n = 0;
  ULONGLONG missed = GetTickCount64();
  for (ULONGLONG end = missed + ms; GetTickCount64() < end;) {
    ULONGLONG look = GetTickCount64();
    if (__atomic_load_n(pMark, __ATOMIC_ACQUIRE) == WCS_PREVIEW_READY) {
      ++n;
      pTimes->emplace_back(missed, GetTickCount64());
      look = GetTickCount64();
      __atomic_store_n(pMark, 0xDEADu, __ATOMIC_RELEASE);
    }
    missed = look;
    std::this_thread::sleep_for(200us);
  }
  UnmapViewOfFile(pView);
  CloseHandle(hMapping);
  return n;
}

// The camera-frame export as the main program reads it: header and pixels, once marked ready.
bool ReadFrameExport(const std::string& infoFile, WCSFrameExport* pHeader, std::vector<BYTE>* pPixels) {
  WCSInfoFileContent content;
  if (!ReadWCSInfoFile(Widen(infoFile).c_str(), &content)) return false;
  HANDLE hMapping = OpenFileMappingW(FILE_MAP_READ, FALSE, content.names.szFrameMemory);
  if (!hMapping) return false;
  auto* pView = static_cast<const BYTE*>(MapViewOfFile(hMapping, FILE_MAP_READ, 0, 0, WCS_MEMORY_SIZE));
  const BYTE* pExport = pView + WCS_FRAME_EXPORT_OFFSET;
  bool bReady = WaitFor([&] {
    return __atomic_load_n(reinterpret_cast<const DWORD*>(pExport), __ATOMIC_ACQUIRE) ==
           WCS_OUTPUT_FRAME_READY;
  });
  std::memcpy(pHeader, pExport, WCS_FRAME_EXPORT_HEADER_SIZE);
  if (pHeader->dwImageSize <= WCS_MEMORY_SIZE - WCS_FRAME_EXPORT_OFFSET - WCS_FRAME_EXPORT_HEADER_SIZE) {
    pPixels->assign(pExport + WCS_FRAME_EXPORT_HEADER_SIZE,
                    pExport + WCS_FRAME_EXPORT_HEADER_SIZE + pHeader->dwImageSize);
  }
  UnmapViewOfFile(const_cast<BYTE*>(pView));
  CloseHandle(hMapping);
  return bReady;
}

TEST_F(LinkEndToEnd, HandOverSteeringSecondMessengerAndQuit) {
  auto stub = StartStub();
  fs::path after = txtest::SandboxDir() / "after.png";
  auto chat = StartChat("first", 75, {"--save", "70:" + after.string()});
  ASSERT_TRUE(LogHas("linked 1")) << Log() << txtest::ReadFile(ChatOutput("first"));
  EXPECT_EQ(LogWord("handover", 1), "KVWebCamera") << Log();
  std::string infoFile = LogWord("handover", 2);

  // A second messenger gets a name and channels of its own; the main program, bound to the first,
  // refuses it, so that one cannot start.
  auto second = StartChat("second", 10);

  // Requests reach the filter in order; a query's answer comes back by copy-data.
  Command("effect " + (txtest::SourceDir() / "data/Effects/Distortion/Swirl.fx").string() + " 2 0");
  Command("raw 1201 9");
  Command("resolution");
  ASSERT_TRUE(LogHas("answer 4 24 ")) << Log() << txtest::ReadFile(ChatOutput("first"));
  // The device list the stub asked for on linking.
  EXPECT_TRUE(LogHas("message 4132 ")) << Log();

  Command("output 64 48");
  Command("export 1");
  std::vector<std::pair<ULONGLONG, ULONGLONG>> times;
  int n = CountPreviews(infoFile, 1300, &times);
  EXPECT_GE(n, 4);
  EXPECT_LE(n, 8);
  // A reader held up by the load widens an export's span instead of shortening the next period.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i].second - times[i - 1].first, 150u);

  // Camera frames at the size asked for, opaque, and the camera's picture rather than black.
  WCSFrameExport frame = {};
  std::vector<BYTE> pixels;
  ASSERT_TRUE(ReadFrameExport(infoFile, &frame, &pixels));
  EXPECT_EQ(frame.dwCode, WCS_FRAME_OUTPUT);
  EXPECT_EQ(frame.nWidth, 64);
  EXPECT_EQ(frame.nHeight, 48);
  ASSERT_EQ(pixels.size(), 64u * 48 * 4);
  int nOpaque = 0, nBright = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    nOpaque += pixels[i + 3] == 255;
    nBright += pixels[i + 1] > 128;
  }
  EXPECT_EQ(nOpaque, 64 * 48);
  EXPECT_GT(nBright, 64 * 48 / 4);

  EXPECT_TRUE(LogHas("refused KVWebCamera_0 ")) << Log();
  std::string secondInfo = LogWord("refused", 2);
  EXPECT_NE(secondInfo, infoFile);
  WCSInfoFileContent firstLink, secondLink;
  if (ReadWCSInfoFile(Widen(infoFile).c_str(), &firstLink) &&
      ReadWCSInfoFile(Widen(secondInfo).c_str(), &secondLink)) {
    EXPECT_NE(std::u16string(firstLink.names.szRequestMutex),
              std::u16string(secondLink.names.szRequestMutex));
  }
  EXPECT_EQ(second->Wait(20000), 1);
  EXPECT_NE(txtest::ReadFile(ChatOutput("second")).find("frames: 0"), std::string::npos);

  // The first stops streaming: the main program is told to quit and returns to stand-alone.
  EXPECT_EQ(chat->Wait(30000), 0) << txtest::ReadFile(ChatOutput("first"));
  // The camera's picture runs green from top to bottom: the effect asked for turned it round the
  // centre, and left it as it was beyond the effect's circle.
  auto greenAt = [](const fs::path& path, int x, int y) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    int green = -1;
    {
      Gdiplus::Bitmap picture(Widen(path.string()).c_str());
      Gdiplus::Color c;
      if (picture.GetPixel(x, y, &c) == Gdiplus::Ok) green = c.GetG();
    }
    Gdiplus::GdiplusShutdown(token);
    return green;
  };
  EXPECT_GT(std::abs(greenAt(after, 224, 120) - 120 * 255 / 239), 25);
  EXPECT_NEAR(greenAt(after, 20, 200), 200 * 255 / 239, 12);
  EXPECT_TRUE(LogHas("quit KVWebCamera\n")) << Log();
  EXPECT_TRUE(LogHas("standalone")) << Log();
  EXPECT_FALSE(fs::exists(infoFile));
}

TEST_F(LinkEndToEnd, ARefusedHandOverFailsTheCameraStart) {
  auto stub = StartStub({{"TX_STUB_REFUSE", "1"}});
  auto chat = StartChat("refused", 10);
  EXPECT_EQ(chat->Wait(20000), 1);
  EXPECT_TRUE(LogHas("refused KVWebCamera")) << Log();
  EXPECT_EQ(Log().find("linked"), std::string::npos);
}

// The main program is the one the folder's AppName value names, as the start script writes it for
// the main program beside the filter, whose native file has no ".exe".
TEST_F(LinkEndToEnd, WithoutAWindowTheMainProgramIsStartedWithTheInformationFile) {
  const struct {
    const char* szFile;     // the program's file in the filter's folder
    const char16_t* szApp;  // the folder's AppName value
  } kCases[] = {
      {"TXVendaloWebcam", u"TXVendaloWebcam"},
      {"TXMainStub.exe", u"TXMainStub"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szFile);
    fs::remove(m_log);
    fs::remove(m_log.string() + ".cmd");
    fs::copy_file(TXMAINSTUB, m_install / c.szFile, fs::copy_options::overwrite_existing);
    {
      HKEY hKey = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korvane\\Common\\KVWebCamSource\\AppName", 0,
                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                ERROR_SUCCESS);
      RegSetValueExW(hKey, Widen(m_folder).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(c.szApp),
                     static_cast<DWORD>((std::char_traits<char16_t>::length(c.szApp) + 1) * sizeof(char16_t)));
      RegCloseKey(hKey);
    }
    auto chat = StartChat("launch", 40);
    ASSERT_TRUE(LogHas("linked 1")) << Log() << txtest::ReadFile(ChatOutput("launch"));
    Command("resolution");
    EXPECT_TRUE(LogHas("answer 4 24 ")) << Log();
    EXPECT_EQ(chat->Wait(30000), 0);
    // No window was recorded: the quit notice went on channel 2.
    EXPECT_TRUE(LogHas("message 4113 0")) << Log();
    std::string pid = LogWord("started", 1);
    if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
    fs::remove(m_install / c.szFile);
  }
}

TEST_F(LinkEndToEnd, MainProgramOutlivesAKilledMessenger) {
  auto stub = StartStub();
  auto chat = StartChat("killed", 3000);
  ASSERT_TRUE(LogHas("linked 1")) << Log() << txtest::ReadFile(ChatOutput("killed"));
  chat->Kill();
  // Requests into a channel nobody serves, then the main program closes it and ends normally.
  Command("effect /nonexistent/effect.fx 1 0");
  Command("resolution");
  Command("close");
  EXPECT_EQ(stub->Wait(15000), 0) << Log();
  EXPECT_TRUE(LogHas("closed")) << Log();
}

TEST_F(LinkEndToEnd, MessengerOutlivesAMainProgramKilledHoldingTheRequestMutex) {
  auto stub = StartStub();
  auto chat = StartChat("holder", 40);
  ASSERT_TRUE(LogHas("linked 1")) << Log() << txtest::ReadFile(ChatOutput("holder"));
  Command("lock");
  ASSERT_TRUE(LogHas("locked")) << Log();
  stub->Kill();
  // The messenger keeps receiving frames and stops normally.
  EXPECT_EQ(chat->Wait(30000), 0) << txtest::ReadFile(ChatOutput("holder"));
  EXPECT_NE(txtest::ReadFile(ChatOutput("holder")).find("frames: 40"), std::string::npos);
}

TEST_F(LinkEndToEnd, MainProgramSurvivesABadInformationFile) {
  WCSInfoFile header = {};
  header.dwVersion1 = 1;
  header.dwVersion2 = 2;
  header.nDeviceCount = 1000;
  std::memset(header.names.szRequestMutex, 'A', sizeof header.names);
  std::string lying(reinterpret_cast<const char*>(&header), sizeof header);
  const struct {
    const char* name;
    std::string bytes;
    const char* line;
  } kCases[] = {
      {"cut in the header", lying.substr(0, 100), "linked 0\n"},
      {"names of nothing", lying, "linked 0\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_log);
    fs::remove(m_log.string() + ".cmd");
    fs::path info = txtest::SandboxDir() / "KVWBAD.TMP";
    txtest::WriteFile(info, c.bytes);
    auto stub = StartStub({}, {"/p", info.string(), "/i", "KVWebCamera"});
    EXPECT_TRUE(LogHas(c.line)) << Log();
    Command("resolution");
    Command("close");
    EXPECT_EQ(stub->Wait(15000), 0) << Log();
  }
}

}  // namespace
