#include "sync_mutex_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/sync.h"

namespace km::platform::internal {
namespace {

constexpr size_t kMaxEscaped = 160;
std::atomic<size_t> g_openFiles{0};
// Set once by EndLockWaits (from a signal handler too): every wait for a lock file ends.
std::atomic<bool> g_waitsEnded{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// How often a waiting thread looks whether the waits were ended.
constexpr auto kEndedLookEvery = std::chrono::milliseconds(20);

// The lock files a named mutex's open refused, for RefusedLockFiles.
std::mutex g_refusedLock;
std::vector<km::platform::RefusedLockFile> g_refused;

bool Flock(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_INVALID_HANDLE;
  }
}

// Closes a descriptor when the scope ends unless released.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

// The folder of the lock files: this user's, and no one else's to enter.
bool OwnLockFolder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)) {
    errno = EACCES;
    return false;
  }
  return true;
}

// The blocking wait for a lock file's lock, on a thread of its own that owns the descriptor until
// the lock is taken: a wait given up closes the descriptor once its lock comes (or fails).
struct LockWaiter {
  std::mutex lock;
  std::condition_variable done;
  int fd = -1;
  bool finished = false;
  bool locked = false;
  bool abandoned = false;
};

}  // namespace

int LockWithin(int fd, std::chrono::milliseconds wait, DWORD* error, bool shared) {
  const int operation = shared ? LOCK_SH : LOCK_EX;
  if (Flock(fd, operation | LOCK_NB)) return fd;
  if (errno != EWOULDBLOCK) {
    ::close(fd);
    *error = ERROR_LOCK_VIOLATION;
    return -1;
  }
  // Waits already ended fail at once, without a waiter left blocked until the holder lets go.
  if (g_waitsEnded.load()) {
    ::close(fd);
    *error = ERROR_OPERATION_ABORTED;
    return -1;
  }
  auto waiter = std::make_shared<LockWaiter>();
  waiter->fd = fd;
  try {
    std::thread([waiter, operation] {
      const bool locked = Flock(waiter->fd, operation);
      std::lock_guard guard(waiter->lock);
      waiter->finished = true;
      waiter->locked = locked;
      if (waiter->abandoned) ::close(waiter->fd);
      else waiter->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock guard(waiter->lock);
  for (;;) {
    if (waiter->finished) break;
    const bool ended = g_waitsEnded.load();
    if (ended || std::chrono::steady_clock::now() >= deadline) {
      waiter->abandoned = true;
      *error = ended ? ERROR_OPERATION_ABORTED : ERROR_SHARING_VIOLATION;
      return -1;
    }
    waiter->done.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() + kEndedLookEvery));
  }
  if (!waiter->locked) {
    ::close(waiter->fd);
    *error = ERROR_LOCK_VIOLATION;
    return -1;
  }
  return waiter->fd;
}

// A lock file of this user, made readable and writable by nobody else: one that another user
// made, a link or anything but a regular file is refused (EACCES), so no other user can hold or
// fake a name's locks.
int OpenLockFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO) errno = EACCES;  // a link, a folder, a socket
    return fd;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

namespace {

// Opens a lock file of a named mutex; one refused (EACCES) is noted with what it is.
int OpenMutexLockFile(const std::string& path) {
  const int fd = OpenLockFile(path);
  if (fd >= 0 || errno != EACCES) return fd;
  struct stat st {};
  const bool found = ::lstat(path.c_str(), &st) == 0;
  {
    std::lock_guard guard(g_refusedLock);
    const bool noted = std::any_of(g_refused.begin(), g_refused.end(),
                                   [&path](const km::platform::RefusedLockFile& refused) { return refused.file == path; });
    if (!noted) g_refused.push_back({path, found ? static_cast<uint32_t>(st.st_mode) : 0u, found ? static_cast<uint32_t>(st.st_uid) : 0u});
  }
  errno = EACCES;
  return -1;
}

}  // namespace

std::string LockFolder() {
  const std::string folder = Root() + "/.mutex";
  if ((::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) || !OwnLockFolder(folder)) return {};
  return folder;
}

std::string EscapeMutexName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.size() <= kMaxEscaped) return out;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a of the whole name
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  out.resize(kMaxEscaped - 17);
  out += '~';
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(hash >> shift) & 15];
  return out;
}

namespace {

// The time left until `deadline`, none when it has passed.
std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds{0});
}

}  // namespace

std::unique_ptr<MutexFiles> MutexFiles::Open(const std::string& name, bool create, bool* existed,
                                             DWORD* error, std::chrono::steady_clock::time_point deadline) {
  const std::string folder = LockFolder();
  if (folder.empty()) {
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  const std::string base = folder + "/" + EscapeMutexName(name);
  Fd guard{OpenMutexLockFile(folder + "/.guard")};
  if (guard.fd < 0) {
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  // Each process holds the guard for a moment: one that keeps it (a process that hangs) fails
  // the open at the caller's deadline, never holds up the opener for ever.
  guard.fd = LockWithin(guard.Release(), Left(deadline), error);
  if (guard.fd < 0) return nullptr;
  Fd presence{OpenMutexLockFile(base + ".open")};
  Fd owner;
  if (presence.fd < 0 || (owner.fd = OpenMutexLockFile(base + ".own")) < 0) {
    *error = ErrorFromErrno(errno);
    return nullptr;
  }
  // Nobody else holds the presence lock shared exactly when no other process has the name open.
  // The guard keeps other processes from checking while it is briefly held exclusively.
  *existed = !Flock(presence.fd, LOCK_EX | LOCK_NB);
  if (!*existed && !create) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // Only a process outside these rules (one of the user's own that locks the file) keeps it
  // exclusively for longer: the wait ends at the same deadline as the guard's, or by EndLockWaits.
  presence.fd = LockWithin(presence.Release(), Left(deadline), error, true);
  if (presence.fd < 0) return nullptr;
  g_openFiles.fetch_add(1);
  int presenceFd = presence.Release();
  return std::unique_ptr<MutexFiles>(new MutexFiles(presenceFd, owner.Release()));
}

MutexFiles::~MutexFiles() {
  ::close(m_owner);
  ::close(m_presence);
  g_openFiles.fetch_sub(1);
}

bool MutexFiles::TryLockOwner() { return Flock(m_owner, LOCK_EX | LOCK_NB); }

void MutexFiles::UnlockOwner() { Flock(m_owner, LOCK_UN); }

}  // namespace km::platform::internal

size_t km::platform::OpenNamedMutexFiles() { return internal::g_openFiles.load(); }

void km::platform::EndLockWaits() { internal::g_waitsEnded.store(true); }

namespace {
std::atomic<int> g_deviceWaitScopes{0};
}  // namespace

km::platform::StopEndsDeviceWaits::StopEndsDeviceWaits() { g_deviceWaitScopes.fetch_add(1); }
km::platform::StopEndsDeviceWaits::~StopEndsDeviceWaits() { g_deviceWaitScopes.fetch_sub(1); }

bool km::platform::DeviceWaitsEnded() { return internal::g_waitsEnded.load() && g_deviceWaitScopes.load() > 0; }

std::vector<km::platform::RefusedLockFile> km::platform::RefusedLockFiles() {
  std::lock_guard guard(internal::g_refusedLock);
  return internal::g_refused;
}
