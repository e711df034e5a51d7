/*
 * Plays a scripted scanner to the kit and supplies the factory that makes it. A batch delivers the
 * test's pages in one of two ways: its own loop pushes every message onto the page flow's scan
 * queue, or the kit's loop calls the step overrides, which keep their place in nextPage and
 * m_readAt between calls. Errors are thrown as integer codes. The file-level variables let a test
 * reach a driver that it does not construct itself: the factory consumes the fail request, then
 * runs the setup hook before handing the driver over.
 */
#include "TestDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"

#include "kit/base/ZonCodes.h"

namespace kittest {
namespace {

std::atomic<TestDriverC*> g_last{nullptr};
std::atomic<bool> g_failNext{false};

std::function<void(TestDriverC&)>& CreateHook() {
  static std::function<void(TestDriverC&)> hook;
  return hook;
}

constexpr SDKDefValueEntry kTable[] = {SDKDefSection(150), SDKDefNumber(12004, 25000), SDKDefEnd()};

}  // namespace

std::vector<uint8_t> PageBytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  // The i * 7 part alone would repeat after 256 bytes; i / 251 shifts it. With seed 1, byte 0 is 1
  // and byte 256 is 1 + 1792 + 1, which is 2 in eight bits.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

TestDriverC::TestDriverC() { g_last = this; }

// The batch runs this driver's steps, so it ends before this part of the object goes.
TestDriverC::~TestDriverC() {
  EndBatch();
  TestDriverC* self = this;
  // Clears the pointer only if it still names this driver, so deleting an older driver leaves a
  // newer one in place. The exchange needs a variable it may overwrite, hence self.
  g_last.compare_exchange_strong(self, nullptr);
}

const SDKDefValueEntry* TestDriverC::GetDefaultValueTable() { return kTable; }

void TestDriverC::StartDriver() {
  ++startDriverCalls;
  // A throw here leaves the driver not started and the device lock not taken.
  if (onStart) onStart(*this);
  m_bStarted = true;
  LockDeviceForMessage();
}

void TestDriverC::RunStep(Step step) {
  // Logged before the hook runs, so a step that onStep makes fail is still counted.
  stepLog.push_back(step);
  if (onStep) onStep(*this, step);
}

int TestDriverC::StepCount(Step step) const {
  return static_cast<int>(std::count(stepLog.begin(), stepLog.end(), step));
}

bool TestDriverC::ScanPageLoaded(uint32_t) {
  RunStep(Step::PageLoaded);
  return paperLoaded;
}

void TestDriverC::ScanPageStart(uint32_t) {
  RunStep(Step::PageStart);
  if (nextPage >= pages.size()) throw ZON_ERR_NOPAGE;
  // ReadBlock does not reset this when a page ends, so each page must pass through here before its
  // first read.
  m_readAt = 0;
}

void TestDriverC::ScanForwardTags(uint32_t) {
  RunStep(Step::ForwardTags);
  const size_t size = nextPage < pages.size() ? pages[nextPage].size() : 0;
  m_PageFlow.ScanQueue().PutBuffer(new SDKMsgTagLongC(kPageLengthTag, static_cast<int32_t>(size)));
}

void TestDriverC::ReadBlock(SDKMsgDataBaseC** ppMsg) {
  RunStep(Step::ReadData);
  const std::vector<uint8_t>& page = pages.at(nextPage);
  // At least 1, so that a read moves forward, and at most the message's capacity, so that the copy
  // fits.
  const uint32_t block = std::clamp<uint32_t>(blockSize, 1, 0x1000);
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, page.size() - m_readAt));
  if (n) {
    auto* data = new SDKMsgDataC<0x1000>();
    std::memcpy(data->GetPtr(), page.data() + m_readAt, n);
    data->SetSize(n);
    *ppMsg = data;
    m_readAt += n;
  }
  // The last block and the end of the page come from the same call: 2500 bytes in blocks of 1000
  // give 1000, 1000, then 500 with the throw, after *ppMsg is set. An empty page throws at once
  // and leaves *ppMsg alone.
  if (m_readAt == page.size()) {
    ++nextPage;
    ++pagesRead;
    throw ZON_ERR_ENDZONE;
  }
}

