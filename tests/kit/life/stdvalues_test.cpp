// What the start reads from the model's definition table: image formats and depths, compression,
// dither names, resolution sets, queue limits and scan options, and the image type of the
// current settings.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "LifeDriver.h"
#include "kit/tags/SDKReadMemoC.h"
#include "testsupport/TempRoot.h"

namespace {

using lifetest::LifeDriverC;
using lifetest::ModelTable;

// Copies just the first nCount entries, in order, so a comparison covers both the length and the
// sequence of a list and ignores whatever lies in the slots behind.
template <class List>
std::vector<int32_t> Items(const List& list) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < list.nCount; ++i) out.push_back(list.aItems[i]);
  return out;
}

class StandardValuesTest : public km::test::TempRootTest {
 protected:
  // The table and the model number have to be in place before InitStandardTags, which reads the
  // table once and fills the lists and flags the tests look at. The driver is not opened here, so
  // tests that store settings through tags call OpenAndStart instead.
  LifeDriverC& Init(std::vector<SDKDefValueEntry> entries) {
    driver.table = ModelTable(std::move(entries));
    driver.m_nModel = 150;
    driver.InitStandardTags();
    return driver;
  }
  LifeDriverC driver;
};

// One definition table and what the start makes of it. The keys 1105 and 1205 name a depth of n
// bits by bit n - 1, so 0x880 asks for 8 and 12 bits. A plain format code is samples x 256 + bits:
// 0x308 is three samples of 8 bits.
struct FormatCase {
  const char* name;
  std::vector<SDKDefValueEntry> entries;
  std::vector<int32_t> greyBits, colourBits, formats, stdFormats, samples;
  uint32_t mask;
  int32_t extraCodes;
};

TEST_F(StandardValuesTest, ImageFormatsFollowTheTypeKeys) {
  const std::vector<FormatCase> cases = {
      {"no image keys", {}, {}, {}, {}, {}, {}, 0, 0},
      {"grey without bitonal key",
       {SDKDefNumber(1100, 1), SDKDefNumber(1105, 0x80)},
       {1, 8}, {}, {0x101, 0x108}, {0x101, 0x108}, {1}, 0x81, 0},
      {"grey with 4 bits always",
       {SDKDefNumber(1100, 1), SDKDefNumber(1105, 0x80), SDKDefNumber(13500, 1)},
       {1, 4, 8}, {}, {0x101, 0x104, 0x108}, {0x101, 0x104, 0x108}, {1}, 0x89, 0},
      {"grey 12 bits is not standard",
       {SDKDefNumber(1000, 1), SDKDefNumber(1100, 1), SDKDefNumber(1105, 0x880)},
       {1, 8, 12}, {}, {0x101, 0x108, 0x10C}, {0x101, 0x108}, {1}, 0x881, 0},
      {"colour 2 and 8 bits with palette",
       {SDKDefNumber(1200, 1), SDKDefNumber(1205, 0x82), SDKDefNumber(13300, 1)},
       {}, {8}, {0x308, 0x06030108}, {0x308}, {3}, 0xC0800000, 1},
      {"colour 1, 4 and 8 bits with both palette options",
       {SDKDefNumber(1000, 1), SDKDefNumber(1200, 1), SDKDefNumber(1205, 0x89), SDKDefNumber(13300, 3)},
       {1}, {1, 4, 8}, {0x101, 0x301, 0x304, 0x308, 0x03030104, 0x0C030108, 0x00020108},
       {0x101, 0x308}, {1, 3}, 0xE0890001, 3},
      {"colour 16 and 24 bits: the mask's colour bits end at 16",
       {SDKDefNumber(1200, 1), SDKDefNumber(1205, 0x808000)},
       {}, {16, 24}, {0x310, 0x318}, {}, {3}, 0x80000000, 0},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A driver of its own for each case, so that no list or flag filled by one table is carried
    // into the next.
    LifeDriverC d;
    d.table = ModelTable(c.entries);
    d.m_nModel = 150;
    d.InitStandardTags();
    EXPECT_EQ(Items(d.m_GreyBitsList), c.greyBits);
    EXPECT_EQ(Items(d.m_ColourBitsList), c.colourBits);
    // The palette codes come after the plain ones, and the standard list leaves them out along
    // with depths such as 12 bits grey or 4 bits colour.
    EXPECT_EQ(Items(d.m_ImageFormatList), c.formats);
    EXPECT_EQ(Items(d.m_StdImageFormatList), c.stdFormats);
    EXPECT_EQ(Items(d.m_SamplesPerPixelList), c.samples);
    // Grey depth n sets bit n - 1 and colour depth n bit 16 + n - 1. Grey 1 and 8 give 0x81;
    // colour 1, 4 and 8 give 0x890000. Bit 31 is set in each colour case, bit 30 joins it with
    // palette option 1, and bit 29 as well with option 3.
    EXPECT_EQ(d.m_dwImageFormatMask, c.mask);
    // Counts the palette codes at the end of the format list: one for option 1, three for option
    // 3.
    EXPECT_EQ(d.m_nExtraFormatCodes, c.extraCodes);
  }
}

