// The block steps on images directly: unpacking, clip, grey, the 3x3 filters across blocks, the
// tone curve; and the image-library wrappers' binding and error paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "classlib/PrivateTemp.h"
#include "driver/filter/FilterParams.h"
#include "driver/imaging/BlockSteps.h"
#include "driver/imaging/RuvFilters.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace km::driver::imaging;
namespace st = km::driver::state;

// Packs 12-bit samples two to three bytes.
void PackTwelve(const std::vector<WORD>& samples, BYTE* out) {
  // Two samples share three bytes, and the middle one holds the high nibble of the first and the
  // low nibble of the second. Each sample replaces only its own nibble there, so the buffer must
  // be zeroed first: an odd last sample leaves the other nibble as it was.
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t k = 3 * (i / 2);
    if (i % 2 == 0) {
      out[k] = static_cast<BYTE>(samples[i]);
      out[k + 1] = static_cast<BYTE>((out[k + 1] & 0xF0) | (samples[i] >> 8));
    } else {
      out[k + 1] = static_cast<BYTE>((out[k + 1] & 0x0F) | ((samples[i] & 0xF) << 4));
      out[k + 2] = static_cast<BYTE>(samples[i] >> 4);
    }
  }
}

TEST(ImagingUnpackStep, SplitHalvesAndOrder) {
  struct Case {
    LONG width;
    bool split;
    // With the split, even samples fill the front and odd ones follow, so packed sample 1 of 6
    // lands at 3.
    std::vector<int> order;  // destination position of packed sample i
  } cases[] = {{6, true, {0, 3, 1, 4, 2, 5}},
               {5, true, {0, 3, 1, 4, 2}},  // odd: the second half starts at 3, nothing lost
               {7, false, {0, 1, 2, 3, 4, 5, 6}}};
  for (const Case& c : cases) {
    auto* image = new CImageInfo(c.width, 2, 12, 1, PLANE_ORDER);
    image->SetResolution(300, 300);
    std::vector<WORD> samples;
    for (LONG i = 0; i < c.width; ++i) samples.push_back(static_cast<WORD>(100 * i + 7));
    std::memset(image->Buffer(), 0, image->BufferSize());
    PackTwelve(samples, image->Buffer());
    PackTwelve(samples, image->Buffer() + image->Sync());
    // Unpacking gives a new image and the input is left to the step, so the test deletes only the
    // result. At another depth the same pointer comes back and is still the one to delete.
    CImageInfo* out = UnpackTwelveBits(image, c.split);
    ASSERT_NE(out, image);
    EXPECT_EQ(out->Bps(), 16);
    EXPECT_EQ(out->XResolution(), 300);
    for (LONG y = 0; y < 2; ++y) {
      for (LONG i = 0; i < c.width; ++i) {
        EXPECT_EQ(out->GetWord(c.order[static_cast<size_t>(i)], y), samples[static_cast<size_t>(i)])
            << c.width << " sample " << i;
      }
    }
    delete out;
  }
  auto* eight = new CImageInfo(4, 1, 8, 1, PLANE_ORDER);
  EXPECT_EQ(UnpackTwelveBits(eight, true), eight) << "another depth passes";
  delete eight;
}

// A block of width x height with pixel (x, y) = 10 y + x.
CImageInfo* Ramp(LONG width, LONG height) {
  auto* image = new CImageInfo(width, height, 8, 1, PLANE_ORDER);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) image->SetByte(x, y, static_cast<BYTE>(10 * y + x));
  return image;
}

