// The batch's counters and the document orientation.
#include "driver/settings/PageCounterSettings.h"

#include <string>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/OrientationSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace {

constexpr int32_t kPageCountMax = 0x7FFFFFFF;

constexpr SDKLongC kDocumentOrientations[] = {1, 2, 3, 4};

// The longest page-size name applied again after a turn.
constexpr size_t kOrientationPageSizeMax = 127;

// The model's default scan orientation (1 without a record).
int32_t DefaultDocumentOrientation(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord ? pRecord->m_alOrientationValues[0] : 1;
}

}  // namespace

// ---- Counters ----

template <TagMember M>
void PageCounterC<M>::GetChoice(SDKChoiceHolderC& holder) {
  SetLongRange(holder, 0, kPageCountMax, 1, 0, 1, this->GetChoiceManager());
}

template <TagMember M>
void PageCounterC<M>::SetLong(int32_t index, int32_t lValue) {
  // The base class stores the value first; m_lCount is then read back from it, so it matches what
  // the base reports rather than the raw argument.
  SDKTagLongC::SetLong(index, lValue);
  m_lCount = SDKTagLongC::GetLong(index);
}

// Both counters share the template above, and a further counter needs its own line here.
template class PageCounterC<TagMember::TagScannedPageCount>;
template class PageCounterC<TagMember::TagFeedCount>;

// ---- RuvScanOrientation ----

bool RuvScanOrientationC::IsAvailable() { return Driver().Tags().RecognizeDirection.GetLong(0) == 0; }

// Reads the current driver's record each time, whereas the list default below is kept for the
// whole process, so the two can differ between drivers.
void RuvScanOrientationC::GetDisabledValue(SDKLongC& value) { value = DefaultDocumentOrientation(Driver()); }

void RuvScanOrientationC::GetChoice(SDKChoiceHolderC& holder) {
  // Being static, this is shared by every driver in the process, and the default it holds does not
  // follow a later driver's record.
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault =
      s_Default.Get(Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_alOrientationValues[0]; }, 1);
  SetConstantList(holder, kDocumentOrientations, lDefault, GetChoiceManager());
}

int32_t RuvScanOrientationC::GetLong(int32_t index) {
  // A driver object other than the model's keeps no DataOrientation of its own: the stored value.
  auto* pModel = dynamic_cast<SDKDriverC*>(&Driver().KitDriver());
  return pModel ? pModel->GetDataOrientationCode() : SDKTagLongC::GetLong(index);
}

void RuvScanOrientationC::SetLong(int32_t index, int32_t lValue) {
  // Taken before anything is written, because GetLong reads the model's own code where there is
  // one and would otherwise already give the new orientation.
  const int32_t lBefore = this->GetLong(index);
  Driver().ModelDriver().SetDataOrientationCode(lValue);
  // The value is stored here as well, since GetLong falls back to it when the driver is not the
  // model's.
  SDKTagLongC::SetLong(index, lValue);
  auto& pageSize = Driver().Tags().PageSize;
  const char* pszPageSize = pageSize.GetAscii();
  // The name is copied before it goes back to the same setting, and a null name becomes an empty
  // one. A name of 130 characters is cut to 127.
  std::string text = pszPageSize ? pszPageSize : "";
  if (text.size() > kOrientationPageSizeMax) text.resize(kOrientationPageSizeMax);
  pageSize.SetAscii(text.c_str());
  // Compares what GetLong reports before and after, not lValue. Setting the orientation already in
  // force applies the page size again but sends no notification if the reported value stays the
  // same.
  if (this->GetLong(index) != lBefore) NotifyChanged();
}

const char* RuvScanOrientationC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  // n is a list position, so position 0 is orientation 1 when the list keeps the order of its
  // array.
  GetChoice(holder);
  return km::driver::ScanOrientationText(Driver(), holder->GetLong(n));
}
