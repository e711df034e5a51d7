/*
 * Exercises the Windows-style text calls of the platform layer: locale queries, date and time
 * pictures, comparison, case, code page conversion and message formatting. Small helpers turn the
 * buffer-and-length calls into string values, so tables of cases can be compared directly and a
 * failed locale, date, time or message call shows up as a "<failed" text. Tests that change the
 * user's locale settings run in a fixture that puts the defaults back afterwards. Many error
 * checks set the last error to 0 first, so the code read after the call must come from that call.
 * Narrow strings outside the UTF-8 cases are code page 1252 bytes written as escapes.
 */
#include "platform/text.h"
#include "platform/timeapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The count returned includes the terminator, so n - 1 cuts it off: "." comes back as 2 and gives
// one character. An empty value would give n of 1 and an empty string, which stays distinct from
// the failure text.
std::string LocaleText(LCID lcid, LCTYPE type) {
  char buf[128] = {};
  int n = GetLocaleInfo(lcid, type, buf, sizeof(buf));
  return n > 0 ? std::string(buf, n - 1) : std::string("<failed>");
}

// Settings made with SetLocaleSettings outlast the test that made them. The teardown also runs
// after a failed ASSERT, so tests that expect the US English defaults do not depend on the order
// they run in.
class LocaleTest : public ::testing::Test {
 protected:
  void TearDown() override { km::platform::ResetLocaleSettings(); }
};

TEST_F(LocaleTest, DefaultsAreUsEnglishWithAPoint) {
  EXPECT_EQ(GetUserDefaultLangID(), 1033);
  EXPECT_EQ(GetUserDefaultLCID(), 1033u);
  EXPECT_EQ(GetSystemDefaultLangID(), 1033);
  EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), ".");
  // A language id serves as a locale id here, because the default sort order adds nothing to the
  // number.
  EXPECT_EQ(LocaleText(GetUserDefaultLangID(), LOCALE_SDECIMAL), ".");
  // This is the language id as four hexadecimal digits: 1033 is 0x0409.
  EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE), "0409");
  EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE), "English (United States)");
  EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE), "English");
  EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME), "en");
  EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), "1252");
}

// Three layers are told apart: the language's own value, the user's override on top of it, and the
// system locale, which neither touches. 1031 is German, 1036 French and 1033 US English.
TEST_F(LocaleTest, SettingsChangeTheUserLocaleOnly) {
  km::platform::LocaleSettings s;
  s.userLanguage = 1031;
  ASSERT_TRUE(km::platform::SetLocaleSettings(s));
  EXPECT_EQ(GetUserDefaultLangID(), 1031);
  EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), ",");  // the language's own
  EXPECT_EQ(LocaleText(1033, LOCALE_SDECIMAL), ".");

  // The same object is sent again, so the language 1031 stays in force next to the new separator.
  s.decimalSeparator = "#";
  ASSERT_TRUE(km::platform::SetLocaleSettings(s));
  EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), "#");
  EXPECT_EQ(LocaleText(1031, LOCALE_SDECIMAL), "#");  // the user's locale, named by its id
  // The flag skips the override and reaches the German comma, although 1031 is the user's own
  // locale.
  EXPECT_EQ(LocaleText(1031, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE), ",");
  EXPECT_EQ(LocaleText(1036, LOCALE_SDECIMAL), ",");
  EXPECT_EQ(LocaleText(LOCALE_SYSTEM_DEFAULT, LOCALE_SDECIMAL), ".");

  s.userLanguage = 0x0999;  // unknown: refused, the settings stay
  EXPECT_FALSE(km::platform::SetLocaleSettings(s));
  EXPECT_EQ(GetUserDefaultLangID(), 1031);
}

