// The page to the host: its image tags and its bytes in data messages, into m_qExtra.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "classlib/ByteUtils.h"
#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "classlib/PlaneLines.h"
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

}  // namespace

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
    put(TAG_PHOTOMETRIC, IsBlackIsZeroPage(pTIP) ? 1 : 0);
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
      PlaneLinesToPixels(pMsg->GetPtr(), src + static_cast<size_t>(y) * lineIn, lWidth, pImage->Sync(), lLines,
                         lBytesPerSample);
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
        CopyInvertedBytes(pMsg->GetPtr(), src + dwDone, dwBytes);
      }
      send(pMsg);
      dwDone += dwBytes;
    }
  } else {
    SendThrow(__LINE__, ZON_ERR_UNKNOWN);
  }
  return owned ? nullptr : pImage;
}
