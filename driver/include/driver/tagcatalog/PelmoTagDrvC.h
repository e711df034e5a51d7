// PelmoTagDrvC<Setting>: the member class (NameDrvC) of a setting: the type of the driver
// object's member.
//
// Its constructor ties the setting to the driver object (pDriver and the kit's owning driver)
// and only then registers it, at the end of the driver's tag table. It answers the name from the
// member table and routes every value request through the kit's checking operations, so the
// host, the dialogs and the driver's own code all see the checked value:
//   - GetLong, GetRational, GetAscii: the checking gets with no forcing, so on the driver's owner
//     thread the kit's driver-side read comes first, before the availability test.
//   - SetLong, SetRational, SetAscii: in the Direct family the checking sets; in the Spread
//     family the driver's apply-to-windows helpers for the common values and every window.
//   - GetChoice: the setting's own choice while the driver's full-access flag is set or the
//     setting is available (tested in that order), else the one disabled value.
//   - UserGet..., UserSet...: the setting's own plain accessors, called directly. The checking
//     operations end in these, so they reach the stored value without coming back here.
//   - a store, default, restore or length the setting makes its own way (SDKTagStoreTraits.h) is
//     a change for the kit's read memo (SDKReadMemoC) as a whole; the kit's raw stores report
//     themselves.
//   - operator= (a long or a rational): the value at every index of the tag, each through SetLong
//     (SetRational) above, so that the family's window handling applies to each.
// The family comes from the member table, so a member cannot take the wrong one.
#pragma once

#include <concepts>
#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagStoreTraits.h"

template <class Setting>
class PelmoTagDrvC : public Setting {
 public:
  static constexpr bool kSpreads = Setting::kInfo.family == TagFamily::Spread;

  explicit PelmoTagDrvC(PelmoTagDriverC& driver) {
    this->pDriver = &driver;
    this->RegisterWithDriver(driver.KitDriver());
  }

  const char* GetName() override { return Setting::kInfo.pszName; }

  void GetChoice(SDKChoiceHolderC& holder) override {
    SDKTagDriverC* kit = this->GetDriver();
    if ((kit && kit->GetIgnoreAvailability()) || this->IsAvailable()) {
      Setting::GetChoice(holder);
    } else {
      this->GetDisabledChoice(holder);
    }
  }

  int32_t GetLong(int32_t index) override { return this->GetLongCheck(index, false); }
  void SetLong(int32_t index, int32_t lValue) override {
    if constexpr (kSpreads) {
      this->pDriver->TagApplyToWindowsLong(*this, index, lValue, PELMO_SIDE_ALL);
    } else {
      this->SetLongCheck(index, lValue);
    }
  }
  SDKRatC GetRational(int32_t index) override { return this->GetRationalCheck(index, false); }
  void SetRational(int32_t index, const SDKRatC& value) override {
    if constexpr (kSpreads) {
      this->pDriver->TagApplyToWindowsRational(*this, index, value, PELMO_SIDE_ALL);
    } else {
      this->SetRationalCheck(index, value);
    }
  }
  const char* GetAscii() override { return this->GetAsciiCheck(false); }
  void SetAscii(const char* pszText) override {
    if constexpr (kSpreads) {
      this->pDriver->TagApplyToWindowsAscii(*this, pszText, PELMO_SIDE_ALL);
    } else {
      this->SetAsciiCheck(pszText);
    }
  }

  PelmoTagDrvC& operator=(int32_t lValue)
    requires std::derived_from<Setting, SDKTagLongC>
  {
    this->SetAllLong(lValue);
    return *this;
  }
  PelmoTagDrvC& operator=(const SDKRatC& value)
    requires std::derived_from<Setting, SDKTagRatC>
  {
    this->SetAllRational(value);
    return *this;
  }

  void SetDefault() override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnDefault<Setting>});
    Setting::SetDefault();
  }
  void RestoreValue() override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnRestore<Setting>});
    Setting::RestoreValue();
  }
  void SetLength(int32_t iLength) override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnLength<Setting>});
    Setting::SetLength(iLength);
  }

  int32_t UserGetLong(int32_t index) override {
    SDKReadMemoC::NoteRead(this->GetMemoIndex());
    return Setting::GetLong(index);
  }
  void UserSetLong(int32_t index, int32_t lValue) override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnLongStore<Setting>});
    Setting::SetLong(index, lValue);
  }
  SDKRatC UserGetRational(int32_t index) override {
    SDKReadMemoC::NoteRead(this->GetMemoIndex());
    return Setting::GetRational(index);
  }
  void UserSetRational(int32_t index, const SDKRatC& value) override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnRationalStore<Setting>});
    Setting::SetRational(index, value);
  }
  const char* UserGetAscii() override {
    SDKReadMemoC::NoteRead(this->GetMemoIndex());
    return Setting::GetAscii();
  }
  void UserSetAscii(const char* pszText) override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnAsciiStore<Setting>});
    Setting::SetAscii(pszText);
  }
};
