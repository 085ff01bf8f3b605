// One root's SQLite database: the connection, its transactions and the key and value records.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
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

class Statement;

// The open database of one root. Calls from all threads are serialized on it.
class Connection {
 public:
  Connection(sqlite3* db, std::string file, bool writable);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  const std::string& file() const { return file_; }
  bool writable() const { return writable_; }
  // Prepared once per connection, reset on every use.
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  // One statement without rows, prepared once: the transaction brackets of every call.
  void Run(const char* sql);
  // A connection carried into a forked child must not be used or closed there.
  void Abandon() { db_ = nullptr; }

 private:
  sqlite3* db_;
  std::string file_;
  bool writable_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

struct KeyRecord {
  int64_t id;
  std::u16string name;
  int64_t written;  // FILETIME ticks of the last change to the key's values or subkeys
};

struct ValueRecord {
  std::u16string name;
  DWORD type;
  std::vector<BYTE> data;
};

struct KeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyLen = 0;
  DWORD values = 0;
  DWORD maxValueNameLen = 0;
  DWORD maxValueLen = 0;
  int64_t written = 0;
};

// Key and value records inside one transaction of a connection.
class Records {
 public:
  explicit Records(Connection& c) : c_(c) {}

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
  Connection& c_;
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

  explicit Store(Root root) : root_(root) {}

 private:
  LONG Open(Connection*& out);
  LONG Run(bool write, const std::function<LONG(Records&)>& body);

  Root root_;
  std::mutex mutex_;
  std::optional<Connection> connection_;
  pid_t pid_ = 0;
};

// FILETIME ticks (100 ns since 1601) of the current time.
int64_t NowFileTime();

}  // namespace tx::reg
