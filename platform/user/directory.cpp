#include "platform/user/directory.h"
#include "platform/kernel/named.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/named.h"
#include "platform/kernel/process.h"
#include "platform/user/state.h"

namespace tx::user {

namespace {

constexpr uint32_t kWireMagic = 0x4D575854;  // "TXWM"
constexpr uint32_t kKindSend = 1;
constexpr uint32_t kKindPost = 2;
constexpr uint32_t kKindNotify = 3;
constexpr uint32_t kStatusOk = 0;
constexpr uint32_t kStatusNoWindow = 1;
constexpr uint32_t kStatusHung = 2;
constexpr uint32_t kStatusFailed = 3;
// WM_COPYDATA has no limit on Windows; this one only keeps a peer from exhausting memory.
constexpr uint32_t kMaxData = 64u << 20;
constexpr size_t kMaxListFile = 16u << 20;

// Fixed little-endian layout; both ends are this code on the same machine.
struct WireRequest {
  uint32_t magic;
  uint32_t kind;
  uint32_t hwnd;
  uint32_t message;
  uint64_t wParam;
  uint64_t lParam;
  uint64_t dataTag;
  uint32_t dataSize;
  uint32_t flags;
};
static_assert(sizeof(WireRequest) == 48);

struct WireReply {
  uint32_t magic;
  uint32_t status;
  int64_t result;
};
static_assert(sizeof(WireReply) == 16);

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : m_fd(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  int get() const { return m_fd; }
  int Release() { return std::exchange(m_fd, -1); }
  void Reset(int fd = -1) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Class names and titles may hold any character; the list keeps one window per line.
std::string Escape(std::u16string_view text) {
  std::string out;
  for (unsigned char c : ToUtf8(text)) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::u16string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      char hex[3] = {text[i + 1], text[i + 2], 0};
      char* end = nullptr;
      long v = std::strtol(hex, &end, 16);
      if (end == hex + 2) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return FromUtf8(out);
}

std::string ReadOpenFile(int fd) {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxListFile) return {};
  }
  return out;
}

std::string ReadSmallFile(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return {};
  return ReadOpenFile(fd.get());
}

// A window list is rewritten in place while its process holds it exclusively, which takes
// microseconds; a list held for longer than a reader waits belongs to a process that does not
// run, and is read as empty, as the list of a process that is gone.
std::string ReadWindowList(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return {};
  for (int attempt = 0; flock(fd.get(), LOCK_SH | LOCK_NB) != 0; ++attempt) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || attempt >= 200) return {};
    tx::Clock::SleepFor(std::chrono::milliseconds(1));
  }
  return ReadOpenFile(fd.get());
}

// This process's presence in the directory.
struct Presence {
  std::once_flag started;
  bool ok = false;
  std::string base;  // directory + "/<pid>-<tag>"
  Fd lock;
  Fd listener;
  Fd list;  // the window list, open from the first publication on
  std::mutex publishLock;
  bool ended = false;  // under publishLock: the files are gone, and no list is written again
  pid_t owner = 0;     // a forked child that exits leaves its parent's entry alone
};

Presence& ThePresence() {
  static Presence* presence = new Presence;  // outlives static destructors: the server thread uses it
  return *presence;
}

void HandleConnection(int rawFd);
void RemoveDead(const std::string& base);
void SweepDead(const std::string& dir);

// A process that ends removes its entry: the list and the socket first, so that the lock, while
// it is still there, never stands for a process whose other files are gone.
void RemoveOwnEntry() {
  Presence& p = ThePresence();
  std::lock_guard<std::mutex> publishing(p.publishLock);
  if (!p.ok || p.ended || p.owner != getpid()) return;
  p.ended = true;
  RemoveDead(p.base);
}

void ServeForever(int listener) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS) {
        tx::Clock::SleepFor(std::chrono::milliseconds(10));
        continue;
      }
      return;
    }
    // One thread per connection: a receiver that never answers holds only its own.
    std::thread(HandleConnection, fd).detach();
  }
}

