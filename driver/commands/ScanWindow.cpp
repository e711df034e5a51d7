// SET WINDOW: the geometry and image format of one side's scan window.
#include <cstdlib>

#include "classlib/DriverLog.h"
#include "driver/commands/DriverCommands.h"
#include "kit/device/SDKCmdC.h"
#include "kit/base/ZonCodes.h"

namespace {

// SET WINDOW (0x24) of one 52-byte parameter list, as the common operation declares it.
class CommonSetWindowCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x24};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved_551{this, "reserved_551", 1};
  SDKCmdBytesC reserved_552{this, "reserved_552", 1};
  SDKCmdBytesC reserved_553{this, "reserved_553", 1};
  SDKCmdBytesC reserved_554{this, "reserved_554", 1};
  // 52 is the eight-byte header plus the 44-byte descriptor of CommonSetWindowData. A field added
  // there changes this number and WindowDescripterLength together.
  SDKCmd3ByteC TransferLength{this, "TransferLength", 52};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "SetWindowCDB"};
};

// The window header and one 44-byte window descriptor; positions and sizes in 1/1200 inch.
class CommonSetWindowData : public SDKCmdC {
 public:
  // The header is these six bytes and the length word. The descriptor starts at the window
  // identifier and its fields add up to 44 bytes, which puts bitfield37 and bitfield50 at the byte
  // offsets in their names.
  SDKCmdBytesC reserved_560{this, "reserved_560", 6};
  SDKCmdWordC WindowDescripterLength{this, "WindowDescripterLength", 44};
  SDKCmdByteC WindowIdentifier{this, "WindowIdentifier", 0};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC Auto{this, "Auto", 0x01};
  SDKCmdWordC XAxisResolution{this, "XAxisResolution", 300};
  SDKCmdWordC YAxisResolution{this, "YAxisResolution", 300};
  SDKCmdDwordC XAxisUpperLeft{this, "XAxisUpperLeft", 0};
  SDKCmdDwordC YAxisUpperLeft{this, "YAxisUpperLeft", 0};
  SDKCmdDwordC WindowWidth{this, "WindowWidth", 2544};
  SDKCmdDwordC WindowLength{this, "WindowLength", 3300};
  SDKCmdByteC Brightness{this, "Brightness", 0};
  SDKCmdByteC Threshold{this, "Threshold", 0};
  SDKCmdByteC Contrast{this, "Contrast", 0};
  SDKCmdByteC ImageComposition{this, "ImageComposition", 2};
  SDKCmdByteC BitsPerPixel{this, "BitsPerPixel", 8};
  SDKCmdWordC HalftonePattern{this, "HalftonePattern", 0};
  SDKCmdBitFieldC bitfield37{this};
  SDKCmdBitsC PaddingType{this, "PaddingType", 0x07};
  SDKCmdBitsC RGBFormat{this, "RGBFormat", 0x70, 2};
  SDKCmdBitsC RIF{this, "RIF", 0x80};
  SDKCmdWordC BitOrdering{this, "BitOrdering", 0};
  // SetWindowData leaves this at zero and records that zero as the compression type of the page.
  SDKCmdByteC CompressionType{this, "CompressionType", 0};
  SDKCmdByteC CompressionArgument{this, "CompressionArgument", 0};
  SDKCmdBytesC reserved_586{this, "reserved_586", 6};
  SDKCmdWordC Rotation{this, "Rotation", 0};
  SDKCmdBitFieldC bitfield50{this};
  SDKCmdBitsC GRC{this, "GRC", 0x08};
  SDKCmdBitsC AEmode{this, "AEmode", 0x03};
  SDKCmdBytesC reserved_592{this, "reserved_592", 1};
  SDKCmdEndC end{this, "SetWindowData"};
};

// Runs its action when the scope ends, also on an exception; a failure of the action itself is
// not allowed to replace the code on its way out.
template <class Action>
class OnScopeExit {
 public:
  explicit OnScopeExit(Action action) : m_action(action) {}
  ~OnScopeExit() {
    // A destructor that lets an exception out ends the program, so whatever the action throws is
    // dropped here.
    try {
      m_action();
    } catch (...) {
    }
  }
  // A copy would run the action a second time.
  OnScopeExit(const OnScopeExit&) = delete;
  OnScopeExit& operator=(const OnScopeExit&) = delete;

 private:
  Action m_action;
};

// The contrast steps 1 to 7 on the scanner's scale: 1, 43, 85, 128, 170, 212, 255.
int32_t ContrastOnScale(int32_t lStep) { return (lStep - 1) * 254 / 6 + 1; }

