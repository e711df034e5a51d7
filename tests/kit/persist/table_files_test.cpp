// Gamma tables and dither patterns from their files: sizes checked against the size tags,
// values kept to 16 bits, and every malformed file refused with its error and no tag changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PersistDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/persist/SDKTableFiles.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal.h"
#include "testsupport/TempRoot.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using namespace persisttest;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<int32_t> Values(SDKTagBaseC& tag) {
  std::vector<int32_t> values;
  for (int32_t i = 0; i < tag.GetLength(); ++i) values.push_back(tag.GetLong(i));
  return values;
}

constexpr uint16_t kGamma = 0x1100;
// The columns tag is registered 16 below this number and the rows tag 48 below. ReadDitherFile is
// given this number alone and still sets both, so these distances must be kept.
constexpr uint16_t kDither = 0x1200;

class TableFilesTest : public km::test::TempRootTest {
 protected:
  // The table starts out as the two values 0 and 77, a mark by which the tests of malformed files
  // see that nothing was written.
  TableFilesTest()
      : gamma(driver.Add<RangeLong>("Gamma", kGamma, 0, 65535, 1, 0)),
        gammaSize(driver.Add<ListLong>("GammaSize", kGamma - 16, Longs{3, 256, 1024}, 256)) {
    driver.StartTags();
    gamma.SetLength(2);
    gamma.SetLong(1, 77);
  }
  // Writes the file and names it as the one the user picked, so a load runs without showing a
  // dialog.
  void Choose(const std::string& file, const std::string& bytes) {
    WriteTestFile(file, bytes);
    driver.chosenFile = file;
  }

  PersistDriverC driver;
  RangeLong& gamma;
  ListLong& gammaSize;
};

TEST_F(TableFilesTest, AGammaTableLoadsItsEntriesAndItsSize) {
  // The first line is a title, the second the number of entries, and then comes one entry a line.
  // The last one is 255 * 4 = 1020.
  std::vector<std::string> lines = {"my gamma", "256"};
  for (int i = 0; i < 256; ++i) lines.push_back(std::to_string(i * 4));
  Choose("C:\\t\\g.zng", Lines(lines));
  EXPECT_EQ(driver.ReadGammaFile(kGamma, 0), 0);
  EXPECT_EQ(gammaSize.GetLong(0), 256);
  ASSERT_EQ(gamma.GetLength(), 256);
  EXPECT_EQ(gamma.GetLong(0), 0);
  EXPECT_EQ(gamma.GetLong(255), 1020);
}

TEST_F(TableFilesTest, GammaEntriesKeepTheirLow16Bits) {
  Choose("C:\\t\\g.zng", Lines({"x", "3", "70000", "65535", "12abc"}));
  EXPECT_EQ(driver.LoadGammaFile(&gamma, &gammaSize, 0), 0);
  // 70000 - 65536 = 4464, while 65535 still fits. An entry is read up to its first character that
  // is not a digit, so "12abc" gives 12.
  EXPECT_EQ(Values(gamma), (std::vector<int32_t>{4464, 65535, 12}));
}

TEST_F(TableFilesTest, MalformedGammaFilesChangeNothing) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t code;
  } cases[] = {
      {"count not permitted", Lines({"x", "100", "1"}), ZON_ERR_PARAM},
      {"count without digits", Lines({"x", "many", "1"}), ZON_ERR_PARAM},
      {"entry without digits", Lines({"x", "3", "1", "two", "3"}), ZON_ERR_PARAM},
      {"file ends early", Lines({"x", "3", "1"}), ZON_ERR_PARAM},
      {"empty file", "", ZON_ERR_PARAM},
  };
  for (const Case& c : cases) {
    Choose("C:\\t\\bad.zng", c.bytes);
    // The lambda drops the return value, so the code is seen only if the call raises it as an
    // error.
    EXPECT_EQ(CodeOf([&] { driver.LoadGammaFile(&gamma, &gammaSize, 0); }), c.code) << c.what;
    // Some of these files hold good entries before the bad one, so the tags may be written only
    // after the whole table has been read.
    EXPECT_EQ(Values(gamma), (std::vector<int32_t>{0, 77})) << c.what;
    EXPECT_EQ(gammaSize.GetLong(0), 256) << c.what;
  }
  driver.chosenFile = "C:\\t\\missing.zng";
  EXPECT_EQ(CodeOf([&] { driver.LoadGammaFile(&gamma, &gammaSize, 0); }), ZON_ERR_OPEN);
}

