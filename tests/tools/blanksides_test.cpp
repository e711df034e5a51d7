// Which sides blank skip dropped, from the sides the scanner read and the pages that came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/BlankSides.h"

namespace {

using km::tools::SideRead;

// "1F 2B": the sheets and sides of a list of sides.
std::string Named(const std::vector<SideRead>& sides) {
  std::string out;
  for (const SideRead& s : sides) out += (out.empty() ? "" : " ") + std::to_string(s.sheet) + (s.back ? "B" : "F");
  return out;
}

TEST(DroppedBlankSides, TheSidesNoPageCameFrom) {
  // Two sheets: marks on the first front and the second back.
  const std::vector<SideRead> read = {{1, false, 0.05}, {1, true, 0.0}, {2, false, 0.0}, {2, true, 0.04}};
  struct Case {
    const char* name;
    std::vector<bool> pagesBack;
    bool wholeBatch;
    std::string dropped;
  };
  const Case cases[] = {
      {"every side came", {false, true, false, true}, true, ""},
      {"every side blank", {}, true, "1F 1B 2F 2B"},
      // A front and a back: either sheet's could have come; the marked ones did.
      {"the order allows more than one answer", {false, true}, true, "1B 2F"},
      {"the backs dropped", {false, false}, true, "1B 2B"},
      // Stopped after the first page: what the driver read after it is not counted.
      {"a batch stopped", {false}, false, ""},
      {"a batch stopped after a back came", {true}, false, "1F 1B 2F"},
      {"pages that do not follow the sides", {true, true, true}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Named(km::tools::DroppedSides(read, c.pagesBack, c.wholeBatch)), c.dropped);
  }
}

TEST(DroppedBlankSides, TheSummaryCountsThem) {
  EXPECT_EQ(km::tools::PagesWritten(5, 0), "5 pages written");
  EXPECT_EQ(km::tools::PagesWritten(1, 1), "1 page written, 1 blank side dropped");
  EXPECT_EQ(km::tools::PagesWritten(0, 4), "0 pages written, 4 blank sides dropped");
  EXPECT_EQ(km::tools::DescribeDroppedSide({2, true, 0.00013}), "sheet 2's back, 0.013 % marked");
}

}  // namespace
