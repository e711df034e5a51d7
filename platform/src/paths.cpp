#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "files_internal.h"
#include "platform/errors.h"

namespace km::platform {
namespace {

struct PathState {
  std::mutex lock;
  std::string root;                 // host path, empty until first use
  std::string currentDir = "C:\\";  // Windows form, always ends with '\'
  std::atomic<bool> scratch{false};  // read without the lock by every write that would sync
};

PathState& PathsData() {
  static PathState* s = new PathState;
  return *s;
}

void MakeDirs(const std::string& hostPath) {
  std::string part;
  for (size_t i = 0; i <= hostPath.size(); ++i) {
    if (i == hostPath.size() || hostPath[i] == '/') {
      if (!part.empty()) mkdir(part.c_str(), 0755);
    }
    if (i < hostPath.size()) part.push_back(hostPath[i]);
  }
}

std::string DefaultRoot() {
  if (const char* r = std::getenv("KM310_ROOT"); r && *r) return r;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/km310";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/km310";
}

const char* kFolderPaths[] = {
    "C:\\Windows",
    "C:\\Windows\\System32",
    "C:\\Users\\user\\AppData\\Roaming",
    "C:\\Users\\user\\AppData\\Local",
    "C:\\ProgramData",
    "C:\\Users\\user\\AppData\\Local\\Temp",
    "C:\\Program Files",
    "C:\\Program Files\\Common Files",
    "C:\\Users\\user\\Desktop",
    "C:\\Users\\user\\Documents",
};

std::string& RootLocked(PathState& s) {
  if (s.root.empty()) {
    s.root = DefaultRoot();
    while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
    MakeDirs(s.root);
    for (const char* f : kFolderPaths) {
      std::string host = s.root + "/C";
      for (const char* c = f + 2; *c; ++c) host.push_back(*c == '\\' ? '/' : *c);
      MakeDirs(host);
    }
  }
  return s.root;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Splits a Windows path into drive letter and normalised components, resolving "." and "..".
bool Normalise(const std::string& path, const std::string& currentDir, char& drive,
               std::vector<std::string>& parts) {
  if (path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  std::string rest;
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    rest = path.substr(2);
    if (rest.empty() || !IsSep(rest[0])) {
      // "C:name" is relative to the drive's current folder; only C: has one.
      if (drive != currentDir[0]) rest = "\\" + rest;
      else rest = currentDir.substr(2) + rest;
    }
  } else if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
    SetLastError(ERROR_BAD_PATHNAME);  // network paths have no place under the root
    return false;
  } else if (IsSep(path[0])) {
    drive = currentDir[0];
    rest = path;
  } else {
    drive = currentDir[0];
    rest = currentDir.substr(2) + path;
  }
  std::string comp;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && !IsSep(rest[i])) {
      if (rest[i] == ':' || rest[i] == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
      comp.push_back(rest[i]);
      continue;
    }
    if (comp.empty() || comp == ".") {
      comp.clear();
      continue;
    }
    if (comp == "..") {
      if (parts.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
      }
      parts.pop_back();
    } else {
      parts.push_back(comp);
    }
    comp.clear();
  }
  return true;
}

// Folder listings kept for names looked up in the wrong case or not there at all, used only while
// the folder's stamp is settled and unchanged (adding, removing or renaming an entry changes it).
struct Listing {
  files::HostStamp stamp;
  std::vector<std::string> names;  // in the order the folder lists them
};
struct ListingCache {
  std::mutex lock;
  std::unordered_map<std::string, Listing> byFolder;
};
constexpr size_t kMaxListings = 64;
constexpr size_t kMaxListedNames = 4096;

ListingCache& Listings() {
  static auto* cache = new ListingCache;
  return *cache;
}

std::string FirstMatch(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return n;
  return name;
}

// Picks the entry of a folder whose name matches ignoring case, as Windows would, for a name the
// caller found missing in the case written. dir is the folder's stat when it has one.
std::string MatchMissingName(const std::string& dir, const struct stat* dirStat,
                             const std::string& name) {
  auto& cache = Listings();
  const bool haveDir = dirStat && S_ISDIR(dirStat->st_mode);
  if (haveDir) {
    std::lock_guard<std::mutex> g(cache.lock);
    auto it = cache.byFolder.find(dir);
    if (it != cache.byFolder.end()) {
      if (it->second.stamp == files::StampOf(*dirStat)) return FirstMatch(it->second.names, name);
      cache.byFolder.erase(it);
    }
  }
  const int64_t readStart = files::ChangeClockNs();
  DIR* d = opendir(dir.c_str());
  if (!d) return name;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  std::string found = FirstMatch(names, name);
  struct stat after;
  if (haveDir && names.size() <= kMaxListedNames && stat(dir.c_str(), &after) == 0 &&
      files::StampOf(after) == files::StampOf(*dirStat) &&
      files::StampSettled(files::StampOf(*dirStat), readStart)) {
    std::lock_guard<std::mutex> g(cache.lock);
    if (cache.byFolder.size() >= kMaxListings) cache.byFolder.clear();
    cache.byFolder[dir] = Listing{files::StampOf(*dirStat), std::move(names)};
  }
  return found;
}

// Picks the existing entry of a folder whose name matches ignoring case, as Windows would.
std::string MatchCase(const std::string& dir, const std::string& name) {
  struct stat st;
  std::string exact = dir + "/" + name;
  if (lstat(exact.c_str(), &st) == 0) return name;
  struct stat dirStat;
  return MatchMissingName(dir, stat(dir.c_str(), &dirStat) == 0 ? &dirStat : nullptr, name);
}

}  // namespace

