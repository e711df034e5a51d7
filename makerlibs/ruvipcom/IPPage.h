// A page in the server: read from a page tag set of the kit runtime, worked on in memory, and
// written into a new page tag set for the caller's reader.
//
// Samples are held as the page came: 1-bit rows (first pixel in the high bit), 8-bit grey or
// 24-bit RGB, rows of whole bytes. For the work they are seen as 1 = black (1-bit) and 0 = black
// (grey), whatever the page's photometric and fill order; writing puts the page's own back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace km::ipcom {

struct CIPPage {
  int32_t width = 0;
  int32_t length = 0;
  int32_t bps = 1;   // 1 or 8
  int32_t spp = 1;   // 1 or 3 (with 8 bits)
  size_t stride = 0;
  std::vector<uint8_t> data;
  // The page's photometric (262) and fill order (266) as it came, and its further tags.
  int32_t photometric = 0;
  int32_t fillOrder = 1;
  std::vector<std::pair<uint32_t, uint32_t>> tags;

  bool Bitonal() const { return bps == 1; }
  uint8_t* Row(int32_t y) { return data.data() + stride * static_cast<size_t>(y); }
  const uint8_t* Row(int32_t y) const { return data.data() + stride * static_cast<size_t>(y); }
  // Dots per inch across the page (tag 282), 200 when it has none.
  int32_t Dpi() const;
  // A page of the same kind and resolution, width x length, every sample white.
  CIPPage Blank(int32_t newWidth, int32_t newLength) const;
};

// One row as 8-bit levels, 0 black and 255 white.
void RowLevels(const CIPPage& page, int32_t y, uint8_t* out);
// One row as 1 = dark (below the level) per pixel.
void RowDark(const CIPPage& page, int32_t y, uint8_t level, uint8_t* out);

// Reads the page of a page tag set: IPCOM_E_FORMAT for a compressed page or one of another depth,
// IPCOM_E_SHORTPAGE when its bytes do not fill its rows.
HRESULT LoadPage(ULONG_PTR pageTags, CIPPage& page);
// Writes the page into a new page tag set, answered in *pageTags.
HRESULT StorePage(const CIPPage& page, ULONG_PTR* pageTags);
void ReleasePageTags(ULONG_PTR pageTags);
// The runtime's reader module on a page tag set, opened into a 16-byte module record.
HRESULT OpenPageReader(ULONG_PTR pageTags, void* moduleRecord);

}  // namespace km::ipcom
