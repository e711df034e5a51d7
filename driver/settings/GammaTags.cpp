// The custom tone curves: the switch, the channel selector, the tables, lengths, modes and
// factors of the eight channels, and the faces of the selected channel.
#include "driver/settings/GammaTags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "driver/core/ModelDefinition.h"
#include "driver/settings/BrightnessContrastTags.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/stdtags/BrightnessTags.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

// GetChoiceText names 0 "Standard" and 1 "Custom", while CustomGammaOn takes any value other than
// 0 as custom.
constexpr SDKLongC kGammaStandardCustom[] = {0, 1};
constexpr SDKLongC kGammaOffOn[] = {0, 1};

// Bit of definition 11100: the scanner scans both sides.
constexpr uint32_t kDefBothSides = 0x80;

bool CustomGammaOn(PelmoTagDriverC& driver) { return driver.Tags().Gamma.GetLong(0) != 0; }

// Sends the two settings straight to the panel. GammaC::RestoreValue uses this, where
// GammaC::SetLong passes the same two tags to NotifyChanged.
void TellPanelOfBrightnessAndContrast(PelmoTagDriverC& driver) {
  driver.SendSettingsToPanel(TAG_BRIGHTNESS, PELMO_PANEL_SETTING_CHANGED);
  driver.SendSettingsToPanel(TAG_CONTRAST, PELMO_PANEL_SETTING_CHANGED);
}

double FactorOf(const SDKRatC& factor) {
  return factor.GetDenominator() == 0 ? 0.0
                                      : static_cast<double>(factor.GetNumerator()) / factor.GetDenominator();
}

}  // namespace

// ---- Channels ----

const GammaChannelInfo* FindGammaChannel(int32_t lCode) {
  for (const GammaChannelInfo& channel : kGammaChannels) {
    if (channel.lCode == lCode) return &channel;
  }
  return nullptr;
}

// The code as stored: the checked read would turn a code that names no channel into the list's
// default.
const GammaChannelInfo* SelectedGammaChannel(PelmoTagDriverC& driver) {
  return FindGammaChannel(driver.Tags().GammaColor.UserGetLong(0));
}

// Both outputs are cleared first, so a caller that gets false holds null pointers and no
// leftovers. On success they point at members of the driver's tag set and must not be deleted.
bool GetGammaTablePair(PelmoTagDriverC& driver, SDKTagBaseC*& pTable, SDKTagBaseC*& pLength) {
  pTable = nullptr;
  pLength = nullptr;
  const GammaChannelInfo* channel = SelectedGammaChannel(driver);
  if (!channel) return false;
  pTable = &driver.Tags().Member(channel->table);
  pLength = &driver.Tags().Member(channel->length);
  return true;
}

// Evaluates 256 * (i / 256) ^ (1 / dFactor). Factor 1 is the straight ramp; factor 2 lifts index
// 64 to 256 * 0.25 ^ 0.5 = 128, and factor 0.5 lowers it to 256 * 0.25 ^ 2 = 16.
int32_t GammaCurveLevel(int32_t i, double dFactor) {
  // The negated comparison also catches NaN, which a plain "dFactor <= 0.0" would let through.
  // Unusable factors give the index itself, that is, the ramp.
  if (!(dFactor > 0.0) || !std::isfinite(dFactor)) return i;
  const double level = 256.0 * std::pow(static_cast<double>(i) / 256.0, 1.0 / dFactor);
  // Within the long range before the conversion; the read check holds it to 0 ... 255.
  return static_cast<int32_t>(std::clamp(level, -2147483648.0, 2147483647.0));
}

// GammaFactorLongC offers the same span in tenths, 2 to 50, so a change of either bound has to be
// carried over there.
SDKRatC GammaFactorMaximum() { return SDKRatC(5); }
SDKRatC GammaFactorMinimum() { return SDKRatC(2, 10); }

// ---- Gamma ----

