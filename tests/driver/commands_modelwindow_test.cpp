// The KM-310's SET WINDOW as the simulated scanner receives it: the window of each side from the
// settings of that side's window, its three area cases, the clamp into the first window of a
// scan, brightness, contrast, composition and JPEG rules, what is recorded of the window sent,
// and the fixed window of SetWindow.
#include <gtest/gtest.h>

#include <functional>

#include "commands_window_fixture.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

// Turns settings and request parameters into SET WINDOW blocks and checks the 52 bytes the
// simulated scanner received. A test changes settings through d(), calls Send, and reads fields by
// byte offset, high byte first, or looks at what the driver recorded about the window. Positions
// and sizes are in 1/1200 inch. State carries over from one Send to the next: the first window of
// a scan limits those sent while bScan is set, so the order of calls matters. Table tests
// therefore clear the settings and load the defaults before each case.
class ModelWindow : public WindowSettingsTest {
 protected:
  // The driver is started here for every test of this suite. ModelWindowFault uses the base class
  // directly, because its test has to start the scanner with a fault of its own.
  void SetUp() override {
    WindowSettingsTest::SetUp();
    StartWindowed();
  }
  // Sends one window and answers the parameter list the scanner received.
  Bytes Send(SetWindowParam param = {}) {
    // Without this, windows of earlier calls would be counted too, and the check for exactly one
    // would fail.
    ClearCommands();
    EXPECT_EQ(driver->SetWindowData(&param), 0);
    const std::vector<Bytes> windows = DataOf(0x24);
    EXPECT_EQ(windows.size(), 1u);
    // With nothing received the answer is an empty block, so a caller's at() throws instead of
    // reading past the end.
    return windows.empty() ? Bytes{} : windows.back();
  }
  // Fields not named here stay zero, so the request is for the front side. A brightness of 0
  // leaves the level to the settings.
  static SetWindowParam Request(int32_t samples, int32_t bits, int32_t kind = 0, int32_t brightness = 0) {
    SetWindowParam p{};
    p.lSamplesPerPixel = samples;
    p.lBitsPerSample = bits;
    p.lBinaryKind = kind;
    p.lBrightness = brightness;
    return p;
  }
};

TEST_F(ModelWindow, FrontWindowFromTheSettingsIsSentByteForByte) {
  const Bytes window = Send();
  // The 44 in the header is the length of what follows it: 52 - 8. Two-byte and four-byte numbers
  // have the high byte first, so 0x012C is 300 and 0x27D8 is 10200, which is 8.5 inches.
  const Bytes expected = {
      0, 0, 0, 0, 0, 0, 0, 44,              // header
      0, 0, 0x01, 0x2C, 0x01, 0x2C,         // id 0, 300 x 300 dpi
      0, 0, 0, 0, 0, 0, 0, 0,               // upper left
      0, 0, 0x27, 0xD8, 0, 0, 0x33, 0x90,   // 10200 x 13200: the letter page
      128, 128, 128, 2, 8,                  // brightness, threshold, contrast step 4, grey, 8 bits
      0, 0, 0x20, 0, 0, 0, 0,               // halftone, RGB format 2, bit order, no compression
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // reserved, rotation 0, no high speed, no gamma
  };
  EXPECT_EQ(window, expected);
  EXPECT_EQ(CommandsOf(0x24).at(0), (Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}));
  EXPECT_TRUE(Logged("SetWindowData  XAxisUpperLeft=0, YAxisUpperLeft=0, WindowWidth=10200, WindowLength=13200, "
                     "XAxisResolution=300, YAxisResolution=300"));
  EXPECT_TRUE(Logged("SetWindow"));

  const DriverCommandData& data = driver->pM->m_CommandData;
  EXPECT_EQ(data.SentWindow.lWidth, 10200);
  EXPECT_EQ(data.SentWindow.lLength, 13200);
  EXPECT_EQ(data.SentWindow.lImageComposition, 2);
  EXPECT_EQ(data.SentWindow.lBitsPerPixel, 8);
  EXPECT_EQ(data.SentWindow.lXResolution, 300);
  EXPECT_EQ(data.SentWindow.lWindowIdentifier, 0);
  const SideRasterRecord& raster = data.aSideRaster[0];
  // Pixels are units times resolution over 1200: 10200 * 300 / 1200 = 2550, and 13200 * 300 / 1200
  // = 3300. Grey at 8 bits takes one byte for each pixel.
  EXPECT_EQ(raster.lPixelsPerLine, 2550);
  EXPECT_EQ(raster.lLines, 3300);
  EXPECT_EQ(raster.lBytesPerLine, 2550);
  // The buffer has room for 16 lines more than the window.
  EXPECT_EQ(raster.lBufferSize, (3300 + 16) * 2550);
  // Without automatic size the side's size is the window in pixels.
  const ScanArea& size = driver->pM->m_ScanArea[0];
  EXPECT_EQ(size.lWidth, 2550);
  EXPECT_EQ(size.lLength, 3300);
  // The first window of a scan is kept.
  EXPECT_EQ(data.aWindowRect[0].lRight, 10200);
  EXPECT_EQ(data.aWindowRect[0].lBottom, 13200);
}

