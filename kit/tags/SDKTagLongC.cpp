// Long tags: raw and validating access, defaults and the host's choice modifications.
#include "kit/tags/SDKTagLongC.h"

#include "SDKTagRules.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKChoiceOneC.h"

using sdk_detail::Accessible;

// The long kind of tag: a checked read either takes the driver's value on the owner thread or goes
// through ValidatedLong, which fits the user value to the range or list that GetChoice describes.
// Checked stores test access but do not fit the value to the choice. Defaults come from the same
// choice and are written with the raw setters, and the host's changes to the choice gather in a
// manager made on first use.
void SDKTagLongC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceAnyLongC(this, UserGetLong(0), 1));
}

void SDKTagLongC::GetDisabledChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceOneLongC(GetDisabledLong()));
}

int32_t SDKTagLongC::GetDisabledLong() {
  SDKLongC value;
  GetDisabledValue(value);
  return value;
}

namespace {

// Nearest step of a range, halves upward, in 32-bit arithmetic truncating toward zero.
int32_t RoundToStep(int32_t v, int32_t lMinimum, int32_t lStep) {
  // Half a step is added before the division. With minimum 1 and step 4, 6 gives (5 + 2) / 4 = 1
  // and so 5, while 7 gives (6 + 2) / 4 = 2 and so 9. The step must not be 0.
  const int64_t k = (static_cast<int64_t>(v) - lMinimum + lStep / 2) / lStep;
  return static_cast<int32_t>(k * lStep + lMinimum);
}

}  // namespace

int32_t SDKTagLongC::GetLongCheck(int32_t index, bool bForce) {
  SDKTagDriverC* driver = GetDriver();
  // Unforced reads on the owner thread skip validation, and a read-only tag may answer from its
  // cache.
  if (!bForce && driver && driver->IsOwnerThread()) return CachedDriverGetLong(index);
  return SDKReadMemoC::Validated(*this, index, [&] { return ValidatedLong(index); });
}

int32_t SDKTagLongC::ValidatedLong(int32_t index) {
  if (!Accessible(*this)) return GetDisabledLong();
  const int32_t v = sdk_detail::ReadForHost(*this, [&] { return UserGetLong(index); });

  SDKChoiceHolderC holder;
  GetChoice(holder);
  SDKChoiceBaseC& choice = holder.Ref();
  switch (choice.GetFlags()) {
    case ZONCHOICEFLAG_RANGE: {
      const int32_t lMinimum = choice.GetLong(ZON_CHOICE_INDEX_FIRST);
      const int32_t lMaximum = choice.GetLong(ZON_CHOICE_INDEX_LAST);
      const int32_t lStep = choice.GetLong(ZON_CHOICE_INDEX_STEP);
      // The ends are settled first, so rounding only sees values strictly between them.
      if (v <= lMinimum) return lMinimum;
      if (v >= lMaximum) return lMaximum;
      // Step 0 would divide by zero, and step 1 has nothing to round.
      if (lStep == 1 || lStep == 0) return v;
      return RoundToStep(v, lMinimum, lStep);
    }
    case ZONCHOICEFLAG_LIST: {
      const int32_t n = choice.GetCount();
      for (int32_t i = 0; i < n; ++i) {
        if (choice.GetLong(i) == v) return v;
      }
      // A value missing from the list, or an empty list, gives the default for the same index.
      return choice.GetLongDefault(index);
    }
    default:
      return v;
  }
}

void SDKTagLongC::SetLongCheck(int32_t index, int32_t lValue) {
  if (!Accessible(*this)) return;
  if (!AppliesToAllWindows()) {
    UserSetLong(index, lValue);
    return;
  }
  sdk_detail::StoreFrontAndBack(*this, [&] { UserSetLong(index, lValue); });
}

void SDKTagLongC::SetDefaultOne() {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const int32_t n = holder->GetDefaultCount();
  // The length comes first, so that each index below has an item and old items past the default
  // count are dropped.
  SetLength(n);
  for (int32_t i = 0; i < n; ++i) SetLong(i, holder->GetLongDefault(i));
}

void SDKTagLongC::SetAllLong(int32_t lValue) {
  // Covers the items of the current version only; other selector settings keep their values.
  const int32_t n = GetLength();
  for (int32_t i = 0; i < n; ++i) SetLong(i, lValue);
}

SDKTagSelectorC SDKTagLongC::SelectWindow(int32_t lWindow) {
  SDKTagSelectorC selector(*this, -1, lWindow);
  selector.BindDriver(GetDriver());
  return selector;
}

SDKTagSelectorC SDKTagLongC::SelectAllWindows() { return SDKTagSelectorC(*this, -1); }

CRatChoiceManager& SDKTagLongC::ChoiceManager() {
  if (!m_pChoiceManager) m_pChoiceManager = std::make_unique<CRatChoiceManager>();
  return *m_pChoiceManager;
}

// The manager works in rationals, so each long is wrapped as one on its way in.
void SDKTagLongC::ModifyChoiceAddFirst(int32_t lValue) { ChoiceManager().AddFirst(SDKRatC(lValue)); }
void SDKTagLongC::ModifyChoiceRemoveFirst(int32_t lValue) { ChoiceManager().RemoveFirst(SDKRatC(lValue)); }
void SDKTagLongC::ModifyChoiceClearFirst() { ChoiceManager().ClearFirst(); }
void SDKTagLongC::ModifyChoiceAddSecond(int32_t lValue) { ChoiceManager().AddSecond(SDKRatC(lValue)); }
void SDKTagLongC::ModifyChoiceRemoveSecond(int32_t lValue) { ChoiceManager().RemoveSecond(SDKRatC(lValue)); }
void SDKTagLongC::ModifyChoiceClearSecond() { ChoiceManager().ClearSecond(); }
