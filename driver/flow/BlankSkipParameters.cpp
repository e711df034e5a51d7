// The blank-skip parameters: the file "RuvScanParam.dat" in the maker's shared-files folder and
// the dark-dot threshold of a level.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/MakerFolders.h"
#include "driver/object/SDKDriverC.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace {

constexpr const char* kParameterFile = "RuvScanParam.dat";
constexpr int32_t kPlusValues = 2 * DriverPrivateData::kBlankSkipPlusPairs;
constexpr int32_t kPlusLengthDefault = 14;
constexpr DWORD kTextBuffer = 256;
// Levels below this one take 25 dots a level; from it the threshold climbs to the product's.
constexpr int32_t kSteepLevel = 50;
constexpr int32_t kDotsPerLowLevel = 25;
constexpr int32_t kSteepLevelDots = kSteepLevel * kDotsPerLowLevel;

// A decimal text as a double, read the same whatever the locale; no number reads as 0.
double ParseDecimal(const char* pszText) {
  while (*pszText == ' ' || *pszText == '\t') ++pszText;
  if (*pszText == '+') ++pszText;
  double value = 0.0;
  const char* end = pszText + std::strlen(pszText);
  if (std::from_chars(pszText, end, value).ec != std::errc{}) return 0.0;
  return value;
}

}  // namespace

void SDKDriverC::ReadBlankSkipParameters() {
  std::string folder;
  if (km::driver::GetMakerFolder(static_cast<int32_t>(km::driver::MakerFolder::SharedFiles), folder) != 0) return;
  const std::string path = folder + kParameterFile;
  if (GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  const std::string section = km::driver::ModuleSection() + "_BlankSkip";
  BlankSkipParameters& p = pM->m_BlankSkip;
  // A key the file does not hold keeps the value in force.
  auto readInt = [&](km::driver::NumberKey key, LONG& lValue) {
    lValue = static_cast<LONG>(km::driver::TakeFileNumber(
        key, km::platform::GetPrivateProfileNumber(section.c_str(), key.Key(), path.c_str()), lValue));
  };
  readInt("MaxLimitDotCount", p.MaxLimitDotCount());
  readInt("ProductMaxLimitDotCount", p.ProductMaxLimitDotCount());
  readInt("Max", p.Max());
  readInt("Min", p.Min());
  readInt("Default", p.Default());
  readInt("TurningPoint", p.lTurningPoint);
  readInt("TurningPointDotCount", p.lTurningPointDotCount);
  // A negative length reads no value; more than the table holds reads the whole table.
  LONG count = kPlusLengthDefault;
  readInt("BlankSkipPlusLength", count);
  static_assert(kPlusValues == 20, "the row of BlankSkipPlusLength ends at the table's size");
  for (LONG i = 0; i < count; ++i) {
    char szKey[32];
    std::snprintf(szKey, sizeof szKey, "BlankSkipPlus_%d", static_cast<int>(i));
    char szText[kTextBuffer] = "";
    const DWORD length = GetPrivateProfileString(section.c_str(), szKey, "0.0", szText, kTextBuffer, path.c_str());
    pM->m_adBlankSkipPlus[i] =
        length >= kTextBuffer - 1 ? 0.0 : km::driver::TakeDecimal("BlankSkipPlus_<n>", ParseDecimal(szText), szKey);
  }
  LogPrintf("ReadBlankSkipParameters: %s [%s], %d correction values", path.c_str(), section.c_str(),
            static_cast<int>(count));
}

int32_t SDKDriverC::BlankSkipThreshold(int32_t lLevel) const {
  if (lLevel < kSteepLevel) return lLevel * kDotsPerLowLevel;
  const double product = pM->m_BlankSkip.alValue[1];
  return static_cast<int32_t>(static_cast<double>(lLevel - kSteepLevel) * (product - kSteepLevelDots) / kSteepLevel +
                              kSteepLevelDots);
}
