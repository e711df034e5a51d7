// The driver's text helpers: blank trimming and the user's decimal separator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/object/TextHelpers.h"
#include "platform/text.h"
#include "runtime/vn1.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace km::driver;

// Checks that the text helpers edit caller-owned buffers in place and that the decimal separator
// follows the runtime language. Because that language outlives a single test, SetUp keeps the
// value CurrentLanguage(0) returns, and TearDown puts it back before resetting the locale
// settings.
class TextHelpers : public km::test::TempRootTest {
 protected:
  void SetUp() override { m_language = km::runtime::CurrentLanguage(0); }
  void TearDown() override {
    km::runtime::CurrentLanguage(m_language);
    km::platform::ResetLocaleSettings();
  }
  int32_t m_language = 0;
};

TEST_F(TextHelpers, StripBlanksOnEitherSide) {
  struct Case {
    const char* text;
    const char* trailing;
    const char* leading;
  };
  // Each helper leaves the other end alone, and text of blanks alone becomes empty from either
  // side. The byte 0xA0 is kept as text, while tab, CR and LF are stripped.
  const Case cases[] = {
      {"  1.5 \t", "  1.5", "1.5 \t"},
      {"   ", "", ""},
      {"", "", ""},
      {"a b", "a b", "a b"},
      {"\xA0x\r\n", "\xA0x", "x\r\n"},
  };
  for (const Case& c : cases) {
    // The helpers write into their argument, so each gets its own copy. strcpy checks no bounds: a
    // case may hold at most 31 characters.
    char trailing[32];
    char leading[32];
    std::strcpy(trailing, c.text);
    std::strcpy(leading, c.text);
    EXPECT_EQ(StripTrailingBlanks(trailing), 0);
    EXPECT_EQ(StripLeadingBlanks(leading), 0);
    EXPECT_STREQ(trailing, c.trailing) << '"' << c.text << '"';
    EXPECT_STREQ(leading, c.leading) << '"' << c.text << '"';
  }
}

TEST_F(TextHelpers, DecimalPointFollowsTheRuntimesLanguage) {
  km::runtime::CurrentLanguage(1031);  // German: a comma
  ASSERT_EQ(GetLocaleDecimalSeparator(), ',');
  char number[] = "1.5";
  EXPECT_TRUE(ReplaceDotWithLocaleDecimal(number));
  EXPECT_STREQ(number, "1,5");
  EXPECT_TRUE(ReplaceLocaleDecimalWithDot(number));
  EXPECT_STREQ(number, "1.5");
  // Text without a dot still answers true and stays unchanged; the false below comes from the null
  // pointer.
  char whole[] = "15";
  EXPECT_TRUE(ReplaceDotWithLocaleDecimal(whole));
  EXPECT_STREQ(whole, "15");
  EXPECT_FALSE(ReplaceDotWithLocaleDecimal(nullptr));

  km::runtime::CurrentLanguage(1033);
  EXPECT_EQ(GetLocaleDecimalSeparator(), '.');
}

TEST_F(TextHelpers, LastOccurrence) {
  const char path[] = "C:\\a\\b.ini";
  // Backslashes stand at indexes 2 and 4, so a search that stopped at the first would return path
  // + 2.
  EXPECT_EQ(StrRChr(path, '\\'), path + 4);
  EXPECT_EQ(StrRChr(path, '/'), nullptr);
  EXPECT_EQ(StrRChr(nullptr, 'a'), nullptr);
}

}  // namespace
