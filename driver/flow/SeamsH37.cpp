// Operations other parts of the page flow and the image processing provide; plain answers until
// they land.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::MakeAutoColor() {}
CImageInfo* SDKDriverC::LoadJpegPage(PageBuffer* /*pBuffer*/, CFilterParams* /*pRecord*/) { return nullptr; }
void SDKDriverC::GetImageSizeOfWindow(ScanArea* /*pFront*/, ScanArea* /*pBack*/, int32_t /*lUnused*/) {}
