// The feeder's double-feed, staple and count checks, the ultrasonic sensors' zones, mixed sizes,
// jam-less feeding and the pause type on a driver started through ZonMain on the simulated
// scanner: what the host reads and is offered, what reaches the scanner's add-on page, and the
// selected preset the changes clear.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/settings/DoubleFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "host_batch.h"
#include "settings_started_fixture.h"
#include "tagcatalog_fakes.h"
#include "testhost/TestHost.h"

namespace {

constexpr uint16_t kTagThickness = 0x14C6, kTagLength = 0x14C7, kTagUltrasonic = 0x734, kTagStaple = 0x735;
constexpr uint16_t kTagVerifyCount = 0x14D9, kTagScanMixture = 0x75D, kTagJamless = 0x759, kTagPauseType = 0x14A4;
constexpr uint16_t kTagSpreadSizeId = 0x727;
constexpr uint8_t kDefineScanMode = 0xD6;
constexpr uint8_t kAddOnPageCode = 0x30;

using FeedValues = std::vector<int32_t>;

// A tag's choice as the driver builds it: a list's values, or a range's values from its minimum
// to its maximum.
FeedValues FeedChoice(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  FeedValues values;
  if (holder->GetFlags() == ZONCHOICEFLAG_RANGE) {
    const int32_t step = holder->GetLong(ZON_CHOICE_INDEX_STEP);
    for (int32_t v = holder->GetLong(ZON_CHOICE_INDEX_FIRST); v <= holder->GetLong(ZON_CHOICE_INDEX_LAST);
         v += step > 0 ? step : 1)
      values.push_back(v);
  } else {
    for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
  }
  return values;
}

class FeedSettingsTest : public lifetest::StartedDriverTest {
 protected:
  // A simulated scanner with the ultrasonic sensor or without, its sheets and a jam at one of
  // them (0 none), and a driver opened and started on it.
  void Start(bool bUss, uint32_t sheets = 1, uint32_t jamAt = 0) {
    km::devsim::SimConfig config = Usb();
    config.generated.assign(sheets, config.generated.front());
    config.uss = bUss;
    config.faults.jamAtSheet = jamAt;
    StartOn(config);
  }
  DriverPrivateData& Record() { return *Driver().pM; }

