// The image-processing library on its own: the 3x3 filters across blocks, binarising, tone
// curves, clipping, the histogram judgements and the error query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The library's byte-table lookup and threshold cut themselves, to set their forms side by side.
#include "../../makerlibs/ruvip/ByteTable.h"
#include "../../makerlibs/ruvip/ThresholdBits.h"
#include "platform/interfaces/ruvip.h"
#include "platform/modules.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace km::ruvip;

// An image in a vector: 8-bit grey or planar colour, or 1 bit.
struct RuvImage {
  std::vector<BYTE> pixels;
  IMAGEINFOHEADER header{};
  RuvImage(LONG width, LONG height, LONG bps = 8, LONG spp = 1, LONG order = 0) {
    header.dwSize = sizeof(header);
    header.lWidth = width;
    header.lHeight = height;
    header.lBps = bps;
    header.lSpp = spp;
    header.lRGBOrder = order;
    const LONG samples = order == 1 ? 1 : spp;
    header.lSync = ((width * bps * samples + 31) / 32) * 4;
    const LONG planes = order == 1 ? spp : 1;
    pixels.assign(static_cast<size_t>(header.lSync) * planes * (height > 0 ? height : 1), 0);
    header.lpBuffer = pixels.data();
    header.dwBufferSize = static_cast<DWORD>(header.lSync * planes * height);
  }
  RuvImage(const RuvImage& other) : pixels(other.pixels), header(other.header) { header.lpBuffer = pixels.data(); }
  RuvImage& operator=(const RuvImage&) = delete;
  BYTE& At(LONG x, LONG y) { return pixels[static_cast<size_t>(y) * header.lSync + x]; }
  // The lines from..from+count as an image header sharing the pixels.
  IMAGEINFOHEADER Lines(LONG from, LONG count) {
    IMAGEINFOHEADER h = header;
    h.lpBuffer = pixels.data() + static_cast<size_t>(from) * header.lSync;
    h.lHeight = count;
    h.dwBufferSize = static_cast<DWORD>(count * header.lSync);
    return h;
  }
};

class RuvipLibraryTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::InstallMakerModule(m_root, "ruvip.so");
    m_h = LoadLibrary((std::string(km::test::kSharedFilesFolder) + "\\RUVIP.DLL").c_str());
    ASSERT_NE(m_h, nullptr);
  }
  void TearDown() override {
    if (m_h) FreeLibrary(m_h);
  }
  template <class Fn>
  Fn Proc(const char* name) {
    auto p = reinterpret_cast<Fn>(GetProcAddress(m_h, name));
    EXPECT_NE(p, nullptr) << name;
    return p;
  }
  int32_t LastError() { return Proc<GetLastErrorFn>("IpGetLastError")(); }
  HMODULE m_h = nullptr;
};

// A deterministic page with edges and noise.
RuvImage Page(LONG width, LONG height) {
  RuvImage image(width, height);
  uint32_t seed = 12345;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      image.At(x, y) = static_cast<BYTE>(((x / 4 + y / 3) % 2 ? 200 : 40) + (seed >> 28));
    }
  }
  return image;
}

struct NeighbourCase {
  const char* prefix;  // start, continue, finish, whole exports
  const char* start;
  const char* cont;
  const char* finish;
  const char* whole;
  const char* release;
  int32_t level;
};

class RuvipNeighbourTest : public RuvipLibraryTest, public ::testing::WithParamInterface<NeighbourCase> {};

