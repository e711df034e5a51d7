// Shared by the file sources: the process's table of open files (share modes, delete-on-close,
// byte-range locks) and small host-path helpers.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/types.h"

namespace km::platform::files {

// A host file's identity; the table is keyed by it so that two names of one file (different
// case, hard links) share one entry.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};
inline FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Access bits as the table sees them.
constexpr DWORD kReadAccess = 1;
constexpr DWORD kWriteAccess = 2;
constexpr DWORD kDeleteAccess = 4;

// The table of open files. Every member takes the table's lock itself except those named
// ...Locked, which expect the caller to hold Mutex().
class OpenFiles {
 public:
  static OpenFiles& Instance();
  std::mutex& Mutex();

  // Whether a new opener with these access bits and share mode is compatible with every handle
  // already open on the file.
  bool ShareAllowsLocked(FileId id, DWORD access, DWORD share) const;
  // Enters an opener; owner identifies the handle's object. deleteOnClose marks the file for
  // removal when its last handle closes.
  void AddLocked(FileId id, const void* owner, DWORD access, DWORD share, bool deleteOnClose,
                 const std::string& hostPath);
  // Drops an opener: closes its descriptor (releasing its record locks) and forgets its ranges,
  // in one step with the table locked; removes the file when it was the last opener and a
  // delete is pending.
  void Remove(FileId id, const void* owner, int fd);

  // Whether the file may be deleted or renamed now: every open handle shares delete.
  bool CanDeleteLocked(FileId id) const;
  // Records a rename of an open file so that a pending delete follows it.
  void RenamedLocked(FileId id, const std::string& newHostPath);

  // Byte-range locks between the handles of this process: false when the range overlaps one
  // already held (by any handle) or, for Unlock, when no lock of exactly that range is held.
  bool AddRange(FileId id, const void* owner, uint64_t start, uint64_t length);
  bool RemoveRange(FileId id, const void* owner, uint64_t start, uint64_t length);

 private:
  OpenFiles() = default;
  struct Table;
  Table& T() const;
};

// The error for a name that is not there: ERROR_PATH_NOT_FOUND when its folder is missing too,
// ERROR_FILE_NOT_FOUND otherwise.
DWORD NotFoundError(const std::string& hostPath);

// Maps a Windows name, refusing null; sets the last error on failure.
std::optional<std::string> MapName(LPCSTR windowsPath);

// The host folder part of a host path ("/r/C/a/b" -> "/r/C/a").
std::string HostParent(const std::string& hostPath);

// What a host file or folder looks like from outside: its identity, size and change times to the
// nanosecond. The change time cannot be set by a writer, so a rewrite that puts the old
// modification time back still shows.
struct HostStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const HostStamp&) const = default;
};
HostStamp StampOf(const struct stat& st);

// The clock the kernel stamps file changes with (coarse wall time), in nanoseconds.
int64_t ChangeClockNs();

// Whether contents read at or after readStartNs (ChangeClockNs before the read), with this stamp
// taken after the read and equal to one taken before it, are vouched for by the stamp: any later
// change gets a later time, so an equal stamp means the same contents. A stamp as recent as the
// read is not: a second change within one tick of the file system's clock keeps size and times.
// The margin covers file systems with 2-second times and a writer still busy when the read began.
bool StampSettled(const HostStamp& stamp, int64_t readStartNs);

// Reads a whole host file (ReadWholeFile after the name is mapped). False with the last error set.
bool ReadWholeHostFile(const std::string& hostPath, std::string& bytes);

// Whether the owner may write the file (its read-only attribute is clear).
inline bool Writable(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

}  // namespace km::platform::files