TEST_F(LocaleTest, SizesNumbersAndErrors) {
  // A null buffer of size 0 asks for the size needed: one character and the terminator.
  EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);
  char one[1];
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, one, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // With LOCALE_RETURN_NUMBER the value is stored as a binary DWORD instead of digits. The result
  // is therefore 4, the size of the DWORD, where the text "1252" would need 5.
  DWORD cp = 0;
  EXPECT_EQ(GetLocaleInfo(1031, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                          reinterpret_cast<LPSTR>(&cp), sizeof(cp)),
            4);
  EXPECT_EQ(cp, 1252u);

  SetLastError(0);
  // The buffer is too short here as well, yet the unknown locale is what gets reported. The
  // unknown type below likewise wins over the short buffer.
  EXPECT_EQ(GetLocaleInfo(0x0999, LOCALE_SDECIMAL, one, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, 0x7777, one, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  SetLastError(0);
  // The decimal separator has no numeric form, so asking for a number fails even though the buffer
  // could hold one.
  EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER,
                          reinterpret_cast<LPSTR>(&cp), sizeof(cp)),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

// The expected value is one of the CSTR_ results, which run from 1 to 3. A 0 would mean that the
// comparison itself failed, so it can never pass for "equal".
struct CompareCase {
  const char* a;
  const char* b;
  DWORD flags;
  int expected;
};

// ---- Dates and times ----

std::string DateText(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char* format) {
  char buf[128] = {};
  const int n = GetDateFormat(lcid, flags, &t, format, buf, sizeof buf);
  // The error code becomes part of the text, so one string comparison checks both the failure and
  // its reason, as in "<failed 87>".
  return n > 0 ? std::string(buf, n - 1) : "<failed " + std::to_string(GetLastError()) + ">";
}

// Works as DateText does, with the time call: the terminator is cut off and a failure carries its
// error code.
std::string TimeText(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char* format) {
  char buf[128] = {};
  const int n = GetTimeFormat(lcid, flags, &t, format, buf, sizeof buf);
  return n > 0 ? std::string(buf, n - 1) : "<failed " + std::to_string(GetLastError()) + ">";
}

// Friday 9 February 2024, 07:05:03 (the day of the week given is wrong on purpose: it is not read).
constexpr SYSTEMTIME kMorning = {2024, 2, 3, 9, 7, 5, 3, 0};

// The weekday names must come from the date itself: kMorning says 3, a Wednesday, while the
// expected texts say Friday.
TEST_F(LocaleTest, DatesAsALocaleWritesThem) {
  struct Case {
    LCID lcid;
    DWORD flags;
    // Null takes the locale's own short date. In a picture, quoted text is literal and a doubled
    // quote gives one apostrophe, so ''yy becomes '24. In 'd''M the quote is never closed, so the
    // M stays a letter and the result is d'M.
    const char* format;
    const char* text;
  } cases[] = {
      {LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, "2/9/2024"},
      {LOCALE_SYSTEM_DEFAULT, 0, nullptr, "2/9/2024"},
      {1031, DATE_SHORTDATE, nullptr, "09.02.2024"},
      {1043, 0, nullptr, "9-2-2024"},
      {1041, 0, nullptr, "2024/02/09"},
      {2057, 0, nullptr, "09/02/2024"},
      {1033, 0, "dddd, MMMM dd, yyyy 'week' ''yy", "Friday, February 09, 2024 week '24"},
      {1033, 0, "ddd d MMM y gg", "Fri 9 Feb 24 A.D."},
      {1033, 0, "'d''M", "d'M"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateText(c.lcid, c.flags, kMorning, c.format), c.text) << c.lcid << " " << (c.format ? c.format : "");
}

// The 12-hour rows cover both wrap points: hour 0 is written as 12 AM and hour 12 as 12 PM. For
// 1028 the marker stands before the time, and leaving it out must take its space away too. In the
// last row a single t gives only the first letter of the marker, and a single m gives 5 without a
// leading zero.
TEST_F(LocaleTest, TimesAsALocaleWritesThem) {
  struct Case {
    LCID lcid;
    DWORD flags;
    WORD hour;
    const char* format;
    const char* text;
  } cases[] = {
      {LOCALE_USER_DEFAULT, 0, 7, nullptr, "7:05:03 AM"},
      {1033, 0, 19, nullptr, "7:05:03 PM"},
      {1033, 0, 0, nullptr, "12:05:03 AM"},
      {1033, 0, 12, nullptr, "12:05:03 PM"},
      {1031, 0, 7, nullptr, "07:05:03"},
      {1034, 0, 19, nullptr, "19:05:03"},
      {1033, TIME_NOSECONDS, 7, nullptr, "7:05 AM"},
      {1033, TIME_NOMINUTESORSECONDS, 7, nullptr, "7 AM"},
      {1033, TIME_NOTIMEMARKER, 19, nullptr, "7:05:03"},
      {1033, TIME_FORCE24HOURFORMAT, 19, nullptr, "19:05:03"},
      {1028, 0, 19, nullptr, "PM 07:05:03"},
      {1028, TIME_NOTIMEMARKER, 19, nullptr, "07:05:03"},
      {1033, 0, 19, "H 'h' m t", "19 h 5 P"},
  };
  for (const Case& c : cases) {
    SYSTEMTIME t = kMorning;
    // Only the hour varies; minutes and seconds stay at 05:03 from kMorning.
    t.wHour = c.hour;
    EXPECT_EQ(TimeText(c.lcid, c.flags, t, c.format), c.text) << c.lcid << " " << c.flags << " " << c.hour;
  }
}

// The user's own date and time forms stand for the user's locale only, and not with
// LOCALE_NOUSEROVERRIDE.
TEST_F(LocaleTest, TheUsersOwnDateAndTimeForms) {
  km::platform::LocaleSettings s;
  s.userLanguage = 1031;
  s.shortDateFormat = "yyyy-MM-dd";
  s.timeFormat = "HH.mm";
  ASSERT_TRUE(km::platform::SetLocaleSettings(s));
  // This asks for the picture itself, so it comes back unformatted.
  EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE), "yyyy-MM-dd");
  EXPECT_EQ(DateText(LOCALE_USER_DEFAULT, 0, kMorning, nullptr), "2024-02-09");
  EXPECT_EQ(DateText(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, kMorning, nullptr), "09.02.2024");
  // 1031 is the user's language at this point, so naming it by number still picks up the user's
  // form.
  EXPECT_EQ(TimeText(1031, 0, kMorning, nullptr), "07.05");
  EXPECT_EQ(TimeText(LOCALE_SYSTEM_DEFAULT, 0, kMorning, nullptr), "7:05:03 AM");
  EXPECT_EQ(TimeText(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, kMorning, nullptr), "07:05:03");
  // A form longer than any locale's own is read whole, and its size asked.
  s.shortDateFormat = std::string(150, '-') + "yyyy";
  s.timeFormat = std::string(150, '-') + "HH";
  ASSERT_TRUE(km::platform::SetLocaleSettings(s));
  // 150 dashes, four digits of the year and the terminator make 155. The time form has two digits
  // for the hour and so needs 153.
  EXPECT_EQ(GetDateFormat(LOCALE_USER_DEFAULT, 0, &kMorning, nullptr, nullptr, 0), 155);
  EXPECT_EQ(GetTimeFormat(LOCALE_USER_DEFAULT, 0, &kMorning, nullptr, nullptr, 0), 153);
}

