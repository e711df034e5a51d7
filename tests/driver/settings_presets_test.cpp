// User presets in the registry: what a preset key holds for one and several windows, long tables
// and rationals, what a load takes back and what it skips, the name rules, a failed load, the
// preset list and its limit, the load's re-applied settings and scanner step, and the change hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/settings/UserPreference.h"
#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagC.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "settings_presets_fixture.h"

namespace {

using presettest::PresetTest;

// Saves, alters and loads presets on the fixture's driver without starting it through ZonMain.
// AddPreset writes the settings to a registry key, which the tests read with Text and ReadValue or
// spoil with WriteText and WriteCount. A load then runs in one of two ways: ApplyPreset returns
// its code, while SetAscii also selects the name and reports a failure in a message box.
// ChoiceTexts lists a tag's choices as texts; for the presets the first one is the empty name, so
// stored presets start at index 1.
std::vector<std::string> ChoiceTexts(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  std::vector<std::string> texts;
  for (int32_t i = 0; i < holder->GetCount(); ++i) texts.push_back(holder->GetAscii(i));
  return texts;
}

TEST_F(PresetTest, OneWindowSavesEachSettingOnceAndLoadsItBack) {
  // With a single window the values are stored under the plain setting name, without a window
  // number in brackets.
  driver.window.windows = {0};
  driver.bright.SetLong(0, 7);
  driver.resolution.SetRational(0, SDKRatC(300));
  driver.label.SetAscii("front page");
  ASSERT_EQ(preference().AddPreset("Office"), ERROR_SUCCESS);

  EXPECT_EQ(Text("Office", "PresetBright"), "7");
  EXPECT_EQ(Text("Office", "PresetResolution"), "300");
  EXPECT_EQ(Text("Office", "PresetLabel"), "front page");
  DWORD type = 0;
  std::string data;
  EXPECT_FALSE(ReadValue("Office", "PresetBright.Length", type, data)) << "one value has no length";
  EXPECT_FALSE(ReadValue("Office", "PresetBright(0)", type, data));
  EXPECT_EQ(ChoiceTexts(preference()), (std::vector<std::string>{"", "Office"}));

  // All three settings are moved away from the saved values, so the checks below can pass only if
  // the load restores them.
  driver.bright.SetLong(0, 1);
  driver.resolution.SetRational(0, SDKRatC(150));
  driver.label.SetAscii("other");
  // Selecting the name is what loads the preset, since SetUp has already run InitPresetKey.
  preference().SetAscii("Office");
  EXPECT_STREQ(preference().GetAscii(), "Office");
  EXPECT_EQ(driver.bright.GetLong(0), 7);
  EXPECT_EQ(driver.resolution.GetRational(0), SDKRatC(300));
  EXPECT_STREQ(driver.label.GetAscii(), "front page");
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
}

TEST_F(PresetTest, SeveralWindowsSaveEveryWindowAndLoadAllButTheCommonOne) {
  // Windows -1, 0, 1 and 2 get 9, 10, 11 and 12, so a value stored under the wrong window would
  // show.
  for (int32_t w : {-1, 0, 1, 2}) driver.SetAt(driver.bright, w, 10 + w);
  // SetAt leaves the Window setting on the last window it wrote, 2. Moving it to 1 makes the check
  // after the save meaningful.
  driver.window.SetLong(0, 1);
  ASSERT_EQ(preference().AddPreset("Duplex"), ERROR_SUCCESS);
  EXPECT_EQ(driver.window.GetLong(0), 1) << "the Window setting is put back";
  for (int32_t w : {-1, 0, 1, 2})
    EXPECT_EQ(Text("Duplex", "PresetBright(" + std::to_string(w) + ")"), std::to_string(10 + w));
  EXPECT_EQ(Text("Duplex", "PresetLabel"), "") << "a global setting is saved once";

  // Window 0 now has three distinct candidates: 10 was saved, 99 is in the key and 50 is in the
  // driver. Only 50 afterwards means that the load left it alone.
  WriteText("Duplex", "PresetBright(0)", "99");
  for (int32_t w : {-1, 0, 1, 2}) driver.SetAt(driver.bright, w, 50);
  // A different window from the one at the save, so the load must put back the current choice and
  // not the saved one.
  driver.window.SetLong(0, 2);
  ASSERT_EQ(preference().ApplyPreset("Duplex"), ERROR_SUCCESS);
  EXPECT_EQ(driver.window.GetLong(0), 2);
  EXPECT_EQ(driver.LongAt(driver.bright, -1), 9);
  EXPECT_EQ(driver.LongAt(driver.bright, 0), 50) << "window 0 is not read back";
  EXPECT_EQ(driver.LongAt(driver.bright, 1), 11);
  EXPECT_EQ(driver.LongAt(driver.bright, 2), 12);
}

TEST_F(PresetTest, ALongTableIsOneTextWithItsLength) {
  driver.table.SetLength(256);
  // The values run -5, -2, 1 and so on up to 255 * 3 - 5 = 760, joined by single blanks with none
  // in front.
  std::string expected;
  for (int32_t i = 0; i < 256; ++i) {
    driver.table.SetLong(i, i * 3 - 5);
    expected += (i ? " " : "") + std::to_string(i * 3 - 5);
  }
  ASSERT_EQ(preference().AddPreset("Gamma"), ERROR_SUCCESS);
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue("Gamma", "PresetTable.Length", type, data));
  EXPECT_EQ(type, REG_DWORD);
  // The size is asserted first because the next line reads four bytes through the pointer.
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(*reinterpret_cast<const DWORD*>(data.data()), 256u);
  EXPECT_EQ(Text("Gamma", "PresetTable"), expected);

