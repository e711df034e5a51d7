// The lock files behind a named mutex, shared by every process with the same root folder:
//   <root>/.mutex/<escaped name>.open  held shared by each process that has the mutex open
//   <root>/.mutex/<escaped name>.own   held exclusively by the process whose thread owns it
//   <root>/.mutex/.guard               held while a process checks and opens a name
// The escaped name keeps letters, digits, '_' and '-' and writes every other byte as %XX, so no
// name can leave the folder; very long names end in a hash instead.
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

namespace km::platform::internal {

std::string EscapeMutexName(const std::string& name);

class MutexFiles {
 public:
  // Opens the files of `name`; `existed` tells whether another process had it open. Without
  // `create`, a name no process has open gives null with ERROR_FILE_NOT_FOUND in `error`.
  static std::unique_ptr<MutexFiles> Open(const std::string& name, bool create, bool* existed,
                                          DWORD* error);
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