TEST_F(LocaleTest, DateAndTimeSizesAndErrors) {
  // "2/9/2024" has 8 characters and "7:05:03 AM" has 10; the terminator makes them 9 and 11.
  EXPECT_EQ(GetDateFormat(LOCALE_USER_DEFAULT, 0, &kMorning, nullptr, nullptr, 0), 9);
  EXPECT_EQ(GetTimeFormat(LOCALE_USER_DEFAULT, 0, &kMorning, nullptr, nullptr, 0), 11);
  // Eight bytes would hold the date but not its terminator, so this is the largest size that must
  // still fail.
  char shortBuffer[8];
  SetLastError(0);
  EXPECT_EQ(GetDateFormat(LOCALE_USER_DEFAULT, 0, &kMorning, nullptr, shortBuffer, sizeof shortBuffer), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SYSTEMTIME bad = kMorning;
  bad.wDay = 30;  // February 2024 has 29 days
  EXPECT_EQ(DateText(1033, 0, bad, nullptr), "<failed " + std::to_string(ERROR_INVALID_PARAMETER) + ">");
  // The day is put back first, so the minute is the only field out of range.
  bad = kMorning;
  bad.wMinute = 60;
  EXPECT_EQ(TimeText(1033, 0, bad, nullptr), "<failed " + std::to_string(ERROR_INVALID_PARAMETER) + ">");
  EXPECT_EQ(DateText(0x0999, 0, kMorning, nullptr), "<failed " + std::to_string(ERROR_INVALID_PARAMETER) + ">");
  // DATE_SHORTDATE chooses one of the locale's forms, which contradicts a picture given by the
  // caller. The pair is refused instead of one silently winning.
  EXPECT_EQ(DateText(1033, DATE_SHORTDATE, kMorning, "d"), "<failed " + std::to_string(ERROR_INVALID_FLAGS) + ">");
  EXPECT_EQ(TimeText(1033, 0x10, kMorning, nullptr), "<failed " + std::to_string(ERROR_INVALID_FLAGS) + ">");
  // Without a time the current local time is written.
  char now[64];
  EXPECT_GT(GetDateFormat(LOCALE_USER_DEFAULT, 0, nullptr, "yyyy", now, sizeof now), 0);
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_EQ(std::atoi(now), local.wYear);
}

// Differences are weighed in levels over the whole string: letters first, then accents, then case.
// So "a" sorts before "B" whatever their case, and in "r\xe9sum\xe9" against "rf" the e before f
// decides before the accent is looked at. Each NORM_IGNORE flag drops one kind of difference. A
// length of -1 reads up to the terminator.
TEST(CompareStringTest, AnsiTable) {
  const CompareCase cases[] = {
      {"abc", "ABC", NORM_IGNORECASE, CSTR_EQUAL},
      {"abc", "ABC", 0, CSTR_LESS_THAN},  // lower case first
      {"a", "B", 0, CSTR_LESS_THAN},      // letters before case
      {"B", "a", NORM_IGNORECASE, CSTR_GREATER_THAN},
      {"abc", "abcd", 0, CSTR_LESS_THAN},
      {"", "", 0, CSTR_EQUAL},
      {"-x", "1", 0, CSTR_LESS_THAN},  // symbols before digits
      {"9", "a", 0, CSTR_LESS_THAN},   // digits before letters
      {"_", "a", 0, CSTR_LESS_THAN},
      {"r\xe9sum\xe9", "resume", 0, CSTR_GREATER_THAN},
      {"r\xe9sum\xe9", "resume", NORM_IGNORENONSPACE, CSTR_EQUAL},
      {"r\xe9sum\xe9", "rf", 0, CSTR_LESS_THAN},  // the accent counts after the letters
      {"\xc4rger", "\xe4RGER", NORM_IGNORECASE, CSTR_EQUAL},
      {"a-b", "ab", NORM_IGNORESYMBOLS, CSTR_EQUAL},
      {"\xe9-t\xe9", "ete", NORM_IGNORESYMBOLS | NORM_IGNORENONSPACE, CSTR_EQUAL},
      {"Scanner", "scanner", NORM_IGNORECASE | NORM_IGNOREWIDTH, CSTR_EQUAL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, c.flags, c.a, -1, c.b, -1), c.expected)
        << c.a << " / " << c.b << " flags " << c.flags;
  // The count of 3 hides the X, so a counted string can equal a terminated one.
  EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, 0, "abcX", 3, "abc", -1), CSTR_EQUAL);
}

