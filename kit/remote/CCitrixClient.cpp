// The client virtual driver: the engine's requests, its polls and the packets that arrive.
#include "kit/remote/CCitrixClient.h"

#include <cstring>
#include <vector>

#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/remote/SDKRemoteCodes.h"
#include "platform/handles.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace {

// The smallest largest-write an engine may have: the 4-byte header and one byte.
constexpr uint16_t kClientSmallestWrite = 5;

// Entry point of the thread that DriverOpen creates. The pointer travels as void*, so it must go
// in as exactly a CCitrixClient*, and the object has to outlive the thread. Disconnect, which the
// destructor also runs, waits for the thread to end.
DWORD WINAPI_ClientServiceThread(LPVOID p) { return static_cast<CCitrixClient*>(p)->CitrixClientThread(); }

// Stores the low byte first, whatever the alignment of p: 0x055C is written as 5C 05.
// CCitrixServer::Connect puts the chunk size together again in the same order.
void ClientPutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

CCitrixClient::CCitrixClient() { SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CCitrixClient"); }

CCitrixClient::~CCitrixClient() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::~CCitrixClient enter");
  CCitrixClient::Disconnect();
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::~CCitrixClient exit");
}

// Runs the base class's disconnection first and then waits without a time limit until
// CitrixClientThread returns. It must therefore not be called on that thread, which would wait for
// itself forever.
void CCitrixClient::Disconnect() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::Disconnect");
  CCitrixBase::Disconnect();
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::Disconnect 1");
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::Disconnect 2");
    CloseHandle(m_hThread);
    // A null handle makes a second call skip the wait, and lets a later DriverOpen create a new
    // thread.
    m_hThread = nullptr;
  }
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::Disconnect 3");
  m_bConnected = false;
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::Disconnect exit.");
}

int32_t CCitrixClient::Send(const void* pData, uint32_t dwSize) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::Send %ld bytes", static_cast<long>(dwSize));
  return CCitrixBase::Send(pData, dwSize);
}

int32_t CCitrixClient::Recv(void* pBuffer, uint32_t dwSize, uint32_t dwTimeoutMs) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::Recv %ld bytes", static_cast<long>(dwSize));
  return CCitrixBase::Recv(pBuffer, dwSize, dwTimeoutMs);
}

// Opens the channel in two calls into the engine: the first asks which channel number belongs to
// the name, the second hands over the arrival callback and gets back the engine's output
// functions. Only then are the chunk size and the flags set and the service thread started. A
// non-zero answer from the engine is returned to the caller unchanged.
int32_t CCitrixClient::DriverOpen(citrix::VdDriverRecord* pDriver, citrix::VdOpenRecord* pOpen, uint16_t* pwLength) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverOpen enter");
  if (!pDriver || !pOpen || !pwLength || !pDriver->pfnCallIn) return citrix::kVdBadArgument;
  *pwLength = 24;
  SDKGetModuleName(m_szChannelName);

  citrix::VdOpenChannel channel{m_szChannelName, 0};
  citrix::VdInformation query{citrix::kVdInfoOpenChannel, &channel, sizeof(channel)};
  if (int32_t r = pDriver->pfnCallIn(pDriver, citrix::kVdCallQueryInformation, &query, sizeof(query))) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverOpen error 11");
    return r;
  }
  if (channel.wChannel >= 32) {  // outside the 32-bit channel mask
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverOpen error 13 - channel %u.", static_cast<unsigned>(channel.wChannel));
    return citrix::kVdBadArgument;
  }
  m_wChannel = channel.wChannel;
  // Channel 5 gives the mask 0x20. The check above keeps the shift below 32, beyond which it would
  // be undefined.
  pOpen->dwChannelMask = 1u << m_wChannel;
  pDriver->dwFlags = 0;

  // Everything starts as zero or null, so a field the engine leaves unfilled is caught by the
  // check after the call.
  citrix::VdWriteHook hook{};
  hook.wChannel = m_wChannel;
  hook.pDriver = pDriver;
  hook.pfnDataArrival = &SDKCitrixDataArrival;
  citrix::VdInformation set{citrix::kVdInfoWriteHook, &hook, sizeof(hook)};
  if (int32_t r = pDriver->pfnCallIn(pDriver, citrix::kVdCallSetInformation, &set, sizeof(set))) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverOpen error 12");
    return r;
  }
  // A chunk must hold at least one byte, or no message could ever be cut into chunks.
  if (hook.wMaxWriteSize < kClientSmallestWrite || !hook.pfnOutBufReserve || !hook.pfnOutBufAppend ||
      !hook.pfnOutBufWrite || !hook.pfnAppendVdHeader) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverOpen error 14 - largest write %u.",
             static_cast<unsigned>(hook.wMaxWriteSize));
    return citrix::kVdBadArgument;
  }
  // The functions are stored only after all four were found present, so DriverPoll needs to test
  // just one of them before it uses the set.
  m_pEngineData = hook.pEngineData;
  m_pfnOutBufReserve = hook.pfnOutBufReserve;
  m_pfnOutBufAppend = hook.pfnOutBufAppend;
  m_pfnOutBufWrite = hook.pfnOutBufWrite;
  m_pfnAppendVdHeader = hook.pfnAppendVdHeader;
  // The 4 bytes taken off are the header that DriverPoll reserves in front of each chunk: a
  // largest write of 1376 leaves chunks of 1372. The minimum of 5 checked above keeps the result
  // from reaching 0 or wrapping.
  m_wChunkSize = static_cast<uint16_t>(hook.wMaxWriteSize - 4);
  m_bStop = false;
  m_bConnected = true;

  // DriverClose does not end the thread, so after a close and a new open the old one is still
  // there and is kept. A second thread would overwrite the only handle Disconnect can wait on.
  if (!m_hThread) {
    m_hThread = CreateThread(nullptr, 0, WINAPI_ClientServiceThread, this, 0, nullptr);
    if (!m_hThread) {
      m_bConnected = false;
      return citrix::kVdNoOutputBuffer;
    }
    SetThreadPriority(m_hThread, THREAD_PRIORITY_ABOVE_NORMAL);
  }
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverOpen exit.");
  return citrix::kVdSuccess;
}

