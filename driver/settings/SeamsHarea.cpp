// Operations of the PageSize setting that the resolution and orientation settings call; their
// plain answers until that setting is in.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::ReapplyPageSize() {}
void SDKDriverC::WidenPageSizeLimits(bool) {}
