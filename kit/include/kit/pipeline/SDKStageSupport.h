// What the scan queue's fix-up stages share: the tag ids they read, the page format they learn
// from the stream, the private queue a stage hands its messages up from, and small message tests.
//
// Every stage runs inside the scan queue's GetBuffer on the queue's one consumer thread, so
// nothing here is locked beyond the queues themselves.
#pragma once

#include <cstdint>

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "kit/pipeline/SDKQueueC.h"

namespace sdkstage {

// Tag ids of the page's format (TIFF numbering).
inline constexpr uint16_t kImageWidth = 256;
inline constexpr uint16_t kImageLength = 257;
inline constexpr uint16_t kBitsPerSample = 258;
inline constexpr uint16_t kCompression = 259;
inline constexpr uint16_t kPhotoMetric = 262;
inline constexpr uint16_t kSamplesPerPixel = 277;
inline constexpr uint16_t kXResolution = 282;
inline constexpr uint16_t kYResolution = 283;
inline constexpr uint16_t kPlanarConfiguration = 284;
inline constexpr uint16_t kColorMap = 320;
// Private control tags, each consumed by the stage it is meant for.
inline constexpr uint16_t kImageSkip = 0x783D;
inline constexpr uint16_t kLineAlignment = 0xA05F;
inline constexpr uint16_t kEightToFour = 0x783B;
inline constexpr uint16_t kColorReductMethod = 0x103F;
inline constexpr uint16_t kJpegRepair = 0x7843;
inline constexpr uint16_t kMirror = 0x783F;
inline constexpr uint16_t kOutputWidth = 0x7840;
inline constexpr uint16_t kRawDataFile = 0x783E;
inline constexpr uint16_t kTiffDataFile = 0x7842;

// PlanarConfiguration of colour lines sent as three successive plane lines.
inline constexpr int32_t kPlanarPlaneLines = 5000;
inline constexpr int32_t kCompressionNone = 1;
inline constexpr int32_t kCompressionJpeg = 6;
// Capacity of the 64 KB blocks the stages collect their output in.
inline constexpr uint32_t kBlockBytes = 0x10000;

// The long tag message, or null for any other message.
inline const SDKMsgTagLongC* AsLongTag(const SDKMsgC* pMsg) {
  return pMsg && pMsg->GetType() == SDK_MSG_TAG_LONG ? static_cast<const SDKMsgTagLongC*>(pMsg) : nullptr;
}
inline bool IsBatchSep(const SDKMsgC* pMsg) {
  return pMsg->GetType() == SDK_MSG_ERROR && static_cast<const SDKMsgErrorC*>(pMsg)->GetCode() == ZON_ERR_BATCHSEP;
}
// A scan done, or an error other than the batch separator: the stages drop what they hold.
inline bool EndsBatch(const SDKMsgC* pMsg) {
  return pMsg->GetType() == SDK_MSG_SCAN_DONE || (pMsg->GetType() == SDK_MSG_ERROR && !IsBatchSep(pMsg));
}

// The format values a stage has seen, with their values before the first page.
struct PageFormat {
  int32_t lWidth = 1728;
  int32_t lBits = 1;
  int32_t lSamples = 1;
  int32_t lCompression = 1;
  int32_t lPlanar = 1;

  // Notes ImageWidth, BitsPerSample, Compression, SamplesPerPixel and PlanarConfiguration;
  // false for any other message.
  bool Note(const SDKMsgC* pMsg) {
    const SDKMsgTagLongC* tag = AsLongTag(pMsg);
    if (!tag) return false;
    switch (tag->GetTag()) {
      case kImageWidth: lWidth = tag->GetValue(); return true;
      case kBitsPerSample: lBits = tag->GetValue(); return true;
      case kCompression: lCompression = tag->GetValue(); return true;
      case kSamplesPerPixel: lSamples = tag->GetValue(); return true;
      case kPlanarConfiguration: lPlanar = tag->GetValue(); return true;
      default: return false;
    }
  }
};

}  // namespace sdkstage

// A stage's private queue: taken from without waiting, tracing or a yield callback. Its
// destructor deletes what is left (SDKQueueC's).
class SDKHeldQueueC : public SDKQueueC {
 public:
  // The first message, or null.
  SDKMsgC* Take() { return Unlink(); }
  // Deletes every message in the queue.
  void Clear() {
    while (SDKMsgC* msg = Unlink()) delete msg;
  }
};
