// The simulator's config file and the default attachment through the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "devsim/Config.h"
#include "devsim/Registry.h"
#include "testsupport/TempRoot.h"

namespace km::devsim {
namespace {

// Checks how config text becomes a SimConfig and how the registry picks its default scanner.
// ParseConfig either returns a full configuration or nothing, with an error that begins with the
// number of the bad line. The ConfigFromEnvironment tests go one step further: they name a file in
// an environment variable, reset the registry and then call AttachedScanners, which does the
// reading. The reset has to come after the variable is changed, because the default attachment is
// made at the first use after a reset.
TEST(Config, ParsesEveryKey) {
  std::string error;
  auto c = ParseConfig(
      "# a scanner with everything\n"
      "pages = C:\\Scans\\Batch1\n"
      "generate = text:letter, blank:a4, skew:a5:-2.5, holes:100x150mm, colour:4x6in, grey, text:a5:270\n"
      "repeat = 2\n"
      "DPI = 150   # keys are case-insensitive\n"
      "duplex = yes\n"
      "alignment = left\n"
      "backing = 0x20\n"
      "connection = scsi\n"
      "scsi_id = 5\n"
      "uss = 1\n"
      "escape_flag = 1\n"
      "not_ready = 3\n"
      "not_ready_tests = 4\n"
      "jam_at = 2\n"
      "double_feed_at = 4\n"
      "cover_open = on\n"
      "hardware_error = 0x1A2\n"
      "hardware_error_at = 5\n"
      "short_side = 2:5000\n"
      "hang = 0x28:3:1500\n"
      "sense = 0x1C:2:4:0x80:0x03\n"
      "sense = 0x28:1:0:0:0:4096\n"
      "abort = 0x1B:3\n"
      "basic_resolution = 400:300\n"
      "window_width = 7200\n"
      "identifier = 0x12345678\n"
      "busy = 0\n"
      "size_width_zero = 4\n",
      &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->pagesFolder, "C:\\Scans\\Batch1");
  ASSERT_EQ(c->generated.size(), 7u);
  EXPECT_EQ(c->generated[0].kind, PageKind::Text);
  EXPECT_EQ(c->generated[0].widthUnits, 10200);
  // Sizes are held in whole units of 1/1200 inch. A4 is 297 mm long, and 297 / 25.4 * 1200 =
  // 14031.496, kept as 14031; letter is 8.5 inches wide, hence the 10200 above.
  EXPECT_EQ(c->generated[1].lengthUnits, 14031);
  EXPECT_EQ(c->generated[2].kind, PageKind::Skewed);
  EXPECT_DOUBLE_EQ(c->generated[2].angleDegrees, -2.5);
  EXPECT_EQ(c->generated[3].widthUnits, 4724);  // 100 mm
  EXPECT_EQ(c->generated[4].lengthUnits, 7200);
  EXPECT_EQ(c->generated[5].kind, PageKind::Grey);
  EXPECT_EQ(c->generated[6].kind, PageKind::Text);  // fed turned a quarter anticlockwise
  EXPECT_DOUBLE_EQ(c->generated[6].angleDegrees, 270);
  EXPECT_EQ(c->repeat, 2u);
  EXPECT_EQ(c->dpi, 150);
  EXPECT_TRUE(c->duplex);
  // The file said left, which is the opposite of centred.
  EXPECT_FALSE(c->centred);
  EXPECT_EQ(c->backing, 0x20);
  EXPECT_EQ(c->connection, Connection::Scsi);
  EXPECT_EQ(c->scsiId, 5);
  EXPECT_TRUE(c->uss);
  EXPECT_EQ(c->escapeFlag, 1u);
  EXPECT_EQ(c->identifier, 0x12345678u);
  EXPECT_EQ(c->faults.notReadyCount, 3u);
  EXPECT_EQ(c->faults.notReadyTests, 4u);
  EXPECT_EQ(c->faults.paperSizeZeroReads, 4u);
  EXPECT_EQ(c->faults.jamAtSheet, 2u);
  EXPECT_EQ(c->faults.doubleFeedAtSheet, 4u);
  EXPECT_TRUE(c->faults.coverOpen);
  EXPECT_EQ(c->faults.hardwareErrorCode, 0x1A2u);
  EXPECT_EQ(c->faults.hardwareErrorAtSheet, 5u);
  EXPECT_EQ(c->faults.shortSide, 2u);
  EXPECT_EQ(c->faults.shortSideBytes, 5000u);
  ASSERT_EQ(c->faults.hangs.size(), 1u);
  EXPECT_EQ(c->faults.hangs[0].opcode, 0x28);
  EXPECT_EQ(c->faults.hangs[0].occurrence, 3u);
  EXPECT_EQ(c->faults.hangs[0].milliseconds, 1500u);
  ASSERT_EQ(c->faults.senses.size(), 2u);
  const SenseRule& hardware = c->faults.senses[0];
  // The rule reads operation code, occurrence, key, code and qualifier. A sixth number is
  // optional: it goes into information and sets ili, as the second rule shows with 4096.
  EXPECT_EQ(hardware.opcode, 0x1C);
  EXPECT_EQ(hardware.occurrence, 2u);
  EXPECT_EQ(hardware.key, 4);
  EXPECT_EQ(hardware.asc, 0x80);
  EXPECT_EQ(hardware.ascq, 0x03);
  EXPECT_FALSE(hardware.ili);
  EXPECT_TRUE(c->faults.senses[1].ili);
  EXPECT_EQ(c->faults.senses[1].information, 4096u);
  ASSERT_EQ(c->faults.aborts.size(), 1u);
  EXPECT_EQ(c->faults.aborts[0].opcode, 0x1B);
  EXPECT_EQ(c->faults.aborts[0].occurrence, 3u);
  EXPECT_EQ(c->capabilities.basicXResolution, 400);
  EXPECT_EQ(c->capabilities.basicYResolution, 300);
  EXPECT_EQ(c->capabilities.windowWidth, 7200u);
  // One basic resolution stands for both.
  auto both = ParseConfig("basic_resolution = 0\n", nullptr);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->capabilities.basicXResolution, 0);
  EXPECT_EQ(both->capabilities.basicYResolution, 0);
}

TEST(Config, EmptyFileIsAnEmptyFeeder) {
  auto c = ParseConfig("\n# nothing\n", nullptr);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->generated.empty());
  EXPECT_TRUE(c->pagesFolder.empty());
}

