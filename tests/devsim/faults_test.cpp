// Faults on demand and the sense data the scanner reports for them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "devsim/Target.h"
#include "support/DevsimTest.h"

namespace km::devsim::test {
namespace {

// Each test puts a fault into a SimConfig, builds its own Km310 from it, sends SCSI commands and
// checks the status, sense bytes and data that come back. FaultSense runs a table of setups that
// need a single answer, while the separate tests follow sequences in which a fault counts down,
// clears or strikes at a given occurrence. The target holds the state between commands, so their
// order matters: a window is set before SCAN, and SCAN comes before the image is read. Pages and
// window share one small size, which keeps the expected byte counts easy to work out.
SimConfig SmallPages(size_t count) {
  SimConfig c;
  c.dpi = 50;
  PageRecipe recipe;
  recipe.kind = PageKind::Grey;
  recipe.widthUnits = 1200;
  recipe.lengthUnits = 1200;
  c.generated.assign(count, recipe);
  return c;
}

// Covers a page of SmallPages exactly: 1200 units are one inch, so at 50 dpi the side is 50 x 50
// pixels, and composition 2 gives one byte for each.
Window SmallWindow() {
  Window w;
  w.xResolution = w.yResolution = 50;
  // The paper lies centred across the scanner's width, so the window has to start at the paper's
  // left edge and not at zero.
  w.x = CentredLeft(1200);
  w.width = 1200;
  w.length = 1200;
  w.composition = 2;
  return w;
}

// Returns the reply to SCAN. SET WINDOW has to succeed even with a fault set up, so a fault tested
// through this helper must first show at SCAN.
Reply ScanOne(Km310& t) {
  EXPECT_TRUE(SetWindow(t, SmallWindow()).Good());
  return Scan(t, {0});
}

// One row of the table: setup changes the configuration before the target is built from it, and
// action then sends the commands whose last reply must carry the expected sense.
struct FaultCase {
  const char* name;
  std::function<void(SimConfig&)> setup;
  std::function<Reply(Km310&)> action;
  SenseCode expected;
};

class FaultSense : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultSense, ReportsItsSense) {
  const FaultCase& c = GetParam();
  SimConfig config = SmallPages(3);
  // Setup has to run before the target is constructed, and it may also undo the defaults, as the
  // empty feeder cases do by clearing the three pages.
  c.setup(config);
  Km310 target(config);
  Reply r = c.action(target);
  EXPECT_EQ(r.result.status, scsi_status::kCheckCondition);
  EXPECT_EQ(r.Code(), c.expected);
  // 0x70 is current sense in fixed format with the valid bit clear, so the information field
  // carries nothing. The additional length of 10 after the first 8 bytes makes 18 bytes in all.
  EXPECT_EQ(r.sense[0], 0x70);
  EXPECT_EQ(r.sense[7], 10);
}

const FaultCase kFaults[] = {
    {"NotReady", [](SimConfig& c) { c.faults.notReadyCount = 1; },
     [](Km310& t) { return None(t, {0, 0, 0, 0, 0, 0}); }, sense::kBecomingReady},
    {"CoverOpenOnTestUnitReady", [](SimConfig& c) { c.faults.coverOpen = true; },
     [](Km310& t) { return None(t, {0, 0, 0, 0, 0, 0}); }, sense::kCoverOpen},
    {"CoverOpenOnScan", [](SimConfig& c) { c.faults.coverOpen = true; }, ScanOne,
     sense::kCoverOpen},
    {"EmptyFeederOnScan", [](SimConfig& c) { c.generated.clear(); }, ScanOne, sense::kNoPaper},
    {"EmptyFeederOnLoad", [](SimConfig& c) { c.generated.clear(); },
     [](Km310& t) { return None(t, {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}); }, sense::kNoPaper},
    {"PaperJam", [](SimConfig& c) { c.faults.jamAtSheet = 1; }, ScanOne, sense::kPaperJam},
    {"DoubleFeed", [](SimConfig& c) { c.faults.doubleFeedAtSheet = 1; }, ScanOne,
     sense::kDoubleFeed},
    {"HardwareError", [](SimConfig& c) { c.faults.hardwareErrorCode = 0x1A2; }, ScanOne,
     sense::kHardware},
    {"ReadWithoutScan", [](SimConfig&) {},
     [](Km310& t) { return In(t, Read10(0, 0, 100), 100); }, sense::kCommandSequence},
    {"BadWindow", [](SimConfig&) {},
     [](Km310& t) {
       Window w = SmallWindow();
       // Everything but the composition stays valid, so the refusal can come from this field
       // alone.
       w.composition = 3;
       return SetWindow(t, w);
     },
     sense::kInvalidFieldInParameters},
    {"ResolutionOutOfRange", [](SimConfig&) {},
     [](Km310& t) {
       Window w = SmallWindow();
       // Only the horizontal resolution is out of range; the vertical one stays at 50.
       w.xResolution = 1200;
       return SetWindow(t, w);
     },
     sense::kInvalidFieldInParameters},
    {"ScanWithoutWindow", [](SimConfig&) {}, [](Km310& t) { return Scan(t, {1}); },
     sense::kInvalidFieldInParameters},
};

// The names become part of the test names, so a new row needs a unique one made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, FaultSense, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, NotReadyCountsDownAndSparesInquiry) {
  SimConfig c = SmallPages(1);
  c.faults.notReadyCount = 2;
  Km310 t(c);
  // INQUIRY succeeds while the unit is not ready and does not use up the count: both of the
  // following TEST UNIT READY commands still fail.
  EXPECT_TRUE(In(t, {0x12, 0, 0, 0, 36, 0}, 36).Good());
  EXPECT_EQ(None(t, {0, 0, 0, 0, 0, 0}).Code(), sense::kBecomingReady);
  EXPECT_EQ(None(t, {0, 0, 0, 0, 0, 0}).Code(), sense::kBecomingReady);
  EXPECT_TRUE(None(t, {0, 0, 0, 0, 0, 0}).Good());
}