// The char16_t arguments select the wide comparison. U+FF21 to U+FF23 are the full-width letters A
// to C and U+3000 is the full-width space. Without NORM_IGNOREWIDTH the full-width letters sort
// after the plain ones, and the Cyrillic pair shows that case folding reaches beyond Latin.
TEST(CompareStringTest, WideIgnoresWidthAndCase) {
  struct WideCase {
    const char16_t* a;
    const char16_t* b;
    DWORD flags;
    int expected;
  };
  const WideCase cases[] = {
      {u"\uFF21\uFF22\uFF23", u"abc", NORM_IGNORECASE | NORM_IGNOREWIDTH, CSTR_EQUAL},
      {u"\uFF21\uFF22\uFF23", u"ABC", NORM_IGNOREWIDTH, CSTR_EQUAL},
      {u"\uFF21\uFF22\uFF23", u"ABC", 0, CSTR_GREATER_THAN},
      {u"\u0416\u0418", u"\u0436\u0438", NORM_IGNORECASE, CSTR_EQUAL},
      {u"a\u3000b", u"a b", NORM_IGNOREWIDTH, CSTR_EQUAL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, c.flags, c.a, -1, c.b, -1), c.expected);
}

TEST(CompareStringTest, Errors) {
  SetLastError(0);
  EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, 0, nullptr, -1, "a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // Both strings are equal, so the 0 can only come from the flag that is not accepted.
  EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, 0x40000000u, "a", -1, "a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

// These calls answer with exactly -1, 0 or 1, not with the CSTR_ values. A null string sorts
// before a real one, equals another null and has length 0.
TEST(StringFunctionsTest, CompareLengthAndBoundedCopy) {
  EXPECT_EQ(lstrcmpi("Scanner", "SCANNER"), 0);
  EXPECT_EQ(lstrcmpi("apple", "Banana"), -1);
  // Lower case sorts first, the reverse of a byte comparison, where 'A' (0x41) comes before 'a'
  // (0x61).
  EXPECT_EQ(lstrcmp("apple", "Apple"), -1);
  EXPECT_EQ(lstrcmp("b", "a"), 1);
  EXPECT_EQ(lstrcmp(nullptr, "a"), -1);
  EXPECT_EQ(lstrcmp(nullptr, nullptr), 0);
  EXPECT_EQ(lstrlen("KM-310"), 6);
  EXPECT_EQ(lstrlen(nullptr), 0);

  // The size counts the terminator: 7 just holds "Tarvex", 4 leaves room for "Tar", and 1 holds
  // nothing but the terminator.
  struct CopyCase {
    int size;
    const char* expected;
  };
  for (const auto& c :
       {CopyCase{10, "Tarvex"}, CopyCase{7, "Tarvex"}, CopyCase{4, "Tar"}, CopyCase{1, ""}}) {
    char buf[10];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(lstrcpyn(buf, "Tarvex", c.size), buf);
    EXPECT_STREQ(buf, c.expected);
    // At size 10 there is no byte after the copy to look at, as buf[10] lies outside the array.
    if (c.size < 10) {
      EXPECT_EQ(buf[c.size], 'x');  // nothing written past the size
    }
  }
  char buf[2] = {'y', 'y'};
  // Size 0 leaves no room even for a terminator, so the call returns null and must not touch the
  // buffer.
  EXPECT_EQ(lstrcpyn(buf, "abc", 0), nullptr);
  EXPECT_EQ(buf[0], 'y');
}

TEST(StringFunctionsTest, CaseAndCharacterSteps) {
  // The literal is split because a hex escape takes in every hex digit that follows: "\xdfe" would
  // be read as one escape, e included.
  char text[] =
      "Gr\xfc\xdf"
      "e \xff!";
  EXPECT_EQ(CharUpper(text), text);
  EXPECT_STREQ(text,
               "GR\xdc\xdf"
               "E \x9f!");  // sharp s has no capital; y diaeresis is 0x9F
  EXPECT_STREQ(CharLower(text),
               "gr\xfc\xdf"
               "e \xff!");
  // A pointer argument whose value fits in the low bits is taken as a single character, and the
  // converted character comes back the same way. The mask matters where char is signed: without it
  // 0xE9 would be sign-extended and look like an address.
  LPSTR one = CharUpper(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>('\xe9' & 0xFF)));
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(one), 0xC9u);
  char buf[] = "abcdef";
  // The count alone sets the range and is returned as the number of characters processed; "def"
  // stays as it was.
  EXPECT_EQ(CharUpperBuff(buf, 3), 3u);
  EXPECT_STREQ(buf, "ABCdef");

  const char* s = "ab";
  EXPECT_EQ(CharNext(s), s + 1);
  EXPECT_EQ(CharNext(s + 2), s + 2);  // stays on the terminator
  EXPECT_EQ(CharPrev(s, s + 2), s + 1);
  EXPECT_EQ(CharPrev(s, s), s);  // never before the start
  EXPECT_TRUE(IsCharAlpha('\xe9'));
  EXPECT_FALSE(IsCharAlpha('1'));
  EXPECT_TRUE(IsCharAlphaNumeric('1'));
  EXPECT_TRUE(IsCharUpper('A'));
  // Sharp s counts as lower case although CharUpper leaves it unchanged.
  EXPECT_TRUE(IsCharLower('\xdf'));
}

