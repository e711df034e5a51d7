// Names in folders: attributes, delete, move, copy, and creating or removing folders.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "files_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

using km::platform::ErrorFromErrno;
namespace files = km::platform::files;

namespace {

// The result is FALSE in every case, so callers can set the error and return in one statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Takes the error as a value because NotFoundError calls stat, which may overwrite errno.
BOOL FailErrno(int err, const std::string& host) {
  return Fail(err == ENOENT || err == ENOTDIR ? files::NotFoundError(host) : ErrorFromErrno(err));
}

// The last component of a Windows name as the caller spelled it.
std::string_view Leaf(std::string_view windowsPath) {
  // "C:\dir\Name.txt" gives "Name.txt" and "C:a" gives "a". A trailing separator gives an empty
  // name.
  size_t sep = windowsPath.find_last_of("\\/:");
  return sep == std::string_view::npos ? windowsPath : windowsPath.substr(sep + 1);
}

// rename that fails with EEXIST instead of replacing an existing target.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two codes mean that the flag is unsupported. Others, such as EEXIST, go back to the
  // caller in errno.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // Host file systems without the flag: a hard link is just as exclusive for files.
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  // Until this call the file has both names. Folders do not get this far, as they cannot be
  // hard-linked.
  unlink(from.c_str());
  return 0;
}

// Copies a regular file's bytes, mode and write time into a new temporary beside the target,
// then renames it into place. The caller has checked both names.
bool CopyBytes(int in, const struct stat& srcStat, const std::string& dst, bool failIfExists) {
  // Being in the target's folder keeps the final rename on one file system, where it is atomic:
  // others see the old target or the complete copy, never a partial one.
  std::string tmp = files::HostParent(dst) + "/.km-copy-XXXXXX";
  // mkostemp writes the chosen name over the X's in tmp, so later steps must use tmp as it is now.
  int out = mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  // err is captured at the call, before close and unlink can change errno. EEXIST becomes
  // ERROR_FILE_EXISTS here, not the ERROR_ALREADY_EXISTS of the general mapping.
  auto fail = [&](int err) {
    ::close(out);
    unlink(tmp.c_str());
    SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(err));
    return false;
  };
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      // write may take only part of the buffer, which the loop continues. Zero bytes taken is
      // treated as a full disk, since retrying could go on forever.
      if (w <= 0) return fail(w < 0 ? errno : ENOSPC);
      done += w;
    }
  }
  struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
  // The times are set after the last write, which would otherwise move them. The mask drops the
  // set-id and sticky bits. Syncing before the rename keeps a crash from leaving the target's name
  // on incomplete data; a scratch root skips that cost.
  if (fchmod(out, srcStat.st_mode & 0777) != 0 || futimens(out, times) != 0 ||
      (!km::platform::RootIsScratch() && fsync(out) != 0))
    return fail(errno);
  // The caller's check for an existing target can be outdated by now, so the rename itself has to
  // refuse one.
  int rc = failIfExists ? RenameNoReplace(tmp, dst) : rename(tmp.c_str(), dst.c_str());
  if (rc != 0) return fail(errno);
  ::close(out);
  return true;
}

}  // namespace

DWORD GetFileAttributes(LPCSTR lpFileName) {
  auto host = files::MapName(lpFileName);
  if (!host) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(host->c_str(), &st) != 0) {
    FailErrno(errno, *host);
    return INVALID_FILE_ATTRIBUTES;
  }
  // A folder is reported as such whether or not it is writable.
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return files::Writable(st) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL SetFileAttributes(LPCSTR lpFileName, DWORD dwFileAttributes) {
  auto host = files::MapName(lpFileName);
  if (!host) return FALSE;
  struct stat st;
  if (stat(host->c_str(), &st) != 0) return FailErrno(errno, *host);
  if (S_ISDIR(st.st_mode)) return TRUE;  // folders keep no read-only state here
  mode_t mode = st.st_mode & 07777;
  // Setting read-only removes write permission for everyone, 0644 to 0444. Clearing it gives write
  // back to the owner only, so 0666 returns as 0644.
  mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
  if (chmod(host->c_str(), mode) != 0) return FailErrno(errno, *host);
  return TRUE;
}

BOOL DeleteFile(LPCSTR lpFileName) {
  auto host = files::MapName(lpFileName);
  if (!host) return FALSE;
  auto& table = files::OpenFiles::Instance();
  // Held from the sharing check through the unlink, so the table cannot change in between.
  std::lock_guard<std::mutex> g(table.Mutex());
  struct stat st;
  // lstat looks at a symbolic link itself, which is also what unlink removes.
  if (lstat(host->c_str(), &st) != 0) return FailErrno(errno, *host);
  // The read-only test has to be explicit: on the host, unlink depends on the folder's
  // permissions, not the file's.
  if (S_ISDIR(st.st_mode) || !files::Writable(st)) return Fail(ERROR_ACCESS_DENIED);
  if (!table.CanDeleteLocked(files::IdOf(st))) return Fail(ERROR_SHARING_VIOLATION);
  if (unlink(host->c_str()) != 0) return FailErrno(errno, *host);
  return TRUE;
}