std::string Root() {
  auto& s = PathsData();
  std::lock_guard<std::mutex> g(s.lock);
  return RootLocked(s);
}

void SetRoot(const std::string& hostPath, bool scratch) {
  auto& s = PathsData();
  std::lock_guard<std::mutex> g(s.lock);
  s.root.clear();
  s.currentDir = "C:\\";
  s.scratch = scratch;
  if (!hostPath.empty()) setenv("KM310_ROOT", hostPath.c_str(), 1);
  RootLocked(s);
}

bool RootIsScratch() { return PathsData().scratch.load(); }

std::optional<std::string> FullWindowsPath(const std::string& windowsPath) {
  std::string cur;
  {
    auto& s = PathsData();
    std::lock_guard<std::mutex> g(s.lock);
    cur = s.currentDir;
  }
  char drive = 'C';
  std::vector<std::string> parts;
  if (!Normalise(windowsPath, cur, drive, parts)) return std::nullopt;
  std::string out{drive, ':'};
  for (auto& p : parts) out += "\\" + p;
  if (parts.empty()) out += "\\";
  return out;
}

std::optional<std::string> MapPath(const std::string& windowsPath, struct stat& entry,
                                   bool& exact) {
  exact = false;
  std::string cur, root;
  {
    auto& s = PathsData();
    std::lock_guard<std::mutex> g(s.lock);
    cur = s.currentDir;
    root = RootLocked(s);
  }
  char drive = 'C';
  std::vector<std::string> parts;
  if (!Normalise(windowsPath, cur, drive, parts)) return std::nullopt;
  std::string host = root + "/" + std::string(1, drive);
  // When the names as written resolve, every component exists in exactly that case and the walk
  // below would keep each one: a lookup of the whole path, or of its folder, stands for it.
  std::string exactPath = host;
  for (auto& p : parts) exactPath += "/" + p;
  if (lstat(exactPath.c_str(), &entry) == 0) {
    exact = true;
    return exactPath;
  }
  if (!parts.empty()) {
    // The folder is there in the case written and the name is not: only its listing can match
    // the name. (A folder that is a dangling link goes to the walk, which answers the same.)
    std::string folder = exactPath.substr(0, exactPath.size() - parts.back().size() - 1);
    struct stat dirStat;
    if (stat(folder.c_str(), &dirStat) == 0)
      return folder + "/" + MatchMissingName(folder, &dirStat, parts.back());
  }
  for (auto& p : parts) host += "/" + MatchCase(host, p);
  return host;
}

std::optional<std::string> MapPath(const std::string& windowsPath) {
  struct stat entry;
  bool exact = false;
  return MapPath(windowsPath, entry, exact);
}

std::string FolderPath(Folder folder) { return kFolderPaths[static_cast<int>(folder)]; }

}  // namespace km::platform

using km::platform::Folder;
using km::platform::FolderPath;

