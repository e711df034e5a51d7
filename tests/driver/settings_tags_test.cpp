// The driver-control settings (DisableTags, WindowIndexedTags, E_DocumentTag, TwainBatchsepDlg
// with its dialog), the list of saved tag values, the wait timer and the small helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/settings/DriverControlTags.h"
#include "driver/settings/PanelButtonLabels.h"
#include "driver/settings/TagValueList.h"
#include "driver/settings/Timer.h"
#include "kit/base/ZonCodes.h"
#include "platform/modules.h"
#include "platform/timeapi.h"
#include "platform/ui/modal.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"
#include "settings_presets_fixture.h"
#include "testsupport/TempRoot.h"

namespace {

using presettest::PresetDriverC;

// ---- DisableTags ----

TEST(DisableTagsSetting, DisablesItsGroupsOnlyWhileAKitDialogRuns) {
  PresetDriverC driver;
  auto& disable = driver.tags.DisableTags;
  // The two flags combine to 0x22, the value read back further down.
  disable.SetLong(0, DisableTagsC::kResolution | DisableTagsC::kPreScan);
  // Bits that are set in the value count for nothing while m_bInDialog is 0, so even the masks
  // 0x02 and 0x20 answer "not disabled".
  for (uint32_t mask : {0x01u, 0x02u, 0x04u, 0x20u}) EXPECT_TRUE(disable.IsNotDisabled(mask)) << mask;

  // Setting the flag by hand stands for a running kit dialog; the stored value is the same as
  // before, only its effect changes.
  driver.m_bInDialog = 1;
  struct Case {
    uint32_t mask;
    bool notDisabled;
  };
  for (const Case& c : {Case{DisableTagsC::kModeEx, true}, Case{DisableTagsC::kResolution, false},
                        Case{DisableTagsC::kColorEffect, true}, Case{DisableTagsC::kPreScan, false}})
    EXPECT_EQ(disable.IsNotDisabled(c.mask), c.notDisabled) << c.mask;

  disable.SetLong(0, 0);
  EXPECT_EQ(disable.GetLong(0), 0x22) << "a set while a dialog runs is ignored";
  driver.m_bInDialog = 0;
  // The same set as before the flag dropped, now accepted: the dialog flag blocked it, not the
  // value 0.
  disable.SetLong(0, 0);
  EXPECT_EQ(disable.GetLong(0), 0);
}

// ---- WindowIndexedTags ----

TEST(WindowIndexedTagsSetting, ListsThePerWindowSettingsOnceAndStaysFixed) {
  PresetDriverC driver;
  // The ids have to be read before Build, since a setting without an id is left out of the list;
  // the next test shows the result when this step is skipped.
  driver.FixUpTagIDs();
  auto& indexed = driver.tags.WindowIndexedTags;
  indexed.Build();
  ASSERT_TRUE(indexed.IsBuilt());
  // The catalogue's SubWindowCount, Brightness, Contrast, FilterTextEnhancedEx,
  // FilterTextEnhancedMode, FilterAsc, FilterAscBrightness, ColorEmphasis, DropOut, DropOutRGB and
  // DropOutRange, then the test's settings, in table order (the private brightness, contrast,
  // text-enhancement and colour-effect tags have no id here).
  const std::vector<int32_t> expected = {0x6AF, 0x502, 0x501, 0x1310, 0x738, 0x141D, 0x73B, 0x71F,
                                         0x582, 0x764, 0x765, 0x7F01, 0x7F02};
  // Comparing the whole sequence makes a repeated, missing or reordered id fail, which a check of
  // single members would not.
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < indexed.GetLength(); ++i) ids.push_back(indexed.GetLong(i));
  EXPECT_EQ(ids, expected);