void Start(Presence& p) {
  const std::string& dir = UserDir();
  if (dir.empty()) return;
  SweepDead(dir);
  std::random_device random;
  uint64_t tag = (static_cast<uint64_t>(random()) << 32) ^ random();
  char name[64];
  std::snprintf(name, sizeof name, "/%u-%016llx", static_cast<unsigned>(getpid()),
                static_cast<unsigned long long>(tag));
  p.base = dir + name;
  // The lock is taken before the file gets its name, so nobody ever sees it unlocked.
  std::string temp = p.base + ".tmp";
  Fd lock(open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0 || flock(lock.get(), LOCK_EX) != 0 ||
      rename(temp.c_str(), (p.base + ".lock").c_str()) != 0) {
    unlink(temp.c_str());
    return;
  }
  std::string sockPath = p.base + ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (sockPath.size() >= sizeof addr.sun_path) return;
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  Fd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0 || bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener.get(), 64) != 0) {
    return;
  }
  p.lock = std::move(lock);
  p.listener = std::move(listener);
  std::thread(ServeForever, p.listener.get()).detach();
  p.ok = true;
  p.owner = getpid();
  std::atexit(RemoveOwnEntry);
}

bool ProcessAlive(const std::string& lockPath) {
  Fd fd(open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return false;
  if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

void RemoveDead(const std::string& base) {
  unlink((base + ".win").c_str());
  unlink((base + ".sock").c_str());
  unlink((base + ".lock").c_str());
}

// The entries of processes that no longer run: a lock nobody holds, or a list, socket or
// half-made lock of a process id that is gone and whose lock is gone too (an end cut short). A
// live process holds its lock from before it has a name, and an id that runs again (reused) keeps
// its files: they are swept once that process has ended as well.
void SweepDead(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  for (const std::string& name : names) {
    const size_t dot = name.rfind('.');
    const size_t dash = name.find('-');
    if (dot == std::string::npos || dash == std::string::npos || dash == 0 || dash > dot) continue;
    char* end = nullptr;
    const unsigned long pid = std::strtoul(name.c_str(), &end, 10);
    if (end != name.c_str() + dash || pid == 0) continue;
    const std::string base = dir + "/" + name.substr(0, dot);
    const std::string kind = name.substr(dot);
    if (kind == ".lock") {
      if (!ProcessAlive(base + ".lock")) RemoveDead(base);
      continue;
    }
    if (kind != ".win" && kind != ".sock" && kind != ".tmp") continue;
    struct stat st;
    const bool hasLock = lstat((base + ".lock").c_str(), &st) == 0;
    if (!hasLock && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlink((dir + "/" + name).c_str());
  }
}

std::vector<ForeignWindow> ParseList(const std::string& text, const std::string& socketPath) {
  std::vector<ForeignWindow> out;
  size_t pos = 0;
  unsigned pid = 0;
  bool header = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // a line without its end was never finished
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (header) {
      if (std::sscanf(std::string(line).c_str(), "TXWIN1 %u", &pid) != 1) return {};
      header = false;
      continue;
    }
    size_t tab1 = line.find('\t');
    size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    unsigned handle = 0, tid = 0, parent = 0;
    if (std::sscanf(std::string(line.substr(0, tab1)).c_str(), "%x %u %x", &handle, &tid, &parent) != 3)
      continue;
    ForeignWindow w;
    w.handle = handle;
    w.processId = pid;
    w.threadId = tid;
    w.parent = parent;
    w.className = Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1));
    w.title = Unescape(line.substr(tab2 + 1));
    w.socketPath = socketPath;
    out.push_back(std::move(w));
  }
  return out;
}

Fd Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return Fd();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Fd();
  while (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINTR) return Fd();
  }
  return fd;
}

// Messages of the system that carry nothing but numbers may come from another process; those that
// carry pointers would make us read the sender's addresses (WM_COPYDATA's record is copied).
// Messages from WM_USER on are the applications' own and pass as they are, as on Windows.
std::mutex& RefusedLock() {
  static std::mutex s_lock;
  return s_lock;
}
std::map<uint32_t, std::set<UINT>>& RefusedMessages() {
  static std::map<uint32_t, std::set<UINT>> s_refused;
  return s_refused;
}

bool RefusedByWindow(uint32_t handle, UINT message) {
  std::lock_guard<std::mutex> lock(RefusedLock());
  auto it = RefusedMessages().find(handle);
  return it != RefusedMessages().end() && it->second.count(message) != 0;
}

