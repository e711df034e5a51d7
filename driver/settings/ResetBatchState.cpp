// The reset of the per-batch scan state.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::ResetBatchState() {
  BatchScanState& state = pM->m_BatchScanState;
  state.ClearFlags();
  if (!pM->m_ScannerState.bScan) {
    if (state.bObjectPosition) ObjectPosition(0);
    // Outside a scan the next batch decides afresh whether its pages are read again.
    pM->m_CommandData.ReSamplingMode.Clear();
  }
  state.ClearSizes();
}
