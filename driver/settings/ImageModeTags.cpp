// ModeEx over the image settings, and the settings of the black-and-white windows of the
// automatic colour detection.
#include "driver/settings/ImageModeTags.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/flow/SideState.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKStandardValues.h"
#include "kit/stdtags/BrightnessTags.h"
#include "kit/stdtags/ImageTagSupport.h"

namespace {


// Definitions: the families offered, the halftone names (consecutive keys up to 1099) and the two
// that the default text variant needs besides its capability.
constexpr int32_t kMaxHalftones = 50;
// Tested by ModeExC::GetChoice alone; ACDBinaryModeC::GetChoice offers the default text variant on
// its capability without looking at this key.
constexpr int32_t kDefTextVariantBrightness = 4005;

// ModeLimit bits that withhold a family.
constexpr uint32_t kLimitBitonal = 0x1;
constexpr uint32_t kLimitGrey = 0x80;
constexpr uint32_t kLimitColour = 0x800000;

// Text-enhancement modes.
constexpr int32_t kTextModeHiSpeed = 2;
// These numbers are written to FilterTextEnhancedMode by PickTextMode's callers and decoded again
// in the switch of BitonalBits, so both places must change together.
constexpr int32_t kTextModeAte2 = 3;
constexpr int32_t kTextModeHard = 4;

// Texts longer than this are cut.
constexpr size_t kModeTextMax = 255;

// Turns an absent settings record into a thrown error code, so callers can use the reference
// without a null check.
DriverPrivateData& ModeRecord(PelmoTagDriverC& driver) {
  DriverPrivateData* pRecord = driver.SettingsRecord();
  if (!pRecord) throw ZON_ERR_SOFTWARE;
  return *pRecord;
}

// A ModeEx value packs samples per pixel in bits 20 to 23, bits per sample in bits 16 to 19 and
// the halftone in bits 4 to 7. 0x00380000 is 3 samples of 8 bits; 0x00110020 is 1 sample of 1 bit
// with halftone 2.
int32_t ModeExSamples(uint32_t v) { return static_cast<int32_t>((v >> 20) & 0xF); }
int32_t ModeExBits(uint32_t v) { return static_cast<int32_t>((v >> 16) & 0xF); }
int32_t ModeExHalftone(uint32_t v) { return static_cast<int32_t>((v >> 4) & 0xF); }

// The halftone names the definitions give, counted up to the first missing key.
int32_t HalftoneCount(SDKDriverBaseC& kit) {
  // One set of definitions serves the whole count and is released on return. A gap in the keys
  // ends the count, so names behind it are not offered.
  std::unique_ptr<SDKDefValueC> pDefs = km::driver::CreateDefValues(kit);
  if (!pDefs) throw ZON_ERR_NOMEM;
  int32_t n = 0;
  while (n < kMaxHalftones && pDefs->GetAscii(km::driver::kDefDitherFirst + n, nullptr)) ++n;
  return n;
}

// The localised name of halftone h.
const char* HalftoneName(SDKDriverBaseC& kit, int32_t h) {
  const char* pszName = km::driver::GetDefString(kit, km::driver::kDefDitherFirst + h, "");
  return kit.LocaliseText(pszName ? pszName : "");
}

// Makes a copy, so the result doesn't depend on the buffer of the tag or kit that supplied the
// text. Null becomes an empty string, and the limit counts bytes.
std::string BoundedText(const char* pszText) {
  std::string text = pszText ? pszText : "";
  if (text.size() > kModeTextMax) text.resize(kModeTextMax);
  return text;
}

// The text-enhancement mode a value's variant bits ask for (each with its capability), by the
// priority Hi-Speed, the default, Advanced II, Hard; none when no variant counts.
std::optional<int32_t> PickTextMode(const DriverPrivateData& r, uint32_t v, bool bAllVariants) {
  // ACDBinaryModeC::SetLong passes false for bAllVariants, which leaves just the default and
  // Advanced II. A variant bit whose capability is lacking falls through to the next test.
  if (bAllVariants && (v & kModeExTextHiSpeed) && r.TextVariantHiSpeed()) return kTextModeHiSpeed;
  // The number for the default variant comes from the settings record, whereas the other variants
  // use fixed numbers.
  if ((v & kModeExTextDefault) && r.TextVariantDefault()) return r.DefaultTextEnhancedMode();
  if ((v & kModeExTextAte2) && r.TextVariantAte2()) return kTextModeAte2;
  if (bAllVariants && (v & kModeExTextHard) && r.HardTextSupported()) return kTextModeHard;
  return std::nullopt;
}

// Halftone h and the text enhancement of a bitonal value into the selected window (all windows
// from the common one).
void SetBitonalSettings(PelmoTagSetC& tags, int32_t index, int32_t h, std::optional<int32_t> mode) {
  SDKChoiceHolderC dither;
  tags.Dither.GetChoice(dither);
  // h is a position in the Dither choice, and the tag is set by the text found there, so halftone
  // 0 is the first entry of that list.
  tags.Dither.SetAscii(dither->GetAscii(h));
  tags.FilterTextEnhancedEx.SetLong(index, mode ? 1 : 0);
  // With no variant the mode keeps its former value; only the switch above goes to 0.
  if (mode) tags.FilterTextEnhancedMode.SetLong(index, *mode);
}

// The variant bits the selected window's text enhancement stands for, when its halftone is the
// first (code 1), a text capability is set and FilterTextEnhancedEx is on; else the halftone's
// bits. A halftone text the choice does not know adds nothing.
uint32_t BitonalBits(PelmoTagSetC& tags, const DriverPrivateData& r, bool bHardCounts) {
  const int32_t c = tags.Dither.CurrentCode();
  const bool bTextCapability = r.TextVariantDefault() || r.TextVariantAte2() || r.TextVariantHiSpeed() ||
                               (bHardCounts && r.HardTextSupported());
  if (c == 1 && bTextCapability && tags.FilterTextEnhancedEx.GetLong(0) != 0) {
    // Hi-Speed is recognised by FilterTextEnhanced being off while FilterTextEnhancedEx is on, so
    // this test has to come before the mode is looked at.
    if (tags.FilterTextEnhanced.GetLong(0) == 0) return kModeExTextHiSpeed;
    switch (tags.FilterTextEnhancedMode.GetLong(0)) {
      // Modes 0, 1 and 2 all fold into the one default variant, so the exact mode can't be told
      // from the ModeEx value.
      case 0:
      case 1:
      case 2: return kModeExTextDefault;
      case 3: return kModeExTextAte2;
      case 4: return kModeExTextHard;
      default: return 0;
    }
  }
  // Dither codes count from 1 and halftones from 0: code 3 gives 2 << 4 = 0x20, which
  // ModeExHalftone reads back as 2. Code 1 and anything lower add no bits.
  return c > 1 ? static_cast<uint32_t>(c - 1) << 4 : 0;
}

// Sets every element of a tag.
void AssignAll(SDKTagBaseC& tag, int32_t lValue) {
  const int32_t n = tag.GetLength();
  for (int32_t i = 0; i < n; ++i) tag.SetLong(i, lValue);
}

}  // namespace

