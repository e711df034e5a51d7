// The records of re-sampling, in which the scanner sends the page it holds in its memory again
// with other settings: the detection codes of the page-scan loop, the fields of an image request
// beyond its format, the page range of the front and back windows, and the size detection's
// result.
#pragma once

#include <cstdint>

#include "driver/filter/FilterSteps.h"
#include "kit/tags/SDKRatC.h"
#include "platform/types.h"

namespace km::driver {

// Bit value 4 of TagReadPage: the blank-page skip reads the page.
inline constexpr int32_t kReadPageBlankSkip = 4;

// The two ways PreScanGetImage reads a page: into the page buffers, or into a given buffer.
inline constexpr int32_t kPreScanIntoPageBuffers = 5;
inline constexpr int32_t kPreScanIntoBuffer = 11;

// The codes ReSamplingDispatch takes.
inline constexpr int32_t kReSampleDirection = 7;
inline constexpr int32_t kReSampleSizeNotice = 200;
inline constexpr int32_t kReSampleCode400 = 400;
inline constexpr int32_t kReSampleCode500 = 500;
inline constexpr int32_t kReSampleBlankSkip = 600;
inline constexpr int32_t kReSampleCode700 = 700;
inline constexpr int32_t kReSampleAfterPage = 800;
inline constexpr int32_t kReSampleCode900 = 900;
inline constexpr int32_t kReSampleAtResolution = 1000;

// An image request is a FILTERIMAGEREQUEST: its format words, then in alField9To22 the values a
// scan ahead passes to SET WINDOW and DEFINE SCAN MODE.
inline constexpr int32_t kRequestBrightness = 0;    // brightness/threshold override
inline constexpr int32_t kRequestSide = 1;          // 1 front
inline constexpr int32_t kRequestDropOutCode = 2;
inline constexpr int32_t kRequestDropOutRgb = 3;
inline constexpr int32_t kRequestDropOutRange = 4;
// The blank-page object the blank-skip pass and the heaviest image of a pass make: marks counted
// from x position 20 at grey level 128.
inline constexpr int32_t kBlankPassPosition = 20;
inline constexpr int32_t kBlankPassLevel = 128;
// A request with every format word -1 (1 bit, 1 sample, 100 dpi in a scan ahead) and the rest 0.
FILTERIMAGEREQUEST LightestImageRequest();
// The buffer size of a detection's page in memory: the "BufferSize" option in MB (default 64;
// a negative value counts as 64; a value past what 32 bits hold gives the largest).
DWORD DetectionBufferBytes(int32_t lOptionMb);
// The same, read now from the module's section of the settings file, where the page buffers of
// the driver's opening read it too.
DWORD DetectionBufferLimit();
// A side's detected area in pixels from the cut rectangle of a re-sampled page: moved out by the
// margin on every side, an edge below 0 set to 0 with its overhang taken off the size, and the
// right and bottom edges kept inside the page (lPageWidth x lPageLength).
struct PixelArea {
  int32_t lLeft = 0;
  int32_t lTop = 0;
  int32_t lWidth = 0;
  int32_t lLength = 0;
  friend bool operator==(const PixelArea&, const PixelArea&) = default;
};
PixelArea WidenInsidePage(PixelArea area, int32_t lMargin, int32_t lPageWidth, int32_t lPageLength);

// What a re-sampling pass asks of the page it receives: its X resolution, whether its size is
// still to be detected, the detect and second flags, samples per pixel and bits per sample.
struct ReceiveValues {
  int32_t lXResolution = 0;
  int32_t bSizePending = 0;
  int32_t bDetect = 0;
  int32_t bSecond = 0;
  int32_t lSamplesPerPixel = 0;
  int32_t lBitsPerSample = 0;
};

// The windows of the front and back of a page with their highest X resolutions.
struct PageRange {
  struct Side {
    int32_t lFirstWindow = 0;
    int32_t lLastWindow = 0;
    int32_t lMaxXResolution = 0;
  };
  int32_t bFront = 0;
  int32_t bBack = 0;
  int32_t lReturnWindow = 0;
  Side front;
  Side back;
};

// The size detection's result in inches: the paper rectangle, then the limit rectangle (upper
// left X and Y, width, length), and whether it is valid.
struct ScanRect {
  SDKRatC paper[4];
  SDKRatC limit[4];
  BYTE bValid = 0;

  // Every rectangle 0 (0/1), no detection held.
  void Reset() { *this = ScanRect{}; }
};

// The image a scan ahead holds while it runs: 8 bits at 600 x 600 dpi with dither 0, one sample
// when the settings' samples per pixel or bits per sample is 1, else three.
class ScanAheadImage : public CFilterStepBase {
 public:
  ScanAheadImage(int32_t lSamplesPerPixel, int32_t lBitsPerSample)
      : m_lSamplesPerPixel(lSamplesPerPixel), m_lBitsPerSample(lBitsPerSample) {}
  bool HasImageRequest() override { return true; }
  FILTERIMAGEREQUEST* GetImageRequest() override;

 private:
  int32_t m_lSamplesPerPixel;
  int32_t m_lBitsPerSample;
};

// The scanner's base resolution: sizes of the size reports are in 1/1200 inch.
inline constexpr int32_t kSizeBaseResolution = 1200;
// Tries of the paper-size read, and the pause between two tries that found no paper.
inline constexpr int32_t kSizeDetectTries = 200;
inline constexpr DWORD kSizeDetectPauseMs = 200;
// The slack the length check allows past the scanner's window: twice 10 mm in base units.
inline constexpr int32_t kSizeLengthSlack = 944;

}  // namespace km::driver
