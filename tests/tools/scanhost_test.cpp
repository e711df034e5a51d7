// The scanning host's parts against the real driver, loaded once into this process from a root
// set up as km310-scan sets it up: the values it refuses and the choices it names, the modes and
// sides the scanner has, the settings table, the scanners the driver finds, the set-up files and
// the page files it reads before a scan.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Feeder.h"
#include "devsim/PageLoader.h"
#include "devsim/Registry.h"
#include "kit/base/ZonCodes.h"
#include "scan/DriverHost.h"
#include "scan/DriverRoot.h"
#include "scan/PageFile.h"
#include "scan/ScanListing.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSettings.h"
#include "scan/SimulatedScanner.h"
#include "scan/TagReport.h"
#include "tools/HostRoot.h"

namespace {

namespace fs = std::filesystem;
using km::tools::DriverHost;
using km::tools::ScanOptions;
using km::tools::ScanSource;

// The root of this process, removed at its end; the driver library stays loaded.
km::tools::HostRoot& HostRootOfTheFile() {
  static km::tools::HostRoot* root = [] {
    auto* made = new km::tools::HostRoot(std::string(), false);
    km::tools::PrepareDriverRoot(*made, KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
    std::atexit([] { fs::remove_all(HostRootOfTheFile().Path()); });
    return made;
  }();
  return *root;
}

// A started instance on `scanners` simulated scanners, the first one in use unless `select` names
// another before the start.
class RealDriver : public ::testing::Test {
 protected:
  void Start(size_t scanners = 1, const std::string& select = {}) {
    HostRootOfTheFile();
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    for (size_t i = 0; i < scanners; ++i) km::devsim::AttachScanner(km::devsim::DefaultConfig());
    std::string error;
    ASSERT_TRUE(m_host.Load(std::string(km::tools::kDriverModuleName) + ".DLL", error)) << error;
    ASSERT_EQ(m_host.Open(), 0);
    if (!select.empty()) {
      ASSERT_TRUE(km::tools::SelectScanner(m_host, select, error)) << error;
    }
    ASSERT_EQ(m_host.Start(), 0);
  }
  void TearDown() override { m_host.Close(); }
  // The settings of a command line, from the driver's defaults of the settings the cases make.
  bool Apply(const ScanOptions& options) {
    for (uint16_t id : {0x11A, 0x11B, 0x115, 0x102, 0x514, 0x502, 0x50F, 0x128, 0x1540, 0x57B, 0x114, 0x50E, 0x11E,
                        0x11F, 0x100, 0x101})
      m_host.Send(ZON_TAG_SET_DEFAULT, id);
    m_failure = {};
    return km::tools::ApplySettings(m_host, options, m_failure);
  }
  int32_t Long(uint16_t id) const {
    int32_t value = 0;
    m_host.Send(ZON_TAG_GET_LONG, id, reinterpret_cast<uintptr_t>(&value));
    return value;
  }
  std::string Listing() const {
    std::ostringstream out, err;
    km::tools::ListSettings(m_host, nullptr, out, err);
    return out.str();
  }

  DriverHost m_host;
  km::tools::SettingFailure m_failure;
};

constexpr uint16_t kScanType = 0x514;
constexpr uint16_t kBitsPerSample = 0x102;
constexpr uint16_t kHostBrightness = 0x502;
const std::string kResolutions = "150 (150 dpi), 200 (200 dpi), 300 (300 dpi), 400 (400 dpi), 600 (600 dpi)";

// Each value of the command line is read whole or refused, with the setting's choices named; a
// mode or a side the scanner does not have is refused, never left to the driver to ignore. Both
// sides with blank skip take the feeder's scan type, which reads both sides and skips the blank
// ones (the duplex type keeps every side).
TEST_F(RealDriver, ValuesAreTakenWholeOrRefusedWithTheirChoices) {
  Start();
  struct Case {
    const char* name;
    ScanOptions options;
    std::string message;  // empty: taken
    uint16_t tag = 0;     // when taken, a tag to look at ...
    int32_t value = 0;    // ... and its value
  };
  std::vector<Case> cases(17);
  cases[0] = {"a resolution that is a word", {}, "not a value XResolution takes: abc; its choices: " + kResolutions};
  cases[0].options.resolution = "abc";
  cases[1] = {"a resolution off the list", {}, "not a value XResolution takes: 75; its choices: " + kResolutions};
  cases[1].options.resolution = "75";
  cases[2] = {"a scan type that is a word", {}, "not a value ScanType takes: abc; its choices: 0 (Automatic), 3 (Feeder), 4 (Duplex)"};
  cases[2].options.settings = {{"ScanType", "abc"}};
  cases[3] = {"a number with more after it", {}, "not a value Brightness takes: 12abc; its choices: -3 to 255"};
  cases[3].options.settings = {{"Brightness", "12abc"}};
  cases[4] = {"a zero denominator", {}, "not a value XResolution takes: 1/0; its choices: " + kResolutions};
  cases[4].options.settings = {{"XResolution", "1/0"}};
  cases[5] = {"a mode the scanner does not have", {}, "not a mode the scanner takes: 16-level Gray; its modes: lineart, gray, color"};
  cases[5].options.mode = "16-level Gray";
  cases[6] = {"the back side alone", {}, "the scanner cannot scan the back side alone (ScanType 6); ScanType's choices: 0 (Automatic), 3 (Feeder), 4 (Duplex)"};
  cases[6].options.source = ScanSource::Back;
  cases[7] = {"blank skip with the duplex type given", {}, "blank sides are kept with ScanType=4: give --set ScanType=3 to skip them on both sides"};
  cases[7].options.settings = {{"ScanType", "4"}, {"TagBlankSkip", "1"}};
  cases[8] = {"a resolution", {}, "", 0x11A, 300};
  cases[8].options.resolution = "300";
  cases[9] = {"a scan type by its text", {}, "", kScanType, 4};
  cases[9].options.settings = {{"ScanType", "duplex"}};
  cases[10] = {"a page size by its name", {}, ""};
  cases[10].options.settings = {{"PageSize", "A5"}};
  cases[11] = {"a grey mode", {}, "", kBitsPerSample, 8};
  cases[11].options.mode = "256-level Gray";
  cases[12] = {"both sides", {}, "", kScanType, 4};
  cases[12].options.source = ScanSource::Duplex;
  cases[13] = {"both sides, blank ones skipped", {}, "", kScanType, 3};
  cases[13].options.source = ScanSource::Duplex;
  cases[13].options.settings = {{"TagBlankSkip", "1"}};
  // Brightness's presets are values of its range: each stands for its level.
  cases[14] = {"a brightness preset", {}, "", kHostBrightness, 160};
  cases[14].options.settings = {{"Brightness", "-2"}};
  cases[15] = {"the middle brightness preset", {}, "", kHostBrightness, 128};
  cases[15].options.settings = {{"Brightness", "40"}, {"Brightness", "-1"}};
  cases[16] = {"a brightness past its range", {}, "not a value Brightness takes: 256; its choices: -3 to 255"};
  cases[16].options.settings = {{"Brightness", "256"}};
  // With a gamma table the manual level is unused in every mode; line art still takes automatic
  // brightness (-3), which is no level.
  for (const char* mode : {"lineart", "gray"}) {
    cases.push_back({"a brightness level with a gamma table", {},
                     "the driver leaves Brightness=100 unused: Brightness is unavailable with Gamma=1 (it stays at 128)"});
    cases.back().options.mode = mode;
    cases.back().options.settings = {{"Gamma", "1"}, {"Brightness", "100"}};
  }
  cases.push_back({"automatic brightness with a gamma table", {}, "", kHostBrightness, -3});
  cases.back().options.mode = "lineart";
  cases.back().options.settings = {{"Gamma", "1"}, {"Brightness", "-3"}};
  cases.push_back({"the middle brightness preset at its level", {}, "", kHostBrightness, 128});
  cases.back().options.settings = {{"Brightness", "128"}, {"Brightness", "-1"}};
  // A setting made later that undoes a value given before it is refused, named, whatever the
  // order; a setting given again replaces its earlier value.
  const std::string order =
      " (the settings are made in this order: --resolution, --mode, --source, each --set as given, then -l -t -x -y)";
  cases.push_back({"a brightness level, then a gamma table", {},
                   "the driver leaves Brightness=100 unused: Gamma=1, made after it, sets Brightness to 128" + order});
  cases.back().options.settings = {{"Gamma", "0"}, {"Brightness", "100"}, {"Gamma", "1"}};
  cases.push_back({"a width, then a page size", {},
                   "the driver leaves ImageWidthInch=4 unused: PageSize=A5, made after it, sets ImageWidthInch to "
                   "5.82675" + order});
  cases.back().options.settings = {{"ImageWidthInch", "4"}, {"PageSize", "A5"}};
  cases.push_back({"a page size, then a width on it", {}, ""});
  cases.back().options.settings = {{"PageSize", "A5"}, {"ImageWidthInch", "4"}};
  cases.push_back({"a resolution, then another down the page", {},
                   "the driver leaves --resolution 300 unused: YResolution=200, made after it, sets XResolution to "
                   "200" + order});
  cases.back().options.resolution = "300";
  cases.back().options.settings = {{"YResolution", "200"}};
  cases.push_back({"a width in inches, then one in millimetres", {},
                   "the driver leaves ImageWidthInch=4 unused: -x 150, made after it, sets ImageWidthInch to 5.905" +
                       order});
  cases.back().options.settings = {{"ImageWidthInch", "4"}};
  cases.back().options.width = 150;
  cases.push_back({"a page size given twice", {}, ""});
  cases.back().options.settings = {{"PageSize", "A4"}, {"PageSize", "A5"}};
  // No scan type skips blank fronts alone.
  cases.push_back({"fronts with blank skip", {},
                   "--source front and TagBlankSkip=1 do not go together: blank skip reads both sides of every "
                   "sheet and keeps each side that is not blank, backs too; give --source duplex to skip blank "
                   "sides, or leave TagBlankSkip off to scan fronts only"});
  cases.back().options.source = ScanSource::Front;
  cases.back().options.settings = {{"TagBlankSkip", "1"}};
  cases.push_back({"fronts", {}, "", kScanType, 3});
  cases.back().options.source = ScanSource::Front;
  // An area the driver would move is refused with the way it would move it: no area, or one past
  // the page (Letter: 215.9 x 279.4 mm; the least is 64 pixels, 8.1 mm at 200 dpi).
  cases.push_back({"no width", {}, "the scan area is smaller than the scanner takes: -x 0 mm, at least 8.1 mm"});
  cases.back().options.width = 0;
  cases.push_back({"a height below the least", {}, "the scan area is smaller than the scanner takes: -y 5 mm, at least 8.1 mm"});
  cases.back().options.height = 5;
  cases.push_back({"a width past the page", {}, "the scan area reaches past the page: -x 300 mm, the page allows 215.9 mm"});
  cases.back().options.width = 300;
  cases.push_back({"the least width", {}, "", 0x100, 64});
  cases.back().options.width = 8.1;
  for (const auto& c : cases) {
    EXPECT_EQ(Apply(c.options), c.message.empty()) << c.name << ": " << m_failure.message;
    EXPECT_EQ(m_failure.message, c.message) << c.name;
    if (!c.message.empty()) {
      EXPECT_TRUE(m_failure.badValue) << c.name;
    }
    if (c.tag == 0x11A) {
      int32_t r[2] = {0, 1};
      m_host.Send(ZON_TAG_GET_RATIONAL, c.tag, reinterpret_cast<uintptr_t>(r));
      EXPECT_EQ(r[0] / r[1], c.value) << c.name;
    } else if (c.tag != 0) {
      EXPECT_EQ(Long(c.tag), c.value) << c.name;
    }
  }
}

// The scan area in inches takes inches whatever unit Units selects for the driver's own texts
// (pixels, inches, centimetres): the value given is the value kept, and one past the range is
// refused with its choices in inches.
TEST_F(RealDriver, TheInchSettingsTakeInchesWhateverUnitsSelects) {
  Start();
  for (const char* units : {"0", "1", "2"}) {
    for (const auto& [given, numerator, denominator] :
         {std::tuple{"2.54", 127, 50}, std::tuple{"1/2", 1, 2}, std::tuple{"8", 8, 1}, std::tuple{"0.005", 1, 200}}) {
      SCOPED_TRACE(std::string("Units=") + units + " XPositionInch=" + given);
      ScanOptions options;
      options.settings = {{"Units", units}, {"XPositionInch", given}};
      ASSERT_TRUE(Apply(options)) << m_failure.message;
      int32_t r[2] = {0, 1};
      m_host.Send(ZON_TAG_GET_RATIONAL, 0x11, reinterpret_cast<uintptr_t>(r));
      EXPECT_EQ(static_cast<int64_t>(r[0]) * denominator, static_cast<int64_t>(numerator) * r[1]) << r[0] << "/" << r[1];
    }
    for (const char* given : {"10", "2.54cm", "1in"}) {
      ScanOptions options;
      options.settings = {{"Units", units}, {"XPositionInch", given}};
      EXPECT_FALSE(Apply(options));
      EXPECT_EQ(m_failure.message, std::string("not a value XPositionInch takes: ") + given +
                                       "; its choices: 0 to 409/50 inches") << units;
    }
  }
}

// A resolution set to the one the driver already has keeps the scan area given before it; one that
// changes the resolution puts the area back to the whole page (UseOldAffects is on), so the run is
// refused, naming the later setting that undid the earlier one.
TEST_F(RealDriver, ARepeatedResolutionKeepsTheAreaGivenBeforeIt) {
  Start();
  for (const auto& [resolution, inches] : {std::pair{"200", 1}, std::pair{"300", 0}}) {
    ScanOptions options;
    options.settings = {{"XPositionInch", "1"}, {"XResolution", resolution}};
    if (inches == 1) {
      ASSERT_TRUE(Apply(options)) << m_failure.message;
    } else {
      EXPECT_FALSE(Apply(options));
      EXPECT_NE(m_failure.message.find("XResolution=300, made after it, sets XPositionInch to 0"), std::string::npos)
          << m_failure.message;
    }
    int32_t r[2] = {-1, 1};
    m_host.Send(ZON_TAG_GET_RATIONAL, 0x11, reinterpret_cast<uintptr_t>(r));
    EXPECT_EQ(static_cast<int64_t>(r[0]), static_cast<int64_t>(inches) * r[1]) << "XResolution=" << resolution;
  }
}

// What a host reads of the image's size before a scan with automatic size: the scanner's whole
// field (8.5 x 14 in, at 200 dpi), whose width and length a quarter turn of DataOrientation
// exchanges; that field turned inside the frame of the field is cut at the feeder's width, so
// turned it is a square of the feeder's width. Each page's own size comes with the page.
TEST_F(RealDriver, TheImageSizeBeforeAScanWithAutomaticSizeIsTheField) {
  Start();
  const int32_t expected[][2] = {{1701, 2800}, {1701, 1701}, {1701, 2800}, {1701, 1701}};
  for (int32_t orientation = 1; orientation <= 4; ++orientation) {
    ScanOptions options;
    options.settings = {{"TagAutoSize", "1"}, {"DataOrientation", std::to_string(orientation)}};
    ASSERT_TRUE(Apply(options)) << m_failure.message;
    EXPECT_EQ(Long(0x100), expected[orientation - 1][0]) << "DataOrientation " << orientation;
    EXPECT_EQ(Long(0x101), expected[orientation - 1][1]) << "DataOrientation " << orientation;
  }
}

// Every page size the driver offers is paper --generate takes by the choice's name, of the size
// the choice's text gives (within a 1/1200 inch unit a side).
TEST_F(RealDriver, EveryPageSizeOfTheDriverIsPaperToGenerate) {
  Start();
  const km::tools::TagChoices sizes = km::tools::ReadChoices(m_host, 0x50E, 0);
  ASSERT_GE(sizes.values.size(), 10u);
  for (std::string text : sizes.values) {
    text = text.substr(1, text.size() - 2);  // unquoted
    SCOPED_TRACE(text);
    const size_t dash = text.find(" - ");
    const std::string name = text.substr(0, dash);
    const auto recipe = km::devsim::ParsePageRecipe("text:" + name);
    ASSERT_TRUE(recipe);
    if (dash == std::string::npos) continue;  // the scanner's maximum: no size in its text
    double w = 0, h = 0;
    char unit[8] = "";
    ASSERT_EQ(std::sscanf(text.c_str() + dash + 3, "%lf x %lf %7s", &w, &h, unit), 3);
    const double perUnit = std::string(unit) == "in" ? 1200.0 : 1200.0 / 25.4;
    EXPECT_NEAR(recipe->widthUnits, w * perUnit, 1);
    EXPECT_NEAR(recipe->lengthUnits, h * perUnit, 1);
  }
}

// -A: each number with its choice's text, every tag named, and the values as the command line's
// settings left them.
TEST_F(RealDriver, TheSettingsTableNamesEachChoice) {
  Start();
  std::string table = Listing();
  auto row = [&table](const std::string& name) {
    const size_t at = table.find("  " + name + " ");
    if (at == std::string::npos) return std::string();
    return table.substr(at, table.find('\n', at) - at);
  };
  EXPECT_NE(row("ScanType").find("3 (Feeder)"), std::string::npos) << row("ScanType");
  EXPECT_NE(row("ScanType").find("list 0 (Automatic), 3 (Feeder), 4 (Duplex)"), std::string::npos) << row("ScanType");
  EXPECT_NE(row("XResolution").find("200 (200 dpi)"), std::string::npos) << row("XResolution");
  EXPECT_NE(table.find("0x1061  ManualFeedEx"), std::string::npos);
  EXPECT_EQ(table.find("  ?  "), std::string::npos) << "a setting without a name";
  ScanOptions options;
  options.resolution = "300";
  options.settings = {{"ScanType", "Duplex"}};
  ASSERT_TRUE(Apply(options)) << m_failure.message;
  table = Listing();
  EXPECT_NE(row("ScanType").find("4 (Duplex)"), std::string::npos) << row("ScanType");
  EXPECT_NE(row("XResolution").find("300 (300 dpi)"), std::string::npos) << row("XResolution");
}

// The table shows every choice of a long list, and LastError as the driver had it before the
// program's own look-ups, some of which fail by design (a choice without a text: ManualFeedEx's),
// or as the command line set it.
TEST_F(RealDriver, TheSettingsTableShowsEveryChoiceAndTheDriversOwnLastError) {
  Start();
  auto row = [](const std::string& table, const std::string& name) {
    const size_t at = table.find("  " + name + " ");
    return at == std::string::npos ? std::string() : table.substr(at, table.find('\n', at) - at);
  };
  const std::string kSizes = "list \"Legal - 8.5 x 14 in\", \"Letter - 8.5 x 11 in\", \"A4 - 210 x 297 mm\", "
                             "\"A5 - 148 x 210 mm\", \"A5 (Rotated) - 210 x 148 mm\", \"A6 - 105 x 148 mm\", "
                             "\"A6 (Rotated) - 148 x 105 mm\", \"B5 (JIS) - 182 x 257 mm\", \"B6 (JIS) - 128 x 182 mm\", "
                             "\"B6 (JIS) (Rotated) - 182 x 128 mm\", \"Scanner's Maximum\"";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string lastError;
  };
  const Case cases[] = {
      {"nothing set", {}, "0"},
      {"a setting whose choices have no texts", {{"ManualFeedEx", "2"}}, "0"},
      {"LastError set by name", {{"LastError", "7"}, {"ManualFeedEx", "3"}}, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_host.Send(ZON_TAG_SET_LONG, 0x848, 0);
    const DriverHost::LastErrorKept kept(m_host);
    ScanOptions options;
    options.settings = c.settings;
    ASSERT_TRUE(Apply(options)) << m_failure.message;
    const std::string table = Listing();
    EXPECT_EQ(row(table, "LastError").find("  LastError                              long      " + c.lastError + " "),
              0u) << row(table, "LastError");
    EXPECT_NE(row(table, "PageSize").find(kSizes), std::string::npos) << row(table, "PageSize");
  }
}

// -L's names choose the scanner: "-d 'STI - 0001'" makes the second one the one in use.
TEST_F(RealDriver, AScannerIsChosenByTheNameTheListGives) {
  Start(2, "STI - 0001");
  std::string listed;
  const auto found = km::tools::FindScanners(m_host, listed);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].connection, "STI - 0000");
  EXPECT_FALSE(found[0].selected);
  EXPECT_EQ(found[1].connection, "STI - 0001");
  EXPECT_TRUE(found[1].selected);
  std::string error;
  EXPECT_FALSE(km::tools::SelectScanner(m_host, "STI - 0007", error));
  EXPECT_EQ(error, "no scanner STI - 0007; the driver finds STI - 0000, STI - 0001");
}

