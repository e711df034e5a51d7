// The image-rotation library on its own, loaded as the driver loads it: the paper's size from the
// corners, a turned page straightened into a page-size destination and fitted into one, and the
// records and layouts it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/interfaces/imgspin.h"
#include "platform/modules.h"
#include "testsupport/MakerModules.h"
#include "testsupport/SkewedPage.h"
#include "testsupport/TempRoot.h"

namespace {

using km::imgspin::RotateParams;

// The fixture installs the library under the test's temporary root, loads it and looks up its
// three exports. A test builds a scan, describes it in a RotateParams record, calls an export and
// checks the answer (0 for done, -1 for refused) and the pixels. The function pointers hold only
// between SetUp and TearDown, while h is loaded.
class ImgSpinLibrary : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::InstallMakerModule(m_root, "ImgSpin.so");
    // The module is installed as ImgSpin.so but asked for by its DLL name in the shared folder, so
    // the installation has to come first.
    h = LoadLibrary((std::string(km::test::kSharedFilesFolder) + "\\ImgSpin.dll").c_str());
    ASSERT_NE(h, nullptr);
    paper = reinterpret_cast<km::imgspin::GetPaperSizeFn>(GetProcAddress(h, "fnGetPaperSize"));
    rotate3 = reinterpret_cast<km::imgspin::ImgRotateFn>(GetProcAddress(h, "fnImgRotate3"));
    rotate2 = reinterpret_cast<km::imgspin::ImgRotateFn>(GetProcAddress(h, "fnImgRotate2"));
    ASSERT_TRUE(paper && rotate3 && rotate2);
  }
  void TearDown() override {
    // A fatal assertion in SetUp skips the test body but not TearDown, so h may still be null
    // here.
    if (h) FreeLibrary(h);
  }
  // A record over the scan and a white destination of dstWidth x dstHeight grey pixels.
  RotateParams Record(km::test::SkewedPage& scan, std::vector<uint8_t>& dst, int32_t dstWidth, int32_t dstHeight) {
    // Zeroed first, so a field not set below reaches the library as 0.
    RotateParams r{};
    r.dwSize = sizeof(r);
    r.pSource = scan.pixels.data();
    // One byte per grey pixel and no padding, so a line is as many bytes as it is pixels wide.
    r.lSourceLineBytes = scan.width;
    r.lSourceHeight = scan.height;
    r.lSourceWidth = scan.width;
    // The record only borrows its pixels. The destination is sized before its address is taken,
    // because assign may move the storage; a second Record on the same vector can therefore
    // invalidate the first one's pointer.
    dst.assign(static_cast<size_t>(dstWidth) * dstHeight, 0xFF);
    r.pDestination = dst.data();
    r.lDestinationLineBytes = dstWidth;
    r.lDestinationHeight = dstHeight;
    r.lDestinationWidth = dstWidth;
    r.lOutputWidth = dstWidth;
    r.lOutputHeight = dstHeight;
    r.lBitsPerPixel = 8;
    // Follows the order of scan.corners: left-top, right-top, left-bottom, right-bottom. This runs
    // row by row and not around the page, so a swapped pair would describe a crossed shape.
    int32_t* fields[4][2] = {{&r.lLeftTopX, &r.lLeftTopY},
                             {&r.lRightTopX, &r.lRightTopY},
                             {&r.lLeftBottomX, &r.lLeftBottomY},
                             {&r.lRightBottomX, &r.lRightBottomY}};
    for (int i = 0; i < 4; ++i) {
      *fields[i][0] = static_cast<int32_t>(std::lround(scan.corners[i][0]));
      *fields[i][1] = static_cast<int32_t>(std::lround(scan.corners[i][1]));
    }
    return r;
  }

  HMODULE h = nullptr;
  km::imgspin::GetPaperSizeFn paper = nullptr;
  km::imgspin::ImgRotateFn rotate3 = nullptr;
  km::imgspin::ImgRotateFn rotate2 = nullptr;
};

TEST_F(ImgSpinLibrary, PaperSizeFromTheCorners) {
  km::test::SkewedPage scan = km::test::MakeSkewedPage(300, 400, 3.5, 360, 450, 40);
  std::vector<uint8_t> dst;
  RotateParams r = Record(scan, dst, 360, 450);
  km::imgspin::PaperSize size{};
  ASSERT_EQ(paper(&r, &size), 0);
  // Record rounds each corner coordinate to a whole pixel, moving it by up to one half, so the
  // measured sides may miss 300 and 400 slightly.
  EXPECT_NEAR(size.cx, 300, 1);
  EXPECT_NEAR(size.cy, 400, 1);
  // The other fields are those just accepted, so the refusal can only come from the size.
  r.dwSize = 8;
  EXPECT_EQ(paper(&r, &size), -1) << "a record too small";
}