void GammaC::GetChoice(SDKChoiceHolderC& holder) { SetConstantList(holder, kGammaStandardCustom, GetChoiceManager()); }

// n is a position in the choice list, not a value, so the list is built first and the value at
// that position picks the text.
const char* GammaC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  switch (holder->GetLong(n)) {
    case 0: return LocalisedText(Driver(), "Standard");
    case 1: return LocalisedText(Driver(), "Custom");
    default: return LocalisedText(Driver(), "unknown");
  }
}

void GammaC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  // The curves are drawn again, changed or not, before the change is told to anyone.
  Driver().RedrawGammaCurves();
  // The value read back is compared, not the argument, so a write that leaves GetLong unchanged
  // redraws the curves but notifies nobody.
  if (GetLong(index) != lBefore) NotifyChanged({TAG_BRIGHTNESS, TAG_CONTRAST});
}

// Adds no redraw of its own, unlike SetLong; the panel hears of brightness and contrast only when
// the restore altered the value.
void GammaC::RestoreValue() {
  const int32_t lBefore = GetLong(0);
  SDKTagLongC::RestoreValue();
  if (GetLong(0) != lBefore) TellPanelOfBrightnessAndContrast(Driver());
}

// ---- GammaColor ----

GammaColorC::~GammaColorC() {
  // Only logs the address. The list is a vector member that releases its own storage, so no delete
  // belongs here.
  LogPrintf("GammaTags(%d) : delete [] m_pChoiceItem 0x%08x", __LINE__, LoggedAddress(m_pChoiceItem.data()));
}

bool GammaColorC::IsAvailable() { return CustomGammaOn(Driver()); }

// Builds the list once and returns a reference to the member. The three availability flags are set
// in the same pass, so code that reads them must have come through here first, as GetChoiceText
// does by way of GetChoice.
const std::vector<int32_t>& GammaColorC::ChannelCodes() {
  if (!m_pChoiceItem.empty()) return m_pChoiceItem;
  std::unique_ptr<SDKDefValueC> definitions = km::driver::CreateDefValues(Driver().KitBase());
  if (!definitions) throw ZON_ERR_NOMEM;
  m_bGrayAvailable = definitions->GetLong(km::driver::kDefGreyMode, 0) != 0;
  m_bColorAvailable = definitions->GetLong(km::driver::kDefColourMode, 0) != 0;
  m_bBackAvailable =
      (static_cast<uint32_t>(definitions->GetLong(km::driver::kDefFeatureBits, 0)) & kDefBothSides) != 0;
  // The codes are gathered in a local vector, so running out of memory halfway leaves
  // m_pChoiceItem empty and the next call starts over. The allocation failure leaves as the
  // driver's own error code.
  std::vector<int32_t> codes;
  try {
    // Side 0 is the front and side 1 the back. A model with gray and colour gets 1, 2, 3, 4, and
    // with both sides also the same four numbers raised by kGammaChannelBack.
    for (int32_t side = 0; side < (m_bBackAvailable ? 2 : 1); ++side) {
      const int32_t lBack = side * kGammaChannelBack;
      if (m_bGrayAvailable) codes.push_back(lBack + 1);
      if (m_bColorAvailable) {
        for (int32_t colour : {2, 3, 4}) codes.push_back(lBack + colour);
      }
    }
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
  // A table read before the model is settled names no channel: asked again next time.
  m_pChoiceItem = std::move(codes);
  return m_pChoiceItem;
}

void GammaColorC::GetChoice(SDKChoiceHolderC& holder) {
  const std::vector<int32_t>& codes = ChannelCodes();
  // front() must not be called on an empty vector, so a list without channels passes 0 as its
  // default.
  SetBuiltList(holder, codes, codes.empty() ? 0 : codes.front(), GetChoiceManager());
}

const char* GammaColorC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  // The qualified call skips virtual dispatch, and it makes sure that m_bColorAvailable and
  // m_bBackAvailable are set before they are read below.
  GammaColorC::GetChoice(holder);
  const int32_t lCode = holder->GetLong(n);
  const char* pszSide = LocalisedText(Driver(), (lCode & kGammaChannelBack) ? "Back" : "Front");
  // Without colour each side has at most the gray channel, so the name of the side alone tells the
  // entries apart.
  if (!m_bColorAvailable) {
    m_Text = pszSide;
    return m_Text.c_str();
  }
  static constexpr const char* kNames[] = {"Black and White", "Gray", "Red", "Green", "Blue"};
  // The low seven bits hold the channel. The mask keeps the index from going negative, and numbers
  // above 4 read "unknown" instead of running past kNames.
  const int32_t lChannel = lCode & 0x7F;
  const char* pszName = LocalisedText(Driver(), lChannel <= 4 ? kNames[lChannel] : "unknown");
  // With both sides the text reads like "Front - Red", otherwise just "Red". The returned pointer
  // belongs to m_Text and holds until the next call rewrites it.
  m_Text = m_bBackAvailable ? std::string(pszSide) + " - " + pszName : std::string(pszName);
  return m_Text.c_str();
}

