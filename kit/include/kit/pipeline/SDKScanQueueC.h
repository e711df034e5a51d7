// SDKScanQueueC: the scan thread's queue. Besides the byte budget it counts the windows (page
// sides) scanned ahead of the host and holds the scanner back when it runs too far ahead.
//
// Each window start put raises the count. Each window done put waits, after the message is
// queued, on the scan-ahead semaphore; the consumer releases one count with FinishedWindow for
// every window done it takes. With SetMaxPagesAhead(n) the scanner finishes n - 1 windows
// without waiting and waits inside the n-th window done until the host finishes a window.
//
// The queue also notes whether the batch's end (a scan done, or an error other than a batch
// separator) has gone in since ResetEndQueued, so the scan thread can tell whether it still owes
// the host one.
#pragma once

#include <atomic>
#include <cstdint>

#include "kit/pipeline/SDKMaxByteQueueC.h"

class SDKScanQueueC : public SDKMaxByteQueueC {
 public:
  SDKScanQueueC();
  ~SDKScanQueueC() override;

  void PutBuffer(SDKMsgC* pMsg) override;

  // Replaces the scan-ahead semaphore: initial count n - 1, maximum n (n below 1 counts as 1).
  // Called between batches, while no producer uses the queue.
  void SetMaxPagesAhead(int32_t lPages);
  // The consumer has finished one window: lowers the count and releases the semaphore by one (a
  // release beyond the maximum has no effect).
  void FinishedWindow();
  int32_t GetPagesScannedAhead() const { return m_lPagesScannedAhead.load(); }
  void ClearPagesScannedAhead() { m_lPagesScannedAhead.store(0); }

  bool EndQueued() const { return m_bEndQueued.load(); }
  void ResetEndQueued() { m_bEndQueued.store(false); }

 private:
  std::atomic<int32_t> m_lPagesScannedAhead{0};
  std::atomic<HANDLE> m_hScanAhead{nullptr};
  std::atomic<bool> m_bEndQueued{false};
};
