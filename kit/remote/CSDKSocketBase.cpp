// The packet socket: packets over the transport, and the two handshakes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "kit/base/SDKTrace.h"
#include "kit/remote/CSDKSocket.h"
#include "kit/remote/SDKRemoteCodes.h"

namespace {

// Sends packets as items, each a 4-byte little-endian length followed by its bytes, and rebuilds
// them from what Recv delivers. SendPacket packs a whole packet into one buffer for Send, and
// RecvPacket is the reader that the other packet-receiving methods go through. A body may be
// preceded by a header that announces its size and encoding. The two handshakes mirror each other
// step by step, so a change in the order of one needs the same change in the other. Failures
// travel as thrown codes.
uint32_t SocketLong(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

CSDKSocketBase::CSDKSocketBase() { SDKPrint(SDK_TRACE_NETWORK, "CSDKSocketBase"); }

CSDKSocketBase::~CSDKSocketBase() { SDKPrint(SDK_TRACE_NETWORK, "~CSDKSocketBase"); }

int32_t CSDKSocketBase::Close() { return 0; }
// No transport is set up at this level, so Connect and Listen answer an error, while Close has
// nothing to release and succeeds.
int32_t CSDKSocketBase::Connect() { return ZON_ERR_SOFTWARE; }
int32_t CSDKSocketBase::Listen() { return ZON_ERR_SOFTWARE; }
void CSDKSocketBase::Configure() {}
// UINT32_MAX stands for "not known": the bounds checks in RecvPacket then let every length
// through, and the announced-size check is skipped.
uint32_t CSDKSocketBase::MessageLeft() { return UINT32_MAX; }

int32_t CSDKSocketBase::SendPacket(CSocketPacketBase* pPacket) {
  SDKPrint(SDK_TRACE_NETWORK, "Enter Send Packet");
  // Items with encoding on go out in encoded form. Pack throws on an oversized packet before a
  // byte is sent.
  const std::vector<uint8_t> buffer = pPacket->Pack(true);
  int32_t sent = 0;
  try {
    sent = Send(buffer.data(), static_cast<uint32_t>(buffer.size()));
  } catch (...) {
    SDKPrint(SDK_TRACE_NETWORK, "Exit Send Packet error");
    throw;
  }
  SDKPrint(SDK_TRACE_NETWORK, "Exit Send Packet");
  return sent;
}

// The header and the body go out as two separate sends. Without a packet the header goes alone and
// announces 0 bytes.
int32_t CSDKSocketBase::SendPacketWithHeader(CSocketPacketBase* pPacket, int32_t lKind, int32_t lEncoding) {
  uint64_t size = 0;
  if (pPacket) {
    // Encoding is set before measuring, because GetSize(true) counts the bytes as they travel,
    // lengths included. An unencoded Response announces 4 + 4 = 8.
    pPacket->SetEncoding(lEncoding != 0);
    size = pPacket->GetSize(true);
    // Checked before the header goes out, so a peer is not left waiting for a body that Pack would
    // refuse.
    if (size > SDK_LINK_MAX_MESSAGE) throw SDK_LINK_ERR_TRANSPORT;
  }
  CSocketPacketHeader header(static_cast<uint32_t>(size), lKind, lEncoding);
  SendPacket(&header);
  if (pPacket) SendPacket(pPacket);
  return 0;
}

int32_t CSDKSocketBase::SendBuffer(const void* pData, uint32_t dwSize, int32_t lKind, int32_t lEncoding) {
  CSocketPacketData data;
  data.SetEncoding(lEncoding != 0);
  data.m_Data.SetData(pData, dwSize, true);
  const uint64_t size = data.GetSize(true);
  if (size > SDK_LINK_MAX_MESSAGE) throw SDK_LINK_ERR_TRANSPORT;
  CSocketPacketHeader header(static_cast<uint32_t>(size), lKind, lEncoding);
  SendPacket(&header);
  // The answer covers the data packet only; the header's bytes are not counted in it.
  return SendPacket(&data);
}

int32_t CSDKSocketBase::SendDataPacket(const void* pData, uint32_t dwSize) {
  CSocketPacketData data;
  data.m_Data.SetData(pData, dwSize, true);
  return SendPacket(&data);
}

int32_t CSDKSocketBase::SendStringPacket(const char* pszText) {
  const char* text = pszText ? pszText : "";
  // The terminating zero travels with the text, since HoldsText compares it too: "OK" is 3 data
  // bytes and 7 on the wire. Null is sent as an empty text, a single zero byte.
  return SendDataPacket(text, static_cast<uint32_t>(std::strlen(text) + 1));
}

// Collects partial reads until dwSize bytes are there. The timeout is handed to each Recv anew, so
// it bounds a single wait and not the whole read. With dwSize 0 nothing is read.
uint32_t CSDKSocketBase::RecvSpecificSize(void* pBuffer, uint32_t dwSize, int32_t lTimeout) {
  SDKPrint(SDK_TRACE_NETWORK, "Enter RecvSpecificSize");
  auto* bytes = static_cast<uint8_t*>(pBuffer);
  for (uint32_t got = 0; got < dwSize;) {
    const int32_t n = Recv(bytes + got, dwSize - got, lTimeout);
    if (n <= 0) throw SDK_LINK_ERR_NODATA;
    got += static_cast<uint32_t>(n);
  }
  SDKPrint(SDK_TRACE_NETWORK, "Exit RecvSpecificSize");
  return dwSize;
}

void CSDKSocketBase::RecvPacket(CSocketPacketBase* pPacket, int32_t lEncoding, int32_t lTimeout) {
  // Must come before any SetData, which uses this flag to decide whether the received bytes are
  // encoded or plain.
  pPacket->SetEncoding(lEncoding != 0);
  const std::optional<uint32_t> announced = pPacket->GetAnnouncedSize();
  for (size_t i = 0; i < pPacket->GetCount(); ++i) {
    CPacketItem* item = pPacket->GetItem(i);
    // Every item after the first lies in the message the first one came in.
    if (i > 0) {
      // Fewer than 4 bytes cannot hold another length. The remainder is read away so that the next
      // packet starts at a message boundary.
      if (const uint32_t left = MessageLeft(); left < 4) {
        DropMessageRest(left);
        throw SDK_LINK_ERR_TRANSPORT;
      }
    }
    uint8_t length[4];
    // Only the first length waits with the caller's timeout, as the rest belongs to a message that
    // has already begun.
    RecvSpecificSize(length, 4, i == 0 ? lTimeout : 0);
    // The 4 length bytes just read are added back: for a Response announced as 8, MessageLeft
    // gives 4 and 4 + 4 matches.
    if (i == 0 && announced) {
      // A packet its Header announced is that Header's size exactly, and no item of it decodes
      // to more: a few bytes cannot claim the largest message the link carries.
      if (const uint32_t left = MessageLeft(); left != UINT32_MAX && uint64_t{left} + 4 != *announced) {
        SDKPrint(SDK_TRACE_NETWORK, "RecvPacket: %lu bytes where the header announced %lu.",
                 static_cast<unsigned long>(uint64_t{left} + 4), static_cast<unsigned long>(*announced));
        DropMessageRest(left);
        throw SDK_LINK_ERR_PROTOCOL;
      }
    }
    item->SetDecodeLimit(announced ? *announced : SDK_LINK_MAX_MESSAGE);
    const uint32_t size = SocketLong(length);
    // The empty text is one zero byte, so a later GetLong on this item answers false instead of
    // giving a stale number.
    if (size > SDK_LINK_MAX_MESSAGE) {
      item->SetString("");  // the announced bytes stay where they are
      continue;
    }
    // An item longer than the rest of its message is never made: the message goes, the item is
    // an empty text.
    if (const uint32_t left = MessageLeft(); size > left) {
      DropMessageRest(left);
      item->SetString("");
      continue;
    }
    std::unique_ptr<uint8_t[]> bytes;
    try {
      bytes = std::make_unique_for_overwrite<uint8_t[]>(size ? size : 1);
      RecvSpecificSize(bytes.get(), size, 0);
    } catch (int32_t) {
      // A read that breaks off does not throw from here. The caller learns of it from what the
      // item holds, for example when GetLong answers false.
      item->SetString("");
      continue;
    }
    try {
      // With false, the bytes count as the encoded form when encoding is on, and SetData decodes
      // them at once.
      item->SetData(bytes.get(), size, false);
    } catch (int32_t) {
      // An item that cannot be decoded fails the packet; what is left of it goes with it.
      if (const uint32_t left = MessageLeft(); left != UINT32_MAX) DropMessageRest(left);
      throw;
    }
  }
}

// Reads and discards in pieces of at most 4096 bytes: 10000 goes as 4096, 4096 and 1808. Callers
// must not pass the UINT32_MAX of an unknown rest.
void CSDKSocketBase::DropMessageRest(uint32_t dwLeft) {
  uint8_t scrap[4096];
  for (uint32_t dropped = 0; dropped < dwLeft;) {
    const uint32_t n = std::min<uint32_t>(dwLeft - dropped, sizeof(scrap));
    RecvSpecificSize(scrap, n, 0);
    dropped += n;
  }
}

void CSDKSocketBase::RecvPacketWithTimeout(CSocketPacketBase* pPacket, int32_t lTimeout) {
  RecvPacket(pPacket, 0, lTimeout);
}

void CSDKSocketBase::RecvPacketOfSize(CSocketPacketBase* pPacket, int32_t lEncoding) { RecvPacket(pPacket, lEncoding, 0); }

void CSDKSocketBase::RecvPacketOfSize2(CSocketPacketBase* pPacket, int32_t lEncoding) { RecvPacket(pPacket, lEncoding, 0); }

void CSDKSocketBase::RecvPacketWithHeader(CSocketPacketBase* pPacket, int32_t lTimeout) {
  CSocketPacketHeader header;
  // The header itself is read unencoded, because the encoding for the body is only known from its
  // fields.
  RecvPacket(&header, 0, lTimeout);
  int32_t encoding = 0;
  int32_t bodySize = 0;
  if (!header.m_Encoding.GetLong(&encoding) || !header.m_BodySize.GetLong(&bodySize)) throw SDK_LINK_ERR_PROTOCOL;
  // Must be set before the body is read, since RecvPacket takes both its exact-size check and its
  // decode limit from it.
  pPacket->SetAnnouncedSize(static_cast<uint32_t>(bodySize));
  RecvPacket(pPacket, encoding != 0 ? 1 : 0, lTimeout);
}

// Waits for the client's greeting, answers it, checks the main header and sends a status. None of
// these packets has a header in front. A return means the client was accepted; every refusal is
// thrown.
int32_t CSDKSocketBase::DoServerHandshake() {
  SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 1");
  CSocketPacketData greeting;
  bool greeted = false;
  try {
    RecvPacket(&greeting, 0, 0);  // the session comes when it comes
    greeted = greeting.m_Data.HoldsText(SDK_LINK_CLIENT_GREETING);
  } catch (int32_t) {
    // A message that is not even a packet is refused like any other wrong greeting.
  }
  SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 2");
  if (!greeted) {
    SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 3");
    SendAnswer([this] { SendStringPacket(SDK_LINK_REFUSAL); });
    SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 4");
    throw ZON_ERR_HANDSHAKE;
  }
  SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 5");
  SendStringPacket(SDK_LINK_SERVER_GREETING);
  SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 6");
  CSocketPacketMainHeader mainHeader;
  try {
    RecvPacket(&mainHeader, 0, SDK_LINK_HANDSHAKE_TIMEOUT);
  } catch (int32_t code) {
    // Cut short, or not sent in time: the session is told why it is not served.
    SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 10 - %ld", static_cast<long>(code));
    // A client waiting in DoClientHandshake throws the status it reads, so both ends finish with
    // the same code.
    SendAnswer([this, code] {
      CSocketPacketResponse failed(code);
      SendPacket(&failed);
    });
    throw;
  }
  SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 7");
  // Its own-size field is not looked at; the two that are must be 4-byte values.
  int32_t version = 0;
  // CSocketPacketMainHeader fills this field with 24: three header items of 4 length bytes and 4
  // data bytes each.
  int32_t headerSize = 0;
  if (!mainHeader.m_Version.GetLong(&version) || !mainHeader.m_HeaderSize.GetLong(&headerSize) ||
      static_cast<uint32_t>(version) != m_dwProtocolVersion || static_cast<uint32_t>(headerSize) != m_dwHeaderSize) {
    SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 8");
    SendAnswer([this] {
      CSocketPacketResponse refused(SDK_LINK_ERR_PROTOCOL);
      SendPacket(&refused);
    });
    throw SDK_LINK_ERR_PROTOCOL;
  }
  SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake 9");
  CSocketPacketResponse accepted(0);
  SendPacket(&accepted);
  SDKPrint(SDK_TRACE_NETWORK, "DoServerHandshake exit");
  return 0;
}

// Returns only after two zero statuses, one for the main header and one for the Connection. The
// two texts become the Connection's items in the order given.
int32_t CSDKSocketBase::DoClientHandshake(const char* pszFirst, const char* pszSecond) {
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 1");
  SendStringPacket(SDK_LINK_CLIENT_GREETING);
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 2");
  CSocketPacketData answer;
  RecvPacket(&answer, 0, SDK_LINK_HANDSHAKE_TIMEOUT);
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 3");
  if (!answer.m_Data.HoldsText(SDK_LINK_SERVER_GREETING)) {
    SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 4");
    throw ZON_ERR_HANDSHAKE;
  }
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 5");
  CSocketPacketMainHeader mainHeader;
  SendPacket(&mainHeader);
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 6");
  CSocketPacketResponse response;
  RecvPacket(&response, 0, SDK_LINK_HANDSHAKE_TIMEOUT);
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 7");
  int32_t status = 0;
  // A status that is not exactly 4 bytes, such as the empty text RecvPacket leaves for an unusable
  // item, is a protocol error and not a status of 0.
  if (!response.m_Status.GetLong(&status)) throw SDK_LINK_ERR_PROTOCOL;
  if (status != 0) {
    SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 8");
    throw status;
  }
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 9");
  CSocketPacketConnection connection(pszFirst, pszSecond);
  SendPacketWithHeader(&connection, SDK_LINK_KIND_CONNECTION, 0);
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 10");
  CSocketPacketResponse opened;
  // Unlike the first response, this one comes with a header in front, so the server has to answer
  // the Connection through SendPacketWithHeader.
  RecvPacketWithHeader(&opened, SDK_LINK_HANDSHAKE_TIMEOUT);
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 11");
  if (!opened.m_Status.GetLong(&status)) throw SDK_LINK_ERR_PROTOCOL;
  if (status != 0) {
    SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake 12");
    throw status;
  }
  SDKPrint(SDK_TRACE_NETWORK, "DoClientHandshake exit.");
  return 0;
}
