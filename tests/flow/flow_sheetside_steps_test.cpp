// The sheet-side steps on a driver whose neighbouring steps are scripted: page start, forward
// tags, the page filter flag words, the patch-code partition, stop, page loaded and page finish,
// and the scanner-state masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/filter/PageTags.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/flow/ScanStep.h"
#include "driver/object/GammaShading.h"
#include "driver/object/PointerRecords.h"
#include "flow_sheetside_fixture.h"
#include "kit/base/ZonCodes.h"
#include "platform/input.h"
#include "support/TransportTest.h"

namespace {

using km::test::SheetSideTest;
using Calls = std::vector<std::string>;
using Msgs = std::vector<std::string>;

// ---- Page start ----

TEST_F(SheetSideTest, PageStartCancelledBeforeItBeginsReportsTheCancelOnce) {
  // The cancel is raised before the step begins, so the call throws ahead of its body: no PageScan
  // is recorded. The throw also uses the cancel up. A flag left raised would end the next page
  // start too.
  driver->m_bScanCancel.store(true);
  EXPECT_EQ(RunUntilThrow([&] { driver->ScanPageStart(0); }, 1), ZON_ERR_CANCEL);
  EXPECT_EQ(Data().m_lLastStepError.load(), ZON_ERR_CANCEL);
  EXPECT_FALSE(driver->m_bScanCancel.load());
  EXPECT_EQ(Data().m_dwStepInProgress.load(), 0u);
  EXPECT_TRUE(driver->calls.empty());
  // The next page start runs.
  driver->ScanPageStart(0);
  EXPECT_EQ(driver->calls, (Calls{"PageScan 3"}));
}

// The step's bit can only be seen from inside the step, so the fixture's PageScan copies
// m_dwStepInProgress into stepsSeen before it throws. Once the call has returned or thrown, the
// word reads 0 again.
TEST_F(SheetSideTest, PageStartHoldsItsBitWhileTheBodyRunsAndAfterAThrowClearsIt) {
  driver->ScanPageStart(0);
  EXPECT_EQ(driver->stepsSeen, km::driver::kStepPageStart);
  driver->pageScanError = ZON_ERR_PAPERJAM;
  EXPECT_EQ(RunUntilThrow([&] { driver->ScanPageStart(0); }, 1), ZON_ERR_PAPERJAM);
  EXPECT_EQ(driver->stepsSeen, km::driver::kStepPageStart);
  EXPECT_EQ(Data().m_dwStepInProgress.load(), 0u);
  EXPECT_EQ(Data().m_lLastStepError.load(), ZON_ERR_PAPERJAM);
  // A page start that succeeds clears the recorded error.
  driver->pageScanError = 0;
  driver->ScanPageStart(0);
  EXPECT_EQ(Data().m_lLastStepError.load(), 0);
}

// The filter thread learns the answer from one queued 0x833 message. Its value is 0 only for a
// page that is kept, already filtered and not resized since; in each other case the page still has
// to be processed and the value is 1.
TEST_F(SheetSideTest, PageStartTellsTheFilterThreadWhetherThePageIsProcessed) {
  struct Case {
    const char* name;
    bool kept, filtered, resized, separator;
    int32_t expected;
  } cases[] = {
      {"nothing kept", false, false, false, false, 1},
      {"kept, not filtered", true, false, false, false, 1},
      {"kept and filtered", true, true, false, false, 0},
      {"filtered, resized by detection", true, true, true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One driver serves all four cases, so each case writes all three flags and Drain empties the
    // queue for the next.
    PageBuffer& front = *Data().m_pPageFrontImageBuffer;
    front.m_bActive = c.kept;
    front.bImageFilterDone = c.filtered;
    front.bPageResized = c.resized;
    driver->ScanPageStart(0);
    EXPECT_EQ(Drain(), (Msgs{"0x833=" + std::to_string(c.expected)}));
  }
}

// With a separation pending for this sheet and action 2, the page start returns without an error,
// but neither asks for a page scan nor queues the 0x833 message.
TEST_F(SheetSideTest, PageStartWithASeparatorToEjectScansNothing) {
  BatchSepRequest& r = Data().m_BatchSepRequest;
  r.bPending = 1;
  r.bSeparateHere = 1;
  r.lAction = 2;
  driver->ScanPageStart(0);
  EXPECT_TRUE(driver->calls.empty());
  EXPECT_TRUE(Drain().empty());
}

// The panel's request is consumed by the page start: m_bPanelBatchSep drops to 0 and
// m_bPanelBatchSepDone rises to 1, which leaves nothing to trigger a second separation. The
// separation takes the place of the scan, so no 0x833 message follows either.
TEST_F(SheetSideTest, PanelBatchSeparationAtTheLastWindowSeparatesOnceWithoutAPageScan) {
  Data().m_bPanelBatchSep = 1;
  Set("Window", 0);
  driver->ScanPageStart(0);
  EXPECT_EQ(driver->calls, (Calls{"HandleBatchSepIssue 1"}));
  EXPECT_EQ(Data().m_bPanelBatchSep, 0);
  EXPECT_EQ(Data().m_bPanelBatchSepDone, 1);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SheetSideTest, ReSamplingAsksTheScannerForThePageAgainByKind) {
  struct Case {
    const char* name;
    int32_t bits;
    int32_t textEnhanced;
    int32_t expectedKind;
  } cases[] = {
      {"grey page", 8, 0, 0},
      {"1-bit page with text enhancement", 1, 1, 1},
      {"1-bit page without it", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver = MakeDriver();
    // This writes into the current driver's data, so it has to come after MakeDriver and before
    // the settings are made.
    OwnTextEnhancementSwitch();
    Set("BitsPerSample", c.bits);
    Set("FilterTextEnhanced", c.textEnhanced);
    Data().m_CommandData.ReSamplingMode.bDecided = 1;
    Data().m_CommandData.ReSamplingMode.bOn = 1;
    // RunUntilThrow gives 0 when the step did not throw. The assertion stops the test there,
    // before calls.back() reads a list that a failed start may have left empty.
    ASSERT_EQ(RunUntilThrow([&] { driver->ScanPageStart(0); }, 1), 0);
    // The recorded words are the arguments in order: null request, kind, null buffer, brightness
    // -1, and rescanning not forbidden. Kind 1 needs both a 1-bit page and text enhancement; a
    // 1-bit page alone gives 0.
    EXPECT_EQ(driver->calls.back(), "ScanAhead 0 " + std::to_string(c.expectedKind) + " 0 -1 0");
  }
}

TEST_F(SheetSideTest, SimulatedScannerWithShiftHeldHasNoPage) {
  driver->DeviceSetSimulated(true);
  ASSERT_TRUE(driver->DeviceIsSimulated());
  km::platform::SetKeyState(VK_SHIFT, true);
  // The code is stored first so that the keyboard can be reset before the check. The key state
  // belongs to the platform layer and not to the driver, so a held Shift would otherwise outlive
  // this driver.
  const int32_t code = RunUntilThrow([&] { driver->ScanPageStart(0); }, 1);
  km::platform::ResetKeyboard();
  EXPECT_EQ(code, ZON_ERR_NOPAGE);
}

// ---- Forward tags ----

TEST_F(SheetSideTest, ForwardTagsZeroTheAddOnRecordOnlyAfterASuccessfulBody) {
  // A non-zero orientation makes the zeroing visible. The failing call comes first and must leave
  // the 3 in place; the successful call after it must bring it to 0.
  Data().m_AddonInfo.lDocumentOrientation = 3;
  driver->forwardTagsError = ZON_ERR_NOMEM;
  EXPECT_EQ(RunUntilThrow([&] { driver->ScanForwardTags(0); }, 1), ZON_ERR_NOMEM);
  EXPECT_EQ(driver->stepsSeen, km::driver::kStepForwardTags);
  EXPECT_EQ(Data().m_dwStepInProgress.load(), 0u);
  EXPECT_EQ(Data().m_lLastStepError.load(), ZON_ERR_NOMEM);
  EXPECT_EQ(Data().m_AddonInfo.lDocumentOrientation, 3);

  driver->forwardTagsError = 0;
  driver->ScanForwardTags(0);
  EXPECT_EQ(Data().m_AddonInfo.lDocumentOrientation, 0);
}

// Ownership runs one way here: SendForwardTagsRecord takes the record, the message then owns it,
// and whoever holds the message frees both. The three parts check this for a delivered message, a
// cloned one and a refused put.
TEST_F(SheetSideTest, AForwardTagsRecordGoesAsThePointerTagOrIsDeletedWithARefusedPut) {
  driver->SendForwardTagsRecord(new ForwardTagsRecord);
  SDKQueueC& queue = driver->QueueScan();
  std::unique_ptr<SDKMsgC> msg(queue.GetBuffer(0, nullptr, 0));
  auto* tag = dynamic_cast<SDKMsgTagLongC*>(msg.get());
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetTag(), TAG_RV_DRIVER_POINTERTAG);
  EXPECT_NE(tag->GetPointer(), nullptr);
  // A message dropped on the way frees its record with itself (the leak check of the sanitizer
  // build sees it otherwise).
  msg.reset();

  // A copy of the message carries the record's fields, not the blocks the original owns: each
  // message frees its own record, and the shading copy goes once (the sanitizer build sees a
  // second free otherwise).
  auto* record = new ForwardTagsRecord;
  record->lImageWidth = 1275;
  // The shading copy is released from its smart pointer and stored as an integer, so from here on
  // only the record can free it. That is why the clone must read 0 in this field while plain
  // values such as the width 1275 are carried over.
  record->lFrontBackShadingPointer = reinterpret_cast<intptr_t>(GammaShadingC::CopyShadingData(SHADINGDATA{}).release());
  driver->SendForwardTagsRecord(record);
  std::unique_ptr<SDKMsgC> original(queue.GetBuffer(0, nullptr, 0));
  std::unique_ptr<SDKMsgC> copy(original->Clone());
  const auto* copied = static_cast<const ForwardTagsRecord*>(static_cast<SDKMsgTagLongC*>(copy.get())->GetPointer());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, record);
  EXPECT_EQ(copied->lImageWidth, 1275);
  EXPECT_EQ(copied->lFrontBackShadingPointer, 0);
  // The original goes first, so the copy is destroyed when the original's record no longer exists
  // and must not depend on it.
  original.reset();
  copy.reset();

  // Once the filter thread has ended the put is refused; the record goes with its message (the
  // leak check of the sanitizer build sees it otherwise).
  driver->m_bFilterThreadEnded = 1;
  EXPECT_EQ(RunUntilThrow([&] { driver->SendForwardTagsRecord(new ForwardTagsRecord); }, 1), ZON_ERR_CANCEL);
  EXPECT_TRUE(queue.IsEmpty());
  driver->m_bFilterThreadEnded = 0;
}

// ---- The page filter flag words ----

TEST_F(SheetSideTest, ScannerStateWordsFollowTheSettings) {
  // Each case names only the bits it cares about, so other bits may be set without failing it. For
  // example, auto size with deskew in pass 6 expects 0xB, which is 0x8 for auto size plus 0x3 for
  // deskew, although auto size alone leaves 0x8 clear in that pass.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> settings;
    int32_t passKind;
    bool ignoreTextEnhanced;
    uint32_t state, state2;  // bits expected set (besides bit 11, the front)
    uint32_t absent;         // bits of the first word expected clear
  } cases[] = {
      {"deskew", {{"RuvDeskew", 1}}, 6, false, 0x3, 0x40, 0},
      {"auto size method 1 without deskew or patch code, pass 6", {{"TagAutoSize", 1}, {"TagAutoSizeMedthod", 1}}, 6,
       false, 0, 0, 0x8},
      {"auto size method 1, another pass", {{"TagAutoSize", 1}, {"TagAutoSizeMedthod", 1}}, 1, false, 0x8, 0, 0},
      {"auto size with deskew, pass 6", {{"TagAutoSize", 1}, {"TagAutoSizeMedthod", 1}, {"RuvDeskew", 1}}, 6, false,
       0xB, 0x40, 0},
      {"prescan", {{"PrescanMode", 1}, {"TagPreScan", 1}}, 6, false, 0x10, 0x2, 0},
      {"text enhancement", {{"FilterTextEnhanced", 1}}, 6, false, 1u << 18, 0, 1u << 12},
      {"text enhancement ignored", {{"FilterTextEnhanced", 1}}, 6, true, 0, 0, 1u << 18},
      {"median, gamma, margin", {{"MedianFilter", 1}, {"Gamma", 1}, {"Margin", 1}}, 6, false,
       (1u << 17) | (1u << 13) | (1u << 8), 0, 0},
      {"hole deletion, thin lines", {{"TagDeleteHole", 1}, {"FilterIncreaseThinLine", 1}}, 6, false, 0, 0x14, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver = MakeDriver();
    Data().m_bFrontSide = 1;
    // These are model capabilities and not settings. They live in the driver's data, so each newly
    // made driver needs them again before its settings are applied.
    Data().m_Margin.bEnabled = Data().m_abImageFeatures[2] = 1;  // a model with a margin and image deskew
    Data().m_AutoSizeMethod.lDefault = 1;  // the model's detection method
    OwnTextEnhancementSwitch();
    Data().m_abImageFeatures[3] = 1;  // a model with thin-line thickening
    for (const auto& [name, value] : c.settings) Set(name, value);
    uint32_t s = 0, s2 = 0;
    driver->BuildScannerState(&s, &s2, c.passKind, c.ignoreTextEnhanced);
    // Comparing with the whole mask demands each listed bit; a plain non-zero test would pass with
    // just one of them.
    EXPECT_EQ(s & c.state, c.state);
    EXPECT_EQ(s & c.absent, 0u);
    EXPECT_NE(s & (1u << 11), 0u);
    EXPECT_EQ(s2 & c.state2, c.state2);
    // Bits that no condition sets.
    EXPECT_EQ(s & 0xF819C004u, 0u);
  }
}

// ---- The patch-code partition ----

TEST_F(SheetSideTest, ASheetThatIsNoSeparatorQueuesNothing) {
  // The flag starts at 1 so that its clearing shows. No separation was requested, so the call
  // returns normally, unlike the separator cases below, which leave by a throw.
  Data().m_bReSamplingNotErase = 1;
  driver->PatchCodeBatchPartitionProc();
  EXPECT_EQ(Data().m_bReSamplingNotErase, 0);
  EXPECT_TRUE(Drain().empty());
}

// Outside TWAIN mode a separator sheet is reported by throwing ZON_ERR_BATCHSEP, after the whole
// separator page has been queued. The queue is therefore read after the throw, and its entries are
// compared in exact order.
TEST_F(SheetSideTest, ASeparatorSheetEndsWithBatchSepOutsideTwain) {
  Data().m_bBatchSepRequested = 1;
  Data().m_bBatchSepPending = 1;
  Data().m_BatchSepRequest.bPending = 1;
  driver->m_iCurrentWindow = 0;
  driver->m_lDetectJobSep = 2;  // the mode the page loop took at the batch start: eject the separator
  EXPECT_EQ(RunUntilThrow([&] { driver->PatchCodeBatchPartitionProc(); }, 1), ZON_ERR_BATCHSEP);
  // The separator page of one zero line between the separation tags: a 1-bit line as wide as the
  // scan area at 200 dpi.
  SDKTagBaseC* pWidth = driver->FindTagByName("ImageWidthInch");
  ASSERT_NE(pWidth, nullptr);
  // An area 8.5 inches wide would give 8.5 x 200 = 1700 pixels. That is 213 bytes at one bit a
  // pixel, rounded up to a multiple of 4: 216 bytes, so the line would read "data:216".
  const int32_t w = (pWidth->GetRational(0) * SDKRatC(200)).ToLong();
  ASSERT_GT(w, 200);
  const std::string width = "0x100=" + std::to_string(w);
  const std::string line = "data:" + std::to_string(((w + 7) / 8 + 3) / 4 * 4);
  // Describe prints a message that is neither a long tag nor data by its type alone, so the two
  // "type:7" entries fix the place of those messages but not their values.
  EXPECT_EQ(Drain(), (Msgs{"0x833=0", "0x5A8=1", "0x833=0", width, "0x101=1", "0x11E=0", "0x11F=0", "type:7", "type:7",
                           "0x102=1", "0x115=1", "0x103=1", line, "0x5A7=2", "0x5A8=1"}));
  // The same flag ends at 0 for a sheet that is no separator, so after the call it tells which of
  // the two the sheet was.
  EXPECT_EQ(Data().m_bReSamplingNotErase, 1);
  EXPECT_EQ(Data().m_bBatchSepPending, 0);
  EXPECT_EQ(Data().m_BatchSepRequest.bPending, 0);
  // The host is never offered DetectJobSep: it reads the disabled value; the mode went in the queue.
  EXPECT_EQ(Get("DetectJobSep"), 0);
  // The kit's separation by that mode ran, not the driver's request-only one.
  EXPECT_TRUE(driver->m_bBatchSepOnPage);
  EXPECT_TRUE(driver->calls.empty());
}

// In TWAIN mode the same request ends the zone instead of the batch. With duplex on and one window
// on each side, the current window moves from 1 to -1 and the front flag drops, so reading goes on
// with the back.
TEST_F(SheetSideTest, ASeparatorSheetInTwainModeEndsTheZoneAndTurnsToTheBack) {
  AllowWindows();
  driver->twain = true;
  Data().m_bBatchSepRequested = 1;
  Data().m_bScanAheadActive = 1;
  driver->m_bDuplex = true;
  driver->m_bFront = true;
  // The window counts are raised by AllowWindows first, because Set fails the test when a setting
  // does not take the value it was given.
  Set("WindowCountFront", 1);
  Set("WindowCountBack", 1);
  Set("Window", 1);
  EXPECT_EQ(RunUntilThrow([&] { driver->PatchCodeBatchPartitionProc(); }, 1), ZON_ERR_ENDZONE);
  EXPECT_EQ(Get("Window"), -1);
  EXPECT_FALSE(driver->m_bFront);
}

// ---- Stop ----

TEST_F(SheetSideTest, AStopWhileScanningSendsStopBatchOnlyWithScanAhead) {
  struct Case {
    uint8_t scanAhead;
    int32_t stopBatches;
    bool erase;
  } cases[] = {{0, 0, false}, {1, 2, true}};  // scanning ahead: the stop request's and the step's
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scanAhead);
    driver = MakeDriver();
    // A stop is handled by the state it finds: this flag makes it a stop during scanning. The
    // latch for a stop while idle, m_bStopLatchedIdle, is tested separately below.
    driver->m_bScanning.store(true);
    Data().m_bScanAheadActive = c.scanAhead;
    Data().m_bStopLatched.store(false);
    driver->ScanStop(0);
    EXPECT_EQ(driver->stopBatches, c.stopBatches);
    // Only the stop during scan-ahead marks the page data here; without scan-ahead the flag stays
    // 0 and the stop is latched instead.
    EXPECT_EQ(Data().m_bPageDataKept != 0, c.erase);
    // Scanning ahead, the stop is acted on here and waits for no start-key loop.
    EXPECT_EQ(Data().m_bStopLatched.load(), !c.scanAhead);
    EXPECT_TRUE(driver->m_bScanStop.load());
    EXPECT_EQ(Data().m_dwStepInProgress.load(), 0u);
    // The flag was raised by hand, so it is lowered by hand before this driver is replaced or torn
    // down.
    driver->m_bScanning.store(false);
  }
}

