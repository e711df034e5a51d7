// The lock files behind a named mutex, shared by every process with the same root folder:
//   <root>/.mutex/<escaped name>.open  held shared by each process that has the mutex open
//   <root>/.mutex/<escaped name>.own   held exclusively by the process whose thread owns it
//   <root>/.mutex/.guard               held while a process checks and opens a name
//   <root>/.mutex/.profile-<escaped folder>  the write lock of the settings files of a folder
// The escaped name keeps letters, digits, '_' and '-' and writes every other byte as %XX, so no
// name can leave the folder; very long names end in a hash instead. The folder and every lock
// file are this user's alone: one of another user, a link or anything but a regular file is
// refused, and one others may open is made private.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/types.h"

namespace km::platform::internal {

std::string EscapeMutexName(const std::string& name);

// The root's lock folder (<root>/.mutex), made when missing; empty, errno set, when it cannot be
// made or is not this user's own.
std::string LockFolder();
// Opens (makes) a lock file of the lock folder for reading and writing, never waiting: -1, errno
// set (EACCES for a file of another user, a link or no regular file), when it cannot.
int OpenLockFile(const std::string& path);

// The longest wait for a lock file's lock: its holders keep it for milliseconds.
inline constexpr std::chrono::milliseconds kLockFileWait{10000};

// Takes the exclusive lock of a lock file (its shared lock when `shared`), waiting in the kernel's
// queue (in turn, never losing the lock to newcomers) at most `wait`. Takes `fd`: the same
// descriptor, locked, or -1 with the error in `error` (ERROR_SHARING_VIOLATION: another process
// kept it locked all that time; ERROR_OPERATION_ABORTED: the waits were ended, EndLockWaits) with
// the descriptor closed.
int LockWithin(int fd, std::chrono::milliseconds wait, DWORD* error, bool shared = false);

class MutexFiles {
 public:
  // Opens the files of `name`; `existed` tells whether another process had it open. Without
  // `create`, a name no process has open gives null with ERROR_FILE_NOT_FOUND in `error`. Every
  // wait for a lock file ends by `deadline` (ERROR_SHARING_VIOLATION).
  static std::unique_ptr<MutexFiles> Open(const std::string& name, bool create, bool* existed,
                                          DWORD* error, std::chrono::steady_clock::time_point deadline);
  ~MutexFiles();
  MutexFiles(const MutexFiles&) = delete;
  MutexFiles& operator=(const MutexFiles&) = delete;

  // Ownership across processes: false when another process owns the mutex.
  bool TryLockOwner();
  void UnlockOwner();

 private:
  MutexFiles(int presence, int owner) : m_presence(presence), m_owner(owner) {}
  int m_presence;
  int m_owner;
};

}  // namespace km::platform::internal