// Only TEST UNIT READY is answered NOT READY, as many times as set up, and again after the
// operator's warm-up.
TEST(Faults, NotReadyTestsAnswerOnlyTestUnitReady) {
  SimConfig c = SmallPages(1);
  c.faults.notReadyTests = 2;
  Km310 t(c);
  const Bytes testUnitReady = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(None(t, testUnitReady).Code(), sense::kBecomingReady);
  EXPECT_TRUE(None(t, {0x16, 0, 0, 0, 0, 0}).Good()) << "RESERVE UNIT is served";
  EXPECT_EQ(None(t, testUnitReady).Code(), sense::kBecomingReady);
  EXPECT_TRUE(None(t, testUnitReady).Good());
  // The set-up count of 2 is spent by now, so this starts a new run of one refusal on the live
  // target.
  t.SetNotReadyTests(1);
  EXPECT_EQ(None(t, testUnitReady).Code(), sense::kBecomingReady);
  EXPECT_TRUE(None(t, testUnitReady).Good());
  // The count is zero again here, so the refusal that follows can only come from the configured
  // value being restored.
  t.Reset();
  EXPECT_EQ(None(t, testUnitReady).Code(), sense::kBecomingReady) << "a reset puts the set-up back";
}

TEST(Faults, PaperSizeReportAnswersWidthZeroWhileItMeasures) {
  SimConfig c = SmallPages(1);
  c.faults.paperSizeZeroReads = 2;
  Km310 t(c);
  EXPECT_TRUE(ScanOne(t).Good());
  // The width is the big-endian 32-bit value in bytes 8 to 11. A reply too short to hold it fails
  // the size check and yields a value that is not zero, so it cannot pass for a width still being
  // measured.
  auto width = [&] {
    const Reply r = In(t, Read10(0x80, 0, 16), 16);
    EXPECT_TRUE(r.Good());
    EXPECT_EQ(r.data.size(), 16u);
    return r.data.size() < 12 ? 0xFFFFFFFFu
                              : static_cast<uint32_t>(r.data[8] << 24 | r.data[9] << 16 | r.data[10] << 8 | r.data[11]);
  };
  EXPECT_EQ(width(), 0u);
  EXPECT_EQ(width(), 0u);
  EXPECT_NE(width(), 0u);
}

