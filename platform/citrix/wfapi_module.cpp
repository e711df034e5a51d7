// "WFAPI.DLL": the virtual-channel services of the session, carried to the ICA client engine over
// the link (IcaLink.h). Each open channel is one connection to the engine; the information
// request is a connection of its own.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "citrix/IcaLink.h"
#include "platform/errors.h"
#include "platform/interfaces/citrix.h"
#include "platform/modules.h"
#include "platform/version.h"

namespace {

using namespace km::citrix;

// How long the engine has to answer a request.
constexpr int kAnswerTimeoutMs = 5000;

// One open channel and its socket. The table holds a share of it, and so does each call using it,
// so the destructor closes the socket only when the last of them lets go. A read under way
// therefore never finds its descriptor closed and reused for something else.
struct Channel {
  explicit Channel(int socket) : fd(socket) {}
  ~Channel() { close(fd); }
  const int fd;
  // Filled before the channel enters the table and only read afterwards, so it is read without the
  // table's lock.
  std::vector<uint8_t> clientData;
};

// The lock guards both the map and the counter. Handles are counted up from 0x7C10 (then 0x7C11
// and so on) and not handed out again after a close, so a stale handle is not found instead of
// reaching a newer channel.
struct ChannelTable {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<Channel>> open;
  uintptr_t next = 0x7C10;
};

ChannelTable& Channels() {
  static ChannelTable table;  // goes with the module
  return table;
}

BOOL Failed(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The open channel of a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<Channel> FindChannel(HANDLE h) {
  // The lock is held only for the lookup. The returned share keeps the socket open after it is
  // released, so a slow read or write does not block the other channels.
  ChannelTable& t = Channels();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.open.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// Sends a request on a new connection and receives its answer: the answer's payload after the
// status byte, or false with the last error set.
bool Ask(uint8_t kind, const void* request, size_t size, uint8_t answerKind, int* keptFd,
         std::vector<uint8_t>* answer) {
  DWORD error = 0;
  const int fd = ConnectIcaEngine(&error);
  if (fd < 0) {
    SetLastError(error);
    return false;
  }
  uint8_t got = 0;
  bool ok = SendIcaRecord(fd, kind, request, size);
  // A request that could not be sent counts as a closed connection, without waiting for an answer.
  IcaReceive r = ok ? ReceiveIcaRecord(fd, kAnswerTimeoutMs, &got, answer) : IcaReceive::Closed;
  // The emptiness test must come before the status byte is looked at.
  if (r != IcaReceive::Record || got != answerKind || answer->empty() || (*answer)[0] != 0) {
    close(fd);
    // Only a timeout keeps its own error; a refusal by status, a wrong record kind and a lost
    // connection all become ERROR_FILE_NOT_FOUND.
    SetLastError(r == IcaReceive::Timeout ? ERROR_TIMEOUT : ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Drops the status byte: 0, 'K', 'M' becomes 'K', 'M'.
  answer->erase(answer->begin());
  // With keptFd the caller takes over the open socket and must close it; without it the connection
  // ends here.
  if (keptFd) {
    *keptFd = fd;
  } else {
    close(fd);
  }
  return true;
}

// A copy the caller frees with WFFreeMemory, with a zero after its bytes.
void* CopyOut(const void* data, size_t size) {
  // The extra byte also makes the allocation non-empty for empty data, so null means only that
  // memory ran out.
  void* copy = std::malloc(size + 1);
  if (!copy) return nullptr;
  if (size) std::memcpy(copy, data, size);
  static_cast<uint8_t*>(copy)[size] = 0;
  return copy;
}

BOOL WFQuerySessionInformationA(HANDLE hServer, DWORD dwSessionId, int iInfoClass, LPSTR* ppBuffer, DWORD* pdwBytes) {
  if (!ppBuffer || !pdwBytes || hServer || dwSessionId != citrix::kCurrentSession ||
      iInfoClass != citrix::kSessionClientName) {
    return Failed(ERROR_INVALID_PARAMETER);
  }
  *ppBuffer = nullptr;
  *pdwBytes = 0;
  // The class as four little-endian bytes, of which only the lowest is filled.
  const uint8_t request[4] = {static_cast<uint8_t>(iInfoClass), 0, 0, 0};
  std::vector<uint8_t> text;
  if (!Ask(kIcaQuery, request, sizeof(request), kIcaQueryAnswer, nullptr, &text)) return FALSE;
  // Cuts the name at its first zero, so that the size reported below matches the string:
  // "KM310-CLIENT" has 12 characters and gives 13 bytes with its terminator.
  text.erase(std::find(text.begin(), text.end(), 0), text.end());
  void* copy = CopyOut(text.data(), text.size());
  if (!copy) return Failed(ERROR_NOT_ENOUGH_MEMORY);
  *ppBuffer = static_cast<LPSTR>(copy);
  *pdwBytes = static_cast<DWORD>(text.size() + 1);
  return TRUE;
}

HANDLE WFVirtualChannelOpen(HANDLE hServer, DWORD dwSessionId, LPSTR pszChannelName) {
  if (hServer || dwSessionId != citrix::kCurrentSession || !pszChannelName || !*pszChannelName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int fd = -1;
  std::vector<uint8_t> clientData;
  // The name travels without its terminating zero, as the record's length bounds it. The wait for
  // the answer happens before the table is locked.
  if (!Ask(kIcaOpen, pszChannelName, std::strlen(pszChannelName), kIcaOpenAnswer, &fd, &clientData)) return nullptr;
  // From here the Channel owns the socket.
  auto channel = std::make_shared<Channel>(fd);
  channel->clientData = std::move(clientData);
  ChannelTable& t = Channels();
  std::lock_guard<std::mutex> g(t.lock);
  const uintptr_t handle = t.next++;
  t.open.emplace(handle, std::move(channel));
  return reinterpret_cast<HANDLE>(handle);
}

// Answered from the record kept at the open, with no traffic to the engine. The size leaves out
// the zero that CopyOut adds, unlike the client name's.
BOOL WFVirtualChannelQuery(HANDLE hChannel, int iInfoClass, void** ppBuffer, DWORD* pdwBytes) {
  if (!ppBuffer || !pdwBytes || iInfoClass != citrix::kVirtualClientData) return Failed(ERROR_INVALID_PARAMETER);
  std::shared_ptr<Channel> channel = FindChannel(hChannel);
  if (!channel) return FALSE;
  void* copy = CopyOut(channel->clientData.data(), channel->clientData.size());
  if (!copy) return Failed(ERROR_NOT_ENOUGH_MEMORY);
  *ppBuffer = copy;
  *pdwBytes = static_cast<DWORD>(channel->clientData.size());
  return TRUE;
}

BOOL WFVirtualChannelClose(HANDLE hChannel) {
  // Declared outside the locked block, so that the table's share is released only after the lock
  // is.
  std::shared_ptr<Channel> channel;
  {
    ChannelTable& t = Channels();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.open.find(reinterpret_cast<uintptr_t>(hChannel));
    if (it == t.open.end()) return Failed(ERROR_INVALID_HANDLE);
    channel = std::move(it->second);
    t.open.erase(it);
  }
  shutdown(channel->fd, SHUT_RDWR);  // wakes a read under way; the socket closes with its last user
  return TRUE;
}

void WFFreeMemory(void* pMemory) { std::free(pMemory); }

// Each call sends one packet, whole or not at all; a length of 0 sends an empty one. The length is
// checked first, so 65536 bytes fail before the handle is looked up.
BOOL WFVirtualChannelWrite(HANDLE hChannel, char* pBuffer, ULONG ulLength, ULONG* pulWritten) {
  if (!pulWritten || (!pBuffer && ulLength) || ulLength > kIcaMaxPayload) return Failed(ERROR_INVALID_PARAMETER);
  *pulWritten = 0;
  std::shared_ptr<Channel> channel = FindChannel(hChannel);
  if (!channel) return FALSE;
  if (!SendIcaRecord(channel->fd, kIcaData, pBuffer, ulLength)) return Failed(ERROR_BROKEN_PIPE);
  *pulWritten = ulLength;
  return TRUE;
}

BOOL WFVirtualChannelRead(HANDLE hChannel, ULONG ulTimeoutMs, char* pBuffer, ULONG ulSize, ULONG* pulRead) {
  if (!pulRead || (!pBuffer && ulSize)) return Failed(ERROR_INVALID_PARAMETER);
  *pulRead = 0;
  std::shared_ptr<Channel> channel = FindChannel(hChannel);
  if (!channel) return FALSE;
  // Values from 0x7FFFFFFF up, 0xFFFFFFFF among them, wait without limit; 5000 stays 5000 and 0
  // takes only what is already there.
  const int timeout = ulTimeoutMs >= 0x7FFFFFFFu ? -1 : static_cast<int>(ulTimeoutMs);
  uint8_t kind = 0;
  std::vector<uint8_t> packet;
  switch (ReceiveIcaRecord(channel->fd, timeout, &kind, &packet)) {
    case IcaReceive::Record:
      break;
    case IcaReceive::Timeout:
      return Failed(ERROR_TIMEOUT);
    case IcaReceive::Closed:
      return Failed(ERROR_BROKEN_PIPE);
    case IcaReceive::Failed:
      return Failed(ERROR_INVALID_DATA);
  }
  if (kind != kIcaData) return Failed(ERROR_INVALID_DATA);
  // A packet is never delivered in part: 100 bytes for a 64-byte buffer copy nothing and leave
  // *pulRead at 0.
  if (packet.size() > ulSize) return Failed(ERROR_INSUFFICIENT_BUFFER);
  if (!packet.empty()) std::memcpy(pBuffer, packet.data(), packet.size());
  *pulRead = static_cast<ULONG>(packet.size());
  return TRUE;
}

const km::platform::VersionString kWfapiStrings[] = {
    {"FileDescription", "Virtual channel services"},
    {"FileVersion", "7.0.0.0"},
    {"OriginalFilename", "WFAPI.DLL"},
};
// The closing 3 is the number of rows in kWfapiStrings and must change with them.
const km::platform::VersionRecord kWfapiVersion = {
    {7, 0, 0, 0}, {7, 0, 0, 0}, 0, VOS_NT_WINDOWS32, VFT_DLL, 0, 0x0409, 1200, kWfapiStrings, 3};

}  // namespace

// The functions above are local to this source, so callers reach them only by the names listed
// here.
KM_MODULE_EXPORTS(nullptr, &kWfapiVersion,
                  km::platform::Export("WFVirtualChannelOpen", &WFVirtualChannelOpen),
                  km::platform::Export("WFVirtualChannelQuery", &WFVirtualChannelQuery),
                  km::platform::Export("WFQuerySessionInformationA", &WFQuerySessionInformationA),
                  km::platform::Export("WFVirtualChannelClose", &WFVirtualChannelClose),
                  km::platform::Export("WFFreeMemory", &WFFreeMemory),
                  km::platform::Export("WFVirtualChannelWrite", &WFVirtualChannelWrite),
                  km::platform::Export("WFVirtualChannelRead", &WFVirtualChannelRead))
