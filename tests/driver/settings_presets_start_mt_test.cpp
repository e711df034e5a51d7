// The presets and the driver-control settings on a driver started through ZonMain against the
// simulated scanner: the start fixes WindowIndexedTags and gives the presets their key, a preset
// saved and loaded sends its separation state through the scanner path, the host's
// TwainBatchsepDlg opens its dialog for a readable request only; the batch-state reset puts the
// paper back.
#include <string>
#include <vector>

#include "driver/settings/DriverControlTags.h"
#include "driver/settings/UserPreference.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "object_life_fixture.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"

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

// A request the driver cannot read (a handle the host never registered) or of the wrong size
// opens no dialog and reports nothing; a good one opens the dialog (a template of the test's
// module stands in for the driver module's).
TEST_F(PresetStartTest, OnlyAReadableBatchSeparationRequestOpensTheDialog) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  const km::platform::ExportEntry exports[] = {
      km::platform::Export("_EXTENDEDBATCHSEPDIALOG_start@8", &EXTENDEDBATCHSEPDIALOG_start)};
  const km::platform::ModuleExports table{exports, 1, nullptr, nullptr};
  const HMODULE module = km::platform::RegisterModule("BATCHSEP.DLL", &table);
  std::string error;
  ASSERT_TRUE(km::platform::ui::RegisterModuleResourcesFromText(module,
                                                                "dialog EXTENDEDBATCHSEPDIALOG 0 0 120 40\n"
                                                                "  caption \"Config_1\"\n"
                                                                "  pushbutton \"Cancel\" 2 30 10 50 14\n"
                                                                "end\n",
                                                                &error))
      << error;
  const HMODULE kitModule = SDKGetModuleInstance();
  SDKSetModuleInstance(module);
  km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
  km::platform::ClearMessageBoxJournal();

  BatchSepDialogRequest shortOne{12, nullptr, "Short", 0};
  BatchSepDialogRequest good{kBatchSepDialogRequestSize, nullptr, "Separate", 0};
  const uint32_t hShort = km::runtime::RegisterHostObject(&shortOne, km::runtime::HostObjectKind::Record);
  const uint32_t hGood = km::runtime::RegisterHostObject(&good, km::runtime::HostObjectKind::Record);
  const struct {
    const char* what;
    uint32_t handle;
    std::vector<std::string> captions;
  } cases[] = {
      {"no record", 0, {}},
      {"an unknown handle", 0x7FFF1234, {}},
      {"a wrong size", hShort, {}},
      {"a good request", hGood, {"Separate"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> captions;
    km::platform::ui::ModalScript script;
    script.Then([&](HWND dialog) {
      char text[64] = {};
      GetWindowText(dialog, text, sizeof(text));
      captions.emplace_back(text);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(instance.Send(ZON_TAG_SET_LONG, TagOf(0x87B), c.handle), 0);
    EXPECT_EQ(captions, c.captions);
  }
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty()) << "nothing is reported";

  km::runtime::UnregisterHostObject(hShort);
  km::runtime::UnregisterHostObject(hGood);
  km::platform::ui::SetModalStallHandler(nullptr);
  SDKSetModuleInstance(kitModule);
  km::platform::ui::UnregisterModuleResources(module);
  km::platform::UnregisterModule(module);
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
