// File handles: CreateFile and the functions that work on an open file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"

using km::platform::KernelObject;
using km::platform::SetLastErrorFromErrno;
namespace files = km::platform::files;

namespace {

// Access rights beyond the generic ones that callers may combine with them.
constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;
constexpr DWORD kFileAppendData = 0x0004;
constexpr DWORD kDelete = 0x00010000;

// Owns the descriptor of one open file. Calls work through a shared_ptr from FileFor, so the
// descriptor stays open until the last of them is done, even if the handle is closed meanwhile.
class FileObject final : public KernelObject {
 public:
  FileObject(int fd, files::FileId id, DWORD access) : fd(fd), id(id), access(access) {}
  // Remove closes fd itself, under the table's lock; closing it anywhere else as well could hit a
  // descriptor number already reused.
  ~FileObject() override { files::OpenFiles::Instance().Remove(id, this, fd); }
  const char* Kind() const override { return "file"; }

  const int fd;
  // Taken at open and kept, so the table entry is still found after the file is renamed.
  const files::FileId id;
  const DWORD access;  // files::k...Access bits
};

// Folds the many Windows rights into the table's three bits: GENERIC_READ with kDelete gives 1 | 4
// = 5, GENERIC_ALL gives 7. Rights it does not know add nothing, so the result can be 0, a handle
// that takes no part in sharing.
DWORD TableAccess(DWORD desired, DWORD flags) {
  DWORD a = 0;
  if (desired & (GENERIC_READ | GENERIC_ALL | kFileReadData)) a |= files::kReadAccess;
  if (desired & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData | kFileAppendData))
    a |= files::kWriteAccess;
  // Delete-on-close counts as delete access, so it is refused while another opener with access
  // does not share delete.
  if ((desired & (kDelete | GENERIC_ALL)) || (flags & FILE_FLAG_DELETE_ON_CLOSE))
    a |= files::kDeleteAccess;
  return a;
}

// The file behind a handle, checking that it was opened with the access the call needs.
std::shared_ptr<FileObject> FileFor(HANDLE h, DWORD needed = 0) {
  auto f = km::platform::LookupHandleAs<FileObject>(h);
  // With needed at 0 the test passes for any file handle.
  if (f && (f->access & needed) != needed) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return f;
}

