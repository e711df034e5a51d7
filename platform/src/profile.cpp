// The profile-file functions over profile::Document: read the file (or use the parse kept of it
// while the file is unchanged), look up or edit, write it back atomically.
#include "platform/profile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <unordered_map>
#include <utility>

#include "files_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "profile_document.h"
#include "sync_mutex_files.h"

using km::platform::profile::Document;

namespace km::platform {

std::string ProfilePath(const std::string& fileName) {
  if (fileName.find_first_of("\\/:") != std::string::npos) return fileName;
  return FolderPath(Folder::Windows) + "\\" + fileName;
}

}  // namespace km::platform

namespace {

std::mutex& ProfileLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

namespace files = km::platform::files;

// Parsed files by host path, so that a setting read many times is not read and parsed each time.
// An entry is used as it stands only while its stamp is settled and the file still shows the same
// stamp; otherwise the file is read again and parsed again unless its bytes are unchanged. This
// process's own writes drop the entry. Guarded by ProfileLock().
struct CachedProfile {
  files::HostStamp stamp;
  bool settled = false;
  std::string bytes;
  Document doc;
};
constexpr size_t kMaxCachedProfiles = 32;

std::unordered_map<std::string, CachedProfile>& ProfileCache() {
  static auto* cache = new std::unordered_map<std::string, CachedProfile>;
  return *cache;
}

const Document& EmptyDocument() {
  static const Document* empty = new Document;
  return *empty;
}

// Loads a profile file; a missing file is an empty document. Null (last error set) when the file
// exists but cannot be read, or the name is refused. The document stays valid while the caller
// holds ProfileLock() and makes no other call here.
const Document* Load(LPCSTR fileName, std::string& path, std::string& host, bool& missing) {
  missing = false;
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  path = km::platform::ProfilePath(fileName);
  struct stat before;
  bool exact = false;
  auto mapped = km::platform::MapPath(path, before, exact);
  if (!mapped) return nullptr;
  host = std::move(*mapped);
  auto& cache = ProfileCache();
  // The lookup that found a plain file as written has its stat already; a link is followed.
  bool haveBefore = exact && S_ISREG(before.st_mode);
  if (!haveBefore) haveBefore = stat(host.c_str(), &before) == 0;
  if (!haveBefore && (errno == ENOENT || errno == ENOTDIR)) {
    cache.erase(host);
    SetLastError(files::NotFoundError(host));
    missing = true;
    return &EmptyDocument();
  }
  auto it = cache.find(host);
  if (haveBefore && it != cache.end() && it->second.settled &&
      it->second.stamp == files::StampOf(before))
    return &it->second.doc;

  const int64_t readStart = files::ChangeClockNs();
  std::string bytes;
  if (!files::ReadWholeHostFile(host, bytes)) {
    if (it != cache.end()) cache.erase(it);
    DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return nullptr;
    missing = true;
    return &EmptyDocument();
  }
  struct stat after;
  bool stable = haveBefore && S_ISREG(before.st_mode) && stat(host.c_str(), &after) == 0 &&
                files::StampOf(after) == files::StampOf(before);
  if (it == cache.end()) {
    if (cache.size() >= kMaxCachedProfiles) cache.clear();
    it = cache.emplace(host, CachedProfile{}).first;
    it->second.doc = Document::Parse(bytes);
    it->second.bytes = std::move(bytes);
  } else if (it->second.bytes != bytes) {
    it->second.doc = Document::Parse(bytes);
    it->second.bytes = std::move(bytes);
  }
  CachedProfile& entry = it->second;
  entry.stamp = haveBefore ? files::StampOf(before) : files::HostStamp{};
  entry.settled = stable && files::StampSettled(entry.stamp, readStart);
  return &entry.doc;
}

bool HasLineBreak(LPCSTR text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Copies one value: its length when it fits, else nSize-1 characters and ERROR_MORE_DATA.
DWORD CopyValue(const std::string& value, LPSTR out, DWORD size) {
  if (value.size() < size) {
    std::memcpy(out, value.c_str(), value.size() + 1);
    return static_cast<DWORD>(value.size());
  }
  std::memcpy(out, value.data(), size - 1);
  out[size - 1] = '\0';
  SetLastError(ERROR_MORE_DATA);
  return size - 1;
}

// Copies "a\0b\0\0": its length without the last NUL when it fits, else as much as fits
// followed by two NULs, nSize-2 and ERROR_MORE_DATA.
DWORD CopyList(const std::vector<std::string>& items, LPSTR out, DWORD size) {
  std::string all;
  for (const auto& item : items) {
    all += item;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = '\0';
    if (all.empty() && size > 1) out[1] = '\0';
    return static_cast<DWORD>(all.size());
  }
  SetLastError(ERROR_MORE_DATA);
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

// The value as the calling code sees it: one pair of matching quotes removed.
std::string Unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The folder of a profile file locked against the writers of other processes (two hosts on one
// root) for one read-change-write, so that neither writes back a file without the other's change.
// The lock is flock on the folder's lock file in the root's lock folder (<root>/.mutex), which only
// this user may open: a lock file of another user or one that is not a regular file refuses the
// write (ERROR_ACCESS_DENIED), so nobody who may merely read the settings can hold their writes up,
// and the settings folders hold nothing but the settings. A writer that dies releases the lock.
// The wait is the lock files' own (LockWithin): in turn, at most 10 seconds, ended by EndLockWaits.
// Writers of this process wait each on a descriptor of its own, without ProfileLock(), so reads go
// on meanwhile. Where no lock file can be made (a root this user may not write) nothing is locked:
// the write fails there anyway, or cannot be raced.
class FolderWriteLock {
 public:
  explicit FolderWriteLock(LPCSTR fileName) {
    if (!fileName || !*fileName) return;
    const auto host = km::platform::MapPath(km::platform::ProfilePath(fileName));
    if (!host) return;
    const std::string lockFile = LockFileOf(files::HostParent(*host));
    if (lockFile.empty()) {
      if (errno == EACCES) m_error = ERROR_ACCESS_DENIED;
      return;
    }
    m_fd = km::platform::internal::OpenLockFile(lockFile);
    if (m_fd < 0) {
      if (errno != ENOENT && errno != ENOTDIR && errno != EROFS) m_error = ERROR_ACCESS_DENIED;
      return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      Close();  // a file system that takes no locks is written as before
      return;
    }
    m_fd = km::platform::internal::LockWithin(std::exchange(m_fd, -1), km::platform::internal::kLockFileWait, &m_error);
  }
  ~FolderWriteLock() { Close(); }  // releases the lock
  FolderWriteLock(const FolderWriteLock&) = delete;
  FolderWriteLock& operator=(const FolderWriteLock&) = delete;

  // False (the last error set) when the lock file was refused or another process kept the
  // folder locked too long (ERROR_SHARING_VIOLATION).
  bool Usable() const {
    if (m_error != ERROR_SUCCESS) SetLastError(m_error);
    return m_error == ERROR_SUCCESS;
  }

 private:
  // The lock file of a host folder: ".profile-" and the folder from the root, escaped; empty (errno
  // set) when the lock folder cannot be had.
  static std::string LockFileOf(const std::string& folder) {
    const std::string locks = km::platform::internal::LockFolder();
    if (locks.empty()) return {};
    const std::string root = km::platform::Root();
    const std::string named = folder.compare(0, root.size(), root) == 0 ? folder.substr(root.size()) : folder;
    return locks + "/.profile-" + km::platform::internal::EscapeMutexName(named);
  }

  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  int m_fd = -1;
  DWORD m_error = ERROR_SUCCESS;
};

// Writes the file and forgets what was kept of it, written or not.
BOOL Store(const std::string& path, const std::string& host, const Document& doc) {
  bool written = km::platform::WriteFileAtomically(path, doc.Serialise());
  ProfileCache().erase(host);
  return written ? TRUE : FALSE;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                              LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  std::lock_guard<std::mutex> g(ProfileLock());
  std::string path, host;
  bool missing = false;
  const Document* doc = Load(lpFileName, path, host, missing);  // else the last error says why
  bool loaded = doc != nullptr;
  if (loaded) SetLastError(missing ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
  if (!lpAppName) return CopyList(loaded ? doc->SectionNames() : std::vector<std::string>{},
                                  lpReturnedString, nSize);
  if (!lpKeyName) return CopyList(loaded ? doc->KeyNames(lpAppName) : std::vector<std::string>{},
                                  lpReturnedString, nSize);
  if (loaded) {
    if (auto value = doc->Value(lpAppName, lpKeyName))
      return CopyValue(Unquote(*value), lpReturnedString, nSize);
  }
  if (loaded) SetLastError(ERROR_FILE_NOT_FOUND);
  // The default loses its trailing blanks.
  std::string def = lpDefault ? lpDefault : "";
  def.erase(def.find_last_not_of(' ') + 1);
  return CopyValue(def, lpReturnedString, nSize);
}

namespace km::platform {

ProfileNumber ReadProfileNumber(std::string_view text) {
  ProfileNumber number;
  number.text = std::string(text);
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t firstDigit = i;
  // The magnitude up to 2^63, the most either sign needs; beyond it the number is held there.
  constexpr uint64_t kMost = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    magnitude = magnitude > (kMost - digit) / 10 ? kMost : magnitude * 10 + digit;
  }
  if (negative) {
    number.llValue = magnitude == kMost ? INT64_MIN : -static_cast<int64_t>(magnitude);
  } else {
    number.llValue = magnitude == kMost ? INT64_MAX : static_cast<int64_t>(magnitude);
  }
  const bool digits = i > firstDigit;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  number.bWhole = digits && i == text.size();
  return number;
}

}  // namespace km::platform

namespace {

// The value of a key as the integer reads take it (quotes removed); none when the file, the
// section or the key is missing or the value is empty.
std::optional<std::string> NumberText(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return std::nullopt;
  std::lock_guard<std::mutex> g(ProfileLock());
  std::string path, host;
  bool missing = false;
  const Document* doc = Load(lpFileName, path, host, missing);
  if (!doc) return std::nullopt;
  auto found = doc->Value(lpAppName, lpKeyName);
  if (!found) return std::nullopt;
  std::string value = Unquote(*found);
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<km::platform::ProfileNumber> km::platform::GetPrivateProfileNumber(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                                                 LPCSTR lpFileName) {
  const std::optional<std::string> value = NumberText(lpAppName, lpKeyName, lpFileName);
  if (!value) return std::nullopt;
  return ReadProfileNumber(*value);
}

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  const std::optional<std::string> value = NumberText(lpAppName, lpKeyName, lpFileName);
  if (!value) return static_cast<UINT>(nDefault);
  const int64_t n = km::platform::ReadProfileNumber(*value).llValue;
  // The 32 bits of a number they hold, signed or unsigned; past them the nearest end, so that a
  // switch written as 4294967296 stays on and a bounded number stays out of its range.
  if (n > int64_t{UINT32_MAX}) return UINT32_MAX;
  if (n < int64_t{INT32_MIN}) return static_cast<UINT>(INT32_MIN);
  return static_cast<UINT>(n);
}

namespace {

// The files whose writes failed, each with its first failure, for FailedProfileWrites.
std::mutex& FailedWritesLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::vector<km::platform::FailedProfileWrite>& FailedWrites() {
  static auto* failed = new std::vector<km::platform::FailedProfileWrite>;
  return *failed;
}

void NoteFailedWrite(LPCSTR fileName, DWORD error) {
  if (!fileName || !*fileName) return;
  const std::string path = km::platform::ProfilePath(fileName);
  std::lock_guard<std::mutex> g(FailedWritesLock());
  auto& failed = FailedWrites();
  for (const auto& write : failed) {
    if (write.file == path) return;
  }
  failed.push_back({path, error});
}

// A settings file's read-change-write, held against other processes' writers (the folder's lock)
// and this process's readers and writers: edit changes the document and says whether it changed
// anything, or refuses the change (std::nullopt: ERROR_INVALID_PARAMETER); a changed document
// replaces the file whole.
BOOL EditProfile(LPCSTR lpFileName, const std::function<std::optional<bool>(Document&)>& edit) {
  auto failed = [lpFileName] {
    NoteFailedWrite(lpFileName, GetLastError());
    return FALSE;
  };
  const FolderWriteLock others(lpFileName);
  if (!others.Usable()) return failed();
  std::lock_guard<std::mutex> g(ProfileLock());
  std::string path, host;
  bool missing = false;
  const Document* loaded = Load(lpFileName, path, host, missing);
  if (!loaded) return failed();
  Document doc = *loaded;
  const std::optional<bool> changed = edit(doc);
  if (!changed) return Refuse(ERROR_INVALID_PARAMETER);
  if (*changed && !Store(path, host, doc)) return failed();
  return TRUE;
}

}  // namespace

BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                               LPCSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) return TRUE;  // a flush: writes are never held back
  if (!lpAppName) return Refuse(ERROR_INVALID_PARAMETER);
  if (HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) || HasLineBreak(lpString))
    return Refuse(ERROR_INVALID_PARAMETER);
  return EditProfile(lpFileName, [&](Document& doc) -> std::optional<bool> {
    if (!lpKeyName) return doc.DeleteSection(lpAppName);
    if (!lpString) return doc.DeleteKey(lpAppName, lpKeyName);
    return doc.Set(lpAppName, lpKeyName, lpString);
  });
}

DWORD GetPrivateProfileSection(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                               LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CopyList({}, lpReturnedString, nSize);
  }
  std::lock_guard<std::mutex> g(ProfileLock());
  std::string path, host;
  bool missing = false;
  const Document* doc = Load(lpFileName, path, host, missing);
  bool loaded = doc != nullptr;
  if (loaded) SetLastError(doc->HasSection(lpAppName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return CopyList(loaded ? doc->SectionLines(lpAppName) : std::vector<std::string>{},
                  lpReturnedString, nSize);
}

BOOL WritePrivateProfileSection(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
  if (!lpAppName || HasLineBreak(lpAppName)) return Refuse(ERROR_INVALID_PARAMETER);
  std::vector<std::string> lines;
  for (const char* p = lpString; p && *p; p += std::strlen(p) + 1) {
    if (HasLineBreak(p)) return Refuse(ERROR_INVALID_PARAMETER);
    lines.emplace_back(p);
  }
  return EditProfile(lpFileName, [&](Document& doc) -> std::optional<bool> {
    return lpString ? doc.ReplaceSection(lpAppName, lines) : doc.DeleteSection(lpAppName);
  });
}

DWORD GetPrivateProfileSectionNames(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

DWORD GetProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                       LPSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize,
                                 "win.ini");
}

UINT GetProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
  return GetPrivateProfileInt(lpAppName, lpKeyName, nDefault, "win.ini");
}

BOOL WriteProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
  return WritePrivateProfileString(lpAppName, lpKeyName, lpString, "win.ini");
}

std::vector<km::platform::FailedProfileWrite> km::platform::FailedProfileWrites() {
  std::lock_guard<std::mutex> g(FailedWritesLock());
  return FailedWrites();
}

BOOL km::platform::UpdatePrivateProfileString(
    LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpFileName,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change) {
  if (!lpAppName || !lpKeyName || HasLineBreak(lpAppName) || HasLineBreak(lpKeyName))
    return Refuse(ERROR_INVALID_PARAMETER);
  return EditProfile(lpFileName, [&](Document& doc) -> std::optional<bool> {
    std::optional<std::string> current = doc.Value(lpAppName, lpKeyName);
    if (current) current = Unquote(*current);
    const std::optional<std::string> value = change(current);
    if (value && HasLineBreak(value->c_str())) return std::nullopt;
    return value ? doc.Set(lpAppName, lpKeyName, *value) : doc.DeleteKey(lpAppName, lpKeyName);
  });
}
