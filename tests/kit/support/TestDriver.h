// A small driver for the kit's tests: it supplies what the kit leaves to the model's driver (the
// factory, the definition table, the device lock, a batch loop that scans pages of known bytes)
// and lets a test script the operations it drives. CreateDriver makes one of these.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/tags/SDKTagBaseC.h"

namespace kittest {

// The tag every scanned page carries before its data: the page's byte count.
inline constexpr uint16_t kPageLengthTag = 0x101;

// Bytes of a test page: a pattern that differs from page to page and does not repeat soon.
std::vector<uint8_t> PageBytes(size_t size, uint8_t seed);

class TestDriverC : public SDKDriverBaseC {
 public:
  TestDriverC();
  ~TestDriverC() override;

  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return false; }

  // The parameters the open reached the driver with.
  int32_t HandleMessage(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) override {
    if (wCode == ZON_DRV_NDRIVER) openParams = {lParam1, lParam2};
    return SDKDriverBaseC::HandleMessage(hHandle, wCode, lParam1, lParam2);
  }
  std::pair<uintptr_t, uintptr_t> openParams{};

  // Life cycle: counted; StartDriver takes the device lock for the message, as the kit's start
  // does at its end, after onStart.
  void NewDriver() override { ++newDriverCalls; }
  void StartDriver() override;
  void EndDriver() override {
    ++endDriverCalls;
    if (onEnd) onEnd(*this);
    SDKDriverBaseC::EndDriver();
    if (endDriverError) throw endDriverError;
  }

  // The batch loop on the scan thread: for each page a window start, the page-length tag, data
  // messages of blockSize bytes (at most 0x1000) and a window done, with a next page between
  // pages. batchError fails the batch before its first page; with scanError set, page
  // scanErrorPage fails with it after its tags; holdScan keeps the batch waiting before its first
  // page until it is cleared or the batch is cancelled.
  void ScanPages(uint32_t dwPagesToScan, uint32_t dwFlags) override;

  // With kitLoop set, ScanPages is the kit's loop instead, and the steps serve it `pages`: a
  // page start past the last page throws ZON_ERR_NOPAGE, the forward tags queue the page-length
  // tag, the reads hand out blocks of blockSize bytes and end the page with ZON_ERR_ENDZONE.
  // onStep runs at the start of every step (a throw is the step's result); stepLog records them
  // (scan thread; read it once the batch is over).
  enum class Step { BatchStart, PageLoaded, PageStart, ForwardTags, ReadData, PageFinish, PageCleanup, BatchFinish,
                    Cancel, Stop };
  bool kitLoop = false;
  std::function<void(TestDriverC&, Step)> onStep;
  std::vector<Step> stepLog;
  bool paperLoaded = true;  // ScanPageLoaded's answer
  size_t nextPage = 0;      // the page the next page start takes
  size_t pagesRead = 0;     // pages read to their end
  void ScanBatchStart(uint32_t) override { RunStep(Step::BatchStart); }
  bool ScanPageLoaded(uint32_t) override;
  void ScanPageStart(uint32_t) override;
  void ScanForwardTags(uint32_t) override;
  void ScanReadData(SDKMsgDataBaseC** ppMsg, uint32_t) override { ReadBlock(ppMsg); }
  void ScanReadDataNext(SDKMsgDataBaseC** ppMsg, uint32_t) override { ReadBlock(ppMsg); }
  void ScanPageFinish(uint32_t) override { RunStep(Step::PageFinish); }
  void ScanPageCleanup(uint32_t) override { RunStep(Step::PageCleanup); }
  void ScanBatchFinish(uint32_t) override { RunStep(Step::BatchFinish); }
  void ScanCancel(uint32_t) override { RunStep(Step::Cancel); }
  void ScanStop(uint32_t) override { RunStep(Step::Stop); }
  std::vector<std::vector<uint8_t>> pages;
  uint32_t blockSize = 1000;
  int32_t batchError = 0;
  int32_t scanError = 0;
  size_t scanErrorPage = 0;
  std::atomic<bool> holdScan{false};
  std::atomic<bool> scanWaiting{false};  // the batch is held
  std::atomic<int> batches{0};
  std::atomic<int> windowResets{0};
  void ResetScanWindow() override { ++windowResets; }

  // A device lock count; a lock fails with lockError when it is set (the count rises first, as
  // the device's own does), an unlock below zero fails.
  void LockDeviceThrow() override;
  void UnlockDeviceThrow() override;

  // Scripted operations (the kit's answer when a script is not set).
  int32_t SetDialog(uintptr_t p1, uintptr_t p2) override;
  int32_t PageLoaded(uintptr_t p1) override;
  int32_t TagRequest(uint16_t wCode, uintptr_t p1, uintptr_t p2) override;

  std::function<void(TestDriverC&)> onStart;
  std::function<void(TestDriverC&)> onEnd;  // runs first in EndDriver
  std::function<int32_t(uintptr_t, uintptr_t)> dialog;
  std::function<int32_t(uintptr_t)> pageLoaded;
  std::function<int32_t(uint16_t, uintptr_t, uintptr_t)> tagRequest;
  int32_t lockError = 0;
  int32_t endDriverError = 0;
  int newDriverCalls = 0;
  int startDriverCalls = 0;
  int endDriverCalls = 0;
  // The scan thread locks and unlocks the device too.
  std::atomic<int> lockCalls{0};
  std::atomic<int> unlockCalls{0};
  std::atomic<int32_t> lockCount{0};

  // Counts of a step in stepLog.
  int StepCount(Step step) const;

  // The driver CreateDriver made last (null once it is deleted).
  static TestDriverC* Last();
  // Makes the next CreateDriver fail with ZON_ERR_NOMEM.
  static void FailNextCreate();
  // Called with every driver CreateDriver makes, before ZonMain uses it.
  static void OnCreate(std::function<void(TestDriverC&)> setup);

 private:
  void RunStep(Step step);
  void ReadBlock(SDKMsgDataBaseC** ppMsg);
  size_t m_readAt = 0;  // bytes of the current page handed out
};

// A long tag with a value, a save stack and a fixed id and name.
class TestLongTag : public SDKTagBaseC {
 public:
  TestLongTag(SDKDriverBaseC& driver, uint16_t id, std::string name, int32_t value = 0);
  int32_t GetTagID() override { return m_id; }
  const char* GetName() override { return m_name.c_str(); }
  int32_t GetType() override { return 4; }
  int32_t GetLong(int32_t) override { return value; }
  void SetLong(int32_t, int32_t lValue) override { value = lValue; }
  void SaveValue() override { saved.push_back(value); }
  void RestoreValue() override;

  int32_t value;
  std::vector<int32_t> saved;

 private:
  uint16_t m_id;
  std::string m_name;
};

// A live control that counts its refreshes and can fail.
class TestControl : public SDKCustCtrlC {
 public:
  void Update() override;
  int refreshes = 0;
  int32_t error = 0;
  bool sawRefreshing = false;
};

}  // namespace kittest