// The image kind of the selected window's settings (the kit's image-type test reads the common
// window): SDK_IMAGE_BITONAL, _GREY or _COLOUR.
int32_t SelectedWindowImageKind(PelmoTagDriverC& driver) {
  PelmoTagSetC& tags = driver.Tags();
  // The order matters: three samples mean colour whatever the depth, then one bit means bitonal,
  // and only a deeper single-sample image is checked for a palette. One sample of 8 bits is
  // therefore grey unless it is a palette image.
  if (tags.SamplesPerPixel.GetLong(0) == 3) return SDK_IMAGE_COLOUR;
  if (tags.BitsPerSample.GetLong(0) <= 1) return SDK_IMAGE_BITONAL;
  return driver.KitBase().IsPaletteImage() ? SDK_IMAGE_COLOUR : SDK_IMAGE_GREY;
}

// ---- ModeEx ----

bool ModeExC::IsAvailable() { return Driver().Tags().DisableTags.IsNotDisabled(DisableTagsC::kModeEx); }

void ModeExC::GetChoice(SDKChoiceHolderC& holder) {
  PelmoTagDriverC& driver = Driver();
  SDKDriverBaseC& kit = driver.KitBase();
  const DriverPrivateData& r = ModeRecord(driver);
  PelmoTagSetC& tags = driver.Tags();

  bool bBitonal = km::driver::GetDefLong(kit, km::driver::kDefBinaryMode, 0) != 0;
  bool bGrey = km::driver::GetDefLong(kit, km::driver::kDefGreyMode, 0) != 0;
  bool bColour = km::driver::GetDefLong(kit, km::driver::kDefColourMode, 0) != 0;
  // The families come from the definitions and are then narrowed, first by this dialog flag and
  // then by the ModeLimit bits. Automatic colour detection is decided after that, because it needs
  // both bitonal and colour to be left.
  if (kit.IsDialogFlag1()) bGrey = bColour = false;
  const uint32_t dwLimit = static_cast<uint32_t>(tags.ModeLimit.GetLong(0));
  if (dwLimit & kLimitBitonal) bBitonal = false;
  if (dwLimit & kLimitGrey) bGrey = false;
  if (dwLimit & kLimitColour) bColour = false;
  // If everything was ruled out, bitonal returns even against ModeLimit, so that one family
  // remains to be listed.
  if (!bBitonal && !bGrey && !bColour) bBitonal = true;
  const bool bAutoColor = bBitonal && bColour && r.AutoColorSupported() && r.NoAutoColor() == 0 &&
                          !kit.IsDialogFlag10();
  // Asks only whether the filter can be used; GetLong also asks whether it is switched on.
  const bool bSmoothing = r.EnhancedColorFilter() && tags.FilterEnhancedColorInternal.IsAvailable();

  std::vector<int32_t> values;
  if (bAutoColor) values.push_back(static_cast<int32_t>(kModeExAutoColor));
  if (bBitonal) {
    const int32_t k = HalftoneCount(kit);
    // The halftone goes into bits 4 and up, so h = 2 adds 0x20 to the bitonal value. h = 0 adds
    // nothing and is the plain bitonal mode.
    for (int32_t h = 0; h < k; ++h) values.push_back(static_cast<int32_t>(kModeExBitonal | (h << 4)));
    if (r.TextVariantDefault() && km::driver::GetDefLong(kit, km::driver::kDefBinaryBrightnessRange, 0) != 0 &&
        km::driver::GetDefLong(kit, kDefTextVariantBrightness, 0) != 0)
      values.push_back(static_cast<int32_t>(kModeExBitonal | kModeExTextDefault));
    if (r.TextVariantAte2()) values.push_back(static_cast<int32_t>(kModeExBitonal | kModeExTextAte2));
    if (r.HardTextSupported()) values.push_back(static_cast<int32_t>(kModeExBitonal | kModeExTextHard));
    if (r.TextVariantHiSpeed()) values.push_back(static_cast<int32_t>(kModeExBitonal | kModeExTextHiSpeed));
  }
  if (bGrey) {
    values.push_back(static_cast<int32_t>(kModeExGrey));
    if (bSmoothing && r.GraySmoothingSupported())
      values.push_back(static_cast<int32_t>(kModeExGrey | kModeExGraySmoothing));
  }
  if (bColour) {
    values.push_back(static_cast<int32_t>(kModeExColour));
    if (bSmoothing && r.ColorSmoothingSupported())
      values.push_back(static_cast<int32_t>(kModeExColour | kModeExColorSmoothing));
  }
  // Automatic detection stands first in the list without being the default; the entry after it is.
  // The size test keeps values[1] within the vector.
  const int32_t lDefault = bAutoColor && values.size() > 1 ? values[1] : values.front();
  m_pModeEx.Build(holder, values, lDefault, GetChoiceManager());
}

