// CFilterParams: what the image operations know of the page they work on.
//
// The model's filter thread fills one record per page from the page's tag messages, or at once
// from the forward-tags record the page flow sends by pointer (ForwardTagsRecord), and hands it to
// every filter operation. Its fields are 32-bit, all zero when the record is initialised; the
// blocks it points to (shading and gamma data, the OCR area, the add-on and deskew records) are
// owned by the record from the moment a tag or the forward-tags record stores them, and given
// back by SDKDriverC::FreeFilterParamsData. The record lives in this process only, so those
// fields are pointer-sized.
//
// The queries below read the record; the two line counters at its end belong to the filter thread
// (input lines received and output lines produced for the page).
//
// Threads: one record is used by the thread that filters its page.
#pragma once

#include <cstdint>

#include "driver/object/PointerRecords.h"
#include "kit/tags/SDKRatC.h"
#include "platform/types.h"

struct SHADINGDATA;
struct GAMMACOLORDATA;
class CImageInfo;
class PageBufferList;
class SDKDriverC;

// The OCR area of a page: a block of bytes the page flow allocates with new[].
using OcrAreaBlock = uint8_t;

// Bits of dwScannerState.
namespace km::driver::state {
inline constexpr uint32_t kSkewCorrect = 1u << 0;
inline constexpr uint32_t kPageModeRequest = 1u << 1;  // a scanner-state tag with it: filter the page whole
inline constexpr uint32_t kAutoSize = 1u << 3;
inline constexpr uint32_t kNotchErase = 1u << 9;
inline constexpr uint32_t kGomiErase = 1u << 10;
inline constexpr uint32_t kFrontSide = 1u << 11;
inline constexpr uint32_t kErrorDiffusion = 1u << 12;
inline constexpr uint32_t kGamma = 1u << 13;
inline constexpr uint32_t kAverage = 1u << 14;
inline constexpr uint32_t kTwoChannel = 1u << 15;
inline constexpr uint32_t kBottomUp = 1u << 16;
inline constexpr uint32_t kMedian = 1u << 17;
inline constexpr uint32_t kTextEnhanced = 1u << 18;
inline constexpr uint32_t kEnhancedColorInternal = 1u << 21;
inline constexpr uint32_t kRotationPage = 1u << 22;
inline constexpr uint32_t kSpreadSize = 1u << 23;
inline constexpr uint32_t kShadingOff = 1u << 24;
inline constexpr uint32_t kGammaStepOff = 1u << 25;
inline constexpr uint32_t kEdgeOff = 1u << 26;
inline constexpr uint32_t kMirror = 1u << 27;
inline constexpr uint32_t kBit28 = 1u << 28;
inline constexpr uint32_t kBit29 = 1u << 29;
inline constexpr uint32_t kBit30 = 1u << 30;
// Bits of dwScannerState2.
inline constexpr uint32_t kIncreaseThinLine2 = 1u << 2;
inline constexpr uint32_t kBit3Of2 = 1u << 3;
inline constexpr uint32_t kDeleteHole2 = 1u << 4;
inline constexpr uint32_t kBlankSkipActive2 = 1u << 5;
inline constexpr uint32_t kUsedImageRot2 = 1u << 6;
}  // namespace km::driver::state

