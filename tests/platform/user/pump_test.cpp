// The message pump as a program that works in posted steps sees it: what comes out of a queue, one
// message at a time, for each state of the queue; paint held by LockWindowUpdate; a message sent
// from another thread or process between two steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tests/platform/user/child.h"

namespace {

using Real = std::chrono::steady_clock;

constexpr UINT kPosted = WM_USER + 1;
constexpr UINT kStep = WM_USER + 2;  // wParam: step number; each step posts the next up to g_lastStep
constexpr UINT kSent = WM_USER + 3;
constexpr UINT kChangeMode = 0xC3A;  // a queued request that a copy-data handler may withdraw
constexpr UINT_PTR kTimerId = 7;

std::vector<std::string> g_log;
std::map<HWND, std::string> g_names;
WPARAM g_lastStep = 3;
// Runs inside a step's handler, before it posts the next step.
void (*g_duringStep)(HWND hwnd, WPARAM step) = nullptr;

std::string Rect(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

LRESULT PumpProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kPosted:
      g_log.push_back("posted");
      return 0;
    case kSent:
      g_log.push_back("sent");
      return 77;
    case kStep:
      g_log.push_back("step" + std::to_string(wParam));
      if (g_duringStep) g_duringStep(hwnd, wParam);
      if (wParam < g_lastStep) PostMessageW(hwnd, kStep, wParam + 1, 0);
      return 0;
    case kChangeMode:
      g_log.push_back("change-mode " + std::to_string(lParam));
      return 0;
    case WM_KEYDOWN:
      g_log.push_back("input");
      return 0;
    case WM_TIMER:
      // Killed at once, so that a loaded machine cannot make it fall due a second time.
      KillTimer(hwnd, wParam);
      g_log.push_back("timer");
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      g_log.push_back("paint " + g_names[hwnd] + " " + Rect(ps.rcPaint));
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Waits (in real time, generously) until the calling thread's queue holds a sent message.
bool SentArrives() {
  auto deadline = Real::now() + std::chrono::seconds(30);
  while (Real::now() < deadline) {
    for (const tx::QueuedMessage& m : tx::InspectQueue()) {
      if (m.kind == tx::QueuedKind::kSent) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The program's own loop for "dispatch what waits": one message at a time.
void Pump() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
}

ATOM RegisterPumpClass(LPCWSTR name, WNDPROC proc = PumpProc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  return RegisterClassExW(&wc);
}

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(RegisterPumpClass(u"TxPump"), 0);
    frame_ = CreateWindowExW(0, u"TxPump", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 60,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame_, nullptr);
    g_names[frame_] = "frame";
    Pump();  // the first paint of a window just shown
    g_log.clear();
  }
  void TearDown() override {
    for (std::thread& t : senders_) t.join();
  }
  HWND Child(const char* name, RECT at) {
    HWND w = CreateWindowExW(0, u"TxPump", u"", WS_CHILD | WS_VISIBLE, at.left, at.top, at.right - at.left,
                             at.bottom - at.top, frame_, nullptr, nullptr, nullptr);
    g_names[w] = name;
    return w;
  }
  // A timer that is already due when the queue is next looked at.
  void DueTimer() {
    ASSERT_NE(SetTimer(frame_, kTimerId, USER_TIMER_MINIMUM, nullptr), 0u);
    Sleep(3 * USER_TIMER_MINIMUM);
  }
  void SendFromAnotherThread() {
    HWND w = frame_;
    senders_.emplace_back([w] { EXPECT_EQ(SendMessageW(w, kSent, 0, 0), 77); });
    ASSERT_TRUE(SentArrives());
  }
  HWND frame_ = nullptr;
  std::vector<std::thread> senders_;
};

enum class Put { kSent, kPosted, kInput, kPaint, kValidate, kTimer, kSteps };

TEST_F(PumpTest, EachQueueStateComesOutInWindowsOrder) {
  struct Case {
    const char* what;
    std::vector<Put> puts;  // in the order they are queued
    std::vector<std::string> want;
  };
  const std::string paint = "paint frame 0,0,100,60";
  const Case cases[] = {
      {"posted before input queued earlier", {Put::kInput, Put::kPosted}, {"posted", "input"}},
      {"paint only when nothing posted waits", {Put::kPaint, Put::kPosted}, {"posted", paint}},
      {"timer after paint", {Put::kTimer, Put::kPaint}, {paint, "timer"}},
      {"no paint without an invalid region", {Put::kPaint, Put::kValidate, Put::kPosted}, {"posted"}},
      {"posted steps run to their end before paint and timer",
       {Put::kTimer, Put::kPaint, Put::kSteps},
       {"step1", "step2", "step3", paint, "timer"}},
      {"sent before anything queued",
       {Put::kTimer, Put::kPaint, Put::kInput, Put::kPosted, Put::kSent},
       {"sent", "posted", "input", paint, "timer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (Put p : c.puts) {
      switch (p) {
        case Put::kSent:
          SendFromAnotherThread();
          break;
        case Put::kPosted:
          ASSERT_TRUE(PostMessageW(frame_, kPosted, 0, 0));
          break;
        case Put::kInput:
          ASSERT_TRUE(tx::PostInputMessage(frame_, WM_KEYDOWN, 'A', 0));
          break;
        case Put::kPaint:
          ASSERT_TRUE(InvalidateRect(frame_, nullptr, TRUE));
          break;
        case Put::kValidate:
          ASSERT_TRUE(ValidateRect(frame_, nullptr));
          break;
        case Put::kTimer:
          DueTimer();
          break;
        case Put::kSteps:
          ASSERT_TRUE(PostMessageW(frame_, kStep, 1, 0));
          break;
      }
    }
    Pump();
    EXPECT_EQ(g_log, c.want);
    g_log.clear();
  }
}

// The abort rule of a staged switch: a handler withdraws one queued request of a kind and leaves
// everything else, in its order.
TEST_F(PumpTest, RangedPeekWithRemoveTakesExactlyOneMatchingMessage) {
  HWND other = CreateWindowExW(0, u"TxPump", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(frame_, kPosted, 0, 0);
  PostMessageW(other, kChangeMode, 0, 9);
  PostMessageW(frame_, kChangeMode, 0, 1);
  PostMessageW(frame_, kStep, 3, 0);
  PostMessageW(frame_, kChangeMode, 0, 2);
  InvalidateRect(frame_, nullptr, TRUE);
  DueTimer();

  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, frame_, kChangeMode, kChangeMode, PM_NOREMOVE));
  EXPECT_EQ(msg.lParam, 1) << "the first of the frame's, not the other window's";
  ASSERT_TRUE(PeekMessageW(&msg, frame_, kChangeMode, kChangeMode, PM_REMOVE));
  EXPECT_EQ(msg.message, kChangeMode);
  EXPECT_EQ(msg.lParam, 1) << "looking without removing left it first";
  EXPECT_FALSE(PeekMessageW(&msg, frame_, kChangeMode + 1, kChangeMode + 1, PM_REMOVE))
      << "a range that nothing queued falls in; paint and timer lie outside it";

  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"posted", "change-mode 9", "step3", "change-mode 2",
                                             "paint frame 0,0,100,60", "timer"}));
}

