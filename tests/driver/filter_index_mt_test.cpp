// The filter index of a thread: the model's filter thread filters with index 0 while another
// thread filters with index 1, each with its own objects; index 1 has one owner at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "filter_fixture.h"
#include "platform/threads.h"
#include "testsupport/Codes.h"

namespace {

class FilterIndexThreads : public km::test::FilterThreadFixture {
 protected:
  // One page of one 4-line block on the calling thread: the line counter after the block (0: the
  // page ended), -1 without a result.
  static int32_t RunPage(SDKDriverC& d, FilterParams& params) {
    params.lLength = 4;
    // The frame alone: no tone curve and no edge step.
    params.dwScannerState = km::driver::state::kGammaStepOff | km::driver::state::kEdgeOff;
    d.BeginFilterProcess(&params);
    std::unique_ptr<CImageInfo> out(
        d.BlockFilterProcess(new CImageInfo(8, 8, 4, 8, 1, PLANE_ORDER), &params, 0, nullptr));
    const int32_t lLines = d.m_FilterObjects[params.nFilterIndex].LineCounter()->GetLines();
    d.EndFilterProcess();
    return out ? lLines : -1;
  }
};

TEST_F(FilterIndexThreads, TheFilterThreadUsesIndexZeroAndAnotherThreadIndexOne) {
  FilterParams hostParams;
  FilterParams filterParams;
  std::atomic<int32_t> filterIndex{-1};
  std::atomic<bool> begun{false};
  std::atomic<bool> hostDone{false};
  std::thread filter([&] {
    std::atomic_ref<DWORD>(driver->m_dwCustomFilterThreadId).store(GetCurrentThreadId());
    driver->BeginFilterProcess(&filterParams);
    filterIndex = filterParams.nFilterIndex;
    begun = true;
    while (!hostDone) std::this_thread::yield();
    // The host's page did not touch this index's counter.
    EXPECT_NE(driver->m_FilterObjects[0].LineCounter(), nullptr);
    driver->EndFilterProcess();
  });
  while (!begun) std::this_thread::yield();
  EXPECT_EQ(RunPage(*driver, hostParams), 0);
  EXPECT_EQ(hostParams.nFilterIndex, 1);
  hostDone = true;
  filter.join();
  EXPECT_EQ(filterIndex, 0);
  // With the filter thread gone (its id cleared), the host thread still uses index 1.
  std::atomic_ref<DWORD>(driver->m_dwCustomFilterThreadId).store(0);
  EXPECT_EQ(driver->GetFilterIndex(), 1);
}

TEST_F(FilterIndexThreads, ASecondThreadCannotShareIndexOne) {
  FilterParams first;
  driver->BeginFilterProcess(&first);
  EXPECT_EQ(first.nFilterIndex, 1);
  int32_t code = 0;
  std::thread other([&] {
    FilterParams second;
    code = km::test::CodeOf([&] { driver->BeginFilterProcess(&second); });
    driver->EndFilterProcess();  // not its page: the owner's objects stay
  });
  other.join();
  EXPECT_EQ(code, ZON_ERR_SOFTWARE);
  EXPECT_NE(driver->m_FilterObjects[1].LineCounter(), nullptr);
  driver->EndFilterProcess();
  // Given up: another thread may begin now.
  std::thread later([&] {
    FilterParams third;
    EXPECT_EQ(RunPage(*driver, third), 0);
  });
  later.join();
}

}  // namespace
