// Helpers every file source uses: errno to ERROR_* codes, FILETIME conversion, name mapping.
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "files_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace km::platform {

// ENOENT alone cannot tell a missing file from a missing folder; callers that have the path use
// NotFoundError for that. Codes not listed become ERROR_ACCESS_DENIED.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EFBIG: return ERROR_DISK_FULL;
    case EIO: return ERROR_WRITE_FAULT;
    case ELOOP: return ERROR_CANTOPEN;
    default: return ERROR_ACCESS_DENIED;
  }
}

void SetLastErrorFromErrno(int err) { SetLastError(ErrorFromErrno(err)); }

namespace {
// 100 ns intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
}  // namespace

// For -1 ns the division gives 0 and the negative remainder subtracts 1, so the result is the last
// tick before 1970 rather than 1970 itself.
FILETIME FileTimeFromUnixNanos(int64_t unixNanos) {
  // Floor division keeps times before 1970 exact.
  int64_t ticks = unixNanos / 100 - (unixNanos % 100 < 0 ? 1 : 0) + kUnixEpochTicks;
  // FILETIME cannot express times before 1601, so they become 0.
  if (ticks < 0) ticks = 0;
  auto u = static_cast<uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

int64_t UnixNanosFromFileTime(const FILETIME& ft) {
  uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  constexpr uint64_t kMaxTicks = static_cast<uint64_t>(INT64_MAX / 100) + kUnixEpochTicks;
  if (ticks > kMaxTicks) ticks = kMaxTicks;
  return (static_cast<int64_t>(ticks) - kUnixEpochTicks) * 100;
}

namespace files {

// Looks at the parent to choose the code: a parent that is missing or is no folder means the path
// is wrong, otherwise only the last name is missing.
DWORD NotFoundError(const std::string& hostPath) {
  struct stat st;
  std::string parent = HostParent(hostPath);
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

std::optional<std::string> MapName(LPCSTR windowsPath) {
  if (!windowsPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  return MapPath(windowsPath);
}

// Device and inode identify the file, while size and the two times reveal a change. The ctime also
// moves when a program sets the mtime back.
HostStamp StampOf(const struct stat& st) {
  auto ns = [](const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

// The coarse clock advances with the kernel's tick, as file timestamps commonly do, which makes
// the two comparable.
int64_t ChangeClockNs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// True when the last change lies more than 3 s before the read began. A younger stamp could stay
// the same across another write within the timestamp's resolution. A change at 10 s is not settled
// for a read at 13 s, but is for any later one.
bool StampSettled(const HostStamp& stamp, int64_t readStartNs) {
  constexpr int64_t kMarginNs = 3'000'000'000;
  return std::max(stamp.mtimeNs, stamp.ctimeNs) + kMarginNs < readStartNs;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string HostParent(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

}  // namespace files
}  // namespace km::platform
