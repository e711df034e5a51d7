// The client side of the remote link: the module loaded into the ICA client engine as a virtual
// driver. The engine's entry calls land on one process-wide CCitrixClient, which opens the
// channel named after the module, hands queued packets to the engine when it polls, reassembles
// the packets that arrive and starts the client service thread (CitrixClientThread), which
// serves the session with a driver instance of this module.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "kit/remote/CCitrixBase.h"
#include "platform/modules.h"

class CCitrixClient : public CCitrixBase {
 public:
  CCitrixClient();
  ~CCitrixClient() override;

  // Stops the service thread and waits for it.
  void Disconnect() override;
  int32_t Send(const void* pData, uint32_t dwSize) override;
  int32_t Recv(void* pBuffer, uint32_t dwSize, uint32_t dwTimeoutMs = INFINITE) override;

  // The engine's entry points (citrix::Vd... in platform/interfaces/citrix.h). DriverOpen opens
  // the channel, registers the write hook and starts the service thread; it refuses an engine
  // whose largest write leaves no room for a chunk (below 5 bytes) or a channel number outside
  // the 32-bit channel mask.
  virtual int32_t DriverOpen(citrix::VdDriverRecord* pDriver, citrix::VdOpenRecord* pOpen, uint16_t* pwLength);
  virtual int32_t DriverClose(citrix::VdDriverRecord* pDriver, void* pClose, uint16_t* pwLength);
  virtual int32_t DriverInfo(citrix::VdDriverRecord* pDriver, citrix::VdInfoRecord* pInfo, uint16_t* pwLength);
  virtual int32_t DriverPoll(citrix::VdDriverRecord* pDriver, void* pPoll, uint16_t* pwLength);
  virtual int32_t DriverQueryInformation(citrix::VdDriverRecord* pDriver, void* pQuery, uint16_t* pwLength);
  // Answers 0. A VdInformation of class kVdInfoChannelClosed ends the session (EndSession): the
  // service thread fails the pass it is in and waits for the next session's greeting.
  virtual int32_t DriverSetInformation(citrix::VdDriverRecord* pDriver, void* pSet, uint16_t* pwLength);
  virtual int32_t DriverGetLastError(citrix::VdDriverRecord* pDriver, citrix::VdLastError* pOut);
  // One channel packet from the session (the low 16 bits of the length count).
  virtual int32_t DataAvail(citrix::VdDriverRecord* pDriver, uint16_t wChannel, const uint8_t* pData,
                            uint32_t dwLength);
  // The client service thread: handshakes with the session, opens a driver instance of this
  // module for it and hands it to the kit's network sharing, session after session. A session
  // that fails (a wrong greeting or version, a packet cut short or too large, a time-out, a
  // session that leaves) is answered where it can still be and the next one is served; the
  // thread ends only with the client (stopped, closed or replaced). Answers the code that was
  // thrown when it ended.
  virtual DWORD CitrixClientThread();

  HANDLE GetThreadHandle() const { return m_hThread; }
  uint16_t GetChannel() const { return m_wChannel; }
  const char* GetChannelName() const { return m_szChannelName; }

 private:
  // Whether the service thread has nobody left to serve: stopped, closed, or replaced as the
  // process-wide client.
  bool ServiceEnded();

  uint16_t m_wChannel = 0;
  void* m_pEngineData = nullptr;
  citrix::VdOutBufReserveFn* m_pfnOutBufReserve = nullptr;
  citrix::VdOutBufAppendFn* m_pfnOutBufAppend = nullptr;
  citrix::VdOutBufWriteFn* m_pfnOutBufWrite = nullptr;
  citrix::VdAppendVdHeaderFn* m_pfnAppendVdHeader = nullptr;
  HANDLE m_hThread = nullptr;
  char m_szChannelName[261] = "";
};

// The process-wide client object, or null while there is none. It has one owner under a lock:
// the entry points create it, the close entry takes it away and disconnects it.
std::shared_ptr<CCitrixClient> SDKCitrixClient();

// The data-arrival entry the client registers with the engine.
int32_t SDKCitrixDataArrival(citrix::VdDriverRecord* pDriver, uint16_t wChannel, const uint8_t* pData,
                             uint32_t dwLength);

// The entry points, for the module's export table (names in platform/interfaces/citrix.h).
std::span<const km::platform::ExportEntry> SDKCitrixClientExports();
