// Named events, mutexes, semaphores and mappings, within one process and across processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/base/result.h"
#include "platform/base/wstr.h"
#include "platform/kernel/mapping.h"
#include "platform/kernel/named.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"
#include "tests/platform/kernel/child.h"
#include "tests/support/sandbox.h"

namespace {

using kerneltest::KillChild;
using kerneltest::StartChild;
using kerneltest::WaitChild;

constexpr DWORD kHangGuardMs = 20000;

std::u16string Env16(const char* name) {
  const char* v = std::getenv(name);
  return v ? tx::FromUtf8(v) : std::u16string();
}

// An event the parent creates and a child sets once it is ready.
struct ReadyEvent {
  explicit ReadyEvent(const char16_t* name) : handle(CreateEventW(nullptr, TRUE, FALSE, name)) {}
  ~ReadyEvent() { CloseHandle(handle); }
  bool Wait() const { return WaitForSingleObject(handle, kHangGuardMs) == WAIT_OBJECT_0; }
  HANDLE handle;
};

void SignalReady(const char16_t* name) {
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  ASSERT_NE(ready, nullptr) << "ready event missing, error " << GetLastError();
  SetEvent(ready);
  CloseHandle(ready);
}

TEST(NamedObjects, CreateOfAnExistingNameOpensItAndSaysSo) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"Shared");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"Shared");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Same object: the second call's arguments were ignored, and setting one sets the other.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "manual reset kept";
  CloseHandle(first);
  CloseHandle(second);
}

TEST(NamedObjects, OpenFailsWhenNobodyHoldsTheName) {
  struct Case {
    const char* what;
    HANDLE (*open)(LPCWSTR);
  } cases[] = {
      {"event", [](LPCWSTR n) { return OpenEventW(EVENT_ALL_ACCESS, FALSE, n); }},
      {"mutex", [](LPCWSTR n) { return OpenMutexW(MUTEX_ALL_ACCESS, FALSE, n); }},
      {"semaphore", [](LPCWSTR n) { return OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, n); }},
      {"mapping", [](LPCWSTR n) { return OpenFileMappingW(FILE_MAP_READ, FALSE, n); }},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.open(u"NeverCreated"), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << c.what;
  }
  // Gone again after the last close.
  HANDLE m = CreateMutexW(nullptr, FALSE, u"Brief");
  ASSERT_NE(m, nullptr);
  HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Brief");
  EXPECT_NE(opened, nullptr);
  CloseHandle(opened);
  CloseHandle(m);
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Brief"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(NamedObjects, OneNameHoldsOneKindOfObject) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"Taken");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Taken"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Taken"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(e);
}

TEST(NamedObjects, NamesWithAnyCharacterAndLongNamesAreDistinct) {
  std::u16string longA(300, u'a');
  std::u16string longB = longA + u"b";
  const std::u16string names[] = {u"a/b", u"a%2Fb", u"a b", u"..", u"\u00e9v\u00e9nement", longA, longB};
  std::vector<HANDLE> handles;
  for (const auto& n : names) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, n.c_str());
    ASSERT_NE(h, nullptr) << tx::ToUtf8(n);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << tx::ToUtf8(n) << " collided";
    handles.push_back(h);
  }
  for (HANDLE h : handles) CloseHandle(h);
}

TEST(NamedObjects, ViewKeepsTheMappingAfterItsHandleCloses) {
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0x400000, u"Channel");
  ASSERT_NE(m, nullptr);
  auto* view = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[0x3FFFFF], 0) << "starts zeroed";
  CloseHandle(m);
  view[0x2000] = 0x5A;
  HANDLE again = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Channel");
  ASSERT_NE(again, nullptr) << "error " << GetLastError();
  auto* reader = static_cast<const unsigned char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader[0x2000], 0x5A);
  EXPECT_TRUE(UnmapViewOfFile(reader));
  CloseHandle(again);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Channel"), nullptr);
}

TEST(NamedObjects, ReadOnlyMappingRefusesWriteViews) {
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, u"KVWebCamera");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  void* view = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 32);
  EXPECT_NE(view, nullptr);
  UnmapViewOfFile(view);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 33), nullptr) << "past the end";
  CloseHandle(m);
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, u"Empty"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- across processes ----