// ---- Files read before the scan -----------------------------------------------------------------

class FilesBeforeTheScan : public ::testing::Test {
 protected:
  void SetUp() override {
    HostRootOfTheFile();
    m_folder = HostRootOfTheFile().Path() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_folder);
    fs::create_directories(m_folder + "/pages");
  }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }
  static void Save(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string Load(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
  }
  std::string m_folder;
};

km::tools::PageImage GreyPage(uint32_t width, uint32_t height, uint8_t level) {
  km::tools::PageImage page;
  page.width = width;
  page.height = height;
  page.samples = 1;
  page.bits = 8;
  page.xDpi = page.yDpi = 100;
  page.rows.assign(page.Stride() * height, level);
  uint32_t state = level;
  for (auto& b : page.rows) b = static_cast<uint8_t>(b ^ ((state = state * 1664525u + 1013904223u) >> 28));
  return page;
}

void WritePages(const std::string& path, km::tools::FileFormat format, const std::vector<km::tools::PageImage>& pages) {
  km::tools::PageFile file(path, {format, km::tools::TiffCompression::Lzw, 90});
  for (const auto& page : pages) file.Add(page);
  file.Commit();
}

// A PNG whose header declares `width` x `height`, its checksum made good.
std::string PngDeclaring(uint32_t width, uint32_t height, const std::string& small) {
  std::string bytes = small;
  auto put = [&bytes](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
  put(29, static_cast<uint32_t>(crc));
  return bytes;
}

// A JPEG of four samples a pixel (CMYK), as a print workflow writes it.
void WriteCmykJpeg(const std::string& path) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&info, f);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(16 * 4, 0x40);
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
}

