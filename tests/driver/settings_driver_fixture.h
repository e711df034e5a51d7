// A model driver whose settings are a table per window and whose scanner capabilities are a
// record the test gives, for the suites of the window, page-size, predicate and scan-area
// operations of the driver object.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "driver/object/PelmoDriverC.h"
#include "driver/settings/TextEnhancementTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "support/TransportTest.h"

namespace km::test {

class SettingsDriver : public PelmoDriverC {
 public:
  static constexpr int32_t kEveryWindow = 0x7FFF;

  // A value of every window, or of one window.
  void Set(TagMember member, SDKRatC value, int32_t window = kEveryWindow) { values[{member, window}] = value; }
  void Set(TagMember member, int32_t value, int32_t window = kEveryWindow) { Set(member, SDKRatC(value), window); }
  SDKRatC Value(TagMember member) const {
    auto it = values.find({member, window});
    if (it == values.end()) it = values.find({member, kEveryWindow});
    return it == values.end() ? SDKRatC(0) : it->second;
  }

  InquiryInfo* Inquiry(InquiryInfo* pDestination, bool) override {
    ++inquiries;
    *pDestination = inquiry;
    return pDestination;
  }

  int32_t SettingLong(TagMember member) override {
    return member == TagMember::Window ? window : Value(member).ToLong();
  }
  void SetSettingLong(TagMember member, int32_t lValue) override {
    if (member == TagMember::Window) {
      window = lValue;
      ++selections;
    } else {
      values[{member, window}] = SDKRatC(lValue);
    }
  }
  int32_t SettingResolution(TagMember member) override { return Value(member).ToLong(); }
  // The text-enhancement scan values of the table, as the settings' own make them.
  int32_t TextEnhanceBrightnessScanValue() override {
    return TextEnhanceBrightnessC::ScanValueOf(SettingLong(TagMember::TextEnhanceBrightness),
                                               SettingLong(TagMember::FilterTextEnhancedMode));
  }
  int32_t TextEnhanceContrastScanValue() override { return SettingLong(TagMember::TextEnhanceContrast); }
  // The table holds a value for every window already.
  void ApplyWindowAreaToAllWindows() override {}
  SDKRatC SettingRational(TagMember member) override { return Value(member); }
  // An area value of the table through the page size's scaling, as the inch settings scale it.
  SDKRatC SettingScanValue(TagMember member) override { return Tags().PageSize.ScaleFromSelected(Value(member)); }
  SDKRatC SettingChoiceLast(TagMember member) override {
    auto it = choiceLast.find(member);
    return it == choiceLast.end() ? SDKRatC(0) : it->second;
  }

  std::map<std::pair<TagMember, int32_t>, SDKRatC> values;
  std::map<TagMember, SDKRatC> choiceLast;
  int32_t window = 0;
  int32_t selections = 0;
  // A KM-310's capabilities: 600 dpi base, 5104 x 8400 units.
  InquiryInfo inquiry{600, 600, 1, 1, 600, 600, 50, 50, 300, 5104, 8400, 0, 0, 0, 0, 0};
  int32_t inquiries = 0;
};

class SettingsDriverTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    driver = std::make_unique<SettingsDriver>();
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  std::unique_ptr<SettingsDriver> driver;
};

}  // namespace km::test
