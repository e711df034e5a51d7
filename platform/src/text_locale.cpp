// The user and system locale: settings of the process and the information of known locales.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/text.h"
#include "text_internal.h"

namespace km::platform {
namespace {

// Answers questions about a fixed table of locales, with the process's own settings laid over it.
// GetLocaleInfo takes a copy of the settings, resolves the locale to a table row through
// FindLocale, picks the text or number for the type asked for, and hands texts to DeliverText. The
// settings sit behind one mutex and are passed in and out as whole copies, so a reader does not
// see a half-made change. The default-language functions read the same settings.
struct LocaleInfo {
  LANGID id;
  const char* iso639;
  const char* iso3166;
  const char* abbreviation;
  const char* language;        // English name of the language
  const char* country;         // English name of the country
  const char* nativeLanguage;  // in code page 1252 where it can be written, else English
  // The decimal and thousand separators and the date and time pictures can be replaced by the
  // user's settings; the list separator cannot.
  const char* decimal;
  const char* thousand;
  const char* list;
  int measure;  // 0 metric, 1 US
  int ansiCodePage;
  int oemCodePage;
  int countryCode;
  const char* shortDate;   // GetDateFormat's picture
  const char* timeFormat;  // GetTimeFormat's picture
  const char* am;          // the time markers, in code page 1252 where the language's can be
  const char* pm;          // written, else English
};

// The order matters: FindLocale takes the first row of a language for its neutral id, so 0x0009
// finds the United States and 0x0004 the People's Republic of China. A hex escape runs on through
// following hex digits, which is why the French name is split after \xe7.
constexpr LocaleInfo kLocales[] = {
    {0x0409, "en", "US", "ENU", "English", "United States", "English", ".", ",", ",", 1, 1252, 437,
     1,
     "M/d/yyyy", "h:mm:ss tt", "AM", "PM"},
    {0x0809, "en", "GB", "ENG", "English", "United Kingdom", "English", ".", ",", ",", 0, 1252, 850,
     44,
     "dd/MM/yyyy", "HH:mm:ss", "AM", "PM"},
    {0x1009, "en", "CA", "ENC", "English", "Canada", "English", ".", ",", ",", 0, 1252, 850, 2,
     "dd/MM/yyyy", "h:mm:ss tt", "AM", "PM"},
    {0x0407, "de", "DE", "DEU", "German", "Germany", "Deutsch", ",", ".", ";", 0, 1252, 850, 49,
     "dd.MM.yyyy", "HH:mm:ss", "", ""},
    {0x040C, "fr", "FR", "FRA", "French", "France",
     "fran\xe7"
     "ais",
     ",", "\xa0", ";", 0, 1252, 850, 33,
     "dd/MM/yyyy", "HH:mm:ss", "", ""},
    {0x0410, "it", "IT", "ITA", "Italian", "Italy", "italiano", ",", ".", ";", 0, 1252, 850, 39,
     "dd/MM/yyyy", "HH:mm:ss", "", ""},
    {0x0C0A, "es", "ES", "ESN", "Spanish", "Spain", "espa\xf1ol", ",", ".", ";", 0, 1252, 850, 34,
     "dd/MM/yyyy", "H:mm:ss", "", ""},
    {0x0413, "nl", "NL", "NLD", "Dutch", "Netherlands", "Nederlands", ",", ".", ";", 0, 1252, 850,
     31,
     "d-M-yyyy", "H:mm:ss", "", ""},
    {0x0416, "pt", "BR", "PTB", "Portuguese", "Brazil", "portugu\xeas", ",", ".", ";", 0, 1252, 850,
     55,
     "dd/MM/yyyy", "HH:mm:ss", "", ""},
    {0x0411, "ja", "JP", "JPN", "Japanese", "Japan", "Japanese", ".", ",", ",", 0, 932, 932, 81,
     "yyyy/MM/dd", "H:mm:ss", "AM", "PM"},
    {0x0804, "zh", "CN", "CHS", "Chinese", "People's Republic of China", "Chinese", ".", ",", ",",
     0, 936, 936, 86,
     "yyyy/M/d", "H:mm:ss", "AM", "PM"},
    {0x0404, "zh", "TW", "CHT", "Chinese", "Taiwan", "Chinese", ".", ",", ",", 0, 950, 950, 886,
     "yyyy/M/d", "tt hh:mm:ss", "AM", "PM"},
    {0x0412, "ko", "KR", "KOR", "Korean", "Korea", "Korean", ".", ",", ",", 0, 949, 949, 82,
     "yyyy-MM-dd", "tt h:mm:ss", "AM", "PM"},
};

// An exact id comes first, so 0x0809 finds the United Kingdom although its sub-language is low
// enough for the second search. Null when nothing matches.
const LocaleInfo* FindLocale(LANGID id) {
  for (const auto& l : kLocales)
    if (l.id == id) return &l;
  // A neutral or default sub-language stands for the language's first locale.
  if (SUBLANGID(id) <= SUBLANG_SYS_DEFAULT) {
    // Reached by 0x0807, for example: it has no row of its own, but its sub-language is 2, so it
    // gets the German one. 0x0C07 has sub-language 3 and finds nothing.
    for (const auto& l : kLocales)
      if (PRIMARYLANGID(l.id) == PRIMARYLANGID(id)) return &l;
  }
  return nullptr;
}

struct LocaleState {
  std::mutex lock;
  LocaleSettings settings;
};

// Made on first use and never deleted, so code that runs during static destruction can still take
// the lock.
LocaleState& LocaleData() {
  static LocaleState* s = new LocaleState;
  return *s;
}

}  // namespace

// Returns a copy made under the lock, so callers can go on using it while another thread changes
// the settings.
LocaleSettings GetLocaleSettings() {
  auto& s = LocaleData();
  std::lock_guard<std::mutex> g(s.lock);
  return s.settings;
}

bool SetLocaleSettings(const LocaleSettings& settings) {
  // Both languages must resolve to a row before anything is stored. GetLocaleInfo relies on this
  // when it follows the row of the user's language without a null check.
  if (!FindLocale(settings.userLanguage) || !FindLocale(settings.systemLanguage)) return false;
  auto& s = LocaleData();
  std::lock_guard<std::mutex> g(s.lock);
  s.settings = settings;
  return true;
}

void ResetLocaleSettings() {
  auto& s = LocaleData();
  std::lock_guard<std::mutex> g(s.lock);
  // The defaults are stored without the check made in SetLocaleSettings, so they too must name
  // languages that FindLocale knows.
  s.settings = LocaleSettings();
}

}  // namespace km::platform

