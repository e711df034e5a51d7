// The batch's own decisions, on a driver whose settings are a table and whose scanner commands
// the test records: the read plan and the read length, whether kept page data still fits, the
// batch's scan areas, a stop requested just after the last page, the orientation codes, the
// side settings, and what a failed page means for the page-scan loop.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "driver/helpers/RuvPanelC.h"
#include "kit/base/ZonCodes.h"
#include "platform/timeapi.h"
#include "settings_driver_fixture.h"

namespace {

using km::test::CodeOf;

// Runs the real driver decisions over a table of settings and replaces the calls that would reach
// the scanner or the operator panel. Each replacement returns a value the test chose or a fixed 0,
// and most also count or record the call, so a test can check both what was decided and which
// device work it asked for. Settings are kept by member and window, with front windows positive
// and back windows negative.
class BatchStepsDriver : public km::test::SettingsDriver {
 public:
  // Stores under the window selected at the time of the call, so a test can tell which window the
  // driver wrote to by reading the table with that window's number.
  void SetSettingRational(TagMember member, const SDKRatC& value) override { values[{member, window}] = value; }
  // Records the request and reports 0 without moving anything. The tests count the entries to see
  // whether the paper would have moved.
  int32_t ObjectPosition(uint8_t ucType) override {
    positions.push_back(ucType);
    return 0;
  }
  // Fills in the paper width as a detection would and counts the call. With the default width of
  // 17/2 inch at 600 dpi a line has 8.5 * 600 = 5100 pixels, which is 5100 bytes at 8 bits; the
  // expected read lengths below rest on that.
  void ReadDetectedSize() override {
    ++detections;
    pM->m_HardPaperSizeDetect[2] = paperWidth;
    pM->m_HardPaperSizeDetectResolution[0] = SDKRatC(600);
  }
  uint32_t ReadPanelFlags(int32_t) override { return 0; }
  // Stands in for the wait for the operator: it returns at once with the flags of the current
  // case, so no test blocks here.
  uint32_t PanelSeparation(void*, int32_t, int32_t) override {
    ++waits;
    return waitFlags;
  }
  std::vector<uint8_t> positions;
  int32_t detections = 0;
  SDKRatC paperWidth{17, 2};  // 8.5 inch
  int32_t waits = 0;
  uint32_t waitFlags = 0;
};

class BatchSteps : public km::test::TransportTest {
 protected:
  // The base class is set up first and the driver built on top of it; TearDown goes the other way
  // round.
  void SetUp() override {
    TransportTest::SetUp();
    driver = std::make_unique<BatchStepsDriver>();
    // Room for 12 whole lines of 5100 bytes (61200) but not for 13 (66300), so a plan in whole
    // lines differs visibly from the plain limit.
    driver->pM->m_MaxTransferBytes = 65536;
    // Odd on purpose: a read that is not cut to whole lines has to round it down to the even
    // 40000.
    driver->pM->m_lNoDefinitionTransferBytes = 40001;
    driver->pM->m_bFrontSide = 1;
  }
  // The driver goes before the base class clears up, so its destructor still finds what the base
  // set up.
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  DriverPrivateData& Data() { return *driver->pM; }
  std::unique_ptr<BatchStepsDriver> driver;
};

// ---- Read plan ----

TEST_F(BatchSteps, PlanReadTransfersSizesTheTransfers) {
  struct Case {
    const char* name;
    LONG total, line;
    int32_t compression, autoSize;
    LONG size, last, count;
  };
  // 3 * 61200 is 183600 bytes: in transfers of 61200 that makes 3, in transfers of 40000 it makes
  // 5. In the 40000 rows the last transfer is a full one too, not the 23600 bytes that arithmetic
  // leaves over.
  const Case cases[] = {
      {"whole transfers end with a whole one", 3 * 61200, 5100, 0, 0, 61200, 61200, 3},
      {"a short last transfer", 2 * 61200 + 5100, 5100, 0, 0, 61200, 5100, 3},
      {"a page within one transfer", 10200, 5100, 0, 0, 10200, 10200, 1},
      {"JPEG: the largest even transfer", 3 * 61200, 5100, kCompressionJpeg, 0, 40000, 40000, 5},
      {"automatic size before its notice", 3 * 61200, 5100, 0, 1, 40000, 40000, 5},
  };
  for (const Case& c : cases) {
    Data().m_CommandData.lCompressionType = c.compression;
    driver->Set(TagMember::TagAutoSize, c.autoSize);
    ReadTransferState plan;
    plan.lTotalBytes = c.total;
    plan.lLineBytes = c.line;
    // A leftover value, so that the check for 0 below proves the plan resets the progress and does
    // not merely find it at 0.
    plan.lDoneBytes = 99;
    driver->PlanReadTransfers(&plan);
    EXPECT_EQ(plan.lTransferBytes, c.size) << c.name;
    EXPECT_EQ(plan.lLastBytes, c.last) << c.name;
    EXPECT_EQ(plan.lTransferCount, c.count) << c.name;
    EXPECT_EQ(plan.lRemaining, c.count) << c.name;
    EXPECT_EQ(plan.lDoneBytes, 0) << c.name;
  }
}

// Whatever the two transfer sizes say, a transfer asks for no more than one READ can say (whole
// lines of it where the page's size is known, the largest even size where it is not) and for a
// whole line at least.
TEST_F(BatchSteps, PlanReadTransfersKeepEachTransferWithinAReadAndALine) {
  // The largest 24-bit number, 16777215. With lines of 7650 bytes that holds 2193 whole lines, or
  // 16776450 bytes, and a page of 25245000 leaves 8468550 for the second transfer.
  constexpr LONG kMost = 0xFFFFFF;
  struct Case {
    const char* name;
    LONG max, noSize;
    LONG total, line;
    int32_t autoSize;
    LONG size, last, count;
  };
  // With lines of 319 bytes, two make 638. Nine lines are 2871 bytes: four transfers take 2552,
  // and the remaining 319 are asked for as 320. In the rows with autoSize set the last transfer
  // keeps the full size, as the end of the page is not known beforehand.
  const Case cases[] = {
      {"a page past a READ: whole lines of the longest", 0x7FFFFFFF, 0x100000, 25245000, 7650, 0, kMost / 7650 * 7650,
       25245000 - kMost / 7650 * 7650, 2},
      // Every READ asks for an even number of bytes: lines of an odd length go two at a time, and
      // the last of an odd number of them asks one byte past the page, which the scanner ends.
      {"a size below an odd line: two lines each", 100, 0x100000, 10 * 319, 319, 0, 638, 638, 5},
      {"an odd number of odd lines: the last READ one byte over", 100, 0x100000, 9 * 319, 319, 0, 638, 320, 5},
      {"a size below an even line: a line each", 100, 0x100000, 10 * 320, 320, 0, 320, 320, 10},
      {"a page within a READ of an odd size: one byte over", 0x10000, 0x100000, 9 * 319, 319, 0, 2872, 2872, 1},
      {"open size past a READ: the longest even", 0x7FFFFFFF, 0x7FFFFFFF, 25245000, 7650, 1, kMost - 1, kMost - 1, 2},
      {"open size below a line: an even line", 0x10000, 3, 10 * 319, 319, 1, 320, 320, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data().m_MaxTransferBytes = c.max;
    Data().m_lNoDefinitionTransferBytes = c.noSize;
    Data().m_CommandData.lCompressionType = 0;
    driver->Set(TagMember::TagAutoSize, c.autoSize);
    ReadTransferState plan;
    plan.lTotalBytes = c.total;
    plan.lLineBytes = c.line;
    driver->PlanReadTransfers(&plan);
    EXPECT_EQ(plan.lTransferBytes, c.size);
    EXPECT_EQ(plan.lLastBytes, c.last);
    EXPECT_EQ(plan.lTransferCount, c.count);
  }
}

// On the first request the paper is detected and the length is fitted to its lines; later requests
// are fitted without a new detection.
TEST_F(BatchSteps, AlignReadLengthTakesWholeLinesOfTheDetectedPaper) {
  driver->Set(TagMember::TagAutoSize, 1);
  Data().m_CommandData.lBitsPerPixel = 8;
  struct Case {
    const char* name;
    bool first;
    int32_t bitsPerPixel;
    uint32_t request, expected;
  };
  // 65536 holds 12 lines of 5100, and 4 more bytes give 61204. A request of 61200 has no room for
  // those 4, so it drops to 61196. At 1 bit a line is 5100 / 8, rounded up to 638 bytes and then
  // to 640, and a request of 1000 holds one of them. The later rows need the width detected by the
  // rows before them, so the order matters.
  const Case cases[] = {
      {"first: whole lines and a word more", true, 8, 65536, 61204},
      {"first: a word less when that passes the request", true, 8, 61200, 61196},
      {"first: below a line", true, 8, 5, 4},
      {"first: below a word gives nothing", true, 8, 3, 0},
      {"first: nothing asked", true, 8, 0, 0},
      {"later: whole lines", false, 8, 65536, 61200},
      {"later: 1-bit lines, rounded up to a word", false, 1, 1000, 640},
  };
  for (const Case& c : cases) {
    Data().m_CommandData.lBitsPerPixel = c.bitsPerPixel;
    // Nothing remaining and nothing done marks the first request of a page; 2 transfers remaining
    // marks one in the middle of a plan.
    Data().m_FrontReadState.lRemaining = c.first ? 0 : 2;
    Data().m_FrontReadState.lDoneBytes = 0;
    const int32_t before = driver->detections;
    EXPECT_EQ(driver->AlignReadLength(c.request), c.expected) << c.name;
    EXPECT_EQ(driver->detections - before, c.first ? 1 : 0) << c.name;
  }
}

TEST_F(BatchSteps, AlignReadLengthLeavesRequestsWithoutAutomaticSize) {
  driver->Set(TagMember::TagAutoSize, 1);
  // Puts back the state in which the length would be aligned, so that each case below turns off
  // alignment by its one change alone.
  auto reset = [&] {
    Data().m_bVirtualScannerUsed = 0;
    Data().m_CommandData.lCompressionType = 0;
    Data().m_ScanArea[0].bSizeNotice = 0;
    driver->Set(TagMember::TagAutoSize, 1);
  };
  const std::vector<std::function<void()>> cases = {
      [&] { Data().m_bVirtualScannerUsed = 1; },
      [&] { Data().m_CommandData.lCompressionType = kCompressionJpeg; },
      [&] { Data().m_ScanArea[0].bSizeNotice = 1; },
      [&] { driver->Set(TagMember::TagAutoSize, 0); },
  };
  // 12345 is odd and no multiple of a word, so any alignment at all would show. The cases have no
  // names; the index in the message tells which one failed.
  for (size_t i = 0; i < cases.size(); ++i) {
    reset();
    cases[i]();
    EXPECT_EQ(driver->AlignReadLength(12345), 12345u) << i;
  }
  // A request that is left alone must not cost a detection either.
  EXPECT_EQ(driver->detections, 0);
}

// ---- Kept page data ----

class KeptData : public BatchSteps {
 protected:
  // Records the starting parameters through the check itself, because IsImageParameterChanged also
  // keeps what it compared for the next call.
  void SetUp() override {
    BatchSteps::SetUp();
    driver->Set(TagMember::XResolution, 300);
    driver->Set(TagMember::ImageWidthInch, SDKRatC(17, 2));
    driver->Set(TagMember::ImageLengthInch, SDKRatC(11));
    driver->Set(TagMember::WindowCountFront, 1);
    driver->Set(TagMember::WindowCountBack, 1);
    driver->Set(TagMember::ScanSide, 1);
    driver->IsImageParameterChanged(0);  // the first check finds everything new
  }
};

// Each step is compared with the state the step before left behind, not with SetUp. The resolution
// stays at 600 after the second step, yet the third counts as unchanged. Moving a step can
// therefore change the result expected of the ones after it.
TEST_F(KeptData, ParametersCountAsChangedOnlyWhenTheScanDiffers) {
  struct Step {
    const char* name;
    TagMember member;
    SDKRatC value;
    bool changed;
  };
  // Widths are compared by value, so 34/4 equals the 17/2 from SetUp. Prescan counts in one
  // direction only: switching it on makes kept data unusable, switching it off does not.
  const Step steps[] = {
      {"nothing changed", TagMember::XResolution, SDKRatC(300), false},
      {"the resolution", TagMember::XResolution, SDKRatC(600), true},
      {"the same width in other terms", TagMember::ImageWidthInch, SDKRatC(34, 4), false},
      {"the length", TagMember::ImageLengthInch, SDKRatC(14), true},
      {"prescan switched on", TagMember::TagPreScan, SDKRatC(1), true},
      {"prescan switched off keeps the data", TagMember::TagPreScan, SDKRatC(0), false},
      {"the scan side", TagMember::ScanSide, SDKRatC(2), true},
      {"samples per pixel are not compared", TagMember::SamplesPerPixel, SDKRatC(3), false},
      {"punch-hole removal", TagMember::TagDeleteHole, SDKRatC(1), true},
  };
  for (const Step& s : steps) {
    driver->Set(s.member, s.value);
    EXPECT_EQ(driver->IsImageParameterChanged(0), s.changed) << s.name;
  }
}

// SetUp recorded side 1, which would differ from 3; overwriting the record with the any-side value
// is what makes the two match.
TEST_F(KeptData, AnySideCountsWhenTheLastWas32) {
  Data().m_LastImageParameter.nScanSide = kScanSideAny;
  driver->Set(TagMember::ScanSide, 3);
  EXPECT_FALSE(driver->IsImageParameterChanged(0));
}

// The check also writes: window 0's position of 1 replaces the 3 of window 1 and the 5 of window
// -1. To do so it has to select other windows, and it must put the caller's selection of window 1
// back.
TEST_F(KeptData, EveryWindowTakesTheCommonArea) {
  driver->Set(TagMember::XPositionInch, SDKRatC(1), 0);
  driver->Set(TagMember::XPositionInch, SDKRatC(3), 1);
  driver->Set(TagMember::XPositionInch, SDKRatC(5), -1);
  driver->window = 1;
  driver->IsImageParameterChanged(0);
  EXPECT_EQ(driver->window, 1);
  for (int32_t w : {1, -1}) {
    const SDKRatC value = driver->values[std::pair{TagMember::XPositionInch, w}];
    EXPECT_EQ(value, SDKRatC(1)) << w;
  }
}

// The first argument asks for the check. Unchanged parameters keep the page and leave the paper
// alone; after the change from 300 to 200 the page is erased and the paper is positioned once.
TEST_F(KeptData, DataEraseWithACheckErasesOnlyChangedData) {
  Data().m_pPageFrontImageBuffer = std::make_unique<PageBuffer>();
  Data().m_pPageFrontImageBuffer->Write("page", 4);
  driver->DataErase(1, 1, 1);
  EXPECT_EQ(Data().m_pPageFrontImageBuffer->GetSize(), 4u);
  EXPECT_TRUE(driver->positions.empty());

  driver->Set(TagMember::XResolution, 200);
  driver->DataErase(1, 1, 0);
  EXPECT_EQ(Data().m_pPageFrontImageBuffer->GetSize(), 0u);
  EXPECT_EQ(driver->positions, std::vector<uint8_t>{0});

  // The buffer is filled again because the erase before emptied it; otherwise the next check would
  // pass without any erase.
  Data().m_pPageFrontImageBuffer->Write("page", 4);
  driver->DataErase(0, 1, 0);  // without a check: erased, the paper stays
  EXPECT_EQ(Data().m_pPageFrontImageBuffer->GetSize(), 0u);
  EXPECT_EQ(driver->positions.size(), 1u);
}

// ---- Batch start helpers ----

TEST_F(BatchSteps, SaveScanAreasKeepsFrontThenBackWindows) {
  // Two front windows and one back window give three areas, stored in the order 1, 2, -1. Their
  // positions are 11, 12 and 9 and their resolutions 400, 500 and 200, all different, so a swapped
  // or repeated window shows.
  driver->Set(TagMember::WindowCountFront, 2);
  driver->Set(TagMember::WindowCountBack, 1);
  driver->Set(TagMember::TagRotationPage, 1);
  for (int32_t w : {1, 2, -1}) {
    driver->Set(TagMember::XPositionInch, SDKRatC(w + 10), w);
    driver->Set(TagMember::XResolution, SDKRatC(100 * (w + 3)), w);
  }
  // The save walks through the windows; the selection made here has to be back in place
  // afterwards.
  driver->window = 2;
  driver->SaveScanAreas(0, 0, 0);
  ASSERT_TRUE(Data().m_lpBatchScanSize);
  EXPECT_EQ(Data().m_nBatchScanAreas, 3);
  EXPECT_EQ(Data().m_lBatchRotationPage, 1);
  const int32_t order[] = {1, 2, -1};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Data().m_lpBatchScanSize[i].xPosition, SDKRatC(order[i] + 10)) << i;
    EXPECT_EQ(Data().m_lpBatchScanSize[i].xResolution, SDKRatC(100 * (order[i] + 3))) << i;
  }
  EXPECT_EQ(driver->window, 2);