  // The table shrinks to one value, so the load has to take the 256 from the stored length before
  // it fills in the text.
  driver.table.SetLength(1);
  driver.table.SetLong(0, 0);
  ASSERT_EQ(preference().ApplyPreset("Gamma"), ERROR_SUCCESS);
  ASSERT_EQ(driver.table.GetLength(), 256);
  for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(driver.table.GetLong(i), i * 3 - 5) << i;
}

TEST_F(PresetTest, RationalsAreWrittenReducedAndReadWithAWholeDenominator) {
  driver.window.windows = {0};
  // 22/10 is reduced by 2 and stored as "11/5"; a whole number such as 300 is stored without a
  // denominator.
  driver.resolution.SetRational(0, SDKRatC(22, 10));
  ASSERT_EQ(preference().AddPreset("Ratio"), ERROR_SUCCESS);
  EXPECT_EQ(Text("Ratio", "PresetResolution"), "11/5");

  struct Case {
    const char* text;
    SDKRatC expected;
  };
  // A denominator of 0 is read as 1, a missing one also as 1, and -4/6 comes back as -2/3.
  for (const Case& c : {Case{"3/0", SDKRatC(3, 1)}, Case{"600", SDKRatC(600)}, Case{"-4/6", SDKRatC(-2, 3)}}) {
    WriteText("Ratio", "PresetResolution", c.text);
    ASSERT_EQ(preference().ApplyPreset("Ratio"), ERROR_SUCCESS);
    const SDKRatC value = driver.resolution.GetRational(0);
    // Numerator and denominator are compared separately, so a -4/6 left unreduced would fail.
    EXPECT_EQ(value.GetNumerator(), c.expected.GetNumerator()) << c.text;
    EXPECT_EQ(value.GetDenominator(), c.expected.GetDenominator()) << c.text;
  }
}