// Only the connected flag changes here. The service thread and the stored engine functions stay
// until Disconnect or the next DriverOpen deals with them.
int32_t CCitrixClient::DriverClose(citrix::VdDriverRecord*, void*, uint16_t*) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverClose enter");
  m_bConnected = false;
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverClose exit.");
  return citrix::kVdSuccess;
}

// Fills the module record that the session side reads as client data in CCitrixServer::Connect. A
// caller whose buffer is too small gets the needed size in wSize and can call again; that check
// comes before the one for a null buffer, so the size can be asked for without any buffer.
int32_t CCitrixClient::DriverInfo(citrix::VdDriverRecord* pDriver, citrix::VdInfoRecord* pInfo, uint16_t* pwLength) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverInfo enter");
  if (!pDriver || !pInfo || !pwLength) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverInfo error 1");
    return citrix::kVdBadArgument;
  }
  *pwLength = 8;
  if (pInfo->wSize < citrix::kModuleRecordSize) {
    pInfo->wSize = citrix::kModuleRecordSize;
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverInfo return buffer too small.");
    return citrix::kVdBufferTooSmall;
  }
  if (!pInfo->pBuffer) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverInfo error 1");
    return citrix::kVdBadArgument;
  }
  pInfo->wSize = citrix::kModuleRecordSize;
  auto* record = static_cast<uint8_t*>(pInfo->pBuffer);
  ClientPutWord(record + 0, citrix::kModuleRecordSize);
  record[3] = 3;
  record[4] = 1;
  record[5] = 1;
  // Four bytes: the three letters and the closing zero.
  std::memcpy(record + 19, "ICA", 4);
  const uint32_t mask = pDriver->dwChannelMask;
  // The 32-bit mask goes out as two words, the low one first: channel 17 has the mask 0x00020000,
  // written as the word 0 and then the word 2.
  ClientPutWord(record + citrix::kModuleRecordChannelMask, static_cast<uint16_t>(mask));
  ClientPutWord(record + citrix::kModuleRecordChannelMask + 2, static_cast<uint16_t>(mask >> 16));
  record[40] = 0;
  record[41] = 0;
  // The server cuts and reads its messages by this number and refuses a 0. It is worked out in
  // DriverOpen, so that call has to come first.
  ClientPutWord(record + citrix::kModuleRecordChunkSize, m_wChunkSize);
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverInfo exit.");
  return citrix::kVdSuccess;
}