  const BatchScanArea* kept = Data().m_lpBatchScanSize.get();
  driver->SaveScanAreas(0, 0, 0);  // kept while they exist
  EXPECT_EQ(Data().m_lpBatchScanSize.get(), kept);
  driver->FreeBatchScanAreas();
  EXPECT_FALSE(Data().m_lpBatchScanSize);
}

// A stop request turns into a no-page only for types 1 and 2, without scan ahead, with no page
// held and within MaxTime of the last page. Past MaxTime the request is used up without an error;
// in the other rows it stays for whoever handles it next.
TEST_F(BatchSteps, CheckPendingStopEndsABatchStartedSoonAfterTheLastPage) {
  driver->Set(TagMember::MaxTime, 10);  // one second
  struct Case {
    const char* name;
    int32_t type, scanAhead;
    DWORD sinceMs;
    bool held;
    int32_t code;
    BYTE requestAfter;
  };
  const Case cases[] = {
      {"within MaxTime", 1, 0, 300, false, ZON_ERR_NOPAGE, 0},
      {"within MaxTime, page loaded", 2, 0, 300, false, ZON_ERR_NOPAGE, 0},
      {"after MaxTime: only dropped", 1, 0, 2500, false, 0, 0},
      {"scan ahead keeps the request", 1, 1, 300, false, 0, 1},
      {"another caller", 3, 0, 300, false, 0, 1},
      {"a page held", 1, 0, 300, true, 0, 1},
  };
  for (const Case& c : cases) {
    driver->Set(TagMember::ScanAhead, c.scanAhead);
    Data().m_pPageFrontImageBuffer = std::make_unique<PageBuffer>();
    if (c.held) Data().m_pPageFrontImageBuffer->Write("page", 4);
    Data().m_bStopRequested = 1;
    // Dates the last page back instead of sleeping. The subtraction is unsigned and wraps, so the
    // distance stays right even when the tick count is smaller than sinceMs.
    Data().m_dwLastPageToHostTick = GetTickCount() - c.sinceMs;
    // The inner check runs only when the call returns; in the no-page rows the call throws and
    // CodeOf gives the error's code.
    EXPECT_EQ(CodeOf([&] { EXPECT_FALSE(driver->CheckPendingStop(c.type)); }), c.code) << c.name;
    EXPECT_EQ(Data().m_bStopRequested, c.requestAfter) << c.name;
  }
  Data().m_bStopRequested = 0;
  EXPECT_FALSE(driver->CheckPendingStop(1));  // no request
}