struct CFilterParams {
  int32_t lScanPageWidth = 0;
  int32_t lScanPageLength = 0;
  int32_t lBps = 0;          // bits per sample of the data the scanner delivers
  int32_t lSpp = 0;
  int32_t lPhotometric = 0;
  int32_t lPlanar = 0;
  int32_t lCompression = 0;  // 6: JPEG
  int32_t lProcessThisPage = 0;
  int32_t lTransferSync = 0;  // bytes of one transferred line of one sample plane
  int32_t lWidth = 0;
  int32_t lLength = 0;
  SDKHostRational ratXRes = {0, 0};
  SDKHostRational ratYRes = {0, 0};
  int32_t lFillOrder = 0;
  int32_t lTrueWidth = 0;  // the image handed to the host
  int32_t lTrueLength = 0;
  int32_t lTrueBps = 0;
  int32_t lTrueSpp = 0;
  int32_t lNegaPosi = 0;      // 2: automatic
  int32_t lNegaPosiMode = 0;  // lNegaPosi with 2 stored as 0
  int32_t lBrightness = 0;    // -3: automatic
  int32_t lContrast = 0;
  uint32_t dwScannerState = 0;
  uint32_t dwScannerState2 = 0;
  int32_t lXPosition = 0;
  int32_t lYPosition = 0;
  int32_t lMargin = 0;
  int32_t lUpperOffset = 0;  // lines at the top of the scan that are not part of the page
  int32_t lLowerOffset = 0;
  int32_t lEdgeEmphasisIntensity = 0;
  int32_t lFrontDropout = 0;
  int32_t lBackDropout = 0;
  int32_t lColorEnhance = 0;
  // Owned, unless they are the driver's own records, which a pass's record points at
  // (ScanForwardTagsPage; FreeFilterParamsData leaves those).
  GAMMACOLORDATA* pbGammaData = nullptr;
  SHADINGDATA* pFrontBackShadingData = nullptr;
  int32_t lCondenserLensPosition = 0;
  int32_t lUsedBps = 0;
  int32_t lAEFaintAdjustment = 0;
  int32_t lBorderMode = 0;
  int32_t lSensorValidWidth = 0;
  int32_t lAbsXPosition = 0;
  int32_t lAbsYPosition = 0;
  int32_t lCropDetect = 0;
  int32_t lCropMethod = 0;
  int32_t lTransparencyType = 0;
  int32_t lAddScaleWidth = 0;  // the output's width and length
  int32_t lAddScaleLength = 0;
  SDKHostRational ratImageWidthPercentage = {0, 0};
  SDKHostRational ratImageLengthPercentage = {0, 0};
  int32_t lBorderMarginMm = 0;
  intptr_t lpBarcodeInfo = 0;  // not owned
  OcrAreaBlock* lpOcrArea = nullptr;  // owned
  int32_t lTextEnhancedMode = 0;
  int32_t lTextEnhancedBrightness = 0;
  int32_t lTextEnhancedContrast = 0;
  int32_t lPagePackingMode = 0;
  AddonParamRecord* lpAddonInfo = nullptr;  // owned
  int32_t lRotationAngle = 0;               // degrees, a multiple of 90
  int32_t lJpegMode = 0;                    // the compression the host asked for
  DeskewParamRecord* lpDeskewInfo = nullptr;  // owned
  int32_t nFilterIndex = 0;
  // The filter thread's line counters of the page.
  int32_t lCarryLines = 0;  // input lines received (those above the upper offset included)
  int32_t lLinesDone = 0;   // output lines produced
  // The blank-page request of the page-end step, set by the page flow, and its answer (the
  // values are IsBlankPage's a, b and threshold).
  BYTE bCheckBlank = 0;  // non-zero: the page-end step tests the page
  int32_t lBlankParamA = 0;
  int32_t lBlankParamB = 0;
  int32_t lBlankThreshold = 0;
  BYTE bBlankPage = 0;  // 1: the page was found blank

