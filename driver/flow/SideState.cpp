// The side-state word.
#include "driver/flow/SideState.h"

#include "driver/core/DriverPrivateData.h"

namespace km::driver {

// Recomputes the stored word only on request: 2 for one side, otherwise 3.
int32_t GetSideState(DriverPrivateData& record, bool bRecompute) {
  if (bRecompute) record.m_lSideState = record.m_bOneSide ? 2 : 3;
  return record.m_lSideState;
}

}  // namespace km::driver
