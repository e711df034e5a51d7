// Operations other parts of the page flow and the image processing provide; plain answers until
// they land.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::PageProcessingSet(bool /*bDuplex*/, bool /*bFront*/) {}
bool SDKDriverC::NeedsSeparateSideSettings() { return true; }
void SDKDriverC::MakeAutoColor() {}
void SDKDriverC::ScanForwardTagsPage(CFilterParams* /*pRecord*/, bool /*bNoOrientation*/, int32_t /*lResolution*/,
                                     bool /*bPlainWidth*/, int32_t /*lSamplesPerPixel*/, int32_t /*lBitsPerSample*/) {}
void SDKDriverC::PrepareFilterParams(CFilterParams* /*pRecord*/, PageBufferList* /*pList*/) {}
void SDKDriverC::RestoreScanArea(int32_t /*nWindow*/, int32_t /*lUnused*/, int32_t /*lXResolution*/,
                                 int32_t /*lYResolution*/) {}
CImageInfo* SDKDriverC::LoadJpegPage(PageBuffer* /*pBuffer*/, CFilterParams* /*pRecord*/) { return nullptr; }
BOOL SDKDriverC::IsBlankPage(CImageInfo* /*pImage*/, int32_t /*a*/, int32_t /*b*/, int32_t /*lThreshold*/) {
  return FALSE;
}