// Sheet 1 scans, sheet 2 jams and sheet 3 scans. The jammed sheet counts as fed, hence three fed
// and none left.
TEST(Faults, JammedSheetIsTakenOutAndTheNextOneScans) {
  SimConfig c = SmallPages(3);
  c.faults.jamAtSheet = 2;
  Km310 t(c);
  EXPECT_TRUE(ScanOne(t).Good());
  ReadSide(t, 4096);
  EXPECT_EQ(Scan(t, {0}).Code(), sense::kPaperJam);
  EXPECT_TRUE(Scan(t, {0}).Good());
  EXPECT_EQ(t.SheetsFed(), 3u);
  EXPECT_EQ(t.SheetsInFeeder(), 0u);
}

TEST(Faults, HardwareErrorCodeComesFromDiagnosticResults) {
  SimConfig c = SmallPages(1);
  c.faults.hardwareErrorCode = 0x123;
  Km310 t(c);
  EXPECT_EQ(ScanOne(t).Code(), sense::kHardware);
  // The allocation length is 8. The last four bytes of the reply are the error code in big-endian
  // order, so 0x123 arrives as 00 00 01 23.
  Reply diag = In(t, {0x1C, 0, 0, 0, 8, 0}, 8);
  ASSERT_TRUE(diag.Good());
  EXPECT_EQ(diag.data, (Bytes{0x80, 0x00, 0x00, 0x04, 0x00, 0x00, 0x01, 0x23}));
  // The sheet stayed in the feeder; the fault happens once.
  EXPECT_TRUE(Scan(t, {0}).Good());
}

TEST(Faults, CoverClosedByTheOperator) {
  SimConfig c = SmallPages(1);
  c.faults.coverOpen = true;
  Km310 t(c);
  EXPECT_EQ(ScanOne(t).Code(), sense::kCoverOpen);
  t.SetCoverOpen(false);
  // The window set before the refused scan is still in place, and so is the only sheet.
  EXPECT_TRUE(Scan(t, {0}).Good());
}

TEST(Faults, EndOfSideIsAShortTransferWithTheResidue) {
  Km310 t(SmallPages(1));
  ASSERT_TRUE(ScanOne(t).Good());
  // 50 x 50 grey pixels = 2500 bytes: reads of 1000, 1000, then 500 of 1000.
  EXPECT_TRUE(In(t, Read10(0, 0, 1000), 1000).Good());
  EXPECT_TRUE(In(t, Read10(0, 0, 1000), 1000).Good());
  Reply last = In(t, Read10(0, 0, 1000), 1000);
  EXPECT_EQ(last.result.status, scsi_status::kCheckCondition);
  EXPECT_EQ(last.data.size(), 500u);
  EXPECT_EQ(last.Code(), sense::kNoSense);
  EXPECT_TRUE(last.Ili());
  // The residue is the length asked for less the length sent: 1000 - 500 = 500.
  EXPECT_EQ(last.Information(), 500u);
  // 0x70 with the valid bit 0x80 added, which marks the information field as meaningful.
  EXPECT_EQ(last.sense[0], 0xF0);
}

TEST(Faults, ShortSideEndsEarly) {
  SimConfig c = SmallPages(1);
  c.faults.shortSide = 1;
  c.faults.shortSideBytes = 700;
  Km310 t(c);
  ASSERT_TRUE(ScanOne(t).Good());
  Reply last;
  EXPECT_EQ(ReadSide(t, 512, &last).size(), 700u);
  // The second read gets 700 - 512 = 188 bytes, so the residue is 512 - 188 = 324.
  EXPECT_EQ(last.Information(), 512u - 700u % 512u);
}