TEST_F(StandardValuesTest, ColourTwoBitsSetsItsFlagWithoutAFormat) {
  Init({SDKDefNumber(1200, 1), SDKDefNumber(1205, 0x82)});
  EXPECT_EQ(driver.m_bColour2Bit, 1);
  EXPECT_EQ(driver.m_bColourWith2Or4Bit, 1);
  EXPECT_EQ(Items(driver.m_StdColourBitsList), std::vector<int32_t>{8});
}

TEST_F(StandardValuesTest, CompressionListsAndFeatureFlags) {
  Init({SDKDefNumber(1104, 0x4F), SDKDefNumber(1004, 0x28), SDKDefNumber(1204, 0x10)});
  // The keys 1004, 1104 and 1204 fill lists 0, 1 and 2, the same numbers as the image types. 0x4F
  // has five bits set but yields four codes, as one- and two-dimensional G3 share code 3.
  EXPECT_EQ(Items(driver.m_CompressionList[1]), (std::vector<int32_t>{1, 3, 4, 6}));
  // No 1 appears here: the code 1 that an absent key gives is not added to a list the table does
  // define.
  EXPECT_EQ(Items(driver.m_CompressionList[0]), (std::vector<int32_t>{4, 34661}));
  EXPECT_EQ(Items(driver.m_CompressionList[2]), (std::vector<int32_t>{5}));
  EXPECT_TRUE(driver.m_bG3OneDim && driver.m_bG3TwoDim && driver.m_bG4 && driver.m_bJpeg && driver.m_bGreyJpeg);
  EXPECT_TRUE(driver.m_bBitonalJbig);
  EXPECT_FALSE(driver.m_bGreyJbig);
}

TEST_F(StandardValuesTest, DefaultsOfAnEmptyTable) {
  Init({});
  for (const auto& list : driver.m_CompressionList) EXPECT_EQ(Items(list), std::vector<int32_t>{1});
  EXPECT_EQ(Items(driver.m_PlanarList), std::vector<int32_t>{1});
  EXPECT_EQ(driver.m_bChunky, 1);
  // An absent key 11001 gives 2 x 1024 x 1024 bytes, which is not the same as a key present with
  // the value 0.
  EXPECT_EQ(driver.m_lQueueByteLimit, 2097152);
  EXPECT_EQ(driver.m_lScanAheadPageLimit, 5);
  EXPECT_EQ(driver.m_nDitherNames, 1);
  EXPECT_STREQ(driver.m_pDitherNames[0].GetText(), "None");
  EXPECT_EQ(driver.m_pDitherNames[0].GetFirst(), 1);
  EXPECT_EQ(driver.m_lMaxPages, 500);
  EXPECT_EQ(driver.m_lAreaAxisMode, 1);
  EXPECT_EQ(driver.m_lAreaFollowsData, 0);  // forced by axis mode 1
  EXPECT_EQ(driver.m_Key15000, SDKRatC(0));
  // Range sets with their defaults.
  const SDKResolutionSetC& x = driver.m_Resolution[ResXBitonal];
  EXPECT_EQ(x.nKind, 0);
  EXPECT_EQ(x.pValues[0], SDKRatC(200));
  EXPECT_EQ(x.pValues[1], SDKRatC(100));
  EXPECT_EQ(x.pValues[2], SDKRatC(1200));
  EXPECT_EQ(x.pValues[3], SDKRatC(100));
}

