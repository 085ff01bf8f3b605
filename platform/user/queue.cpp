// Per-thread message queues, and the waits of senders for their answers.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/base/result.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/waitable.h"
#include "platform/user/directory.h"
#include "platform/user/state.h"

namespace tx::user {

namespace {

// Nanoseconds on the scaled clock, the base of Timer::due and m_lastLook. They must not be mixed
// with RealNow, the base of the deadlines given to SleepOnWords.
int64_t ScaledNow() {
  return Clock::Now().count();
}

// A deadline zero milliseconds ahead is the present moment, so the result compares directly with
// what Clock::RealDeadline returns.
int64_t RealNow() {
  return Clock::RealDeadline(0);
}

UINT InputBits(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
  // WM_MOUSEMOVE equals WM_MOUSEFIRST (0x200), so it must be tested before the mouse range or
  // every move would count as a button.
  if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return QS_MOUSEBUTTON;
  return QS_RAWINPUT;
}

// The registry holds weak pointers, so being listed here never keeps a queue alive.
struct QueueRegistry {
  std::mutex lock;
  std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& TheRegistry() {
  static QueueRegistry* registry = new QueueRegistry;  // thread exits may come after static destructors
  return *registry;
}

// Ends the thread's queue with the thread: waiting senders get 0 and its windows go.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    DestroyThreadWindows(queue->ThreadId());
    queue->Close();
    QueueRegistry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.queues.find(queue->ThreadId());
    // An entry that a newer queue has replaced under the same thread id stays.
    if (it != r.queues.end() && it->second.lock() == queue) r.queues.erase(it);
  }
};

thread_local QueueHolder t_holder;

}  // namespace

// The message owns its eventfd, which closes when the last holder lets the message go.
SentMessage::~SentMessage() {
  if (doneFd >= 0) close(doneFd);
}

// Result and answered are written before the release store of kDone, so a waiter that reads kDone
// with acquire sees both.
void SentMessage::Complete(LRESULT value, bool ok) {
  result = value;
  answered = ok;
  if (onComplete) {
    onComplete(*this);
    // Cleared once it has run, which also frees whatever the callback captured.
    onComplete = nullptr;
  }
  // Both are copied first: after kDone is stored, this function touches only its own copies, as
  // the waiter may already be moving on.
  std::shared_ptr<ThreadQueue> waiter = sender;
  int fd = doneFd;
  state.store(kDone, std::memory_order_release);
  // No status bit is set; the changed word alone ends the sender's sleep, and WaitForAnswer then
  // finds kDone.
  if (waiter) waiter->Wake(0);
  if (fd >= 0) {
    uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof one);
    (void)n;
  }
}

// The calling thread's holder keeps the strong reference, so only the first call on a thread takes
// the registry's lock.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_holder.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    // m_lastLook starts at 0, so without this a new queue could count as hung before its thread
    // ever looked.
    queue->Touch();
    QueueRegistry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.queues[queue->ThreadId()] = queue;
    t_holder.queue = std::move(queue);
  }
  return t_holder.queue;
}

// Null when the thread has made no queue or its queue is already gone.
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
  QueueRegistry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.queues.find(threadId);
  return it == r.queues.end() ? nullptr : it->second.lock();
}

DWORD TickNow() {
  return GetTickCount();
}

// The word is raised before the wake-up: a thread about to sleep on the old value sees the
// difference and does not sleep through the change.
void ThreadQueue::Wake(UINT bits) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_changed |= bits;
  }
  word.fetch_add(1, std::memory_order_release);
  WakeWord(&word);
}

// The closed test and the push share one lock with Close, so a message is either refused here or
// found by Close and answered; none is stranded.
bool ThreadQueue::PostSent(std::shared_ptr<SentMessage> message) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return false;
    m_sent.push_back(std::move(message));
  }
  // Wake takes m_lock itself, so it must be called after the guard's block has ended.
  Wake(QS_SENDMESSAGE);
  return true;
}

bool ThreadQueue::Post(const MSG& msg) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return false;
    m_posted.push_back(msg);
  }
  Wake(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
  return true;
}

bool ThreadQueue::PostInput(const MSG& msg) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return false;
    m_input.push_back(msg);
  }
  Wake(InputBits(msg.message));
  return true;
}

