// The ICA client engine of the link: the driver's side of the virtual channel.
#include "citrix/IcaEngine.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "citrix/IcaLink.h"
#include "platform/errors.h"
#include "platform/modules.h"

namespace km::citrix {
namespace {

namespace vd = ::citrix;

constexpr int kFirstRecordTimeoutMs = 5000;  // a connection that asks nothing is closed after this
constexpr int kSessionPollMs = 2;            // the driver is polled this often while a session listens
// With no session open a turn still starts at least this often, which is what closes silent
// connections once their deadline passes.
constexpr int kIdleWaitMs = 200;
// Caps both the records taken and the driver polls of one turn, so a busy session cannot keep the
// thread from new connections or the stop flag.
constexpr int kPollsPerTurn = 64;
constexpr uint16_t kDriverChannel = 5;  // the number the engine gives the driver's channel
constexpr uint8_t kEngineFill = 0xEE;   // the bytes of the module record the driver leaves alone

// The steady clock keeps the deadlines unaffected when the system time is set.
int64_t EngineNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The copy checks no length: Start calls PrepareIcaFolder first, which refuses a path that does
// not fit sun_path with its terminator.
sockaddr_un EngineAddress() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = IcaLinkSocket();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

template <class F>
F* EngineEntry(HMODULE module, const char* name) {
  return reinterpret_cast<F*>(GetProcAddress(module, name));
}

// Little-endian, so 01 02 00 00 gives 0x0201 = 513. The caller must have checked that four bytes
// are there.
uint32_t EngineLong(const std::vector<uint8_t>& b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

IcaEngine::IcaEngine(IcaEngineOptions options) : m_options(std::move(options)) {
  m_peerUser = m_options.peerUser.value_or(IcaOwnUser());
}

IcaEngine::~IcaEngine() { Stop(); }

// Sets up socket, driver and module record on the caller's thread and starts the engine's thread
// last, so nothing here races with Run. Answers 0 or an error code; once m_listen is set, each
// failure goes through Unload.
DWORD IcaEngine::Start() {
  if (m_listen >= 0) return ERROR_ALREADY_EXISTS;
  if (DWORD error = PrepareIcaFolder(true)) return error;

  // The link's socket; one left by an engine that is gone is replaced.
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return ERROR_TOO_MANY_OPEN_FILES;
  const sockaddr_un address = EngineAddress();
  const auto* where = reinterpret_cast<const sockaddr*>(&address);
  // An address in use is probed with a connect. If that succeeds, another engine is listening and
  // Start gives up; if not, the socket file is a leftover, so it is unlinked and bound again.
  if (bind(fd, where, sizeof(address)) != 0) {
    const int probe = errno == EADDRINUSE ? socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0) : -1;
    const bool live = probe >= 0 && connect(probe, where, sizeof(address)) == 0;
    if (probe >= 0) close(probe);
    if (probe < 0 || live || unlink(address.sun_path) != 0 || bind(fd, where, sizeof(address)) != 0) {
      close(fd);
      return live ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED;
    }
  }
  // Unload unlinks the socket file when m_listen is set. Setting it only after a good bind keeps a
  // failed Start from removing a live engine's socket.
  m_listen = fd;
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listen(m_listen, 8) != 0 || m_wake < 0) {
    Unload();
    return ERROR_ACCESS_DENIED;
  }

  // The virtual driver.
  m_module = LoadLibrary(m_options.module.c_str());
  if (!m_module) {
    // Read before Unload, whose own calls may replace the last error.
    const DWORD error = GetLastError();
    Unload();
    return error ? error : ERROR_MOD_NOT_FOUND;
  }
  auto* open = EngineEntry<vd::VdOpenFn>(m_module, vd::kVdOpen);
  auto* info = EngineEntry<vd::VdInfoFn>(m_module, vd::kVdInfo);
  m_pfnPoll = EngineEntry<vd::VdPollFn>(m_module, vd::kVdPoll);
  m_pfnClose = EngineEntry<vd::VdCloseFn>(m_module, vd::kVdClose);
  m_pfnSetInformation = EngineEntry<vd::VdSetInformationFn>(m_module, vd::kVdSetInformation);
  // m_pfnSetInformation is left out of the check: a driver without that entry is accepted and
  // simply not told when a session ends.
  if (!open || !info || !m_pfnPoll || !m_pfnClose) {
    Unload();
    return ERROR_PROC_NOT_FOUND;
  }
  m_driver = {};
  m_driver.pfnCallIn = &CallIn;
  // CallIn is a static function and finds its engine again through this pointer.
  m_driver.pEngine = this;
  vd::VdOpenRecord openRecord{};
  uint16_t length = 0;
  m_opened = true;  // closed again whatever the open answers
  m_driverResult = open(&m_driver, &openRecord, &length);
  // A good answer is not enough: during the open the driver must also have registered its write
  // hook through CallIn, which sets m_pfnArrival. Without it no packet could be delivered.
  if (m_driverResult != vd::kVdSuccess || !m_pfnArrival) {
    Unload();
    return ERROR_DLL_INIT_FAILED;
  }
  m_driver.dwChannelMask = openRecord.dwChannelMask;

