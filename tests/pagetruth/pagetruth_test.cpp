// Every page a host gets, checked against the paper it came from. Each case scans a generated
// batch through ZonMain as km310-scan does (its settings by name, its page loop) on the simulated
// KM-310 at 150 dpi, and compares every page with the face of the paper the scanner fed: the
// page's size, where its ink lies and how straight it is, the punch holes, the colour, the side
// it names and, with blank skip, how many pages are left.
//
// One table: each image mode x each processing setting the model offers, alone, x one and both
// sides; then the demo's settings together and the scan area at a few offsets and sizes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Image.h"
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
#include "tools/HostRoot.h"

namespace {

using km::devsim::Km310;
using km::devsim::PageKind;
using km::tools::ScannedPage;
using pagetruth::Frame;
using pagetruth::Grey;

constexpr int32_t kDpi = 150;
constexpr int32_t kUnits = 1200;                // the scanner's unit: 1/1200 inch
constexpr int32_t kFeederUnits = 5104 * 2;      // the paper path's width, 8.5 inch
constexpr double kMillimetre = kDpi / 25.4;     // pixels

int32_t Pixels(int32_t units) { return static_cast<int32_t>(static_cast<int64_t>(units) * kDpi / kUnits); }
int32_t UnitsOfMm(double mm) { return static_cast<int32_t>(std::lround(mm * kUnits / 25.4)); }

enum class Mode { LineArt, Dithered, Grey, Colour };
constexpr uint32_t Bit(Mode m) { return 1u << static_cast<uint32_t>(m); }
constexpr uint32_t kBiLevel = Bit(Mode::LineArt) | Bit(Mode::Dithered);
constexpr uint32_t kAllModes = kBiLevel | Bit(Mode::Grey) | Bit(Mode::Colour);

const char* ModeName(Mode m) {
  switch (m) {
    case Mode::LineArt: return "LineArt";
    case Mode::Dithered: return "Dithered";
    case Mode::Grey: return "Grey";
    case Mode::Colour: return "Colour";
  }
  return "";
}

using Setting = std::pair<std::string, std::string>;

// What a case scans and what its pages must show.
struct TruthCase {
  std::string name;
  Mode mode = Mode::Grey;
  bool twoSided = false;
  std::string paper;                  // the generated pages, front and back in turn when two-sided
  std::vector<Setting> settings;      // --set NAME=VALUE, after the mode and the sides
  std::string pageSize = "A5";        // 148 x 210 mm
  int32_t pageWidthUnits = 6992, pageLengthUnits = 9921;
  std::optional<double> left, top, width, height;  // the scan area, -l -t -x -y in millimetres
  std::string setup;                  // more lines of the scanner's set-up (faults)
  bool paperSize = false;             // the page is the paper's size (automatic size)
  bool straighten = false;            // skewed paper comes out straight
  bool holesGone = false;             // punch holes are removed
  bool blankSkip = false;             // blank sides are not delivered
  int32_t turn = 0;                   // the page is delivered turned clockwise by so many degrees
  uint8_t backing = 0xFF;             // what the scanner sees beside the paper
};

void PrintTo(const TruthCase& c, std::ostream* out) { *out << c.name; }

// One processing setting as the model offers it.
struct SettingRow {
  const char* name;
  std::vector<Setting> settings;
  const char* paper;                  // one-sided
  const char* twoSidedPaper;
  uint32_t modes;                     // the modes the setting applies to
  bool paperSize = false, straighten = false, holesGone = false, blankSkip = false;
  int32_t turn = 0;
  uint8_t backing = 0xFF;
  bool landscape = false;             // the page size A5 (Rotated), for paper fed a quarter turn
};

// The model's processing settings, each alone. The dither is the dithered mode's own (grey and
// colour pages take none). The JPEG transfer is not in the table: the KM-310 offers uncompressed
// pages only (its Compression lists 1 in every mode).
const std::vector<SettingRow>& SettingRows() {
  static const std::vector<SettingRow> rows = {
      {"Plain", {}, "colour:a5", "colour:a5,text:a5", kAllModes},
      {"Deskew", {{"RuvDeskew", "1"}}, "skew:a5:3", "skew:a5:3,skew:a5:-2", kAllModes, false, true},
      {"AutoSize", {{"TagAutoSize", "1"}}, "text:105x148mm", "text:105x148mm,text:105x148mm", kAllModes, true},
      // Paper smaller than the page on a dark backing: the crop leaves only the paper.
      {"Crop", {{"CropDetect", "2"}}, "text:105x148mm", "text:105x148mm,text:105x148mm", kAllModes, false, false,
       false, false, 0, 0x30},
      {"HoleRemoval", {{"TagDeleteHole", "1"}}, "holes:a5", "holes:a5,text:a5", kAllModes, false, false, true},
      {"BlankSkip", {{"TagBlankSkip", "1"}}, "text:a5,blank:a5,text:a5", "text:a5,blank:a5,blank:a5,text:a5",
       kAllModes, false, false, false, true},
      {"Landscape", {{"DataOrientation", "2"}}, "text:a5", "text:a5,text:a5", kAllModes, false, false, false, false,
       270},
      {"UpsideDown", {{"DataOrientation", "3"}}, "text:a5", "text:a5,text:a5", kAllModes, false, false, false, false,
       180},
      {"EdgeEmphasis", {{"EdgeEmphasisIntensity", "5"}}, "text:a5", "text:a5,text:a5", kAllModes},
      {"Gamma", {{"Gamma", "1"}}, "text:a5", "text:a5,text:a5", kAllModes},
      {"BrightnessContrast", {{"Brightness", "170"}, {"Contrast", "6"}}, "text:a5", "text:a5,text:a5", kAllModes},
      // Punched sheets fed turned: the holes go through the paper, so the back shows them where
      // the turned front has them, and hole removal takes them from both sides, with blank skip
      // too, which then drops the blank back. Two-sided, the back's page turns the other way, as a
      // turned sheet shows it.
      {"HoleRemovalTurned90", {{"TagDeleteHole", "1"}}, "holes:a5:90", "holes:a5:90,text:a5:270", kAllModes, false,
       false, true, false, 0, 0xFF, true},
      {"HoleRemovalTurned180", {{"TagDeleteHole", "1"}}, "holes:a5:180", "holes:a5:180,text:a5:180", kAllModes, false,
       false, true},
      {"HoleRemovalTurned270", {{"TagDeleteHole", "1"}}, "holes:a5:270", "holes:a5:270,text:a5:90", kAllModes, false,
       false, true, false, 0, 0xFF, true},
      {"HoleRemovalAutoSizeTurned90", {{"TagDeleteHole", "1"}, {"TagAutoSize", "1"}}, "holes:a5:90",
       "holes:a5:90,text:a5:270", kAllModes, true, false, true},
      {"HoleRemovalBlankSkipTurned90", {{"TagDeleteHole", "1"}, {"TagBlankSkip", "1"}}, "holes:a5:90",
       "holes:a5:90,blank:a5:270", kAllModes, false, false, true, true, 0, 0xFF, true},
      {"HoleRemovalBlankSkipTurned180", {{"TagDeleteHole", "1"}, {"TagBlankSkip", "1"}}, "holes:a5:180",
       "holes:a5:180,blank:a5:180", kAllModes, false, false, true, true},
      {"HoleRemovalBlankSkipTurned270", {{"TagDeleteHole", "1"}, {"TagBlankSkip", "1"}}, "holes:a5:270",
       "holes:a5:270,blank:a5:90", kAllModes, false, false, true, true, 0, 0xFF, true},
      // Blank skip alone keeps the back of a punched sheet: its holes are marks on it.
      {"BlankSkipPunched", {{"TagBlankSkip", "1"}}, "holes:a5", "holes:a5,blank:a5", kAllModes, false, false, false,
       true},
  };
  return rows;
}

std::vector<TruthCase> AllCases() {
  std::vector<TruthCase> cases;
  for (const SettingRow& row : SettingRows()) {
    for (Mode mode : {Mode::LineArt, Mode::Dithered, Mode::Grey, Mode::Colour}) {
      if (!(row.modes & Bit(mode))) continue;
      for (bool twoSided : {false, true}) {
        TruthCase c;
        c.name = std::string(ModeName(mode)) + "_" + row.name + (twoSided ? "_TwoSided" : "_OneSided");
        c.mode = mode;
        c.twoSided = twoSided;
        c.paper = twoSided ? row.twoSidedPaper : row.paper;
        c.settings = row.settings;
        c.paperSize = row.paperSize;
        c.straighten = row.straighten;
        c.holesGone = row.holesGone;
        c.blankSkip = row.blankSkip;
        c.turn = row.turn;
        c.backing = row.backing;
        if (row.landscape) {
          c.pageSize = "A5 (Rotated)";
          std::swap(c.pageWidthUnits, c.pageLengthUnits);
        }
        cases.push_back(c);
      }
    }
  }
  // The demo's batch and settings, in colour: both sides with blank skip (the feeder's scan type
  // with TagBlankSkip), the skew straightened and the punch holes removed.
  TruthCase demo;
  demo.name = "Demo";
  demo.mode = Mode::Colour;
  demo.twoSided = true;
  demo.paper = "text:letter,blank:letter,skew:a4:4,text:a4,holes:letter,blank:letter,colour:a4,colour:a4";
  demo.settings = {{"ScanType", "3"}, {"TagBlankSkip", "1"}, {"RuvDeskew", "1"}, {"TagDeleteHole", "1"}};
  demo.pageSize = "Letter";
  demo.pageWidthUnits = 10200;
  demo.pageLengthUnits = 13200;
  demo.straighten = demo.holesGone = demo.blankSkip = true;
  cases.push_back(demo);
  // The scan area on an A4 page size at a few offsets and sizes, one side, in line art and grey.
  struct Area {
    const char* name;
    double left, top, width, height;
  };
  for (const Area& area : {Area{"Corner", 0, 0, 100, 120}, Area{"Inside", 20, 30, 100, 120},
                           Area{"RightEdge", 110, 150, 100, 147}, Area{"NarrowStrip", 70, 10, 25, 250}}) {
    for (Mode mode : {Mode::LineArt, Mode::Grey}) {
      TruthCase c;
      c.name = std::string(ModeName(mode)) + "_Area" + area.name;
      c.mode = mode;
      c.paper = "text:a4";
      c.pageSize = "A4";
      c.pageWidthUnits = 9921;
      c.pageLengthUnits = 14031;
      c.left = area.left, c.top = area.top, c.width = area.width, c.height = area.height;
      cases.push_back(c);
    }
  }
  return cases;
}

// The host's root with the driver, the scanner services and the maker's libraries, made once.
class TruthRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    m_root = std::make_unique<km::tools::HostRoot>(std::string(), false);
    km::tools::PrepareDriverRoot(*m_root, KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
  }
  void TearDown() override { m_root.reset(); }