  // ---- Values with their defaults ----
  static int32_t GetDefaultBrightness() { return 128; }
  static int32_t GetDefaultContrast() { return 4; }
  int32_t GetBrightness() const { return lBrightness > 0 ? lBrightness : GetDefaultBrightness(); }
  int32_t GetContrast() const { return lContrast > 0 ? lContrast : GetDefaultContrast(); }
  int32_t GetTextEnhancedBrightness() const {
    return lTextEnhancedBrightness > 0 ? lTextEnhancedBrightness : GetDefaultBrightness();
  }
  int32_t GetTextEnhancedContrast() const {
    return lTextEnhancedContrast > 0 ? lTextEnhancedContrast : GetDefaultContrast();
  }
  bool IsAutoBrightnessCode() const { return lBrightness == -3; }
  bool IsNegaPosiAuto() const { return lNegaPosi == 2; }
  int32_t GetNegaPosi() const { return IsNegaPosiAuto() ? lNegaPosiMode : lNegaPosi; }
  bool IsAutoExposure() const { return IsNegaPosiAuto() || IsAutoBrightnessCode(); }
  // The grey, red, green and blue tables of the gamma data; null without gamma data or table.
  const BYTE* GetGammaEntry1() const;
  const BYTE* GetGammaEntry2() const;
  const BYTE* GetGammaEntry3() const;
  const BYTE* GetGammaEntry4() const;
  int32_t GetUpperOffset() const { return lUpperOffset; }
  int32_t GetLowerOffset() const { return lLowerOffset; }
  int32_t GetVerticalOffsets() const { return lUpperOffset + lLowerOffset; }
  int32_t GetDropOut() const { return IsFrontSide() ? lFrontDropout : lBackDropout; }
  bool IsDropOut1() const { return GetDropOut() == 1; }
  bool IsDropOut2() const { return GetDropOut() == 2; }
  bool IsDropOut3() const { return GetDropOut() == 3; }
  bool HasDropOut() const { return IsDropOut1() || IsDropOut2() || IsDropOut3(); }
  int32_t GetColorEnhance() const { return lColorEnhance; }
  bool IsColorEnhance1() const { return lColorEnhance == 1; }
  bool IsColorEnhance2() const { return lColorEnhance == 2; }
  bool IsColorEnhance3() const { return lColorEnhance == 3; }
  bool HasColorEnhance() const { return IsColorEnhance1() || IsColorEnhance2() || IsColorEnhance3(); }
  int32_t GetTextEnhancedMode() const { return lTextEnhancedMode; }
  bool IsBorderMode3() const { return lBorderMode == 3; }
  bool IsCropDetect() const { return lCropDetect != 0; }
  bool IsTransparencyType1() const { return lTransparencyType == 1; }
  // Either scale differs from 1 (compared by cross multiplication).
  bool IsStretchNeeded() const;
  bool HasRotationAngle() const { return lRotationAngle != 0; }
  bool IsJpeg() const { return lCompression == 6; }
  // The scanner sends JPEG and the host wants the page uncompressed.
  bool IsJpegMode1() const { return IsJpeg() && lJpegMode == 1; }
  int32_t GetTrueBitsPerPixel() const { return lTrueBps * lTrueSpp; }

  // ---- Flag words ----
  bool IsSkewCorrect() const { return State(km::driver::state::kSkewCorrect); }
  bool IsAutoSize() const { return State(km::driver::state::kAutoSize); }
  bool IsNotchErase() const { return State(km::driver::state::kNotchErase); }
  bool IsGomiErase() const { return State(km::driver::state::kGomiErase); }
  bool IsFrontSide() const { return State(km::driver::state::kFrontSide); }
  bool IsBackSide() const { return !IsFrontSide(); }
  bool IsErrorDiffusion() const { return State(km::driver::state::kErrorDiffusion); }
  bool IsGamma() const { return State(km::driver::state::kGamma); }
  bool IsAverage() const { return State(km::driver::state::kAverage); }
  bool IsTwoChannel() const { return State(km::driver::state::kTwoChannel); }
  void ClearTwoChannel() { dwScannerState &= ~km::driver::state::kTwoChannel; }
  // The bottom-up bit as it was; then n > 0 sets it, n < 0 clears it, 0 leaves it.
  bool AccessStateBit16(int32_t n);
  bool IsMedian() const { return State(km::driver::state::kMedian); }
  bool IsTextEnhanced() const { return State(km::driver::state::kTextEnhanced); }
  bool IsEnhancedColorInternal() const { return State(km::driver::state::kEnhancedColorInternal); }
  bool IsRotationPage() const { return State(km::driver::state::kRotationPage); }
  bool IsSpreadSize() const { return State(km::driver::state::kSpreadSize); }
  bool IsShadingOn() const { return !State(km::driver::state::kShadingOff); }
  bool IsGammaStepOn() const { return !State(km::driver::state::kGammaStepOff); }
  bool IsEdgeOn() const { return !State(km::driver::state::kEdgeOff); }
  bool IsMirror() const { return State(km::driver::state::kMirror); }
  bool IsStateBit28() const { return State(km::driver::state::kBit28); }
  bool IsStateBit29() const { return State(km::driver::state::kBit29); }
  bool IsStateBit30() const { return State(km::driver::state::kBit30); }
  bool IsIncreaseThinLine() const { return State2(km::driver::state::kIncreaseThinLine2); }
  bool IsStateBBit3() const { return State2(km::driver::state::kBit3Of2); }
  bool IsDeleteHole() const { return State2(km::driver::state::kDeleteHole2); }
  bool IsBlankSkipActive() const { return State2(km::driver::state::kBlankSkipActive2); }
  bool IsUsedImageRot() const { return State2(km::driver::state::kUsedImageRot2); }

