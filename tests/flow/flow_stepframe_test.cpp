// The step frame holds a step's bit exactly while its body runs, on return and on a throw alike,
// and leaves the bits of enclosing steps alone.
#include <gtest/gtest.h>

#include <atomic>

#include "driver/flow/ScanStep.h"

namespace {

using namespace km::driver;

TEST(FlowStepFrame, BitHeldWhileTheBodyRuns) {
  std::atomic<uint32_t> steps{0};
  {
    ScanStepScope batch(steps, kStepBatchStart);
    EXPECT_EQ(steps.load(), kStepBatchStart);
    {
      ScanStepScope page(steps, kStepPageStart);
      EXPECT_EQ(steps.load(), kStepBatchStart | kStepPageStart);
    }
    EXPECT_EQ(steps.load(), kStepBatchStart);
  }
  EXPECT_EQ(steps.load(), 0u);
}

TEST(FlowStepFrame, BitClearedWhenTheBodyThrows) {
  std::atomic<uint32_t> steps{kStepPageLoaded};
  try {
    ScanStepScope stop(steps, kStepStop);
    throw int32_t{-4526};
  } catch (int32_t) {
  }
  EXPECT_EQ(steps.load(), kStepPageLoaded);
  EXPECT_EQ(steps.load() & kStepAnyScanStep, kStepPageLoaded);
}

}  // namespace