// A little-endian TIFF of `pages` directories, each declaring `width` x `height` grey samples in
// one strip of `stripBytes` bytes in `compression`, the one strip every page shares (as a file made
// to be small holds many pages). The file holds `held` bytes of the strip, each 0x7F.
std::string TiffDeclaring(uint32_t width, uint32_t height, uint32_t pages = 1, uint32_t stripBytes = 1,
                          uint32_t held = 1, uint32_t compression = COMPRESSION_NONE) {
  std::string b("II*\0\0\0\0\0", 8);
  auto u16 = [&b](uint16_t v) { b.append({static_cast<char>(v), static_cast<char>(v >> 8)}); };
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  b.append(held, '\x7F');
  if (b.size() % 2) b.push_back('\0');
  const auto first = static_cast<uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(first >> (8 * i));
  const std::pair<uint16_t, uint32_t> tags[] = {{256, width}, {257, height}, {258, 8},      {259, compression},
                                                {262, 1},     {273, 8},      {278, height}, {279, stripBytes}};
  for (uint32_t page = 0; page < pages; ++page) {
    const auto next = static_cast<uint32_t>(b.size() + 2 + 8 * 12 + 4);
    u16(8);
    for (const auto& [tag, value] : tags) {
      u16(tag);
      u16(4);  // LONG
      u32(1);
      u32(value);
    }
    u32(page + 1 < pages ? next : 0);
  }
  return b;
}