int32_t ModeExC::GetLong(int32_t) {
  // While SetLong is at work the settings are only partly written, and decoding them would give a
  // mixture of old and new. Reads during that time get the value being set.
  if (m_bSetting.load()) return m_lSetting;
  PelmoTagDriverC& driver = Driver();
  const DriverPrivateData& r = ModeRecord(driver);
  PelmoTagSetC& tags = driver.Tags();
  uint32_t v = static_cast<uint32_t>(tags.SamplesPerPixel.GetLong(0)) << 20 |
               static_cast<uint32_t>(tags.BitsPerSample.GetLong(0)) << 16;
  // Page-type detection overrides the format: the samples and bits gathered above are discarded.
  if (tags.DetectPageType.GetLong(0) == 1) return static_cast<int32_t>(kModeExAutoColor);
  const bool bSmoothing = r.EnhancedColorFilter() && tags.FilterEnhancedColorInternal.IsAvailable() &&
                          tags.FilterEnhancedColorInternal.GetLong(0) != 0;
  switch (SelectedWindowImageKind(driver)) {
    // The value is put together from the settings of the selected window, so it follows changes
    // made directly to Dither or the text enhancement as well.
    case SDK_IMAGE_BITONAL: v |= BitonalBits(tags, r, true); break;
    case SDK_IMAGE_GREY:
      if (bSmoothing && r.GraySmoothingSupported()) v |= kModeExGraySmoothing;
      break;
    default:
      if (bSmoothing && r.ColorSmoothingSupported()) v |= kModeExColorSmoothing;
      break;
  }
  return static_cast<int32_t>(v);
}