HANDLE g_go = nullptr;

// A message sent from another thread while a step runs is handled before the next posted step,
// and one sent while the thread waits in GetMessage is handled inside that wait.
TEST_F(PumpTest, MessageSentFromAnotherThreadOvertakesTheNextStep) {
  g_go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread sender([w = frame_] {
    ASSERT_EQ(WaitForSingleObject(g_go, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(SendMessageW(w, kSent, 0, 0), 77);
  });
  g_lastStep = 2;
  g_duringStep = [](HWND, WPARAM step) {
    if (step != 1) return;
    SetEvent(g_go);
    ASSERT_TRUE(SentArrives());
  };
  InvalidateRect(frame_, nullptr, TRUE);
  PostMessageW(frame_, kStep, 1, 0);
  MSG msg;
  while (g_log.size() < 4 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  sender.join();
  EXPECT_EQ(g_log, (std::vector<std::string>{"step1", "sent", "step2", "paint frame 0,0,100,60"}));

  g_log.clear();
  std::thread late([w = frame_] {
    Sleep(50);
    EXPECT_EQ(SendMessageW(w, kSent, 0, 0), 77) << "answered while the owner waits in GetMessage";
    PostMessageW(w, kPosted, 0, 0);
  });
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, kPosted);
  EXPECT_EQ(g_log, std::vector<std::string>{"sent"});
  late.join();
  CloseHandle(g_go);
}

// A locked window and its children get no WM_PAINT, however often they are invalidated; posted
// messages and timers go on meanwhile. Unlocking paints each window that collected an update, once,
// with all that collected; a window that drew through a DC meanwhile paints whole.
TEST_F(PumpTest, LockedWindowPaintsWhatCollectedOnceWhenUnlocked) {
  HWND a = Child("a", {50, 0, 70, 20});
  HWND b = Child("b", {50, 30, 70, 50});
  Child("c", {80, 0, 90, 10});
  Pump();
  g_log.clear();

  ASSERT_TRUE(LockWindowUpdate(frame_));
  InvalidateRect(frame_, nullptr, TRUE);  // a paint already waiting is held as well
  Pump();
  EXPECT_EQ(g_log, std::vector<std::string>{});
  ValidateRect(frame_, nullptr);
  RECT one{0, 0, 10, 10}, two{20, 20, 30, 30};
  InvalidateRect(frame_, &one, TRUE);
  InvalidateRect(frame_, &two, TRUE);
  InvalidateRect(a, nullptr, TRUE);
  EXPECT_TRUE(UpdateWindow(frame_));
  HDC dc = GetDC(b);
  ASSERT_NE(dc, nullptr);
  ReleaseDC(b, dc);
  PostMessageW(frame_, kPosted, 0, 0);
  DueTimer();
  Pump();
  EXPECT_EQ(g_log, (std::vector<std::string>{"posted", "timer"})) << "nothing painted while locked";
  for (const tx::QueuedMessage& m : tx::InspectQueue()) EXPECT_NE(m.kind, tx::QueuedKind::kPaint);

  g_log.clear();
  ASSERT_TRUE(LockWindowUpdate(nullptr));
  EXPECT_FALSE(LockWindowUpdate(nullptr)) << "nothing is locked any more";
  Pump();
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log[0], "paint frame 0,0,30,30") << "the parent first";
  std::sort(g_log.begin() + 1, g_log.end());
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"paint frame 0,0,30,30", "paint a 0,0,20,20", "paint b 0,0,20,20"}))
      << "c collected nothing";
  g_log.clear();
  Pump();
  EXPECT_EQ(g_log, std::vector<std::string>{});
}