TEST_F(PresetTest, BadOrOversizedValuesAreSkipped) {
  driver.window.windows = {0};
  struct Case {
    const char* what;
    std::function<void()> write;
    int32_t expectedLength;
    int32_t expectedFirst;
  };
  // 29 digits, used below with a claimed length of 2.
  const std::string tooLong(12 * 2 + 5, '1');
  // Each case spoils a preset whose table text is "5 6", and gives the table's length and first
  // value after the load. A first value of 42 means the text was not taken. A length stored as
  // text is ignored, so the table is read as one value and yields 5.
  const std::vector<Case> cases = {
      {"a length beyond what a tag holds", [this] { WriteCount("Bad", "PresetTable", 0x7FFFFFFF); }, 1,
       42},
      {"a length of 0", [this] { WriteCount("Bad", "PresetTable", 0); }, 1, 42},
      {"a length that is no DWORD",
       [this] { WriteText("Bad", "PresetTable.Length", "2"); }, 1, 5},
      {"a data value that is no text",
       [this] {
         const DWORD v = 9;
         WriteValue("Bad", "PresetTable", REG_DWORD, &v, sizeof(v));
       },
       1, 42},
      {"a text longer than the values it claims",
       [&] {
         // The length and the text are judged apart: the table grows to the valid length of 2, but
         // the oversized text is dropped and 42 stays in front.
         WriteCount("Bad", "PresetTable", 2);
         WriteText("Bad", "PresetTable", tooLong);
       },
       2, 42},
  };
  for (const Case& c : cases) {
    // The key is removed first, or a length or type left by the previous case would decide this
    // one.
    RegDeleteTree(HKEY_CURRENT_USER, KeyOf("Bad").c_str());
    WriteText("Bad", "PresetTable", "5 6");
    c.write();
    driver.table.SetLength(1);
    driver.table.SetLong(0, 42);
    // A bad value is skipped without failing the load, so the code is still success.
    EXPECT_EQ(preference().ApplyPreset("Bad"), ERROR_SUCCESS) << c.what;
    EXPECT_EQ(driver.table.GetLength(), c.expectedLength) << c.what;
    EXPECT_EQ(driver.table.GetLong(0), c.expectedFirst) << c.what;
  }

  // A text setting longer than 256 bytes stays as it was.
  WriteText("Bad", "PresetLabel", std::string(300, 'x'));
  driver.label.SetAscii("kept");
  EXPECT_EQ(preference().ApplyPreset("Bad"), ERROR_SUCCESS);
  EXPECT_STREQ(driver.label.GetAscii(), "kept");
}

TEST_F(PresetTest, NamesThatCannotBeKeysAreRefused) {
  // 32 characters is the longest name accepted; the 33 further down are refused.
  const std::string longest(32, 'n');
  EXPECT_EQ(preference().AddPreset(longest.c_str()), ERROR_SUCCESS);
  // The cast gives the list one element type, as a bare nullptr beside the strings would not
  // compile. Saving, loading and deleting all refuse these names with the same code.
  for (const char* bad : {static_cast<const char*>(nullptr), "", "a\\b", "..\\General"}) {
    EXPECT_EQ(preference().AddPreset(bad), 123) << (bad ? bad : "null");
    EXPECT_EQ(preference().ApplyPreset(bad), 123) << (bad ? bad : "null");
    EXPECT_EQ(preference().DeletePreset(bad), 123) << (bad ? bad : "null");
  }
  const std::string tooLong(33, 'n');
  EXPECT_EQ(preference().AddPreset(tooLong.c_str()), 123);

  // A key whose name does not fit is not listed.
  HKEY key = nullptr;
  // The key is made directly, since AddPreset would refuse the name. The list must leave it out
  // when it is rebuilt.
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, KeyOf(tooLong).c_str(), &key), ERROR_SUCCESS);
  RegCloseKey(key);
  preference().BuildPresetList();
  EXPECT_EQ(ChoiceTexts(preference()), (std::vector<std::string>{"", longest}));
}

TEST_F(PresetTest, AMissingPresetShowsItsCodeAndEmptiesTheSelection) {
  preference().SetAscii("Nowhere");
  const auto boxes = km::platform::MessageBoxJournal();
  // Asserted, because the lines below index the first box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not load the specified setting. (Code 2)");
  EXPECT_EQ(boxes[0].caption, "Error") << "no caption of the driver's";
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_STREQ(preference().GetAscii(), "");

  // The empty name loads nothing.
  km::platform::ClearMessageBoxJournal();
  // Selecting the empty name is silent, although ApplyPreset with an empty name returns 123.
  preference().SetAscii("");
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
  EXPECT_TRUE(driver.sent.empty());
}

TEST_F(PresetTest, BeforeThePresetKeyIsKnownANameLoadsNothing) {
  // The fixture's own driver had InitPresetKey called in SetUp; this second one did not. The name
  // is therefore just stored, with no load tried and no failure shown, even though no "Office"
  // exists.
  presettest::PresetDriverC fresh;
  fresh.tags.UserPreference.SetAscii("Office");
  EXPECT_STREQ(fresh.tags.UserPreference.GetAscii(), "Office");
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
  EXPECT_EQ(ChoiceTexts(fresh.tags.UserPreference).size(), 1u) << "the kit's any-text choice";
}