BOOL CopyFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  auto src = files::MapName(lpExistingFileName);
  if (!src) return FALSE;
  auto dst = files::MapName(lpNewFileName);
  if (!dst) return FALSE;
  auto& table = files::OpenFiles::Instance();
  // The lock covers the whole copy, so a large file holds up other users of the table until it is
  // done.
  std::lock_guard<std::mutex> g(table.Mutex());

  int in = ::open(src->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailErrno(errno, *src);
  struct InClose {
    int fd;
    ~InClose() { ::close(fd); }
  } inClose{in};
  struct stat ss;
  // Examining the open descriptor, not the name, ensures that the checks and the copied bytes
  // concern the same file.
  if (fstat(in, &ss) != 0) return FailErrno(errno, *src);
  if (S_ISDIR(ss.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // The copy counts as a reader that lets others read, write and delete.
  if (!table.ShareAllowsLocked(files::IdOf(ss), files::kReadAccess,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return Fail(ERROR_SHARING_VIOLATION);

  struct stat ds;
  if (stat(dst->c_str(), &ds) == 0) {
    if (bFailIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(ds.st_mode) || !files::Writable(ds)) return Fail(ERROR_ACCESS_DENIED);
    // The target is asked for as a writer that shares nothing, because its contents are about to
    // be replaced.
    if (!table.ShareAllowsLocked(files::IdOf(ds), files::kWriteAccess, 0))
      return Fail(ERROR_SHARING_VIOLATION);
  } else if (errno != ENOENT) {
    return FailErrno(errno, *dst);
  } else if (files::NotFoundError(*dst) == ERROR_PATH_NOT_FOUND) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  return CopyBytes(in, ss, *dst, bFailIfExists) ? TRUE : FALSE;
}

BOOL MoveFileEx(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  auto src = files::MapName(lpExistingFileName);
  if (!src) return FALSE;
  auto dst = files::MapName(lpNewFileName);
  if (!dst) return FALSE;
  auto& table = files::OpenFiles::Instance();
  std::lock_guard<std::mutex> g(table.Mutex());

  struct stat ss;
  if (lstat(src->c_str(), &ss) != 0) return FailErrno(errno, *src);
  // Taken before the move, since the old name can no longer be examined afterwards.
  const files::FileId srcId = files::IdOf(ss);
  if (!table.CanDeleteLocked(srcId)) return Fail(ERROR_SHARING_VIOLATION);

  bool replace = false;
  struct stat ds;
  if (lstat(dst->c_str(), &ds) == 0) {
    if (files::IdOf(ds) == srcId) {
      // Only the case of the name changes: the mapped target found the source itself.
      *dst = files::HostParent(*dst) + "/" + std::string(Leaf(lpNewFileName));
      // With the same spelling there is nothing to rename, and RenameNoReplace would fail because
      // the target exists.
      if (*dst == *src) return TRUE;
    } else {
      if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(ds.st_mode) || !files::Writable(ds)) return Fail(ERROR_ACCESS_DENIED);
      if (!table.CanDeleteLocked(files::IdOf(ds))) return Fail(ERROR_SHARING_VIOLATION);
      // Set only after the target passed all checks; it selects the plain rename, which
      // overwrites.
      replace = true;
    }
  } else if (files::NotFoundError(*dst) == ERROR_PATH_NOT_FOUND) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }

  int rc = replace ? rename(src->c_str(), dst->c_str()) : RenameNoReplace(*src, *dst);
  // rename cannot cross file systems. Only regular files are copied instead; a folder or symbolic
  // link ends with ERROR_NOT_SAME_DEVICE.
  if (rc != 0 && errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && S_ISREG(ss.st_mode)) {
    int in = ::open(src->c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FailErrno(errno, *src);
    bool copied = CopyBytes(in, ss, *dst, !replace);
    ::close(in);
    if (!copied) return FALSE;
    // The source goes only after the copy is in place, so a failed copy loses nothing.
    unlink(src->c_str());
    rc = 0;
  }
  if (rc != 0) return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
  // Gives the open-file table the new host name while the lock is still held.
  table.RenamedLocked(srcId, *dst);
  return TRUE;
}

BOOL MoveFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  // Without MOVEFILE_REPLACE_EXISTING, a different file under the new name makes the move fail
  // with ERROR_ALREADY_EXISTS.
  return MoveFileEx(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CreateDirectory(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  auto host = files::MapName(lpPathName);
  if (!host) return FALSE;
  if (mkdir(host->c_str(), 0755) != 0) {
    int err = errno;
    // For mkdir, ENOENT concerns a missing parent, never the new folder itself, so no look at the
    // parent is needed.
    if (err == ENOENT || err == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
    return Fail(ErrorFromErrno(err));
  }
  return TRUE;
}

BOOL RemoveDirectory(LPCSTR lpPathName) {
  auto host = files::MapName(lpPathName);
  if (!host) return FALSE;
  struct stat st;
  if (lstat(host->c_str(), &st) != 0) return FailErrno(errno, *host);
  // Because of lstat, a symbolic link to a folder is refused here too.
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (rmdir(host->c_str()) != 0) {
    int err = errno;
    // POSIX allows either code for a folder that is not empty; the general mapping would turn
    // EEXIST into ERROR_ALREADY_EXISTS.
    return Fail(err == ENOTEMPTY || err == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(err));
  }
  return TRUE;
}
