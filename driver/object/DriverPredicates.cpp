// The driver's small questions about the page and the model's features, answered from the
// settings and the private record. Where the answer here is false or nothing, the model's class
// gives its own.
#include <cstring>

#include "driver/core/ModelDefinition.h"
#include "driver/object/SDKDriverC.h"

bool SDKDriverC::IsBlankSkipActive(bool bRecompute) {
  if (IsAreaBelowMaximum(bRecompute)) return true;
  return SettingLong(TagMember::TagBlankSkipMode) == 1 && SettingLong(TagMember::TagBlankSkip) != 0;
}

bool SDKDriverC::IsRotationPageOn() { return SettingLong(TagMember::TagRotationPage) != 0; }

bool SDKDriverC::UsesImageRotation() { return pM->m_bImageRotationDeskew != 0; }

bool SDKDriverC::IsFirstSide() {
  if (!pM->m_bDuplex) return true;
  const bool reverse = SettingLong(TagMember::ReverseScanType) != 0;
  return (pM->m_bFrontSide != 0) != reverse;
}

int32_t SDKDriverC::ComputeImageBytes(int32_t a, int32_t b, int32_t c) {
  if (SettingLong(TagMember::PlanarConfiguration) == 1) return a * b;
  return a * b * c;
}

bool SDKDriverC::NoPageDetectionNeeded() {
  if (!pM->m_bPageDetectionNeeded) return false;
  if (SettingLong(TagMember::TagAutoSize) != 0) return false;
  if (SettingLong(TagMember::TagSpreadSize) != 0 && SettingLong(TagMember::ScanningSide) == 0 &&
      SettingLong(TagMember::TagBlankSkip) == 0)
    return false;
  if (SettingLong(TagMember::RecognizeDirection) != 0) return false;
  if (SettingLong(TagMember::RuvDeskew) != 0) return false;
  return true;
}

// The mode first: it is read from the model's record, where the switch rests on the brightness
// and image settings.
bool SDKDriverC::IsTextEnhancedExKind1() {
  return SettingLong(TagMember::FilterTextEnhancedMode) == 2 && SettingLong(TagMember::FilterTextEnhancedEx) != 0;
}

bool SDKDriverC::DitherIsCode2() { return DitherChoiceIndex() == 2; }

bool SDKDriverC::IsTextEnhancedExKind2() {
  if (SettingLong(TagMember::FilterTextEnhancedEx) == 0) return false;
  const int32_t mode = SettingLong(TagMember::FilterTextEnhancedMode);
  return mode >= 2 && mode <= 4;
}

int32_t SDKDriverC::GetSpreadSizeCapability(bool* pSoftware, bool* pScanner, bool /*bCheckUse*/) {
  const int32_t v = km::driver::GetDefLong(*this, km::driver::kDefFeatureBits, 0);
  const uint32_t bits = static_cast<uint32_t>(v);
  bool scanner = (bits & km::driver::kFeatureSpreadSizeScanner) != 0;
  if (scanner) {
    InquiryInfo info{};
    Inquiry(&info, false);
    // The capability record carries no spread-size value of the scanner, so the scanner's own
    // spread size is never offered (and whether it is in use does not arise).
    scanner = false;
  }
  if (pSoftware) *pSoftware = (bits & km::driver::kFeatureSpreadSizeSoftware) != 0;
  if (pScanner) *pScanner = scanner;
  return v;
}

int32_t SDKDriverC::GetModelKind() { return 1; }
bool SDKDriverC::IsBlankSkipByScanner() { return false; }
bool SDKDriverC::IsPatchCodeDetected(int32_t) { return false; }
bool SDKDriverC::IsImageDetectBySoftware() { return false; }

void SDKDriverC::SetModelFeatureDefaults() {
  std::memset(pM->m_ModelFeatures, 0, sizeof(pM->m_ModelFeatures));
  for (int32_t i : {1, 2, 4, 15, 20, 21, 23, 24, 25, 26, 30}) pM->m_ModelFeatures[i] = 1;
  // Byte 0 is the black-and-grey-only shading flag the shading load reads.
  pM->m_bShadingBlackGrayOnly = pM->m_ModelFeatures[0];
}

bool SDKDriverC::GetImageFilterDefaults(ImageFilterDefaults* pRecord, int32_t lFilter, int32_t, int32_t, int32_t,
                                        int32_t) {
  if (lFilter != km::driver::kFilterDeskew || !pRecord) return false;
  *pRecord = ImageFilterDefaults{{8, 1, 1, 1, 1, 0}, {0.1f, 1.5f, 21.0f}, {245, 25, 64, 64}};
  return true;
}

bool SDKDriverC::CheckScanPreconditions() {
  if (SettingLong(TagMember::TagAutoSize) != 0 || SettingLong(TagMember::RecognizeDirection) != 0 ||
      HasMultipleWindows())
    return false;
  if (SettingLong(TagMember::ScanType) != 4) return true;
  struct Window {
    int32_t mode, x, y;
    bool operator==(const Window&) const = default;
  };
  WindowGuard guard(*this);
  auto read = [&](int32_t w) {
    guard.Select(w);
    return Window{SettingLong(TagMember::ModeEx), SettingResolution(TagMember::XResolution),
                  SettingResolution(TagMember::YResolution)};
  };
  const Window front = read(1);
  const Window back = read(-1);
  return front == back;
}

// The automatic colour detection skips the current window.
bool SDKDriverC::CheckDetectPageType() {
  if (SettingLong(TagMember::DetectPageType) == 0 || !pM->m_pcAutoColor) return false;
  return !pM->m_pcAutoColor->SkipImageTransfer(*this);
}

bool SDKDriverC::IsDialogFlagSet() { return pM->m_bExtendedDialogOption != 0; }
