// Reassembles one message of the remote link from the channel packets the client side receives:
// a packet of exactly 4 bytes announces the message's length (1 to SDK_LINK_MAX_MESSAGE), the
// packets after it are its bytes. Malformed packets are dropped with a trace; the message being
// collected is kept.
#pragma once

#include <cstdint>
#include <vector>

class CDataUnpacker {
 public:
  CDataUnpacker() = default;
  virtual ~CDataUnpacker();
  CDataUnpacker(const CDataUnpacker&) = delete;
  CDataUnpacker& operator=(const CDataUnpacker&) = delete;

  // Adds one packet; true when the message is complete. The buffer grows with the bytes that
  // arrive, never ahead of them.
  virtual bool AddData(const uint8_t* pPacket, uint32_t dwSize);
  // The collected message (the caller owns it now); the unpacker starts over.
  virtual std::vector<uint8_t> TakeData();
  virtual void Reset();

  bool IsCollecting() const { return m_bCollecting; }
  uint32_t GetExpectedSize() const { return m_dwExpected; }
  uint32_t GetCollectedSize() const { return static_cast<uint32_t>(m_Buffer.size()); }

 private:
  std::vector<uint8_t> m_Buffer;
  uint32_t m_dwExpected = 0;
  bool m_bCollecting = false;
};
