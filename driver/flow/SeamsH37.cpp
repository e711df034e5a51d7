// Operations other parts of the page flow and the image processing provide; plain answers until
// they land.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::GetImageSizeOfWindow(ScanArea* /*pFront*/, ScanArea* /*pBack*/, int32_t /*lUnused*/) {}
