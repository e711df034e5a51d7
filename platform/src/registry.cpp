// Registry functions over the SQLite store: key handles, access rights, buffer and size rules.
#include "platform/registry.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "registry_store.h"

namespace km::platform {
namespace {

constexpr size_t kMaxKeyNameLen = 255;

// Generic rights, mapped onto key rights as the key object defines them.
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericExecute = 0x20000000u;
constexpr REGSAM kGenericAll = 0x10000000u;
constexpr REGSAM kMaximumAllowed = 0x02000000u;
constexpr REGSAM kAnyWrite = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Bits outside KEY_ALL_ACCESS are dropped. No per-key permissions are consulted, so a request for
// the maximum allowed gets everything. A request of 0 gives a handle without rights, which can
// still be the starting point for opening a subkey.
REGSAM KeyRights(REGSAM sam) {
  REGSAM rights = sam & KEY_ALL_ACCESS;
  if (sam & (kGenericAll | kMaximumAllowed)) rights |= KEY_ALL_ACCESS;
  if (sam & (kGenericRead | kGenericExecute)) rights |= KEY_READ;
  if (sam & kGenericWrite) rights |= KEY_WRITE;
  return rights;
}

// An open key: the database it lives in (kept even when the root changes), its row, its rights.
struct OpenKey {
  std::shared_ptr<RegistryStore> store;
  KeyId id = 0;
  REGSAM rights = 0;
};

// The process-wide registry service: the current root's database and the open key handles.
// One lock serialises every call; each call is one transaction in the database.
struct RegistryState {
  std::mutex lock;
  // Serves the predefined roots; Resolve swaps it when the root's path changes, while open handles
  // hold on to their own store.
  std::shared_ptr<RegistryStore> current;
  std::unordered_map<uintptr_t, OpenKey> handles;
  uintptr_t next = 0;
};

RegistryState& RegistryData() {
  // Allocated once and never deleted, so registry calls from destructors that run at process exit
  // still find a live lock and table.
  static RegistryState* s = new RegistryState;
  return *s;
}

std::string DatabasePath() { return Root() + "/registry.db"; }

// What the system keeps in every registry from its installation on: the folders of the programs
// and of their common files, as the root has them.
std::vector<RegSystemValue> SystemValues() {
  constexpr const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  // The terminating NUL is part of the stored data. StoredForm adds it for values set through
  // RegSetValueEx, but these do not pass through there.
  auto text = [](Folder folder) { return FolderPath(folder) + '\0'; };
  return {{kCurrentVersion, "ProgramFilesDir", REG_SZ, text(Folder::ProgramFiles)},
          {kCurrentVersion, "CommonFilesDir", REG_SZ, text(Folder::CommonFiles)}};
}

// The store for a database path: the current one when it matches and belongs to this
// process, else a new connection.
std::shared_ptr<RegistryStore> StoreFor(RegistryState& s, const std::string& path, LONG& error) {
  // An SQLite connection must not be carried across a fork(), so a child process that inherited
  // the current store opens its own, even for the same path.
  if (s.current && s.current->Path() == path && s.current->Owner() == getpid()) return s.current;
  return RegistryStore::Open(path, error, SystemValues());
}

// Id 0 stands for no key: here it means that the handle is not a predefined root, in Walk that a
// part of the path was not found.
KeyId PredefinedId(HKEY key) {
  switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u: return kClassesRootId;
    case 0x80000001u: return kCurrentUserId;
    case 0x80000002u: return kLocalMachineId;
    default: return 0;
  }
}

// Resolves a handle (caller holds the lock). ERROR_INVALID_HANDLE for an unknown one.
LONG Resolve(RegistryState& s, HKEY key, OpenKey& out) {
  if (KeyId root = PredefinedId(key)) {
    // The roots follow the current root folder.
    LONG error = ERROR_SUCCESS;
    auto store = StoreFor(s, DatabasePath(), error);
    if (!store) return error;
    s.current = store;
    out = {store, root, KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
  if (it->second.store->Owner() != getpid()) {
    // Opened before a fork(): this process needs a connection of its own.
    LONG error = ERROR_SUCCESS;
    auto store = StoreFor(s, it->second.store->Path(), error);
    if (!store) return error;
    // Written back into the table so that later calls on this handle reuse the connection. The row
    // id stays usable because the path is the same.
    it->second.store = store;
  }
  out = it->second;
  return ERROR_SUCCESS;
}

HKEY Register(RegistryState& s, OpenKey key) {
  // Handle values are small multiples of 4, never zero and never a predefined root.
  do {
    // After 0x7FFFFFFC the sum wraps to 0, which the loop skips, and counting goes on at 4. Values
    // still in the table are passed over, so a long-lived handle is not handed out twice.
    s.next = (s.next + 4) % 0x80000000u;
  } while (s.next == 0 || s.handles.count(s.next));
  s.handles.emplace(s.next, std::move(key));
  return reinterpret_cast<HKEY>(s.next);
}

// Splits a subkey path into its parts; null or empty is no part. A trailing '\' is allowed.
LONG SplitPath(LPCSTR subKey, std::vector<std::string_view>& parts) {
  // The parts are views into subKey, which must outlive them. "A\B\" gives A and B; a leading or
  // doubled separator is a bad path. A name of 255 characters passes, one of 256 does not. An
  // empty path succeeds with no parts, which callers take as the key itself.
  parts.clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::string_view rest(subKey);
  if (rest.front() == '\\') return ERROR_BAD_PATHNAME;
  if (rest.back() == '\\') rest.remove_suffix(1);
  while (true) {
    size_t sep = rest.find('\\');
    std::string_view part = rest.substr(0, sep);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > kMaxKeyNameLen) return ERROR_INVALID_PARAMETER;
    parts.push_back(part);
    if (sep == std::string_view::npos) return ERROR_SUCCESS;
    rest.remove_prefix(sep + 1);
  }
}

// One call's transaction: rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(RegistryStore& store) : m_store(store) {}
  // Callers rely on this for their early returns. m_open is set only by a Begin that succeeded, so
  // a failed one is not followed by a rollback.
  ~Transaction() {
    if (m_open) m_store.Rollback();
  }
  LONG Begin(bool write) {
    LONG error = m_store.Begin(write);
    m_open = error == ERROR_SUCCESS;
    return error;
  }
  LONG Commit() {
    // Cleared first so that the destructor does not roll back a second time after a failed commit.
    m_open = false;
    LONG error = m_store.Commit();
    if (error != ERROR_SUCCESS) m_store.Rollback();
    return error;
  }

 private:
  RegistryStore& m_store;
  bool m_open = false;
};

// Begins a transaction on an open key, checking its rights and that it still exists.
LONG BeginOn(Transaction& tx, const OpenKey& key, REGSAM needed, bool write) {
  // One shared bit is enough to pass, so the callers that need a right name a single one; 0 skips
  // the check.
  if (needed && !(key.rights & needed)) return ERROR_ACCESS_DENIED;
  LONG error = tx.Begin(write);
  if (error != ERROR_SUCCESS) return error;
  // Another handle or process may have deleted the key since it was opened. Checking inside the
  // transaction ties the answer to the step that follows. On an error the transaction stays open,
  // and the caller's Transaction object rolls it back.
  bool exists = false;
  error = key.store->KeyExists(key.id, exists);
  if (error != ERROR_SUCCESS) return error;
  return exists ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Runs one step on an open key under the registry lock, inside one transaction that is
// committed when the step succeeds and rolled back otherwise.
template <class Step>
LONG InKeyTransaction(HKEY hKey, REGSAM needed, bool write, Step step) {
  // The lock is not recursive, so a step must not call a function that takes it. key is declared
  // before tx so that its store outlives the rollback in tx's destructor.
  auto& s = RegistryData();
  std::lock_guard<std::mutex> g(s.lock);
  OpenKey key;
  LONG error = Resolve(s, hKey, key);
  if (error != ERROR_SUCCESS) return error;
  Transaction tx(*key.store);
  error = BeginOn(tx, key, needed, write);
  if (error == ERROR_SUCCESS) error = step(key);
  return error == ERROR_SUCCESS ? tx.Commit() : error;
}

// Follows a path of existing keys; child 0 when one is missing.
LONG Walk(RegistryStore& store, KeyId from, const std::vector<std::string_view>& parts, KeyId& to) {
  // With no parts the result is from itself. A missing part returns ERROR_SUCCESS with to at 0, so
  // callers have to test both.
  to = from;
  for (auto part : parts) {
    LONG error = store.FindChild(to, part, to);
    if (error != ERROR_SUCCESS || to == 0) return error;
  }
  return ERROR_SUCCESS;
}

// Copies a name into a character buffer of *size characters (NUL included); on success *size
// becomes the length without the NUL. ERROR_MORE_DATA leaves the buffer and size alone.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size) {
  // "Run" needs a size of 4 and leaves it at 3.
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Copies value data by the RegQueryValueEx rules: a null buffer asks the size, a short one
// gives ERROR_MORE_DATA with the needed size.
LONG CopyData(const std::string& data, LPBYTE buffer, LPDWORD size) {
  // Sizes here are in bytes and include a string's NUL, unlike the name lengths of CopyName.
  if (!size) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(data.size());
  if (buffer) {
    if (needed > *size) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(buffer, data.data(), needed);
  }
  *size = needed;
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String values are kept terminated: a missing NUL is added (two for a string list).
std::string StoredForm(DWORD type, const BYTE* data, DWORD size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!IsStringType(type)) return bytes;
  if (bytes.empty() || bytes.back() != '\0') bytes.push_back('\0');
  // The string "a" becomes "a" and two NULs, 3 bytes in all. An empty list is stored as a single
  // NUL, since the second one is added only behind another character.
  if (type == REG_MULTI_SZ && bytes.size() > 1 && bytes[bytes.size() - 2] != '\0') bytes.push_back('\0');
  return bytes;
}

LONG OpenOrCreate(HKEY parent, LPCSTR subKey, LPCSTR className, REGSAM sam, bool create, PHKEY result,
                  LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::vector<std::string_view> parts;
  auto& s = RegistryData();
  std::lock_guard<std::mutex> g(s.lock);
  OpenKey base;
  LONG error = Resolve(s, parent, base);
  if (error == ERROR_SUCCESS) error = SplitPath(subKey, parts);
  if (error != ERROR_SUCCESS) return error;
  Transaction tx(*base.store);
  // Opening below a handle asks no right of it; only creating does, tested at the first missing
  // part. The transaction is a writing one from the start when keys may be created.
  error = BeginOn(tx, base, 0, create);
  if (error != ERROR_SUCCESS) return error;
  KeyId id = base.id;
  bool created = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    KeyId child = 0;
    error = base.store->FindChild(id, parts[i], child);
    if (error != ERROR_SUCCESS) return error;
    if (!child) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      // Once B of "A\B\C" has been created, C follows without a new test. An error on C returns
      // before the commit, so B is undone too.
      if (!created && !(base.rights & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      const bool last = i + 1 == parts.size();
      error = base.store->CreateChild(id, parts[i], last && className ? className : "", child);
      if (error != ERROR_SUCCESS) return error;
      created = true;
    }
    id = child;
  }
  // The handle is registered only after the commit, so it cannot point at a row that was rolled
  // back. With an empty path the loop did nothing and the caller gets a new handle to the base
  // key.
  error = tx.Commit();
  if (error != ERROR_SUCCESS) return error;
  *result = Register(s, {base.store, id, KeyRights(sam)});
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// Reads one value of an open key (caller holds the lock).
LONG ReadValue(const OpenKey& key, LPCSTR name, RegValueEntry& value) {
  // Begins a transaction of its own, so the caller must have none open on this store.
  Transaction tx(*key.store);
  LONG error = BeginOn(tx, key, KEY_QUERY_VALUE, false);
  if (error != ERROR_SUCCESS) return error;
  bool found = false;
  error = key.store->GetValue(key.id, name ? name : "", found, value);
  if (error != ERROR_SUCCESS) return error;
  if (!found) return ERROR_FILE_NOT_FOUND;
  return tx.Commit();
}

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

// Replaces each %NAME% of a defined environment variable by its value; others stay as written.
std::string ExpandEnvironment(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
    // Ordinary characters, a '%' without a partner and the first of "%%" are copied one at a time.
    if (end == std::string::npos || end == i + 1) {
      out.push_back(text[i++]);
      continue;
    }
    const char* value = std::getenv(text.substr(i + 1, end - i - 1).c_str());
    if (value) {
      out += value;
      i = end + 1;
    } else {
      // The closing '%' is not copied yet because it may open the next name: with A undefined,
      // "%A%HOME%" keeps "%A" and then looks up HOME.
      out.append(text, i, end - i);
      i = end;
    }
  }
  return out;
}

}  // namespace

size_t OpenRegistryKeyCount() {
  auto& s = RegistryData();
  std::lock_guard<std::mutex> g(s.lock);
  return s.handles.size();
}

}  // namespace km::platform

