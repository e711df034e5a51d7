// The KM-310's model definition table, in stored order, and the driver's lookups in it.
#include "driver/core/ModelDefinition.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <new>

#include "kit/base/SDKDriverBaseC.h"

namespace km::driver {

namespace {

constexpr SDKDefValueEntry N(int32_t key, int32_t value) { return SDKDefNumber(key, value); }
constexpr SDKDefValueEntry T(int32_t key, const char* text) { return SDKDefText(key, text); }

constexpr SDKDefValueEntry kTable[] = {
    SDKDefSection(kModelSection),
    N(13200, 0),
    // Binary images: brightness range, compressions (1: none), mode offered.
    N(1001, 1), N(1004, 1), N(1002, 1), N(1003, 0), N(1008, 0), N(1007, 150), N(1000, 1),
    N(5004, 200), N(5002, 600), N(5001, 150), N(5010, 150), N(5011, 200), N(5012, 300),
    N(5013, 400), N(5014, 600), N(5003, 5), N(5000, 1),
    N(8004, 200), N(8002, 600), N(8001, 150), N(8010, 150), N(8011, 200), N(8012, 240),
    N(8013, 300), N(8003, 10), N(8000, 2),
    // Brightness: presets for the codes -2, 0 and -1, maximum and middle.
    N(4005, 1), N(4001, 160), N(4003, 96), N(4000, 255), N(4002, 128),
    N(3303, 0),
    // Colour images: 8 bits per sample, compressions, sample layouts, mode offered.
    N(1205, 128), N(1201, 1), N(1204, 1), N(1202, 1), N(1203, 2), N(1206, 2), N(1208, 0),
    N(1207, 150), N(1200, 1),
    N(7004, 200), N(7002, 1200), N(7001, 2), N(7010, 150), N(7011, 200), N(7012, 300),
    N(7013, 400), N(7014, 600), N(7003, 100), N(7000, 1),
    N(10004, 200), N(10002, 1200), N(10001, 150), N(10010, 150), N(10011, 200), N(10003, 100),
    N(10000, 2),
    N(4101, 0), N(4100, 7),
    // Device identity and time-outs.
    N(12000, 36), N(12004, 30000), N(12003, 1000),
    T(12002, "100000001111111111111111111111110000"),
    T(12001, "060002021F00001054415256455820204B4D2D33313020202020202020202020302E3032"),
    // Dither choices.
    T(1050, "None"), T(1051, "Error Diffusion"),
    N(11101, 50), N(11104, 10), N(11103, 30), N(11102, 1),
    N(3301, 1),
    // Grey images: 8 bits per sample, compressions, mode offered.
    N(1105, 128), N(1101, 1), N(1104, 1), N(1102, 1), N(1103, 1), N(1108, 0), N(1107, 150),
    N(1100, 1),
    N(6004, 200), N(6002, 1200), N(6001, 150), N(6010, 150), N(6011, 200), N(6012, 300),
    N(6013, 400), N(6014, 600), N(6003, 100), N(6000, 1),
    N(9004, 200), N(9002, 1200), N(9001, 150), N(9010, 150), N(9011, 200), N(9012, 240),
    N(9013, 300), N(9003, 100), N(9000, 2),
    N(13100, 0), N(13500, 0), N(14000, 3),
    T(14001, "Tarvex Imaging Inc."),
    // Page-size limits: text with its unit, then 1/600-inch units.
    T(3106, "35.56cm"), N(3107, 8400),
    T(3102, "21.61cm"), N(3103, 5104),
    T(3104, "0"), N(3105, 64),
    T(3100, "0"), N(3101, 64),
    N(3300, 1), N(3302, 1),
    // Page sizes: name, width, length.
    T(3001, "Legal - 8.5 x 14 in,8.5in,14in"),
    T(3002, "Letter - 8.5 x 11 in,8.5in,11in"),
    T(3003, "A4 - 210 x 297 mm,21.0cm,29.7cm"),
    T(3004, "A5 - 148 x 210 mm,14.8cm,21.0cm"),
    T(3005, "A5 (Rotated) - 210 x 148 mm,21.0cm,14.8cm"),
    T(3006, "A6 - 105 x 148 mm,10.5cm,14.8cm"),
    T(3007, "A6 (Rotated) - 148 x 105 mm,14.8cm,10.5cm"),
    T(3008, "B5 (JIS) - 182 x 257 mm,18.2cm,25.7cm"),
    T(3009, "B6 (JIS) - 128 x 182 mm,12.8cm,18.2cm"),
    T(3010, "B6 (JIS) (Rotated) - 182 x 128 mm,18.2cm,12.8cm"),
    T(3000, "Letter - 8.5 x 11 in,8.5in,11in"),
    N(13300, 0),
    N(11100, 57268),  // feature bits
    N(13002, 0), N(13000, 1), N(13001, 0),
    N(11002, 0), N(11001, 65536), N(11000, 5),
    N(3203, 1), N(3200, 1), N(3202, 1), N(3201, 1),
    N(999, 32767),
    SDKDefEnd(),
};

// The table's entries ordered by section and key, made when the library is built, so that the
// settings' many lookups in the model's own table are binary searches instead of walks. An entry
// that occurs twice in a section keeps its first position first, which is the one a walk finds.
struct DefIndexEntry {
  int32_t lSection;
  int32_t lKey;
  int32_t iPosition;
  constexpr bool operator<(const DefIndexEntry& other) const {
    if (lSection != other.lSection) return lSection < other.lSection;
    if (lKey != other.lKey) return lKey < other.lKey;
    return iPosition < other.iPosition;
  }
};

struct DefIndex {
  std::array<DefIndexEntry, std::size(kTable)> entries{};
  size_t count = 0;
};

constexpr DefIndex kIndex = [] {
  DefIndex index;
  int32_t lSection = SDK_DEFKEY_SECTION;
  for (size_t i = 0; i < std::size(kTable) && kTable[i].lKey != SDK_DEFKEY_END; ++i) {
    if (kTable[i].lKey == SDK_DEFKEY_SECTION) {
      lSection = kTable[i].lValue;
      continue;
    }
    index.entries[index.count++] = DefIndexEntry{lSection, kTable[i].lKey, static_cast<int32_t>(i)};
  }
  std::sort(index.entries.begin(), index.entries.begin() + static_cast<std::ptrdiff_t>(index.count));
  return index;
}();

// The entry with this key in the section; null when there is none. The key is a number key or a
// text key (bit 31 set), never a marker.
const SDKDefValueEntry* FindInModelTable(int32_t lSection, int32_t lKey) {
  const DefIndexEntry wanted{lSection, lKey, std::numeric_limits<int32_t>::min()};
  const auto* end = kIndex.entries.begin() + static_cast<std::ptrdiff_t>(kIndex.count);
  const auto* p = std::lower_bound(kIndex.entries.begin(), end, wanted);
  if (p == end || p->lSection != lSection || p->lKey != lKey) return nullptr;
  return &kTable[p->iPosition];
}

}  // namespace

const SDKDefValueEntry* ModelDefinitionTable() { return kTable; }

int32_t ModelDefinitionEntryCount() { return static_cast<int32_t>(std::size(kTable)) - 1; }

std::unique_ptr<SDKDefValueC> CreateDefValues(SDKDriverBaseC& driver) {
  return std::unique_ptr<SDKDefValueC>(
      new (std::nothrow) SDKDefValueC(driver.GetDefaultValueTable(), driver.m_nModel));
}

// A reader is a plain value: the lookups keep theirs on the stack, so they cannot fail.
// A driver that reads the model's own table is answered from its index, with the reader's rules
// for keys that are no entry's; another table is read by the reader.
int32_t GetDefLong(SDKDriverBaseC& driver, int32_t lKey, int32_t lDefault) {
  const SDKDefValueEntry* table = driver.GetDefaultValueTable();
  if (table != kTable) return SDKDefValueC(table, driver.m_nModel).GetLong(lKey, lDefault);
  if (lKey <= 0) return lDefault;
  const SDKDefValueEntry* p = FindInModelTable(driver.m_nModel, lKey);
  return p ? p->lValue : lDefault;
}

const char* GetDefString(SDKDriverBaseC& driver, int32_t lKey, const char* pszDefault) {
  const SDKDefValueEntry* table = driver.GetDefaultValueTable();
  if (table != kTable) return SDKDefValueC(table, driver.m_nModel).GetAscii(lKey, pszDefault);
  const int32_t lTextKey = static_cast<int32_t>(static_cast<uint32_t>(lKey) | SDK_DEFKEY_TEXTBIT);
  if (lTextKey == SDK_DEFKEY_SECTION || lTextKey == SDK_DEFKEY_FREE) return pszDefault;
  const SDKDefValueEntry* p = FindInModelTable(driver.m_nModel, lTextKey);
  return p ? p->pszText : pszDefault;
}

}  // namespace km::driver
