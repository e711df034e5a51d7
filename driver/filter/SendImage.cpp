// The page to the host: its image tags and its bytes in data messages, into m_qExtra.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterThread.h"
#include "driver/filter/PageTags.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"

namespace {

[[noreturn]] void SendThrow(int iLine, int32_t iCode) {
  LogPrintf("SendImage(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

template <class T>
void InterleaveLines(T* dst, const T* src, int32_t lWidth, size_t planeStep, size_t lineStep, int32_t lLines) {
  for (int32_t y = 0; y < lLines; ++y) {
    const T* r = src;
    const T* g = src + planeStep;
    const T* b = src + 2 * planeStep;
    for (int32_t x = 0; x < lWidth; ++x) {
      dst[3 * x] = r[x];
      dst[3 * x + 1] = g[x];
      dst[3 * x + 2] = b[x];
    }
    dst += 3 * static_cast<size_t>(lWidth);
    src += lineStep;
  }
}

}  // namespace

void km::driver::CopyInverted(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
}

void km::driver::InterleavePlaneLines(uint8_t* dst, const uint8_t* src, int32_t lWidth, int32_t lSync,
                                      int32_t lLines, int32_t lBytesPerSample) {
  if (lBytesPerSample == 2) {
    // Plane lines of 16-bit samples start at even offsets: the stride is a whole number of samples.
    const size_t plane = static_cast<size_t>(lSync) / 2;
    uint16_t* d16 = reinterpret_cast<uint16_t*>(dst);
    const uint16_t* s16 = reinterpret_cast<const uint16_t*>(src);
    InterleaveLines(d16, s16, lWidth, plane, 3 * plane, lLines);
    return;
  }
  InterleaveLines(dst, src, lWidth, static_cast<size_t>(lSync), 3 * static_cast<size_t>(lSync), lLines);
}

void SDKDriverC::SendImageParameters(CFilterParams* pTIP) {
  WriteLog("CustomFilterPages Image Parameter Send");
  if (pM && std::atomic_ref<BYTE>(pM->m_bDriverTerminated).load()) SendThrow(__LINE__, ZON_ERR_SOFTWARE);
  if (!pTIP) return;
  auto put = [this](uint16_t wTag, int32_t lValue) {
    PutBufferToQueue(&QueueExtra(), new SDKMsgTagLongC(wTag, lValue));
  };
  put(TAG_BITSPERSAMPLE, pTIP->lTrueBps);
  put(TAG_SAMPLESPERPIXEL, pTIP->lTrueSpp);
  if (pTIP->lTrueSpp == 3) {
    put(TAG_PHOTOMETRIC, 2);
    put(TAG_PLANARCONFIGURATION, 1);
  } else {
    put(TAG_PHOTOMETRIC, IsInvertedBilevelPage(pTIP) ? 1 : 0);
  }
  const bool bSwapped = pTIP->IsWidthLengthSwapped();
  put(TAG_IMAGEWIDTH, bSwapped ? pTIP->lAddScaleLength : pTIP->lAddScaleWidth);
  put(TAG_IMAGELENGTH, bSwapped ? pTIP->lAddScaleWidth : pTIP->lAddScaleLength);
}

CImageInfo* SDKDriverC::SendImageData(CImageInfo* pImage, CFilterParams* pTIP, bool bDelete) {
  if (!pImage || !pTIP) return pImage;
  // With bDelete the image is the operation's from here on, whatever happens.
  std::unique_ptr<CImageInfo> owned(bDelete ? pImage : nullptr);
  auto send = [this](SDKMsgDataBaseC* pMsg) {
    std::unique_ptr<SDKMsgDataBaseC> msg(pMsg);
    if (pM && std::atomic_ref<BYTE>(pM->m_bDriverTerminated).load()) SendThrow(__LINE__, ZON_ERR_SOFTWARE);
    PutBufferToQueue(&QueueExtra(), msg.get());
    msg.release();
  };

  const BYTE* src = pImage->Buffer();
  const uint32_t dwTotal = pImage->BufferSize();
  const LONG lSpp = pImage->Spp();
  if (lSpp == 3 && pImage->RGBOrder() == PLANE_ORDER) {
    // Each line's three planes become pixel triplets; whole lines per message.
    const int32_t lBytesPerSample = pImage->Bps() > 8 ? 2 : 1;
    const int32_t lWidth = std::min<int32_t>(pImage->Width(), pImage->Sync() / lBytesPerSample);
    const uint32_t dwLineOut = static_cast<uint32_t>(lWidth) * 3u * static_cast<uint32_t>(lBytesPerSample);
    const size_t lineIn = static_cast<size_t>(pImage->BytesPerLine());
    if (dwLineOut == 0) return owned ? nullptr : pImage;
    const int32_t lPerMessage = std::max<int32_t>(1, static_cast<int32_t>(km::driver::kFilterSendBytes / dwLineOut));
    for (int32_t y = 0; y < pImage->Height(); y += lPerMessage) {
      const int32_t lLines = std::min<int32_t>(lPerMessage, pImage->Height() - y);
      SDKMsgDataBaseC* pMsg = CreateSDKMsgDataC(dwLineOut * static_cast<uint32_t>(lLines));
      km::driver::InterleavePlaneLines(pMsg->GetPtr(), src + static_cast<size_t>(y) * lineIn, lWidth,
                                       pImage->Sync(), lLines, lBytesPerSample);
      send(pMsg);
    }
  } else if (lSpp == 3 || lSpp == 1) {
    // Colour already in pixels goes as it is; one sample is inverted unless its polarity matches
    // the photometric interpretation.
    const bool bInverted = pImage->IsInverted();
    const bool bAsIs = lSpp == 3 || (pTIP->lPhotometric == 1 && !bInverted) || (pTIP->lPhotometric == 0 && bInverted);
    for (uint32_t dwDone = 0; dwDone < dwTotal;) {
      const uint32_t dwBytes = std::min(km::driver::kFilterSendBytes, dwTotal - dwDone);
      SDKMsgDataBaseC* pMsg = CreateSDKMsgDataC(dwBytes);
      if (bAsIs) {
        std::memcpy(pMsg->GetPtr(), src + dwDone, dwBytes);
      } else {
        km::driver::CopyInverted(pMsg->GetPtr(), src + dwDone, dwBytes);
      }
      send(pMsg);
      dwDone += dwBytes;
    }
  } else {
    SendThrow(__LINE__, ZON_ERR_UNKNOWN);
  }
  return owned ? nullptr : pImage;
}