TEST(ImagingClipStep, Cases) {
  // The left cut is half of what the sensor has over the page, plus the x position: (10 - 6) / 2 =
  // 2 in the first case, and (10 - 0) / 2 + 4 = 9 in the held one, which leaves 1 of 10 columns
  // although 20 are asked for. A sensor narrower than the page adds nothing. Deskew ignores the
  // positions and the scaled sizes and keeps all 8 lines.
  struct Case {
    const char* name;
    uint32_t state;
    int32_t position;
    int32_t sensor, page, xpos, ypos, upper, scaleWidth, scaleLength;
    LONG width, height;
    BYTE topLeft;
  } cases[] = {
      {"centred page", 0, 3, 10, 6, 0, 0, 0, 6, 100, 6, 8, 2},
      {"sensor narrower than the page: no margin", 0, 3, 4, 6, 0, 0, 0, 6, 100, 6, 8, 0},
      {"x and y positions", 0, 3, 0, 0, 2, 3, 0, 5, 100, 5, 5, 32},
      {"whole page drops the upper offset", 0, 7, 0, 0, 0, 0, 2, 10, 100, 10, 6, 20},
      {"blocks keep the upper offset", 0, 3, 0, 0, 0, 0, 2, 10, 100, 10, 8, 0},
      {"length held", 0, 3, 0, 0, 0, 0, 0, 10, 5, 10, 5, 0},
      {"a cut past the line is held to it", 0, 3, 10, 0, 4, 0, 0, 20, 100, 1, 8, 9},
      {"x past the line", 0, 3, 0, 0, 30, 0, 0, 4, 100, 0, 8, 0},
      {"deskew keeps the sensor width", st::kSkewCorrect, 3, 7, 0, 3, 3, 0, 2, 1, 7, 8, 0},
      {"deskew without a sensor width", st::kSkewCorrect, 3, 0, 0, 3, 3, 0, 2, 1, 10, 8, 0},
  };
  for (const Case& c : cases) {
    CFilterParams p;
    p.dwScannerState = c.state;
    p.lSensorValidWidth = c.sensor;
    p.lScanPageWidth = c.page;
    p.lXPosition = c.xpos;
    p.lYPosition = c.ypos;
    p.lUpperOffset = c.upper;
    p.lAddScaleWidth = c.scaleWidth;
    p.lAddScaleLength = c.scaleLength;
    // 77 is a marker: lLength is written only when the scaled length shortens the block, as with 5
    // below 8 lines. Losing lines to the y position or the upper offset leaves it alone.
    p.lLength = 77;
    CImageInfo* image = ClipToPage(Ramp(10, 8), p, c.position);
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_EQ(image->Width(), c.width) << c.name;
    EXPECT_EQ(image->Height(), c.height) << c.name;
    if (c.width > 0 && c.height > 0) {
      EXPECT_EQ(image->GetByte(0, 0), c.topLeft) << c.name;
    }
    EXPECT_EQ(p.lLength, c.scaleLength < 8 && c.state == 0 ? c.scaleLength : 77) << c.name;
    EXPECT_EQ(image->Sync() % 4, 0) << c.name;
    delete image;
  }
}

TEST(ImagingGreyStep, WeightsAndOrders) {
  CFilterParams p;
  // A true sample count of 1 is what asks for grey; with 3, at the end of the test, the colour
  // image comes back as it is.
  p.lTrueSpp = 1;
  for (LONG order : {PIXEL_ORDER, PLANE_ORDER}) {
    auto* colour = new CImageInfo(3, 1, 8, 3, order);
    const BYTE rgb[3][3] = {{255, 0, 0}, {255, 255, 255}, {0, 0, 0}};
    for (LONG x = 0; x < 3; ++x) {
      for (int s = 0; s < 3; ++s) {
        // By plane, sample s of pixel x lies s strides further on; by pixel it lies at 3 x + s.
        BYTE* at = order == PLANE_ORDER ? colour->Buffer() + s * colour->Sync() + x : colour->Buffer() + 3 * x + s;
        *at = rgb[x][s];
      }
    }
    CImageInfo* grey = ColorToGray(colour, &p);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->Spp(), 1);
    // 255 x 19661 / 65536 is 76.5, cut to 76. The three weights used below add up to 65536, so
    // white stays 255.
    EXPECT_EQ(grey->GetByte(0, 0), 76);
    EXPECT_EQ(grey->GetByte(1, 0), 255);
    EXPECT_EQ(grey->GetByte(2, 0), 0);
    delete grey;
  }
  // Every pixel by the rule, on lines that end inside a vector; the padding 0 even where the
  // grey page's memory held other bytes before.
  uint32_t noise = 12345;
  for (LONG order : {PIXEL_ORDER, PLANE_ORDER}) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(testing::Message() << "order " << order << ", round " << round);
      // 251 is not a multiple of 4, so the lines carry padding, which must read 0.
      constexpr LONG kWidth = 251, kHeight = 67;
      auto* colour = new CImageInfo(kWidth, kHeight, 8, 3, order);
      std::vector<uint32_t> expected;
      for (LONG y = 0; y < kHeight; ++y) {
        for (LONG x = 0; x < kWidth; ++x) {
          uint32_t rgb[3];
          for (uint32_t& v : rgb) {
            noise = noise * 1664525u + 1013904223u;
            v = y < 2 ? (y == 0 ? 255u : 0u) : noise >> 24;
          }
          for (int s = 0; s < 3; ++s) {
            BYTE* at = order == PLANE_ORDER ? colour->Buffer() + y * colour->BytesPerLine() + s * colour->Sync() + x
                                            : colour->Buffer() + y * colour->Sync() + 3 * x + s;
            *at = static_cast<BYTE>(rgb[s]);
          }
          expected.push_back((rgb[0] * 19661u + rgb[1] * 38666u + rgb[2] * 7209u) >> 16);
        }
      }
      std::unique_ptr<CImageInfo> grey(ColorToGray(colour, &p));
      ASSERT_NE(grey, nullptr);
      int wrong = 0;
      for (LONG y = 0; y < kHeight; ++y) {
        for (LONG x = 0; x < grey->Sync(); ++x) {
          const uint32_t want = x < kWidth ? expected[static_cast<size_t>(y * kWidth + x)] : 0u;
          wrong += grey->Buffer()[y * grey->Sync() + x] != want ? 1 : 0;
        }
      }
      EXPECT_EQ(wrong, 0);
      // The page is freed right after this, so the next grey page may get the same memory; without
      // the fill, padding that was never written could pass as 0 by chance.
      std::memset(grey->Buffer(), 0xEE, grey->BufferSize());
    }
  }

  auto* colour = new CImageInfo(2, 1, 8, 3, PLANE_ORDER);
  // The image is the step's to delete on this path too, so the test doesn't free it.
  EXPECT_EQ(ColorToGray(colour, nullptr), nullptr) << "no parameters: the image is dropped";
  auto* kept = new CImageInfo(2, 1, 8, 3, PLANE_ORDER);
  p.lTrueSpp = 3;
  EXPECT_EQ(ColorToGray(kept, &p), kept);
  delete kept;
}

class ImagingLibraryTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    // The journal and the policy outlive a single test, so boxes left by another one would spoil
    // the counts below.
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy(nullptr);
  }
  void Install() { km::test::InstallMakerModule(m_root, "ruvip.so"); }
  // Returns the int a call throws, or 0 if it returns normally. An exception of another type
  // passes through and fails the test.
  static int ThrownBy(const std::function<void()>& f) {
    try {
      f();
    } catch (int code) {
      return code;
    }
    return 0;
  }
};

TEST_F(ImagingLibraryTest, MissingLibraryExportAndLibraryErrors) {
  // Nothing is installed yet, so the constructor itself fails to load the library: it shows one
  // box and throws.
  EXPECT_EQ(ThrownBy([] { CEdge edge(1); }), ZON_ERR_NOLIBRARY);
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("A required .DLL file, RUVIP.DLL, was not found."), std::string::npos);
  EXPECT_TRUE(boxes[0].type & MB_TOPMOST);

  // Another library under the name: its exports are missing.
  km::test::InstallMakerModule(m_root, "ruvdlg.so");
  // The file is renamed to the expected name, so loading works and the lookup of an export fails;
  // that has its own code, and the box names the export.
  const std::string folder = m_root.Host(std::string(km::test::kSharedFilesFolder));
  ASSERT_EQ(std::rename((folder + "/ruvdlg.so").c_str(), (folder + "/ruvip.so").c_str()), 0);
  km::platform::ClearMessageBoxJournal();
  EXPECT_EQ(ThrownBy([] { CMedian median; }), ZON_ERR_BADLIBRARY);
  boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Illegal library : RUVIP.DLL (MedianFuncStart)"), std::string::npos);
}

TEST_F(ImagingLibraryTest, LibraryErrorsBecomeCodes) {
  Install();
  CEdge edge(1);
  EXPECT_TRUE(edge.HasErrorQuery());
  CImageInfo sixteen(4, 2, 16, 1, PLANE_ORDER);
  CImageInfo copy(sixteen);
  EXPECT_EQ(ThrownBy([&] { edge.Filter(copy, sixteen); }), ZON_ERR_SOFTWARE) << "a layout it refuses";
  CImageInfo grey(4, 2, 8, 1, PLANE_ORDER);
  // A header claiming a line of 0x50000000 bytes, with height and buffer size 0 so that building
  // the image needs no such memory. The library's own failure over it is error 8, which the
  // wrapper turns into ZON_ERR_NOMEM.
  IMAGEINFOHEADER wide = *grey.GetHeader();
  wide.lWidth = wide.lSync = 0x50000000;
  wide.lHeight = 0;
  wide.dwBufferSize = 0;
  CImageInfo huge(&wide);
  EXPECT_EQ(ThrownBy([&] { edge.Filter(huge, huge); }), ZON_ERR_NOMEM) << "the library's error 8";
  EXPECT_EQ(ThrownBy([] { CGamma gamma(0, nullptr, nullptr, nullptr, 256); }), ZON_ERR_BADLIBRARY);
}

