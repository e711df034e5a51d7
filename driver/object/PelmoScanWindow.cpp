// The KM-310's SET WINDOW: one side's 52-byte window from the settings of that side's window,
// and the fixed window of SetWindow.
#include <cstdlib>
#include <utility>

#include "classlib/DriverLog.h"
#include "driver/commands/ModelBlocks.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/settings/TextEnhancementTags.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"

namespace {

constexpr int32_t kWindowUnit = 1200;
// The brightness settings' value for automatic brightness: the page chain adjusts the page, so
// the scanner scans at its own default level (a window brightness of 0).
constexpr int32_t kWindowAutoBrightness = -3;

// The contrast steps 1 to 7 on the scanner's scale: 1, 43, 85, 128, 170, 212, 255. Automatic
// contrast (0, which the contrast settings read while a gamma table is in force) is no step:
// the scanner keeps its own (0), as for automatic brightness. Scaled as a step it would be -41,
// sent as a steep contrast of 215.
int32_t ContrastStepToScale(int64_t lStep) {
  return lStep < 1 ? 0 : static_cast<int32_t>((lStep - 1) * 254 / 6 + 1);
}

int32_t UnitsToPixels(int32_t lUnits, int32_t lResolution) {
  return static_cast<int32_t>(static_cast<int64_t>(lUnits) * lResolution / kWindowUnit);
}

void LogWindowGeometry(int32_t x, int32_t y, int32_t w, int32_t l, int32_t xres, int32_t yres) {
  if (GetWriteLogMode() == 0) return;
  LogPrintf("SetWindowData  XAxisUpperLeft=%d, YAxisUpperLeft=%d, WindowWidth=%d, WindowLength=%d, "
            "XAxisResolution=%d, YAxisResolution=%d",
            x, y, w, l, xres, yres);
}

}  // namespace

