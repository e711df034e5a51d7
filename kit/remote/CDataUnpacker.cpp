// Reassembly of the client side's incoming messages.
#include "kit/remote/CDataUnpacker.h"

#include <algorithm>

#include "kit/base/SDKTrace.h"
#include "kit/remote/SDKRemoteCodes.h"

namespace {

// The buffer a new message starts with; it grows as its bytes arrive.
constexpr size_t kUnpackerFirstReserve = 0x10000;

}  // namespace

CDataUnpacker::~CDataUnpacker() = default;

// Takes a 4-byte length packet first and data packets after it. Returns true only when the last
// byte has arrived; TakeData must then be called, or the next length packet would be treated as
// data.
bool CDataUnpacker::AddData(const uint8_t* pPacket, uint32_t dwSize) {
  if (!m_bCollecting) {
    if (dwSize != 4 || !pPacket) {
      SDKPrint(SDK_TRACE_NETWORK, "CDataUnpacker::AddData error 2.");
      return false;
    }
    const uint32_t size = static_cast<uint32_t>(pPacket[0]) | (static_cast<uint32_t>(pPacket[1]) << 8) |
                          (static_cast<uint32_t>(pPacket[2]) << 16) | (static_cast<uint32_t>(pPacket[3]) << 24);
    if (size < 1 || size > SDK_LINK_MAX_MESSAGE) {
      SDKPrint(SDK_TRACE_NETWORK, "CDataUnpacker::AddData error 3.");
      return false;
    }
    m_Buffer.clear();
    // A length of 3000 reserves 3000 bytes, but anything above 0x10000 reserves just that much, so
    // a length alone cannot claim a large block.
    m_Buffer.reserve(std::min<size_t>(size, kUnpackerFirstReserve));
    m_dwExpected = size;
    m_bCollecting = true;
    return false;
  }
  // Added up in 64 bits, so a huge dwSize cannot wrap round and pass.
  if (uint64_t{m_Buffer.size()} + dwSize > m_dwExpected || (!pPacket && dwSize)) {
    SDKPrint(SDK_TRACE_NETWORK, "CDataUnpacker::AddData error 1.");
    return false;
  }
  m_Buffer.insert(m_Buffer.end(), pPacket, pPacket + dwSize);
  return m_Buffer.size() == m_dwExpected;
}

std::vector<uint8_t> CDataUnpacker::TakeData() {
  std::vector<uint8_t> message = std::move(m_Buffer);
  Reset();
  return message;
}

void CDataUnpacker::Reset() {
  // Assigning a new vector gives the memory back, which clear() would not.
  m_Buffer = std::vector<uint8_t>();
  m_dwExpected = 0;
  m_bCollecting = false;
}
