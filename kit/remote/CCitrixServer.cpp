// The session side of the remote link's transport.
#include "kit/remote/CCitrixServer.h"

#include <algorithm>
#include <new>
#include <vector>

#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/remote/SDKRemoteCodes.h"
#include "platform/errors.h"
#include "platform/handles.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace {

// The read thread's wait for a length packet, and for each chunk of a message: it looks at the
// stop flag between tries.
constexpr DWORD kServerReadTimeoutMs = 1000;

// Both threads get the bare object pointer, so the object must stay alive until they have ended;
// Disconnect waits for them, and the destructor calls it.
DWORD WINAPI_ServerReadThread(LPVOID p) { return static_cast<CCitrixServer*>(p)->ReadThread(); }
DWORD WINAPI_ServerWriteThread(LPVOID p) { return static_cast<CCitrixServer*>(p)->WriteThread(); }

// The disconnection's numbered trace between its steps.
void DisconnectStep(int iStep) { SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Disconnect %d", iStep); }

// Waits for a thread and closes its handle, each step after its numbered trace.
void JoinAndClose(HANDLE& thread, int iWaitStep) {
  DisconnectStep(iWaitStep);
  if (thread) WaitForSingleObject(thread, INFINITE);
  DisconnectStep(iWaitStep + 1);
  if (thread) CloseHandle(thread);
  thread = nullptr;
}

}  // namespace

CCitrixServer::CCitrixServer() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::CCitrixServer");
  // The client's DriverOpen fills its channel name through the same function; the two ends meet
  // only if both names are equal.
  SDKGetModuleName(m_szChannelName);
}

CCitrixServer::~CCitrixServer() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::~CCitrixServer");
  CCitrixServer::Disconnect();
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::~CCitrixServer exit.");
}

int32_t CCitrixServer::Send(const void* pData, uint32_t dwSize) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Send %ld bytes.", static_cast<long>(dwSize));
  return CCitrixBase::Send(pData, dwSize);
}

int32_t CCitrixServer::Recv(void* pBuffer, uint32_t dwSize, uint32_t dwTimeoutMs) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Recv %ld bytes.", static_cast<long>(dwSize));
  return CCitrixBase::Recv(pBuffer, dwSize, dwTimeoutMs);
}

// Gives back whatever Connect has obtained so far, and can be called at any stage of it because
// each item is tested first and set to null afterwards. The client data and the session text are
// memory of the WF library, so they go back through its own free function.
void CCitrixServer::ReleaseChannel(bool bTraceSteps) {
  if (bTraceSteps) DisconnectStep(5);
  if (m_pClientData && m_pfnWFFreeMemory) m_pfnWFFreeMemory(m_pClientData);
  m_pClientData = nullptr;
  m_dwClientDataSize = 0;
  if (bTraceSteps) DisconnectStep(6);
  if (m_hChannel && m_pfnWFVirtualChannelClose) m_pfnWFVirtualChannelClose(m_hChannel);
  m_hChannel = nullptr;
  if (bTraceSteps) DisconnectStep(7);
  if (m_pSessionInformation && m_pfnWFFreeMemory) m_pfnWFFreeMemory(m_pSessionInformation);
  m_pSessionInformation = nullptr;
}

