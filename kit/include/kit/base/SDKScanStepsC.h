// SDKScanStepsC: the driver's operations that the page flow (SDKPageFlowC) calls: the batch loop
// and the scan steps, the filter-thread bodies, and the hooks around the page hand-over.
//
// The driver implements this interface; the model's class overrides the steps. The bodies here
// are the kit's defaults. ScanPages, the cancel and stop requests and the application of tag
// messages need the driver's state, so the driver supplies them.
#pragma once

#include <cstdint>
#include <string>

class SDKMsgDataBaseC;
class SDKQueueC;
class SDKMsgTagLongC;
class SDKMsgTagRatC;
class SDKMsgTagAsciiC;

class SDKScanStepsC {
 public:
  virtual ~SDKScanStepsC() = default;

  // ---- The batch loop, on the scan thread. It calls the steps below and puts the batch's
  //      messages into the scan queue; it reports failure by throwing a negative code. ----
  virtual void ScanPages(uint32_t dwPagesToScan, uint32_t dwFlags) = 0;

  virtual void ScanBatchStart(uint32_t /*dwFlags*/) {}
  virtual void ScanBatchFinish(uint32_t /*dwFlags*/) {}
  virtual bool ScanPageLoaded(uint32_t /*dwFlags*/) { return true; }
  virtual void ScanPageStart(uint32_t /*dwFlags*/) {}
  virtual void ScanPageFinish(uint32_t /*dwFlags*/) {}
  virtual void ScanPageCleanup(uint32_t /*dwFlags*/) {}
  // Told that the hand-over of the current page to the host ended, with ZON_ERR_ENDZONE, an error
  // code, or 0 when the wait on the host's queue failed.
  virtual void ScanPageToAppFinish(int32_t /*lCode*/) {}
  // A step that has data stores a new data message in *ppMsg (null on entry).
  virtual void ScanReadDataNext(SDKMsgDataBaseC** /*ppMsg*/, uint32_t /*dwFlags*/) {}
  virtual void ScanReadData(SDKMsgDataBaseC** /*ppMsg*/, uint32_t /*dwFlags*/) {}
  virtual void ScanCancel(uint32_t /*dwFlags*/) {}
  virtual void ScanStop(uint32_t /*dwFlags*/) {}
  // Once per batch set-up, on the host thread; may throw.
  virtual void ScanReadPanel() {}

  // ---- Filter threads ----
  virtual void PrepareFilters() {}
  // The driver's own chain of filters, set up at each batch start with pInput as its input: the
  // queue the next stage reads (pInput when the chain holds no filter). WaitFilterChain waits
  // for its threads at the batch's end.
  virtual SDKQueueC* StartFilterChain(SDKQueueC* pInput) { return pInput; }
  virtual void WaitFilterChain() {}
  // The kit filter thread runs when this is not empty.
  virtual std::string GetFilterPipe() { return std::string(); }
  virtual void RunFilterPages() {}
  virtual void CustomFilterPages();
  virtual void PostFilterPages();

  // ---- Around the scan thread ----
  virtual void ScanThreadStarted() {}
  virtual void ScanThreadFinished() {}
  // The device's notice that a batch's scanning begins (1) or has ended (0).
  virtual int32_t NotifyScanState(int32_t /*bScanning*/) { return 0; }
  // Puts the scan window back after a batch or an error.
  virtual void ResetScanWindow() {}

  // ---- Supplied by the driver ----
  // Record the host's cancel and stop requests (the kit's bodies are SDKPageFlowC's).
  virtual void SetScanCancel() = 0;
  virtual void SetScanStop() = 0;
  // Apply one tag message to the driver's tags and, with bForward, pass it down the host chain;
  // the message is deleted; a non-zero answer of the chain is thrown.
  virtual void ApplyTagLongMessage(SDKMsgTagLongC* pMsg, bool bForward) = 0;
  virtual void ApplyTagRatMessage(SDKMsgTagRatC* pMsg, bool bForward) = 0;
  virtual void ApplyTagAsciiMessage(SDKMsgTagAsciiC* pMsg, bool bForward) = 0;

  // Sets *plValue to 0 when it is -1.
  static void MapMinusOneToZero(int32_t* plValue, int32_t /*lUnused*/) {
    if (plValue && *plValue == -1) *plValue = 0;
  }
};