// The file is read in blocks of 1024 bytes: line ends that fall on either side of a block's end
// (the carriage return last in a block, the line feed first in the next one) read as any other.
TEST_F(TableFilesTest, LinesEndingAtABlocksEndReadAsAnyOther) {
  // The long line starts at offset 6, which puts its carriage return at 7 + pad. For pad 1016 that
  // is 1023, the last byte of the first block, with the line feed at 1024; the other lengths move
  // the pair from four bytes before to four after.
  for (size_t pad = 1012; pad <= 1020; ++pad) {
    const std::string bytes = Lines({"x", "3", "1" + std::string(pad, 'a'), "2", "3"});
    Choose("C:\\t\\g.zng", bytes);
    EXPECT_EQ(driver.LoadGammaFile(&gamma, &gammaSize, 0), 0) << pad;
    EXPECT_EQ(Values(gamma), (std::vector<int32_t>{1, 2, 3})) << pad;
  }
  // A last line without its line feed, and one without a carriage return either.
  for (const std::string tail : {"3\r", "3"}) {
    Choose("C:\\t\\g.zng", Lines({"x", "3", "1", "2"}) + tail);
    EXPECT_EQ(driver.LoadGammaFile(&gamma, &gammaSize, 0), 0) << tail;
    EXPECT_EQ(Values(gamma), (std::vector<int32_t>{1, 2, 3})) << tail;
  }
}

TEST_F(TableFilesTest, ACancelledDialogIsAResultForGammaAndAnErrorForDither) {
  // An empty choice stands for a cancelled dialog.
  driver.chosenFile.clear();
  EXPECT_EQ(driver.LoadGammaFile(&gamma, &gammaSize, 0), ZON_ERR_CANCEL);
  EXPECT_EQ(CodeOf([&] { driver.LoadDitherFile(&gamma, nullptr, nullptr, 0); }), ZON_ERR_CANCEL);
}

TEST_F(TableFilesTest, TheOpenFileDialogOffersTheTableKindFirstAndWantsAnExistingFile) {
  using km::platform::ui::ModalScript;
  // From here on the file comes from the open-file dialog and no longer from chosenFile.
  driver.useOpenDialog = true;
  WriteTestFile("C:\\t\\g.zng", Lines({"x", "3", "1", "2", "3"}));
  std::string filterShown;
  {
    // The steps must be queued before the load, which does not return until the dialog has closed.
    // The block ends this script before the next one is set up.
    ModalScript script;
    script
        .Then([&](HWND dlg) {
          char text[128] = "";
          GetDlgItemText(dlg, IDC_OFN_FILTER, text, sizeof text);
          filterShown = text;
          SetDlgItemText(dlg, IDC_OFN_FILENAME, "C:\\t\\g.zng");
        })
        .Command(IDOK);
    EXPECT_EQ(driver.LoadGammaFile(&gamma, &gammaSize, 0), 0);
  }
  EXPECT_EQ(filterShown, "Gamma Table (*.ZNG)");
  EXPECT_EQ(Values(gamma), (std::vector<int32_t>{1, 2, 3}));

  {
    ModalScript script;
    script.Then([](HWND dlg) { SetDlgItemText(dlg, IDC_OFN_FILENAME, "C:\\t\\none.znh"); })
        .Command(IDOK)
        .Command(IDCANCEL);
    // OK on a file that does not exist leaves the dialog open, so the script has to cancel it, and
    // the load reports the cancel and not a failed open.
    EXPECT_EQ(CodeOf([&] { driver.LoadDitherFile(&gamma, nullptr, nullptr, 0); }), ZON_ERR_CANCEL);
  }
}

TEST_F(TableFilesTest, SendingATableNeedsAKnownTag) {
  EXPECT_EQ(driver.SendGamma(kGamma), 0);
  // The gamma tag is accepted here too: what is refused is a number no tag has, not a tag of the
  // other kind.
  EXPECT_EQ(driver.SendDither(kGamma), 0);
  EXPECT_EQ(CodeOf([&] { driver.SendGamma(0x7777); }), ZON_ERR_NOTAG);
  EXPECT_EQ(CodeOf([&] { driver.SendDither(0x7777); }), ZON_ERR_NOTAG);
}

class DitherTest : public km::test::TempRootTest {
 protected:
  DitherTest()
      : pattern(driver.Add<RangeLong>("Dither", kDither, 0, 65535, 1, 0)),
        columns(driver.Add<ListLong>("DitherColumns", kDither - 16, Longs{2, 4}, 2)),
        rows(driver.Add<ListLong>("DitherRows", kDither - 48, Longs{2, 4}, 2)) {
    driver.StartTags();
  }
  void Choose(const std::string& bytes) {
    WriteTestFile("C:\\t\\d.znh", bytes);
    driver.chosenFile = "C:\\t\\d.znh";
  }

