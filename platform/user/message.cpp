// Sending, posting, message loops, waits and timers.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/waitable.h"
#include "platform/user/controls_tooltip.h"
#include "platform/user/directory.h"
#include "platform/user/input.h"
#include "platform/user/state.h"
#include "platform/user/testing.h"

using namespace tx::user;

namespace {

// The filter value -1 asks GetMessageW and PeekMessageW for messages posted to the thread rather
// than to a window. It names no window, so FilterValid accepts it and FamilyOf gives an empty list
// without a lookup.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Takes one of three routes: a window of the calling thread has its procedure called directly, one
// of another thread goes through SendToThread, and a handle found by FindForeign goes through
// RemoteSend. The flags and the time-out count only on the last two, since a direct call cannot be
// abandoned. When no route fits, *result is left untouched, so callers set their own default.
bool DoSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT ms, LRESULT* result) {
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) {
    if (w->threadId == GetCurrentThreadId()) {
      *result = CallProc(w, message, wParam, lParam);
      return true;
    }
    return SendToThread(w, message, wParam, lParam, flags, ms, result);
  }
  if (IsHandleValue(hwnd)) {
    if (auto f = FindForeign(ToValue(hwnd)))
      return RemoteSend(*f, message, wParam, lParam, flags, ms, result);
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// Copies the handles and drops the table lock before anyone uses them. The broadcasts run window
// procedures while walking this list, and those may create or destroy windows; a handle that has
// died by then simply fails its own lookup.
std::vector<HWND> LocalTopLevel() {
  std::vector<HWND> out;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  for (uint32_t h : t.topLevel) out.push_back(ToHwnd(h));
  return out;
}

// The calling thread's queue as one more waitable object of a kernel wait.
class QueueWaitable : public tx::Waitable {
 public:
  QueueWaitable(std::shared_ptr<ThreadQueue> queue, UINT mask, bool anyAvailable)
      : m_queue(std::move(queue)), m_mask(mask), m_any(anyAvailable) {}

  // The word is read before the queue is examined. If something arrives between the two, the word
  // no longer equals the value handed to the wait, so the wake-up is not lost. Nothing is removed
  // from the queue: "taken" here only reports that there is something to fetch.
  tx::TakeResult TryTake(tx::WaitWord& word) override {
    uint32_t seen = m_queue->word.load(std::memory_order_acquire);
    if (Ready(true)) return tx::TakeResult::kTaken;
    word = tx::WaitWord{&m_queue->word, seen};
    return tx::TakeResult::kBusy;
  }

  // With timersChanged, a change of the timer list also counts, so that the caller recomputes
  // how long it may sleep.
  bool Ready(bool timersChanged) {
    UINT current = 0, fresh = 0;
    m_queue->Status(&current, &fresh, 0);
    if (timersChanged && (fresh & kTimersChanged)) return true;
    // With m_any set, messages that were already waiting count; otherwise only those that are new
    // since the status was last cleared do.
    return ((m_any ? current : fresh) & m_mask) != 0;
  }

 private:
  std::shared_ptr<ThreadQueue> m_queue;
  UINT m_mask;
  bool m_any;
};

// Rounds up, so that a wait never ends just short of its deadline and spins on zero-length sleeps:
// 1 ns gives 1 ms and 1,500,000 ns gives 2 ms. A time already past gives 0. Huge values stop at
// INFINITE - 1, because INFINITE itself would mean waiting without a limit.
DWORD CeilMs(int64_t ns) {
  if (ns <= 0) return 0;
  int64_t ms = (ns + 999999) / 1000000;
  return ms >= static_cast<int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace

// A failed send and a procedure that answers 0 look the same to the caller; only the last error
// tells them apart. A broadcast reaches the top-level windows in this process's table, one after
// another, and drops their answers.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : LocalTopLevel()) SendMessageW(h, message, wParam, lParam);
    return 0;
  }
  LRESULT result = 0;
  if (!DoSend(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result)) return 0;
  return result;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT ms,
                            PDWORD_PTR result) {
  if (hwnd == HWND_BROADCAST) {
    // The time-out applies to each window separately: with three unresponsive windows and 100 ms,
    // the broadcast may take about 300 ms. A window that fails does not change the TRUE returned.
    for (HWND h : LocalTopLevel()) {
      LRESULT ignored;
      DoSend(h, message, wParam, lParam, flags, ms, &ignored);
    }
    if (result) *result = 0;
    return TRUE;
  }
  LRESULT value = 0;
  // INFINITE is a real time-out value for this call; only SMTO_NOTIMEOUTIFNOTHUNG waits without one.
  UINT wait = (flags & SMTO_NOTIMEOUTIFNOTHUNG) ? INFINITE : (ms == INFINITE ? INFINITE - 1 : ms);
  if (!DoSend(hwnd, message, wParam, lParam, flags, wait, &value)) {
    if (result) *result = 0;
    return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(value);
  return TRUE;
}

// Differs from SendMessageW only for windows of other threads: the message joins their sent
// messages, ahead of posted ones, and the caller goes on without an answer. For a window of the
// calling thread the procedure has already run when this returns.
BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) {
    if (w->threadId == GetCurrentThreadId()) {
      CallProc(w, message, wParam, lParam);
      return TRUE;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    // Marks the message as one nobody waits for; ReplyMessage refuses such a message for that
    // reason.
    sent->notify = true;
    if (w->queue && w->queue->PostSent(sent)) return TRUE;
  } else if (IsHandleValue(hwnd)) {
    if (auto f = FindForeign(ToValue(hwnd))) return RemotePost(*f, message, wParam, lParam, true);
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The lParam of WM_COPYDATA points to data the sender need only keep valid during the call, so
  // it must not sit in a queue after the caller has gone on.
  if (message == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : LocalTopLevel()) PostMessageW(h, message, wParam, lParam);
    return TRUE;
  }
  if (std::shared_ptr<Window> w = LookupWindow(hwnd)) {
    MSG msg{hwnd, message, wParam, lParam, TickNow(), {0, 0}};
    if (w->queue && w->queue->Post(msg)) return TRUE;
  } else if (IsHandleValue(hwnd)) {
    if (auto f = FindForeign(ToValue(hwnd))) return RemotePost(*f, message, wParam, lParam);
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

// The message carries a null window, so DispatchMessageW has no procedure to give it to; the
// thread's own loop must pick it out after retrieving it.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue =
      threadId == GetCurrentThreadId() ? CurrentQueue() : FindQueue(threadId);
  if (!queue || !queue->Post(MSG{nullptr, message, wParam, lParam, TickNow(), {0, 0}})) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  CurrentQueue()->PostQuit(exitCode);
}

namespace {

// Lists the filter window and all its descendants, as a window filter also admits messages for
// children. It walks with an explicit stack under the table lock and sorts the result: window 5
// with children 7 and 9, where 7 has child 6, gives 5, 6, 7, 9. An empty list means no window was
// named, so Retrieve is given the filter handle as well.
std::vector<uint32_t> FamilyOf(HWND filter) {
  std::vector<uint32_t> family;
  if (!filter || filter == kThreadOnly) return family;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<uint32_t> pending{ToValue(filter)};
  while (!pending.empty()) {
    uint32_t h = pending.back();
    pending.pop_back();
    family.push_back(h);
    auto it = t.windows.find(h);
    if (it != t.windows.end())
      pending.insert(pending.end(), it->second->children.begin(), it->second->children.end());
  }
  std::sort(family.begin(), family.end());
  return family;
}

// A thread may only filter on its own windows, since another thread's messages are never in its
// queue.
bool FilterValid(HWND hwnd) {
  if (!hwnd || hwnd == kThreadOnly) return true;
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w || w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

}  // namespace

// Answers -1 on a bad argument, which a loop testing only for non-zero takes for a message;
// callers must check for it. FALSE means WM_QUIT was retrieved.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!FilterValid(hwnd)) return -1;
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  for (;;) {
    // Sleep below gets this value, read before the queue is examined, so a message arriving in
    // between is noticed instead of slept through. Reading it later would lose that wake-up.
    uint32_t seen = q->word.load(std::memory_order_acquire);
    q->Touch();
    q->HandleSent();
    // The family is worked out again on each pass, because the sent messages just handled may have
    // created or destroyed child windows.
    ThreadQueue::Retrieved got = q->Retrieve(msg, hwnd, FamilyOf(hwnd), filterMin, filterMax, 0, true, true);
    // Another sent message came in after HandleSent; it has to run before any posted message is
    // given out, so go round again without sleeping.
    if (got == ThreadQueue::Retrieved::kSentWaiting) continue;
    if (got == ThreadQueue::Retrieved::kMessage) {
      if (q->retrievedInput) RetargetInput(msg);
      q->messageTime = static_cast<LONG>(msg->time);
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    ThreadQueue::Waiting waiting(*q);
    q->Sleep(seen, -1);
  }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!FilterValid(hwnd)) return FALSE;
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  q->Touch();
  // The high word selects kinds of message by their QS_ bits, and zero there means all kinds. For
  // example 0x00400001 is PM_REMOVE with kinds 0x40, QS_SENDMESSAGE: the sent messages run and the
  // call returns FALSE without looking at the posted ones.
  UINT kinds = removeFlags >> 16;
  bool sent = kinds == 0 || (kinds & QS_SENDMESSAGE);
  std::vector<uint32_t> family = FamilyOf(hwnd);
  for (;;) {
    if (sent) q->HandleSent();
    if (kinds == QS_SENDMESSAGE) return FALSE;  // only the sent messages were asked for
    ThreadQueue::Retrieved got = q->Retrieve(msg, hwnd, family, filterMin, filterMax,
                                             removeFlags & ~PM_QS_SENDMESSAGE, removeFlags & PM_REMOVE, sent);
    if (got == ThreadQueue::Retrieved::kSentWaiting) continue;
    if (got == ThreadQueue::Retrieved::kNothing) return FALSE;
    if (q->retrievedInput) RetargetInput(msg);
    q->messageTime = static_cast<LONG>(msg->time);
    return TRUE;
  }
}

// TRUE means a key-down message was seen, not that a character came of it: an arrow key also
// answers TRUE. The character is posted as a separate message, so the loop retrieves it after the
// key message has been dispatched.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  WPARAM key = msg->wParam;
  WCHAR ch = 0;
  // Ctrl (without Alt) makes a letter its control character, as Ctrl+A is 1, and a digit nothing:
  // a shortcut never types the key's own character.
  const bool bControl = (GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_MENU) & 0x8000);
  if (key >= '0' && key <= '9') {
    if (!bControl) ch = static_cast<WCHAR>(key);
  } else if (key == ' ' || key == 0x0D || key == 0x08 || key == 0x09 || key == 0x1B) {
    ch = static_cast<WCHAR>(key);
  } else if (key >= 'A' && key <= 'Z') {
    // Shift or Caps Lock, not both, types the capital.
    const bool bCapital = ((GetKeyState(VK_SHIFT) & 0x8000) != 0) != ((GetKeyState(VK_CAPITAL) & 0x0001) != 0);
    // For C (67): with Ctrl 67 - 65 + 1 = 3, as a capital 67, otherwise 67 - 65 + 97 = 99, the
    // small c.
    ch = static_cast<WCHAR>(bControl ? key - 'A' + 1 : bCapital ? key : key - 'A' + 'a');
  }
  if (ch) PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a procedure bypasses the window procedure. This comes before the null-window test
  // because such a timer may have no window at all.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // Only a procedure of a live timer of this thread is called: a posted WM_TIMER with any other
    // lParam (from another process, say) must not make us jump to an address it chose.
    if (!CurrentQueue()->HasTimerProc(msg->hwnd, msg->wParam, proc)) return 0;
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  std::shared_ptr<Window> w = LookupWindow(msg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A window procedure runs only on the thread that owns the window, so a message copied to
  // another thread is refused here.
  if (w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  tx::user::RelayToSubclassingTooltips(*msg);
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

// Without MWMO_INPUTAVAILABLE only new messages end the wait; one that was seen earlier and left
// in the queue does not.
BOOL WaitMessage() {
  return MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

DWORD GetQueueStatus(UINT flags) {
  UINT current = 0, fresh = 0;
  CurrentQueue()->Status(&current, &fresh, flags);
  // The high word tells what is waiting, the low word what is new. An old posted message asked for
  // with QS_POSTMESSAGE (8) gives 0x00080000, a new one 0x00080008.
  return ((current & flags) << 16) | (fresh & flags & 0xFFFF);
}

BOOL GetInputState() {
  UINT current = 0, fresh = 0;
  CurrentQueue()->Status(&current, &fresh, 0);
  return (current & (QS_INPUT | QS_TIMER)) != 0;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, ms, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

// The queue waits as one more object after the caller's handles, so a result of WAIT_OBJECT_0 +
// count means messages. That extra place is why count must stay below MAXIMUM_WAIT_OBJECTS. The
// wait is cut into steps that end at the next timer or at the deadline, whichever is sooner.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD ms, DWORD wakeMask, DWORD flags) {
  if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // These references keep the objects alive during the wait, even if another thread closes a
  // handle meanwhile; the plain pointers in objects rely on them.
  std::vector<std::shared_ptr<tx::Waitable>> held(count);
  std::vector<tx::Waitable*> objects;
  for (DWORD i = 0; i < count; ++i) {
    held[i] = tx::LookupHandleAs<tx::Waitable>(handles[i]);
    if (!held[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(held[i].get());
  }
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  q->Touch();
  QueueWaitable queueWait(q, wakeMask & QS_ALLINPUT, flags & MWMO_INPUTAVAILABLE);
  objects.push_back(&queueWait);
  // Nanoseconds on the layer's clock, so 250 ms adds 250,000,000; -1 stands for no deadline. Being
  // fixed once, it does not move when the loop goes round.
  int64_t deadline = ms == INFINITE ? -1 : tx::Clock::Now().count() + static_cast<int64_t>(ms) * 1000000;
  for (;;) {
    int64_t now = tx::Clock::Now().count();
    DWORD step = deadline < 0 ? INFINITE : CeilMs(deadline - now);
    // A timer that falls due while we sleep must wake us: the wait itself knows nothing of timers.
    if (wakeMask & QS_TIMER) {
      int64_t due = q->NextTimerDue();
      // With 500 ms left and a timer due in 20 ms, the step is 20 ms. A timer already overdue
      // gives 0, so the queue is checked without sleeping.
      if (due >= 0) step = std::min(step, CeilMs(due - now));
    }
    // Left set, this flag would make TryTake succeed at once on each pass and the loop would never
    // sleep.
    q->ClearChanged(kTimersChanged);
    DWORD r;
    {
      ThreadQueue::Waiting waiting(*q);
      r = tx::WaitForObjects(objects.data(), objects.size(), flags & MWMO_WAITALL, step);
    }
    if (r == WAIT_FAILED) return r;
    // The step may have ended for a timer rather than for the caller's limit; only a passed
    // deadline, or a wait of 0 ms, is reported as a time-out.
    if (r == WAIT_TIMEOUT) {
      if (deadline >= 0 && tx::Clock::Now().count() >= deadline) return WAIT_TIMEOUT;
      if (ms == 0) return WAIT_TIMEOUT;
      continue;
    }
    // The queue was taken only because its timer list changed, and nothing the caller asked for is
    // there: go round to compute a new step. Returning would report messages that do not exist.
    if (r == WAIT_OBJECT_0 + count && !(flags & MWMO_WAITALL) && !queueWait.Ready(false)) continue;
    return r;
  }
}

BOOL InSendMessage() {
  return CurrentQueue()->inSend > 0;
}

// Gives the waiting sender its answer while the handler is still running, so that the handler may
// go on to something slow. It fails when no sent message is being handled, when the sender does
// not wait, or when the message is already done.
BOOL ReplyMessage(LRESULT result) {
  SentMessage* message = CurrentQueue()->handledSent;
  if (!message || message->notify || message->state.load(std::memory_order_acquire) == SentMessage::kDone)
    return FALSE;
  message->Complete(result, true);
  return TRUE;
}

namespace tx {

DWORD SendingProcessId() {
  return CurrentQueue()->sendingProcess;
}

}  // namespace tx

// The time of the message that GetMessageW or PeekMessageW last gave out, including one that was
// only peeked at with PM_NOREMOVE.
LONG GetMessageTime() {
  return CurrentQueue()->messageTime;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static std::mutex lock;
  static std::map<std::u16string, UINT> known;
  std::lock_guard<std::mutex> guard(lock);
  // Names differ by more than case or not at all: "MyEvent" and "MYEVENT" share one entry and so
  // one number.
  std::u16string key = tx::ToUpper(name);
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  UINT value = SessionMessageNumber(name);
  // Without a usable directory the numbers are at least unique in this process.
  if (value == 0) value = 0xC000 + static_cast<UINT>(known.size());
  known[key] = value;
  return value;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  std::shared_ptr<ThreadQueue> queue;
  if (hwnd) {
    std::shared_ptr<Window> w = LookupWindow(hwnd);
    if (!w || !w->queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The timer goes to the queue of the window's own thread, which may not be the calling one.
    queue = w->queue;
  } else {
    queue = CurrentQueue();
    // Without a window, the given id is kept only if it names a live timer of this thread with the
    // same procedure. Otherwise a new one is drawn: a first call with id 5 may answer 0x10000, and
    // the caller must use that answer with KillTimer. The counter is shared by all threads.
    if (id == 0 || !queue->HasTimerProc(nullptr, id, proc)) {
      static std::atomic<UINT_PTR> next{0x10000};
      id = next++;
    }
  }
  // A period of 0 becomes USER_TIMER_MINIMUM, so a timer cannot be due continuously.
  UINT period = std::clamp<UINT>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  Timer t;
  t.hwnd = hwnd ? ToValue(hwnd) : 0;
  t.id = id;
  t.period = period;
  t.due = tx::Clock::Now().count() + static_cast<int64_t>(period) * 1000000;
  t.proc = proc;
  queue->AddTimer(t);
  // Zero would read as failure, so a window's timer with id 0 answers 1. It is still stored under
  // 0, and KillTimer needs 0 to find it.
  return hwnd && id == 0 ? 1 : id;
}

// A timer without a window can be removed only from the thread that set it, as the search covers
// the calling thread's queue alone.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> queue;
  if (hwnd) {
    std::shared_ptr<Window> w = LookupWindow(hwnd);
    if (!w || !w->queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    queue = w->queue;
  } else {
    queue = CurrentQueue();
  }
  if (!queue->RemoveTimer(hwnd ? ToValue(hwnd) : 0, id)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

namespace tx {

// Answers whether any work was done. Sent messages are handled first so that a pass that ran only
// those still counts.
bool RunOneMessage() {
  std::shared_ptr<ThreadQueue> q = CurrentQueue();
  bool sent = q->HandleSent();
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return sent;
  if (msg.message == WM_QUIT) {
    // Puts the quit back for the loop outside, which would otherwise never learn of it, and
    // answers false so that RunUntilIdle stops.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

// The limit ends the run even if a window posts itself a new message for each one handled.
int RunUntilIdle(int limit) {
  int count = 0;
  while (count < limit && RunOneMessage()) ++count;
  return count;
}

int RunMessagesFor(DWORD ms) {
  int64_t deadline = Clock::Now().count() + static_cast<int64_t>(ms) * 1000000;
  int count = 0;
  for (;;) {
    count += RunUntilIdle();
    int64_t now = Clock::Now().count();
    if (now >= deadline) return count;
    DWORD r =
        MsgWaitForMultipleObjectsEx(0, nullptr, CeilMs(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_FAILED) return count;
    MSG probe;
    // A quit that was put back stays in the queue, so each further pass would stop and wake at
    // once until the deadline. Looking without removing ends the run and leaves the quit for the
    // outer loop.
    if (PeekMessageW(&probe, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return count;
  }
}

// Works on a snapshot, so nothing is removed or marked as seen. Thread 0 means the calling thread;
// a thread without a queue gives an empty list.
std::vector<QueuedMessage> InspectQueue(DWORD threadId) {
  std::shared_ptr<ThreadQueue> q =
      threadId == 0 || threadId == GetCurrentThreadId() ? CurrentQueue() : FindQueue(threadId);
  std::vector<QueuedMessage> out;
  if (!q) return out;
  for (const QueueSnapshotEntry& e : q->Snapshot()) {
    out.push_back(QueuedMessage{static_cast<QueuedKind>(e.kind), e.hwnd, e.message, e.wParam, e.lParam});
  }
  return out;
}

// Uses PostInput, not Post, so the message is queued as input rather than as an ordinary posted
// message.
BOOL PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = LookupWindow(hwnd);
  if (!w || !w->queue || !w->queue->PostInput(MSG{hwnd, message, wParam, lParam, TickNow(), {0, 0}})) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace tx

BOOL ChangeWindowMessageFilterEx(HWND hwnd, UINT message, DWORD action, CHANGEFILTERSTRUCT* status) {
  if (status && status->cbSize != sizeof(CHANGEFILTERSTRUCT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!LookupWindow(hwnd) || action > MSGFLT_DISALLOW) {
    SetLastError(LookupWindow(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only MSGFLT_DISALLOW sets the refusal; both MSGFLT_ALLOW and MSGFLT_RESET lift it.
  SetRefusedFromOtherProcesses(ToValue(hwnd), message, action == MSGFLT_DISALLOW);
  if (status) status->ExtStatus = 0;
  return TRUE;
}