// ---- Shared decisions ----

TEST_F(BatchSteps, OrientationCodesMapBothWays) {
  // Codes 0, 1 and 5 all give tag 1, so a code cannot always be recovered from its tag. That is
  // why the round trip below starts from the tags.
  const int32_t table[][2] = {{0, 1}, {1, 1}, {2, 4}, {3, 3}, {4, 2}, {5, 1}};
  for (const auto& row : table) {
    driver->SetDataOrientationCode(row[0]);
    EXPECT_EQ(driver->SettingLong(TagMember::DataOrientation), row[1]) << row[0];
  }
  for (int32_t tag : {1, 2, 3, 4}) {
    driver->SetSettingLong(TagMember::DataOrientation, tag);
    EXPECT_EQ(SDKDriverC::OrientationCodeToTag(driver->GetDataOrientationCode()), tag);
  }
}

// Comparing the sides means selecting their windows, so the selection must be 0 again afterwards.
// A single difference, 200 against 300 dpi on the back, is enough to refuse sharing.
TEST_F(BatchSteps, SideSettingsAreSharedOnlyWhenBothSidesScanAlike) {
  driver->Set(TagMember::ScanType, 4);
  driver->Set(TagMember::XResolution, 300);
  driver->window = 0;
  EXPECT_TRUE(driver->SidesCanShareSettings());
  EXPECT_EQ(Data().m_bSideSettingsEqual, 1);
  EXPECT_EQ(driver->window, 0);

  driver->Set(TagMember::XResolution, 200, -1);
  EXPECT_FALSE(driver->SidesCanShareSettings());

  // Makes the sides alike again, so the refusal that follows comes from the second front window
  // alone. The unchanged selection count shows it is decided before any window is looked at.
  driver->Set(TagMember::XResolution, 300, -1);
  driver->Set(TagMember::WindowCountFront, 2);
  const int32_t selections = driver->selections;
  EXPECT_FALSE(driver->SidesCanShareSettings());
  EXPECT_EQ(driver->selections, selections);  // no comparison
}

