// The driver log's view of a page's parameter block.
#include <cstdint>

#include "classlib/DriverLog.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/SDKDriverC.h"

namespace {

// An address as the log shows it: its low 32 bits.
unsigned LoggedWord(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// Writes the block to the log one field a line and changes nothing in it. ScanForwardTagsPage
// calls it last, once the compression and table pointers are settled. A null block or a
// switched-off log returns before any formatting. Several labels differ from the field they print,
// so search by the field when tracing a value.
void SDKDriverC::DumpImageParameters(const CFilterParams* pTIP) {
  if (!pTIP || GetWriteLogMode() == 0) return;
  const CFilterParams& p = *pTIP;
  WriteLog("Parameters are");
  LogPrintf("  ScanPageWidth=%d", static_cast<int>(p.lScanPageWidth));
  LogPrintf("  ScanPageLength=%d", static_cast<int>(p.lScanPageLength));
  // The depth the filter works at, not always the one asked for: a one-bit page with deskew on
  // shows 8 here and 1 under TrueBitsPerSample.
  LogPrintf("  BitsPerSample=%d", static_cast<int>(p.lBps));
  LogPrintf("  SamplesPerPixel=%d", static_cast<int>(p.lSpp));
  // From ScanForwardTagsPage this is 2 for colour, 1 for grey or for a one-bit page worked on in 8
  // bits, and 0 for plain one-bit.
  LogPrintf("  Photo=%d", static_cast<int>(p.lPhotometric));
  LogPrintf("  Planar=%d", static_cast<int>(p.lPlanar));
  LogPrintf("  Comp=%d", static_cast<int>(p.lCompression));
  LogPrintf("  bProcess=%d", static_cast<int>(p.lProcessThisPage));
  LogPrintf("  TransferWidthSync=%d", static_cast<int>(p.lTransferSync));
  LogPrintf("  Width=%d", static_cast<int>(p.lWidth));
  LogPrintf("  Length=%d", static_cast<int>(p.lLength));
  // Printed as numerator and denominator, so a pass with its own resolution of 300 shows 300/1.
  LogPrintf("  XRes=%d/%d", static_cast<int>(p.ratXRes.lNumerator), static_cast<int>(p.ratXRes.lDenominator));
  LogPrintf("  YRes=%d/%d", static_cast<int>(p.ratYRes.lNumerator), static_cast<int>(p.ratYRes.lDenominator));
  LogPrintf("  Fillorder=%d", static_cast<int>(p.lFillOrder));
  // The true size comes from the scan-area territory, while Width and Length above come from the
  // margin territory, so the two pairs can differ when deskew is on.
  LogPrintf("  TrueWidth=%d", static_cast<int>(p.lTrueWidth));
  LogPrintf("  TrueLength=%d", static_cast<int>(p.lTrueLength));
  LogPrintf("  TrueBitsPerSample=%d", static_cast<int>(p.lTrueBps));
  LogPrintf("  TrueSamplesPerPixel=%d", static_cast<int>(p.lTrueSpp));
  LogPrintf("  NegaPosi=%d", static_cast<int>(p.lNegaPosi));
  LogPrintf("  NegaPosiJudge=%d", static_cast<int>(p.lNegaPosiMode));
  LogPrintf("  Brightness=%d", static_cast<int>(p.lBrightness));
  LogPrintf("  Contrast=%d", static_cast<int>(p.lContrast));
  // The state words are sets of bits, hence the hexadecimal.
  LogPrintf("  ScannerState=0x%08x", static_cast<unsigned>(p.dwScannerState));
  LogPrintf("  ScannerState2=0x%08x", static_cast<unsigned>(p.dwScannerState2));
  LogPrintf("  PresentTransferLine=%d", static_cast<int>(p.lCarryLines));
  LogPrintf("  XPosition=%d", static_cast<int>(p.lXPosition));
  LogPrintf("  YPosition=%d", static_cast<int>(p.lYPosition));
  // In dots, converted from millimetres with truncation: 5 mm at 300 dpi is 5 * 10 * 300 / 254 =
  // 59. The resolution is the setting's, even when the pass has its own.
  LogPrintf("  Margin=%d", static_cast<int>(p.lMargin));
  LogPrintf("  UpperOffsetLine=%d", static_cast<int>(p.lUpperOffset));
  LogPrintf("  LowerOffsetLine=%d", static_cast<int>(p.lLowerOffset));
  LogPrintf("  EdgeEmphasis=%d", static_cast<int>(p.lEdgeEmphasisIntensity));
  LogPrintf("  FrontDropOut=%d", static_cast<int>(p.lFrontDropout));
  LogPrintf("  BackDropOut=%d", static_cast<int>(p.lBackDropout));
  LogPrintf("  ColorEmphasis=%d", static_cast<int>(p.lColorEnhance));
  // Only the address is logged, never the table. The driver owns the gamma and shading data; the
  // block merely points at them.
  LogPrintf("  pbGammaData=0x%08x", LoggedWord(p.pbGammaData));
  LogPrintf("  pFrontBackShadingData=0x%08x", LoggedWord(p.pFrontBackShadingData));
  LogPrintf("  CondenserLensPosition=%d", static_cast<int>(p.lCondenserLensPosition));
  LogPrintf("  UsedBitsPerSample=%d", static_cast<int>(p.lUsedBps));
  LogPrintf("  AEFaintAdjustment=%d", static_cast<int>(p.lAEFaintAdjustment));
  LogPrintf("  BorderMode=%d", static_cast<int>(p.lBorderMode));
  LogPrintf("  ImageSensorValidWidth=%d", static_cast<int>(p.lSensorValidWidth));
  LogPrintf("  AbsoluteXPosition=%d", static_cast<int>(p.lAbsXPosition));
  LogPrintf("  AbsoluteYPosition=%d", static_cast<int>(p.lAbsYPosition));
  LogPrintf("  CropDetect=%d", static_cast<int>(p.lCropDetect));
  LogPrintf("  CropMethod=%d", static_cast<int>(p.lCropMethod));
  LogPrintf("  TransparencyType=%d", static_cast<int>(p.lTransparencyType));
  LogPrintf("  AddScaleWidth=%d", static_cast<int>(p.lAddScaleWidth));
  LogPrintf("  AddScaleLength=%d", static_cast<int>(p.lAddScaleLength));
  LogPrintf("  BoderMaginMM=%d", static_cast<int>(p.lBorderMarginMm));
  // This field is held as a number, not a pointer, so it is cast directly instead of going through
  // LoggedWord.
  LogPrintf("  lpDetectBarcodeInfo=0x%08x", static_cast<unsigned>(p.lpBarcodeInfo));
  LogPrintf("  lpOcrArea=0x%08x", LoggedWord(p.lpOcrArea));
  LogPrintf("  ImageWidthRatio=%d/%d", static_cast<int>(p.ratImageWidthPercentage.lNumerator),
            static_cast<int>(p.ratImageWidthPercentage.lDenominator));
  LogPrintf("  ImageLengthRatio=%d/%d", static_cast<int>(p.ratImageLengthPercentage.lNumerator),
            static_cast<int>(p.ratImageLengthPercentage.lDenominator));
  LogPrintf("  TextEnhancedMode=%d", static_cast<int>(p.lTextEnhancedMode));
  LogPrintf("  TextEnhancedBrightness=%d", static_cast<int>(p.lTextEnhancedBrightness));
  LogPrintf("  Page_Packing_Mode=%d", static_cast<int>(p.lPagePackingMode));
  LogPrintf("  lpAddonInfo=0x%08x", LoggedWord(p.lpAddonInfo));
  LogPrintf("  FilterIndex=%d", static_cast<int>(p.nFilterIndex));
  // In degrees. Unless direction recognition supplies the angle, it is the orientation setting *
  // 90 - 90, so setting 1 gives 0 and setting 2 gives 90.
  LogPrintf("  ImageRotateAngle=%d", static_cast<int>(p.lRotationAngle));
  // Read this together with Comp: when a page is transferred as JPEG although the settings ask for
  // another compression, Comp shows 6 and this shows 1.
  LogPrintf("  TrueComp=%d", static_cast<int>(p.lJpegMode));
}