  // None of these calls may leave a trace: a set that took would put 5 first, the new length would
  // cut the list to one entry, and a second Build that appended would double the 13 ids.
  indexed.SetLong(0, 5);
  indexed.SetLength(1);
  indexed.SetDefault();
  indexed.Build();
  ASSERT_EQ(indexed.GetLength(), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(indexed.GetLong(0), 0x6AF);
}

TEST(WindowIndexedTagsSetting, WithoutPerWindowSettingsItIsTheSingleValueZero) {
  catalogtest::CatalogDriverC driver;
  driver.InitializeMembers();
  // Before the table's ids are read no per-window setting has one.
  auto& indexed = driver.tags.WindowIndexedTags;
  // Asking for three values first makes sure that the length of 1 found below comes from Build and
  // is not what was there before.
  indexed.SetLength(3);
  indexed.Build();
  ASSERT_EQ(indexed.GetLength(), 1);
  EXPECT_EQ(indexed.GetLong(0), 0);
}

// ---- E_DocumentTag ----

TEST(DocumentTagSetting, IsNeverAvailableInThisModel) {
  PresetDriverC driver;
  auto& document = driver.tags.E_DocumentTag;
  EXPECT_FALSE(document.IsAvailable());
  SDKChoiceHolderC holder;
  document.GetChoice(holder);
  ASSERT_EQ(holder->GetCount(), 1) << "the disabled value only";
  EXPECT_EQ(holder->GetLong(0), 0);

  // The record's flag adds a second value to the choice. Only the choice is asked again here, not
  // the availability.
  driver.record.m_bDocumentTag = 1;
  SDKChoiceHolderC offered;
  document.GetChoice(offered);
  EXPECT_EQ(offered->GetCount(), 2);
}

// ---- TwainBatchsepDlg and its dialog ----

constexpr char kBatchSepTemplate[] = R"(
dialog EXTENDEDBATCHSEPDIALOG 0 0 180 70
  caption "Config_1"
  font 8 "MS Sans Serif"
  ltext "Feeding Option :" 100 8 8 80 10
  ltext "Batch Separation :" 101 8 24 80 10
  defpushbutton "OK" 1 30 50 50 14
  pushbutton "Cancel" 2 100 50 50 14
end
)";

// Hands the dialog runner the module under which the fixture registers its template, and can make
// that lookup fail on demand.
class BatchSepDriverC : public PresetDriverC {
 public:
  // With failDialogRun the dialog runner fails as it looks for the template.
  HMODULE GetModuleHandle() override {
    // The error leaves as a bare code, so the test of the failed run has to catch it as int32_t
    // and not as an exception class.
    if (failDialogRun) throw ZON_ERR_NOMEM;
    return module;
  }
  HMODULE module = nullptr;
  bool failDialogRun = false;
};