TEST(KernelChild, DISABLED_ReadAndAnswerMapping) {
  HANDLE m = OpenFileMappingW(FILE_MAP_WRITE, FALSE, u"Crossing");
  ASSERT_NE(m, nullptr) << "error " << GetLastError();
  auto* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  ASSERT_STREQ(view, "from parent");
  std::strcpy(view + 64, "from child");
  UnmapViewOfFile(view);
  CloseHandle(m);
}

TEST(NamedObjectsAcrossProcesses, MappingIsSharedAndGoneAfterBothClose) {
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Crossing");
  ASSERT_NE(m, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "from parent");
  EXPECT_EQ(WaitChild(StartChild("ReadAndAnswerMapping")), 0);
  EXPECT_STREQ(view + 64, "from child");
  UnmapViewOfFile(view);
  CloseHandle(m);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Crossing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(KernelChild, DISABLED_HoldMapping) {
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Held");
  ASSERT_NE(m, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "stale");
  SignalReady(u"HoldMappingReady");
  kerneltest::HoldUntilKilled();
}

TEST(NamedObjectsAcrossProcesses, MappingOfKilledHoldersIsGone) {
  ReadyEvent ready(u"HoldMappingReady");
  pid_t a = StartChild("HoldMapping");
  ASSERT_TRUE(ready.Wait());
  ResetEvent(ready.handle);
  pid_t b = StartChild("HoldMapping");
  ASSERT_TRUE(ready.Wait());
  HANDLE seen = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Held");
  EXPECT_NE(seen, nullptr) << "held by two children";
  CloseHandle(seen);
  KillChild(a);
  KillChild(b);
  WaitChild(a);
  WaitChild(b);
  // The next process to use the namespace removes what the dead left, memory included.
  EXPECT_EQ(WaitChild(StartChild("LookForObject")), 4);
  for (const auto& entry : std::filesystem::directory_iterator(tx::NamespaceDir())) {
    EXPECT_EQ(entry.path().filename().string().find("Held"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Held"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A new creator starts afresh: not "already exists", and zeroed.
  HANDLE fresh = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Held");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  auto* view = static_cast<const char*>(MapViewOfFile(fresh, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[0], 0);
  UnmapViewOfFile(view);
  CloseHandle(fresh);
}

TEST(KernelChild, DISABLED_WaitForEvent) {
  HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, u"Wakeup");
  ASSERT_NE(e, nullptr);
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SignalReady(u"WaitForEventReady");
  // The wait mixes the named event with an unnamed one, as the request dispatcher does.
  HANDLE both[] = {e, stop};
  DWORD r = WaitForMultipleObjects(2, both, FALSE, 10000);
  std::_Exit(r == WAIT_OBJECT_0 ? 0 : 10 + static_cast<int>(r == WAIT_TIMEOUT));
}

TEST(NamedObjectsAcrossProcesses, EventSetInOneProcessWakesAWaitInAnother) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, u"Wakeup");
  ReadyEvent ready(u"WaitForEventReady");
  pid_t child = StartChild("WaitForEvent");
  ASSERT_TRUE(ready.Wait());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it reach its wait
  auto start = std::chrono::steady_clock::now();
  SetEvent(e);
  EXPECT_EQ(WaitChild(child), 0) << "10: wait failed, 11: timed out";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  CloseHandle(e);
}

TEST(KernelChild, DISABLED_HoldMutex) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"Owned");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  SignalReady(u"HoldMutexReady");
  kerneltest::HoldUntilKilled();
}

TEST(NamedObjectsAcrossProcesses, KilledOwnerAbandonsTheMutexToTheNextWaiter) {
  HANDLE m = CreateMutexW(nullptr, FALSE, u"Owned");
  ASSERT_NE(m, nullptr);
  {
    ReadyEvent ready(u"HoldMutexReady");
    pid_t child = StartChild("HoldMutex");
    ASSERT_TRUE(ready.Wait());
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT) << "owned by the child";
    KillChild(child);
    WaitChild(child);
  }
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m)) << "the waiter owns it now";
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandoned only once";
  ReleaseMutex(m);

  // The owner dies while the waiter already sleeps, and the wait names the mutex by its index.
  ReadyEvent ready(u"HoldMutexReady");
  pid_t child = StartChild("HoldMutex");
  ASSERT_TRUE(ready.Wait());
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread killer([child] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    KillChild(child);
  });
  HANDLE objects[] = {stop, m};
  EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, kHangGuardMs), WAIT_ABANDONED_0 + 1);
  killer.join();
  WaitChild(child);
  ReleaseMutex(m);
  CloseHandle(stop);
  CloseHandle(m);
}

