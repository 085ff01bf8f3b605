// Several processes on one store: concurrent writers, a reader seeing another process's (or
// thread's) change at once, and writers killed in the middle of a transaction or after it. The other
// processes are this test program started again in a child role.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace regtest;

constexpr const char16_t* kSharedKey = u"Software\\Tolvex\\Media\\Webcam";

// Starts this test program again as a child with a role; the child runs the role before main and
// exits (RunChildRole, below). A fresh program, not a fork: a forked child would inherit the
// parent's open database state, which SQLite does not allow to be used across fork.
pid_t Spawn(const std::string& role) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("TX_REGISTRY_CHILD=" + role);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {self.data(), nullptr};
  pid_t pid = 0;
  fflush(nullptr);
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1000;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1001;
}

std::string IntegrityCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    result = "cannot check";
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close_v2(db);
  return result;
}

// What writer w writes in round i; a reader recognises each value as one of them.
DWORD CounterOf(int w, int i) {
  return static_cast<DWORD>(w << 24 | i);
}
std::u16string TextOf(int w, int i) {
  return tx::FromUtf8("writer " + std::to_string(w) + " round " + std::to_string(i));
}
std::vector<BYTE> BlobOf(int w, int i) {
  std::vector<BYTE> b(16 + (i * 397) % 20000, static_cast<BYTE>(w * 31 + i));
  DWORD head = CounterOf(w, i);
  std::memcpy(b.data(), &head, 4);
  return b;
}

constexpr int kWriters = 2;
constexpr int kRounds = 500;

// Empty when the value is one of the written ones (or absent), else what is wrong with it.
std::string CheckValues(HKEY key) {
  Value counter = Get(key, u"Counter");
  if (counter.rc == ERROR_SUCCESS) {
    DWORD c = 0;
    if (counter.data.size() != 4 || counter.type != REG_DWORD) return "Counter has a wrong size or type";
    std::memcpy(&c, counter.data.data(), 4);
    int w = static_cast<int>(c >> 24), i = static_cast<int>(c & 0xFFFFFF);
    if (w < 1 || w > kWriters || i >= kRounds) return "Counter holds " + std::to_string(c);
  } else if (counter.rc != ERROR_FILE_NOT_FOUND) {
    return "Counter read failed: " + std::to_string(counter.rc);
  }
  Value text = Get(key, u"Text");
  if (text.rc == ERROR_SUCCESS) {
    bool known = false;
    for (int w = 1; w <= kWriters && !known; ++w)
      for (int i = 0; i < kRounds && !known; ++i) known = text.data == Bytes(TextOf(w, i));
    if (!known || text.type != REG_SZ) return "Text holds something never written";
  } else if (text.rc != ERROR_FILE_NOT_FOUND) {
    return "Text read failed: " + std::to_string(text.rc);
  }
  Value blob = Get(key, u"Blob");
  if (blob.rc == ERROR_SUCCESS) {
    if (blob.data.size() < 4) return "Blob too short";
    DWORD head = 0;
    std::memcpy(&head, blob.data.data(), 4);
    int w = static_cast<int>(head >> 24), i = static_cast<int>(head & 0xFFFFFF);
    if (w < 1 || w > kWriters || i >= kRounds || blob.data != BlobOf(w, i)) return "Blob holds a torn value";
  } else if (blob.rc != ERROR_FILE_NOT_FOUND) {
    return "Blob read failed: " + std::to_string(blob.rc);
  }
  return "";
}

int WriterProcess(int w) {
  for (int i = 0; i < kRounds; ++i) {
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, kSharedKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) rc = SetDword(key, u"Counter", CounterOf(w, i));
    if (rc == ERROR_SUCCESS) rc = SetText(key, u"Text", TextOf(w, i));
    if (rc == ERROR_SUCCESS) rc = SetBytes(key, u"Blob", REG_BINARY, BlobOf(w, i));
    // Keys come and go below the shared key too.
    std::u16string scratch = tx::FromUtf8("Scratch\\W" + std::to_string(w) + "\\R" + std::to_string(i % 10));
    HKEY sub = nullptr;
    if (rc == ERROR_SUCCESS)
      rc = RegCreateKeyExW(key, scratch.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
    if (rc == ERROR_SUCCESS) RegCloseKey(sub);
    if (rc == ERROR_SUCCESS && i % 10 == 9) {
      std::u16string mine = tx::FromUtf8("Scratch\\W" + std::to_string(w));
      rc = RegDeleteTreeW(key, mine.c_str());
    }
    if (rc == ERROR_SUCCESS && i % 7 == 0) {
      rc = RegDeleteValueW(key, u"Text");
      if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
      std::fprintf(stderr, "writer %d round %d failed with %d\n", w, i, static_cast<int>(rc));
      return 1;
    }
  }
  return 0;
}

