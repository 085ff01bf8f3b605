// Inside the user area: the process's window table, classes and per-thread queues. Not part of
// the area's public headers.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace tx::user {

constexpr uint32_t kDesktopHandle = 0x10010;
// The parent value of message-only windows in the table.
constexpr uint32_t kMessageParent = 0xFFFFFFFD;

inline uint32_t ToValue(HWND hwnd) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}
inline HWND ToHwnd(uint32_t value) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}
// A handle as it may arrive from a record: only the low 32 bits count.
inline bool IsHandleValue(HWND hwnd) {
  return (reinterpret_cast<uintptr_t>(hwnd) >> 32) == 0 && hwnd != nullptr;
}

struct WindowClass {
  ATOM atom = 0;
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  LPCWSTR menuName = nullptr;  // a resource number, or the class's own copy below
  std::u16string menuNameText;
  std::vector<BYTE> extra;
  int windows = 0;
};

class ThreadQueue;

struct Window {
  uint32_t handle = 0;
  std::shared_ptr<WindowClass> cls;
  std::shared_ptr<ThreadQueue> queue;
  DWORD threadId = 0;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HINSTANCE instance = nullptr;
  uint32_t parent = 0;  // 0 for top-level windows, kMessageParent for message-only ones
  uint32_t owner = 0;
  std::vector<uint32_t> children;  // z-order, top first
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::u16string text;
  HICON bigIcon = nullptr;  // WM_SETICON
  HICON smallIcon = nullptr;
  RECT rect{};         // in the parent's client coordinates
  RECT clientInset{};  // frame widths: client = rect less these
  RECT normalRect{};   // where SW_RESTORE puts a minimised or maximised window
  uint32_t minimizeFlips = 0;  // times ShowWindow minimised or restored it: the desktop follows each
  std::vector<BYTE> extra;
  uint32_t lastActivePopup = 0;   // of a top-level window: the owned window last activated
  RECT update{};                  // the bounding box of updateRects
  std::vector<RECT> updateRects;  // the update region, client coordinates
  bool hasUpdate = false;
  bool erase = false;
  std::atomic<bool> destroying{false};
};

// A message sent from another thread or process, waiting in the receiver's queue.
struct SentMessage {
  enum State : int { kPending = 0, kRunning = 1, kDone = 2, kCancelled = 3 };
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // WM_COPYDATA from another process: the copied data and the record that points at it.
  std::vector<BYTE> data;
  COPYDATASTRUCT copy{};
  bool remote = false;
  DWORD senderProcessId = 0;  // of a remote sender
  bool notify = false;  // SendNotifyMessage: nobody waits for the answer
  std::shared_ptr<ThreadQueue> sender;
  int doneFd = -1;  // eventfd a remote sender's connection waits on
  // Runs on the completing thread, before anyone is woken (a remote sender's answer).
  std::function<void(SentMessage&)> onComplete;
  std::atomic<int> state{kPending};
  LRESULT result = 0;
  bool answered = false;
  SentMessage() = default;
  SentMessage(const SentMessage&) = delete;
  SentMessage& operator=(const SentMessage&) = delete;
  ~SentMessage();
  void Complete(LRESULT value, bool ok);
};

struct Timer {
  uint32_t hwnd = 0;
  UINT_PTR id = 0;
  UINT period = 0;  // scaled ms
  int64_t due = 0;  // scaled ns on the kernel clock
  TIMERPROC proc = nullptr;
};

