// JPEG pages as images: the page codec's end handler that runs the JPEG page chain on the decoded
// page and its block-wise imprint, the decoding of a mode-1 page image, and the JPEG stream of a
// generated page.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ErrorCodes.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterSteps.h"
#include "driver/imaging/JpegCodec.h"
#include "driver/imaging/JpegStream.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

[[noreturn]] void JpegPageThrow(int iLine, int32_t lCode) {
  LogPrintf("JpegPage(%d) : throw %d", iLine, static_cast<int>(lCode));
  throw lCode;
}

LONG WholePart(const SDKHostRational& r) { return r.lDenominator ? r.lNumerator / r.lDenominator : 0; }

}  // namespace

int32_t CFltJpegPage::OnImageEnd(IMAGEINFOHEADER* pHeader) {
  try {
    DecompPage(pHeader);
  } catch (const std::bad_alloc&) {
    SetErrorCode(ZON_ERR_NOMEM);
  } catch (int code) {
    SetErrorCode(code == km::classlib::kErrNoMem ? ZON_ERR_NOMEM : code);
  }
  return GetErrorCode() == 0 ? 0 : -1;
}

void CFltJpegPage::DecompPage(IMAGEINFOHEADER* pHeader) {
  if (!pHeader || !m_pDriver || !m_pFilterParams) JpegPageThrow(__LINE__, ZON_ERR_NOMEM);
  SDKDriverC& d = *m_pDriver;
  CFilterParams* pTIP = m_pFilterParams;
  PageBufferList* pData = m_pImageData;
  BYTE* const pCodecBuffer = pHeader->lpBuffer;
  // The codec's pixels, not copied: the codec keeps them until it has coded what goes back.
  std::unique_ptr<CImageInfo> image(new CImageInfo(pHeader->lWidth, pHeader->lSync, pHeader->lHeight, pHeader->lBps,
                                                   pHeader->lSpp, pHeader->lRGBOrder, pCodecBuffer,
                                                   pHeader->dwBufferSize));
  if (pHeader->lXResolution != 0) {
    image->SetResolution(pHeader->lXResolution, pHeader->lYResolution);
  } else {
    image->SetResolution(WholePart(pTIP->ratXRes), WholePart(pTIP->ratYRes));
  }
  d.DumpFilterImage("RowDebug", image.get());
  d.DumpFilterImage("RowDebugJpeg", image.get());

  constexpr int32_t n = km::driver::kFilterFirstBlock | km::driver::kFilterLastBlock;
  // A step owns what it gets and hands on what goes on (null after a failure it recorded); one
  // that throws has left its image here.
  auto run = [&](auto&& step, const char* pszDump, const char* pszJpegDump) {
    if (!image) return;
    CImageInfo* pOut = step(image.get());
    (void)image.release();
    image.reset(pOut);
    if (image && pszDump) d.DumpFilterImage(pszDump, image.get());
    if (image && pszJpegDump) d.DumpFilterImage(pszJpegDump, image.get());
  };
  run([&](CImageInfo* p) { return d.FltColorToGray(p, pTIP, n, nullptr); }, "Color2Gray", nullptr);
  run([&](CImageInfo* p) { return d.FltDeleteHole(p, pTIP, pData); }, "FLT_DELETE_HOLE", nullptr);
  run([&](CImageInfo* p) { return d.FltAddon(p, pTIP, n, nullptr); }, "AddonDebug", "AddonDebugJpeg");
  run([&](CImageInfo* p) { return d.FltPageSize(p, pTIP, n, nullptr); }, "SizeDebug", "SizeDebugJpeg");
  run([&](CImageInfo* p) { return d.FltMask(p, pTIP, n, nullptr); }, "MaskDebug", "MaskDebugJpeg");
  if (image) {
    // The hooks look at the page; what they hand back is not used.
    (void)d.FltHook2(image.get(), pTIP, pData);
    (void)d.FltHook1(image.get(), pTIP, pData);
  }
  run([&](CImageInfo* p) { return d.FltRotate90(p, pTIP, n, nullptr); }, "Rotate90", "Rotate90Jpeg");
  run([&](CImageInfo* p) { return d.FltPageEnd(p, pTIP, n, nullptr); }, nullptr, nullptr);
  if (!image) {
    const int32_t i = pTIP->nFilterIndex == 1 ? 1 : 0;
    const int32_t lRecorded = d.m_alFilterStepError[i];
    JpegPageThrow(__LINE__, lRecorded != 0 ? lRecorded : ZON_ERR_NOMEM);
  }
  *pHeader = *image->GetHeader();
  if (image->Buffer() == pCodecBuffer) {
    // Still the codec's pixels: the header says what became of them.
    image.reset();
  } else {
    // New pixels: they must live until the codec has coded them.
    m_pResult = std::move(image);
  }
  WriteLog("CFltJpegPage::DecompPage end");
}