TEST_F(ModelWindow, TheSidesWindowIsSelectedAndTheWindowSettingRestored) {
  struct Case {
    int32_t window;
    bool back, reverse, blankSkipRead;
    // The number comes from the size of the window setting, with 0 taken as 1, and the sign from
    // the side: positive for front, negative for back. Reverse scanning flips the sign, so window
    // 2 on the back reads window 2 instead of -2. With read page 4 no other window is selected.
    int32_t selected;  // 0: none
  } cases[] = {
      {0, false, false, false, 1},   {0, true, false, false, -1}, {2, true, false, false, -2},
      {-2, false, false, false, 2},  {2, true, true, false, 2},   {2, false, true, false, -2},
      {1, false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.window << " back " << c.back << " reverse " << c.reverse
                                    << " read page 4 " << c.blankSkipRead);
    d().window = c.window;
    d().selected.clear();
    d().settings.clear();
    // The defaults have to come before the settings of the case, or they would overwrite them.
    DefaultSettings();
    d().Set(TagMember::ReverseScanType, c.reverse ? 1 : 0);
    d().Set(TagMember::TagReadPage, c.blankSkipRead ? 4 : 0);
    // A distinct X resolution in the window that should be read.
    d().Set(TagMember::XResolution, 200, c.selected != 0 ? c.selected : c.window);
    SetWindowParam p{};
    p.bBack = c.back ? 1 : 0;
    const Bytes window = Send(p);
    // Byte 11 is the low byte of the X resolution. 200 fits into it, while the default 300
    // (0x012C) would give 44, so reading the wrong window shows at once.
    EXPECT_EQ(window.at(11), 200);
    // The identifier follows the side asked for, even when reverse scanning takes the settings
    // from the other side.
    EXPECT_EQ(window.at(8), c.back ? 1 : 0);
    EXPECT_EQ(d().window, c.window);
    if (c.selected != 0) {
      // The first entry is the switch to the side's window, the second the way back to the old
      // value.
      EXPECT_EQ(d().selected, (std::vector<int32_t>{c.selected, c.window}));
    } else {
      // Even without a switch the old value is written back once.
      EXPECT_EQ(d().selected, std::vector<int32_t>{c.window});
    }
  }
}

TEST_F(ModelWindow, AutomaticSizeBeforeTheSizeIsKnownTakesTheWholeScanner) {
  d().Set(TagMember::TagAutoSize, 1);
  const Bytes window = Send();
  // The Y position is negative: 0xFFFFFE28 is -472 as a signed number, and 472 / 1200 inch is
  // about 10 mm, so the window begins that far before the zero line.
  EXPECT_EQ(Bytes(window.begin() + 14, window.begin() + 30),
            (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFE, 0x28, 0, 0, 0x27, 0xE0, 0, 0, 0x41, 0xA0}));  // 10208 x 16800
  // Nothing is stored of the side's size.
  EXPECT_EQ(driver->pM->m_ScanArea[0].lWidth, 0);
  // Known size: the territory with the Margin setting, or 10 mm for deskew.
  driver->pM->m_ScanArea[0].bSizeNotice = 1;
  d().Set(TagMember::Margin, 3);
  // The values are left, top, width and length, handed to the driver as the known area of the
  // page.
  d().territories = {ImageTerritory{600, 120, 9600, 12000}};
  const Bytes known = Send();
  EXPECT_EQ(Be32At(known, 14), 600);
  EXPECT_EQ(Be32At(known, 26), 12000);
  d().Set(TagMember::RuvDeskew, 1);
  Send();
  // Three windows were sent but only two areas were asked for: while the size is unknown the
  // driver does not ask.
  ASSERT_EQ(d().territoryCalls.size(), 2u);
  EXPECT_EQ(d().territoryCalls[0].lMargin, 3);
  EXPECT_EQ(d().territoryCalls[0].iResolution2, 300);
  // Deskew takes its fixed 10 mm even though Margin is still 3.
  EXPECT_EQ(d().territoryCalls[1].lMargin, 10);
}