TEST(RegistryProcesses, TwoWritersOfTheSameKeyLeaveAConsistentStore) {
  // Opened before the writers start, so that this process's first opening of the store does not
  // last until they are done.
  HKEY key = MustCreate(HKEY_CURRENT_USER, kSharedKey);
  std::vector<pid_t> writers;
  for (int w = 1; w <= kWriters; ++w) {
    writers.push_back(Spawn("writer " + std::to_string(w)));
    ASSERT_GT(writers.back(), 0);
  }

  // Read along while they write: every value seen is whole and one of the written ones.
  std::vector<std::string> problems;
  std::vector<int> exits(writers.size(), -1);
  auto running = [&] {
    bool any = false;
    for (size_t n = 0; n < writers.size(); ++n) {
      int status = 0;
      if (exits[n] != -1) continue;
      if (waitpid(writers[n], &status, WNOHANG) == writers[n]) {
        exits[n] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        any = true;
      }
    }
    return any;
  };
  // At least one read even when a loaded machine lets the writers finish first.
  do {
    std::string problem = CheckValues(key);
    if (!problem.empty()) problems.push_back(problem);
  } while (running());
  for (size_t n = 0; n < writers.size(); ++n) EXPECT_EQ(exits[n], 0) << "writer " << n + 1;
  EXPECT_TRUE(problems.empty()) << problems.front();

  EXPECT_EQ(IntegrityCheck(fs::path(StoreDir()) / "HKCU.db"), "ok");
  EXPECT_EQ(CheckValues(key), "");
  Value counter = Get(key, u"Counter");
  ASSERT_EQ(counter.rc, ERROR_SUCCESS);
  DWORD last = 0;
  std::memcpy(&last, counter.data.data(), 4);
  EXPECT_EQ(last & 0xFFFFFF, static_cast<DWORD>(kRounds - 1)) << "the last write of either writer wins";
  HKEY scratch = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key, u"Scratch", 0, KEY_READ, &scratch), ERROR_SUCCESS);
  DWORD subKeys = 99;
  EXPECT_EQ(RegQueryInfoKeyW(scratch, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u) << "each writer deleted its scratch tree last";
  RegCloseKey(scratch);
  RegCloseKey(key);
}

TEST(RegistryProcesses, AnotherProcessWriteIsSeenByTheNextRead) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, kSharedKey);
  ASSERT_EQ(SetDword(key, u"Switch", 0), ERROR_SUCCESS);
  ASSERT_EQ(Get(key, u"Switch").data, (std::vector<BYTE>{0, 0, 0, 0}));

  pid_t child = Spawn("switch");
  ASSERT_GT(child, 0);
  ASSERT_EQ(Wait(child), 0);
  // Same handle, no reopening.
  EXPECT_EQ(Get(key, u"Switch").data, (std::vector<BYTE>{1, 0, 0, 0}));
  EXPECT_EQ(Get(key, u"New").data, Bytes(u"from the child"));
  RegCloseKey(key);
}

