// SET WINDOW: the window descriptor the scanner receives for the settings of a side's window.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "commands_fixture.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

// Settings kept per window (an entry for window 0 applies to every window), and a page flow
// that answers a fixed scan area and records what it was asked.
class WindowCommands : public TestCommands {
 public:
  using TestCommands::TestCommands;

  void Set(TagMember member, int32_t value, int32_t window = 0) { settings[{member, window}] = value; }

  int32_t window = 1;
  std::vector<int32_t> selected;  // windows selected, in order
  std::map<std::pair<TagMember, int32_t>, int32_t> settings;
  bool ditherCode2 = false;
  ImageTerritory territory{120, 240, 10200, 13200};
  struct TerritoryCall {
    int32_t margin, side, base, resolution2, marginmm, window;
  };
  std::vector<TerritoryCall> territoryCalls;

 protected:
  int32_t SettingLong(TagMember member) override {
    if (member == TagMember::Window) return window;
    if (auto it = settings.find({member, window}); it != settings.end()) return it->second;
    if (auto it = settings.find({member, 0}); it != settings.end()) return it->second;
    return 0;
  }
  void SetSettingLong(TagMember member, int32_t value) override {
    if (member == TagMember::Window) {
      window = value;
      selected.push_back(value);
    } else {
      settings[{member, 0}] = value;
    }
  }
  int32_t SettingResolution(TagMember member) override { return SettingLong(member); }
  bool DitherIsCode2() override { return ditherCode2; }
  void ImageTerritoryPLUS_Margin(ImageTerritory& out, const int32_t[4], int32_t margin, int32_t side,
                                 int32_t base, int32_t resolution2) override {
    territoryCalls.push_back({margin, side, base, resolution2, SettingLong(TagMember::Marginmm), window});
    out = territory;
  }
};

class SetWindow : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    OpenScanner();
    w.Set(TagMember::XResolution, 300);
    w.Set(TagMember::YResolution, 300);
    w.Set(TagMember::SamplesPerPixel, 3);
    w.Set(TagMember::BitsPerSample, 8);
    w.Set(TagMember::Brightness, 128);
    w.Set(TagMember::Contrast, 4);
  }
  // The last SET WINDOW the scanner received: its command block and its data.
  std::pair<Bytes, Bytes> LastWindow() {
    auto scanners = devsim::AttachedScanners();
    auto cdbs = scanners[0].target->CommandLog();
    auto data = scanners[0].target->DataOutLog();
    for (size_t i = cdbs.size(); i-- > 0;) {
      if (!cdbs[i].empty() && cdbs[i][0] == 0x24) return {cdbs[i], data[i]};
    }
    return {};
  }
  Bytes LastData() { return LastWindow().second; }
  static int32_t Be32(const Bytes& b, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
  }
  int32_t Send(uint8_t side, int32_t spp = 0, int32_t bps = 0, int32_t brightness = 0) {
    return w.SetWindowPrepare(side, 0, spp, bps, 0, 0, 0, brightness, 0);
  }

  WindowCommands w{transport, base};
};

