// Test doubles for the page hand-over: scan steps that produce pages of known bytes on the real
// scan thread, and a rig holding a driver, the next element of its chain and its page flow.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "support/TestDriver.h"
#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKPageFlowC.h"
#include "kit/base/SDKScanStepsC.h"
#include "kit/base/ZonCodes.h"
#include "platform/threads.h"
#include "testhost/TestHost.h"

namespace pipetest {

// The page-length tag each page carries before its data.
inline constexpr uint16_t kPageTag = 0x101;

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// Where a scripted failure happens in the failing page, and how a batch ends.
enum class Fail { None, BatchStart, AfterTags, MidData, AfterPage, SeparatorMidData };
enum class End { ScanDone, NoPage, SimulatedNoPage, ThrowZero };

class TestScanSteps : public SDKScanStepsC {
 public:
  explicit TestScanSteps(kittest::TestDriverC& driver) : m_driver(driver) {}
  void Attach(SDKPageFlowC& flow) { m_flow = &flow; }

  // ---- Script, set before a batch starts ----
  std::vector<std::vector<uint8_t>> pages;
  uint32_t blockSize = 1000;
  bool shareBlocks = false;      // a page's blocks refer to one shared block by offset
  bool extras = false;           // an endorser start after each window start, a barcode notice
  Fail fail = Fail::None;
  size_t failPage = 0;
  int32_t failCode = 0;
  End firstEnd = End::ScanDone;  // how the first batch ends; later ones end with a scan done
  bool emptyFirstBatch = false;  // the first batch has no pages
  std::atomic<bool> holdAtStart{false};  // the batch waits before its first page
  std::atomic<bool> holdBeforeData{false};
  std::atomic<bool> holdAfterFirstBlock{false};
  int32_t panelError = 0;
  bool paperLoaded = true;
  bool queueTagWhenAsked = false;  // ScanPageLoaded queues a tag message

  // ---- What happened ----
  std::atomic<int> batches{0};
  std::atomic<uint32_t> lastFlags{0};
  std::atomic<uint32_t> lastPagesToScan{0};
  std::atomic<int> windowsQueued{0};  // window dones whose put has returned
  std::atomic<int> blocksQueued{0};
  std::atomic<uint32_t> mostBytesHeld{0};
  std::atomic<bool> ownerWasScanThread{true};
  // Host thread only.
  std::vector<std::pair<uint16_t, int32_t>> applied;
  std::vector<bool> appliedForwarded;
  std::vector<int32_t> pageEnds;
  int resets = 0;
  int panelReads = 0;
  int loadedQuestions = 0;

  void ScanPages(uint32_t dwPagesToScan, uint32_t dwFlags) override {
    int batch = ++batches;
    lastFlags = dwFlags;
    lastPagesToScan = dwPagesToScan;
    if (m_driver.m_dwOwnerThreadId.load() != GetCurrentThreadId()) ownerWasScanThread = false;
    Hold(holdAtStart);
    if (fail == Fail::BatchStart) throw failCode;
    bool empty = batch == 1 && emptyFirstBatch;
    for (size_t p = 0; !empty && p < pages.size(); ++p) {
      CheckCancel();
      Put(new SDKMsgWindowStartC(1));
      if (extras) Put(new SDKMsgEndorserDataStartC);
      Put(new SDKMsgTagLongC(kPageTag, static_cast<int32_t>(pages[p].size())));
      bool failing = fail != Fail::None && p == failPage;
      if (failing && fail == Fail::AfterTags) throw failCode;
      Hold(holdBeforeData);
      if (!PutBlocks(pages[p], failing)) continue;  // ended by a separator
      Put(new SDKMsgWindowDoneC);
      ++windowsQueued;
      if (failing && fail == Fail::AfterPage) throw failCode;
      if (p + 1 < pages.size()) Put(new SDKMsgNextPageC);
    }
    if (batch != 1) return;
    switch (firstEnd) {
      case End::ScanDone: return;
      case End::NoPage: throw ZON_ERR_NOPAGE;
      case End::SimulatedNoPage:
        Put(new SDKMsgErrorC(ZON_ERR_NOPAGE, true));
        throw 0;
      case End::ThrowZero: throw 0;
    }
  }

  bool ScanPageLoaded(uint32_t) override {
    ++loadedQuestions;
    if (queueTagWhenAsked) m_flow->ScanQueue().PutBuffer(new SDKMsgTagLongC(0x5A8, 1));
    if (!paperLoaded) throw ZON_ERR_NOPAGE;
    return true;
  }
  void ScanReadPanel() override {
    ++panelReads;
    if (panelError) throw panelError;
  }
  void ScanPageToAppFinish(int32_t code) override { pageEnds.push_back(code); }
  void ResetScanWindow() override { ++resets; }
  void SetScanCancel() override { m_flow->SetScanCancel(); }
  void SetScanStop() override { m_flow->SetScanStop(); }