TEST_F(ImgSpinLibrary, TurnedPageComesOutUprightAtThePaperSize) {
  km::test::SkewedPage scan = km::test::MakeSkewedPage(300, 400, 3.5, 360, 450, 40);
  std::vector<uint8_t> dst;
  RotateParams r = Record(scan, dst, 360, 450);
  ASSERT_EQ(rotate3(&r), 0);
  // Inside the page (off its edges) every pixel is the upright page's within the blur of two
  // bilinear samplings; outside the paper's size the destination stays white.
  int worst = 0;
  // Three pixels are left out at each edge, where the interpolation mixes in the backing. The
  // destination is wider than the paper, so lines are 360 bytes apart and not 300; x + 0.5 is the
  // centre of a pixel.
  for (int32_t y = 3; y < 397; ++y)
    for (int32_t x = 3; x < 297; ++x)
      worst = std::max(worst, std::abs(int(dst[static_cast<size_t>(y) * 360 + x]) -
                                       int(km::test::UprightPageValue(x + 0.5, y + 0.5))));
  EXPECT_LE(worst, 8);
  EXPECT_EQ(dst[static_cast<size_t>(420) * 360 + 10], 0xFF);
  EXPECT_EQ(dst[static_cast<size_t>(10) * 360 + 330], 0xFF);
}

// The output of 150 x 200 is half of the 300 x 400 paper. The centre of output pixel x lies at 2 *
// (x + 0.5) = 2x + 1 on the page, so pixel 10 is compared with the page at 21.0.
TEST_F(ImgSpinLibrary, FitVariantStretchesThePaperOverTheOutput) {
  km::test::SkewedPage scan = km::test::MakeSkewedPage(300, 400, -2.0, 340, 430, 40);
  std::vector<uint8_t> dst;
  RotateParams r = Record(scan, dst, 150, 200);
  ASSERT_EQ(rotate2(&r), 0);
  int worst = 0;
  for (int32_t y = 2; y < 198; ++y)
    for (int32_t x = 2; x < 148; ++x)
      worst = std::max(worst, std::abs(int(dst[static_cast<size_t>(y) * 150 + x]) -
                                       int(km::test::UprightPageValue(2 * x + 1.0, 2 * y + 1.0))));
  EXPECT_LE(worst, 8) << "half size: each pixel the page at twice its place";
}

// A turned page whose corners lie on whole pixels, so the page is exactly the parallelogram they
// span: a bands pattern steep across the lines (a sample taken a line off is far out), different
// in each channel.
struct BandsScan {
  int32_t width = 0, height = 0, channels = 1;
  std::vector<uint8_t> pixels;
  int32_t corners[4][2] = {};  // left-top, right-top, left-bottom, right-bottom

  // The upright page's value at (a, b) in [0, 1) x [0, 1) of its width and height.
  static uint8_t Value(int c, double a, double b) {
    // The sum stays within 128 - 115 = 13 and 128 + 115 = 243, so the cast cannot wrap. Down the
    // page the first wave changes by up to 90 / 4 = 22.5 levels a line, far more than the
    // tolerance of 3 in the test below.
    return static_cast<uint8_t>(std::lround(128 + 90 * std::sin(b * 160 / 4.0 + c) + 25 * std::sin(a * 200 / 7.0 - c)));
  }
};

// A 200 x 160 page turned by degrees on a backing of 40, in a scan of 260 x 240.
BandsScan MakeBandsScan(double degrees, int channels) {
  BandsScan scan;
  scan.width = 260;
  scan.height = 240;
  scan.channels = channels;
  scan.pixels.assign(static_cast<size_t>(scan.width) * scan.height * channels, 40);
  const double t = degrees * 3.14159265358979323846 / 180.0;
  // The page's top edge as a whole-pixel vector; ey is its left edge. At 12 degrees ex is (196,
  // 42) and ey is (-33, 157).
  const int32_t ex[2] = {static_cast<int32_t>(std::lround(200 * std::cos(t))), static_cast<int32_t>(std::lround(200 * std::sin(t)))};
  const int32_t ey[2] = {static_cast<int32_t>(std::lround(-160 * std::sin(t))), static_cast<int32_t>(std::lround(160 * std::cos(t)))};
  // Puts the middle of the parallelogram at the middle of the scan, (130, 120). At 12 degrees the
  // left-top corner is (130 - 163 / 2, 120 - 199 / 2) = (49, 21) in whole-number division.
  const int32_t lt[2] = {130 - (ex[0] + ey[0]) / 2, 120 - (ex[1] + ey[1]) / 2};
  const int32_t pts[4][2] = {{lt[0], lt[1]},
                             {lt[0] + ex[0], lt[1] + ex[1]},
                             {lt[0] + ey[0], lt[1] + ey[1]},
                             {lt[0] + ex[0] + ey[0], lt[1] + ex[1] + ey[1]}};
  std::memcpy(scan.corners, pts, sizeof(pts));
  // The signed area of the parallelogram, near 200 * 160 = 32000 (32158 at 12 degrees), so the
  // divisions below never meet a zero.
  const double det = double(ex[0]) * ey[1] - double(ex[1]) * ey[0];
  for (int32_t y = 0; y < scan.height; ++y) {
    for (int32_t x = 0; x < scan.width; ++x) {
      const double px = x + 0.5 - lt[0], py = y + 0.5 - lt[1];
      // Solves p = a * ex + b * ey by Cramer's rule, which gives the pixel centre's place as
      // fractions of the page's width and height.
      const double a = (px * ey[1] - py * ey[0]) / det, b = (py * ex[0] - px * ex[1]) / det;
      // Pixels off the page keep the backing value.
      if (a < 0 || b < 0 || a >= 1 || b >= 1) continue;
      for (int c = 0; c < channels; ++c)
        scan.pixels[(static_cast<size_t>(y) * scan.width + x) * channels + c] = BandsScan::Value(c, a, b);
    }
  }
  return scan;
}