TEST(Config, RejectsBadLinesNamingTheLine) {
  // Several entries sit just past a limit: SCSI id 16, sense key 16 where four bits end at 15,
  // operation code 0x100 where a byte ends at 0xFF, occurrence 0 where counting starts at 1.
  // Others have too few or too many fields. A text page takes the turn of 270 accepted above but
  // neither 45 nor -90, and a skew of 90 is refused.
  const char* bad[] = {
      "dpi = 5",           "dpi = many",        "generate = text:huge", "generate = blank:a4:3",
      "skew = 1",          "hang = 0x28:1",     "scsi_id = 16",         "duplex = maybe",
      "just text",         "hardware_error = 0", "generate = skew:a4:90", "pages =",
      "generate = text:a5:45",  "generate = text:a5:-90", "generate = holes:a4:360",
      "generate = text:0x5in",
      "sense = 0x00:1:3:0x80",  "sense = 0x00:0:3:0:0",  "sense = 0x00:1:16:0:0", "sense = 0x100:1:3:0:0",
      "abort = 0x1B",           "abort = 0x1B:0",        "basic_resolution = 70000", "basic_resolution = 1:2:3",
      "window_width = wide",    "identifier = none",
  };
  for (const char* line : bad) {
    std::string error;
    // The comment put in front makes the bad line the second one, so the number proves that
    // comment lines are counted too. rfind with position 0 can only match at the start, which
    // makes it a test for the prefix.
    EXPECT_FALSE(ParseConfig(std::string("# first\n") + line + "\n", &error)) << line;
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << line << " -> " << error;
  }
}