 private:
  std::unique_ptr<km::tools::HostRoot> m_root;
};
const auto* const g_truthRoot = ::testing::AddGlobalTestEnvironment(new TruthRoot);

// What a scan gave: the pages, how the batch ended and the paper the scanner fed.
using Scan = pagetruth::Batch;

// The pages expected, in order: a side and its paper.
struct ExpectedPage {
  bool back = false;
  km::devsim::Paper paper;
};

// Scanning a case and checking its pages.
struct TruthScan {
  // Attaches a scanner with the case's paper and set-up, opens and starts the driver.
  static void StartCase(const TruthCase& c, km::tools::DriverHost& host) {
    km::devsim::ResetScanners();
    std::string error;
    const auto parsed = km::devsim::ParseConfig("generate = " + c.paper + "\n" + c.setup, &error);
    ASSERT_TRUE(parsed) << error;
    km::devsim::SimConfig config = *parsed;
    config.dpi = kDpi;
    config.duplex = c.twoSided;
    config.backing = c.backing;
    km::devsim::AttachScanner(config);
    ASSERT_NO_FATAL_FAILURE(pagetruth::StartDriver(host));
  }

  // The case's settings as km310-scan has them.
  static km::tools::ScanOptions OptionsOf(const TruthCase& c) {
    km::tools::ScanOptions options;
    options.resolution = std::to_string(kDpi);
    options.mode = c.mode == Mode::Grey ? "gray" : c.mode == Mode::Colour ? "color" : "lineart";
    if (c.twoSided) options.source = km::tools::ScanSource::Duplex;
    options.settings.push_back({"PageSize", c.pageSize});
    if (c.mode == Mode::Dithered) options.settings.push_back({"Dither", "Error Diffusion"});
    // Both sides with blank skip: the feeder's scan type with TagBlankSkip on (the duplex scan
    // type leaves blank skip off).
    if (c.twoSided && c.blankSkip && c.name != "Demo") options.settings.push_back({"ScanType", "3"});
    for (const Setting& s : c.settings) options.settings.push_back(s);
    options.left = c.left, options.top = c.top, options.width = c.width, options.height = c.height;
    return options;
  }

