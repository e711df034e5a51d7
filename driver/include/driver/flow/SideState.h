// The side-state word of the private record: 2 while one side is read, 3 otherwise. The settings
// that change the sides (FrontBack, ModeEx, the page sizes) recompute it after each change.
#pragma once

#include <cstdint>

struct DriverPrivateData;

namespace km::driver {

// With bRecompute the word is set from the one-side flag first; the word is answered.
int32_t GetSideState(DriverPrivateData& record, bool bRecompute);

}  // namespace km::driver
