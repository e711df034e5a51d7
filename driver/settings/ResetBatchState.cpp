// The reset of the per-batch scan state.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::ResetBatchState() {
  BatchScanState& state = pM->m_BatchScanState;
  state.ClearFlags();
  if (!pM->m_ScannerState.bScan) {
    if (state.bObjectPosition) ObjectPosition(0);
  }
  state.ClearSizes();
}