  // Scans the case through km310-scan's settings and page loop until the feeder is empty, and
  // closes the driver.
  static void ScanCase(const TruthCase& c, Scan& scan) {
    km::tools::DriverHost host;
    ASSERT_NO_FATAL_FAILURE(StartCase(c, host));
    pagetruth::ScanBatch(host, OptionsOf(c), scan);
  }

  // Blank paper: nothing printed, and no punch holes left on it.
  static bool IsBlank(const TruthCase& c, const km::devsim::Paper& paper) {
    return paper.source.recipe.kind == PageKind::Blank && (!paper.punched || c.holesGone);
  }

  // Blank skip reads both sides of every sheet: the back of a one-sided sheet is plain paper,
  // dropped unless punch holes through it show.
  static std::vector<ExpectedPage> ExpectedPages(const TruthCase& c, const Scan& scan) {
    std::vector<ExpectedPage> pages;
    for (const Km310::FedSheet& sheet : scan.paper) {
      for (bool back : {false, true}) {
        if (back && !c.twoSided && !c.blankSkip) continue;
        const km::devsim::Paper& paper = back ? sheet.back : sheet.front;
        if (c.blankSkip && IsBlank(c, paper)) continue;
        pages.push_back({back, paper});
      }
    }
    return pages;
  }

