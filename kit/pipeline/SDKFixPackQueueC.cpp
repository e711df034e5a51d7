// The pack stage.
#include "kit/pipeline/SDKFixPackQueueC.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "kit/base/SDKTrace.h"

// Passes page messages through and, where the format calls for it, cuts the padding off each line
// or joins three colour planes per line into pixels. GetBuffer pulls from the photometric stage
// and notes the format tags; the first data block after a window start makes StartPage choose the
// mode for that page. Output that must keep its order waits in m_Ready, which is emptied before
// more input is pulled.
SDKFixPackQueueC::~SDKFixPackQueueC() { delete m_pOut; }

void SDKFixPackQueueC::StartPage() {
  m_eMode = Pass;
  delete m_pOut;
  m_pOut = nullptr;
  const uint64_t width = m_Format.lWidth > 0 ? static_cast<uint32_t>(m_Format.lWidth) : 0;
  const uint64_t bits = m_Format.lBits > 0 ? static_cast<uint32_t>(m_Format.lBits) : 0;
  const uint64_t samples = m_Format.lSamples > 0 ? static_cast<uint32_t>(m_Format.lSamples) : 0;
  const bool planeLines = m_Format.lPlanar == sdkstage::kPlanarPlaneLines;
  const bool none = m_Format.lCompression == sdkstage::kCompressionNone;
  if (samples == 3 && none && planeLines && width > 0 && bits >= 1 && bits <= 16) {
    auto* tag = new (std::nothrow) SDKMsgTagLongC(sdkstage::kPlanarConfiguration, 1);
    if (!tag) throw ZON_ERR_NOMEM;
    m_Ready.PutBuffer(tag);
    m_Codec.Setup(static_cast<int32_t>(width), static_cast<int32_t>(bits), m_lAlignment, 0);
    if (m_Codec.OutputLineBytes() <= sdkstage::kBlockBytes) {
      m_dwOutPos = 0;
      m_eMode = JoinPlanes;
    }
    return;
  }
  // With plane lines a line holds one colour, so the sample count drops out. A width of 100 at 1
  // bit and 1 sample gives 13 bytes; aligned to 4, that means 4 - 13 % 4 = 3 bytes of padding.
  const uint64_t lineBits = planeLines ? width * bits : width * bits * samples;
  m_dwLineBytes = static_cast<uint32_t>((lineBits + 7) / 8);
  m_dwPadding = 0;
  if (none && m_lAlignment > 1 && m_dwLineBytes > 0) {
    const uint32_t align = static_cast<uint32_t>(m_lAlignment);
    m_dwPadding = align - m_dwLineBytes % align;
    if (m_dwPadding == align) m_dwPadding = 0;
  }
  if (m_dwPadding) {
    m_eMode = Strip;
    m_dwLeft = m_dwLineBytes;
    m_bInPadding = false;
  }
}

uint32_t SDKFixPackQueueC::StripPadding(uint8_t* pData, uint32_t dwCount) {
  uint32_t read = 0;
  uint32_t kept = 0;
  // m_dwLeft and m_bInPadding carry the place in the line from block to block. With 13-byte lines
  // and 3 bytes of padding, a first block of 20 keeps 13, skips 3, keeps 4 and returns 17, with 9
  // bytes of the line still due.
  while (read < dwCount) {
    const uint32_t n = std::min(m_dwLeft, dwCount - read);
    if (!m_bInPadding) {
      if (kept != read) std::memmove(pData + kept, pData + read, n);
      kept += n;
    }
    read += n;
    m_dwLeft -= n;
    if (m_dwLeft == 0) {
      m_bInPadding = !m_bInPadding;
      m_dwLeft = m_bInPadding ? m_dwPadding : m_dwLineBytes;
    }
  }
  return kept;
}

void SDKFixPackQueueC::QueueOutput() {
  if (!m_pOut) return;
  m_pOut->SetSize(m_dwOutPos);
  m_Ready.PutBuffer(m_pOut);
  m_pOut = nullptr;
  m_dwOutPos = 0;
}

void SDKFixPackQueueC::Join(SDKMsgDataBaseC* pData) {
  // The codec only borrows the input, so the block must live until Run returns 1.
  std::unique_ptr<SDKMsgDataBaseC> input(pData);
  m_Codec.SetInput(input->GetPtr(), input->GetSize());
  const uint32_t line = m_Codec.OutputLineBytes();
  for (;;) {
    if (!m_pOut) {
      m_pOut = SDKNewDataMessage(sdkstage::kBlockBytes);
      m_dwOutPos = 0;
    }
    if (m_Codec.Run(m_pOut->GetPtr() + m_dwOutPos) == 1) return;
    m_dwOutPos += line;
    // A line is not split over two blocks, so this one goes out once another line would not fit.
    if (m_dwOutPos + line > sdkstage::kBlockBytes) QueueOutput();
  }
}

SDKMsgC* SDKFixPackQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  for (;;) {
    if (SDKMsgC* ready = m_Ready.Take()) return ready;
    SDKMsgC* msg = SDKFixPhotometricQueueC::GetBuffer(lTimeout, lpfnYield, lCategory);
    if (!msg) return nullptr;
    switch (msg->GetType()) {
      case SDK_MSG_WINDOW_START:
        m_bWindowOpen = true;
        return msg;
      case SDK_MSG_TAG_LONG:
        if (static_cast<SDKMsgTagLongC*>(msg)->GetTag() == sdkstage::kLineAlignment) {
          m_lAlignment = static_cast<SDKMsgTagLongC*>(msg)->GetValue();
          delete msg;
          continue;
        }
        m_Format.Note(msg);
        return msg;
      case SDK_MSG_DATA: {
        auto* data = static_cast<SDKMsgDataBaseC*>(msg);
        if (m_bWindowOpen) {
          // Setup waits for the first data so that tags sent after the window start still count.
          m_bWindowOpen = false;
          try {
            StartPage();
          } catch (int32_t) {
            delete msg;
            throw;
          }
        }
        if (m_eMode == Pass) return msg;
        if (m_eMode == Strip) {
          data->SetSize(StripPadding(data->GetPtr(), data->GetSize()));
          return msg;
        }
        Join(data);
        continue;
      }
      case SDK_MSG_WINDOW_DONE:
        // The part-filled block has to be queued ahead of the window-done message.
        if (m_eMode == JoinPlanes) QueueOutput();
        m_eMode = Pass;
        m_Ready.PutBuffer(msg);
        continue;
      default:
        if (sdkstage::EndsBatch(msg)) {
          m_Ready.Clear();
          delete m_pOut;
          m_pOut = nullptr;
          m_eMode = Pass;
        }
        return msg;
    }
  }
}
