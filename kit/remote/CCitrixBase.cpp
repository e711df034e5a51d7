// The transport both ends of the remote link share: its queues, their events and the binding of
// the session's virtual-channel services.
#include "kit/remote/CCitrixBase.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/base/SDKTrace.h"
#include "kit/remote/SDKRemoteCodes.h"
#include "platform/handles.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/timeapi.h"

namespace {

// Holds the outgoing and incoming message queues of a remote link. Send splits a message into a
// length node and chunk nodes on the send queue; GotData puts a whole message on the receive
// queue, where Recv takes it in pieces. An auto-reset event guards each queue, and a manual-reset
// event tells that there is something to see. Ending a session empties both queues and makes Send
// and Recv fail until the next one begins, while a disconnect sets the stop flag and wakes the
// waiters.
void FreeNodeList(CBufferNode*& head, CBufferNode*& tail) {
  while (head) {
    CBufferNode* next = head->m_pNext;
    delete head;
    head = next;
  }
  tail = nullptr;
}

// Appends a list of nodes (first .. last) to a queue.
void AppendNodes(CBufferNode*& head, CBufferNode*& tail, CBufferNode* first, CBufferNode* last) {
  // A null tail means an empty queue, so head and tail must be changed together under the queue's
  // lock.
  if (tail) {
    tail->m_pNext = first;
  } else {
    head = first;
  }
  tail = last;
}

}  // namespace

CBufferNode::~CBufferNode() = default;

CCitrixBase::CCitrixBase() { CCitrixBase::InitCitrix(); }

CCitrixBase::~CCitrixBase() { CCitrixBase::DestroyCitrix(); }

void CCitrixBase::InitCitrix() {
  SDKPrint(SDK_TRACE_NETWORK, "Enter CCitrixBase::InitCitrix enter");
  m_hWFAPI = nullptr;
  m_pfnWFVirtualChannelOpen = nullptr;
  m_pfnWFVirtualChannelQuery = nullptr;
  m_pfnWFQuerySessionInformationA = nullptr;
  m_pfnWFVirtualChannelClose = nullptr;
  m_pfnWFFreeMemory = nullptr;
  m_pfnWFVirtualChannelWrite = nullptr;
  m_pfnWFVirtualChannelRead = nullptr;
  m_pSendHead = m_pSendTail = nullptr;
  m_pRecvHead = m_pRecvTail = nullptr;
  // An auto-reset event that starts signalled works as a lock: a wait takes it and SetEvent gives
  // it back. It is not recursive, so a holder that waits again blocks itself.
  m_hSendLock = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  m_hSendReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hRecvLock = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  m_hRecvReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!m_hSendLock || !m_hSendReady || !m_hRecvLock || !m_hRecvReady) throw ZON_ERR_NOMEM;
  // Send refuses to work while the chunk size is 0.
  m_wChunkSize = 0;
  m_bConnected = false;
  m_bStop = false;
  SDKPrint(SDK_TRACE_NETWORK, "Enter CCitrixBase::InitCitrix exit");
}

void CCitrixBase::LoadWFAPI() {
  if (m_hWFAPI) return;
  char system[MAX_PATH + 1] = "";
  const UINT n = GetSystemDirectory(system, sizeof(system));
  // A result as large as the buffer means the path did not fit.
  if (n == 0 || n >= sizeof(system)) return;
  const std::string path = std::string(system) + "\\" + citrix::kWfapiModule;
  m_hWFAPI = LoadLibrary(path.c_str());
  if (!m_hWFAPI) return;
  SDKPrint(SDK_TRACE_NETWORK, "Enter CCitrixBase::LoadWFAPI loaded");
  auto bind = [this](auto*& slot, const char* name) {
    // An export that is missing leaves its pointer null.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(m_hWFAPI, name));
  };
  bind(m_pfnWFVirtualChannelOpen, "WFVirtualChannelOpen");
  bind(m_pfnWFVirtualChannelQuery, "WFVirtualChannelQuery");
  bind(m_pfnWFQuerySessionInformationA, "WFQuerySessionInformationA");
  bind(m_pfnWFVirtualChannelClose, "WFVirtualChannelClose");
  bind(m_pfnWFFreeMemory, "WFFreeMemory");
  bind(m_pfnWFVirtualChannelWrite, "WFVirtualChannelWrite");
  bind(m_pfnWFVirtualChannelRead, "WFVirtualChannelRead");
}

void CCitrixBase::DestroyCitrix() {
  SDKPrint(SDK_TRACE_NETWORK, "Enter CCitrixBase::DestroyCitrix enter");
  m_bStop = true;
  // Both locks are taken and not given back, so a thread still inside a queue finishes before the
  // nodes and events go.
  if (m_hSendLock) WaitForSingleObject(m_hSendLock, INFINITE);
  if (m_hRecvLock) WaitForSingleObject(m_hRecvLock, INFINITE);
  FreeQueues();
  for (HANDLE* event : {&m_hSendLock, &m_hSendReady, &m_hRecvLock, &m_hRecvReady}) {
    if (*event) CloseHandle(*event);
    *event = nullptr;
  }
  if (m_hWFAPI) FreeLibrary(m_hWFAPI);
  m_hWFAPI = nullptr;
  SDKPrint(SDK_TRACE_NETWORK, "Enter CCitrixBase::DestroyCitrix enter");
}