struct QueueSnapshotEntry {
  int kind;  // 0 sent, 1 posted, 2 input, 3 quit, 4 paint, 5 timer
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Calls on a window of another thread or process that must run on the owner's thread travel as
// sent messages with these numbers, which no window procedure sees (real messages stop at 0xFFFF).
constexpr UINT kOpShowWindow = 0x7FFF0001;
constexpr UINT kOpIsIconic = 0x7FFF0002;
constexpr UINT kOpSetForeground = 0x7FFF0003;
constexpr UINT kOpLastActivePopup = 0x7FFF0004;
constexpr UINT kOpIsVisible = 0x7FFF0005;
constexpr bool IsWindowOp(UINT message) {
  return message >= kOpShowWindow && message <= kOpIsVisible;
}
// Runs one of them on the owner's thread.
LRESULT RunWindowOp(HWND hwnd, UINT op, WPARAM wParam);
// Runs a call on a window of another thread or process: false when there is no such window.
bool CallWindowOp(HWND hwnd, UINT op, WPARAM wParam, LRESULT* result);

// Extra queue bit: the timer list changed, so a waiter recomputes its deadline.
constexpr UINT kTimersChanged = 0x10000000;

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD threadId) : m_threadId(threadId) {}

  DWORD ThreadId() const { return m_threadId; }

  // Called from any thread.
  bool PostSent(std::shared_ptr<SentMessage> message);
  bool Post(const MSG& msg);
  bool PostInput(const MSG& msg);
  void PostQuit(int code);
  void AddTimer(const Timer& timer);
  bool RemoveTimer(uint32_t hwnd, UINT_PTR id);
  void RemoveWindow(uint32_t hwnd);
  void MarkPaint(uint32_t hwnd, bool needed);
  void Wake(UINT bits);
  std::vector<QueueSnapshotEntry> Snapshot();

  // Owner thread only.
  // Handles every pending sent message; answers whether there was one.
  bool HandleSent();
  // The next message by Windows' order, without handling sent ones. With sentFirst, a sent
  // message that came in meanwhile is answered kSentWaiting before anything is taken: the caller
  // handles it and asks again, so nothing posted, painted or timed overtakes it.
  // A window filter takes the window's messages and its descendants': family lists them all,
  // sorted.
  enum class Retrieved { kNothing, kMessage, kSentWaiting };
  Retrieved Retrieve(MSG* msg, HWND filter, const std::vector<uint32_t>& family, UINT first, UINT last,
                     UINT flags, bool remove, bool sentFirst);
  // The kinds in the queue, and those new since the last look (plus kTimersChanged); clears the
  // new bits of clearMask.
  void Status(UINT* current, UINT* fresh, UINT clearMask);
  void ClearChanged(UINT bits);
  // Whether a timer of this queue has that window, id and procedure.
  bool HasTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);
  // Sleeps until the queue changes or the real deadline passes (-1 none); the next timer to fall
  // due shortens the sleep. False on time-out.
  bool Sleep(uint32_t seen, int64_t realDeadline);
  int64_t NextTimerDue();
  void Touch();
  // Hung, as Windows counts it: not looking at its queue for five seconds while not waiting in it.
  bool Hung() const;
  // Marks the owner as waiting for messages (GetMessage, MsgWait..., a send's answer).
  class Waiting {
   public:
    explicit Waiting(ThreadQueue& q) : m_q(q) { m_q.m_waiting.fetch_add(1); }
    ~Waiting() {
      m_q.Touch();
      m_q.m_waiting.fetch_sub(1);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    ThreadQueue& m_q;
  };

  // Marks the queue gone: pending sent messages answer 0.
  void Close();
  bool Closed();

  std::atomic<uint32_t> word{0};
  // The message being handled for another thread, for InSendMessage.
  int inSend = 0;
  // The process that sent it when that was another one, for tx::SendingProcessId.
  DWORD sendingProcess = 0;
  // That message while its handler runs, for ReplyMessage (owner thread only).
  SentMessage* handledSent = nullptr;
  LONG messageTime = 0;
  // The thread's active top-level window and its focus window (owner thread only).
  uint32_t active = 0;
  uint32_t focus = 0;
  // The message Retrieve gave last came from the pointer or the keyboard (owner thread only).
  bool retrievedInput = false;

 private:
  bool Matches(const MSG& msg, HWND filter, const std::vector<uint32_t>& family, UINT first, UINT last);

  DWORD m_threadId;
  std::mutex m_lock;
  std::deque<std::shared_ptr<SentMessage>> m_sent;
  std::deque<MSG> m_posted;
  std::deque<MSG> m_input;
  bool m_quit = false;
  int m_quitCode = 0;
  std::vector<Timer> m_timers;
  std::vector<uint32_t> m_paint;
  UINT m_changed = 0;
  bool m_closed = false;
  std::atomic<int64_t> m_lastLook{0};
  std::atomic<int> m_waiting{0};
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);