  // Where the paper's face lies on the page: both the paper and the page-size area are centred on
  // the paper path; the scan area starts at its left and top edges inside the page size.
  // The back of a turned sheet turns the other way (the model's DuplexOrientation 1): the sides'
  // tops lie at the same edge of the sheet.
  static Frame FrameOf(const TruthCase& c, const km::devsim::Paper& paper, const Grey& face, bool back) {
    Frame f;
    f.turn = back && c.turn % 180 != 0 ? 360 - c.turn : c.turn;
    if (c.paperSize) {
      f.width = face.width, f.height = face.height;
      return f;
    }
    // The paper as fed: a quarter turn lays it across.
    const km::devsim::PageRecipe& recipe = paper.source.recipe;
    const int32_t fedWidthUnits = km::devsim::QuarterTurns(recipe) % 2 ? recipe.lengthUnits : recipe.widthUnits;
    int32_t areaLeft = (kFeederUnits - c.pageWidthUnits) / 2, areaTop = 0;
    f.width = Pixels(c.pageWidthUnits), f.height = Pixels(c.pageLengthUnits);
    if (c.width) {
      areaLeft += UnitsOfMm(*c.left);
      areaTop += UnitsOfMm(*c.top);
      f.width = static_cast<int32_t>(std::lround(*c.width * kMillimetre));
      f.height = static_cast<int32_t>(std::lround(*c.height * kMillimetre));
    }
    const int32_t paperLeft = std::max(0, (kFeederUnits - fedWidthUnits) / 2);
    f.paperX = static_cast<int32_t>(std::lround(static_cast<double>(paperLeft - areaLeft) * kDpi / kUnits));
    f.paperY = static_cast<int32_t>(std::lround(static_cast<double>(-areaTop) * kDpi / kUnits));
    return f;
  }

