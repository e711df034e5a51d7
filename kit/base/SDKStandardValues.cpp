// The standard values and the scan area of the driver base.
#include "kit/base/SDKDriverBaseC.h"

int32_t SDKDriverBaseC::GetImageType() { return SDK_IMAGE_BITONAL; }
void SDKDriverBaseC::InitStandardTags() {}
bool SDKDriverBaseC::KeepScanOptions(uint32_t dwScanOptions) { return (dwScanOptions & 4) != 0; }
void SDKDriverBaseC::BuildPageSizeList() {}
SDKRatC SDKDriverBaseC::GetAreaValueA() { return m_MinWidth; }
SDKRatC SDKDriverBaseC::GetAreaValueB() { return m_MinLength; }
bool SDKDriverBaseC::PageSizeFits() { return true; }
bool SDKDriverBaseC::SupportsTotalOrientation() { return true; }
int32_t SDKDriverBaseC::GetAreaEntryA(int32_t) { return 1; }
int32_t SDKDriverBaseC::GetAreaEntryB(int32_t) { return 1; }
void SDKDriverBaseC::GetInchAreaLimits(int32_t, SDKRatC*, SDKRatC*) {}
void SDKDriverBaseC::GetPixelAreaLimits(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) {}
int32_t SDKDriverBaseC::GetAreaPixels(int32_t, bool) { return 0; }
int32_t SDKDriverBaseC::GetAreaPixelsDriver(int32_t, bool) { return 0; }
int32_t SDKDriverBaseC::RoundedBitsPerSample() { return 1; }
