// The model's image-format settings: Mode's texts, the per-window pixel format, ModeLimit,
// Compression and Dither.
#include "driver/settings/ImageFormatTags.h"

#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKStandardValues.h"
#include "kit/stdtags/BrightnessTags.h"

namespace {


int32_t TwoToThe(int32_t lBits) { return lBits >= 0 && lBits < 31 ? (1 << lBits) : 0; }

// On window 2 and later of a side (-2 and earlier) while the side's first window detects the
// page type: the black-and-white window of the automatic colour detection.
bool OnDetectionBinaryWindow(PelmoTagDriverC& driver) {
  const int32_t lWindow = driver.Tags().Window.GetLong(0);
  if (lWindow >= -1 && lWindow <= 1) return false;
  WindowGuard guard(driver.ModelDriver(), lWindow > 1 ? 1 : -1);
  return driver.Tags().DetectPageType.GetLong(0) != 0;
}

}  // namespace

SDKIndexTagPair* ImageFormatWindowIndex::Get(PelmoTagDriverC& driver, int32_t& iCount) {
  // The record's largest window counts, as SDKDriverC::IsMultiWindow reads them.
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  if (!pRecord || (pRecord->m_nWindowCountFrontMax <= 1 && pRecord->m_nWindowCountBackMax <= 1)) {
    iCount = 0;
    return nullptr;
  }
  iCount = 1;
  return m_Pair;
}

// ---- Mode ----

const char* ModeC::ModeText(int32_t lMode) {
  SDKTagDriverC& kit = Driver().KitDriver();
  const uint32_t v = static_cast<uint32_t>(lMode);
  const int32_t lBits = static_cast<int32_t>(v & 0xFF);
  const uint32_t dwKind = (v >> 16) & 0xFF;
  const char* pszFormat = nullptr;
  int32_t alNumbers[2] = {0, 0};
  int32_t nNumbers = 1;
  if (dwKind == 0 || dwKind == 1) {
    if (v == 0x101) {
      pszFormat = "Black and White";
      nNumbers = 0;
    } else if ((v & 0xFFFF) >= 0x300) {
      pszFormat = "%d-bit Color";
      alNumbers[0] = 3 * lBits;
    } else {
      pszFormat = "%d-level Gray";
      alNumbers[0] = TwoToThe(lBits);
    }
  } else if (dwKind == 2) {
    pszFormat = "%d-Color Optimized Palette";
    alNumbers[0] = TwoToThe(lBits);
  } else {
    pszFormat = "%d-Bit Color -> %d-Bit Palette";
    alNumbers[0] = static_cast<int32_t>(v >> 24);
    alNumbers[1] = lBits;
    nNumbers = 2;
  }
  // The localised format is never used as a printf format: its conversions are replaced.
  const char* pszLocalised = kit.LocaliseText(pszFormat);
  m_Text = pszLocalised ? pszLocalised : pszFormat;
  for (int32_t i = 0; i < nNumbers; ++i) {
    const size_t at = m_Text.find("%d");
    if (at == std::string::npos) break;
    m_Text.replace(at, 2, std::to_string(alNumbers[i]));
  }
  return m_Text.c_str();
}

const char* ModeC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  return ModeText(holder->GetLong(n));
}

// ---- SamplesPerPixel and BitsPerSample ----

void SamplesPerPixelC::GetChoice(SDKChoiceHolderC& holder) {
  if (OnDetectionBinaryWindow(Driver())) {
    SetOneLong(holder, 1);
    return;
  }
  SamplesPerPixelBaseC::GetChoice(holder);
}

void SamplesPerPixelC::SetLong(int32_t index, int32_t lValue) {
  SetLongAndNotify(index, lValue, {TAG_BRIGHTNESS, TAG_CONTRAST});
}

void SamplesPerPixelC::RestoreValue() { RestoreValueAndNotify({TAG_BRIGHTNESS, TAG_CONTRAST}); }

void BitsPerSampleC::GetChoice(SDKChoiceHolderC& holder) {
  if (OnDetectionBinaryWindow(Driver())) {
    SetOneLong(holder, 1);
    return;
  }
  BitsPerSampleBaseC::GetChoice(holder);
}

void BitsPerSampleC::SetLong(int32_t index, int32_t lValue) {
  SetLongAndNotify(index, lValue, {TAG_BRIGHTNESS, TAG_CONTRAST});
}

