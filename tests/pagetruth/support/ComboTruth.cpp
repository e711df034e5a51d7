#include "support/ComboTruth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Image.h"
#include "devsim/PageGenerator.h"
#include "devsim/PunchHoles.h"
#include "devsim/Registry.h"
#include "scan/DriverHost.h"
#include "scan/PageFile.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"
#include "support/PaperTruth.h"
#include "support/TruthBatch.h"

namespace pagetruth {

namespace {

using km::devsim::PageKind;

constexpr int32_t kComboDpi = 150;  // the lowest resolution the KM-310 offers
constexpr int32_t kComboFeederUnits = 5104 * 2;  // the paper path's width, 8.5 inch
constexpr int32_t kComboLetterWidth = 10200, kComboLetterLength = 13200;  // the page size, Letter
constexpr int32_t kComboLongestUnits = 16800;                              // 14 inch

int32_t ComboPixels(int32_t units) { return static_cast<int32_t>(static_cast<int64_t>(units) * kComboDpi / 1200); }

const char* ComboModeName(ComboMode m) {
  switch (m) {
    case ComboMode::LineArt: return "LineArt";
    case ComboMode::Grey: return "Grey";
    case ComboMode::Colour: return "Colour";
  }
  return "";
}

// A paper size's sheets: straight and punched through (a blank back, or a blank sheet after it
// when one-sided), skewed, and turned: a quarter turn where the sheet fits the feeder so (the
// back a quarter the other way, as a turned sheet shows it), else upside down.
std::string SheetsOf(const std::string& size, bool twoSided) {
  const bool quarter = size == "a5";
  const std::string turned = "text:" + size + (quarter ? ":90" : ":180");
  const std::string turnedBack = "text:" + size + (quarter ? ":270" : ":180");
  if (!twoSided) return "holes:" + size + ",blank:" + size + ",skew:" + size + ":3," + turned;
  return "holes:" + size + ",blank:" + size + ",skew:" + size + ":3,skew:" + size + ":3," + turned + "," + turnedBack;
}

std::vector<std::pair<std::string, std::string>> ComboPapers(bool twoSided) {
  std::vector<std::pair<std::string, std::string>> papers;
  for (const char* size : {"a5", "a4", "letter", "legal"}) {
    std::string name = size;
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    papers.emplace_back(name, SheetsOf(size, twoSided));
  }
  papers.emplace_back("Mixed", twoSided ? "holes:a4,blank:a4,skew:a5:3,skew:a5:3,text:a5:90,text:a5:270,"
                                          "text:legal:180,text:legal:180"
                                        : "holes:a4,blank:a5,skew:legal:-2,text:a5:90,text:letter:180");
  return papers;
}

// The side of the paper as the scanner sees it: turned and skewed as fed, the holes through it.
km::devsim::Image FedImage(const km::devsim::Paper& paper) {
  km::devsim::Image image = km::devsim::GeneratePage(paper.source.recipe, kComboDpi, paper.source.pageNumber).image;
  if (paper.punched && paper.source.recipe.kind != PageKind::Holes)
    km::devsim::PunchHoles(image, paper.holesQuarters);
  return image;
}

bool IsBlankPaper(const ComboCase& c, const km::devsim::Paper& paper) {
  return paper.source.recipe.kind == PageKind::Blank && (!paper.punched || c.holeRemoval);
}

// With PAGETRUTH_PAGES naming a folder, the page and its truth go there as PNG files
// ("Combo_<case>-<n>-page.png", "...-truth.png").
void KeepComboPage(const ComboCase& c, size_t n, const km::tools::PageImage& page, const Grey& truth) {
  const char* folder = std::getenv("PAGETRUTH_PAGES");
  if (!folder || !*folder) return;
  km::tools::PageImage grey;
  grey.width = static_cast<uint32_t>(truth.width), grey.height = static_cast<uint32_t>(truth.height);
  grey.bits = 8, grey.xDpi = grey.yDpi = kComboDpi;
  grey.rows.assign(truth.px.begin(), truth.px.end());
  const std::string stem = std::string(folder) + "/Combo_" + c.name + "-" + std::to_string(n);
  for (const auto& [image, suffix] :
       {std::pair{&page, "-page.png"}, std::pair{static_cast<const km::tools::PageImage*>(&grey), "-truth.png"}}) {
    km::tools::PageFile file(stem + suffix, km::tools::WriteSettings{km::tools::FileFormat::Png});
    file.Add(*image);
    file.Commit();
  }
}

// A page against its paper. The truth is the paper as fed, turned upright when the direction is
// recognised on a side with print, straightened when deskew straightens a skewed sheet, at the
// paper's own size with automatic size, else on the Letter page size centred on the paper path.
void CheckComboPage(const ComboCase& c, size_t n, const km::tools::ScannedPage& page, const km::devsim::Paper& paper,
                    bool back) {
  const km::devsim::PageRecipe& recipe = paper.source.recipe;
  const bool skewed = recipe.kind == PageKind::Skewed && recipe.angleDegrees != 0.0;
  const int32_t quarter = skewed ? 0 : (static_cast<int32_t>(std::lround(recipe.angleDegrees)) % 360 + 360) % 360;
  const bool print = recipe.kind != PageKind::Blank;
  const bool straightened = c.deskew && skewed;

  EXPECT_EQ(page.back, back) << "the side the page names";
  switch (c.mode) {
    case ComboMode::LineArt: EXPECT_TRUE(page.image.IsBilevel()) << "a bi-level page"; break;
    case ComboMode::Grey: EXPECT_TRUE(page.image.samples == 1 && page.image.bits == 8) << "a grey page"; break;
    case ComboMode::Colour: EXPECT_TRUE(page.image.IsColour()) << "a colour page"; break;
  }

  Grey face = GreyOfFace(straightened ? km::devsim::PaperFace(paper, kComboDpi) : FedImage(paper));
  // Where the holes lie on the face: as fed (a skewed sheet's face is upright either way).
  const int32_t holesQuarters = paper.holesQuarters;
  if (c.holeRemoval && paper.punched) ClearHoles(face, kComboDpi, holesQuarters);
  Frame frame;
  frame.turn = c.direction && print ? (360 - quarter) % 360 : 0;
  const int32_t feeder = ComboPixels(kComboFeederUnits);
  if (c.autoSize) {
    // The paper path is as wide as the scanner reads and its longest window 14 inch: a skewed
    // sheet wider or longer than that is cut there.
    frame.width = std::min(face.width, feeder), frame.height = std::min(face.height, ComboPixels(kComboLongestUnits));
  } else {
    // The Letter page size, centred on the paper path, with the paper where it was fed; with
    // deskew the sheet its corners give is laid at the page's top left corner.
    frame.width = ComboPixels(kComboLetterWidth), frame.height = ComboPixels(kComboLetterLength);
    const int32_t fedUnits = face.width * 1200 / kComboDpi;
    if (!c.deskew)
      frame.paperX = ComboPixels(std::max(0, (kComboFeederUnits - fedUnits) / 2) -
                                 (kComboFeederUnits - kComboLetterWidth) / 2);
  }
  const Grey truth = Expected(face, frame);
  const Grey got = GreyOfPage(page.image);
  KeepComboPage(c, n, page.image, truth);
  EXPECT_NEAR(got.width, truth.width, 2) << "the page's width";
  EXPECT_NEAR(got.height, truth.height, 2) << "the page's length";

  if (!print) {
    if (!paper.punched || c.holeRemoval) {
      const std::vector<uint8_t> dark = InkOf(got);
      EXPECT_LE(std::count(dark.begin(), dark.end(), 1), static_cast<std::ptrdiff_t>(dark.size() / 200))
          << "ink on a page of blank paper";
    }
  } else {
    const Alignment a = Align(got, truth, 24);
    ASSERT_TRUE(a.found) << "the page shows no ink where the paper has";
    EXPECT_LE(std::abs(a.skewDegrees), 0.3) << "skew left on the page, or the page turned the wrong way";
    // Straightened paper lies where its corners put it, within what the rotation rounds.
    const int32_t near = straightened ? 3 : 2;
    EXPECT_LE(std::abs(a.dx), near) << "the ink lies " << a.dx << " pixels across from the paper's";
    EXPECT_LE(std::abs(a.dy), near) << "the ink lies " << a.dy << " lines along from the paper's";
    const int32_t tolerance = near;
    const InkMatch m = MatchInk(got, truth, a.dx, a.dy, tolerance);
    EXPECT_LE(m.missing, 0.02) << "of the paper's ink missing on the page (offset " << a.dx << ", " << a.dy << ")";
    EXPECT_LE(m.extra, 0.02) << "of ink on the page that the paper lacks (offset " << a.dx << ", " << a.dy << ")";
  }
  if (paper.punched && frame.turn == 0) {
    for (auto [x, y] : HoleCentres(face, kComboDpi, holesQuarters)) {
      x += frame.paperX, y += frame.paperY;
      const double dark = DarkPart(got, x, y, 2.5 * kComboDpi / 25.4);
      if (c.holeRemoval) {
        EXPECT_LE(dark, 0.05) << "a punch hole left at (" << x << ", " << y << ")";
      } else {
        EXPECT_GE(dark, 0.5) << "the punch hole at (" << x << ", " << y << ") does not show";
      }
    }
  }
}

}  // namespace

std::vector<ComboCase> ComboCases(ComboMode mode, bool twoSided) {
  std::vector<ComboCase> cases;
  const auto papers = ComboPapers(twoSided);
  for (size_t paperIndex = 0; paperIndex < papers.size(); ++paperIndex) {
    const auto& [paperName, paper] = papers[paperIndex];
    for (uint32_t bits = 0; bits < 32; ++bits) {
      // Each combination of the settings on each paper runs once, in one of the three modes
      // one- or two-sided, in turn: every combination meets five of the six, and every mode
      // and side setting every paper.
      const uint32_t slot = (bits + static_cast<uint32_t>(paperIndex)) % 6;
      if (slot != static_cast<uint32_t>(mode) * 2 + (twoSided ? 1 : 0)) continue;
      ComboCase c;
      c.mode = mode;
      c.twoSided = twoSided;
      c.paper = paper;
      c.blankSkip = (bits & 1) != 0;
      c.autoSize = (bits & 2) != 0;
      c.deskew = (bits & 4) != 0;
      c.direction = (bits & 8) != 0;
      c.holeRemoval = (bits & 16) != 0;
      c.name = std::string(ComboModeName(mode)) + "_" + paperName + (twoSided ? "_TwoSided" : "_OneSided");
      if (bits == 0) c.name += "_Plain";
      if (c.blankSkip) c.name += "_BlankSkip";
      if (c.autoSize) c.name += "_AutoSize";
      if (c.deskew) c.name += "_Deskew";
      if (c.direction) c.name += "_Direction";
      if (c.holeRemoval) c.name += "_HoleRemoval";
      cases.push_back(c);
    }
  }
  // The blank back of a punched sheet, blank skip dropping it once the holes are gone, with
  // automatic size and deskew (the blank test then reads the window around the sheet): one sheet
  // of another size for each mode and side setting, from narrow sheets with wide margins to
  // sheets nearly as wide as the feeder.
  const char* const backSizes[] = {"140x200mm", "150x210mm", "180x250mm", "190x270mm", "200x280mm", "205x290mm"};
  const std::string size = backSizes[static_cast<size_t>(mode) * 2 + (twoSided ? 1 : 0)];
  ComboCase back;
  back.mode = mode;
  back.twoSided = twoSided;
  back.paper = "holes:" + size + (twoSided ? ",blank:" + size : std::string());
  back.blankSkip = back.autoSize = back.deskew = back.holeRemoval = true;
  back.name = std::string(ComboModeName(mode)) + "_PunchedBack_" + size + (twoSided ? "_TwoSided" : "_OneSided");
  cases.push_back(back);
  return cases;
}

void RunComboCase(const ComboCase& c) {
  // The hole finder takes a disc that lies wholly within 25 mm of the image's edges. An A5
  // sheet lies centred on the paper path, about 34 mm in from the edges of a Letter-wide image,
  // its holes about 46 mm: only automatic size, which cuts the image to the sheet, brings them
  // within reach.
  if (c.holeRemoval && c.paper.rfind("holes:a5", 0) == 0 && !c.autoSize)
    GTEST_SKIP() << "holes of an A5 sheet on a wider image lie farther in than the hole finder looks";
  km::devsim::ResetScanners();
  std::string error;
  const auto parsed = km::devsim::ParseConfig("generate = " + c.paper + "\n", &error);
  ASSERT_TRUE(parsed) << error;
  km::devsim::SimConfig config = *parsed;
  config.dpi = kComboDpi;
  config.duplex = c.twoSided;
  km::devsim::AttachScanner(config);
  km::tools::DriverHost host;
  ASSERT_NO_FATAL_FAILURE(StartDriver(host));

  km::tools::ScanOptions options;
  options.resolution = std::to_string(kComboDpi);
  options.mode = c.mode == ComboMode::Grey ? "gray" : c.mode == ComboMode::Colour ? "color" : "lineart";
  if (c.twoSided) options.source = km::tools::ScanSource::Duplex;
  options.settings.push_back({"PageSize", "Letter"});
  // Both sides with blank skip: the feeder's scan type (the duplex scan type keeps every side).
  if (c.twoSided && c.blankSkip) options.settings.push_back({"ScanType", "3"});
  // Recognition first: switching it on puts the data orientation back to its default.
  if (c.direction) options.settings.push_back({"RecognizeDirection", "1"});
  if (c.blankSkip) options.settings.push_back({"TagBlankSkip", "1"});
  if (c.autoSize) options.settings.push_back({"TagAutoSize", "1"});
  if (c.deskew) options.settings.push_back({"RuvDeskew", "1"});
  if (c.holeRemoval) options.settings.push_back({"TagDeleteHole", "1"});
  Batch scan;
  ScanBatch(host, options, scan);
  EXPECT_EQ(scan.outcome.failure, 0) << scan.outcome.failedStep << " " << scan.outcome.problem;

  // With blank skip the feeder's scan type reads both sides of every sheet: the back of a sheet
  // fed to a one-sided scanner is plain paper, dropped unless holes punched through it show.
  std::vector<std::pair<km::devsim::Paper, bool>> expected;
  for (const km::devsim::Km310::FedSheet& sheet : scan.paper) {
    if (!(c.blankSkip && IsBlankPaper(c, sheet.front))) expected.emplace_back(sheet.front, false);
    if ((c.twoSided || c.blankSkip) && !(c.blankSkip && IsBlankPaper(c, sheet.back)))
      expected.emplace_back(sheet.back, true);
  }
  ASSERT_EQ(scan.pages.size(), expected.size()) << "pages delivered";
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    CheckComboPage(c, i + 1, scan.pages[i], expected[i].first, expected[i].second);
  }
}

}  // namespace pagetruth
