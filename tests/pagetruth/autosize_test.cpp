// Automatic size as a user turns it on, with what goes with it: every page is its paper's size and
// straight. Each case scans a generated batch through ZonMain as km310-scan does (its settings by
// name, its page loop) on the simulated KM-310 at 150 dpi with TagAutoSize on, and compares every
// page with the face of the paper the scanner fed: the page's size, where its ink lies, how
// straight it is, the side it names.
//
// One table: automatic size x deskew x the page's turn x one and both sides, in grey and line
// art; the settings that read each side again (hole removal, blank skip) and the demo's; then
// batches of mixed paper sizes (A5, A4, Letter, legal) and the longest sheets the scanner takes,
// in every mode. Last, a sheet longer than the scanner measures ends the batch.
//
// The driver's root comes from the program's environment (pagetruth_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "devsim/Config.h"
#include "devsim/PageGenerator.h"
#include "devsim/Registry.h"
#include "kit/base/ZonCodes.h"
#include "scan/DriverHost.h"
#include "scan/DriverRoot.h"
#include "scan/PageFile.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"
#include "scan/ScanSettings.h"
#include "support/PaperTruth.h"
#include "support/TruthBatch.h"

namespace autosize_truth {

using km::devsim::Km310;
using km::devsim::PageKind;
using km::tools::ScannedPage;
using pagetruth::Frame;
using pagetruth::Grey;

constexpr int32_t kSizeDpi = 150;
constexpr int32_t kSizeFeederUnits = 5104 * 2;  // the paper path's width, 8.5 inch

// What a case scans and what its pages must show.
struct SizeCase {
  std::string name;
  std::string mode = "gray";        // km310-scan's --mode
  bool twoSided = false;
  std::string paper;                // generated pages, front and back in turn when two-sided
  bool deskew = false;              // RuvDeskew
  int32_t dataOrientation = 0;      // DataOrientation when not 0
  int32_t turn = 0;                 // the front is delivered turned clockwise by so many degrees
  uint8_t backing = 0xFF;           // what the scanner sees beside the paper
  std::vector<std::pair<std::string, std::string>> more;  // further --set NAME=VALUE
  bool blankSkip = false;           // blank sides are not delivered
  bool holesGone = false;           // punch holes are removed
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

// The page turn a DataOrientation gives.
int32_t TurnOf(int32_t dataOrientation) { return dataOrientation == 2 ? 270 : dataOrientation == 3 ? 180 : 0; }

std::vector<SizeCase> SizeCases() {
  std::vector<SizeCase> cases;
  // Automatic size x deskew x turn x sides. Upright paper of two sizes without deskew; skewed
  // paper (both ways) with it. A sheet's back has the front's size and skew.
  for (const char* mode : {"gray", "lineart"}) {
    for (bool deskew : {false, true}) {
      for (int32_t orientation : {0, 2, 3}) {
        for (bool twoSided : {false, true}) {
          SizeCase c;
          c.name = std::string(mode == std::string("gray") ? "Grey" : "LineArt") + (deskew ? "_Deskew" : "") +
                   (orientation == 2 ? "_Landscape" : orientation == 3 ? "_UpsideDown" : "") +
                   (twoSided ? "_TwoSided" : "_OneSided");
          c.mode = mode;
          c.twoSided = twoSided;
          c.deskew = deskew;
          c.dataOrientation = orientation;
          c.turn = TurnOf(orientation);
          if (deskew) {
            c.paper = twoSided ? "skew:a5:4,skew:a5:4,skew:letter:-2,skew:letter:-2" : "skew:a5:4,skew:letter:-2";
          } else {
            c.paper = twoSided ? "text:a5,text:a5,text:letter,text:letter" : "text:a5,text:letter";
          }
          cases.push_back(c);
        }
      }
    }
  }
  // Skewed paper on a dark backing: the straightened page holds the paper and nothing beside it.
  for (const char* mode : {"gray", "color"}) {
    SizeCase c;
    c.name = std::string(mode == std::string("gray") ? "Grey" : "Colour") + "_Deskew_DarkBacking";
    c.mode = mode;
    c.paper = "skew:a5:4,skew:a4:-3";
    c.deskew = true;
    c.backing = 0x30;
    cases.push_back(c);
  }
  // Hole removal and blank skip read each side again from the scanner's memory: the page then
  // comes through a window around the measured paper, not the one its corners were measured in.
  // Sizes change from sheet to sheet: each sheet is measured afresh, its corners its own.
  SizeCase holes;
  holes.name = "Grey_HoleRemoval_MixedSizes";
  holes.paper = "text:a5,text:letter,text:a5,text:legal";
  holes.more = {{"TagDeleteHole", "1"}};
  cases.push_back(holes);
  SizeCase holesDeskew;
  holesDeskew.name = "Grey_Deskew_HoleRemoval_MixedSizes";
  holesDeskew.paper = "skew:a5:4,skew:letter:-2,skew:a5:3";
  holesDeskew.deskew = true;
  holesDeskew.more = {{"TagDeleteHole", "1"}};
  cases.push_back(holesDeskew);
  SizeCase holesDuplex = holesDeskew;
  holesDuplex.name = "LineArt_Deskew_HoleRemoval_MixedSizes_TwoSided";
  holesDuplex.mode = "lineart";
  holesDuplex.twoSided = true;
  holesDuplex.paper = "skew:a5:4,skew:a5:4,skew:letter:-2,skew:letter:-2,skew:a5:3,skew:a5:3";
  cases.push_back(holesDuplex);
  SizeCase blankSkip;
  blankSkip.name = "Colour_Deskew_BlankSkip_TwoSided";
  blankSkip.mode = "color";
  blankSkip.twoSided = true;
  blankSkip.paper = "skew:a4:3,skew:a4:3,colour:a5,colour:a5,skew:letter:-2,skew:letter:-2";
  blankSkip.deskew = true;
  blankSkip.more = {{"ScanType", "3"}, {"TagBlankSkip", "1"}};
  cases.push_back(blankSkip);
  // Direction recognition reads each side again through passes of its own resolution: the
  // straightened page is still its paper's size, to the pixel.
  for (const char* mode : {"lineart", "gray"}) {
    SizeCase direction;
    direction.name = std::string(mode == std::string("gray") ? "Grey" : "LineArt") + "_Deskew_Direction_MixedSizes";
    direction.mode = mode;
    direction.paper = "text:a5,skew:letter:2,text:a4,skew:a4:3";
    direction.deskew = true;
    direction.more = {{"RecognizeDirection", "1"}};
    cases.push_back(direction);
  }
  // The demo's batch and settings: Letter and A4 sheets, both sides with blank skip, the skew
  // straightened and the punch holes removed.
  SizeCase demo;
  demo.name = "Colour_Demo";
  demo.mode = "color";
  demo.twoSided = true;
  demo.paper = "text:letter,blank:letter,skew:a4:4,text:a4,holes:letter,blank:letter,colour:a4,colour:a4";
  demo.deskew = true;
  demo.more = {{"ScanType", "3"}, {"TagBlankSkip", "1"}, {"TagDeleteHole", "1"}};
  demo.blankSkip = demo.holesGone = true;
  cases.push_back(demo);
  // Mixed paper sizes in one batch, and the longest sheets (legal is 14 inch, the scanner's
  // longest window, which automatic size starts 10 mm before the leading edge).
  for (const char* mode : {"lineart", "gray", "color"}) {
    const std::string m = mode == std::string("lineart") ? "LineArt" : mode == std::string("gray") ? "Grey" : "Colour";
    SizeCase mixed;
    mixed.name = m + "_MixedSizes";
    mixed.mode = mode;
    mixed.paper = "text:a5,text:a4,text:letter,text:legal,colour:a5,colour:legal";
    cases.push_back(mixed);
    SizeCase mixedDeskew = mixed;
    mixedDeskew.name = m + "_MixedSizes_Deskew_TwoSided";
    mixedDeskew.twoSided = true;
    mixedDeskew.deskew = true;
    mixedDeskew.paper = "skew:a5:3,skew:a5:3,skew:a4:-2,skew:a4:-2,skew:letter:2,skew:letter:2,skew:legal:-2,skew:legal:-2";
    cases.push_back(mixedDeskew);
  }
  SizeCase longest;
  longest.name = "Grey_LongestSheets";
  longest.paper = "text:8.5x13.6in,text:8.5x13.7in,text:legal";
  cases.push_back(longest);
  SizeCase longestDeskew;
  longestDeskew.name = "Grey_LongestSheets_Deskew";
  longestDeskew.paper = "skew:8.5x13.7in:3,skew:legal:-3";
  longestDeskew.deskew = true;
  cases.push_back(longestDeskew);
  return cases;
}

// What a scan gave: the pages, how the batch ended and the paper the scanner fed.
using SizeScan = pagetruth::Batch;

// Scans a case through km310-scan's settings and page loop until the feeder is empty.
void ScanSizeCase(const SizeCase& c, SizeScan& scan) {
  km::devsim::ResetScanners();
  std::string error;
  const auto parsed = km::devsim::ParseConfig("generate = " + c.paper + "\n", &error);
  ASSERT_TRUE(parsed) << error;
  km::devsim::SimConfig config = *parsed;
  config.dpi = kSizeDpi;
  config.duplex = c.twoSided;
  config.backing = c.backing;
  km::devsim::AttachScanner(config);
  km::tools::DriverHost host;
  ASSERT_NO_FATAL_FAILURE(pagetruth::StartDriver(host));

  km::tools::ScanOptions options;
  options.resolution = std::to_string(kSizeDpi);
  options.mode = c.mode;
  if (c.twoSided) options.source = km::tools::ScanSource::Duplex;
  options.settings.push_back({"TagAutoSize", "1"});
  if (c.deskew) options.settings.push_back({"RuvDeskew", "1"});
  if (c.dataOrientation != 0) options.settings.push_back({"DataOrientation", std::to_string(c.dataOrientation)});
  for (const auto& [name, value] : c.more) options.settings.push_back({name, value});
  pagetruth::ScanBatch(host, options, scan);
}

// With PAGETRUTH_PAGES naming a folder, the pages and their truths go there as PNG files
// ("AutoSize_<case>-<n>-page.png", "...-truth.png"), for a person to look at.
void KeepSizePage(const SizeCase& c, size_t n, const km::tools::PageImage& page, const Grey& truth) {
  const char* folder = std::getenv("PAGETRUTH_PAGES");
  if (!folder || !*folder) return;
  km::tools::PageImage grey;
  grey.width = static_cast<uint32_t>(truth.width), grey.height = static_cast<uint32_t>(truth.height);
  grey.bits = 8, grey.xDpi = grey.yDpi = kSizeDpi;
  grey.rows.assign(truth.px.begin(), truth.px.end());
  const std::string stem = std::string(folder) + "/AutoSize_" + c.name + "-" + std::to_string(n);
  for (const auto& [image, suffix] :
       {std::pair{&page, "-page.png"}, std::pair{static_cast<const km::tools::PageImage*>(&grey), "-truth.png"}}) {
    km::tools::PageFile file(stem + suffix, km::tools::WriteSettings{km::tools::FileFormat::Png});
    file.Add(*image);
    file.Commit();
  }
}

// The page is its paper, upright and straight: the paper's face at the page's size, turned as the
// case turns it (the back of a sheet the other way round for a quarter turn).
void CheckSizePage(const SizeCase& c, size_t n, const ScannedPage& page, const km::devsim::Paper& paper, bool back) {
  Grey face = pagetruth::GreyOfFace(km::devsim::PaperFace(paper, kSizeDpi));
  if (c.holesGone)
    pagetruth::ClearHoles(face, kSizeDpi, paper.holesQuarters - km::devsim::QuarterTurns(paper.source.recipe));
  Frame frame;
  frame.width = face.width, frame.height = face.height;
  frame.turn = back && c.turn % 180 != 0 ? 360 - c.turn : c.turn;
  const Grey truth = pagetruth::Expected(face, frame);
  const Grey got = pagetruth::GreyOfPage(page.image);
  KeepSizePage(c, n, page.image, truth);
  EXPECT_EQ(page.back, back) << "the side the page names";
  // The page is the paper as the scanner measures it: a straightened sheet the size its corners
  // give (the paper's), else the measured rectangle, whose width the scanner takes in steps of
  // 12 units of 1/1200 inch (the paper lies centred on the paper path).
  int32_t width = face.width, length = face.height;
  if (!c.deskew) {
    const int32_t units = width * 1200 / kSizeDpi, left = (kSizeFeederUnits - units) / 2;
    width = static_cast<int32_t>((int64_t{left} + units / 12 * 12) * kSizeDpi / 1200 - int64_t{left} * kSizeDpi / 1200);
  }
  if (frame.turn % 180 != 0) std::swap(width, length);
  // A skewed sheet's corners are whole units of the scanner, rounded: its straightened size is
  // the paper's within a pixel. With hole removal the corners stay as the punch-hole pass read
  // them, in pixels of its 100 dpi: within a pixel too.
  const bool holeRemoval = std::any_of(c.more.begin(), c.more.end(), [](const auto& s) { return s.first == "TagDeleteHole"; });
  const bool rounded = c.deskew && ((paper.source.recipe.kind == PageKind::Skewed && paper.source.recipe.angleDegrees != 0.0) ||
                                    holeRemoval);
  EXPECT_NEAR(got.width, width, rounded ? 1 : 0) << "the page's width";
  EXPECT_NEAR(got.height, length, rounded ? 1 : 0) << "the page's length";

  if (paper.source.recipe.kind == PageKind::Blank) {
    const std::vector<uint8_t> dark = pagetruth::InkOf(got);
    EXPECT_LE(std::count(dark.begin(), dark.end(), 1), static_cast<std::ptrdiff_t>(dark.size() / 200))
        << "ink on a page of blank paper";
    return;
  }
  const pagetruth::Alignment a = pagetruth::Align(got, truth, 24);
  ASSERT_TRUE(a.found) << "the page shows no ink where the paper has";
  EXPECT_LE(std::abs(a.skewDegrees), 0.3) << "skew left on the page";
  // Straightened paper lies where the paper's corners put it, within what the rotation rounds.
  const int32_t near = c.deskew ? 3 : 2;
  EXPECT_LE(std::abs(a.dx), near) << "the ink lies " << a.dx << " pixels across from the paper's";
  EXPECT_LE(std::abs(a.dy), near) << "the ink lies " << a.dy << " lines along from the paper's";
  const pagetruth::InkMatch m = pagetruth::MatchInk(got, truth, a.dx, a.dy, c.deskew ? 3 : 2);
  EXPECT_LE(m.missing, 0.02) << "of the paper's ink missing on the page";
  EXPECT_LE(m.extra, 0.02) << "of ink on the page that the paper lacks (the backing beside the paper counts)";
}

class PageTruthAutoSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PageTruthAutoSize, EveryPageIsItsPaperStraight) {
  const SizeCase& c = GetParam();
  SizeScan scan;
  ASSERT_NO_FATAL_FAILURE(ScanSizeCase(c, scan));
  EXPECT_EQ(scan.outcome.failure, 0) << scan.outcome.failedStep << " " << scan.outcome.problem;
  std::vector<std::pair<km::devsim::Paper, bool>> expected;
  // Blank paper with blank skip is not delivered (unless holes it keeps show through it).
  auto delivered = [&](const km::devsim::Paper& paper) {
    return !c.blankSkip || paper.source.recipe.kind != PageKind::Blank || (paper.punched && !c.holesGone);
  };
  for (const Km310::FedSheet& sheet : scan.paper) {
    if (delivered(sheet.front)) expected.emplace_back(sheet.front, false);
    if (c.twoSided && delivered(sheet.back)) expected.emplace_back(sheet.back, true);
  }
  ASSERT_EQ(scan.pages.size(), expected.size()) << "pages delivered";
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    CheckSizePage(c, i + 1, scan.pages[i], expected[i].first, expected[i].second);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PageTruthAutoSize, ::testing::ValuesIn(SizeCases()),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// A sheet that runs on past what the scanner measures stops the batch as a paper jam: the page
// before it comes whole, and nothing is made of the long sheet.
TEST(PageTruthAutoSizeLimits, ASheetLongerThanTheScannerMeasuresJams) {
  SizeCase c;
  c.name = "TooLong";
  c.paper = "text:a5,text:8.5x16in,text:a5";
  SizeScan scan;
  ASSERT_NO_FATAL_FAILURE(ScanSizeCase(c, scan));
  EXPECT_EQ(km::tools::ErrorCode(scan.outcome.failure), ZON_ERR_PAPERJAM) << scan.outcome.failedStep;
  ASSERT_EQ(scan.pages.size(), 1u) << "the page before the long sheet, and no other";
  ASSERT_FALSE(scan.paper.empty());
  CheckSizePage(c, 1, scan.pages[0], scan.paper.front().front, false);
}

}  // namespace autosize_truth