  // The face of the paper as the page should show it: turned as the sheet was fed, the holes
  // gone when they are removed.
  static Grey FaceOf(const TruthCase& c, const km::devsim::Paper& paper) {
    Grey face = pagetruth::GreyOfFace(
        km::devsim::TurnClockwise(km::devsim::PaperFace(paper, kDpi), km::devsim::QuarterTurns(paper.source.recipe)));
    if (c.holesGone && paper.punched) pagetruth::ClearHoles(face, kDpi, paper.holesQuarters);
    return face;
  }

  static std::vector<std::pair<double, double>> HoleCentres(const Grey& face, const km::devsim::Paper& paper) {
    return pagetruth::HoleCentres(face, kDpi, paper.holesQuarters);
  }

  // With PAGETRUTH_PAGES naming a folder, a case's pages and their truths go there as PNG files
  // ("<case>-<n>-page.png", "<case>-<n>-truth.png"), for a person to look at.
  static void Keep(const TruthCase& c, size_t n, const km::tools::PageImage& page, const Grey& truth) {
    const char* folder = std::getenv("PAGETRUTH_PAGES");
    if (!folder || !*folder) return;
    km::tools::PageImage grey;
    grey.width = static_cast<uint32_t>(truth.width), grey.height = static_cast<uint32_t>(truth.height);
    grey.bits = 8, grey.xDpi = grey.yDpi = kDpi;
    grey.rows.assign(truth.px.begin(), truth.px.end());
    const std::string stem = std::string(folder) + "/" + c.name + "-" + std::to_string(n);
    for (const auto& [image, suffix] : {std::pair{&page, "-page.png"}, std::pair{static_cast<const km::tools::PageImage*>(&grey), "-truth.png"}}) {
      km::tools::PageFile file(stem + suffix, km::tools::WriteSettings{km::tools::FileFormat::Png});
      file.Add(*image);
      file.Commit();
    }
  }

