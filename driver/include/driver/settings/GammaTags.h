// The custom tone curves: eight channels (grey, red, green and blue of the front and of the back
// side), each with a table of 256 output levels, a mode and a gamma factor, and the settings
// that choose among them.
//
//   - Gamma (0x50F): the scanner's standard tone (0, "Standard") or the custom tone curves (1,
//     "Custom"). While it is on the manual brightness and contrast are not offered, so a change
//     tells the scan panel of Brightness and Contrast.
//   - GammaColor (by name): the channel the gamma dialog, the tone-curve box and the faces
//     GammaMode, GammaFactor and GammaFactorLong work on, as a channel code: 1 grey, 2 red,
//     3 green, 4 blue on the front, the same plus 0x80 on the back. Any other value names none.
//   - The eight tables (GammaGrayFront 0x56B ... GammaBlueBack 0x708): entry i is the output
//     level of input level i, 0 to 255; an identity ramp by default. While the channel's mode
//     twin is 1 an entry reads as trunc(256 x (i / 256)^(1 / f)), f the channel's factor twin.
//   - The four lengths (GammaGrayLength 0x55B ...): 256, shared by the front and back table of a
//     colour.
//   - The mode twins (GammaModeGrayFront ...): 0 the table as stored, 1 computed from the factor.
//   - The factor twins (GammaFactorGrayFront ...): f, kept within 1/5 ... 5/1.
//   - GammaMode, GammaFactor: faces of the selected channel's twins; their own values are never
//     read. GammaFactorLong: GammaFactor in tenths.
//   - GammaOpenDialogEnabled: offered exactly while a gamma table file may be loaded into the
//     selected channel (custom gamma on, the channel's table as stored).
//
// While Gamma is 0 the mode twins, GammaMode, GammaOpenDialogEnabled, GammaFactor and
// GammaFactorLong are not offered; GammaColor is not offered and reads the channel last set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "platform/types.h"

// ---- Channels ----

// The back side's bit of a channel code.
inline constexpr int32_t kGammaChannelBack = 0x80;
// The number of levels of a table, and the length every length tag offers.
inline constexpr int32_t kGammaTableLength = 256;

// A channel's settings by its code.
struct GammaChannelInfo {
  int32_t lCode;
  TagMember table;
  TagMember length;
  TagMember mode;
  TagMember factor;
};

inline constexpr GammaChannelInfo kGammaChannels[] = {
    {1, TagMember::GammaGrayFront, TagMember::GammaGrayLength, TagMember::GammaModeGrayFront,
     TagMember::GammaFactorGrayFront},
    {2, TagMember::GammaRedFront, TagMember::GammaRedLength, TagMember::GammaModeRedFront,
     TagMember::GammaFactorRedFront},
    {3, TagMember::GammaGreenFront, TagMember::GammaGreenLength, TagMember::GammaModeGreenFront,
     TagMember::GammaFactorGreenFront},
    {4, TagMember::GammaBlueFront, TagMember::GammaBlueLength, TagMember::GammaModeBlueFront,
     TagMember::GammaFactorBlueFront},
    {0x81, TagMember::GammaGrayBack, TagMember::GammaGrayLength, TagMember::GammaModeGrayBack,
     TagMember::GammaFactorGrayBack},
    {0x82, TagMember::GammaRedBack, TagMember::GammaRedLength, TagMember::GammaModeRedBack,
     TagMember::GammaFactorRedBack},
    {0x83, TagMember::GammaGreenBack, TagMember::GammaGreenLength, TagMember::GammaModeGreenBack,
     TagMember::GammaFactorGreenBack},
    {0x84, TagMember::GammaBlueBack, TagMember::GammaBlueLength, TagMember::GammaModeBlueBack,
     TagMember::GammaFactorBlueBack},
};

// The channel of a code; null for a code that names none.
const GammaChannelInfo* FindGammaChannel(int32_t lCode);
// The channel GammaColor selects (its stored value at index 0); null when it selects none.
const GammaChannelInfo* SelectedGammaChannel(PelmoTagDriverC& driver);
// The table and length tags of the channel GammaColor selects; false (and both null) when it
// selects none.
bool GetGammaTablePair(PelmoTagDriverC& driver, SDKTagBaseC*& pTable, SDKTagBaseC*& pLength);

// The level of input level i on the curve of factor f: trunc(256 x (i / 256)^(1 / f)). A factor
// that is not a positive finite number gives i.
int32_t GammaCurveLevel(int32_t i, double dFactor);

// ---- Gamma ----

class GammaC : public PelmoTagC<SDKTagLongC, TagMember::Gamma> {
 public:
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // Stored and the tone curves redrawn; a change clears the preset and tells the panel of
  // Brightness, then of Contrast.
  void SetLong(int32_t index, int32_t lValue) override;
  // A restore that changes the value tells the panel the same, without clearing the preset.
  void RestoreValue() override;
};

