// The standard values of the driver base: what the model's definition table says the scanner can
// do, read once at the start, and the image type of the current settings.
#include <cstdint>
#include <new>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKTagSelectorC.h"
#include "kit/tags/SDKUnitText.h"

namespace {

// A tag's long for window 0: through a selector when the tag is kept per window, else item 0.
int32_t LongAtWindow0(SDKTagBaseC& tag) {
  // The order of the tests matters: the count guards GetSelector(0), and the pTag test guards
  // GetTagID16. Only the first selector is looked at, so a tag whose window selector came later
  // would be read as item 0.
  if (tag.GetSelectorCount() > 0 && tag.GetSelector(0).pTag && tag.GetSelector(0).pTag->GetTagID16() == TAG_WINDOW)
    return SDKTagSelectorC(tag, 0, 0).GetLong();
  return tag.GetLong(0);
}

// A long of a tag the driver reaches directly, or the fallback when the driver has no such tag.
int32_t StdLong(const SDKDriverBaseC& driver, SDKStdTag eTag, int32_t lFallback) {
  SDKTagBaseC* tag = driver.StdTag(eTag);
  return tag ? LongAtWindow0(*tag) : lFallback;
}

// The read memo's index for a tag's long at window 0 (whichever window is selected), apart from
// the tag's own items.
constexpr int32_t kAtWindow0 = INT32_MIN;

// StdLong for the image type, which every setting that depends on the image kind asks, often
// many times in one request or step: the read memo keeps the value under the selected windows
// and drops it with a store of what it read, which spares the Window switches and the reads
// below them.
int32_t ImageLong(const SDKDriverBaseC& driver, SDKStdTag eTag, int32_t lFallback) {
  SDKTagBaseC* tag = driver.StdTag(eTag);
  // The fallback is returned before the memo is involved, because an entry needs a tag to belong
  // to.
  if (!tag) return lFallback;
  return SDKReadMemoC::Validated(*tag, kAtWindow0, [tag] { return LongAtWindow0(*tag); });
}

}  // namespace

// The low byte of a code is the bits per sample, the next byte the samples per pixel, and a third
// byte of 2 or more passes at once. So 0x108 and 0x308 are standard, 0x110 and 0x304 are not, and
// 0x03030104 passes by its third byte, 3.
bool IsStandardImageFormat(uint32_t dwCode) {
  if (((dwCode >> 16) & 0xFF) >= 2) return true;
  const uint32_t samples = (dwCode >> 8) & 0xFF;
  const uint32_t bits = dwCode & 0xFF;
  return (samples == 1 && (bits == 1 || bits == 4 || bits == 8)) || (samples == 3 && bits == 8);
}

// ---- Image type of the current settings ----

bool SDKDriverBaseC::IsPaletteImage() {
  // The members are tested first, so a model without palette colour never costs a tag read here.
  // The 3 is the palette value of TIFF's photometric tag; a driver without that tag gets 0 and so
  // false.
  if (!(m_bColourWith1Bit || m_bColourWith2Or4Bit) || !(m_lPaletteOptions & 1)) return false;
  return ImageLong(*this, StdTagPhotoMetric, 0) == 3;
}

// The kinds overlap: one sample of one bit without a palette answers true for both bitonal and
// grey, and with a palette for both bitonal and colour. Callers that need a single answer use
// GetImageType.
bool SDKDriverBaseC::CheckImageType(int32_t iKind) {
  const int32_t samples = ImageLong(*this, StdTagSamplesPerPixel, 1);
  const int32_t bits = ImageLong(*this, StdTagBitsPerSample, 1);
  switch (iKind) {
    case SDK_IMAGE_BITONAL:
      return samples == 1 && bits == 1;
    case SDK_IMAGE_GREY:
      return samples == 1 && bits >= 1 && !IsPaletteImage();
    case SDK_IMAGE_COLOUR:
      return samples == 3 || (samples == 1 && IsPaletteImage());
    default:
      return false;
  }
}