// Converts between resolutions, with the product in 64 bits so that it cannot overflow, and cuts
// toward zero: 10200 units at 1200 become 2550 at 300. lFrom must not be zero.
int32_t Scale(int32_t lValue, int32_t lTo, int32_t lFrom) {
  return static_cast<int32_t>(static_cast<int64_t>(lValue) * lTo / lFrom);
}

void LogWindow(int32_t x, int32_t y, int32_t w, int32_t l, int32_t xres, int32_t yres) {
  if (GetWriteLogMode() == 0) return;
  LogPrintf("SetWindowData  XAxisUpperLeft=%d, YAxisUpperLeft=%d, WindowWidth=%d, WindowLength=%d, "
            "XAxisResolution=%d, YAxisResolution=%d",
            x, y, w, l, xres, yres);
}

}  // namespace

// Packs the arguments for SetWindowData. A zero resolution or brightness means that the setting is
// used, and samples and bits that are both zero take the image format from the settings.
int32_t DriverCommandsC::SetWindowPrepare(uint8_t bBack, uint8_t bReSampling, int32_t lSamplesPerPixel,
                                          int32_t lBitsPerSample, int32_t lXResolution,
                                          int32_t lYResolution, int32_t lBinaryKind, int32_t lBrightness,
                                          int32_t lReserved) {
  SetWindowParam param{bBack, bReSampling, lSamplesPerPixel, lBitsPerSample, lXResolution,
                       lYResolution, lBinaryKind, lBrightness, lReserved};
  return SetWindowData(&param);
}