void GammaColorC::SetLong(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  // m_nChannel follows the value as the base class reads it back, not the raw argument.
  // RestoreValue refreshes it too, so the two stay in step on both paths.
  m_nChannel = SDKTagLongC::GetLong(index);
  Driver().RedrawGammaCurves();
}

void GammaColorC::RestoreValue() {
  SDKTagLongC::RestoreValue();
  m_nChannel = SDKTagLongC::GetLong(0);
}

// ---- Tables and lengths ----

template <TagMember M, TagMember Mode, TagMember Factor>
void GammaTableC<M, Mode, Factor>::GetChoice(SDKChoiceHolderC& holder) {
  // Entries run from 0 to 255 with default 0. SetDefaultOne takes the number of entries to write
  // from the default count of this choice.
  SetLongRange(holder, 0, 255, 1, 0, kGammaTableLength, this->GetChoiceManager());
}

template <TagMember M, TagMember Mode, TagMember Factor>
int32_t GammaTableC<M, Mode, Factor>::GetLong(int32_t index) {
  const int32_t lStored = SDKTagLongC::GetLong(index);
  PelmoTagSetC& tags = this->Driver().Tags();
  // In mode 1 the entry is computed from the channel's factor at each read and the stored table is
  // left alone, so going back to mode 0 shows the stored entries again.
  if (tags.Member(Mode).GetLong(0) != 1) return lStored;
  return GammaCurveLevel(index, FactorOf(tags.Member(Factor).GetRational(0)));
}

template <TagMember M, TagMember Mode, TagMember Factor>
void GammaTableC<M, Mode, Factor>::SetLong(int32_t index, int32_t lValue) {
  // Writes outside the current length are dropped without an error, so a longer table needs
  // SetLength before its entries.
  if (index < 0 || index >= this->GetLength()) return;
  // Out-of-range levels are held, not refused: 300 is stored as 255 and -5 as 0.
  SDKTagLongC::SetLong(index, std::clamp(lValue, 0, 255));
  this->NotifyChanged();
}

template <TagMember M, TagMember Mode, TagMember Factor>
void GammaTableC<M, Mode, Factor>::SetDefaultOne() {
  // As many entries as the choice's defaults, each stored once as the ramp (whose first entry is
  // the choice's default, 0) through the full write path.
  SDKChoiceHolderC holder;
  this->GetChoice(holder);
  const int32_t lLength = holder->GetDefaultCount();
  // The length has to come first, because SetLong ignores every index at or beyond it.
  this->SetLength(lLength);
  for (int32_t i = 0; i < lLength; ++i) this->SetLong(i, i);
}