// Registers a module with the dialog's procedure and template, then lets each test set
// TwainBatchsepDlg to the handle of a request record. The set itself runs the dialog, so whatever
// is to happen inside it must be scripted beforehand.
class BatchSepDialogTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    m_exports = {km::platform::Export("_EXTENDEDBATCHSEPDIALOG_start@8", &EXTENDEDBATCHSEPDIALOG_start)};
    // The table points into m_exports, so no entry may be added to that vector afterwards: a
    // reallocation would leave the pointer dangling. Both are members so that they last until
    // TearDown unregisters the module.
    m_table = {m_exports.data(), m_exports.size(), nullptr, nullptr};
    driver.module = km::platform::RegisterModule("BATCHSEP.DLL", &m_table);
    std::string error;
    ASSERT_TRUE(km::platform::ui::RegisterModuleResourcesFromText(driver.module, kBatchSepTemplate, &error)) << error;
    driver.record.m_bTwainBatchsepDlg = 1;
    // The handler is process-wide, not part of the fixture, so TearDown has to take it out again
    // before other suites run.
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "the dialog was left waiting"; });
  }
  void TearDown() override {
    km::platform::ui::SetModalStallHandler(nullptr);
    // The request records were locals of the test body and are already destroyed here; only their
    // handles may still be used.
    for (uint32_t handle : m_handles) km::runtime::UnregisterHostObject(handle);
    km::platform::ui::UnregisterModuleResources(driver.module);
    km::platform::UnregisterModule(driver.module);
  }
  // Registers the caller's own record, not a copy, so the request must outlive every set that uses
  // the handle. The handle is remembered for TearDown.
  uint32_t Register(BatchSepDialogRequest& request) {
    const uint32_t handle = km::runtime::RegisterHostObject(&request, km::runtime::HostObjectKind::Record);
    m_handles.push_back(handle);
    return handle;
  }
  // Sets the tag and answers the caption the dialog showed; "" when no dialog ran.
  std::string Open(uint32_t handle, const std::string& png = "") {
    std::string caption;
    km::platform::ui::ModalScript script;
    // This step runs while SetLong below is still waiting in the dialog, which is why the caption
    // can be captured by reference and is filled in by the time SetLong returns.
    script.Then([&](HWND dialog) {
      // GetWindowText cuts the text to the buffer, so kBatchSepCaptionMax has to stay below 2048
      // for the test of the longest caption to compare all of it.
      char text[2048] = {};
      GetWindowText(dialog, text, sizeof(text));
      caption = text;
      // The tag holds its request only during the run, so it has to be read here; after the set it
      // is null again.
      requestDuringRun = driver.tags.TwainBatchsepDlg.GetRequest();
      if (!png.empty()) {
        EXPECT_TRUE(km::platform::ui::SaveWindowPng(dialog, png));
      }
    });
    // Control 2 is the template's Cancel button. Without this click nothing in the script would
    // end the dialog.
    script.Click(2);
    driver.tags.TwainBatchsepDlg.SetLong(0, static_cast<int32_t>(handle));
    return caption;
  }

  BatchSepDriverC driver;
  const BatchSepDialogRequest* requestDuringRun = nullptr;
  std::vector<km::platform::ExportEntry> m_exports;
  km::platform::ModuleExports m_table{};
  std::vector<uint32_t> m_handles;
};

TEST_F(BatchSepDialogTest, TheRequestsCaptionNamesTheDialog) {
  BatchSepDialogRequest request{kBatchSepDialogRequestSize, nullptr, "Separate the batch", 0};
  EXPECT_EQ(Open(Register(request), ::testing::TempDir() + "km310_batchsep.png"), "Separate the batch");
  EXPECT_EQ(requestDuringRun, &request);
  EXPECT_EQ(driver.tags.TwainBatchsepDlg.GetRequest(), nullptr) << "the host may free its record now";
  EXPECT_EQ(driver.tags.TwainBatchsepDlg.UserGetLong(0), 0) << "the value is not kept";
}

TEST_F(BatchSepDialogTest, AFailedRunKeepsNoRecord) {
  BatchSepDialogRequest request{kBatchSepDialogRequestSize, nullptr, "Separate the batch", 0};
  driver.failDialogRun = true;
  const uint32_t handle = Register(request);
  // The error passes out through the set, and the request must be dropped on that path as well: a
  // pointer kept here would refer to a record the host is free to release.
  EXPECT_THROW(driver.tags.TwainBatchsepDlg.UserSetLong(0, static_cast<int32_t>(handle)), int32_t);
  driver.failDialogRun = false;
  EXPECT_EQ(driver.tags.TwainBatchsepDlg.GetRequest(), nullptr);
}

TEST_F(BatchSepDialogTest, ANullOrOverlongCaptionKeepsTheTemplates) {
  BatchSepDialogRequest plain{kBatchSepDialogRequestSize, nullptr, nullptr, 0};
  // The resource's caption names the connection setting: the dialog shows its value.
  SDKTagBaseC* connection = driver.FindTagByName("Config_1");
  ASSERT_NE(connection, nullptr);
  const std::string shown = connection->GetValueText(0, 0);
  EXPECT_EQ(Open(Register(plain)), shown);

  // The limit is the longest caption taken; one character more and the template's stays.
  const std::string longest(kBatchSepCaptionMax, 'c');
  BatchSepDialogRequest atLimit{kBatchSepDialogRequestSize, nullptr, longest.c_str(), 0};
  EXPECT_EQ(Open(Register(atLimit)), longest);
  // One character over the limit is not cut to fit: the caption is passed over as a whole, and the
  // dialog shows the same text as with a null caption.
  const std::string tooLong = longest + 'c';
  BatchSepDialogRequest overLimit{kBatchSepDialogRequestSize, nullptr, tooLong.c_str(), 0};
  EXPECT_EQ(Open(Register(overLimit)), shown);
}