  void ApplyTagLongMessage(SDKMsgTagLongC* msg, bool forward) override {
    Apply(msg, msg->GetValue(), forward, ZON_TAG_SET_LONG);
  }
  void ApplyTagRatMessage(SDKMsgTagRatC* msg, bool forward) override {
    Apply(msg, msg->GetNumerator(), forward, ZON_TAG_SET_RATIONAL);
  }
  void ApplyTagAsciiMessage(SDKMsgTagAsciiC* msg, bool forward) override {
    Apply(msg, 0, forward, ZON_TAG_SET_ASCII);
  }

 private:
  void Put(SDKMsgC* msg) {
    m_flow->ScanQueue().PutBuffer(msg);
    uint32_t held = m_flow->ScanQueue().GetBytesHeld();
    uint32_t most = mostBytesHeld.load();
    while (held > most && !mostBytesHeld.compare_exchange_weak(most, held)) {
    }
  }
  void CheckCancel() {
    if (m_driver.m_bScanCancel.load()) throw ZON_ERR_CANCEL;
  }
  void Hold(const std::atomic<bool>& gate) {
    while (gate.load() && !m_driver.m_bScanCancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    CheckCancel();
  }
  // False when a separator ended the page.
  bool PutBlocks(const std::vector<uint8_t>& page, bool failing) {
    SharedBuffer* block = nullptr;
    if (shareBlocks) {
      block = SharedBuffer::Create(static_cast<uint32_t>(page.size()));
      if (!page.empty()) std::memcpy(block->Data(), page.data(), page.size());
    }
    bool ended = false;
    for (size_t at = 0; at < page.size() && !ended; at += blockSize) {
      if (at > 0 && failing && fail == Fail::MidData) {
        if (block) block->Release();
        throw failCode;
      }
      if (at > 0 && failing && fail == Fail::SeparatorMidData) {
        Put(new SDKMsgErrorC(ZON_ERR_BATCHSEP));
        ended = true;
        break;
      }
      CheckCancel();
      uint32_t n = static_cast<uint32_t>(std::min<size_t>(blockSize, page.size() - at));
      SDKMsgDataBaseC* msg;
      if (block) {
        msg = new SDKMsgDataC<0x1000>(0, block, static_cast<int32_t>(at), n);
      } else {
        msg = new SDKMsgDataC<0x1000>();
        std::memcpy(msg->GetPtr(), page.data() + at, n);
        msg->SetSize(n);
      }
      Put(msg);
      ++blocksQueued;
      if (at == 0) Hold(holdAfterFirstBlock);
      if (extras && at == 0) Put(new SDKMsgBardataReadyC);
    }
    if (block) block->Release();
    return !ended;
  }
  void Apply(SDKMsgTagC* msg, int32_t value, bool forward, uint16_t code) {
    uint16_t tag = msg->GetTag();
    delete msg;
    applied.emplace_back(tag, value);
    appliedForwarded.push_back(forward);
    if (!forward) return;
    int32_t answer = m_driver.SendToNext(code, tag, static_cast<uintptr_t>(value));
    if (answer != 0) throw answer;
  }

  kittest::TestDriverC& m_driver;
  SDKPageFlowC* m_flow = nullptr;
};

// A driver with its next chain element, scan steps and page flow; a batch still running at the
// end is cleared before the page flow goes.
struct Rig {
  kittest::TestDriverC driver;
  km::testhost::ChainElement next;
  std::vector<std::unique_ptr<kittest::TestLongTag>> tags;  // outlive the batch
  TestScanSteps steps{driver};
  SDKPageFlowC flow{driver, steps};

  Rig() {
    steps.Attach(flow);
    auto record = next.Record();
    driver.m_Next[0] = SDKNextElement{record[0], record[1], record[2], record[3]};
  }
  ~Rig() {
    if (driver.ScanState.load() != ScanIdle) flow.ScanAheadClearInternal();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // A long tag of the driver, found by its id from now on.
  kittest::TestLongTag& AddTag(uint16_t id, const char* name, int32_t value) {
    tags.push_back(std::make_unique<kittest::TestLongTag>(driver, id, name, value));
    driver.FixUpTagIDs();
    return *tags.back();
  }

  int32_t State() const { return driver.ScanState.load(); }

  // The rest of the current page through forward and data, chunk bytes per data message,
  // until ZON_ERR_ENDZONE; the byte counts of the calls go to `calls` when given.
  std::vector<uint8_t> ReadRest(uint16_t chunk, std::vector<int32_t>* calls = nullptr) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
      int32_t n = 0;
      try {
        n = flow.PutData(buffer.data(), chunk);
      } catch (int32_t code) {
        if (code == ZON_ERR_ENDZONE) return out;
        throw;
      }
      if (calls) calls->push_back(n);
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
  }
  std::vector<uint8_t> ReadPage(uint16_t chunk, std::vector<int32_t>* calls = nullptr) {
    flow.StartPage(1);
    flow.Forward();
    return ReadRest(chunk, calls);
  }
};

// Waits (up to a few seconds) until the condition holds.
template <class F>
bool Eventually(F condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace pipetest