TEST_F(ImgSpinLibrary, StraightensSmallAndLargeSkewsBothWaysInGreyAndColour) {
  struct Case {
    double degrees;
    int channels;
  } cases[] = {{1.5, 1}, {-1.5, 1}, {6, 1}, {-6, 1}, {12, 1}, {-12, 1}, {3.5, 3}, {-6, 3}, {12, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.degrees) + " degrees, " + std::to_string(k.channels) + " channel(s)");
    BandsScan scan = MakeBandsScan(k.degrees, k.channels);
    RotateParams r{};
    r.dwSize = sizeof(r);
    r.pSource = scan.pixels.data();
    r.lSourceLineBytes = scan.width * k.channels;
    r.lSourceWidth = scan.width;
    r.lSourceHeight = scan.height;
    int32_t* fields[4][2] = {{&r.lLeftTopX, &r.lLeftTopY},
                             {&r.lRightTopX, &r.lRightTopY},
                             {&r.lLeftBottomX, &r.lLeftBottomY},
                             {&r.lRightBottomX, &r.lRightBottomY}};
    for (int i = 0; i < 4; ++i) {
      *fields[i][0] = scan.corners[i][0];
      *fields[i][1] = scan.corners[i][1];
    }
    km::imgspin::PaperSize size{};
    // Asked before the destination and the bit depth are filled in: the size query has to succeed
    // on the source and the corners alone.
    ASSERT_EQ(paper(&r, &size), 0);
    // Larger than the paper of about 200 x 160, so a strip beyond it remains to be checked.
    const int32_t w = 220, h = 180;
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h * k.channels, 0xFF);
    r.pDestination = dst.data();
    r.lDestinationLineBytes = w * k.channels;
    r.lDestinationWidth = r.lOutputWidth = w;
    r.lDestinationHeight = r.lOutputHeight = h;
    r.lBitsPerPixel = 8 * k.channels;
    ASSERT_EQ(rotate3(&r), 0);
    int worst = 0;
    // The bounds and the fractions use the measured size and not 200 x 160, because rounding the
    // edges changes their length a little: at 12 degrees the top edge is about 200.4 long.
    for (int32_t y = 2; y < size.cy - 2; ++y)
      for (int32_t x = 2; x < size.cx - 2; ++x)
        for (int c = 0; c < k.channels; ++c)
          worst = std::max(worst, std::abs(int(dst[(static_cast<size_t>(y) * w + x) * k.channels + c]) -
                                           int(BandsScan::Value(c, (x + 0.5) / size.cx, (y + 0.5) / size.cy))));
    EXPECT_LE(worst, 3) << "within the roundings of two bilinear passes";
    // Beyond the paper's size the destination keeps what it held.
    EXPECT_EQ(dst[(static_cast<size_t>(h - 2) * w + 5) * k.channels], 0xFF);
  }
}

TEST_F(ImgSpinLibrary, RefusedRecordsAndLayouts) {
  km::test::SkewedPage scan = km::test::MakeSkewedPage(100, 100, 1.0, 120, 120, 40);
  std::vector<uint8_t> dst;
  struct Case {
    const char* name;
    void (*spoil)(RotateParams&);
  } cases[] = {
      {"16 bits per pixel", [](RotateParams& r) { r.lBitsPerPixel = 16; }},
      {"record too small", [](RotateParams& r) { r.dwSize = 100; }},
      {"no destination", [](RotateParams& r) { r.pDestination = nullptr; }},
      {"output beyond the destination", [](RotateParams& r) { r.lOutputWidth = r.lDestinationWidth + 1; }},
      {"lines shorter than the width", [](RotateParams& r) { r.lSourceLineBytes = r.lSourceWidth - 1; }},
      {"all corners in one point", [](RotateParams& r) {
         // Both sides of the paper get length zero, which leaves neither a size nor a direction to
         // turn by.
         r.lRightTopX = r.lLeftBottomX = r.lRightBottomX = r.lLeftTopX;
         r.lRightTopY = r.lLeftBottomY = r.lRightBottomY = r.lLeftTopY;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case, so one case's damage does not carry over and hide the next.
    RotateParams r = Record(scan, dst, 120, 120);
    c.spoil(r);
    EXPECT_EQ(rotate3(&r), -1);
  }
}

}  // namespace
