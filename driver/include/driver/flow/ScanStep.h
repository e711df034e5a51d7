// The step frame of the page flow: every step of the scan thread (batch start and finish, page
// start, forward tags, read data, page finish, page loaded, stop, cancel, panel read) runs its body
// inside a ScanStepScope, which holds the step's bit of DriverPrivateData::m_dwStepInProgress for
// exactly the time the body runs, whether it returns or throws. Other threads read the word to
// know whether the scan thread is inside a step.
#pragma once

#include <atomic>
#include <cstdint>

namespace km::driver {

inline constexpr uint32_t kStepPageLoaded = 0x001;
inline constexpr uint32_t kStepBatchStart = 0x002;
inline constexpr uint32_t kStepPageStart = 0x004;
inline constexpr uint32_t kStepReadData = 0x008;  // the first read call of a page
inline constexpr uint32_t kStepForwardTags = 0x010;
inline constexpr uint32_t kStepPageFinish = 0x020;
inline constexpr uint32_t kStepBatchFinish = 0x040;
inline constexpr uint32_t kStepStop = 0x080;
inline constexpr uint32_t kStepCancel = 0x100;
inline constexpr uint32_t kStepReadPanel = 0x200;
// The steps the settings look at to know whether a scan step runs.
inline constexpr uint32_t kStepAnyScanStep = 0x3FF;

class ScanStepScope {
 public:
  ScanStepScope(std::atomic<uint32_t>& dwSteps, uint32_t dwBit) : m_dwSteps(dwSteps), m_dwBit(dwBit) {
    m_dwSteps.fetch_or(m_dwBit);
  }
  ~ScanStepScope() { m_dwSteps.fetch_and(~m_dwBit); }
  ScanStepScope(const ScanStepScope&) = delete;
  ScanStepScope& operator=(const ScanStepScope&) = delete;

 private:
  std::atomic<uint32_t>& m_dwSteps;
  uint32_t m_dwBit;
};

}  // namespace km::driver
