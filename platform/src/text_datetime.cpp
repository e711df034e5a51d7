// GetDateFormat and GetTimeFormat: a date and a time written by a locale's picture.
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/timeapi.h"
#include "text_internal.h"

namespace {

// Writes a date or a time as text by following a picture such as "dd/MM/yyyy". Both entry points
// take the same path: Prepare checks the flags, settles the time and finds the picture, Split cuts
// the picture into pieces, a loop fills a vector of values that runs parallel to the pieces, and
// Join puts the two together for DeliverText. The time path can also mark pieces as dropped, and
// Join then removes them with a separator. Prepare has to succeed first, because the month and day
// fields index the tables here.
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// A century year counts only when 400 divides it: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, since it indexes the table; IsValidDate tests it before it calls here.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The weekday field of t is not looked at: the date path works the weekday out from year, month
// and day.
bool IsValidDate(const SYSTEMTIME& t) {
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= DaysInMonth(t.wYear, t.wMonth);
}

bool IsValidTime(const SYSTEMTIME& t) {
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// 0 Sunday to 6 Saturday, of the Gregorian calendar.
int DayOfWeek(int year, int month, int day) {
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so that a leap day comes at that year's end.
  // For 1 January 2000 the sum is 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 % 7 = 6, a
  // Saturday.
  if (month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

// One piece of a picture: a run of one element letter, or text that stands as it is.
struct Piece {
  char letter = 0;  // 0: literal text
  int count = 0;
  std::string text;
  bool dropped = false;
};

// Neighbouring literal characters gather in one piece, quoted or not: "h 'o''clock'" gives an
// element h and the text " o'clock". A letter that is not in pszLetters is literal text even
// without quotes.
std::vector<Piece> Split(const std::string& picture, const char* pszLetters) {
  std::vector<Piece> pieces;
  auto literal = [&pieces](char c) {
    if (pieces.empty() || pieces.back().letter != 0) pieces.push_back(Piece{});
    pieces.back().text += c;
  };
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'' && i + 1 < picture.size() && picture[i + 1] == '\'') {
      literal('\'');  // two quotes in a row are one quote, inside quoted text or not
      i += 2;
      continue;
    }
    if (c == '\'') {
      // Quoted text; an unclosed quote runs to the end.
      for (++i; i < picture.size(); ++i) {
        if (picture[i] != '\'') {
          literal(picture[i]);
        } else if (i + 1 < picture.size() && picture[i + 1] == '\'') {
          literal('\'');
          ++i;
        } else {
          ++i;
          break;
        }
      }
      continue;
    }
    if (std::string(pszLetters).find(c) != std::string::npos) {
      size_t run = i;
      while (run < picture.size() && picture[run] == c) ++run;
      // The element keeps its run length, which later picks the form: "d" and "dddd" differ only
      // in count.
      pieces.push_back(Piece{c, static_cast<int>(run - i), std::string(), false});
      i = run;
      continue;
    }
    literal(c);
    ++i;
  }
  return pieces;
}

// Leaves out the dropped elements with the separator before them (after them, for the first).
std::string Join(std::vector<Piece>& pieces, const std::vector<std::string>& values) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].letter == 0 || !pieces[i].dropped) continue;
    size_t before = i;
    while (before > 0 && pieces[before - 1].letter == 0) --before;
    // With "h:mm:ss tt" and the seconds dropped, the ":" before them goes too and "3:05 PM" is
    // left. In "tt h:mm:ss" nothing stands before the marker, so the space after it goes instead.
    // Literal text that opens the picture stays.
    if (before > 0) {
      for (size_t j = before; j < i; ++j) pieces[j].dropped = true;
    } else {
      for (size_t j = i + 1; j < pieces.size() && pieces[j].letter == 0; ++j) pieces[j].dropped = true;
    }
  }
  std::string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].dropped) text += pieces[i].letter == 0 ? pieces[i].text : values[i];
  }
  return text;
}

std::string Number(int value, int count) {
  std::string digits = std::to_string(value);
  // A count above 2 pads no further than 2 does: 5 gives "5" for a count of 1 and "05" for 2 or 3.
  if (count >= 2 && digits.size() < 2) digits.insert(0, 1, '0');
  return digits;
}

// A locale's text, whatever its length (a user's own form may be long), or false with the error
// set by GetLocaleInfo when there is none.
bool LocaleText(LCID locale, LCTYPE type, std::string& text) {
  const int size = GetLocaleInfo(locale, type, nullptr, 0);
  // The size includes the terminator, so an empty text, such as a locale without time markers, has
  // size 1 and is a success.
  if (size <= 0) return false;
  std::vector<char> buffer(static_cast<size_t>(size));
  const int n = GetLocaleInfo(locale, type, buffer.data(), size);
  if (n <= 0) return false;
  // n is used and not size, because the settings may change between the two calls and leave a
  // shorter text.
  text.assign(buffer.data(), static_cast<size_t>(n - 1));
  return true;
}