using namespace km::platform;

LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD, REGSAM samDesired,
                    const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  return OpenOrCreate(hKey, lpSubKey, lpClass, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // An empty path hands back the caller's own handle instead of a new one, so closing the result
  // closes hKey as well. Resolve serves as the check that the handle is valid.
  if (!lpSubKey || !*lpSubKey) {
    OpenKey key;
    auto& s = RegistryData();
    std::lock_guard<std::mutex> g(s.lock);
    LONG error = Resolve(s, hKey, key);
    if (error == ERROR_SUCCESS) *phkResult = hKey;
    return error;
  }
  return OpenOrCreate(hKey, lpSubKey, nullptr, KEY_ALL_ACCESS, true, phkResult, nullptr);
}

LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenOrCreate(hKey, lpSubKey, nullptr, samDesired, false, phkResult, nullptr);
}

LONG RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (!lpSubKey || !*lpSubKey) return RegCreateKey(hKey, lpSubKey, phkResult);
  return OpenOrCreate(hKey, lpSubKey, nullptr, KEY_ALL_ACCESS, false, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey) {
  // The roots have no entry in the table, so closing one succeeds without effect.
  if (PredefinedId(hKey)) return ERROR_SUCCESS;
  auto& s = RegistryData();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(hKey));
  if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
  s.handles.erase(it);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
  auto& s = RegistryData();
  std::lock_guard<std::mutex> g(s.lock);
  OpenKey key;
  // Each writing call has committed its transaction by the time it succeeds, so only the handle is
  // checked here.
  return Resolve(s, hKey, key);
}

LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  auto& s = RegistryData();
  std::lock_guard<std::mutex> g(s.lock);
  OpenKey key;
  RegValueEntry value;
  LONG error = Resolve(s, hKey, key);
  if (error == ERROR_SUCCESS) error = ReadValue(key, lpValueName, value);
  if (error != ERROR_SUCCESS) return error;
  // Set before the copy, so a size query or a short buffer still learns the type.
  if (lpType) *lpType = value.type;
  return CopyData(value.data, lpData, lpcbData);
}

LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  const std::string bytes = StoredForm(dwType, lpData, lpData ? cbData : 0);
  return InKeyTransaction(hKey, KEY_SET_VALUE, true, [&](const OpenKey& key) {
    return key.store->SetValue(key.id, lpValueName ? lpValueName : "", dwType, bytes);
  });
}

LONG RegGetValue(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType, LPVOID pvData,
                 LPDWORD pcbData) {
  const DWORD allowed = dwFlags & RRF_RT_ANY;
  if (!allowed || (pvData && !pcbData)) return ERROR_INVALID_PARAMETER;
  // Only unexpanded strings can be asked for as expandable ones alone.
  if (allowed == RRF_RT_REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
  // CopyData overwrites *pcbData with the needed size when the buffer is short. The caller's size
  // is saved so that fail does not clear past the buffer: with 4 bytes given and 10 needed, 4 are
  // cleared.
  const DWORD bufferSize = pcbData ? *pcbData : 0;
  auto fail = [&](LONG error) {
    if ((dwFlags & RRF_ZEROONFAILURE) && pvData && bufferSize) std::memset(pvData, 0, bufferSize);
    return error;
  };

  RegValueEntry value;
  {
    auto& s = RegistryData();
    std::lock_guard<std::mutex> g(s.lock);
    OpenKey key;
    LONG error = Resolve(s, hKey, key);
    if (error != ERROR_SUCCESS) return fail(error);
    std::vector<std::string_view> parts;
    if ((error = SplitPath(lpSubKey, parts)) != ERROR_SUCCESS) return fail(error);
    if (!parts.empty()) {
      Transaction tx(*key.store);
      error = BeginOn(tx, key, 0, false);
      KeyId id = 0;
      if (error == ERROR_SUCCESS) error = Walk(*key.store, key.id, parts, id);
      if (error == ERROR_SUCCESS && !id) error = ERROR_FILE_NOT_FOUND;
      // This transaction has to end before ReadValue begins its own. If another process deletes
      // the key in between, ReadValue returns ERROR_KEY_DELETED.
      if (error == ERROR_SUCCESS) error = tx.Commit();
      if (error != ERROR_SUCCESS) return fail(error);
      // A subkey is read with KEY_READ whatever rights hKey carries; without a subkey, hKey itself
      // needs KEY_QUERY_VALUE.
      key = {key.store, id, KEY_READ};
    }
    if ((error = ReadValue(key, lpValue, value)) != ERROR_SUCCESS) return fail(error);
  }

  DWORD type = value.type;
  if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    // c_str() cuts the text at its first NUL, so the stored terminator is not doubled. The size
    // reported later is that of the expanded text.
    value.data = ExpandEnvironment(std::string(value.data.c_str())) + '\0';
    type = REG_SZ;
    // The result now counts as REG_SZ, so the flag for expandable strings does not admit it.
    if (!(allowed & RRF_RT_REG_SZ)) return fail(ERROR_UNSUPPORTED_TYPE);
  } else {
    const DWORD flag = TypeFlag(type);
    // A type that has a flag needs that flag; a type without one passes only when the caller
    // allows every type.
    if (flag ? !(allowed & flag) : allowed != RRF_RT_ANY) return fail(ERROR_UNSUPPORTED_TYPE);
  }
  if (pdwType) *pdwType = type;
  LONG error = CopyData(value.data, static_cast<LPBYTE>(pvData), pcbData);
  return error == ERROR_SUCCESS ? error : fail(error);
}

LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName) {
  return InKeyTransaction(hKey, KEY_SET_VALUE, true, [&](const OpenKey& key) {
    bool found = false;
    LONG error = key.store->DeleteValue(key.id, lpValueName ? lpValueName : "", found);
    // A missing value becomes an error inside the step, so the transaction is rolled back.
    return error == ERROR_SUCCESS && !found ? ERROR_FILE_NOT_FOUND : error;
  });
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                  LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  bool found = false;
  RegKeyEntry entry;
  LONG error = InKeyTransaction(hKey, KEY_ENUMERATE_SUB_KEYS, false, [&](const OpenKey& key) {
    return key.store->ChildAt(key.id, dwIndex, found, entry);
  });
  if (error != ERROR_SUCCESS) return error;
  if (!found) return ERROR_NO_MORE_ITEMS;
  // Tested before the name is copied, so a short class buffer leaves the name buffer untouched.
  // The class copy below then needs no check of its result.
  if (lpClass && entry.className.size() + 1 > *lpcchClass) return ERROR_MORE_DATA;
  if ((error = CopyName(entry.name, lpName, lpcchName)) != ERROR_SUCCESS) return error;
  if (lpClass) CopyName(entry.className, lpClass, lpcchClass);
  if (lpftLastWriteTime) {
    lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(entry.written);
    lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(entry.written) >> 32);
  }
  return ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  // cchName is this function's own copy, so the length that RegEnumKeyEx writes back does not
  // reach the caller.
  return RegEnumKeyEx(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                  LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  bool found = false;
  RegValueEntry value;
  LONG error = InKeyTransaction(hKey, KEY_QUERY_VALUE, false, [&](const OpenKey& key) {
    return key.store->ValueAt(key.id, dwIndex, found, value);
  });
  if (error != ERROR_SUCCESS) return error;
  if (!found) return ERROR_NO_MORE_ITEMS;
  // The name comes first: if only the data buffer is short, the name and type are already written
  // and *lpcbData holds the needed size.
  if ((error = CopyName(value.name, lpValueName, lpcchValueName)) != ERROR_SUCCESS) return error;
  if (lpType) *lpType = value.type;
  return CopyData(value.data, lpData, lpcbData);
}

