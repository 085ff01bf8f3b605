// One root's SQLite database: the connection, its transactions and the key and value records.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/types.h"

namespace tx::reg {

enum class Root { ClassesRoot, CurrentUser, LocalMachine };

// Every root has this key id for its top key.
constexpr int64_t kTopKey = 1;

// The database file of a root, as the environment places it now.
std::string StoreFile(Root root);

// Thrown by the record operations on a database failure; Store::Read and Store::Write turn it into
// a Win32 code, so it never leaves the layer.
struct SqlError {
  int code;
};

struct ValueRecord {
  std::u16string name;
  DWORD type;
  std::vector<BYTE> data;
};

// A count in a small file beside a database, shared by every process that opens it. A writer makes
// it odd before it commits and even again after, so an even count that has not moved means nothing
// was committed meanwhile. A writer that dies between leaves it odd, and nothing is answered from
// memory until the next writer is done.
class ChangeCounter {
 public:
  // Null when the file cannot be opened (for writing, when writable).
  static std::unique_ptr<ChangeCounter> Open(const std::string& dbFile, bool writable);
  ChangeCounter(int fd, uint64_t* count) : m_fd(fd), m_count(count) {}
  ~ChangeCounter();
  ChangeCounter(const ChangeCounter&) = delete;
  ChangeCounter& operator=(const ChangeCounter&) = delete;

  uint64_t Load() const;
  // Both under the database's write lock, around the commit.
  uint64_t BeginWrite();
  void EndWrite(uint64_t begun);

 private:
  int m_fd;
  uint64_t* m_count;
};

// A name below a key, folded: stored as a copy, looked up as a view.
struct NameKey {
  int64_t owner;
  std::string folded;
};
struct NameView {
  int64_t owner;
  std::string_view folded;
};
struct NameOrder {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    if (a.owner != b.owner) return a.owner < b.owner;
    return std::string_view(a.folded) < std::string_view(b.folded);
  }
};

// The stamp behind tx::RegistryChangeStamp.
uint64_t ChangeStamp();

// What reads found while the change counter stood at `count`; valid only as long as it still does.
struct ReadCache {
  static constexpr uint64_t kNone = 1;  // odd: never a count anything is kept under
  uint64_t count = kNone;
  std::unordered_map<int64_t, bool> keys;
  std::map<NameKey, std::optional<int64_t>, NameOrder> children;
  std::map<NameKey, std::optional<ValueRecord>, NameOrder> values;
  size_t bytes = 0;

  void Clear();
  // Drops everything when it has grown past its bounds, so the next fills start anew.
  void Bound();
};

// The open database of one root. Calls from all threads are serialized on it.
class Connection {
 public:
  Connection(sqlite3* db, std::string file, bool writable);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return m_db; }
  const std::string& file() const { return m_file; }
  bool writable() const { return m_writable; }
  // Prepared once per connection, reset on every use.
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  // One statement without rows, prepared once: the transaction brackets of every call.
  void Run(const char* sql);
  // A connection carried into a forked child must not be used or closed there.
  void Abandon() { m_db = nullptr; }
  ChangeCounter* counter() const { return m_counter.get(); }
  ReadCache& cache() { return m_cache; }
  // The name folded into the connection's buffer, valid until the next call.
  std::string_view Fold(std::u16string_view name);

 private:
  sqlite3* m_db;
  std::string m_file;
  bool m_writable;
  std::unordered_map<const char*, sqlite3_stmt*> m_statements;
  std::unique_ptr<ChangeCounter> m_counter;
  ReadCache m_cache;
  std::string m_folded;
};

struct KeyRecord {
  int64_t id;
  std::u16string name;
  int64_t written;  // FILETIME ticks of the last change to the key's values or subkeys
};

struct KeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyLen = 0;
  DWORD values = 0;
  DWORD maxValueNameLen = 0;
  DWORD maxValueLen = 0;
  int64_t written = 0;
};

// Key and value records inside one transaction of a connection. A read begins its transaction
// only when the cache (if any) cannot answer.
class Records {
 public:
  explicit Records(Connection& c) : m_c(c), m_begun(true) {}
  Records(Connection& c, ReadCache* cache) : m_c(c), m_cache(cache) {}

  bool Begun() const { return m_begun; }
  bool Hit() const { return m_hit; }

  bool KeyExists(int64_t id);
  std::optional<int64_t> FindChild(int64_t parent, std::u16string_view name);
  int64_t AddChild(int64_t parent, std::u16string_view name);
  bool HasChildren(int64_t id);
  std::optional<int64_t> Parent(int64_t id);
  // Removes the key, its values and everything below it.
  void DeleteTree(int64_t id);
  // Removes what lies below the key and keeps the key.
  void Empty(int64_t id);
  void Touch(int64_t id);

  std::optional<ValueRecord> GetValue(int64_t key, std::u16string_view name);
  void SetValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data, size_t size);
  bool DeleteValue(int64_t key, std::u16string_view name);

  std::optional<KeyRecord> ChildAt(int64_t parent, DWORD index);
  std::optional<ValueRecord> ValueAt(int64_t key, DWORD index);
  KeyInfo Info(int64_t id);

 private:
  void Begin();

  Connection& m_c;
  ReadCache* m_cache = nullptr;
  bool m_begun = false;
  bool m_hit = false;
};

// A root's store: opens (and creates) the database on first use and again whenever its place in
// the environment changes. Holds no data between calls.
class Store {
 public:
  static Store& For(Root root);

  // Runs body in a read transaction or an IMMEDIATE write transaction; body's result is the call's
  // result, and a write commits only when it is ERROR_SUCCESS.
  LONG Read(const std::function<LONG(Records&)>& body);
  LONG Write(const std::function<LONG(Records&)>& body);
  // Moves the write-ahead log into the database file, syncing both.
  LONG Flush();

  explicit Store(Root root) : m_root(root) {}

 private:
  LONG Open(Connection*& out, bool write);
  LONG Run(bool write, const std::function<LONG(Records&)>& body);
  LONG RunRead(Connection& c, const std::function<LONG(Records&)>& body);

  Root m_root;
  std::mutex m_mutex;
  std::optional<Connection> m_connection;
  pid_t m_pid = 0;
};

// The place the root's damaged store was set aside to since the last call in any process, once:
// empty when none was. Opens the store first, which sets a damaged one aside.
std::string TakeSetAsideStore(Root root);

// FILETIME ticks (100 ns since 1601) of the current time.
int64_t NowFileTime();

}  // namespace tx::reg