// A page filtered in three blocks gives the page filtered whole: heights h1 - 1, h2, h3 + 1.
TEST_P(RuvipNeighbourTest, BlocksGiveTheWholePage) {
  const NeighbourCase& c = GetParam();
  const LONG width = 37, heights[3] = {5, 4, 6};
  RuvImage source = Page(width, 15);
  RuvImage whole = source;
  NeighbourParams wp{sizeof(NeighbourParams), c.level, 0, nullptr};
  IMAGEINFOHEADER wsrc = whole.header;
  ASSERT_EQ(Proc<FilterFn>(c.whole)(&whole.header, &wsrc, &wp), 15);
  Proc<HandleFn>(c.release)(&wp);

  RuvImage blocks = source;
  NeighbourParams bp{sizeof(NeighbourParams), c.level, 0, nullptr};
  std::vector<BYTE> out;
  // First block in place: one line held back.
  IMAGEINFOHEADER b1 = blocks.Lines(0, heights[0]), d1 = b1;
  ASSERT_EQ(Proc<FilterFn>(c.start)(&d1, &b1, &bp), heights[0] - 1);
  EXPECT_EQ(d1.lHeight, heights[0] - 1);
  out.insert(out.end(), blocks.pixels.begin(), blocks.pixels.begin() + d1.lHeight * blocks.header.lSync);
  IMAGEINFOHEADER b2 = blocks.Lines(heights[0], heights[1]), d2 = b2;
  ASSERT_EQ(Proc<FilterFn>(c.cont)(&d2, &b2, &bp), heights[1]);
  out.insert(out.end(), b2.lpBuffer, b2.lpBuffer + heights[1] * blocks.header.lSync);
  IMAGEINFOHEADER b3 = blocks.Lines(heights[0] + heights[1], heights[2]);
  RuvImage last(width, heights[2] + 1);
  ASSERT_EQ(Proc<FilterFn>(c.finish)(&last.header, &b3, &bp), heights[2] + 1);
  EXPECT_EQ(last.header.lHeight, heights[2] + 1);
  out.insert(out.end(), last.pixels.begin(), last.pixels.begin() + (heights[2] + 1) * last.header.lSync);
  EXPECT_EQ(bp.lLine, 15) << "the record counts the lines given out";
  Proc<HandleFn>(c.release)(&bp);
  EXPECT_EQ(bp.hHandle, nullptr);

  ASSERT_EQ(out.size(), static_cast<size_t>(15 * whole.header.lSync));
  EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.pixels.begin()));
  EXPECT_NE(whole.pixels, source.pixels) << "the filter changed the page";
}

INSTANTIATE_TEST_SUITE_P(
    Filters, RuvipNeighbourTest,
    ::testing::Values(NeighbourCase{"edge", "EdgeFuncStartEx", "EdgeFuncContEx", "EdgeFuncFinishEx", "EdgeFuncEx",
                                    "ReleaseEdgeFuncHandle", 8},
                      NeighbourCase{"median", "MedianFuncStart", "MedianFuncCont", "MedianFuncFinish", "MedianFunc",
                                    "ReleaseMedianFuncHandle", 0},
                      NeighbourCase{"average", "AvgFilterStart", "AvgFilterCont", "AvgFilterEnd", "AvgFilter",
                                    "ReleaseAvgFilterHandle", 1}),
    [](const auto& info) { return std::string(info.param.prefix); });

TEST_F(RuvipLibraryTest, KernelsOnKnownNeighbourhoods) {
  RuvImage image(5, 3);
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 5; ++x) image.At(x, y) = 100;
  image.At(2, 1) = 200;  // a single bright dot
  RuvImage median = image, edge = image, average = image;
  NeighbourParams p{sizeof(NeighbourParams), 2, 0, nullptr};
  IMAGEINFOHEADER src = median.header;
  Proc<FilterFn>("MedianFunc")(&median.header, &src, &p);
  EXPECT_EQ(median.At(2, 1), 100) << "the median removes the dot";
  Proc<HandleFn>("ReleaseMedianFuncHandle")(&p);
  src = edge.header;
  Proc<FilterFn>("EdgeFuncEx")(&edge.header, &src, &p);
  EXPECT_EQ(edge.At(2, 1), 255) << "200 + 2 x 400 / 8, kept to 255";
  EXPECT_EQ(edge.At(1, 1), 75) << "the neighbour darkens: 100 + 2 x (400 - 500) / 8";
  EXPECT_EQ(edge.At(0, 0), 100) << "a flat corner stays";
  Proc<HandleFn>("ReleaseEdgeFuncHandle")(&p);
  RuvImage flat = image;
  NeighbourParams none{sizeof(NeighbourParams), 0, 0, nullptr};
  src = flat.header;
  Proc<FilterFn>("EdgeFuncEx")(&flat.header, &src, &none);
  EXPECT_EQ(flat.pixels, image.pixels) << "level 0 leaves every sample as it is";
  Proc<HandleFn>("ReleaseEdgeFuncHandle")(&none);
  src = average.header;
  Proc<FilterFn>("AvgFilter")(&average.header, &src, &p);
  EXPECT_EQ(average.At(2, 1), (800 + 200 + 4) / 9);
  Proc<HandleFn>("ReleaseAvgFilterHandle")(&p);
}

