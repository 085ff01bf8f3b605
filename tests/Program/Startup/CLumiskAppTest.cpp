/*
 * Checks how the program starts: what it takes from its command line, how a second start gives way
 * to the first, and which screens, disks, running copies and damaged registries stop or change a
 * start. Work that needs a process of its own sits in DISABLED_ tests, which the other tests run
 * as child processes, either through the child helper or from a copy of this test binary with its
 * own name and environment. The children report through their exit codes and through files in the
 * sandbox folder, which the parent reads after they end. StartUp and CodeOf number the refusal
 * messages by their place in kRefusals, so the two must keep the same numbering.
 */
#include "Program/CLumiskApp.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Program/Common/PathAux.h"
#include "Program/CMainFrame.h"
#include "Program/Helper/CSingleInstanceGuard.h"
#include "Program/Resource.h"
#include "Program/UserEffectSet.h"
#include "outside/CtrlFactory/CGStatic.h"
#include "platform/base/wstr.h"
#include "platform/kernel/disk.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sync.h"
#include "platform/user/controls_dialog.h"
#include "platform/user/messages.h"
#include "platform/user/metrics.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "tests/support/volume_space.h"

namespace {

// The command line as the starter gives it: the quoted program path, then the switches.
std::u16string CommandLine(const char* szSwitches) {
  // The program's name is joined straight to the folder, which therefore has to end in a
  // separator.
  return u"\"" + GetProgramFolder().str() + u"TXVendaloWebcam\" " + tx::FromUtf8(szSwitches);
}

TEST(LumiskAppTest, TheCommandLineGivesTheInformationFileTheBackdropAndTheEffect) {
  // 305 characters, longer than MAX_PATH's 260. The row that uses it expects the path to be
  // dropped whole rather than cut, and the /m behind it still to count.
  const std::string longPath = "/tmp/" + std::string(300, 'x');
  struct Case {
    std::string switches;
    const char* szInfo;
    bool bBackdrop;
    const char* szEffect;
  };
  // Switches work in either case, and a path without quotes may hold blanks. /e takes the rest of
  // the line, less the opening quote and the last character, so it has to come last: in the final
  // row the /p behind it becomes part of the effect path and gives no information file.
  const Case cases[] = {
      // What the virtual camera passes: a quoted path holding blanks and slashes.
      {"/p \"/home/me/My Files/cam/KVInfo.wcs\" /i KVWebCamera", "/home/me/My Files/cam/KVInfo.wcs", false, ""},
      {"/p /home/me/My Files/cam/KVInfo.wcs /i KVWebCamera", "/home/me/My Files/cam/KVInfo.wcs", false, ""},
      {"/P /tmp/a.wcs", "/tmp/a.wcs", false, ""},
      {"/p \"/tmp/open ended", "/tmp/open ended", false, ""},
      {"/p \"\" /m", "", true, ""},
      {"/M", "", true, ""},
      {"/x /q -p", "", false, ""},
      {"/p", "", false, ""},
      {"/", "", false, ""},
      {"/p " + longPath + " /m", "", true, ""},
      {"/m /E \"/usr/share/fx/Happy Face.kve\"", "", true, "/usr/share/fx/Happy Face.kve"},
      {"/e \"/fx/a.kve\" /p /tmp/never.wcs", "", false, "/fx/a.kve\" /p /tmp/never.wc"},
  };
  for (const Case& c : cases) {
    // Both effect paths live outside the app object and outlast it. Without this reset a row
    // without /e would see the path of the row before.
    g_szEffectPath[0] = 0;
    SetStartupEffectPath(nullptr);
    CLumiskApp app;
    app.ParseCommandLine(CommandLine(c.switches.c_str()).c_str());
    EXPECT_EQ(tx::ToUtf8(app.GetInfoFilePath()), c.szInfo) << c.switches;
    // There is no switch for this state of its own: it holds exactly when a path was read, so /p
    // with nothing behind it does not set it.
    EXPECT_EQ(app.IsIMStart(), c.szInfo[0] != 0) << c.switches;
    EXPECT_EQ(app.IsBackdropRequested() != FALSE, c.bBackdrop) << c.switches;
    EXPECT_EQ(tx::ToUtf8(g_szEffectPath), c.szEffect) << c.switches;
    EXPECT_EQ(tx::ToUtf8(GetStartupEffectPath().str()), c.szEffect) << c.switches << ": the start-up effect";
  }
  CLumiskApp app;
  app.ParseCommandLine(nullptr);
  EXPECT_FALSE(app.IsIMStart());
}

// A second instance: the mark is taken, so it only brings the first window forward.
TEST(LumiskAppTest, DISABLED_SecondInstance) {
  // Create gives null while another process holds the mark, which is what this child expects. Exit
  // code 3 tells the parent that the mark was free after all.
  CSingleInstanceGuard* pGuard = CSingleInstanceGuard::Create(u"CMurrowApp_SingleInstance");
  if (pGuard) {
    delete pGuard;
    std::exit(3);
  }
  CLumiskApp::PopupPreviousInstance();
  std::exit(0);
}

// The first instance, for a child that starts after the parent has let go of the mark.
TEST(LumiskAppTest, DISABLED_FirstInstance) {
  // Exit code 0 means the mark could be taken, 4 that it was still held. Deleting a null guard
  // does nothing, so both ways share the line.
  CSingleInstanceGuard* pGuard = CSingleInstanceGuard::Create(u"CMurrowApp_SingleInstance");
  delete pGuard;
  std::exit(pGuard ? 0 : 4);
}

TEST(LumiskAppTest, ASecondStartRestoresTheFirstWindowAndLeaves) {
  CSingleInstanceGuard* pGuard = CSingleInstanceGuard::Create(u"CMurrowApp_SingleInstance");
  ASSERT_NE(pGuard, nullptr);
  // A bare window with the class and title of the program's frame plays the first instance;
  // DefWindowProcW is enough to carry out a restore.
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TXVendaloWebcam";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND hFrame = CreateWindowExW(0, u"TXVendaloWebcam", u"TX Vendalo Webcam", WS_POPUP, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(hFrame, nullptr);
  // The window starts minimised, so that the restore asked for by the child can be seen.
  ShowWindow(hFrame, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(hFrame));

  const pid_t child = txtest::StartChild("LumiskAppTest", "SecondInstance");
  // The child's requests are carried out by this thread's message loop.
  int nExit = -1;
  // Pumps messages and polls the child in turn, as blocking on the child alone would leave its
  // requests to this thread's window unanswered. nExit stays -1 while the child runs; 3000 rounds
  // of at most 10 ms bound the wait to about 30 seconds.
  for (int i = 0; i < 3000 && nExit == -1; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    nExit = txtest::WaitChild(child, 0);
  }
  ASSERT_EQ(nExit, 0) << "the second instance found the mark";
  // The child may have left before its request was dispatched here, so the loop goes on for up to
  // 300 rounds of 10 ms, or 3 seconds.
  for (int i = 0; i < 300 && IsIconic(hFrame); ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  EXPECT_FALSE(IsIconic(hFrame)) << "restored";
  DestroyWindow(hFrame);

  // The mark has to be let go before the next child starts, since that child tries to take it.
  delete pGuard;
  EXPECT_EQ(txtest::WaitChild(txtest::StartChild("LumiskAppTest", "FirstInstance"), 60000), 0)
      << "the mark goes with the instance";
}

// The messages of the start-up refusals, and the code a child start ends with for each.
const UINT kRefusals[] = {156, 744, 790, 1259, 1552};

// A start of the program: InitInstance with the message boxes answered; the exit code names the
// message shown (0: none).
TEST(LumiskAppTest, DISABLED_StartUp) {
  // Sets the free space the program will see; without the variable it is left as it is. It has to
  // happen before InitInstance, which makes the check.
  if (const char* szFree = std::getenv("TX_TEST_FREE_BYTES")) {
    const ULONGLONG ullFree = std::strtoull(szFree, nullptr, 10);
    txtest::SetUserFreeSpace(ullFree);
  }
  std::u16string shown;
  tx::SetDialogScript([&shown](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
    // Only message boxes are answered, with OK, so that the start doesn't wait for a user; nullopt
    // gives no answer for other kinds of dialog.
    if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
    shown = request.text;
    return tx::DialogAnswer{IDOK, {}};
  });
  int nCode = 0;
  {
    CLumiskApp app;
    app.InitInstance();
    // The request carries the text and not the message number, so each refusal's text is loaded
    // and compared. A match gives 10 plus its index: 156 ends as 10 and 1552 as 14.
    for (size_t i = 0; i < std::size(kRefusals); ++i) {
      CString strText;
      if (strText.LoadString(kRefusals[i]) && strText.str() == shown) nCode = 10 + static_cast<int>(i);
    }
    // 99 marks a message that is not in kRefusals, so that it is not taken for a start without
    // one.
    if (!shown.empty() && nCode == 0) nCode = 99;
    app.ExitInstance();
  }
  // std::exit does not destroy local objects, so the app lives in the inner block and is gone by
  // now.
  std::exit(nCode);
}

// A start whose message boxes are answered and written, one a line, to shown.txt; the exit code
// tells whether the start went on to its window (0) or ended (1).
TEST(LumiskAppTest, DISABLED_StartUpWritingItsMessages) {
  std::string shown;
  tx::SetDialogScript([&shown](const tx::DialogRequest& request) -> std::optional<tx::DialogAnswer> {
    if (request.kind != tx::DialogKind::kMessageBox) return std::nullopt;
    // The line break behind each message lets the parent count the messages by counting breaks.
    shown += tx::ToUtf8(request.text) + "\n";
    return tx::DialogAnswer{IDOK, {}};
  });
  int nCode = 0;
  {
    CLumiskApp app;
    nCode = app.InitInstance() ? 0 : 1;
    app.ExitInstance();
  }
  // Written after the block, so that messages shown by ExitInstance or by the app's destruction
  // are in the file too.
  txtest::WriteFile(txtest::SandboxDir() / "shown.txt", shown);
  std::exit(nCode);
}

// Writes the information file the program's own command line names.
TEST(LumiskAppTest, DISABLED_ParseOwnCommandLine) {
  CLumiskApp app;
  // The whole line goes through the parser, the test runner's own switches included, so these must
  // not disturb the reading of /p.
  app.ParseCommandLine(GetCommandLineW());
  txtest::WriteFile(txtest::SandboxDir() / "parsed.txt", tx::ToUtf8(app.GetInfoFilePath()));
  std::exit(app.IsIMStart() ? 0 : 5);
}

// A start with the program's own command line, checked in the running program: with /M the
// frame lies on a dimmed, screen-wide backdrop and has no minimise button.
TEST(LumiskAppTest, DISABLED_BackdropStart) {
  // One body serves both kinds of start. The search is for the capital /M that the parent appends,
  // and each check below compares with bBackdrop, so a plain start also proves that the backdrop's
  // traits are absent.
  const bool bBackdrop = std::u16string_view(GetCommandLineW()).find(u" /M") != std::u16string_view::npos;
  CLumiskApp app;
  ASSERT_TRUE(app.InitInstance());
  CMainFrame* pFrame = app.GetMainFrame();
  ASSERT_NE(pFrame, nullptr);
  HWND hFrame = pFrame->GetSafeHwnd();
  CWnd* pMinimise = pFrame->GetDlgItem(IDC_BUTTON_MINIMUM);
  ASSERT_NE(pMinimise, nullptr);
  EXPECT_EQ((GetWindowLongW(hFrame, GWL_STYLE) & WS_MINIMIZEBOX) == 0, bBackdrop);
  EXPECT_EQ((GetWindowLongW(hFrame, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, bBackdrop);
  EXPECT_EQ(pMinimise->IsWindowVisible() == FALSE, bBackdrop);
  CGStatic* pBackdrop = app.GetBackdropWindow();
  ASSERT_EQ(pBackdrop != nullptr, bBackdrop);
  HWND hBackdrop = nullptr;
  if (pBackdrop) {
    // The handle is kept apart from the window object, so that it can still be tested after
    // ExitInstance.
    hBackdrop = pBackdrop->GetSafeHwnd();
    CRect rect;
    GetWindowRect(hBackdrop, &rect);
    EXPECT_EQ(rect, CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_EQ(GetParent(hBackdrop), nullptr);
    // Disabled, so the backdrop takes no mouse or keyboard input.
    EXPECT_NE(GetWindowLongW(hBackdrop, GWL_STYLE) & WS_DISABLED, 0);
    const LONG lExStyle = GetWindowLongW(hBackdrop, GWL_EXSTYLE);
    EXPECT_EQ(lExStyle & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    BYTE alpha = 0;
    DWORD dwFlags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(hBackdrop, nullptr, &alpha, &dwFlags));
    // 191 of 255 is about three quarters opaque, so the screen behind shows through dimmed.
    EXPECT_EQ(alpha, 191);
    EXPECT_EQ(dwFlags, static_cast<DWORD>(LWA_ALPHA));
    EXPECT_TRUE(IsWindowVisible(hBackdrop)) << "shown with the frame";
    // Shown again whenever the frame is: the frame stays above it.
    ShowWindow(hBackdrop, SW_HIDE);
    pFrame->ShowWindowEx(SW_RESTORE);
    EXPECT_TRUE(IsWindowVisible(hBackdrop));
    bool bFrameAbove = false;
    // GW_HWNDPREV steps to the next higher window in the Z order, so meeting the frame on this
    // walk means that it lies above the backdrop.
    for (HWND h = GetWindow(hBackdrop, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV)) bFrameAbove |= h == hFrame;
    EXPECT_TRUE(bFrameAbove) << "the frame lies above its backdrop";
    // Other show commands leave it as it is.
    ShowWindow(hBackdrop, SW_HIDE);
    pFrame->ShowWindowEx(SW_SHOWNA);
    EXPECT_FALSE(IsWindowVisible(hBackdrop));
  }
  app.ExitInstance();
  if (hBackdrop) {
    EXPECT_FALSE(IsWindow(hBackdrop)) << "the exit destroys the backdrop";
  }
}

TEST(LumiskAppTest, DISABLED_Hold) {
  // Keeps a process of the copied program alive until its parent kills it.
  txtest::HoldUntilKilled();
}

// Starts a copy of this test program under a name of its own, so that copies running for other
// tests are not counted as this program's.
class LumiskAppStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the names apart when several runs of these tests go on at once.
    m_copy = txtest::SandboxDir() / ("TXVendaloWebcam-" + std::to_string(getpid()));
    // Each test of the fixture copies again under the same name within one process, so the file
    // may already be there.
    std::filesystem::copy_file(txtest::SelfPath(), m_copy, std::filesystem::copy_options::overwrite_existing);
  }

  // The variables stand before exec and so apply to this one command. exec puts the copy in the
  // shell's place, so that a process id held for the shell is then the copy's own.
  std::string Command(const std::string& env, const char* szTest) const {
    return "TX_PROGRAM_DIR='" + txtest::ProgramBuildDir().string() + "' " + env + " exec '" + m_copy.string() +
           "' --tx_child --gtest_also_run_disabled_tests --gtest_filter=LumiskAppTest." + szTest + " >/dev/null 2>&1";
  }

  int Start(const std::string& env) const {
    const int status = std::system(Command(env, "DISABLED_StartUp").c_str());
    // A child ended by a signal has no exit code; -1 cannot be mistaken for one, as those run from
    // 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path m_copy;
};

// The counterpart of the numbering in StartUp: 744 stands second in kRefusals and gives 11. A
// message not listed gives -1.
int CodeOf(UINT nMessage) {
  for (size_t i = 0; i < std::size(kRefusals); ++i) {
    if (kRefusals[i] == nMessage) return 10 + static_cast<int>(i);
  }
  return -1;
}

TEST_F(LumiskAppStartTest, EachScreenOrDiskItCannotRunOnIsRefusedWithItsMessage) {
  struct Case {
    const char* szEnv;
    int nCode;
  };
  // The rows sit on the limits. 1023 and 767 are one short of 1024 x 768; a screen higher than it
  // is wide gets 1552 even when it is too narrow as well, as at 700 x 1024. 104857600 bytes are
  // 100 MiB, which is enough, and one byte less is refused.
  const Case cases[] = {
      {"TX_SCREEN_SIZE=1024x768", 0},
      {"TX_SCREEN_SIZE=768x1024", CodeOf(1552)},
      {"TX_SCREEN_SIZE=700x1024", CodeOf(1552)},
      {"TX_SCREEN_SIZE=1023x768", CodeOf(790)},
      {"TX_SCREEN_SIZE=1280x767", CodeOf(790)},
      {"TX_SCREEN_SIZE=1280x1024 TX_TEST_FREE_BYTES=104857599", CodeOf(1259)},
      {"TX_SCREEN_SIZE=1280x1024 TX_TEST_FREE_BYTES=104857600", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Start(c.szEnv), c.nCode) << c.szEnv;
}

TEST_F(LumiskAppStartTest, OnlyAStartWithTheBackdropSwitchLiesOnTheDimmedScreen) {
  // The switch brings its own leading blank, since it is joined straight to the command.
  for (const char* szSwitches : {"", " /M"}) {
    const std::string log = (txtest::SandboxDir() / "backdrop.log").string();
    const std::string command = Command("TX_SCREEN_SIZE=1280x1024", "DISABLED_BackdropStart");
    // Cuts off the redirection that Command ends with, so that the switch comes before it and the
    // output goes to a log. The log is printed if a check inside the child fails.
    const std::string line = command.substr(0, command.find(" >/dev/null")) + szSwitches + " >'" + log + "' 2>&1";
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "switches '" << szSwitches << "':\n"
                                                                << txtest::ReadFile(log);
  }
}

// A registry of the start's own, whose files a test damages.
class LumiskAppRegistryStartTest : public LumiskAppStartTest {
 protected:
  void SetUp() override {
    LumiskAppStartTest::SetUp();
    m_registry = txtest::MakeDir("start registry");
  }
  // The start's exit code; its messages in m_shown.
  int StartShowing() {
    // Without this a start that died before writing would be judged by the messages of the one
    // before.
    std::filesystem::remove(txtest::SandboxDir() / "shown.txt");
    // The folder's name holds a blank, hence the quotes around it for the shell.
    const std::string env = "TX_SCREEN_SIZE=1280x1024 TX_REGISTRY_DIR='" + m_registry.string() + "'";
    const int status = std::system(Command(env, "DISABLED_StartUpWritingItsMessages").c_str());
    m_shown = txtest::ReadFile(txtest::SandboxDir() / "shown.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The seed is fixed, so every call gives the same 8192 bytes and a file can be compared with a
  // fresh call. Unsigned arithmetic wraps at 32 bits: 99 becomes 1873839200, whose top byte, 111,
  // is the first one.
  static std::string Noise() {
    std::string bytes(8192, '\0');
    uint32_t x = 99;
    for (char& c : bytes) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    return bytes;
  }
  std::filesystem::path m_registry;
  std::string m_shown;
};

// Damaged settings are kept for the user under a dated name and begun anew, and the user is told
// where they were kept, once; what the start then saves is there for the next.
TEST_F(LumiskAppRegistryStartTest, DamagedSettingsAreKeptAsideBegunAnewAndToldOnce) {
  txtest::WriteFile(m_registry / "HKCU.db", Noise());
  ASSERT_EQ(StartShowing(), 0) << m_shown;
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(m_registry)) {
    // rfind with position 0 tests only the start of the name, so the part behind the prefix may be
    // anything.
    if (entry.path().filename().string().rfind("HKCU-damaged-", 0) == 0) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  // The damaged file must be kept byte for byte, not repaired or cut.
  EXPECT_EQ(txtest::ReadFile(kept[0]), Noise());
  EXPECT_NE(m_shown.find("The settings could not be read"), std::string::npos) << m_shown;
  EXPECT_NE(m_shown.find(kept[0].string()), std::string::npos) << m_shown;
  EXPECT_EQ(std::count(m_shown.begin(), m_shown.end(), '\n'), 1) << m_shown;
  // A second start on the same registry folder: it must read what the first one saved and have
  // nothing to tell.
  ASSERT_EQ(StartShowing(), 0) << m_shown;
  EXPECT_EQ(m_shown, "") << "told once";
}

// Damaged class registrations: the start says the installation is damaged and how to mend it, and
// ends, rather than saying there is no camera.
TEST_F(LumiskAppRegistryStartTest, DamagedClassRegistrationsEndTheStartWithHowToMendThem) {
  txtest::WriteFile(m_registry / "HKCR.db", Noise());
  EXPECT_EQ(StartShowing(), 1) << m_shown;
  EXPECT_NE(m_shown.find("The installation is damaged"), std::string::npos) << m_shown;
  EXPECT_NE(m_shown.find("make run"), std::string::npos) << m_shown;
  EXPECT_NE(m_shown.find((m_registry / "HKCR.db").string()), std::string::npos) << m_shown;
  EXPECT_EQ(std::count(m_shown.begin(), m_shown.end(), '\n'), 1) << m_shown;
  // Unlike the damaged settings, this file is neither moved aside nor begun anew by the start.
  EXPECT_EQ(txtest::ReadFile(m_registry / "HKCR.db"), Noise()) << "left for the registration to mend";
}

TEST_F(LumiskAppStartTest, AStartKeepsTheReserveFile) {
  const std::filesystem::path source = txtest::ProgramBuildDir() / "rerEzuvi.dll";
  ASSERT_TRUE(std::filesystem::exists(source));
  ASSERT_EQ(Start("TX_SCREEN_SIZE=1280x1024"), 0);
  // The path is worked out in this process but the file is written by the child, so both must
  // arrive at the same folder.
  const std::filesystem::path reserve = tx::ToUtf8(GetDiskMemoryFilePath().str());
  ASSERT_TRUE(std::filesystem::exists(reserve));
  EXPECT_EQ(std::filesystem::file_size(reserve), std::filesystem::file_size(source));
  const std::filesystem::path documents = tx::ToUtf8(GetMyDocumentsFolder().str());
  // Walks the whole documents folder, so a reserve file in a folder below it would be found too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(documents))
    EXPECT_NE(entry.path().filename(), "DiskMemory.tmp") << "among the user's files: " << entry.path();
}

TEST_F(LumiskAppStartTest, AStartFromTheCameraReadsAPathWithBlanksWhole) {
  // Both the folder and the file name hold blanks, so a path cut at either one would differ from
  // the text compared at the end.
  const std::string info = (txtest::MakeDir("Camera Link/with blank") / "KV Info.wcs").string();
  std::u16string line = u"\"" + tx::FromUtf8(m_copy.string()) +
                        u"\" --tx_child --gtest_also_run_disabled_tests "
                        u"--gtest_filter=LumiskAppTest.DISABLED_ParseOwnCommandLine /p \"" +
                        tx::FromUtf8(info) + u"\" /i KVWebCamera";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
  // constant.
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD dwExit = 1;
  GetExitCodeProcess(process.hProcess, &dwExit);
  CloseHandle(process.hProcess);
  // The child ends with 5 if it read no path at all.
  EXPECT_EQ(dwExit, 0u);
  EXPECT_EQ(txtest::ReadFile(txtest::SandboxDir() / "parsed.txt"), info);
}

// A holder process runs the same copy that Start uses, so the second start must end with the code
// of message 744, which is 11.
TEST_F(LumiskAppStartTest, ACopyRunningElsewhereIsRefused) {
  const std::string hold = Command("", "DISABLED_Hold");
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    execl("/bin/sh", "sh", "-c", hold.c_str(), nullptr);
    // Reached only if execl fails. _exit leaves at once, without running the exit handlers and
    // flushing the buffers copied from the parent.
    _exit(127);
  }
  // The holder counts once it runs as this program.
  const std::string exe = "/proc/" + std::to_string(holder) + "/exe";
  std::error_code ec;
  bool bRunning = false;
  // Until both execs are done the link names another program, so the loop waits for it to name the
  // copy. With ec a failed read gives an empty path, which does not match, rather than an
  // exception. The loop gives up after 30000 tries.
  for (int i = 0; i < 30000 && !bRunning; ++i) {
    bRunning = std::filesystem::read_symlink(exe, ec) == m_copy;
    if (!bRunning) sched_yield();
  }
  ASSERT_TRUE(bRunning);
  EXPECT_EQ(Start("TX_SCREEN_SIZE=1280x1024"), CodeOf(744));
  // The holder never ends by itself. The kill reaches the copy directly, because it took over the
  // shell's process id, and waitpid then clears away the ended child.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

}  // namespace