bool AcceptedFromAnotherProcess(UINT message) {
  if (IsWindowOp(message)) return true;
  if (message >= WM_USER) return message <= 0xFFFF;
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return true;
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return true;
  switch (message) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_SYSCOMMAND:
    case WM_COMMAND:
    case WM_COPYDATA:
    case WM_TIMER:
    case WM_ENABLE:
    case WM_SHOWWINDOW:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_SETREDRAW:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_POWERBROADCAST:
    case WM_DISPLAYCHANGE:
    case WM_WTSSESSION_CHANGE:
    case WM_GETTEXTLENGTH:
      return true;
    default:
      return false;
  }
}

void Reply(int fd, uint32_t status, LRESULT result) {
  WireReply reply{kWireMagic, status, static_cast<int64_t>(result)};
  WriteAll(fd, &reply, sizeof reply);
}

void HandleConnection(int rawFd) {
  Fd fd(rawFd);
  // Only processes of this user may talk to our windows.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return;
  timeval readLimit{5, 0};
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &readLimit, sizeof readLimit);
  WireRequest req{};
  if (!ReadAll(fd.get(), &req, sizeof req)) return;
  if (req.magic != kWireMagic ||
      (req.kind != kKindSend && req.kind != kKindPost && req.kind != kKindNotify) ||
      req.dataSize > kMaxData || (req.dataSize != 0 && req.message != WM_COPYDATA)) {
    return;
  }
  if (!AcceptedFromAnotherProcess(req.message)) {
    Reply(fd.get(), kStatusFailed, 0);
    return;
  }
  std::vector<BYTE> data(req.dataSize);
  if (req.dataSize && !ReadAll(fd.get(), data.data(), data.size())) return;

  std::shared_ptr<Window> window = LookupWindow(ToHwnd(req.hwnd));
  if (!window || !window->queue) {
    Reply(fd.get(), kStatusNoWindow, 0);
    return;
  }
  if (RefusedByWindow(req.hwnd, req.message)) {
    Reply(fd.get(), kStatusFailed, 0);
    return;
  }
  if (req.kind == kKindPost) {
    if (req.message == WM_COPYDATA || IsWindowOp(req.message)) {
      Reply(fd.get(), kStatusFailed, 0);
      return;
    }
    MSG msg{ToHwnd(req.hwnd), req.message, static_cast<WPARAM>(req.wParam), static_cast<LPARAM>(req.lParam),
            TickNow(),        {0, 0}};
    // The answer goes first: the message may well end the receiving process (WM_CLOSE) before
    // this thread could write it.
    if (window->queue->Closed()) {
      Reply(fd.get(), kStatusFailed, 0);
      return;
    }
    Reply(fd.get(), kStatusOk, 0);
    window->queue->Post(msg);
    return;
  }
  if ((req.flags & SMTO_ABORTIFHUNG) && window->queue->Hung()) {
    Reply(fd.get(), kStatusHung, 0);
    return;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = ToHwnd(req.hwnd);
  sent->message = req.message;
  sent->wParam = static_cast<WPARAM>(req.wParam);
  sent->lParam = static_cast<LPARAM>(req.lParam);
  sent->remote = true;
  sent->senderProcessId = static_cast<DWORD>(cred.pid);
  if (req.message == WM_COPYDATA) {
    sent->data = std::move(data);
    sent->copy.dwData = static_cast<ULONG_PTR>(req.dataTag);
    sent->copy.cbData = req.dataSize;
    sent->copy.lpData = sent->data.empty() ? nullptr : sent->data.data();
    sent->lParam = reinterpret_cast<LPARAM>(&sent->copy);
  }
  if (req.kind == kKindNotify) {
    sent->notify = true;
    if (window->queue->Closed()) {
      Reply(fd.get(), kStatusFailed, 0);
      return;
    }
    Reply(fd.get(), kStatusOk, 0);
    window->queue->PostSent(sent);
    return;
  }
  sent->doneFd = eventfd(0, EFD_CLOEXEC);
  int replyFd = fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  if (sent->doneFd < 0 || replyFd < 0) {
    if (replyFd >= 0) close(replyFd);
    Reply(fd.get(), kStatusFailed, 0);
    return;
  }
  // The receiving thread writes the answer itself as it completes the message, before its loop
  // goes on: the message may end the receiving process (WM_SYSCOMMAND SC_CLOSE) right after.
  auto reply = std::make_shared<Fd>(replyFd);
  sent->onComplete = [reply](SentMessage& m) {
    Reply(reply->get(), m.answered ? kStatusOk : kStatusFailed, m.result);
    reply->Reset();
  };
  if (!window->queue->PostSent(sent)) {
    sent->state = SentMessage::kRunning;
    sent->Complete(0, false);
    return;
  }
  pollfd fds[2] = {{sent->doneFd, POLLIN, 0}, {fd.get(), POLLRDHUP, 0}};
  for (;;) {
    int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (fds[0].revents & POLLIN) return;
    if (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) break;
  }
  // The sender gave up: a message not yet started is withdrawn.
  int expected = SentMessage::kPending;
  sent->state.compare_exchange_strong(expected, SentMessage::kCancelled);
}