  int32_t Default(uint16_t tag) {
    int32_t value = -12345;
    EXPECT_EQ(m_instance->Send(ZON_TAG_GET_LONG_DEF, tag, reinterpret_cast<uintptr_t>(&value)), 0) << std::hex << tag;
    return value;
  }
  // The selected preset's name.
  std::string Selected() { return Tags().UserPreference.GetAscii(); }
  // Stores the current settings as preset and selects it without loading it.
  void SelectNewPreset(const char* pszName) {
    UserPreferenceDrvC& preference = Tags().UserPreference;
    ASSERT_EQ(preference.AddPreset(pszName), 0);
    preference.SetApplyOnSelect(false);
    preference.SetAscii(pszName);
    preference.SetApplyOnSelect(true);
    ASSERT_EQ(Selected(), pszName);
  }
  // A model that joins a duplex sheet into one page (the KM-310 does not).
  void OfferSpreadSize() { Record().m_abTransferFeatures[1] = Record().m_bSpreadSize = 1; }
};

// ---- What the host is offered ----

TEST_F(FeedSettingsTest, TheKm310AnswersEachRow) {
  Start(true);
  struct Case {
    const char* name;
    uint16_t tag;
    FeedValues offered;
    int32_t value, defaultValue, twain;
  };
  const Case cases[] = {
      {"thickness: not on this scanner", kTagThickness, {0}, 0, 0, 0x803E},
      {"length", kTagLength, {0, 1}, 0, 0, 0x803F},
      {"ultrasonic: the scanner reports the sensor", kTagUltrasonic, {0, 1}, 0, 0, 0x8040},
      {"staple: not on this scanner", kTagStaple, {0}, 0, 0, 0x8042},
      {"count check: not on this scanner", kTagVerifyCount, {0}, 0, 0, 0x8043},
      {"mixed sizes: not on this scanner, reads its disabled 1", kTagScanMixture, {1}, 1, 1, 0x805B},
      {"jam-less feeding", kTagJamless, {0, 1, 2}, 0, 0, 0x8068},
      {"pause type", kTagPauseType, {1}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Offered(c.tag), c.offered);
    EXPECT_EQ(Get(c.tag), c.value);
    EXPECT_EQ(Default(c.tag), c.defaultValue);
  }
  // The TWAIN numbers last: the request marks the host as a TWAIN front end.
  for (const Case& c : cases) EXPECT_EQ(Twain(c.tag), c.twain) << c.name;
  // Settings files and presets carry the switches; mixed sizes only where offered.
  EXPECT_TRUE(Tags().FeederJamless.IsPublic());
  EXPECT_FALSE(Tags().ScanMixture.IsPublic());
  EXPECT_FALSE(Tags().FeederPauseType.IsPublic());
  EXPECT_TRUE(Tags().DetectDoubleFeedIndifferentEndPositionY_Right.IsPublic());
}

TEST_F(FeedSettingsTest, UnofferedSwitchesIgnoreSetsAndThePauseTypeStaysOne) {
  Start(true);
  for (uint16_t tag : {kTagThickness, kTagStaple, kTagVerifyCount, kTagScanMixture}) {
    const int32_t before = Get(tag);
    EXPECT_EQ(Set(tag, before == 0 ? 1 : 0), 0) << std::hex << tag;
    EXPECT_EQ(Get(tag), before) << std::hex << tag;
  }
  EXPECT_EQ(Set(kTagPauseType, 3), 0);
  EXPECT_EQ(Get(kTagPauseType), 1);
}

// ---- The ultrasonic sensors ----

TEST_F(FeedSettingsTest, ThePositionsBitsOfferTheirSensorsZones) {
  Start(true);
  OfferSpreadSize();
  PelmoTagSetC& tags = Tags();
  SDKTagBaseC* const zones[] = {&tags.DetectDoubleFeedIndifferentStartPositionY_Left,
                                &tags.DetectDoubleFeedIndifferentEndPositionY_Left,
                                &tags.DetectDoubleFeedIndifferentStartPositionY_Center,
                                &tags.DetectDoubleFeedIndifferentEndPositionY_Center,
                                &tags.DetectDoubleFeedIndifferentStartPositionY_Right,
                                &tags.DetectDoubleFeedIndifferentEndPositionY_Right};
  auto zonesOffered = [&] {
    std::vector<bool> offered;
    for (SDKTagBaseC* zone : zones) offered.push_back(zone->IsAvailable());
    return offered;
  };
  // Off: neither the sensors nor their zones.
  EXPECT_FALSE(tags.DetectDoubleFeedPosition.IsAvailable());
  EXPECT_EQ(zonesOffered(), std::vector<bool>(6, false));

  ASSERT_EQ(Set(kTagUltrasonic, 1), 0);
  EXPECT_TRUE(tags.DetectDoubleFeedPosition.IsAvailable());
  EXPECT_EQ(tags.DetectDoubleFeedPosition.GetLong(0), 7) << "every sensor by default";
  EXPECT_EQ(FeedChoice(tags.DetectDoubleFeedPosition), (FeedValues{0, 1, 2, 3, 4, 5, 6, 7}));
  tags.DetectDoubleFeedPosition.SetLong(0, 5);
  EXPECT_EQ(zonesOffered(), (std::vector<bool>{true, true, false, false, true, true}));

  // A sheet joined into one page switches the sensors off, and with them the rest.
  ASSERT_EQ(Set(kTagSpreadSizeId, 1), 0);
  EXPECT_EQ(Get(kTagUltrasonic), 0);
  EXPECT_EQ(Offered(kTagUltrasonic), FeedValues{0});
  EXPECT_FALSE(tags.DetectDoubleFeedPosition.IsAvailable());
  EXPECT_EQ(tags.DetectDoubleFeedPosition.GetLong(0), 0);
  EXPECT_EQ(zonesOffered(), std::vector<bool>(6, false));
  ASSERT_EQ(Set(kTagSpreadSizeId, 0), 0);
  EXPECT_EQ(Get(kTagUltrasonic), 1) << "the stored value comes back";
}

TEST_F(FeedSettingsTest, WithoutTheSensorNothingUltrasonicIsOffered) {
  Start(false);
  EXPECT_EQ(Record().m_abFeedChecks[3], 0);
  EXPECT_EQ(Offered(kTagUltrasonic), FeedValues{0});
  EXPECT_EQ(Set(kTagUltrasonic, 1), 0);
  EXPECT_EQ(Get(kTagUltrasonic), 0);
  EXPECT_FALSE(Tags().DetectDoubleFeedPosition.IsAvailable());
}

TEST_F(FeedSettingsTest, AfterTheStartEachZoneIsTheOnePositionZero) {
  Start(true);
  ASSERT_EQ(Set(kTagUltrasonic, 1), 0);
  PelmoTagSetC& tags = Tags();
  SDKTagBaseC& zone = tags.DetectDoubleFeedIndifferentEndPositionY_Center;
  ASSERT_TRUE(zone.IsAvailable());
  EXPECT_EQ(FeedChoice(zone), FeedValues{0});
  zone.SetLong(0, 5);
  EXPECT_EQ(zone.GetLong(0), 0);
  EXPECT_EQ(FeedChoice(zone), FeedValues{0});
  // Limits of a model with a wider zone are read at the next request.
  Record().m_anDfdZoneMax[4] = 30;
  Record().m_anDfdZoneStep[4] = 10;
  EXPECT_EQ(FeedChoice(zone), (FeedValues{0, 10, 20, 30}));
  EXPECT_EQ(zone.GetLong(0), 10) << "5 to the nearest step";
}

// ---- The selected preset ----

TEST_F(FeedSettingsTest, OnlyAChangeTheHostSeesClearsTheSelectedPreset) {
  Start(true);
  SelectNewPreset("Feed");
  EXPECT_EQ(Set(kTagStaple, 1), 0);
  EXPECT_EQ(Get(kTagStaple), 0);
  EXPECT_EQ(Selected(), "Feed") << "an unoffered switch changes nothing";

  EXPECT_EQ(Set(kTagLength, 1), 0);
  EXPECT_EQ(Selected(), "") << "0 to 1 clears it";
  Tags().UserPreference.SetApplyOnSelect(false);
  Tags().UserPreference.SetAscii("Feed");
  Tags().UserPreference.SetApplyOnSelect(true);
  EXPECT_EQ(Set(kTagLength, 1), 0);
  EXPECT_EQ(Selected(), "Feed") << "1 again changes nothing";
}

TEST_F(FeedSettingsTest, APresetKeepsTheSensorsAndTheirZones) {
  Start(true);
  Record().m_anDfdZoneMax[0] = Record().m_anDfdZoneMax[7] = 100;  // a model with wider zones
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(Set(kTagUltrasonic, 1), 0);
  ASSERT_EQ(Set(kTagJamless, 2), 0);
  tags.DetectDoubleFeedPosition.SetLong(0, 5);
  tags.DetectDoubleFeedIndifferentStartPositionY_Left.SetLong(0, 40);
  tags.DetectDoubleFeedIndifferentEndPositionY_Right.SetLong(0, 60);
  ASSERT_EQ(tags.UserPreference.AddPreset("Zones"), 0);

  tags.DetectDoubleFeedPosition.SetLong(0, 7);
  tags.DetectDoubleFeedIndifferentStartPositionY_Left.SetLong(0, 0);
  tags.DetectDoubleFeedIndifferentEndPositionY_Right.SetLong(0, 0);
  ASSERT_EQ(Set(kTagJamless, 0), 0);
  ASSERT_EQ(tags.UserPreference.ApplyPreset("Zones"), 0);
  EXPECT_EQ(tags.DetectDoubleFeedPosition.GetLong(0), 5);
  EXPECT_EQ(tags.DetectDoubleFeedIndifferentStartPositionY_Left.GetLong(0), 40);
  EXPECT_EQ(tags.DetectDoubleFeedIndifferentEndPositionY_Right.GetLong(0), 60);
  EXPECT_EQ(Get(kTagJamless), 2);
}

// ---- What reaches the scanner ----

// The add-on page of the last DEFINE SCAN MODE the scanner took.
std::vector<uint8_t> LastAddOnPage() {
  auto scanner = km::devsim::AttachedScanners().front().target;
  const auto commands = scanner->CommandLog();
  const auto data = scanner->DataOutLog();
  std::vector<uint8_t> page;
  for (size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].empty() || commands[i][0] != kDefineScanMode || data[i].size() < 20) continue;
    if ((data[i][4] & 0x3F) == kAddOnPageCode) page = data[i];
  }
  return page;
}

