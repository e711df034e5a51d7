// Images over raw scanner data: a block of the filter thread's data messages, and the common
// builder over a buffer that derives a missing height or stride from the buffer's size. The
// resolution and polarity rules both image builders share live here too.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKRatC.h"
#include "platform/msgbox.h"

namespace {

[[noreturn]] void BuildThrow(int iLine, int32_t lCode) {
  LogPrintf("ImageFromMessage(%d) : throw %d", iLine, static_cast<int>(lCode));
  throw lCode;
}

[[noreturn]] void NoCodeHere(int iLine) {
  char szText[96];
  std::snprintf(szText, sizeof(szText), "No Code Here %s : %d", "ImageFromMessage.cpp", iLine);
  MessageBox(nullptr, szText, nullptr, MB_OK);
  BuildThrow(iLine, ZON_ERR_SOFTWARE);
}

}  // namespace

void SDKDriverC::ApplyScanResolution(CImageInfo& image, const CFilterParams& tip) {
  // The scanner read at the output resolution over the scale; the stretch step scales back.
  if (tip.ratImageWidthPercentage.lNumerator == 0 || tip.ratImageWidthPercentage.lDenominator == 0 ||
      tip.ratImageLengthPercentage.lNumerator == 0 || tip.ratImageLengthPercentage.lDenominator == 0) {
    BuildThrow(__LINE__, ZON_ERR_SOFTWARE);
  }
  const LONG x = (SDKRatC(tip.ratXRes) / SDKRatC(tip.ratImageWidthPercentage)).ToLong();
  const LONG y = (SDKRatC(tip.ratYRes) / SDKRatC(tip.ratImageLengthPercentage)).ToLong();
  image.SetResolution(x, y);
  image.MarkInverted(tip.lPhotometric == 0);
}

namespace {

// The image geometry of a data block's lines: chunky colour at three bytes a pixel, everything
// else at the transfer line rounded up to four bytes.
struct BlockGeometry {
  bool bChunky;
  LONG lSync;
  LONG lHeight;
};

BlockGeometry GeometryOfBlock(const SDKMsgDataBaseC& msg, const CFilterParams* pTIP) {
  if (!pTIP || pTIP->lTransferSync <= 0 || pTIP->lTrueSpp <= 0) BuildThrow(__LINE__, ZON_ERR_SOFTWARE);
  const bool bChunky = pTIP->lPlanar == 1;
  const LONG lSync = pTIP->lTrueSpp == 3 && bChunky ? pTIP->lWidth * 3 : (pTIP->lTransferSync + 3) & ~LONG{3};
  const LONG lHeight = static_cast<LONG>(msg.GetSize() / static_cast<uint32_t>(pTIP->lTransferSync * pTIP->lTrueSpp));
  return {bChunky, lSync, lHeight};
}

// Holds a data message whose buffer an image was made over.
class MessageKeeper final : public CImageBufferKeeper {
 public:
  explicit MessageKeeper(std::unique_ptr<SDKMsgDataBaseC> msg) : m_pMsg(std::move(msg)) {}

 private:
  std::unique_ptr<SDKMsgDataBaseC> m_pMsg;
};

}  // namespace

CImageInfo* SDKDriverC::CreateImageFromMsgData(SDKMsgDataBaseC* pMsg, CFilterParams* pTIP) {
  if (!pMsg || pMsg->GetSize() < 1) return nullptr;
  const BlockGeometry g = GeometryOfBlock(*pMsg, pTIP);
  std::unique_ptr<CImageInfo> image(CreateImageInfo(pMsg->GetPtr(), pMsg->GetSize(), pTIP->lWidth, g.lSync, g.lHeight,
                                                    pTIP->lBps, pTIP->lTrueSpp, g.bChunky ? PIXEL_ORDER : PLANE_ORDER));
  if (image) ApplyScanResolution(*image, *pTIP);
  return image.release();
}

