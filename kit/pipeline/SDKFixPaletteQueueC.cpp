// The palette stage.
#include "kit/pipeline/SDKFixPaletteQueueC.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "kit/base/SDKTrace.h"

namespace {

// Turns RGB pixels into palette indexes when the colour reduction method asks for it, and lets
// other pages through unchanged. GetBuffer notes the tags, and the first data block of a window
// makes StartPage decide and queue the tags of the new format. Convert then reads 8-bit components
// through a 6x6x6 colour cube and smaller ones as packed codes. Pixels cut by a block's end are
// held in members until the next block, and finished blocks leave through m_Ready.
constexpr uint32_t kPaletteBlock = 0x2000;
constexpr uint16_t kLevels4[4] = {0, 0x5555, 0xAAAA, 0xFFFF};
constexpr uint16_t kLevels6[6] = {0, 0x3333, 0x6666, 0x9999, 0xCCCC, 0xFFFF};
// A 4-bit component on the six levels.
constexpr uint16_t kExpand4[16] = {0,      0,      0x3333, 0x3333, 0x3333, 0x6666, 0x6666, 0x6666,
                                   0x9999, 0x9999, 0x9999, 0xCCCC, 0xCCCC, 0xCCCC, 0xFFFF, 0xFFFF};

}  // namespace

SDKFixPaletteQueueC::~SDKFixPaletteQueueC() { delete m_pOut; }

void SDKFixPaletteQueueC::PutBuffer(SDKMsgC* pMsg) {
  if (pMsg) {
    const int32_t type = pMsg->GetType();
    // Traced before the hand-over, because afterwards a consumer may already have taken and
    // deleted the message.
    SDKPrint(SDK_TRACE_OPAL_MSG, "%s got %s", "ScanQueue", SDKMsgTypeName(type));
    if (const SDKMsgTagLongC* tag = sdkstage::AsLongTag(pMsg))
      SDKPrint(SDK_TRACE_OPAL_MSG, "%s set tag %d to %d", "ScanQueue", tag->GetTag(), tag->GetValue());
    else if (type == SDK_MSG_ERROR)
      SDKPrint(SDK_TRACE_OPAL_MSG, "%s got error %d", "ScanQueue", static_cast<SDKMsgErrorC*>(pMsg)->GetCode());
  }
  SDKConvert8to4C::PutBuffer(pMsg);
}

namespace {

// A component's share of the cube index: 36 q(v), 6 q(v) and q(v), q(v) = 6v / 256.
struct CubeShares {
  uint8_t red[256], green[256], blue[256];
  constexpr CubeShares() : red(), green(), blue() {
    for (uint32_t v = 0; v < 256; ++v) {
      // Splits 0..255 into six steps: 42 gives 252 >> 8 = 0, 43 gives 1 and 255 gives 5. The
      // largest index is 180 + 30 + 5 = 215, so the sum fits a byte.
      const uint32_t q = (v * 6) >> 8;
      red[v] = static_cast<uint8_t>(36 * q);
      green[v] = static_cast<uint8_t>(6 * q);
      blue[v] = static_cast<uint8_t>(q);
    }
  }
};
constexpr CubeShares kCubeShares;

}  // namespace

void SDKFixPaletteQueueC::IndexRGB8(const uint8_t* pRGB, uint8_t* pOut, uint32_t dwPixels) {
  for (uint32_t i = 0; i < dwPixels; ++i)
    pOut[i] = static_cast<uint8_t>(kCubeShares.red[pRGB[3 * i]] + kCubeShares.green[pRGB[3 * i + 1]] +
                                   kCubeShares.blue[pRGB[3 * i + 2]]);
}

std::vector<uint8_t> SDKFixPaletteQueueC::BuildLookup(int32_t lBits) {
  const uint32_t levels = lBits == 2 ? 4 : 16;
  const uint32_t entries = lBits == 2 ? 64 : 216;
  auto expand = [lBits](uint32_t v) { return lBits == 2 ? kLevels4[v] : kExpand4[v]; };
  auto palette = [lBits](uint32_t i, int c) -> uint16_t {
    if (lBits == 2) return kLevels4[c == 0 ? i / 16 : c == 1 ? (i % 16) / 4 : i % 4];
    return kLevels6[c == 0 ? i / 36 : c == 1 ? (i % 36) / 6 : i % 6];
  };
  std::vector<uint8_t> table(levels * levels * levels);
  // A code holds red in its highest bits, then green, then blue. At 4 bits, 0xF80 expands to
  // 0xFFFF, 0x9999 and 0, which the search finds at entry 5 * 36 + 3 * 6 + 0 = 198.
  for (uint32_t code = 0; code < table.size(); ++code) {
    const uint16_t rgb[3] = {expand(code / (levels * levels)), expand((code / levels) % levels), expand(code % levels)};
    uint32_t i = 0;
    while (i < entries && !(palette(i, 0) == rgb[0] && palette(i, 1) == rgb[1] && palette(i, 2) == rgb[2])) ++i;
    // Each expanded level must also be a palette level; changing one table without the other ends
    // here.
    if (i == entries) throw ZON_ERR_SOFTWARE;
    table[code] = static_cast<uint8_t>(i);
  }
  return table;
}

