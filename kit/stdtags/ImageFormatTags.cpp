// Choices and driver-side values of the pixel-format tags.
#include "kit/stdtags/ImageFormatTags.h"

#include "../tags/SDKTagRules.h"
#include "kit/stdtags/ImageTagSupport.h"

using namespace sdk_stdtags;

// ---- SamplesPerPixel ----

void SamplesPerPixelBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = DriverOf(*this);
  // These dialog cases come first because they override both the mode limit and the driver's own
  // list.
  if ((driver.IsDialogFlag10() && driver.m_ColourBitsList.nCount == 0) || driver.IsDialogFlag1()) {
    SetOneLong(holder, 1);
    return;
  }
  if (ModeLimitActive(driver)) {
    // The mask tells one-sample formats from three-sample ones: bits 0 to 15 are plain depths and
    // bits 28 to 31 palettes, both with 1 sample, and bits 16 to 27 are colour depths with 3. For
    // example, 0x00800080 offers both 1 and 3.
    const uint32_t f = AllowedFormatMask(driver);
    LongList<2> values;
    if ((f & 0xFFFF) != 0 || (f & 0xF0000000) != 0) values.Add(1);
    if ((f & 0x0FFF0000) != 0) values.Add(3);
    // If the mask allows nothing, 1 is still offered, so the choice is never left empty.
    if (values.nCount == 0) {
      SetOneLong(holder, 1);
    } else {
      SetLongList(holder, values.Span(), GetChoiceManager());
    }
    return;
  }
  SetStandardList(holder, driver.m_SamplesPerPixelList, GetChoiceManager());
}

int32_t SamplesPerPixelBaseC::DriverGetLong(int32_t) {
  SDKDriverBaseC& driver = DriverOf(*this);
  int32_t photo = 0, bits = 0, own = 0;
  sdk_detail::ReadForHost(*this, [&] {
    photo = StoredLong(Need(driver, StdTagPhotoMetric));
    bits = StoredLong(Need(driver, StdTagBitsPerSample));
    own = SDKTagLongC::DriverGetLong(0);
    return 0;
  });
  // To the driver, palette colour is a scan in three samples that is reduced later. BitsPerSample
  // adjusts its value in the same case: a 4-bit palette without a ScanBitsPerPixel tag becomes 3
  // samples of 1 bit. The two methods must change together.
  if (photo == SDK_PHOTO_PALETTE && own == 1 && (bits == 4 || bits == 8)) return 3;
  return own;
}

// ---- BitsPerSample ----

void BitsPerSampleBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = DriverOf(*this);
  if (driver.IsDialogFlag1()) {
    SetOneLong(holder, 1);
    return;
  }
  // The depths depend on the current number of samples, and every value other than 1 counts as
  // colour.
  const bool bColour = Need(driver, StdTagSamplesPerPixel).GetLong(0) != 1;
  if (driver.IsDialogFlag10()) {
    if (bColour) {
      SetStandardList(holder, driver.m_StdColourBitsList, GetChoiceManager());
    } else {
      SetStandardList(holder, driver.m_StdGreyBitsList, GetChoiceManager());
    }
    return;
  }
  if (ModeLimitActive(driver)) {
    const uint32_t f = AllowedFormatMask(driver);
    // Colour depths are shifted down so that in both cases bit k stands for k + 1 bits per sample:
    // 0x00800000 becomes 0x80, whose bit 7 means 8 bits. The palette bits are kept only for one
    // sample.
    uint32_t m = bColour ? (f & 0x0FFF0000) >> 16 : f & 0xF000FFFF;
    if (!bColour && (m & 0xF0000000) != 0) {
      // The 8-bit palettes (bits 30, 31) take 8 bits per sample, the 4-bit palette (bit 29) 4.
      if ((m & 0xC0000000) != 0) m |= 1u << 7;
      if ((m & 0x20000000) != 0) m |= 1u << 3;
      // The palette bits have now been turned into depths. Left in place, they would make the loop
      // below offer 29 to 32 bits per sample.
      m &= 0x0FFFFFFF;
    }
    LongList<32> values;
    for (int32_t k = 0; k < 32; ++k)
      if ((m >> k) & 1u) values.Add(k + 1);
    if (values.nCount == 0) {
      SetOneLong(holder, 1);
    } else {
      SetLongList(holder, values.Span(), GetChoiceManager());
    }
    return;
  }
  if (bColour) {
    SetStandardList(holder, driver.m_ColourBitsList, GetChoiceManager());
  } else {
    SetStandardList(holder, driver.m_GreyBitsList, GetChoiceManager());
  }
}

