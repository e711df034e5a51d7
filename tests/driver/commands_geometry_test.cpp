// The KM-310's geometry answers on the simulated scanner: transfer plans and line sizes, the page
// area with its orientation swaps, the image's rotation, the largest width at a resolution and
// the two line-buffer helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "commands_window_fixture.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

// Turns a thrown int32_t code into a return value, with 0 for an action that did not throw.
// Exceptions of other types pass through to the test framework.
int32_t GeometryCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (int32_t code) {
    return code;
  }
  return 0;
}

class ModelGeometry : public WindowSettingsTest {
 protected:
  void SetUp() override {
    WindowSettingsTest::SetUp();
    StartWindowed();
  }
  // The current side's window is this many pixels wide.
  void WindowWidth(int32_t lPixels) { d().territories = {ImageTerritory{0, 0, lPixels, 100}}; }
};

// The expected line counts are even except for a single line of 1000 bytes. They can be lower than
// what fits: ten lines of 1000 bytes fit in 10000 but 8 are planned, and four lines of 1001 fit in
// 4004 but 2 are planned.
TEST_F(ModelGeometry, TransferPlanKeepsAnEvenNumberOfWholeLines) {
  struct Case {
    int32_t width;
    int32_t samples;
    bool textEnhanced;
    uint32_t maxBytes;
    int32_t lines, lineBytes, bytes;  // lines 0: ZON_ERR_SOFTWARE
  } cases[] = {
      {1000, 1, false, 10000, 8, 1000, 8000}, {1000, 1, false, 3000, 2, 1000, 2000},
      {1000, 1, false, 2000, 2, 1000, 2000},  {1000, 1, false, 1000, 1, 1000, 1000},
      {1000, 1, false, 999, 0, 0, 0},
      // An odd line that fits once, but not twice, makes no even transfer.
      {1001, 1, false, 1001, 0, 0, 0},        {1001, 1, false, 2001, 0, 0, 0},
      {1001, 1, false, 2002, 2, 1001, 2002},
      {1001, 1, false, 7007, 6, 1001, 6006},  {1001, 1, false, 4004, 2, 1001, 2002},
      {1001, 1, false, 5005, 4, 1001, 4004},  {1001, 1, false, 3003, 2, 1001, 2002},
      // Text enhancement scans one grey byte per pixel: 1001 bytes are 333 whole colour samples.
      {1001, 3, true, 10000, 8, 999, 7992},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.samples << " in " << c.maxBytes);
    WindowWidth(c.width);
    d().Set(TagMember::FilterTextEnhanced, c.textEnhanced ? 1 : 0);
    PelmoDriverC::TransferPlan plan;
    const int32_t code = GeometryCodeOf([&] { driver->ReadTransferByteCalc(&plan, c.maxBytes, 300, false, false, c.samples, 8); });
    if (c.lines == 0) {
      // A refused plan has no values to compare, so the row ends with the code.
      EXPECT_EQ(code, ZON_ERR_SOFTWARE);
      continue;
    }
    ASSERT_EQ(code, 0);
    EXPECT_EQ(plan.lLines, c.lines);
    EXPECT_EQ(plan.lBytesPerLine, c.lineBytes);
    EXPECT_EQ(plan.lBytes, c.bytes);
  }
  // The value belongs to the last row, where 1001 bytes shrink to 333 samples of 3 bytes.
  EXPECT_TRUE(Logged("ReadTransferByteCalc: PANLineByte = 999"));
}

TEST_F(ModelGeometry, TransferPlanWithoutSamplesIsRefused) {
  WindowWidth(1000);
  // The setting must be zero as well, because a sample count of 0 in the call is replaced by the
  // setting.
  d().Set(TagMember::SamplesPerPixel, 0);
  PelmoDriverC::TransferPlan plan;
  EXPECT_EQ(GeometryCodeOf([&] { driver->ReadTransferByteCalc(&plan, 100000, 300, false, false, 0, 8); }),
            ZON_ERR_SOFTWARE);
  // The other arguments are valid here, so the different code comes from the null plan alone.
  EXPECT_EQ(GeometryCodeOf([&] { driver->ReadTransferByteCalc(nullptr, 100000, 300, false, false, 1, 8); }),
            ZON_ERR_UNKNOWN);
}

