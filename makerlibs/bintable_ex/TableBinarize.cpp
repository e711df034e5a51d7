// The table binariser: 8-bit grey through a table of the 256 levels (a cut by the brightness),
// light as a set bit. The brightness is the scanner's text-enhancement value, -50 (lightest) to
// 50 (darkest), 0 the middle cut.
#include <algorithm>
#include <cstring>

#include "../ruvip/ThresholdBits.h"
#include "platform/interfaces/bintable.h"
#include "platform/modules.h"

namespace {

using km::bintable::TableDestination;
using km::bintable::TableSource;

int32_t Table_Bina_Ex(TableSource source, TableDestination destination, int32_t lBrightness) {
  const int32_t width = source.lWidth;
  const int32_t lines = std::min(source.lLines, source.lHeight);
  if (!source.pAddr || !destination.pAddr || width <= 0 || lines < 0 || source.nScanWidth < width) return -1;
  const int64_t need = static_cast<int64_t>(destination.lSync) * lines;
  if (destination.lSync * 8LL < width || need > destination.lSize) return -1;
  const int32_t cut = std::clamp(128 + std::clamp(lBrightness, -50, 50) * 127 / 50, 1, 255);
  // The table of the 256 levels is a cut: every level from it up is light.
  for (int32_t y = 0; y < lines; ++y) {
    const BYTE* in = source.pAddr + static_cast<size_t>(y) * static_cast<size_t>(source.nScanWidth);
    BYTE* out = destination.pAddr + static_cast<size_t>(y) * static_cast<size_t>(destination.lSync);
    km::makerlibs::ThresholdToBits(in, out, width, cut, false);
  }
  return km::bintable::kWroteLightAsSet;
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("Table_Bina_Ex", &Table_Bina_Ex))