// The process's windows and classes. One lock guards them; window procedures are always called
// without it.
struct Table {
  std::mutex lock;
  std::map<uint32_t, std::shared_ptr<Window>> windows;
  std::vector<uint32_t> topLevel;  // z-order, top first (message-only windows not included)
  std::vector<uint32_t> messageOnly;
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by upper-case name
  ATOM nextAtom = 0xC000;
};
Table& TheTable();

std::shared_ptr<Window> FindWindowLocked(Table& table, HWND hwnd);
std::shared_ptr<Window> LookupWindow(HWND hwnd);

// Helpers of the window files; "Locked" ones want the table's lock held.
std::u16string ClassKey(std::u16string_view name);
std::shared_ptr<WindowClass> FindClassLocked(Table& t, LPCWSTR name);
// The window, or null with ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> OwnWindow(HWND hwnd);
DWORD StyleOf(HWND hwnd);
bool IsTopLevel(const Window& w);
POINT WindowOriginLocked(Table& t, const Window& w);
POINT ClientOriginLocked(Table& t, const Window& w);
RECT ClientRectOf(const Window& w);
bool VisibleLocked(Table& t, const Window& w);
std::vector<uint32_t>* SiblingsLocked(Table& t, const Window& w);
void InsertZLocked(Table& t, Window& w, std::vector<uint32_t>& list, bool bottom);
// The window holding the mouse capture, of any thread; 0 for none.
uint32_t CaptureHandle();
// Lets Alt go, without a message: the desktop may have kept its release (its own Alt bindings
// take the keyboard), and an Alt the layer thinks held makes every later key a system key.
void ReleaseAlt();
// The enabled box a disabled top-level window waits on (its last active popup), or null.
HWND ModalBoxOf(HWND root);
// Sends as SendMessage does, calling at once on the owner's thread.
LRESULT Send(const std::shared_ptr<Window>& w, UINT message, WPARAM wParam, LPARAM lParam);
// ShowWindow without activation, for a window of this process.
BOOL ShowWindowLocal(const std::shared_ptr<Window>& w, int command);
// Gives a window tree that became visible a whole update region.
void InvalidateTree(const std::shared_ptr<Window>& w);

// Calls the window's procedure on the calling thread.
LRESULT CallProc(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam);
// Handles one message sent from another thread on the receiving thread.
void DeliverSent(const std::shared_ptr<SentMessage>& message);
// The in-process send to a window of another thread, with its wait.
bool SendToThread(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam,
                  UINT flags, UINT ms, LRESULT* result);
// Waits for a sent message's answer (own queue's sent messages handled unless SMTO_BLOCK).
bool WaitForAnswer(const std::shared_ptr<SentMessage>& message, UINT flags, UINT ms, LRESULT* result);

// Removes the windows of a thread that ends, without messages: the thread runs no more code.
void DestroyThreadWindows(DWORD threadId);
// Sets the WM_PAINT marks of a window tree that became visible or hidden.
void RefreshPaintMarks(const std::shared_ptr<Window>& window);

// A new session-wide handle value.
uint32_t AllocateHandle();

// Scaled milliseconds now, for message times.
DWORD TickNow();

// Input is aimed at a window when it comes in, but the thread may take it only after handling
// what came before: a press that took the capture or moved the focus. Aims a message taken from
// the input queue again, as of now: the pointer's at the capture window when there is one, or
// at the window under it when the one it was aimed at is gone; the keys at the focus.
void RetargetInput(MSG* msg);

}  // namespace tx::user