void ModeExC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagDriverC& driver = Driver();
  DriverPrivateData& r = ModeRecord(driver);
  // Writing the image settings can lead back into this method. The exchange lets the outer call
  // alone do the work; a nested one writes nothing and returns after GetSideState.
  if (m_bSetting.exchange(true)) {
    km::driver::GetSideState(r, true);
    return;
  }
  SDKDriverC& model = driver.ModelDriver();
  // Panel notices are off while the many settings below are written. The old state is kept here,
  // so a caller that had already switched them off finds them off again.
  const int32_t lPanelNotify = model.m_bPanelNotify.exchange(0);
  // The flag and the panel notices come back on every exit.
  struct Restore {
    ModeExC& tag;
    SDKDriverC& model;
    int32_t lPanelNotify;
    // Also runs when one of the writes throws. After a normal end it stores the same two values a
    // second time, which changes nothing.
    ~Restore() {
      model.m_bPanelNotify.exchange(lPanelNotify);
      tag.m_bSetting.store(false);
    }
  } restore{*this, model, lPanelNotify};
  m_lSetting = lValue;
  PelmoTagSetC& tags = driver.Tags();
  const bool bSmoothingAvailable = tags.FilterEnhancedColorInternal.IsAvailable();

  // The base class stores the raw value, but GetLong doesn't return it: outside of SetLong a read
  // is decoded from the image settings.
  SDKTagLongC::SetLong(index, lValue);
  const uint32_t v = static_cast<uint32_t>(lValue);
  const int32_t s = ModeExSamples(v);
  const int32_t b = ModeExBits(v);
  // Stays 0 for automatic colour and bitonal modes, so moving to one of them from a smoothing mode
  // switches the filter off below.
  int32_t lSmoothing = 0;
  if ((v & kModeExAutoColor) && r.AutoColorSupported()) {
    // Each side gets two windows: the first takes 3 samples of 8 bits for colour, the second 1
    // sample of 1 bit for black and white. The counts are raised before windows 2 and -2 are
    // selected.
    AssignAll(tags.WindowCountFront, 2);
    AssignAll(tags.WindowCountBack, 2);
    {
      WindowGuard guard(model);
      for (int32_t w : {1, -1}) {
        guard.Select(w);
        AssignAll(tags.SamplesPerPixel, 3);
        AssignAll(tags.BitsPerSample, 8);
        AssignAll(tags.DetectPageType, 1);
      }
      for (int32_t w : {2, -2}) {
        guard.Select(w);
        AssignAll(tags.SamplesPerPixel, 1);
        AssignAll(tags.BitsPerSample, 1);
        AssignAll(tags.DetectPageType, 1);
      }
    }
    // Comes after the guard's block, so the common window is the last one selected.
    model.SelectWindowValue(0);
  } else {
    // The common window is selected before the writes, so that they reach all windows instead of
    // whichever was selected before.
    model.SelectWindowValue(0);
    AssignAll(tags.WindowCountFront, 1);
    AssignAll(tags.WindowCountBack, 1);
    AssignAll(tags.DetectPageType, 0);
    if (s == 1 && b == 1) {
      tags.SamplesPerPixel.SetLong(index, 1);
      tags.BitsPerSample.SetLong(index, 1);
      SetBitonalSettings(tags, index, ModeExHalftone(v), PickTextMode(r, v, true));
    } else if ((s == 1 || s == 3) && b == 8) {
      // Only 1 or 3 samples of 8 bits get here. Other combinations, such as 1 sample of 4 bits,
      // leave the samples and bits untouched.
      tags.SamplesPerPixel.SetLong(index, s);
      tags.BitsPerSample.SetLong(index, 8);
      if (bSmoothingAvailable) {
        // A smoothing bit counts only with the matching capability: the colour bit for 3 samples,
        // the gray bit for 1.
        const bool bOn = s == 3 ? (v & kModeExColorSmoothing) && r.ColorSmoothingSupported()
                                : (v & kModeExGraySmoothing) && r.GraySmoothingSupported();
        lSmoothing = bOn ? 1 : 0;
      }
    }
  }
  if (r.EnhancedColorFilter()) tags.FilterEnhancedColorInternal.SetLong(index, lSmoothing);

  // Notices come back before the two sends, so the panel is told once about the finished state and
  // not about each step.
  model.m_bPanelNotify.exchange(lPanelNotify);
  driver.SendSettingsToPanel(TAG_BRIGHTNESS, PELMO_PANEL_SETTING_CHANGED);
  driver.SendSettingsToPanel(TAG_CONTRAST, PELMO_PANEL_SETTING_CHANGED);
  // The flag is cleared before GetSideState, so a ModeEx read from here on decodes the finished
  // settings and no longer returns m_lSetting.
  m_bSetting.store(false);
  km::driver::GetSideState(r, true);
}

