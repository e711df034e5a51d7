// The brightness and contrast tags.
#include "kit/stdtags/BrightnessTags.h"

#include <cstring>
#include <string>

#include "ScanTagSupport.h"

using namespace sdk_stdtags;

namespace {

constexpr int32_t kPhotometricPalette = 3;

int32_t LongOf(SDKTagBaseC& tag, SDKStdTag eTag, int32_t lFallback) {
  SDKTagBaseC* other = KitStdTag(tag, eTag);
  return other ? other->GetLong(0) : lFallback;
}

// The auto tags' re-entry mark, one per family (brightness, contrast): raised while an
// availability test builds the manual choice, which may ask that family's availability again,
// from any driver of the process. One per thread rather than one for the whole process: the
// scan and filter threads read these tags too, and a mark raised by another thread would make
// this thread's test answer "not available".
thread_local uint8_t t_abLevelReentry[2] = {0, 0};

// Returned by reference so that the caller raises and lowers the mark of its own thread in place.
uint8_t& LevelReentry(SDKLevelKind eKind) { return t_abLevelReentry[eKind == SDKLevelKind::Brightness ? 0 : 1]; }

}  // namespace

// Starts from fixed values and lets a driver replace the limits, the manual default and the
// permissions per image type. The automatic value, the lowest value and the texts stay the same
// for every driver; a null driver is allowed.
SDKLevelValuesC SDKLevelValues(SDKLevelKind eKind, const SDKDriverBaseC* pDriver) {
  if (eKind == SDKLevelKind::Brightness) {
    SDKLevelValuesC v{-3, -2, 255, 128, 0, "Auto", "Auto", {1, 1, 1}};
    if (pDriver) {
      v.lAutoLimit = pDriver->m_lBrightness[0];
      v.lMaximum = pDriver->m_lBrightness[1];
      // Index 3 serves twice: it is the manual default here and the preset -1 in
      // BrightnessManualBaseC::SetLong, which reads indexes 2 to 4.
      v.lManualDefault = pDriver->m_lBrightness[3];
      for (int t = 0; t < 3; ++t) v.bAutoAllowed[t] = pDriver->m_bAutoBrightness[t];
    }
    return v;
  }
  SDKLevelValuesC v{0, 1, 255, 128, 0, "Auto", "auto", {0, 1, 1}};
  if (pDriver) {
    v.lAutoLimit = pDriver->m_lContrast[0];
    v.lMaximum = pDriver->m_lContrast[1];
    // Contrast has no default among the driver values used here, so it is derived from the
    // maximum: 255 gives 256 / 2 = 128, and 100 gives 101 / 2 = 50. The sum is done in 64 bits
    // because adding 1 to the largest int32_t would overflow.
    v.lManualDefault = static_cast<int32_t>((static_cast<int64_t>(v.lMaximum) + 1) / 2);
    for (int t = 0; t < 3; ++t) v.bAutoAllowed[t] = pDriver->m_bAutoContrast[t];
  }
  return v;
}

// ---- the family ----

SDKLevelValuesC SDKLevelTagC::Values() { return SDKLevelValues(m_eKind, KitDriver(*this)); }

// A companion the start of the driver found, else the one the driver holds under its name now:
// the family works the same before the driver is started.
SDKTagBaseC* SDKLevelTagC::FamilyTag(SDKStdTag eTag) {
  SDKDriverBaseC* driver = KitDriver(*this);
  return driver ? driver->PersistTag(eTag) : nullptr;
}

SDKTagBaseC* SDKLevelTagC::PublicTag() {
  return FamilyTag(m_eKind == SDKLevelKind::Brightness ? StdTagBrightness : StdTagContrast);
}

SDKTagBaseC* SDKLevelTagC::AutoTag() {
  return FamilyTag(m_eKind == SDKLevelKind::Brightness ? StdTagBrightnessAuto : StdTagContrastAuto);
}

SDKTagBaseC* SDKLevelTagC::ManualTag() {
  return FamilyTag(m_eKind == SDKLevelKind::Brightness ? StdTagBrightnessManual : StdTagContrastManual);
}

// The restrictions placed on the public tag also steer the auto and manual tags, which fetch them
// here. Null means that there is no public tag, that it stores no longs, or that it has no
// manager.
CRatChoiceManager* SDKLevelTagC::PublicManager() {
  SDKTagBaseC* tag = PublicTag();
  SDKTagLongC* pub = tag ? tag->StoredLongs() : nullptr;
  return pub ? pub->GetChoiceManager() : nullptr;
}

// ---- the public tag ----

