// 12-bit unpacking and the two-channel split of sensor lines.
#include <cstring>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/SampleRoutines.h"
#include "driver/imaging/BlockSteps.h"
#include "kit/base/ZonCodes.h"

namespace km::driver::imaging {

namespace {

unsigned UnpackAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

std::unique_ptr<CImageInfo> NewImageOrThrow(LONG width, LONG height, LONG bps, LONG spp, LONG order) {
  try {
    auto image = std::make_unique<CImageInfo>(width, height, bps, spp, order);
    if (!image->Buffer() && static_cast<int64_t>(width) * height > 0) throw ZON_ERR_NOMEM;
    return image;
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  } catch (int code) {
    throw code == km::classlib::kErrNoMem ? ZON_ERR_NOMEM : code;
  }
}

}  // namespace

CImageInfo* UnpackTwelveBits(CImageInfo* pImage, bool bSplit) {
  if (!pImage || pImage->Bps() != 12) return pImage;
  const LONG width = pImage->Width();
  const LONG spp = pImage->Spp();
  const bool planar = pImage->RGBOrder() == PLANE_ORDER && spp > 1;
  const LONG planes = planar ? spp : 1;
  const DWORD samples = static_cast<DWORD>(planar ? width : width * spp);
  // Lines too short for their samples are not unpacked.
  if (Packed12Bytes(samples) > static_cast<DWORD>(pImage->Sync())) return pImage;
  auto out = NewImageOrThrow(width, pImage->Height(), 16, spp, pImage->RGBOrder());
  out->SetResolution(pImage->XResolution(), pImage->YResolution());
  out->MarkInverted(pImage->IsInverted());
  const DWORD second = bSplit ? (samples + 1) / 2 : 1;
  for (LONG y = 0; y < pImage->Height() * planes; ++y) {
    const BYTE* in = pImage->Buffer() + static_cast<size_t>(y) * static_cast<size_t>(pImage->Sync());
    auto* line = reinterpret_cast<WORD*>(out->Buffer() + static_cast<size_t>(y) * static_cast<size_t>(out->Sync()));
    Unpack12Bits(in, samples, line, line + second, bSplit ? 1 : 2);
  }
  LogPrintf("UnpackSteps(%d) : delete pImage 0x%08x", __LINE__, UnpackAddress(pImage));
  delete pImage;
  return out.release();
}

CImageInfo* DeinterleaveChannels(CImageInfo* pImage, const CFilterParams& params) {
  if (!pImage || !(params.dwScannerState & state::kTwoChannel)) return pImage;
  const LONG bps = pImage->Bps();
  if (bps != 8 && bps != 16) return pImage;
  const DWORD lines = static_cast<DWORD>(pImage->BufferSize() / static_cast<DWORD>(pImage->Sync()));
  if (bps == 8) {
    if (SplitEvenOddBytesInPlace(pImage->Buffer(), static_cast<DWORD>(pImage->Sync()), lines)) return pImage;
    delete pImage;
    return nullptr;
  }
  try {
    std::unique_ptr<CImageInfo> out = pImage->CreateSameFormat();
    out->SetResolution(pImage->XResolution(), pImage->YResolution());
    SplitEvenOddWords(reinterpret_cast<WORD*>(out->Buffer()), reinterpret_cast<const WORD*>(pImage->Buffer()),
                      static_cast<DWORD>(pImage->Sync()) / 2, lines);
    LogPrintf("UnpackSteps(%d) : delete pImage 0x%08x", __LINE__, UnpackAddress(pImage));
    delete pImage;
    if (params.lSensorValidWidth != 0 && params.lSensorValidWidth <= out->Width()) {
      out->SetWidth(params.lSensorValidWidth);
    }
    return out.release();
  } catch (...) {
    delete pImage;
    return nullptr;
  }
}

}  // namespace km::driver::imaging
