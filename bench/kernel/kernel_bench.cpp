// Kernel objects against their plain Linux counterparts, in the same run: a ping-pong between two
// processes over named auto-reset events, over a pair of pipes and over bare futex words in shared
// memory; and an uncontended lock and unlock of our mutexes, a critical section and a bare futex,
// with the mutex's ratio to the critical section timed in turns in one benchmark
// ("x_critical_section"); and the opening and closing of a handle.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/base/wstr.h"
#include "platform/kernel/sync.h"

extern char** environ;

namespace {

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
  return syscall(SYS_futex, word, op, value, nullptr, nullptr, 0);
}

// The partner process: answers every ping with a pong until told to stop.
pid_t StartPartner(const std::string& mode, const std::string& arg, const std::string& arg2 = "") {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  std::string m = "--partner=" + mode;
  std::string a = arg, b = arg2;
  char* argv[] = {self, m.data(), a.data(), b.data(), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, self, nullptr, nullptr, argv, environ);
  return pid;
}

void StopPartner(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::u16string Name(const char* what) {
  return tx::FromUtf8(std::string("bench-") + what + "-" + std::to_string(getpid()));
}

int RunEventPartner(const std::string& ping, const std::string& pong) {
  HANDLE in = OpenEventW(SYNCHRONIZE, FALSE, tx::FromUtf8(ping).c_str());
  HANDLE out = OpenEventW(EVENT_MODIFY_STATE, FALSE, tx::FromUtf8(pong).c_str());
  if (!in || !out) return 2;
  for (;;) {
    if (WaitForSingleObject(in, INFINITE) != WAIT_OBJECT_0) return 3;
    SetEvent(out);
  }
}

int RunPipePartner(const std::string& inFd, const std::string& outFd) {
  int in = std::atoi(inFd.c_str()), out = std::atoi(outFd.c_str());
  char c;
  while (read(in, &c, 1) == 1) {
    if (write(out, &c, 1) != 1) return 3;
  }
  return 0;
}

struct FutexPair {
  std::atomic<uint32_t> ping;
  std::atomic<uint32_t> pong;
};

// A one-shot flag on a futex word: set and wake; wait until set, then clear.
void Post(std::atomic<uint32_t>& w) {
  w.store(1, std::memory_order_release);
  Futex(&w, FUTEX_WAKE, 1);
}
void Take(std::atomic<uint32_t>& w) {
  while (w.exchange(0, std::memory_order_acquire) == 0) Futex(&w, FUTEX_WAIT, 0);
}

int RunFutexPartner(const std::string& fdText) {
  int fd = std::atoi(fdText.c_str());
  auto* pair = static_cast<FutexPair*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  if (pair == MAP_FAILED) return 2;
  for (;;) {
    Take(pair->ping);
    Post(pair->pong);
  }
}

void BM_PingPong_NamedEvents(benchmark::State& state) {
  std::u16string ping = Name("ping"), pong = Name("pong");
  HANDLE in = CreateEventW(nullptr, FALSE, FALSE, pong.c_str());
  HANDLE out = CreateEventW(nullptr, FALSE, FALSE, ping.c_str());
  pid_t partner = StartPartner("events", tx::ToUtf8(ping), tx::ToUtf8(pong));
  for (auto _ : state) {
    SetEvent(out);
    WaitForSingleObject(in, INFINITE);
  }
  StopPartner(partner);
  CloseHandle(in);
  CloseHandle(out);
}
BENCHMARK(BM_PingPong_NamedEvents)->UseRealTime();

void BM_PingPong_Pipes(benchmark::State& state) {
  int toPartner[2], fromPartner[2];
  if (pipe(toPartner) != 0 || pipe(fromPartner) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  pid_t partner = StartPartner("pipes", std::to_string(toPartner[0]), std::to_string(fromPartner[1]));
  char c = 'x';
  for (auto _ : state) {
    if (write(toPartner[1], &c, 1) != 1 || read(fromPartner[0], &c, 1) != 1) state.SkipWithError("io");
  }
  StopPartner(partner);
  for (int fd : {toPartner[0], toPartner[1], fromPartner[0], fromPartner[1]}) close(fd);
}
BENCHMARK(BM_PingPong_Pipes)->UseRealTime();

void BM_PingPong_BareFutex(benchmark::State& state) {
  int fd = memfd_create("bench-futex", 0);
  if (fd < 0 || ftruncate(fd, 4096) != 0) {
    state.SkipWithError("memfd");
    return;
  }
  auto* pair = static_cast<FutexPair*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  pid_t partner = StartPartner("futex", std::to_string(fd));
  for (auto _ : state) {
    Post(pair->ping);
    Take(pair->pong);
  }
  StopPartner(partner);
  munmap(pair, 4096);
  close(fd);
}
BENCHMARK(BM_PingPong_BareFutex)->UseRealTime();

void BM_Mutex_Unnamed(benchmark::State& state) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  for (auto _ : state) {
    WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  }
  CloseHandle(m);
}
BENCHMARK(BM_Mutex_Unnamed);

void BM_Mutex_Named(benchmark::State& state) {
  HANDLE m = CreateMutexW(nullptr, FALSE, Name("mutex").c_str());
  for (auto _ : state) {
    WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  }
  CloseHandle(m);
}
BENCHMARK(BM_Mutex_Named);

void BM_Mutex_CriticalSection(benchmark::State& state) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  for (auto _ : state) {
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
  }
  DeleteCriticalSection(&cs);
}
BENCHMARK(BM_Mutex_CriticalSection);