void TestDriverC::ScanPages(uint32_t dwPagesToScan, uint32_t dwFlags) {
  if (kitLoop) {
    ++batches;
    SDKDriverBaseC::ScanPages(dwPagesToScan, dwFlags);
    return;
  }
  ++batches;
  auto cancelled = [this] { return m_bScanCancel.load(); };
  while (holdScan.load() && !cancelled()) {
    scanWaiting = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  scanWaiting = false;
  // Tested before batchError, so a batch that is cancelled while held ends as cancelled even when
  // an error is scripted.
  if (cancelled()) throw ZON_ERR_CANCEL;
  if (batchError) throw batchError;
  SDKScanQueueC& queue = m_PageFlow.ScanQueue();
  const uint32_t block = std::clamp<uint32_t>(blockSize, 1, 0x1000);
  for (size_t p = 0; p < pages.size(); ++p) {
    if (cancelled()) throw ZON_ERR_CANCEL;
    const std::vector<uint8_t>& page = pages[p];
    queue.PutBuffer(new SDKMsgWindowStartC(1));
    queue.PutBuffer(new SDKMsgTagLongC(kPageLengthTag, static_cast<int32_t>(page.size())));
    if (scanError && p == scanErrorPage) throw scanError;
    for (size_t at = 0; at < page.size(); at += block) {
      if (cancelled()) throw ZON_ERR_CANCEL;
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, page.size() - at));
      auto* data = new SDKMsgDataC<0x1000>();
      std::memcpy(data->GetPtr(), page.data() + at, n);
      data->SetSize(n);
      queue.PutBuffer(data);
    }
    queue.PutBuffer(new SDKMsgWindowDoneC);
    if (p + 1 < pages.size()) queue.PutBuffer(new SDKMsgNextPageC);
  }
}

void TestDriverC::LockDeviceThrow() {
  ++lockCalls;
  ++lockCount;
  if (lockError) throw lockError;
}

void TestDriverC::UnlockDeviceThrow() {
  ++unlockCalls;
  if (--lockCount < 0) {
    // Put back to zero so that the next lock counts 1 again.
    lockCount = 0;
    throw zonerr::kUnlockBelowZero;
  }
}

int32_t TestDriverC::SetDialog(uintptr_t p1, uintptr_t p2) {
  return dialog ? dialog(p1, p2) : SDKDriverBaseC::SetDialog(p1, p2);
}

int32_t TestDriverC::PageLoaded(uintptr_t p1) {
  return pageLoaded ? pageLoaded(p1) : SDKDriverBaseC::PageLoaded(p1);
}

int32_t TestDriverC::TagRequest(uint16_t wCode, uintptr_t p1, uintptr_t p2) {
  return tagRequest ? tagRequest(wCode, p1, p2) : SDKDriverBaseC::TagRequest(wCode, p1, p2);
}

TestDriverC* TestDriverC::Last() { return g_last.load(); }
void TestDriverC::FailNextCreate() { g_failNext = true; }
void TestDriverC::OnCreate(std::function<void(TestDriverC&)> setup) { CreateHook() = std::move(setup); }

TestLongTag::TestLongTag(SDKDriverBaseC& driver, uint16_t id, std::string name, int32_t v)
    : value(v), m_id(id), m_name(std::move(name)) {
  RegisterWithDriver(driver);
}

void TestLongTag::RestoreValue() {
  if (saved.empty()) return;
  value = saved.back();
  saved.pop_back();
}

void TestControl::Update() {
  ++refreshes;
  // Noted before the throw, so a failing refresh records it too.
  if (m_pDriver) sawRefreshing = m_pDriver->m_bRefreshing;
  if (error) throw error;
}

}  // namespace kittest

// The factory the model's driver supplies; here it makes the test driver.
SDKDriverBaseC* CreateDriver() {
  // The exchange takes the request back as it reads it, so one request fails one creation.
  if (kittest::g_failNext.exchange(false)) throw ZON_ERR_NOMEM;
  auto* driver = new (std::nothrow) kittest::TestDriverC;
  if (!driver) throw ZON_ERR_NOMEM;
  if (auto& hook = kittest::CreateHook()) hook(*driver);
  return driver;
}
