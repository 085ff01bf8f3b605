// The signals that ask the program to end, turned into its own end: a handler that only writes
// the signal's number to a pipe, and a thread that reads it and ends the program through its
// windows, as the desktop's end of the session does.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kernel/threads.h"
#include "platform/user/desktop.h"
#include "platform/user/window.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<int> g_caught{0};

struct EndTarget {
  std::mutex lock;
  std::condition_variable named;
  bool isNamed = false;
  HWND window = nullptr;
  DWORD thread = 0;
};

EndTarget& TheTarget() {
  static EndTarget* target = new EndTarget;  // the watcher outlives the program's statics
  return *target;
}

sigset_t EndSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndSignals) sigaddset(&set, sig);
  return set;
}

// Async-signal-safe only. A second signal finds the program ending already and ends it at once:
// with the default action back, the signal raised again ends the process once this handler returns.
void OnEndSignal(int sig) {
  const int saved = errno;
  if (g_caught.fetch_add(1) > 0) {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(sig, &fallback, nullptr);
    raise(sig);
  } else {
    const unsigned char byte = static_cast<unsigned char>(sig);
    (void)!write(g_pipe[1], &byte, 1);
  }
  errno = saved;
}

void EndThroughTheWindows() {
  EndTarget& target = TheTarget();
  HWND window;
  DWORD thread;
  {
    std::unique_lock<std::mutex> guard(target.lock);
    target.named.wait(guard, [&] { return target.isNamed; });
    window = target.window;
    thread = target.thread;
  }
  // A signal is not refused: the windows are told, not asked, so a recording is finished first.
  tx::TellEndSession(ENDSESSION_CLOSEAPP);
  if (window && IsWindow(window))
    PostMessageW(window, WM_CLOSE, 0, 0);
  else
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
}

// The one thread with the signals unblocked, for good: a second signal must find a thread that
// takes it, or it would wait blocked while the program hangs in its close.
void WatchEndSignals() {
  const sigset_t set = EndSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  for (;;) {
    unsigned char sig = 0;
    const ssize_t n = read(g_pipe[0], &sig, 1);
    if (n == 1) EndThroughTheWindows();
    if (n == 0 || (n < 0 && errno != EINTR)) pause();
  }
}

}  // namespace

namespace tx {

void CatchEndSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
    TheTarget().thread = GetCurrentThreadId();
    const sigset_t set = EndSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kEndSignals) sigaction(sig, &action, nullptr);
    // Blocked in its read until a signal comes; left behind at exit.
    std::thread(WatchEndSignals).detach();
  });
}

void SetEndSignalWindow(HWND hwnd) {
  EndTarget& target = TheTarget();
  std::lock_guard<std::mutex> guard(target.lock);
  target.window = hwnd;
  target.isNamed = true;
  target.named.notify_all();
}

}  // namespace tx
