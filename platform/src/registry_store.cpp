/*
 * Keeps the registry's key tree and values as rows of an SQLite database. Open checks the files,
 * sets the journal mode and then creates the schema and first values in one write transaction;
 * afterwards callers bracket the operations with Begin and Commit or Rollback. Queries run through
 * a Statement, which borrows a compiled statement from the store's cache, remembers the first
 * error and resets the statement at the end of its scope. CreateChild, DeleteTree, SetValue and
 * DeleteValue finish with Touch, so their several SQL steps are whole only inside the caller's
 * transaction. Outputs mean something only with ERROR_SUCCESS, since a failed query also yields no
 * row.
 */
#include "registry_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "platform/errors.h"
#include "platform/paths.h"

namespace km::platform {
namespace {

// How long a call waits for another process's write transaction before it gives up.
constexpr int kBusyTimeoutMs = 15000;

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;

// One second after the Unix epoch, ns / 100 is 10000000 and the result is 116444736010000000.
int64_t NowFileTime() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return kFileTimeUnixEpoch + ns / 100;
}

// Extended SQLite codes carry the primary code in their low byte, so the mask folds them together:
// SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY. Codes without a case, among them constraint
// failures, end as ERROR_CANTWRITE.
LONG ErrorFromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_LOCK_VIOLATION;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_CANTOPEN: return ERROR_CANTOPEN;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_TOOBIG: return ERROR_INVALID_PARAMETER;
    default: return ERROR_CANTWRITE;
  }
}

// AUTOINCREMENT keeps the id of a deleted key from being given to a new one, so a stale KeyId
// cannot come to mean another key. NOCASE on the name columns also governs the UNIQUE constraints
// and comparisons, and folds ASCII letters only. The inserted ids must equal kClassesRootId,
// kCurrentUserId and kLocalMachineId; their parent 0 is no row's id.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  class TEXT NOT NULL DEFAULT '',"
    "  written INTEGER NOT NULL,"
    "  UNIQUE (parent, name));"
    "CREATE TABLE IF NOT EXISTS vals ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE (key, name));"
    "CREATE INDEX IF NOT EXISTS vals_order ON vals (key, id);"
    "INSERT OR IGNORE INTO keys (id, parent, name, written) VALUES"
    "  (1, 0, 'HKEY_CLASSES_ROOT', 0),"
    "  (2, 0, 'HKEY_CURRENT_USER', 0),"
    "  (3, 0, 'HKEY_LOCAL_MACHINE', 0);";

// Subtree of ?1 (the key itself included).
#define KM_REG_SUBTREE                                                 \
  "WITH RECURSIVE subtree(id) AS (SELECT ?1 UNION ALL SELECT keys.id " \
  "FROM keys JOIN subtree ON keys.parent = subtree.id) "

}  // namespace

