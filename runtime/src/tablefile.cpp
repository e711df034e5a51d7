// Table files: open, read and close files under the root by a small handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/paths.h"
#include "runtime/vn1.h"

namespace km::runtime {
namespace {

struct Files {
  std::mutex lock;
  std::map<int32_t, int> open;  // handle -> descriptor
  // The handle given out last; 0 until the first open.
  int32_t next = 0;
};

Files& TableFilesData() {
  static Files* f = new Files;
  return *f;
}

}  // namespace

// The four numbers are ignored: a file is opened for reading whatever they hold.
int32_t TableFileOpen(const char* name, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (!name || !*name) return kErrParam;
  auto host = platform::MapPath(name);
  if (!host) return kErrOpen;
  int fd = open(host->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kErrNotFound : kErrOpen;
  struct stat st;
  // Opening a directory for reading succeeds, so the kind of file is checked on the descriptor.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kErrOpen;
  }
  auto& s = TableFilesData();
  std::lock_guard<std::mutex> g(s.lock);
  do {
    // Handles run from 1 to 0x7FFF and then start over, passing those still open: after 0x7FFF
    // comes 1, or 2 if 1 is in use.
    s.next = s.next >= 0x7FFF ? 1 : s.next + 1;
  } while (s.open.count(s.next));
  s.open.emplace(s.next, fd);
  return s.next;
}

int32_t TableFileRead(int32_t handle, void* buffer, int32_t count) {
  if (count < 0 || (count > 0 && !buffer)) return kErrParam;
  auto& s = TableFilesData();
  // Held through the whole read, so TableFileClose can't close the descriptor in the middle of it.
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.open.find(handle);
  if (it == s.open.end()) return kErrBadHandle;
  size_t done = 0;
  while (done < static_cast<size_t>(count)) {
    ssize_t n =
        read(it->second, static_cast<char*>(buffer) + done, static_cast<size_t>(count) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kErrRead;
    // Short reads are continued, so a result below count means the file ended.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int32_t>(done);
}

int32_t TableFileClose(int32_t handle) {
  auto& s = TableFilesData();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.open.find(handle);
  if (it == s.open.end()) return kErrBadHandle;
  close(it->second);
  s.open.erase(it);
  return 0;
}

}  // namespace km::runtime