// A size or an angle is a finite number: NaN and the infinities are refused, the page named.
TEST(Config, RefusesPagesOfNoFiniteNumber) {
  for (const char* page : {"text:nanx100mm", "text:100xinfmm", "grey:-nanx2in", "skew:a4:nan", "skew:a4:-inf",
                           "text:a5:infinity", "holes:a4:NaN"}) {
    EXPECT_FALSE(ParsePageRecipe(page)) << page;
    std::string error;
    // The good page in front shows that the message names the page at fault and not the whole
    // value. NaN deserves its own cases because each ordered comparison with it is false, so a
    // check written as below or above a limit lets it pass.
    EXPECT_FALSE(ParseConfig(std::string("generate = text:a5, ") + page + "\n", &error)) << page;
    EXPECT_EQ(error, std::string("line 1: bad page \"") + page + "\"");
  }
}

class ConfigFromEnvironment : public km::test::TempRootTest {
 protected:
  // The environment and the registry belong to the whole process, so a variable or scanner left
  // behind would change what later tests find attached.
  void TearDown() override {
    unsetenv(kConfigEnvironmentVariable);
    ResetScanners();
  }
};

TEST_F(ConfigFromEnvironment, DefaultAttachmentReadsTheNamedFile) {
  // The file is written to its place under the temporary root, while the variable holds the
  // Windows form of the path. The two blank pages become the two sheets counted below.
  km::test::WriteHostFile(m_root.Host("C:\\km310\\scanner.ini"),
                          "generate = blank:a5, blank:a5\nconnection = scsi\nscsi_id = 4\n");
  setenv(kConfigEnvironmentVariable, "C:\\km310\\scanner.ini", 1);
  ResetScanners();
  auto scanners = AttachedScanners();
  ASSERT_EQ(scanners.size(), 1u);
  EXPECT_EQ(scanners[0].target->Config().scsiId, 4);
  EXPECT_EQ(scanners[0].target->SheetsInFeeder(), 2u);
  EXPECT_EQ(scanners[0].internalName, "KM310SIM\\0000");
}

TEST_F(ConfigFromEnvironment, WithoutTheVariableTheDefaultScannerIsAttached) {
  unsetenv(kConfigEnvironmentVariable);
  ResetScanners();
  auto scanners = AttachedScanners();
  ASSERT_EQ(scanners.size(), 1u);
  // With no file named, the fallback is a USB scanner with three sheets.
  EXPECT_EQ(scanners[0].target->SheetsInFeeder(), 3u);
  EXPECT_EQ(scanners[0].target->Config().connection, Connection::Usb);
}

TEST_F(ConfigFromEnvironment, BadFileAttachesNothingAndSaysWhy) {
  km::test::WriteHostFile(m_root.Host("C:\\km310\\scanner.ini"), "dpi = lots\n");
  setenv(kConfigEnvironmentVariable, "C:\\km310\\scanner.ini", 1);
  ResetScanners();
  // A file that fails to parse leaves the list empty; the registry does not fall back on the
  // default scanner, which would hide the mistake.
  EXPECT_TRUE(AttachedScanners().empty());
  EXPECT_NE(DefaultAttachError().find("line 1"), std::string::npos);
}

TEST_F(ConfigFromEnvironment, PathsClimbingOutOfTheRootAreRefused) {
  // The two steps up would lead above the root, so the path itself is turned down, with an error
  // of its own kind.
  setenv(kConfigEnvironmentVariable, "C:\\..\\..\\etc\\passwd", 1);
  ResetScanners();
  EXPECT_TRUE(AttachedScanners().empty());
  EXPECT_NE(DefaultAttachError().find("refused"), std::string::npos);
}

}  // namespace
}  // namespace km::devsim