// ---- Page loaded and page finish ----

TEST_F(SheetSideTest, TheFlatbedWithoutManualFeedModeTwoHasNoPage) {
  // The fixture then reports a flatbed beside the feeder. The refusal comes before the page scan,
  // so no call is recorded, and it leaves DocumentPlace at 1 instead of switching back to the
  // feeder.
  driver->flatbed = true;
  Set("DocumentPlace", 1);
  Set("ManualFeedEx", 0);
  EXPECT_EQ(RunUntilThrow([&] { driver->ScanPageLoaded(0); }, 1), ZON_ERR_NOPAGE);
  EXPECT_EQ(Data().m_dwStepInProgress.load(), 0u);
  EXPECT_FALSE(Data().m_bInPageLoaded.load());
  EXPECT_TRUE(driver->calls.empty());
  EXPECT_EQ(Get("DocumentPlace"), 1);
}

TEST_F(SheetSideTest, APageLoadedWhosePageScanIsCancelledForgetsTheCancelAndTheAreaTable) {
  SetWriteLogMode(1);
  // A table has to exist beforehand, or neither its release nor the log line about it could be
  // seen.
  Data().m_lpBatchScanSize = std::make_unique<BatchScanArea[]>(2);
  driver->m_bScanCancel.store(false);
  driver->pageScanError = ZON_ERR_CANCEL;
  EXPECT_EQ(RunUntilThrow([&] { driver->ScanPageLoaded(0); }, 1), ZON_ERR_CANCEL);
  // PageScan was reached from the page-loaded step and saw that step's bit, not the page-start
  // bit.
  EXPECT_EQ(driver->stepsSeen, km::driver::kStepPageLoaded);
  EXPECT_FALSE(driver->m_bScanCancel.load());
  EXPECT_EQ(Data().m_lpBatchScanSize, nullptr);
  EXPECT_EQ(Data().m_dwStepInProgress.load(), 0u);
  const std::vector<std::string> lines = km::test::DriverLogMessages(m_root);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    // rfind with position 0 is a starts-with test. The address after "0x" differs from run to run,
    // so only the text before it is compared.
    return line.rfind("ScanPageLoaded(291) : delete pM->m_lpBatchScanSize 0x", 0) == 0;
  }));
}