TEST_F(BatchSepDialogTest, AWrongSizeOrAnUnknownHandleOpensNothing) {
  // The record is registered properly and has a caption; only its size field, 12, differs from
  // kBatchSepDialogRequestSize.
  BatchSepDialogRequest shortOne{12, nullptr, "x", 0};
  // The script has no steps, so a dialog that did open would be left waiting and be reported by
  // the handler from SetUp.
  km::platform::ui::ModalScript none;
  for (const uint32_t handle : {Register(shortOne), 0x7FFF1234u, 0u}) {
    SCOPED_TRACE(handle);
    driver.tags.TwainBatchsepDlg.UserSetLong(0, static_cast<int32_t>(handle));
    EXPECT_EQ(driver.tags.TwainBatchsepDlg.GetRequest(), nullptr);
  }
}

// ---- TagValueList ----

TagValueRecord TextRecord(const char* pszText, int32_t lValue = 0) {
  TagValueRecord record;
  record.lValue = lValue;
  // A fixed 3/4 in every record lets the copy test check that the rational travels along with the
  // text.
  record.ratValue = SDKRatC(3, 4);
  record.textValue = pszText;
  return record;
}

TEST(TagValueListCases, AddRemoveAndRemoveAll) {
  TagValueList list;
  EXPECT_TRUE(list.IsEmpty());
  // GetHead is null on an empty list, so removing the head of an empty list comes down to this
  // call.
  list.Remove(nullptr);
  EXPECT_EQ(list.GetCount(), 0) << "a remove on an empty list changes nothing";

  // Add appends at the tail and answers the stored record, so the values 1, 2, 3 stand in that
  // order from head to tail.
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(list.Add(TextRecord("t", i)).lValue, i);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetHead()->record.lValue, 1);
  EXPECT_EQ(list.GetTail()->record.lValue, 3);
  EXPECT_EQ(list.GetHead()->pNext->pPrev, list.GetHead());

  // Taking out 2 must join 1 and 3 in both directions; removing 1 after that leaves 3 as head and
  // tail at once, with no previous entry.
  list.Remove(list.GetHead()->pNext);  // the middle
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetHead()->pNext, list.GetTail());
  EXPECT_EQ(list.GetTail()->pPrev, list.GetHead());
  list.Remove(list.GetHead());
  EXPECT_EQ(list.GetHead(), list.GetTail());
  EXPECT_EQ(list.GetHead()->pPrev, nullptr);

  list.Add(TextRecord("u"));
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.GetTail(), nullptr);
}

TEST(TagValueListCases, ARecordKeepsItsOwnCopyOfTheText) {
  TagValueList list;
  std::string source = "front";
  {
    // The inner block destroys the added record before the checks, after its text was changed, so
    // an entry sharing either the record's text or the source string would show it.
    TagValueRecord record = TextRecord(source.c_str());
    list.Add(record);
    record.textValue = "changed";
  }
  source[0] = 'X';
  EXPECT_STREQ(list.GetHead()->record.textValue.GetText(), "front");
  EXPECT_EQ(list.GetHead()->record.ratValue, SDKRatC(3, 4));
  // The copy is taken before RemoveAll and read after it, so its text must not belong to the
  // list's entry.
  TagValueRecord copy = list.GetHead()->record;
  list.RemoveAll();
  EXPECT_STREQ(copy.textValue.GetText(), "front");
}

// ---- Timer ----

class WaitTimerTest : public ::testing::Test {
 protected:
  // Only the tick is given a value, the other two clock fields stay 0. The test clock is global,
  // hence the clearing in TearDown.
  void Clock(uint64_t tick) { km::platform::SetTestClock({0, tick, 0}); }
  void TearDown() override { km::platform::ClearTestClock(); }
};