TEST_F(SetWindow, FrontWindowFromTheSettingsIsSentByteForByte) {
  w.Set(TagMember::Gamma, 1);
  EXPECT_EQ(Send(0), 0);
  auto [cdb, data] = LastWindow();
  EXPECT_EQ(cdb, Cdb({0x24, 0, 0, 0, 0, 0, 0x00, 0x00, 0x34, 0}));
  const Bytes expected = {
      0, 0, 0, 0, 0, 0, 0x00, 0x2C,  // header, descriptor length 44
      0x00, 0x00,                    // window 0 (front), Auto 0
      0x01, 0x2C, 0x01, 0x2C,        // 300 x 300
      0x00, 0x00, 0x00, 0x78,        // X 120
      0x00, 0x00, 0x00, 0xF0,        // Y 240
      0x00, 0x00, 0x27, 0xD8,        // width 10200
      0x00, 0x00, 0x33, 0x90,        // length 13200
      0x80, 0x80, 0x80,              // brightness, threshold 128; contrast step 4 -> 128
      0x05, 0x08,                    // colour, 8 bits
      0x00, 0x00,                    // halftone
      0x20,                          // RGB format 2
      0x00, 0x00, 0x00, 0x00,        // bit ordering, compression, argument
      0, 0, 0, 0, 0, 0,              // reserved
      0x00, 0x00,                    // rotation
      0x08,                          // GRC on, AE mode 0
      0x00};
  EXPECT_EQ(data, expected);
  // The front rectangle in 1/1200 inch and the window in pixels at 300 dpi.
  EXPECT_EQ(w.data.aWindowRect[0].lLeft, 120);
  EXPECT_EQ(w.data.aWindowRect[0].lTop, 240);
  EXPECT_EQ(w.data.aWindowRect[0].lRight, 10320);
  EXPECT_EQ(w.data.aWindowRect[0].lBottom, 13440);
  EXPECT_EQ(w.data.aWindow[0].lUpperLeftX, 30);
  EXPECT_EQ(w.data.aWindow[0].lUpperLeftY, 60);
  EXPECT_EQ(w.data.aWindow[0].lWidth, 2550);
  EXPECT_EQ(w.data.aWindow[0].lLength, 3300);
  EXPECT_EQ(w.data.lImageComposition, 5);
  EXPECT_EQ(w.data.lBitsPerPixel, 8);
  // The territory was asked at the scan resolution for the front, without a margin.
  ASSERT_EQ(w.territoryCalls.size(), 1u);
  EXPECT_EQ(w.territoryCalls[0].side, 0);
  EXPECT_EQ(w.territoryCalls[0].base, 1200);
  EXPECT_EQ(w.territoryCalls[0].resolution2, 300);
  EXPECT_EQ(w.territoryCalls[0].margin, 0);
}

// The kit's trace dumps the common SET WINDOW and DEFINE SCAN MODE blocks under their own field
// names.
TEST_F(SetWindow, TheTraceNamesTheCommonBlocksOwnFields) {
  std::mutex lock;
  std::string trace;
  SDKTrace().End();
  SDKIniWriteString("Scanner", "SDKDebug", "-1");
  SDKTrace().Restart();
  SDKTrace().SetDebugOutput([&](const char* text) {
    std::lock_guard<std::mutex> hold(lock);
    trace += text;
  });
  EXPECT_EQ(Send(0), 0);
  EXPECT_EQ(w.DefineScanMode(1, 0, 0, 0, 0, 0), 0);
  SDKTrace().End();
  SDKTrace().SetDebugOutput(nullptr);
  SDKIniWriteString("Scanner", "SDKDebug", "0");
  SDKTrace().Restart();
  for (const char* field : {"reserved_551", "reserved_552", "reserved_553", "reserved_554", "reserved_560",
                            "reserved_586", "reserved_592", "reserved_867"})
    EXPECT_NE(trace.find(field), std::string::npos) << field;
  for (const char* field : {"reserved_1132", "reserved_1141", "reserved_1435"})
    EXPECT_EQ(trace.find(field), std::string::npos) << field;
}