TEST(Faults, HangingCommandTimesOut) {
  SimConfig c = SmallPages(1);
  // The second command with opcode 0x00 hangs for 60000 ms, far beyond the 50 ms timeout in ctx.
  c.faults.hangs.push_back(HangRule{0x00, 2, 60000});
  Km310 t(c);
  const Bytes tur = {0, 0, 0, 0, 0, 0};
  ExecContext ctx{1, 50};
  EXPECT_EQ(t.Execute(tur.data(), 6, nullptr, 0, Direction::None, ctx).status, 0);
  const auto start = std::chrono::steady_clock::now();
  ExecResult r = t.Execute(tur.data(), 6, nullptr, 0, Direction::None, ctx);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, scsi_status::kCheckCondition);
  // Byte 2 holds the sense key, here ABORTED COMMAND, and byte 12 the additional sense code.
  EXPECT_EQ(t.PendingSense()[2], 0x0B);
  EXPECT_EQ(t.PendingSense()[12], 0x80);
  // Only the second one hangs.
  EXPECT_EQ(t.Execute(tur.data(), 6, nullptr, 0, Direction::None, ctx).status, 0);
}

TEST(Faults, SenseOnDemandHitsTheNamedOccurrence) {
  SimConfig c = SmallPages(1);
  c.faults.senses.push_back(SenseRule{0x00, 2, 0x0B, 0x47, 0x00, false, 0});
  // Occurrences are counted for each opcode, so the first INQUIRY meets this rule although three
  // TEST UNIT READY commands went before it.
  c.faults.senses.push_back(SenseRule{0x12, 1, 0x00, 0x00, 0x00, true, 0x1234});
  Km310 t(c);
  const Bytes tur = {0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(None(t, tur).Good());
  Reply second = None(t, tur);
  EXPECT_EQ(second.result.status, scsi_status::kCheckCondition);
  EXPECT_EQ(second.Code(), (SenseCode{0x0B, 0x47, 0x00}));
  EXPECT_FALSE(second.Ili());
  EXPECT_TRUE(None(t, tur).Good());
  // With ILI the information field holds the bytes not transferred.
  Reply inquiry = In(t, {0x12, 0, 0, 0, 36, 0}, 36);
  EXPECT_TRUE(inquiry.Ili());
  EXPECT_EQ(inquiry.Information(), 0x1234u);
  EXPECT_EQ(inquiry.sense[0], 0xF0);
}

TEST(Faults, AbortOnDemand) {
  SimConfig c = SmallPages(1);
  // The first TEST UNIT READY is aborted, which is reported apart from a timeout; the next one
  // succeeds.
  c.faults.aborts.push_back(AbortRule{0x00, 1});
  Km310 t(c);
  const Bytes tur = {0, 0, 0, 0, 0, 0};
  ExecResult r = t.Execute(tur.data(), 6, nullptr, 0, Direction::None, ExecContext{});
  EXPECT_TRUE(r.aborted);
  EXPECT_FALSE(r.timedOut);
  EXPECT_TRUE(None(t, tur).Good());
}

TEST(Faults, CapabilityPageFollowsTheConfiguration) {
  SimConfig c = SmallPages(1);
  c.capabilities.basicXResolution = 0;
  c.capabilities.basicYResolution = 300;
  c.capabilities.windowWidth = 7200;
  Km310 t(c);
  Reply page = In(t, {0x12, 0x01, 0xF0, 0, 40, 0}, 40);
  ASSERT_TRUE(page.Good());
  ASSERT_EQ(page.data.size(), 40u);
  EXPECT_EQ(page.data[5], 0);
  EXPECT_EQ(page.data[6], 0);
  // 300 is 0x012C, split over bytes 7 and 8. The window width of 7200 is 0x1C20 and ends in bytes
  // 22 and 23.
  EXPECT_EQ(page.data[7], 0x01);
  EXPECT_EQ(page.data[8], 0x2C);
  EXPECT_EQ(page.data[20], 0);
  EXPECT_EQ(page.data[22], 0x1C);
  EXPECT_EQ(page.data[23], 0x20);
}

TEST(Faults, ShortHangIsOnlySlow) {
  SimConfig c = SmallPages(1);
  // The 20 ms delay is well inside the 5000 ms timeout, so the command completes normally.
  c.faults.hangs.push_back(HangRule{0x00, 1, 20});
  Km310 t(c);
  const Bytes tur = {0, 0, 0, 0, 0, 0};
  ExecResult r = t.Execute(tur.data(), 6, nullptr, 0, Direction::None, ExecContext{1, 5000});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace km::devsim::test
