// The photometric stage.
#include "kit/pipeline/SDKFixPhotometricQueueC.h"

#include <new>

#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTrace.h"

namespace {
// The runtime's invert takes a 16-bit count: a block below 0x8000 bytes in one call, a larger one
// in pieces of 0x4000.
constexpr uint32_t kOneCallLimit = 0x8000;
constexpr uint32_t kPiece = 0x4000;
}  // namespace

// Inverts in place. A block of 0x9000 bytes goes as 0x4000, 0x4000 and 0x1000, so each count fits
// 16 bits. Zero bytes make no call, and a negative result is thrown.
void SDKFixPhotometricQueueC::InvertData(uint8_t* pData, uint32_t dwCount) {
  const uint32_t piece = dwCount < kOneCallLimit ? dwCount : kPiece;
  for (uint32_t done = 0; done < dwCount; done += piece) {
    const auto n = static_cast<uint16_t>(dwCount - done < piece ? dwCount - done : piece);
    if (const int32_t code = SDKRtInvertBytes(pData + done, pData + done, n); code < 0) throw code;
  }
}

// Decides at the first data block of a window whether to invert, from the tags noted on their way
// through. The decision then holds for the later blocks of that window.
SDKMsgC* SDKFixPhotometricQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  for (;;) {
    if (SDKMsgC* ready = m_Ready.Take()) return ready;
    SDKMsgC* msg = SDKFixLineOrderQueueC::GetBuffer(lTimeout, lpfnYield, lCategory);
    if (!msg) return nullptr;
    switch (msg->GetType()) {
      case SDK_MSG_WINDOW_START:
        m_bWindowOpen = true;
        return msg;
      case SDK_MSG_TAG_LONG: {
        auto* tag = static_cast<SDKMsgTagLongC*>(msg);
        if (tag->GetTag() == sdkstage::kCompression) m_lCompression = tag->GetValue();
        if (tag->GetTag() == sdkstage::kPhotoMetric) m_lPhotometric = tag->GetValue();
        if (tag->GetTag() == sdkstage::kSamplesPerPixel) m_lSamples = tag->GetValue();
        return msg;
      }
      case SDK_MSG_DATA: {
        if (m_bWindowOpen) {
          m_bWindowOpen = false;
          m_bInvert = false;
          if (m_lCompression == sdkstage::kCompressionNone) {
            // Three-sample data leaves as photometric 2 and is inverted if it came as 0; other
            // data that came as 1 is inverted and leaves as 0. Compressed data is not touched,
            // since flipping coded bytes would not flip the pixels.
            if (m_lSamples == 3) {
              m_bInvert = m_lPhotometric == 0;
              m_lPhotometric = 2;
            } else if (m_lPhotometric == 1) {
              m_bInvert = true;
              m_lPhotometric = 0;
            }
          }
          // An earlier photometric tag has already gone on, so another follows with the value that
          // now holds. A one-sample page left as it was needs none.
          if (m_bInvert || m_lSamples != 1) {
            auto* tag = new (std::nothrow) SDKMsgTagLongC(sdkstage::kPhotoMetric, m_lPhotometric);
            if (!tag) {
              delete msg;
              throw ZON_ERR_NOMEM;
            }
            m_Ready.PutBuffer(tag);
          }
        }
        if (m_bInvert) {
          auto* data = static_cast<SDKMsgDataBaseC*>(msg);
          try {
            InvertData(data->GetPtr(), data->GetSize());
          } catch (int32_t) {
            delete msg;
            throw;
          }
        }
        // Queued behind the new tag, so the tag is read before the data.
        m_Ready.PutBuffer(msg);
        continue;
      }
      default:
        if (sdkstage::EndsBatch(msg)) m_Ready.Clear();
        return msg;
    }
  }
}
