// The bodies of the block steps that both filter chains run before binarising: 12-bit unpacking,
// the two-channel split, the cut to the page (clip), colour to grey, the tone curve with its
// automatic exposure, the 3x3 filters and shading correction. Each takes the step's image (and
// owns it: an image it replaces is deleted), the page's filter parameters and what the step keeps
// for the page, and returns the image that goes on (null after a failure, with the input
// deleted, where the step says so). The driver's step operations call them with the objects of
// their filter index and the tuning values of the driver's General key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/RuvFilters.h"
#include "driver/imaging/Shading.h"

namespace km::driver::imaging {

// The position word of a block: its page's first block, last block, the whole page.
inline constexpr int32_t kBlockFirst = 1;
inline constexpr int32_t kBlockLast = 2;
inline constexpr int32_t kBlockWholePage = 4;

// 12-bit packed samples to 16-bit samples: a new image (resolution and polarity kept) and the
// input deleted; another depth comes back as it is. bSplit writes the pairs' first samples from
// the line's start and their second samples from its middle (width / 2, or (width + 1) / 2 for
// an odd width, so that no sample is lost). Throws ZON_ERR_NOMEM (the input then stays).
CImageInfo* UnpackTwelveBits(CImageInfo* pImage, bool bSplit);

// Two-channel lines (bit 15 of dwScannerState, 8 or 16 bits): even samples first, odd ones
// behind; 16-bit data comes in a new image narrowed to lSensorValidWidth when that is set.
// Null, input deleted, on failure.
CImageInfo* DeinterleaveChannels(CImageInfo* pImage, const CFilterParams& params);

// The cut to the requested area. With deskew or automatic size and cropping, only the sensor's
// valid width is kept. Otherwise (whole page: the upper offset first) the x position is cut at
// the left, the width becomes lAddScaleWidth taken from a page centred on the sensor, the y
// position is cut at the top and the height is held to lAddScaleLength (written to lLength).
// Every cut is held to the line and the image it applies to.
CImageInfo* ClipToPage(CImageInfo* pImage, CFilterParams& params, int32_t nPosition);

// Three-sample pages for a one-sample host image: a new 8-bit grey image,
// grey = (19661 R + 38666 G + 7209 B) / 65536, from pixel or plane order (another order comes
// back as it is). Null for a null image, and for null params (the image deleted); on failure
// null with the input deleted.
CImageInfo* ColorToGray(CImageInfo* pImage, const CFilterParams* pParams);

// Tuning values of the automatic exposure (the driver's General key) and the files its histogram
// goes to, one decimal count a line ("Hist Row File" before the judgement, "Hist File" after it).
struct ExposureOptions {
  int32_t lAeAreaPercent = 60;
  std::string histRowPath;  // empty: none
  std::string histPath;
};

// Tuning values of the tone step (the driver's General key).
struct ToneOptions {
  int32_t lGammaCancel = 0;
  int32_t lBrightnessAlways = 0;
  int32_t lGammaDebug = 0;
};

// Automatic polarity and brightness of a page in one block: measures the centred area and writes
// lNegaPosiMode and lBrightness. Never fails: any failure leaves the page values as they are.
void MeasureExposure(const CImageInfo& image, CFilterParams& params, int32_t nPosition,
                     const ExposureOptions& options);

// The tone curve (the automatic exposure is the step before it): unless cancelled or switched
// off, the page's curve, built in curve on the page's first block, applied in place with the
// image relabelled 8 bits.
// Null, image deleted, on failure, with the failure's code in *plCode when that is given
// (ZON_ERR_NOMEM when nothing more is known; a missing library's -4702 as it was thrown).
CImageInfo* ApplyToneCurve(CImageInfo* pImage, CFilterParams& params, std::unique_ptr<CGamma>& curve,
                           const ToneOptions& options, int32_t* plCode = nullptr);

// A 3x3 filter across the blocks of a page by the position word: whole call for a page in one
// block, start (the block shortened by the line held back), continue, and finish into a new image
// one line longer than the block (lTrueSpp samples, in the block's order). Null, images deleted, on
// failure, with the failure's code in *plCode when that is given (as ApplyToneCurve).
CImageInfo* FilterAcrossBlocks(CImageInfo* pImage, CNeighbourFilter& filter, int32_t nPosition, int32_t lTrueSpp,
                               int32_t* plCode = nullptr);

// Tuning values of the shading step.
struct ShadingOptions {
  int32_t lCancel = 0;
  int32_t lWhiteMax = 255;
  int32_t lRedMax = 243;
  int32_t lGreenMax = 255;
  int32_t lBlueMax = 255;
  int32_t lDebug = 0;
};

// The shading object of a page: references of the page's side and colour set, resampled to its
// resolution. ZON_ERR_SOFTWARE (-4433) for a depth other than 8, 12 or 16, ZON_ERR_NOMEM.
std::unique_ptr<CShading> MakePageShading(const CImageInfo& image, const CFilterParams& params,
                                          const SHADINGDATA& data, const ShadingOptions& options);

// Shading correction of a block in place: nothing without data, with software shading off or
// cancelled; the page's object made on its first block. Throws what MakePageShading throws.
CImageInfo* CorrectShading(CImageInfo* pImage, const CFilterParams& params, const SHADINGDATA* pData,
                           std::unique_ptr<CShading>& shading, const ShadingOptions& options);

}  // namespace km::driver::imaging