TEST_F(ModelWindow, AReSamplingWindowTakesTheAreaWithAMillimetreMore) {
  driver->pM->m_CommandData.ReSamplingMode.bDecided = 1;
  driver->pM->m_CommandData.ReSamplingMode.bOn = 1;
  Send();
  // The same mode is tried before and during the scan. Only the window sent before it gets the
  // extra millimetre and a second resolution of 0; once scanning, the margin is 0 and the
  // resolution 300.
  driver->pM->m_ScannerState.bScan = 1;
  Send();
  ASSERT_EQ(d().territoryCalls.size(), 2u);
  EXPECT_EQ(d().territoryCalls[0].lMargin, 1);
  EXPECT_EQ(d().territoryCalls[0].iResolution2, 0);
  EXPECT_EQ(d().territoryCalls[1].lMargin, 0);
  EXPECT_EQ(d().territoryCalls[1].iResolution2, 300);
}

TEST_F(ModelWindow, WindowsSentWhileScanningStayInsideTheFirstWindow) {
  // This window goes out before bScan is set, which is what makes it the kept one.
  d().territories = {ImageTerritory{1200, 600, 6000, 8000}};
  Send();  // kept: 1200..7200 x 600..8600
  driver->pM->m_ScannerState.bScan = 1;
  struct Case {
    ImageTerritory area;
    int32_t left, top;
  } cases[] = {
      {{600, 0, 3000, 4000}, 1200, 600},      // moved right and down to the kept corner
      {{6000, 8000, 3000, 4000}, 4200, 4600},  // moved back so that it ends on the kept edges
      {{2000, 1000, 3000, 4000}, 2000, 1000},  // inside: unchanged
  };
  // In the second case the right edge would be 6000 + 3000 = 9000, beyond 7200, so left becomes
  // 7200 - 3000 = 4200. In the same way top becomes 8600 - 4000 = 4600. The size is never cut,
  // only the position moves.
  for (const Case& c : cases) {
    d().territories = {c.area};
    const Bytes window = Send();
    // While scanning, the identifiers are 2 and 3 instead of 0 and 1.
    EXPECT_EQ(window.at(8), 2);  // the front window while scanning
    EXPECT_EQ(Be32At(window, 14), c.left);
    EXPECT_EQ(Be32At(window, 18), c.top);
    EXPECT_EQ(Be32At(window, 22), 3000);
  }
  // Larger than the kept window: sent as clamped, noted in the log.
  d().territories = {ImageTerritory{0, 0, 7000, 4000}};
  const Bytes wide = Send();
  // The order of the two steps shows here. Left is first raised from 0 to 1200, then the right
  // edge, 8200, is pulled back to 7200, which gives 200. In the other order the result would be
  // 1200.
  EXPECT_EQ(Be32At(wide, 14), 200);
  EXPECT_TRUE(Logged("Diagnostic: (signed)WindowWidth <= lpRect->right - lpRect->left"));
  // The back side keeps a window of its own.
  SetWindowParam back{};
  back.bBack = 1;
  // The scan state is taken back so that the next window counts as the first one of the back side.
  driver->pM->m_ScannerState.bScan = 0;
  EXPECT_EQ(Send(back).at(8), 1);
  driver->pM->m_ScannerState.bScan = 1;
  EXPECT_EQ(Send(back).at(8), 3);
}

