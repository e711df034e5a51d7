// A driver object for the catalogue tests: the kit's driver base with the tag members, recording
// what the members ask of the driver object (apply-to-windows sets, panel notices, the change
// hook) and answering a scan panel kind that a test sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKTagBaseC.h"

namespace catalogtest {

// One call of an apply-to-windows helper.
struct ApplyCall {
  SDKTagBaseC* pTag;
  char kind;  // 'L' long, 'R' rational, 'A' text
  int32_t index;
  int32_t lValue;   // the long, or the rational's numerator
  int32_t lValue2;  // the rational's denominator
  std::string text;
  int32_t iSide;
};

struct PanelNotice {
  uint16_t wTagID;
  int32_t iCode;
  bool operator==(const PanelNotice&) const = default;
};

// The driver object holds the members as its first member, after its bases, as the model's
// driver object does.
class CatalogDriverC : public SDKDriverBaseC, public PelmoTagDriverC {
 public:
  CatalogDriverC() : PelmoTagDriverC(static_cast<SDKTagDriverC&>(*this)), tags(*this) {}

  const SDKDefValueEntry* GetDefaultValueTable() override {
    static constexpr SDKDefValueEntry kTable[] = {SDKDefSection(1), SDKDefEnd()};
    return kTable;
  }
  bool IsDialogOpen() override { return false; }

  PelmoTagSetC& Tags() override { return tags; }
  void TagApplyToWindowsLong(SDKTagBaseC& tag, int32_t index, int32_t lValue, int32_t iSide) override {
    applied.push_back({&tag, 'L', index, lValue, 0, {}, iSide});
  }
  void TagApplyToWindowsRational(SDKTagBaseC& tag, int32_t index, const SDKRatC& value, int32_t iSide) override {
    applied.push_back({&tag, 'R', index, value.GetNumerator(), value.GetDenominator(), {}, iSide});
  }
  void TagApplyToWindowsAscii(SDKTagBaseC& tag, const char* pszText, int32_t iSide) override {
    applied.push_back({&tag, 'A', 0, 0, 0, pszText ? pszText : "", iSide});
  }
  int32_t SendSettingsToPanel(uint16_t wTagID, int32_t iCode) override {
    panel.push_back({wTagID, iCode});
    return 0;
  }
  int32_t GetScanPanelKind() override { return panelKind; }
  DriverPrivateData* SettingsRecord() override { return &record; }
  void SettingChanged() override {
    ++settingChanges;
    PelmoTagDriverC::SettingChanged();
  }

  // Builds every member's value storage, as the kit's start does.
  void InitializeMembers() {
    for (size_t i = 0; i < kTagMemberCount; ++i) tags.Member(static_cast<TagMember>(i)).Initialize();
  }

  PelmoTagSetC tags;
  DriverPrivateData record;
  std::vector<ApplyCall> applied;
  std::vector<PanelNotice> panel;
  int32_t panelKind = 0;
  int settingChanges = 0;
};

}  // namespace catalogtest
