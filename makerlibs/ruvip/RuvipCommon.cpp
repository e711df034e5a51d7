// The calling thread's last error and the row layout of an image.
#include "RuvipCommon.h"

namespace km::ruvip {

int32_t& LastError() {
  // One slot per thread, starting at 0, so calls on different threads do not overwrite each
  // other's code.
  static thread_local int32_t s_lError = 0;
  return s_lError;
}

RowLayout LayoutOf(const IMAGEINFOHEADER& header) {
  RowLayout layout;
  if (!header.lpBuffer || header.lWidth <= 0 || header.lHeight < 0 || header.lSync <= 0) throw BadFormat{};
  layout.width = header.lWidth;
  layout.bps = header.lBps;
  layout.sync = header.lSync;
  if (header.lBps == 1 && header.lSpp == 1) {
    layout.rowSamples = header.lWidth;
    // A width of 17 needs three bytes: 2 * 8 = 16 is refused.
    if (header.lSync * 8 < header.lWidth) throw BadFormat{};
  } else if (header.lBps == 8 && (header.lSpp == 1 || header.lSpp == 3)) {
    // Each plane line takes lSync bytes, so an lSync of 104 gives lineBytes 312.
    if (header.lSpp == 3 && header.lRGBOrder == 1) {
      layout.planes = 3;
      layout.rowSamples = header.lWidth;
    } else {
      layout.step = header.lSpp;
      layout.rowSamples = header.lWidth * header.lSpp;
    }
    if (header.lSync < layout.rowSamples) throw BadFormat{};
  } else {
    throw BadFormat{};
  }
  layout.lineBytes = header.lSync * layout.planes;
  // Multiplied in 64 bits so that a tall image cannot wrap round and pass the size check.
  const uint64_t need = static_cast<uint64_t>(layout.lineBytes) * static_cast<uint64_t>(header.lHeight);
  if (header.dwBufferSize < need) throw BadFormat{};
  return layout;
}

}  // namespace km::ruvip
