// The KM-310 opened and started through ZonMain on the simulated scanner, with the scan-panel
// library, and what the settings suites check beside a setting's own answers: the selected preset
// a change clears, the scan panel a change tells (from the driver log, with the panel's window of
// a kind shown), the image the settings describe, and the host's rational requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "settings_started_fixture.h"
#include "testsupport/MakerModules.h"

namespace lifetest {

class SettingRulesTest : public StartedDriverTest {
 protected:
  static constexpr uint16_t kTagSamplesPerPixel = 0x115, kTagBitsPerSample = 0x102;

  // The KM-310 with one sheet in the feeder, started.
  void StartKm310() {
    km::test::InstallMakerModule(m_root, "ruvpanel.so");
    StartOn(Usb());
  }
  DriverPrivateData& Record() { return *Driver().pM; }
  // Something the settings read changed outside the settings (the private record, a panel).
  static void Changed() { SDKReadMemoC::StateChanged(); }

  int32_t Default(uint16_t tag) {
    int32_t value = -12345;
    EXPECT_EQ(m_instance->Send(ZON_TAG_GET_LONG_DEF, tag, reinterpret_cast<uintptr_t>(&value)), 0) << std::hex << tag;
    return value;
  }
  // A choice's kind (ZONCHOICEFLAG_...) and a range's minimum, maximum and step.
  uint32_t ChoiceKind(uint16_t tag) {
    uint32_t flags = 0;
    EXPECT_EQ(m_instance->Send(ZON_CHOICE_GET_FLAGS, tag, reinterpret_cast<uintptr_t>(&flags)), 0) << std::hex << tag;
    return flags & (ZONCHOICEFLAG_RANGE | ZONCHOICEFLAG_LIST | ZONCHOICEFLAG_ANY);
  }
  struct Range {
    int32_t lMinimum, lMaximum, lStep;
    bool operator==(const Range&) const = default;
  };
  Range OfferedRange(uint16_t tag) {
    EXPECT_EQ(ChoiceKind(tag), ZONCHOICEFLAG_RANGE) << std::hex << tag;
    auto at = [&](int32_t index) {
      int32_t value = -12345;
      m_instance->Send(ZON_CHOICE_GET_LONG, (static_cast<uintptr_t>(index) << 16) | tag, reinterpret_cast<uintptr_t>(&value));
      return value;
    };
    return {at(ZON_CHOICE_INDEX_FIRST), at(ZON_CHOICE_INDEX_LAST), at(ZON_CHOICE_INDEX_STEP)};
  }
  SDKRatC GetRational(uint16_t tag) {
    int32_t value[2] = {-1, -1};
    EXPECT_EQ(m_instance->Send(ZON_TAG_GET_RATIONAL, tag, reinterpret_cast<uintptr_t>(value)), 0) << std::hex << tag;
    return SDKRatC(value[0], value[1]);
  }
  int32_t SetRational(uint16_t tag, int32_t lNumerator, int32_t lDenominator = 1) {
    int32_t value[2] = {lNumerator, lDenominator};
    return m_instance->Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(value));
  }
  // The image the settings describe: samples per pixel and bits per sample.
  void Image(int32_t spp, int32_t bps) {
    ASSERT_EQ(Set(kTagSamplesPerPixel, spp), 0);
    ASSERT_EQ(Set(kTagBitsPerSample, bps), 0);
    ASSERT_EQ(Get(kTagSamplesPerPixel), spp);
  }

  // A new preset of the current settings, selected without being applied.
  void SelectNewPreset(const char* pszName) {
    UserPreferenceDrvC& preference = Tags().UserPreference;
    ASSERT_EQ(preference.AddPreset(pszName), 0);
    preference.SetApplyOnSelect(false);
    preference.SetAscii(pszName);
    preference.SetApplyOnSelect(true);
    ASSERT_EQ(SelectedPreset(), pszName);
  }
  std::string SelectedPreset() { return Tags().UserPreference.GetAscii(); }

  // The scan panel's window, of the kind given (0: none).
  void ShowPanelOfKind(uint32_t kind) {
    km::driver::RuvPanelC* panel = Driver().pM->m_pRuvPanel;
    ASSERT_NE(panel, nullptr);
    panel->DestroyPanel();
    if (kind != 0) {
      panel->SetCreationFlags(kind);
      ASSERT_NE(panel->CreatePanel(nullptr, 0), 0);
    }
    Changed();
  }
  // How often the driver has told the scan panel that the setting with this id changed (the log
  // names it, or gives its id in hex).
  int PanelNotices(uint16_t wTagID) {
    char szHex[16];
    std::snprintf(szHex, sizeof szHex, "%08x", static_cast<unsigned>(wTagID));
    SDKTagBaseC* tag = Driver().FindTag(wTagID);
    std::vector<std::string> notices = {std::string("SendSettingsToPanel ") + szHex};
    if (tag) notices.push_back(std::string("SendSettingsToPanel ") + tag->GetName());
    std::istringstream log(Log());
    int count = 0;
    for (std::string line; std::getline(log, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      for (const std::string& notice : notices)
        if (line.size() >= notice.size() && line.compare(line.size() - notice.size(), notice.size(), notice) == 0) ++count;
    }
    return count;
  }
};

}  // namespace lifetest