// Without scan-ahead the first call uses the latch up and reports no page, and the second runs
// through. With scan-ahead the latch does not end even the first call. A result of 0 means that
// the step did not throw.
TEST_F(SheetSideTest, AStopLatchedWhileIdleEndsTheNextPageLoadedOnceWithoutScanAhead) {
  struct Case {
    int32_t scanAhead;
    int32_t first;
  } cases[] = {{0, ZON_ERR_NOPAGE}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scanAhead);
    driver = MakeDriver();
    Set("ScanAhead", c.scanAhead);
    Data().m_bStopLatchedIdle.store(true);
    EXPECT_EQ(RunUntilThrow([&] { driver->ScanPageLoaded(0); }, 1), c.first);
    EXPECT_EQ(RunUntilThrow([&] { driver->ScanPageLoaded(0); }, 1), 0);
  }
}

// Finishing a sheet whose file was to end with the next page closes the file, moves Window from 0
// to 1 and leaves the page count at 0. An ordinary finish, tested next, counts one page.
TEST_F(SheetSideTest, ASeparatedSheetEndsItsFileAtTheLastWindow) {
  AllowWindows();
  Data().m_NewFile = DriverPrivateData::newfile_nextpage;
  driver->m_iCurrentWindow = 0;
  Set("Window", 0);
  driver->ScanPageFinish(0);
  EXPECT_EQ(Data().m_NewFile, DriverPrivateData::newfile_done);
  EXPECT_EQ(Get("Window"), 1);
  EXPECT_EQ(Data().m_lPagesFinished, 0);
}

