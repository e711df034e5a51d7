// The link's folder, its socket, peer checks and records.
#include "citrix/IcaLink.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/errors.h"
#include "platform/paths.h"

namespace km::citrix {

std::string IcaLinkFolder() { return platform::Root() + "/.ica"; }
std::string IcaLinkSocket() { return IcaLinkFolder() + "/engine"; }

// The effective user, which is also what the kernel reports for a peer in IcaPeerIsUser.
uint32_t IcaOwnUser() { return static_cast<uint32_t>(geteuid()); }

DWORD PrepareIcaFolder(bool create) {
  const std::string folder = IcaLinkFolder();
  // Equal is already too long, because the terminator needs a byte as well.
  if (IcaLinkSocket().size() >= sizeof(sockaddr_un{}.sun_path)) return ERROR_FILENAME_EXCED_RANGE;
  // An existing folder is fine here; the checks below decide whether it is acceptable.
  if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return ERROR_ACCESS_DENIED;
  struct stat st;
  // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
  // test.
  if (lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
  // No access for group or others: 0700 passes, while 0750 leaves 050 under the mask and is
  // refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return ERROR_ACCESS_DENIED;
  return 0;
}

// Compares the user the kernel recorded for the other end; if that cannot be read, the peer counts
// as a stranger.
bool IcaPeerIsUser(int fd, uint32_t uid) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer)) return false;
  return static_cast<uint32_t>(peer.uid) == uid;
}

// Answers a connected, blocking descriptor the caller must close, or -1 with *error set. The
// folder is checked but not created, and a missing one is reported like a missing engine.
int ConnectIcaEngine(DWORD* error) {
  if (DWORD folder = PrepareIcaFolder(false)) {
    *error = folder == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : folder;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = ERROR_TOO_MANY_OPEN_FILES;
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = IcaLinkSocket();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    *error = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    close(fd);
    return -1;
  }
  // The check runs both ways: the engine tests who connects, and here the client tests who is
  // listening.
  if (!IcaPeerIsUser(fd, IcaOwnUser())) {
    *error = ERROR_ACCESS_DENIED;
    close(fd);
    return -1;
  }
  return fd;
}

bool SendIcaRecord(int fd, uint8_t kind, const void* payload, size_t size) {
  if (size > kIcaMaxPayload + 1) return false;
  iovec parts[2] = {{&kind, 1}, {const_cast<void*>(payload), size}};
  msghdr message{};
  message.msg_iov = parts;
  // An empty payload is left out, so its pointer may be null.
  message.msg_iovlen = size ? 2 : 1;
  for (;;) {
    const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(size + 1)) return true;
    if (sent < 0 && errno == EINTR) continue;
    // The peer's queue is full: waits up to a second for room, then gives up. On a blocking
    // descriptor sendmsg itself waits instead.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
    }
    return false;
  }
}

// A timeout of 0 only looks, and a negative one waits without limit. A signal restarts the full
// wait.
IcaReceive ReceiveIcaRecord(int fd, int timeoutMs, uint8_t* kind, std::vector<uint8_t>* payload) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&p, 1, timeoutMs);
    if (ready > 0) break;
    if (ready == 0) return IcaReceive::Timeout;
    if (errno != EINTR) return IcaReceive::Failed;
  }
  payload->resize(kIcaMaxPayload + 2);
  for (;;) {
    // MSG_TRUNC gives the record's real length, so one larger than the buffer is noticed instead
    // of being cut short. MSG_DONTWAIT keeps the call from blocking if the data poll saw is gone.
    const ssize_t n = recv(fd, payload->data(), payload->size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      payload->clear();
      return IcaReceive::Timeout;
    }
    // SendIcaRecord sends at least the kind byte, so a length of zero means the peer has closed.
    if (n == 0) {
      payload->clear();
      return IcaReceive::Closed;
    }
    if (n < 0 || static_cast<size_t>(n) > kIcaMaxPayload + 1) {
      payload->clear();
      return n < 0 && (errno == ECONNRESET || errno == EPIPE) ? IcaReceive::Closed : IcaReceive::Failed;
    }
    *kind = (*payload)[0];
    // With n = 5 the kind byte goes and 4 payload bytes remain.
    payload->erase(payload->begin());
    payload->resize(static_cast<size_t>(n) - 1);
    return IcaReceive::Record;
  }
}

}  // namespace km::citrix