// One-bit lines round up to whole bytes: 1001 pixels need 126. Text enhancement or deskew raises
// such a line to one byte per pixel, 1001, while the plain flag keeps 126 despite text
// enhancement. Lines that already have 8 bits per sample do not grow.
TEST_F(ModelGeometry, LineSizeOfAWidth) {
  struct Case {
    int32_t width;
    bool plain, textEnhanced, deskew;
    int32_t samples, bits;
    int32_t bytes;  // 0: ZON_ERR_SOFTWARE
  } cases[] = {
      {1001, false, false, false, 1, 1, 126},  {1001, false, true, false, 1, 1, 1001},
      {1001, true, true, false, 1, 1, 126},    {1001, false, false, true, 1, 1, 1001},
      {1001, false, false, false, 3, 8, 3003}, {1001, false, false, false, 1, 8, 1001},
      {1001, false, false, true, 3, 8, 3003},  {0, false, false, false, 1, 8, 0},
      {1001, false, false, false, 0, 0, 1001},  // the settings' grey 8 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " plain " << c.plain << " text " << c.textEnhanced << " deskew "
                                    << c.deskew << " " << c.samples << "x" << c.bits);
    // Both settings are written in every round, so a row does not inherit them from the one
    // before.
    d().Set(TagMember::FilterTextEnhanced, c.textEnhanced ? 1 : 0);
    d().Set(TagMember::RuvDeskew, c.deskew ? 1 : 0);
    int32_t bytes = 0;
    const int32_t code =
        GeometryCodeOf([&] { bytes = driver->GetSyncFromWidth(c.width, c.plain, c.samples, c.bits); });
    if (c.bytes == 0) {
      EXPECT_EQ(code, ZON_ERR_SOFTWARE);
    } else {
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

TEST_F(ModelGeometry, LineSizeTakesTheWholeWidthUntilTheSizeIsKnown) {
  d().Set(TagMember::TagAutoSize, 1);
  WindowWidth(2000);
  EXPECT_EQ(driver->GetByteSync(300, false, false, 1, 8), 2552);  // 5104 / 600 inch at 300 dpi
  // With automatic size the line covers the scanner's full width until this notice is set; from
  // then on the side's own window counts.
  driver->pM->m_ScanArea[0].bSizeNotice = 1;
  EXPECT_EQ(driver->GetByteSync(300, false, false, 1, 8), 2000);  // the side's window
  d().territories.clear();
  d().Set(TagMember::TagAutoSize, 0);
  // With automatic size off and no window left, the page decides: 8.5 inch at 200 dpi is 1700
  // pixels, times 3 samples.
  EXPECT_EQ(driver->GetByteSync(200, false, false, 3, 8), 1700 * 3);  // the letter page
  // The shading reads size their buffers the same way, with the settings' samples.
  EXPECT_EQ(driver->LineBytesAt(300), 2550);
}

// The area holds two width and length pairs that swap independently. Orientations 2 and 4 swap
// both, 5 only the second, and 6 to 8 only the first. The noOrientation flag suppresses the swaps.
TEST_F(ModelGeometry, PageAreaSwapsByTotalOrientation) {
  struct Case {
    int32_t total;
    bool noOrientation;
    bool swapA, swapB;
  } cases[] = {
      {0, false, false, false}, {1, false, false, false}, {2, false, true, true},  {3, false, false, false},
      {4, false, true, true},   {5, false, false, true},  {6, false, true, false}, {7, false, true, false},
      {8, false, true, false},  {9, false, false, false}, {2, true, false, false}, {5, true, false, false},
  };
  const SDKRatC w(17, 2), l(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "TotalOrientation " << c.total << " noOrientation " << c.noOrientation);
    d().Set(TagMember::TotalOrientation, c.total);
    SDKRatC area[4];
    // The method answers the pointer it was given, so the call can be used as an expression.
    EXPECT_EQ(driver->GetScanAreaInches(area, c.noOrientation), area);
    EXPECT_EQ(area[0], c.swapA ? l : w);
    EXPECT_EQ(area[1], c.swapA ? w : l);
    EXPECT_EQ(area[2], c.swapB ? l : w);
    EXPECT_EQ(area[3], c.swapB ? w : l);
  }
  // Orientation 5 swaps only the second pair, and the Y resolution of 200 differs from the 300
  // used across, so a mix-up of axes or pairs shows in the numbers.
  d().Set(TagMember::TotalOrientation, 5);
  d().Set(TagMember::YResolution, 200);
  int32_t dots[4] = {};
  driver->GetScanAreaDots(dots, 0, false);
  // Resolution 0 takes the settings for each axis: 8.5 x 300 = 2550 and 11 x 200 = 2200, then 11 x
  // 300 = 3300 and 8.5 x 200 = 1700. A resolution in the call, as in the next step, applies to
  // both axes.
  EXPECT_EQ(std::vector<int32_t>(dots, dots + 4), (std::vector<int32_t>{2550, 2200, 3300, 1700}));
  driver->GetScanAreaDots(dots, 600, false);
  EXPECT_EQ(std::vector<int32_t>(dots, dots + 4), (std::vector<int32_t>{5100, 6600, 6600, 5100}));
}

// Only the first pair turns. Orientations 2 and 4 turn it, and so does a recognised angle of 90 or
// 270 while direction recognition is on; 180 does not. A rotation page inverts the outcome, so
// orientation 2 stays upright and orientation 1 turns.
TEST_F(ModelGeometry, AutomaticSizeAreaIsTheScannersAndTurnsWithThePage) {
  d().Set(TagMember::TagAutoSize, 1);
  const SDKRatC w(5104, 600), l(14);
  struct Case {
    int32_t dataOrientation;
    bool direction, known;
    int32_t angle;
    bool rotationPage;
    bool turned;
  } cases[] = {
      {1, false, false, 0, false, false}, {2, false, false, 0, false, true},  {4, false, false, 0, false, true},
      {3, false, false, 0, false, false}, {1, true, true, 90, false, true},   {1, true, true, 270, false, true},
      {1, true, true, 180, false, false}, {1, false, true, 90, false, false}, {2, false, false, 0, true, false},
      {1, false, false, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.dataOrientation << " direction " << c.direction << "/"
                                    << c.known << "/" << c.angle << " rotation " << c.rotationPage);
    d().Set(TagMember::DataOrientation, c.dataOrientation);
    d().Set(TagMember::RecognizeDirection, c.direction ? 1 : 0);
    d().Set(TagMember::TagRotationPage, c.rotationPage ? 1 : 0);
    // A known angle has no effect while RecognizeDirection is off, which the row with angle 90 and
    // no direction checks.
    driver->pM->m_DirectionResult.bAngleKnown = c.known ? 1 : 0;
    driver->pM->m_DirectionResult.lAngle = c.angle;
    SDKRatC area[4];
    driver->GetScanAreaInches(area, false);
    EXPECT_EQ(area[0], c.turned ? l : w);
    EXPECT_EQ(area[1], c.turned ? w : l);
    EXPECT_EQ(area[2], w);
    EXPECT_EQ(area[3], l);
  }
  EXPECT_EQ(GeometryCodeOf([&] { driver->GetScanAreaInches(nullptr, false); }), ZON_ERR_UNKNOWN);
}

// Orientations 2, 3 and 4 stand for 90, 180 and 270 degrees, and the other tested values for none.
// A recognised angle takes precedence and is turned back, so 90 gives 270. While recognition is on
// without a known angle the answer is 0, until the recognition is marked as done; then the
// orientation counts again.
TEST_F(ModelGeometry, ImageRotation) {
  struct Case {
    bool useDirection, directionOn, known;
    int32_t angle;
    bool noticeDone;
    int32_t orientation;
    int32_t expected;
  } cases[] = {
      {true, false, false, 0, false, 3, 180}, {true, false, false, 0, false, 2, 90},
      {true, false, false, 0, false, 4, 270}, {true, false, false, 0, false, 1, 0},
      {true, false, false, 0, false, 7, 0},   {true, true, true, 90, false, 3, 270},
      {true, true, true, 0, false, 3, 0},     {true, true, true, 270, false, 3, 90},
      {false, true, true, 90, false, 3, 0},   {false, false, false, 0, false, 3, 0},
      {true, true, false, 0, false, 3, 0},    {true, true, false, 0, true, 3, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.useDirection << c.directionOn << c.known << " angle " << c.angle
                                    << " notice " << c.noticeDone << " orientation " << c.orientation);
    d().Set(TagMember::RecognizeDirection, c.directionOn ? 1 : 0);
    // The document orientation (RuvScanOrientation's value) is held by DataOrientation.
    driver->SetDataOrientationCode(c.orientation);
    driver->pM->m_DirectionResult.bAngleKnown = c.known ? 1 : 0;
    driver->pM->m_DirectionResult.lAngle = c.angle;
    driver->pM->m_DirectionResult.bRecognised = c.noticeDone ? 1 : 0;
    // The start value -1 is no valid answer, so a method that leaves the angle unwritten is
    // noticed.
    int32_t angle = -1;
    EXPECT_EQ(*driver->GetImageRotation(&angle, c.useDirection), c.expected);
  }
}

TEST_F(ModelGeometry, LargestWidthAtAResolution) {
  // The width is 5104 dots at 600 dpi scaled to the resolution and rounded down: 200 dpi gives
  // 1701.33, so 1701. Resolution 0 gives the same width as 300.
  for (auto [resolution, width] : std::initializer_list<std::pair<int32_t, int32_t>>{{1200, 10208}, {300, 2552}, {200, 1701}, {0, 2552}}) {
    EXPECT_EQ(driver->GetMaxWidthAtResolution(resolution), width) << resolution;
  }
}

using ModelGeometryZeroResolution = WindowSettingsTest;

TEST_F(ModelGeometryZeroResolution, IsAResolutionError) {
  devsim::SimConfig config = Usb();
  // The scanner reports a basic resolution of zero, by which widths could not be scaled. Both
  // methods answer with the resolution code.
  config.capabilities.basicXResolution = 0;
  StartWindowed(config);
  EXPECT_EQ(GeometryCodeOf([&] { driver->GetMaxWidthAtResolution(300); }), ZON_ERR_RESOLUTION);
  SDKRatC area[4];
  EXPECT_EQ(GeometryCodeOf([&] { driver->GetScanAreaInches(area, false); }), ZON_ERR_RESOLUTION);
}

TEST_F(ModelGeometry, CopyImageRectTakesOnlyRectanglesEndingOnTheLastLine) {
  // Four lines of six bytes: line n holds 10n .. 10n + 5.
  auto image = [] {
    std::vector<BYTE> b(24);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<BYTE>(i / 6 * 10 + i % 6);
    return b;
  };
  struct Case {
    uint32_t x, y, w, h;
    bool copied;
  } cases[] = {
      {1, 1, 3, 3, true}, {0, 0, 6, 4, true}, {4, 3, 2, 1, true},
      {1, 1, 3, 2, false},  // ends before the last line
      {1, 2, 3, 3, false},  // runs past the buffer
      {4, 0, 3, 4, false},  // wider than a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    std::vector<BYTE> source = image();
    std::vector<BYTE> expected(static_cast<size_t>(c.w) * c.h);
    for (uint32_t line = 0; line < c.h && c.copied; ++line)
      for (uint32_t i = 0; i < c.w; ++i) expected[line * c.w + i] = static_cast<BYTE>((c.y + line) * 10 + c.x + i);
    // One byte more than needed, so that a copy running past its end changes the 0xEE checked
    // below.
    std::vector<BYTE> target(expected.size() + 1, 0xEE);
    EXPECT_EQ(driver->CopyImageRect(6, 4, c.x, c.y, c.w, c.h, source.data(), target.data()), c.copied);
    if (!c.copied) {
      // A refused rectangle leaves the source as it was.
      EXPECT_EQ(source, image());
      continue;
    }
    EXPECT_EQ(std::vector<BYTE>(target.begin(), target.end() - 1), expected);
    EXPECT_EQ(target.back(), 0xEE);
    // In place, the overlapping lines move down to the buffer's start.
    EXPECT_TRUE(driver->CopyImageRect(6, 4, c.x, c.y, c.w, c.h, source.data(), nullptr));
    // This second copy had no target and worked inside the source itself. For 1,1 3x3 the first
    // nine bytes become 11, 12, 13, 21, 22, 23, 31, 32, 33.
    EXPECT_EQ(std::vector<BYTE>(source.begin(), source.begin() + static_cast<long>(expected.size())), expected);
  }
}

TEST_F(ModelGeometry, CopyImageRect2ScalesTheTopTenBits) {
  SDKMsgDataC<0x1000> block;
  // Four samples of two bytes, high byte first. Their top ten bits are 1023, 512, 0 and 256; the
  // 0x3F lies wholly in the six bits that are dropped.
  const BYTE samples[] = {0xFF, 0xC0, 0x80, 0x00, 0x00, 0x3F, 0x40, 0x00};
  std::memcpy(block.GetPtr(), samples, sizeof samples);
  block.SetSize(sizeof samples);
  // A last argument of 0 is refused, and the block keeps its size and is not halved.
  EXPECT_FALSE(driver->CopyImageRect2(&block, 255, 0, 0));
  EXPECT_EQ(block.GetSize(), sizeof samples);
  EXPECT_TRUE(driver->CopyImageRect2(&block, 255, 0, 1023));
  ASSERT_EQ(block.GetSize(), 4u);
  // Samples scale from 1023 to 255 and round down: 512 x 255 / 1023 is 127.6 and gives 127, 256
  // gives 63. The result replaces the samples in the same block, one byte for two.
  EXPECT_EQ(std::vector<BYTE>(block.GetPtr(), block.GetPtr() + 4), (std::vector<BYTE>{255, 127, 0, 63}));
  EXPECT_FALSE(driver->CopyImageRect2(nullptr, 255, 0, 1023));
}

}  // namespace
}  // namespace km::test