TEST_F(SetWindow, TheSidesWindowIsSelectedAndTheEntryWindowRestored) {
  struct Case {
    uint8_t side;
    int32_t entry;
    bool reverse;
    int32_t selected;
  } cases[] = {{0, 2, false, 2}, {1, 2, false, -2}, {1, -1, false, -1}, {0, 0, false, 1},
               {0, 1, true, -1}, {1, 1, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << int(c.side) << " entry " << c.entry << " reverse " << c.reverse);
    w.window = c.entry;
    w.selected.clear();
    w.Set(TagMember::ReverseScanType, c.reverse);
    // A setting that differs between the windows shows which one was read.
    w.Set(TagMember::XResolution, 200, c.selected);
    Send(c.side);
    EXPECT_EQ(w.window, c.entry);
    ASSERT_EQ(w.selected.size(), 2u);
    EXPECT_EQ(w.selected[0], c.selected);
    EXPECT_EQ(LastData()[10], 0x00);
    EXPECT_EQ(LastData()[11], 200);
    w.settings.erase({TagMember::XResolution, c.selected});
  }
  // Reading a page again keeps the window selected on entry.
  w.window = 1;
  w.selected.clear();
  w.Set(TagMember::TagReadPage, 4);
  Send(1);
  EXPECT_EQ(w.selected, std::vector<int32_t>{1});
  EXPECT_EQ(LastData()[8], 1);
}

TEST_F(SetWindow, ContrastStepsAndTheBackContrast) {
  struct Case {
    uint8_t side;
    bool reverse;
    int32_t contrast, backEnabled, backContrast;
    uint8_t sent;
  } cases[] = {
      {0, false, 1, 0, 0, 1},     {0, false, 4, 0, 0, 128},   {0, false, 7, 0, 0, 255},
      {1, false, 4, 1, 7, 255},   {1, false, 4, 0, 7, 128},   {0, false, 4, 1, 1, 128},
      {0, true, 4, 1, 1, 1},  // with the sides reversed the front counts as back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << int(c.side) << " contrast " << c.contrast);
    w.Set(TagMember::ReverseScanType, c.reverse);
    w.Set(TagMember::Contrast, c.contrast);
    w.Set(TagMember::ContrastBackEnabled, c.backEnabled);
    w.Set(TagMember::ContrastBack, c.backContrast);
    Send(c.side);
    EXPECT_EQ(LastData()[32], c.sent);
  }
  // A brightness of the caller goes out in place of the setting.
  Send(0, 0, 0, 0x1C8);
  EXPECT_EQ(LastData()[30], 0xC8);
  EXPECT_EQ(LastData()[31], 0xC8);
}

TEST_F(SetWindow, ImageCompositionAndDepth) {
  struct Case {
    const char* name;
    int32_t spp, bps;                 // of the caller
    int32_t settingSpp, settingBps;   // of the settings
    int32_t pageBits;
    bool textEnhanced, dither2;
    uint8_t composition, bits, brightness, contrast;
  } cases[] = {
      {"caller colour", 3, 24, 1, 1, 1, false, false, 5, 24, 128, 128},
      {"caller grey", 1, 8, 1, 1, 1, false, false, 2, 8, 128, 128},
      {"caller bi-level", 1, 1, 3, 8, 0, false, false, 0, 1, 90, 43},
      {"settings colour", 0, 0, 3, 8, 0, false, false, 5, 8, 128, 128},
      {"settings grey", 0, 0, 1, 8, 0, false, false, 2, 8, 128, 128},
      {"settings bi-level", 0, 0, 1, 1, 0, false, false, 0, 1, 128, 128},
      {"bi-level page, dithered", 0, 0, 1, 1, 1, false, true, 1, 1, 128, 128},
      {"bi-level page, text enhanced", 0, 0, 1, 1, 1, true, true, 2, 8, 128, 128},
  };
  w.Set(TagMember::BrightnessManual, 90);
  w.Set(TagMember::ContrastManual, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.Set(TagMember::SamplesPerPixel, c.settingSpp);
    w.Set(TagMember::BitsPerSample, c.settingBps);
    w.Set(TagMember::FilterTextEnhanced, c.textEnhanced);
    w.data.lPageBitsPerSample = c.pageBits;
    w.ditherCode2 = c.dither2;
    Send(0, c.spp, c.bps);
    const Bytes data = LastData();
    EXPECT_EQ(data[33], c.composition);
    EXPECT_EQ(data[34], c.bits);
    EXPECT_EQ(data[30], c.brightness);
    EXPECT_EQ(data[31], c.brightness);
    EXPECT_EQ(data[32], c.contrast);
    EXPECT_EQ(w.data.lImageComposition, c.composition);
    EXPECT_EQ(w.data.lBitsPerPixel, c.bits);
  }
}