  // Its module record: asked for with no buffer, then with the size the driver names.
  vd::VdInfoRecord infoRecord{nullptr, 0};
  m_driverResult = info(&m_driver, &infoRecord, &length);
  if (m_driverResult == vd::kVdBufferTooSmall && infoRecord.wSize) {
    std::vector<uint8_t> record(infoRecord.wSize, kEngineFill);
    infoRecord.pBuffer = record.data();
    m_driverResult = info(&m_driver, &infoRecord, &length);
    if (m_driverResult == vd::kVdSuccess) {
      // Only ever shrinks. With a 64-byte buffer, a driver that then names 40 leaves 40 bytes, and
      // one that names 80 still leaves 64.
      record.resize(std::min<size_t>(record.size(), infoRecord.wSize));
      m_clientData = std::move(record);
    }
  }
  if (m_driverResult != vd::kVdSuccess) {
    Unload();
    return ERROR_DLL_INIT_FAILED;
  }

  // Cleared for a Start that follows a Stop; otherwise the new thread would end at once.
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
  return 0;
}

// The flag is set before the wake-up, so the woken thread finds it. The join must come before
// Unload, which frees the module and closes the descriptors the thread uses. Calling it again is
// harmless, as Unload resets what it releases.
void IcaEngine::Stop() {
  if (m_thread.joinable()) {
    m_stop = true;
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof(one)) < 0) {
      // the thread still sees the flag at its next turn
    }
    m_thread.join();
  }
  Unload();
}

// The driver's close runs while its module is still loaded. By the time CloseSession runs,
// m_opened and m_pfnSetInformation are cleared, so the channel-closed notice is dropped instead of
// calling into a freed module.
void IcaEngine::Unload() {
  if (m_opened && m_pfnClose) {
    uint16_t length = 0;
    m_pfnClose(&m_driver, nullptr, &length);
  }
  m_opened = false;
  m_pfnArrival = nullptr;
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
  m_pfnPoll = nullptr;
  m_pfnClose = nullptr;
  m_pfnSetInformation = nullptr;
  for (const Waiting& w : m_waiting) close(w.fd);
  m_waiting.clear();
  CloseSession();
  if (m_listen >= 0) {
    close(m_listen);
    unlink(IcaLinkSocket().c_str());
  }
  m_listen = -1;
  if (m_wake >= 0) close(m_wake);
  m_wake = -1;
}

// A copy taken under the lock, because the engine's thread may be appending.
std::vector<IcaPacket> IcaEngine::Transcript() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_transcript;
}

// Needs no lock: Start fills the data before the thread exists, and the thread only reads it.
std::vector<uint8_t> IcaEngine::ClientData() const { return m_clientData; }

// Only queues the packet; the engine's thread does the sending in SendInjected, so the session's
// descriptor stays with that thread. A packet still queued at a turn without a session is dropped.
void IcaEngine::SendToSession(std::vector<uint8_t> packet) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_toSession.push_back(std::move(packet));
  }
  const uint64_t one = 1;
  if (m_wake >= 0 && write(m_wake, &one, sizeof(one)) < 0) {
    // sent at the thread's next turn
  }
}

// toClient is true for a packet the session sent to the driver, false for one that went out to the
// session.
void IcaEngine::Keep(bool toClient, const uint8_t* pBytes, size_t size) {
  std::lock_guard<std::mutex> g(m_lock);
  m_transcript.push_back({toClient, std::vector<uint8_t>(pBytes, pBytes + size)});
}

