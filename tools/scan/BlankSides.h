// The sides blank skip dropped, as km310-scan names them. Blank skip reads both sides of every
// sheet and the driver passes on each side that is not blank, in the order it fed them; the
// sides the simulated scanner fed that did not come as pages are the ones dropped. Which they are
// follows from the order and the side of each page: where the order allows more than one answer,
// the sides dropped are those with the fewest marks, as the blank test drops them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace km::tools {

// A side the scanner read: its sheet, which side, and the share of it that is marked (0 to 1).
struct SideRead {
  uint32_t sheet = 0;
  bool back = false;
  double marks = 0;
};

// The sides of `read` (both sides of each sheet, in feeding order) that none of the pages (their
// sides, in the order taken) came from. With `wholeBatch` false (a batch stopped or failed) only
// the sides before the last page's count: the driver may have read sides after it that it would
// still have passed on. Nothing when the pages do not follow the sides read.
std::vector<SideRead> DroppedSides(const std::vector<SideRead>& read, const std::vector<bool>& pagesBack,
                                   bool wholeBatch);

// "sheet 2's back, 0.013 % marked"
std::string DescribeDroppedSide(const SideRead& side);

// "5 pages written", "5 pages written, 3 blank sides dropped"
std::string PagesWritten(int pages, size_t dropped);

}  // namespace km::tools