// Reads are answered from memory while the store is unchanged; each of these changes by another
// process must show in the very next read after reads that filled that memory.
TEST(RegistryProcesses, AnotherProcessChangeIsSeenByTheNextRead) {
  struct Case {
    const char* role;
    std::function<void(HKEY shared, HKEY sub)> check;
  };
  const Case cases[] = {
      {"set sub",
       [](HKEY, HKEY sub) {
         EXPECT_EQ(Get(sub, u"V").data, (std::vector<BYTE>{7, 0, 0, 0}));
       }},
      {"delete value", [](HKEY, HKEY sub) { EXPECT_EQ(Get(sub, u"V").rc, ERROR_FILE_NOT_FOUND); }},
      {"delete key",
       [](HKEY shared, HKEY sub) {
         EXPECT_EQ(Get(sub, u"V").rc, ERROR_KEY_DELETED);
         HKEY again = nullptr;
         EXPECT_EQ(RegOpenKeyExW(shared, u"Sub", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
       }},
      {"replace key",
       [](HKEY shared, HKEY sub) {
         EXPECT_EQ(Get(sub, u"V").rc, ERROR_KEY_DELETED);
         HKEY again = nullptr;
         ASSERT_EQ(RegOpenKeyExW(shared, u"Sub", 0, KEY_READ, &again), ERROR_SUCCESS);
         EXPECT_EQ(Get(again, u"V").data, (std::vector<BYTE>{8, 0, 0, 0}));
         RegCloseKey(again);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    HKEY shared = MustCreate(HKEY_CURRENT_USER, kSharedKey);
    RegDeleteTreeW(shared, u"Sub");
    HKEY sub = MustCreate(shared, u"Sub");
    ASSERT_EQ(SetDword(sub, u"V", 0), ERROR_SUCCESS);
    for (int twice = 0; twice < 2; ++twice) {
      HKEY opened = nullptr;
      ASSERT_EQ(RegOpenKeyExW(shared, u"Sub", 0, KEY_READ, &opened), ERROR_SUCCESS);
      RegCloseKey(opened);
      ASSERT_EQ(Get(sub, u"V").data, (std::vector<BYTE>{0, 0, 0, 0}));
    }
    pid_t child = Spawn(c.role);
    ASSERT_GT(child, 0);
    ASSERT_EQ(Wait(child), 0);
    c.check(shared, sub);
    RegCloseKey(sub);
    RegCloseKey(shared);
  }
}

// One thread writes a rising count and says how far it got; another must never read less.
TEST(RegistryProcesses, AnotherThreadWriteIsSeenByTheNextRead) {
  constexpr DWORD kLast = 300;
  HKEY key = MustCreate(HKEY_CURRENT_USER, kSharedKey);
  ASSERT_EQ(SetDword(key, u"Rising", 0), ERROR_SUCCESS);
  std::atomic<DWORD> written{0};
  std::thread writer([&] {
    for (DWORD i = 1; i <= kLast; ++i) {
      if (SetDword(key, u"Rising", i) != ERROR_SUCCESS) return;
      written.store(i, std::memory_order_release);
    }
  });
  DWORD stale = 0, seen = 0;
  while (seen < kLast) {
    DWORD before = written.load(std::memory_order_acquire);
    Value v = Get(key, u"Rising");
    if (v.rc != ERROR_SUCCESS || v.data.size() != 4) break;
    std::memcpy(&seen, v.data.data(), 4);
    if (seen < before) ++stale;
    if (before == kLast && seen != kLast) break;
  }
  writer.join();
  EXPECT_EQ(seen, kLast);
  EXPECT_EQ(stale, 0u);
  RegCloseKey(key);
}

// A writer that began, was read around, committed and died before it said it was done leaves the
// store's change count odd and a changed value that no read may answer from memory.
TEST(RegistryProcesses, WriterDeadAfterItsCommitLeavesNothingStale) {
  const fs::path file = fs::path(StoreDir()) / "HKCU.db";
  HKEY key = MustCreate(HKEY_CURRENT_USER, kSharedKey);
  ASSERT_EQ(SetDword(key, u"Switch", 0), ERROR_SUCCESS);
  ASSERT_EQ(Get(key, u"Switch").data, (std::vector<BYTE>{0, 0, 0, 0}));
  ASSERT_EQ(Get(key, u"Switch").data, (std::vector<BYTE>{0, 0, 0, 0}));

  int fd = open((file.string() + "-changes").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  uint64_t count = 0;
  ASSERT_EQ(pread(fd, &count, sizeof count, 0), static_cast<ssize_t>(sizeof count));
  EXPECT_EQ(count % 2, 0u) << "no writer is at work";
  ++count;
  ASSERT_EQ(pwrite(fd, &count, sizeof count, 0), static_cast<ssize_t>(sizeof count));
  close(fd);
  // Read while the writer is at work, before its commit.
  ASSERT_EQ(Get(key, u"Switch").data, (std::vector<BYTE>{0, 0, 0, 0}));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  EXPECT_EQ(
      sqlite3_exec(db, "UPDATE vals SET data = x'01000000' WHERE name = 'Switch'", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close_v2(db);

  EXPECT_EQ(Get(key, u"Switch").data, (std::vector<BYTE>{1, 0, 0, 0}));
  // The next writer finishes what the dead one left, and reads are right after it too.
  ASSERT_EQ(SetDword(key, u"Switch", 2), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"Switch").data, (std::vector<BYTE>{2, 0, 0, 0}));
  EXPECT_EQ(Get(key, u"Switch").data, (std::vector<BYTE>{2, 0, 0, 0}));
  RegCloseKey(key);
}

// A forked child must not use the parent's connection: it opens its own, and the parent sees its
// write at once.
TEST(RegistryProcesses, ForkedChildOpensItsOwnStore) {
  HKEY key = MustCreate(HKEY_CURRENT_USER, kSharedKey);
  ASSERT_EQ(SetDword(key, u"Forked", 0), ERROR_SUCCESS);
  ASSERT_EQ(Get(key, u"Forked").data, (std::vector<BYTE>{0, 0, 0, 0}));
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = SetDword(key, u"Forked", 5) == ERROR_SUCCESS &&
              Get(key, u"Forked").data == std::vector<BYTE>{5, 0, 0, 0};
    _exit(ok ? 0 : 1);
  }
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(Get(key, u"Forked").data, (std::vector<BYTE>{5, 0, 0, 0}));
  RegCloseKey(key);
}

// Processes that all meet the same damaged settings at once set them aside once: each writes
// into the one new store, and none of their values is lost to a second setting aside.
TEST(RegistryProcesses, ProcessesMeetingDamagedSettingsAtOnceSetThemAsideOnce) {
  const char* szBefore = std::getenv("TX_REGISTRY_DIR");
  const std::string before = szBefore ? szBefore : "";
  const fs::path dir = txtest::MakeDir("damaged-at-once");
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  txtest::WriteFile(dir / "HKCU.db", noise);
  setenv("TX_REGISTRY_DIR", dir.c_str(), 1);
  fflush(nullptr);
  constexpr int kProcesses = 6;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::u16string name = u"v" + tx::FromUtf8(std::to_string(i));
      _exit(SetDword(HKEY_CURRENT_USER, name.c_str(), static_cast<DWORD>(i)) == ERROR_SUCCESS ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) EXPECT_EQ(Wait(child), 0);
  int nKept = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("HKCU-damaged-", 0) == 0) ++nKept;
  }
  EXPECT_EQ(nKept, 1);
  for (int i = 0; i < kProcesses; ++i) {
    const std::u16string name = u"v" + tx::FromUtf8(std::to_string(i));
    EXPECT_EQ(Get(HKEY_CURRENT_USER, name.c_str()).data, (std::vector<BYTE>{static_cast<BYTE>(i), 0, 0, 0})) << i;
  }
  EXPECT_NE(tx::TakeSetAsideRegistryStore(HKEY_CURRENT_USER), "");
  setenv("TX_REGISTRY_DIR", before.c_str(), 1);
}

long FileSize(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Moves the log into the database and empties it, so that a new write transaction shows as a
// growing log file.
void TruncateLog(const fs::path& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(db);
}

TEST(RegistryProcesses, WriterKilledMidTransactionLeavesThePreviousValue) {
  const fs::path file = fs::path(StoreDir()) / "HKCU.db";
  const fs::path log = file.string() + "-wal";
  const std::vector<BYTE> previous{'o', 'l', 'd'};
  HKEY key = MustCreate(HKEY_CURRENT_USER, kSharedKey);
  ASSERT_EQ(SetBytes(key, u"Big", REG_BINARY, previous), ERROR_SUCCESS);

  // The kill must land while the transaction's pages are being written but before its commit: the
  // log grows during the write. A fast machine may commit before the kill; then try larger.
  int killedMidWrite = 0;
  size_t size = 64u << 20;
  for (int attempt = 0; attempt < 4 && killedMidWrite == 0; ++attempt, size *= 2) {
    ASSERT_EQ(SetBytes(key, u"Big", REG_BINARY, previous), ERROR_SUCCESS);
    TruncateLog(file);
    pid_t child = Spawn("big " + std::to_string(size));
    ASSERT_GT(child, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FileSize(log) < (4 << 20) && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        child = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (child) {
      kill(child, SIGKILL);
      EXPECT_EQ(Wait(child), -SIGKILL);
    }

    EXPECT_EQ(IntegrityCheck(file), "ok") << "attempt " << attempt;
    Value v = Get(key, u"Big");
    ASSERT_EQ(v.rc, ERROR_SUCCESS) << "attempt " << attempt;
    if (v.data == previous) {
      ++killedMidWrite;
    } else {
      EXPECT_EQ(v.data.size(), size) << "a value is whole or absent";
    }
  }
  EXPECT_EQ(killedMidWrite, 1) << "no attempt was killed before its commit";

  // The store takes writes again: the dead writer's lock went with it.
  ASSERT_EQ(SetBytes(key, u"Big", REG_BINARY, {'n', 'e', 'w'}), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"Big").data, (std::vector<BYTE>{'n', 'e', 'w'}));
  RegCloseKey(key);
}

int SwitchProcess() {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSharedKey, 0, KEY_WRITE, &k) != ERROR_SUCCESS) return 1;
  return SetDword(k, u"Switch", 1) == ERROR_SUCCESS && SetText(k, u"New", u"from the child") == ERROR_SUCCESS
             ? 0
             : 2;
}

// The changes AnotherProcessChangeIsSeenByTheNextRead makes below the shared key.
int ChangeProcess(const std::string& role) {
  HKEY shared = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSharedKey, 0, KEY_ALL_ACCESS, &shared) != ERROR_SUCCESS) return 1;
  LSTATUS rc = ERROR_SUCCESS;
  if (role == "set sub" || role == "delete value") {
    HKEY sub = nullptr;
    rc = RegOpenKeyExW(shared, u"Sub", 0, KEY_ALL_ACCESS, &sub);
    if (rc == ERROR_SUCCESS) rc = role == "set sub" ? SetDword(sub, u"V", 7) : RegDeleteValueW(sub, u"V");
    RegCloseKey(sub);
  } else {
    rc = RegDeleteTreeW(shared, u"Sub");
    if (rc == ERROR_SUCCESS && role == "replace key") {
      HKEY sub = MustCreate(shared, u"Sub");
      rc = sub ? SetDword(sub, u"V", 8) : ERROR_CANTWRITE;
      RegCloseKey(sub);
    }
  }
  RegCloseKey(shared);
  return rc == ERROR_SUCCESS ? 0 : 2;
}

int BigWriterProcess(size_t size) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSharedKey, 0, KEY_WRITE, &k) != ERROR_SUCCESS) return 1;
  std::vector<BYTE> big(size, 0x5A);
  return SetBytes(k, u"Big", REG_BINARY, big) == ERROR_SUCCESS ? 0 : 2;
}

int RunChildRole(const std::string& role) {
  if (role.rfind("writer ", 0) == 0) return WriterProcess(std::stoi(role.substr(7)));
  if (role == "switch") return SwitchProcess();
  if (role == "set sub" || role == "delete value" || role == "delete key" || role == "replace key")
    return ChangeProcess(role);
  if (role.rfind("big ", 0) == 0) return BigWriterProcess(std::stoull(role.substr(4)));
  std::fprintf(stderr, "unknown child role %s\n", role.c_str());
  return 100;
}

// In a child started by Spawn, the role runs here, before main, and the test framework never starts.
[[maybe_unused]] const bool kIsChild = [] {
  const char* role = std::getenv("TX_REGISTRY_CHILD");
  if (role) _exit(RunChildRole(role));
  return false;
}();

}  // namespace
