// The signals that ask the program to end, turned into its own end: blocked in every thread the
// program starts, they are read from a signalfd by one thread, which ends the program through its
// windows, as the desktop's end of the session does. No handler has to run for them, which a
// sanitizer's runtime would put off until the thread it interrupted returns from its read. A
// thread that began before they were blocked takes one through a handler that only writes its
// number to a pipe the same thread reads.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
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

// Async-signal-safe only.
void OnEndSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  (void)!write(g_pipe[1], &byte, 1);
  errno = saved;
}

// A second signal finds the program ending already and ends it at once, by the signal's own
// default action.
[[noreturn]] void EndAtOnce(int sig) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(sig, &fallback, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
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

// Reads the signals for good, so that a second one is taken while the program hangs in its close;
// the first one's end runs on a thread of its own, which may wait for the main window to be named.
void WatchEndSignals(int signals) {
  for (;;) {
    pollfd fds[2] = {{signals, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    int sig = 0;
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info = {};
      if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        sig = static_cast<int>(info.ssi_signo);
    } else if (fds[1].revents & POLLIN) {
      unsigned char byte = 0;
      if (read(g_pipe[0], &byte, 1) == 1) sig = byte;
    }
    if (sig == 0) continue;
    if (g_caught.fetch_add(1) > 0) EndAtOnce(sig);
    std::thread(EndThroughTheWindows).detach();
  }
}

}  // namespace

namespace tx {

void CatchEndSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    const sigset_t set = EndSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const int signals = signalfd(-1, &set, SFD_CLOEXEC);
    if (signals < 0 || pipe2(g_pipe, O_CLOEXEC) != 0) {
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      if (signals >= 0) close(signals);
      return;
    }
    TheTarget().thread = GetCurrentThreadId();
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kEndSignals) sigaction(sig, &action, nullptr);
    // Blocked in its poll until a signal comes; left behind at exit.
    std::thread(WatchEndSignals, signals).detach();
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
