// Rational tags: raw and validating access, defaults and the host's choice modifications.
#include "kit/tags/SDKTagRatC.h"

#include "SDKTagRules.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKChoiceOneC.h"

using sdk_detail::Accessible;

// Gives a rational tag its default choice and its disabled value, and carries the checked reads
// and writes made for the host. A checked read passes the raw value through the tag's current
// choice, so the answer can differ from what is stored. A checked write tests access and decides
// at which windows to store, but leaves the value as it is. The host's choice modifications
// collect in a manager that is created on first use.
void SDKTagRatC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceAnyRatC(this, UserGetRational(0), 1));
}

void SDKTagRatC::GetDisabledChoice(SDKChoiceHolderC& holder) {
  SDKRatC value;
  GetDisabledValue(value);
  holder.Set(new SDKChoiceOneRatC(value));
}

SDKRatC SDKTagRatC::GetDisabledRational() {
  SDKRatC value;
  GetDisabledValue(value);
  return value;
}

SDKRatC SDKTagRatC::GetRationalCheck(int32_t index, bool bForce) {
  SDKTagDriverC* driver = GetDriver();
  // The driver's own thread skips the access and choice checks unless bForce is set.
  if (!bForce && driver && driver->IsOwnerThread()) return DriverGetRational(index);
  return SDKReadMemoC::Validated(*this, index, [&] { return ValidatedRational(index); });
}

SDKRatC SDKTagRatC::ValidatedRational(int32_t index) {
  // Without access the stored value is not read at all.
  if (!Accessible(*this)) return GetDisabledRational();
  const SDKRatC v = sdk_detail::ReadForHost(*this, [&] { return UserGetRational(index); });

  SDKChoiceHolderC holder;
  GetChoice(holder);
  SDKChoiceBaseC& choice = holder.Ref();
  switch (choice.GetFlags()) {
    case ZONCHOICEFLAG_RANGE: {
      const SDKRatC minimum = choice.GetRational(ZON_CHOICE_INDEX_FIRST);
      const SDKRatC maximum = choice.GetRational(ZON_CHOICE_INDEX_LAST);
      const SDKRatC step = choice.GetRational(ZON_CHOICE_INDEX_STEP);
      if (v <= minimum) return minimum;
      if (v >= maximum) return maximum;
      // A step of 0 leaves the value unrounded, and returning here keeps it out of the division.
      if (step.GetNumerator() == 0) return v;
      // Adding half a step makes a tie go up: with minimum 0 and step 1/4, 5/8 gives (5/8 + 1/8) /
      // (1/4) = 3, so 3/4 is returned.
      const int32_t k = (((v - minimum) + step * SDKRatC(1, 2)) / step).ToLong();
      return minimum + SDKRatC(k) * step;
    }
    case ZONCHOICEFLAG_LIST: {
      for (int32_t i = choice.GetCount() - 1; i >= 0; --i) {
        if (choice.GetRational(i) == v) return v;
      }
      // A value that the list does not hold is answered with the choice's default for this index.
      return choice.GetRationalDefault(index);
    }
    default:
      return v;
  }
}

void SDKTagRatC::SetRationalCheck(int32_t index, const SDKRatC& value) {
  if (!Accessible(*this)) return;
  if (sdk_detail::FullAccess(*this) || !AppliesToAllWindows()) {
    UserSetRational(index, value);
    return;
  }
  sdk_detail::StoreFrontAndBack(*this, [&] { UserSetRational(index, value); });
}

void SDKTagRatC::SetDefaultOne() {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const int32_t n = holder->GetDefaultCount();
  // The length is set first so that the indexes written next lie within it.
  SetLength(n);
  for (int32_t i = 0; i < n; ++i) SetRational(i, holder->GetRationalDefault(i));
}

void SDKTagRatC::SetAllRational(const SDKRatC& value) {
  const int32_t n = GetLength();
  for (int32_t i = 0; i < n; ++i) SetRational(i, value);
}

SDKTagSelectorC SDKTagRatC::SelectWindow(int32_t lWindow) {
  SDKTagSelectorC selector(*this, -1, lWindow);
  selector.BindDriver(GetDriver());
  return selector;
}

CRatChoiceManager& SDKTagRatC::ChoiceManager() {
  if (!m_pChoiceManager) m_pChoiceManager = std::make_unique<CRatChoiceManager>();
  return *m_pChoiceManager;
}

// The manager keeps normalised copies (constructing an SDKRatC from another normalises it).
void SDKTagRatC::ModifyChoiceAddFirst(const SDKRatC& value) { ChoiceManager().AddFirst(SDKRatC(value)); }
void SDKTagRatC::ModifyChoiceRemoveFirst(const SDKRatC& value) { ChoiceManager().RemoveFirst(SDKRatC(value)); }
void SDKTagRatC::ModifyChoiceClearFirst() { ChoiceManager().ClearFirst(); }
void SDKTagRatC::ModifyChoiceAddSecond(const SDKRatC& value) { ChoiceManager().AddSecond(SDKRatC(value)); }
void SDKTagRatC::ModifyChoiceRemoveSecond(const SDKRatC& value) { ChoiceManager().RemoveSecond(SDKRatC(value)); }
void SDKTagRatC::ModifyChoiceClearSecond() { ChoiceManager().ClearSecond(); }
