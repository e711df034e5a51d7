// The numbers read from settings files, the host profile and the registry: each row's range and
// what a value outside it gets, at the edges, across the platform's, the kit's and the driver's
// tables; and a number of the driver's General key coming in through its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/RegistryKey.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/core/ProfileFunctions.h"
#include "kit/base/SDKBoundedNumbers.h"
#include "platform/bounded_numbers.h"
#include "platform/profile.h"
#include "support/TransportTest.h"
#include "testsupport/TempRoot.h"

namespace {

using km::platform::BoundedNumber;

TEST(BoundedNumbers, EachRuleAtTheEdgesOfItsRange) {
  struct Case {
    const BoundedNumber* row;
    int64_t read;
    std::optional<int64_t> taken;  // none: the entry is skipped
  };
  const BoundedNumber* maxTransfer = &km::driver::NumberKey("MaxTransferBytes").Row();
  const BoundedNumber* noSize = &km::driver::NumberKey("NoDefinitionTransferBytes").Row();
  const BoundedNumber* lockTimeout = &km::driver::NumberKey("LockTimeout").Row();
  const BoundedNumber* bufferSize = &km::driver::NumberKey("BufferSize").Row();
  const BoundedNumber* jpeg = &km::driver::NumberKey("JPEG_CompressionArgument").Row();
  const BoundedNumber* restoreMode = &km::driver::NumberKey("RestoreFileMode").Row();
  const BoundedNumber* whiteMax = &km::driver::NumberKey("Shading White Max").Row();
  const BoundedNumber* dump = &km::driver::NumberKey("<dump name>").Row();
  const BoundedNumber* length = &km::driver::NumberKey("<setting>.Length").Row();
  const BoundedNumber* rights = &km::platform::RowOf(km::platform::kPlatformNumbers, "Rights");
  const BoundedNumber* traceMask = SDKNumberKey("SDKDebug").pRow;
  const Case cases[] = {
      // Clamped: each end taken as it is, a value past it the end.
      {maxTransfer, 255, 256},
      {maxTransfer, 256, 256},
      {maxTransfer, 0xFFFFFF, 0xFFFFFF},
      {maxTransfer, 0x1000000, 0xFFFFFF},
      {maxTransfer, INT32_MIN, 256},
      {noSize, 3, 256},
      {noSize, INT32_MAX, 0xFFFFFF},
      {jpeg, 0, 1},
      {jpeg, 101, 100},
      {whiteMax, 0xFFFFFFFF, 255},
      // The default: a value outside gets it, the ends stay.
      {lockTimeout, -1, 10000},
      {lockTimeout, 0, 0},
      {lockTimeout, 600000, 600000},
      {lockTimeout, 600001, 10000},
      {bufferSize, -5, 64},
      {bufferSize, 4095, 4095},
      {bufferSize, 4096, 64},
      {restoreMode, 3, 3},
      {restoreMode, 4, 0},
      {rights, 3, 3},
      {rights, 4, 0},
      // Skipped: the entry that holds the count is not read.
      {length, 0, std::nullopt},
      {length, 1, 1},
      {length, 1 << 20, 1 << 20},
      {length, (1 << 20) + 1, std::nullopt},
      // Switches, bit sets and counters take every value of their width.
      {dump, 0, 0},
      {dump, 0xFFFFFFFF, 0xFFFFFFFF},
      {traceMask, INT32_MIN, INT32_MIN},
      {traceMask, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row->pszKey << " = " << c.read);
    const km::platform::BoundedValue value = km::platform::TakeBounded(*c.row, c.read);
    EXPECT_EQ(value.bOutside, c.read < c.row->llMin || c.read > c.row->llMax);
    const bool skipped = value.bOutside && c.row->outside == km::platform::OutsideRange::Skip;
    EXPECT_EQ(skipped, !c.taken);
    if (c.taken) {
      EXPECT_EQ(value.llValue, *c.taken);
    }
  }
  // A decimal: NaN has no place in a range and gets the default; the rest as a number.
  EXPECT_EQ(km::driver::TakeDecimal("BlankSkipPlus_<n>", 1.8), 1.8);
  EXPECT_EQ(km::driver::TakeDecimal("BlankSkipPlus_<n>", 1e9), 1200.0);
  EXPECT_EQ(km::driver::TakeDecimal("BlankSkipPlus_<n>", -std::numeric_limits<double>::infinity()), -1200.0);
  EXPECT_EQ(km::driver::TakeDecimal("BlankSkipPlus_<n>", std::nan("")), 0.0);
}

// A number of the driver's General key comes in through its row, a value outside with a driver-log
// line naming the value and what is taken; a missing one is the row's default.
TEST(BoundedNumbers, AGeneralKeyNumberOutsideItsRangeIsClampedAndLogged) {
  km::test::ScopedRoot root;
  CRegistryKey key;
  ASSERT_EQ(key.CreateCurrentUser("Software\\Tarvex Imaging Inc.\\KM-310\\General"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDWORD(0xFFFFFFFFu, "Shading White Max"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDWORD(40u, "AE Area [%]"), ERROR_SUCCESS);
  const WORD logMode = GetWriteLogMode();
  SetWriteLogMode(1);
  EXPECT_EQ(km::driver::GeneralNumber(&key, "Shading White Max"), 255u);
  EXPECT_EQ(km::driver::GeneralNumber(&key, "AE Area [%]"), 40u);
  EXPECT_EQ(km::driver::GeneralNumber(&key, "Shading Red Max"), 243u);
  EXPECT_EQ(km::driver::GeneralNumber(nullptr, "Shading Red Max"), 243u);
  SetWriteLogMode(logMode);
  const std::vector<std::string> lines = km::test::DriverLogMessages(root);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Shading White Max (HKCU\\Software\\Tarvex Imaging Inc.\\<section>\\General) = 4294967295 is "
                       "outside 0..255: 255 is taken"),
            1);
  EXPECT_EQ(lines.size(), 1u);
}

// A number of a file comes in read whole: one past 32 bits is out of its row's range as the file
// writes it, never wrapped into range; a text that holds more than its number is read as the
// profile functions read it (its leading decimal number), with a line saying so.
TEST(BoundedNumbers, AFileNumberIsTakenWholeWithALineNamingWhatTheFileSays) {
  km::test::ScopedRoot root;
  struct Case {
    km::driver::NumberKey key;
    std::optional<std::string> text;  // none: the key is missing
    int64_t taken;
    std::string line;  // after "<key> (<where>) = ", empty for none
  };
  const Case cases[] = {
      {"MaxTransferBytes", "4096", 4096, ""},
      {"MaxTransferBytes", "4294967552", 0xFFFFFF, "4294967552 is outside 256..16777215: 16777215 is taken"},
      // The reader's default (2500 here) for a number outside.
      {"LockTimeout", "4294967396", 2500, "4294967396 is outside 0..600000: 2500 is taken"},
      {"LockTimeout", "99999999999", 2500, "99999999999 is outside 0..600000: 2500 is taken"},
      {"LockTimeout", "-4294957296", 2500, "-4294957296 is outside 0..600000: 2500 is taken"},
      {"LockTimeout", "1e6", 1, "1e6 is not a plain whole number: 1 is taken"},
      {"LockTimeout", "0x1000", 0, "0x1000 is not a plain whole number: 0 is taken"},
      {"LockTimeout", "none", 0, "none is not a plain whole number: 0 is taken"},
      {"MaxTransferBytes", "0x1000", 256, "0x1000 is not a plain whole number: 0 is read, outside 256..16777215: 256 is taken"},
      {"MaxTransferBytes", "99999999999999999999", 0xFFFFFF,
       "99999999999999999999 is outside 256..16777215: 16777215 is taken"},
      {"LockTimeout", std::nullopt, 2500, ""},  // the reader's default
      // A switch takes each of its 32 bits, written signed or unsigned; past them it stays on.
      {"SaveSettings", "4294967295", 0xFFFFFFFF, ""},
      {"SaveSettings", "-1", -1, ""},
      {"SaveSettings", "4294967296", 0xFFFFFFFF, "4294967296 is outside -2147483648..4294967295: 4294967295 is taken"},
  };
  const WORD logMode = GetWriteLogMode();
  SetWriteLogMode(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.Key()) + " = " + c.text.value_or("(missing)"));
    const size_t before = km::test::DriverLogMessages(root).size();
    std::optional<km::platform::ProfileNumber> read;
    if (c.text) read = km::platform::ReadProfileNumber(*c.text);
    EXPECT_EQ(km::driver::TakeFileNumber(c.key, read, 2500), c.taken);
    const std::vector<std::string> lines = km::test::DriverLogMessages(root);
    if (c.line.empty()) {
      EXPECT_EQ(lines.size(), before);
    } else {
      ASSERT_EQ(lines.size(), before + 1);
      EXPECT_EQ(lines.back(), std::string(c.key.Key()) + " (" + c.key.Row().pszWhere + ") = " + c.line);
    }
  }
  SetWriteLogMode(logMode);
}