// A page filtered in three blocks comes out as the page filtered whole, in the blocks' depth and
// layout: grey, bi-level (a line-art page from the scanner), and colour with its samples by pixel
// (as the scanner's colour pages arrive) or by plane.
TEST_F(ImagingLibraryTest, EdgeAcrossOneAndThreeBlocks) {
  Install();
  struct Layout {
    const char* name;
    LONG bps;
    LONG spp;
    LONG order;
  };
  for (const Layout& layout : {Layout{"grey", 8, 1, PLANE_ORDER}, Layout{"bi-level", 1, 1, PLANE_ORDER},
                               Layout{"colour by pixel", 8, 3, PIXEL_ORDER},
                               Layout{"colour by plane", 8, 3, PLANE_ORDER}}) {
    SCOPED_TRACE(layout.name);
    auto page = [&] {
      auto* image = new CImageInfo(16, 12, layout.bps, layout.spp, layout.order);
      BYTE* pBuffer = image->Buffer();
      // The content depends only on the byte's index, so both calls of page give the same page;
      // padding gets values too, which is why row leaves it out.
      for (LONG i = 0; i < static_cast<LONG>(image->BufferSize()); ++i)
        pBuffer[i] = static_cast<BYTE>((i * 37 + i / 16 * 91) % 256);
      return image;
    };
    // The image bytes of line y, without the padding after each plane's samples.
    auto row = [&](const CImageInfo& image, LONG y) {
      const LONG planes = image.RGBOrder() == PLANE_ORDER ? image.Spp() : 1;
      // Bytes used in one plane's line, rounded up: 2 for bi-level, 16 for grey or one colour
      // plane, 48 for colour by pixel.
      const size_t used = static_cast<size_t>((image.Width() * image.Bps() * (image.Spp() / planes) + 7) / 8);
      const BYTE* line = image.Buffer() + static_cast<size_t>(y) * static_cast<size_t>(image.BytesPerLine());
      std::vector<BYTE> bytes;
      for (LONG p = 0; p < planes; ++p)
        bytes.insert(bytes.end(), line + static_cast<size_t>(p * image.Sync()), line + static_cast<size_t>(p * image.Sync()) + used);
      return bytes;
    };
    CEdge whole(4);
    // With both flags the page is one block and no line is held back. The step takes the page over
    // and returns the result.
    std::unique_ptr<CImageInfo> one(FilterAcrossBlocks(page(), whole, kBlockFirst | kBlockLast, layout.spp));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->Height(), 12);
    // The stride is taken from the result, which works for copying source lines because width,
    // depth and layout stay the same.
    const size_t line = static_cast<size_t>(one->BytesPerLine());

    std::unique_ptr<CImageInfo> full(page());
    // A second filter object, since it carries lines and the line count from block to block.
    CEdge blocks(4);
    // Blocks of 4, 5 and 3 lines: the first holds a line back, the last gives it and the page's last.
    const LONG split[3][2] = {{0, 4}, {4, 5}, {9, 3}};
    const int32_t positions[3] = {kBlockFirst, 0, kBlockLast};
    // A 3x3 filter can't finish a block's last line before it sees the next one. So 4 lines give
    // 3, then 1 + 5 - 1 = 5, and the last block 1 + 3 = 4, 12 in all.
    const LONG heights[3] = {3, 5, 4};
    std::vector<std::vector<BYTE>> joined;
    for (int b = 0; b < 3; ++b) {
      auto* block = new CImageInfo(16, split[b][1], layout.bps, layout.spp, layout.order);
      std::memcpy(block->Buffer(), full->Buffer() + static_cast<size_t>(split[b][0]) * line,
                  static_cast<size_t>(split[b][1]) * line);
      std::unique_ptr<CImageInfo> out(FilterAcrossBlocks(block, blocks, positions[b], layout.spp));
      ASSERT_NE(out, nullptr) << "block " << b;
      EXPECT_EQ(out->Height(), heights[b]) << "block " << b;
      EXPECT_EQ(out->Bps(), layout.bps) << "block " << b;
      EXPECT_EQ(out->Spp(), layout.spp) << "block " << b;
      EXPECT_EQ(out->RGBOrder(), layout.order) << "block " << b;
      for (LONG y = 0; y < out->Height(); ++y) joined.push_back(row(*out, y));
    }
    EXPECT_EQ(blocks.GetLines(), 12) << "the page starts at line 0";
    ASSERT_EQ(joined.size(), 12u);
    for (LONG y = 0; y < 12; ++y) EXPECT_EQ(joined[static_cast<size_t>(y)], row(*one, y)) << "line " << y;
  }
}

