// The end of a batch against the host thread: a stop request while the batch finishes is
// skipped, and a driver ended during a batch waits for the batch to finish on its scan thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devsim/Registry.h"
#include "kit/base/ZonCodes.h"
#include "settings_driver_fixture.h"

namespace {

using km::test::CodeOf;

// A driver whose batch finish can be held at its panel update, and that records the order of the
// batch finish and the device's close. Its page start only tells the test that the batch runs.
class BatchEndDriver : public km::test::SettingsDriver {
 public:
  int32_t SendSettingsToPanel(uint16_t wTagID, int32_t iCode) override {
    if (holdFinish) {
      std::unique_lock<std::mutex> lock(m);
      inside = true;
      cv.notify_all();
      cv.wait(lock, [&] { return released; });
    }
    return SettingsDriver::SendSettingsToPanel(wTagID, iCode);
  }
  void ScanBatchFinishProc(uint32_t dwFlags) override {
    SettingsDriver::ScanBatchFinishProc(dwFlags);
    Note("batch finished");
  }
  void ScanPageStart(uint32_t) override {
    std::lock_guard<std::mutex> lock(m);
    pageStarted = true;
    cv.notify_all();
  }
  void ScanForwardTags(uint32_t) override {}
  bool CreateScanPanel(int32_t) override { return false; }
  // The suite speaks to the simulated scanner through its transport, without the virtual scanner
  // library that the re-sampling decision would otherwise switch on.
  bool UsedVirtualScanner() override { return true; }
  void Close() override {
    Note("device closed");
    SettingsDriver::Close();
  }
  void Note(const char* pszWhat) {
    std::lock_guard<std::mutex> lock(m);
    events.emplace_back(pszWhat);
  }

  std::mutex m;
  std::condition_variable cv;
  bool holdFinish = false;
  bool inside = false;
  bool released = false;
  bool pageStarted = false;
  std::vector<std::string> events;
};

class BatchEnd : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    Install("sti");
    km::devsim::SimConfig config = Usb();
    config.repeat = 3;
    km::devsim::AttachScanner(config);
    driver = std::make_unique<BatchEndDriver>();
    driver->DeviceInit(0);
    driver->Open("STI - 0000");
    driver->m_bStarted = true;
    driver->pM->m_bFrontSide = 1;
    // A letter page of grey 8-bit lines at 300 dpi, which the page's filter parameters describe.
    driver->Set(TagMember::XResolution, 300);
    driver->Set(TagMember::YResolution, 300);
    driver->Set(TagMember::SamplesPerPixel, 1);
    driver->Set(TagMember::BitsPerSample, 8);
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(11);
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  std::unique_ptr<BatchEndDriver> driver;
};

TEST_F(BatchEnd, AStopWhileTheBatchFinishesIsSkipped) {
  driver->holdFinish = true;
  std::thread scan([&] { driver->ScanBatchFinish(0); });
  {
    std::unique_lock<std::mutex> lock(driver->m);
    driver->cv.wait(lock, [&] { return driver->inside; });
  }
  EXPECT_TRUE(driver->pM->m_bScanBatchFinish.load());
  driver->SetScanStop();  // returns at once: the finish holds its lock
  EXPECT_FALSE(driver->m_bScanStop.load());
  {
    std::lock_guard<std::mutex> lock(driver->m);
    driver->released = true;
  }
  driver->cv.notify_all();
  scan.join();
  EXPECT_FALSE(driver->pM->m_bScanBatchFinish.load());
  driver->SetScanStop();
  EXPECT_TRUE(driver->m_bScanStop.load());
}

TEST_F(BatchEnd, EndDriverDuringABatchWaitsForItsFinish) {
  int32_t code = 0;
  bool scanEnded = false;
  std::thread scan([&] {
    driver->ScanThreadStarted();
    // The kit loop's order: the batch start, pages until the cancel is seen, the cancel, the finish.
    code = CodeOf([&] {
      driver->ScanBatchStart(0);
      driver->ScanPageStart(0);
      while (!driver->m_bScanCancel.load()) std::this_thread::yield();
      driver->ScanCancel(0);
    });
    driver->ScanBatchFinish(0);
    driver->ScanThreadFinished();
    std::lock_guard<std::mutex> lock(driver->m);
    scanEnded = true;
    driver->cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(driver->m);
    driver->cv.wait(lock, [&] { return driver->pageStarted || scanEnded; });
    EXPECT_TRUE(driver->pageStarted) << code;
  }
  driver->m_bScanning = true;
  driver->EndDriver();
  driver->m_bScanning = false;
  scan.join();
  EXPECT_EQ(code, ZON_ERR_CANCEL);
  EXPECT_EQ(driver->pM->m_dwStepInProgress.load(), 0u);
  std::lock_guard<std::mutex> lock(driver->m);
  ASSERT_FALSE(driver->events.empty());
  EXPECT_EQ(driver->events.front(), "batch finished");
}

}  // namespace
