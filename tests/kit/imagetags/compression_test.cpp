// The compression, bit-order, palette and dither tags on a started driver: their ids, choices
// and availability per image type, and the values the driver side reads.
#include "ImageTagsFixture.h"

namespace imagetest {
namespace {

class CompressionTest : public ImageTagsTest {};

TEST_F(CompressionTest, Group3OptionsFollowTheScannersCoding) {
  struct Case {
    const char* name;
    bool oneDim, twoDim;
    int32_t id;
    Longs choice;
  };
  // The choice holds 0 if one-dimensional coding is there and 1 if two-dimensional coding is; its
  // first value is also the default read back below. With neither, the id becomes 0 but the choice
  // still holds 0.
  const Case cases[] = {
      {"both codings", true, true, 0x124, {0, 1}},
      {"two-dimensional only", false, true, 0x124, {1}},
      {"one-dimensional only", true, false, 0x124, {0}},
      {"no G3 coding: hidden", false, false, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start([&c](ImageTestDriverC& d) {
      d.m_bG3OneDim = c.oneDim;
      d.m_bG3TwoDim = c.twoDim;
    });
    EXPECT_EQ(D().group3.GetTagID(), c.id);
    EXPECT_EQ(ChoiceOf(D().group3), c.choice);
    if (c.id == 0) {
      int32_t v = 0;
      // Get would fail the test on an error status; the error code sits in the upper 16 bits of
      // the result.
      EXPECT_EQ(Raw(ZON_TAG_GET_LONG, P1(kGroup3), Addr(&v)) >> 16, ZON_ERR_NOTAG);
    } else {
      EXPECT_EQ(Get(kGroup3), c.choice.front());
    }
    Stop();
  }
}

TEST_F(CompressionTest, KFactorOnlyForG3) {
  Start();
  Set(kKFactor, 9);  // unavailable: not stored
  EXPECT_EQ(Get(kKFactor), 4);
  Set(kCompression, 3);
  // Reading 4 and not 9 once compression 3 makes the tag available shows that the earlier 9 was
  // dropped, not held back.
  EXPECT_EQ(Get(kKFactor), 4);  // the default
  for (int32_t v : {0, 255}) {
    Set(kKFactor, v);
    EXPECT_EQ(Get(kKFactor), v);
  }
  // A value over the maximum is limited to 255, with no error status.
  Set(kKFactor, 300);
  EXPECT_EQ(Get(kKFactor), 255);
  Set(kCompression, 4);
  EXPECT_EQ(Get(kKFactor), 4);
}

TEST_F(CompressionTest, FillOrderIsOneForTheHostAndTheScannersForTheDriver) {
  Start();
  Set(kFillOrder, 2);
  EXPECT_EQ(Get(kFillOrder), 1);
  EXPECT_EQ(D().fillOrder.DriverGetLong(0), 2);
}

TEST_F(CompressionTest, PlanarConfigurationForColourOnly) {
  struct Case {
    const char* name;
    bool chunky;
    int32_t driverValue;
  };
  // With the host's value at 1, the driver side reads 1 if the scanner sends chunky data and 5000
  // if the driver has to make it; a host value of 2 reads as 2 in both cases.
  const Case cases[] = {{"scanner delivers chunky data", true, 1}, {"driver makes chunky data", false, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start([&c](ImageTestDriverC& d) { d.m_bChunky = c.chunky; });
    D().mode.SetLong(0, 0x108);
    Set(kPlanar, 2);  // unavailable for one sample: not stored
    EXPECT_EQ(Get(kPlanar), 1);
    EXPECT_EQ(Choices(kPlanar), (Longs{1}));
    D().mode.SetLong(0, 0x308);
    EXPECT_EQ(Choices(kPlanar), (Longs{1, 2}));
    EXPECT_EQ(Get(kPlanar), 1);
    EXPECT_EQ(D().planar.DriverGetLong(0), c.driverValue);
    Set(kPlanar, 2);
    EXPECT_EQ(D().planar.DriverGetLong(0), 2);
    Stop();
  }
}

TEST_F(CompressionTest, ColorReductMethodForPalettesOnly) {
  struct Case {
    const char* name;
    int32_t options;
    int32_t mode;
    uint32_t flags;
    Longs choice;
  };
  // Bit 0x1 of the options turns the palettes on and bit 0x2 adds the choice of method: 0x3 gives
  // 2 and 3 as a range, 0x1 leaves just 3, and 0x2 alone gives the single 0 of an image without a
  // palette.
  const Case cases[] = {
      {"method chosen", 0x3, 0x0C030108, ZONCHOICEFLAG_RANGE, {2, 3}},
      {"optimised palette only", 0x1, 0x0C030108, ZONCHOICEFLAG_LIST, {3}},
      {"no palette image", 0x3, 0x108, ZONCHOICEFLAG_LIST, {0}},
      {"no palette codes", 0x2, 0x0C030108, ZONCHOICEFLAG_LIST, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start([&c](ImageTestDriverC& d) { d.m_lPaletteOptions = c.options; });
    D().mode.SetLong(0, c.mode);
    EXPECT_EQ(ChoiceFlags(kReduct), c.flags);
    EXPECT_EQ(Choices(kReduct), c.choice);
    Stop();
  }
}

TEST_F(CompressionTest, DitherForBitonalImagesOnly) {
  Start();
  EXPECT_EQ(GetText(kDither), "None");
  // The count is asked for directly because Choices would read the entries as longs, and these are
  // texts.
  uint16_t count = 0;
  EXPECT_EQ(Raw(ZON_CHOICE_GET_COUNT, P1(kDither), Addr(&count)), 0);
  EXPECT_EQ(count, 3);
  SetText(kDither, "Bayer");
  EXPECT_EQ(GetText(kDither), "Bayer");

  D().mode.SetLong(0, 0x108);
  EXPECT_EQ(GetText(kDither), "None");
  EXPECT_EQ(Raw(ZON_CHOICE_GET_COUNT, P1(kDither), Addr(&count)), 0);
  EXPECT_EQ(count, 1);
  // The pattern was only hidden while the image was grey: back at bitonal, Bayer is read again
  // without being set.
  D().mode.SetLong(0, 0x101);
  EXPECT_EQ(GetText(kDither), "Bayer");
}

TEST_F(CompressionTest, ColorMapIsComputedPerPalette) {
  Start();
  struct Case {
    int32_t mode;
    int32_t defaults;
    std::vector<std::pair<uint16_t, int32_t>> entries;
  };
  // Entry 21 is colour 5 of the green block, 101 in binary with bit 1 clear, so 0; colours 8 to 15
  // stay 0, as entry 12 shows. In the cube, colour k has red k / 36, green k / 6 % 6 and blue k %
  // 6, each times 51: entry 300 is the green of colour 44, 7 % 6 = 1, so 51. Red is not wrapped,
  // so colour 255 gives 7 * 51 = 357.
  const Case cases[] = {
      // Three blocks of 16: colour k is red with bit 2, green with bit 1, blue with bit 0.
      {0x00030104, 48, {{4, 0xFFFF}, {21, 0}, {37, 0xFFFF}, {12, 0}, {3, 0}, {16 + 6, 0xFFFF}, {47, 0}}},
      // A 6 x 6 x 6 cube of eight-bit levels.
      {0x0C030108, 768, {{0, 0}, {36, 51}, {215, 255}, {255, 357}, {300, 51}, {256 + 35, 255}, {512 + 5, 255},
                         {767, 153}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    D().mode.SetLong(0, c.mode);
    int32_t n = 0;
    EXPECT_EQ(Raw(ZON_TAG_GET_LENGTH_DEF, P1(kColorMap), Addr(&n)), 0);
    EXPECT_EQ(n, c.defaults);
    for (const auto& [index, value] : c.entries) EXPECT_EQ(Get(kColorMap, index), value) << "entry " << index;
  }
}

}  // namespace
}  // namespace imagetest
