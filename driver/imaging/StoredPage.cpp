// Images of pages kept whole in a page buffer, for the procedures that work on stored pages: a
// JPEG page is decoded (its frame first given the page's real size), a raw page read into an
// image of the page's geometry.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ErrorCodes.h"
#include "classlib/ImageInfo.h"
#include "classlib/LargeBuffer.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/JpegCodec.h"
#include "driver/imaging/JpegStream.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

[[noreturn]] void StoredThrow(int iLine, int32_t lCode) {
  LogPrintf("FilterProcess(%d) : throw %d", iLine, static_cast<int>(lCode));
  throw lCode;
}

}  // namespace

CImageInfo* SDKDriverC::LoadJpegPage(PageBuffer* pBuffer, CFilterParams* pTIP) {
  if (!pBuffer || !pTIP) return nullptr;
  const bool bChunky = pTIP->lPlanar == 1 || pTIP->lPlanar == 5000;
  const LONG lLineBytes = bChunky ? pTIP->lTransferSync : pTIP->lTransferSync * pTIP->lSpp;
  if (lLineBytes <= 0) StoredThrow(__LINE__, ZON_ERR_SOFTWARE);
  const DWORD n = pBuffer->GetSize();
  const LONG lHeight = static_cast<LONG>(n / static_cast<DWORD>(lLineBytes));
  std::unique_ptr<CImageInfo> image;
  if (pTIP->lCompression == 6) {
    pBuffer->SetPointer(0, nullptr, 0);
    std::unique_ptr<BYTE, decltype(&std::free)> block(static_cast<BYTE*>(std::calloc(n ? n : 1, 1)), &std::free);
    if (!block) StoredThrow(__LINE__, ZON_ERR_NOMEM);
    try {
      pBuffer->Read(block.get(), n);
    } catch (int) {
      StoredThrow(__LINE__, km::classlib::kErrRead);
    }
    km::driver::imaging::JpegPatchSOF0Size(block.get(), static_cast<int32_t>(n), pTIP->lWidth, pTIP->lLength, false);
    CJpegDC decoder;
    decoder.m_pDriver = this;
    decoder.m_pFilterParams = pTIP;
    decoder.PutData(block.get(), static_cast<int32_t>(n));
    block.reset();
    image.reset(decoder.Detach());
  } else {
    image.reset(LoadRawPage(pBuffer, pTIP->lWidth, pTIP->lTransferSync, lHeight, pTIP->lBps, pTIP->lSpp,
                            bChunky ? PIXEL_ORDER : PLANE_ORDER));
  }
  if (image) ApplyScanResolution(*image, *pTIP);
  return image.release();
}

CImageInfo* SDKDriverC::LoadRawPage(CLargeBuffer* pBuffer, LONG lWidth, LONG lSync, LONG lHeight, LONG lBps,
                                    LONG lSpp, LONG lRGBOrder) {
  if (!pBuffer) return nullptr;
  std::unique_ptr<CImageInfo> image;
  try {
    image = std::make_unique<CImageInfo>(lWidth, lSync, lHeight, lBps, lSpp, lRGBOrder);
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (int) {
    return nullptr;
  }
  if (lBps == 1 && lSpp == 1) image->MarkInverted(true);
  // The buffer may hold more than whole lines: the image takes what fits.
  const DWORD dwBytes = std::min(pBuffer->GetSize(), image->BufferSize());
  pBuffer->SetPointer(0, nullptr, 0);
  if (dwBytes) pBuffer->Read(image->Buffer(), dwBytes);
  return image.release();
}