// A page file the program cannot read, cut short, larger than any paper the scanner takes at its
// highest resolution or of more pages than a file may hold stops it before the scan with the file
// named; nothing of the declared size is made and no page is decoded.
TEST_F(FilesBeforeTheScan, PageFilesThatCannotBeReadAreRefused) {
  WritePages(Path("small.png"), km::tools::FileFormat::Png, {GreyPage(8, 8, 0x80)});
  const std::string small = Load(Path("small.png"));
  WritePages(Path("whole.png"), km::tools::FileFormat::Png, {GreyPage(200, 300, 0x80)});
  const std::string whole = Load(Path("whole.png"));
  WritePages(Path("small.jpg"), km::tools::FileFormat::Jpeg, {GreyPage(8, 8, 0x80)});
  std::string bigJpeg = Load(Path("small.jpg"));
  const size_t frame = bigJpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  bigJpeg[frame + 5] = bigJpeg[frame + 7] = '\xFD';  // 65000 x 65000
  bigJpeg[frame + 6] = bigJpeg[frame + 8] = '\xE8';
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;  // empty: made otherwise
    std::string reason;
  };
  const Case cases[] = {
      {"an empty PNG", "empty.png", "", "the file is empty"},
      {"a truncated PNG", "cut.png", whole.substr(0, whole.size() / 2), "PNG: the file ends before its last chunk"},
      {"a truncated JPEG", "cut.jpg", Load(Path("small.jpg")).substr(0, Load(Path("small.jpg")).size() - 20),
       "JPEG: the file ends before its end marker"},
      {"a truncated TIFF", "cut.tif", TiffDeclaring(100, 100, 1, 10000, 5000),
       "TIFF: the file ends before the image data of page 1"},
      {"a TIFF of 1001 pages", "many.tif", TiffDeclaring(10, 10, 1001), "TIFF: the file holds more than 1000 pages"},
      {"a CMYK JPEG", "cmyk.jpg", "", "JPEG: CMYK pages are not supported"},
      {"a PNG of 10^6 x 10^6", "huge.png", PngDeclaring(1000000, 1000000, small), "PNG: 1000000 x 1000000 pixels is not a page"},
      {"a JPEG of 65000 x 65000", "huge.jpg", bigJpeg, "JPEG: 65000 x 65000 pixels is not a page"},
      {"a TIFF of 30000 x 30000", "huge.tif", TiffDeclaring(30000, 30000), "TIFF: 30000 x 30000 pixels is not a page"},
      {"a PNM of 30000 x 30000", "huge.pgm", "P5\n30000 30000\n255\n\x01\x02", "PNM: 30000 x 30000 pixels is not a page"},
      {"a PNM shorter than its header says", "short.pgm", "P5\n100 100\n255\n\x01\x02", "PNM: data too short"},
      {"not an image", "notes.png", "GIF89a....", "not a page image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("pages"));
    fs::create_directories(Path("pages"));
    const std::string file = Path("pages/" + c.file);
    if (c.file == "cmyk.jpg") WriteCmykJpeg(file);
    else Save(file, c.bytes);
    std::vector<km::devsim::SimConfig> configs(1);
    configs[0].pagesHostFolder = Path("pages");
    std::vector<km::tools::CheckedPageFiles> checked;
    std::string error;
    EXPECT_FALSE(km::tools::CheckPageFiles(configs, checked, error));
    EXPECT_EQ(error.rfind("cannot read the page file " + file + ": " + c.reason, 0), 0u) << error;
  }
}