int32_t BitsPerSampleBaseC::DriverGetLong(int32_t) {
  SDKDriverBaseC& driver = DriverOf(*this);
  int32_t photo = 0, own = 0, samples = 0;
  sdk_detail::ReadForHost(*this, [&] {
    photo = StoredLong(Need(driver, StdTagPhotoMetric));
    own = SDKTagLongC::DriverGetLong(0);
    samples = StoredLong(Need(driver, StdTagSamplesPerPixel));
    return 0;
  });
  if (photo == SDK_PHOTO_PALETTE && samples == 1) {
    // The scan depth covers three samples, so a third of it is the depth of each: 12 gives 4, 6
    // gives 2 and 3 gives 1.
    if (SDKTagBaseC* scanBits = driver.StdTag(StdTagScanBitsPerPixel)) return scanBits->GetLong(0) / 3;
    return own == 4 ? 1 : own;
  }
  // Such a driver is given 8 bits for a 4-bit grey image, while the stored value stays 4.
  if (samples == 1 && own == 4 && driver.m_bGrey4BitAlways) return 8;
  return own;
}

// ---- PhotoMetric ----

void PhotoMetricBaseC::GetChoice(SDKChoiceHolderC& holder) {
  // The cases run from the most binding to the most general, and the first match decides: three
  // samples, then one bit, then compression, then palettes. Moving a case up would let it overrule
  // an earlier one.
  SDKDriverBaseC& driver = DriverOf(*this);
  const int32_t samples = Need(driver, StdTagSamplesPerPixel).GetLong(0);
  if (samples == 3) {
    SetOneLong(holder, SDK_PHOTO_RGB);
    return;
  }
  const int32_t bits = Need(driver, StdTagBitsPerSample).GetLong(0);
  // The compression as stored: its own choice follows the image kind, which reads this tag.
  SDKTagBaseC& compressionTag = Need(driver, StdTagCompression);
  const int32_t compression = StoredLong(compressionTag);
  if (bits == 1) {
    const bool bJbig = driver.m_bBitonalJbig && compression == SDK_COMPRESSION_JBIG;
    SetOneLong(holder, bJbig ? SDK_PHOTO_BLACK_IS_ZERO : SDK_PHOTO_WHITE_IS_ZERO);
    return;
  }
  // JPEG forces this value only for one sample on a driver with grey JPEG, whereas JBIG forces it
  // at every depth that gets this far.
  if ((samples == 1 && driver.m_bGreyJpeg && compression == SDK_COMPRESSION_JPEG) ||
      compression == SDK_COMPRESSION_JBIG) {
    SetOneLong(holder, SDK_PHOTO_BLACK_IS_ZERO);
    return;
  }
  // A palette is offered beside grey only at the depth that fits the driver's colour mode: 4 bits
  // for the 1-bit mode and 8 bits for the 2- or 4-bit mode.
  if ((driver.m_lPaletteOptions & 0x1) != 0 && driver.IsDialogFlag40() &&
      ((driver.m_bColourWith1Bit && bits == 4) || (driver.m_bColourWith2Or4Bit && bits == 8))) {
    const int32_t values[] = {SDK_PHOTO_WHITE_IS_ZERO, SDK_PHOTO_PALETTE};
    SetLongList(holder, values, GetChoiceManager());
    return;
  }
  if (samples == 1 && bits == 4 && driver.m_bGreyJbig) {
    SetOneLong(holder, SDK_PHOTO_WHITE_IS_ZERO);
    return;
  }
  if (ModeLimitActive(driver)) {
    const uint32_t f = AllowedFormatMask(driver);
    LongList<3> values;
    if ((f & 0xFFFF) != 0) {
      values.Add(SDK_PHOTO_WHITE_IS_ZERO);
      if (bits == 8 && driver.m_bGreyJpeg) values.Add(SDK_PHOTO_BLACK_IS_ZERO);
    }
    if ((f & 0xF0000000) != 0) values.Add(SDK_PHOTO_PALETTE);
    // Keeps the list from being empty if the mask holds only three-sample formats or nothing.
    if (values.nCount == 0) values.Add(SDK_PHOTO_WHITE_IS_ZERO);
    SetLongList(holder, values.Span(), GetChoiceManager());
    return;
  }
  SetOneLong(holder, SDK_PHOTO_WHITE_IS_ZERO);
}

