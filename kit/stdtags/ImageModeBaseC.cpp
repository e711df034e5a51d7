// The Mode tag: packing, unpacking, its choice and the narrowing by the component tags.
#include "kit/stdtags/ImageModeBaseC.h"

#include <algorithm>
#include <array>

#include "kit/stdtags/ImageTagSupport.h"
#include "kit/tags/SDKChoiceListC.h"

using namespace sdk_stdtags;

namespace {

constexpr int32_t kMaxModes = 256;

int32_t Byte(uint32_t value, int shift) { return static_cast<int32_t>((value >> shift) & 0xFF); }

// Bit n of a mask; bits outside the mask are clear.
bool MaskBit(uint32_t mask, int32_t n) { return n >= 0 && n < 32 && (mask >> n) & 1u; }

// Whether a mode passes the ModeLimit restriction, F the allowed-format mask. Palette modes match
// on their low 24 bits, so the optimised palettes (scan bits in the top byte) are matched too.
bool PassesModeLimit(uint32_t mode, uint32_t f) {
  if (mode == 0x302) return false;
  switch (mode & 0xFFFFFF) {
    case 0x020108: return MaskBit(f, 31);
    case 0x030108: return MaskBit(f, 30);
    case 0x030104: return MaskBit(f, 29);
    default: break;
  }
  if ((mode & 0xFF0000) != 0) return false;  // a palette mode the restriction does not know
  const int32_t bits = Byte(mode, 0);
  if (mode < 0x300) return MaskBit(f, bits - 1);
  if (((mode >> 8) & 0xFFFF) == 0x0003) return MaskBit(f, bits + 15);
  return false;
}

// The distinct values of one component of the modes, in order of first appearance.
struct Component {
  Component(SDKTagBaseC* pComponentTag, int iShift) : pTag(pComponentTag), shift(iShift) {}

  SDKTagBaseC* pTag;
  int shift;
  std::array<int32_t, kMaxModes> values{};
  int32_t nCount = 0;
  std::unique_ptr<SDKChoiceBaseC> pList;  // the values as the tag's choice changes leave them

  int32_t Of(uint32_t mode) const { return Byte(mode, shift); }
  void Collect(uint32_t mode) {
    const int32_t v = Of(mode);
    for (int32_t i = 0; i < nCount; ++i)
      if (values[i] == v) return;
    if (nCount < kMaxModes) values[nCount++] = v;
  }
  bool Allows(uint32_t mode) const {
    const int32_t v = Of(mode);
    const int32_t n = pList->GetCount();
    for (int32_t i = 0; i < n; ++i)
      if (pList->GetLong(i) == v) return true;
    return false;
  }
};

}  // namespace

int32_t ModeBaseC::GetLong(int32_t index) {
  SDKDriverBaseC& driver = DriverOf(*this);
  const uint32_t value = static_cast<uint32_t>(Need(driver, StdTagBitsPerSample).GetLong(index)) |
                         (static_cast<uint32_t>(Need(driver, StdTagSamplesPerPixel).GetLong(index)) << 8);
  if (Need(driver, StdTagPhotoMetric).GetLong(0) != 3) return static_cast<int32_t>(value);
  SDKTagBaseC* reduct = driver.StdTag(StdTagColorReductMethod);
  if (reduct && reduct->GetLong(0) == 2) return static_cast<int32_t>(value | 0x20000);
  SDKTagBaseC* scanBits = driver.StdTag(StdTagScanBitsPerPixel);
  const uint32_t top = scanBits ? static_cast<uint32_t>(scanBits->GetLong(0)) << 24 : 0;
  return static_cast<int32_t>(value | 0x30000 | top);
}

void ModeBaseC::SetLong(int32_t index, int32_t lValue) {
  SDKDriverBaseC& driver = DriverOf(*this);
  const uint32_t mode = static_cast<uint32_t>(lValue);
  const int32_t samples = Byte(mode, 8);
  const int32_t reduction = Byte(mode, 16);
  Need(driver, StdTagSamplesPerPixel).SetLong(index, samples);
  Need(driver, StdTagBitsPerSample).SetLong(index, Byte(mode, 0));
  SDKTagBaseC& photo = Need(driver, StdTagPhotoMetric);
  if (samples == 3) {
    photo.SetLong(0, 2);
  } else if (reduction != 0) {
    photo.SetLong(0, 3);
    if (SDKTagBaseC* scanBits = driver.StdTag(StdTagScanBitsPerPixel)) scanBits->SetLong(0, Byte(mode, 24));
  } else {
    photo.SetLong(0, 0);
  }
  if (SDKTagBaseC* reduct = driver.StdTag(StdTagColorReductMethod)) reduct->SetLong(0, reduction);
}