  static void CheckPage(const TruthCase& c, size_t n, const ScannedPage& page, const ExpectedPage& expected) {
    const km::tools::PageImage& image = page.image;
    EXPECT_EQ(page.back, expected.back) << "the side the page names";
    switch (c.mode) {
      case Mode::LineArt:
      case Mode::Dithered: EXPECT_TRUE(image.IsBilevel()) << "a bi-level page"; break;
      case Mode::Grey: EXPECT_TRUE(image.samples == 1 && image.bits == 8) << "a grey page"; break;
      case Mode::Colour: EXPECT_TRUE(image.IsColour()) << "a colour page"; break;
    }
    const Grey face = FaceOf(c, expected.paper);
    const Frame frame = FrameOf(c, expected.paper, face, expected.back);
    const Grey truth = pagetruth::Expected(face, frame);
    const Grey got = pagetruth::GreyOfPage(image);
    Keep(c, n, image, truth);
    EXPECT_NEAR(got.width, truth.width, std::max(1.0, truth.width * 0.01)) << "the page's width";
    EXPECT_NEAR(got.height, truth.height, std::max(1.0, truth.height * 0.01)) << "the page's length";

    const bool ink = expected.paper.source.recipe.kind != PageKind::Blank;
    const int32_t range = c.straighten ? 96 : 24;
    const pagetruth::Alignment a = pagetruth::Align(got, truth, range);
    if (ink) {
      ASSERT_TRUE(a.found) << "the page shows no ink where the paper has";
      EXPECT_LE(std::abs(a.skewDegrees), 0.3) << "skew left on the page";
      if (!c.straighten) {
        EXPECT_LE(std::abs(a.dx), 2) << "the ink lies " << a.dx << " pixels across from the paper's";
        EXPECT_LE(std::abs(a.dy), 2) << "the ink lies " << a.dy << " lines along from the paper's";
      }
      // Straightened paper may move by what the straightening leaves: its skew over half the page.
      const int32_t tolerance =
          2 + (c.straighten ? static_cast<int32_t>(std::ceil(std::tan(std::abs(a.skewDegrees) * 3.14159265 / 180.0) *
                                                             std::max(truth.width, truth.height) / 2.0))
                            : 0);
      const pagetruth::InkMatch m = pagetruth::MatchInk(got, truth, a.dx, a.dy, tolerance);
      EXPECT_LE(m.missing, 0.02) << "of the paper's ink missing on the page (offset " << a.dx << ", " << a.dy << ")";
      EXPECT_LE(m.extra, 0.02) << "of ink on the page that the paper lacks (offset " << a.dx << ", " << a.dy << ")";
    } else {
      const std::vector<uint8_t> dark = pagetruth::InkOf(got);
      EXPECT_LE(std::count(dark.begin(), dark.end(), 1), static_cast<std::ptrdiff_t>(dark.size() / 200))
          << "ink on a page of blank paper";
    }
    if (expected.paper.punched) {
      for (auto [x, y] : HoleCentres(face, expected.paper)) {
        x += frame.paperX + a.dx, y += frame.paperY + a.dy;
        pagetruth::TurnPoint(frame, x, y);
        const double dark = pagetruth::DarkPart(got, x, y, 2.5 * kMillimetre);
        if (c.holesGone) {
          EXPECT_LE(dark, 0.05) << "a punch hole left at (" << x << ", " << y << ")";
        } else {
          EXPECT_GE(dark, 0.5) << "the punch hole at (" << x << ", " << y << ") does not show";
        }
      }
    }
    if (c.mode == Mode::Colour && expected.paper.source.recipe.kind == PageKind::Colour) {
      EXPECT_GE(pagetruth::ColourPart(image), 0.02) << "the colour sheet's colour";
    }
    // The colour sheet's blue block is a dark middle tone: solid in line art, dotted when dithered.
    if ((c.mode == Mode::LineArt || c.mode == Mode::Dithered) && expected.paper.source.recipe.kind == PageKind::Colour &&
        c.turn == 0 && !c.straighten) {
      const double inset = 4;
      const double x0 = kDpi / 2.0 + inset + frame.paperX + a.dx, y0 = face.height / 3.0 + inset + frame.paperY + a.dy;
      const double x1 = x0 + face.width / 4.0 - 2 * inset, y1 = y0 + face.height / 8.0 - 2 * inset;
      const double white = 1.0 - pagetruth::DarkPartOfBox(got, x0, y0, x1, y1);
      if (c.mode == Mode::Dithered) {
        EXPECT_GE(white, 0.1) << "the middle tone is not dithered";
      } else {
        EXPECT_LE(white, 0.02) << "the middle tone is not solid in line art";
      }
    }
  }
};

class PageTruth : public ::testing::TestWithParam<TruthCase>, protected TruthScan {};

