// The paper flow of the simulated scanner: feeding, simplex and duplex order, batches, the
// page memory, size and deskew reports, the panel, service data and the other data types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "devsim/PageGenerator.h"
#include "devsim/Target.h"
#include "support/DevsimTest.h"

namespace km::devsim::test {
namespace {

// At 50 dpi, with 1200 units to the inch, a pixel is 24 units, so the 2400 x 3600 unit page is 100
// x 150 samples. The byte counts and tolerances below rest on this.
constexpr int32_t kScanDpi = 50;

PageRecipe TextSpec() {
  PageRecipe s;
  s.kind = PageKind::Text;
  s.widthUnits = 2400;   // 2 inch
  s.lengthUnits = 3600;  // 3 inch
  return s;
}

// `count` is the number of printed sides, not sheets: with duplex on, two pages in a row make one
// sheet, so Pages(4, true) loads two sheets. Tests that need a recipe of their own start from
// Pages(0) and fill `generated` themselves.
SimConfig Pages(size_t count, bool duplex = false) {
  SimConfig c;
  c.dpi = kScanDpi;
  c.duplex = duplex;
  c.generated.assign(count, TextSpec());
  return c;
}

// A window lying exactly over the centred paper in 8-bit grey, so what is read can be compared
// byte for byte with the page raster, with no resampling or backing in between. The id picks the
// side: 0 is the front, 1 the back.
Window PaperWindow(uint8_t id = 0) {
  Window w;
  w.id = id;
  w.xResolution = w.yResolution = kScanDpi;
  w.x = CentredLeft(2400);
  w.width = 2400;
  w.length = 3600;
  w.composition = 2;
  return w;
}

// The grey bytes of generated page `n` read through PaperWindow.
Bytes PageBytes(uint32_t n) {
  // Pages are numbered from 1 across sides. In duplex the sheet counted from 0 as `s` has its
  // front at 2s + 1 and its back at 2s + 2, so the second sheet holds pages 3 and 4.
  const Side side = GeneratePage(TextSpec(), kScanDpi, n);
  return side.image.pixels;
}

// 2400 units at 50 dpi give 100 samples a line and 3600 give 150 lines, one white byte each.
Bytes BlankBytes() { return Bytes(100 * 150, 0xFF); }

// Reads a big-endian 32-bit field. The bytes are widened before the shift because a byte promotes
// to int, where a high byte of 0x80 or more would reach the sign bit. The caller makes sure that
// four bytes follow `at`, and casts to int32_t where the field can be negative.
uint32_t Be32At(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Fixture for tests that follow paper through one scanner. The scanner is made by Start and not in
// SetUp, because the tests differ in what they load; `target` is null until then.
class ScanFlow : public ::testing::Test {
 protected:
  // Sets both windows, so that a test can scan the front, the back or both without more
  // preparation. It may be called again within a test: the new scanner replaces the old one, and
  // its paper, modes and counters go with it.
  void Start(SimConfig config) {
    target = std::make_unique<Km310>(std::move(config));
    ASSERT_TRUE(SetWindow(*target, PaperWindow(0)).Good());
    ASSERT_TRUE(SetWindow(*target, PaperWindow(1)).Good());
  }
  // Turns batch mode on for the SCAN that follows. A limit of 0 means no limit: the batch then
  // runs until the feeder is empty.
  Reply Batch(uint16_t documents) {
    return Out(*target, DefineScanModeCdb(), ScanModePage(true, documents));
  }
  std::unique_ptr<Km310> target;
};

TEST_F(ScanFlow, SimplexSheetsComeInFeederOrder) {
  Start(Pages(2));
  for (uint32_t n = 1; n <= 2; ++n) {
    ASSERT_TRUE(Scan(*target, {0}).Good());
    EXPECT_EQ(ReadSide(*target, 1000), PageBytes(n)) << "sheet " << n;
  }
  // Two sheets were loaded and both are used up, so the third SCAN is the one that reports the
  // empty feeder.
  EXPECT_EQ(Scan(*target, {0}).Code(), sense::kNoPaper);
}

TEST_F(ScanFlow, DuplexReadsFrontThenBackOfEachSheet) {
  Start(Pages(4, true));
  // Nothing has been fed or rendered yet, so the count starts at exactly zero; setting the windows
  // adds nothing to it.
  EXPECT_EQ(target->OwnCpuSeconds(), 0.0);
  double cpu = 0;
  for (uint32_t sheet = 0; sheet < 2; ++sheet) {
    // One SCAN names both windows and feeds one sheet; the two sides then come one after the
    // other, in the order of the window list.
    ASSERT_TRUE(Scan(*target, {0, 1}).Good());
    EXPECT_EQ(ReadSide(*target, 1000), PageBytes(2 * sheet + 1)) << "front of sheet " << sheet;
    EXPECT_EQ(ReadSide(*target, 1000), PageBytes(2 * sheet + 2)) << "back of sheet " << sheet;
    EXPECT_GT(target->OwnCpuSeconds(), cpu) << "the scanner counts its making and rendering";
    cpu = target->OwnCpuSeconds();
  }
  EXPECT_EQ(target->SheetsFed(), 2u);
}

TEST_F(ScanFlow, BackOfASimplexSheetIsWhite) {
  Start(Pages(1));
  // Only the back window is scanned. The simplex sheet has no generated page for that side, so the
  // whole side is paper white, not the text of page 1.
  ASSERT_TRUE(Scan(*target, {1}).Good());
  EXPECT_EQ(ReadSide(*target, 1000), BlankBytes());
}

TEST_F(ScanFlow, BatchFeedsTheNextSheetByItselfUntilTheFeederIsEmpty) {
  Start(Pages(3));
  ASSERT_TRUE(Batch(0).Good());
  // This is the only SCAN of the test. Reading a side to its end makes the scanner feed the next
  // sheet, so the empty feeder shows up as the answer to a READ.
  ASSERT_TRUE(Scan(*target, {0}).Good());
  for (uint32_t n = 1; n <= 3; ++n) EXPECT_EQ(ReadSide(*target, 1000), PageBytes(n));
  EXPECT_EQ(In(*target, Read10(0, 0, 1000), 1000).Code(), sense::kNoPaper);
}

TEST_F(ScanFlow, BatchStopsAtItsDocumentLimitAndAtStopBatch) {
  Start(Pages(5));
  ASSERT_TRUE(Batch(2).Good());
  ASSERT_TRUE(Scan(*target, {0}).Good());
  ReadSide(*target, 1000);
  ReadSide(*target, 1000);
  // Three sheets are still in the feeder, so the refusal is a command out of sequence and not a
  // lack of paper: the batch has ended at its limit of two.
  EXPECT_EQ(In(*target, Read10(0, 0, 1000), 1000).Code(), sense::kCommandSequence);
  ASSERT_TRUE(Batch(0).Good());
  ASSERT_TRUE(Scan(*target, {0}).Good());
  // Stop batch arrives while sheet 3 is already fed but unread. That side can still be read in
  // full; what no longer happens is the feed of the next one.
  EXPECT_TRUE(None(*target, {0xD8, 0, 0, 0, 0, 0}).Good());
  ReadSide(*target, 1000);
  EXPECT_EQ(In(*target, Read10(0, 0, 1000), 1000).Code(), sense::kCommandSequence);
}

TEST_F(ScanFlow, ScanModePagesRoundTrip) {
  Start(Pages(1));
  Reply fresh = In(*target, {0xD5, 0, 0x32, 0, 20, 0}, 20);
  // The 20 bytes are a 4-byte header, the page code, the length 14 and 14 parameter bytes.
  EXPECT_EQ(fresh.data, (Bytes{0, 0, 0, 0, 0x32, 14, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Bytes page = ScanModePage(true, 100);
  page[4] |= 0x80;  // renewal
  page[6] = 2;
  ASSERT_TRUE(Out(*target, DefineScanModeCdb(), page).Good());
  // The renewal bit belongs to the command and is not stored: the code was sent as 0xB2 and reads
  // back as 0x32, while the rest of the page returns as sent.
  page[4] = 0x32;
  EXPECT_EQ(In(*target, {0xD5, 0, 0x32, 0, 20, 0}, 20).data, page);
  const Bytes addOn = {0, 0, 0, 0, 0x30, 14, 0, 0x01, 0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(Out(*target, DefineScanModeCdb(), addOn).Good());
  EXPECT_EQ(In(*target, {0xD5, 0, 0x30, 0, 20, 0}, 20).data, addOn);
  EXPECT_EQ(In(*target, {0xD5, 0x10, 0x34, 0, 90, 0}, 90).data.size(), 90u);
  // The page still carries 14 parameter bytes but claims 12. A length that does not fit the page
  // is an error in the parameters, not in the CDB.
  Bytes badLength = addOn;
  badLength[5] = 12;
  EXPECT_EQ(Out(*target, DefineScanModeCdb(), badLength).Code(), sense::kInvalidFieldInParameters);
}

TEST_F(ScanFlow, PaperSizeReport) {
  Start(Pages(1));
  // Nothing measured yet: width 0, length -1.
  Reply before = In(*target, Read10(0x80, 0, 16), 16);
  EXPECT_EQ(before.data, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(Scan(*target, {0}).Good());
  Reply size = In(*target, Read10(0x80, 0, 16), 16);
  ASSERT_TRUE(size.Good());
  EXPECT_EQ(Be32At(size.data, 0), static_cast<uint32_t>(CentredLeft(2400)));
  EXPECT_EQ(Be32At(size.data, 4), 0u);
  EXPECT_EQ(Be32At(size.data, 8), 2400u);
  EXPECT_EQ(Be32At(size.data, 12), 3600u);
  Reply limits = In(*target, Read10(0x80, 101, 16), 16);
  // The limits use the layout of the size report: x and y are 0, the width is 0x27E0 = 10208 units
  // and the length 0x41A0 = 16800 units, which is 14 inches.
  EXPECT_EQ(limits.data, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x27, 0xE0, 0, 0, 0x41, 0xA0}));
}

TEST_F(ScanFlow, MarginsBetweenWindowAndPaper) {
  Start(Pages(1));
  // The window is moved out by 120 units to the left and 240 above, then enlarged by 240 and 480.
  // That leaves 240 - 120 = 120 at the right and 480 - 240 = 240 at the bottom. The report gives
  // them as left, top, right, bottom.
  Window w = PaperWindow();
  w.x -= 120;
  w.y = -240;
  w.width += 240;
  w.length += 480;
  ASSERT_TRUE(SetWindow(*target, w).Good());
  ASSERT_TRUE(Scan(*target, {0}).Good());
  Reply m = In(*target, Read10(0x80, 1, 16), 16);
  EXPECT_EQ(Be32At(m.data, 0), 120u);
  EXPECT_EQ(Be32At(m.data, 4), 240u);
  EXPECT_EQ(Be32At(m.data, 8), 120u);
  EXPECT_EQ(Be32At(m.data, 12), 240u);
}

// With automatic size the scanner reads the sheet on to its trailing edge, however short the
// window (the driver asks for one from 10 mm before the leading edge, 14 inch long, and legal
// paper runs past its end); without it the window's lines are all it sends. A sheet that runs on
// past what it measures stops the feed as a jam.
TEST_F(ScanFlow, AutomaticSizeReadsTheSheetToItsTrailingEdge) {
  struct Row {
    const char* name;
    bool autoSize;
    int32_t windowLength;  // units, from 240 units before the leading edge
    uint32_t lines;        // at 50 dpi
  };
  // The lines expected are 160, 200 and 100. In the first row the window alone would give 100
  // lines, but reading on to the trailing edge covers 240 + 3600 = 3840 units. In the second the
  // window is the longer one and keeps its 200.
  for (const Row& row : {Row{"window ends inside the sheet", true, 2400, (3600 + 240) * kScanDpi / 1200},
                         Row{"window past the sheet", true, 4800, 4800 * kScanDpi / 1200},
                         Row{"no automatic size", false, 2400, 2400 * kScanDpi / 1200}}) {
    SCOPED_TRACE(row.name);
    Start(Pages(1));
    Window w = PaperWindow();
    w.y = -240;
    w.length = row.windowLength;
    ASSERT_TRUE(SetWindow(*target, w).Good());
    Bytes mode = ScanModePage(false, 0);
    // This bit of the scan mode page turns automatic size on; batch stays off in these cases.
    if (row.autoSize) mode[10] |= 0x20;
    ASSERT_TRUE(Out(*target, DefineScanModeCdb(), mode).Good());
    ASSERT_TRUE(Scan(*target, {0}).Good());
    EXPECT_EQ(ReadSide(*target, 4096).size(), row.lines * 100u);
    const Reply m = In(*target, Read10(0x80, 1, 16), 16);
    EXPECT_EQ(static_cast<int32_t>(Be32At(m.data, 4)), 240) << "the top margin";
    // Negative when the window ends inside the sheet: 2400 - 240 - 3600 = -1440. With automatic
    // size the part read reaches the trailing edge, so the margin is 0 instead. The 4800-unit
    // window leaves 960.
    const int32_t bottom = row.windowLength - 240 - 3600;
    EXPECT_EQ(static_cast<int32_t>(Be32At(m.data, 12)), row.autoSize ? std::max(bottom, 0) : bottom)
        << "the bottom margin of the part read";
  }

  for (const bool autoSize : {true, false}) {
    SCOPED_TRACE(autoSize ? "a sheet longer than measured, automatic size" : "the same sheet, no automatic size");
    SimConfig c = Pages(0);
    PageRecipe longSheet = TextSpec();
    // 19200 units, more than the 16800 that the scanner reports as its longest measure.
    longSheet.lengthUnits = 16 * 1200;
    c.generated = {longSheet};
    Start(c);
    Bytes mode = ScanModePage(false, 0);
    if (autoSize) mode[10] |= 0x20;
    ASSERT_TRUE(Out(*target, DefineScanModeCdb(), mode).Good());
    const Reply scan = Scan(*target, {0});
    if (autoSize) {
      // The jam is the answer to the SCAN itself, before any image data is read.
      EXPECT_EQ(scan.Code(), sense::kPaperJam);
    } else {
      EXPECT_TRUE(scan.Good());
    }
  }
}

TEST_F(ScanFlow, DeskewCornersOfASkewedSheet) {
  SimConfig c = Pages(0);
  PageRecipe skewed = TextSpec();
  skewed.kind = PageKind::Skewed;
  skewed.angleDegrees = 10;
  c.generated = {skewed};
  Start(c);
  ASSERT_TRUE(Scan(*target, {0}).Good());
  Reply d = In(*target, Read10(0x80, 100, 40), 40);
  ASSERT_EQ(d.data.size(), 40u);
  // The 40 bytes are ten signed 32-bit values, so `i` counts values and not bytes: x and y of the
  // left-top, right-top and left-bottom corners come first, and values 8 and 9 are the slant
  // vector.
  auto at = [&](size_t i) { return static_cast<int32_t>(Be32At(d.data, i * 4)); };
  const int32_t ltx = at(0), lty = at(1), rtx = at(2), rty = at(3);
  const int32_t lbx = at(4), lby = at(5);
  // Turned clockwise: the right-top corner is lower than the left-top one, the left-bottom one
  // further left; the slant vector runs along the top edge.
  EXPECT_GT(rty, lty);
  EXPECT_LT(lbx, ltx);
  EXPECT_EQ(at(8), rtx - ltx);
  EXPECT_EQ(at(9), rty - lty);
  EXPECT_NEAR(std::atan2(at(9), at(8)) * 180 / 3.14159265, 10.0, 0.1);
  // Turning must not change the lengths of the edges. The tolerance of 30 units is a little more
  // than one 24-unit pixel.
  EXPECT_NEAR(std::hypot(rtx - ltx, rty - lty), 2400, 30);
  EXPECT_NEAR(std::hypot(lbx - ltx, lby - lty), 3600, 30);
  // The size report is the box around the turned sheet.
  Reply size = In(*target, Read10(0x80, 0, 16), 16);
  // The width of the box is the sum of both edges' horizontal parts. 0.1745 is 10 degrees in
  // radians, so 2400 x 0.985 + 3600 x 0.174 gives about 2989 units.
  EXPECT_NEAR(Be32At(size.data, 8), 2400 * std::cos(0.1745) + 3600 * std::sin(0.1745), 30);
}

TEST_F(ScanFlow, ObjectPositionLoadsPositionsAndUnloads) {
  Start(Pages(1));
  const Bytes load = {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes position = {0x31, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes unload = {0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  // Positioning works on a loaded sheet and does not feed one itself, so it fails although the
  // feeder has paper.
  EXPECT_EQ(None(*target, position).Code(), sense::kNoPaper);
  EXPECT_TRUE(None(*target, load).Good());
  EXPECT_EQ(target->SheetsInFeeder(), 0u);
  EXPECT_EQ(In(*target, Read10(0x8B, 0, 1), 1).data, Bytes{1});  // the sheet at the scan position
  EXPECT_TRUE(None(*target, load).Good());                      // already loaded: no second feed
  EXPECT_TRUE(None(*target, position).Good());
  EXPECT_TRUE(None(*target, unload).Good());
  EXPECT_EQ(In(*target, Read10(0x8B, 0, 1), 1).data, Bytes{0});
  // Unloading does not put the sheet back into the feeder, so the next load finds none.
  EXPECT_EQ(None(*target, load).Code(), sense::kNoPaper);
  EXPECT_EQ(None(*target, {0x31, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}).Code(), sense::kInvalidFieldInCdb);
}

TEST_F(ScanFlow, LoadedSheetIsTheOneScanned) {
  Start(Pages(2));
  ASSERT_TRUE(None(*target, {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}).Good());
  ASSERT_TRUE(Scan(*target, {0}).Good());
  EXPECT_EQ(ReadSide(*target, 1000), PageBytes(1));
  // One of two sheets is left: the SCAN took the sheet already loaded and did not feed another.
  EXPECT_EQ(target->SheetsInFeeder(), 1u);
}

TEST_F(ScanFlow, RescanSendsTheHeldSideAgainAtTheNewWindow) {
  Start(Pages(2));
  ASSERT_TRUE(Out(*target, DefineScanModeCdb(),
                  Bytes{0, 0, 0, 0, 0x30, 14, 0, 0, 0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                  .Good());
  ASSERT_TRUE(Scan(*target, {0}).Good());
  EXPECT_EQ(ReadSide(*target, 1000), PageBytes(1));
  Window twice = PaperWindow();
  twice.xResolution = twice.yResolution = 100;
  ASSERT_TRUE(SetWindow(*target, twice).Good());
  const Bytes rescan = {0xC3, 0, 0, 0, 1, 0};
  ASSERT_TRUE(Out(*target, rescan, {0}).Good());
  // The same 2400 x 3600 unit area at 100 dpi is 200 x 300 samples. The new window applies to the
  // held side without a new feed.
  EXPECT_EQ(ReadSide(*target, 1000).size(), 200u * 300u);
  ASSERT_TRUE(Out(*target, {0xC4, 0, 0, 0, 1, 0}, {0}).Good());
  // The side is given up; outside a batch there is nothing to send again.
  EXPECT_EQ(Out(*target, rescan, {0}).Code(), sense::kCommandSequence);
  // The window id is checked before the state: no side is held here either, yet an id of 2 is
  // reported as a bad parameter and not as a sequence error.
  EXPECT_EQ(Out(*target, rescan, {2}).Code(), sense::kInvalidFieldInParameters);
}

TEST_F(ScanFlow, RescanInABatchMovesOnToTheNextSheet) {
  Start(Pages(2));
  ASSERT_TRUE(Batch(0).Good());
  ASSERT_TRUE(Scan(*target, {0}).Good());
  ReadSide(*target, 1000);
  // Giving up sheet 1 leaves the batch running, so the rescan command that follows delivers sheet
  // 2. Outside a batch the same pair ends in a sequence error, as the test above shows.
  ASSERT_TRUE(Out(*target, {0xC4, 0, 0, 0, 1, 0}, {0}).Good());
  ASSERT_TRUE(Out(*target, {0xC3, 0, 0, 0, 1, 0}, {0}).Good());
  EXPECT_EQ(ReadSide(*target, 1000), PageBytes(2));
}

TEST_F(ScanFlow, CheckScanSizeReportsAMismatchAsShortTransfer) {
  Start(Pages(1));
  ASSERT_TRUE(Scan(*target, {0}).Good());
  const Bytes check = {0xC6, 0, 0, 0, 1, 0};
  EXPECT_TRUE(Out(*target, check, {0}).Good());
  // The scanned side is 3600 units long. Shortening the window afterwards makes the two disagree,
  // which the check reports with the incorrect length indicator; with the window unchanged it
  // passed.
  Window shorter = PaperWindow();
  shorter.length = 1200;
  ASSERT_TRUE(SetWindow(*target, shorter).Good());
  Reply r = Out(*target, check, {0});
  EXPECT_EQ(r.result.status, scsi_status::kCheckCondition);
  EXPECT_TRUE(r.Ili());
}

TEST_F(ScanFlow, PanelKeysCounterAndLamp) {
  Start(Pages(2));
  target->PressKey(PanelKey::Start);
  target->PressKey(PanelKey::ManualFeed);
  Reply first = In(*target, Read10(0x84, 0, 8), 8);
  EXPECT_EQ(first.data, (Bytes{0x80, 0x04, 0, 0, 0, 0, 0, 0}));
  // The start key is a press: read once. Manual feed is a state until the driver clears it.
  EXPECT_EQ(In(*target, Read10(0x84, 0, 8), 8).data, (Bytes{0, 0x04, 0, 0, 0, 0, 0, 0}));
  // The driver writes the same 8 bytes that it reads: the zero in byte 1 clears manual feed, byte
  // 2 lights the start lamp and the last bytes set the counter.
  ASSERT_TRUE(Out(*target, Send10(0x84, 0, 8), {0, 0, 1, 0, 0, 0, 0x12, 0x34}).Good());
  EXPECT_TRUE(target->StartLed());
  EXPECT_EQ(target->PanelCounter(), 0x1234u);
  ASSERT_TRUE(Scan(*target, {0}).Good());
  // Feeding one sheet moved the counter from 0x1234 to 0x1235; the lamp stays as the driver set
  // it.
  EXPECT_EQ(In(*target, Read10(0x84, 0, 8), 8).data, (Bytes{0, 0, 1, 0, 0, 0, 0x12, 0x35}));
  // A locked key is ignored; unlocking lets it through again.
  ASSERT_TRUE(Out(*target, {0xE2, 0, 0, 0, 0, 0, 0, 0, 2, 0}, {0xC0, 0xFF}).Good());
  target->PressKey(PanelKey::Start);
  EXPECT_EQ(In(*target, Read10(0x84, 0, 8), 8).data[0], 0x00);
  ASSERT_TRUE(Out(*target, {0xE3, 0, 0, 0, 0, 0, 0, 0, 2, 0}, {0xC0, 0xFF}).Good());
  target->PressKey(PanelKey::Stop);
  // Exactly 0x40: the stop key gets through, and the start press made under the lock was dropped,
  // not kept for later.
  EXPECT_EQ(In(*target, Read10(0x84, 0, 8), 8).data[0], 0x40);
}

TEST_F(ScanFlow, ServiceDataCountsSheetsAndKeepsTheOffset) {
  Start(Pages(2));
  ASSERT_TRUE(Scan(*target, {0}).Good());
  ASSERT_TRUE(Scan(*target, {0}).Good());
  Bytes service = In(*target, Read10(0x8C, 0, 128), 128).data;
  ASSERT_EQ(service.size(), 128u);
  EXPECT_EQ(Be32At(service, 4), 2u);
  EXPECT_EQ(Be32At(service, 64), 0x4B4D3132u);
  EXPECT_EQ(Be32At(service, 68), 12u);
  // The field is signed, so it is cast back before the comparison.
  EXPECT_EQ(static_cast<int32_t>(Be32At(service, 72)), -7);
  // The write replaces the count of 2 and does not add to it, while the 9 sent in the first field
  // is ignored and reads back as 0.
  Bytes update(128, 0);
  update[3] = 9;    // the offset is not writable
  update[7] = 100;  // sheet count
  update[127] = 0x5A;
  ASSERT_TRUE(Out(*target, Send10(0x8C, 0, 128), update).Good());
  service = In(*target, Read10(0x8C, 0, 128), 128).data;
  EXPECT_EQ(Be32At(service, 0), 0u);
  EXPECT_EQ(Be32At(service, 4), 100u);
  EXPECT_EQ(service[127], 0x5A);
  // A scanner configured with an identifier of its own reports it.
  SimConfig other = Pages(1);
  other.identifier = 0x12345678;
  Start(other);
  EXPECT_EQ(Be32At(In(*target, Read10(0x8C, 0, 128), 128).data, 64), 0x12345678u);
}

TEST_F(ScanFlow, ColourLatticeShadingAndColourVerdict) {
  SimConfig c = Pages(0);
  PageRecipe colour = TextSpec();
  colour.kind = PageKind::Colour;
  c.generated = {colour};
  Start(c);
  Reply lattice = In(*target, Read10(0x03, 0x1C00, 2916), 2916);
  // The lattice has 9 x 9 x 9 = 729 entries of 4 bytes, 2916 in all. The blue index runs fastest,
  // so [0][0][1] is at byte 4 and [8][8][8] at 728 x 4 = 2912.
  ASSERT_EQ(lattice.data.size(), 2916u);
  EXPECT_EQ(Be32At(lattice.data, 4), 0x00200000u);    // [0][0][1]: blue 32
  EXPECT_EQ(Be32At(lattice.data, 2912), 0x00FFFFFFu);  // [8][8][8]: white
  Reply shading = In(*target, {0x28, 0, 0x91, 0, 0x0A, 30, 0, 0, 8, 0}, 8);
  // Green levels of the front (even bytes) and back sensor at 300 dpi.
  EXPECT_EQ(shading.data, (Bytes{0xE0, 0xD8, 0xE0, 0xD8, 0xE0, 0xD8, 0xE0, 0xD8}));
  // Before a sheet has been scanned there is no verdict, and all eight bytes are zero.
  EXPECT_EQ(In(*target, Read10(0xA0, 0, 8), 8).data, Bytes(8, 0));
  ASSERT_TRUE(Scan(*target, {0}).Good());
  Reply verdict = In(*target, Read10(0xA0, 0, 8), 8);
  EXPECT_EQ(verdict.data[0], 1);
  EXPECT_GT(verdict.data[1] << 8 | verdict.data[2], 0);
  // The verdict has a part for each side: the front starts at byte 0, the back at byte 4. A
  // simplex sheet has a white back, so that part finds no colour.
  EXPECT_EQ(verdict.data[4], 0);  // the white back
  Bytes table = {0x01, 0x23, 0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(Out(*target, {0x2A, 0, 0x03, 0, 0x9D, 0, 0, 0, 12, 0}, table).Good());
  // An unknown table id and, below, an unknown data type are both refused as a bad CDB field.
  EXPECT_EQ(In(*target, Read10(0x03, 0x1234, 256), 256).Code(), sense::kInvalidFieldInCdb);
  EXPECT_EQ(In(*target, Read10(0x55, 0, 8), 8).Code(), sense::kInvalidFieldInCdb);
}

}  // namespace
}  // namespace km::devsim::test