TEST_F(RuvipLibraryTest, RefusalsLeaveTheirCode) {
  NeighbourParams p{sizeof(NeighbourParams), 1, 0, nullptr};
  RuvImage sixteen(8, 2, 16);
  IMAGEINFOHEADER src = sixteen.header;
  EXPECT_EQ(Proc<FilterFn>("EdgeFuncEx")(&sixteen.header, &src, &p), -1);
  EXPECT_EQ(LastError(), kErrorBadFormat);
  RuvImage grey(8, 4);
  src = grey.header;
  EXPECT_EQ(Proc<FilterFn>("EdgeFuncContEx")(&grey.header, &src, &p), -1) << "no page started";
  EXPECT_EQ(LastError(), kErrorBadFormat);
  NeighbourParams small{4, 1, 0, nullptr};
  EXPECT_EQ(Proc<FilterFn>("EdgeFuncEx")(&grey.header, &src, &small), -1) << "a record too small";
  EXPECT_EQ(Proc<FilterFn>("EdgeFuncEx")(&grey.header, &src, &p), 4);
  EXPECT_EQ(LastError(), 0) << "a good call clears the code";
  // A line wider than the library's working means.
  IMAGEINFOHEADER wide = grey.header;
  wide.lWidth = wide.lSync = 0x50000000;
  wide.lHeight = 0;
  wide.dwBufferSize = 0;
  EXPECT_EQ(Proc<FilterFn>("EdgeFuncEx")(&wide, &wide, &p), -1);
  EXPECT_EQ(LastError(), kErrorNoMemory);
  Proc<HandleFn>("ReleaseEdgeFuncHandle")(&p);
}

TEST_F(RuvipLibraryTest, BinaryFiltersAndIsolatedDots) {
  RuvImage bits(16, 5, 1);
  bits.At(0, 2) = 0x40;  // a lone dot at x = 1
  bits.At(1, 2) = 0xA0;  // x = 8 and 10: a one-pixel gap between them
  // An inverted source (polarity 1): its set bits are the black ones.
  RuvImage dots = bits;
  EraseDotParams ep{sizeof(EraseDotParams), 1, nullptr};
  IMAGEINFOHEADER src = dots.header;
  ASSERT_EQ(Proc<FilterFn>("EraseDot")(&dots.header, &src, &ep), 5);
  EXPECT_EQ(dots.At(0, 2), 0) << "the lone dot goes";
  EXPECT_EQ(dots.At(1, 2), 0) << "so do the two, each without a neighbour";
  Proc<HandleFn>("ReleaseEraseDotHandle")(&ep);

  RuvImage notch = bits;
  BinFilterParams bp{sizeof(BinFilterParams), kBinFilterNotch, 0, 0, nullptr};
  src = notch.header;
  ASSERT_EQ(Proc<FilterFn>("BinFilter")(&notch.header, &src, &bp), 5);
  EXPECT_EQ(notch.At(1, 2), 0xE0) << "the gap between x = 8 and 10 is filled";
  Proc<HandleFn>("ReleaseBinFilterHandle")(&bp);

  // A normal source (polarity 0): the clear bits are the black ones; a whole call without
  // destination works in place.
  RuvImage normal(8, 3, 1);
  for (auto& b : normal.pixels) b = 0xFF;
  normal.At(0, 1) = 0xEF;  // one black dot at x = 3
  ep.lSourcePolarity = 0;
  src = normal.header;
  ASSERT_EQ(Proc<FilterFn>("EraseDot")(nullptr, &src, &ep), 3);
  EXPECT_EQ(normal.At(0, 1), 0xFF);
  Proc<HandleFn>("ReleaseEraseDotHandle")(&ep);
}

