// The KM-310's driver object on the simulated scanner with settings of its own per window: each
// setting is read for the selected window (an entry for window 0 applies to every window), the
// windows selected are recorded, and the PageSize setting's page is a value of the suite. The
// commands go through the virtual scanner as in commands_model_fixture.h.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "commands_model_fixture.h"
#include "driver/settings/TextEnhancementTags.h"

namespace km::test {

class WindowSettingsDriver : public ModelCommandsDriver {
 public:
  void Set(TagMember member, int32_t lValue, int32_t lWindow = 0) { settings[{member, lWindow}] = lValue; }
  int32_t Setting(TagMember member) { return SettingLong(member); }

  std::map<std::pair<TagMember, int32_t>, int32_t> settings;
  int32_t window = 0;
  std::vector<int32_t> selected;  // windows selected, in order
  SDKRatC pageWidth{17, 2};       // letter
  SDKRatC pageLength{11, 1};
  std::vector<ImageTerritory> territories;  // none: the page at the origin (the command layer's area)
  struct TerritoryCall {
    int32_t lMargin, iSide, iBase, iResolution2;
  };
  std::vector<TerritoryCall> territoryCalls;

  void GetSettingsLargestPage(SDKRatC& width, SDKRatC& length) override {
    width = pageWidth;
    length = pageLength;
  }

 protected:
  int32_t SettingLong(TagMember member) override {
    if (member == TagMember::Window) return window;
    if (auto it = settings.find({member, window}); it != settings.end()) return it->second;
    if (auto it = settings.find({member, 0}); it != settings.end()) return it->second;
    return 0;
  }
  void SetSettingLong(TagMember member, int32_t lValue) override {
    if (member == TagMember::Window) {
      window = lValue;
      selected.push_back(lValue);
    } else {
      settings[{member, 0}] = lValue;
    }
  }
  int32_t SettingResolution(TagMember member) override { return SettingLong(member); }
  // The text-enhancement scan values of the suite's settings, as the settings' own make them.
  int32_t TextEnhanceBrightnessScanValue() override {
    return TextEnhanceBrightnessC::ScanValueOf(SettingLong(TagMember::TextEnhanceBrightness),
                                               SettingLong(TagMember::FilterTextEnhancedMode));
  }
  int32_t TextEnhanceContrastScanValue() override { return SettingLong(TagMember::TextEnhanceContrast); }
  void ImageTerritoryPLUS_Margin(ImageTerritory& territory, const int32_t alArea[4], int32_t lMargin, int32_t iSide,
                                 int32_t iBase, int32_t iResolution2) override {
    territoryCalls.push_back({lMargin, iSide, iBase, iResolution2});
    if (!territories.empty()) {
      territory = territories.front();
      if (territories.size() > 1) territories.erase(territories.begin());
      return;
    }
    DriverCommandsC::ImageTerritoryPLUS_Margin(territory, alArea, lMargin, iSide, iBase, iResolution2);
  }
};

class WindowSettingsTest : public ModelCommandsTest {
 protected:
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<WindowSettingsDriver>(); }
  // A simulated scanner through the virtual scanner, with grey 8-bit settings at 300 dpi.
  void StartWindowed(devsim::SimConfig config = Usb()) {
    Start(config);
    DefaultSettings();
    driver->pM->m_bFrontSide = 1;
  }
  void DefaultSettings() {
    d().Set(TagMember::XResolution, 300);
    d().Set(TagMember::YResolution, 300);
    d().Set(TagMember::SamplesPerPixel, 1);
    d().Set(TagMember::BitsPerSample, 8);
    d().Set(TagMember::Contrast, 4);
    d().Set(TagMember::Brightness, 128);
    d().Set(TagMember::TagImageQuality, 1);
  }
  WindowSettingsDriver& d() { return static_cast<WindowSettingsDriver&>(*driver); }
  // The data-out bytes of the commands with this operation code, oldest first.
  static std::vector<Bytes> DataOf(uint8_t opcode) {
    std::vector<Bytes> out;
    const auto commands = Commands();
    const auto data = DataOut();
    for (size_t i = 0; i < commands.size(); ++i)
      if (commands[i].at(0) == opcode) out.push_back(data.at(i));
    return out;
  }
  static std::vector<Bytes> CommandsOf(uint8_t opcode) {
    std::vector<Bytes> out;
    for (const Bytes& cdb : Commands())
      if (cdb.at(0) == opcode) out.push_back(cdb);
    return out;
  }
  static int32_t Be32At(const Bytes& b, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(b.at(at)) << 24 | static_cast<uint32_t>(b.at(at + 1)) << 16 |
                                static_cast<uint32_t>(b.at(at + 2)) << 8 | b.at(at + 3));
  }
};

}  // namespace km::test