const char* ModeExC::ModeExText(int32_t lValue) {
  PelmoTagDriverC& driver = Driver();
  SDKDriverBaseC& kit = driver.KitBase();
  const DriverPrivateData& r = ModeRecord(driver);
  PelmoTagSetC& tags = driver.Tags();
  const uint32_t v = static_cast<uint32_t>(lValue);
  const char* pszText = nullptr;
  // Declared outside the lambda because pszText may point into it until the text is copied into
  // m_Text at the end.
  std::string modeText;
  auto ModeTextOfFormat = [&]() -> const char* {
    // Rebuilds the form of the Mode values: 3 samples of 8 bits give 0x308 and 1 sample of 1 bit
    // gives 0x101. If the Mode list has no such entry, d stays 0 and the first entry's text is
    // used.
    const int32_t lFormat = (ModeExSamples(v) << 8) | ModeExBits(v);
    SDKChoiceHolderC modes;
    tags.Mode.GetChoice(modes);
    int32_t d = 0;
    const int32_t n = modes->GetCount();
    for (int32_t i = 0; i < n; ++i) {
      if (modes->GetLong(i) == lFormat) {
        d = i;
        break;
      }
    }
    modeText = BoundedText(tags.Mode.GetChoiceText(d, 0));
    return modeText.c_str();
  };
  if ((v & kModeExAutoColor) && r.AutoColorSupported()) {
    pszText = kit.LocaliseText("Auto Color Detection");
  } else if (ModeExSamples(v) == 1 && ModeExBits(v) == 1) {
    // The variants are tested before the halftone, and a variant bit without its capability falls
    // through. Halftone 0 ends in the plain format text and not in a halftone name.
    if ((v & kModeExTextDefault) && r.TextVariantDefault()) {
      modeText = BoundedText(tags.FilterTextEnhancedMode.GetChoiceText(0, 0));
      pszText = modeText.c_str();
    } else if ((v & kModeExTextHiSpeed) && r.TextVariantHiSpeed()) {
      pszText = kit.LocaliseText("Hi-Speed Text Enhancement");
    } else if ((v & kModeExTextAte2) && r.TextVariantAte2()) {
      pszText = kit.LocaliseText("Advanced Text Enhancement II");
    } else if ((v & kModeExTextHard) && r.HardTextSupported()) {
      pszText = kit.LocaliseText("Hard Advanced Text Enhancement II");
    } else if (ModeExHalftone(v) != 0) {
      pszText = HalftoneName(kit, ModeExHalftone(v));
    } else {
      pszText = ModeTextOfFormat();
    }
  } else if (tags.FilterEnhancedColorInternal.IsAvailable() && (v & kModeExColorSmoothing)) {
    pszText = kit.LocaliseText("24-bit Smoothing Color");
  } else if (tags.FilterEnhancedColorInternal.IsAvailable() && (v & kModeExGraySmoothing)) {
    pszText = kit.LocaliseText("256-level Smoothing Gray");
  } else {
    pszText = ModeTextOfFormat();
  }
  // The text is copied into the member, since modeText ends with this call and the caller receives
  // a bare pointer.
  m_Text = BoundedText(pszText);
  return m_Text.c_str();
}