TEST_F(RuvipLibraryTest, IsolatedDotSizingCallsChangeNothing) {
  // Blocks of 3 lines: start gives out 2 (holds one back), continue 3, finish 4. A block call
  // without destination answers that count and leaves the block and the held line alone.
  RuvImage block(8, 3, 1);
  block.At(0, 1) = 0x10;  // a lone dot in the middle line
  EraseDotParams ep{sizeof(EraseDotParams), 0, nullptr};
  IMAGEINFOHEADER src = block.header;
  EXPECT_EQ(Proc<FilterFn>("EraseDotCont")(nullptr, &src, &ep), -1) << "no continue before a start";
  const struct {
    const char* sizing;
    int32_t lines;
  } phases[] = {{"EraseDotStart", 2}, {"EraseDotCont", 3}, {"EraseDotEnd", 4}};
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.sizing);
    src = block.header;
    ASSERT_EQ(Proc<FilterFn>(phase.sizing)(nullptr, &src, &ep), phase.lines);
    ASSERT_EQ(Proc<FilterFn>(phase.sizing)(nullptr, &src, &ep), phase.lines) << "asking twice answers the same";
    EXPECT_EQ(block.At(0, 1), 0x10) << "the source is untouched";
    RuvImage out(8, 4, 1);
    src = block.header;
    EXPECT_EQ(Proc<FilterFn>(phase.sizing)(&out.header, &src, &ep), phase.lines);
  }
  Proc<HandleFn>("ReleaseEraseDotHandle")(&ep);
}

TEST_F(RuvipLibraryTest, Binarising) {
  auto slice = Proc<BrightnessToSlicelevelFn>("BrightnessToSlicelevel");
  // The binariser's brightness is how dark it cuts; the driver passes 255 - the page's brightness.
  EXPECT_EQ(slice(127), 128) << "a page of brightness 128 cuts at the middle";
  EXPECT_EQ(slice(55), 56) << "a page of brightness 200 cuts lower";
  RuvImage grey(16, 8);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 16; ++x) grey.At(x, y) = static_cast<BYTE>(x < 8 ? 20 : 230);
  RuvImage bits(16, 8, 1);
  BinalizeParams p{sizeof(BinalizeParams), kBinalizeThreshold, 128, 128, 0, nullptr};
  ASSERT_EQ(Proc<FilterFn>("BinalizeRectEx")(&bits.header, &grey.header, &p), 8);
  EXPECT_EQ(bits.At(0, 3), 0xFF);
  EXPECT_EQ(bits.At(1, 3), 0x00);
  EXPECT_EQ(p.lLine, 8);
  // Error diffusion of a mid grey sets about half of the bits.
  for (auto& b : grey.pixels) b = 128;
  p.lMode = kBinalizeDiffusion;
  ASSERT_EQ(Proc<FilterFn>("BinalizeRectEx")(&bits.header, &grey.header, &p), 8);
  int black = 0;
  for (LONG y = 0; y < 8; ++y)
    for (LONG b = 0; b < 2; ++b) black += __builtin_popcount(bits.At(b, y));
  EXPECT_NEAR(black, 64, 6);
  Proc<HandleFn>("ReleaseBinalizeHandle")(&p);
  EXPECT_EQ(p.hHandle, nullptr);
}

TEST_F(RuvipLibraryTest, EightBitCurvesGiveTheTablesBytesAtEveryWidthAndPath) {
  // A scrambled table, grey lines of every width from 1 to 200 (the wide path's 64-byte steps,
  // its masked tail and lines shorter than one step) over every byte value, in place and into a
  // second image: each output byte is the table's entry for its input byte.
  std::vector<BYTE> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<BYTE>((i * 167 + 13) & 0xFF);
  GammaParams gp{sizeof(GammaParams), table.data(), table.data(), table.data(), 256};
  auto fill = [](RuvImage& image) {
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<BYTE>(i * 31 + i / 256);
  };
  for (LONG width = 1; width <= 200; ++width) {
    SCOPED_TRACE(width);
    RuvImage in(width, 3), out(width, 3);
    fill(in);
    std::fill(out.pixels.begin(), out.pixels.end(), BYTE{0xA5});
    RuvImage before = in;
    IMAGEINFOHEADER src = in.header;
    ASSERT_EQ(Proc<FilterFn>("GammaFuncEx")(&out.header, &src, &gp), 3);
    src = in.header;
    ASSERT_EQ(Proc<FilterFn>("GammaFuncEx")(&in.header, &src, &gp), 3);
    for (LONG y = 0; y < 3; ++y) {
      for (LONG x = 0; x < in.header.lSync; ++x) {
        const BYTE was = before.At(x, y);
        if (x < width) {
          ASSERT_EQ(out.At(x, y), table[was]) << x << ", " << y;
          ASSERT_EQ(in.At(x, y), table[was]) << "in place " << x << ", " << y;
        } else {
          ASSERT_EQ(out.At(x, y), 0xA5) << "the padding past the line is left alone";
        }
      }
    }
  }
}