// Hands at most one queued chunk to the engine per call: reserve room, add the header, add the
// data, write. The chunk stays at the head of the queue until the write has succeeded, so after a
// failure at any step the next poll tries the same chunk again and the order is kept.
int32_t CCitrixClient::DriverPoll(citrix::VdDriverRecord*, void*, uint16_t*) {
  // A timeout of 0 only looks at the event, so a poll with nothing to send returns at once and
  // never touches the lock.
  if (WaitForSingleObject(m_hSendReady, 0) != WAIT_OBJECT_0) return citrix::kVdNoData;
  WaitForSingleObject(m_hSendLock, INFINITE);
  int32_t result = citrix::kVdNoData;
  if (CBufferNode* node = m_pSendHead; !node || !m_pfnOutBufReserve) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverPoll exit - no data 2.");
  } else {
    const auto n = static_cast<uint16_t>(node->Size());
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverPoll writing %ld bytes.", static_cast<long>(n));
    // The room must cover the header as well: a chunk of 1372 bytes asks for 1376, which is the
    // largest write DriverOpen started from.
    if (m_pfnOutBufReserve(m_pEngineData, static_cast<uint16_t>(n + 4)) != 0) {
      result = citrix::kVdNoOutputBuffer;
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverPoll exit - can't get buffer.");
    } else if ((result = m_pfnAppendVdHeader(m_pEngineData, m_wChannel, n)) != 0) {
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverPoll error 11 - AppendVdHeader failed.");
    } else if ((result = m_pfnOutBufAppend(m_pEngineData, node->m_Data.data(), n)) != 0) {
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverPoll error 12 - OutBufAppend failed.");
    } else if ((result = m_pfnOutBufWrite(m_pEngineData)) != 0) {
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverPoll error 13 - OutBufWrite failed.");
    } else {
      m_pSendHead = node->m_pNext;
      // The event is cleared only when the last chunk has gone, and while the lock is still held,
      // so that it keeps matching the state of the queue.
      if (!m_pSendHead) {
        m_pSendTail = nullptr;
        ResetEvent(m_hSendReady);
      }
      delete node;
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverPoll exit.");
    }
  }
  SetEvent(m_hSendLock);
  return result;
}

int32_t CCitrixClient::DriverQueryInformation(citrix::VdDriverRecord*, void*, uint16_t* pwLength) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverQueryInformation");
  if (pwLength) *pwLength = 16;
  return citrix::kVdSuccess;
}

int32_t CCitrixClient::DriverSetInformation(citrix::VdDriverRecord*, void* pSet, uint16_t*) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverSetInformation");
  // The session on the channel has left: nothing of it may be taken for the next one's.
  if (const auto* set = static_cast<const citrix::VdInformation*>(pSet);
      set && set->dwInfoClass == citrix::kVdInfoChannelClosed) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverSetInformation - the session has left.");
    EndSession();
  }
  return citrix::kVdSuccess;
}

int32_t CCitrixClient::DriverGetLastError(citrix::VdDriverRecord* pDriver, citrix::VdLastError* pOut) {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DriverGetLastError");
  if (!pDriver || !pOut) return citrix::kVdBadArgument;
  pOut->dwError = pDriver->dwLastError;
  pOut->bMore = 0;
  return citrix::kVdSuccess;
}

// Feeds each arriving packet to m_Unpacker, which reports true once a message is complete. The
// message must then be taken out at once, since TakeData is also what makes the unpacker ready for
// the next length packet.
int32_t CCitrixClient::DataAvail(citrix::VdDriverRecord*, uint16_t, const uint8_t* pData, uint32_t dwLength) {
  // Only the low 16 bits count as the length: 0x10004 is handled as 4 bytes.
  const uint32_t length = dwLength & 0xFFFF;
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DataAvail %ld bytes.", static_cast<long>(length));
  if (m_Unpacker.AddData(pData, length)) {
    std::vector<uint8_t> message = m_Unpacker.TakeData();
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DataAvail got packet %ld bytes.", static_cast<long>(message.size()));
    GotData(std::move(message));
  }
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::DataAvail exit.");
  return citrix::kVdSuccess;
}