LONG RegQueryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                     LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                     LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                     PFILETIME lpftLastWriteTime) {
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  RegKeyInfo info;
  LONG error = InKeyTransaction(hKey, KEY_QUERY_VALUE, false,
                                [&](const OpenKey& key) { return key.store->Info(key.id, info); });
  if (error != ERROR_SUCCESS) return error;
  if (lpClass) {
    // CopyName leaves the size alone when the buffer is short, so the class length is set here,
    // without the NUL: a class of 5 characters reports 5, while the buffer needs 6. The counts
    // below are not filled in that case.
    if ((error = CopyName(info.className, lpClass, lpcchClass)) != ERROR_SUCCESS) {
      *lpcchClass = static_cast<DWORD>(info.className.size());
      return error;
    }
  } else if (lpcchClass) {
    *lpcchClass = static_cast<DWORD>(info.className.size());
  }
  if (lpcSubKeys) *lpcSubKeys = info.subKeys;
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = info.maxSubKeyLen;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = info.maxClassLen;
  if (lpcValues) *lpcValues = info.values;
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = info.maxValueNameLen;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxValueLen;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime) {
    lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(info.written);
    lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(info.written) >> 32);
  }
  return ERROR_SUCCESS;
}

namespace {

// Deletes a subkey of hKey: alone (which needs it to have no subkeys) or with its whole tree.
// A null subkey for a tree deletion empties hKey itself.
LONG DeleteKey(HKEY hKey, LPCSTR lpSubKey, bool tree) {
  // An empty string is not refused here: it has no parts, so the target is hKey's own key.
  if (!tree && !lpSubKey) return ERROR_INVALID_PARAMETER;
  auto& s = RegistryData();
  std::lock_guard<std::mutex> g(s.lock);
  OpenKey key;
  std::vector<std::string_view> parts;
  LONG error = Resolve(s, hKey, key);
  if (error == ERROR_SUCCESS) error = SplitPath(lpSubKey, parts);
  if (error != ERROR_SUCCESS) return error;
  Transaction tx(*key.store);
  if ((error = BeginOn(tx, key, 0, true)) != ERROR_SUCCESS) return error;
  if (!(key.rights & kAnyWrite)) return ERROR_ACCESS_DENIED;
  KeyId target = 0;
  if ((error = Walk(*key.store, key.id, parts, target)) != ERROR_SUCCESS) return error;
  // Has to come before the root test, where 0 would also be below kLocalMachineId and a missing
  // key would be reported as access denied.
  if (!target) return ERROR_FILE_NOT_FOUND;
  const bool keepTarget = tree && parts.empty();
  // Relies on the root ids being no greater than kLocalMachineId and those of other keys being
  // greater. A tree deletion with an empty path may still empty a root, since the root itself
  // stays.
  if (target <= kLocalMachineId && !keepTarget) return ERROR_ACCESS_DENIED;  // a predefined root
  if (!tree) {
    bool hasChildren = false;
    if ((error = key.store->HasChildren(target, hasChildren)) != ERROR_SUCCESS) return error;
    if (hasChildren) return ERROR_ACCESS_DENIED;
  }
  // Serves both cases: without tree, the test above has shown, in this same transaction, that
  // nothing lies below the target.
  error = key.store->DeleteTree(target, keepTarget);
  return error == ERROR_SUCCESS ? tx.Commit() : error;
}

}  // namespace

LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey) { return DeleteKey(hKey, lpSubKey, false); }

// The view and reserved arguments are ignored, so this acts exactly as RegDeleteKey.
LONG RegDeleteKeyEx(HKEY hKey, LPCSTR lpSubKey, REGSAM, DWORD) { return DeleteKey(hKey, lpSubKey, false); }

LONG RegDeleteTree(HKEY hKey, LPCSTR lpSubKey) { return DeleteKey(hKey, lpSubKey, true); }
