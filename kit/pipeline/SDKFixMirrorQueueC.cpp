// The mirror stage.
#include "kit/pipeline/SDKFixMirrorQueueC.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "kit/base/SDKTrace.h"

namespace {

constexpr uint8_t ReverseBitsOf(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) r |= ((v >> i) & 1u) << (7 - i);
  return static_cast<uint8_t>(r);
}

struct BitReverseTable {
  uint8_t bytes[256];
  constexpr BitReverseTable() : bytes() {
    for (uint32_t i = 0; i < 256; ++i) bytes[i] = ReverseBitsOf(i);
  }
};

constexpr BitReverseTable kMirrorBits;

}  // namespace

SDKFixMirrorQueueC::~SDKFixMirrorQueueC() { delete m_pOut; }

uint32_t SDKFixMirrorQueueC::LineBytes(int32_t lWidth, int32_t lBitsPerPixel, int32_t lPlanar) {
  const uint32_t w = lWidth > 0 ? static_cast<uint32_t>(lWidth) : 0;
  switch (lBitsPerPixel) {
    case 1: return (w + 7) / 8;
    case 4: return (w + 1) / 2;
    case 8: return w;
    case 12: return lPlanar == 1 ? (3 * w + 1) / 2 : 0;
    case 24: return 3 * w;
    default: return 0;
  }
}

void SDKFixMirrorQueueC::MirrorLine(uint8_t* pLine, uint32_t dwBytes, int32_t lBitsPerPixel) {
  if (lBitsPerPixel == 24) {
    const uint32_t pixels = dwBytes / 3;
    for (uint32_t i = 0, j = pixels - 1; pixels && i < j; ++i, --j) {
      uint8_t* a = pLine + 3 * i;
      uint8_t* b = pLine + 3 * j;
      for (int k = 0; k < 3; ++k) std::swap(a[k], b[k]);
    }
    return;
  }
  std::reverse(pLine, pLine + dwBytes);
  if (lBitsPerPixel == 1) {
    for (uint32_t i = 0; i < dwBytes; ++i) pLine[i] = kMirrorBits.bytes[pLine[i]];
  } else if (lBitsPerPixel == 4) {
    for (uint32_t i = 0; i < dwBytes; ++i) pLine[i] = static_cast<uint8_t>((pLine[i] << 4) | (pLine[i] >> 4));
  }
}

void SDKFixMirrorQueueC::StartPage() {
  m_bActive = false;
  const bool widthChanges = m_lOutputWidth != 0 && m_lOutputWidth != m_Format.lWidth;
  if (m_Format.lCompression != sdkstage::kCompressionNone || !(m_bMirror || widthChanges)) return;
  const int32_t bpp = m_Format.lBits * m_Format.lSamples;
  const int32_t outWidth = m_lOutputWidth ? m_lOutputWidth : m_Format.lWidth;
  m_dwInLine = LineBytes(m_Format.lWidth, bpp, m_Format.lPlanar);
  m_dwOutLine = LineBytes(outWidth, bpp, m_Format.lPlanar);
  const bool convertible = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24;
  if (m_dwInLine == 0 || m_dwOutLine == 0 || m_dwOutLine > sdkstage::kBlockBytes || (m_bMirror && !convertible)) {
    SDKPrint(SDK_TRACE_SCAN_APP,
             "SDKFixMirrorQueueC: %d bits per pixel (planar %d, width %d to %d) not handled; page passes unchanged\n",
             bpp, m_Format.lPlanar, m_Format.lWidth, outWidth);
    return;
  }
  if (widthChanges) {
    auto* tag = new (std::nothrow) SDKMsgTagLongC(sdkstage::kImageWidth, m_lOutputWidth);
    if (!tag) throw ZON_ERR_NOMEM;
    m_Ready.PutBuffer(tag);
  }
  m_Line.assign(std::max(m_dwInLine, m_dwOutLine), 0);
  m_dwDone = 0;
  m_dwLines = 0;
  m_dwCapacity = sdkstage::kBlockBytes / m_dwOutLine;
  delete m_pOut;
  m_pOut = nullptr;
  m_bActive = true;
}

void SDKFixMirrorQueueC::QueueOutput() {
  if (!m_pOut) return;
  if (m_dwLines) {
    m_pOut->SetSize(m_dwLines * m_dwOutLine);
    m_Ready.PutBuffer(m_pOut);
  } else {
    delete m_pOut;
  }
  m_pOut = nullptr;
  m_dwLines = 0;
}

void SDKFixMirrorQueueC::CompleteLine() {
  if (m_bMirror) MirrorLine(m_Line.data(), m_dwInLine, m_Format.lBits * m_Format.lSamples);
  if (!m_pOut) m_pOut = CreateSDKMsgDataC(m_dwCapacity * m_dwOutLine);
  uint8_t* out = m_pOut->GetPtr() + m_dwLines * m_dwOutLine;
  const uint32_t kept = std::min(m_dwInLine, m_dwOutLine);
  std::memcpy(out, m_Line.data(), kept);
  if (m_dwOutLine > kept) std::memset(out + kept, 0, m_dwOutLine - kept);
  m_dwDone = 0;
  if (++m_dwLines == m_dwCapacity) QueueOutput();
}

void SDKFixMirrorQueueC::Consume(SDKMsgDataBaseC* pData) {
  std::unique_ptr<SDKMsgDataBaseC> input(pData);
  const uint8_t* in = input->GetPtr();
  uint32_t left = input->GetSize();
  while (left) {
    const uint32_t n = std::min(left, m_dwInLine - m_dwDone);
    std::memcpy(m_Line.data() + m_dwDone, in, n);
    m_dwDone += n;
    in += n;
    left -= n;
    if (m_dwDone == m_dwInLine) CompleteLine();
  }
}

SDKMsgC* SDKFixMirrorQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  for (;;) {
    if (SDKMsgC* ready = m_Ready.Take()) return ready;
    SDKMsgC* msg = SDKFixPackQueueC::GetBuffer(lTimeout, lpfnYield, lCategory);
    if (!msg) return nullptr;
    switch (msg->GetType()) {
      case SDK_MSG_WINDOW_START:
        m_bWindowOpen = true;
        return msg;
      case SDK_MSG_TAG_LONG: {
        const uint16_t id = static_cast<SDKMsgTagLongC*>(msg)->GetTag();
        if (id == sdkstage::kMirror || id == sdkstage::kOutputWidth) {
          const int32_t value = static_cast<SDKMsgTagLongC*>(msg)->GetValue();
          if (id == sdkstage::kMirror) m_bMirror = value != 0;
          else m_lOutputWidth = value;
          delete msg;
          continue;
        }
        m_Format.Note(msg);
        return msg;
      }
      case SDK_MSG_DATA:
        if (m_bWindowOpen) {
          m_bWindowOpen = false;
          try {
            StartPage();
          } catch (int32_t) {
            delete msg;
            throw;
          }
        }
        if (!m_bActive) return msg;
        Consume(static_cast<SDKMsgDataBaseC*>(msg));
        continue;
      case SDK_MSG_WINDOW_DONE:
        m_lOutputWidth = 0;
        if (!m_bActive) return msg;
        m_bActive = false;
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
