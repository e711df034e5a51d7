// The block-by-block frame of the 3x3 filters. A page comes as a first block (start), middle
// blocks (continue) and a last block (finish), or whole in one call. A line's result needs the
// line below it, so start gives out one line less than its block and holds the last one back;
// continue gives out the held line and all but the last of its block; finish gives out the held
// line and its whole block (one line more than the block). Destination and source may be the
// same buffer: the source lines are copied into the frame's own rows before anything is written.
// The page's top and bottom lines take their missing neighbour from themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "RowKernels.h"
#include "RuvipCommon.h"

namespace km::ruvip {

enum class StreamPhase { Start, Continue, Finish, Whole, InPlace };

class StreamFilter {
 public:
  // Filters src into dst by the phase; dst's height becomes the lines given out, which is also
  // the result. InPlace writes the block's own lines back into it without holding one back (the
  // last line of a block sees itself below). BadFormat for layouts the frame does not handle, a
  // continue or finish before a start, a block of another shape, or a destination too small.
  int32_t Run(StreamPhase phase, IMAGEINFOHEADER* pDst, IMAGEINFOHEADER* pSrc, RowKernel kernel, int32_t level);
  // The lines Run would give out for src in a start, continue, finish or whole call, changing
  // nothing; BadFormat for a continue or finish before a start.
  int32_t LinesGivenOut(StreamPhase phase, const IMAGEINFOHEADER& src) const;

 private:
  void Unpack(const IMAGEINFOHEADER& src, int32_t y, BYTE* row) const;
  void Pack(const BYTE* row, IMAGEINFOHEADER& dst, const RowLayout& dstLayout, int32_t y) const;

  RowLayout m_layout;
  bool m_bStarted = false;
  bool m_bHasPrev = false;  // the line above the held one (or the last line filtered in place)
  bool m_bHasHeld = false;  // a line not given out yet
  std::vector<BYTE> m_carry;  // prev and held, one row each
  std::vector<BYTE> m_work;   // carried rows then the block's rows
  std::vector<BYTE> m_out;
};

// The handle of a NeighbourParams, BinFilterParams or EraseDotParams record: created on first
// use, deleted by Release.
StreamFilter& StreamOf(void*& hHandle);
void ReleaseStream(void*& hHandle);

}  // namespace km::ruvip
