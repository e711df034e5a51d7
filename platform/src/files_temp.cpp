// Temporary file names and whole-file helpers: GetTempFileName, WriteFileAtomically,
// ReadWholeFile.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "files_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/paths.h"

using km::platform::ErrorFromErrno;
namespace files = km::platform::files;

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A starting point for unique numbers that differs between calls and processes.
UINT Seed() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<UINT>(ts.tv_nsec / 1000) ^ static_cast<UINT>(getpid());
}

// A write's temporary beside the file it replaces: ".km-write-<writer's process id>-XXXXXX".
constexpr std::string_view kWriteTemporary = ".km-write-";
// Temporaries of writers that did not name themselves (older ones) are stale at this age.
constexpr time_t kUnnamedTemporaryAge = 60 * 60;

bool ProcessRuns(pid_t pid) { return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM; }

// Removes the temporaries writers killed in the middle of a write left in a folder: those named
// after a process that no longer runs, and unnamed ones an hour old. A running writer's are kept.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(kWriteTemporary)) continue;
    name.remove_prefix(kWriteTemporary.size());
    const size_t dash = name.find('-');
    bool stale = false;
    if (dash == std::string_view::npos) {
      struct stat st;
      stale = fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
              now - st.st_mtime >= kUnnamedTemporaryAge;
    } else {
      pid_t pid = 0;
      bool digits = dash > 0 && dash <= 9;
      for (size_t i = 0; digits && i < dash; ++i) {
        digits = name[i] >= '0' && name[i] <= '9';
        pid = pid * 10 + (name[i] - '0');
      }
      stale = digits && pid > 0 && !ProcessRuns(pid);
    }
    if (stale) unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace

namespace km::platform {

bool WriteFileAtomically(const std::string& windowsPath, std::string_view bytes) {
  auto host = MapPath(windowsPath);
  if (!host) return false;
  const std::string folder = files::HostParent(*host);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  mode_t mode = 0644;
  if (stat(host->c_str(), &st) == 0) {
    // A folder, a FIFO or a device is not replaced by a file.
    if (!S_ISREG(st.st_mode) || !files::Writable(st)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    mode = st.st_mode & 07777;
  }

  RemoveStaleTemporaries(folder);
  std::string tmp = folder + "/" + std::string(kWriteTemporary) + std::to_string(getpid()) + "-XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  // A scratch root goes with its host: its files are not waited for on their way to the disk.
  const bool durable = !RootIsScratch();
  if (!WriteAll(fd, bytes) || fchmod(fd, mode) != 0 || (durable && fsync(fd) != 0) ||
      rename(tmp.c_str(), host->c_str()) != 0) {
    int err = errno;
    ::close(fd);
    unlink(tmp.c_str());
    SetLastError(err == ENOSPC || err == EDQUOT ? ERROR_DISK_FULL : ErrorFromErrno(err));
    return false;
  }
  ::close(fd);
  // Makes the rename itself durable.
  int dirFd = durable ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dirFd >= 0) {
    fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool ReadWholeFile(const std::string& windowsPath, std::string& bytes) {
  bytes.clear();
  auto host = MapPath(windowsPath);
  if (!host) return false;
  return files::ReadWholeHostFile(*host, bytes);
}

}  // namespace km::platform

bool km::platform::files::ReadWholeHostFile(const std::string& hostPath, std::string& bytes) {
  bytes.clear();
  // Opened without waiting: a FIFO would wait here for a writer that may never come.
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    SetLastError(err == ENOENT || err == ENOTDIR ? files::NotFoundError(hostPath)
                                                 : ErrorFromErrno(err));
    return false;
  }
  // Only a regular file is read whole: a folder, a FIFO or a device has no end to read to.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      bytes.clear();
      SetLastError(err == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

UINT GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string base = lpPathName;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  if (lpPrefixString) base.append(lpPrefixString, strnlen(lpPrefixString, 3));

  auto nameFor = [&](UINT unique) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFFu);
    return base + hex + ".TMP";
  };
  auto copyOut = [&](const std::string& name) {
    std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
  };
  if (nameFor(0xFFFF).size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }

  if (uUnique != 0) {  // the caller's number: only the name is made
    copyOut(nameFor(uUnique));
    return uUnique & 0xFFFFu;
  }
  UINT unique = Seed() & 0xFFFFu;
  for (UINT tries = 0; tries < 0xFFFF; ++tries, unique = (unique + 1) & 0xFFFFu) {
    if (unique == 0) unique = 1;
    std::string name = nameFor(unique);
    HANDLE h = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      copyOut(name);
      SetLastError(ERROR_SUCCESS);
      return unique;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
      DWORD err = GetLastError();
      SetLastError(err == ERROR_PATH_NOT_FOUND || err == ERROR_FILE_NOT_FOUND ? ERROR_DIRECTORY
                                                                              : err);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