// ---- The engine's thread ----

void IcaEngine::Run() {
  std::vector<pollfd> fds;
  while (!m_stop) {
    // Rebuilt each turn in a fixed order: wake-up, listener, the waiting connections in
    // m_waiting's order, then the session. With three waiting, the session sits at index 5.
    fds.clear();
    fds.push_back({m_wake, POLLIN, 0});
    fds.push_back({m_listen, POLLIN, 0});
    for (const Waiting& w : m_waiting) fds.push_back({w.fd, POLLIN, 0});
    const size_t sessionAt = fds.size();
    if (m_session >= 0) fds.push_back({m_session, POLLIN, 0});
    // Revents start at 0, so a poll broken off by a signal gives a turn in which nothing is ready,
    // and the driver is still polled.
    if (poll(fds.data(), fds.size(), m_session >= 0 ? kSessionPollMs : kIdleWaitMs) < 0 && errno != EINTR) break;
    if (m_stop) break;

    // One read takes the whole count, so several wake-ups since the last turn cost only one.
    if (fds[0].revents) {
      uint64_t count = 0;
      if (read(m_wake, &count, sizeof(count)) < 0) {
        // nothing to take: another turn empties it
      }
    }
    SendInjected();
    // SendInjected may just have closed the session, so m_session is tested again. The test also
    // guards the index: without a session the list ends before sessionAt, and a new session can
    // start only further down, in ServeRequest.
    const bool sessionReady = m_session >= 0 && fds[sessionAt].revents != 0;
    if (sessionReady) ServeSession();

    // Connections that have not asked yet, oldest first.
    const int64_t now = EngineNowMs();
    std::vector<Waiting> still;
    for (size_t i = 0; i < m_waiting.size(); ++i) {
      const Waiting w = m_waiting[i];
      // Index 2 + i matches only while m_waiting is unchanged since the poll. That is why the kept
      // entries go to a second list and new connections are accepted after the loop.
      if (fds[2 + i].revents == 0) {
        if (now >= w.deadlineMs) {
          close(w.fd);
        } else {
          still.push_back(w);
        }
        continue;
      }
      // False means there was nothing to read after all; the connection keeps its old deadline.
      if (!ServeRequest(w.fd)) still.push_back(w);
    }
    m_waiting = std::move(still);
    if (fds[1].revents) AcceptConnections();

    if (m_session >= 0) PollDriver();
  }
}

void IcaEngine::AcceptConnections() {
  // The listener does not block, so the loop takes what is pending and ends when accept4 has no
  // more to give.
  for (;;) {
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!IcaPeerIsUser(fd, m_peerUser)) {
      // Another user's connection gets nothing. Counted before the close, so a peer that sees
      // the close also sees the count.
      ++m_refusedPeers;
      close(fd);
      continue;
    }
    m_waiting.push_back({fd, EngineNowMs() + kFirstRecordTimeoutMs});
  }
}

// Answers whether the descriptor is dealt with, either closed or turned into the session; false
// leaves it waiting. A connection gets one request: a query is answered and closed, and only a
// granted open stays.
bool IcaEngine::ServeRequest(int fd) {
  uint8_t kind = 0;
  std::vector<uint8_t> payload;
  switch (ReceiveIcaRecord(fd, 0, &kind, &payload)) {
    case IcaReceive::Record:
      break;
    case IcaReceive::Timeout:
      return false;
    case IcaReceive::Closed:
    case IcaReceive::Failed:
      close(fd);
      return true;
  }
  // The first byte is the verdict, 1 refused or 0 granted, with the data behind it. A client name
  // of PC1 is answered with 00 50 43 31.
  std::vector<uint8_t> answer{1};  // refused
  uint8_t answerKind = kIcaQueryAnswer;
  bool session = false;
  if (kind == kIcaQuery) {
    // The size is tested first because EngineLong reads four bytes unchecked.
    if (payload.size() == 4 && EngineLong(payload) == static_cast<uint32_t>(vd::kSessionClientName)) {
      answer = {0};
      answer.insert(answer.end(), m_options.clientName.begin(), m_options.clientName.end());
    }
  } else if (kind == kIcaOpen) {
    answerKind = kIcaOpenAnswer;
    const std::string name(payload.begin(), payload.end());
    // One session at a time, and the name must equal, byte for byte, the one the driver opened its
    // channel with.
    if (m_pfnArrival && m_session < 0 && !m_channelName.empty() && name == m_channelName) {
      answer = {0};
      answer.insert(answer.end(), m_clientData.begin(), m_clientData.end());
      session = true;
    }
  } else {
    close(fd);
    return true;
  }
  // The session begins only once the answer is out, so the client data reaches the peer before any
  // channel data.
  if (SendIcaRecord(fd, answerKind, answer.data(), answer.size()) && session) {
    m_session = fd;
    ++m_sessions;
  } else {
    close(fd);
  }
  return true;
}