TEST_F(SheetSideTest, PageFinishCountsOnlyPagesWithoutAnError) {
  driver->ScanPageFinish(0);
  EXPECT_EQ(Data().m_lPagesFinished, 1);
  // A recorded step error makes the finish skip the count, so the total stays at 1. The step
  // itself still completes without throwing and clears its bit.
  Data().m_lLastStepError.store(ZON_ERR_SHORTREAD);
  driver->ScanPageFinish(0);
  EXPECT_EQ(Data().m_lPagesFinished, 1);
  EXPECT_EQ(Data().m_dwStepInProgress.load(), 0u);
}

// ---- Scanner-state masks ----

TEST_F(SheetSideTest, AllResetClearsTheSideRecordsWithTheScanBit) {
  // The first argument sets bits and the second clears them, and clearing wins: 1 and 1 leave the
  // scan bit off. 0xFFFE spares bit 0, so the scan bit and the side records survive. The log line
  // is expected only for the full mask 0xFFFF, not whenever the records are zeroed.
  struct Case {
    int32_t set, clear;
    bool scanAfter, recordsZero, logged;
  } cases[] = {
      {0x0001, 0x0001, false, true, false},
      {0, 0xFFFF, false, true, true},
      {0, 0xFFFE, true, false, false},
  };
  auto resetLines = [this] {
    int n = 0;
    for (const auto& line : km::test::DriverLogMessages(m_root)) n += line == "****AllReset State****";
    return n;
  };
  SetWriteLogMode(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.set << " " << c.clear);
    driver = MakeDriver();
    Data().m_ScannerState.bScan = 1;
    Data().m_SideStateFront.alWord[3] = 5;
    Data().m_SideStateBack.alWord[7] = 6;
    // The log keeps the lines of earlier cases, so only a rise in the count shows that this call
    // wrote one.
    const int before = resetLines();
    driver->AllReset(c.set, c.clear);
    EXPECT_EQ(Data().m_ScannerState.bScan != 0, c.scanAfter);
    EXPECT_EQ(Data().m_SideStateFront.alWord[3] == 0 && Data().m_SideStateBack.alWord[7] == 0, c.recordsZero);
    EXPECT_EQ(resetLines() > before, c.logged);
  }
}

}  // namespace

namespace {

TEST_F(SheetSideTest, TheAreaSelfCheckRunsAndPutsEveryTagBack) {
  // The self-check is asked for through this option, which is written before the call.
  km::driver::SettingsIni::WriteString(km::driver::kOptionsSection, "CheckArea", "1");
  Set("Margin", 0);
  const int32_t xResolution = Get("XResolution");
  SetWriteLogMode(1);
  driver->CheckAreaSelfTest();
  int combinations = 0;
  for (const auto& line : km::test::DriverLogMessages(m_root)) combinations += line.find(" dpi ") != std::string::npos;
  // At least one logged resolution line proves that the check really ran; without it, unchanged
  // tags would show nothing.
  EXPECT_GE(combinations, 1);
  EXPECT_EQ(Get("Margin"), 0);
  EXPECT_EQ(Get("XResolution"), xResolution);
}

}  // namespace