TEST_F(PresetTest, DeletingAPresetRemovesItFromTheList) {
  ASSERT_EQ(preference().AddPreset("A"), ERROR_SUCCESS);
  ASSERT_EQ(preference().AddPreset("B"), ERROR_SUCCESS);
  EXPECT_EQ(ChoiceTexts(preference()), (std::vector<std::string>{"", "A", "B"}));
  EXPECT_EQ(preference().DeletePreset("A"), ERROR_SUCCESS);
  EXPECT_EQ(ChoiceTexts(preference()), (std::vector<std::string>{"", "B"}));
  // The second delete reports the missing key instead of passing as a success.
  EXPECT_EQ(preference().DeletePreset("A"), ERROR_FILE_NOT_FOUND);
  // "B" has moved up to index 1, behind the empty entry. An index past the end gives an empty
  // text.
  EXPECT_STREQ(preference().GetChoiceText(1, 0), "B");
  EXPECT_STREQ(preference().GetChoiceText(5, 0), "");
}

TEST_F(PresetTest, TheEnableSwitchesFollowTheListTheSelectionAndTheDialog) {
  auto& add = driver.tags.AddUserPreferenceEnabled;
  auto& selected = driver.tags.UserPreferenceEnabled;
  EXPECT_TRUE(add.IsAvailable());
  EXPECT_FALSE(selected.IsAvailable());

  MakeEmptyPresets(99);
  EXPECT_TRUE(add.IsAvailable()) << "99 of 100";
  // The other prefix matters: it adds Q0 as the 100th key, whereas the default would reopen P0 and
  // leave 99.
  MakeEmptyPresets(1, "Q");
  EXPECT_FALSE(add.IsAvailable()) << "100 of 100";

  // The limit lies in the add switch, not in AddPreset, which stores this 101st preset without
  // complaint.
  ASSERT_EQ(preference().AddPreset("Chosen"), ERROR_SUCCESS);
  preference().SetAscii("Chosen");
  EXPECT_TRUE(selected.IsAvailable());

  // One dialog flag turns off the list and both switches, although 101 presets are stored and one
  // is selected.
  driver.m_dwDialogFlags = kDialogFlagNoPresets;
  EXPECT_FALSE(preference().IsAvailable());
  EXPECT_FALSE(add.IsAvailable());
  EXPECT_FALSE(selected.IsAvailable());
  EXPECT_EQ(ChoiceTexts(preference()), (std::vector<std::string>{""})) << "the disabled value only";
}