int32_t CFltJpegPage::AddonBlock(BYTE* pData, int32_t length) {
  if (GetErrorCode() == 0 && pData && length > 0) {
    try {
      if (!m_pDriver || !m_pFilterParams) JpegPageThrow(__LINE__, ZON_ERR_NOMEM);
      const IMAGEINFOHEADER& h = Header();
      const int64_t planes = h.lRGBOrder == PLANE_ORDER ? std::max<LONG>(h.lSpp, 1) : 1;
      const int64_t lineBytes = static_cast<int64_t>(h.lSync) * planes;
      const LONG lLines = lineBytes > 0 ? static_cast<LONG>(length / lineBytes) : 0;
      // Less than a line (or no header to read lines by) has nothing to imprint on.
      if (lLines > 0) {
        std::unique_ptr<CImageInfo> block(new CImageInfo(h.lWidth, h.lSync, lLines, h.lBps, h.lSpp, h.lRGBOrder,
                                                         pData, static_cast<DWORD>(length)));
        if (h.lXResolution != 0) {
          block->SetResolution(h.lXResolution, h.lYResolution);
        } else {
          block->SetResolution(WholePart(m_pFilterParams->ratXRes), WholePart(m_pFilterParams->ratYRes));
        }
        const LONG lDone = LineCount();
        int32_t n = 0;
        if (lLines == h.lHeight) {
          n = km::driver::kFilterFirstBlock | km::driver::kFilterLastBlock;
        } else if (lDone + lLines == h.lHeight) {
          n = km::driver::kFilterLastBlock;
        } else if (lDone == 0) {
          n = km::driver::kFilterFirstBlock;
        }
        std::unique_ptr<CImageInfo> out(m_pDriver->FltAddon(block.release(), m_pFilterParams, n, nullptr));
        if (!out) JpegPageThrow(__LINE__, ZON_ERR_NOMEM);
        if (out->Buffer() != pData && out->Buffer())
          std::memcpy(pData, out->Buffer(), std::min<size_t>(static_cast<size_t>(length), out->BufferSize()));
      }
    } catch (const std::bad_alloc&) {
      SetErrorCode(ZON_ERR_NOMEM);
    } catch (int code) {
      SetErrorCode(code == km::classlib::kErrNoMem ? ZON_ERR_NOMEM : code);
    }
  }
  return CJpegDCBase::OnImageLine(pData, length);
}

CImageInfo* SDKDriverC::JpegPageThawing(CImageInfo* pImage, CFilterParams* pTIP) {
  if (!pImage || !pTIP || !pTIP->IsJpegMode1()) return pImage;
  std::unique_ptr<CImageInfo> jpeg(pImage);
  CJpegDC decoder;
  decoder.m_pDriver = this;
  decoder.m_pFilterParams = pTIP;
  decoder.PutData(jpeg->Buffer(), static_cast<int32_t>(jpeg->BufferSize()));
  std::unique_ptr<CImageInfo> image(decoder.Detach());
  if (!image) JpegPageThrow(__LINE__, ZON_ERR_NOMEM);
  DumpFilterImage("JpegPageThawing", image.get());
  return image.release();
}

SDKMsgDataBaseC* SDKDriverC::CreateJpegImage(LONG lWidth, LONG lHeight, LONG lBps, LONG lSpp) {
  CJpegEncode encoder(lWidth, lHeight, lBps, lSpp);
  CImageInfo& source = encoder.Image();
  BYTE* p = source.Buffer();
  const DWORD dwSize = source.BufferSize();
  for (DWORD i = 0; dwSize - i > 2; i += 2) {
    p[i] = 0xFF;
    p[i + 1] = 0x00;
  }
  encoder.PutData(km::driver::imaging::JpegTemplate, km::driver::imaging::kJpegTemplateBytes);
  CLargeBuffer& output = encoder.Output();
  std::unique_ptr<SDKMsgDataBaseC> pMsg(CreateSDKMsgDataC(output.GetSize()));
  if (!pMsg) JpegPageThrow(__LINE__, ZON_ERR_NOMEM);
  output.SetPointer(0, nullptr, 0);
  if (output.GetSize()) output.Read(pMsg->GetPtr(), output.GetSize());
  return pMsg.release();
}
