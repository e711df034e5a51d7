// The maker's table binariser ("BinTable_Ex.dll"): the records "Table_Bina_Ex" takes by value,
// declared once for the library and its callers.
//
// Table_Bina_Ex(source, destination, brightness) binarises 8-bit grey through a table of the 256
// levels: a level at or above the cut is light, the cut being 256 - brightness (1 to 255; a
// brightness of 0 or less is 128's cut). It writes a set bit for a light sample, the opposite of
// the driver's 1-bit pages, and answers 1 to say so; -1 for records it cannot use (no pixels, a
// destination too small for the lines).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::bintable {

// In-memory records: the pixel addresses are pointer-sized.
struct TableSource {
  const BYTE* pAddr;
  int32_t nScanWidth;  // bytes from one line to the next
  int32_t lLines;
  int32_t lReserved4;
  int32_t lReserved5;
  int32_t lWidth;  // pixels
  int32_t lHeight;
};

struct TableDestination {
  BYTE* pAddr;
  int32_t lSize;  // bytes of the buffer
  int32_t lSync;  // bytes from one line to the next
};

inline constexpr int32_t kWroteLightAsSet = 1;

using TableBinaFn = int32_t (*)(TableSource source, TableDestination destination, int32_t lBrightness);

}  // namespace km::bintable