TEST_F(WaitTimerTest, RunsForItsTimeOutThenClearsItself) {
  Clock(5000);
  Timer timer;
  EXPECT_EQ(timer.m_lTimeout, 10000);
  EXPECT_FALSE(timer.IsRunning());
  timer.Start(2, 7);
  // Started at tick 5000, the timer still runs at 14999, 9999 elapsed, and is over at 15000:
  // reaching the time-out exactly already ends it.
  km::platform::AdvanceTestClock(9999);
  EXPECT_TRUE(timer.IsRunning());
  km::platform::AdvanceTestClock(1);
  // This question is what notices the expiry, and it also resets the fields checked next; until
  // somebody asks, they keep their running values.
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.m_bRunning, 0);
  EXPECT_EQ(timer.m_dwStartTick, 0u);
  EXPECT_EQ(timer.m_lId, -1);
  EXPECT_FALSE(timer.IsRunning());
}

TEST_F(WaitTimerTest, MeasuresAcrossTheWrapOfTheTickCount) {
  Clock(0xFFFFFF00ull);
  Timer timer;
  timer.TimerSet(1000);
  timer.Start();
  km::platform::AdvanceTestClock(0x200);  // the 32-bit count wrapped to 0x100
  // Makes sure the wrap really happened. The elapsed time is then 0x100 - 0xFFFFFF00 in unsigned
  // 32-bit arithmetic, that is 0x200 or 512, still below 1000; a signed or 64-bit difference would
  // go wrong here.
  ASSERT_LT(GetTickCount(), 0x1000u);
  EXPECT_TRUE(timer.IsRunning());
  // Adds the remaining 488 ticks, which brings the elapsed time to exactly 1000.
  km::platform::AdvanceTestClock(1000 - 0x200);
  EXPECT_FALSE(timer.IsRunning());
}

TEST_F(WaitTimerTest, ClearTimerStopsAndKeepsTheSecondId) {
  Clock(100);
  Timer timer;
  // Set by hand before the start: neither Start nor ClearTimer touches the second id, and only
  // Reset(true) puts it back to -1.
  timer.m_lSecondId = 4;
  timer.Start(1, 2);
  timer.ClearTimer();
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.m_lSecondId, 4);
  timer.Reset(true);
  EXPECT_EQ(timer.m_lSecondId, -1);
}

// ---- Small helpers ----

TEST(SettingsHelpers, LowResolutionBelow400AndTheTwainTest) {
  PresetDriverC driver;
  driver.SetLowResolution(399);
  EXPECT_EQ(driver.record.m_bLowResolution, 1);
  // 400 itself no longer counts as low, and the call clears the flag left by 399.
  driver.SetLowResolution(400);
  EXPECT_EQ(driver.record.m_bLowResolution, 0);

  EXPECT_TRUE(driver.IsNotTwainMode());
  driver.record.m_bTwainMode = 1;
  EXPECT_FALSE(driver.IsNotTwainMode());
}

TEST(SettingsHelpers, PanelButtonsReadStartStopAndNothing) {
  const PanelButtonLabels labels;
  EXPECT_TRUE(labels.IsLabelled());
  EXPECT_STREQ(PanelButtonLabels::TextOfKind(labels.GetButtonTextKind(1)), "Start~button");
  EXPECT_STREQ(PanelButtonLabels::TextOfKind(labels.GetButtonTextKind(2)), "Stop~button");
  // Button 3 has a kind without a text, so TextOfKind answers null and its callers must check
  // before using the result as a string.
  EXPECT_EQ(PanelButtonLabels::TextOfKind(labels.GetButtonTextKind(3)), nullptr);
  // A number such as 9 does not end up without a text as 3 does; it gets the start button's kind.
  EXPECT_EQ(labels.GetButtonTextKind(9), PanelButtonLabels::kStartText);
}

}  // namespace
