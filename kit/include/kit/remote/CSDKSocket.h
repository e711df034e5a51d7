// The packet socket of the remote link: packets (CSocketPacket.h) sent and received as transport
// messages, and the two handshakes. CSDKCitrixSocket binds it to the Citrix transport: to its own
// session-side CCitrixServer once Connect has run (server mode), else to the process-wide client
// object.
//
// The exchange, one transport message a line:
//   session -> client  Data: the client greeting
//   client -> session  Data: the server greeting (the refusal text for any other greeting)
//   session -> client  MainHeader {24, 24, 0x00010002}
//   client -> session  Response {0}, or {-4642} for another version or header size
//   session -> client  Header {wire size of the Connection, 2, 0}, then Connection {text, text}
//   client -> session  Header {8, 0, 0}, then Response {result of opening the local driver}
//
// Time-outs are in seconds; 0 or less waits without limit. The items of a packet lie in the
// message it arrives in: an item announced longer than what is left of it is made an empty text
// without being allocated (the rest of the message is dropped), and a packet whose message ends
// before its items do fails with SDK_LINK_ERR_TRANSPORT.
#pragma once

#include <cstdint>

#include "kit/remote/CCitrixServer.h"
#include "kit/remote/CSocketPacket.h"
#include "kit/remote/SDKRemoteCodes.h"

class CSDKSocketBase {
 public:
  CSDKSocketBase();
  virtual ~CSDKSocketBase();
  CSDKSocketBase(const CSDKSocketBase&) = delete;
  CSDKSocketBase& operator=(const CSDKSocketBase&) = delete;

  virtual int32_t Close();
  virtual int32_t Connect();
  virtual int32_t Listen();
  virtual void Configure();
  // A Header {the packet's wire size with the encoding applied (0 without one), kind, encoding},
  // then the packet with that encoding.
  virtual int32_t SendPacketWithHeader(CSocketPacketBase* pPacket, int32_t lKind, int32_t lEncoding);
  // A Header, then a Data packet holding the bytes.
  virtual int32_t SendBuffer(const void* pData, uint32_t dwSize, int32_t lKind, int32_t lEncoding);
  // A Header within the time-out, then the packet with the Header's encoding (same time-out). The
  // packet must be a message of the body size the Header announced (else SDK_LINK_ERR_PROTOCOL)
  // and no item of it may decode to more (else SDK_LINK_ERR_TRANSPORT); either way the message
  // is dropped.
  virtual void RecvPacketWithHeader(CSocketPacketBase* pPacket, int32_t lTimeout);
  // One packet (its encoding applied) as one message: what Send answered.
  virtual int32_t SendPacket(CSocketPacketBase* pPacket);
  virtual int32_t Send(const void* pData, uint32_t dwSize) = 0;
  virtual int32_t SendDataPacket(const void* pData, uint32_t dwSize);
  // The text with its terminating zero.
  virtual int32_t SendStringPacket(const char* pszText);
  virtual int32_t Recv(void* pBuffer, uint32_t dwSize, int32_t lTimeout) = 0;
  virtual void RecvPacket(CSocketPacketBase* pPacket, int32_t lEncoding, int32_t lTimeout);
  virtual uint32_t RecvSpecificSize(void* pBuffer, uint32_t dwSize, int32_t lTimeout);
  virtual void RecvPacketWithTimeout(CSocketPacketBase* pPacket, int32_t lTimeout);
  virtual void RecvPacketOfSize(CSocketPacketBase* pPacket, int32_t lEncoding);
  virtual void RecvPacketOfSize2(CSocketPacketBase* pPacket, int32_t lEncoding);
  // Session side: 0, or throws ZON_ERR_HANDSHAKE (no server greeting), SDK_LINK_ERR_PROTOCOL (a
  // Response without a 4-byte status), a status the client answered, or a transport error.
  virtual int32_t DoClientHandshake(const char* pszFirst, const char* pszSecond);
  // Client side: waits for the session's greeting without limit, then 30 seconds for each packet.
  // 0, or throws ZON_ERR_HANDSHAKE (another greeting, or a message that is no packet, answered
  // with the refusal text), SDK_LINK_ERR_PROTOCOL (another version or header size, answered with
  // Response {-4642}), or the error that failed the MainHeader's receipt (a time-out, a packet cut
  // short), answered with a Response holding it. An answer the session is gone for is dropped.
  virtual int32_t DoServerHandshake();
  // The bytes left of the message the last receive read from; UINT32_MAX when the transport
  // cannot tell.
  virtual uint32_t MessageLeft();

 protected:
  // Reads and drops what is left of the current message (dwLeft bytes, at most what it holds).
  void DropMessageRest(uint32_t dwLeft);
  // Sends an answer to a peer that may be gone: a failure to send it is not reported, the
  // caller reports what went wrong before it.
  template <class Send>
  void SendAnswer(Send send) {
    try {
      send();
    } catch (int32_t) {
    }
  }

  uint32_t m_dwProtocolVersion = SDK_LINK_PROTOCOL_VERSION;
  uint32_t m_dwHeaderSize = SDK_LINK_HEADER_SIZE;
};

class CSDKCitrixSocket : public CSDKSocketBase {
 public:
  CSDKCitrixSocket();
  ~CSDKCitrixSocket() override;

  // Server mode from now on; opens the session's channel: 0, or throws the channel's result.
  int32_t Close() override;
  int32_t Connect() override;
  // Throws ZON_ERR_SOFTWARE without a transport (no client object), the transport's errors, and
  // SDK_LINK_ERR_NODATA when a read in server mode delivers nothing.
  int32_t Send(const void* pData, uint32_t dwSize) override;
  int32_t Recv(void* pBuffer, uint32_t dwSize, int32_t lTimeout) override;
  uint32_t MessageLeft() override;

  bool IsServerMode() const { return m_bServerMode; }
  CCitrixServer& Server() { return m_Server; }

 private:
  CCitrixServer m_Server;
  bool m_bServerMode = false;
};
