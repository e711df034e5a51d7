// Shading correction of the blocks of a page.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "classlib/SampleRoutines.h"
#include "driver/imaging/BlockSteps.h"
#include "driver/object/GammaShading.h"
#include "kit/base/ZonCodes.h"
#include "platform/files.h"

namespace km::driver::imaging {

namespace {

// A reference line of the page's side: at most the side's own bytes, never past the buffer.
struct SideLine {
  const BYTE* data = nullptr;
  DWORD bytes = 0;
};

// An offset at or past the end gives a null line of 0 bytes, which CShadingRef::Load takes as an
// empty reference. Otherwise the length is cut to what is left: offset 600 in a buffer of 1000
// bytes gives at most 400.
SideLine SideOf(const ShadingBuffer& buffer, size_t offset, DWORD lineBytes, DWORD sideBytes) {
  SideLine line;
  if (buffer.empty() || offset >= buffer.size()) return line;
  line.data = buffer.data() + offset;
  line.bytes = static_cast<DWORD>(std::min<size_t>({lineBytes, sideBytes, buffer.size() - offset}));
  return line;
}

void LoadRef(CShadingRef* pRef, const SideLine& line) {
  // CShading makes no reference for a maximum of 0, so a null pointer is normal here and the line
  // is skipped.
  if (pRef) pRef->Load(line.data, line.bytes);
}

void FillRef(CShadingRef* pRef, DWORD bytes) {
  if (pRef) pRef->Fill(255, bytes);
}

void DumpBlack(CShadingRef& black) {
  std::string folder;
  if (!GetPrivateTempFolder(folder)) return;
  std::string text;
  const DWORD words = black.GetLineBytes() / 2;
  for (DWORD i = 0; i < words; ++i) {
    const BYTE* p = black.GetLine(0) + 2 * static_cast<size_t>(i);
    // Two bytes form one number, low byte first: 0x34 and 0x12 are written as 4660.
    text += std::to_string(p[0] | (p[1] << 8)) + "\n";
  }
  km::platform::WriteFileAtomically(folder + "ShBlack.txt", text);
}

// The 8-bit maxima stay within the data's range.
int32_t Max8(int32_t value) { return std::clamp(value, 0, 255); }

// A colour block whose samples lie together per pixel: each line goes through the colour rule as
// its three planes and back.
void CorrectPixelOrderColour(CShading& shading, CImageInfo& image) {
  const size_t width = static_cast<size_t>(std::max<LONG>(image.Width(), 0));
  const size_t sync = static_cast<size_t>(std::max<LONG>(image.Sync(), 0));
  // This also catches a sync of 0, by which the line count below would divide.
  if (width == 0 || sync < 3 * width) return;
  std::vector<BYTE> planes;
  try {
    planes.resize(3 * width);
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
  BYTE* red = planes.data();
  BYTE* green = red + width;
  BYTE* blue = green + width;
  // The planes lie width bytes apart in the scratch buffer, not a sync apart. Correct takes three
  // strides as one line, so the buffer of 3 * width bytes is exactly one line per call.
  shading.SetStride(static_cast<int32_t>(width));
  const size_t lines = image.BufferSize() / sync;
  for (size_t y = 0; y < lines; ++y) {
    BYTE* line = image.Buffer() + y * sync;
    for (size_t x = 0; x < width; ++x) {
      red[x] = line[3 * x];
      green[x] = line[3 * x + 1];
      blue[x] = line[3 * x + 2];
    }
    // Calling this per line is cheap, since the levels are cached and recomputed only when a
    // reference, the width or the mask changes.
    shading.Correct(planes.data(), static_cast<DWORD>(planes.size()), -1);
    for (size_t x = 0; x < width; ++x) {
      line[3 * x] = red[x];
      line[3 * x + 1] = green[x];
      line[3 * x + 2] = blue[x];
    }
  }
}

}  // namespace

std::unique_ptr<CShading> MakePageShading(const CImageInfo& image, const CFilterParams& params,
                                          const SHADINGDATA& data, const ShadingOptions& options) {
  const int32_t bps = params.lBps;
  std::unique_ptr<CShading> shading;
  try {
    if (bps == 8) {
      // With a maximum of at most 255 the gain table has 256 entries, and its largest gain, 255 *
      // 256 = 65280, still fits the 16-bit gains of the 8-bit rule.
      shading = std::make_unique<CShading>(Max8(options.lWhiteMax), Max8(options.lRedMax), Max8(options.lGreenMax),
                                           Max8(options.lBlueMax));
    } else if (bps == 12 || bps == 16) {
      // 4095 selects the gain table of 4096 entries. The zeros mean that no red, green or blue
      // reference exists, so the loads and fills for them below do nothing.
      shading = std::make_unique<CShading>(4095, 0, 0, 0);
    } else {
      LogPrintf("ShadingStep(%d) : throw %d", __LINE__, ZON_ERR_SOFTWARE);
      throw ZON_ERR_SOFTWARE;
    }
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
  // Image to reference resolution, as a fraction.
  const int64_t num = static_cast<int64_t>(params.ratXRes.lNumerator) * data.lResDenominator;
  const int64_t den = static_cast<int64_t>(params.ratXRes.lDenominator) * data.lResNumerator;
  // The products are formed in 64 bits and must fit 32 to be used; a zero, negative or too large
  // term falls back to 1:1. An image at 300 with a reference at 600 gives 300/600, and Resample
  // then keeps every second sample.
  const bool ratioOk = num > 0 && den > 0 && num <= INT32_MAX && den <= INT32_MAX;
  const DWORD sideBytes = static_cast<DWORD>(std::max(data.lCount, 0));
  const DWORD samples = sideBytes * 8u / static_cast<DWORD>(bps);
  // Samples are widened to whole bytes and the line padded to 4 bytes. For 12 bits, 1500 packed
  // bytes are 1000 samples, which take 2000 bytes here.
  const DWORD lineBytes = ((samples * static_cast<DWORD>((bps + 7) & ~7) + 31) & ~31u) / 8;
  // The back side's line follows the front's in the same buffer, one side's bytes further on.
  const size_t side = params.IsBackSide() ? sideBytes : 0;
  const bool enhanced = params.IsEnhancedColorInternal();
  // Setup has to come before any Load, which uses the sample size and the ratio set here to count
  // and resample the line. For 16-bit data the used bits choose between the 12-bit and the 16-bit
  // routine.
  shading->Setup(0, image.Width(), image.Sync(), bps == 16 ? params.lUsedBps : image.Bps(), image.Spp(),
                 ratioOk ? static_cast<int32_t>(num) : 1, ratioOk ? static_cast<int32_t>(den) : 1);

  const SideLine black = SideOf(enhanced ? data.pbShadingDataEnhancedBlack : data.pbShadingDataBlack, side,
                                lineBytes, sideBytes);
  if (bps == 12 && black.data) {
    // The black line comes packed: unpacked into a 16-bit line, then its even samples put in the
    // first half and its odd ones in the second, as the page's own lines are split.
    const DWORD words = lineBytes / 2 + 1;
    std::unique_ptr<WORD[]> unpacked(new (std::nothrow) WORD[words]());
    if (!unpacked) {
      LogPrintf("ShadingStep(%d) : throw %d", __LINE__, ZON_ERR_NOMEM);
      throw ZON_ERR_NOMEM;
    }
    // Three packed bytes hold two samples, so 1500 bytes give 1000. The smallest of the three
    // limits keeps both the reading and the writing inside their buffers.
    const DWORD count = std::min<DWORD>({samples, static_cast<DWORD>(black.bytes * 2 / 3), words});
    Unpack12Bits(black.data, count, unpacked.get(), unpacked.get() + 1, 2);
    if (!SplitEvenOddWordsInPlace(unpacked.get(), count, 1)) {
      LogPrintf("ShadingStep(%d) : throw %d", __LINE__, ZON_ERR_NOMEM);
      throw ZON_ERR_NOMEM;
    }
    // Load copies the bytes, so the temporary line can go right afterwards.
    shading->m_pBlack->Load(reinterpret_cast<const BYTE*>(unpacked.get()), std::min<DWORD>(lineBytes, count * 2));
    LogPrintf("ShadingStep(%d) : delete [] lpBlackLine 0x%08x", __LINE__,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(unpacked.get())));
    unpacked.reset();
  } else {
    LoadRef(shading->m_pBlack, black);
  }
  // The dump comes after the load, so it shows the line as unpacked, split and resampled.
  if (options.lDebug != 0) DumpBlack(*shading->m_pBlack);

  auto pick = [&](const ShadingBuffer& e, const ShadingBuffer& n) {
    return SideOf(enhanced ? e : n, side, lineBytes, sideBytes);
  };
  const int32_t dropout = params.GetDropOut();
  const int32_t colour = params.GetColorEnhance();
  CShadingRef* white = shading->m_pWhite;
  // Dropout wins over colour emphasis when both are set. Either one puts a single colour's line in
  // the white reference: a value of 1 takes the R line, 2 the G line, 3 the B line.
  if (dropout >= 1 && dropout <= 3) {
    const SideLine lines[3] = {pick(data.pbShadingDataEnhancedR, data.pbShadingDataDropOutR),
                               pick(data.pbShadingDataEnhancedG, data.pbShadingDataDropOutG),
                               pick(data.pbShadingDataEnhancedB, data.pbShadingDataDropOutB)};
    LoadRef(white, lines[dropout - 1]);
  } else if (colour >= 1 && colour <= 3) {
    const SideLine lines[3] = {pick(data.pbShadingDataEmphasisAndEnhancedR, data.pbShadingDataEmphasisR),
                               pick(data.pbShadingDataEmphasisAndEnhancedG, data.pbShadingDataEmphasisG),
                               pick(data.pbShadingDataEmphasisAndEnhancedB, data.pbShadingDataEmphasisB)};
    LoadRef(white, lines[colour - 1]);
  } else {
    LoadRef(white, pick(data.pbShadingDataEnhancedGray, data.pbShadingDataGray));
    LoadRef(shading->m_pRed, pick(data.pbShadingDataEnhancedR, data.pbShadingDataColorR));
    LoadRef(shading->m_pGreen, pick(data.pbShadingDataEnhancedG, data.pbShadingDataColorG));
    LoadRef(shading->m_pBlue, pick(data.pbShadingDataEnhancedB, data.pbShadingDataColorB));
    // Leaving here keeps the loaded colour lines from being overwritten by the flat fill below.
    return shading;
  }
  const int32_t chosen = dropout >= 1 && dropout <= 3 ? dropout : colour;
  CShadingRef* flat[3] = {shading->m_pRed, shading->m_pGreen, shading->m_pBlue};
  for (int i = 0; i < 3; ++i) {
    // A choice of 2 fills red and blue with 255 and does not touch green.
    if (i != chosen - 1) FillRef(flat[i], lineBytes);
  }
  return shading;
}

// The image is corrected in place and the same pointer comes back, also when nothing is done.
// shading is filled at the first block and reused, so the caller must reset it before a page with
// other data or settings.
CImageInfo* CorrectShading(CImageInfo* pImage, const CFilterParams& params, const SHADINGDATA* pData,
                           std::unique_ptr<CShading>& shading, const ShadingOptions& options) {
  if (!pImage || !pData || !params.IsShadingOn() || options.lCancel != 0) return pImage;
  // Width, depth and samples per pixel are taken from this first block; later blocks are corrected
  // by the same setup.
  if (!shading) shading = MakePageShading(*pImage, params, *pData, options);
  // The colour rule expects three planes one after another within each line, so pixel-order data
  // takes the way through the scratch planes.
  if (pImage->Spp() == 3 && pImage->Bps() == 8 && pImage->RGBOrder() == PIXEL_ORDER) {
    CorrectPixelOrderColour(*shading, *pImage);
    return pImage;
  }
  // The stride is set for each block, because it may differ from the one the object was set up
  // with.
  shading->SetStride(pImage->Sync());
  shading->Correct(pImage->Buffer(), pImage->BufferSize(), -1);
  return pImage;
}

}  // namespace km::driver::imaging