// Checks that there is a session with a client name, opens the channel, reads the chunk size out
// of the client's module record, empties the queues and starts both threads. Returns 0 on success,
// or if already connected, and -1 otherwise. Each failure undoes the earlier steps, so the call
// can be tried again.
int32_t CCitrixServer::Connect() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect enter");
  if (m_bConnected) return 0;
  LoadWFAPI();
  m_bStop = false;
  if (!m_pfnWFQuerySessionInformationA) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect error 3.");
    return -1;
  }
  DWORD bytes = 0;
  if (!m_pfnWFQuerySessionInformationA(nullptr, citrix::kCurrentSession, citrix::kSessionClientName,
                                       &m_pSessionInformation, &bytes)) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect error 1.");
    // After a failed query the pointer holds nothing that may be freed, so it is cleared before a
    // later ReleaseChannel could pass it on.
    m_pSessionInformation = nullptr;
    return -1;
  }
  if (!m_pSessionInformation || bytes == 0 || m_pSessionInformation[0] == '\0') {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect error 2.");
    ReleaseChannel();
    return -1;
  }
  m_hChannel = m_pfnWFVirtualChannelOpen
                   ? m_pfnWFVirtualChannelOpen(nullptr, citrix::kCurrentSession, m_szChannelName)
                   : nullptr;
  if (!m_hChannel) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect error 4.");
    ReleaseChannel();
    return -1;
  }
  if (!m_pfnWFVirtualChannelQuery ||
      m_pfnWFVirtualChannelQuery(m_hChannel, citrix::kVirtualClientData, &m_pClientData, &m_dwClientDataSize) != 1) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect error 5: GetLastError: %ld.", static_cast<long>(GetLastError()));
    // Cleared first for the same reason: ReleaseChannel frees any client data pointer that is not
    // null.
    m_pClientData = nullptr;
    ReleaseChannel();
    return -1;
  }
  // The chunk size lies at offset 48 of the client's module record: a shorter record, or a size
  // of 0 (which no message could be cut into), is no channel to use.
  if (!m_pClientData || m_dwClientDataSize < citrix::kModuleRecordSize) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect error 6: client data of %ld bytes.",
             static_cast<long>(m_dwClientDataSize));
    ReleaseChannel();
    return -1;
  }
  const auto* record = static_cast<const uint8_t*>(m_pClientData);
  // Low byte first, as the client's DriverInfo wrote it: the bytes 5C 05 give 0x055C, which is
  // 1372.
  m_wChunkSize = static_cast<uint16_t>(record[citrix::kModuleRecordChunkSize] |
                                       (record[citrix::kModuleRecordChunkSize + 1] << 8));
  if (m_wChunkSize == 0) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect error 7: chunk size 0.");
    ReleaseChannel();
    return -1;
  }

  // A new connection starts with empty queues and quiet events.
  WaitForSingleObject(m_hSendLock, INFINITE);
  // Both locks are held together, so neither queue can be used while the other is being emptied.
  // Code that needs both must also take the send lock first, or two threads could each wait for
  // the lock the other holds.
  WaitForSingleObject(m_hRecvLock, INFINITE);
  FreeQueues();
  ResetEvent(m_hSendReady);
  ResetEvent(m_hRecvReady);
  SetEvent(m_hRecvLock);
  SetEvent(m_hSendLock);

  // Set before the threads exist, so that nothing a thread does to the flag on an early failure is
  // overwritten here.
  m_bConnected = true;
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect - Creating Threads");
  m_hReadThread = CreateThread(nullptr, 0, WINAPI_ServerReadThread, this, 0, nullptr);
  m_hWriteThread = CreateThread(nullptr, 0, WINAPI_ServerWriteThread, this, 0, nullptr);
  if (!m_hReadThread || !m_hWriteThread) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect error 8: no threads.");
    // One of the threads may already be running. Disconnect waits for the one that exists, skips
    // the null handle and releases the channel.
    Disconnect();
    return -1;
  }
  SetThreadPriority(m_hReadThread, THREAD_PRIORITY_ABOVE_NORMAL);
  SetThreadPriority(m_hWriteThread, THREAD_PRIORITY_ABOVE_NORMAL);
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Connect exit");
  return 0;
}

// Writes one block in a single call and returns its size, or -1. A partial write counts as a
// failure, because the reader at the other end would lose its place in the message.
int32_t CCitrixServer::SendFixedSize(const void* pData, uint32_t dwSize) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::SendFixedSize %ld bytes.", static_cast<long>(dwSize));
  if (!m_pfnWFVirtualChannelWrite) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::SendFixedSize error 3");
    return -1;
  }
  ULONG written = 0;
  if (m_pfnWFVirtualChannelWrite(m_hChannel, static_cast<char*>(const_cast<void*>(pData)), dwSize, &written) != 1) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::SendFixedSize error 1");
    return -1;
  }
  if (written != dwSize) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::SendFixedSize error 2");
    return -1;
  }
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::SendFixedSize exit.");
  return static_cast<int32_t>(dwSize);
}