TEST_F(SetWindow, BrightnessFiltersAndTheAutomaticExposureMode) {
  struct Case {
    const char* name;
    int32_t filterAsc, textEnhancedEx, textMode, bps;
    uint8_t brightness, contrast, aeMode;
  } cases[] = {
      {"automatic brightness, level 5 of 9", 1, 0, 0, 1, 128, 0, 1},
      {"automatic brightness on grey", 1, 0, 0, 8, 128, 0, 0},
      {"text enhancement mode 2", 0, 1, 2, 1, 150, 6, 3},
      {"text enhancement mode 1", 0, 1, 1, 1, 0, 0, 0},
  };
  w.Set(TagMember::FilterAscBrightness, 5);
  w.Set(TagMember::TextEnhanceBrightness, 150);
  w.Set(TagMember::TextEnhanceContrast, 6);
  w.Set(TagMember::SamplesPerPixel, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.Set(TagMember::FilterAsc, c.filterAsc);
    w.Set(TagMember::FilterTextEnhancedEx, c.textEnhancedEx);
    w.Set(TagMember::FilterTextEnhancedMode, c.textMode);
    w.Set(TagMember::BitsPerSample, c.bps);
    Send(0);
    const Bytes data = LastData();
    EXPECT_EQ(data[30], c.brightness);
    EXPECT_EQ(data[31], c.brightness);
    EXPECT_EQ(data[32], c.contrast);
    EXPECT_EQ(data[50] & 0x03, c.aeMode);
  }
}

TEST_F(SetWindow, AfterTheScanStartedTheWindowStaysInsideItsRectangle) {
  Send(0);  // records 120, 240 .. 10320, 13440
  w.data.bScanStarted = true;
  struct Case {
    ImageTerritory window;
    int32_t x, y;
  } cases[] = {
      {{60, 300, 5000, 6000}, 120, 300},        // left of the rectangle: to its left edge
      {{9000, 240, 2000, 6000}, 8320, 240},     // past its right edge: ends at that edge
      {{200, 100, 2000, 6000}, 200, 240},       // above it: to its top
      {{200, 9000, 2000, 6000}, 200, 7440},     // below it: ends at its bottom
      {{0, 0, 12000, 6000}, -1680, 240},        // wider than it: left of its left edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window.lUpperLeftX << "," << c.window.lUpperLeftY);
    w.territory = c.window;
    if (c.x < 0) {
      // The scanner refuses a window left of the paper path; the data is checked as sent.
      EXPECT_NE(CodeOf([&] { Send(0); }), 0);
    } else {
      Send(0);
    }
    const Bytes data = LastData();
    EXPECT_EQ(data[8], 2);  // the front window once the scan started
    EXPECT_EQ(Be32(data, 14), c.x);
    EXPECT_EQ(Be32(data, 18), c.y);
    EXPECT_EQ(Be32(data, 22), c.window.lWidth);
    EXPECT_EQ(w.data.aWindowRect[0].lLeft, 120);  // the rectangle is kept
  }
}