// ---- GammaColor ----

class GammaColorC : public PelmoTagC<SDKTagLongC, TagMember::GammaColor> {
 public:
  // Frees the channel list after its delete line.
  ~GammaColorC() override;
  // While Gamma is not 0.
  bool IsAvailable() override;
  // The channel codes of the scanner, default the first (ChannelCodes).
  void GetChoice(SDKChoiceHolderC& holder) override;
  // "Front - Gray" ... "Back - Blue" on a duplex colour scanner; the channel name alone on a
  // one-sided colour scanner; "Front" or "Back" on a scanner without colour. Localised.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // Stored, kept as the value shown while not offered, and the tone curves redrawn; no change
  // hook.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  void GetDisabledValue(SDKLongC& value) override { value = m_nChannel; }

  // The codes of the channels the model's definition table gives, built on first use and kept:
  // grey (key 1100) and red, green and blue (key 1200) of the front, then of the back when bit
  // 0x80 of key 11100 is set. ZON_ERR_NOMEM when the table cannot be read.
  const std::vector<int32_t>& ChannelCodes();

 private:
  int32_t m_nChannel = 0;
  std::vector<int32_t> m_pChoiceItem;
  bool m_bGrayAvailable = false;
  bool m_bColorAvailable = false;
  bool m_bBackAvailable = false;
  // The choice text handed out, per tag rather than one buffer for the process: it is in this
  // driver's language, and another driver's (or thread's) text would overwrite it while its
  // caller reads it.
  std::string m_Text;
};

// ---- Tables and lengths ----

template <TagMember M, TagMember Mode, TagMember Factor>
class GammaTableC : public PelmoTagC<SDKTagLongC, M> {
 public:
  // 0 to 255 in steps of 1, default 0, 256 values.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The stored entry, or the factor's curve while the mode twin reads 1. An index outside the
  // table is refused with ZON_ERR_PARAM either way.
  int32_t GetLong(int32_t index) override;
  // An index outside the table stores nothing; the value is held to 0 ... 255 and stored, and
  // the change hook runs whether or not the entry changed.
  void SetLong(int32_t index, int32_t lValue) override;
  // The identity ramp, each entry through the full write path.
  void SetDefaultOne() override;
};

class GammaGrayFrontC
    : public GammaTableC<TagMember::GammaGrayFront, TagMember::GammaModeGrayFront, TagMember::GammaFactorGrayFront> {};
class GammaRedFrontC
    : public GammaTableC<TagMember::GammaRedFront, TagMember::GammaModeRedFront, TagMember::GammaFactorRedFront> {};
class GammaGreenFrontC : public GammaTableC<TagMember::GammaGreenFront, TagMember::GammaModeGreenFront,
                                            TagMember::GammaFactorGreenFront> {};
class GammaBlueFrontC
    : public GammaTableC<TagMember::GammaBlueFront, TagMember::GammaModeBlueFront, TagMember::GammaFactorBlueFront> {};
class GammaGrayBackC
    : public GammaTableC<TagMember::GammaGrayBack, TagMember::GammaModeGrayBack, TagMember::GammaFactorGrayBack> {};
class GammaRedBackC
    : public GammaTableC<TagMember::GammaRedBack, TagMember::GammaModeRedBack, TagMember::GammaFactorRedBack> {};
class GammaGreenBackC
    : public GammaTableC<TagMember::GammaGreenBack, TagMember::GammaModeGreenBack, TagMember::GammaFactorGreenBack> {};
class GammaBlueBackC
    : public GammaTableC<TagMember::GammaBlueBack, TagMember::GammaModeBlueBack, TagMember::GammaFactorBlueBack> {};

