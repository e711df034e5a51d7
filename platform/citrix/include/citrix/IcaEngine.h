// The ICA client engine, as it stands in for the client's machine: it loads a virtual driver
// module, calls its entry points as the engine does (open, information, polls, close) and
// carries the packets of the channel the driver opens between the driver and the session's
// virtual-channel services (WFAPI.DLL), over the link of IcaLink.h.
//
// One engine per root folder. Start binds the link's socket, loads the module and opens its
// virtual driver: the driver names its channel through the call-in function (query class 33)
// and registers its write hook (set class 10), whose output procedures the engine answers. Its
// thread then accepts the session's connections (of this user only), answers information
// requests with the client's name, opens the driver's channel for one session at a time, hands
// each packet from the session to the driver's data-arrival entry and, while a session holds the
// channel, polls the driver for its packets. When that session goes (it closes its connection, or
// a write to it fails), the driver is told through its set-information entry (class
// kVdInfoChannelClosed, when it exports the entry) before it is polled or handed a packet again.
// All calls into the driver after its open run on the engine's thread; Stop ends the thread and
// calls the driver's close entry.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/interfaces/citrix.h"
#include "platform/types.h"

namespace km::citrix {

struct IcaEngineOptions {
  std::string module;  // the virtual driver module, as LoadLibrary takes its name
  std::string clientName = "KM310-CLIENT";
  uint16_t maxWriteSize = 2048;       // the largest packet the engine writes, header included
  std::optional<uint32_t> peerUser;   // whose connections are served: this process's user by default
};

// One channel packet as the engine carried it.
struct IcaPacket {
  bool toClient = false;  // from the session to the driver, else from the driver to the session
  std::vector<uint8_t> bytes;
};

class IcaEngine {
 public:
  explicit IcaEngine(IcaEngineOptions options);
  ~IcaEngine();
  IcaEngine(const IcaEngine&) = delete;
  IcaEngine& operator=(const IcaEngine&) = delete;

  // 0, or a Win32 error: the link folder's errors, ERROR_ALREADY_EXISTS (an engine already
  // listens in this root), ERROR_MOD_NOT_FOUND / ERROR_PROC_NOT_FOUND (the module or one of its
  // entry points is missing), ERROR_DLL_INIT_FAILED (the driver's open or information failed;
  // DriverResult tells its answer).
  DWORD Start();
  // Ends the thread, closes the driver and the link; the socket is removed. Idempotent.
  void Stop();

  // Every packet carried so far, in order.
  std::vector<IcaPacket> Transcript() const;
  // The driver's module record, as its information entry answered it.
  std::vector<uint8_t> ClientData() const;
  // The number of the channel the driver opened, and the driver's answer to the last open or
  // information request.
  uint16_t Channel() const { return m_channel; }
  int32_t DriverResult() const { return m_driverResult; }
  // Connections closed because their peer was another user.
  uint32_t RefusedPeers() const { return m_refusedPeers.load(); }
  // Sessions that held the driver's channel (counted when the channel opens).
  uint32_t SessionsServed() const { return m_sessions.load(); }
  // Sends a raw channel packet to the session that holds the channel (dropped without one).
  void SendToSession(std::vector<uint8_t> packet);

 private:
  void Run();
  void AcceptConnections();
  // Serves the first record of a connection that has not asked for anything yet: true when the
  // connection is finished with (answered, refused or gone).
  bool ServeRequest(int fd);
  void ServeSession();
  void PollDriver();
  void CloseSession();
  // Tells the driver that the session it served has left, once no call into it is under way.
  void TellChannelClosed();
  void SendInjected();
  void Keep(bool toClient, const uint8_t* pBytes, size_t size);
  void Unload();

  static int32_t CallIn(::citrix::VdDriverRecord* pDriver, uint16_t wCode, void* pRecord, uint16_t wLength);
  static int32_t OutBufReserve(void* pEngineData, uint16_t wSize);
  static int32_t OutBufAppend(void* pEngineData, const uint8_t* pData, uint16_t wSize);
  static int32_t OutBufWrite(void* pEngineData);
  static int32_t AppendVdHeader(void* pEngineData, uint16_t wChannel, uint16_t wSize);

  IcaEngineOptions m_options;
  uint32_t m_peerUser = 0;

  // The driver.
  HMODULE m_module = nullptr;
  ::citrix::VdPollFn* m_pfnPoll = nullptr;
  ::citrix::VdCloseFn* m_pfnClose = nullptr;
  ::citrix::VdSetInformationFn* m_pfnSetInformation = nullptr;  // optional
  ::citrix::VdDriverRecord m_driver{};
  ::citrix::VdDataArrivalFn* m_pfnArrival = nullptr;
  std::string m_channelName;
  uint16_t m_channel = 0;
  std::vector<uint8_t> m_clientData;
  int32_t m_driverResult = 0;
  bool m_opened = false;

  // The packet the driver is writing.
  uint16_t m_outReserved = 0;
  bool m_outHeader = false;
  uint16_t m_outSize = 0;
  std::vector<uint8_t> m_out;

  // The link.
  int m_listen = -1;
  int m_wake = -1;
  struct Waiting {
    int fd;
    int64_t deadlineMs;
  };
  std::vector<Waiting> m_waiting;
  int m_session = -1;
  bool m_inDriver = false;       // a call into the driver is under way
  bool m_sessionEnded = false;   // the driver is still to be told

  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<uint32_t> m_refusedPeers{0};
  std::atomic<uint32_t> m_sessions{0};
  mutable std::mutex m_lock;  // the transcript and the packets to send
  std::vector<IcaPacket> m_transcript;
  std::deque<std::vector<uint8_t>> m_toSession;
};

}  // namespace km::citrix