// The member functions are defined in this source file, so each channel needs its explicit
// instantiation here or its members stay undefined at link time. The three arguments must name the
// same channel; a mixed-up row would compile and compute the curve from another channel's mode or
// factor.
template class GammaTableC<TagMember::GammaGrayFront, TagMember::GammaModeGrayFront, TagMember::GammaFactorGrayFront>;
template class GammaTableC<TagMember::GammaRedFront, TagMember::GammaModeRedFront, TagMember::GammaFactorRedFront>;
template class GammaTableC<TagMember::GammaGreenFront, TagMember::GammaModeGreenFront,
                           TagMember::GammaFactorGreenFront>;
template class GammaTableC<TagMember::GammaBlueFront, TagMember::GammaModeBlueFront, TagMember::GammaFactorBlueFront>;
template class GammaTableC<TagMember::GammaGrayBack, TagMember::GammaModeGrayBack, TagMember::GammaFactorGrayBack>;
template class GammaTableC<TagMember::GammaRedBack, TagMember::GammaModeRedBack, TagMember::GammaFactorRedBack>;
template class GammaTableC<TagMember::GammaGreenBack, TagMember::GammaModeGreenBack, TagMember::GammaFactorGreenBack>;
template class GammaTableC<TagMember::GammaBlueBack, TagMember::GammaModeBlueBack, TagMember::GammaFactorBlueBack>;

template <TagMember M>
void GammaLengthC<M>::GetChoice(SDKChoiceHolderC& holder) {
  static constexpr SDKLongC kLengths[] = {kGammaTableLength};
  SetConstantList(holder, kLengths, this->GetChoiceManager());
}

// Four lengths stand against eight tables. The kGammaChannels row says which length goes with a
// table, and GetGammaTablePair looks it up there.
template class GammaLengthC<TagMember::GammaGrayLength>;
template class GammaLengthC<TagMember::GammaRedLength>;
template class GammaLengthC<TagMember::GammaGreenLength>;
template class GammaLengthC<TagMember::GammaBlueLength>;

// ---- Modes ----

template <TagMember M>
bool GammaModeChannelC<M>::IsAvailable() {
  return CustomGammaOn(this->Driver());
}

template <TagMember M>
void GammaModeChannelC<M>::GetChoice(SDKChoiceHolderC& holder) {
  // The default is 1, so a channel starts with the curve computed from its factor and not with its
  // stored table.
  SetConstantList(holder, kGammaOffOn, 1, this->GetChoiceManager());
}

template <TagMember M>
void GammaModeChannelC<M>::SetLong(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  this->Driver().RedrawGammaCurves();
}

template class GammaModeChannelC<TagMember::GammaModeGrayFront>;
template class GammaModeChannelC<TagMember::GammaModeRedFront>;
template class GammaModeChannelC<TagMember::GammaModeGreenFront>;
template class GammaModeChannelC<TagMember::GammaModeBlueFront>;
template class GammaModeChannelC<TagMember::GammaModeGrayBack>;
template class GammaModeChannelC<TagMember::GammaModeRedBack>;
template class GammaModeChannelC<TagMember::GammaModeGreenBack>;
template class GammaModeChannelC<TagMember::GammaModeBlueBack>;

bool GammaModeC::IsAvailable() { return CustomGammaOn(Driver()); }

void GammaModeC::GetChoice(SDKChoiceHolderC& holder) { SetConstantList(holder, kGammaOffOn, 1, GetChoiceManager()); }

// The face works on the mode of whichever channel GammaColor selects. The result is null when the
// stored code names no channel, and both accessors below check for that.
SDKTagBaseC* GammaModeC::GetSelectedChannelTag() {
  const GammaChannelInfo* channel = SelectedGammaChannel(Driver());
  return channel ? &Driver().Tags().Member(channel->mode) : nullptr;
}

int32_t GammaModeC::GetLong(int32_t index) {
  SDKTagBaseC* twin = GetSelectedChannelTag();
  // The fallback 0 equals the stored-table mode, so without a selected channel GammaFactorC is
  // unavailable.
  return twin ? twin->GetLong(index) : 0;
}