TEST_F(FeedSettingsTest, TheScanModePageCarriesWhatTheSwitchesReadAndAJamPassesToTheHost) {
  Start(true, 2, 2);
  // Thickness is not offered: set to 1 it sends 0. Jam-less feeding in the scanner only.
  for (uint16_t tag : {kTagThickness, kTagLength, kTagJamless}) ASSERT_EQ(Set(tag, tag == kTagJamless ? 2 : 1), 0);
  EXPECT_EQ(Driver().JamLessCheck(ZON_ERR_PAPERJAM), ZON_ERR_PAPERJAM) << "the driver's jam recovery is off";

  int32_t ended = 0;
  const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(*m_instance, 3, &ended);
  EXPECT_EQ(sides.size(), 1u);
  EXPECT_EQ(ended, ZON_ERR_PAPERJAM) << "the jam at the second sheet reaches the host";

  const std::vector<uint8_t> page = LastAddOnPage();
  ASSERT_EQ(page.size(), 20u);
  EXPECT_EQ(page[7] & 0x07, 0x01) << "DFDlength only: no thickness, no ultrasonic";
  EXPECT_EQ(page[9] & 0x10, 0x10) << "ContinueScan";
  EXPECT_EQ(page[9] & 0x02, 0x00) << "VerifyScan";
}

// ---- For the process ----

// The mixed-size default is the record's at the process's first choice: a later driver, or a later
// change of a record, does not move it.
TEST(FeedSettingsInstances, TheMixedSizeDefaultIsTheProcesssFirst) {
  catalogtest::CatalogDriverC first;
  catalogtest::CatalogDriverC second;
  first.record.m_ScanMixture = {1, {0, 1}};
  second.record.m_ScanMixture = {1, {1, 1}};
  first.InitializeMembers();
  second.InitializeMembers();
  const int32_t kept = first.tags.ScanMixture.GetLongDefault(0);
  EXPECT_EQ(second.tags.ScanMixture.GetLongDefault(0), kept);
  first.record.m_ScanMixture.alValue[0] = 1 - kept;
  EXPECT_EQ(first.tags.ScanMixture.GetLongDefault(0), kept);
}

}  // namespace