int32_t PelmoDriverC::SetWindowData(const SetWindowParam* pParam) {
  SDKReadMemoC::Scope memo(this);  // the settings are worked out once here
  if (!pParam) throw ZON_ERR_PARAM;
  DriverCommandData& d = pM->m_CommandData;
  const bool bBack = pParam->bBack != 0;
  const int32_t side = bBack ? 1 : 0;
  const bool bReverse = SettingLong(TagMember::ReverseScanType) != 0;

  // Every setting below is this side's window's: +n for the front, -n for the back (the other way
  // round with the sides reversed), n the window selected on entry.
  WindowGuard guard(*this);
  if ((SettingLong(TagMember::TagReadPage) & 4) == 0) {
    const int32_t n = guard.Saved() == 0 ? 1 : std::abs(guard.Saved());
    guard.Select(bBack != bReverse ? -n : n);
  }

  ScanArea& size = pM->m_ScanArea[side];
  model::SetWindowCDB cdb;
  model::SetWindowData data;

  const uint16_t xres = static_cast<uint16_t>(pParam->lXResolution != 0 ? pParam->lXResolution
                                                                        : SettingResolution(TagMember::XResolution));
  const uint16_t yres = static_cast<uint16_t>(pParam->lYResolution != 0 ? pParam->lYResolution
                                                                        : SettingResolution(TagMember::YResolution));
  data.XAxisResolution.Set(xres);
  data.YAxisResolution.Set(yres);

  // Geometry in device units.
  const bool bScan = pM->m_ScannerState.bScan != 0;
  const bool bAutoSize = SettingLong(TagMember::TagAutoSize) != 0;
  const bool bDeskew = SettingLong(TagMember::RuvDeskew) != 0;
  int32_t left = 0, top = 0, width = 0, length = 0;
  if (bAutoSize && size.bSizeNotice) {
    const int32_t lMargin = bDeskew ? 10 : SettingLong(TagMember::Margin);
    int32_t area[4] = {};
    GetScanAreaDots(area, kWindowUnit, false);
    ImageTerritory territory{};
    ImageTerritoryPLUS_Margin(territory, area, lMargin, side, kWindowUnit, xres);
    left = territory.lUpperLeftX, top = territory.lUpperLeftY, width = territory.lWidth, length = territory.lLength;
  } else if (bAutoSize) {
    // The whole width and length the scanner takes, from 10 mm before the leading edge.
    top = -(10 * 10 * kWindowUnit / 254);
    width = GetMaxWidthAtResolution(kWindowUnit);
    length = LengthToDeviceUnits(kWindowUnit);
  } else {
    const int32_t lMargin = bDeskew ? 10 : 0;
    const bool bReSamplingWindow = d.ReSamplingMode.IsOn() && !bScan;
    int32_t area[4] = {};
    GetScanAreaDots(area, kWindowUnit, false);
    ImageTerritory territory{};
    if (bReSamplingWindow) {
      ImageTerritoryPLUS_Margin(territory, area, lMargin + 1, side, kWindowUnit, 0);  // a millimetre more
    } else {
      ImageTerritoryPLUS_Margin(territory, area, lMargin, side, kWindowUnit, xres);
    }
    left = territory.lUpperLeftX, top = territory.lUpperLeftY, width = territory.lWidth, length = territory.lLength;
    size.lXPosition = UnitsToPixels(left, xres);
    size.lYPosition = UnitsToPixels(top, yres);
    size.lWidth = UnitsToPixels(width, xres);
    size.lLength = UnitsToPixels(length, yres);
  }
  LogWindowGeometry(left, top, width, length, xres, yres);

  // The first window of a scan is kept; the windows sent while it runs stay inside it.
  ScanWindowRect& rect = d.aWindowRect[side];
  if (!bScan) {
    rect = {left, top, left + width, top + length};
    // Measuring, the scanner reads the sheet on to its trailing edge: the later windows may reach
    // the end of the longest sheet, past this window's end, which starts before the leading edge.
    if (bAutoSize && !size.bSizeNotice && top < 0) rect.lBottom = length;
  } else if (!bAutoSize || size.bSizeNotice) {
    if (left < rect.lLeft) left = rect.lLeft;
    if (left + width > rect.lRight) left = rect.lRight - width;
    if (top < rect.lTop) top = rect.lTop;
    if (top + length > rect.lBottom) top = rect.lBottom - length;
    LogWindowGeometry(left, top, width, length, xres, yres);
    // A window larger than the kept one is sent as clamped, with a note in the log.
    if (width > rect.lRight - rect.lLeft) LogPrintf("Diagnostic: (signed)WindowWidth <= lpRect->right - lpRect->left");
    if (length > rect.lBottom - rect.lTop) LogPrintf("Diagnostic: (signed)WindowLength <= lpRect->bottom - lpRect->top");
  }
  data.XAxisUpperLeft.Set(static_cast<uint32_t>(left));
  data.YAxisUpperLeft.Set(static_cast<uint32_t>(top));
  data.WindowWidth.Set(static_cast<uint32_t>(width));
  data.WindowLength.Set(static_cast<uint32_t>(length));

  // Brightness (also the threshold) and contrast.
  const bool bFilterAsc = SettingLong(TagMember::FilterAsc) != 0;
  const bool bTextEnhancedEx = SettingLong(TagMember::FilterTextEnhancedEx) != 0;
  const int32_t lTextMode = SettingLong(TagMember::FilterTextEnhancedMode);
  const bool bTextModeScanner = lTextMode == 2 || lTextMode == 3;
  int32_t brightness = 0, contrast = 0;
  if (bFilterAsc) {
    const int64_t levels = d.lFilterAscLevels > 1 ? d.lFilterAscLevels : 2;
    brightness = static_cast<int32_t>((SettingLong(TagMember::FilterAscBrightness) - 1) * 254 / (levels - 1) + 1);
  } else if (bTextEnhancedEx) {
    if (bTextModeScanner) {
      brightness = TextEnhanceBrightnessScanValue();
      contrast = TextEnhanceContrastScanValue();
    }
  } else {
    const bool bBackSettings = bBack != bReverse;
    if (pParam->lBrightness != 0) {
      brightness = pParam->lBrightness & 0xFF;
    } else if (bBackSettings && SettingLong(TagMember::BrightnessBackEnabled) != 0) {
      brightness = SettingLong(TagMember::BrightnessBack);
    } else {
      brightness = SettingLong(TagMember::Brightness);
    }
    if (brightness == kWindowAutoBrightness) brightness = 0;
    const int32_t lStep = bBackSettings && SettingLong(TagMember::ContrastBackEnabled) != 0
                              ? SettingLong(TagMember::ContrastBack)
                              : SettingLong(TagMember::Contrast);
    contrast = ContrastStepToScale(lStep);
  }

  // JPEG when the batch compresses, or when the transfer mode asks for it; never for a prescan.
  const bool bPreScan = SettingLong(TagMember::TagPreScan) != 0;
  auto applyJpegRule = [&] {
    if (bPreScan) return;
    if (d.lBatchCompression == 6) {
      data.CompressionType.Set(kCompressionJpeg);
      data.CompressionArgument.Set(static_cast<uint8_t>(SettingLong(TagMember::JpegCompressionFactor)));
    } else if (SettingLong(TagMember::TransferMode) == 1) {
      data.CompressionType.Set(kCompressionJpeg);
      data.CompressionArgument.Set(static_cast<uint8_t>(SettingLong(TagMember::TransferHighJpegQuality)));
    }
  };

  const int32_t spp = pParam->lSamplesPerPixel;
  const int32_t bps = pParam->lBitsPerSample;
  const int32_t neutralBrightness = d.lTextEnhanceBrightness;
  const int32_t neutralContrast = ContrastStepToScale(d.lTextEnhanceContrast);
  uint8_t composition = 5;
  uint8_t bitsPerPixel = 8;
  if (spp == 0 && bps == 0) {
    const int32_t settingBits = SettingLong(TagMember::BitsPerSample);
    const int32_t settingSamples = SettingLong(TagMember::SamplesPerPixel);
    if (settingBits != 1) applyJpegRule();
    if (settingBits == 1) {
      if (SettingLong(TagMember::FilterAsc) == 1) {
        data.AEmode.Set(1);
      } else if (bTextEnhancedEx && bTextModeScanner) {
        data.AEmode.Set(3);
      }
    }
    if (settingSamples != 1) {
      composition = 5;
    } else if (settingBits != 1) {
      composition = 2;
    } else {
      composition = 0;
      bitsPerPixel = 1;
      if (d.lPageBitsPerSample == 1) {
        if (SettingLong(TagMember::FilterTextEnhanced) != 0) {
          composition = 2, bitsPerPixel = 8;
          brightness = neutralBrightness, contrast = neutralContrast;
        } else if (bDeskew) {
          // Grey, straightened and then made one bit by the page chain. Line art is cut there at
          // the brightness, so the scanner keeps its own; the dithered page's dots follow the
          // grey, which therefore carries the brightness.
          composition = 2, bitsPerPixel = 8;
          if (!DitherIsCode2()) brightness = neutralBrightness;
        } else if (DitherIsCode2()) {
          composition = 1;
        }
      }
    }
  } else if (spp == 1 && bps == 1) {
    if (pParam->lBinaryKind == 1) {
      composition = 2, bitsPerPixel = 8;
      brightness = neutralBrightness, contrast = neutralContrast;
    } else if (ScannerSendsGreyFor(spp, bps)) {  // deskew: grey, straightened, then one bit
      composition = 2, bitsPerPixel = 8;
      if (pParam->lBinaryKind != 2) brightness = neutralBrightness;  // cut at the brightness later
    } else if (pParam->lBinaryKind == 2) {
      composition = 1, bitsPerPixel = 1;
    } else {
      composition = 0, bitsPerPixel = 1;
      brightness = (pParam->lBrightness & 0xFF) != 0 ? (pParam->lBrightness & 0xFF)
                                                       : SettingLong(TagMember::BrightnessManual);
      contrast = ContrastStepToScale(SettingLong(TagMember::ContrastManual));
    }
  } else {
    applyJpegRule();
    composition = spp == 1 ? 2 : 5;
    bitsPerPixel = static_cast<uint8_t>(bps & 0xFF);
  }
  data.Brightness.Set(static_cast<uint8_t>(brightness));
  data.Threshold.Set(static_cast<uint8_t>(brightness));
  data.Contrast.Set(static_cast<uint8_t>(contrast));
  data.ImageComposition.Set(composition);
  data.BitsPerPixel.Set(bitsPerPixel);

  data.WindowIdentifier.Set(static_cast<uint8_t>(side + (bScan ? 2 : 0)));
  const bool bGamma = SettingLong(TagMember::Gamma) != 0 ||
                      (SettingLong(TagMember::FilterTextEnhanced) != 0 && lTextMode == 3);
  data.GRC.Set(bGamma ? 1 : 0);
  data.HighSpeed.Set(SettingLong(TagMember::TagImageQuality) == 0 ? 1 : 0);

  // What was sent, for the page flow.
  const int32_t rotation = data.Rotation.Get();
  SentWindowRecord& sent = d.SentWindow;
  sent.lRotation = rotation;
  sent.alRotation[side] = rotation;
  sent.lBitsPerPixel = bitsPerPixel;
  sent.lImageComposition = composition;
  sent.lCompressionType = data.CompressionType.Get();
  sent.lXResolution = xres;
  sent.lYResolution = yres;
  sent.lUpperLeftX = sent.lUpperLeftX2 = left;
  sent.lUpperLeftY = sent.lUpperLeftY2 = top;
  sent.lWidth = width;
  sent.lLength = length;
  sent.lWindowIdentifier = data.WindowIdentifier.Get();
  // The generic image read's view of the last window.
  d.lRotation = rotation;
  d.alRotation[side] = rotation;
  d.lBitsPerPixel = bitsPerPixel;
  d.lImageComposition = composition;
  d.lCompressionType = sent.lCompressionType;

  // The side's raster: both pixel counts at the X resolution.
  SideRasterRecord& raster = d.aSideRaster[side];
  raster.lUpperLeftX = left;
  raster.lUpperLeftY = top;
  int32_t rasterWidth = width, rasterLength = length;
  if (rotation == 90 || rotation == 270) std::swap(rasterWidth, rasterLength);
  raster.lResolution = xres;
  raster.lRotation = rotation;
  raster.lPixelsPerLine = UnitsToPixels(rasterWidth, xres);
  raster.lLines = UnitsToPixels(rasterLength, xres);
  raster.lBitsPerPixel = bitsPerPixel;
  raster.lImageComposition = composition;
  const int64_t lineBytes = raster.SentLineBytes();
  raster.lBytesPerLine = static_cast<int32_t>((lineBytes + 1) / 2 * 2);
  raster.lBufferSize = static_cast<int32_t>((static_cast<int64_t>(raster.lLines) + 16) * raster.lBytesPerLine);

  WriteData(&cdb, &data, 0);
  WriteLog("SetWindow");
  return 0;
}

int32_t PelmoDriverC::SetWindow() {
  model::SetWindowFixedCDB cdb;
  model::SetWindowFixedData data;
  WriteData(&cdb, &data, 0);
  WriteLog("SetWindow");
  return 0;
}

void PelmoDriverC::SetWindowAll() {
  ModeSelect();
  SetWindow();
}

int32_t PelmoDriverC::TextEnhanceBrightnessScanValue() { return Tags().TextEnhanceBrightness.GetScanValue(); }

int32_t PelmoDriverC::TextEnhanceContrastScanValue() { return Tags().TextEnhanceContrast.GetScanValue(); }
