// The pack codec.
#include "kit/pipeline/SDKPackCodecC.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns three separate colour lines into one line of pixels. Setup fixes the line sizes, SetInput
// lends a block, and Run is called until it returns 1, which means the block is used up. A plane
// line cut off by the end of a block is gathered in m_Lines, with m_lPlane and m_dwGathered
// holding the place, so lines may cross blocks at any byte.
uint32_t AlignUp(uint32_t dwBytes, int32_t lAlign) {
  if (lAlign <= 1) return dwBytes;
  const uint32_t a = static_cast<uint32_t>(lAlign);
  return (dwBytes + a - 1) / a * a;
}

// lBits bits of a line from bit position dwBit (first bit the byte's highest).
uint32_t ReadBits(const uint8_t* pLine, uint64_t qwBit, int32_t lBits) {
  // Four bits from bit 6 start in byte 0 at shift 6, run into a second byte and lie 24 - 6 - 4 =
  // 14 bits up in the window. The widest case, 16 bits at shift 7, ends at bit 23, so three bytes
  // are enough.
  const uint64_t byte = qwBit >> 3;
  const uint32_t shift = static_cast<uint32_t>(qwBit & 7);
  uint32_t window = (static_cast<uint32_t>(pLine[byte]) << 16);
  if (shift + static_cast<uint32_t>(lBits) > 8) window |= static_cast<uint32_t>(pLine[byte + 1]) << 8;
  if (shift + static_cast<uint32_t>(lBits) > 16) window |= pLine[byte + 2];
  return (window >> (24 - shift - static_cast<uint32_t>(lBits))) & ((1u << lBits) - 1u);
}

// Sets bits but clears none, so the line must be zeroed beforehand and dwValue must fit in lBits
// bits.
void OrBits(uint8_t* pLine, uint64_t qwBit, int32_t lBits, uint32_t dwValue) {
  const uint64_t byte = qwBit >> 3;
  const uint32_t shift = static_cast<uint32_t>(qwBit & 7);
  const uint32_t window = dwValue << (24 - shift - static_cast<uint32_t>(lBits));
  pLine[byte] |= static_cast<uint8_t>(window >> 16);
  if (shift + static_cast<uint32_t>(lBits) > 8) pLine[byte + 1] |= static_cast<uint8_t>(window >> 8);
  if (shift + static_cast<uint32_t>(lBits) > 16) pLine[byte + 2] |= static_cast<uint8_t>(window);
}

}  // namespace

void SDKPackCodecC::Reset() {
  m_pInput = nullptr;
  m_dwAvailable = 0;
  m_lPlane = 0;
  m_dwGathered = 0;
}

void SDKPackCodecC::Setup(int32_t lSamples, int32_t lBits, int32_t lInputAlign, int32_t lOutputAlign) {
  m_dwSamples = lSamples > 0 ? static_cast<uint32_t>(lSamples) : 0;
  m_lBits = std::clamp(lBits, 1, 16);
  const uint64_t bits = static_cast<uint64_t>(m_dwSamples) * static_cast<uint32_t>(m_lBits);
  // 100 samples of 4 bits take 50 bytes, or 52 when aligned to 4; the joined line takes 1200 bits,
  // or 150 bytes.
  m_dwInLine = AlignUp(static_cast<uint32_t>((bits + 7) / 8), lInputAlign);
  m_dwOutLine = AlignUp(static_cast<uint32_t>((3 * bits + 7) / 8), lOutputAlign);
  for (auto& line : m_Lines) line.assign(m_dwInLine + 3, 0);  // room for the bit reader's look-ahead
  Reset();
}

void SDKPackCodecC::SetInput(const uint8_t* pInput, uint32_t dwCount) {
  // The block is not copied, and unread input from an earlier one is forgotten, so Run must have
  // returned 1 before the next call.
  m_pInput = pInput;
  m_dwAvailable = dwCount;
}

