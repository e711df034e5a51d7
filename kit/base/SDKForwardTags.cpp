// The page's parameter tags, sent down the scan queue before each side's data: samples, depth,
// compression, photometric interpretation, size and resolution, and the private switches of the
// fix-up stages. Runs on the scan thread, so every value is the batch's snapshot.
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/tags/SDKTagBaseC.h"

namespace {

// Reads the driver's current tag values and queues them as long or rational tag messages, which
// describe the image data that follows. Most values go out as they are read; compression,
// orientation, size and resolution, and colour reduction are first adjusted to the scan's
// settings. The queue's order is the order of the calls in ScanForwardTags, so moving a line
// changes what a reader of the queue knows at that point.
constexpr uint16_t kTagImageWidth = 0x100;
constexpr uint16_t kTagImageLength = 0x101;
constexpr uint16_t kTagBitsPerSample = 0x102;
constexpr uint16_t kTagCompression = 0x103;
constexpr uint16_t kTagPhotoMetric = 0x106;
constexpr uint16_t kTagFillOrder = 0x10A;
constexpr uint16_t kTagOrientation = 0x112;
constexpr uint16_t kTagSamplesPerPixel = 0x115;
constexpr uint16_t kTagXResolution = 0x11A;
constexpr uint16_t kTagYResolution = 0x11B;
constexpr uint16_t kTagPlanarConfiguration = 0x11C;
constexpr uint16_t kTagGroup3Options = 0x124;
constexpr uint16_t kTagColorReductMethod = 0x103F;
// Private switches of the kit's stages.
constexpr uint16_t kTagFilterDecompress = 0x7844;
constexpr uint16_t kTagPacking = 0xA05F;
constexpr uint16_t kTagEightToFour = 0x783B;
constexpr uint16_t kTagJpegFixUp = 0x7843;

}  // namespace

void SDKDriverBaseC::ScanForwardTags(uint32_t) {
  SDKScanQueueC& queue = m_PageFlow.ScanQueue();
  auto putLong = [&queue](uint16_t wTag, int32_t lValue) { queue.PutBuffer(new SDKMsgTagLongC(wTag, lValue)); };
  auto putRat = [&queue](uint16_t wTag, const SDKRatC& value) {
    queue.PutBuffer(new SDKMsgTagRatC(wTag, value.GetNumerator(), value.GetDenominator()));
  };

  const int32_t samples = StdTag(StdTagSamplesPerPixel)->GetLong(0);
  const int32_t bits = StdTag(StdTagBitsPerSample)->GetLong(0);
  putLong(kTagSamplesPerPixel, samples);
  putLong(kTagBitsPerSample, bits);

  SDKTagBaseC& compression = *StdTag(StdTagCompression);
  const int32_t effective = compression.GetLong(0);
  const int32_t raw = compression.UserGetLong(0);
  // The user's value is 1, TIFF's code for no compression, while the effective one differs: with 1
  // and 4, the decompress switch is queued first, then compression 4.
  if (raw != effective && raw == 1) putLong(kTagFilterDecompress, 1);
  putLong(kTagCompression, effective);
  // This tag may be absent, and then nothing is sent for it.
  if (SDKTagBaseC* g3 = StdTag(StdTagGroup3Options)) putLong(kTagGroup3Options, g3->GetLong(0));

  const int32_t photometric = StdTag(StdTagPhotoMetric)->GetLong(0);
  putLong(kTagPhotoMetric, photometric);
  if (samples == 3)
    if (SDKTagBaseC* planar = FindTag(kTagPlanarConfiguration)) putLong(kTagPlanarConfiguration, planar->GetLong(0));
  putLong(kTagFillOrder, GetTag(kTagFillOrder)->GetLong(0));
  putLong(kTagPacking, m_lKey3300);

  const int32_t delta = GetOrientationDelta();
  if (m_bSeparateDataOrientation && m_lAreaAxisMode == 1 && delta != 1) {
    int32_t o = delta;
    // When just the back side is scanned, 2 and 4 trade places, while 3 stays as it is. A delta of
    // 1 sends no orientation tag.
    if (m_bBackSideScanned && !m_bFrontSideScanned) o = o == 2 ? 4 : o == 4 ? 2 : o;
    putLong(kTagOrientation, o);
  }

  // Needs axis mode 0, while the orientation tag above needs mode 1, so a page never gets both. An
  // even delta exchanges the axes: 2550 by 3300 at 300 by 200 dpi goes out as 3300 by 2550 at 200
  // by 300. Size and resolution must swap together, or the physical size would change.
  const bool swap = m_bSeparateDataOrientation && m_lAreaAxisMode == 0 && m_lAreaFollowsData != 1 && delta % 2 == 0;
  const int32_t width = StdTag(StdTagImageWidth)->GetLong(0);
  const int32_t length = StdTag(StdTagImageLength)->GetLong(0);
  const SDKRatC xres = StdTag(StdTagXResolution)->GetRational(0);
  const SDKRatC yres = StdTag(StdTagYResolution)->GetRational(0);
  putLong(kTagImageWidth, swap ? length : width);
  putLong(kTagImageLength, swap ? width : length);
  putRat(kTagXResolution, swap ? yres : xres);
  putRat(kTagYResolution, swap ? xres : yres);

  int32_t method = 0;
  // Photometric 3 is TIFF's palette colour. Other images send method 0, and a palette image
  // without the reduction tag sends 3.
  if (samples == 1 && (bits == 8 || bits == 4) && photometric == 3) {
    SDKTagBaseC* reduct = StdTag(StdTagColorReductMethod);
    method = reduct ? reduct->GetLong(0) : 3;
  }
  putLong(kTagColorReductMethod, method);
  // Sent as 0 or 1 on each call, unlike the decompress and JPEG switches, which are sent just when
  // they are on.
  putLong(kTagEightToFour, (samples == 1 && bits == 4 && photometric != 3 && m_bGrey4BitAlways) ? 1 : 0);
  if (m_bKey15001) putLong(kTagJpegFixUp, 1);
}