// Every form of the byte-table lookup this processor has gives the portable loop's bytes: for
// tables whose entries differ in every nibble, that pick one slice only, or are constant; for
// runs of every length up to 300 (the vector steps, their tails and runs shorter than one step)
// starting at every offset within a vector; into a second run and in place. The bytes around the
// run stay as they were.
TEST(RuvipByteTableForms, EveryFormGivesThePortableBytes) {
  std::vector<ByteTablePath> forms{ByteTablePath::Portable};
#if KM_RUVIP_AVX2
  if (HasByteTableAvx2()) forms.push_back(ByteTablePath::Avx2);
#endif
#if KM_RUVIP_VBMI
  if (HasByteTableVbmi()) forms.push_back(ByteTablePath::Vbmi);
#endif
  struct Table {
    const char* name;
    uint8_t (*entry)(int);
  };
  const Table tables[] = {
      {"scrambled", [](int i) { return static_cast<uint8_t>((i * 167 + 13) & 0xFF); }},
      {"identity", [](int i) { return static_cast<uint8_t>(i); }},
      {"inversion", [](int i) { return static_cast<uint8_t>(255 - i); }},
      {"nibbles swapped", [](int i) { return static_cast<uint8_t>((i << 4) | (i >> 4)); }},
      {"one slice lit", [](int i) { return static_cast<uint8_t>(i >= 0xB0 && i < 0xC0 ? 0xFF - (i & 15) : 0); }},
      {"constant", [](int) { return static_cast<uint8_t>(0x5A); }},
      {"threshold", [](int i) { return static_cast<uint8_t>(i < 128 ? 0 : 255); }},
  };
  constexpr size_t kMost = 300, kOffsets = 64, kGuard = 8;
  std::vector<uint8_t> source(kOffsets + kMost);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(255 - i * 7 + i / 256);
  for (const Table& t : tables) {
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = t.entry(i);
    for (ByteTablePath form : forms) {
      SCOPED_TRACE(std::string(t.name) + ", " + ByteTablePathName(form));
      for (size_t offset = 0; offset < kOffsets; offset += 3) {
        for (size_t n = 0; n <= kMost; ++n) {
          const uint8_t* in = source.data() + offset;
          std::vector<uint8_t> want(n);
          MapBytesPortable(in, want.data(), n, table.data());
          // Into a second run, with guard bytes on both sides.
          std::vector<uint8_t> out(n + 2 * kGuard, uint8_t{0xC3});
          MapBytesBy(form, in, out.data() + kGuard, n, table.data());
          ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin() + kGuard)) << "offset " << offset << ", " << n;
          ASSERT_TRUE(std::all_of(out.begin(), out.begin() + kGuard, [](uint8_t b) { return b == 0xC3; }));
          ASSERT_TRUE(std::all_of(out.end() - kGuard, out.end(), [](uint8_t b) { return b == 0xC3; }));
          // In place.
          std::vector<uint8_t> run(source.begin() + static_cast<ptrdiff_t>(offset),
                                   source.begin() + static_cast<ptrdiff_t>(offset + n));
          MapBytesBy(form, run.data(), run.data(), n, table.data());
          ASSERT_EQ(run, want) << "in place, offset " << offset << ", " << n;
        }
      }
    }
  }
}