// The check reads headers only: it counts every page of every file and names the files that
// record no resolution; a TIFF file of several pages is fed page by page, each in its place among
// the other files, decoded as its sheet is made: a page whose data cannot be decoded fails then,
// not before.
TEST_F(FilesBeforeTheScan, EveryPageOfATiffFileOfSeveralIsFedAsItComes) {
  WritePages(Path("pages/a.png"), km::tools::FileFormat::Png, {GreyPage(40, 50, 0x10)});
  WritePages(Path("pages/b.tif"), km::tools::FileFormat::Tiff,
             {GreyPage(41, 50, 0x20), GreyPage(42, 50, 0x30), GreyPage(43, 50, 0x40)});
  WritePages(Path("pages/c.jpg"), km::tools::FileFormat::Jpeg, {GreyPage(44, 50, 0x50)});
  // Three pages that share one strip of data that does not decode.
  Save(Path("pages/d.tif"), TiffDeclaring(45, 50, 3, 200, 200, COMPRESSION_ADOBE_DEFLATE));
  km::tools::PageImage unrecorded = GreyPage(46, 50, 0x60);
  unrecorded.xDpi = unrecorded.yDpi = 0;
  WritePages(Path("pages/e.png"), km::tools::FileFormat::Png, {unrecorded});
  std::vector<km::devsim::SimConfig> configs(1);
  configs[0].pagesHostFolder = Path("pages");
  std::vector<km::tools::CheckedPageFiles> checked;
  std::string error;
  ASSERT_TRUE(km::tools::CheckPageFiles(configs, checked, error)) << error;
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(checked[0].pages, 9u);
  EXPECT_EQ(checked[0].withoutResolution, (std::vector<std::string>{Path("pages/d.tif"), Path("pages/e.png")}));

  km::devsim::Feeder feeder = km::devsim::Feeder::FromConfig(configs[0], &error);
  EXPECT_EQ(feeder.SheetsLeft(), 9u);
  for (int32_t width = 40; width < 49; ++width) {
    std::string warning;
    const km::devsim::Sheet sheet = feeder.Next(&warning);
    if (width >= 45 && width < 48) {
      EXPECT_EQ(warning.rfind(Path("pages/d.tif") + ": TIFF: ", 0), 0u) << warning;
      continue;
    }
    EXPECT_EQ(warning, "");
    EXPECT_EQ(sheet.front.image.width, width == 48 ? 46 : width);
  }
  EXPECT_TRUE(feeder.Empty());
}