void SDKFixPaletteQueueC::StartPage() {
  m_bActive = false;
  if (m_lMethod <= 1 || m_lSamples != 3) return;
  if (m_lBits != 1 && m_lBits != 2 && m_lBits != 4 && m_lBits != 8) {
    SDKPrint(SDK_TRACE_SCAN_APP, "SDKFixPaletteQueueC: no palette for %d-bit RGB; page passes unchanged\n", m_lBits);
    return;
  }
  // Below 8 bits the width tells where a line ends and its spare bits are dropped. 8-bit data is
  // read as one run of bytes, without regard to lines.
  if (m_lBits != 8 && m_lWidth <= 0) return;
  // The table is kept across pages and built again when a page needs the other of the two depths.
  if ((m_lBits == 2 || m_lBits == 4) && m_lLookupBits != m_lBits) {
    m_Lookup = BuildLookup(m_lBits);
    m_lLookupBits = m_lBits;
  }
  // These tags go straight to m_Ready and skip the switch in GetBuffer, so m_lBits and m_lSamples
  // go on describing the input, not the output.
  const int32_t tags[4][2] = {{sdkstage::kSamplesPerPixel, 1},
                              {sdkstage::kBitsPerSample, m_lBits == 1 ? 4 : 8},
                              {sdkstage::kPhotoMetric, 3},
                              {sdkstage::kColorMap, 0}};
  for (const auto& t : tags) {
    auto* tag = new (std::nothrow) SDKMsgTagLongC(static_cast<uint16_t>(t[0]), t[1]);
    if (!tag) throw ZON_ERR_NOMEM;
    m_Ready.PutBuffer(tag);
  }
  m_dwWindow = 0;
  m_lWindowBits = 0;
  m_lPixel = 0;
  m_bLowNibble = false;
  m_dwPartial = 0;
  delete m_pOut;
  m_pOut = nullptr;
  m_bActive = true;
}

void SDKFixPaletteQueueC::NewOutput() {
  m_pOut = SDKNewDataMessage(kPaletteBlock);
  if (m_lBits != 8) std::memset(m_pOut->GetPtr(), 0, kPaletteBlock);
  m_dwOutPos = 0;
}

void SDKFixPaletteQueueC::QueueOutput() {
  if (!m_pOut) return;
  m_pOut->SetSize(m_dwOutPos);
  m_Ready.PutBuffer(m_pOut);
  m_pOut = nullptr;
  m_dwOutPos = 0;
}

void SDKFixPaletteQueueC::ConvertRGB8(const uint8_t* pIn, uint32_t dwCount) {
  while (dwCount) {
    if (!m_pOut) NewOutput();
    if (m_dwPartial) {  // a pixel split across blocks
      while (m_dwPartial < 3 && dwCount) {
        m_Partial[m_dwPartial++] = *pIn++;
        --dwCount;
      }
      if (m_dwPartial < 3) return;
      IndexRGB8(m_Partial, m_pOut->GetPtr() + m_dwOutPos++, 1);
      m_dwPartial = 0;
    } else {
      // Limited by the input and by the room in the block. Of 8 bytes, 6 become two pixels and 2
      // wait in m_Partial until the next input block brings the third.
      const uint32_t pixels = std::min(dwCount / 3, kPaletteBlock - m_dwOutPos);
      IndexRGB8(pIn, m_pOut->GetPtr() + m_dwOutPos, pixels);
      m_dwOutPos += pixels;
      pIn += 3 * pixels;
      dwCount -= 3 * pixels;
      // With the output full, leftover bytes stay in the input; the next round opens a new block
      // and puts them aside then.
      if (dwCount < 3 && m_dwOutPos < kPaletteBlock) {
        while (dwCount) {
          m_Partial[m_dwPartial++] = *pIn++;
          --dwCount;
        }
      }
    }
    if (m_dwOutPos == kPaletteBlock) QueueOutput();
  }
}

