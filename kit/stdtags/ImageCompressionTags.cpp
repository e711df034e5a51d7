// Choices, availability and driver-side values of the compression, palette and dither tags.
#include "kit/stdtags/ImageCompressionTags.h"

#include "kit/stdtags/ImageFormatTags.h"
#include "kit/stdtags/ImageTagSupport.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceOneC.h"

using namespace sdk_stdtags;

// ---- Group3Options ----

int32_t Group3OptionsBaseC::GetTagID() {
  const SDKDriverBaseC& driver = DriverOf(*this);
  return driver.m_bG3OneDim || driver.m_bG3TwoDim ? 0x124 : 0;
}

void Group3OptionsBaseC::GetChoice(SDKChoiceHolderC& holder) {
  const SDKDriverBaseC& driver = DriverOf(*this);
  if (driver.m_bG3OneDim && driver.m_bG3TwoDim) {
    const int32_t values[] = {0, 1};
    SetLongList(holder, values, GetChoiceManager());
  } else {
    SetOneLong(holder, driver.m_bG3TwoDim ? 1 : 0);
  }
}

// ---- KFactor ----

bool KFactorBaseC::IsAvailable() {
  return Need(DriverOf(*this), StdTagCompression).GetLong(0) == SDK_COMPRESSION_G3;
}

void KFactorBaseC::GetChoice(SDKChoiceHolderC& holder) { SetLongRange(holder, 0, 255, 4, 1, GetChoiceManager()); }

// ---- FillOrder ----

void FillOrderBaseC::GetChoice(SDKChoiceHolderC& holder) { SetOneLong(holder, 1); }

int32_t FillOrderBaseC::DriverGetLong(int32_t) { return DriverOf(*this).m_lKey3301; }

// ---- PlanarConfiguration ----

bool PlanarConfigurationBaseC::IsAvailable() {
  return Need(DriverOf(*this), StdTagSamplesPerPixel).GetLong(0) == 3;
}

void PlanarConfigurationBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SetStandardList(holder, DriverOf(*this).m_PlanarList, GetChoiceManager());
}

int32_t PlanarConfigurationBaseC::DriverGetLong(int32_t index) {
  const int32_t value = SDKTagLongC::DriverGetLong(index);
  if (value == 1 && !DriverOf(*this).m_bChunky) return SDK_PLANAR_CHUNKY_BY_DRIVER;
  return value;
}

// ---- ColorReductMethod ----

bool ColorReductMethodBaseC::IsAvailable() {
  SDKDriverBaseC& driver = DriverOf(*this);
  return (driver.m_lPaletteOptions & 0x1) != 0 && Need(driver, StdTagPhotoMetric).GetLong(0) == SDK_PHOTO_PALETTE;
}

void ColorReductMethodBaseC::GetChoice(SDKChoiceHolderC& holder) {
  if ((DriverOf(*this).m_lPaletteOptions & 0x2) != 0) {
    SetLongRange(holder, 2, 3, 3, 1, GetChoiceManager());
  } else {
    SetOneLong(holder, 3);
  }
}

// ---- Dither ----

// The selected window's format decides, not the image type at window 0 that CheckImageType
// answers: a driver's windows can differ in format (bitonal windows beside a colour window 0),
// and a bitonal window's halftone must be settable while it is selected, or a halftone meant for
// such a window could never reach it.
bool DitherBaseC::IsAvailable() {
  SDKDriverBaseC& driver = DriverOf(*this);
  return Need(driver, StdTagSamplesPerPixel).GetLong(0) == 1 && Need(driver, StdTagBitsPerSample).GetLong(0) == 1;
}

void DitherBaseC::GetChoice(SDKChoiceHolderC& holder) {
  const SDKDriverBaseC& driver = DriverOf(*this);
  if (driver.m_nDitherNames <= 0 || !driver.m_pDitherNames) {
    holder.Set(new SDKChoiceOneAsciiC("None"));
    return;
  }
  // The names stay the driver's; the list copies them only when the host's changes filter it.
  holder.Set(new SDKChoiceListAsciiC(driver.m_nDitherNames, driver.m_pDitherNames.get(), driver.m_pDitherNames[0],
                                     GetChoiceManager()));
}

const char* DitherBaseC::GetDisabledValue() { return DriverOf(*this).LocaliseText("None"); }

// ---- ColorMap ----

void ColorMapBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKTagBaseC* bits = DriverOf(*this).StdTag(StdTagBitsPerSample);
  const int32_t iDefaults = bits && StoredLong(*bits) == 4 ? 48 : 768;
  SetLongRange(holder, 0, 0xFFFF, 0, iDefaults, GetChoiceManager());
}

int32_t ColorMapBaseC::GetLong(int32_t i) {
  SDKTagBaseC* bits = DriverOf(*this).StdTag(StdTagBitsPerSample);
  if (bits && StoredLong(*bits) == 8) {
    if (i >= 512) return ((i - 512) % 6) * 255 / 5;
    if (i >= 256) return (((i - 256) / 6) % 6) * 255 / 5;
    return (i / 36) * 255 / 5;
  }
  if (i % 16 >= 8) return 0;
  if (i >= 32) return ((i - 32) % 2) * 0xFFFF;
  if (i >= 16) return (((i - 16) / 2) % 2) * 0xFFFF;
  return i / 4 != 0 ? 0xFFFF : 0;
}