// The scanner feeds the page files the check found, as it listed them: one replaced after the check
// by what is no page file, or removed, is not left out but fails as its sheet is made, named with
// what it has become; the pages around it are fed as they come.
TEST_F(FilesBeforeTheScan, APageFileReplacedAfterItsCheckIsNamedAsItIsFed) {
  const std::string replaced = Path("pages/b.png");
  struct Case {
    const char* name;
    std::function<void()> replace;
    std::string what;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(replaced.c_str(), 0600), 0); }, "a FIFO, not a page file"},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", replaced); }, "a device, not a page file"},
      {"a link to nothing", [&] { fs::create_symlink(Path("pages/gone.png"), replaced); },
       "a link to nothing, not a page file"},
      {"a folder", [&] { fs::create_directory(replaced); }, "a folder, not a page file"},
      {"nothing", [] {}, "gone or out of reach, not a page file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("pages"));
    fs::create_directories(Path("pages"));
    for (const char* name : {"a.png", "b.png", "c.png"})
      WritePages(Path("pages/") + name, km::tools::FileFormat::Png, {GreyPage(40, 50, 0x10)});
    std::vector<km::devsim::SimConfig> configs(1);
    configs[0].pagesHostFolder = Path("pages");
    std::vector<km::tools::CheckedPageFiles> checked;
    std::string error;
    ASSERT_TRUE(km::tools::CheckPageFiles(configs, checked, error)) << error;
    fs::remove(replaced);
    c.replace();
    km::devsim::Feeder feeder = km::devsim::Feeder::FromConfig(configs[0], &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(feeder.SheetsLeft(), 3u) << "a page file left out";
    for (const char* name : {"a.png", "b.png", "c.png"}) {
      std::string warning;
      feeder.Next(&warning);
      EXPECT_EQ(warning, std::string(name) == "b.png" ? replaced + ": " + c.what : "") << name;
    }
    fs::remove_all(replaced);
  }
}

