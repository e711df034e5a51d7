// BatchScanState: the per-batch scan state of the private record, which the driver clears at
// its opening, at the end of a batch and in the page-scan loop (ResetBatchState).
#pragma once

#include "kit/tags/SDKRatC.h"
#include "platform/types.h"

// One side's size detection: its counters and the width and length found.
struct SideSizeDetection {
  LONG alCounter[2] = {};
  SDKRatC width{0, 1};
  SDKRatC length{0, 1};
};

struct BatchScanState {
  // Set by the forward-tags step while the scan-area cache is on: the area was read, and per side
  // the scan window was set.
  BYTE bScanAreaRead = 0;
  BYTE abScanWindowSet[2] = {};  // front, back
  // Set by the first data read of a page.
  BYTE bFirstDataRead = 0;
  // Set by the model's start: a reset outside a running scan puts the paper back (OBJECT
  // POSITION 0).
  BYTE bObjectPosition = 0;
  SideSizeDetection aSize[2];  // front, back

  // Clears the flags of the batch (the object-position flag stays).
  void ClearFlags() {
    bScanAreaRead = 0;
    bFirstDataRead = 0;
    abScanWindowSet[0] = abScanWindowSet[1] = 0;
  }
  void ClearSizes() {
    for (SideSizeDetection& side : aSize) side = SideSizeDetection{};
  }
};
