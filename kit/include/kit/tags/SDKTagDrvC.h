// SDKTagDrvC<Parent>: the driver member class of a tag. Every tag the driver owns is one.
// A store the parent makes its own way (SDKTagStoreTraits.h) is the tag's own store for the read
// memo, and a raw read of the value is a read of the tag.
//
// It binds the public access to the validating operations, so every outside caller (the host's
// requests, the dialogs, the model's code) gets the validated value, and binds the user hooks
// to the parent class's own raw operations, through which the validating operations reach the
// stored value. Its choice is the parent's while the tag is available or the driver's
// full-access flag is set, the disabled choice otherwise. Operations of a value kind the tag
// does not have end in the base class's traced placeholders.
//
// Parent is SDKTagLongC, SDKTagRatC or SDKTagAsciiC, or a class derived from one of them. A
// setting the model applies to every window overrides the three setters again.
#pragma once

#include <cstdint>
#include <utility>

#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKTagStoreTraits.h"

template <class Parent>
class SDKTagDrvC : public Parent {
 public:
  // Registers the tag with its driver, in member order.
  template <class... Args>
  explicit SDKTagDrvC(SDKTagDriverC& driver, Args&&... args) : Parent(std::forward<Args>(args)...) {
    this->RegisterWithDriver(driver);
  }

  int32_t GetLong(int32_t index) override { return this->GetLongCheck(index, false); }
  void SetLong(int32_t index, int32_t lValue) override { this->SetLongCheck(index, lValue); }
  SDKRatC GetRational(int32_t index) override { return this->GetRationalCheck(index, false); }
  void SetRational(int32_t index, const SDKRatC& value) override { this->SetRationalCheck(index, value); }
  const char* GetAscii() override { return this->GetAsciiCheck(false); }
  void SetAscii(const char* pszText) override { this->SetAsciiCheck(pszText); }
  void SetDefault() override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnDefault<Parent>});
    Parent::SetDefault();
  }
  void RestoreValue() override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnRestore<Parent>});
    Parent::RestoreValue();
  }
  void SetLength(int32_t iLength) override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnLength<Parent>});
    Parent::SetLength(iLength);
  }

  int32_t UserGetLong(int32_t index) override {
    SDKReadMemoC::NoteRead(this->GetMemoIndex());
    return Parent::GetLong(index);
  }
  void UserSetLong(int32_t index, int32_t lValue) override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnLongStore<Parent>});
    Parent::SetLong(index, lValue);
  }
  SDKRatC UserGetRational(int32_t index) override {
    SDKReadMemoC::NoteRead(this->GetMemoIndex());
    return Parent::GetRational(index);
  }
  void UserSetRational(int32_t index, const SDKRatC& value) override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnRationalStore<Parent>});
    Parent::SetRational(index, value);
  }
  const char* UserGetAscii() override {
    SDKReadMemoC::NoteRead(this->GetMemoIndex());
    return Parent::GetAscii();
  }
  void UserSetAscii(const char* pszText) override {
    SDKReadMemoC::Change change(*this, SDKReadMemoC::OwnStore{sdk_detail::kOwnAsciiStore<Parent>});
    Parent::SetAscii(pszText);
  }

  void GetChoice(SDKChoiceHolderC& holder) override {
    SDKTagDriverC* driver = this->GetDriver();
    if ((driver && driver->GetIgnoreAvailability()) || this->IsAvailable()) {
      Parent::GetChoice(holder);
    } else {
      this->GetDisabledChoice(holder);
    }
  }
};