// Quit is a flag, not a queue entry: Retrieve offers it only when no posted or input message
// matches. A second call before it is taken replaces the code.
void ThreadQueue::PostQuit(int code) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_quit = true;
    m_quitCode = code;
  }
  Wake(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

// Window and id together identify a timer, so setting an existing one again replaces its period,
// due time and procedure in place.
void ThreadQueue::AddTimer(const Timer& timer) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.hwnd == timer.hwnd && t.id == timer.id; });
    if (it != m_timers.end()) {
      *it = timer;
    } else {
      m_timers.push_back(timer);
    }
  }
  Wake(kTimersChanged);
}

// No wake is needed: a sleeper whose deadline came from this timer just gets up early and looks
// again.
bool ThreadQueue::RemoveTimer(uint32_t hwnd, UINT_PTR id) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = std::find_if(m_timers.begin(), m_timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == m_timers.end()) return false;
  m_timers.erase(it);
  return true;
}

// Posted and sent messages for the window stay queued; DeliverSent answers a sent one with 0 once
// the window cannot be found.
void ThreadQueue::RemoveWindow(uint32_t hwnd) {
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
  std::erase(m_paint, hwnd);
}

// A window stands in m_paint at most once. Only a new mark wakes the owner, since Status reports
// QS_PAINT as new for as long as the list is not empty.
void ThreadQueue::MarkPaint(uint32_t hwnd, bool needed) {
  bool added = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = std::find(m_paint.begin(), m_paint.end(), hwnd);
    if (needed && it == m_paint.end()) {
      m_paint.push_back(hwnd);
      added = true;
    } else if (needed) {
      // Marked again, it paints after the windows marked since: a child that a parent without
      // WS_CLIPCHILDREN paints over is marked after its parent, and so paints after it.
      m_paint.erase(it);
      m_paint.push_back(hwnd);
    } else if (it != m_paint.end()) {
      m_paint.erase(it);
    }
  }
  if (added) Wake(QS_PAINT);
}

// Lists the contents without taking anything. Due timers appear in list order, whereas Retrieve
// picks the one due earliest.
std::vector<QueueSnapshotEntry> ThreadQueue::Snapshot() {
  std::vector<QueueSnapshotEntry> out;
  std::lock_guard<std::mutex> guard(m_lock);
  for (const auto& s : m_sent) out.push_back({0, s->hwnd, s->message, s->wParam, s->lParam});
  for (const MSG& m : m_posted) out.push_back({1, m.hwnd, m.message, m.wParam, m.lParam});
  for (const MSG& m : m_input) out.push_back({2, m.hwnd, m.message, m.wParam, m.lParam});
  if (m_quit) out.push_back({3, nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0});
  for (uint32_t h : m_paint) out.push_back({4, ToHwnd(h), WM_PAINT, 0, 0});
  int64_t now = ScaledNow();
  for (const Timer& t : m_timers) {
    if (t.due <= now) out.push_back({5, ToHwnd(t.hwnd), WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc)});
  }
  return out;
}

void ThreadQueue::Touch() {
  m_lastLook.store(ScaledNow());
}

// The limit is 5 s in scaled nanoseconds and must be exceeded: with a last look at 10 s, the queue
// is not hung at 15 s but is just after.
bool ThreadQueue::Hung() const {
  return m_waiting.load() == 0 && ScaledNow() - m_lastLook.load() > 5'000'000'000;
}

// Each message is popped under the lock and delivered without it, because a window procedure may
// post to this queue or handle its sent messages in a nested call. Messages that arrive meanwhile
// are handled in the same loop.
bool ThreadQueue::HandleSent() {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> next;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_sent.empty()) break;
      next = std::move(m_sent.front());
      m_sent.pop_front();
    }
    any = true;
    DeliverSent(next);
  }
  return any;
}

bool ThreadQueue::Matches(const MSG& msg, HWND filter, const std::vector<uint32_t>& family, UINT first,
                          UINT last) {
  // A filter of -1 takes only thread messages, those with no window.
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (msg.hwnd != nullptr) return false;
  } else if (filter != nullptr && !std::binary_search(family.begin(), family.end(), ToValue(msg.hwnd))) {
    return false;
  }
  // Two zeros mean no range; otherwise both ends are included.
  if (first == 0 && last == 0) return true;
  return msg.message >= first && msg.message <= last;
}