// Selects the side's window settings, works out the geometry, then the tone values and the image
// format, and sends them as one block. What later steps need is kept in CommandData on the way. A
// null parameter throws before anything is changed.
int32_t DriverCommandsC::SetWindowData(const SetWindowParam* pParam) {
  if (!pParam) throw ZON_ERR_PARAM;
  DriverCommandData& d = CommandData();
  const int32_t side = pParam->bBack ? 1 : 0;
  // Keeps the divisions below from meeting a zero base.
  const int32_t base = d.wBaseResolution ? d.wBaseResolution : 1200;

  // The settings are those of the side's window: +n for the front, -n for the back (the other
  // way round when the sides are reversed), n the window selected on entry.
  const int32_t lEntryWindow = SettingLong(TagMember::Window);
  // Has to exist before the selection changes below. It puts the entry window back on each way
  // out, also when a setting or the final write throws.
  OnScopeExit restoreWindow([&] { SetSettingLong(TagMember::Window, lEntryWindow); });
  const bool reverse = SettingLong(TagMember::ReverseScanType) != 0;
  if ((SettingLong(TagMember::TagReadPage) & 4) == 0) {
    // No selection counts as window 1. The 64-bit absolute value is needed because the lowest
    // 32-bit number has no positive counterpart.
    const int64_t n = lEntryWindow == 0 ? 1 : std::llabs(static_cast<int64_t>(lEntryWindow));
    // Reversal swaps the sides: with window 2 selected on entry, the front side uses +2, or -2
    // when reversed, and the back side the opposite.
    const bool backWindow = (side == 1) != reverse;
    SetSettingLong(TagMember::Window, static_cast<int32_t>(backWindow ? -n : n));
  }

  ScanWindowRecord& record = d.aWindow[side];
  ScanWindowRect& rect = d.aWindowRect[side];
  // The model's window block: the common SET WINDOW leaves its high-speed bit 0.
  CommonSetWindowCDB cdb;
  CommonSetWindowData data;

  const uint16_t xres = static_cast<uint16_t>(pParam->lXResolution ? pParam->lXResolution
                                                                   : SettingResolution(TagMember::XResolution));
  const uint16_t yres = static_cast<uint16_t>(pParam->lYResolution ? pParam->lYResolution
                                                                   : SettingResolution(TagMember::YResolution));
  data.XAxisResolution.Set(xres);
  data.YAxisResolution.Set(yres);

  // Geometry in base-resolution units.
  const bool autoSize = SettingLong(TagMember::TagAutoSize) != 0;
  const bool deskew = SettingLong(TagMember::RuvDeskew) != 0;
  // Three cases follow: automatic size with a measured area, automatic size without one, and a
  // fixed page size. The last one also fills in the side's record.
  const bool wholeWidth = autoSize && !record.bMeasuredArea;
  int32_t x = 0, y = 0, w = 0, l = 0;
  if (autoSize && record.bMeasuredArea) {
    int32_t area[4] = {};
    GetPageSizeRangePixels(area, base);
    ImageTerritory territory{};
    ImageTerritoryPLUS_Margin(territory, area, deskew ? 10 : 0, side, base, xres);
    x = territory.lUpperLeftX, y = territory.lUpperLeftY, w = territory.lWidth, l = territory.lLength;
  } else if (wholeWidth) {
    // The whole width and length the scanner takes, starting a margin above the top edge.
    int32_t mm = 10;
    if (!deskew) {
      // Without deskew the margin is the user's. A negative one is dropped only under automatic
      // size method 1; otherwise it moves the start below the top edge.
      mm = SettingLong(TagMember::Marginmm);
      if (mm < 0 && SettingLong(TagMember::TagAutoSizeMedthod) == 1) mm = 0;
    }
    // An inch is 254 tenths of a millimetre: 10 mm at base 1200 gives 10 * 10 * 1200 / 254 = 472,
    // so y is -472. x stays 0.
    y = -static_cast<int32_t>(static_cast<int64_t>(mm) * 10 * base / 254);
    w = GetMaxWidthAtResolution(base);
    l = LengthToDeviceUnits(base);
  } else {
    // Before the scan of a re-sampled page the area is taken at the base resolution and
    // without a negative margin.
    const bool beforeReSampling = d.ReSamplingMode.IsOn() && !d.bScanStarted;
    int32_t area[4] = {};
    GetPageSizeRangePixels(area, base);
    ImageTerritory territory{};
    const int32_t lMarginmm = SettingLong(TagMember::Marginmm);
    if (lMarginmm < 0 && beforeReSampling) {
      SetSettingLong(TagMember::Marginmm, 0);
      // Ends with this block, so the user's margin is back as soon as the territory is worked out,
      // or if that throws.
      OnScopeExit restoreMargin([&] { SetSettingLong(TagMember::Marginmm, lMarginmm); });
      ImageTerritoryPLUS_Margin(territory, area, deskew ? 10 : 0, side, base, 0);
    } else {
      ImageTerritoryPLUS_Margin(territory, area, deskew ? 10 : 0, side, base, beforeReSampling ? 0 : xres);
    }
    x = territory.lUpperLeftX, y = territory.lUpperLeftY, w = territory.lWidth, l = territory.lLength;
    // The record is in pixels of the window's own resolution, while x, y, w and l stay in base
    // units: 600 at base 1200 is recorded as 150 for 300 dpi.
    record.lUpperLeftX = Scale(x, xres, base);
    record.lUpperLeftY = Scale(y, yres, base);
    record.lWidth = Scale(w, xres, base);
    record.lLength = Scale(l, yres, base);
  }
  LogWindow(x, y, w, l, xres, yres);

  // Windows sent once the scan has started stay inside the rectangle recorded before it; their
  // size is kept.
  if (!d.bScanStarted) {
    // Right and bottom are one past the last unit, which the comparisons below rely on.
    rect = {x, y, x + w, y + l};
  } else if (!wholeWidth) {
    // Moves the window without resizing it, which works for one no larger than the rectangle. With
    // edges 100 and 1100 and a width of 400, an x of 900 would end at 1300 and is moved to 700.
    if (x < rect.lLeft) x = rect.lLeft;
    if (x + w > rect.lRight) x = rect.lRight - w;
    if (y < rect.lTop) y = rect.lTop;
    if (y + l > rect.lBottom) y = rect.lBottom - l;
    LogWindow(x, y, w, l, xres, yres);
  }
  // A start above or left of the page goes out in two's complement: -472 becomes 0xFFFFFE28.
  data.XAxisUpperLeft.Set(static_cast<uint32_t>(x));
  data.YAxisUpperLeft.Set(static_cast<uint32_t>(y));
  data.WindowWidth.Set(static_cast<uint32_t>(w));
  data.WindowLength.Set(static_cast<uint32_t>(l));

  // Brightness, threshold and contrast.
  int32_t brightness = 0, contrast = 0;
  if (SettingLong(TagMember::FilterAsc) != 0) {
    const int32_t levels = d.lFilterAscLevels;
    const int64_t level = SettingLong(TagMember::FilterAscBrightness);
    // Spreads levels 1 to n evenly over 1 to 255: level 3 of 5 gives 2 * 254 / 4 + 1 = 128. A
    // single level would divide by zero and gets 1.
    brightness = levels > 1 ? static_cast<int32_t>((level - 1) * 254 / (levels - 1) + 1) : 1;
  } else if (SettingLong(TagMember::FilterTextEnhancedEx) != 0) {
    // In the other modes brightness and contrast both stay zero.
    if (SettingLong(TagMember::FilterTextEnhancedMode) == 2) {
      brightness = SettingLong(TagMember::TextEnhanceBrightness);
      contrast = SettingLong(TagMember::TextEnhanceContrast);
    }
  } else {
    brightness = pParam->lBrightness ? pParam->lBrightness : SettingLong(TagMember::Brightness);
    const bool back = side == 1 || (reverse && side == 0);
    const int32_t step = back && SettingLong(TagMember::ContrastBackEnabled) != 0
                             ? SettingLong(TagMember::ContrastBack)
                             : SettingLong(TagMember::Contrast);
    contrast = ContrastOnScale(step);
  }

  const int32_t spp = pParam->lSamplesPerPixel;
  const int32_t bps = pParam->lBitsPerSample;
  // Both must be zero. One non-zero value is enough to take the format from the parameters.
  const bool fromSettings = spp == 0 && bps == 0;
  // Zero when the parameters give the format, which also keeps the AE mode below at its default.
  const int32_t settingBits = fromSettings ? SettingLong(TagMember::BitsPerSample) : 0;
  if (fromSettings && settingBits == 1) {
    if (SettingLong(TagMember::FilterAsc) == 1) {
      data.AEmode.Set(1);
    } else if (SettingLong(TagMember::FilterTextEnhancedEx) != 0 &&
               SettingLong(TagMember::FilterTextEnhancedMode) == 2) {
      data.AEmode.Set(3);
    }
  }

  // Image composition: 0 bi-level, 1 dithered, 2 grey, 5 colour.
  uint8_t composition = 5;
  uint8_t bitsPerPixel = 8;
  if (!fromSettings) {
    if (spp == 1 && bps == 1) {
      composition = 0;
      bitsPerPixel = 1;
      // Replaces the values chosen above: a bi-level window requested by the parameters follows
      // the manual settings.
      brightness = SettingLong(TagMember::BrightnessManual);
      contrast = ContrastOnScale(SettingLong(TagMember::ContrastManual));
    } else {
      composition = spp == 1 ? 2 : 5;
      bitsPerPixel = static_cast<uint8_t>(bps);
    }
  } else {
    const int32_t settingSamples = SettingLong(TagMember::SamplesPerPixel);
    if (settingSamples == 1 && settingBits == 1) {
      composition = 0;
      bitsPerPixel = 1;
      if (d.lPageBitsPerSample == 1) {
        if (SettingLong(TagMember::FilterTextEnhanced) != 0) {
          // A bi-level page with text enhancement is scanned in 8-bit grey, with the brightness
          // and contrast kept in the command data in place of those worked out above.
          composition = 2;
          bitsPerPixel = 8;
          brightness = d.lTextEnhanceBrightness;
          contrast = ContrastOnScale(d.lTextEnhanceContrast);
        } else if (DitherIsCode2()) {
          // Dithering changes only the composition; the window stays at one bit per pixel.
          composition = 1;
        }
      }
    } else if (settingSamples == 1) {
      // One sample with another bit setting is grey at 8 bits. More samples keep the starting
      // values, colour at 8 bits.
      composition = 2;
    }
  }
  data.Brightness.Set(static_cast<uint8_t>(brightness));
  // Brightness and threshold share one value, and only its low byte is sent.
  data.Threshold.Set(static_cast<uint8_t>(brightness));
  data.Contrast.Set(static_cast<uint8_t>(contrast));
  data.ImageComposition.Set(composition);
  data.BitsPerPixel.Set(bitsPerPixel);

  // Front and back are 0 and 1 before the scan starts, and 2 and 3 afterwards.
  data.WindowIdentifier.Set(static_cast<uint8_t>(side + (d.bScanStarted ? 2 : 0)));
  data.GRC.Set(SettingLong(TagMember::Gamma) != 0 ? 1 : 0);

  // Read back from the block, so the kept values are those being sent, and stored before the
  // write, so they stand even if it fails. ReadImageData inverts the data when lBitsPerPixel is 1
  // and looks at lCompressionType for a simulated page.
  d.alRotation[side] = data.Rotation.Get();
  d.lRotation = data.Rotation.Get();
  d.lBitsPerPixel = data.BitsPerPixel.Get();
  d.lImageComposition = data.ImageComposition.Get();
  d.lCompressionType = data.CompressionType.Get();

  WriteData(&cdb, &data, 0);
  WriteLog("SetWindow");
  return 0;
}

// Sends nothing and reports success; a window goes out through SetWindowData.
int32_t DriverCommandsC::SetWindow() { return 0; }

void DriverCommandsC::SetWindowAll() {}
