// Records of a side's finish: what the deskew, size and direction steps leave for the end of a
// side, and the automatic colour detection the page flow keeps while a batch runs.
#pragma once

#include <cstdint>

#include "driver/object/PointerRecords.h"
#include "platform/types.h"

class SDKDriverC;

// A side's deskew record: the corners the scanner measured on the side (DESKEW_INFO); its
// isPrecise flag tells that they were read, so the side's rotation and deskew step already ran.
using DeskewInfo = DeskewParamRecord;

// The part of a side's page that the hole removal and the size detection work on, in pixels.
struct ScanSubArea {
  BYTE bSet = 0;
  int32_t lXPosition = 0;
  int32_t lYPosition = 0;
  int32_t lWidth = 0;
  int32_t lLength = 0;

  void Init() { *this = ScanSubArea{}; }
};

// A side's page result (32 bytes); its last word says the result still waits for the host.
struct SideResult {
  int32_t alValue[7] = {};
  int32_t lPending = 0;

  void ClearPending() { lPending = 0; }
};
static_assert(sizeof(SideResult) == 32);

// What the text-direction recognition found on the side.
struct DirectionResult {
  BYTE bRecognised = 0;
  BYTE bAngleKnown = 0;
  int32_t lAngle = 0;  // degrees

  void Clear() { *this = DirectionResult{}; }
};

// The automatic colour detection of a batch.
class AutoColorC {
 public:
  virtual ~AutoColorC() = default;
  // The page passes the detection's own test.
  virtual bool Test(SDKDriverC& driver) = 0;
  // Forgets what was gathered of the page.
  virtual void ClearData() = 0;
};

namespace km::driver {
// Bytes of the per-window size results of a multi-window page.
inline constexpr int32_t kMultiWindowSizeBytes = 168;
// The code of a recognised text direction sent to the host: 1..4 for 0, 90, 180 and 270 degrees,
// 0 for any other angle or an unknown one.
int32_t RecognizedAngleCode(bool bAngleKnown, int32_t lAngle);
}  // namespace km::driver