namespace {

// SetDefault, SaveValue, RestoreValue and FlushValue reach these tags, in this order.
void ForwardToComponents(ModeBaseC& mode, ValueStep eStep) {
  SDKDriverBaseC& driver = DriverOf(mode);
  ApplyStep(Need(driver, StdTagSamplesPerPixel), eStep);
  ApplyStep(Need(driver, StdTagBitsPerSample), eStep);
  ApplyStep(Need(driver, StdTagPhotoMetric), eStep);
  if (SDKTagBaseC* reduct = driver.StdTag(StdTagColorReductMethod)) ApplyStep(*reduct, eStep);
}

}  // namespace

void ModeBaseC::SetDefault() { ForwardToComponents(*this, ValueStep::Default); }
void ModeBaseC::SaveValue() { ForwardToComponents(*this, ValueStep::Save); }
void ModeBaseC::RestoreValue() { ForwardToComponents(*this, ValueStep::Restore); }
void ModeBaseC::FlushValue() { ForwardToComponents(*this, ValueStep::Flush); }

void ModeBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = DriverOf(*this);
  const auto& formats = driver.m_ImageFormatList;
  LongList<kMaxModes> modes;
  if (driver.IsDialogFlag1()) {
    modes.Add(formats.nCount > 0 ? static_cast<int32_t>(formats.aItems[0]) : SDK_MODE_FALLBACK);
  } else if (driver.IsDialogFlag10()) {
    for (int32_t i = 0; i < driver.m_StdImageFormatList.nCount; ++i) modes.Add(driver.m_StdImageFormatList.aItems[i]);
  } else if (driver.IsDialogFlag40()) {
    for (int32_t i = 0; i < formats.nCount; ++i) modes.Add(formats.aItems[i]);
  } else if (ModeLimitActive(driver)) {
    const uint32_t f = AllowedFormatMask(driver);
    for (int32_t i = 0; i < formats.nCount; ++i) {
      if (PassesModeLimit(static_cast<uint32_t>(static_cast<int32_t>(formats.aItems[i])), f)) modes.Add(formats.aItems[i]);
    }
  } else {
    // A dialog without flag 0x40: no palette modes, which end the list.
    const int32_t n = formats.nCount - driver.m_nExtraFormatCodes;
    for (int32_t i = 0; i < n; ++i) modes.Add(formats.aItems[i]);
  }
  if (modes.nCount == 0) modes.Add(SDK_MODE_FALLBACK);

  auto choice = MakeLongList(modes.Span(), modes.aValues[0], GetChoiceManager());
  holder.Set(RestrictModeChoice(std::move(choice)).release());
}

std::unique_ptr<SDKChoiceBaseC> ModeBaseC::RestrictModeChoice(std::unique_ptr<SDKChoiceBaseC> pChoice) {
  SDKDriverBaseC& driver = DriverOf(*this);
  Component components[] = {
      {driver.StdTag(StdTagSamplesPerPixel), 8},
      {driver.StdTag(StdTagBitsPerSample), 0},
      {driver.StdTag(StdTagPhotoMetric), 16},
      {driver.StdTag(StdTagScanBitsPerPixel), 24},
  };
  bool bChanged = false;
  for (const Component& c : components) bChanged = bChanged || ChoiceManagerOf(c.pTag) != nullptr;
  if (!bChanged) return pChoice;

  const int32_t n = std::min(pChoice->GetCount(), kMaxModes);
  if (n <= 0) return pChoice;
  std::array<uint32_t, kMaxModes> modes{};
  for (int32_t i = 0; i < n; ++i) modes[i] = static_cast<uint32_t>(static_cast<int32_t>(pChoice->GetLong(i)));
  for (Component& c : components) {
    if (!c.pTag) continue;
    for (int32_t i = 0; i < n; ++i) c.Collect(modes[i]);
    c.pList = MakeLongList(std::span<const int32_t>(c.values.data(), static_cast<size_t>(c.nCount)), c.values[0],
                           ChoiceManagerOf(c.pTag));
  }

  // The kept modes are this call's own, not a buffer of the tag: the choice is asked on the
  // host's thread and, through the checked reads of the mode, on the scan thread at once, and the
  // list below copies them.
  LongList<kMaxModes> kept;
  for (int32_t i = 0; i < n; ++i) {
    bool bPasses = true;
    for (const Component& c : components) bPasses = bPasses && (!c.pTag || c.Allows(modes[i]));
    if (bPasses) kept.Add(static_cast<int32_t>(modes[i]));
  }
  if (kept.nCount == 0) kept.Add(static_cast<int32_t>(modes[0]));

  return MakeLongList(kept.Span(), kept.aValues[0], nullptr);
}