// A set-up file is read once and bounded: a device, a folder, a FIFO without a writer or a file
// larger than any set-up file are reported, not waited on or read without end.
TEST_F(FilesBeforeTheScan, SetupFilesAreBounded) {
  Save(Path("big.cfg"), std::string(km::tools::kSetupFileLimit + 1, '#'));
  ASSERT_EQ(mkfifo(Path("silent.fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"/dev/zero", "not a file (a device?)"},
      {m_folder, "it is a folder"},
      {Path("big.cfg"), "larger than 64 KB"},
      {Path("silent.fifo"), "nothing came in 200 ms (a FIFO without a writer?)"},
  };
  for (const auto& c : cases) {
    std::string text, error;
    EXPECT_FALSE(km::tools::ReadSetupFile(c.path, text, error, 200)) << c.path;
    EXPECT_EQ(error, "cannot read the scanner set-up file " + c.path + ": " + c.reason);
  }
  // A FIFO whose writer sends the file is read to its end.
  ASSERT_EQ(mkfifo(Path("sent.fifo").c_str(), 0600), 0);
  std::thread writer([this] { Save(Path("sent.fifo"), "jam_at = 2\n"); });
  std::string text, error;
  EXPECT_TRUE(km::tools::ReadSetupFile(Path("sent.fifo"), text, error, 5000)) << error;
  writer.join();
  EXPECT_EQ(text, "jam_at = 2\n");
}

}  // namespace
