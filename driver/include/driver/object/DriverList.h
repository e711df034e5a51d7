// The module's list of live driver objects, oldest first.
//
// A driver object adds itself at the end once all its members exist and removes itself when it
// is destroyed, so a driver whose construction fails never appears. The list is changed and read
// under its own lock; a driver found through it is used only on the thread that owns it.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/types.h"

class SDKDriverC;

namespace km::driver {

void DriverListAdd(SDKDriverC* pDriver);
void DriverListRemove(SDKDriverC* pDriver);
// The drivers in the list, oldest first.
std::vector<SDKDriverC*> DriverListSnapshot();
// The driver whose poll timer has this id, or null.
SDKDriverC* DriverListFindByPollTimer(UINT_PTR uTimerId);

}  // namespace km::driver
