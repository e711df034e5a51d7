// The driver's small geometry answers: an inch scan area in pixels, the image class of a sample
// layout, and the back side's orientation codes.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::ScanAreaInchToPixel(const ScanAreaInch& inch, ScanArea& pixels, int32_t iResolution) {
  const int32_t resolution = iResolution != 0 ? iResolution : SettingResolution(TagMember::XResolution);
  const SDKRatC r(resolution);
  // Both axes at the one resolution.
  pixels.lXPosition = (inch.ratXPosition * r).ToLong();
  pixels.lYPosition = (inch.ratYPosition * r).ToLong();
  pixels.lWidth = (inch.ratWidth * r).ToLong();
  pixels.lLength = (inch.ratLength * r).ToLong();
  pixels.bSizeNotice = inch.bSizeNotice;
  pixels.bUseOffset = inch.bUseOffset;
}

int32_t SDKDriverC::GetImageClass(int32_t lSamplesPerPixel, int32_t lBitsPerSample, bool bBinaryIsZero) {
  if (lSamplesPerPixel == 0) lSamplesPerPixel = SettingLong(TagMember::SamplesPerPixel);
  if (lBitsPerSample == 0) lBitsPerSample = SettingLong(TagMember::BitsPerSample);
  if (lSamplesPerPixel != 1) return 2;
  if (lBitsPerSample != 1) return 1;
  return bBinaryIsZero ? 0 : 1;
}

int32_t SDKDriverC::GetRotationAngle(int32_t lCode) {
  if (pM && !pM->m_bFrontSide && SettingLong(TagMember::DuplexOrientation) == 1) {
    if (lCode == 2) return 4;
    if (lCode == 4) return 2;
  }
  return lCode;
}