TEST_F(StandardValuesTest, QueueLimitZeroMeansNoLimit) {
  Init({SDKDefNumber(11001, 0), SDKDefNumber(11000, 3)});
  // A stored 0 becomes the largest int32_t, so code comparing against the limit needs no special
  // case for it.
  EXPECT_EQ(driver.m_lQueueByteLimit, 0x7FFFFFFF);
  EXPECT_EQ(driver.m_lScanAheadPageLimit, 3);
}

TEST_F(StandardValuesTest, ResolutionSetsOfEachKind) {
  Init({SDKDefNumber(6000, 1), SDKDefNumber(6004, 200), SDKDefNumber(6010, 150), SDKDefNumber(6011, 200),
        SDKDefNumber(6012, 0), SDKDefNumber(6013, 600), SDKDefNumber(8000, 2), SDKDefNumber(7001, 50),
        SDKDefNumber(7002, 600), SDKDefNumber(7003, 50), SDKDefNumber(7004, 300)});
  const SDKResolutionSetC& grey = driver.m_Resolution[ResXGrey];
  // Kind 1 is a list. Slot 0 takes key 6004, and the values from 6010 on follow until the first 0,
  // so the 600 in 6013 is not reached. nCount leaves slot 0 out: pValues holds nCount + 1 entries.
  ASSERT_EQ(grey.nKind, 1);
  ASSERT_EQ(grey.nCount, 2);
  EXPECT_EQ(grey.pValues[0], SDKRatC(200));
  EXPECT_EQ(grey.pValues[1], SDKRatC(150));
  EXPECT_EQ(grey.pValues[2], SDKRatC(200));
  const SDKResolutionSetC& colour = driver.m_Resolution[ResXColour];
  // Without a key 7000 the set is a range: slot 0 takes key 7004, slots 1 and 2 the bounds from
  // 7001 and 7002.
  EXPECT_EQ(colour.nKind, 0);
  EXPECT_EQ(colour.pValues[0], SDKRatC(300));
  EXPECT_EQ(colour.pValues[1], SDKRatC(50));
  EXPECT_EQ(colour.pValues[2], SDKRatC(600));
  const SDKResolutionSetC& follows = driver.m_Resolution[ResYBitonal];
  // Kind 2 has no values of its own and pValues is null, so nKind must be looked at before any
  // slot is read.
  EXPECT_EQ(follows.nKind, 2);
  EXPECT_EQ(follows.nCount, 0);
  EXPECT_EQ(follows.pValues, nullptr);
}

TEST_F(StandardValuesTest, DitherNamesUpToTheFirstEmptyText) {
  Init({SDKDefText(1050, "None"), SDKDefText(1051, "Bayer"), SDKDefText(1052, ""), SDKDefText(1053, "Late")});
  ASSERT_EQ(driver.m_nDitherNames, 2);
  EXPECT_STREQ(driver.m_pDitherNames[1].GetText(), "Bayer");
  // The numbers start at 1, so the name at index 1 has number 2.
  EXPECT_EQ(driver.m_pDitherNames[1].GetFirst(), 2);
}

struct OptionsCase {
  const char* name;
  std::vector<SDKDefValueEntry> entries;
  std::vector<int32_t> scanTypes;
  uint32_t options, mask;
};

TEST_F(StandardValuesTest, ScanTypesAndOptionMask) {
  const std::vector<OptionsCase> cases = {
      {"absent", {}, {0}, 0x25, 0x210003},
      {"feeder only", {SDKDefNumber(11100, 4)}, {0, 3}, 0x64, 0x250001},
      {"flatbed, transparency, duplex", {SDKDefNumber(11100, 0x83)}, {0, 1, 2, 4}, 0x83, 0x2},
      {"both with 0x400 alone", {SDKDefNumber(11100, 0x405)}, {0}, 0x405, 0x8000003},
      {"both with 0x400 and 0x800", {SDKDefNumber(11100, 0xC05)}, {0}, 0xC05, 0x8200003},
  };
  for (const OptionsCase& c : cases) {
    SCOPED_TRACE(c.name);
    LifeDriverC d;
    d.table = ModelTable(c.entries);
    d.m_nModel = 150;
    d.InitStandardTags();
    EXPECT_EQ(Items(d.m_ScanTypeList), c.scanTypes);
    // Not always the table's own value: a 4 comes out as 0x64, while 0x83, 0x405 and 0xC05 pass
    // unchanged.
    EXPECT_EQ(d.m_dwScanOptions, c.options);
    EXPECT_EQ(d.m_dwScanOptionMask, c.mask);
  }
}

