// Windows of another process: found by class through the window directory, WM_COPYDATA copied
// across and answered from whatever loop the receiver runs, time-outs, dead receivers and the
// close command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tests/platform/user/child.h"

namespace {

using Real = std::chrono::steady_clock;

constexpr ULONG_PTR kHash = 1;
constexpr ULONG_PTR kHang = 2;
constexpr ULONG_PTR kDepth = 3;
constexpr ULONG_PTR kRegistered = 4;
constexpr ULONG_PTR kCallBack = 5;
constexpr ULONG_PTR kReplyFirst = 6;
constexpr UINT kEnterModal = WM_USER + 1;
// The receiver refuses the first from other processes, as a message whose parameters point into
// the receiver would be; the second passes.
constexpr UINT kRefused = WM_USER + 7;
constexpr UINT kAllowed = WM_USER + 8;

LRESULT Hash(const void* data, size_t size) {
  uint32_t h = 2166136261u;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
  return static_cast<LRESULT>(h & 0x7FFFFFFF);
}

int g_depth = 0;
bool g_closed = false;

LRESULT ReceiverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (cds->dwData == kHash) return Hash(cds->lpData, cds->cbData) ^ static_cast<LRESULT>(cds->cbData);
      if (cds->dwData == kHang) Sleep(60000);
      if (cds->dwData == kReplyFirst) {
        // Answers, then stays in its handler as a message box would.
        ReplyMessage(Hash(cds->lpData, cds->cbData));
        Sleep(60000);
        return 2;
      }
      if (cds->dwData == kDepth) return InSendMessage() ? g_depth : -1;
      if (cds->dwData == kRegistered) return RegisterWindowMessageW(u"TxCrossMessage");
      if (cds->dwData == kCallBack) {
        // Asks the sender's window while the sender waits for this answer.
        COPYDATASTRUCT question{kHash, cds->cbData, cds->lpData};
        return SendMessageW(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd),
                            reinterpret_cast<LPARAM>(&question)) +
               1;
      }
      return 0;
    }
    case kEnterModal: {
      // A modal loop of its own, as a dialog or a message box runs.
      g_depth = 1;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      g_depth = 0;
      PostQuitMessage(0);
      return 0;
    }
    case kRefused:
      return 77;
    case kAllowed:
      return 88;
    case WM_CLOSE:
      g_closed = true;
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The receiver: a hidden top-level window of class "TxReceiver", inside a modal loop, until it is
// closed.
TEST(UserChild, DISABLED_Receiver) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ReceiverProc;
  wc.lpszClassName = u"TxReceiver";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND w = CreateWindowExW(0, u"TxReceiver", u"Receiver", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ChangeWindowMessageFilterEx(w, kRefused, MSGFLT_DISALLOW, nullptr));
  PostMessageW(w, kEnterModal, 0, 0);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_TRUE(g_closed);
  EXPECT_FALSE(IsWindow(w));
}

// Finds the parent's window that stays and not the one it ended.
TEST(UserChild, DISABLED_ListReader) {
  EXPECT_NE(FindWindowW(u"TxListedStays", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(u"TxListedGone", nullptr), nullptr);
}

// A process that shows a window for a moment and ends as programs do, through exit.
TEST(UserChild, DISABLED_Publisher) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TxPublisher";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"TxPublisher", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(FindWindowW(u"TxPublisher", nullptr), nullptr);
  DestroyWindow(w);
}

class CrossProcessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (child_ > 0) {
      usertest::KillChild(child_);
      usertest::WaitChild(child_);
    }
  }
  // Starts the receiver and finds its window by class.
  HWND StartReceiver() {
    child_ = usertest::StartChild("Receiver");
    if (child_ <= 0) return nullptr;
    for (int i = 0; i < 6000; ++i) {
      if (HWND w = FindWindowW(u"TxReceiver", nullptr)) return w;
      Sleep(5);
    }
    return nullptr;
  }
  int EndChild() {
    int code = usertest::WaitChild(child_, 20000);
    if (code >= 0) child_ = -1;
    return code;
  }
  pid_t child_ = -1;
};