TEST_F(SetWindow, SizeDetectionTakesTheWholeWidthAboveTheTopEdge) {
  w.Set(TagMember::TagAutoSize, 1);
  w.Set(TagMember::Marginmm, 5);
  Send(0);
  Bytes data = LastData();
  EXPECT_EQ(Be32(data, 14), 0);
  EXPECT_EQ(Be32(data, 18), -236);  // 5 mm in 1/1200 inch
  EXPECT_EQ(Be32(data, 22), devsim::kMaxWindowWidth);
  EXPECT_EQ(Be32(data, 26), 1200 * devsim::kMaxWindowLength / devsim::kBasicResolution);
  EXPECT_TRUE(w.territoryCalls.empty());

  // A negative margin counts as none with the first detection method; deskew takes 10 mm.
  w.Set(TagMember::Marginmm, -3);
  w.Set(TagMember::TagAutoSizeMedthod, 1);
  Send(0);
  EXPECT_EQ(Be32(LastData(), 18), 0);
  w.Set(TagMember::RuvDeskew, 1);
  Send(0);
  EXPECT_EQ(Be32(LastData(), 18), -472);

  // After the scan started such a window is not moved into the recorded rectangle.
  w.data.bScanStarted = true;
  w.data.aWindowRect[0] = {100, 100, 200, 200};
  Send(0);
  EXPECT_EQ(Be32(LastData(), 14), 0);

  // With the side's measured area the page flow's territory is used at the scan resolution.
  w.data.aWindow[0].bMeasuredArea = 1;
  w.data.bScanStarted = false;
  Send(0);
  ASSERT_EQ(w.territoryCalls.size(), 1u);
  EXPECT_EQ(w.territoryCalls[0].margin, 10);
  EXPECT_EQ(w.territoryCalls[0].resolution2, 300);
  EXPECT_EQ(Be32(LastData(), 14), 120);
}

TEST_F(SetWindow, BeforeAReSampledScanTheAreaIsTakenWithoutANegativeMargin) {
  w.data.ReSamplingMode = {0, 1, 1};
  w.Set(TagMember::Marginmm, -4);
  Send(1);
  ASSERT_EQ(w.territoryCalls.size(), 1u);
  EXPECT_EQ(w.territoryCalls[0].marginmm, 0);
  EXPECT_EQ(w.territoryCalls[0].resolution2, 0);
  EXPECT_EQ(w.territoryCalls[0].side, 1);
  EXPECT_EQ(w.territoryCalls[0].window, -1);
  EXPECT_EQ(w.settings[std::make_pair(TagMember::Marginmm, 0)], -4);  // restored
  // Once the scan started the scan resolution is used again.
  w.data.bScanStarted = true;
  Send(1);
  EXPECT_EQ(w.territoryCalls[1].marginmm, -4);
  EXPECT_EQ(w.territoryCalls[1].resolution2, 300);
  EXPECT_EQ(LastData()[8], 3);  // the back window once the scan started
}

TEST_F(SetWindow, FailuresPassOnAndTheWindowIsRestored) {
  // The scanner refuses a resolution above its range.
  w.window = 2;
  w.Set(TagMember::XResolution, 1000);
  EXPECT_EQ(CodeOf([&] { Send(1); }), ZON_ERR_SCSIERROR);
  EXPECT_EQ(w.window, 2);
  // A capability page without a length.
  TestPassthrough unopened;
  WindowCommands lone(unopened, base);
  lone.Set(TagMember::TagAutoSize, 1);
  lone.window = 3;
  EXPECT_NE(CodeOf([&] { lone.SetWindowPrepare(0, 0, 0, 0, 300, 300, 0, 0, 0); }), 0);
  EXPECT_EQ(lone.window, 3);
  EXPECT_EQ(CodeOf([&] { w.SetWindowData(nullptr); }), ZON_ERR_PARAM);
}

TEST_F(SetWindow, TheGenericWindowOfADriverWithoutSettings) {
  // The kit's defaults: no settings, the kit's largest page as the area.
  EXPECT_EQ(commands.SetWindowPrepare(0, 0, 1, 8, 100, 100, 0, 0, 0), 0);
  const Bytes data = LastData();
  EXPECT_EQ(Be32(data, 22), 10200);  // 8.5 inch
  EXPECT_EQ(Be32(data, 26), 16800);  // 14 inch
  EXPECT_EQ(commands.data.aWindow[0].lWidth, 850);
  EXPECT_EQ(commands.SetWindow(), 0);
  commands.SetWindowAll();
}

}  // namespace
}  // namespace km::test