// Waits for the answer on a thread of its own, so that the sending thread waits on its queue
// like any sender and keeps handling messages sent to it.
struct RemoteCall {
  Fd fd;
  std::shared_ptr<SentMessage> pending;
  uint32_t status = kStatusFailed;
};

}  // namespace

const std::string& UserDir() {
  static const std::string* dir =
      new std::string(PrivateRuntimeDir("tx-user"));  // the server threads outlive statics
  return *dir;
}

void PublishWindows() {
  Presence& p = ThePresence();
  std::call_once(p.started, [&p] { Start(p); });
  if (!p.ok) return;
  // Held from the snapshot to the rename, so that an older list never replaces a newer one.
  std::lock_guard<std::mutex> publishing(p.publishLock);
  if (p.ended) return;
  std::string text = "TXWIN1 " + std::to_string(getpid()) + "\n";
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const auto& [handle, w] : t.windows) {
      if (w->destroying) continue;
      char head[64];
      std::snprintf(head, sizeof head, "%x %u %x\t", handle, static_cast<unsigned>(w->threadId), w->parent);
      text += head;
      text += Escape(w->cls ? w->cls->name : std::u16string());
      text += '\t';
      // Only top-level titles are wanted by other processes; children would rewrite the list on
      // every label change.
      if (w->parent == 0 || w->parent == kMessageParent) text += Escape(w->text);
      text += '\n';
    }
  }
  // Rewritten in place under a lock the readers share: a new file renamed over the old one at
  // every window's creation and end had the file system write each one out.
  if (p.list.get() < 0) {
    p.list.Reset(open((p.base + ".win").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (p.list.get() < 0) return;
  }
  const int fd = p.list.get();
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return;
  }
  const char* data = text.data();
  size_t done = 0;
  bool whole = true;
  while (done < text.size()) {
    ssize_t n = pwrite(fd, data + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!whole || ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
    // A list that could not be written whole lists nothing rather than a mix of two.
    [[maybe_unused]] const int cleared = ftruncate(fd, 0);
  }
  flock(fd, LOCK_UN);
}

std::vector<ForeignWindow> ForeignWindows() {
  std::vector<ForeignWindow> out;
  const std::string& dir = UserDir();
  if (dir.empty()) return out;
  std::string own = ThePresence().ok ? ThePresence().base : std::string();
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  std::vector<std::string> bases;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) {
      bases.push_back(dir + "/" + name.substr(0, name.size() - 5));
    }
  }
  closedir(d);
  for (const std::string& base : bases) {
    if (base == own) continue;
    if (!ProcessAlive(base + ".lock")) {
      RemoveDead(base);
      continue;
    }
    std::vector<ForeignWindow> list = ParseList(ReadWindowList(base + ".win"), base + ".sock");
    out.insert(out.end(), list.begin(), list.end());
  }
  return out;
}

std::optional<ForeignWindow> FindForeign(uint32_t handle) {
  for (ForeignWindow& w : ForeignWindows()) {
    if (w.handle == handle) return std::move(w);
  }
  return std::nullopt;
}

void SetRefusedFromOtherProcesses(uint32_t handle, UINT message, bool refused) {
  std::lock_guard<std::mutex> lock(RefusedLock());
  if (refused) {
    RefusedMessages()[handle].insert(message);
  } else if (auto it = RefusedMessages().find(handle); it != RefusedMessages().end()) {
    it->second.erase(message);
  }
}

void ForgetRefusedMessages(uint32_t handle) {
  std::lock_guard<std::mutex> lock(RefusedLock());
  RefusedMessages().erase(handle);
}