void SDKPackCodecC::JoinPlanes(const uint8_t* const pPlanes[3], uint8_t* pOut, uint32_t dwSamples, int32_t lBits,
                               uint32_t dwOutLine) {
  const uint8_t* r = pPlanes[0];
  const uint8_t* g = pPlanes[1];
  const uint8_t* b = pPlanes[2];
  if (lBits == 8) {
    for (uint32_t i = 0; i < dwSamples; ++i) {
      pOut[3 * i] = r[i];
      pOut[3 * i + 1] = g[i];
      pOut[3 * i + 2] = b[i];
    }
    std::memset(pOut + 3 * dwSamples, 0, dwOutLine - 3 * dwSamples);
    return;
  }
  if (lBits == 16) {
    for (uint32_t i = 0; i < dwSamples; ++i) {
      for (int32_t p = 0; p < 3; ++p) {
        pOut[6 * i + 2 * p] = pPlanes[p][2 * i];
        pOut[6 * i + 2 * p + 1] = pPlanes[p][2 * i + 1];
      }
    }
    std::memset(pOut + 6 * dwSamples, 0, dwOutLine - 6 * dwSamples);
    return;
  }
  std::memset(pOut, 0, dwOutLine);
  for (uint32_t i = 0; i < dwSamples; ++i) {
    // Green of pixel 1 at 4 bits is read from bit 4 of its plane and lands at bit (3 + 1) * 4 =
    // 16, the start of output byte 2.
    const uint64_t in = static_cast<uint64_t>(i) * static_cast<uint32_t>(lBits);
    for (int32_t p = 0; p < 3; ++p)
      OrBits(pOut, (3 * static_cast<uint64_t>(i) + static_cast<uint32_t>(p)) * static_cast<uint32_t>(lBits), lBits,
             ReadBits(pPlanes[p], in, lBits));
  }
}

// Returns 0 with a line written, or 1 when the input ran out first. Setup must have been given at
// least one sample: an empty line uses no input, and the answer would stay 0.
int32_t SDKPackCodecC::Run(uint8_t* pOutLine) {
  const uint8_t* planes[3] = {m_Lines[0].data(), m_Lines[1].data(), m_Lines[2].data()};
  // A whole line of the three planes in the block is joined where it lies.
  if (m_lPlane == 0 && m_dwGathered == 0 && (m_lBits % 8 == 0) && m_dwAvailable >= 3 * m_dwInLine) {
    for (int32_t p = 0; p < 3; ++p) planes[p] = m_pInput + static_cast<size_t>(p) * m_dwInLine;
    m_pInput += 3 * m_dwInLine;
    m_dwAvailable -= 3 * m_dwInLine;
    JoinPlanes(planes, pOutLine, m_dwSamples, m_lBits, m_dwOutLine);
    return 0;
  }
  while (m_lPlane < 3) {
    const uint32_t need = m_dwInLine - m_dwGathered;
    // The last plane is read in place when its whole line is in the block (the bit reader may
    // look up to two bytes beyond a sample, which the padding or the gathered copy covers).
    if (m_lPlane == 2 && m_dwGathered == 0 && (m_lBits % 8 == 0) && m_dwAvailable >= need) {
      planes[2] = m_pInput;
      m_pInput += need;
      m_dwAvailable -= need;
      m_lPlane = 3;
      break;
    }
    const uint32_t take = std::min(need, m_dwAvailable);
    // m_pInput can be null after Reset, and memcpy must not be given null even for no bytes.
    if (take) std::memcpy(m_Lines[m_lPlane].data() + m_dwGathered, m_pInput, take);
    m_pInput += take;
    m_dwAvailable -= take;
    m_dwGathered += take;
    // With 52-byte lines, a block of 60 fills plane 0 and 8 bytes of plane 1; the next call goes
    // on there with 44 to get.
    if (m_dwGathered < m_dwInLine) return 1;
    m_dwGathered = 0;
    ++m_lPlane;
  }
  JoinPlanes(planes, pOutLine, m_dwSamples, m_lBits, m_dwOutLine);
  m_lPlane = 0;
  return 0;
}
