// Queues, sending and posting between threads, loops, waits and timers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/base/result.h"
#include "platform/kernel/kernel.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"
#include "tests/platform/user/child.h"

namespace {

using Real = std::chrono::steady_clock;

// RecordProc appends here on the thread that owns the window, whether the message was sent or
// dispatched. SetUp does not clear it, so exact comparisons such as the one in
// TranslateAndDispatchRunAnOrdinaryLoop need a test that starts with it empty.
std::vector<UINT> g_handled;

LRESULT RecordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Creation, activation and similar system messages are left out, so that the tests can compare
  // the whole list exactly.
  if (message >= WM_USER || message == WM_KEYDOWN || message == WM_CHAR || message == WM_PAINT ||
      message == WM_TIMER) {
    g_handled.push_back(message);
  }
  // Doubling gives senders an answer they can tell from the 0 of a failed send: 21 comes back as
  // 42, 4 as 8.
  if (message == WM_USER + 50) return static_cast<LRESULT>(wParam * 2);
  // The tests lean on the default handling: it validates the window on WM_PAINT, without which a
  // drain loop would get paint messages forever, and it destroys the window on WM_CLOSE.
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = u"TxQueue";
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  // The default style lacks WS_VISIBLE, so the window has no paint pending and a test's queue
  // holds just what the test puts there.
  static HWND Make(DWORD style = WS_POPUP) {
    return CreateWindowExW(0, u"TxQueue", u"", style, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  }
  // Waits (briefly, in real time) until the queue of the calling thread holds a sent message.
  static bool SentArrives() {
    // At most 2000 looks 2 ms apart, so about four seconds before giving up. InspectQueue is used
    // because PeekMessageW would run the sent message and so release the sender that the caller
    // wants to catch waiting.
    for (int i = 0; i < 2000; ++i) {
      for (const tx::QueuedMessage& m : tx::InspectQueue()) {
        if (m.kind == tx::QueuedKind::kSent) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

// The messages are queued in a different order from the one expected (timer, key, posted, quit,
// sent), so the result shows the priority of the kinds and not their order of arrival.
TEST_F(MessageTest, RetrievalOrderIsSentPostedInputQuitPaintTimer) {
  HWND w = Make(WS_POPUP | WS_VISIBLE);  // shown, so it waits for a paint
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(SetTimer(w, 5, 10, nullptr), 5u);
  tx::PostInputMessage(w, WM_KEYDOWN, 'A', 0);
  PostMessageW(w, WM_USER + 1, 0, 0);
  PostMessageW(w, WM_USER + 2, 0, 0);
  PostQuitMessage(3);
  // The send has to come from another thread: a send to a window of the calling thread runs its
  // procedure directly and would not pass through the queue.
  std::thread sender([w] { SendMessageW(w, WM_USER + 9, 0, 0); });
  ASSERT_TRUE(SentArrives());
  Sleep(30);  // the timer falls due

  std::vector<UINT> retrieved;
  MSG msg;
  // The first call runs the waiting sent message inside itself before it returns WM_USER + 1. That
  // is why WM_USER + 9 shows up in g_handled but not in retrieved.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    retrieved.push_back(msg.message);
    if (msg.message == WM_QUIT) {
      EXPECT_EQ(msg.wParam, 3u);
      // WM_QUIT belongs to no window, so it is not dispatched; the loop goes on because paint and
      // timer come after it.
      continue;
    }
    if (msg.message == WM_TIMER) {
      // Without this the 10 ms timer could keep falling due and the loop might not run dry.
      KillTimer(w, 5);
      EXPECT_EQ(msg.wParam, 5u);
    }
    DispatchMessageW(&msg);
  }
  sender.join();
  EXPECT_EQ(retrieved,
            (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
  ASSERT_FALSE(g_handled.empty());
  EXPECT_EQ(g_handled.front(), WM_USER + 9u) << "sent messages are handled before anything is retrieved";
}

TEST_F(MessageTest, PeekFiltersByWindowAndRangeAndCanLeaveMessages) {
  HWND a = Make();
  HWND b = Make();
  PostMessageW(a, WM_USER + 1, 1, 0);
  PostMessageW(b, WM_USER + 2, 2, 0);
  PostMessageW(a, WM_USER + 3, 3, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 4, 4, 0);
  MSG msg;
  // PM_NOREMOVE leaves WM_USER + 2 in the queue, which is why it is still among the rest at the
  // end.
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  // Both ends of the range are included. The two older messages, +1 and +2, are passed over, and
  // of +3 and +4 the one posted first comes out.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3u);
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 4u) << "(HWND)-1 takes thread messages only";
  EXPECT_EQ(msg.hwnd, nullptr);
  // The only WM_USER + 3 was removed above, so the same window and number now match nothing.
  EXPECT_FALSE(PeekMessageW(&msg, a, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  HWND child = CreateWindowExW(0, u"TxQueue", u"", WS_CHILD, 0, 0, 1, 1, a, nullptr, nullptr, nullptr);
  PostMessageW(child, WM_USER + 5, 5, 0);
  ASSERT_TRUE(PeekMessageW(&msg, a, WM_USER + 5, WM_USER + 5, PM_REMOVE))
      << "a window's filter takes its children's";
  EXPECT_EQ(msg.hwnd, child);
  EXPECT_FALSE(PeekMessageW(&msg, child, WM_USER + 1, WM_USER + 1, PM_NOREMOVE)) << "but not its parent's";
  std::vector<UINT> rest;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) rest.push_back(msg.message);
  // What the filters passed over is still there and in the order it was posted.
  EXPECT_EQ(rest, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));

  PostQuitMessage(0);
  EXPECT_FALSE(PeekMessageW(&msg, a, 0, 0, PM_REMOVE)) << "a window filter never sees WM_QUIT";
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  // WM_COPYDATA carries a pointer that is good only while the sender waits, so it can be sent but
  // not posted.
  EXPECT_EQ(PostMessageW(a, WM_COPYDATA, 0, 0), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
}

TEST_F(MessageTest, TranslateAndDispatchRunAnOrdinaryLoop) {
  HWND w = Make();
  PostMessageW(w, WM_KEYDOWN, 'Q', 0);
  PostMessageW(w, WM_USER + 1, 0, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // TranslateMessage posts the WM_CHAR behind what is already queued. With WM_USER + 1 waiting
    // there, the order handled is key, user message, character.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(g_handled, (std::vector<UINT>{WM_KEYDOWN, WM_USER + 1, WM_CHAR}))
      << "the character follows the messages already queued";
  PostMessageW(w, WM_CLOSE, 0, 0);  // the default handling destroys the window
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  DispatchMessageW(&msg);
  EXPECT_FALSE(IsWindow(w));
  // The error value is -1, which counts as true in a condition; hence the comparisons with 0
  // around GetMessageW in these tests.
  EXPECT_EQ(GetMessageW(&msg, w, 0, 0), -1) << "a filter window that is gone";
}

TEST_F(MessageTest, ALetterKeyTypesItsCapitalWithShiftOrCapsLockButNotBoth) {
  HWND w = Make();
  struct Case {
    bool bShift;
    bool bCapsLock;
    WCHAR expected;
  };
  for (const Case& c : {Case{false, false, u'q'}, Case{true, false, u'Q'}, Case{false, true, u'Q'},
                        Case{true, true, u'q'}}) {
    SCOPED_TRACE(testing::Message() << "shift " << c.bShift << ", caps lock " << c.bCapsLock);
    // The low bit of GetKeyState is the toggle state. A press and release flips it, so the key is
    // injected only if the present state differs from the case's.
    const bool bCapsOn = (GetKeyState(VK_CAPITAL) & 1) != 0;
    if (bCapsOn != c.bCapsLock) {
      tx::InjectKey(VK_CAPITAL, true);
      tx::InjectKey(VK_CAPITAL, false);
    }
    if (c.bShift) tx::InjectKey(VK_LSHIFT, true);
    // The message is built by hand and translated at once, while Shift is still down, so the
    // character depends on the keyboard state of this moment.
    MSG key{w, WM_KEYDOWN, 'Q', 0, 0, {}};
    TranslateMessage(&key);
    if (c.bShift) tx::InjectKey(VK_LSHIFT, false);
    MSG msg;
    WCHAR typed = 0;
    // The whole queue is emptied, along with whatever the injected keys left in it, so that
    // nothing reaches the next case; only a WM_CHAR counts.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message == WM_CHAR) typed = static_cast<WCHAR>(msg.wParam);
    EXPECT_EQ(typed, c.expected);
  }
  // The last case leaves Caps Lock on. It is switched off again so that the toggle does not
  // outlast the test.
  if (GetKeyState(VK_CAPITAL) & 1) {
    tx::InjectKey(VK_CAPITAL, true);
    tx::InjectKey(VK_CAPITAL, false);
  }
}

TEST_F(MessageTest, SendToAnotherThreadWaitsForItsAnswer) {
  HWND w = Make();
  std::atomic<LRESULT> answer{0};
  // The sender stays blocked until this thread looks at its queue. The PeekMessageW below runs
  // RecordProc, which answers 21 * 2 = 42, and yet returns FALSE because nothing was left to
  // retrieve.
  std::thread sender([&] { answer = SendMessageW(w, WM_USER + 50, 21, 0); });
  ASSERT_TRUE(SentArrives());
  EXPECT_EQ(answer.load(), 0) << "nothing answers before the owner looks at its queue";
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "a sent message is handled, never retrieved";
  sender.join();
  EXPECT_EQ(answer.load(), 42);

  std::thread notifier([w] { EXPECT_TRUE(SendNotifyMessageW(w, WM_USER + 8, 0, 0)); });
  // Joining before this thread has touched its queue would hang if SendNotifyMessageW waited for
  // an answer.
  notifier.join();  // returned without waiting for this thread
  ASSERT_EQ(tx::InspectQueue().size(), 1u);
  EXPECT_EQ(tx::InspectQueue()[0].kind, tx::QueuedKind::kSent);
  // PM_QS_SENDMESSAGE limits the look to sent messages; the notification is handled within the
  // call, which still returns FALSE.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE));
  EXPECT_EQ(g_handled.back(), WM_USER + 8u) << "handled as a sent message";
}

// Two threads sending to each other's windows at the same time: each handles the other's message
// while it waits for its own answer.
HWND g_peer = nullptr;
LRESULT PingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The answer is one more than wParam, so each side's sum proves that every send was answered:
  // 200 sends of 1 give 400, 200 sends of 2 give 600. A lost answer would count as 0.
  if (message == WM_USER + 60) return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(MessageTest, CrossThreadSendsDoNotDeadlock) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PingProc;
  wc.lpszClassName = u"TxPing";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND mine = CreateWindowExW(0, u"TxPing", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // The event orders the access to g_peer: the other thread stores the handle before setting it,
  // and this thread reads the handle only after the wait.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<LRESULT> theirs{0};
  std::atomic<bool> done{false};
  std::thread other([&] {
    g_peer = CreateWindowExW(0, u"TxPing", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetEvent(ready);
    LRESULT sum = 0;
    for (int i = 0; i < 200; ++i) sum += SendMessageW(mine, WM_USER + 60, 1, 0);
    theirs = sum;
    // After its own sends the thread must stay and keep answering, since its window goes away with
    // it and the sends still coming from the main thread would then fail. The 10 ms limit lets it
    // notice done even when no message arrives.
    while (!done) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      tx::RunUntilIdle();
    }
  });
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  LRESULT sum = 0;
  for (int i = 0; i < 200; ++i) sum += SendMessageW(g_peer, WM_USER + 60, 2, 0);
  // The other thread may still be sending: answer until it is done.
  while (theirs.load() == 0) tx::RunOneMessage();
  // Set only after this thread's 200 sends have returned and theirs has its sum, so neither side
  // loses its partner early.
  done = true;
  other.join();
  EXPECT_EQ(sum, 200 * 3);
  EXPECT_EQ(theirs.load(), 200 * 2);
  CloseHandle(ready);
}

// WM_COPYDATA between threads is copied as between processes: the receiver reads its own copy,
// which stays valid after a sender that gave up has freed its data.
std::vector<unsigned char> g_copied;
LRESULT CopyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const auto* p = static_cast<const unsigned char*>(cds->lpData);
    // The bytes are taken out during the message, because the data behind lParam is not the
    // receiver's to keep after it returns.
    g_copied.assign(p, p + cds->cbData);
    return 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(MessageTest, CopyDataBetweenThreadsIsCopied) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CopyProc;
  wc.lpszClassName = u"TxCopy";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND w = CreateWindowExW(0, u"TxCopy", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  std::atomic<const void*> theirs{nullptr};
  std::thread patient([w, &theirs] {
    std::vector<unsigned char> data(1040, 0x5A);
    COPYDATASTRUCT cds{1, static_cast<DWORD>(data.size()), data.data()};
    // Stored before the send, so the address is known by the time SentArrives sees the message.
    theirs = data.data();
    EXPECT_EQ(SendMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
  });
  ASSERT_TRUE(SentArrives());
  std::vector<tx::QueuedMessage> queued = tx::InspectQueue();
  ASSERT_EQ(queued.size(), 1u);
  // The lParam is read from the queue while the message is still unhandled, so this is the
  // structure that CopyProc will be given.
  const auto* held = reinterpret_cast<const COPYDATASTRUCT*>(queued[0].lParam);
  EXPECT_EQ(held->cbData, 1040u);
  EXPECT_NE(held->lpData, theirs.load()) << "the receiver reads a copy of its own";
  // Handles the message and so releases the sender; joining first would wait for a thread that is
  // itself waiting for this one.
  tx::RunUntilIdle();
  patient.join();
  EXPECT_EQ(g_copied, std::vector<unsigned char>(1040, 0x5A));
}

TEST_F(MessageTest, SendTimeoutWithdrawsAMessageTheReceiverNeverTook) {
  HWND w = Make();
  // Starts at 99 so that the 0 expected later shows the timed-out call wrote to it.
  DWORD_PTR result = 99;
  std::atomic<bool> returned{false};
  std::atomic<DWORD> error{0};
  std::thread sender([&] {
    LRESULT ok = SendMessageTimeoutW(w, WM_USER + 50, 5, 0, SMTO_NORMAL, 100, &result);
    error = GetLastError();
    returned = ok == 0;
  });
  // The join keeps this thread away from its queue for the whole 100 ms, so the send has to time
  // out.
  sender.join();  // this thread never looks at its queue meanwhile
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  tx::RunUntilIdle();
  EXPECT_TRUE(g_handled.empty()) << "the withdrawn message was not delivered late";

  // A receiving thread that ends answers 0 at once.
  HWND theirs = nullptr;
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The owner waits on an event and not on messages, so it ends without having handled anything
  // sent to its window.
  std::thread owner([&] {
    theirs = Make();
    SetEvent(made);
    WaitForSingleObject(leave, 10000);
  });
  WaitForSingleObject(made, 10000);
  // The 50 ms delay gives the send below time to be waiting already when the owner leaves.
  std::thread ender([&] {
    Sleep(50);
    SetEvent(leave);
  });
  // Had the procedure run, the answer would be 5 * 2 = 10; 0 shows that the send ended because the
  // receiver did.
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 50, 5, 0), 0);
  owner.join();
  ender.join();
  EXPECT_FALSE(IsWindow(theirs)) << "the thread took its window with it";
  CloseHandle(made);
  CloseHandle(leave);
}

TEST_F(MessageTest, MsgWaitWakesForPostedMessagesAndObjects) {
  HWND w = Make();
  // The event resets itself when a wait takes it, and it stays unset until the end of the first
  // part, so the earlier waits can end only through messages or the time limit.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread poster([&] {
    Sleep(30);
    PostMessageW(w, WM_USER + 1, 0, 0);
  });
  auto start = Real::now();
  // With one handle, WAIT_OBJECT_0 + 1 means a message and WAIT_OBJECT_0 means the event. The
  // bound of five seconds tells a real wake from a wait that ran to its limit of ten.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_LT(Real::now() - start, std::chrono::seconds(5));
  poster.join();
  MSG msg;
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1)
      << "still new: nothing looked at the queue";
  // The filter matches nothing and removes nothing, but the look alone marks the posted message as
  // seen, and the next plain wait no longer counts it.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT))
      << "a look at the queue made the message old";
  // MWMO_INPUTAVAILABLE counts messages that were already seen as well, so the same queue ends
  // this wait at once.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);

  // A timer that falls due wakes the wait too.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  // The queue was emptied first and the mask is QS_TIMER alone, so the timer is what ends this
  // wait.
  SetTimer(w, 1, 20, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_TIMER), WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  CloseHandle(event);
}

TEST_F(MessageTest, LateTimersCoalesceIntoOneMessage) {
  HWND w = Make();
  ASSERT_NE(SetTimer(w, 7, 10, nullptr), 0u);
  Sleep(80);  // several periods without looking at the queue
  const auto start = Real::now();
  tx::RunUntilIdle();
  // Eight missed periods give one message; only periods that pass while the queue is being
  // emptied (a descheduled thread on a loaded machine) may add one each.
  const auto periods = std::chrono::duration_cast<std::chrono::milliseconds>(Real::now() - start).count() / 10;
  ASSERT_FALSE(g_handled.empty());
  // One message for the missed periods, one for each whole period while emptying, and one more for
  // a period begun but not finished. Emptying in 4 ms allows 2 messages, in 25 ms it allows 4.
  EXPECT_LE(static_cast<long long>(g_handled.size()), 1 + periods + 1) << "periods while emptying: " << periods;
  for (UINT m : g_handled) EXPECT_EQ(m, static_cast<UINT>(WM_TIMER));
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  // Three periods pass after the timer is gone. The list is cleared before the queue is run, so
  // any tick left over would show.
  Sleep(30);
  g_handled.clear();
  tx::RunUntilIdle();
  EXPECT_TRUE(g_handled.empty());
}

// A loop filtered on one window sleeps while another window's timer is due (it does not spin),
// and still wakes for its own messages.
TEST_F(MessageTest, FilteredLoopSleepsPastOtherWindowsTimers) {
  HWND mine = Make();
  HWND other = Make();
  SetTimer(other, 1, 10, nullptr);
  // Twice the other timer's period, so it is already due when the filtered wait begins.
  Sleep(20);
  std::thread poster([mine] {
    Sleep(100);
    PostMessageW(mine, WM_USER + 7, 0, 0);
  });
  // std::clock counts processor time, not time passed. Spinning through the poster's 100 ms would
  // cost about 0.1 s and break the limit of 0.05; sleeping costs almost nothing.
  auto cpuStart = std::clock();
  MSG msg;
  ASSERT_GT(GetMessageW(&msg, mine, 0, 0), 0);
  double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  poster.join();
  EXPECT_EQ(msg.message, WM_USER + 7u);
  EXPECT_LT(cpu, 0.05) << "the wait slept";
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER) << "the other window's timer is still there";
}

std::vector<UINT_PTR> g_timerProcIds;
void TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  g_timerProcIds.push_back(id);
}

TEST_F(MessageTest, TimerProceduresRunOnlyForTheirOwnTimers) {
  // Without a window the id passed in is ignored and a new one is returned, so that return value
  // is what the procedure must report and what KillTimer needs.
  UINT_PTR id = SetTimer(nullptr, 0, 10, TimerProc);
  ASSERT_NE(id, 0u);
  Sleep(20);
  tx::RunUntilIdle();
  EXPECT_EQ(g_timerProcIds, std::vector<UINT_PTR>{id});
  KillTimer(nullptr, id);
  // A forged WM_TIMER (as any process may post one) must not call the address it carries.
  PostMessageW(nullptr, WM_TIMER, 1234, reinterpret_cast<LPARAM>(TimerProc));
  tx::RunUntilIdle();
  // The forged message carries the address of TimerProc itself, so a call through it would have
  // added 1234 to the list.
  EXPECT_EQ(g_timerProcIds.size(), 1u);
}

TEST_F(MessageTest, RegisteredMessagesShareNumbersByName) {
  UINT a = RegisterWindowMessageW(u"TaskbarCreated");
  // Registered messages are numbered from 0xC000 up. Names are compared without regard to case,
  // and an empty name is refused with 0.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"TASKBARCREATED"), a);
  EXPECT_NE(RegisterWindowMessageW(u"Another"), a);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

// The DISABLED_ prefix keeps this out of an ordinary run. The UserTimers test of the same name
// starts it in a child process with TX_TIME_SCALE set to 20, which the first assertion checks.
TEST(UserChild, DISABLED_TimersRunOnTheScaledClock) {
  ASSERT_EQ(tx::Clock::Scale(), 20.0);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = u"TxScaled";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND w = CreateWindowExW(0, u"TxScaled", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // 1000 ms on the scaled clock are 50 ms of real time at a scale of 20.
  SetTimer(w, 1, 1000, nullptr);
  DWORD ticks = GetTickCount();
  auto start = Real::now();
  tx::RunMessagesFor(3500);
  auto real = Real::now() - start;
  int timers = static_cast<int>(std::count(g_handled.begin(), g_handled.end(), WM_TIMER));
  // 3500 ms of scaled time take 175 ms; on a loaded machine a late tick may merge into the next,
  // and the run may overrun: no more ticks than whole periods that passed.
  DWORD passed = GetTickCount() - ticks;
  // Ticks are due at 1000, 2000 and 3000 ms, so three are usual; two are accepted because late
  // ones may merge.
  EXPECT_GE(timers, 2);
  EXPECT_LE(timers, static_cast<int>(passed / 1000));
  EXPECT_GE(passed, 3500u);
  // Less than the 3500 ms asked for, so a clock that ran unscaled would fail here.
  EXPECT_LT(real, std::chrono::milliseconds(3000));
}

// A thread waiting in GetMessage is not hung however long it waits; one that has not looked at
// its queue for five seconds is, and SMTO_ABORTIFHUNG gives up on it at once.
TEST(UserChild, DISABLED_HungReceiversAreJudgedOnTheScaledClock) {
  ASSERT_EQ(tx::Clock::Scale(), 20.0);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = u"TxHung";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND waiting = nullptr, busy = nullptr;
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE made2 = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // This thread sits in GetMessageW, so it has looked at its queue and counts as responsive for
  // the whole test.
  std::thread idle([&] {
    waiting = CreateWindowExW(0, u"TxHung", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetEvent(made);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  });
  std::thread stuck([&] {
    busy = CreateWindowExW(0, u"TxHung", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetEvent(made2);
    // 8000 scaled ms, or 400 ms of real time, without a look at the queue. It has to outlast the
    // main thread's 6000 ms plus the send to this window.
    Sleep(8000);
    tx::RunUntilIdle();
  });
  WaitForSingleObject(made, 100000);
  WaitForSingleObject(made2, 100000);
  // Past the five-second limit, yet about 2000 scaled ms before the busy thread wakes.
  Sleep(6000);
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutW(waiting, WM_USER + 50, 4, 0, SMTO_ABORTIFHUNG, 10000, &result), 0);
  EXPECT_EQ(result, 8u);
  DWORD ticks = GetTickCount();
  EXPECT_EQ(SendMessageTimeoutW(busy, WM_USER + 50, 4, 0, SMTO_ABORTIFHUNG, 10000, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // The send was allowed 10000 ms; returning within 1000 shows that it did not sit out its time
  // limit.
  EXPECT_LT(GetTickCount() - ticks, 1000u) << "gave up at once";
  // PostQuitMessage would reach only the calling thread, so WM_QUIT is posted to the idle thread's
  // queue, where GetMessageW returns 0 and ends the loop.
  PostThreadMessageW(GetWindowThreadProcessId(waiting, nullptr), WM_QUIT, 0, 0);
  idle.join();
  stuck.join();
  CloseHandle(made);
  CloseHandle(made2);
}

TEST(UserTimers, HungReceiversAreJudgedOnTheScaledClock) {
  // The scale is handed to the child through its environment, so the other tests in this process
  // keep their own clock. An exit status of 0 means the child's checks passed.
  pid_t child = usertest::StartChild("HungReceiversAreJudgedOnTheScaledClock", {{"TX_TIME_SCALE", "20"}});
  ASSERT_GT(child, 0);
  EXPECT_EQ(usertest::WaitChild(child), 0);
}

TEST(UserTimers, TimersRunOnTheScaledClock) {
  pid_t child = usertest::StartChild("TimersRunOnTheScaledClock", {{"TX_TIME_SCALE", "20"}});
  ASSERT_GT(child, 0);
  EXPECT_EQ(usertest::WaitChild(child), 0);
}

TEST_F(MessageTest, DeviceChangesReachRegisteredWindowsOfTheirClass) {
  struct Got {
    WPARAM event;
    GUID cls;
    std::u16string name;
    DWORD size;
  };
  // Static, because the window procedure is a lambda turned into a plain function pointer and so
  // cannot capture a local.
  static std::vector<Got> got;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_DEVICECHANGE) {
      // The name is read within dbcc_size only; its terminator must lie inside.
      auto* rec = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
      // The length comes from the record's own size: for 52 bytes it is (52 - 28) / 2 = 12
      // characters, terminator included.
      size_t chars = (rec->dbcc_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / sizeof(WCHAR);
      std::u16string name(rec->dbcc_name, chars);
      // A marker in place of the name turns a missing terminator into a visible mismatch in the
      // comparisons below.
      if (name.empty() || name.back() != 0) name = u"<unterminated>";
      got.push_back({wParam, rec->dbcc_classguid, name.substr(0, name.find(u'\0')), rec->dbcc_size});
      return TRUE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  };
  wc.lpszClassName = u"TxDevices";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, u"TxDevices", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr, nullptr);
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = KSCATEGORY_CAPTURE;
  HDEVNOTIFY reg = RegisterDeviceNotificationW(w, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(reg, nullptr);

  // Broadcast from another thread, as the device layer's watcher does.
  std::atomic<int> delivered{-1};
  // The broadcast waits for the window's answer, so this thread must run messages meanwhile. The
  // count starts at -1 because 0 would be a valid result.
  std::thread watcher([&] {
    delivered =
        tx::BroadcastCaptureDeviceChange(DBT_DEVICEARRIVAL, tx::CaptureDeviceKind::kVideo, u"\\\\?\\USB#CAM");
  });
  while (delivered.load() < 0) tx::RunOneMessage();
  watcher.join();
  EXPECT_EQ(delivered.load(), 1) << "the video category is not registered";
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].event, DBT_DEVICEARRIVAL);
  EXPECT_TRUE(got[0].cls == KSCATEGORY_CAPTURE);
  EXPECT_EQ(got[0].name, u"\\\\?\\USB#CAM");
  // The path has 11 characters, 12 with its terminator, so the size is 28 + 24 = 52.
  EXPECT_EQ(got[0].size, 28u + 2u * 12u) << "header, class and the name with its terminator";

  // The name ends at the path's first NUL and never runs past a MAX_PATH buffer.
  const std::u16string longPath(400, u'p');
  // The length is given because a literal alone would end at the embedded NUL: 5 characters, the
  // NUL and 8 more make 14.
  const std::u16string withNul(u"usb#a\0trailing", 14);
  struct Case {
    std::u16string path;
    std::u16string want;
  };
  for (const Case& c :
       {Case{u"", u""}, Case{withNul, u"usb#a"}, Case{longPath, longPath.substr(0, MAX_PATH - 1)}}) {
    got.clear();
    // Called from the window's own thread, so the procedure has run by the time the call returns
    // and no message loop is needed. The 400-character path is cut to 259, giving a size of 28 + 2
    // * 260 = 548.
    EXPECT_EQ(tx::BroadcastDeviceChange(DBT_DEVICEARRIVAL, KSCATEGORY_CAPTURE, c.path), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, c.want);
    EXPECT_EQ(got[0].size, 28u + 2u * (c.want.size() + 1));
  }
  got.clear();

  // The window registered for the capture category only, so an audio change is delivered to
  // nobody.
  EXPECT_EQ(tx::BroadcastDeviceChange(DBT_DEVICEREMOVECOMPLETE, KSCATEGORY_AUDIO, u"mic"), 0);
  EXPECT_TRUE(UnregisterDeviceNotification(reg));
  // The category that was delivered before now reaches no window, which shows that unregistering
  // took effect.
  EXPECT_EQ(tx::BroadcastDeviceChange(DBT_DEVICEREMOVECOMPLETE, KSCATEGORY_CAPTURE, u"cam"), 0);
  EXPECT_TRUE(got.empty());
}

}  // namespace