  // ---- Combined tests ----
  bool IsSmoothing() const { return IsAverage(); }
  bool IsPreDetect() const { return IsSkewCorrect() && IsAutoSize() && IsAverage(); }
  bool IsBinErase() const { return IsGomiErase() || IsNotchErase() || IsIncreaseThinLine(); }
  bool IsRotate() const { return IsRotationPage(); }
  // Page rotation on, exclusive-or a fixed rotation of 90 or 270 degrees.
  bool IsWidthLengthSwapped() const;
  // Every JPEG page has its markers checked.
  bool IsJpegRepair() const { return true; }
  bool IsJpegPageWork() const;
  // The page is filtered as a whole at its end rather than block by block.
  bool NeedsPageFilter() const;
  bool IsJpegPassThrough() const { return IsJpeg() && !IsJpegPageWork() && !IsJpegRepair(); }
  // ---- hjpeg2 ----
  // Places the punch-hole step's image request (1 bit, 100 dpi, key 0x763) with the page's list
  // when hole deletion is on for the page or, with a driver, its TagDeleteHole setting is not 0.
  // Always true; nothing for a null list.
  bool RequestDeleteHoleImage(PageBufferList* pList, SDKDriverC* pDriver) const;
  // ---- end hjpeg2 ----

  // ---- Line arithmetic ----
  int32_t GetInputSync() const { return lTransferSync; }
  // Bytes of one input line over all planes.
  int32_t GetInputLineSync() const { return lTransferSync * lTrueSpp; }
  // n rounded down to whole transfer lines; 0 without a transfer line width.
  int32_t RoundToInputSync(int32_t n) const;
  // Whole input lines in n bytes; bytes that are not a whole number of lines are reported in a
  // box ("line packing error") and the quotient is used. 0 without an input line width.
  int32_t BytesToInputLines(int32_t n) const;
  // 0 for 0; else the smaller of n and the lines still owed to the page (never below 0).
  int32_t ClampToLinesLeft(int32_t n) const;
  // The lines received so far that lie below the upper offset.
  int32_t GetCarryLines() const { return lCarryLines - lUpperOffset; }
  // Keeps the block's last GetCarryLines() lines (at most all of them), moved to the start of its
  // buffer, as its only content; none (height 0) when that count is not above 0. With the block's
  // lines counted in lCarryLines first, this drops the lines above the upper offset.
  void CarryOverLines(CImageInfo& image) const;
  void ResetLineCounters() { lCarryLines = lLinesDone = 0; }

 private:
  bool State(uint32_t dwBit) const { return (dwScannerState & dwBit) != 0; }
  bool State2(uint32_t dwBit) const { return (dwScannerState2 & dwBit) != 0; }
};

// Whether a thread id is another thread than the caller.
bool IsOtherThread(DWORD dwThreadId);

// Frees the blocks a record owns that no other record shares (the OCR areas, the add-on imprint
// and the deskew corners) and leaves their fields empty. The shading and gamma records it points
// at may be the driver's own: SDKDriverC::FreeFilterParamsData tells them apart.
void FreeOwnedBlocks(CFilterParams& record);

// The filter thread's page parameters: one record with its line counters, all zero when made.
class FilterParams : public CFilterParams {
 public:
  FilterParams() = default;
  virtual ~FilterParams() = default;
  FilterParams(const FilterParams&) = delete;
  FilterParams& operator=(const FilterParams&) = delete;
};
