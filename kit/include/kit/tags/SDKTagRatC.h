// SDKTagRatC: a tag whose values are rationals.
//
// GetRational and SetRational are the raw access to the current version in the active value set
// (the rational is stored as given). GetRationalCheck and SetRationalCheck are the validating
// operations, as for SDKTagLongC; a long set on the tag stores value/1.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/tags/CNodeListManager.h"
#include "kit/tags/SDKTagC.h"
#include "kit/tags/SDKTagSelectorC.h"

class SDKTagRatC : public SDKTagC<SDKRatC> {
 public:
  SDKTagRatC() = default;
  ~SDKTagRatC() override = default;

  SDKTagRatC* StoredRationals() final { return this; }

  int32_t GetType() override { return ZON_TAGTYPE_RATIONAL; }
  // Any value; the default is the value the tag holds now (UserGetRational (0)).
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledChoice(SDKChoiceHolderC& holder) override;

  void SetLong(int32_t index, int32_t lValue) override { SetRational(index, SDKRatC(lValue)); }
  void SetLongCheck(int32_t index, int32_t lValue) override { SetRationalCheck(index, SDKRatC(lValue)); }
  SDKRatC GetRational(int32_t index) override { return Item(index); }
  // Storing the very terms a version already holds changes nothing (and is no change for the
  // memo); an equal value in other terms is stored.
  void SetRational(int32_t index, const SDKRatC& value) override { StoreRational(index, value); }
  SDKRatC GetRationalCheck(int32_t index, bool bForce) override;
  // As SDKTagLongC::SetLongCheck, except that with full access the value is stored at the
  // current window even when that is the common window.
  void SetRationalCheck(int32_t index, const SDKRatC& value) override;
  SDKRatC GetDisabledRational() override;
  SDKRatC DriverGetRational(int32_t index) override { return GetRationalCheck(index, true); }
  void SetDefaultOne() override;

  virtual void GetDisabledValue(SDKRatC& value) { value = SDKRatC(); }
  virtual void ModifyChoiceAddFirst(const SDKRatC& value);
  virtual void ModifyChoiceRemoveFirst(const SDKRatC& value);
  virtual void ModifyChoiceClearFirst();
  virtual void ModifyChoiceAddSecond(const SDKRatC& value);
  virtual void ModifyChoiceRemoveSecond(const SDKRatC& value);
  virtual void ModifyChoiceClearSecond();

  void GetRationalValue(SDKRatC& value) { value = GetRational(0); }
  int32_t GetRationalAsLong() { return GetRational(0).ToLong(); }
  SDKHostRational GetRationalStruct() { return GetRational(0).ToRecord(); }
  void SetAllRational(const SDKRatC& value);
  SDKTagSelectorC SelectWindow(int32_t lWindow);

  CRatChoiceManager* GetChoiceManager() const { return m_pChoiceManager.get(); }

 protected:
  CRatChoiceManager& ChoiceManager();
  // The raw store of SetRational; true when the version's item took other terms.
  bool StoreRational(int32_t index, const SDKRatC& value) {
    SDKRatC& item = Item(index);
    if (item.GetNumerator() == value.GetNumerator() && item.GetDenominator() == value.GetDenominator()) return false;
    SDKReadMemoC::Change change(*this, ValueStore());
    item = value;
    return true;
  }

 private:
  // GetRationalCheck's work: the availability, the window rule and the choice.
  SDKRatC ValidatedRational(int32_t index);

  std::unique_ptr<CRatChoiceManager> m_pChoiceManager;
};
