#include "platform/registry/store.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/base/debug.h"
#include "platform/base/result.h"
#include "platform/base/wstr.h"

namespace tx::reg {

namespace fs = std::filesystem;

namespace {

// Long enough to outlast any other process's write, short enough that a stuck store is reported.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kSchemaVersion = 1;
// A settings store holds few and small values; past these the cache starts again.
constexpr size_t kCacheEntries = 4096;
constexpr size_t kCacheBytes = 1 << 20;
constexpr size_t kCachedValueBytes = 64 * 1024;

const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded BLOB NOT NULL,
  written INTEGER NOT NULL DEFAULT 0,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(1, 0, '', x'');
PRAGMA user_version = 1;
)sql";

const char* FileName(Root root) {
  switch (root) {
    case Root::ClassesRoot:
      return "HKCR.db";
    case Root::CurrentUser:
      return "HKCU.db";
    case Root::LocalMachine:
      return "HKLM.db";
  }
  return "";
}

// Appends the user's home folder, from the environment or else the user database.
bool AppendHomeDir(std::string& path) {
  const char* home = std::getenv("HOME");
  if (home && *home) {
    path += home;
    return true;
  }
  std::array<char, 4096> buf{};
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir ||
      !*found->pw_dir)
    return false;
  path += found->pw_dir;
  return true;
}

bool AppendProgramDir(std::string& path) {
  const char* dir = std::getenv("TX_PROGRAM_DIR");
  if (dir && *dir) {
    path += dir;
    return true;
  }
  // Every registry call asks; the executable's folder cannot change while the process runs.
  static const std::string executableDir = [] {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
  }();
  path += executableDir;
  return !executableDir.empty();
}

// Folded names are stored as big-endian UTF-16 so that the database's byte order of them is the
// order of their code units, which is the order Windows enumerates subkeys in.
void FoldInto(std::string& out, std::u16string_view name) {
  out.resize(name.size() * 2);
  for (size_t i = 0; i < name.size(); ++i) {
    WCHAR upper = TxToUpper(name[i]);
    out[2 * i] = static_cast<char>(upper >> 8);
    out[2 * i + 1] = static_cast<char>(upper & 0xFF);
  }
}

std::string Folded(std::u16string_view name) {
  std::string out;
  FoldInto(out, name);
  return out;
}

