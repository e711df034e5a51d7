/*
 * Checks the bookkeeping for reading a page side in several transfers, along with the small
 * request and side-flag structures beside it. Reset loads the remaining count from the planned
 * one, and each Advance adds bytes and works out again what is left.
 */
#include <gtest/gtest.h>

#include "classlib/PageTransfer.h"

namespace {

TEST(ReadTransferState, SplitsASideIntoTransfers) {
  ReadTransferState s;
  s.lTotalBytes = 10000;
  s.lTransferBytes = 4096;
  s.lTransferCount = 3;
  s.Reset();
  EXPECT_EQ(s.lRemaining, 3);
  EXPECT_FALSE(s.IsLastTransfer());

  // 10000 - 4096 leaves 5904 bytes, which need two more transfers. The next call leaves 1808,
  // hence one transfer and a true result.
  EXPECT_FALSE(s.Advance(4096));
  EXPECT_EQ(s.lRemaining, 2);
  EXPECT_TRUE(s.Advance(4096));
  EXPECT_EQ(s.lRemaining, 1);
  EXPECT_EQ(s.lLastBytes, 1808);  // 1808 left, already even
  EXPECT_TRUE(s.Advance(1808));
  EXPECT_EQ(s.lRemaining, 0);
  EXPECT_EQ(s.lDoneBytes, 10000);

  s.Reset();
  EXPECT_EQ(s.lRemaining, 3);
  EXPECT_EQ(s.lDoneBytes, 0);
}

TEST(ReadTransferState, WidensTheLastTransferToAnEvenCount) {
  struct Case {
    LONG total, lastBefore, lastAfter;
  } cases[] = {
      {9999, 0, 1808},     // 1807 left: rounded up to even
      {9999, 2000, 2000},  // a larger last transfer stays
      {10000, 1807, 1808},
  };
  for (auto& c : cases) {
    ReadTransferState s;
    s.lTotalBytes = c.total;
    s.lTransferBytes = 4096;
    s.lLastBytes = c.lastBefore;
    // Both transfers are reported in one call: 9999 - 8192 = 1807 bytes remain.
    s.Advance(8192);
    EXPECT_EQ(s.lLastBytes, c.lastAfter) << c.total << " " << c.lastBefore;
  }
}

TEST(ReadTransferState, ReachingOrPassingTheTotalLeavesNothing) {
  ReadTransferState s;
  s.lTotalBytes = 100;
  s.lTransferBytes = 0;  // no transfer size: no division by zero
  EXPECT_TRUE(s.Advance(50));
  EXPECT_EQ(s.lRemaining, 1);
  // 50 + 80 = 130 passes the total of 100; the remaining count stops at 0.
  EXPECT_TRUE(s.Advance(80));
  EXPECT_EQ(s.lRemaining, 0);
}

TEST(BatchSepRequest, ClearZeroesEveryField) {
  BatchSepRequest r{1, 1, 7, 2};
  r.Clear();
  EXPECT_EQ(r.bPending, 0);
  EXPECT_EQ(r.bSeparateHere, 0);
  EXPECT_EQ(r.lKind, 0);
  EXPECT_EQ(r.lAction, 0);
}

// With {0, 1}, FrontDone finds its own flag already clear and clears the back one instead.
TEST(PageSideFlags, DoneClearsItsSideOrElseTheOther) {
  struct Case {
    BYTE front, back;
    bool frontDone;
    BYTE frontAfter, backAfter;
  } cases[] = {
      {1, 1, true, 0, 1},  {0, 1, true, 0, 0},  {1, 0, true, 0, 0},
      {1, 1, false, 1, 0}, {1, 0, false, 0, 0}, {0, 0, false, 0, 0},
  };
  for (auto& c : cases) {
    PageSideFlags f{c.front, c.back};
    c.frontDone ? f.FrontDone() : f.BackDone();
    EXPECT_EQ(f.bFront, c.frontAfter);
    EXPECT_EQ(f.bBack, c.backAfter);
  }
}

}  // namespace