void IcaEngine::ServeSession() {
  for (int i = 0; i < kPollsPerTurn && m_session >= 0; ++i) {
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    switch (ReceiveIcaRecord(m_session, 0, &kind, &payload)) {
      case IcaReceive::Record:
        break;
      case IcaReceive::Timeout:
        return;
      case IcaReceive::Closed:
      case IcaReceive::Failed:
        CloseSession();
        return;
    }
    if (kind != kIcaData) {
      CloseSession();
      return;
    }
    // Kept before the driver sees it, so the transcript shows a packet ahead of the replies the
    // driver writes during the call.
    Keep(true, payload.data(), payload.size());
    // While this is set, CloseSession only notes that the session ended. A write failing inside
    // the call therefore does not re-enter the driver; TellChannelClosed tells it after the
    // return.
    m_inDriver = true;
    m_pfnArrival(&m_driver, m_channel, payload.data(), static_cast<uint32_t>(payload.size()));
    m_inDriver = false;
    TellChannelClosed();
  }
}

void IcaEngine::PollDriver() {
  // Repeats as long as the driver answers success, so an idle driver must answer something else to
  // end the turn early.
  for (int i = 0; i < kPollsPerTurn && m_session >= 0; ++i) {
    uint32_t pollRecord = 0;
    uint16_t length = 0;
    m_inDriver = true;
    const int32_t result = m_pfnPoll(&m_driver, &pollRecord, &length);
    m_inDriver = false;
    TellChannelClosed();  // a write of this poll may have found the session gone
    if (result != vd::kVdSuccess) return;
  }
}

void IcaEngine::SendInjected() {
  std::deque<std::vector<uint8_t>> packets;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Taken out under the lock and sent without it, since a send may wait and would hold up
    // SendToSession and Keep.
    packets.swap(m_toSession);
  }
  for (const auto& packet : packets) {
    if (m_session < 0) return;
    if (!SendIcaRecord(m_session, kIcaData, packet.data(), packet.size())) {
      CloseSession();
      return;
    }
    Keep(false, packet.data(), packet.size());
  }
}

// Also drops a half-built write. With no session open m_sessionEnded is not set, so repeated calls
// give the driver no second notice.
void IcaEngine::CloseSession() {
  if (m_session >= 0) {
    close(m_session);
    m_sessionEnded = true;
  }
  m_session = -1;
  m_outReserved = 0;
  m_outHeader = false;
  m_out.clear();
  if (!m_inDriver) TellChannelClosed();
}

void IcaEngine::TellChannelClosed() {
  if (!m_sessionEnded) return;
  // Cleared before the call, so the driver hears of each ended session once even if its handler
  // leads back here.
  m_sessionEnded = false;
  if (!m_opened || !m_pfnSetInformation) return;
  vd::VdInformation closed{vd::kVdInfoChannelClosed, nullptr, 0};
  uint16_t length = 0;
  m_pfnSetInformation(&m_driver, &closed, &length);
}

// ---- What the driver calls ----