const char* ModeExC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  return ModeExText(holder->GetLong(n));
}

// ---- ACDBinaryMode ----

bool ACDBinaryModeC::IsAvailable() {
  PelmoTagDriverC& driver = Driver();
  PelmoTagSetC& tags = driver.Tags();
  // With detection off there are no windows to check, and the setting counts as available.
  if (tags.DetectPageType.GetLong(0) == 0) return true;
  const int32_t lFront = tags.WindowCountFront.GetLong(0);
  const int32_t lBack = tags.WindowCountBack.GetLong(0);
  WindowGuard guard(driver.ModelDriver());
  // With two windows on each side this visits -2, -1, 1 and 2; 0 is the common window and is left
  // out. One window with a single sample of more than one bit, a gray one, is enough to make the
  // setting unavailable.
  for (int32_t w = -lBack; w <= lFront; ++w) {
    if (w == 0) continue;
    guard.Select(w);
    if (tags.SamplesPerPixel.GetLong(0) == 1 && tags.BitsPerSample.GetLong(0) != 1) return false;
  }
  return true;
}

void ACDBinaryModeC::GetChoice(SDKChoiceHolderC& holder) {
  PelmoTagDriverC& driver = Driver();
  const DriverPrivateData& r = ModeRecord(driver);
  std::vector<int32_t> values;
  const int32_t k = HalftoneCount(driver.KitBase());
  for (int32_t h = 0; h < k; ++h) values.push_back(static_cast<int32_t>(kModeExBitonal | (h << 4)));
  // Hi-Speed and Hard are not offered, which matches SetLong calling PickTextMode without all
  // variants.
  if (r.TextVariantDefault()) values.push_back(static_cast<int32_t>(kModeExBitonal | kModeExTextDefault));
  if (r.TextVariantAte2()) values.push_back(static_cast<int32_t>(kModeExBitonal | kModeExTextAte2));
  // Keeps the list from being empty when the definitions name no halftone and no text variant is
  // supported.
  if (values.empty()) values.push_back(static_cast<int32_t>(kModeExBitonal));
  SetBuiltList(holder, values, GetChoiceManager());
}

int32_t ACDBinaryModeC::GetLong(int32_t) {
  PelmoTagDriverC& driver = Driver();
  const DriverPrivateData& r = ModeRecord(driver);
  // Front window 2 answers for both sides, while SetLong writes to 2 and -2.
  WindowGuard guard(driver.ModelDriver(), 2);
  if (SelectedWindowImageKind(driver) != SDK_IMAGE_BITONAL) return 0;
  // With false, the Hard capability alone is not enough for the text enhancement to be read as a
  // variant.
  return static_cast<int32_t>(kModeExBitonal | BitonalBits(driver.Tags(), r, false));
}

void ACDBinaryModeC::SetLong(int32_t, int32_t lValue) {
  PelmoTagDriverC& driver = Driver();
  const DriverPrivateData& r = ModeRecord(driver);
  PelmoTagSetC& tags = driver.Tags();
  const uint32_t v = static_cast<uint32_t>(lValue);
  for (int32_t w : {2, -2}) {
    WindowGuard guard(driver.ModelDriver(), w);
    // Each side is judged by itself: a window that isn't bitonal is passed over and the other one
    // is still written.
    if (SelectedWindowImageKind(driver) != SDK_IMAGE_BITONAL) continue;
    SDKChoiceHolderC dither;
    tags.Dither.GetChoice(dither);
    tags.Dither.SetAscii(dither->GetAscii(ModeExHalftone(v)));
    const std::optional<int32_t> mode = PickTextMode(r, v, false);
    // Halftone and text enhancement are written as a pair, so choosing a plain halftone also
    // switches an earlier enhancement off.
    AssignAll(tags.FilterTextEnhancedEx, mode ? 1 : 0);
    if (mode) AssignAll(tags.FilterTextEnhancedMode, *mode);
  }
}

