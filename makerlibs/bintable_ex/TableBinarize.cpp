// The table binariser: 8-bit grey through a table of the 256 levels, light as a set bit.
#include <algorithm>
#include <cstring>

#include "platform/interfaces/bintable.h"
#include "platform/modules.h"

namespace {

using km::bintable::TableDestination;
using km::bintable::TableSource;

// Eight flags (0 or 0xFF) into one byte, the first the most significant.
inline BYTE PackEight(const BYTE* flags) {
  uint64_t v;
  std::memcpy(&v, flags, 8);
  return static_cast<BYTE>((((v >> 7) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

int32_t Table_Bina_Ex(TableSource source, TableDestination destination, int32_t lBrightness) {
  const int32_t width = source.lWidth;
  const int32_t lines = std::min(source.lLines, source.lHeight);
  if (!source.pAddr || !destination.pAddr || width <= 0 || lines < 0 || source.nScanWidth < width) return -1;
  const int64_t need = static_cast<int64_t>(destination.lSync) * lines;
  if (destination.lSync * 8LL < width || need > destination.lSize) return -1;
  const int32_t cut = lBrightness > 0 ? std::clamp(256 - lBrightness, 1, 255) : 128;
  BYTE table[256];
  for (int32_t v = 0; v < 256; ++v) table[v] = v >= cut ? 0xFF : 0x00;
  const int32_t whole = width / 8;
  for (int32_t y = 0; y < lines; ++y) {
    const BYTE* in = source.pAddr + static_cast<size_t>(y) * static_cast<size_t>(source.nScanWidth);
    BYTE* out = destination.pAddr + static_cast<size_t>(y) * static_cast<size_t>(destination.lSync);
    for (int32_t i = 0; i < whole; ++i) {
      BYTE flags[8];
      for (int k = 0; k < 8; ++k) flags[k] = table[in[8 * i + k]];
      out[i] = PackEight(flags);
    }
    if (width % 8) {
      BYTE flags[8] = {};
      for (int32_t k = 0; k < width % 8; ++k) flags[k] = table[in[8 * whole + k]];
      out[whole] = PackEight(flags);
    }
  }
  return km::bintable::kWroteLightAsSet;
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("Table_Bina_Ex", &Table_Bina_Ex))