TEST_F(ModelWindow, BrightnessThresholdAndContrast) {
  struct Case {
    const char* name;
    std::function<void(WindowSettingsDriver&)> set;
    bool back;
    int32_t brightness, contrast;
  } cases[] = {
      {"contrast 1", [](auto& s) { s.Set(TagMember::Contrast, 1); }, false, 128, 1},
      {"contrast 7", [](auto& s) { s.Set(TagMember::Contrast, 7); }, false, 128, 255},
      // Automatic contrast (as while a gamma table is in force) leaves the scanner its own.
      {"automatic contrast", [](auto& s) { s.Set(TagMember::Contrast, 0); }, false, 128, 0},
      {"FilterAsc 5", [](auto& s) { s.Set(TagMember::FilterAsc, 1), s.Set(TagMember::FilterAscBrightness, 5); },
       false, 128, 0},
      {"FilterAsc 9", [](auto& s) { s.Set(TagMember::FilterAsc, 1), s.Set(TagMember::FilterAscBrightness, 9); },
       false, 255, 0},
      {"text mode 2",
       [](auto& s) {
         s.Set(TagMember::FilterTextEnhancedEx, 1), s.Set(TagMember::FilterTextEnhancedMode, 2);
         s.Set(TagMember::TextEnhanceBrightness, 90), s.Set(TagMember::TextEnhanceContrast, 70);
       },
       false, 90, 70},
      {"text mode 1", [](auto& s) { s.Set(TagMember::FilterTextEnhancedEx, 1), s.Set(TagMember::FilterTextEnhancedMode, 1); },
       false, 0, 0},
      {"back settings",
       [](auto& s) {
         s.Set(TagMember::BrightnessBackEnabled, 1), s.Set(TagMember::BrightnessBack, 60);
         s.Set(TagMember::ContrastBackEnabled, 1), s.Set(TagMember::ContrastBack, 2);
       },
       true, 60, 43},
      {"back settings off", [](auto& s) { s.Set(TagMember::BrightnessBack, 60), s.Set(TagMember::ContrastBack, 2); },
       true, 128, 128},
      {"back settings on the front", [](auto& s) { s.Set(TagMember::BrightnessBackEnabled, 1), s.Set(TagMember::BrightnessBack, 60); },
       false, 128, 128},
      // Automatic brightness (-3): the scanner scans at its default level, the page chain adjusts.
      {"automatic", [](auto& s) { s.Set(TagMember::Brightness, -3); }, false, 0, 128},
      {"automatic back",
       [](auto& s) { s.Set(TagMember::BrightnessBackEnabled, 1), s.Set(TagMember::BrightnessBack, -3); },
       true, 0, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d().settings.clear();
    DefaultSettings();
    c.set(d());
    SetWindowParam p{};
    p.bBack = c.back ? 1 : 0;
    const Bytes window = Send(p);
    EXPECT_EQ(window.at(30), c.brightness);
    // The threshold byte carries the same value as the brightness.
    EXPECT_EQ(window.at(31), c.brightness);
    EXPECT_EQ(window.at(32), c.contrast);
  }
  // A requested brightness (its low byte) wins over the settings.
  EXPECT_EQ(Send(Request(0, 0, 0, 0x150)).at(30), 0x50);
}

TEST_F(ModelWindow, CompositionDepthAndTheAutomaticExposureMode) {
  struct Case {
    const char* name;
    std::function<void(WindowSettingsDriver&)> set;
    SetWindowParam request;
    int32_t pageBits;
    int32_t composition, bits, brightness, contrast, aeMode;
  } cases[] = {
      {"colour", [](auto& s) { s.Set(TagMember::SamplesPerPixel, 3); }, {}, 8, 5, 8, 128, 128, 0},
      {"grey", [](auto&) {}, {}, 8, 2, 8, 128, 128, 0},
      {"line art", [](auto& s) { s.Set(TagMember::BitsPerSample, 1); }, {}, 8, 0, 1, 128, 128, 0},
      {"line art, FilterAsc", [](auto& s) { s.Set(TagMember::BitsPerSample, 1), s.Set(TagMember::FilterAsc, 1), s.Set(TagMember::FilterAscBrightness, 1); },
       {}, 8, 0, 1, 1, 0, 1},
      {"line art, text mode 3", [](auto& s) { s.Set(TagMember::BitsPerSample, 1), s.Set(TagMember::FilterTextEnhancedEx, 1), s.Set(TagMember::FilterTextEnhancedMode, 3); },
       {}, 8, 0, 1, 0, 0, 3},
      {"1-bit page, text enhanced", [](auto& s) { s.Set(TagMember::BitsPerSample, 1), s.Set(TagMember::FilterTextEnhanced, 1), s.Set(TagMember::Brightness, 40); },
       {}, 1, 2, 8, 128, 128, 0},
      {"1-bit page, deskew", [](auto& s) { s.Set(TagMember::BitsPerSample, 1), s.Set(TagMember::RuvDeskew, 1); }, {}, 1, 2, 8, 128, 128, 0},
      {"request grey 8", [](auto&) {}, Request(1, 8), 8, 2, 8, 128, 128, 0},
      {"request colour 24", [](auto&) {}, Request(3, 24), 8, 5, 24, 128, 128, 0},
      {"request 1 bit for binarising", [](auto& s) { s.Set(TagMember::Brightness, 40); }, Request(1, 1, 1), 8, 2, 8, 128, 128, 0},
      {"request halftone", [](auto&) {}, Request(1, 1, 2), 8, 1, 1, 128, 128, 0},
      {"request line art", [](auto& s) { s.Set(TagMember::BrightnessManual, 77), s.Set(TagMember::ContrastManual, 7); },
       Request(1, 1), 8, 0, 1, 77, 255, 0},
      {"request line art, brightness", [](auto& s) { s.Set(TagMember::ContrastManual, 1); }, Request(1, 1, 0, 99), 8, 0, 1, 99, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d().settings.clear();
    DefaultSettings();
    c.set(d());
    // The depth of the page is held apart from the BitsPerSample setting, and the two together
    // decide between line art and grey.
    driver->pM->m_CommandData.lPageBitsPerSample = c.pageBits;
    const Bytes window = Send(c.request);
    EXPECT_EQ(window.at(33), c.composition);
    EXPECT_EQ(window.at(34), c.bits);
    EXPECT_EQ(window.at(30), c.brightness);
    EXPECT_EQ(window.at(32), c.contrast);
    // The mask picks the two low bits, as other bits of this byte have uses of their own.
    EXPECT_EQ(window.at(50) & 0x03, c.aeMode);
  }
  // The dither setting's halftone code, for a 1-bit page.
  d().settings.clear();
  DefaultSettings();
  d().Set(TagMember::BitsPerSample, 1);
  driver->pM->m_CommandData.lPageBitsPerSample = 1;
  // This is a 1-bit page as in the deskew case above, but with no step that needs grey, so line
  // art stays.
  EXPECT_EQ(Send().at(33), 0);  // the command set's dither answer: not halftone
}

TEST_F(ModelWindow, JpegGammaAndHighSpeed) {
  struct Case {
    const char* name;
    std::function<void(WindowSettingsDriver&)> set;
    SetWindowParam request;
    int32_t batchCompression;
    int32_t type, argument, byte50;
  } cases[] = {
      {"colour of a JPEG batch", [](auto& s) { s.Set(TagMember::SamplesPerPixel, 3), s.Set(TagMember::JpegCompressionFactor, 80); },
       {}, 6, 0x80, 80, 0},
      {"prescan", [](auto& s) { s.Set(TagMember::SamplesPerPixel, 3), s.Set(TagMember::TagPreScan, 1); }, {}, 6, 0, 0, 0},
      {"high transfer mode", [](auto& s) { s.Set(TagMember::TransferMode, 1), s.Set(TagMember::TransferHighJpegQuality, 60); },
       {}, 1, 0x80, 60, 0},
      {"line art never", [](auto& s) { s.Set(TagMember::BitsPerSample, 1); }, {}, 6, 0, 0, 0},
      {"requested grey of a JPEG batch", [](auto& s) { s.Set(TagMember::JpegCompressionFactor, 70); }, Request(1, 8), 6, 0x80, 70, 0},
      {"requested line art", [](auto&) {}, Request(1, 1), 6, 0, 0, 0},
      {"gamma", [](auto& s) { s.Set(TagMember::Gamma, 2), s.Set(TagMember::TagImageQuality, 0); }, {}, 0, 0, 0, 0x88},
      {"text enhanced mode 3", [](auto& s) { s.Set(TagMember::FilterTextEnhanced, 1), s.Set(TagMember::FilterTextEnhancedMode, 3); },
       {}, 0, 0, 0, 0x08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d().settings.clear();
    DefaultSettings();
    c.set(d());
    // The compression of the batch is set directly in the command data, since no batch is started
    // here.
    driver->pM->m_CommandData.lBatchCompression = c.batchCompression;
    const Bytes window = Send(c.request);
    EXPECT_EQ(window.at(40), c.type);
    EXPECT_EQ(window.at(41), c.argument);
    // The whole byte is compared here. Gamma gives 0x88, while text enhancement in mode 3 gives
    // 0x08 alone.
    EXPECT_EQ(window.at(50), c.byte50);
  }
}

TEST_F(ModelWindow, SideRasterBytesPerLine) {
  d().territories = {ImageTerritory{0, 0, 4004, 4800}};  // 1001 x 1200 pixels at 300 dpi
  d().Set(TagMember::BitsPerSample, 1);
  Send();
  // 1001 pixels of one bit need 125.125 bytes, rounded up to 126. There is no rounding to a
  // multiple of four, which would give 128.
  EXPECT_EQ(driver->pM->m_CommandData.aSideRaster[0].lBytesPerLine, 126);
  d().Set(TagMember::BitsPerSample, 8);
  d().Set(TagMember::SamplesPerPixel, 3);
  SetWindowParam back{};
  back.bBack = 1;
  Send(back);
  const SideRasterRecord& raster = driver->pM->m_CommandData.aSideRaster[1];
  EXPECT_EQ(raster.lPixelsPerLine, 1001);
  EXPECT_EQ(raster.lLines, 1200);
  // 1001 pixels of three bytes make 3003, and the line is rounded up to 3004. The buffer size is
  // worked out from the rounded length.
  EXPECT_EQ(raster.lBytesPerLine, 3004);
  EXPECT_EQ(raster.lBufferSize, (1200 + 16) * 3004);
  EXPECT_EQ(driver->pM->m_CommandData.aSideRaster[0].lBytesPerLine, 126);  // the front kept
}

using ModelWindowFault = WindowSettingsTest;

TEST_F(ModelWindowFault, AFailedWindowRestoresTheWindowSetting) {
  devsim::SimConfig config = Usb();
  // The first SET WINDOW is refused with sense key 5, an illegal request, and the code 0x26 for a
  // bad field in the parameter list.
  config.faults.senses.push_back({0x24, 1, 5, 0x26, 0x00});
  StartWindowed(config);
  d().window = 2;
  SetWindowParam back{};
  back.bBack = 1;
  EXPECT_THROW(driver->SetWindowData(&back), int32_t);
  EXPECT_EQ(d().window, 2);
  // The error leaves SetWindowData as an exception, yet the second entry shows the old window
  // being set again. Without that, later reads of settings would come from window -2.
  EXPECT_EQ(d().selected, (std::vector<int32_t>{-2, 2}));
}

TEST_F(ModelWindow, SetWindowAllSendsModeSelectAndTheFixedWindow) {
  ClearCommands();
  driver->SetWindowAll();
  const std::vector<Bytes> commands = Commands();
  ASSERT_EQ(commands.size(), 2u);
  // MODE SELECT goes first because it declares the unit in which the window's position and size
  // are counted.
  EXPECT_EQ(commands[0].at(0), 0x15);
  EXPECT_EQ(commands[1], (Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}));
  // Nothing here follows the settings: the resolution is 100 dpi instead of 300, and brightness,
  // threshold and contrast are 0 instead of 128.
  const Bytes expected = {
      0, 0, 0, 0, 0, 0, 0, 44, 0, 0, 0, 100, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0x27, 0xED, 0, 0, 0x36, 0xCC,  // 10221 x 14028
      0, 0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  };
  // Entry 0 is the parameter list of MODE SELECT, so the window is entry 1.
  EXPECT_EQ(DataOut().at(1), expected);
}

}  // namespace
}  // namespace km::test