namespace {

UINT CopyOut(const std::string& s, LPSTR buffer, UINT size) {
  // Win32 rule: the length without the NUL when it fits, else the size needed with the NUL.
  if (!buffer || size <= s.size()) return static_cast<UINT>(s.size() + 1);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<UINT>(s.size());
}

bool CsidlFolder(int csidl, Folder& f) {
  switch (csidl & 0xFF) {
    case CSIDL_DESKTOPDIRECTORY: f = Folder::Desktop; return true;
    case CSIDL_PERSONAL: f = Folder::Personal; return true;
    case CSIDL_APPDATA: f = Folder::AppData; return true;
    case CSIDL_LOCAL_APPDATA: f = Folder::LocalAppData; return true;
    case CSIDL_COMMON_APPDATA: f = Folder::CommonAppData; return true;
    case CSIDL_WINDOWS: f = Folder::Windows; return true;
    case CSIDL_SYSTEM: f = Folder::System; return true;
    case CSIDL_PROGRAM_FILES: f = Folder::ProgramFiles; return true;
    case CSIDL_PROGRAM_FILES_COMMON: f = Folder::CommonFiles; return true;
  }
  return false;
}

}  // namespace

HRESULT SHGetFolderPath(HWND, int csidl, HANDLE, DWORD, LPSTR pszPath) {
  Folder f;
  if (!pszPath || !CsidlFolder(csidl, f)) return E_INVALIDARG;
  std::string p = FolderPath(f);
  if (auto host = km::platform::MapPath(p)) {
    std::string cmd = *host;
    for (size_t i = 1; i <= cmd.size(); ++i)
      if (i == cmd.size() || cmd[i] == '/') mkdir(cmd.substr(0, i).c_str(), 0755);
  }
  std::memcpy(pszPath, p.c_str(), p.size() + 1);
  return 0;
}

BOOL SHGetSpecialFolderPath(HWND hwnd, LPSTR pszPath, int csidl, BOOL) {
  return SHGetFolderPath(hwnd, csidl, nullptr, 0, pszPath) == 0 ? TRUE : FALSE;
}

UINT GetWindowsDirectory(LPSTR lpBuffer, UINT uSize) {
  return CopyOut(FolderPath(Folder::Windows), lpBuffer, uSize);
}

UINT GetSystemDirectory(LPSTR lpBuffer, UINT uSize) {
  return CopyOut(FolderPath(Folder::System), lpBuffer, uSize);
}

DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer) {
  km::platform::Root();  // makes sure the folder exists
  return CopyOut(FolderPath(Folder::Temp) + "\\", lpBuffer, nBufferLength);
}

DWORD GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer) {
  auto& s = km::platform::PathsData();
  std::string cur;
  {
    std::lock_guard<std::mutex> g(s.lock);
    cur = s.currentDir;
  }
  if (cur.size() > 3) cur.pop_back();  // "C:\X" without the trailing separator, "C:\" as is
  return CopyOut(cur, lpBuffer, nBufferLength);
}

BOOL SetCurrentDirectory(LPCSTR lpPathName) {
  if (!lpPathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto full = km::platform::FullWindowsPath(lpPathName);
  if (!full) return FALSE;
  auto host = km::platform::MapPath(*full);
  struct stat st;
  if (!host || stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  auto& s = km::platform::PathsData();
  std::lock_guard<std::mutex> g(s.lock);
  s.currentDir = full->back() == '\\' ? *full : *full + "\\";
  return TRUE;
}

DWORD GetFullPathName(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto full = km::platform::FullWindowsPath(lpFileName);
  if (!full) return 0;
  DWORD n = CopyOut(*full, lpBuffer, nBufferLength);
  if (lpFilePart && lpBuffer && n < nBufferLength) {
    char* slash = std::strrchr(lpBuffer, '\\');
    *lpFilePart = (slash && slash[1]) ? slash + 1 : nullptr;
  }
  return n;
}

DWORD GetEnvironmentVariable(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  const char* v = lpName ? std::getenv(lpName) : nullptr;
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return CopyOut(v, lpBuffer, nSize);
}

BOOL SetEnvironmentVariable(LPCSTR lpName, LPCSTR lpValue) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int rc = lpValue ? setenv(lpName, lpValue, 1) : unsetenv(lpName);
  return rc == 0 ? TRUE : FALSE;
}
