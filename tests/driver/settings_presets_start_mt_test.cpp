// The presets and the driver-control settings on a driver started through ZonMain against the
// simulated scanner: the start fixes WindowIndexedTags and gives the presets their key, a preset
// saved and loaded sends its separation state through the scanner path, and the host's
// TwainBatchsepDlg with an unknown handle is refused; the batch-state reset puts the paper back.
#include <string>
#include <vector>

#include "driver/settings/UserPreference.h"
#include "kit/base/ZonCodes.h"
#include "object_life_fixture.h"
#include "platform/registry.h"

namespace {

using lifetest::HostInstance;
using lifetest::HostResult;

class PresetStartTest : public lifetest::DriverLife {};

uintptr_t TagOf(uint16_t wTag) { return wTag; }

TEST_F(PresetStartTest, TheStartFixesTheWindowListAndKeysThePresets) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  SDKDriverC& driver = instance.Driver();
  EXPECT_FALSE(driver.Tags().WindowIndexedTags.IsBuilt());
  EXPECT_FALSE(driver.Tags().UserPreference.IsApplyOnSelect());
  ASSERT_EQ(instance.Start(), 0);

  auto& indexed = driver.Tags().WindowIndexedTags;
  ASSERT_TRUE(indexed.IsBuilt());
  const int32_t length = indexed.GetLength();
  const int32_t first = indexed.GetLong(0);
  EXPECT_EQ(instance.Send(ZON_TAG_SET_LONG, TagOf(0x761), 1234), 0);
  EXPECT_EQ(indexed.GetLength(), length);
  EXPECT_EQ(indexed.GetLong(0), first) << "fixed once the driver started";

  auto& preference = driver.Tags().UserPreference;
  EXPECT_TRUE(preference.IsApplyOnSelect());
  EXPECT_EQ(preference.GetKeyPath(),
            "Software\\Tarvex Imaging Inc.\\" + driver.GetSectionName() + "\\UserPreference");
  EXPECT_EQ(instance.Close(), 0);
}

TEST_F(PresetStartTest, APresetOfTheStartedDriverComesBackWithItsScannerStep) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  auto& tags = driver.Tags();
  auto& preference = tags.UserPreference;

  // Job separation and the non-separation mode are never offered to the host on the KM-310: they
  // are set as a settings file sets them. Job separation comes with a partition, which a scanner
  // whose driver separates by time offers.
  driver.pM->m_abBatchPartition[1] = 1;
  driver.SetIgnoreAvailability(true);
  tags.TagBatchPartition.SetLong(0, 1);
  tags.NotSeparateButton.SetLong(0, 1);
  driver.SetIgnoreAvailability(false);
  ASSERT_EQ(tags.DetectJobSep.UserGetLong(0), 2) << "the partition ejects the separator sheet";
  ASSERT_EQ(preference.AddPreset("Host"), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (preference.GetKeyPath() + "\\Host").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char text[64] = {};
  DWORD cb = sizeof(text);
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueEx(key, "DetectJobSep", nullptr, &type, reinterpret_cast<BYTE*>(text), &cb), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_STREQ(text, "2");

  driver.SetIgnoreAvailability(true);
  tags.DetectJobSep.SetLong(0, 0);
  driver.SetIgnoreAvailability(false);
  preference.SetAscii("Host");
  EXPECT_STREQ(preference.GetAscii(), "Host");
  EXPECT_EQ(tags.DetectJobSep.UserGetLong(0), 2);
  EXPECT_EQ(instance.Close(), 0);
}

TEST_F(PresetStartTest, TheHostsBatchSeparationRequestMustBeARegisteredRecord) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  const int32_t result = instance.Send(ZON_TAG_SET_LONG, TagOf(0x87B), 0x7FFF1234);
  EXPECT_TRUE(result == ZON_ERR_PARAM || result == HostResult(ZON_ERR_PARAM)) << result;
  EXPECT_EQ(instance.Send(ZON_TAG_SET_LONG, TagOf(0x87B), 0), 0) << "0 names no record";
  EXPECT_EQ(instance.Close(), 0);
}

TEST_F(PresetStartTest, TheBatchResetPutsThePaperBackAndForgetsReSamplingOnlyOutsideAScan) {
  UseStillImageScanner();
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  auto scanner = km::devsim::AttachedScanners().front().target;
  const std::vector<uint8_t> unload = {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  ReSamplingModeRecord& reSampling = driver.pM->m_CommandData.ReSamplingMode;
  reSampling = {1, 1, 1};  // the last batch read its pages again
  driver.pM->m_BatchScanState.bScanAreaRead = 1;
  driver.pM->m_BatchScanState.aSize[1].alCounter[0] = 4;
  scanner->ClearCommandLog();
  driver.ResetBatchState();
  auto log = scanner->CommandLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(log[0].begin(), log[0].end()), unload);
  EXPECT_EQ(driver.pM->m_BatchScanState.bScanAreaRead, 0);
  EXPECT_EQ(driver.pM->m_BatchScanState.aSize[1].alCounter[0], 0);
  EXPECT_FALSE(reSampling.IsOn());
  EXPECT_EQ(reSampling.bDecided, 0);
  EXPECT_EQ(reSampling.lState, 0);

  driver.pM->m_ScannerState.bScan = 1;
  reSampling = {1, 1, 1};
  scanner->ClearCommandLog();
  driver.ResetBatchState();
  EXPECT_TRUE(scanner->CommandLog().empty()) << "not while the scanner scans";
  EXPECT_TRUE(reSampling.IsOn()) << "the decision of the scan under way stays";
  driver.pM->m_ScannerState.bScan = 0;
  EXPECT_EQ(instance.Close(), 0);
}

}  // namespace