TEST_F(PresetTest, ALoadReappliesItsSettingsAndSendsTheSeparationState) {
  driver.window.windows = {0};
  auto& tags = driver.tags;
  tags.PrescanMode.SetLong(0, 1);  // the host chooses whether to prescan
  tags.TagPreScan.SetLong(0, 1);
  tags.ScanType.SetLong(0, 4);
  // Job separation and the non-separation mode are never offered to the host on this model: set
  // as a settings file sets them. Job separation comes with a partition (the driver separates by
  // time, which it cannot once the sheets are fed unseparated: the partition comes first).
  driver.record.m_abBatchPartition[1] = 1;
  driver.SetIgnoreAvailability(true);
  tags.TagBatchPartition.SetLong(0, 1);
  tags.NotSeparateButton.SetLong(0, 1);
  driver.SetIgnoreAvailability(false);
  // Checked before the save: without the 2 in the driver the preset could not bring job separation
  // back later.
  ASSERT_EQ(tags.DetectJobSep.UserGetLong(0), 2);
  ASSERT_EQ(preference().AddPreset("Batch"), ERROR_SUCCESS);

  // From here the driver departs from what was saved, so the checks after the load see the load's
  // own work.
  tags.WindowCountFront.SetLong(0, 3);
  tags.WindowCountBack.SetLong(0, 2);
  driver.SetIgnoreAvailability(true);
  tags.NotSeparateButton.SetLong(0, 0);
  driver.SetIgnoreAvailability(false);
  // Earlier sets may have sent something; once emptied, the record must hold exactly the one state
  // the load sends, the saved 1.
  driver.sent.clear();
  preference().SetAscii("Batch");
  EXPECT_EQ(driver.sent, (std::vector<int32_t>{1}));
  EXPECT_STREQ(preference().GetAscii(), "Batch") << "the load keeps its own name";
  // The scan type as the place and sides make it: this driver's scanner has no feeder, so a
  // duplex request leaves it automatic.
  EXPECT_EQ(tags.ScanType.UserGetLong(0), 0);
  // Both window counts are back at 1 from 3 and 2, because page-type detection is off in this
  // first load.
  EXPECT_EQ(tags.TagPreScan.GetLong(0), 1);
  EXPECT_EQ(tags.WindowCountFront.GetLong(0), 1);
  EXPECT_EQ(tags.WindowCountBack.GetLong(0), 1);
  // Job separation is not offered on this model, so GetLong is asked with availability ignored.
  driver.SetIgnoreAvailability(true);
  EXPECT_EQ(tags.DetectJobSep.GetLong(0), 2) << "not a TWAIN front end";
  driver.SetIgnoreAvailability(false);

  // The scanner's failure is swallowed; a TWAIN front end's job separation goes off; page-type
  // detection keeps the window counts.
  driver.sendFails = true;
  driver.record.m_bTwainMode = 1;
  driver.record.m_bDetectPageType = 1;  // the scanner detects the page type
  tags.DetectPageType.SetLong(0, 1);
  // The preset has to hold the detection as well, so that the load leaves it on.
  WriteText("Batch", "DetectPageType", "1");
  // The first load turned a 3 into 1; with detection on, the same 3 has to survive.
  tags.WindowCountFront.SetLong(0, 3);
  EXPECT_EQ(preference().ApplyPreset("Batch"), ERROR_SUCCESS);
  EXPECT_EQ(driver.sent.size(), 2u);
  EXPECT_EQ(tags.DetectJobSep.UserGetLong(0), 0) << "stored, though never offered";
  // The stored count is kept (the count reads 2 while page-type detection is on).
  EXPECT_EQ(tags.WindowCountFront.SDKTagLongC::GetLong(0), 3);
}

TEST_F(PresetTest, PageSizeGoesThroughItsSetterAndThePresetsOwnNameIsNotRead) {
  driver.window.windows = {0};
  WriteText("Letter", "PageSize", "Letter");
  // Were this value read back, "Other" would replace the selected name in the middle of the load.
  WriteText("Letter", "UserPreference", "Other");
  driver.applied.clear();
  preference().SetAscii("Letter");
  EXPECT_STREQ(preference().GetAscii(), "Letter");
  bool spread = false;
  // The size must arrive as a text set on the PageSize tag itself, recorded with kind 'A'; the
  // stored text alone would not show that the setter ran.
  for (const auto& call : driver.applied)
    spread = spread || (call.pTag == &driver.tags.PageSize && call.kind == 'A' && call.text == "Letter");
  EXPECT_TRUE(spread);
  EXPECT_STREQ(driver.tags.PageSize.UserGetAscii(), "Letter");
}

// A setting whose set runs the change hook.
class PresetProbeC : public PelmoTagC<SDKTagLongC, TagMember::DetectStaple> {
 public:
  // Setting through SetLongAndNotify is what ties this probe to the preset selection.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
};
using PresetProbeDrvC = PelmoTagDrvC<PresetProbeC>;

TEST_F(PresetTest, AChangedSettingClearsTheSelectionAnEqualOneDoesNot) {
  PresetProbeDrvC probe(driver);
  probe.Initialize();
  probe.SetLong(0, 3);
  // Saved while the probe holds 3, so loading it changes nothing in the probe and the selection
  // stands.
  ASSERT_EQ(preference().AddPreset("Chosen"), ERROR_SUCCESS);
  preference().SetAscii("Chosen");
  ASSERT_STREQ(preference().GetAscii(), "Chosen");

  probe.SetLong(0, 3);
  EXPECT_STREQ(preference().GetAscii(), "Chosen");
  // Going from 3 to 4 is a real change: the driver no longer matches the preset, so its name is
  // cleared and the switch for a selected preset goes off.
  probe.SetLong(0, 4);
  EXPECT_STREQ(preference().GetAscii(), "");
  EXPECT_FALSE(driver.tags.UserPreferenceEnabled.IsAvailable());
}

}  // namespace