// A number of the settings file is read from the whole of its text, however long (blanks before
// it); a text too long to be a number is named in the log and not read, its default taken.
TEST(BoundedNumbers, ASettingsFileNumberIsReadFromItsWholeText) {
  km::test::ScopedRoot root;
  const char kSection[] = "KM310";
  ASSERT_TRUE(WritePrivateProfileString(kSection, "MaxTransferBytes", (std::string(2000, ' ') + "65536").c_str(),
                                        "setscan.ini"));
  ASSERT_TRUE(WritePrivateProfileString(kSection, "LockTimeout", std::string(70000, '7').c_str(), "setscan.ini"));
  const WORD logMode = GetWriteLogMode();
  SetWriteLogMode(1);
  EXPECT_EQ(km::driver::SettingsIni::GetInt(kSection, "MaxTransferBytes"), 65536);
  EXPECT_EQ(km::driver::SettingsIni::GetInt(kSection, "LockTimeout"), 10000);
  SetWriteLogMode(logMode);
  const std::vector<std::string> lines = km::test::DriverLogMessages(root);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "[KM310] LockTimeout: the value is longer than 65535 characters and is not read"),
            1);
  for (const std::string& line : lines) EXPECT_EQ(line.find("MaxTransferBytes"), std::string::npos) << line;
}

}  // namespace