void CCitrixBase::FreeQueues() {
  // Takes no lock itself; DestroyCitrix calls it with both held.
  FreeNodeList(m_pSendHead, m_pSendTail);
  FreeNodeList(m_pRecvHead, m_pRecvTail);
  m_dwMessageLeft = 0;
}

void CCitrixBase::Disconnect() {
  SDKPrint(SDK_TRACE_NETWORK, "Enter CCitrixBase::Disconnect enter");
  // The flag is set before the events, so a woken Recv finds it. Messages already queued are still
  // delivered, as Recv looks at the flag when the queue is empty.
  m_bStop = true;
  SetEvent(m_hRecvReady);
  SetEvent(m_hSendReady);
  SDKPrint(SDK_TRACE_NETWORK, "Enter CCitrixBase::Disconnect exit");
}

int32_t CCitrixBase::Send(const void* pData, uint32_t dwSize) {
  SDKPrint(SDK_TRACE_NETWORK, "Enter CCitrixBase::Send, %ld bytes", static_cast<long>(dwSize));
  if (!m_bConnected) {
    SDKPrint(SDK_TRACE_NETWORK, "Citrix Send not connected, error.");
    throw SDK_LINK_ERR_TRANSPORT;
  }
  if (dwSize > SDK_LINK_MAX_MESSAGE || m_wChunkSize == 0 || (!pData && dwSize)) {
    SDKPrint(SDK_TRACE_NETWORK, "Citrix Send of %lu bytes in chunks of %u refused.", static_cast<unsigned long>(dwSize),
             static_cast<unsigned>(m_wChunkSize));
    throw SDK_LINK_ERR_TRANSPORT;
  }
  // The nodes are made before the queue is locked: the length, then the chunks.
  const uint8_t length[4] = {static_cast<uint8_t>(dwSize), static_cast<uint8_t>(dwSize >> 8),
                             static_cast<uint8_t>(dwSize >> 16), static_cast<uint8_t>(dwSize >> 24)};
  // The length goes out low byte first: 300 becomes 2C 01 00 00. With chunks of 2048, a message of
  // 5000 bytes makes nodes of 4, 2048, 2048 and 904 bytes.
  CBufferNode* first = new CBufferNode(std::vector<uint8_t>(length, length + 4));
  CBufferNode* last = first;
  try {
    const auto* bytes = static_cast<const uint8_t*>(pData);
    for (uint32_t at = 0; at < dwSize;) {
      const uint32_t n = std::min<uint32_t>(dwSize - at, m_wChunkSize);
      last->m_pNext = new CBufferNode(std::vector<uint8_t>(bytes + at, bytes + at + n));
      last = last->m_pNext;
      at += n;
    }
  } catch (...) {
    CBufferNode* tail = nullptr;
    FreeNodeList(first, tail);
    throw;
  }
  WaitForSingleObject(m_hSendLock, INFINITE);
  // EndSession sets this flag before it takes the send lock to empty the queue, so a message is
  // either emptied there or refused here.
  if (m_bSessionGone) {
    // Meant for a session that has left: it must not reach the next one.
    SetEvent(m_hSendLock);
    CBufferNode* tail = nullptr;
    FreeNodeList(first, tail);
    SDKPrint(SDK_TRACE_NETWORK, "Citrix Send: the session has left, error.");
    throw SDK_LINK_ERR_TRANSPORT;
  }
  // The whole list goes in under one lock, so messages of two senders do not mix.
  AppendNodes(m_pSendHead, m_pSendTail, first, last);
  SetEvent(m_hSendReady);
  SetEvent(m_hSendLock);
  return static_cast<int32_t>(dwSize);
}

