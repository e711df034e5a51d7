// Blank trimming, decimal separators and localised window texts.
#include "driver/object/TextHelpers.h"

#include <cstring>
#include <string>
#include <vector>

#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "platform/text.h"
#include "platform/ui/window.h"

namespace km::driver {
namespace {

// Space or blank in the system code page (1252): space, tab, line ends, no-break space.
bool IsBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= '\t' && u <= '\r') || u == 0xA0;
}

int32_t CurrentLanguage() {
  const int32_t lLanguage = SDKRtCurrentLanguage(0);
  return lLanguage ? lLanguage : static_cast<int32_t>(GetUserDefaultLangID());
}

void LocalizeOne(HWND hWnd) {
  char text[1024] = "";
  if (GetWindowText(hWnd, text, sizeof(text)) <= 0) return;
  int32_t size = 0;
  const char* localised = SDKRtLookupText(text, &size);
  if (!localised || size <= 0) {
    SetWindowText(hWnd, text);
    return;
  }
  std::vector<char> copy(static_cast<size_t>(size) + 1, '\0');
  SDKRtCopyText(copy.data(), localised, size);
  SetWindowText(hWnd, copy.data());
}

}  // namespace

int32_t StripTrailingBlanks(char* pszText) {
  if (!pszText) return 0;
  size_t n = std::strlen(pszText);
  while (n > 0 && IsBlank(pszText[n - 1])) --n;
  pszText[n] = '\0';
  return 0;
}

int32_t StripLeadingBlanks(char* pszText) {
  if (!pszText) return 0;
  size_t skip = 0;
  while (pszText[skip] && IsBlank(pszText[skip])) ++skip;
  if (skip) std::memmove(pszText, pszText + skip, std::strlen(pszText + skip) + 1);
  return 0;
}

bool HasBackslash(const char* pszText) {
  if (!pszText) return false;
  for (const char* p = pszText; *p; p = CharNext(p)) {
    if (*p == '\\') return true;
  }
  return false;
}

int32_t GetLocaleDecimalSeparator() {
  const LCID language = static_cast<LCID>(CurrentLanguage());
  const int size = GetLocaleInfo(language, LOCALE_SDECIMAL, nullptr, 0);
  if (size <= 0) return -1;
  std::vector<char> separator(static_cast<size_t>(size) + 1, '\0');
  if (GetLocaleInfo(language, LOCALE_SDECIMAL, separator.data(), size) <= 0) return -1;
  return static_cast<unsigned char>(separator[0]);
}

bool ReplaceDotWithLocaleDecimal(char* pszText) {
  if (!pszText) return false;
  const int32_t separator = GetLocaleDecimalSeparator();
  if (separator == -1) return false;
  if (char* dot = std::strchr(pszText, '.')) *dot = static_cast<char>(separator);
  return true;
}

bool ReplaceLocaleDecimalWithDot(char* pszText) {
  if (!pszText) return false;
  const int32_t separator = GetLocaleDecimalSeparator();
  if (separator == -1) return false;
  if (char* found = std::strchr(pszText, static_cast<char>(separator))) *found = '.';
  return true;
}

char* StrRChr(const char* pszText, int32_t iCharacter) {
  if (!pszText) return nullptr;
  return const_cast<char*>(std::strrchr(pszText, static_cast<char>(iCharacter)));
}

void LocalizeWindowTexts(HWND hWnd, SDKDriverBaseC* pDriver) {
  if (!hWnd) return;
  SDKContextGuardC guard(pDriver);
  SDKRtRegisterDialog(hWnd);
  LocalizeOne(hWnd);
  for (HWND child = GetTopWindow(hWnd); child; child = GetWindow(child, GW_HWNDNEXT)) LocalizeOne(child);
}

}  // namespace km::driver