// Tries posted messages, input, quit, paint and due timers in that order and returns the first
// match. The lock is held throughout, so the choice is made on one consistent state.
ThreadQueue::Retrieved ThreadQueue::Retrieve(MSG* msg, HWND filter, const std::vector<uint32_t>& family,
                                             UINT first, UINT last, UINT flags, bool remove, bool sentFirst) {
  // The high word of the flags holds the wanted QS_ bits: 0x00200001, PM_REMOVE with QS_PAINT,
  // gives kinds 0x20. No bits means every kind.
  UINT kinds = flags >> 16;
  if (kinds == 0) kinds = QS_ALLINPUT;
  std::lock_guard<std::mutex> guard(m_lock);
  retrievedInput = false;
  // Returning before the next line keeps the change bits for the caller's next try.
  if (sentFirst && !m_sent.empty()) return Retrieved::kSentWaiting;
  m_changed &= ~(QS_ALLINPUT | kTimersChanged);
  if (kinds & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) {
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
      if (!Matches(*it, filter, family, first, last)) continue;
      *msg = *it;
      // The iterator is invalid after the erase, which is harmless only because the loop is left
      // at once.
      if (remove) m_posted.erase(it);
      return Retrieved::kMessage;
    }
  }
  if (kinds & QS_INPUT) {
    for (auto it = m_input.begin(); it != m_input.end(); ++it) {
      if (!Matches(*it, filter, family, first, last)) continue;
      *msg = *it;
      if (remove) m_input.erase(it);
      retrievedInput = true;
      return Retrieved::kMessage;
    }
  }
  // The quit message reaches only loops that take every window's messages.
  if (m_quit && (kinds & QS_POSTMESSAGE) && filter == nullptr &&
      ((first == 0 && last == 0) || (first <= WM_QUIT && WM_QUIT <= last))) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, TickNow(), {0, 0}};
    // A mere peek leaves the flag set, so the quit message is offered again.
    if (remove) m_quit = false;
    return Retrieved::kMessage;
  }
  MSG probe{};
  if (kinds & QS_PAINT) {
    for (uint32_t h : m_paint) {
      probe = MSG{ToHwnd(h), WM_PAINT, 0, 0, TickNow(), {0, 0}};
      if (!Matches(probe, filter, family, first, last)) continue;
      // Stays until the window is validated.
      *msg = probe;
      return Retrieved::kMessage;
    }
  }
  if (kinds & QS_TIMER) {
    int64_t now = ScaledNow();
    Timer* best = nullptr;
    for (Timer& t : m_timers) {
      if (t.due > now) continue;
      probe = MSG{ToHwnd(t.hwnd), WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), TickNow(), {0, 0}};
      if (!Matches(probe, filter, family, first, last)) continue;
      // The strict comparison lets the earlier list entry win when two are due at the same time.
      if (!best || t.due < best->due) best = &t;
    }
    // A removed timer is next due one period from now, not from its old due time: with a period of
    // 100 ms, due at 1000 ms and taken at 1350 ms, it falls due at 1450 ms. A peek leaves it due.
    if (best) {
      *msg = MSG{ToHwnd(best->hwnd), WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc),
                 TickNow(),          {0, 0}};
      // However many periods were missed, one WM_TIMER stands for them all.
      if (remove) best->due = now + static_cast<int64_t>(best->period) * 1000000;
      return Retrieved::kMessage;
    }
  }
  return Retrieved::kNothing;
}

// The current kinds are worked out from the contents on each call, while the fresh ones rest
// mainly on m_changed, which Wake fills.
void ThreadQueue::Status(UINT* current, UINT* fresh, UINT clearMask) {
  std::lock_guard<std::mutex> guard(m_lock);
  UINT now = 0;
  if (!m_sent.empty()) now |= QS_SENDMESSAGE;
  if (!m_posted.empty() || m_quit) now |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  for (const MSG& m : m_input) now |= InputBits(m.message);
  if (!m_paint.empty()) now |= QS_PAINT;
  int64_t clock = ScaledNow();
  for (const Timer& t : m_timers) {
    if (t.due <= clock) now |= QS_TIMER;
  }
  *current = now;
  // Sent messages, paint and due timers count as new for as long as they are there.
  *fresh = (m_changed & (QS_ALLINPUT | kTimersChanged)) | (now & (QS_SENDMESSAGE | QS_PAINT | QS_TIMER));
  // Cleared last, so the caller still gets the bits this call removes.
  m_changed &= ~clearMask;
}