LONG MapError(int code, bool write) {
  switch (code & 0xFF) {
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    default:
      return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

// A prepared statement in use: bound, stepped, then reset for the next user.
class Stmt {
 public:
  Stmt(Connection& c, const char* sql) : m_c(c), m_s(c.Prepare(sql)) {}
  ~Stmt() {
    sqlite3_reset(m_s);
    sqlite3_clear_bindings(m_s);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, int64_t v) {
    Check(sqlite3_bind_int64(m_s, i, v));
    return *this;
  }
  Stmt& BindText(int i, std::u16string_view v) {
    Check(sqlite3_bind_text16(m_s, i, v.empty() ? u"" : v.data(), static_cast<int>(v.size() * 2),
                              SQLITE_TRANSIENT));
    return *this;
  }
  // The caller's data is bound without a copy (values may be large): it must outlive the Step.
  Stmt& BindBlob(int i, const void* data, size_t size, sqlite3_destructor_type keep = SQLITE_STATIC) {
    if (size == 0) {
      Check(sqlite3_bind_zeroblob(m_s, i, 0));
    } else {
      Check(sqlite3_bind_blob64(m_s, i, data, size, keep));
    }
    return *this;
  }
  Stmt& BindFolded(int i, std::u16string_view name) {
    std::string f = Folded(name);
    return BindBlob(i, f.data(), f.size(), SQLITE_TRANSIENT);
  }
  // True while rows come.
  bool Step() {
    int rc = sqlite3_step(m_s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqlError{rc};
  }
  int64_t Int(int col) { return sqlite3_column_int64(m_s, col); }
  std::u16string Text(int col) {
    const void* p = sqlite3_column_text16(m_s, col);
    int bytes = sqlite3_column_bytes16(m_s, col);
    if (!p) {
      if (sqlite3_errcode(m_c.db()) == SQLITE_NOMEM) throw std::bad_alloc();
      return {};
    }
    return std::u16string(static_cast<const char16_t*>(p), static_cast<size_t>(bytes) / 2);
  }
  std::vector<BYTE> Blob(int col) {
    const void* p = sqlite3_column_blob(m_s, col);
    int bytes = sqlite3_column_bytes(m_s, col);
    if (!p || bytes <= 0) return {};
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + bytes);
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw SqlError{rc};
  }
  Connection& m_c;
  sqlite3_stmt* m_s;
};

// Joined as text in one buffer rather than as paths: every registry call places its store anew.
void Append(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

}  // namespace

std::string StoreFile(Root root) {
  std::string file;
  file.reserve(256);
  const char* dir = std::getenv("TX_REGISTRY_DIR");
  if (dir && *dir) {
    file += dir;
  } else if (root == Root::CurrentUser) {
    // The XDG rule: a relative XDG_CONFIG_HOME is ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
      file += config;
    } else {
      if (!AppendHomeDir(file)) return {};
      Append(file, ".config");
    }
    Append(file, "TXVendalo");
    Append(file, "registry");
  } else {
    if (!AppendProgramDir(file)) return {};
    Append(file, "registry");
  }
  Append(file, FileName(root));
  return file;
}

int64_t NowFileTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
  return kUnixEpochAsFileTime + static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

// ---- ChangeCounter ----

std::unique_ptr<ChangeCounter> ChangeCounter::Open(const std::string& dbFile, bool writable) {
  std::string file = dbFile + "-changes";
  // Made with the database's permissions, as SQLite makes its own side files.
  struct stat db {};
  mode_t mode = stat(dbFile.c_str(), &db) == 0 ? (db.st_mode & 0777) : 0644;
  int fd = open(file.c_str(), (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  struct stat st {};
  bool sized = fstat(fd, &st) == 0 && (st.st_size >= static_cast<off_t>(sizeof(uint64_t)) ||
                                       (writable && ftruncate(fd, sizeof(uint64_t)) == 0));
  void* map = sized ? mmap(nullptr, sizeof(uint64_t), writable ? PROT_READ | PROT_WRITE : PROT_READ,
                           MAP_SHARED, fd, 0)
                    : MAP_FAILED;
  if (map == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<ChangeCounter>(fd, static_cast<uint64_t*>(map));
}

ChangeCounter::~ChangeCounter() {
  munmap(m_count, sizeof(uint64_t));
  close(m_fd);
}

uint64_t ChangeCounter::Load() const {
  return __atomic_load_n(m_count, __ATOMIC_ACQUIRE);
}

uint64_t ChangeCounter::BeginWrite() {
  // Odd already when a writer died before its end: stays odd, but moves.
  uint64_t now = Load();
  uint64_t begun = now + (now % 2 == 0 ? 1 : 2);
  __atomic_store_n(m_count, begun, __ATOMIC_SEQ_CST);
  return begun;
}

void ChangeCounter::EndWrite(uint64_t begun) {
  // Only while no later writer has begun: its commit may still be on the way.
  __atomic_compare_exchange_n(m_count, &begun, begun + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

namespace {

// Moves whenever a store opens its database, which is when its place may have moved.
std::atomic<uint64_t> g_storesOpened{0};

// The user's and the machine's counters, opened apart from the stores so that a reader takes no
// store's lock. Counters once published stay mapped: a reader may still be loading from them.
struct StampWatch {
  std::mutex lock;
  std::vector<std::unique_ptr<ChangeCounter>> kept;
  std::atomic<ChangeCounter*> user{nullptr}, machine{nullptr};
  std::atomic<uint64_t> opened{~uint64_t{0}};
  // The opening count at which the counters could not be opened: tried again once it moves.
  std::atomic<uint64_t> failed{~uint64_t{0}};
};

std::unique_ptr<ChangeCounter> WatchCounter(Root root) {
  std::string file = StoreFile(root);
  if (file.empty()) return nullptr;
  // Made here when no writer has made it yet, so that the first write is seen too.
  std::unique_ptr<ChangeCounter> counter = ChangeCounter::Open(file, true);
  return counter ? std::move(counter) : ChangeCounter::Open(file, false);
}

uint64_t StampOf(const ChangeCounter* user, const ChangeCounter* machine) {
  uint64_t u = user->Load(), m = machine->Load();
  if ((u | m) & 1) return ReadCache::kNone;
  // Both halves even: the user's count below bit 41, the machine's above it, still even.
  return u + (m << 40);
}

}  // namespace

uint64_t ChangeStamp() {
  static auto* watch = new StampWatch;  // never destroyed: traces run while the process exits
  uint64_t opened = g_storesOpened.load(std::memory_order_acquire);
  ChangeCounter* user = watch->user.load(std::memory_order_acquire);
  ChangeCounter* machine = watch->machine.load(std::memory_order_acquire);
  if (user && machine && watch->opened.load(std::memory_order_acquire) == opened)
    return StampOf(user, machine);
  if (watch->failed.load(std::memory_order_acquire) == opened) return ReadCache::kNone;
  std::lock_guard<std::mutex> guard(watch->lock);
  std::unique_ptr<ChangeCounter> u = WatchCounter(Root::CurrentUser), m = WatchCounter(Root::LocalMachine);
  if (!u || !m) {
    watch->failed.store(opened, std::memory_order_release);
    return ReadCache::kNone;
  }
  user = u.get();
  machine = m.get();
  watch->kept.push_back(std::move(u));
  watch->kept.push_back(std::move(m));
  watch->user.store(user, std::memory_order_release);
  watch->machine.store(machine, std::memory_order_release);
  watch->opened.store(opened, std::memory_order_release);
  return StampOf(user, machine);
}

// ---- ReadCache ----

void ReadCache::Clear() {
  count = kNone;
  keys.clear();
  children.clear();
  values.clear();
  bytes = 0;
}

void ReadCache::Bound() {
  if (keys.size() + children.size() + values.size() > kCacheEntries || bytes > kCacheBytes) Clear();
}

// ---- Connection ----

Connection::Connection(sqlite3* db, std::string file, bool writable)
    : m_db(db),
      m_file(std::move(file)),
      m_writable(writable),
      m_counter(ChangeCounter::Open(m_file, writable)) {}

Connection::~Connection() {
  if (!m_db) return;
  for (auto& [sql, s] : m_statements) sqlite3_finalize(s);
  sqlite3_close_v2(m_db);
}

std::string_view Connection::Fold(std::u16string_view name) {
  FoldInto(m_folded, name);
  return m_folded;
}

sqlite3_stmt* Connection::Prepare(const char* sql) {
  auto it = m_statements.find(sql);
  if (it != m_statements.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    throw SqlError{rc};
  }
  m_statements.emplace(sql, s);
  return s;
}

void Connection::Exec(const char* sql) {
  int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw SqlError{rc};
}

void Connection::Run(const char* sql) {
  sqlite3_stmt* s = Prepare(sql);
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) throw SqlError{rc};
}

// ---- Records ----

void Records::Begin() {
  if (m_begun) return;
  m_c.Run("BEGIN");
  m_begun = true;
}

bool Records::KeyExists(int64_t id) {
  if (m_cache) {
    auto it = m_cache->keys.find(id);
    if (it != m_cache->keys.end()) {
      m_hit = true;
      return it->second;
    }
  }
  Begin();
  Stmt s(m_c, "SELECT 1 FROM keys WHERE id = ?1");
  bool exists = s.Bind(1, id).Step();
  if (m_cache) m_cache->keys.emplace(id, exists);
  return exists;
}

std::optional<int64_t> Records::FindChild(int64_t parent, std::u16string_view name) {
  NameView where{parent, m_c.Fold(name)};
  if (m_cache) {
    auto it = m_cache->children.find(where);
    if (it != m_cache->children.end()) {
      m_hit = true;
      return it->second;
    }
  }
  Begin();
  Stmt s(m_c, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
  s.Bind(1, parent).BindBlob(2, where.folded.data(), where.folded.size());
  std::optional<int64_t> id;
  if (s.Step()) id = s.Int(0);
  if (m_cache) {
    m_cache->bytes += where.folded.size();
    m_cache->children.emplace(NameKey{parent, std::string(where.folded)}, id);
  }
  return id;
}

int64_t Records::AddChild(int64_t parent, std::u16string_view name) {
  Begin();
  int64_t now = NowFileTime();
  {
    Stmt s(m_c, "INSERT INTO keys(parent, name, folded, written) VALUES(?1, ?2, ?3, ?4)");
    s.Bind(1, parent).BindText(2, name).BindFolded(3, name).Bind(4, now).Step();
  }
  int64_t id = sqlite3_last_insert_rowid(m_c.db());
  Touch(parent);
  return id;
}

bool Records::HasChildren(int64_t id) {
  Begin();
  Stmt s(m_c, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
  return s.Bind(1, id).Step();
}

std::optional<int64_t> Records::Parent(int64_t id) {
  Begin();
  Stmt s(m_c, "SELECT parent FROM keys WHERE id = ?1");
  if (!s.Bind(1, id).Step()) return std::nullopt;
  return s.Int(0);
}

void Records::DeleteTree(int64_t id) {
  Begin();
  {
    Stmt s(m_c,
           "WITH RECURSIVE t(id) AS (VALUES(?1) UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
           "DELETE FROM vals WHERE key IN (SELECT id FROM t)");
    s.Bind(1, id).Step();
  }
  Stmt s(m_c,
         "WITH RECURSIVE t(id) AS (VALUES(?1) UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
         "DELETE FROM keys WHERE id IN (SELECT id FROM t)");
  s.Bind(1, id).Step();
}

void Records::Empty(int64_t id) {
  Begin();
  std::vector<int64_t> children;
  {
    Stmt s(m_c, "SELECT id FROM keys WHERE parent = ?1");
    s.Bind(1, id);
    while (s.Step()) children.push_back(s.Int(0));
  }
  for (int64_t child : children) DeleteTree(child);
  {
    Stmt s(m_c, "DELETE FROM vals WHERE key = ?1");
    s.Bind(1, id).Step();
  }
  Touch(id);
}

void Records::Touch(int64_t id) {
  Begin();
  Stmt s(m_c, "UPDATE keys SET written = ?2 WHERE id = ?1");
  s.Bind(1, id).Bind(2, NowFileTime()).Step();
}

std::optional<ValueRecord> Records::GetValue(int64_t key, std::u16string_view name) {
  NameView where{key, m_c.Fold(name)};
  if (m_cache) {
    auto it = m_cache->values.find(where);
    if (it != m_cache->values.end()) {
      m_hit = true;
      return it->second;
    }
  }
  Begin();
  Stmt s(m_c, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
  s.Bind(1, key).BindBlob(2, where.folded.data(), where.folded.size());
  std::optional<ValueRecord> value;
  if (s.Step()) value = ValueRecord{s.Text(0), static_cast<DWORD>(s.Int(1)), s.Blob(2)};
  size_t size = where.folded.size() + (value ? value->name.size() * 2 + value->data.size() : 0);
  if (m_cache && size <= kCachedValueBytes) {
    m_cache->bytes += size;
    m_cache->values.emplace(NameKey{key, std::string(where.folded)}, value);
  }
  return value;
}

void Records::SetValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data, size_t size) {
  Begin();
  {
    // An existing value keeps its name's case and its place in the enumeration.
    Stmt s(m_c,
           "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
           "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.Bind(1, key).BindText(2, name).BindFolded(3, name).Bind(4, type).BindBlob(5, data, size).Step();
  }
  Touch(key);
}

bool Records::DeleteValue(int64_t key, std::u16string_view name) {
  Begin();
  {
    Stmt s(m_c, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    s.Bind(1, key).BindFolded(2, name).Step();
  }
  if (sqlite3_changes(m_c.db()) == 0) return false;
  Touch(key);
  return true;
}

std::optional<KeyRecord> Records::ChildAt(int64_t parent, DWORD index) {
  Begin();
  Stmt s(m_c, "SELECT id, name, written FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
  s.Bind(1, parent).Bind(2, index);
  if (!s.Step()) return std::nullopt;
  return KeyRecord{s.Int(0), s.Text(1), s.Int(2)};
}

std::optional<ValueRecord> Records::ValueAt(int64_t key, DWORD index) {
  Begin();
  Stmt s(m_c, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  s.Bind(1, key).Bind(2, index);
  if (!s.Step()) return std::nullopt;
  return ValueRecord{s.Text(0), static_cast<DWORD>(s.Int(1)), s.Blob(2)};
}

KeyInfo Records::Info(int64_t id) {
  Begin();
  KeyInfo info;
  {
    Stmt s(m_c, "SELECT name FROM keys WHERE parent = ?1");
    s.Bind(1, id);
    while (s.Step()) {
      ++info.subKeys;
      info.maxSubKeyLen = std::max<DWORD>(info.maxSubKeyLen, static_cast<DWORD>(s.Text(0).size()));
    }
  }
  {
    Stmt s(m_c, "SELECT name, length(data) FROM vals WHERE key = ?1");
    s.Bind(1, id);
    while (s.Step()) {
      ++info.values;
      info.maxValueNameLen = std::max<DWORD>(info.maxValueNameLen, static_cast<DWORD>(s.Text(0).size()));
      info.maxValueLen = std::max<DWORD>(info.maxValueLen, static_cast<DWORD>(s.Int(1)));
    }
  }
  Stmt s(m_c, "SELECT written FROM keys WHERE id = ?1");
  if (s.Bind(1, id).Step()) info.written = s.Int(0);
  return info;
}

// ---- Store ----

Store& Store::For(Root root) {
  // Never destroyed: threads may still call the registry while the process exits.
  static auto* stores =
      new std::array<Store, 3>{Store(Root::ClassesRoot), Store(Root::CurrentUser), Store(Root::LocalMachine)};
  return (*stores)[static_cast<size_t>(root)];
}

namespace {

// Switching to WAL needs a moment of exclusive access; another process opening the same new
// store at once makes it busy, and the busy handler does not cover it.
int EnableWal(sqlite3* db) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    bool wal = rc == SQLITE_ROW &&
               sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal") == 0;
    sqlite3_finalize(s);
    if (wal) return SQLITE_OK;
    if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED)
      return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    if (std::chrono::steady_clock::now() > deadline) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int SchemaVersion(sqlite3* db, int& version) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    version = sqlite3_column_int(s, 0);
    rc = SQLITE_OK;
  }
  sqlite3_finalize(s);
  return rc;
}

int CreateSchema(sqlite3* db) {
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

// Opens the store's database, making its folder, its log mode and its tables when they are
// missing. Falls back to reading only when the file exists but cannot be written.
int OpenDatabase(const std::string& file, sqlite3*& out, bool& writable) {
  std::error_code ec;
  fs::path dir = fs::path(file).parent_path();
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) return SQLITE_CANTOPEN;

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  writable = true;
  if (rc != SQLITE_OK && fs::exists(file, ec)) {
    sqlite3_close_v2(db);
    db = nullptr;
    rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    writable = false;
  }
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (rc == SQLITE_OK && writable) rc = EnableWal(db);
  // NORMAL keeps every commit safe from a crashed process; RegFlushKey syncs for a power loss.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  // A large value once written should not leave a log of its size behind.
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db, "PRAGMA journal_size_limit = 4194304", nullptr, nullptr, nullptr);
  int version = 0;
  if (rc == SQLITE_OK) rc = SchemaVersion(db, version);
  if (rc == SQLITE_OK && version == 0) {
    rc = writable ? CreateSchema(db) : SQLITE_READONLY;
  } else if (rc == SQLITE_OK && version != kSchemaVersion) {
    // Another layout's database, not a damaged one: left as it is.
    rc = SQLITE_MISMATCH;
  }
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return rc;
  }
  out = db;
  return SQLITE_OK;
}

// A file that is no database, or one whose structure is broken: noise over a store, not a store
// that is busy or out of reach.
bool IsDamage(int rc) {
  return (rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT;
}

bool IsDamaged(const std::string& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return IsDamage(rc);
}

// "HKCU.db" becomes "HKCU-damaged-2026-12-25-104512.db", with a number after it when that is taken.
std::string AsideName(const std::string& file) {
  const fs::path path(file);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d-%H%M%S", &local);
  const std::string stem = (path.parent_path() / path.stem()).string() + "-damaged-" + when;
  std::error_code ec;
  std::string aside = stem + path.extension().string();
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n)
    aside = stem + "-" + std::to_string(n) + path.extension().string();
  return aside;
}

std::string NoticeFile(const std::string& file) {
  return file + "-set-aside";
}

// Moves a damaged store out of the way, kept under a dated name, so that a new one can be begun; a
// notice names it for the program that tells the user. Processes that find it damaged at once
// take turns on the folder's lock, and the later ones find a store that is damaged no more.
bool SetAside(const std::string& file, bool notice) {
  const std::string dir = fs::path(file).parent_path().string();
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  while (flock(dirFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool done = true;
  if (IsDamaged(file)) {
    const std::string aside = AsideName(file);
    done = rename(file.c_str(), aside.c_str()) == 0;
    if (done) {
      // The log and its index belong to the damaged file, not to the new one.
      rename((file + "-wal").c_str(), (aside + "-wal").c_str());
      unlink((file + "-shm").c_str());
      const std::string line = "[registry] " + file + " is no database: kept as " + aside + ", begun anew\n";
      OutputDebugStringA(line.c_str());
      if (notice) {
        const std::string temp = NoticeFile(file) + ".part";
        if (FILE* f = std::fopen(temp.c_str(), "wb")) {
          const bool written = std::fwrite(aside.data(), 1, aside.size(), f) == aside.size();
          if (std::fclose(f) == 0 && written) rename(temp.c_str(), NoticeFile(file).c_str());
        }
        unlink(temp.c_str());
      }
    }
  }
  close(dirFd);
  return done;
}

}  // namespace

std::string TakeSetAsideStore(Root root) {
  Store::For(root).Read([](Records&) -> LONG { return ERROR_SUCCESS; });
  const std::string file = StoreFile(root);
  if (file.empty()) return {};
  const std::string notice = NoticeFile(file);
  std::string aside;
  if (FILE* f = std::fopen(notice.c_str(), "rb")) {
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    aside.assign(buffer, n);
  }
  // The program that removes the notice is the one that tells.
  if (aside.empty() || unlink(notice.c_str()) != 0) return {};
  return aside;
}

namespace {

pid_t g_processId = 0;

// getpid is a system call on every registry call; the id only changes in a forked child.
pid_t ProcessId() {
  static const bool watched = [] {
    g_processId = getpid();
    return pthread_atfork(nullptr, nullptr, [] { g_processId = getpid(); }) == 0;
  }();
  return watched ? g_processId : getpid();
}

}  // namespace

LONG Store::Open(Connection*& out, bool write) {
  if (m_connection && m_pid != ProcessId()) {
    m_connection->Abandon();
    m_connection.reset();
  }
  std::string file = StoreFile(m_root);
  if (file.empty()) return ERROR_CANTOPEN;
  if (m_connection && m_connection->file() != file) m_connection.reset();
  if (!m_connection) {
    sqlite3* db = nullptr;
    bool writable = false;
    int rc = OpenDatabase(file, db, writable);
    if (IsDamage(rc)) {
      // The user's settings begin anew at once; the machine's part and the class registrations
      // are the installation's, mended by writing them again (registering the modules), and
      // until then a read says they are damaged.
      if (m_root != Root::CurrentUser && !write) return ERROR_REGISTRY_CORRUPT;
      if (!SetAside(file, m_root == Root::CurrentUser)) return ERROR_REGISTRY_CORRUPT;
      rc = OpenDatabase(file, db, writable);
      if (IsDamage(rc)) return ERROR_REGISTRY_CORRUPT;
    }
    if (rc != SQLITE_OK) {
      LONG e = MapError(rc, false);
      return e == ERROR_CANTREAD ? ERROR_CANTOPEN : e;
    }
    m_connection.emplace(db, file, writable);
    m_pid = ProcessId();
    g_storesOpened.fetch_add(1, std::memory_order_acq_rel);
  }
  out = &*m_connection;
  return ERROR_SUCCESS;
}

// A read answered from memory takes no transaction; one that is not fills the cache, which
// then holds only while the change counter has not moved from where it stood before the read.
LONG Store::RunRead(Connection& c, const std::function<LONG(Records&)>& body) {
  ChangeCounter* counter = c.counter();
  ReadCache& cache = c.cache();
  uint64_t before = counter ? counter->Load() : ReadCache::kNone;
  bool usable = before % 2 == 0;
  if (!usable || cache.count != before) cache.Clear();
  if (usable) {
    cache.Bound();
    cache.count = before;
  }
  for (;;) {
    Records records(c, usable ? &cache : nullptr);
    LONG result = body(records);
    if (records.Begun()) c.Run("COMMIT");
    if (!usable || counter->Load() == before) return result;
    // A write came between: what was found may not belong together with what was remembered.
    cache.Clear();
    if (!records.Hit() || !records.Begun()) return result;
    usable = false;
  }
}

LONG Store::Run(bool write, const std::function<LONG(Records&)>& body) {
  std::lock_guard lock(m_mutex);
  Connection* c = nullptr;
  LONG result = Open(c, write);
  if (result != ERROR_SUCCESS) return result;
  if (write && !c->writable()) return ERROR_ACCESS_DENIED;
  // Other processes could not tell that this write happened.
  if (write && !c->counter()) return ERROR_CANTWRITE;
  std::optional<uint64_t> begun;
  auto rollback = [&] {
    if (!sqlite3_get_autocommit(c->db())) sqlite3_exec(c->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (begun) c->counter()->EndWrite(*begun);
    c->cache().Clear();
  };
  try {
    if (!write) return RunRead(*c, body);
    c->Run("BEGIN IMMEDIATE");
    c->cache().Clear();
    begun = c->counter()->BeginWrite();
    Records records(*c);
    result = body(records);
    c->Run(result == ERROR_SUCCESS ? "COMMIT" : "ROLLBACK");
    c->counter()->EndWrite(*begun);
    return result;
  } catch (const SqlError& e) {
    rollback();
    // Reopen on the next call: the file may have been replaced or damaged.
    m_connection.reset();
    return MapError(e.code, write);
  } catch (const std::bad_alloc&) {
    rollback();
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    rollback();
    throw;
  }
}

LONG Store::Read(const std::function<LONG(Records&)>& body) {
  return Run(false, body);
}

LONG Store::Write(const std::function<LONG(Records&)>& body) {
  return Run(true, body);
}

LONG Store::Flush() {
  std::lock_guard lock(m_mutex);
  Connection* c = nullptr;
  LONG result = Open(c, false);
  if (result != ERROR_SUCCESS || !c->writable()) return result;
  int rc = sqlite3_wal_checkpoint_v2(c->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return rc == SQLITE_OK || rc == SQLITE_BUSY ? ERROR_SUCCESS : MapError(rc, true);
}

}  // namespace tx::reg
