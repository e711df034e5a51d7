// 12-bit unpacking and the two-channel split of sensor lines.
#include <cstdint>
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

// The unpacked image. The unpacking writes every sample of every line, so its buffer comes from
// the heap as it is, without the clearing pass a fresh image costs (in blocks that pass took
// longer than the unpacking); only what the unpacking leaves is cleared: each line's bytes past
// its samples and the spare line behind the last.
std::unique_ptr<CImageInfo> NewUnpackedImage(const CImageInfo& packed, LONG planes, DWORD sampleBytes) {
  const LONG width = packed.Width(), height = packed.Height(), spp = packed.Spp();
  const int64_t sync = (static_cast<int64_t>(sampleBytes) + 3) / 4 * 4;
  const int64_t lines = static_cast<int64_t>(height) * planes;
  const int64_t size = sync * lines;
  if (width < 0 || height < 0 || sync > INT32_MAX || size > 0xFFFFFFFFll) throw ZON_ERR_NOMEM;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[static_cast<size_t>(size + sync)]);
  if (!buffer) throw ZON_ERR_NOMEM;
  BYTE* p = buffer.get();
  const size_t tail = static_cast<size_t>(sync) - sampleBytes;
  if (tail != 0) {
    for (int64_t y = 0; y < lines; ++y) std::memset(p + y * sync + sampleBytes, 0, tail);
  }
  std::memset(p + size, 0, static_cast<size_t>(sync));
  try {
    auto image = std::make_unique<CImageInfo>(width, static_cast<LONG>(sync), height, 16, spp, packed.RGBOrder(), p,
                                              static_cast<DWORD>(size), true, false);
    buffer.release();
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
  auto out = NewUnpackedImage(*pImage, planes, 2 * samples);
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
  if (!pImage || !params.IsTwoChannel()) return pImage;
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