const char* ACDBinaryModeC::GetChoiceText(int32_t n, uint32_t) {
  PelmoTagDriverC& driver = Driver();
  SDKDriverBaseC& kit = driver.KitBase();
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const uint32_t v = static_cast<uint32_t>(holder->GetLong(n));
  // The capabilities aren't asked again, since GetChoice only listed variants that have them.
  // Variants are tested before the halftone because their values carry no halftone bits.
  if (v & kModeExTextDefault) {
    m_Text = BoundedText(driver.Tags().FilterTextEnhancedMode.GetChoiceText(0, 0));
  } else if (v & kModeExTextAte2) {
    m_Text = BoundedText(kit.LocaliseText("Advanced Text Enhancement II"));
  } else if (v & kModeExTextHard) {
    m_Text = BoundedText(kit.LocaliseText("Hard Advanced Text Enhancement II"));
  } else if (ModeExHalftone(v) != 0) {
    m_Text = BoundedText(HalftoneName(kit, ModeExHalftone(v)));
  } else {
    m_Text = BoundedText(kit.LocaliseText("Black and White"));
  }
  return m_Text.c_str();
}

// ---- ACDBrightness and ACDContrast ----

namespace {

// The ACD window's tag, read in window 2.
template <class Op>
auto InWindow2(PelmoTagDriverC& driver, Op op) {
  // The guard lives until op has returned, so the tag is read with window 2 selected and the
  // selection ends afterwards.
  WindowGuard guard(driver.ModelDriver(), 2);
  return op();
}

// Writes one value to the black-and-white windows of both sides, so front and back stay alike and
// reading window 2 alone is enough.
void SetInBinaryWindows(PelmoTagDriverC& driver, SDKTagBaseC& tag, int32_t index, int32_t lValue) {
  WindowGuard guard(driver.ModelDriver());
  for (int32_t w : {2, -2}) {
    guard.Select(w);
    tag.SetLong(index, lValue);
  }
}

}  // namespace

bool ACDBrightnessC::IsAvailable() {
  return InWindow2(Driver(), [&] { return Driver().Tags().TextEnhanceBrightness.IsAvailable(); });
}

void ACDBrightnessC::GetChoice(SDKChoiceHolderC& holder) {
  InWindow2(Driver(), [&] {
    // The choice is filled while window 2 is selected, so it fits that window's settings and not
    // those of the caller's window.
    Driver().Tags().TextEnhanceBrightness.GetChoice(holder);
    return 0;
  });
}

int32_t ACDBrightnessC::GetLong(int32_t index) {
  return InWindow2(Driver(), [&] { return Driver().Tags().TextEnhanceBrightness.GetLong(index); });
}

void ACDBrightnessC::SetLong(int32_t index, int32_t lValue) {
  // Passes the underlying tag itself; the value is stored there and not in the ACD tag.
  SetInBinaryWindows(Driver(), Driver().Tags().TextEnhanceBrightness, index, lValue);
}

bool ACDContrastC::IsAvailable() {
  return InWindow2(Driver(), [&] { return Driver().Tags().TextEnhanceContrast.IsAvailable(); });
}

void ACDContrastC::GetChoice(SDKChoiceHolderC& holder) {
  InWindow2(Driver(), [&] {
    Driver().Tags().TextEnhanceContrast.GetChoice(holder);
    return 0;
  });
}

int32_t ACDContrastC::GetLong(int32_t index) {
  return InWindow2(Driver(), [&] { return Driver().Tags().TextEnhanceContrast.GetLong(index); });
}

void ACDContrastC::SetLong(int32_t index, int32_t lValue) {
  // Same path as the brightness: both binary windows are written, and GetLong reads back the front
  // one.
  SetInBinaryWindows(Driver(), Driver().Tags().TextEnhanceContrast, index, lValue);
}