// The first call asks for the number of units and the second fills the string, and both must
// agree. The length is passed explicitly, so no terminator is converted or counted. EXPECT is used
// because ASSERT needs a function returning void.
std::u16string Widen(UINT cp, const std::string& s, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  // Both a failure and an empty input give 0, so the caller sees an empty string in either case.
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), out.data(), n),
              n);
  }
  return out;
}

// Mirrors Widen in the other direction. The replacement character and the used flag stay null
// because this helper also serves CP_UTF8, which refuses a used flag.
std::string Narrow(UINT cp, const std::u16string& s) {
  int n = WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), out.data(), n,
                                  nullptr, nullptr),
              n);
  }
  return out;
}

// The unit counts differ between the two sides, so both size queries are tested too: the euro sign
// is three bytes and one unit, the clef U+1D11E four bytes and two units.
TEST(ConversionTest, Utf8RoundTrips) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"KM-310", u"KM-310"},
      {"Scannerfehler \xc3\xa4\xc3\xb6\xc3\xbc", u"Scannerfehler \u00e4\u00f6\u00fc"},
      {"\xe2\x82\xac", u"\u20ac"},
      {"\xf0\x9d\x84\x9e", u"\U0001D11E"},  // a surrogate pair
      {"\xe6\x97\xa5\xe6\x9c\xac", u"\u65e5\u672c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Widen(CP_UTF8, c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Narrow(CP_UTF8, c.utf16), c.utf8) << c.utf8;
  }
}