int32_t IcaEngine::CallIn(vd::VdDriverRecord* pDriver, uint16_t wCode, void* pRecord, uint16_t wLength) {
  auto* engine = pDriver ? static_cast<IcaEngine*>(pDriver->pEngine) : nullptr;
  // The record's size must match exactly, which catches a driver built with another layout before
  // any field is read.
  if (!engine || !pRecord || wLength != sizeof(vd::VdInformation)) return vd::kVdBadArgument;
  auto* information = static_cast<vd::VdInformation*>(pRecord);
  if (!information->pData) return vd::kVdBadArgument;
  if (wCode == vd::kVdCallQueryInformation && information->dwInfoClass == vd::kVdInfoOpenChannel) {
    if (information->wLength != sizeof(vd::VdOpenChannel)) return vd::kVdBadArgument;
    auto* open = static_cast<vd::VdOpenChannel*>(information->pData);
    if (!open->pszName || !*open->pszName) return vd::kVdBadArgument;
    engine->m_channelName = open->pszName;
    engine->m_channel = kDriverChannel;
    open->wChannel = kDriverChannel;
    return vd::kVdSuccess;
  }
  if (wCode == vd::kVdCallSetInformation && information->dwInfoClass == vd::kVdInfoWriteHook) {
    if (information->wLength != sizeof(vd::VdWriteHook)) return vd::kVdBadArgument;
    auto* hook = static_cast<vd::VdWriteHook*>(information->pData);
    // The channel has to be opened first: until then m_channelName is empty and the hook is
    // refused.
    if (engine->m_channelName.empty() || hook->wChannel != engine->m_channel || !hook->pfnDataArrival)
      return vd::kVdBadArgument;
    engine->m_pfnArrival = hook->pfnDataArrival;
    // The driver hands this pointer back with the four output calls, which cast it to the engine
    // without a check.
    hook->pEngineData = engine;
    hook->pfnOutBufReserve = &OutBufReserve;
    hook->pfnOutBufAppend = &OutBufAppend;
    hook->pfnOutBufWrite = &OutBufWrite;
    hook->pfnAppendVdHeader = &AppendVdHeader;
    hook->wMaxWriteSize = engine->m_options.maxWriteSize;
    return vd::kVdSuccess;
  }
  return vd::kVdBadArgument;
}

// A write goes in order: reserve, header, one or more appends, write. Four bytes of the
// reservation count for the header, so reserving 100 allows 96 bytes of data. A new reservation
// discards an unfinished one.
int32_t IcaEngine::OutBufReserve(void* pEngineData, uint16_t wSize) {
  auto* engine = static_cast<IcaEngine*>(pEngineData);
  if (engine->m_session < 0 || wSize < 4 || wSize > engine->m_options.maxWriteSize) return vd::kVdNoOutputBuffer;
  engine->m_outReserved = wSize;
  engine->m_outHeader = false;
  engine->m_out.clear();
  return vd::kVdSuccess;
}

int32_t IcaEngine::AppendVdHeader(void* pEngineData, uint16_t wChannel, uint16_t wSize) {
  auto* engine = static_cast<IcaEngine*>(pEngineData);
  // A reservation is at least 4, so the subtraction cannot go below zero once the first test has
  // passed.
  if (!engine->m_outReserved || engine->m_outHeader || wChannel != engine->m_channel ||
      wSize > engine->m_outReserved - 4)
    return vd::kVdBadArgument;
  engine->m_outHeader = true;
  engine->m_outSize = wSize;
  return vd::kVdSuccess;
}

int32_t IcaEngine::OutBufAppend(void* pEngineData, const uint8_t* pData, uint16_t wSize) {
  auto* engine = static_cast<IcaEngine*>(pEngineData);
  // For a header of 10 bytes, appends of 6 and 4 fit; 6 and then 5 is refused, and the first 6
  // stay.
  if (!engine->m_outHeader || (!pData && wSize) || engine->m_out.size() + wSize > engine->m_outSize)
    return vd::kVdBadArgument;
  engine->m_out.insert(engine->m_out.end(), pData, pData + wSize);
  return vd::kVdSuccess;
}

int32_t IcaEngine::OutBufWrite(void* pEngineData) {
  auto* engine = static_cast<IcaEngine*>(pEngineData);
  // The data must fill the announced size exactly. A short write is refused with its state kept,
  // so the driver can append the rest and try again.
  if (!engine->m_outHeader || engine->m_out.size() != engine->m_outSize) return vd::kVdBadArgument;
  std::vector<uint8_t> packet;
  // The output state is reset before sending, so whether or not the send succeeds, the next write
  // starts with a new reservation.
  packet.swap(engine->m_out);
  engine->m_outReserved = 0;
  engine->m_outHeader = false;
  if (engine->m_session < 0 || !SendIcaRecord(engine->m_session, kIcaData, packet.data(), packet.size())) {
    engine->CloseSession();
    return vd::kVdNoOutputBuffer;
  }
  engine->Keep(false, packet.data(), packet.size());
  return vd::kVdSuccess;
}

}  // namespace km::citrix