CImageInfo* SDKDriverC::TakeImageFromMsgData(std::unique_ptr<SDKMsgDataBaseC> msg, CFilterParams* pTIP) {
  if (!msg || msg->GetSize() < 1) return nullptr;
  const BlockGeometry g = GeometryOfBlock(*msg, pTIP);
  const LONG lOrder = g.bChunky ? PIXEL_ORDER : PLANE_ORDER;
  const uint64_t planes = lOrder == PLANE_ORDER ? static_cast<uint64_t>(pTIP->lTrueSpp) : 1u;
  const uint64_t lines = static_cast<uint64_t>(g.lHeight) * planes;
  const SharedBuffer* pShared = msg->GetSharedBuffer();
  // The message's lines lie at the image's stride exactly when the copy would be one straight
  // run (its size over the lines is the stride), and its bytes are its alone when no other
  // message refers to its block: a step may then write the lines in place.
  // A block that fills less than half its message is copied: kept, the message would hold more
  // memory than the lines need.
  const bool bOwnBytes = !pShared || pShared->RefCount() == 1;
  const bool bAtStride = g.lHeight > 0 && g.lSync > 0 && msg->GetSize() / lines == static_cast<uint64_t>(g.lSync);
  const bool bFilled = static_cast<uint64_t>(msg->GetSize()) * 2 >= msg->GetCapacity();
  if (!bOwnBytes || !bAtStride || !bFilled) {
    std::unique_ptr<CImageInfo> image(CreateImageFromMsgData(msg.get(), pTIP));
    return image.release();
  }
  BYTE* pBuffer = msg->GetPtr();
  const DWORD dwBytes = static_cast<DWORD>(static_cast<uint64_t>(g.lSync) * lines);
  std::unique_ptr<CImageInfo> image;
  try {
    image = std::make_unique<CImageInfo>(pTIP->lWidth, g.lSync, g.lHeight, pTIP->lBps, pTIP->lTrueSpp, lOrder, pBuffer,
                                         dwBytes, std::make_unique<MessageKeeper>(std::move(msg)));
  } catch (const std::bad_alloc&) {
    BuildThrow(__LINE__, ZON_ERR_NOMEM);
  } catch (int) {
    BuildThrow(__LINE__, ZON_ERR_NOMEM);
  }
  ApplyScanResolution(*image, *pTIP);
  return image.release();
}

CImageInfo* SDKDriverC::CreateImageInfo(const BYTE* pBuffer, DWORD dwSize, LONG lWidth, LONG lSync, LONG lHeight,
                                        LONG lBps, LONG lSpp, LONG lRGBOrder) {
  LogPrintf("CreateImageInfo  lpBuffer=0x%08x  dwBufferSize=%d  lWidth=%d  lSync=%d  lHeight=%d  lBps=%d  lSpp=%d  "
            "lRGBOrder=%d",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(pBuffer)), static_cast<int>(dwSize), lWidth, lSync,
            lHeight, lBps, lSpp, lRGBOrder);
  if (lHeight == 0 && lSync == 0) BuildThrow(__LINE__, ZON_ERR_SOFTWARE);
  if (dwSize == 0 && (lHeight == 0 || lSync == 0)) BuildThrow(__LINE__, ZON_ERR_SOFTWARE);
  if (lSpp <= 0 || lHeight < 0 || lSync < 0) BuildThrow(__LINE__, ZON_ERR_SOFTWARE);
  if (lHeight == 0) {
    if (lRGBOrder != PLANE_ORDER) NoCodeHere(__LINE__);
    lHeight = static_cast<LONG>(dwSize / static_cast<DWORD>(lSync * lSpp));
    if (lHeight == 0) BuildThrow(__LINE__, ZON_ERR_SOFTWARE);
  }
  if (lSync == 0) {
    if (lRGBOrder != PLANE_ORDER) NoCodeHere(__LINE__);
    lSync = static_cast<LONG>(dwSize / static_cast<DWORD>(lSpp * lHeight));
  }
  // An image over data is written whole here, the bytes the data does not reach cleared: its
  // memory is not cleared first.
  const bool bData = pBuffer && dwSize != 0;
  std::unique_ptr<CImageInfo> image;
  try {
    image = bData ? std::make_unique<CImageInfo>(lWidth, lSync, lHeight, lBps, lSpp, lRGBOrder, kImageForOverwrite)
                  : std::make_unique<CImageInfo>(lWidth, lSync, lHeight, lBps, lSpp, lRGBOrder);
  } catch (const std::bad_alloc&) {
    BuildThrow(__LINE__, ZON_ERR_NOMEM);
  } catch (int) {
    BuildThrow(__LINE__, ZON_ERR_NOMEM);
  }
  if (!bData) return image.release();
  const LONG lPlanes = lRGBOrder == PLANE_ORDER ? lSpp : 1;
  const size_t lines = static_cast<size_t>(lHeight) * static_cast<size_t>(lPlanes);
  const size_t bufSync = dwSize / lines;
  const size_t sync = static_cast<size_t>(image->Sync());
  BYTE* out = image->Buffer();
  if (sync == bufSync) {
    const size_t total = image->BufferSize();
    const size_t n = std::min<size_t>(dwSize, total);
    std::memcpy(out, pBuffer, n);
    std::memset(out + n, 0, total - n);
    return image.release();
  }
  LogPrintf("CreateImageInfo adjust sync (pImg->Sync()=%d, lBufSync=%d)", image->Sync(), static_cast<int>(bufSync));
  const size_t row = std::min(bufSync, sync);
  for (size_t y = 0; y < lines; ++y) {
    std::memcpy(out + y * sync, pBuffer + y * bufSync, row);
    std::memset(out + y * sync + row, 0, sync - row);
  }
  return image.release();
}