template <TagMember M>
class GammaLengthC : public PelmoTagC<SDKTagLongC, M> {
 public:
  // The one-entry list {256}, through the host's choice changes of the tag.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class GammaGrayLengthC : public GammaLengthC<TagMember::GammaGrayLength> {};
class GammaRedLengthC : public GammaLengthC<TagMember::GammaRedLength> {};
class GammaGreenLengthC : public GammaLengthC<TagMember::GammaGreenLength> {};
class GammaBlueLengthC : public GammaLengthC<TagMember::GammaBlueLength> {};

// ---- Modes ----

// A channel's mode: 0 the table as stored, 1 computed from the factor.
template <TagMember M>
class GammaModeChannelC : public PelmoTagC<SDKTagLongC, M> {
 public:
  // While Gamma is not 0.
  bool IsAvailable() override;
  // {0, 1}, default 1.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = -1; }
  // Stored and the tone curves redrawn, changed or not; no change hook of its own.
  void SetLong(int32_t index, int32_t lValue) override;
};

class GammaModeGrayFrontC : public GammaModeChannelC<TagMember::GammaModeGrayFront> {};
class GammaModeRedFrontC : public GammaModeChannelC<TagMember::GammaModeRedFront> {};
class GammaModeGreenFrontC : public GammaModeChannelC<TagMember::GammaModeGreenFront> {};
class GammaModeBlueFrontC : public GammaModeChannelC<TagMember::GammaModeBlueFront> {};
class GammaModeGrayBackC : public GammaModeChannelC<TagMember::GammaModeGrayBack> {};
class GammaModeRedBackC : public GammaModeChannelC<TagMember::GammaModeRedBack> {};
class GammaModeGreenBackC : public GammaModeChannelC<TagMember::GammaModeGreenBack> {};
class GammaModeBlueBackC : public GammaModeChannelC<TagMember::GammaModeBlueBack> {};

// The selected channel's mode.
class GammaModeC : public PelmoTagC<SDKTagLongC, TagMember::GammaMode> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = -1; }
  // The selected mode twin's value (through its member class); 0 without a channel.
  int32_t GetLong(int32_t index) override;
  // Sets the selected twin; a change clears the preset. Nothing without a channel.
  void SetLong(int32_t index, int32_t lValue) override;

  // The mode twin of the channel GammaColor selects; null for none.
  SDKTagBaseC* GetSelectedChannelTag();
};

class GammaOpenDialogEnabledC : public PelmoTagC<SDKTagLongC, TagMember::GammaOpenDialogEnabled> {
 public:
  // While Gamma is not 0 and GammaMode reads 0.
  bool IsAvailable() override;
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};

// ---- Factors ----

// The limits of a factor.
SDKRatC GammaFactorMaximum();
SDKRatC GammaFactorMinimum();

// A channel's factor.
template <TagMember M>
class GammaFactorChannelC : public PelmoTagC<SDKTagRatC, M> {
 public:
  // Any rational, default 1/1.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Held to 1/5 ... 5/1 and stored; a change redraws the tone curves (OnFactorChanged).
  void SetRational(int32_t index, const SDKRatC& value) override;

  // The tone curves redrawn once the driver has been configured and started.
  virtual void OnFactorChanged();
  virtual SDKRatC GetFactorMaximum() { return GammaFactorMaximum(); }
  virtual SDKRatC GetFactorMinimum() { return GammaFactorMinimum(); }
};

class GammaFactorGrayFrontC : public GammaFactorChannelC<TagMember::GammaFactorGrayFront> {};
class GammaFactorRedFrontC : public GammaFactorChannelC<TagMember::GammaFactorRedFront> {};
class GammaFactorGreenFrontC : public GammaFactorChannelC<TagMember::GammaFactorGreenFront> {};
class GammaFactorBlueFrontC : public GammaFactorChannelC<TagMember::GammaFactorBlueFront> {};
class GammaFactorGrayBackC : public GammaFactorChannelC<TagMember::GammaFactorGrayBack> {};
class GammaFactorRedBackC : public GammaFactorChannelC<TagMember::GammaFactorRedBack> {};
class GammaFactorGreenBackC : public GammaFactorChannelC<TagMember::GammaFactorGreenBack> {};
class GammaFactorBlueBackC : public GammaFactorChannelC<TagMember::GammaFactorBlueBack> {};

// The selected channel's factor.
class GammaFactorC : public PelmoTagC<SDKTagRatC, TagMember::GammaFactor> {
 public:
  // While Gamma is not 0 and GammaMode reads 1.
  bool IsAvailable() override;
  // Any rational, default 1/1.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKRatC& value) override { value = SDKRatC(1); }
  // The selected factor twin's value (through its member class); 1/1 without a channel.
  SDKRatC GetRational(int32_t index) override;
  // Sets the selected twin, which holds it to its limits; a change clears the preset. Nothing
  // without a channel.
  void SetRational(int32_t index, const SDKRatC& value) override;
  // "%3.1f" with the user's decimal separator; empty while not offered.
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  // A text that begins with a digit or '.' is read as a number (as far as it goes), held to the
  // limits and set in tenths, rounded half up. Any other text, and a number that is not finite,
  // change nothing.
  void SetText(const char* pszText, uint32_t dwMask) override;

  // The factor of the curve through the point (x input level, y output level, 0 ... 255),
  // in tenths and within the limits, set while x and y are above 0 (the controls then show
  // it); the factor afterwards, changed or not.
  virtual SDKRatC SetFactorFromCurvePoint(int32_t x, int32_t y);
  virtual SDKRatC GetFactorMaximum() { return GammaFactorMaximum(); }
  virtual SDKRatC GetFactorMinimum() { return GammaFactorMinimum(); }

