/*
 * Keeps the progress counters of a read split into transfers, and small flag sets for batch
 * separation and page sides.
 */
#include "classlib/PageTransfer.h"

void ReadTransferState::Reset() {
  lRemaining = lTransferCount;
  lDoneBytes = 0;
}

bool ReadTransferState::Advance(LONG bytes) {
  lDoneBytes = static_cast<LONG>(static_cast<int64_t>(lDoneBytes) + bytes);
  const int64_t left = static_cast<int64_t>(lTotalBytes) - lDoneBytes;
  if (left <= 0) {
    lRemaining = 0;
  } else if (lTransferBytes <= 0) {
    lRemaining = 1;  // no transfer size: what is left goes in one transfer
  } else {
    // Rounded up: 1001 bytes left at 500 each make 3 transfers.
    lRemaining = static_cast<LONG>(left / lTransferBytes + (left % lTransferBytes ? 1 : 0));
  }
  // Raised to an even size when too small: 501 bytes left give 502.
  if (lRemaining == 1 && lLastBytes < left) lLastBytes = static_cast<LONG>(left + (left & 1));
  return IsLastTransfer();
}

void BatchSepRequest::Clear() {
  bPending = 0;
  bSeparateHere = 0;
  lKind = 0;
  lAction = 0;
}

void PageSideFlags::FrontDone() {
  if (bFront)
    bFront = 0;
  else
    bBack = 0;
}

void PageSideFlags::BackDone() {
  if (bBack)
    bBack = 0;
  else
    bFront = 0;
}
