// The photometric stage.
#include "kit/pipeline/SDKFixPhotometricQueueC.h"

#include <new>

#include "kit/base/SDKTrace.h"

void SDKFixPhotometricQueueC::InvertData(uint8_t* pData, uint32_t dwCount) {
  for (uint32_t i = 0; i < dwCount; ++i) pData[i] = static_cast<uint8_t>(~pData[i]);
}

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
            if (m_lSamples == 3) {
              m_bInvert = m_lPhotometric == 0;
              m_lPhotometric = 2;
            } else if (m_lPhotometric == 1) {
              m_bInvert = true;
              m_lPhotometric = 0;
            }
          }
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
          InvertData(data->GetPtr(), data->GetSize());
        }
        m_Ready.PutBuffer(msg);
        continue;
      }
      default:
        if (sdkstage::EndsBatch(msg)) m_Ready.Clear();
        return msg;
    }
  }
}