namespace km::platform::text {

int DeliverText(const std::string& text, char* out, int cch) {
  if (cch < 0 || (cch > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(text.size()) + 1;
  // Has to come before the size comparison, which a cch of 0 would fail; out may be null here.
  if (cch == 0) return needed;
  if (cch < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // copy writes no terminator, so it is added separately.
  text.copy(out, text.size());
  out[text.size()] = '\0';
  return needed;
}

}  // namespace km::platform::text

using km::platform::GetLocaleSettings;

// Gives the id as it was set; a neutral id is not turned into its row's id.
LANGID GetUserDefaultLangID() { return GetLocaleSettings().userLanguage; }
LCID GetUserDefaultLCID() { return MAKELCID(GetUserDefaultLangID(), SORT_DEFAULT); }
LANGID GetUserDefaultUILanguage() { return GetUserDefaultLangID(); }
LANGID GetSystemDefaultLangID() { return GetLocaleSettings().systemLanguage; }
LCID GetSystemDefaultLCID() { return MAKELCID(GetSystemDefaultLangID(), SORT_DEFAULT); }
// No locale is kept per thread: each thread gets the user's.
LCID GetThreadLocale() { return GetUserDefaultLCID(); }
// Fixed, whatever the user's locale: the Japanese row names 932, but this still answers 1252.
UINT GetACP() { return 1252; }

int GetLocaleInfo(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  if (cchData < 0 || (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto settings = GetLocaleSettings();
  LANGID lang = LANGIDFROMLCID(Locale);
  // These ids stand for a choice and not for a language, so they are replaced before the search,
  // where they would match no row. The invariant locale uses the row of United States English.
  if (Locale == LOCALE_USER_DEFAULT || Locale == LOCALE_NEUTRAL)
    lang = settings.userLanguage;
  else if (Locale == LOCALE_SYSTEM_DEFAULT)
    lang = settings.systemLanguage;
  else if (Locale == LOCALE_INVARIANT)
    lang = 0x0409;
  const auto* info = km::platform::FindLocale(lang);
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Compares rows and not ids, so the overrides also apply when the user's locale is named
  // outright, or when the user's language is the neutral 0x0007 and the call asks for 0x0407.
  bool userOverrides = info->id == km::platform::FindLocale(settings.userLanguage)->id &&
                       !(LCType & LOCALE_NOUSEROVERRIDE) && Locale != LOCALE_INVARIANT;
  bool number = (LCType & LOCALE_RETURN_NUMBER) != 0;
  // The modifier bits are taken off so that the switch sees the bare type.
  LCTYPE type = LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);

  std::string text;
  // A type that leaves this at -1 has no number form; 0 is a real value, as for metric measure.
  int value = -1;  // set for the number types
  char hex[8];
  switch (type) {
    case LOCALE_ILANGUAGE:
      std::snprintf(hex, sizeof(hex), "%04x", info->id);
      // The one type that sets both forms: 0x0409 reads "0409" as text and 1033 as a number.
      text = hex;
      value = info->id;
      break;
    case LOCALE_SLANGUAGE:
      text = std::string(info->language) + " (" + info->country + ")";
      break;
    case LOCALE_SABBREVLANGNAME:
      text = info->abbreviation;
      break;
    case LOCALE_SNATIVELANGNAME:
      text = info->nativeLanguage;
      break;
    case LOCALE_ICOUNTRY:
      value = info->countryCode;
      break;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY:
      text = info->country;
      break;
    case LOCALE_SENGLANGUAGE:
      text = info->language;
      break;
    case LOCALE_IDEFAULTCODEPAGE:
      value = info->oemCodePage;
      break;
    case LOCALE_IDEFAULTANSICODEPAGE:
      value = info->ansiCodePage;
      break;
    case LOCALE_SLIST:
      text = info->list;
      break;
    case LOCALE_IMEASURE:
      value = info->measure;
      break;
    case LOCALE_SDECIMAL:
      // An empty setting means no override, so the row's separator is used.
      text = userOverrides && !settings.decimalSeparator.empty() ? settings.decimalSeparator
                                                                 : info->decimal;
      break;
    case LOCALE_STHOUSAND:
      text = userOverrides && !settings.thousandSeparator.empty() ? settings.thousandSeparator
                                                                  : info->thousand;
      break;
    case LOCALE_SISO639LANGNAME:
      text = info->iso639;
      break;
    case LOCALE_SISO3166CTRYNAME:
      text = info->iso3166;
      break;
    case LOCALE_SNAME:
      text = std::string(info->iso639) + "-" + info->iso3166;
      break;
    case LOCALE_SSHORTDATE:
      text = userOverrides && !settings.shortDateFormat.empty() ? settings.shortDateFormat : info->shortDate;
      break;
    case LOCALE_STIMEFORMAT:
      text = userOverrides && !settings.timeFormat.empty() ? settings.timeFormat : info->timeFormat;
      break;
    case LOCALE_S1159:
      text = info->am;
      break;
    case LOCALE_S2359:
      text = info->pm;
      break;
    default:
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
  }
  if (number) {
    if (value < 0) {
      SetLastError(ERROR_INVALID_FLAGS);  // a text type has no number form
      return 0;
    }
    // The number form is the raw bytes of a DWORD, without a terminator; the buffer size is
    // compared with that byte count.
    constexpr int kSize = static_cast<int>(sizeof(DWORD));
    if (cchData == 0) return kSize;
    if (cchData < kSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    DWORD v = static_cast<DWORD>(value);
    // Copied bytewise, because a character buffer need not be aligned for a DWORD.
    std::memcpy(lpLCData, &v, sizeof(v));
    return kSize;
  }
  // Number types left text empty and get their decimal form here, such as "49" for Germany's
  // country code. An empty text type, such as the German time markers, still has -1 and stays
  // empty.
  if (text.empty() && value >= 0) text = std::to_string(value);
  return km::platform::text::DeliverText(text, lpLCData, cchData);
}