// ---- A failed page ----

TEST_F(BatchSteps, ScanErrProcDecidesWhatAFailedPageMeans) {
  // Declared outside the loop because the driver only holds a plain pointer to it.
  km::driver::RuvPanelC panel;
  struct Case {
    const char* name;
    int32_t error, manualFeed, scanAhead;
    bool scanStop, withPanel, stopKey, timerRunning, separation;
    uint32_t waitFlags;
    int32_t code, action, waits;
  };
  // A no-page leads to a wait for the operator only with manual feed, a panel, no stop pending and
  // no no-page timer running. After the wait, start gives action 2 and no key gives 1, while a
  // separation gives 3 even though the start flag is set. Stop ends the batch with a no-page.
  const Case cases[] = {
      {"the scanner's cancel", -4701, 1, 0, false, true, false, false, false, 0, ZON_ERR_CANCEL, 0, 0},
      {"a jam ends the batch", ZON_ERR_PAPERJAM, 1, 0, false, true, false, false, false, 0, ZON_ERR_PAPERJAM, 0, 0},
      {"empty feeder, automatic feed", ZON_ERR_NOPAGE, 0, 0, false, true, false, false, false, 0, ZON_ERR_NOPAGE, 0, 0},
      {"scan ahead with a stop", ZON_ERR_NOPAGE, 1, 1, true, true, false, false, false, 0, ZON_ERR_NOPAGE, 0, 0},
      {"no scan panel", ZON_ERR_NOPAGE, 1, 0, false, false, false, false, false, 0, ZON_ERR_NOPAGE, 0, 0},
      {"the stop key latched", ZON_ERR_NOPAGE, 1, 0, false, true, true, false, false, 0, ZON_ERR_NOPAGE, 0, 0},
      {"a no-page soon after the last", ZON_ERR_NOPAGE, 1, 0, false, true, false, true, false, 0, ZON_ERR_NOPAGE, 0, 0},
      {"the operator starts", ZON_ERR_NOPAGE, 1, 0, false, true, false, false, false, 0x10000, 0, 2, 1},
      {"the operator stops", ZON_ERR_NOPAGE, 1, 0, false, true, false, false, false, 0x20000, ZON_ERR_NOPAGE, 0, 1},
      {"the wait ends without a key", ZON_ERR_NOPAGE, 1, 0, false, true, false, false, false, 0, 0, 1, 1},
      {"a separation asked for", ZON_ERR_NOPAGE, 1, 0, false, true, false, false, true, 0x10000, 0, 3, 1},
  };
  for (const Case& c : cases) {
    driver->Set(TagMember::ManualFeedEx, c.manualFeed);
    driver->Set(TagMember::ScanAhead, c.scanAhead);
    driver->m_bScanStop = c.scanStop;
    Data().m_pRuvPanel = c.withPanel ? &panel : nullptr;
    Data().m_bStopRequested = c.stopKey ? 1 : 0;
    // Stopped for every case first, since a case ended by a stop leaves the timer running and the
    // next one would then not wait.
    Data().m_NoPageTimer.Stop();
    if (c.timerRunning) Data().m_NoPageTimer.Start();
    Data().m_lSeparation = c.separation ? 2 : 0;
    // State bits and page range are filled before each call, so the checks below see them cleared
    // by ScanErrProc and not just empty from the start.
    Data().m_ScannerState.Apply(km::driver::kStateScan | km::driver::kStateParameterSet, 0);
    Data().m_PageRange = {1, 1, 2, {1, 2, 300}, {-1, -1, 200}};
    driver->waitFlags = c.waitFlags;
    driver->waits = 0;
    driver->positions.clear();
    // When ScanErrProc throws, action keeps this 0, so in rows with an error code the action
    // column only says that nothing was returned.
    int32_t action = 0;
    EXPECT_EQ(CodeOf([&] { action = driver->ScanErrProc(3, c.error); }), c.code) << c.name;
    EXPECT_EQ(action, c.action) << c.name;
    EXPECT_EQ(driver->waits, c.waits) << c.name;
    EXPECT_EQ(driver->positions.size(), static_cast<size_t>(c.waits)) << c.name;  // the paper out before a wait
    EXPECT_EQ(Data().m_ScannerState.Bits(), 0u) << c.name;
    // The reset empties the range's sides; a wait for the operator empties the whole record.
    const km::driver::PageRange& range = Data().m_PageRange;
    EXPECT_EQ(range.front.lLastWindow, 0) << c.name;
    EXPECT_EQ(range.back.lMaxXResolution, 0) << c.name;
    EXPECT_EQ(range.lReturnWindow, c.waits ? 0 : 2) << c.name;
    EXPECT_EQ(range.bFront, c.waits ? 0 : 1) << c.name;
    // The stop flag is used up by the page it ended; left set, it would end the next batch as
    // well.
    if (c.scanStop) {
      EXPECT_FALSE(driver->m_bScanStop.load()) << c.name;
    }
    // After a stop the timer runs, so another no-page soon after ends the batch at once instead of
    // asking the operator again, as the row with the running timer shows.
    if (c.stopKey || c.waitFlags == 0x20000) {
      EXPECT_TRUE(Data().m_NoPageTimer.m_bRunning) << c.name;
    }
  }
  // The panel is a local of this test and is destroyed before TearDown destroys the driver, which
  // must not be left pointing to it.
  Data().m_pRuvPanel = nullptr;
}

// The same error is tried with one batch document and with none: only the first becomes a no-page,
// the normal end of a batch. With none it comes out unchanged as -4438.
TEST_F(BatchSteps, ACommandOutOfSequenceInABlankSkipBatchEndsIt) {
  driver->Set(TagMember::TagReadPage, 4);
  Data().m_CommandData.wBatchDocuments = 1;
  EXPECT_EQ(CodeOf([&] { driver->ScanErrProc(3, -4438); }), ZON_ERR_NOPAGE);
  Data().m_CommandData.wBatchDocuments = 0;
  EXPECT_EQ(CodeOf([&] { driver->ScanErrProc(3, -4438); }), -4438);
}

}  // namespace