void GammaModeC::SetLong(int32_t index, int32_t lValue) {
  SDKTagBaseC* twin = GetSelectedChannelTag();
  if (!twin) return;
  const int32_t lBefore = twin->GetLong(index);
  twin->SetLong(index, lValue);
  // The channel's own SetLong has already redrawn the curves, so only the notice for the face is
  // left, and only if the value moved.
  if (twin->GetLong(index) != lBefore) NotifyChanged();
}

bool GammaOpenDialogEnabledC::IsAvailable() {
  PelmoTagSetC& tags = Driver().Tags();
  // The counterpart of GammaFactorC::IsAvailable: mode 0 enables the dialog, mode 1 the factor,
  // and with standard gamma neither is available.
  return tags.Gamma.GetLong(0) != 0 && tags.GammaMode.GetLong(0) == 0;
}

void GammaOpenDialogEnabledC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kGammaOffOn, 0, GetChoiceManager());
}

// ---- Factors ----

template <TagMember M>
void GammaFactorChannelC<M>::GetChoice(SDKChoiceHolderC& holder) {
  // The choice is given a default of 1 and no bounds, so SetRational has to enforce the limits
  // itself.
  holder.Set(new SDKChoiceAnyRatC(this, SDKRatC(1), 1));
}

template <TagMember M>
void GammaFactorChannelC<M>::SetRational(int32_t index, const SDKRatC& value) {
  SDKRatC factor = value;
  // A factor outside the bounds is moved to the nearer one and stored, not refused.
  if (factor < GetFactorMinimum()) factor = GetFactorMinimum();
  if (factor > GetFactorMaximum()) factor = GetFactorMaximum();
  const SDKRatC before = this->GetRational(index);
  SDKTagRatC::SetRational(index, factor);
  if (this->GetRational(index) != before) OnFactorChanged();
}

template <TagMember M>
void GammaFactorChannelC<M>::OnFactorChanged() {
  SDKDriverBaseC& kit = this->Driver().KitBase();
  // Factors set before the device is initialised and started are stored without drawing. The
  // channel modes redraw with no such condition.
  if (kit.m_bDeviceInitialised && kit.m_bStarted) this->Driver().RedrawGammaCurves();
}

template class GammaFactorChannelC<TagMember::GammaFactorGrayFront>;
template class GammaFactorChannelC<TagMember::GammaFactorRedFront>;
template class GammaFactorChannelC<TagMember::GammaFactorGreenFront>;
template class GammaFactorChannelC<TagMember::GammaFactorBlueFront>;
template class GammaFactorChannelC<TagMember::GammaFactorGrayBack>;
template class GammaFactorChannelC<TagMember::GammaFactorRedBack>;
template class GammaFactorChannelC<TagMember::GammaFactorGreenBack>;
template class GammaFactorChannelC<TagMember::GammaFactorBlueBack>;

bool GammaFactorC::IsAvailable() {
  PelmoTagSetC& tags = Driver().Tags();
  return tags.Gamma.GetLong(0) != 0 && tags.GammaMode.GetLong(0) == 1;
}

void GammaFactorC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceAnyRatC(this, SDKRatC(1), 1)); }

SDKTagBaseC* GammaFactorC::GetSelectedChannelTag() {
  const GammaChannelInfo* channel = SelectedGammaChannel(Driver());
  return channel ? &Driver().Tags().Member(channel->factor) : nullptr;
}

SDKRatC GammaFactorC::GetRational(int32_t index) {
  SDKTagBaseC* twin = GetSelectedChannelTag();
  // Without a selected channel the factor reads as 1, which stands for the straight ramp.
  return twin ? twin->GetRational(index) : SDKRatC(1);
}