TEST_F(CrossProcessTest, CopyDataArrivesWholeAndItsAnswerComesBack) {
  HWND w = StartReceiver();
  ASSERT_NE(w, nullptr);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(w, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(child_));
  EXPECT_TRUE(IsWindow(w));
  WCHAR title[32];
  EXPECT_EQ(GetWindowTextW(w, title, 32), 8);
  EXPECT_EQ(std::u16string(title), u"Receiver");
  EXPECT_EQ(FindWindowW(u"TxReceiver", u"Other"), nullptr);

  // The hand-over record: two 260-character fields, and a large block that a socket cannot hold
  // in a single write.
  for (size_t size : {size_t{1040}, size_t{3} << 20, size_t{0}}) {
    std::vector<unsigned char> record(size);
    for (size_t i = 0; i < size; ++i) record[i] = static_cast<unsigned char>(i * 7 + 3);
    COPYDATASTRUCT cds{kHash, static_cast<DWORD>(size), size ? record.data() : nullptr};
    LRESULT answer = SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    EXPECT_EQ(answer, Hash(record.data(), size) ^ static_cast<LRESULT>(size)) << size << " bytes";
  }
  COPYDATASTRUCT depth{kDepth, 0, nullptr};
  EXPECT_EQ(SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&depth)), 1)
      << "handled inside the receiver's modal loop, as a sent message";
  COPYDATASTRUCT registered{kRegistered, 0, nullptr};
  EXPECT_EQ(SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&registered)),
            static_cast<LRESULT>(RegisterWindowMessageW(u"txcrossmessage")))
      << "registered messages have the same number in every process";

  // A system message whose parameters are pointers would make the receiver read our addresses.
  EXPECT_EQ(SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Renamed")), 0);
  EXPECT_EQ(GetWindowTextW(w, title, 32), 8) << "the title is unchanged";

  EXPECT_TRUE(PostMessageW(w, WM_CLOSE, 0, 0));
  EXPECT_EQ(EndChild(), 0) << "the posted close command ended the receiver";
  EXPECT_EQ(FindWindowW(u"TxReceiver", nullptr), nullptr);
}

TEST_F(CrossProcessTest, AMessageTheReceiverRefusesFromOtherProcessesNeverReachesIt) {
  HWND w = StartReceiver();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SendMessageW(w, kRefused, 1, 2), 0) << "refused";
  EXPECT_FALSE(PostMessageW(w, kRefused, 1, 2));
  EXPECT_EQ(SendMessageW(w, kAllowed, 1, 2), 88);

  // Within a process the filter does not apply; a window that is not there cannot filter.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ReceiverProc;
  wc.lpszClassName = u"TxFiltering";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND mine =
      CreateWindowExW(0, u"TxFiltering", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(ChangeWindowMessageFilterEx(mine, kRefused, MSGFLT_DISALLOW, nullptr));
  EXPECT_EQ(SendMessageW(mine, kRefused, 0, 0), 77);
  DestroyWindow(mine);
  EXPECT_FALSE(ChangeWindowMessageFilterEx(mine, kRefused, MSGFLT_DISALLOW, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  EXPECT_TRUE(PostMessageW(w, WM_CLOSE, 0, 0));
  EXPECT_EQ(EndChild(), 0);
}

// The receiver answers by asking the sender's own window first: the sender handles that message
// while it waits, so neither process waits for ever.
TEST_F(CrossProcessTest, SenderAnswersTheReceiversQuestionWhileItWaits) {
  HWND w = StartReceiver();
  ASSERT_NE(w, nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ReceiverProc;
  wc.lpszClassName = u"TxAsker";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND mine = CreateWindowExW(0, u"TxAsker", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mine, nullptr);
  const char text[] = "request carrying the requester's window";
  COPYDATASTRUCT cds{kCallBack, sizeof text, const_cast<char*>(text)};
  EXPECT_EQ(SendMessageW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(mine), reinterpret_cast<LPARAM>(&cds)),
            (Hash(text, sizeof text) ^ static_cast<LRESULT>(sizeof text)) + 1);
  EXPECT_TRUE(PostMessageW(w, WM_CLOSE, 0, 0));
  EXPECT_EQ(EndChild(), 0);
}

TEST_F(CrossProcessTest, SystemCloseCommandSentToAnotherProcess) {
  HWND w = StartReceiver();
  ASSERT_NE(w, nullptr);
  DWORD_PTR result = 1;
  EXPECT_NE(SendMessageTimeoutW(w, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, 20000, &result), 0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(EndChild(), 0);
  EXPECT_FALSE(IsWindow(w));
}

// A second instance brings the first forward: restore it when minimised, then make its last
// active pop-up the foreground window.
TEST_F(CrossProcessTest, WindowOfAnotherProcessIsRestoredAndBroughtForward) {
  HWND w = StartReceiver();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, SW_MINIMIZE)) << "it was hidden";
  EXPECT_TRUE(IsIconic(w));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(ShowWindow(w, SW_RESTORE));
  EXPECT_FALSE(IsIconic(w));
  EXPECT_EQ(GetLastActivePopup(w), w);
  EXPECT_TRUE(SetForegroundWindow(w));
  EXPECT_TRUE(PostMessageW(w, WM_CLOSE, 0, 0));
  EXPECT_EQ(EndChild(), 0);
}

// The list other processes read is rewritten in place: the shorter one after a window's end
// keeps nothing of the one before it.
TEST_F(CrossProcessTest, AWindowThatEndedIsNotFoundFromAnotherProcess) {
  for (LPCWSTR szClass : {u"TxListedStays", u"TxListedGone"}) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = szClass;
    RegisterClassW(&wc);
  }
  HWND stays =
      CreateWindowExW(0, u"TxListedStays", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const std::u16string title(300, u'g');
  HWND gone = CreateWindowExW(0, u"TxListedGone", title.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(stays, nullptr);
  ASSERT_NE(gone, nullptr);
  DestroyWindow(gone);
  child_ = usertest::StartChild("ListReader");
  EXPECT_EQ(EndChild(), 0);
  DestroyWindow(stays);
}

TEST_F(CrossProcessTest, KilledReceiverIsNoLongerFound) {
  HWND w = StartReceiver();
  ASSERT_NE(w, nullptr);
  usertest::KillChild(child_);
  EXPECT_EQ(EndChild(), 128 + 9);
  EXPECT_EQ(FindWindowW(u"TxReceiver", nullptr), nullptr);
  EXPECT_FALSE(IsWindow(w));
  COPYDATASTRUCT cds{kHash, 0, nullptr};
  EXPECT_EQ(SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageW(w, WM_CLOSE, 0, 0));
}

TEST_F(CrossProcessTest, AReceiverThatAnswersEarlyLetsTheSenderGoOnWhileItsHandlerRuns) {
  EXPECT_FALSE(ReplyMessage(1)) << "no message is handled";
  HWND w = StartReceiver();
  ASSERT_NE(w, nullptr);
  COPYDATASTRUCT cds{kReplyFirst, 5, const_cast<char*>("early")};
  DWORD_PTR result = 0;
  EXPECT_NE(
      SendMessageTimeoutW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 30000, &result), 0);
  EXPECT_EQ(result, static_cast<DWORD_PTR>(Hash("early", 5)));
}

TEST_F(CrossProcessTest, ReceiverThatNeverAnswersTimesOut) {
  HWND w = StartReceiver();
  ASSERT_NE(w, nullptr);
  COPYDATASTRUCT cds{kHang, 4, const_cast<char*>("hang")};
  DWORD_PTR result = 5;
  auto start = Real::now();
  EXPECT_EQ(SendMessageTimeoutW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 300, &result),
            0);
  auto waited = Real::now() - start;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  EXPECT_GE(waited, std::chrono::milliseconds(290));
  EXPECT_LT(waited, std::chrono::seconds(10));
  // The receiver is busy in its handler: a second message waits too and times out as well.
  COPYDATASTRUCT again{kHash, 0, nullptr};
  EXPECT_EQ(
      SendMessageTimeoutW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&again), SMTO_NORMAL, 100, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
}