int32_t PhotoMetricBaseC::DriverGetLong(int32_t) {
  SDKDriverBaseC& driver = DriverOf(*this);
  int32_t samples = 0, bits = 0, photo = 0;
  // Stored values are used here, not the choices, which depend on one another.
  sdk_detail::ReadForHost(*this, [&] {
    samples = StoredLong(Need(driver, StdTagSamplesPerPixel));
    bits = StoredLong(Need(driver, StdTagBitsPerSample));
    photo = StoredLong(*this);
    return 0;
  });
  // The result is not the photometric value itself but the driver's option value for the image
  // type that the stored format amounts to.
  if (samples == 3) return driver.m_lOptionValue[SDK_IMAGE_COLOUR];
  if (bits <= 1) return driver.m_lOptionValue[SDK_IMAGE_BITONAL];
  // A palette image is scanned in colour, so it takes the colour option despite its single sample.
  if ((driver.m_bColourWith1Bit || driver.m_bColourWith2Or4Bit) && photo == SDK_PHOTO_PALETTE) {
    return driver.m_lOptionValue[SDK_IMAGE_COLOUR];
  }
  return driver.m_lOptionValue[SDK_IMAGE_GREY];
}

// ---- ScanBitsPerPixel ----

void ScanBitsPerPixelBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = DriverOf(*this);
  const int32_t samples = StoredLong(Need(driver, StdTagSamplesPerPixel));
  const int32_t bits = StoredLong(Need(driver, StdTagBitsPerSample));
  const int32_t photo = StoredLong(Need(driver, StdTagPhotoMetric));
  if (samples == 1 && photo == SDK_PHOTO_PALETTE) {
    if (bits == 8) {
      // Has room for the 6 and for 32 entries from the driver's list.
      LongList<33> values;
      if (driver.m_bColour2Bit) values.Add(6);
      // An 8-bit palette is reduced from a colour scan of 2 or 4 bits per sample, which is 6 or 12
      // bits per pixel. Only a depth of 4 in the driver's list adds the 12.
      for (int32_t i = 0; i < driver.m_ColourBitsList.nCount; ++i)
        if (driver.m_ColourBitsList.aItems[i] == 4) values.Add(12);
      if (values.nCount > 0) {
        // The last value added is the default, so 12 is preferred over 6 when both are there.
        SetLongList(holder, values.Span(), values.aValues[values.nCount - 1], GetChoiceManager());
        return;
      }
      // No colour depth to reduce from: the plain depth below.
    } else if (bits == 4) {
      // A 4-bit palette is reduced from one bit for each of the three colours.
      SetOneLong(holder, 3);
      return;
    }
  }
  // Without a reduction the scan depth is that of the image: 3 samples of 8 bits give 24.
  SetOneLong(holder, bits * samples);
}