// The order of the tests decides: depth is asked before the palette, so a one-bit palette image is
// reported as bitonal and only deeper ones as colour.
int32_t SDKDriverBaseC::GetImageType() {
  if (ImageLong(*this, StdTagSamplesPerPixel, 1) == 3) return SDK_IMAGE_COLOUR;
  if (ImageLong(*this, StdTagBitsPerSample, 1) <= 1) return SDK_IMAGE_BITONAL;
  return IsPaletteImage() ? SDK_IMAGE_COLOUR : SDK_IMAGE_GREY;
}

// Both orientations count from 1, and the result does too: 1 means equal, and the difference wraps
// within 1 to 4. With scan 4 and data 1, the difference is -3, -3 & 3 is 1, and the result is 2.
int32_t SDKDriverBaseC::GetOrientationDelta() {
  const int32_t s = StdLong(*this, StdTagScanOrientation, 1);
  const int32_t d = StdLong(*this, StdTagDataOrientation, 1);
  return ((d - s) & 3) + 1;
}

// ---- Reading the definition table ----

bool SDKDriverBaseC::KeepScanOptions(uint32_t dwScanOptions) { return (dwScanOptions & 4) != 0; }

// Later blocks build on earlier ones: the depth loops set the colour flags and the format list
// that the palette codes at the end depend on. A failed allocation throws ZON_ERR_NOMEM midway,
// with the members after that point not yet set.
void SDKDriverBaseC::InitStandardTags() {
  m_ImageFormatList.Clear();
  m_GreyBitsList.Clear();
  m_StdGreyBitsList.Clear();
  m_ColourBitsList.Clear();
  m_StdColourBitsList.Clear();
  m_SamplesPerPixelList.Clear();
  for (auto& list : m_CompressionList) list.Clear();
  // The compression loop below only ever sets these flags, so they have to be zeroed here for a
  // repeated run.
  m_bG4 = m_bG3OneDim = m_bG3TwoDim = m_bGreyJbig = m_bBitonalJbig = m_bJpeg = m_bGreyJpeg = 0;
  const SDKDefValueC def(GetDefaultValueTable(), m_nModel);

  const bool keepOptions = KeepScanOptions(static_cast<uint32_t>(def.GetLong(11100, 37)));

  // Bitonal.
  m_dwImageFormatMask = 0;
  // A model with grey gets the bitonal entries even when key 1000 is 0. That is why the grey block
  // does not append a sample count of 1 itself.
  if (def.GetLong(1000, 0) != 0 || def.GetLong(1100, 0) != 0) {
    m_SamplesPerPixelList.Append(1);
    m_ImageFormatList.Append(0x101);
    m_GreyBitsList.Append(1);
    m_StdGreyBitsList.Append(1);
    m_lOptionValue[SDK_IMAGE_BITONAL] = def.GetLong(1003, 0);
    m_dwImageFormatMask |= 1;
  }
  m_bGrey4BitAlways = def.GetLong(13500, 0) != 0;

  // Grey depths.
  if (def.GetLong(1100, 0) != 0) {
    const uint32_t flags = static_cast<uint32_t>(def.GetLong(1105, 0));
    // Bit a - 1 of the flags stands for depth a. Flags of 0x88 give depths 4 and 8, hence the
    // codes 0x104 and 0x108 and the mask bits 0x8 and 0x80.
    for (int32_t a = 1; a <= 32; ++a) {
      const uint32_t bit = 1u << (a - 1);
      // Depth 4 also gets in with its flag bit clear when key 13500 is set, so that key must be
      // read before this loop.
      if (!(flags & bit) && !(a == 4 && m_bGrey4BitAlways)) continue;
      m_GreyBitsList.Append(a);
      if (IsStandardImageFormat(0x100u | static_cast<uint32_t>(a))) m_StdGreyBitsList.Append(a);
      m_ImageFormatList.Append(static_cast<int32_t>(0x100u | static_cast<uint32_t>(a)));
      m_dwImageFormatMask |= bit;
    }
    m_lOptionValue[SDK_IMAGE_GREY] = def.GetLong(1103, 1);
  }

  // Colour depths.
  m_bColourWith1Bit = m_bColourWith2Or4Bit = m_bColour2Bit = 0;
  if (def.GetLong(1200, 0) != 0) {
    m_SamplesPerPixelList.Append(3);
    const uint32_t flags = static_cast<uint32_t>(def.GetLong(1205, 0));
    for (int32_t b = 1; b <= 31; ++b) {
      if (!(flags & (1u << (b - 1)))) continue;
      if (b == 1) m_bColourWith1Bit = 1;
      if (b == 2 || b == 4) m_bColourWith2Or4Bit = 1;
      // Depth 2 is kept out of the colour depths and the plain format codes; it is only remembered
      // in m_bColour2Bit, which can add a palette code at the end.
      if (b != 2) m_ColourBitsList.Append(b);
      if (IsStandardImageFormat(0x300u | static_cast<uint32_t>(b))) m_StdColourBitsList.Append(b);
      if (b == 2) {
        m_bColour2Bit = 1;
      } else {
        m_ImageFormatList.Append(static_cast<int32_t>(0x300u | static_cast<uint32_t>(b)));
        // The mask's colour bits are 16 to 31: depths from 17 have none.
        if (b <= 16) m_dwImageFormatMask |= 1u << ((b - 1) + 16);
      }
    }
  }
  if (m_bColourWith2Or4Bit) m_dwImageFormatMask |= 0xC0000000u;
  if (m_bColourWith1Bit) m_dwImageFormatMask |= 0x20000000u;
  m_lOptionValue[SDK_IMAGE_COLOUR] = def.GetLong(1203, 1);

  // Planar configuration.
  const int32_t planar = def.GetLong(1206, 1);
  m_PlanarList.Clear();
  // Bits 1 and 2 both list configuration 1, but m_bChunky follows bit 1 alone: a key of 2 lists
  // configuration 1 and leaves m_bChunky false.
  if (planar & 3) m_PlanarList.Append(1);
  if (planar & 4) m_PlanarList.Append(2);
  m_bChunky = (planar & 1) != 0;

  // Compression per image type.
  for (int32_t t = 0; t < 3; ++t) {
    // The keys are 1004, 1104 and 1204, and the list values are TIFF compression codes. Flags of
    // 0x0B, for example, list 1, 3 and 4 and set m_bG3OneDim and m_bG4.
    const int32_t flags = def.GetLong(1004 + 100 * t, 1);
    auto& list = m_CompressionList[t];
    if (flags & 1) list.Append(1);
    // Both Group 3 variants share the code 3, which is appended once; only the two flags tell them
    // apart.
    if (flags & 6) {
      list.Append(3);
      if (flags & 2) m_bG3OneDim = 1;
      if (flags & 4) m_bG3TwoDim = 1;
    }
    if (flags & 8) {
      list.Append(4);
      m_bG4 = 1;
    }
    if (flags & 0x10) list.Append(5);
    if (flags & 0x20) {
      list.Append(34661);
      if (t == SDK_IMAGE_GREY) m_bGreyJbig = 1;
      if (t == SDK_IMAGE_BITONAL) m_bBitonalJbig = 1;
    }
    if (flags & 0x40) {
      list.Append(6);
      m_bJpeg = 1;
      if (t == SDK_IMAGE_GREY) m_bGreyJpeg = 1;
    }
  }
  m_lKey3301 = def.GetLong(3301, 1);

  // Dither names: keys 1050, 1051, ... while their texts are not empty; at least "None".
  int32_t names = 0;
  auto ditherText = [&def](int32_t i) { return def.GetAscii(1050 + i, i == 0 ? "None" : ""); };
  while (const char* text = ditherText(names)) {
    if (!*text) break;
    ++names;
  }
  // The names are counted first to size the array, then read again to fill it; their values run
  // from 1.
  m_pDitherNames.reset(new (std::nothrow) SDKAsciiChoiceItemC[static_cast<size_t>(names)]);
  if (!m_pDitherNames) throw ZON_ERR_NOMEM;
  for (int32_t i = 0; i < names; ++i) m_pDitherNames[i] = SDKAsciiChoiceItemC(ditherText(i), i + 1, 0);
  m_nDitherNames = names;

  // This copy is taken before the palette codes are appended below. Their third byte would pass
  // the test, so building it later would let them into the standard list.
  m_StdImageFormatList.Clear();
  for (int32_t i = 0; i < m_ImageFormatList.nCount; ++i) {
    const int32_t code = m_ImageFormatList.aItems[i];
    if (IsStandardImageFormat(static_cast<uint32_t>(code))) m_StdImageFormatList.Append(code);
  }

  BuildPageSizeList();

  // Indexes 1 and 2 take keys 3202 and 3201, so the index does not follow the key order. The
  // brightness and contrast values below are crossed in a similar way.
  m_lAreaSteps[0] = def.GetLong(3200, 1);
  m_lAreaSteps[1] = def.GetLong(3202, 1);
  m_lAreaSteps[2] = def.GetLong(3201, 1);
  m_lAreaSteps[3] = def.GetLong(3203, 1);
  m_lKey3300 = def.GetLong(3300, 1);

  // Brightness and contrast.
  m_bAutoBrightness[0] = def.GetLong(1001, 1) != 0;
  m_bAutoBrightness[1] = def.GetLong(1101, 1) != 0;
  m_bAutoBrightness[2] = def.GetLong(1201, 1) != 0;
  m_lBrightness[1] = def.GetLong(4000, 255);
  m_lBrightness[0] = def.GetLong(4005, 0);
  m_lBrightness[4] = def.GetLong(4003, 115);
  m_lBrightness[3] = def.GetLong(4002, 128);
  m_lBrightness[2] = def.GetLong(4001, 150);
  m_bAutoContrast[0] = def.GetLong(1002, 0) != 0;
  m_bAutoContrast[1] = def.GetLong(1102, 1) != 0;
  m_bAutoContrast[2] = def.GetLong(1202, 1) != 0;
  m_lContrast[1] = def.GetLong(4100, 255);
  m_lContrast[0] = def.GetLong(4101, 0);

  // Resolution sets.
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t k = 5000 + 1000 * i;
    SDKResolutionSetC& set = m_Resolution[i];
    // Slot 0 holds key k + 4 for kinds 0 and 1. Kind 0 adds three fixed values and leaves nCount
    // at 0; other kinds leave pValues null.
    set.nKind = def.GetLong(k, 0);
    set.nCount = 0;
    set.pValues.reset();
    if (set.nKind == 0) {
      set.pValues.reset(new (std::nothrow) SDKRatC[4]);
      if (!set.pValues) throw ZON_ERR_NOMEM;
      set.pValues[0] = SDKRatC(def.GetLong(k + 4, 200));
      set.pValues[1] = SDKRatC(def.GetLong(k + 1, 100));
      set.pValues[2] = SDKRatC(def.GetLong(k + 2, 1200));
      set.pValues[3] = SDKRatC(def.GetLong(k + 3, 100));
    } else if (set.nKind == 1) {
      // The list starts at k + 10 and ends at the first 0. With 200, 300, 0 there, three slots are
      // allocated and nCount is 2, as slot 0 is not counted.
      int32_t count = 0;
      while (def.GetLong(k + 10 + count, 0) != 0) ++count;
      set.pValues.reset(new (std::nothrow) SDKRatC[static_cast<size_t>(count) + 1]);
      if (!set.pValues) throw ZON_ERR_NOMEM;
      set.pValues[0] = SDKRatC(def.GetLong(k + 4, 200));
      for (int32_t d = 0; d < count; ++d) set.pValues[1 + d] = SDKRatC(def.GetLong(k + 10 + d, 0));
      set.nCount = count;
    }
  }

  for (int32_t t = 0; t < 3; ++t) {
    m_PreviewResolution[t] = SDKRatC(def.GetLong(1007 + 100 * t, 0));
    m_lPreviewMode[t] = def.GetLong(1008 + 100 * t, 0);
  }

  // Queues and scan options.
  m_lScanAheadPageLimit = def.GetLong(11000, 5);
  // The 64-bit type keeps the multiplication from overflowing. 2048 gives 2097152 bytes; 0, or
  // anything from 2097152 KB up, gives the largest int32_t.
  const int64_t kb = def.GetLong(11001, 2048);
  m_lQueueByteLimit = (kb == 0 || kb * 1024 > 0x7FFFFFFF) ? 0x7FFFFFFF : static_cast<int32_t>(kb * 1024);
  m_bKey11002 = def.GetLong(11002, 0) != 0;
  m_dwScanOptions = static_cast<uint32_t>(def.GetLong(11100, 37));
  if (!keepOptions && (m_dwScanOptions & 4)) m_dwScanOptions &= ~0x1FFFCu;
  m_lMaxPages = def.GetLong(11101, 500);
  m_lManualTimeout[0] = def.GetLong(11102, 3);
  m_lManualTimeout[1] = def.GetLong(11103, 60);
  m_lManualTimeout[2] = def.GetLong(11104, 30);

  // Scan types.
  uint32_t& options = m_dwScanOptions;
  m_ScanTypeList.Clear();
  m_ScanTypeList.Append(0);
  if (options & 2) m_ScanTypeList.Append(1);
  if (!(options & 4) || (options & 8)) m_ScanTypeList.Append(2);
  if (!(options & 1) || (options & 8)) m_ScanTypeList.Append(3);
  if (options & 0x80) m_ScanTypeList.Append(4);
  if (options & 0x100) m_ScanTypeList.Append(5);
  if (options & 0x200) m_ScanTypeList.Append(6);
  // The reference writes this back to m_dwScanOptions, and it must come before the mask: options
  // of 4 become 0x64, which yields the mask 0x250001.
  if ((options & 0x25) == 4) options |= 0x60;

  uint32_t mask = 0;
  if (options & 4) mask |= 0x1;
  if (options & 1) mask |= 0x2;
  if (options & 0x60) mask |= 0x10000;
  if (options & 0x40) mask |= 0x40000;
  if (options & 0x10) mask |= 0x80000;
  if (options & 0x1000) mask |= 0x4;
  if (options & 0x400) mask |= 0x8000000;
  // With option 4 set, this bit is withheld only when 0x400 is set without 0x800. Options of 0x25
  // end with the mask 0x210003.
  if ((mask & 0x1) && (((options & 0x400) && (options & 0x800)) || !(options & 0x400))) mask |= 0x200000;
  m_dwScanOptionMask = mask;

  m_bHalfTurnAdjust = def.GetLong(11105, 0) == 1;
  m_bBothScanSides = (options & 4) && (options & 1);

  m_Key15000 = SDKTextToRational(def.GetAscii(15000, "0"), SDK_UNIT_PIXELS, SDKRatC(1));
  m_bKey15001 = def.GetLong(15001, 0) == 1;

  // Device flags.
  m_bSeparateDataOrientation = def.GetLong(13000, 1) != 0;
  m_lAreaAxisMode = def.GetLong(13001, 1);
  m_lAreaFollowsData = m_lAreaAxisMode == 1 ? 0 : def.GetLong(13002, 1);
  m_lKey13100 = def.GetLong(13100, 0);
  m_lKey13200 = def.GetLong(13200, 0);
  m_lKey12050 = def.GetLong(12050, 1);
  m_lKey12060 = def.GetLong(12060, 1);
  m_lKey13150 = def.GetLong(13150, 1);
  m_bKey13200Bit1 = (m_lKey13200 & 2) != 0;
  m_bKey13400 = def.GetLong(13400, 0) != 0;
  // This counts the codes appended at the tail, so the plain ones are the first nCount -
  // m_nExtraFormatCodes entries.
  m_nExtraFormatCodes = 0;
  m_lPaletteOptions = def.GetLong(13300, 0);

  // Palette codes at the end of the image-format list.
  if (m_lPaletteOptions & 1) {
    auto appendExtra = [this](uint32_t code) {
      m_ImageFormatList.Append(static_cast<int32_t>(code));
      ++m_nExtraFormatCodes;
    };
    if (m_bColourWith1Bit) appendExtra(0x03030104u);
    if (m_bColourWith2Or4Bit) {
      if (m_bColour2Bit) appendExtra(0x06030108u);
      // The bound is fixed beforehand because appendExtra grows the very list being walked.
      const int32_t plain = m_ImageFormatList.nCount;
      for (int32_t i = 0; i < plain; ++i)
        if (m_ImageFormatList.aItems[i] == 0x304) appendExtra(0x0C030108u);
    }
    if (m_bColourWith2Or4Bit && (m_lPaletteOptions & 2)) appendExtra(0x00020108u);
  }
}
