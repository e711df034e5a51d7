// The transfer sizes of the driver's settings file as a user sets them: whatever they say (past
// what one READ can carry, below two lines, a few bytes for a page whose size is open),
// km310-scan writes the page the default sizes give, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScanProgramRun.h"

namespace km::test {
namespace {

using TransferSizes = ScanProgram;

TEST_F(TransferSizes, EverySettingScansThePageTheDefaultDoes) {
  struct Page {
    const char* name;
    std::vector<std::string> args;
    std::vector<const char*> settings;  // lines of the driver's section
  };
  const std::vector<std::string> lineArt = {"--generate", "text:letter", "--resolution", "300", "--mode", "lineart"};
  std::vector<std::string> measured = lineArt;
  measured.insert(measured.end(), {"--set", "TagAutoSize=1"});
  const Page pages[] = {
      // A colour page of 8.5 x 7.5 inches at 300 dpi is 17,212,500 bytes: more than a READ can say.
      {"colour: a transfer size past a READ",
       {"--generate", "colour:8.5x7.5in", "--resolution", "300", "--mode", "color"},
       {"MaxTransferBytes=25245000"}},
      // A line is 319 bytes.
      {"line art: less than two lines", lineArt, {"MaxTransferBytes=320"}},
      {"measured line art: open-size transfers of 3 bytes", measured, {"NoDefinitionTransferBytes=3"}},
  };
  const std::string root = Folder("root");
  int run = 0;
  auto scan = [&](const Page& page, bool withSettings) {
    const std::string out = "page" + std::to_string(run++) + ".pnm";
    std::string settings = "[KM310]\n";
    if (withSettings)
      for (const char* line : page.settings) settings += std::string(line) + "\n";
    WriteHostFile(root + "/C/Windows/setscan.ini", settings);
    std::vector<std::string> args = {"--root", root, "-o", out};
    args.insert(args.end(), page.args.begin(), page.args.end());
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadHostFile(Work(out));
  };
  // Each kind of page once with the default sizes.
  std::string reference;
  std::vector<std::string> referenceArgs;
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    if (page.args != referenceArgs) {
      reference = scan(page, false);
      referenceArgs = page.args;
    }
    ASSERT_GT(reference.size(), 1000u);
    const std::string scanned = scan(page, true);
    EXPECT_EQ(scanned.size(), reference.size());
    EXPECT_TRUE(scanned == reference) << "the page differs from the default's";
  }
}

}  // namespace
}  // namespace km::test