TEST_P(PageTruth, EveryPageShowsItsPaper) {
  const TruthCase& c = GetParam();
  Scan scan;
  ASSERT_NO_FATAL_FAILURE(ScanCase(c, scan));
  EXPECT_EQ(scan.outcome.failure, 0) << scan.outcome.failedStep << " " << scan.outcome.problem;
  const std::vector<ExpectedPage> expected = ExpectedPages(c, scan);
  ASSERT_EQ(scan.pages.size(), expected.size()) << "pages delivered";
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    CheckPage(c, i + 1, scan.pages[i], expected[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PageTruth, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TruthCase>& info) { return info.param.name; });

}  // namespace

namespace {

// A scanner fault in the middle of a batch ends the page it strikes with its error: the page
// before it comes whole and matches its paper, and the page struck is not handed on, neither cut
// short nor made up to its length.
TEST(PageTruthFaults, AFaultEndsItsPageWithItsError) {
  struct Fault {
    const char* name;
    Mode mode;
    const char* setup;
    int32_t code;
  };
  for (const Fault& f : {Fault{"short side in line art", Mode::LineArt, "short_side = 2:20000", ZON_ERR_HARDWARE},
                         Fault{"short side in grey", Mode::Grey, "short_side = 2:200000", ZON_ERR_HARDWARE},
                         Fault{"short side in colour", Mode::Colour, "short_side = 2:600000", ZON_ERR_HARDWARE},
                         Fault{"jam", Mode::Grey, "jam_at = 2", ZON_ERR_PAPERJAM},
                         Fault{"double feed", Mode::LineArt, "double_feed_at = 2", ZON_ERR_DOUBLEFEED}}) {
    SCOPED_TRACE(f.name);
    TruthCase c;
    c.name = "Fault";
    c.mode = f.mode;
    c.paper = "text:a5,text:a5,text:a5";
    c.setup = f.setup;
    Scan scan;
    ASSERT_NO_FATAL_FAILURE(TruthScan::ScanCase(c, scan));
    EXPECT_EQ(km::tools::ErrorCode(scan.outcome.failure), f.code) << scan.outcome.failedStep;
    ASSERT_EQ(scan.pages.size(), 1u) << "the page before the fault, and no other";
    ASSERT_FALSE(scan.paper.empty());
    TruthScan::CheckPage(c, 1, scan.pages[0], ExpectedPage{false, scan.paper.front().front});
  }
}

// A scan area that reaches past the page size is refused before anything is scanned: the driver
// keeps an area inside its page, and a host that took the area it kept would scan less than it
// was asked for without a word. Inside the page the area is taken as given.
TEST(PageTruthArea, AnAreaPastThePageIsRefused) {
  struct Area {
    const char* name;
    const char* pageSize;
    double left, top, width, height;
    bool refused;
  };
  for (const Area& a : {Area{"A4 length on Letter", "Letter", 0, 0, 210, 297, true},
                        Area{"wider than the page from its left edge", "A4", 150, 0, 100, 100, true},
                        Area{"A4 on A4", "A4", 0, 0, 210, 297, false}}) {
    SCOPED_TRACE(a.name);
    TruthCase c;
    c.paper = "text:a4";
    c.pageSize = a.pageSize;
    c.left = a.left, c.top = a.top, c.width = a.width, c.height = a.height;
    km::tools::DriverHost host;
    ASSERT_NO_FATAL_FAILURE(TruthScan::StartCase(c, host));
    km::tools::SettingFailure failure;
    EXPECT_EQ(km::tools::ApplySettings(host, TruthScan::OptionsOf(c), failure), !a.refused) << failure.message;
    if (a.refused) {
      EXPECT_TRUE(failure.badValue);
      EXPECT_NE(failure.message.find("past the page"), std::string::npos) << failure.message;
    }
    EXPECT_EQ(host.Close(), 0);
  }
}

// Page files punched as paper is: the front's holes 12 mm from its left edge, the back's 12 mm from
// its right one, where the sheet turned over shows them. Hole removal takes them from both sides
// in every mode, without blank skip (which takes only the discs that show through both sides of
// the sheet) and with it, and the print stays. A5 page files at the scan's 150 dpi, each with a
// block of print in its middle.
TEST(PageTruthHoles, PageFilesPunchedAsPaperIsLoseTheirHoles) {
  constexpr uint32_t kWidth = 874, kHeight = 1240;  // A5
  const double holeX = 12 * kMillimetre, holeY[2] = {kHeight / 2.0 - 40 * kMillimetre, kHeight / 2.0 + 40 * kMillimetre};
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/km310-punched-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // A side: its print, and its holes at its left or right edge.
  auto side = [&](bool holesAtRight) {
    km::tools::PageImage page;
    page.width = kWidth, page.height = kHeight, page.samples = 1, page.bits = 8, page.xDpi = page.yDpi = kDpi;
    page.rows.assign(page.Stride() * kHeight, 0xFF);
    for (uint32_t y = 500; y < 740; ++y) std::fill_n(page.rows.begin() + y * page.Stride() + 250, 370, 0);
    const double cx = holesAtRight ? kWidth - 1 - holeX : holeX, r = 3 * kMillimetre;
    for (const double cy : holeY) {
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
          if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r)
            page.rows[y * page.Stride() + x] = km::devsim::kHoleShade;
    }
    return page;
  };
  for (const auto& [name, back] : {std::pair{"01.png", false}, std::pair{"02.png", true}}) {
    km::tools::PageFile file(folder + "/" + name, km::tools::WriteSettings{km::tools::FileFormat::Png});
    file.Add(side(back));
    file.Commit();
  }
  for (const Mode mode : {Mode::LineArt, Mode::Dithered, Mode::Grey, Mode::Colour}) {
    for (const bool blankSkip : {false, true}) {
      SCOPED_TRACE(std::string(ModeName(mode)) + (blankSkip ? " with blank skip" : ""));
      km::devsim::ResetScanners();
      std::string error;
      auto config = km::devsim::ParseConfig("", &error);
      ASSERT_TRUE(config) << error;
      config->pagesHostFolder = folder;
      config->dpi = kDpi;
      config->duplex = true;
      km::devsim::AttachScanner(*config);
      km::tools::DriverHost host;
      ASSERT_NO_FATAL_FAILURE(pagetruth::StartDriver(host));
      TruthCase c;
      c.mode = mode;
      c.twoSided = true;
      c.blankSkip = blankSkip;
      c.settings = {{"TagDeleteHole", "1"}};
      if (blankSkip) c.settings.push_back({"TagBlankSkip", "1"});
      Scan scan;
      pagetruth::ScanBatch(host, TruthScan::OptionsOf(c), scan);
      EXPECT_EQ(scan.outcome.failure, 0) << scan.outcome.failedStep;
      ASSERT_EQ(scan.pages.size(), 2u);
      for (size_t i = 0; i < 2; ++i) {
        const Grey page = pagetruth::GreyOfPage(scan.pages[i].image);
        ASSERT_NEAR(page.width, static_cast<int32_t>(kWidth), 4) << "page " << i + 1;
        ASSERT_NEAR(page.height, static_cast<int32_t>(kHeight), 4) << "page " << i + 1;
        EXPECT_EQ(scan.pages[i].back, i == 1);
        const double cx = i == 1 ? page.width - 1 - holeX : holeX;
        for (const double cy : holeY) {
          int32_t dark = 0;
          for (int32_t y = static_cast<int32_t>(cy - 2 * kMillimetre); y <= cy + 2 * kMillimetre; ++y)
            for (int32_t x = static_cast<int32_t>(cx - 2 * kMillimetre); x <= cx + 2 * kMillimetre; ++x)
              dark += page.At(x, y) < 128 ? 1 : 0;
          EXPECT_EQ(dark, 0) << "page " << i + 1 << ": the hole at (" << cx << ", " << cy << ") stays";
        }
        EXPECT_LT(page.At(435, 620), 128) << "page " << i + 1 << ": its print";
      }
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