void BitsPerSampleC::RestoreValue() { RestoreValueAndNotify({TAG_BRIGHTNESS, TAG_CONTRAST}); }

// ---- ModeLimit ----

void ModeLimitC::SetDefault() {
  // Only the model's driver object keeps dialogs of its own.
  if (const auto* pModel = dynamic_cast<const SDKDriverC*>(&Driver().KitDriver())) {
    for (int32_t lDialogId : {10, 4, 30, 35}) {
      if (pModel->IsDialogIdOpen(lDialogId)) return;
    }
  }
  ModeLimitBaseC::SetDefault();
}

// ---- Compression ----

namespace {

// The compression codes in list order, with the definition bits that enable each.
struct CompressionRow {
  uint32_t dwBits;
  int32_t lCode;
};
constexpr CompressionRow kCompressionRows[] = {
    {0x1, 1}, {0x2 | 0x4, SDK_COMPRESSION_G3}, {0x8, 4}, {0x10, 5}, {0x20, SDK_COMPRESSION_JBIG}, {0x40, SDK_COMPRESSION_JPEG},
};
constexpr uint32_t kCompressionJpegBit = 0x40;
// The host profile's compression modes.
constexpr uint32_t kJpegForbidden = 1;
constexpr uint32_t kJpegForbiddenWithVirtualScan = 2;

}  // namespace

void CompressionC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& kit = Driver().KitBase();
  int32_t lKey = 0;
  if (kit.CheckImageType(SDK_IMAGE_BITONAL)) {
    lKey = 1004;
  } else if (kit.CheckImageType(SDK_IMAGE_GREY)) {
    lKey = 1104;
  } else if (kit.CheckImageType(SDK_IMAGE_COLOUR)) {
    lKey = 1204;
  } else {
    SetOneLong(holder, 1);
    return;
  }
  uint32_t dwMask = static_cast<uint32_t>(km::driver::GetDefLong(kit, lKey, 1));
  if (JpegWithheld()) dwMask &= ~kCompressionJpegBit;
  int32_t alCodes[std::size(kCompressionRows)] = {};
  size_t nCodes = 0;
  for (const CompressionRow& row : kCompressionRows) {
    if ((dwMask & row.dwBits) != 0) alCodes[nCodes++] = row.lCode;
  }
  if (nCodes == 0) {
    SetOneLong(holder, 1);
    return;
  }
  SetBuiltList(holder, std::span<const int32_t>(alCodes, nCodes), GetChoiceManager());
}

bool CompressionC::JpegWithheld() {
  // The host's profile may forbid JPEG outright (1), or while the virtual scanner can serve (2).
  if (const DriverPrivateData* pRecord = Driver().SettingsRecord()) {
    const uint32_t dwMode = pRecord->m_AppInfo.Get(km::driver::AppInfo::CompressionMode);
    if (dwMode == kJpegForbidden) return true;
    if (dwMode == kJpegForbiddenWithVirtualScan && Driver().ModelDriver().IsVirtualScanAvailable()) return true;
  }
  return Driver().Tags().TagSpreadSize.GetLong(0) != 0;
}

int32_t CompressionC::DriverGetLong(int32_t index) {
  // The common window reads window 1; a tag without windows reads its one value.
  std::optional<WindowGuard> guard;
  if (IsPerWindow() && Driver().Tags().Window.GetLong(0) == 0) guard.emplace(Driver().ModelDriver(), 1);
  const int32_t lStored = CompressionBaseC::GetLong(index);
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const int32_t n = holder->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    if (holder->GetLong(i) == lStored) return lStored;
  }
  return 1;
}

// ---- Dither ----

void DitherC::SetAscii(const char* pszText) { SetAsciiAndNotify(pszText, {TAG_BRIGHTNESS, TAG_CONTRAST}); }

void DitherC::RestoreValue() { RestoreValueAndNotify({TAG_BRIGHTNESS, TAG_CONTRAST}); }

int32_t DitherC::CurrentCode() {
  // The value as the driver reads it: at the common window, the first front window's.
  const char* pszText = GetAscii();
  SDKChoiceHolderC holder;
  DitherBaseC::GetChoice(holder);
  return holder->FindAscii(pszText ? pszText : "", nullptr);
}

bool DitherC::IsCode2() {
  try {
    return CurrentCode() == 2;
  } catch (int32_t) {
    return false;
  }
}
