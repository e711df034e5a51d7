// The process's table of open files: share modes, pending deletes and byte-range locks.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "files_internal.h"
#include "platform/files.h"

namespace km::platform::files {

namespace {

// One open handle on a file. The owner address only identifies it and is never dereferenced here;
// access holds the k...Access bits and share the FILE_SHARE_... bits.
struct Opener {
  const void* owner;
  DWORD access;
  DWORD share;
};

struct Range {
  const void* owner;
  uint64_t start;
  uint64_t length;
  bool Overlaps(uint64_t s, uint64_t len) const {
    // An empty range conflicts with nothing, even inside a locked one.
    if (length == 0 || len == 0) return false;
    // The end is capped instead of wrapping: start 10 with length UINT64_MAX ends at UINT64_MAX,
    // not at 9.
    uint64_t end = start + std::min(length, UINT64_MAX - start);
    uint64_t e = s + std::min(len, UINT64_MAX - s);
    // Ends are exclusive, so 0 to 10 and 10 to 20 do not overlap.
    return s < end && start < e;
  }
};

// Everything known about one open file, shared by all its handles; it is dropped when the last
// opener leaves.
struct Entry {
  std::vector<Opener> openers;
  std::vector<Range> ranges;
  // Once set it stays set until the entry goes, whichever handle asked for it.
  bool deletePending = false;
  std::string hostPath;
};

// The map needs an ordering, and FileId defines only equality. The inode decides only within one
// device.
struct IdLess {
  bool operator()(const FileId& a, const FileId& b) const {
    return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
  }
};

}  // namespace

// The lock guards the map and everything in its entries.
struct OpenFiles::Table {
  std::mutex lock;
  std::map<FileId, Entry, IdLess> entries;
};

OpenFiles& OpenFiles::Instance() {
  static OpenFiles* instance = new OpenFiles;  // lives until exit; handles may close late
  return *instance;
}

OpenFiles::Table& OpenFiles::T() const {
  static Table* table = new Table;
  return *table;
}

// Not recursive: a caller holding it must not call Remove, AddRange or RemoveRange, which lock it
// themselves.
std::mutex& OpenFiles::Mutex() { return T().lock; }

bool OpenFiles::ShareAllowsLocked(FileId id, DWORD access, DWORD share) const {
  auto it = T().entries.find(id);
  if (it == T().entries.end()) return true;
  auto refused = [](DWORD wanted, DWORD granted) {
    return ((wanted & kReadAccess) && !(granted & FILE_SHARE_READ)) ||
           ((wanted & kWriteAccess) && !(granted & FILE_SHARE_WRITE)) ||
           ((wanted & kDeleteAccess) && !(granted & FILE_SHARE_DELETE));
  };
  if (access == 0) return true;  // a handle for attributes only takes part in no sharing
  for (const Opener& o : it->second.openers) {
    if (o.access == 0) continue;
    // Sharing must hold both ways. If a writer that shares reading is open, a newcomer who reads
    // but shares only reading is refused: its own wish is granted, but it does not allow the
    // writer.
    if (refused(access, o.share) || refused(o.access, share)) return false;
  }
  return true;
}

void OpenFiles::AddLocked(FileId id, const void* owner, DWORD access, DWORD share,
                          bool deleteOnClose, const std::string& hostPath) {
  Entry& e = T().entries[id];
  e.openers.push_back({owner, access, share});
  // The first opener's name is kept, unless a later one asks for delete-on-close; then its name is
  // the one to remove.
  if (e.hostPath.empty() || deleteOnClose) e.hostPath = hostPath;
  e.deletePending = e.deletePending || deleteOnClose;
}

void OpenFiles::Remove(FileId id, const void* owner, int fd) {
  // Locked before the close, so CreateFile, which holds the same lock, sees this opener either
  // fully there or fully gone.
  std::lock_guard<std::mutex> g(T().lock);
  ::close(fd);
  auto it = T().entries.find(id);
  if (it == T().entries.end()) return;
  Entry& e = it->second;
  std::erase_if(e.openers, [owner](const Opener& o) { return o.owner == owner; });
  std::erase_if(e.ranges, [owner](const Range& r) { return r.owner == owner; });
  if (!e.openers.empty()) return;
  if (e.deletePending) {
    // Removes the name only while it still names this file (it may have been replaced).
    struct stat st;
    // lstat looks at the name itself, so a symbolic link now standing there is not mistaken for
    // the file.
    if (lstat(e.hostPath.c_str(), &st) == 0 && IdOf(st) == id) unlink(e.hostPath.c_str());
  }
  // The host may reuse the inode number once the file is gone; a leftover entry would then apply
  // to an unrelated file.
  T().entries.erase(it);
}

bool OpenFiles::CanDeleteLocked(FileId id) const {
  auto it = T().entries.find(id);
  if (it == T().entries.end()) return true;
  // Handles without data or delete access do not count. The answer holds only while the caller
  // keeps the lock, so the delete or rename belongs under it too.
  return std::all_of(it->second.openers.begin(), it->second.openers.end(),
                     [](const Opener& o) { return o.access == 0 || (o.share & FILE_SHARE_DELETE); });
}

void OpenFiles::RenamedLocked(FileId id, const std::string& newHostPath) {
  auto it = T().entries.find(id);
  // The key needs no change, since a rename keeps device and inode. A file that is not open has
  // nothing to update.
  if (it != T().entries.end()) it->second.hostPath = newHostPath;
}

bool OpenFiles::AddRange(FileId id, const void* owner, uint64_t start, uint64_t length) {
  std::lock_guard<std::mutex> g(T().lock);
  // LockFile holds the FileObject during the call, so the entry made at open is still there.
  Entry& e = T().entries[id];
  for (const Range& r : e.ranges) {
    // The owner is not compared: a handle cannot lock a range overlapping its own either.
    if (r.Overlaps(start, length)) return false;
  }
  e.ranges.push_back({owner, start, length});
  return true;
}

bool OpenFiles::RemoveRange(FileId id, const void* owner, uint64_t start, uint64_t length) {
  std::lock_guard<std::mutex> g(T().lock);
  auto it = T().entries.find(id);
  if (it == T().entries.end()) return false;
  auto& ranges = it->second.ranges;
  auto r = std::find_if(ranges.begin(), ranges.end(), [&](const Range& x) {
    // After locking 100 bytes at 0, unlocking 50 at 0 finds nothing. Only empty ranges can be held
    // twice, and each call removes one.
    return x.owner == owner && x.start == start && x.length == length;
  });
  if (r == ranges.end()) return false;
  ranges.erase(r);
  return true;
}

}  // namespace km::platform::files
