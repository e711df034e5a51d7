// FindFirstFile / FindNextFile: the entries of one folder whose names match a pattern.
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "files_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/paths.h"

namespace files = km::platform::files;

namespace {

// The entries are taken when the search starts and handed out one by one.
class FindObject final : public km::platform::KernelObject {
 public:
  // Every name in the folder that matches is collected up front, so a folder that changes later
  // does not alter a search already under way.
  const char* Kind() const override { return "find"; }
  std::vector<WIN32_FIND_DATA> entries;
  // Index of the entry that FindNextFile hands out next; once it equals entries.size() the search
  // is exhausted.
  size_t next = 0;
};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// '*' matches any run of characters, '?' exactly one; letters match ignoring case.
bool Matches(const char* pattern, const char* name) {
  // Remembers the last '*' for backtracking: starP is the pattern just after it, starN the place
  // in the name where the rest is being tried. With "*.txt" and "a.b.txt", the try at ".b.txt"
  // fails on 'b', so the match resumes at "b.txt" and finally succeeds at ".txt". Only the latest
  // '*' is needed, because an earlier one could gain nothing by taking more.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starP = ++pattern;
      starN = name;
    } else if (*pattern && (*pattern == '?' || Lower(*pattern) == Lower(*name))) {
      ++pattern;
      ++name;
    } else if (starP) {
      // Lets the '*' swallow one more character and retries the rest of the pattern from there.
      pattern = starP;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // The name is used up, so the pattern matches only if nothing but stars was left in it.
  return *pattern == '\0';
}

WIN32_FIND_DATA Describe(const std::string& name, const struct stat& st) {
  WIN32_FIND_DATA d{};
  // A folder is reported as a folder even when its owner may not write it; the read-only attribute
  // is given to non-folders alone.
  d.dwFileAttributes = S_ISDIR(st.st_mode)       ? FILE_ATTRIBUTE_DIRECTORY
                       : files::Writable(st)    ? FILE_ATTRIBUTE_NORMAL
                                                : FILE_ATTRIBUTE_READONLY;
  auto nanos = [](const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  // struct stat carries no birth time here, so the modification time serves as creation time as
  // well.
  d.ftCreationTime = km::platform::FileTimeFromUnixNanos(nanos(st.st_mtim));
  d.ftLastAccessTime = km::platform::FileTimeFromUnixNanos(nanos(st.st_atim));
  d.ftLastWriteTime = d.ftCreationTime;
  if (!S_ISDIR(st.st_mode)) {
    // Split into two 32-bit halves: 5 GiB gives high 1 and low 0x40000000. Folders keep the zeros
    // from the initialiser.
    auto size = static_cast<uint64_t>(st.st_size);
    d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size);
  }
  // Copies the terminator too. The caller must have checked that the name is shorter than
  // MAX_PATH, since nothing here bounds the copy.
  std::memcpy(d.cFileName, name.c_str(), name.size() + 1);
  return d;
}

}  // namespace

HANDLE FindFirstFile(LPCSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string name = lpFileName;
  // Either kind of slash separates. "docs\a*.txt" gives the folder "docs\" and the pattern
  // "a*.txt"; a name without a slash searches the current folder. Wildcards are honoured in the
  // last part only.
  size_t sep = name.find_last_of("\\/");
  std::string folder = sep == std::string::npos ? std::string(".") : name.substr(0, sep + 1);
  std::string pattern = sep == std::string::npos ? name : name.substr(sep + 1);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  // A name ending in a slash leaves no pattern and finds nothing, rather than listing the folder.
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (pattern == "*.*") pattern = "*";  // also names without a dot, as the convention has it

  auto host = km::platform::MapPath(folder);
  if (!host) return INVALID_HANDLE_VALUE;
  DIR* dir = opendir(host->c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<FindObject>();
  while (dirent* e = readdir(dir)) {
    std::string entry = e->d_name;
    // The length limit leaves room for the terminator that Describe copies.
    if (entry == "." || entry == ".." || entry.size() >= MAX_PATH) continue;
    if (!Matches(pattern.c_str(), entry.c_str())) continue;
    struct stat st;
    // stat follows links, so a link to a folder is described as that folder.
    if (stat((*host + "/" + entry).c_str(), &st) != 0) continue;  // dangling link, gone meanwhile
    search->entries.push_back(Describe(entry, st));
  }
  // Closed before the empty check, so both ways out release the folder.
  closedir(dir);
  if (search->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A stable order: names compared ignoring case, then as they are.
  std::sort(search->entries.begin(), search->entries.end(),
            [](const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b) {
              int c = strcasecmp(a.cFileName, b.cFileName);
              return c != 0 ? c < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
            });
  *lpFindFileData = search->entries[0];
  // Entry 0 has just been returned, so FindNextFile goes on with the second.
  search->next = 1;
  SetLastError(ERROR_SUCCESS);
  return km::platform::RegisterHandle(std::move(search));
}

BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData) {
  auto search = km::platform::LookupHandleAs<FindObject>(hFindFile);
  if (!search) return FALSE;
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The index stays at the end, so further calls keep giving ERROR_NO_MORE_FILES.
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = search->entries[search->next++];
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  // The typed lookup comes first so that a handle which does not resolve to a search is not
  // unregistered here.
  if (!km::platform::LookupHandleAs<FindObject>(hFindFile)) return FALSE;
  km::platform::UnregisterHandle(hFindFile);
  return TRUE;
}