TEST(ConversionTest, CodePage1252RoundTripsEveryByte) {
  std::string all;
  // Byte 0 is left out, so byte b stands at index b - 1; hence the - 1 in the checks below. The
  // bytes to which code page 1252 assigns no character are included and must survive the round
  // trip as well.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = Widen(CP_ACP, all);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(wide[0x80 - 1], u'\u20ac');
  EXPECT_EQ(wide[0x9F - 1], u'\u0178');
  EXPECT_EQ(Narrow(1252, wide), all);
}

TEST(ConversionTest, TerminatorsAndBufferSizes) {
  char16_t out[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);  // with the terminator
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 4), 4);
  EXPECT_EQ(out[3], u'\0');
  SetLastError(0);
  // Three units would hold the letters but not the terminator that -1 adds to the count.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  // Only a negative length means "up to the terminator"; a length of 0 is an error, not an empty
  // conversion.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, out, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(437, 0, "abc", -1, out, 8), 0);  // code page not kept
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ConversionTest, InvalidUtf8) {
  // In order: an overlong form, an encoded surrogate, a sequence cut short, a continuation byte
  // alone, and a value above U+10FFFF.
  const std::string bad[] = {"\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\x80", "\xf4\x90\x80\x80"};
  for (const auto& b : bad) {
    char16_t out[8];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, b.data(),
                                  static_cast<int>(b.size()), out, 8),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // Without the strict flag each bad sequence becomes one U+FFFD, whatever its length. The z
    // checks that a sequence cut short does not swallow the valid byte after it.
    EXPECT_EQ(Widen(CP_UTF8, "a" + b + "z"), u"a\uFFFDz");  // one replacement, then on
  }
}