TEST_F(ImagingLibraryTest, GammaTablesExpandOffsetAndComplement) {
  Install();
  std::vector<BYTE> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<BYTE>(i);
  CGamma eight(8, table.data(), nullptr, table.data(), 256);
  EXPECT_EQ(eight.GetTableSize(), 256);
  EXPECT_EQ(eight.Table(1)[77], 77) << "linear for a missing table";
  CGamma twelve(12, table.data(), table.data(), table.data(), 256);
  EXPECT_EQ(twelve.GetTableSize(), 4096);
  EXPECT_EQ(twelve.Table(0)[16 * 5 + 15], 5) << "each entry 16 times";
  CGamma sixteen(16, table.data(), table.data(), table.data(), 256);
  EXPECT_EQ(sixteen.Table(2)[256 * 200 + 255], 200) << "each entry 256 times";
  CGamma odd(12, table.data(), table.data(), table.data(), 100);
  EXPECT_EQ(odd.Table(0)[4095], 255) << "another length: linear";
  // Entry i is i x 255 / 4095 rounded to the nearest: for 2048, 127.53 becomes 128.
  EXPECT_EQ(odd.Table(0)[2048], (2 * 2048 * 255 + 4095) / 8190);
  // Offsets stop at 0 and 255 and build on the current tables. After -300 each entry is 0, so +300
  // gives 255 throughout and the complement 0; the calls can't be reordered.
  eight.OffsetTables(-300);
  EXPECT_EQ(eight.Table(0)[255], 0);
  eight.OffsetTables(300);
  EXPECT_EQ(eight.Table(2)[0], 255);
  eight.ComplementTables();
  EXPECT_EQ(eight.Table(1)[9], 0);
}

TEST_F(ImagingLibraryTest, ToneCurveOnAPage) {
  Install();
  CFilterParams p;
  p.lUsedBps = 8;
  p.lTrueBps = 8;
  p.lNegaPosi = 1;
  p.lBrightness = 148;  // 20 brighter
  p.lContrast = 4;
  auto* image = new CImageInfo(4, 2, 8, 1, PLANE_ORDER);
  std::memset(image->Buffer(), 100, image->BufferSize());
  std::unique_ptr<CGamma> curve;
  ToneOptions options;
  image = ApplyToneCurve(image, p, curve, options);
  ASSERT_NE(image, nullptr);
  // Brightness 148 is 20 above the middle of 128, so 100 becomes 120; contrast 4 adds no change of
  // its own.
  EXPECT_EQ(image->GetByte(0, 0), 120);
  ASSERT_NE(curve, nullptr) << "kept for the page's next blocks";
  p.lNegaPosi = 0;  // a new page of the other polarity
  // The kept curve was built for the other polarity and has to go first.
  curve.reset();
  std::memset(image->Buffer(), 100, image->BufferSize());
  image = ApplyToneCurve(image, p, curve, options);
  // Not 255 - 120 = 135: the brightness still lightens the inverted result, 255 - 100 + 20 = 175.
  EXPECT_EQ(image->GetByte(0, 0), 255 - 80);
  options.lGammaCancel = 1;
  std::memset(image->Buffer(), 100, image->BufferSize());
  image = ApplyToneCurve(image, p, curve, options);
  EXPECT_EQ(image->GetByte(0, 0), 100);
  delete image;

  // A line-art page as the scanner thresholded it: no curve, the bits unchanged.
  p.lUsedBps = p.lTrueBps = 1;
  options.lGammaCancel = 0;
  curve.reset();
  auto* bits = new CImageInfo(16, 2, 1, 1, PLANE_ORDER);
  std::memset(bits->Buffer(), 0x5A, bits->BufferSize());
  int32_t code = 0;
  bits = ApplyToneCurve(bits, p, curve, options, &code);
  ASSERT_NE(bits, nullptr) << code;
  EXPECT_EQ(bits->Bps(), 1);
  EXPECT_EQ(bits->Buffer()[0], 0x5A);
  EXPECT_EQ(curve, nullptr);
  delete bits;
}

