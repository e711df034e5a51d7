// The block-by-block frame of the 3x3 filters.
#include "StreamFilter.h"

#include <algorithm>
#include <cstring>

namespace km::ruvip {

// Lays the carried rows and the new block's rows end to end in m_work, one byte per sample with a
// row's planes side by side, and runs the kernel over them. Run keeps up to two unfiltered rows in
// m_carry for the next call, so the blocks of one page must go to the same object in page order.
// LinesGivenOut repeats Run's counting without touching that state, so the two must change
// together. StreamOf and ReleaseStream tie such an object to a caller's handle.
void StreamFilter::Unpack(const IMAGEINFOHEADER& src, int32_t y, BYTE* row) const {
  const BYTE* line = src.lpBuffer + static_cast<size_t>(y) * static_cast<size_t>(m_layout.lineBytes);
  if (m_layout.bps == 8) {
    for (int32_t p = 0; p < m_layout.planes; ++p) {
      std::memcpy(row + static_cast<size_t>(p) * m_layout.rowSamples, line + static_cast<size_t>(p) * m_layout.sync,
                  static_cast<size_t>(m_layout.rowSamples));
    }
    return;
  }
  for (int32_t x = 0; x < m_layout.rowSamples; ++x) row[x] = static_cast<BYTE>((line[x >> 3] >> (7 - (x & 7))) & 1);
}

void StreamFilter::Pack(const BYTE* row, IMAGEINFOHEADER& dst, const RowLayout& dstLayout, int32_t y) const {
  BYTE* line = dst.lpBuffer + static_cast<size_t>(y) * static_cast<size_t>(dstLayout.lineBytes);
  if (m_layout.bps == 8) {
    for (int32_t p = 0; p < m_layout.planes; ++p) {
      std::memcpy(line + static_cast<size_t>(p) * dstLayout.sync, row + static_cast<size_t>(p) * m_layout.rowSamples,
                  static_cast<size_t>(m_layout.rowSamples));
    }
    return;
  }
  const int32_t n = m_layout.rowSamples;
  for (int32_t b = 0; b < (n + 7) / 8; ++b) {
    BYTE v = 0;
    for (int32_t k = 0; k < 8; ++k) {
      const int32_t x = b * 8 + k;
      if (x < n && row[x]) v = static_cast<BYTE>(v | (0x80 >> k));
    }
    line[b] = v;
  }
}

int32_t StreamFilter::Run(StreamPhase phase, IMAGEINFOHEADER* pDst, IMAGEINFOHEADER* pSrc, RowKernel kernel,
                          int32_t level) {
  if (!pSrc || !pDst) throw BadFormat{};
  const RowLayout srcLayout = LayoutOf(*pSrc);
  // An InPlace call opens a page only when none is running, and it never ends one. Until a Start,
  // Whole or Finish resets the state, the next block sees the last block's bottom line above it.
  const bool bFresh = phase == StreamPhase::Start || phase == StreamPhase::Whole ||
                      (phase == StreamPhase::InPlace && !m_bStarted);
  if (bFresh) {
    m_layout = srcLayout;
    m_bStarted = true;
    m_bHasPrev = m_bHasHeld = false;
  } else if (!m_bStarted || !srcLayout.SameShape(m_layout)) {
    throw BadFormat{};
  }
  // The shape is fixed for the page, but the strides are the current block's, because Unpack steps
  // through this buffer.
  m_layout.sync = srcLayout.sync;
  m_layout.lineBytes = srcLayout.lineBytes;
  const size_t rowBytes = static_cast<size_t>(m_layout.RowBytes());
  const int32_t h = pSrc->lHeight;
  const int32_t carried = (m_bHasPrev ? 1 : 0) + (m_bHasHeld ? 1 : 0);
  const int32_t total = carried + h;
  CheckWorkSize(rowBytes * static_cast<size_t>(total > 0 ? total : 1));
  m_work.resize(rowBytes * static_cast<size_t>(total > 0 ? total : 1));
  // m_carry has the previous row in slot 0 and the held row in slot 1. With only a held row, as
  // after a one-line Start, the copy must begin at slot 1.
  if (carried) std::memcpy(m_work.data(), m_carry.data() + (m_bHasPrev ? 0 : rowBytes), rowBytes * carried);
  for (int32_t y = 0; y < h; ++y) Unpack(*pSrc, y, m_work.data() + rowBytes * static_cast<size_t>(carried + y));

  // Rows first..last of the work are given out; the row above the first is its own when the page
  // starts there.
  const int32_t first = m_bHasPrev ? 1 : 0;
  const bool bToEnd = phase == StreamPhase::Finish || phase == StreamPhase::Whole || phase == StreamPhase::InPlace;
  // Ten lines each to Start, Continue and Finish make total 10, 12 and 12, first 0, 1 and 1, and
  // last 8, 10 and 11, so 9, 10 and 11 lines come out, 30 in all.
  const int32_t last = bToEnd ? total - 1 : total - 2;
  const int32_t count = last >= first ? last - first + 1 : 0;

  const RowLayout dstLayout = phase == StreamPhase::InPlace ? srcLayout : LayoutOf(*pDst);
  // The destination's lHeight is its room on entry and the count on return, so a caller that
  // reuses the header must set it again.
  if (!dstLayout.SameShape(m_layout) || count > pDst->lHeight) throw BadFormat{};
  // 8-bit rows are written straight into their lines (the kernels read the work rows alone, so
  // this holds in place too); 1-bit rows are packed from a row of their own.
  const bool bDirect = m_layout.bps == 8;
  if (!bDirect) m_out.resize(rowBytes);
  for (int32_t k = first; k <= last; ++k) {
    const BYTE* cur = m_work.data() + rowBytes * static_cast<size_t>(k);
    const BYTE* up = k > 0 ? cur - rowBytes : cur;
    const BYTE* down = k + 1 < total ? cur + rowBytes : cur;
    BYTE* line = pDst->lpBuffer + static_cast<size_t>(k - first) * static_cast<size_t>(dstLayout.lineBytes);
    for (int32_t p = 0; p < m_layout.planes; ++p) {
      const size_t o = static_cast<size_t>(p) * m_layout.rowSamples;
      BYTE* out = bDirect ? line + static_cast<size_t>(p) * static_cast<size_t>(dstLayout.sync) : m_out.data() + o;
      kernel(up + o, cur + o, down + o, out, m_layout.rowSamples, m_layout.step, level);
    }
    if (!bDirect) Pack(m_out.data(), *pDst, dstLayout, k - first);
  }

  // Keep the last two rows: the held one (when not given out) and the one above it.
  m_carry.resize(rowBytes * 2);
  if (phase == StreamPhase::Finish || phase == StreamPhase::Whole) {
    m_bStarted = m_bHasPrev = m_bHasHeld = false;
  } else if (total > 0) {
    if (phase == StreamPhase::InPlace) {
      // Saved from m_work, not from the written buffer, so the next block's first line is filtered
      // against the unfiltered row above it.
      std::memcpy(m_carry.data(), m_work.data() + rowBytes * static_cast<size_t>(total - 1), rowBytes);
      m_bHasPrev = true;
      m_bHasHeld = false;
    } else {
      std::memcpy(m_carry.data() + rowBytes, m_work.data() + rowBytes * static_cast<size_t>(total - 1), rowBytes);
      m_bHasHeld = true;
      // A one-line Start holds its line with nothing above it; the next call then begins at k = 0
      // and that line serves as its own upper neighbour.
      m_bHasPrev = total >= 2;
      if (m_bHasPrev) std::memcpy(m_carry.data(), m_work.data() + rowBytes * static_cast<size_t>(total - 2), rowBytes);
    }
  }
  pDst->lHeight = count;
  pDst->dwBufferSize = static_cast<DWORD>(static_cast<uint64_t>(count) * static_cast<uint64_t>(dstLayout.lineBytes));
  return count;
}

int32_t StreamFilter::LinesGivenOut(StreamPhase phase, const IMAGEINFOHEADER& src) const {
  const bool bFresh = phase == StreamPhase::Start || phase == StreamPhase::Whole ||
                      (phase == StreamPhase::InPlace && !m_bStarted);
  if (!bFresh && !m_bStarted) throw BadFormat{};
  const bool bPrev = !bFresh && m_bHasPrev;
  const int32_t carried = bFresh ? 0 : (m_bHasPrev ? 1 : 0) + (m_bHasHeld ? 1 : 0);
  const int32_t total = carried + std::max(src.lHeight, 0);
  const int32_t first = bPrev ? 1 : 0;
  const bool bToEnd = phase == StreamPhase::Finish || phase == StreamPhase::Whole || phase == StreamPhase::InPlace;
  const int32_t last = bToEnd ? total - 1 : total - 2;
  return last >= first ? last - first + 1 : 0;
}

StreamFilter& StreamOf(void*& hHandle) {
  // The caller's handle must be null before first use; any other value is taken for a StreamFilter
  // as it is.
  if (!hHandle) hHandle = new StreamFilter;
  return *static_cast<StreamFilter*>(hHandle);
}

void ReleaseStream(void*& hHandle) {
  delete static_cast<StreamFilter*>(hHandle);
  hHandle = nullptr;
}

}  // namespace km::ruvip
