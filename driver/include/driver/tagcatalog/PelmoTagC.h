// PelmoTagC<Base, M>: the common part of a setting's own class (NameC) for member M of the
// member table.
//
// A setting's class derives from it, with Base the kit's built-in class of the standard tag where
// the kit has one (such as FeederBaseC), else the kit's typed tag class of the setting's value
// type (SDKTagLongC, SDKTagRatC or SDKTagAsciiC), and overrides only what the model changes:
//
//   class FeederC : public PelmoTagC<FeederBaseC, TagMember::Feeder> { ... };
//   using FeederDrvC = PelmoTagDrvC<FeederC>;
//
// It answers the id, the public and sticky answers and the TWAIN number from the member table,
// keeps pDriver, the driver object that holds the setting, and gives the setting the change hook
// (a store that notifies when the value the host sees changed) and the scan panel's rule.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "driver/tagcatalog/TagPanelRule.h"
#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"
#include "kit/tags/SDKTagStoreTraits.h"

template <class Setting>
class PelmoTagDrvC;

// The kit's typed tag class of a value type.
template <TagValueType T>
struct TypedTagBase;
template <>
struct TypedTagBase<TagValueType::Long> {
  using type = SDKTagLongC;
};
template <>
struct TypedTagBase<TagValueType::Rational> {
  using type = SDKTagRatC;
};
template <>
struct TypedTagBase<TagValueType::Ascii> {
  using type = SDKTagAsciiC;
};

template <class Base, TagMember M>
class PelmoTagC : public Base {
  static_assert(std::derived_from<Base, typename TypedTagBase<TagMemberInfoOf(M).type>::type>,
                "the base class must hold the member's value type");

 public:
  static constexpr TagMember kMember = M;
  static constexpr const TagMemberInfo& kInfo = TagMemberInfoOf(M);

  int32_t GetTagID() override { return kInfo.wTagID; }
  bool IsPublic() override { return kInfo.bPublic; }
  bool IsSticky() override { return kInfo.bSticky; }
  int32_t GetTwainInfo() override { return static_cast<int32_t>(kInfo.dwTwainInfo); }

  // The driver object that holds the setting.
  PelmoTagDriverC& Driver() const { return *pDriver; }

  // The setting's availability as the floating scan panel sees it: the scan panel's settings push
  // asks it of each setting it shows. A class whose panel hides it on some kinds of panel answers
  // by its rule (PanelAvailable); without one the setting is on every panel as it is available.
  virtual bool IsAvailableOnPanel() { return this->IsAvailable(); }

 private:
  // Whether store changed what read sees. Unless the store is the base class's own, the memo
  // serves the reads (the kit's raw store empties it between them).
  template <bool bOwnStore, class Read, class Store>
  static bool ChangedThrough(Read read, Store store) {
    std::optional<SDKReadMemoC::Resume> memo;
    if constexpr (!bOwnStore) memo.emplace();
    const auto before = read();
    store();
    return read() != before;
  }

 protected:
  // The change hook: the UserPreference setting forgets its selected preset, then the scan panel
  // hears of each id given (in order; 0 is skipped).
  void NotifyChanged(std::initializer_list<uint16_t> panelTagIDs = {}) {
    pDriver->SettingChanged();
    for (uint16_t wTagID : panelTagIDs) {
      if (wTagID) pDriver->SendSettingsToPanel(wTagID, PELMO_PANEL_SETTING_CHANGED);
    }
  }

  // A set with the change hook: the value the host sees (through the member class) before and
  // after the base class stores it; the hook runs when they differ. Where the base class stores
  // through the kit's raw store, the reads around it use the kit's read memo.
  void SetLongAndNotify(int32_t index, int32_t lValue, std::initializer_list<uint16_t> panelTagIDs = {})
    requires std::derived_from<Base, SDKTagLongC>
  {
    if (ChangedThrough<sdk_detail::kOwnLongStore<Base>>([&] { return this->GetLong(index); },
                                                         [&] { Base::SetLong(index, lValue); }))
      NotifyChanged(panelTagIDs);
  }
  void SetRationalAndNotify(int32_t index, const SDKRatC& value, std::initializer_list<uint16_t> panelTagIDs = {})
    requires std::derived_from<Base, SDKTagRatC>
  {
    if (ChangedThrough<sdk_detail::kOwnRationalStore<Base>>([&] { return this->GetRational(index); },
                                                             [&] { Base::SetRational(index, value); }))
      NotifyChanged(panelTagIDs);
  }
  void SetAsciiAndNotify(const char* pszText, std::initializer_list<uint16_t> panelTagIDs = {})
    requires std::derived_from<Base, SDKTagAsciiC>
  {
    if (ChangedThrough<sdk_detail::kOwnAsciiStore<Base>>([&] { return std::string(TextOf(this->GetAscii())); },
                                                          [&] { Base::SetAscii(pszText); }))
      NotifyChanged(panelTagIDs);
  }
  // A restore with the change hook, comparing the value at index 0 (none while the setting holds
  // no value: a settings file may give it a length of 0, and the restore still brings the saved
  // values back). Nothing saved: the kit's error passes on and no hook runs. A saved level that
  // holds the values as they stand (where the base class restores the kit's way) changes nothing
  // the host could see: it is taken off without the reads around it.
  void RestoreValueAndNotify(std::initializer_list<uint16_t> panelTagIDs = {}) {
    if constexpr (!sdk_detail::kOwnRestore<Base>) {
      if (this->SavedLevelMatches()) {
        Base::RestoreValue();
        return;
      }
    }
    if constexpr (std::derived_from<Base, SDKTagAsciiC>) {
      const std::string before = TextOf(this->GetAscii());
      Base::RestoreValue();
      if (before != TextOf(this->GetAscii())) NotifyChanged(panelTagIDs);
    } else if constexpr (std::derived_from<Base, SDKTagRatC>) {
      const std::optional<SDKRatC> before = FirstValue([this] { return this->GetRational(0); });
      Base::RestoreValue();
      if (FirstValue([this] { return this->GetRational(0); }) != before) NotifyChanged(panelTagIDs);
    } else {
      const std::optional<int32_t> before = FirstValue([this] { return this->GetLong(0); });
      Base::RestoreValue();
      if (FirstValue([this] { return this->GetLong(0); }) != before) NotifyChanged(panelTagIDs);
    }
  }

  // The setting's availability on the scan panel under the rule of its class. A kind of panel
  // that never shows the setting does not ask for its availability.
  bool PanelAvailable(TagPanelRule rule) {
    return PanelAvailability(rule, true, pDriver->GetScanPanelKind()) && this->IsAvailable();
  }

  // Set by the member class before the setting registers with the driver.
  PelmoTagDriverC* pDriver = nullptr;

 private:
  template <class Setting>
  friend class PelmoTagDrvC;

  static const char* TextOf(const char* pszText) { return pszText ? pszText : ""; }
  // The value read at index 0; none while the setting holds no value.
  template <class Read>
  auto FirstValue(Read read) -> std::optional<decltype(read())> {
    if (this->GetLength() < 1) return std::nullopt;
    return read();
  }
};