// One use of a cached prepared statement: binds, steps, and resets it when done.
class RegistryStore::Statement {
 public:
  // The same SQL literal yields the same sqlite3_stmt, so two live Statements must not share one:
  // the second would rebind and reset the first's.
  Statement(RegistryStore& store, const char* sql) : m_stmt(store.Prepare(sql, m_error)) {}
  ~Statement() {
    if (m_stmt) {
      // An unreset SELECT would stay active and hold its read open, and a cached statement must be
      // reset before it can be bound again.
      sqlite3_reset(m_stmt);
      sqlite3_clear_bindings(m_stmt);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Without a statement m_error already holds the reason from Prepare, so the bind calls pass
  // SQLITE_OK and leave it as it is. A DWORD widens to int64_t without turning negative.
  Statement& Bind(int index, int64_t value) {
    Check(m_stmt ? sqlite3_bind_int64(m_stmt, index, value) : SQLITE_OK);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer need not outlive
  // the call.
  Statement& BindText(int index, std::string_view text) {
    Check(m_stmt ? sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
                 : SQLITE_OK);
    return *this;
  }
  Statement& BindBlob(int index, std::string_view bytes) {
    // A null pointer would bind NULL; an empty value is a zero-length blob. Data beyond the
    // database's length limit fails with SQLITE_TOOBIG.
    Check(m_stmt ? sqlite3_bind_blob64(m_stmt, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                       SQLITE_TRANSIENT)
                 : SQLITE_OK);
    return *this;
  }

  // Steps once: true for a row; false when done or failed (see Error).
  bool Step() {
    // A failed bind stops the statement here, so a chain such as Bind().BindText().Run() needs one
    // check at its end and never runs with a parameter missing.
    if (!m_stmt || m_error != ERROR_SUCCESS) return false;
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) m_error = ErrorFromSqlite(rc);
    return false;
  }
  // Runs a statement that returns no rows.
  LONG Run() {
    Step();
    return m_error;
  }
  LONG Error() const { return m_error; }

  // The column readers need a preceding Step that returned true, and their copies must be taken
  // before the next Step or the reset.
  int64_t Int(int col) { return sqlite3_column_int64(m_stmt, col); }
  std::string Text(int col) {
    // The text is fetched before its size because sqlite3_column_bytes then counts the UTF-8 form.
    // Taking the size keeps embedded NULs.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
  }
  std::string Blob(int col) {
    // SQLite returns a null pointer for a zero-length blob as well as for NULL; both become an
    // empty string.
    auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK && m_error == ERROR_SUCCESS) m_error = ErrorFromSqlite(rc);
  }
  // Must stay declared before m_stmt: members are initialised in this order, and Prepare writes
  // its error here while m_stmt is being initialised.
  LONG m_error = ERROR_SUCCESS;
  sqlite3_stmt* m_stmt;
};

RegistryStore::RegistryStore(std::string path, sqlite3* db)
    : m_path(std::move(path)), m_owner(getpid()), m_db(db) {}

RegistryStore::~RegistryStore() {
  // A connection inherited through fork() belongs to the parent: closing it here could
  // checkpoint or remove the parent's write-ahead log, so the child leaves it alone.
  if (m_owner != getpid()) return;
  // Statements go first, since sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
  sqlite3_close(m_db);
}

namespace {

// Whether the database and its journal files, where they exist, are regular files of this user:
// the registry names the libraries the driver loads, so one another user made is never trusted.
bool OwnDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link fails the S_ISREG test below even if its
    // target belongs to the user.
    if (::lstat((path + suffix).c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<RegistryStore> RegistryStore::Open(const std::string& path, LONG& error,
                                                   const std::vector<RegSystemValue>& systemValues) {
  if (!OwnDatabaseFiles(path)) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    error = rc == SQLITE_CANTOPEN ? ERROR_CANTOPEN : ErrorFromSqlite(rc);
    // sqlite3_open_v2 usually hands back a connection even when it fails, and that has to be
    // released; closing null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // From here the store owns db, so the error returns below close it through the destructor.
  std::shared_ptr<RegistryStore> store(new RegistryStore(path, db));
  // Write-ahead logging lets readers in other processes go on while one process writes.
  // With it, a commit survives a crash of the process without waiting for the disk; under a
  // scratch root, which goes with its host, nothing is synced, not even the switch to the log.
  if (RootIsScratch()) {
    error = store->Exec("PRAGMA synchronous=OFF");
    if (error == ERROR_SUCCESS) error = store->Exec("PRAGMA journal_mode=WAL");
  } else {
    error = store->Exec("PRAGMA journal_mode=WAL");
    if (error == ERROR_SUCCESS) error = store->Exec("PRAGMA synchronous=NORMAL");
  }
  if (error == ERROR_SUCCESS) error = store->Begin(true);
  if (error == ERROR_SUCCESS) {
    // sqlite3_exec runs all the statements of the string, whereas a prepared statement would hold
    // just the first.
    error = store->Exec(kSchema);
    if (error == ERROR_SUCCESS) error = store->GiveSystemValues(systemValues);
    if (error == ERROR_SUCCESS) error = store->Commit();
    if (error != ERROR_SUCCESS) store->Rollback();
  }
  if (error != ERROR_SUCCESS) return nullptr;
  return store;
}

// The database's user version counts what it was given: 1 once it has had the system's values.
LONG RegistryStore::GiveSystemValues(const std::vector<RegSystemValue>& values) {
  {
    Statement version(*this, "PRAGMA user_version");
    // A false Step may mean an error rather than version 0, so Error is looked at before the
    // values are written.
    const bool given = version.Step() && version.Int(0) >= 1;
    if (version.Error() != ERROR_SUCCESS || given) return version.Error();
  }
  for (const RegSystemValue& value : values) {
    KeyId key = kLocalMachineId;
    std::string_view rest = value.subKey;
    // Walks down from HKEY_LOCAL_MACHINE, creating the keys that are missing. For "A\B" the first
    // round takes part "A" and leaves rest "B"; the second finds no separator, takes "B" and
    // leaves rest empty.
    while (!rest.empty()) {
      const size_t sep = rest.find('\\');
      const std::string_view part = rest.substr(0, sep);
      rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
      KeyId child = 0;
      LONG error = FindChild(key, part, child);
      if (error == ERROR_SUCCESS && !child) error = CreateChild(key, part, "", child);
      if (error != ERROR_SUCCESS) return error;
      key = child;
    }
    Statement s(*this, "INSERT INTO vals (key, name, type, data) VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO NOTHING");
    const LONG error = s.Bind(1, key).BindText(2, value.name).Bind(3, value.type).BindBlob(4, value.data).Run();
    if (error != ERROR_SUCCESS) return error;
  }
  // The user version is part of the same transaction, so if a step fails the rollback takes the
  // mark back too and the next Open starts over.
  return Exec("PRAGMA user_version = 1");
}

LONG RegistryStore::Exec(const char* sql) {
  return ErrorFromSqlite(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
}

sqlite3_stmt* RegistryStore::Prepare(const char* sql, LONG& error) {
  // The map compares pointers, not text, so sql must be a literal or otherwise live unchanged as
  // long as the store. A failed prepare is not cached and is tried again on the next use.
  auto it = m_statements.find(sql);
  if (it != m_statements.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    error = ErrorFromSqlite(rc);
    return nullptr;
  }
  m_statements.emplace(sql, stmt);
  return stmt;
}

// The transaction statements are prepared once too: a call into the registry begins and ends one.
LONG RegistryStore::Begin(bool write) {
  return Statement(*this, write ? "BEGIN IMMEDIATE" : "BEGIN").Run();
}

LONG RegistryStore::Commit() { return Statement(*this, "COMMIT").Run(); }

void RegistryStore::Rollback() {
  // SQLite ends the transaction by itself after some errors, such as a full disk; autocommit is
  // then on again and a ROLLBACK would fail.
  if (!sqlite3_get_autocommit(m_db)) Statement(*this, "ROLLBACK").Run();
}

LONG RegistryStore::KeyExists(KeyId id, bool& exists) {
  Statement s(*this, "SELECT 1 FROM keys WHERE id = ?1");
  exists = s.Bind(1, id).Step();
  return s.Error();
}

// The name column's collation makes the match ignore ASCII case, so "software" finds "Software".
LONG RegistryStore::FindChild(KeyId parent, std::string_view name, KeyId& child) {
  Statement s(*this, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  child = s.Bind(1, parent).BindText(2, name).Step() ? s.Int(0) : 0;
  return s.Error();
}

// The parent must exist, as the schema has no foreign key to refuse an orphan. A name already
// taken under it breaks the UNIQUE constraint and returns ERROR_CANTWRITE, so callers look with
// FindChild first.
LONG RegistryStore::CreateChild(KeyId parent, std::string_view name, std::string_view className,
                                KeyId& child) {
  Statement s(*this, "INSERT INTO keys (parent, name, class, written) VALUES (?1, ?2, ?3, ?4)");
  LONG error = s.Bind(1, parent).BindText(2, name).BindText(3, className).Bind(4, NowFileTime()).Run();
  if (error != ERROR_SUCCESS) return error;
  child = sqlite3_last_insert_rowid(m_db);
  return Touch(parent);
}

LONG RegistryStore::HasChildren(KeyId id, bool& has) {
  Statement s(*this, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
  has = s.Bind(1, id).Step();
  return s.Error();
}

// The index is a position in the current name order, not a lasting handle. With subkeys a, b and
// c, deleting a and then asking for index 1 gives c and passes over b.
LONG RegistryStore::ChildAt(KeyId parent, DWORD index, bool& found, RegKeyEntry& entry) {
  Statement s(*this,
              "SELECT name, class, written FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
  found = s.Bind(1, parent).Bind(2, index).Step();
  if (found) entry = {s.Text(0), s.Text(1), s.Int(2)};
  return s.Error();
}

// An id without a row is no error: className and written keep what the caller had in them, and the
// counts and lengths become 0. IFNULL is needed because MAX over no rows is NULL.
LONG RegistryStore::Info(KeyId id, RegKeyInfo& info) {
  {
    Statement s(*this, "SELECT class, written FROM keys WHERE id = ?1");
    if (s.Bind(1, id).Step()) {
      info.className = s.Text(0);
      info.written = s.Int(1);
    }
    if (s.Error() != ERROR_SUCCESS) return s.Error();
  }
  {
    // Lengths in bytes: names are 8-bit texts, not necessarily UTF-8.
    Statement s(*this,
                "SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0),"
                " IFNULL(MAX(LENGTH(CAST(class AS BLOB))), 0) FROM keys WHERE parent = ?1");
    if (s.Bind(1, id).Step()) {
      info.subKeys = static_cast<DWORD>(s.Int(0));
      info.maxSubKeyLen = static_cast<DWORD>(s.Int(1));
      info.maxClassLen = static_cast<DWORD>(s.Int(2));
    }
    if (s.Error() != ERROR_SUCCESS) return s.Error();
  }
  Statement s(*this,
              "SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0),"
              " IFNULL(MAX(LENGTH(data)), 0) FROM vals WHERE key = ?1");
  if (s.Bind(1, id).Step()) {
    info.values = static_cast<DWORD>(s.Int(0));
    info.maxValueNameLen = static_cast<DWORD>(s.Int(1));
    info.maxValueLen = static_cast<DWORD>(s.Int(2));
  }
  return s.Error();
}

// Values go first because the subtree is worked out from the keys rows; with those gone, the
// values could no longer be found. For key 5 with child 8 and grandchild 9 the subtree is 5, 8, 9;
// keepRoot deletes 8 and 9 and stamps 5.
LONG RegistryStore::DeleteTree(KeyId id, bool keepRoot) {
  LONG error;
  {
    Statement s(*this, KM_REG_SUBTREE "DELETE FROM vals WHERE key IN subtree");
    error = s.Bind(1, id).Run();
  }
  if (error != ERROR_SUCCESS) return error;
  KeyId parent = 0;
  {
    // Read before the key's row is deleted. A predefined root gives parent 0, for which the final
    // Touch matches no row and still succeeds.
    Statement s(*this, "SELECT parent FROM keys WHERE id = ?1");
    if (s.Bind(1, id).Step()) parent = s.Int(0);
    if (s.Error() != ERROR_SUCCESS) return s.Error();
  }
  {
    Statement s(*this, KM_REG_SUBTREE "DELETE FROM keys WHERE id IN subtree AND (id <> ?1 OR ?2 = 0)");
    error = s.Bind(1, id).Bind(2, keepRoot ? 1 : 0).Run();
  }
  if (error != ERROR_SUCCESS) return error;
  return Touch(keepRoot ? id : parent);
}

LONG RegistryStore::Touch(KeyId id) {
  Statement s(*this, "UPDATE keys SET written = ?2 WHERE id = ?1");
  return s.Bind(1, id).Bind(2, NowFileTime()).Run();
}

LONG RegistryStore::GetValue(KeyId key, std::string_view name, bool& found, RegValueEntry& value) {
  Statement s(*this, "SELECT name, type, data FROM vals WHERE key = ?1 AND name = ?2");
  found = s.Bind(1, key).BindText(2, name).Step();
  if (found) value = {s.Text(0), static_cast<DWORD>(s.Int(1)), s.Blob(2)};
  return s.Error();
}

// The update leaves the name alone, so setting "PATH" over "Path" changes the data and keeps the
// spelling "Path".
LONG RegistryStore::SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data) {
  LONG error;
  {
    // An existing value keeps its row, and so its place in the enumeration order.
    Statement s(*this,
                "INSERT INTO vals (key, name, type, data) VALUES (?1, ?2, ?3, ?4)"
                " ON CONFLICT (key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    error = s.Bind(1, key).BindText(2, name).Bind(3, type).BindBlob(4, data).Run();
  }
  return error != ERROR_SUCCESS ? error : Touch(key);
}

LONG RegistryStore::DeleteValue(KeyId key, std::string_view name, bool& found) {
  LONG error;
  {
    Statement s(*this, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
    error = s.Bind(1, key).BindText(2, name).Run();
  }
  if (error != ERROR_SUCCESS) return error;
  // Has to come before Touch, whose UPDATE would replace the change count. Deleting a missing
  // value succeeds with found false and leaves the key's write time alone.
  found = sqlite3_changes(m_db) > 0;
  return found ? Touch(key) : ERROR_SUCCESS;
}

// Ordering by id gives the order of creation, which the vals_order index serves. A value deleted
// and set again gets a new id and moves to the end.
LONG RegistryStore::ValueAt(KeyId key, DWORD index, bool& found, RegValueEntry& value) {
  Statement s(*this, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  found = s.Bind(1, key).Bind(2, index).Step();
  if (found) value = {s.Text(0), static_cast<DWORD>(s.Int(1)), s.Blob(2)};
  return s.Error();
}

}  // namespace km::platform