void SDKFixPaletteQueueC::ConvertCodes(const uint8_t* pIn, uint32_t dwCount) {
  const int32_t pixelBits = 3 * m_lBits;
  const uint32_t mask = (1u << pixelBits) - 1u;
  for (uint32_t k = 0; k < dwCount; ++k) {
    // Fewer than pixelBits bits, so at most 11, are left before a byte is added. That makes 19 at
    // most in the 32-bit window; the mask removes the used bits above them.
    m_dwWindow = (m_dwWindow << 8) | pIn[k];
    m_lWindowBits += 8;
    while (m_lWindowBits >= pixelBits) {
      const uint32_t code = (m_dwWindow >> (m_lWindowBits - pixelBits)) & mask;
      m_lWindowBits -= pixelBits;
      if (!m_pOut) NewOutput();
      uint8_t* out = m_pOut->GetPtr();
      if (m_lBits == 1) {
        // Two 1-bit pixels share a byte, the first in the high nibble. m_dwOutPos moves on after
        // the second, so a block is not queued with half a byte pending.
        if (m_bLowNibble) {
          out[m_dwOutPos++] |= static_cast<uint8_t>(code);
        } else {
          out[m_dwOutPos] = static_cast<uint8_t>(code << 4);
        }
        m_bLowNibble = !m_bLowNibble;
      } else {
        out[m_dwOutPos++] = m_Lookup[code];
      }
      if (++m_lPixel == m_lWidth) {  // the rest of the input byte belongs to no pixel
        // Three pixels at 1 bit use 9 bits of 2 bytes: the 7 spare bits are dropped, and the
        // output line ends after 2 bytes with its last low nibble 0.
        m_lPixel = 0;
        m_lWindowBits = 0;
        if (m_bLowNibble) {
          ++m_dwOutPos;
          m_bLowNibble = false;
        }
      }
      if (m_dwOutPos == kPaletteBlock) QueueOutput();
    }
  }
}

void SDKFixPaletteQueueC::Convert(SDKMsgDataBaseC* pData) {
  std::unique_ptr<SDKMsgDataBaseC> input(pData);
  if (m_lBits == 8) {
    ConvertRGB8(input->GetPtr(), input->GetSize());
  } else {
    ConvertCodes(input->GetPtr(), input->GetSize());
  }
}

SDKMsgC* SDKFixPaletteQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  for (;;) {
    if (SDKMsgC* ready = m_Ready.Take()) return ready;
    SDKMsgC* msg = SDKConvert8to4C::GetBuffer(lTimeout, lpfnYield, lCategory);
    if (!msg) return nullptr;
    switch (msg->GetType()) {
      case SDK_MSG_WINDOW_START:
        m_bWindowOpen = true;
        return msg;
      case SDK_MSG_TAG_LONG: {
        auto* tag = static_cast<SDKMsgTagLongC*>(msg);
        switch (tag->GetTag()) {
          case sdkstage::kImageWidth: m_lWidth = tag->GetValue(); break;
          case sdkstage::kBitsPerSample: m_lBits = tag->GetValue(); break;
          case sdkstage::kSamplesPerPixel: m_lSamples = tag->GetValue(); break;
          case sdkstage::kColorReductMethod:
            m_lMethod = tag->GetValue();
            // The method tag is used up here; the other tags are noted and still go on.
            delete msg;
            continue;
          default: break;
        }
        return msg;
      }
      case SDK_MSG_DATA:
        if (m_bWindowOpen) {
          m_bWindowOpen = false;
          try {
            StartPage();
          } catch (int32_t) {
            // The message is still owned here, so it is freed before the error leaves.
            delete msg;
            throw;
          }
        }
        if (!m_bActive) return msg;
        Convert(static_cast<SDKMsgDataBaseC*>(msg));
        continue;
      case SDK_MSG_WINDOW_DONE:
        if (!m_bActive) return msg;
        m_bActive = false;
        // A page that stops inside a line can leave a byte with just its high nibble set, which
        // still counts as output.
        if (m_bLowNibble) {
          ++m_dwOutPos;
          m_bLowNibble = false;
        }
        QueueOutput();
        m_Ready.PutBuffer(msg);
        continue;
      default:
        if (sdkstage::EndsBatch(msg)) {
          delete m_pOut;
          m_pOut = nullptr;
          m_bActive = false;
        }
        return msg;
    }
  }
}