  PersistDriverC driver;
  RangeLong& pattern;
  ListLong& columns;
  ListLong& rows;
};

TEST_F(DitherTest, APatternIsStoredRowByRowWithItsSizes) {
  // The sizes are given as columns, then rows. They differ here, so swapped sizes would show in
  // the two tags.
  Choose(Lines({"pattern", "4 2", "1 2 3 4 ", "5 6 7 70000 "}));
  EXPECT_EQ(driver.ReadDitherFile(kDither, 0), 0);
  EXPECT_EQ(columns.GetLong(0), 4);
  EXPECT_EQ(rows.GetLong(0), 2);
  EXPECT_EQ(Values(pattern), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 4464}));
}

TEST_F(DitherTest, WithoutSizeTagsThePatternMustBeSquareAndShortRowsGiveZeros) {
  Choose(Lines({"p", "4 4", "1 2 3 4 ", "5 6 ", "", "9 9 9 9 "}));
  EXPECT_EQ(driver.LoadDitherFile(&pattern, nullptr, nullptr, 0), 0);
  // A short row is filled up with zeros, and an empty line is a row of four zeros. Each row starts
  // on its own line, so the nines stay in the fourth row and do not move up into the gaps.
  EXPECT_EQ(Values(pattern), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9}));

  Choose(Lines({"p", "4 8", "1 1 1 1 "}));
  EXPECT_EQ(CodeOf([&] { driver.LoadDitherFile(&pattern, nullptr, nullptr, 0); }), ZON_ERR_PARAM);
  // The 16 values of the first load are still there after the refusal.
  EXPECT_EQ(pattern.GetLength(), 16);
}

TEST_F(DitherTest, MalformedPatternsChangeNoTag) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"rows not permitted", Lines({"p", "4 3", "1 1 1 1 ", "1 1 1 1 ", "1 1 1 1 "})},
      {"columns not permitted", Lines({"p", "3 4", "1 1 1 ", "1 1 1 ", "1 1 1 ", "1 1 1 "})},
      {"no rows", Lines({"p", "4", "1 1 1 1 "})},
      {"no sizes", Lines({"p", "", "1"})},
      {"more than 1024 cells", Lines({"p", "40 40", "1 "})},
      {"sizes that overflow", Lines({"p", "65535 65535", "1 "})},
  };
  // The tags are reset for each case, so one failure does not spoil the next. In the last case
  // 65535 * 65535 is 4294836225, which as a signed 32-bit number would be -131071 and pass for a
  // small pattern.
  for (const Case& c : cases) {
    columns.SetLong(0, 2);
    rows.SetLong(0, 2);
    pattern.SetLength(1);
    pattern.SetLong(0, 5);
    Choose(c.bytes);
    EXPECT_EQ(CodeOf([&] { driver.ReadDitherFile(kDither, 0); }), ZON_ERR_PARAM) << c.what;
    EXPECT_EQ(columns.GetLong(0), 2) << c.what;
    EXPECT_EQ(rows.GetLong(0), 2) << c.what;
    EXPECT_EQ(Values(pattern), (std::vector<int32_t>{5})) << c.what;
  }
}

TEST_F(DitherTest, ALineLongerThanTheReaderKeepsIsCutWithoutHarm) {
  // The rest of the overlong title must be skipped up to its line feed. If it were read as a line
  // of its own, it would take the place of the sizes "2 2".
  WriteTestFile("C:\\t\\long.znh", std::string(SDK_TABLE_LINE_MAX + 500, 'x') + "\r\n" + Lines({"2 2", "1 2 ", "3 4 "}));
  driver.chosenFile = "C:\\t\\long.znh";
  EXPECT_EQ(driver.ReadDitherFile(kDither, 0), 0);
  EXPECT_EQ(Values(pattern), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(TableParsing, DecimalsAreTheirLeadingDigits) {
  struct Case {
    const char* text;
    uint32_t value;
    uint16_t digits;
  } cases[] = {{"123 4", 123, 3}, {"", 0, 0}, {"-5", 0, 0}, {" 5", 0, 0}, {"007x", 7, 3}};
  // The digit count is what tells a missing number from a zero: "" and "-5" give the value 0 with
  // no digits. Signs and leading spaces are not skipped, while leading zeros count, so "007x" has
  // three digits.
  for (const Case& c : cases) {
    // Starts at 99, so a count of 0 must have been written by the call.
    uint16_t digits = 99;
    EXPECT_EQ(SDKParseDecimal(c.text, digits), c.value) << c.text;
    EXPECT_EQ(digits, c.digits) << c.text;
  }
}

}  // namespace
