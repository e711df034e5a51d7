// The commands of the README's km310-scan section, each run as it stands in a folder that holds
// the examples, and what each must do: the block and this table name the same commands. They run
// on the optimised build, as a user runs them; the sanitizer builds leave them to the other host
// suites, which take the same paths through the program in-process or in fewer runs (each run of
// the sanitized program costs a second or two of its start-up).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ImageReadBack.h"
#include "ScanProgramRun.h"
#include "testsupport/Sanitizers.h"

namespace {

namespace fs = std::filesystem;
using km::test::ScanProgram;
using km::test::ScanRun;

// ---- The README's commands ----------------------------------------------------------------------

// The words of a shell command line: spaces part them, double quotes keep them together.
std::vector<std::string> ShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// The km310-scan commands of the README's km310-scan section, comments off.
std::vector<std::string> ReadmeCommands() {
  std::ifstream in(std::string(KM_SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  bool section = false, block = false;
  std::string command;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("### ", 0) == 0 || line.rfind("## ", 0) == 0) section = line == "### km310-scan";
    if (!section) continue;
    if (line.rfind("```", 0) == 0) {
      if (block) break;
      block = true;
      continue;
    }
    if (!block) continue;
    if (const size_t comment = line.find("  #"); comment != std::string::npos) line.erase(comment);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const bool more = !line.empty() && line.back() == '\\';
    if (more) line.pop_back();
    command += line;
    if (more) continue;
    if (!command.empty()) commands.push_back(command);
    command.clear();
  }
  return commands;
}

class ReadmeExamples : public ScanProgram {};

// The part of a page's samples darker than the middle (one-sample 8-bit pages, or 1-bit ones
// where a clear bit is black, as PNG stores them).
double DarkPart(const km::test::ReadBack& page) {
  if (page.rows.empty()) return 0;
  size_t dark = 0, all = 0;
  for (uint32_t y = 0; y < page.height; ++y) {
    const size_t at = y * page.Stride();
    for (uint32_t x = 0; x < page.width; ++x) {
      const bool black = page.bits == 1 ? (page.rows[at + x / 8] & (0x80 >> (x % 8))) == 0
                                        : page.rows[at + static_cast<size_t>(x) * page.samples] < 128;
      dark += black ? 1 : 0;
      ++all;
    }
  }
  return static_cast<double>(dark) / static_cast<double>(all);
}

constexpr bool kSanitized = KM_TEST_SANITIZER_HEAP;

// What each command of the README does, run as it stands in a folder with the examples.
TEST_F(ReadmeExamples, EachCommandDoesWhatItSays) {
  if (kSanitized) GTEST_SKIP() << "run on the optimised build";
  using Check = std::function<void(const ScanRun&)>;
  struct Case {
    int exitCode;
    std::vector<std::string> files;
    Check check;
  };
  auto pages = [this](const std::string& file, int count, double dpi) {
    const km::test::ReadBack tiff = km::test::ReadTiffFile(Work("scans/" + file));
    EXPECT_EQ(tiff.error, "") << file;
    EXPECT_EQ(tiff.pages, count) << file;
    EXPECT_EQ(tiff.xDpi, dpi) << file;
  };
  const std::map<std::string, Case> cases = {
      {"km310-scan --generate text:a5,colour:a5 --resolution 150 -o scans/batch.tif",
       {0, {"batch.tif"}, [&](const ScanRun&) { pages("batch.tif", 2, 150); }}},
      {"km310-scan --pages examples/pages --source duplex --resolution 150 --batch=scans/page%d.png",
       // Five pages (the TIFF file holds two) on three sheets, the last one's back plain paper:
       // a blank page.
       {0, {"page1.png", "page2.png", "page3.png", "page4.png", "page5.png", "page6.png"}, [this](const ScanRun&) {
          for (int page = 1; page <= 6; ++page) {
            const km::test::ReadBack png = km::test::ReadPngFile(Work("scans/page" + std::to_string(page) + ".png"));
            EXPECT_EQ(DarkPart(png) > 0.001, page != 6) << "page " << page << ": " << DarkPart(png);
          }
        }}},
      {"km310-scan --generate text:a4 --resolution 150 --mode gray -x 148 -y 210 -o scans/a5.jpg",
       {0, {"a5.jpg"}, [this](const ScanRun&) {
          const km::test::ReadBack jpeg = km::test::ReadJpegFile(Work("scans/a5.jpg"));
          EXPECT_EQ(jpeg.samples, 1);
          EXPECT_NEAR(jpeg.width, 874, 8);  // 148 x 210 mm at 150 dpi
          EXPECT_NEAR(jpeg.height, 1240, 8);
        }}},
      {"km310-scan --generate text:a5,blank:a5 --set TagBlankSkip=1 --set PageSize=A5 --batch=scans/a5-%d.pnm",
       {0, {"a5-1.pnm"}, [](const ScanRun&) {}}},
      {"km310-scan --generate text:a5,blank:a5 --source duplex --set TagBlankSkip=1 --batch=scans/side%d.png",
       {0, {"side1.png"}, [](const ScanRun&) {}}},
      {"km310-scan --generate grey:a5 --mode gray --compression deflate -o scans/grey.tif",
       {0, {"grey.tif"}, [this](const ScanRun&) {
          EXPECT_EQ(km::test::ReadTiffFile(Work("scans/grey.tif")).compression, COMPRESSION_ADOBE_DEFLATE);
        }}},
      {"km310-scan -d examples/jam.cfg --batch=scans/jam%d.pnm -p",
       {1, {"jam1.pnm", "jam2.pnm"}, [](const ScanRun& r) {
          EXPECT_NE(r.err.find("(-4426); 2 pages written\n"), std::string::npos) << r.err;
        }}},
      {"km310-scan -d examples/double-feed.cfg -o scans/fed.tif",
       {1, {"fed.tif"}, [&](const ScanRun& r) {
          EXPECT_NE(r.err.find("(-4619); 2 pages written\n"), std::string::npos) << r.err;
          pages("fed.tif", 2, 200);
        }}},
      {"km310-scan -L -d examples/usb.cfg -d examples/usb.cfg",
       {0, {}, [](const ScanRun& r) {
          EXPECT_EQ(r.out, "device `STI - 0000' is a Tarvex KM-310 (selected)\ndevice `STI - 0001' is a Tarvex KM-310\n");
        }}},
      {"km310-scan -d examples/usb.cfg -d examples/usb.cfg -d \"STI - 0001\" -o scans/second.tif",
       {0, {"second.tif"}, [&](const ScanRun&) { pages("second.tif", 2, 200); }}},
      {"km310-scan -A --mode gray --set ScanType=Duplex",
       {0, {}, [](const ScanRun& r) {
          EXPECT_NE(r.out.find("  ScanType "), std::string::npos);
          EXPECT_NE(r.out.find("4 (Duplex)"), std::string::npos) << r.out.substr(0, 2000);
        }}},
  };
  // The block first makes the one folder its commands write into, which git ignores; the top
  // folder gets nothing else.
  std::vector<std::string> commands = ReadmeCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "mkdir -p scans");
  commands.erase(commands.begin());
  std::ifstream ignored(std::string(KM_SOURCE_DIR) + "/.gitignore");
  bool scansIgnored = false;
  for (std::string line; std::getline(ignored, line);) scansIgnored = scansIgnored || line == "/scans/";
  EXPECT_TRUE(scansIgnored) << "scans/ is not in .gitignore";
  EXPECT_EQ(commands.size(), cases.size());
  for (const auto& command : commands) {
    SCOPED_TRACE(command);
    const auto it = cases.find(command);
    ASSERT_NE(it, cases.end()) << "a README command without a case";
    fs::remove_all(Folder("work"));
    fs::create_symlink(std::string(KM_SOURCE_DIR) + "/examples", Work("examples"));
    fs::create_directory(Work("scans"));
    std::vector<std::string> args = ShellWords(command);
    args.erase(args.begin());  // the program
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, it->second.exitCode) << r.err;
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"examples", "scans"}));
    std::vector<std::string> files = it->second.files;
    std::sort(files.begin(), files.end());
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(Work("scans"))) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, files);
    it->second.check(r);
  }
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));
}

// The README's measure of Deflate against LZW: grey text pages at 200 dpi about a third.
TEST_F(ReadmeExamples, DeflateMakesGreyTextPagesAboutAThirdOfLzw) {
  if (kSanitized) GTEST_SKIP() << "run on the optimised build";
  std::map<std::string, uintmax_t> sizes;
  for (const char* compression : {"lzw", "deflate"}) {
    const std::string file = std::string(compression) + ".tif";
    const ScanRun r = Run({"--generate", "text:a5,text:letter", "--mode", "gray", "--resolution", "200",
                           "--compression", compression, "-o", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    sizes[compression] = fs::file_size(Work(file));
  }
  const double ratio = static_cast<double>(sizes["deflate"]) / static_cast<double>(sizes["lzw"]);
  EXPECT_GT(ratio, 0.28);
  EXPECT_LT(ratio, 0.42);
}

}  // namespace
