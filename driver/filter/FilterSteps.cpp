// The image steps that hand their image on as it came in this driver: the mirror and add-on
// steps and the two hooks (the page flow never asks for a mirror, and no imprint is drawn here).
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/SDKDriverC.h"

CImageInfo* SDKDriverC::FltMirror(CImageInfo* pImage, CFilterParams*, int32_t, PageBufferList*) { return pImage; }
CImageInfo* SDKDriverC::FltAddon(CImageInfo* pImage, CFilterParams*, int32_t, PageBufferList*) { return pImage; }
CImageInfo* SDKDriverC::FltHook1(CImageInfo* pImage, CFilterParams*, PageBufferList*) { return pImage; }
CImageInfo* SDKDriverC::FltHook2(CImageInfo* pImage, CFilterParams*, PageBufferList*) { return pImage; }
