// The registry's SQLite database: keys (id, parent, name) and their values (key, name, type,
// data). Every query is a prepared statement with bound parameters. The store is not locked
// itself: the registry functions serialise all calls into it, and wrap each call in a
// transaction so that other processes see it whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace km::platform {

using KeyId = int64_t;

// Fixed ids of the predefined roots.
constexpr KeyId kClassesRootId = 1;
constexpr KeyId kCurrentUserId = 2;
constexpr KeyId kLocalMachineId = 3;

// One subkey, as enumeration gives it.
struct RegKeyEntry {
  std::string name;
  std::string className;
  int64_t written = 0;  // last write time as a FILETIME count
};

// One value.
struct RegValueEntry {
  std::string name;
  DWORD type = 0;
  std::string data;
};

// What RegQueryInfoKey reports about one key.
struct RegKeyInfo {
  std::string className;
  int64_t written = 0;
  DWORD subKeys = 0, maxSubKeyLen = 0, maxClassLen = 0;
  DWORD values = 0, maxValueNameLen = 0, maxValueLen = 0;
};

// A value the system keeps in every registry: under HKEY_LOCAL_MACHINE, at a subkey path whose
// parts are separated by '\'.
struct RegSystemValue {
  std::string subKey;
  std::string name;
  DWORD type = 0;
  std::string data;  // as stored (a string with its terminating NUL)
};

class RegistryStore {
 public:
  // Opens (creating when missing) the database at a host path. A database opened for the first
  // time gets the system's values, each where it is missing; once given, they are never given
  // again, so a value deleted later stays deleted. On failure returns null with a registry error
  // code in `error`.
  static std::shared_ptr<RegistryStore> Open(const std::string& path, LONG& error,
                                             const std::vector<RegSystemValue>& systemValues);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  const std::string& Path() const { return m_path; }
  // The process that opened the connection; a forked child must open its own.
  pid_t Owner() const { return m_owner; }

  // Transactions: a write transaction takes the database's write lock at once, so that two
  // processes never both hold a read lock that each wants to upgrade.
  LONG Begin(bool write);
  LONG Commit();
  void Rollback();

  // Keys. Every result is a registry error code; "not found" is reported through the outputs.
  LONG KeyExists(KeyId id, bool& exists);
  LONG FindChild(KeyId parent, std::string_view name, KeyId& child);  // child 0: none
  LONG CreateChild(KeyId parent, std::string_view name, std::string_view className, KeyId& child);
  LONG HasChildren(KeyId id, bool& has);
  LONG ChildAt(KeyId parent, DWORD index, bool& found, RegKeyEntry& entry);
  LONG Info(KeyId id, RegKeyInfo& info);
  // Deletes the key's subtree and the values in it; keepRoot keeps the key itself.
  LONG DeleteTree(KeyId id, bool keepRoot);
  // Stamps the key's last write time with now.
  LONG Touch(KeyId id);

  // Values.
  LONG GetValue(KeyId key, std::string_view name, bool& found, RegValueEntry& value);
  LONG SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data);
  LONG DeleteValue(KeyId key, std::string_view name, bool& found);
  LONG ValueAt(KeyId key, DWORD index, bool& found, RegValueEntry& value);

 private:
  class Statement;
  RegistryStore(std::string path, sqlite3* db);
  sqlite3_stmt* Prepare(const char* sql, LONG& error);
  LONG Exec(const char* sql);
  // Gives the system's values unless the database had them once (inside a write transaction).
  LONG GiveSystemValues(const std::vector<RegSystemValue>& values);

  std::string m_path;
  pid_t m_owner;
  sqlite3* m_db;
  std::unordered_map<const char*, sqlite3_stmt*> m_statements;  // keyed by the SQL literal
};

}  // namespace km::platform