// A model that refuses the option group of bit 2.
class RefusingDriver : public LifeDriverC {
 public:
  bool KeepScanOptions(uint32_t) override { return false; }
};

TEST_F(StandardValuesTest, RefusedOptionGroupClearsItsBits) {
  RefusingDriver d;
  d.table = ModelTable({SDKDefNumber(11100, 0x3FFFF)});
  d.m_nModel = 150;
  d.InitStandardTags();
  // Of the 18 bits given, the refusal takes away 2 to 16 (0x1FFFC); bits 0, 1 and 17 stay.
  EXPECT_EQ(d.m_dwScanOptions, 0x20003u);
}

TEST_F(StandardValuesTest, ImageTypeOfTheCurrentSettings) {
  LifeDriverC d;
  d.table = ModelTable({SDKDefNumber(1200, 1), SDKDefNumber(1205, 0x88), SDKDefNumber(13300, 1)});
  d.OpenAndStart();
  struct Case {
    int32_t samples, bits, photometric, type;
    bool bitonal, grey, colour;
  };
  // CheckImageType is wider than a comparison with GetImageType: one sample of 1 bit has type 0
  // yet passes as grey too. Three samples of 1 bit are colour, so the depth alone does not make an
  // image bitonal.
  const Case cases[] = {
      {1, 1, 0, 0, true, true, false}, {1, 8, 1, 1, false, true, false}, {3, 1, 2, 2, false, false, true},
      {3, 8, 2, 2, false, false, true}, {1, 8, 3, 2, false, false, true},
  };
  // Alone, and inside one request's read memo, where the image type is kept until a store of
  // what it read.
  for (bool bMemo : {false, true}) {
    // Filled only in the second pass; the scope ends with that pass, so nothing is remembered
    // after the loop.
    std::optional<SDKReadMemoC::Scope> request;
    if (bMemo) request.emplace(&d);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.samples << "x" << c.bits << " photometric " << c.photometric
                                      << (bMemo ? " in a memo" : ""));
      // In the memo these stores must drop the kept image type, or the second case would still
      // answer the 0 of the first.
      d.samples.SetLong(0, c.samples);
      d.bits.SetLong(0, c.bits);
      d.photometric.SetLong(0, c.photometric);
      EXPECT_EQ(d.GetImageType(), c.type);
      EXPECT_EQ(d.CheckImageType(0), c.bitonal);
      EXPECT_EQ(d.CheckImageType(1), c.grey);
      EXPECT_EQ(d.CheckImageType(2), c.colour);
    }
  }
  EXPECT_FALSE(d.CheckImageType(3));
  // Without palette support a palette PhotoMetric is plain grey.
  d.m_lPaletteOptions = 0;
  // The settings are still those of the last case, 1 sample of 8 bits with photometric 3, which
  // gave 2 while the palette option was set.
  EXPECT_EQ(d.GetImageType(), 1);
}

TEST_F(StandardValuesTest, OrientationDelta) {
  LifeDriverC d;
  d.OpenAndStart();
  // Scan orientation, data orientation, expected delta. The results fit (data - scan) modulo 4,
  // plus 1: for 1 and 0, -1 wraps to 3 and gives 4; 1 means no difference.
  const int32_t cases[][3] = {{1, 1, 1}, {1, 0, 4}, {1, 2, 2}, {3, 1, 3}, {4, 1, 2}};
  for (const auto& c : cases) {
    d.scanOrientation.SetLong(0, c[0]);
    d.dataOrientation.SetLong(0, c[1]);
    EXPECT_EQ(d.GetOrientationDelta(), c[2]) << c[0] << "," << c[1];
  }
  // With neither tag registered the answer is the same 1 as for equal orientations.
  d.m_pStdTags[StdTagScanOrientation] = nullptr;
  d.m_pStdTags[StdTagDataOrientation] = nullptr;
  EXPECT_EQ(d.GetOrientationDelta(), 1);
}

}  // namespace