TEST(ConversionTest, UnmappableCharacters) {
  const char16_t text[] = u"a\u65e5b";
  char out[8];
  BOOL used = FALSE;
  // The count of 4 is a, the replacement, b and the terminator. The used flag reports that a
  // replacement was needed.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof(out), nullptr, &used), 4);
  EXPECT_STREQ(out, "a?b");
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof(out), "#", &used), 4);
  EXPECT_STREQ(out, "a#b");

  // UTF-8 can express the character, so a request to report replacements makes no sense there and
  // is refused as a bad parameter.
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof(out), nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // 0xD800 is the first half of a surrogate pair and b cannot complete it. It becomes U+FFFD, the
  // bytes EF BF BD, unless the strict flag turns it into an error.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(Narrow(CP_UTF8, lone),
            "a\xef\xbf\xbd"
            "b");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, out, sizeof(out), nullptr,
                                nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // Goes from code page 1252 through UTF-16 to UTF-8: the byte FC becomes U+00FC and then C3 BC.
  EXPECT_EQ(km::platform::FromUtf16(km::platform::ToUtf16("Gr\xfc\xdf"
                                                          "e"),
                                    CP_UTF8),
            "Gr\xc3\xbc\xc3\x9f"
            "e");
}

// Each insert is taken from one DWORD_PTR slot, so the array is passed in place of a va_list and
// FORMAT_MESSAGE_ARGUMENT_ARRAY says so. With no arguments the list is null and the flag stays
// off, which lets a test ask for inserts that have no source. The length returned does not count
// the terminator, so nothing is cut off here, unlike in LocaleText.
std::string Format(DWORD flags, LPCVOID source, DWORD id, const std::vector<DWORD_PTR>& args = {}) {
  char buf[256];
  va_list* list =
      args.empty() ? nullptr : reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args.data()));
  DWORD n = FormatMessage(flags | (args.empty() ? 0 : FORMAT_MESSAGE_ARGUMENT_ARRAY), source, id, 0,
                          buf, sizeof(buf), list);
  return n ? std::string(buf, n) : "<failed " + std::to_string(GetLastError()) + ">";
}

TEST(FormatMessageTest, SystemTexts) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER,
                     ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND}) {
    std::string text =
        Format(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code);
    // More than four characters means that there is text in front of the closing line break.
    EXPECT_GT(text.size(), 4u) << code;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << code;
  }
  // 317 is the system's code for a message number that has no text.
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD), "<failed 317>");
  char small[4];
  SetLastError(0);
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, small,
                          sizeof(small), nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(FormatMessageTest, StringsWithInserts) {
  const char* name = "Scan";
  // Going through uint32_t leaves the upper half of a 64-bit slot zero. The d insert must then
  // read only the low 32 bits, as a signed number, to print -4401.
  const DWORD_PTR n = static_cast<DWORD_PTR>(static_cast<uint32_t>(-4401));
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, "Properties for %1", 0,
                   {reinterpret_cast<DWORD_PTR>(name)}),
            "Properties for Scan");
  // %0 ends the message on the spot without a line break, so " ignored" never appears.
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, "%1!d! (%2!x!)%0 ignored", 0, {n, 255}),
            "-4401 (ff)");
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, "100%% done%n", 0), "100% done\r\n");
  EXPECT_EQ(
      Format(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "Keep %1 and %12!d!", 0),
      "Keep %1 and %12!d!");
  // Inserts with nothing to take them from, a broken insert, and a buffer to allocate: refused.
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, "Properties for %1", 0), "<failed 87>");
  // The format part has no closing exclamation mark. The next one uses *, which would take its
  // width from a further argument.
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, "%1!d", 0, {n}), "<failed 87>");
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, "%1!*d!", 0, {n}), "<failed 87>");
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 2),
            "<failed 87>");
}

}  // namespace