// Takes dwSize bytes from the oldest message and does not join two messages. Of 10 bytes, reads of
// 4 and 6 leave 6 and then 0, and the second read removes the node.
int32_t CCitrixBase::Recv(void* pBuffer, uint32_t dwSize, uint32_t dwTimeoutMs) {
  SDKPrint(SDK_TRACE_NETWORK, "Enter CCitrixBase::Recv, %ld bytes", static_cast<long>(dwSize));
  if (!m_bConnected) {
    SDKPrint(SDK_TRACE_NETWORK, "Citrix Recv not connected, error.");
    throw SDK_LINK_ERR_TRANSPORT;
  }
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD wait = INFINITE;
    if (dwTimeoutMs != INFINITE) {
      // Unsigned subtraction stays right when the tick count wraps.
      const DWORD spent = GetTickCount() - start;
      wait = spent >= dwTimeoutMs ? 0 : dwTimeoutMs - spent;
    }
    if (WaitForSingleObject(m_hRecvReady, wait) != WAIT_OBJECT_0) {
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixBase::Recv timed out after %lu ms.", static_cast<unsigned long>(dwTimeoutMs));
      throw SDK_LINK_ERR_TRANSPORT;
    }
    WaitForSingleObject(m_hRecvLock, INFINITE);
    if (m_bSessionGone) {
      SetEvent(m_hRecvLock);
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixBase::Recv: the session has left.");
      throw SDK_LINK_ERR_TRANSPORT;
    }
    if (CBufferNode* cur = m_pRecvHead) {
      const uint32_t left = cur->Size() - cur->m_dwOffset;
      if (left >= dwSize) {
        if (dwSize) std::memcpy(pBuffer, cur->m_Data.data() + cur->m_dwOffset, dwSize);
        cur->m_dwOffset += dwSize;
        m_dwMessageLeft = left - dwSize;
      }
      if (left <= dwSize) {
        // Used up, or a request past its end: the message goes.
        const uint32_t size = cur->Size();
        const uint32_t offset = cur->m_dwOffset;
        m_pRecvHead = cur->m_pNext;
        if (!m_pRecvHead) {
          m_pRecvTail = nullptr;
          // Reset under the lock and just when the queue is empty; otherwise a waiting message
          // would go unnoticed.
          ResetEvent(m_hRecvReady);
        }
        delete cur;
        // A request longer than the rest copies nothing, loses the message and throws.
        if (left < dwSize) {
          SDKPrint(SDK_TRACE_NETWORK, "CCitrixBase::Recv error 3: cur->Size = %ld, size = %ld, cur->Offset = %ld",
                   static_cast<long>(size), static_cast<long>(dwSize), static_cast<long>(offset));
          m_dwMessageLeft = 0;
          SetEvent(m_hRecvLock);
          throw SDK_LINK_ERR_TRANSPORT;
        }
      }
      SetEvent(m_hRecvLock);
      return static_cast<int32_t>(dwSize);
    }
    if (m_bStop) {
      SetEvent(m_hRecvLock);
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixBase::Recv exiting 1.");
      throw SDK_LINK_ERR_TRANSPORT;
    }
    // Another reader may have emptied the queue between the two waits, so this goes round again
    // with the time that is left.
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixBase::Recv waiting.");
    SetEvent(m_hRecvLock);
    Sleep(1);
  }
}

void CCitrixBase::GotData(const void* pData, uint32_t dwSize) {
  const auto* bytes = static_cast<const uint8_t*>(pData);
  // A null pointer gives an empty message whatever dwSize says.
  GotData(std::vector<uint8_t>(bytes, bytes + (bytes ? dwSize : 0)));
}

void CCitrixBase::GotData(std::vector<uint8_t> message) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixBase::GotData enter, %ld bytes", static_cast<long>(message.size()));
  // The node is built before the lock is taken, so a failed allocation cannot leave the queue
  // locked.
  auto* node = new CBufferNode(std::move(message));
  WaitForSingleObject(m_hRecvLock, INFINITE);
  AppendNodes(m_pRecvHead, m_pRecvTail, node, node);
  SetEvent(m_hRecvReady);
  SetEvent(m_hRecvLock);
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixBase::GotData exit.");
}

void CCitrixBase::EndSession() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixBase::EndSession");
  m_Unpacker.Reset();
  WaitForSingleObject(m_hRecvLock, INFINITE);
  FreeNodeList(m_pRecvHead, m_pRecvTail);
  m_dwMessageLeft = 0;
  // The ready event stays signalled over an empty queue, so later Recv calls fail at once instead
  // of waiting, until BeginSession resets it.
  m_bSessionGone = true;
  SetEvent(m_hRecvReady);  // a waiting Recv sees the session go
  SetEvent(m_hRecvLock);
  WaitForSingleObject(m_hSendLock, INFINITE);
  FreeNodeList(m_pSendHead, m_pSendTail);
  ResetEvent(m_hSendReady);
  SetEvent(m_hSendLock);
}

void CCitrixBase::BeginSession() {
  WaitForSingleObject(m_hRecvLock, INFINITE);
  m_bSessionGone = false;
  // Messages that arrived before this call keep the event signalled.
  if (!m_pRecvHead) {
    ResetEvent(m_hRecvReady);
    if (m_bStop) SetEvent(m_hRecvReady);  // a Disconnect meanwhile still wakes the reader
  }
  SetEvent(m_hRecvLock);
}

uint32_t CCitrixBase::MessageLeft() {
  WaitForSingleObject(m_hRecvLock, INFINITE);
  // Bytes of the message last read from, not of those queued behind it; 0 once it is used up.
  const uint32_t left = m_dwMessageLeft;
  SetEvent(m_hRecvLock);
  return left;
}