// The window directory after processes ended: a start removes the entries of processes that no
// longer run, whether their end was cut short before or after the lock went, and leaves those of a
// live process alone, lock held or not; a process that ends removes its own.
TEST(WindowDirectory, AStartSweepsTheEntriesOfEndedProcessesAndAnEndRemovesItsOwn) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(std::getenv("XDG_RUNTIME_DIR")) / ("tx-user-" + std::to_string(getuid()));
  fs::create_directories(dir);
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string gone = std::to_string(dead) + "-00000000000000aa";
  const std::string self = std::to_string(getpid()) + "-00000000000000dd";
  const std::vector<std::string> swept = {gone + ".lock", gone + ".win", gone + ".sock",
                                          std::to_string(dead) + "-00000000000000bb.sock",
                                          std::to_string(dead) + "-00000000000000cc.tmp"};
  const std::vector<std::string> kept = {self + ".lock", self + ".win", self + ".sock",
                                         std::to_string(getpid()) + "-00000000000000ee.win", "handles"};
  for (const auto& names : {swept, kept}) {
    for (const std::string& name : names) {
      std::FILE* f = std::fopen((dir / name).c_str(), "ab");
      ASSERT_NE(f, nullptr) << name;
      std::fclose(f);
    }
  }
  const int held = open((dir / (self + ".lock")).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  const pid_t child = usertest::StartChild("Publisher");
  ASSERT_GT(child, 0);
  EXPECT_EQ(usertest::WaitChild(child), 0);
  for (const std::string& name : swept) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_NE(entry.path().filename().string().rfind(std::to_string(child) + "-", 0), 0u)
        << "the ended child left " << entry.path();
  }
  close(held);
  for (const std::string& name : kept) {
    if (name != "handles") fs::remove(dir / name);
  }
}

}  // namespace
