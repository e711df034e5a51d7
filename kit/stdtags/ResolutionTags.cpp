// The resolution and preview tags.
#include "kit/stdtags/ResolutionTags.h"

#include "ScanTagSupport.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "runtime/hostobjects.h"

using namespace sdk_stdtags;

namespace {

constexpr int32_t kKindRange = 0;
constexpr SDKLongC kOffOnValues[] = {0, 1};
constexpr int32_t kKindList = 1;

// The resolution set of one axis for the tag's current image type; null without a driver.
const SDKResolutionSetC* ResolutionSet(SDKTagBaseC& tag, int32_t lFirstSet) {
  SDKDriverBaseC* driver = KitDriver(tag);
  return driver ? &driver->m_Resolution[lFirstSet + ImageType(tag)] : nullptr;
}

// A range or list choice of a resolution set; false for any other kind.
bool SetChoiceOf(const SDKResolutionSetC& set, SDKChoiceHolderC& holder, CBaseChoiceManager* pManager) {
  const SDKRatC* v = set.pValues.get();
  if (set.nKind == kKindRange && v) {
    holder.Set(new SDKChoiceRangeC(v[1], v[2], v[3], v[0], 1, pManager));
    return true;
  }
  if (set.nKind == kKindList && v) {
    holder.Set(new SDKChoiceListRatC(set.nCount, v + 1, v[0], pManager));
    return true;
  }
  return false;
}

// True when the driver has UseOldAffects on.
bool UseOldAffects(SDKTagBaseC& tag) {
  SDKTagBaseC* use = KitStdTag(tag, StdTagUseOldAffects);
  return use && use->GetLong(0) != 0;
}

bool FastPreview(SDKTagBaseC& tag) {
  SDKTagBaseC* speed = KitStdTag(tag, StdTagPreviewSpeed);
  return speed && speed->GetLong(0) != 0;
}

}  // namespace

// ---- XResolution ----

void XResolutionBaseC::GetChoice(SDKChoiceHolderC& holder) {
  const SDKResolutionSetC* set = ResolutionSet(*this, ResXBitonal);
  if (!set) return SDKTagRatC::GetChoice(holder);
  if (!SetChoiceOf(*set, holder, GetChoiceManager())) throw ZON_ERR_SOFTWARE;
}

// With UseOldAffects on, the scan area kept in inches goes back to its defaults when a resolution
// changes, not at every store: storing the resolution a tag already holds (a host applying its
// settings again, or a later setting that repeats one) would otherwise throw away the area set
// before it, with nothing to show for it.
void XResolutionBaseC::SetRational(int32_t index, const SDKRatC& value) {
  if (m_bBusy) return;
  m_bBusy = 1;
  struct ClearBusy {
    uint8_t& flag;
    ~ClearBusy() { flag = 0; }
  } clear{m_bBusy};
  const bool bChanged = StoreRational(index, value);
  if (SDKTagBaseC* y = KitStdTag(*this, StdTagYResolution)) y->SetRational(index, value);
  if (bChanged && UseOldAffects(*this)) KitDriver(*this)->ResetInchArea();
}

// ---- YResolution ----

bool YResolutionBaseC::FollowsX() {
  const SDKResolutionSetC* set = ResolutionSet(*this, ResYBitonal);
  return set && set->nKind != kKindRange && set->nKind != kKindList;
}

void YResolutionBaseC::GetChoice(SDKChoiceHolderC& holder) {
  const SDKResolutionSetC* set = ResolutionSet(*this, ResYBitonal);
  if (!set) return SDKTagRatC::GetChoice(holder);
  if (SetChoiceOf(*set, holder, GetChoiceManager())) return;
  SDKTagBaseC* x = KitStdTag(*this, StdTagXResolution);
  if (!x) throw ZON_ERR_SOFTWARE;
  x->GetChoice(holder);
  if (CRatChoiceManager* manager = GetChoiceManager()) holder->Build(manager);
}

SDKRatC YResolutionBaseC::GetRational(int32_t index) {
  if (FollowsX()) {
    if (SDKTagBaseC* x = KitStdTag(*this, StdTagXResolution)) return x->GetRational(index);
  }
  return SDKTagRatC::GetRational(index);
}

void YResolutionBaseC::SetRational(int32_t index, const SDKRatC& value) {
  const bool bChanged = StoreRational(index, value);
  if (FollowsX()) {
    if (SDKTagBaseC* x = KitStdTag(*this, StdTagXResolution)) x->SetRational(index, value);
  } else if (bChanged && UseOldAffects(*this)) {
    KitDriver(*this)->ResetInchArea();
  }
}

// ---- Preview ----

void PreviewResolutionBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC* driver = KitDriver(*this);
  const SDKRatC value = driver && FastPreview(*this) ? driver->m_PreviewResolution[ImageType(*this)] : SDKRatC(0, 1);
  holder.Set(new SDKChoiceOneRatC(value));
}

void PreviewModeBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC* driver = KitDriver(*this);
  const int32_t lMode = driver && FastPreview(*this) ? static_cast<int32_t>(driver->m_lPreviewMode[ImageType(*this)]) : 0;
  holder.Set(new SDKChoiceOneLongC(lMode));
}

void PreviewSpeedBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(2, kOffOnValues, 1, GetChoiceManager()));
}

const char* PreviewSpeedBaseC::GetChoiceText(int32_t n, uint32_t) {
  return Localise(*this, n == 0 ? "Normal" : "Fast");
}

void PreviewCallbackBaseC::SetLong(int32_t index, int32_t lValue) {
  const auto dwHandle = static_cast<uint32_t>(lValue);
  if (dwHandle != 0 && !km::runtime::ResolveHostObject(dwHandle, km::runtime::HostObjectKind::PreviewCallback)) {
    throw ZON_ERR_PARAM;
  }
  SDKTagLongC::SetLong(index, lValue);
}

void UseOldAffectsBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(2, kOffOnValues, 1, GetChoiceManager()));
}

void ModeLimitBaseC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceAnyLongC(this, 0, 1)); }