void GammaFactorC::SetRational(int32_t index, const SDKRatC& value) {
  SDKTagBaseC* twin = GetSelectedChannelTag();
  if (!twin) return;
  const SDKRatC before = twin->GetRational(index);
  twin->SetRational(index, value);
  // The channel's tag does the limiting, so raising a factor that already sits at the maximum
  // reads back the same and sends no notice.
  if (twin->GetRational(index) != before) NotifyChanged();
}

const char* GammaFactorC::GetValueText(int32_t index, uint32_t) {
  if (!IsAvailable()) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%3.1f", FactorOf(GetRational(index)));
  m_Text = km::driver::WithLocaleDecimal(text);
  return m_Text.c_str();
}

void GammaFactorC::SetTenths(double dFactor) {
  // NaN would pass through std::clamp unchanged, and its conversion to an integer below would be
  // undefined.
  if (!std::isfinite(dFactor)) return;
  const double held = std::clamp(dFactor, FactorOf(GetFactorMinimum()), FactorOf(GetFactorMaximum()));
  // Rounds to the nearest tenth: 1.84 becomes 18.4 + 0.5 = 18.9, cut to 18, stored as 18/10. The
  // clamp before it keeps the product within the integer range.
  SetRational(0, SDKRatC(static_cast<int32_t>(held * 10.0 + 0.5), 10));
}

void GammaFactorC::SetText(const char* pszText, uint32_t) {
  // Text that starts with a sign, a blank or a letter leaves the factor as it is. After a valid
  // start strtod stops at the first character that doesn't fit, so "1.8x" counts as 1.8.
  if (!pszText || !((*pszText >= '0' && *pszText <= '9') || *pszText == '.')) return;
  SetTenths(std::strtod(pszText, nullptr));
}

SDKRatC GammaFactorC::SetFactorFromCurvePoint(int32_t x, int32_t y) {
  if (x > 0 && y > 0) {
    // Solves the formula of GammaCurveLevel for the factor: the point (64, 128) gives log(0.25) /
    // log(0.5) = 2. At y = 256 the divisor is log(1) = 0, and the infinite or NaN result is
    // dropped by the test below.
    const float fFactor = static_cast<float>(std::log(x / 256.0) / std::log(y / 256.0));
    if (std::isfinite(fFactor)) {
      SetTenths(fFactor);
      Driver().KitBase().UpdateControls(1);
    }
  }
  // Returns the factor now held, after rounding and limiting, which can differ from the one
  // computed for the point. A rejected point returns the factor unchanged.
  return GetRational(0);
}

bool GammaFactorLongC::IsAvailable() { return Driver().Tags().GammaFactor.IsAvailable(); }

void GammaFactorLongC::GetChoice(SDKChoiceHolderC& holder) {
  // Tenths from 2 to 50 with default 10, standing for 0.2 to 5.0 and 1.0.
  SetLongRange(holder, 2, 50, 1, 10, 1, GetChoiceManager());
}

int32_t GammaFactorLongC::GetLong(int32_t index) {
  const SDKRatC factor = Driver().Tags().GammaFactor.GetRational(index);
  if (factor.GetDenominator() == 0) return 0;
  // Multiplying in 64 bits before dividing avoids overflow and keeps the tenth; the rest is cut
  // off, so 5/3 gives 50 / 3 = 16.
  return static_cast<int32_t>(static_cast<int64_t>(factor.GetNumerator()) * 10 / factor.GetDenominator());
}

void GammaFactorLongC::SetLong(int32_t index, int32_t lValue) {
  // Goes through the GammaFactor face, so its channel selection, limits and notices apply here
  // too: 18 is passed on as 18/10.
  Driver().Tags().GammaFactor.SetRational(index, SDKRatC(lValue, 10));
}

const char* GammaFactorLongC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GammaFactorLongC::GetChoice(holder);
  m_Text = km::driver::WithLocaleDecimal(
      km::driver::FormatLocalisedNumber(Driver().KitDriver(), "%3.1f", holder->GetLong(n) / 10.0));
  return m_Text.c_str();
}
