// The virtual-channel transport of the remote link, shared by its two ends: a reliable stream of
// whole messages over a channel that carries packets of at most the chunk size.
//
// On the channel a message is one packet of exactly 4 bytes holding its length (little-endian,
// 1 to SDK_LINK_MAX_MESSAGE), then its bytes in packets of the chunk size (the last one shorter).
// Send queues a message as such packets for the side's writer; the side's reader hands whole
// messages to GotData; Recv serves the socket layer's reads from the head message.
//
// The queues are guarded by two auto-reset events used as locks (SendLock, RecvLock); two
// manual-reset events (SendReady, RecvReady) are set while their queue is not empty, and
// Disconnect sets both so that no waiter stays blocked.
//
// A side whose peer comes and goes (the client side, whose engine hands the channel to one
// session after another) is told when a session has left: EndSession drops what belongs to it
// and fails the reads and sends made for it, until BeginSession starts serving the next one.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kit/remote/CDataUnpacker.h"
#include "platform/interfaces/citrix.h"
#include "platform/types.h"

// One queued chunk (send side) or whole message (receive side), with its read offset.
class CBufferNode {
 public:
  explicit CBufferNode(std::vector<uint8_t> bytes) : m_Data(std::move(bytes)) {}
  virtual ~CBufferNode();
  CBufferNode(const CBufferNode&) = delete;
  CBufferNode& operator=(const CBufferNode&) = delete;

  CBufferNode* m_pNext = nullptr;
  std::vector<uint8_t> m_Data;
  uint32_t m_dwOffset = 0;
  uint32_t Size() const { return static_cast<uint32_t>(m_Data.size()); }
};

class CCitrixBase {
 public:
  CCitrixBase();
  virtual ~CCitrixBase();
  CCitrixBase(const CCitrixBase&) = delete;
  CCitrixBase& operator=(const CCitrixBase&) = delete;

  virtual void InitCitrix();
  // Binds "WFAPI.DLL" of the System folder, by its full path, and its seven calls.
  virtual void LoadWFAPI();
  virtual void DestroyCitrix();
  // Sets the stop flag and wakes every waiter.
  virtual void Disconnect();
  // Queues one message: the length packet, then chunks. Throws SDK_LINK_ERR_TRANSPORT when not
  // connected, without a chunk size, or for more than SDK_LINK_MAX_MESSAGE bytes.
  virtual int32_t Send(const void* pData, uint32_t dwSize);
  // Takes exactly dwSize bytes from the current message, waiting for one at most dwTimeoutMs
  // (INFINITE: no limit). Throws SDK_LINK_ERR_TRANSPORT when not connected, when stopping with
  // nothing queued, on the time-out, or when the request runs past the current message (which
  // is then dropped).
  virtual int32_t Recv(void* pBuffer, uint32_t dwSize, uint32_t dwTimeoutMs = INFINITE);
  // Appends one whole received message (copied).
  virtual void GotData(const void* pData, uint32_t dwSize);
  // The same with a message the caller hands over whole, so that the read threads queue what
  // they reassembled without copying it again.
  void GotData(std::vector<uint8_t> message);
  // The peer's session has left: both queues and the message being reassembled are dropped, a
  // waiting Recv wakes, and Recv and Send throw SDK_LINK_ERR_TRANSPORT until BeginSession. Runs
  // on the thread that feeds the unpacker and writes the send queue out.
  void EndSession();
  // Serves the next session: Recv and Send work again (what arrived since EndSession is kept).
  void BeginSession();
  bool IsSessionGone() const { return m_bSessionGone.load(); }
  // The bytes left of the message the last Recv read from (0 when it was used up).
  uint32_t MessageLeft();
  bool IsConnected() const { return m_bConnected.load(); }
  bool IsStopping() const { return m_bStop.load(); }
  uint16_t GetChunkSize() const { return m_wChunkSize; }

 protected:
  // Frees both queues (no lock taken: for the owner, once its threads are gone).
  void FreeQueues();

  CBufferNode* m_pSendHead = nullptr;
  CBufferNode* m_pSendTail = nullptr;
  CBufferNode* m_pRecvHead = nullptr;
  CBufferNode* m_pRecvTail = nullptr;
  HANDLE m_hSendLock = nullptr;
  HANDLE m_hSendReady = nullptr;
  HANDLE m_hRecvLock = nullptr;
  HANDLE m_hRecvReady = nullptr;
  uint16_t m_wChunkSize = 0;
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bSessionGone{false};  // changed under RecvLock
  uint32_t m_dwMessageLeft = 0;  // under RecvLock

  HMODULE m_hWFAPI = nullptr;
  citrix::WFVirtualChannelOpenFn* m_pfnWFVirtualChannelOpen = nullptr;
  citrix::WFVirtualChannelQueryFn* m_pfnWFVirtualChannelQuery = nullptr;
  citrix::WFQuerySessionInformationAFn* m_pfnWFQuerySessionInformationA = nullptr;
  citrix::WFVirtualChannelCloseFn* m_pfnWFVirtualChannelClose = nullptr;
  citrix::WFFreeMemoryFn* m_pfnWFFreeMemory = nullptr;
  citrix::WFVirtualChannelWriteFn* m_pfnWFVirtualChannelWrite = nullptr;
  citrix::WFVirtualChannelReadFn* m_pfnWFVirtualChannelRead = nullptr;

  CDataUnpacker m_Unpacker;
};
