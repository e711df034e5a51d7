// The 8-to-4 stage.
#include "kit/pipeline/SDKConvert8to4C.h"

#include <algorithm>
#include <memory>
#include <new>

// Packs uncompressed one-sample 8-bit pages into 4-bit ones by keeping the high half of each
// sample, two samples to a byte. GetBuffer pulls messages from the mirror stage and decides at a
// window's first data block whether to convert. Convert then consumes each block, Put and
// PackPairs fill the output block, and QueueOutput moves it to m_Ready, which GetBuffer empties
// before it pulls again. The place in the line and a half-finished pair outlive a block, so input
// blocks may end anywhere in a line.
SDKConvert8to4C::~SDKConvert8to4C() { delete m_pOut; }

// The first sample lands in the high half of the byte: 0xAB and 0xCD give 0xAC.
void SDKConvert8to4C::PackPairs(const uint8_t* pIn, uint8_t* pOut, uint32_t dwPairs) {
  for (uint32_t i = 0; i < dwPairs; ++i)
    pOut[i] = static_cast<uint8_t>((pIn[2 * i] & 0xF0) | (pIn[2 * i + 1] >> 4));
}

// Ownership of the block passes to m_Ready; a block with nothing in it is deleted, so no empty
// data message goes out.
void SDKConvert8to4C::QueueOutput() {
  if (!m_pOut) return;
  if (m_dwOutPos == 0) {
    delete m_pOut;
  } else {
    m_pOut->SetSize(m_dwOutPos);
    m_Ready.PutBuffer(m_pOut);
  }
  m_pOut = nullptr;
  m_dwOutPos = 0;
}

// A block is queued the moment it fills, so there is room for at least one byte whenever Put or
// Convert writes.
void SDKConvert8to4C::Put(uint8_t byte) {
  if (!m_pOut) m_pOut = SDKNewDataMessage(sdkstage::kBlockBytes);
  m_pOut->GetPtr()[m_dwOutPos++] = byte;
  if (m_dwOutPos == sdkstage::kBlockBytes) QueueOutput();
}

void SDKConvert8to4C::Convert(SDKMsgDataBaseC* pData) {
  std::unique_ptr<SDKMsgDataBaseC> input(pData);
  const uint8_t* in = input->GetPtr();
  uint32_t left = input->GetSize();
  // A width of zero or less counts as 1, which keeps the subtraction from m_dwCount below from
  // wrapping.
  const uint32_t width = static_cast<uint32_t>(std::max(m_Format.lWidth, 1));
  while (left) {
    if (m_bCarry) {  // the carried sample's partner
      Put(static_cast<uint8_t>((m_Carried & 0xF0) | (*in >> 4)));
      m_bCarry = false;
      ++in;
      --left;
      if (++m_dwCount == width) m_dwCount = 0;
      continue;
    }
    // Whole pairs of this line that are in the block, as many as the output block takes.
    if (!m_pOut) m_pOut = SDKNewDataMessage(sdkstage::kBlockBytes);
    // With width 5 and 7 samples at a line's start, this takes 2 pairs, the fifth sample gets a
    // byte of its own, and the last 2 samples start the next line as a pair.
    const uint32_t pairs = std::min({(width - m_dwCount) / 2, left / 2, sdkstage::kBlockBytes - m_dwOutPos});
    if (pairs) {
      PackPairs(in, m_pOut->GetPtr() + m_dwOutPos, pairs);
      m_dwOutPos += pairs;
      in += 2 * pairs;
      left -= 2 * pairs;
      m_dwCount += 2 * pairs;
      if (m_dwCount == width) m_dwCount = 0;
      if (m_dwOutPos == sdkstage::kBlockBytes) QueueOutput();
      continue;
    }
    if (m_dwCount + 1 == width) {  // the last sample of a line of odd width
      Put(static_cast<uint8_t>(*in & 0xF0));
      m_dwCount = 0;
    } else {  // the block ends inside a pair
      m_Carried = *in;
      m_bCarry = true;
      ++m_dwCount;
    }
    ++in;
    --left;
  }
}

SDKMsgC* SDKConvert8to4C::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  for (;;) {
    if (SDKMsgC* ready = m_Ready.Take()) return ready;
    SDKMsgC* msg = SDKFixMirrorQueueC::GetBuffer(lTimeout, lpfnYield, lCategory);
    if (!msg) return nullptr;
    switch (msg->GetType()) {
      case SDK_MSG_WINDOW_START:
        m_bWindowOpen = true;
        m_bCarry = false;
        delete m_pOut;
        m_pOut = nullptr;
        m_dwOutPos = 0;
        return msg;
      case SDK_MSG_TAG_LONG:
        if (static_cast<SDKMsgTagLongC*>(msg)->GetTag() == sdkstage::kEightToFour) {
          m_bEnable = static_cast<SDKMsgTagLongC*>(msg)->GetValue() != 0;
          delete msg;
          continue;
        }
        m_Format.Note(msg);
        return msg;
      case SDK_MSG_DATA:
        if (m_bWindowOpen) {
          m_bWindowOpen = false;
          m_bActive = m_Format.lSamples == 1 && m_Format.lBits == 8 &&
                      m_Format.lCompression == sdkstage::kCompressionNone && m_bEnable;
          if (m_bActive) {
            auto* tag = new (std::nothrow) SDKMsgTagLongC(sdkstage::kBitsPerSample, 4);
            if (!tag) {
              delete msg;
              throw ZON_ERR_NOMEM;
            }
            // The new depth is queued before any converted data, so the reader learns of it first.
            m_Ready.PutBuffer(tag);
            m_dwCount = 0;
          }
        }
        if (!m_bActive) return msg;
        Convert(static_cast<SDKMsgDataBaseC*>(msg));
        continue;
      case SDK_MSG_WINDOW_DONE:
        if (!m_bActive) return msg;
        m_bActive = false;
        // A sample still waiting for its partner goes out with a zero low half, and the window's
        // end follows the last data.
        if (m_bCarry) {
          m_bCarry = false;
          Put(static_cast<uint8_t>(m_Carried & 0xF0));
        }
        QueueOutput();
        m_Ready.PutBuffer(msg);
        continue;
      default:
        if (sdkstage::EndsBatch(msg)) {
          m_Ready.Clear();
          delete m_pOut;
          m_pOut = nullptr;
          m_dwOutPos = 0;
          m_bActive = false;
        }
        return msg;
    }
  }
}