void SDKLevelPublicC::GetChoice(SDKChoiceHolderC& holder) {
  // The public choice is pieced together from the choices of the two companions, so neither may be
  // missing.
  SDKTagBaseC* autoTag = AutoTag();
  SDKTagBaseC* manualTag = ManualTag();
  if (!autoTag || !manualTag) throw ZON_ERR_NOTAG;
  const SDKLevelValuesC v = Values();
  SDKChoiceHolderC autoChoice;
  SDKChoiceHolderC manualChoice;
  autoTag->GetChoice(autoChoice);
  manualTag->GetChoice(manualChoice);
  // The auto choice runs from 0 (manual) to 1 (automatic). If its first value is not 0, manual is
  // ruled out and the automatic value is the only one left to offer.
  if (autoChoice->GetLong(ZON_CHOICE_INDEX_FIRST) != 0) {
    holder.Set(new SDKChoiceOneLongC(v.lAuto));
    return;
  }
  // An auto default of 1 becomes the public automatic value; otherwise the manual default is used.
  // For brightness with an auto choice of 0 to 1 the default is -3, while with an auto choice of 0
  // alone it is the manual default, such as 128.
  const int32_t lDefault = autoChoice->GetLongDefault(0) == 1 ? v.lAuto : static_cast<int32_t>(manualChoice->GetLongDefault(0));
  // The automatic value lies just below the manual range, so a single range can cover both. It is
  // the lower end only if the auto choice reaches 1.
  const int32_t lLowest = autoChoice->GetLong(ZON_CHOICE_INDEX_LAST) == 1 ? v.lAuto : v.lLowest;
  SetLongRange(holder, lLowest, v.lMaximum, lDefault, GetChoiceManager());
}

int32_t SDKLevelPublicC::GetLong(int32_t index) {
  SDKTagBaseC* autoTag = AutoTag();
  SDKTagBaseC* manualTag = ManualTag();
  if (!autoTag || !manualTag) throw ZON_ERR_NOTAG;
  // The public value is worked out at each read from the two companions, so a change made directly
  // to either one shows here at once.
  return autoTag->GetLong(index) == 1 ? Values().lAuto : manualTag->GetLong(index);
}

void SDKLevelPublicC::SetLong(int32_t index, int32_t lValue) {
  SDKTagBaseC* autoTag = AutoTag();
  SDKTagBaseC* manualTag = ManualTag();
  if (!autoTag || !manualTag) throw ZON_ERR_NOTAG;
  // Choosing the automatic value touches only the auto tag; this method leaves the manual tag's
  // value as it was.
  if (lValue == Values().lAuto) {
    autoTag->SetLong(index, 1);
    return;
  }
  // The auto tag must go to 0 first: the manual tag is not available while the auto tag reads 1.
  autoTag->SetLong(index, 0);
  manualTag->SetLong(index, lValue);
}

const char* SDKLevelPublicC::GetValueText(int32_t index, uint32_t) {
  const SDKLevelValuesC v = Values();
  if (GetLong(index) == v.lAuto) return Localise(*this, v.pszAutoText);
  return SDKTagLongC::GetValueText(index, 0);
}

const char* SDKLevelPublicC::GetChoiceText(int32_t n, uint32_t dwMask) {
  const SDKLevelValuesC v = Values();
  SDKChoiceHolderC holder;
  GetChoice(holder);
  if (holder->GetLong(n) == v.lAuto) return Localise(*this, v.pszAutoText);
  return SDKTagLongC::GetChoiceText(n, dwMask);
}

void SDKLevelPublicC::SetValueText(int32_t index, const char* pszText, uint32_t dwMask) {
  SetAutoValueText(index, pszText, dwMask);
}

void SDKLevelPublicC::SetAutoValueText(int32_t index, const char* pszText, uint32_t dwOption) {
  const SDKLevelValuesC v = Values();
  // A null text is treated as an empty one.
  const std::string text(pszText ? pszText : "");
  if (text == Localise(*this, v.pszAutoReadBack)) {
    SetLong(index, v.lAuto);
    return;
  }
  SDKTagLongC::SetValueText(index, text.c_str(), dwOption);
}

// ---- the auto tag ----

bool SDKLevelAutoC::IsAvailable() {
  // The auto switch is offered only if the restrictions on the public tag leave it open and the
  // current image type allows it. The manager's first set is used as the excluded values and its
  // second set as the allowed ones.
  const SDKLevelValuesC v = Values();
  if (CRatChoiceManager* m = PublicManager()) {
    if (m->FindFirst(SDKRatC(v.lAuto))) return false;
    uint8_t& reentry = LevelReentry(GetLevelKind());
    // This is a nested call from the manual choice being built further up on this thread.
    // Answering false ends the recursion, and m_bBusy makes GetDisabledValue answer 0 for this tag
    // in the meantime.
    if (reentry) {
      m_bBusy = 1;
      return false;
    }
    SDKChoiceHolderC manualChoice;
    if (SDKTagBaseC* manualTag = ManualTag()) {
      // The mark covers only the building of the choice and is lowered on the throwing path too.
      // Left raised, it would make later tests of this family on this thread stop at the check
      // above.
      reentry = 1;
      try {
        manualTag->GetChoice(manualChoice);
      } catch (...) {
        reentry = 0;
        m_bBusy = 0;
        throw;
      }
      reentry = 0;
      m_bBusy = 0;
      // The manual choice is narrowed by the public tag's restrictions before its values are
      // counted. If one value remains, the tag stays available only if that value is absent from
      // the first set and present in the second.
      manualChoice->Build(m);
      if (manualChoice->GetCount() == 1) {
        const SDKRatC only(static_cast<int32_t>(manualChoice->GetLong(0)));
        if (m->FindFirst(only) || !m->FindSecond(only)) return false;
      }
    }
    // A set of allowed values that lacks the automatic one rules it out just as an exclusion does.
    if (m->HasSecond() && !m->FindSecond(SDKRatC(v.lAuto))) return false;
  }
  return ImageTypeAllows(v);
}