// Rounds of a wait and release of an unnamed mutex and of an enter and leave of a critical section
// in turns, so that both meet the same load.
void BM_Mutex_AgainstCriticalSection(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kRound = 4096;
  // The programs run threads: once one has been, the C++ library counts shared owners atomically,
  // as the programs pay for.
  std::thread([] {}).join();
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  double ours = 0, anchor = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kRound; ++i) {
      WaitForSingleObject(m, INFINITE);
      ReleaseMutex(m);
    }
    auto middle = Clock::now();
    for (int i = 0; i < kRound; ++i) {
      EnterCriticalSection(&cs);
      LeaveCriticalSection(&cs);
    }
    auto end = Clock::now();
    ours += std::chrono::duration<double, std::nano>(middle - start).count();
    anchor += std::chrono::duration<double, std::nano>(end - middle).count();
  }
  DeleteCriticalSection(&cs);
  CloseHandle(m);
  const double rounds = static_cast<double>(state.iterations()) * kRound;
  state.counters["mutex_ns"] = ours / rounds;
  state.counters["cs_ns"] = anchor / rounds;
  state.counters["x_critical_section"] = ours / anchor;
}
BENCHMARK(BM_Mutex_AgainstCriticalSection);

// What a program pays to open and close an event, alone and while another thread of the process
// keeps running lookups (the close must then reach that thread's processor).
void BM_Handle_CreateClose(benchmark::State& state) {
  std::atomic<bool> stop{false};
  std::thread busy;
  if (state.range(0) != 0) {
    HANDLE other = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    busy = std::thread([&stop, other] {
      while (!stop.load(std::memory_order_relaxed)) WaitForSingleObject(other, 0);
      CloseHandle(other);
    });
  }
  for (auto _ : state) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(e);
  }
  stop = true;
  if (busy.joinable()) busy.join();
}
BENCHMARK(BM_Handle_CreateClose)->ArgName("busy_thread")->Arg(0)->Arg(1)->UseRealTime();

// The classic three-state futex lock: 0 free, 1 taken, 2 taken with sleepers.
void BM_Mutex_BareFutex(benchmark::State& state) {
  std::atomic<uint32_t> word{0};
  for (auto _ : state) {
    uint32_t expected = 0;
    if (!word.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
      if (expected != 2) expected = word.exchange(2, std::memory_order_acquire);
      while (expected != 0) {
        Futex(&word, FUTEX_WAIT_PRIVATE, 2);
        expected = word.exchange(2, std::memory_order_acquire);
      }
    }
    if (word.exchange(0, std::memory_order_release) == 2) Futex(&word, FUTEX_WAKE_PRIVATE, 1);
  }
  benchmark::DoNotOptimize(word.load());
}
BENCHMARK(BM_Mutex_BareFutex);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--partner=", 10) == 0) {
    std::string mode = argv[1] + 10;
    std::string a = argc > 2 ? argv[2] : "", b = argc > 3 ? argv[3] : "";
    if (mode == "events") return RunEventPartner(a, b);
    if (mode == "pipes") return RunPipePartner(a, b);
    if (mode == "futex") return RunFutexPartner(a);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