bool RemoteSend(const ForeignWindow& window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT ms,
                LRESULT* result) {
  WireRequest req{kWireMagic,
                  kKindSend,
                  window.handle,
                  message,
                  static_cast<uint64_t>(wParam),
                  static_cast<uint64_t>(lParam),
                  0,
                  0,
                  flags};
  const void* data = nullptr;
  if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || (cds->cbData && !cds->lpData) || cds->cbData > kMaxData) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    req.lParam = 0;
    req.dataTag = cds->dwData;
    req.dataSize = cds->cbData;
    data = cds->lpData;
  }
  auto call = std::make_shared<RemoteCall>();
  call->fd = Connect(window.socketPath);
  if (call->fd.get() < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!WriteAll(call->fd.get(), &req, sizeof req) ||
      (req.dataSize && !WriteAll(call->fd.get(), data, req.dataSize))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  call->pending = std::make_shared<SentMessage>();
  call->pending->sender = CurrentQueue();
  call->pending->state = SentMessage::kRunning;  // it runs over there; only the answer is awaited
  int fd = call->fd.get();
  std::thread([call] {
    WireReply reply{};
    bool ok = ReadAll(call->fd.get(), &reply, sizeof reply) && reply.magic == kWireMagic;
    call->status = ok ? reply.status : kStatusFailed;
    call->pending->Complete(ok ? static_cast<LRESULT>(reply.result) : 0, ok && reply.status == kStatusOk);
  }).detach();
  LRESULT value = 0;
  bool answered = WaitForAnswer(call->pending, flags, ms, &value);
  if (!answered && call->pending->state.load() != SentMessage::kDone) {
    // Time-out: hanging up tells the receiver to withdraw the message and ends the reader.
    shutdown(fd, SHUT_RDWR);
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  if (!answered) {
    SetLastError(call->status == kStatusNoWindow ? ERROR_INVALID_WINDOW_HANDLE
                 : call->status == kStatusHung   ? ERROR_TIMEOUT
                                                 : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (result) *result = value;
  return true;
}

bool RemotePost(const ForeignWindow& window, UINT message, WPARAM wParam, LPARAM lParam, bool notify) {
  WireRequest req{kWireMagic,
                  notify ? kKindNotify : kKindPost,
                  window.handle,
                  message,
                  static_cast<uint64_t>(wParam),
                  static_cast<uint64_t>(lParam),
                  0,
                  0,
                  0};
  Fd fd = Connect(window.socketPath);
  timeval limit{5, 0};
  if (fd.get() < 0 || setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
      !WriteAll(fd.get(), &req, sizeof req)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  WireReply reply{};
  if (!ReadAll(fd.get(), &reply, sizeof reply) || reply.magic != kWireMagic || reply.status != kStatusOk) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

UINT SessionMessageNumber(std::u16string_view name) {
  const std::string& dir = UserDir();
  if (dir.empty()) return 0;
  Fd fd(open((dir + "/messages").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0 || flock(fd.get(), LOCK_EX) != 0) return 0;
  std::string text = ReadSmallFile(dir + "/messages");
  UINT index = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    if (EqualsNoCase(Unescape(std::string_view(text).substr(pos, end - pos)), name)) return 0xC000 + index;
    ++index;
    pos = end + 1;
  }
  if (index >= 0x4000) return 0;
  std::string line = Escape(name) + "\n";
  if (lseek(fd.get(), 0, SEEK_END) < 0 ||
      write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    return 0;
  return 0xC000 + index;
}

bool SessionHandleBlock(uint32_t count, uint32_t* first) {
  static std::atomic<uint32_t>* counter = []() -> std::atomic<uint32_t>* {
    const std::string& dir = UserDir();
    if (dir.empty()) return nullptr;
    Fd fd(open((dir + "/handles").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return nullptr;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return nullptr;
    if (st.st_size < 4096 && ftruncate(fd.get(), 4096) != 0) return nullptr;
    void* view = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (view == MAP_FAILED) return nullptr;
    static_assert(std::atomic<uint32_t>::is_always_lock_free);
    return static_cast<std::atomic<uint32_t>*>(view);
  }();
  if (!counter) return false;
  *first = counter->fetch_add(count);
  return true;
}

}  // namespace tx::user