bool SDKLevelAutoC::ImageTypeAllows(const SDKLevelValuesC& v) {
  const int32_t lSamples = LongOf(*this, StdTagSamplesPerPixel, 1);
  const int32_t lBits = LongOf(*this, StdTagBitsPerSample, 8);
  // Samples and bits are packed into one number for the comparisons: 1 sample of 1 bit is 257, 1
  // of 8 bits is 264 and 3 of 8 bits is 776. Anything below 768 therefore has fewer than three
  // samples. Missing tags count as 1 sample of 8 bits, which is grey.
  const int64_t llCode = static_cast<int64_t>(lSamples) * 256 + lBits;
  if (llCode == 257) return v.bAutoAllowed[SDK_IMAGE_BITONAL] != 0;
  if (llCode < 768) {
    SDKDriverBaseC* driver = KitDriver(*this);
    const bool bColourModes = driver && (driver->m_bColourWith1Bit || driver->m_bColourWith2Or4Bit);
    // A palette image has one sample per pixel but is judged by the colour permission if the
    // driver has one of these colour modes.
    if (bColourModes && LongOf(*this, StdTagPhotoMetric, 0) == kPhotometricPalette) {
      return v.bAutoAllowed[SDK_IMAGE_COLOUR] != 0;
    }
    return v.bAutoAllowed[SDK_IMAGE_GREY] != 0;
  }
  return v.bAutoAllowed[SDK_IMAGE_COLOUR] != 0;
}

void SDKLevelAutoC::GetChoice(SDKChoiceHolderC& holder) {
  // The upper limit is also the default, so automatic is on by default wherever the limit is 1.
  const int32_t lLimit = Values().lAutoLimit;
  SetLongRange(holder, 0, lLimit, lLimit, GetChoiceManager());
}

void SDKLevelAutoC::GetDisabledValue(SDKLongC& value) {
  if (m_bBusy) {
    value = 0;
    return;
  }
  CRatChoiceManager* m = PublicManager();
  if (!m) {
    value = 1;
    return;
  }
  // With restrictions present, 1 is answered only if the automatic value is not excluded and,
  // where a set of allowed values exists, belongs to it.
  const SDKRatC automatic(Values().lAuto);
  if (m->FindFirst(automatic)) {
    value = 0;
  } else if (m->HasSecond()) {
    value = m->FindSecond(automatic) ? 1 : 0;
  } else {
    value = 1;
  }
}

// ---- the manual tag ----

bool SDKLevelManualC::IsAvailable() {
  // Only an auto value of exactly 1 blocks the manual tag; without an auto tag it is available.
  SDKTagBaseC* autoTag = AutoTag();
  return !autoTag || autoTag->GetLong(0) != 1;
}

void SDKLevelManualC::GetChoice(SDKChoiceHolderC& holder) {
  const SDKLevelValuesC v = Values();
  // The range starts at 1 for both families, and it is filtered by the public tag's restrictions,
  // not by the manual tag's own.
  SetLongRange(holder, 1, v.lMaximum, v.lManualDefault, PublicManager());
}

void SDKLevelManualC::GetDisabledValue(SDKLongC& value) { value = Values().lManualDefault; }

void BrightnessManualBaseC::SetLong(int32_t index, int32_t lValue) {
  // The values -2, -1 and 0 are presets, not levels, and are turned into a level before the base
  // class sees them, since the manual range starts at 1. For example, -1 gives i = 1, which picks
  // the driver's index 3, or 128 without a driver.
  if (lValue >= -2 && lValue <= 0) {
    const SDKDriverBaseC* driver = KitDriver(*this);
    static constexpr int32_t kPresetDefaults[3] = {150, 128, 115};
    const int32_t i = lValue + 2;
    lValue = driver ? static_cast<int32_t>(driver->m_lBrightness[2 + i]) : kPresetDefaults[i];
  }
  SDKTagLongC::SetLong(index, lValue);
}