TEST_F(ImagingLibraryTest, BinaryWrappers) {
  Install();
  // Isolated dots: a destination without pixels on a block call asks for the lines the call
  // gives out (a first block holds one back) and changes nothing.
  CIsolateEraseEx erase;
  CImageInfo bits(16, 3, 1, 1, PLANE_ORDER);
  std::memset(bits.Buffer(), 0, bits.BufferSize());
  bits.Buffer()[bits.Sync()] = 0x10;  // one black dot in the middle line
  bits.MarkInverted(true);             // black as a set bit
  CImageInfo empty;
  EXPECT_EQ(erase.FilterStart(empty, bits), 2);
  EXPECT_EQ(erase.Params().lSourcePolarity, 1) << "the record's polarity is the inverted flag";
  EXPECT_EQ(bits.Buffer()[bits.Sync()], 0x10);
  // The whole page: a normal 1-bit image has its black as clear bits, its lone black dot goes.
  std::memset(bits.Buffer(), 0xFF, bits.BufferSize());
  // 0xEF clears one bit, which is the same dot in the normal polarity; erasing it sets the bit
  // again, hence 0xFF.
  bits.Buffer()[bits.Sync()] = 0xEF;
  bits.MarkInverted(false);
  CImageInfo whole(16, 3, 1, 1, PLANE_ORDER);
  EXPECT_EQ(erase.Filter(whole, bits), 3);
  EXPECT_EQ(erase.Params().lSourcePolarity, 0);
  EXPECT_EQ(whole.Buffer()[whole.Sync()], 0xFF) << "the black dot goes";

  // Binarising: the brightness gives the slice level, an explicit slice level overrides it.
  CBinalise darker(0, 200, -1);
  // The slice level is the brightness plus 1, and -1 leaves it in force. An explicit level changes
  // the effective one only, so both can be read back.
  EXPECT_EQ(darker.Params().lEffectiveSlice, 201);
  CBinalise fixed(0, 200, 90);
  EXPECT_EQ(fixed.Params().lSliceLevel, 201);
  EXPECT_EQ(fixed.Params().lEffectiveSlice, 90);
  CImageInfo grey(8, 2, 8, 1, PLANE_ORDER);
  std::memset(grey.Buffer(), 80, grey.BufferSize());
  CImageInfo out(8, 2, 1, 1, PLANE_ORDER);
  EXPECT_EQ(fixed.Filter(out, grey), 2);
  EXPECT_EQ(out.Buffer()[0], 0xFF) << "80 lies below 90";
  CBinalise lighter(0, 55, -1);
  EXPECT_EQ(lighter.Filter(out, grey), 2);
  EXPECT_EQ(out.Buffer()[0], 0x00) << "80 lies above 56";
  EXPECT_EQ(ThrownBy([&] { fixed.Filter(grey, grey); }), ZON_ERR_SOFTWARE) << "an 8-bit destination";
}

TEST_F(ImagingLibraryTest, ExposureOfAWholePage) {
  Install();
  CFilterParams p;
  p.lNegaPosi = 2;
  // A brightness of -3 shows up unchanged if nothing is measured; the whole page then replaces it
  // with 128 + 25 / 2 = 140.
  p.lBrightness = -3;
  auto* page = new CImageInfo(20, 20, 8, 1, PLANE_ORDER);
  std::memset(page->Buffer(), 230, page->BufferSize());
  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  ExposureOptions options;
  options.histPath = folder + "hist.txt";
  MeasureExposure(*page, p, kBlockFirst, options);
  EXPECT_EQ(p.lBrightness, -3) << "a first block of several measures nothing";
  MeasureExposure(*page, p, kBlockFirst | kBlockLast, options);
  EXPECT_EQ(p.lNegaPosiMode, 1) << "positive";
  EXPECT_EQ(p.lBrightness, 128 + (255 - 230) / 2);
  const std::string hist = km::test::ReadHostFile(m_root.Host(folder + "hist.txt"));
  // 60 % of 20 is 12, so 144 samples are counted. The line breaks round the number keep it from
  // matching inside a longer one.
  EXPECT_NE(hist.find("\n144\n"), std::string::npos) << "the centred 60 %: 12 x 12 samples at 230";
  delete page;
}

}  // namespace