BOOL FailHandle(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Moves the file pointer; false with the last error set on a negative or unknown target.
bool Seek(int fd, int64_t distance, DWORD method, int64_t& position) {
  int whence;
  switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
  }
  // Distances from the start need no lookup; for the other methods lseek reports the position that
  // the distance is added to.
  off_t base = 0;
  if (whence != SEEK_SET) {
    base = lseek(fd, 0, whence);
    if (base < 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
  // Both tests avoid signed overflow: base is not negative, so adding a negative distance cannot
  // overflow, and the upper bound is checked by subtraction. Base 10 with distance -20 would give
  // -10 and is refused as a negative seek.
  if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance)) {
    SetLastError(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return false;
  }
  // Seeks to the absolute target just checked. A target past the end of the file is accepted and
  // does not change the size.
  off_t target = lseek(fd, base + distance, SEEK_SET);
  if (target < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  position = target;
  return true;
}

// Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 5 give
// 0x100000005.
uint64_t Join(DWORD low, DWORD high) { return (static_cast<uint64_t>(high) << 32) | low; }

// Applies or releases a record lock that other processes see. Ranges past the largest offset
// the host takes run to the end of any file.
bool HostLock(int fd, uint64_t start, uint64_t length, bool lock) {
  // To fcntl a length of 0 means "to the end of the file", so an empty range must not reach it.
  if (length == 0) return true;
  // Zeroed because F_OFD_SETLK demands that l_pid be 0.
  struct flock fl {};
  fl.l_type = lock ? F_WRLCK : F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  // start must not exceed INT64_MAX, or the subtraction wraps; LockFile checks this. Start 100
  // with length UINT64_MAX becomes l_len 0.
  fl.l_len = length > static_cast<uint64_t>(INT64_MAX) - start ? 0 : static_cast<off_t>(length);
  // This lock belongs to the open file description, not the process, so closing another handle on
  // the same file does not drop it. The call does not wait: a conflict fails at once.
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

// Opens the host file first, then judges it through the descriptor: type, read-only attribute,
// share modes. Only when all of these pass is the content truncated and the opener entered in the
// table, so a refused open leaves an existing file's content as it was.
HANDLE CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                  LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                  HANDLE) {
  // Relies on the five dispositions being consecutive values.
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto host = files::MapName(lpFileName);
  if (!host) return INVALID_HANDLE_VALUE;

  const DWORD access = TableAccess(dwDesiredAccess, dwFlagsAndAttributes);
  const bool wantWrite = access & files::kWriteAccess;
  const bool truncate =
      dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
  // CREATE_ALWAYS is let through without write access, which is why truncation below has a second
  // way that goes by name.
  if (dwCreationDisposition == TRUNCATE_EXISTING && !wantWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Non-blocking only so that a FIFO cannot hold the open; cleared once the file is known.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // The host has no mode for "no data access", so a handle opened for delete or attributes only is
  // opened for reading; FileFor still refuses its reads.
  flags |= wantWrite ? ((access & files::kReadAccess) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  // Matters only when this call creates the file. A 0444 file can still be written through the
  // descriptor that created it.
  const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;

  auto& table = files::OpenFiles::Instance();
  // Held until return, so that two opens cannot both pass the share check before either is
  // entered. The mutex is not recursive: while it is held, call only the ...Locked members, and
  // let no FileObject be destroyed, since its destructor takes the same lock.
  std::lock_guard<std::mutex> g(table.Mutex());

  // Opens or creates, learning whether the file was there before.
  int fd = -1;
  bool existed = false;
  // Retries when the file appears and vanishes between the two opens. The limit also ends the case
  // of a dangling symbolic link, where the exclusive create gives EEXIST and the plain open ENOENT
  // every time.
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != TRUNCATE_EXISTING) {
      // O_EXCL makes success proof that this call created the file. That leaves existed false,
      // which both the clean-up and the reported last error depend on.
      fd = ::open(host->c_str(), flags | O_CREAT | O_EXCL, mode);
      if (fd >= 0) break;
      if (errno != EEXIST) break;
      if (dwCreationDisposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
    }
    fd = ::open(host->c_str(), flags);
    if (fd >= 0) existed = true;
    else if (errno != ENOENT || dwCreationDisposition == OPEN_EXISTING ||
             dwCreationDisposition == TRUNCATE_EXISTING)
      break;  // for the creating dispositions ENOENT means it vanished meanwhile: try again
  }
  if (fd < 0) {
    // Saved before later calls can overwrite it.
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) SetLastError(files::NotFoundError(*host));
    else SetLastErrorFromErrno(err);
    return INVALID_HANDLE_VALUE;
  }

  // Undoes the open, and removes the file only if this call created it. Usable only until the
  // FileObject exists, which then owns fd. Callers translate errno into the argument, before close
  // and unlink can change it.
  auto fail = [&](DWORD error) {
    ::close(fd);
    if (!existed) unlink(host->c_str());
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  };
  struct stat st;
  // Asks the descriptor rather than the name, so the checks concern the very file that was opened.
  if (fstat(fd, &st) != 0) return fail(km::platform::ErrorFromErrno(errno));
  if (!S_ISREG(st.st_mode)) return fail(ERROR_ACCESS_DENIED);  // folders, devices, FIFOs
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The read-only attribute holds even for a privileged host user.
  if (existed && !files::Writable(st) &&
      (wantWrite || truncate || (access & files::kDeleteAccess)))
    return fail(ERROR_ACCESS_DENIED);
  const files::FileId id = files::IdOf(st);
  // Must come before AddLocked, or the new opener would be compared with itself, and before
  // truncation.
  if (!table.ShareAllowsLocked(id, access, dwShareMode)) return fail(ERROR_SHARING_VIOLATION);
  if (existed && truncate) {
    // A descriptor opened for reading cannot be truncated, so CREATE_ALWAYS without write access
    // goes by the name.
    int rc = wantWrite ? ftruncate(fd, 0) : ::truncate(host->c_str(), 0);
    if (rc != 0) return fail(km::platform::ErrorFromErrno(errno));
  }

  auto object = std::make_shared<FileObject>(fd, id, access);
  // The object's address is its key in the table; its destructor passes the same address to
  // Remove.
  table.AddLocked(id, object.get(), access, dwShareMode,
                  (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0, *host);
  HANDLE h = km::platform::RegisterHandle(std::move(object));
  const bool reportsExisting =
      dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
  // Success also sets the last error: CREATE_ALWAYS or OPEN_ALWAYS on an existing file returns a
  // valid handle together with ERROR_ALREADY_EXISTS.
  SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
  // Cleared first, so that a bad handle or argument reports 0 bytes.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto f = FileFor(hFile, files::kReadAccess);
  if (!f) return FALSE;
  if (!lpBuffer && nNumberOfBytesToRead) return FailHandle(ERROR_INVALID_PARAMETER);
  auto* out = static_cast<char*>(lpBuffer);
  DWORD done = 0;
  // The host may return less than asked. For 100 bytes, reads of 60 and 40 are joined into one
  // full result; 60 followed by end of file succeeds with 60.
  while (done < nNumberOfBytesToRead) {
    ssize_t n = ::read(f->fd, out + done, nNumberOfBytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      // Bytes read before the fault are in the buffer and the file pointer has passed them, so
      // they are counted even on failure.
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
      return FALSE;
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto f = FileFor(hFile, files::kWriteAccess);
  if (!f) return FALSE;
  if (!lpBuffer && nNumberOfBytesToWrite) return FailHandle(ERROR_INVALID_PARAMETER);
  auto* in = static_cast<const char*>(lpBuffer);
  DWORD done = 0;
  // Short writes are continued from where they stopped, so success means that the whole buffer was
  // taken.
  while (done < nNumberOfBytesToWrite) {
    ssize_t n = ::write(f->fd, in + done, nNumberOfBytesToWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno. It is treated as a full disk, since retrying it could
      // loop forever.
      int err = n < 0 ? errno : ENOSPC;
      SetLastError(err == ENOSPC || err == EDQUOT || err == EFBIG ? ERROR_DISK_FULL
                                                                   : ERROR_WRITE_FAULT);
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) {
  auto f = FileFor(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With a high part the low part is plain bits: low -1 and high 0 mean 4294967295, low -1 and
  // high -1 mean -1. Without one, the low part is itself a signed distance.
  int64_t distance = lpDistanceToMoveHigh
                         ? static_cast<int64_t>(Join(static_cast<DWORD>(lDistanceToMove),
                                                     static_cast<DWORD>(*lpDistanceToMoveHigh)))
                         : lDistanceToMove;
  // Without a high part the result must fit in 32 bits; the pointer stays where it was.
  off_t before = lseek(f->fd, 0, SEEK_CUR);
  int64_t position = 0;
  if (!Seek(f->fd, distance, dwMoveMethod, position)) return INVALID_SET_FILE_POINTER;
  // The limit is 0xFFFFFFFE, because 0xFFFFFFFF would look like INVALID_SET_FILE_POINTER to a
  // caller who passed no high part.
  if (!lpDistanceToMoveHigh && position > static_cast<int64_t>(UINT32_MAX - 1)) {
    lseek(f->fd, before, SEEK_SET);
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // The high part is both input and output; it is overwritten only after the move has succeeded.
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
  SetLastError(NO_ERROR);  // tells a low part of 0xFFFFFFFF apart from a failure
  return static_cast<DWORD>(position);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
  auto f = FileFor(hFile);
  if (!f) return FALSE;
  int64_t position = 0;
  // The BOOL result already tells failure from success, so the last error need not be cleared as
  // in SetFilePointer.
  if (!Seek(f->fd, liDistanceToMove.QuadPart, dwMoveMethod, position)) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
  return TRUE;
}

// Cuts or extends the file at the current pointer, so callers set the pointer first. An extended
// part reads as zeros, and the pointer itself does not move.
BOOL SetEndOfFile(HANDLE hFile) {
  auto f = FileFor(hFile, files::kWriteAccess);
  if (!f) return FALSE;
  off_t position = lseek(f->fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(f->fd, position) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto f = FileFor(hFile);
  if (!f) return FALSE;
  if (!lpFileSize) return FailHandle(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  lpFileSize->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER size;
  // The handle check and its error come from GetFileSizeEx.
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  auto u = static_cast<uint64_t>(size.QuadPart);
  // Without this pointer the upper half is dropped silently: a file of 4 GiB plus 1 byte returns
  // 1.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(u >> 32);
  SetLastError(NO_ERROR);  // tells a low part of 0xFFFFFFFF apart from a failure
  return static_cast<DWORD>(u);
}

BOOL FlushFileBuffers(HANDLE hFile) {
  // A handle opened only for reading is refused with ERROR_ACCESS_DENIED.
  auto f = FileFor(hFile, files::kWriteAccess);
  if (!f) return FALSE;
  if (fsync(f->fd) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime) {
  auto f = FileFor(hFile);
  if (!f) return FALSE;
  struct statx sx {};
  // statx is used because struct stat has no birth time; AT_EMPTY_PATH makes it work on the
  // descriptor.
  if (statx(f->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  auto nanos = [](const struct statx_timestamp& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  // Hosts that keep no birth time give the time of the last change instead.
  const auto& born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  if (lpCreationTime) *lpCreationTime = km::platform::FileTimeFromUnixNanos(nanos(born));
  if (lpLastAccessTime) *lpLastAccessTime = km::platform::FileTimeFromUnixNanos(nanos(sx.stx_atime));
  if (lpLastWriteTime) *lpLastWriteTime = km::platform::FileTimeFromUnixNanos(nanos(sx.stx_mtime));
  return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
  auto f = FileFor(hFile, files::kWriteAccess);
  if (!f) return FALSE;
  // A null or zero time leaves that time as it is; the host keeps no settable creation time.
  auto toTimespec = [](const FILETIME* ft) {
    // UTIME_OMIT makes futimens leave this time alone, so a null pointer and a zero FILETIME need
    // no further handling.
    struct timespec ts {0, UTIME_OMIT};
    if (ft && (ft->dwLowDateTime || ft->dwHighDateTime)) {
      int64_t n = km::platform::UnixNanosFromFileTime(*ft);
      ts.tv_sec = n / 1000000000;
      ts.tv_nsec = n % 1000000000;
      // Times before 1970 are negative and C++ division rounds towards zero, but futimens needs 0
      // to 999999999 nanoseconds. For n = -1 this turns 0 s, -1 ns into -1 s, 999999999 ns.
      if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        ts.tv_sec -= 1;
      }
    }
    return ts;
  };
  // futimens expects the access time first, then the modification time.
  struct timespec times[2] = {toTimespec(lpLastAccessTime), toTimespec(lpLastWriteTime)};
  if (futimens(f->fd, times) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

// Takes the range in two places: the process's table settles conflicts between its own handles,
// the host lock those with other processes. Both must succeed, or neither is kept.
BOOL LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
              DWORD nNumberOfBytesToLockLow, DWORD nNumberOfBytesToLockHigh) {
  auto f = FileFor(hFile);
  if (!f) return FALSE;
  uint64_t start = Join(dwFileOffsetLow, dwFileOffsetHigh);
  uint64_t length = Join(nNumberOfBytesToLockLow, nNumberOfBytesToLockHigh);
  // Host offsets are signed, and HostLock relies on this bound.
  if (start > static_cast<uint64_t>(INT64_MAX)) return FailHandle(ERROR_INVALID_PARAMETER);
  auto& table = files::OpenFiles::Instance();
  if (!table.AddRange(f->id, f.get(), start, length)) return FailHandle(ERROR_LOCK_VIOLATION);
  if (!HostLock(f->fd, start, length, true)) {
    // Saved before RemoveRange runs, as it may change errno.
    int err = errno;
    // Takes back the table entry, or the range would stay blocked within this process although no
    // host lock is held.
    table.RemoveRange(f->id, f.get(), start, length);
    return FailHandle(err == EAGAIN || err == EACCES ? ERROR_LOCK_VIOLATION
                                               : km::platform::ErrorFromErrno(err));
  }
  return TRUE;
}

BOOL UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh) {
  auto f = FileFor(hFile);
  if (!f) return FALSE;
  uint64_t start = Join(dwFileOffsetLow, dwFileOffsetHigh);
  uint64_t length = Join(nNumberOfBytesToUnlockLow, nNumberOfBytesToUnlockHigh);
  // Only a range that this same handle locked, with equal start and length, is found; part of a
  // lock cannot be released.
  if (!files::OpenFiles::Instance().RemoveRange(f->id, f.get(), start, length))
    return FailHandle(ERROR_NOT_LOCKED);
  HostLock(f->fd, start, length, false);
  return TRUE;
}