  // The factor twin of the channel GammaColor selects; null for none.
  SDKTagBaseC* GetSelectedChannelTag();

 private:
  // Sets the factor in tenths, the value first held to the limits; a value that is not finite
  // changes nothing.
  void SetTenths(double dFactor);

  // The value text handed out, per tag rather than one buffer for the process: another driver's
  // (or thread's) text would overwrite it while its caller reads it.
  std::string m_Text;
};

// GammaFactor in tenths (10 = 1.0).
class GammaFactorLongC : public PelmoTagC<SDKTagLongC, TagMember::GammaFactorLong> {
 public:
  // While GammaFactor is offered.
  bool IsAvailable() override;
  // 2 to 50 in steps of 1, default 10.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 10; }
  // trunc(10 x GammaFactor).
  int32_t GetLong(int32_t index) override;
  // GammaFactor = v / 10 (whose twin holds it to the limits).
  void SetLong(int32_t index, int32_t lValue) override;
  // The value / 10 as "%3.1f" (localised) with the user's decimal separator.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

 private:
  // The choice text handed out, per tag rather than one buffer for the process: another
  // driver's (or thread's) text would overwrite it while its caller reads it.
  std::string m_Text;
};

using GammaDrvC = PelmoTagDrvC<GammaC>;
using GammaColorDrvC = PelmoTagDrvC<GammaColorC>;
using GammaGrayFrontDrvC = PelmoTagDrvC<GammaGrayFrontC>;
using GammaRedFrontDrvC = PelmoTagDrvC<GammaRedFrontC>;
using GammaGreenFrontDrvC = PelmoTagDrvC<GammaGreenFrontC>;
using GammaBlueFrontDrvC = PelmoTagDrvC<GammaBlueFrontC>;
using GammaGrayBackDrvC = PelmoTagDrvC<GammaGrayBackC>;
using GammaRedBackDrvC = PelmoTagDrvC<GammaRedBackC>;
using GammaGreenBackDrvC = PelmoTagDrvC<GammaGreenBackC>;
using GammaBlueBackDrvC = PelmoTagDrvC<GammaBlueBackC>;
using GammaGrayLengthDrvC = PelmoTagDrvC<GammaGrayLengthC>;
using GammaRedLengthDrvC = PelmoTagDrvC<GammaRedLengthC>;
using GammaGreenLengthDrvC = PelmoTagDrvC<GammaGreenLengthC>;
using GammaBlueLengthDrvC = PelmoTagDrvC<GammaBlueLengthC>;
using GammaModeDrvC = PelmoTagDrvC<GammaModeC>;
using GammaModeGrayFrontDrvC = PelmoTagDrvC<GammaModeGrayFrontC>;
using GammaModeRedFrontDrvC = PelmoTagDrvC<GammaModeRedFrontC>;
using GammaModeGreenFrontDrvC = PelmoTagDrvC<GammaModeGreenFrontC>;
using GammaModeBlueFrontDrvC = PelmoTagDrvC<GammaModeBlueFrontC>;
using GammaModeGrayBackDrvC = PelmoTagDrvC<GammaModeGrayBackC>;
using GammaModeRedBackDrvC = PelmoTagDrvC<GammaModeRedBackC>;
using GammaModeGreenBackDrvC = PelmoTagDrvC<GammaModeGreenBackC>;
using GammaModeBlueBackDrvC = PelmoTagDrvC<GammaModeBlueBackC>;
using GammaOpenDialogEnabledDrvC = PelmoTagDrvC<GammaOpenDialogEnabledC>;
using GammaFactorDrvC = PelmoTagDrvC<GammaFactorC>;
using GammaFactorLongDrvC = PelmoTagDrvC<GammaFactorLongC>;
using GammaFactorGrayFrontDrvC = PelmoTagDrvC<GammaFactorGrayFrontC>;
using GammaFactorRedFrontDrvC = PelmoTagDrvC<GammaFactorRedFrontC>;
using GammaFactorGreenFrontDrvC = PelmoTagDrvC<GammaFactorGreenFrontC>;
using GammaFactorBlueFrontDrvC = PelmoTagDrvC<GammaFactorBlueFrontC>;
using GammaFactorGrayBackDrvC = PelmoTagDrvC<GammaFactorGrayBackC>;
using GammaFactorRedBackDrvC = PelmoTagDrvC<GammaFactorRedBackC>;
using GammaFactorGreenBackDrvC = PelmoTagDrvC<GammaFactorGreenBackC>;
using GammaFactorBlueBackDrvC = PelmoTagDrvC<GammaFactorBlueBackC>;