// Reads exactly dwSize bytes in one call. Returns 0 on success, not a byte count, and -1 on
// failure; the reason is left in m_dwLastReadError, where ChannelGone looks for it.
int32_t CCitrixServer::RecvFixedSize(void* pBuffer, uint32_t dwSize, uint32_t dwTimeoutMs) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::RecvFixedSize %ld bytes, timeout: %ld", static_cast<long>(dwSize),
           static_cast<long>(dwTimeoutMs));
  // Starting from 0 means that a failure without a system error, such as a size mismatch, is not
  // taken for a closed channel because of an older code.
  m_dwLastReadError = 0;
  if (!m_pfnWFVirtualChannelRead) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::RecvFixedSize error 2");
    // Without the read function no retry can succeed, so this code is chosen to make ChannelGone
    // answer true and end the read thread.
    m_dwLastReadError = ERROR_INVALID_HANDLE;
    return -1;
  }
  ULONG got = 0;
  try {
    if (m_pfnWFVirtualChannelRead(m_hChannel, dwTimeoutMs, static_cast<char*>(pBuffer), dwSize, &got) != 1) {
      m_dwLastReadError = GetLastError();
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::RecvFixedSize error 1");
      return -1;
    }
  } catch (...) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::RecvFixedSize error 3");
    return -1;
  }
  if (got != dwSize) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::RecvFixedSize error size mismatch: ulen = %ld, size = %ld",
             static_cast<long>(got), static_cast<long>(dwSize));
    return -1;
  }
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::RecvFixedSize exit.");
  return 0;
}

// Separates the errors that end the link from those worth another try. Any other code, a timeout
// included, lets ReadThread go on. The answer concerns the latest RecvFixedSize only.
bool CCitrixServer::ChannelGone() const {
  return m_dwLastReadError == ERROR_BROKEN_PIPE || m_dwLastReadError == ERROR_INVALID_HANDLE ||
         m_dwLastReadError == ERROR_INVALID_DATA;
}

// Reads messages as the peer cuts them: a packet of 4 length bytes, then the data in chunks. Each
// finished message goes to GotData. Every read is limited to kServerReadTimeoutMs, so a stop is
// noticed after about a second at the latest, even on a silent channel.
DWORD CCitrixServer::ReadThread() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread enter.");
  bool gone = false;
  while (!m_bStop && !gone) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread 1");
    uint8_t length[4];
    const int32_t got = RecvFixedSize(length, 4, kServerReadTimeoutMs);
    if (got < 0) {
      gone = ChannelGone();
      if (!gone)
        SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread error 11 (probable timeout) - retval = %ld, size = %ld.",
                 static_cast<long>(got), 4L);
      continue;
    }
    // The length comes low byte first: B8 0B 00 00 is 0x0BB8, which is 3000.
    const uint32_t size = static_cast<uint32_t>(length[0]) | (static_cast<uint32_t>(length[1]) << 8) |
                          (static_cast<uint32_t>(length[2]) << 16) | (static_cast<uint32_t>(length[3]) << 24);
    if (size < 1 || size > SDK_LINK_MAX_MESSAGE) {
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread error 12 - size = %ld.", static_cast<long>(size));
      continue;
    }
    std::vector<uint8_t> message;
    try {
      message.resize(size);
    } catch (const std::bad_alloc&) {
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread error 15 - no memory for %ld bytes.", static_cast<long>(size));
      // The announced chunks are still on their way and would be read as length packets if the
      // loop went on, so the link is given up instead.
      gone = true;
      continue;
    }
    uint32_t offset = 0;
    while (offset < size && !m_bStop && !gone) {
      // Every chunk is full except perhaps the last: 3000 bytes with a chunk size of 1372 are read
      // as 1372, 1372 and 256.
      const uint32_t n = std::min<uint32_t>(size - offset, m_wChunkSize);
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread info - offset=%ld, size=%ld.", static_cast<long>(offset),
               static_cast<long>(n));
      if (RecvFixedSize(message.data() + offset, n, kServerReadTimeoutMs) < 0) {
        gone = ChannelGone();
        if (!gone) SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread error 13");
        // The offset has not moved, so after a timeout the same piece is asked for again; the
        // loop's condition ends it if the channel is gone or a stop was requested.
        continue;
      }
      offset += n;
    }
    // The inner loop was left early by a stop or a lost channel. The incomplete message is
    // dropped, and the outer condition then ends the thread.
    if (offset < size) continue;
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread 2");
    GotData(std::move(message));
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread 3");
  }
  if (gone) {
    // The channel is closed: nothing more will come, so no reader may keep waiting.
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread error 14 - the channel is gone.");
    // The base version is called on purpose: CCitrixServer::Disconnect waits for this very thread
    // and would never return.
    CCitrixBase::Disconnect();
  }
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::ReadThread exit.");
  return 0;
}

