// The image steps of the chains that are not built yet hand their image on as it came; the
// mirror and add-on steps and the two hooks do so in this driver for good (the page flow never
// asks for a mirror, and no imprint is drawn here).
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/SDKDriverC.h"

CImageInfo* SDKDriverC::FltMirror(CImageInfo* pImage, CFilterParams*, int32_t, PageBufferList*) { return pImage; }
CImageInfo* SDKDriverC::FltAddon(CImageInfo* pImage, CFilterParams*, int32_t, PageBufferList*) { return pImage; }
CImageInfo* SDKDriverC::FltHook1(CImageInfo* pImage, CFilterParams*, PageBufferList*) { return pImage; }
CImageInfo* SDKDriverC::FltHook2(CImageInfo* pImage, CFilterParams*, PageBufferList*) { return pImage; }