// The instance-name reservation: a 32-byte read-only mapping, the base name first, then the base
// name with "_0", "_1", ... appended; a name counts only when it did not exist yet.
HANDLE ReserveInstanceName(const std::u16string& base, std::u16string& reserved) {
  auto attempt = [](const std::u16string& name) -> HANDLE {
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, name.c_str());
    if (h && GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(h);
      return nullptr;
    }
    return h;
  };
  if (HANDLE h = attempt(base)) {
    reserved = base;
    return h;
  }
  for (int n = 0; n < 1000; ++n) {
    std::u16string name = base + u"_" + tx::FromUtf8(std::to_string(n));
    if (HANDLE h = attempt(name)) {
      reserved = name;
      return h;
    }
  }
  return nullptr;
}

TEST(KernelChild, DISABLED_ReserveInstanceName) {
  std::u16string name;
  HANDLE h = ReserveInstanceName(u"KVWebCamera", name);
  ASSERT_NE(h, nullptr);
  txtest::WriteFile(tx::ToUtf8(Env16("TX_RESERVED_FILE")), tx::ToUtf8(name));
  SignalReady(u"ReserveReady");
  kerneltest::HoldUntilKilled();
}

TEST(NamedObjectsAcrossProcesses, InstanceNamesAreReservedInTurnAndFreedByDeath) {
  ReadyEvent ready(u"ReserveReady");
  auto start = [&](const std::string& tag, std::string& reserved) {
    std::string file = (txtest::SandboxDir() / ("reserved-" + tag)).string();
    ResetEvent(ready.handle);
    pid_t pid = StartChild("ReserveInstanceName", {{"TX_RESERVED_FILE", file}});
    EXPECT_TRUE(ready.Wait()) << tag;
    reserved = txtest::ReadFile(file);
    return pid;
  };
  std::string a, b, c, d;
  pid_t pa = start("a", a);
  pid_t pb = start("b", b);
  pid_t pc = start("c", c);
  EXPECT_EQ(a, "KVWebCamera");
  EXPECT_EQ(b, "KVWebCamera_0");
  EXPECT_EQ(c, "KVWebCamera_1");
  KillChild(pa);
  WaitChild(pa);
  pid_t pd = start("d", d);
  EXPECT_EQ(d, "KVWebCamera") << "the base name is free again once its holder is gone";
  for (pid_t p : {pb, pc, pd}) {
    KillChild(p);
    WaitChild(p);
  }
}

// The single-instance guard: the first process creates the mapping, a later one finds it.
TEST(KernelChild, DISABLED_SingleInstance) {
  HANDLE h =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, u"CMurrowApp_SingleInstance");
  if (h && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    h = nullptr;
  }
  if (!h) std::_Exit(3);
  if (std::getenv("TX_HOLD")) {
    SignalReady(u"SingleReady");
    kerneltest::HoldUntilKilled();
  }
  std::_Exit(0);
}

TEST(NamedObjectsAcrossProcesses, SingleInstanceRefusesASecondAndAdmitsOneAfterAKill) {
  ReadyEvent ready(u"SingleReady");
  pid_t first = StartChild("SingleInstance", {{"TX_HOLD", "1"}});
  ASSERT_TRUE(ready.Wait());
  EXPECT_EQ(WaitChild(StartChild("SingleInstance")), 3) << "a second instance is refused";
  KillChild(first);
  WaitChild(first);
  EXPECT_EQ(WaitChild(StartChild("SingleInstance")), 0) << "admitted after the first was killed";
}

TEST(KernelChild, DISABLED_LookForObject) {
  HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, u"Private");
  std::_Exit(h ? 0 : 4);
}

TEST(NamedObjectsAcrossProcesses, ANamespaceEndsAtTheRuntimeFolder) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"Private");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitChild(StartChild("LookForObject")), 0) << "same user and runtime folder";
  std::string other = txtest::MakeDir("other-runtime").string();
  EXPECT_EQ(WaitChild(StartChild("LookForObject", {{"XDG_RUNTIME_DIR", other}})), 4)
      << "another runtime folder";
  CloseHandle(e);
}

}  // namespace
