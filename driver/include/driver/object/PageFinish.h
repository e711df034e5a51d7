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
  BYTE bRecognised = 0;  // the recognition has looked at the side (its notice is done)
  BYTE bAngleKnown = 0;  // and found the direction of its text
  int32_t lAngle = 0;    // degrees: how far the text is turned clockwise

  void Clear() { *this = DirectionResult{}; }
};

// The automatic colour detection of a batch. Each side of a sheet is scanned in two windows, a
// colour one and a black-and-white one; the scanner decides whether the side holds colour, and
// this object asks it once per side and tells the page flow which window's image to transfer.
// The page flow makes it for the batch, resets it (Init) after the last window of each side and
// deletes it at the batch's end.
class AutoColorC {
 public:
  // The scanner's verdicts as GetResult answers them.
  static constexpr int32_t kNotAsked = -1;
  static constexpr int32_t kQueryFailed = 0;
  static constexpr int32_t kColor = 0x100;
  static constexpr int32_t kBlackAndWhite = 0x300;

  AutoColorC() { AutoColorC::Init(); }
  virtual ~AutoColorC() = default;

  // Forgets the side: nothing transferred, the scanner not asked, the page not scanned.
  virtual void Init();
  // True when the current window's image goes to the host, false when it is skipped. The last
  // window of a side is transferred when no earlier one was; any other window when it matches
  // the verdict (colour: 3 samples of 8 bits; black and white: 1 sample).
  virtual bool SkipImageTransfer(SDKDriverC& driver);
  // The scanner's verdict for the side, asked at the first call: kColor or kBlackAndWhite. A
  // failed query is thrown on and answers kQueryFailed until Init, without asking again.
  virtual int32_t GetResult(SDKDriverC& driver);

  // The detection pass of the page has run.
  bool IsPageScanned() const { return m_bPageScanned; }
  void MarkPageScanned() { m_bPageScanned = true; }
  // A window of the side has been transferred.
  bool IsImageSent() const { return m_bImageSent; }
  void MarkImageSent() { m_bImageSent = true; }

 private:
  bool m_bImageSent = false;
  int32_t m_nColorMode = kNotAsked;
  bool m_bPageScanned = false;
};

namespace km::driver {
// Bytes of the per-window size results of a multi-window page.
inline constexpr int32_t kMultiWindowSizeBytes = 168;
// The code of a recognised text direction sent to the host: 1..4 for 0, 90, 180 and 270 degrees,
// 0 for any other angle or an unknown one.
int32_t RecognizedAngleCode(bool bAngleKnown, int32_t lAngle);
}  // namespace km::driver