HWND FindFrameTitled(LPCWSTR title) {
  for (int i = 0; i < 6000; ++i) {
    if (HWND frame = FindWindowW(u"TxPumpFrame", title)) return frame;
    Sleep(5);
  }
  return nullptr;
}

// The sender of the cross-process case: sends one record when the frame says "go", the others
// when it says "rest"; the frame accepts only records of the right size.
TEST(UserChild, DISABLED_PumpCopyDataSender) {
  HWND frame = FindFrameTitled(u"go");
  ASSERT_NE(frame, nullptr);
  for (DWORD size : {1040u, 1039u, 1041u, 0u, 1040u}) {
    if (size == 1039u) {
      ASSERT_EQ(FindFrameTitled(u"rest"), frame);
    }
    std::vector<unsigned char> record(size);
    for (DWORD i = 0; i < size; ++i) record[i] = static_cast<unsigned char>(i * 7 + 3);
    COPYDATASTRUCT cds{1, size, size ? record.data() : nullptr};
    EXPECT_EQ(SendMessageW(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), size == 1040 ? 1 : 0)
        << size << " bytes";
  }
}

std::vector<DWORD> g_copySizes;

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return PumpProc(hwnd, message, wParam, lParam);
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  g_copySizes.push_back(cds->cbData);
  // Every byte of the copy is read: one byte more would be read past the receiver's buffer.
  bool intact = (cds->cbData == 0) == (cds->lpData == nullptr);
  const auto* p = static_cast<const unsigned char*>(cds->lpData);
  for (DWORD i = 0; intact && i < cds->cbData; ++i) intact = p[i] == static_cast<unsigned char>(i * 7 + 3);
  MSG queued;
  BOOL removed = PeekMessageW(&queued, hwnd, kChangeMode, kChangeMode, PM_REMOVE);
  g_log.push_back("copydata " + std::to_string(cds->cbData) + (removed ? " removed" : ""));
  if (!intact) return -1;
  return cds->cbData == 1040 ? 1 : 0;
}

// A copy-data request from another process arrives while a step runs: it is handled before the
// next step, withdraws one of the two queued requests, and every record arrives with its own size.
TEST(PumpCrossProcess, CopyDataBetweenStepsWithdrawsOneQueuedRequestAndKeepsItsSize) {
  ASSERT_NE(RegisterPumpClass(u"TxPumpFrame", FrameProc), 0);
  HWND frame = CreateWindowExW(0, u"TxPumpFrame", u"wait", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  g_names[frame] = "frame";
  Pump();
  g_log.clear();
  pid_t child = usertest::StartChild("PumpCopyDataSender");
  ASSERT_GT(child, 0);

  g_lastStep = 2;
  g_duringStep = [](HWND hwnd, WPARAM step) {
    if (step == 2) SetWindowTextW(hwnd, u"rest");
    if (step != 1) return;
    SetWindowTextW(hwnd, u"go");
    ASSERT_TRUE(SentArrives());
    PostMessageW(hwnd, kChangeMode, 0, 1);
    PostMessageW(hwnd, kChangeMode, 0, 2);
  };
  InvalidateRect(frame, nullptr, TRUE);
  PostMessageW(frame, kStep, 1, 0);
  int code = -1;
  auto deadline = Real::now() + std::chrono::seconds(60);
  while (code < 0 && Real::now() < deadline) {
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    code = usertest::WaitChild(child, 0);
  }
  if (code < 0) usertest::KillChild(child);
  EXPECT_EQ(code, 0) << "the sender got the answers it expected";
  ASSERT_GE(g_log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(g_log.begin(), g_log.begin() + 4),
            (std::vector<std::string>{"step1", "copydata 1040 removed", "change-mode 2", "step2"}));
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "paint frame 0,0,40,30"), 1)
      << "the later records may come before or after the paint";
  EXPECT_EQ(g_copySizes, (std::vector<DWORD>{1040, 1039, 1041, 0, 1040}));
}

}  // namespace
