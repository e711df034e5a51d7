// A duplex batch of mixed paper with blank skip, automatic size and deskew, scanned by scanimage
// in each mode into each of its formats: every page its paper's size, the blank sides dropped,
// and the same pages as km310-scan writes for the same settings, pixel for pixel in the lossless
// formats (PNM, TIFF, PNG); PDF, whose pages scanimage codes as JPEG, by its pages and their sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "SaneFrontend.h"

namespace {

namespace fs = std::filesystem;
using km::test::ReadBack;
using km::test::ReadHostFile;
using km::test::SaneFrontend;
using km::test::ScanRun;

// Two-sided sheets: a text page with a blank back, a skewed A4 page with text behind it, an A5
// page with a blank back. Four pages come out: the blank backs are dropped.
constexpr const char kPaper[] = "text:letter,blank:letter,skew:a4:4,text:a4,text:a5,blank:a5";
// The paper of each page, in millimetres.
const std::vector<std::pair<double, double>> kPages = {{215.9, 279.4}, {210, 297}, {210, 297}, {148, 210}};
constexpr double kDpi = 150;

struct Mode {
  const char* sane;
  const char* scan;
};
constexpr Mode kModes[] = {{"Lineart", "lineart"}, {"Gray", "gray"}, {"Color", "color"}};

struct Format {
  const char* name;       // --format
  const char* extension;  // of the batch's files
  ReadBack (*read)(const std::string&);
  bool bilevelZeroIsBlack;
};
ReadBack ReadTiff(const std::string& path) { return km::test::ReadTiffFile(path); }
const Format kFormats[] = {{"pnm", "pnm", km::test::ReadPnmFile, false},
                           {"tiff", "tif", ReadTiff, false},
                           {"png", "png", km::test::ReadPngFile, true}};

class SanePages : public SaneFrontend {
 protected:
  std::string Config() { return SaneConfig((std::string("generate ") + kPaper + "\nduplex\n").c_str()); }
  static std::vector<std::string> Settings(const Mode& mode) {
    return {"-d",
            "km310",
            "--mode",
            mode.sane,
            "--resolution",
            "150",
            "--source",
            "ADF Duplex",
            "--tag-blank-skip=yes",
            "--tag-auto-size=yes",
            "--ruv-deskew=yes"};
  }
  // km310-scan's pages for the same paper and settings, as PNM files "scan<n>.pnm". Under the
  // address sanitizer its leak check runs too: the deskew corners of a side that blank skip scans
  // again go with the page buffer that took them over.
  void ScanWithKm310(const Mode& mode) {
    const km::test::ScanRun r =
        Run({"--generate", kPaper, "--source", "duplex", "--mode", mode.scan, "--resolution", "150", "--set",
             "TagBlankSkip=1", "--set", "TagAutoSize=1", "--set", "RuvDeskew=1", "--batch=scan%d.pnm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
};

TEST_F(SanePages, EachModeInEachFormatAsKm310ScanScansIt) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.sane);
    for (const auto& file : WorkFiles()) fs::remove(Work(file));
    ScanWithKm310(mode);
    for (const Format& format : kFormats) {
      SCOPED_TRACE(format.name);
      std::vector<std::string> args = Settings(mode);
      args.push_back(std::string("--format=") + format.name);
      args.push_back(std::string("--batch=sane%d.") + format.extension);
      const ScanRun r = Scanimage(args, Config());
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.err.find("Batch terminated, 4 pages scanned"), std::string::npos) << r.err;
      for (size_t i = 0; i < kPages.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const ReadBack page = format.read(Work("sane" + n + "." + format.extension));
        const ReadBack scan = km::test::ReadPnmFile(Work("scan" + n + ".pnm"));
        ASSERT_EQ(page.error, "") << n;
        // Its paper's size, give or take the scanner's measure.
        EXPECT_NEAR(page.width, kPages[i].first / 25.4 * kDpi, 3) << n;
        EXPECT_NEAR(page.height, kPages[i].second / 25.4 * kDpi, 3) << n;
        EXPECT_EQ(page.samples, scan.samples) << n;
        ASSERT_EQ(page.width, scan.width) << n;
        ASSERT_EQ(page.height, scan.height) << n;
        EXPECT_TRUE(km::test::PagePixels(page, format.bilevelZeroIsBlack) == km::test::PagePixels(scan, false))
            << "page " << n << " differs from km310-scan's";
      }
      EXPECT_FALSE(fs::exists(Work(std::string("sane5.") + format.extension)));
    }
  }
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));
}

// scanimage puts the whole batch into one PDF file.
TEST_F(SanePages, APdfFileOfTheBatch) {
  if (Scanimage({"--help"}, Config()).out.find("pdf") == std::string::npos)
    GTEST_SKIP() << "this scanimage writes no PDF";
  std::vector<std::string> args = Settings(kModes[1]);
  args.insert(args.end(), {"--format=pdf", "--batch=batch%d.pdf"});
  const ScanRun r = Scanimage(args, Config());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"batch1.pdf"});
  const std::string pdf = ReadHostFile(Work("batch1.pdf"));
  const std::regex image("/Width ([0-9]+) /Height ([0-9]+)");
  std::vector<std::pair<int, int>> sizes;
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), image); it != std::sregex_iterator(); ++it)
    sizes.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
  ASSERT_EQ(sizes.size(), kPages.size()) << r.err;
  for (size_t i = 0; i < kPages.size(); ++i) {
    EXPECT_NEAR(sizes[i].first, kPages[i].first / 25.4 * kDpi, 3) << i;
    EXPECT_NEAR(sizes[i].second, kPages[i].second / 25.4 * kDpi, 3) << i;
  }
}

}  // namespace