// The threshold cut gives pixel 0 in bit 7 of byte 0 and clears the bits past the width, in
// every form the processor has, at every width up to 200 (the vector steps of 32 and 16 and the
// bytes after them), for cuts at both ends and between, setting the bits below or at and above.
TEST(RuvipThresholdBits, EveryFormCutsEachPixelAtItsLevel) {
  std::vector<BYTE> line(200);
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<BYTE>(i * 73 + i / 3);
  for (int32_t cut : {1, 2, 64, 127, 128, 129, 200, 255}) {
    for (bool setBelow : {true, false}) {
      for (int32_t width = 0; width <= 200; ++width) {
        SCOPED_TRACE(::testing::Message() << "cut " << cut << (setBelow ? ", below" : ", at or above") << ", " << width);
        const size_t bytes = static_cast<size_t>(width + 7) / 8;
        std::vector<BYTE> want(bytes, 0);
        for (int32_t x = 0; x < width; ++x) {
          if ((line[static_cast<size_t>(x)] < cut) == setBelow) want[static_cast<size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
        std::vector<BYTE> got(bytes + 4, 0xEE);
        km::makerlibs::ThresholdToBits(line.data(), got.data(), width, cut, setBelow);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
        ASSERT_EQ(got[bytes], 0xEE) << "nothing past the line's bytes";
#if KM_THRESHOLD_AVX2
        if (km::makerlibs::ThresholdHasAvx2()) {
          std::vector<BYTE> wide(bytes + 4, 0xEE);
          const int32_t done = km::makerlibs::ThresholdToBitsAvx2(line.data(), wide.data(), width, cut, setBelow);
          ASSERT_EQ(done, width / 32 * 32);
          ASSERT_TRUE(std::equal(want.begin(), want.begin() + done / 8, wide.begin()));
          ASSERT_EQ(wide[static_cast<size_t>(done / 8)], 0xEE) << "the vector form leaves the rest";
        }
#endif
      }
    }
  }
}

// The curve sets the lookup can spare (identity tables, red, green and blue one table) give the
// bytes a lookup gives: grey, pixel-order and planar colour, into a second image and in place.
TEST_F(RuvipLibraryTest, EightBitCurveSetsGiveEachSampleItsTablesEntry) {
  std::vector<BYTE> ident(256), curve(256), curveCopy(256), other(256);
  for (int i = 0; i < 256; ++i) {
    ident[static_cast<size_t>(i)] = static_cast<BYTE>(i);
    curve[static_cast<size_t>(i)] = curveCopy[static_cast<size_t>(i)] = static_cast<BYTE>((i * 167 + 13) & 0xFF);
    other[static_cast<size_t>(i)] = static_cast<BYTE>(255 - i);
  }
  struct Case {
    const char* name;
    LONG spp, order;
    const BYTE* tables[3];
  } cases[] = {
      {"grey, identity", 1, 0, {ident.data(), nullptr, nullptr}},
      {"grey, a curve", 1, 0, {curve.data(), nullptr, nullptr}},
      {"colour, all identity", 3, 0, {ident.data(), ident.data(), ident.data()}},
      {"colour, one curve in three copies", 3, 0, {curve.data(), curveCopy.data(), curve.data()}},
      {"colour, three tables", 3, 0, {ident.data(), curve.data(), other.data()}},
      {"planar, identity beside curves", 3, 1, {curve.data(), ident.data(), other.data()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GammaParams gp{sizeof(GammaParams), c.tables[0], c.tables[1], c.tables[2], 256};
    for (bool inPlace : {false, true}) {
      RuvImage in(37, 3, 8, c.spp, c.order), out(37, 3, 8, c.spp, c.order);
      for (size_t i = 0; i < in.pixels.size(); ++i) in.pixels[i] = static_cast<BYTE>(i * 29 + 7);
      const RuvImage before = in;
      RuvImage& target = inPlace ? in : out;
      IMAGEINFOHEADER src = in.header;
      ASSERT_EQ(Proc<FilterFn>("GammaFuncEx")(&target.header, &src, &gp), 3);
      const LONG planes = c.order == 1 ? 3 : 1;
      const LONG samples = c.order == 1 ? 37 : 37 * c.spp;
      for (LONG y = 0; y < 3; ++y) {
        for (LONG p = 0; p < planes; ++p) {
          for (LONG x = 0; x < samples; ++x) {
            const size_t at = static_cast<size_t>((y * planes + p) * in.header.lSync + x);
            const BYTE* table = c.tables[c.order == 1 ? p : x % c.spp];
            ASSERT_EQ(target.pixels[at], table[before.pixels[at]]) << (inPlace ? "in place " : "") << x << ", " << y;
          }
        }
      }
    }
  }
}

TEST_F(RuvipLibraryTest, ToneCurves) {
  std::vector<BYTE> curve(256);
  auto build = Proc<GetGammaDataFn>("GetGammaData");
  ASSERT_EQ(build(curve.data(), 256, 8, 8, 0, 4), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(curve[static_cast<size_t>(i)], i) << "contrast 4, brightness 0: identity";
  build(curve.data(), 256, 8, 8, 20, 4);
  EXPECT_EQ(curve[100], 120);
  build(curve.data(), 256, 8, 8, 20 + kGammaNegativeFlag, 4);
  EXPECT_EQ(curve[100], 80) << "a negative page shifts the other way";
  // A darkening level: its ones above 16 bits are no flag.
  build(curve.data(), 256, 8, 8, -20, 4);
  EXPECT_EQ(curve[100], 80) << "brightness below the middle darkens";
  build(curve.data(), 256, 8, 8, -20 + kGammaNegativeFlag, 4);
  EXPECT_EQ(curve[100], 120) << "and lightens a negative page";

  std::vector<BYTE> invert(256);
  for (int i = 0; i < 256; ++i) invert[static_cast<size_t>(i)] = static_cast<BYTE>(255 - i);
  RuvImage colour(4, 2, 8, 3, 1);
  for (size_t i = 0; i < colour.pixels.size(); ++i) colour.pixels[i] = static_cast<BYTE>(i);
  std::vector<BYTE> ident(256);
  for (int i = 0; i < 256; ++i) ident[static_cast<size_t>(i)] = static_cast<BYTE>(i);
  GammaParams gp{sizeof(GammaParams), invert.data(), ident.data(), ident.data(), 256};
  IMAGEINFOHEADER src = colour.header;
  ASSERT_EQ(Proc<FilterFn>("GammaFuncEx")(&colour.header, &src, &gp), 2);
  EXPECT_EQ(colour.pixels[0], 255) << "red plane through red";
  EXPECT_EQ(colour.pixels[4], 4) << "green plane through green";

  // 16-bit samples into 8 bits in place, masked to a 4096-entry table.
  RuvImage wide(3, 1, 16);
  auto* words = reinterpret_cast<uint16_t*>(wide.pixels.data());
  words[0] = 0;
  words[1] = 4095;
  words[2] = 0xF800;  // masked to 0x800
  std::vector<BYTE> t12(4096);
  for (int i = 0; i < 4096; ++i) t12[static_cast<size_t>(i)] = static_cast<BYTE>(i >> 4);
  GammaParams g16{sizeof(GammaParams), t12.data(), t12.data(), t12.data(), 4096};
  IMAGEINFOHEADER source = wide.header, target = wide.header;
  target.lBps = 8;
  target.lSync = 4;
  ASSERT_EQ(Proc<FilterFn>("GammaFunc16Ex")(&target, &source, &g16), 1);
  EXPECT_EQ(wide.pixels[0], 0);
  EXPECT_EQ(wide.pixels[1], 255);
  EXPECT_EQ(wide.pixels[2], 0x80);
  g16.lEntries = 300;
  EXPECT_EQ(Proc<FilterFn>("GammaFunc16Ex")(&target, &source, &g16), -1);
  EXPECT_EQ(LastError(), kErrorBadFormat);
}

TEST_F(RuvipLibraryTest, ClipIsHeldToBothImages) {
  RuvImage source(10, 6);
  for (LONG y = 0; y < 6; ++y)
    for (LONG x = 0; x < 10; ++x) source.At(x, y) = static_cast<BYTE>(10 * y + x);
  RuvImage target(4, 4);
  ClipParams p{sizeof(ClipParams), 0, 0, 7, 3, 8, 8};
  ASSERT_EQ(Proc<FilterFn>("ClipView")(&target.header, &source.header, &p), 3);
  EXPECT_EQ(target.At(0, 0), 37);
  EXPECT_EQ(target.At(2, 2), 59);
  EXPECT_EQ(target.At(3, 0), 0) << "nothing from beyond the source's width";
}

TEST_F(RuvipLibraryTest, HistogramJudgements) {
  std::vector<DWORD> counts(256, 0);
  counts[230] = 900;
  counts[20] = 100;
  HistogramParams p{sizeof(HistogramParams), counts.data(), 256, 0, 0, 2, 0};
  auto judge = Proc<ParamsFn>("NegaPosiJudge");
  auto brightness = Proc<ParamsFn>("Hist2Brightness");
  EXPECT_EQ(judge(&p), 0) << "mostly paper: positive";
  EXPECT_EQ(brightness(&p), 128 + (255 - 230) / 2);
  p.lAdjustment = -10;
  EXPECT_EQ(brightness(&p), 128 + 12 - 10);
  counts[230] = 100;
  counts[20] = 900;
  EXPECT_EQ(judge(&p), kJudgeNegative);
  p.lPolarityMode = 1;
  p.lAdjustment = 0;
  EXPECT_EQ(brightness(&p), 128 + 20 / 2) << "the dark end of a page to be inverted, mirrored";
  p.pCounts = nullptr;
  EXPECT_EQ(judge(&p), -1);
  EXPECT_EQ(LastError(), kErrorBadFormat);
}

}  // namespace