// What a call asks for: its flags within those allowed, its time (null: now) checked by isValid,
// and its picture (its own, else the locale's of the type, with the user's overrides unless
// LOCALE_NOUSEROVERRIDE). False with the error set.
bool Prepare(LCID locale, DWORD flags, DWORD allowed, const SYSTEMTIME* pTime, bool (*isValid)(const SYSTEMTIME&),
             LPCSTR format, LCTYPE type, SYSTEMTIME& t, std::string& picture) {
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  if (pTime) {
    t = *pTime;
  } else {
    GetLocalTime(&t);
  }
  // The current time goes through the same check as a caller's own.
  if (!isValid(t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // An empty picture is still the caller's own and gives an empty text; only null asks for the
  // locale's.
  if (format) {
    picture = format;
    return true;
  }
  return LocaleText(locale, type | (flags & LOCALE_NOUSEROVERRIDE), picture);
}

}  // namespace

int GetDateFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat, LPSTR lpDateStr, int cchDate) {
  // DATE_SHORTDATE picks a locale's picture, so it is refused beside a picture of the caller's
  // own.
  const DWORD allowed = lpFormat ? LOCALE_NOUSEROVERRIDE : DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE;
  SYSTEMTIME t{};
  std::string picture;
  if (!Prepare(Locale, dwFlags, allowed, lpDate, IsValidDate, lpFormat, LOCALE_SSHORTDATE, t, picture)) return 0;
  std::vector<Piece> pieces = Split(picture, "dMyg");
  // One slot for each piece, under the same index; the slots of literal pieces stay empty, as Join
  // reads their text from the piece.
  std::vector<std::string> values(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    switch (p.letter) {
      case 'd':
        // For a Sunday the 5th, "d" gives "5", "dd" gives "05", "ddd" gives "Sun" and a longer run
        // "Sunday".
        values[i] = p.count <= 2 ? Number(t.wDay, p.count)
                                 : std::string(kDayNames[DayOfWeek(t.wYear, t.wMonth, t.wDay)]).substr(0, p.count == 3 ? 3 : std::string::npos);
        break;
      case 'M':
        values[i] = p.count <= 2 ? Number(t.wMonth, p.count)
                                 : std::string(kMonthNames[t.wMonth - 1]).substr(0, p.count == 3 ? 3 : std::string::npos);
        break;
      case 'y':
        // In 2005, "y" gives "5", "yy" gives "05" and three or more give "2005".
        values[i] = p.count <= 2 ? Number(t.wYear % 100, p.count) : std::to_string(t.wYear);
        break;
      case 'g':
        values[i] = "A.D.";
        break;
      default:
        break;
    }
  }
  return km::platform::text::DeliverText(Join(pieces, values), lpDateStr, cchDate);
}

int GetTimeFormat(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCSTR lpFormat, LPSTR lpTimeStr, int cchTime) {
  const DWORD timeFlags = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT;
  const DWORD allowed = lpFormat ? timeFlags : timeFlags | LOCALE_NOUSEROVERRIDE;
  SYSTEMTIME t{};
  std::string picture;
  if (!Prepare(Locale, dwFlags, allowed, lpTime, IsValidTime, lpFormat, LOCALE_STIMEFORMAT, t, picture)) return 0;
  std::string marker;
  // Read even when the picture has no marker, so an unknown locale fails here although the caller
  // brought a picture.
  if (!LocaleText(Locale, t.wHour < 12 ? LOCALE_S1159 : LOCALE_S2359, marker)) return 0;
  const bool force24 = (dwFlags & TIME_FORCE24HOURFORMAT) != 0;
  std::vector<Piece> pieces = Split(picture, "hHmst");
  std::vector<std::string> values(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& p = pieces[i];
    switch (p.letter) {
      case 'h':
        // On the 12-hour clock hours 0 and 12 are both written as 12, and 13 becomes 1.
        values[i] = force24 ? Number(t.wHour, p.count) : Number(t.wHour % 12 == 0 ? 12 : t.wHour % 12, p.count);
        break;
      case 'H':
        values[i] = Number(t.wHour, p.count);
        break;
      case 'm':
        values[i] = Number(t.wMinute, p.count);
        // Dropping only sets a mark; the value is filled in all the same and Join passes over it.
        p.dropped = (dwFlags & TIME_NOMINUTESORSECONDS) != 0;
        break;
      case 's':
        values[i] = Number(t.wSecond, p.count);
        p.dropped = (dwFlags & (TIME_NOMINUTESORSECONDS | TIME_NOSECONDS)) != 0;
        break;
      case 't':
        values[i] = p.count == 1 ? marker.substr(0, 1) : marker;
        // A 24-hour time needs no marker, so forcing that clock drops it as well.
        p.dropped = (dwFlags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) != 0;
        break;
      default:
        break;
    }
  }
  return km::platform::text::DeliverText(Join(pieces, values), lpTimeStr, cchTime);
}
