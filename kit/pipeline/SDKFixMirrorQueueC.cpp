// The mirror stage.
#include "kit/pipeline/SDKFixMirrorQueueC.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "kit/base/SDKTrace.h"

// Mirrors uncompressed lines left to right, changes their width, or does both. GetBuffer notes the
// settings from tags, and StartPage decides at a window's first data whether the page is handled
// and sets the line sizes. Consume then gathers input bytes into m_Line, CompleteLine writes each
// full line to the output block, and QueueOutput passes the block to m_Ready. Pages that need no
// change or cannot be handled go through untouched.
SDKFixMirrorQueueC::~SDKFixMirrorQueueC() { delete m_pOut; }

// Gives the bytes of a line, rounded up to whole bytes: 10 pixels take 2 bytes at 1 bit, and 5
// pixels take 3 bytes at 4 bits. Zero tells StartPage that the width or format cannot be handled.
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

namespace {

// The bits of every byte of a word in reverse order (1-bit pixels), or its nibbles swapped (4-bit).
uint64_t ReverseBitsInBytes(uint64_t v) {
  // Halves, then pairs, then single bits change places within each byte: 0x01 becomes 0x10, 0x40
  // and at last 0x80.
  v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  return ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
}
uint64_t SwapNibbles(uint64_t v) { return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4); }

uint8_t MirrorByte(uint8_t b, int32_t lBitsPerPixel) {
  if (lBitsPerPixel == 1) return static_cast<uint8_t>(ReverseBitsInBytes(b));
  if (lBitsPerPixel == 4) return static_cast<uint8_t>(SwapNibbles(b));
  return b;
}

}  // namespace

// The input and output must not overlap, as output is written before all the input has been read.
// At 24 bits whole pixels move, so the three bytes of each keep their order.
void SDKFixMirrorQueueC::MirrorLine(const uint8_t* pIn, uint8_t* pOut, uint32_t dwBytes, int32_t lBitsPerPixel) {
  if (lBitsPerPixel == 24) {
    const uint32_t pixels = dwBytes / 3;
    for (uint32_t i = 0; i < pixels; ++i) {
      const uint8_t* from = pIn + 3 * (pixels - 1 - i);
      pOut[3 * i] = from[0];
      pOut[3 * i + 1] = from[1];
      pOut[3 * i + 2] = from[2];
    }
    return;
  }
  // Eight bytes at a time from the line's end: their order reversed as a word, then the pixels
  // inside each byte.
  uint32_t i = 0;
  // For 20 bytes, output 0 to 7 comes from input 12 to 19 and output 8 to 15 from input 4 to 11;
  // the byte loop below does the last four.
  for (; i + 8 <= dwBytes; i += 8) {
    uint64_t v;
    std::memcpy(&v, pIn + dwBytes - 8 - i, 8);
    v = __builtin_bswap64(v);
    if (lBitsPerPixel == 1) v = ReverseBitsInBytes(v);
    else if (lBitsPerPixel == 4) v = SwapNibbles(v);
    std::memcpy(pOut + i, &v, 8);
  }
  for (; i < dwBytes; ++i) pOut[i] = MirrorByte(pIn[dwBytes - 1 - i], lBitsPerPixel);
}

void SDKFixMirrorQueueC::StartPage() {
  // Cleared first, so that each early return leaves the page passing through unchanged.
  m_bActive = false;
  const bool widthChanges = m_lOutputWidth != 0 && m_lOutputWidth != m_Format.lWidth;
  if (m_Format.lCompression != sdkstage::kCompressionNone || !(m_bMirror || widthChanges)) return;
  const int32_t bpp = m_Format.lBits * m_Format.lSamples;
  const int32_t outWidth = m_lOutputWidth ? m_lOutputWidth : m_Format.lWidth;
  m_dwInLine = LineBytes(m_Format.lWidth, bpp, m_Format.lPlanar);
  m_dwOutLine = LineBytes(outWidth, bpp, m_Format.lPlanar);
  // 12-bit lines have a byte size but no mirroring, so they can only change width.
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
    // The new width is queued ahead of the page's first converted data.
    m_Ready.PutBuffer(tag);
  }
  m_Line.assign(std::max(m_dwInLine, m_dwOutLine), 0);
  m_dwDone = 0;
  m_dwLines = 0;
  // At least 1, since a line longer than a block was turned away above.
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
  if (!m_pOut) m_pOut = SDKNewDataMessage(m_dwCapacity * m_dwOutLine);
  uint8_t* out = m_pOut->GetPtr() + m_dwLines * m_dwOutLine;
  const uint32_t kept = std::min(m_dwInLine, m_dwOutLine);
  if (m_bMirror) {
    if (kept == m_dwInLine) {
      MirrorLine(m_Line.data(), out, m_dwInLine, m_Format.lBits * m_Format.lSamples);
    } else {  // the mirrored line is cut to the output's width
      std::vector<uint8_t>& line = m_Line;
      // MirrorLine cannot work in place, so the second half of the doubled buffer takes its
      // result. Cutting comes after mirroring: with 8-bit lines of 100 pixels cut to 80, input
      // pixels 99 down to 20 remain.
      line.resize(2 * static_cast<size_t>(m_dwInLine));
      MirrorLine(line.data(), line.data() + m_dwInLine, m_dwInLine, m_Format.lBits * m_Format.lSamples);
      std::memcpy(out, line.data() + m_dwInLine, kept);
    }
  } else {
    std::memcpy(out, m_Line.data(), kept);
  }
  // A wider output line is filled up with zero bytes on the right.
  if (m_dwOutLine > kept) std::memset(out + kept, 0, m_dwOutLine - kept);
  m_dwDone = 0;
  if (++m_dwLines == m_dwCapacity) QueueOutput();
}

// Takes ownership of the block, whose end need not match a line's end: with 100-byte lines, a
// 150-byte block completes one line and leaves 50 bytes in m_Line for the next call. StartPage's
// refusal of a zero line size is what keeps this loop from running forever.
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
        // Both settings are meant for this stage and are not passed on. The mirror setting lasts
        // until another tag changes it, while the output width is reset at the window's end.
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
            // The message has not reached the caller yet, so it must be freed here before the
            // error goes on.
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
        // The part-filled block goes out before the end message, with only its completed lines.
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