void ThreadQueue::ClearChanged(UINT bits) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_changed &= ~bits;
}

bool ThreadQueue::HasTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::any_of(m_timers.begin(), m_timers.end(),
                     [&](const Timer& t) { return t.hwnd == ToValue(hwnd) && t.id == id && t.proc == proc; });
}

// Timers already due do not count: one that matched the caller's filter was retrieved, and one
// that did not must not keep a filtered loop from sleeping.
int64_t ThreadQueue::NextTimerDue() {
  std::lock_guard<std::mutex> guard(m_lock);
  int64_t now = ScaledNow();
  // -1 means that no timer lies ahead, which Sleep takes as no limit.
  int64_t next = -1;
  for (const Timer& t : m_timers) {
    if (t.due > now && (next < 0 || t.due < next)) next = t.due;
  }
  return next;
}

// The caller must read word into seen before it looks through the queue. Anything that arrives
// between that look and the sleep then changes the word, and the sleep ends at once.
bool ThreadQueue::Sleep(uint32_t seen, int64_t realDeadline) {
  int64_t deadline = realDeadline;
  int64_t due = NextTimerDue();
  bool byTimer = false;
  if (due >= 0) {
    // The due time is on the scaled clock and the sleep on the real one, so the remaining span is
    // converted and added to the real time: due at 2500 ms with 2000 ms now leaves 500 scaled ms
    // for ToReal.
    int64_t wait = std::max<int64_t>(0, due - ScaledNow());
    int64_t timerReal = RealNow() + Clock::ToReal(std::chrono::nanoseconds(wait)).count();
    if (deadline < 0 || timerReal < deadline) {
      deadline = timerReal;
      // Remembered so that running out of time for a timer returns true and the caller looks for
      // the WM_TIMER instead of reporting a time-out.
      byTimer = true;
    }
  }
  WaitWord w{&word, seen};
  // Tested before the deadline, so a change counts even when the time is already up.
  if (word.load(std::memory_order_acquire) != seen) return true;
  if (deadline >= 0 && RealNow() >= deadline) return byTimer;
  bool woke = SleepOnWords(&w, 1, deadline);
  return woke || byTimer;
}

// Closed is set in the same locked step that empties the lists, so later posts are refused. The
// pending messages are answered after the lock is released, since Complete runs callbacks and
// locks the sender's queue.
void ThreadQueue::Close() {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_closed = true;
    pending.swap(m_sent);
    m_posted.clear();
    m_input.clear();
    m_timers.clear();
    m_paint.clear();
  }
  for (auto& m : pending) {
    int expected = SentMessage::kPending;
    // The exchange fails for a message whose sender has already withdrawn it, which is then just
    // dropped.
    if (m->state.compare_exchange_strong(expected, SentMessage::kRunning)) m->Complete(0, false);
  }
}

bool ThreadQueue::Closed() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_closed;
}

void DeliverSent(const std::shared_ptr<SentMessage>& message) {
  int expected = SentMessage::kPending;
  // Moving from pending to running claims the message; one cancelled by a timed-out sender never
  // reaches the window.
  if (!message->state.compare_exchange_strong(expected, SentMessage::kRunning)) return;
  std::shared_ptr<Window> window = LookupWindow(message->hwnd);
  // The window may have gone since the send. The false makes WaitForAnswer fail with
  // ERROR_INVALID_WINDOW_HANDLE.
  if (!window || window->threadId != GetCurrentThreadId()) {
    message->Complete(0, false);
    return;
  }
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (IsWindowOp(message->message)) {
    message->Complete(RunWindowOp(message->hwnd, message->message, message->wParam), true);
    return;
  }
  // The procedure may itself send and, while it waits, handle further messages here. The outer
  // values are therefore saved and put back, and inSend counts the depth: 1, then 2 for the nested
  // one, then 1 again.
  ++queue->inSend;
  const DWORD outerSender = queue->sendingProcess;
  queue->sendingProcess = message->remote ? message->senderProcessId : 0;
  SentMessage* const outerMessage = queue->handledSent;
  queue->handledSent = message.get();
  LRESULT result = CallProc(window, message->message, message->wParam, message->lParam);
  queue->handledSent = outerMessage;
  queue->sendingProcess = outerSender;
  --queue->inSend;
  // A handler that answered early with ReplyMessage has its sender on its way already.
  if (message->state.load(std::memory_order_acquire) != SentMessage::kDone) message->Complete(result, true);
}

