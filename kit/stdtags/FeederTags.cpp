// The feeder, separator and timer tags.
#include "kit/stdtags/FeederTags.h"

#include "ScanTagSupport.h"

using namespace sdk_stdtags;

namespace {

constexpr SDKLongC kBellValues[] = {0};
constexpr SDKLongC kMaxTimeValues[] = {10};
constexpr SDKLongC kDisableTimerValues[] = {0, 1};

// Indexes of the driver's manual time-out values.
constexpr int kMinimumTimeout = 0;
constexpr int kMaximumTimeout = 1;
constexpr int kDefaultTimeout = 2;

}  // namespace

// Returns the English text, which callers must pass through Localise for display. Values outside
// the known set give "Bad Value", not null.
const char* DetectJobSepText(int32_t lValue) {
  switch (lValue) {
    case 0: return "Off";
    case TAG_DETECTJOBSEP_NOSTOP_NOEJECT: return "Scan Separator";
    case TAG_DETECTJOBSEP_NOSTOP_EJECT: return "Eject Separator";
    case TAG_DETECTJOBSEP_STOP_NOEJECT: return "Scan Separator & Stop Scanning";
    case TAG_DETECTJOBSEP_STOP_EJECT: return "Eject Separator & Stop Scanning";
    case TAG_DETECTJOBSEP_NOSTOP_EJTSCAN: return "Eject on Scanning";
    case TAG_DETECTJOBSEP_STOP_EJTSCAN: return "Eject on Scanning & Stop Scanning";
    default: return "Bad Value";
  }
}

void BellBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(1, kBellValues, 0, GetChoiceManager()));
}

void MaxTimeBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(1, kMaxTimeValues, 10, GetChoiceManager()));
}

// Both option bits must be set; either one alone is not enough. A true result also proves that
// there is a driver, which GetChoice and GetDisabledValue rely on when they use it unchecked.
bool ManualTimeoutBaseC::Offered() {
  SDKDriverBaseC* driver = KitDriver(*this);
  const uint32_t dwBoth = SDK_SCANOPTION_MANUALFEED | SDK_SCANOPTION_FEEDTIMEOUT;
  return driver && (driver->m_dwScanOptions & dwBoth) == dwBoth;
}

// Without the feature the tag answers ID 0 in place of its real one.
int32_t ManualTimeoutBaseC::GetTagID() { return Offered() ? TAG_MANUALTIMEOUT : 0; }

// Offered asks what the driver can do, while this asks about the current setting: the time-out is
// available only while a ManualFeed tag exists and is not 0.
bool ManualTimeoutBaseC::IsAvailable() {
  SDKDriverBaseC* driver = KitDriver(*this);
  SDKTagBaseC* manualFeed = driver ? driver->FindTagByName("ManualFeed") : nullptr;
  return manualFeed && manualFeed->GetLong(0) != 0;
}

void ManualTimeoutBaseC::GetChoice(SDKChoiceHolderC& holder) {
  if (!Offered()) {
    holder.Set(new SDKChoiceOneLongC(0));
    return;
  }
  const int32_t* t = KitDriver(*this)->m_lManualTimeout;
  // The driver's array holds minimum, maximum and default in that order.
  SetLongRange(holder, t[kMinimumTimeout], t[kMaximumTimeout], t[kDefaultTimeout], GetChoiceManager());
}

void ManualTimeoutBaseC::GetDisabledValue(SDKLongC& value) {
  // Matches the default of GetChoice in both cases, so a disabled tag reads as the driver's
  // default or as 0.
  value = Offered() ? KitDriver(*this)->m_lManualTimeout[kDefaultTimeout] : 0;
}

// The only value is 0, so GetChoiceText gives the translated "Off" here.
void DetectJobSepBaseC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceOneLongC(0)); }

const char* DetectJobSepBaseC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  return Localise(*this, DetectJobSepText(holder->GetLong(n)));
}

void DisableTimerBaseC::GetChoice(SDKChoiceHolderC& holder) {
  // Both values are offered, and the timer stays enabled by default with 0.
  holder.Set(new SDKChoiceListLongC(2, kDisableTimerValues, 0, GetChoiceManager()));
}
