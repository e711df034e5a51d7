// Text-direction recognition (RecognizeDirection) checked against the paper: sheets of print fed
// in each of their four turns come out with their ink upright, alone and with each fixed turn
// (DataOrientation), one- and two-sided, and a sheet without text keeps the fixed turn. Generated
// print at 150 dpi, and a page of real print (tests/fixtures/print) at its own 200 dpi. Each page
// is compared with the paper's face as it should lie on the page: the page's size, where its ink
// lies and how straight, and the direction it tells the host (RecognizedAngle).
//
// The driver's root is the program's (the environment of pagetruth_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Image.h"
#include "devsim/PageGenerator.h"
#include "devsim/PageLoader.h"
#include "devsim/Registry.h"
#include "devsim/Target.h"
#include "scan/DriverHost.h"
#include "scan/DriverRoot.h"
#include "scan/PageFile.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"
#include "scan/ScanSettings.h"
#include "support/PaperTruth.h"
#include "support/TruthBatch.h"

namespace {

using km::devsim::PageKind;
using pagetruth::Frame;
using pagetruth::Grey;

constexpr uint16_t kDirectionRecognizedAngle = 0x731;
constexpr int32_t kDirectionFeederUnits = 5104 * 2;  // the paper path's width, 8.5 inch
constexpr int32_t kDirectionLetterWidth = 10200, kDirectionLetterLength = 13200;

enum class DirectionMode { LineArt, Grey, Colour };

const char* DirectionModeName(DirectionMode m) {
  switch (m) {
    case DirectionMode::LineArt: return "LineArt";
    case DirectionMode::Grey: return "Grey";
    case DirectionMode::Colour: return "Colour";
  }
  return "";
}

// One side of a sheet as it goes into the feeder: print or not, and its turn (clockwise).
struct DirectionSheetSide {
  bool text = true;
  int32_t angle = 0;
};

// What a case scans: sheets in a mode at a resolution, direction recognition on, the fixed turn.
struct DirectionCase {
  std::string name;
  DirectionMode mode = DirectionMode::Grey;
  int32_t dpi = 150;
  bool twoSided = false;
  bool realPrint = false;                   // the print fixture instead of generated pages
  std::vector<DirectionSheetSide> sides;    // front and back in turn when two-sided
  int32_t dataOrientation = 0;              // 0: not set
};

void PrintTo(const DirectionCase& c, std::ostream* out) { *out << c.name; }

// The clockwise turn a fixed DataOrientation gives a page: 2 (Landscape) 270, 3 180, 4 90; the
// back of a sheet turns a quarter the other way (the model's DuplexOrientation 1), so both sides'
// tops lie at the same edge of the sheet.
int32_t FixedTurn(int32_t lDataOrientation, bool back) {
  const int32_t turn = lDataOrientation == 2 ? 270 : lDataOrientation == 3 ? 180 : lDataOrientation == 4 ? 90 : 0;
  return back && turn % 180 != 0 ? 360 - turn : turn;
}

std::vector<DirectionCase> DirectionCases() {
  std::vector<DirectionCase> cases;
  // Generated print in each turn and a sheet of grey steps with no print, one side; two-sided,
  // each sheet's back turned as a turned sheet shows it (a quarter the other way).
  const std::vector<DirectionSheetSide> oneSided = {{true, 0}, {true, 90}, {true, 180}, {true, 270}, {false, 0}};
  const std::vector<DirectionSheetSide> twoSided = {{true, 0},   {true, 0},   {true, 90},  {true, 270}, {true, 180},
                                                    {true, 180}, {true, 270}, {true, 90},  {false, 0},  {false, 0}};
  for (DirectionMode mode : {DirectionMode::LineArt, DirectionMode::Grey, DirectionMode::Colour}) {
    for (int32_t orientation : {0, 2, 3, 4}) {
      for (bool two : {false, true}) {
        DirectionCase c;
        c.name = std::string(DirectionModeName(mode)) + (orientation ? "_Fixed" + std::to_string(orientation) : "_Alone") +
                 (two ? "_TwoSided" : "_OneSided");
        c.mode = mode;
        c.twoSided = two;
        c.sides = two ? twoSided : oneSided;
        c.dataOrientation = orientation;
        cases.push_back(c);
      }
    }
  }
  // Real print, each turn, one side, alone and upside down by the fixed turn.
  for (DirectionMode mode : {DirectionMode::LineArt, DirectionMode::Grey}) {
    for (int32_t orientation : {0, 3}) {
      DirectionCase c;
      c.name = std::string("RealPrint_") + DirectionModeName(mode) + (orientation ? "_Fixed3" : "_Alone");
      c.mode = mode;
      c.dpi = 200;
      c.realPrint = true;
      c.sides = {{true, 0}, {true, 90}, {true, 180}, {true, 270}};
      c.dataOrientation = orientation;
      cases.push_back(c);
    }
  }
  return cases;
}

// A folder of page files of the test's own, removed with it.
class DirectionPageFolder {
 public:
  DirectionPageFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "km310-direction-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~DirectionPageFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  DirectionPageFolder(const DirectionPageFolder&) = delete;
  DirectionPageFolder& operator=(const DirectionPageFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

km::devsim::Image DirectionRealPrint() {
  const auto path =
      std::filesystem::path(__FILE__).parent_path() / ".." / "fixtures" / "print" / "prose-200dpi.png";
  std::string error;
  auto image = km::devsim::LoadImageFile(path.string(), 0, &error);
  if (!image) {
    ADD_FAILURE() << error;
    return km::devsim::Image(8, 8, 1, 200);
  }
  return *image;
}

// The part [left, left + width) x [top, top + height) of a picture, white outside it.
Grey DirectionCut(const Grey& g, int32_t left, int32_t top, int32_t width, int32_t height) {
  Grey part(std::max(width, 1), std::max(height, 1), 0xFF);
  const int32_t x0 = std::max(0, -left), x1 = std::min(part.width, g.width - left);
  for (int32_t y = std::max(0, -top); y < std::min(part.height, g.height - top) && x0 < x1; ++y)
    std::memcpy(&part.At(x0, y), g.px.data() + static_cast<size_t>(top + y) * g.width + left + x0, static_cast<size_t>(x1 - x0));
  return part;
}

class PageTruthDirection : public ::testing::TestWithParam<DirectionCase> {
 protected:
  // The generated page of a side, upright, at the case's resolution.
  static km::devsim::PageRecipe RecipeOf(const DirectionSheetSide& side) {
    km::devsim::PageRecipe recipe;
    recipe.kind = side.text ? PageKind::Text : PageKind::Grey;
    recipe.widthUnits = 6992;  // A5
    recipe.lengthUnits = 9921;
    recipe.angleDegrees = side.angle;
    return recipe;
  }

  // Attaches a scanner with the case's sheets (real print as page files in a folder of the test's
  // own), opens and starts the driver.
  void StartDirectionCase(const DirectionCase& c, km::tools::DriverHost& host) {
    km::devsim::ResetScanners();
    km::devsim::SimConfig config;
    config.dpi = c.dpi;
    config.duplex = c.twoSided;
    if (c.realPrint) {
      const km::devsim::Image print = DirectionRealPrint();
      m_pages = std::make_unique<DirectionPageFolder>();
      ASSERT_FALSE(m_pages->Path().empty()) << "no folder for the page files";
      for (size_t i = 0; i < c.sides.size(); ++i) {
        const std::string file = m_pages->Path() + "/page" + std::to_string(i) + ".pgm";
        ASSERT_TRUE(km::devsim::SavePnm(km::devsim::TurnClockwise(print, c.sides[i].angle / 90), file));
      }
      config.pagesHostFolder = m_pages->Path();
    } else {
      for (const DirectionSheetSide& side : c.sides) config.generated.push_back(RecipeOf(side));
    }
    km::devsim::AttachScanner(config);
    ASSERT_NO_FATAL_FAILURE(pagetruth::StartDriver(host));
  }

  // The case's settings as km310-scan has them: recognition switched on before the fixed turn
  // (switching it on puts the data orientation back to its default).
  static km::tools::ScanOptions DirectionOptions(const DirectionCase& c) {
    km::tools::ScanOptions options;
    options.resolution = std::to_string(c.dpi);
    options.mode = c.mode == DirectionMode::Grey ? "gray" : c.mode == DirectionMode::Colour ? "color" : "lineart";
    if (c.twoSided) options.source = km::tools::ScanSource::Duplex;
    options.settings.push_back({"PageSize", "Letter"});
    options.settings.push_back({"RecognizeDirection", "1"});
    if (c.dataOrientation) options.settings.push_back({"DataOrientation", std::to_string(c.dataOrientation)});
    return options;
  }

  // The face of a side's paper as the scanner reads it (turned as fed), in grey.
  static Grey FedFaceOf(const DirectionCase& c, const DirectionSheetSide& side, const km::devsim::Paper& paper) {
    const km::devsim::Image upright = c.realPrint ? DirectionRealPrint() : km::devsim::PaperFace(paper, c.dpi);
    return pagetruth::GreyOfFace(km::devsim::TurnClockwise(upright, side.angle / 90));
  }

  // With PAGETRUTH_PAGES naming a folder, the page and its truth go there as PNG files.
  static void KeepDirectionPage(const DirectionCase& c, size_t n, const km::tools::PageImage& page, const Grey& truth) {
    const char* folder = std::getenv("PAGETRUTH_PAGES");
    if (!folder || !*folder) return;
    km::tools::PageImage grey;
    grey.width = static_cast<uint32_t>(truth.width), grey.height = static_cast<uint32_t>(truth.height);
    grey.bits = 8, grey.xDpi = grey.yDpi = static_cast<uint32_t>(c.dpi);
    grey.rows.assign(truth.px.begin(), truth.px.end());
    const std::string stem = std::string(folder) + "/Direction_" + c.name + "-" + std::to_string(n);
    for (const auto& [image, suffix] :
         {std::pair{&page, "-page.png"}, std::pair{static_cast<const km::tools::PageImage*>(&grey), "-truth.png"}}) {
      km::tools::PageFile file(stem + suffix, km::tools::WriteSettings{km::tools::FileFormat::Png});
      file.Add(*image);
      file.Commit();
    }
  }

  // A page against its side: the sheet as fed, where the scanner reads it on the letter page
  // size (centred on the paper path, from the leading edge), turned as the page should be:
  // upright for print, the fixed turn for a sheet without it.
  void CheckDirectionPage(const DirectionCase& c, size_t n, const km::tools::ScannedPage& page,
                          const DirectionSheetSide& side, const km::devsim::Paper& paper, bool back) {
    const Grey fed = FedFaceOf(c, side, paper);
    const int32_t fedUnits = fed.width * 1200 / c.dpi;
    Frame frame;
    frame.width = kDirectionLetterWidth * c.dpi / 1200;
    frame.height = kDirectionLetterLength * c.dpi / 1200;
    frame.paperX = static_cast<int32_t>(std::lround(
        static_cast<double>(std::max(0, (kDirectionFeederUnits - fedUnits) / 2) - (kDirectionFeederUnits - kDirectionLetterWidth) / 2) *
        c.dpi / 1200));
    frame.paperY = 0;
    frame.turn = side.text ? (360 - side.angle) % 360 : FixedTurn(c.dataOrientation, back);
    const Grey truth = pagetruth::Expected(fed, frame);
    const Grey got = pagetruth::GreyOfPage(page.image);
    KeepDirectionPage(c, n, page.image, truth);

    EXPECT_EQ(page.back, back) << "the side the page names";
    const auto angle = page.tags.find(kDirectionRecognizedAngle);
    ASSERT_NE(angle, page.tags.end()) << "no RecognizedAngle with the page";
    EXPECT_EQ(angle->second, std::to_string(side.text ? side.angle / 90 + 1 : 0)) << "the direction found";
    EXPECT_NEAR(got.width, truth.width, std::max(1.0, truth.width * 0.01)) << "the page's width";
    EXPECT_NEAR(got.height, truth.height, std::max(1.0, truth.height * 0.01)) << "the page's length";
    // Where the paper lies on the page, and both pages cut to it: a letter page holds an A5 sheet
    // with a third of it white.
    double x0 = frame.paperX, y0 = 0, x1 = frame.paperX + fed.width, y1 = fed.height;
    pagetruth::TurnPoint(frame, x0, y0);
    pagetruth::TurnPoint(frame, x1, y1);
    const int32_t left = static_cast<int32_t>(std::min(x0, x1)), top = static_cast<int32_t>(std::min(y0, y1));
    const Grey paperPart = DirectionCut(truth, left, top, static_cast<int32_t>(std::max(x0, x1)) - left,
                                        static_cast<int32_t>(std::max(y0, y1)) - top);
    const Grey pagePart = DirectionCut(got, left, top, paperPart.width, paperPart.height);
    // A sheet of grey steps has no ink in its light third, where the skew is measured: its ink is
    // matched where it lies.
    pagetruth::Alignment a = pagetruth::Align(pagePart, paperPart, 24);
    if (side.text) {
      ASSERT_TRUE(a.found) << "the page shows no ink where the paper has";
      EXPECT_LE(std::abs(a.skewDegrees), 0.3) << "skew left on the page";
    } else {
      a.dx = a.dy = 0;
    }
    EXPECT_LE(std::abs(a.dx), 2) << "the ink lies " << a.dx << " pixels across from the paper's";
    EXPECT_LE(std::abs(a.dy), 2) << "the ink lies " << a.dy << " lines along from the paper's";
    const pagetruth::InkMatch m = pagetruth::MatchInk(pagePart, paperPart, a.dx, a.dy, 2);
    EXPECT_GT(m.truthInk, 0) << "the paper has ink to compare";
    EXPECT_LE(m.missing, 0.02) << "of the paper's ink missing on the page (offset " << a.dx << ", " << a.dy << ")";
    EXPECT_LE(m.extra, 0.02) << "of ink on the page that the paper lacks (offset " << a.dx << ", " << a.dy << ")";
  }

  std::unique_ptr<DirectionPageFolder> m_pages;
};

TEST_P(PageTruthDirection, EveryPageComesUprightOrWithTheFixedTurn) {
  const DirectionCase& c = GetParam();
  km::tools::DriverHost host;
  ASSERT_NO_FATAL_FAILURE(StartDirectionCase(c, host));
  pagetruth::Batch batch;
  ASSERT_NO_FATAL_FAILURE(pagetruth::ScanBatch(host, DirectionOptions(c), batch));
  const std::vector<km::tools::ScannedPage>& pages = batch.pages;
  const std::vector<km::devsim::Km310::FedSheet>& fed = batch.paper;
  const km::tools::BatchOutcome& outcome = batch.outcome;
  EXPECT_EQ(outcome.failure, 0) << outcome.failedStep << " " << outcome.problem;
  ASSERT_EQ(pages.size(), c.sides.size()) << "pages delivered";
  ASSERT_EQ(fed.size(), c.twoSided ? c.sides.size() / 2 : c.sides.size()) << "sheets fed";
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1) + ", the sheet turned " + std::to_string(c.sides[i].angle));
    const bool back = c.twoSided && i % 2 == 1;
    const km::devsim::Km310::FedSheet& sheet = fed[c.twoSided ? i / 2 : i];
    CheckDirectionPage(c, i + 1, pages[i], c.sides[i], back ? sheet.back : sheet.front, back);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PageTruthDirection, ::testing::ValuesIn(DirectionCases()),
                         [](const ::testing::TestParamInfo<DirectionCase>& info) { return info.param.name; });

}  // namespace