bool WaitForAnswer(const std::shared_ptr<SentMessage>& message, UINT flags, UINT ms, LRESULT* result) {
  std::shared_ptr<ThreadQueue> own = CurrentQueue();
  // The deadline is a fixed moment, so wake-ups that bring no answer do not prolong the wait.
  int64_t deadline = ms == INFINITE ? -1 : Clock::RealDeadline(ms);
  for (;;) {
    // Read before the state: an answer that lands after the check below moves the word, so
    // SleepOnWords returns rather than missing it.
    uint32_t seen = own->word.load(std::memory_order_acquire);
    if (message->state.load(std::memory_order_acquire) == SentMessage::kDone) {
      if (result) *result = message->result;
      if (!message->answered) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return message->answered;
    }
    own->Touch();
    // Two threads sending to each other both get their answers: each handles the other's
    // message while it waits.
    if (!(flags & SMTO_BLOCK) && own->HandleSent()) continue;
    WaitWord w{&own->word, seen};
    bool woke;
    {
      // Covers only the sleep, so a thread stuck in a handler called from HandleSent is not
      // excused as waiting.
      ThreadQueue::Waiting waiting(*own);
      woke = SleepOnWords(&w, 1, deadline);
    }
    // An unchanged word means the time really ran out; otherwise the loop looks again.
    if (!woke && own->word.load() == seen) {
      // An answer that came at the last moment wins over the time-out.
      if (message->state.load() == SentMessage::kDone) continue;
      // A message not yet started is withdrawn; one already running answers nobody.
      int expected = SentMessage::kPending;
      message->state.compare_exchange_strong(expected, SentMessage::kCancelled);
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
  }
}

bool SendToThread(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam,
                  UINT flags, UINT ms, LRESULT* result) {
  std::shared_ptr<ThreadQueue> target = window->queue;
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Tested before anything is queued, so a refused send leaves no message behind.
  if ((flags & SMTO_ABORTIFHUNG) && target->Hung()) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  // Sender and receiver share ownership, so the message outlives a sender that gives up while the
  // handler runs.
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = ToHwnd(window->handle);
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = CurrentQueue();
  // The record is copied here too: a sender that times out may free its data while the receiver
  // is still reading it.
  if (message == WM_COPYDATA && lParam) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds->cbData && cds->lpData) {
      const auto* bytes = static_cast<const BYTE*>(cds->lpData);
      sent->data.assign(bytes, bytes + cds->cbData);
    }
    sent->copy = COPYDATASTRUCT{cds->dwData, cds->cbData, sent->data.empty() ? nullptr : sent->data.data()};
    // The pointer stays valid as long as the message, which lives on the heap and cannot be
    // copied.
    sent->lParam = reinterpret_cast<LPARAM>(&sent->copy);
  }
  // The queue may have closed after the window was looked up.
  if (!target->PostSent(sent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return WaitForAnswer(sent, flags, ms, result);
}

// Values come from blocks of 64, so the session is asked only once per block. A block starting at
// 0 gives 0x20000, 0x20002 and so on to 0x2007E; the block at 64 starts at 0x20080.
uint32_t AllocateHandle() {
  constexpr uint32_t kBlock = 64;
  constexpr uint32_t kFirst = 0x20000;
  static std::mutex lock;
  static uint32_t next = 0, end = 0;
  static uint32_t local = 0;
  std::lock_guard<std::mutex> guard(lock);
  // Both start at 0, so the first call fetches a block too.
  if (next == end) {
    uint32_t first = 0;
    // Without a session block, the local counter supplies its value from before the addition: 0,
    // then 64, then 128.
    if (!SessionHandleBlock(kBlock, &first)) first = (local += kBlock) - kBlock;
    next = first;
    end = first + kBlock;
  }
  // Even numbers, as window handles are on Windows.
  return kFirst + 2 * next++;
}

}  // namespace tx::user