// Takes chunks off the send queue one at a time and writes them to the channel. It sleeps on
// m_hSendReady without a time limit, so whoever sets m_bStop must set that event too, or the
// thread will not see the flag.
DWORD CCitrixServer::WriteThread() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread enter.");
  for (;;) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread 0.");
    WaitForSingleObject(m_hSendReady, INFINITE);
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread 1.");
    WaitForSingleObject(m_hSendLock, INFINITE);
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread 2.");
    // Tested before the queue is looked at, so chunks still waiting when the stop comes are not
    // sent.
    if (m_bStop) {
      SetEvent(m_hSendLock);
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread 3.");
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread exit 1.");
      return 0;
    }
    CBufferNode* node = m_pSendHead;
    if (!node) {
      SetEvent(m_hSendLock);
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread sleeping.");
      // The event can be set while the queue is empty. It is not cleared on this path, so without
      // the pause the loop could spin at full speed.
      Sleep(1);
      continue;
    }
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread got data.");
    // Unlike the client's DriverPoll, the node is unlinked before it is written. From here on this
    // thread alone owns it and must delete it, whether or not the write succeeds.
    m_pSendHead = node->m_pNext;
    if (!m_pSendHead) {
      m_pSendTail = nullptr;
      ResetEvent(m_hSendReady);
    }
    // Released before the write, so a slow channel does not hold up the threads that add to the
    // queue.
    SetEvent(m_hSendLock);
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread, send %ld bytes", static_cast<long>(node->Size()));
    const int32_t sent = SendFixedSize(node->m_Data.data(), node->Size());
    delete node;
    if (sent < 0) {
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::WriteThread error 4.");
      CCitrixBase::Disconnect();  // the channel takes nothing more: waiting readers are woken
      return 0;
    }
  }
}

// The order matters: the base class's disconnection comes first, then both threads are waited for,
// and only then is the channel released, since the threads use its handle until they return.
// Neither of the two threads may call this, as it would wait for itself.
void CCitrixServer::Disconnect() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Disconnect enter");
  CCitrixBase::Disconnect();
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer - Closing Threads");
  JoinAndClose(m_hReadThread, 1);
  JoinAndClose(m_hWriteThread, 3);
  // Prints the steps 5 to 7, following 1 to 4 from the two joins above.
  ReleaseChannel(true);
  DisconnectStep(8);
  m_bConnected = false;
  DisconnectStep(9);
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixServer::Disconnect exit");
}

// Tells whether the process runs in a session with a named client, using a temporary server object
// that loads the WF functions but opens no channel and starts no thread. Its destructor still runs
// Disconnect, which finds only null handles.
bool IsCitrixSession() {
  try {
    CCitrixServer server;
    server.LoadWFAPI();
    return server.QueriesASession();
  } catch (int32_t) {
    return false;  // no module name to build the channel's object with
  }
}

// Makes the same query as the start of Connect, but keeps the text in a local variable and frees
// it itself, so the object's state is unchanged. LoadWFAPI must have run before; without the query
// function the answer is false.
bool CCitrixServer::QueriesASession() {
  if (!m_pfnWFQuerySessionInformationA) return false;
  LPSTR text = nullptr;
  DWORD bytes = 0;
  const BOOL ok =
      m_pfnWFQuerySessionInformationA(nullptr, citrix::kCurrentSession, citrix::kSessionClientName, &text, &bytes);
  // Worked out before the text is freed, because it reads the first character.
  const bool session = ok && text && bytes > 0 && text[0] != '\0';
  if (ok && text && m_pfnWFFreeMemory) m_pfnWFFreeMemory(text);
  return session;
}
