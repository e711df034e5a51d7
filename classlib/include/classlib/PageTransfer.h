// Small records of the driver's page state with their own operations: the per-side READ
// transfer counters, the batch-separation request and the pair of page-side processing flags.
#pragma once

#include "platform/types.h"

// Splits one side of a page into READ transfers.
struct ReadTransferState {
  BYTE bStarted = 0;        // the side's first transfer has been prepared
  LONG lLineBytes = 0;      // bytes of one image line
  LONG lTotalBytes = 0;     // bytes of the whole side
  LONG lRemaining = 0;      // transfers still to do
  LONG lTransferCount = 0;  // transfers the side needs in all
  LONG lDoneBytes = 0;      // bytes read so far
  LONG lTransferBytes = 0;  // bytes requested per transfer
  LONG lLastBytes = 0;      // bytes requested by the last transfer

  // Starts the side over: every transfer to do, nothing read.
  void Reset();
  bool IsLastTransfer() const { return lRemaining <= 1; }
  // Counts bytes read, recomputes the transfers left and, with one left, widens the last
  // transfer to what remains (rounded up to an even count). Returns IsLastTransfer().
  bool Advance(LONG bytes);
};

struct BatchSepRequest {
  BYTE bPending = 0;
  BYTE bSeparateHere = 0;
  LONG lKind = 0;
  LONG lAction = 0;

  void Clear();
};

// The front and back sides' processing-pending flags.
struct PageSideFlags {
  BYTE bFront = 0;
  BYTE bBack = 0;

  void Clear() { bFront = bBack = 0; }
  // Clears the front flag when it is set, otherwise the back flag.
  void FrontDone();
  // Clears the back flag when it is set, otherwise the front flag.
  void BackDone();
};
