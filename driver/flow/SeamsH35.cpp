// Operations of the page flow that other parts of the driver provide; these are their plain
// answers until those parts are in.
#include "driver/filter/PageRecords.h"
#include "driver/object/SDKDriverC.h"

void SDKDriverC::ColorBlockStep(SDKMsgDataBaseC*, int32_t, int32_t) {}
