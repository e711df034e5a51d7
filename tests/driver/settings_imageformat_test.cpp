// The image-format settings through ZonMain: Mode packed over SamplesPerPixel, BitsPerSample and
// PhotoMetric, the values per scan window, Window as their index tag, Mode's texts, the
// dependent format tags and Compression.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"

namespace {

constexpr uint16_t kSamplesId = 0x115;
constexpr uint16_t kBitsId = 0x102;
constexpr uint16_t kPhotoMetricId = 0x106;
constexpr uint16_t kCompressionId = 0x103;
constexpr uint16_t kKFactorId = 0x50C;
constexpr uint16_t kPlanarId = 0x11C;

class ImageFormatHostTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoTagSetC& Open() {
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    // The start's look-up of the tags the kit reaches directly, then the defaults again with them.
    LookUpStandardTags(*m_driver);
    PrepareTags(m_driver);
    return m_driver->Tags();
  }

  PelmoDriverC* m_driver = nullptr;
};

TEST_F(ImageFormatHostTest, ModeSetsTheFormatTheHostReads) {
  PelmoTagSetC& tags = Open();
  // A new driver scans black and white.
  EXPECT_EQ(HostGet(kSamplesId), 1);
  EXPECT_EQ(HostGet(kBitsId), 1);
  EXPECT_EQ(tags.Mode.GetLong(0), 0x101);

  const struct {
    const char* what;
    int32_t lMode, lSamples, lBits, lPhoto;
    const char* pszText;
  } cases[] = {
      {"grey", 0x108, 1, 8, 0, "256-level Gray"},
      {"colour", 0x308, 3, 8, 2, "24-bit Color"},
      {"line art", 0x101, 1, 1, 0, "Black and White"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tags.Mode.SetLong(0, c.lMode);
    EXPECT_EQ(HostGet(kSamplesId), c.lSamples);
    EXPECT_EQ(HostGet(kBitsId), c.lBits);
    EXPECT_EQ(HostGet(kPhotoMetricId), c.lPhoto);
    EXPECT_EQ(tags.Mode.GetLong(0), c.lMode);
    EXPECT_STREQ(tags.Mode.ModeText(tags.Mode.GetLong(0)), c.pszText);
    // Every window scans the same format.
    EXPECT_EQ(StoredPerWindow(tags.SamplesPerPixel), std::vector<int32_t>(4, c.lSamples));
    EXPECT_EQ(StoredPerWindow(tags.BitsPerSample), std::vector<int32_t>(4, c.lBits));
  }

  // The host's own sets read back as a mode.
  ASSERT_EQ(HostSet(kSamplesId, 3), 0);
  ASSERT_EQ(HostSet(kBitsId, 8), 0);
  EXPECT_EQ(tags.Mode.GetLong(0), 0x308);
}

TEST_F(ImageFormatHostTest, TheHostReadsTheFormatTagsByTheirIds) {
  Open();
  // A new driver: black and white, uncompressed; the tags that do not apply read their
  // disabled values.
  const struct {
    uint16_t wTag;
    int32_t lValue;
  } cases[] = {
      {kSamplesId, 1}, {kBitsId, 1},  {kPhotoMetricId, 0}, {0x1524, 1},  {kCompressionId, 1}, {kKFactorId, 4},
      {kPlanarId, 1},  {0x10A, 1},    {0x103F, 0},         {0x14FB, 0},  {0x140, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(HostGet(c.wTag), c.lValue) << std::hex << c.wTag;
  char szDither[64] = {};
  // The buffer's size goes in the high half of the first parameter.
  EXPECT_EQ(ZonMain(m_handle, ZON_TAG_GET_ASCII, km::test::TagParam(0x500, sizeof szDither), km::test::Addr(szDither)),
            0);
  EXPECT_STREQ(szDither, "None");
  // Without G3 coding Group3Options is reached by name only.
  int32_t lValue = 0;
  EXPECT_NE(ZonMain(m_handle, ZON_TAG_GET_LONG, km::test::TagParam(0x124), km::test::Addr(&lValue)), 0);
  // The host's colour reads as colour everywhere it looks.
  ASSERT_EQ(HostSet(kSamplesId, 3), 0);
  ASSERT_EQ(HostSet(kBitsId, 8), 0);
  EXPECT_EQ(HostGet(kPhotoMetricId), 2);
  EXPECT_EQ(HostGet(0x1524), 24);
  EXPECT_EQ(HostGet(kPlanarId), 1);
}

TEST_F(ImageFormatHostTest, ASelectedWindowKeepsItsOwnFormat) {
  PelmoTagSetC& tags = Open();
  tags.Mode.SetLong(0, 0x308);
  m_driver->SelectWindowValue(2);
  ASSERT_EQ(HostSet(kSamplesId, 1), 0);
  ASSERT_EQ(HostSet(kBitsId, 1), 0);
  EXPECT_EQ(m_driver->GetWindowValue(), 2);
  EXPECT_EQ(tags.Mode.GetLong(0), 0x101);
  // Dither follows the selected window's format, whatever window 0's is.
  EXPECT_TRUE(tags.Dither.IsAvailable());
  m_driver->SelectWindowValue(0);
  EXPECT_EQ(StoredPerWindow(tags.SamplesPerPixel), (std::vector<int32_t>{3, 3, 3, 1}));
  EXPECT_EQ(StoredPerWindow(tags.BitsPerSample), (std::vector<int32_t>{8, 8, 8, 1}));
  EXPECT_EQ(tags.Mode.GetLong(0), 0x308);
  EXPECT_FALSE(tags.Dither.IsAvailable());
}

TEST_F(ImageFormatHostTest, WindowIsTheIndexTagOnlyWithSeveralWindowsOnASide) {
  PelmoTagSetC& tags = Open();
  SDKTagBaseC* perWindow[] = {&tags.Mode, &tags.SamplesPerPixel, &tags.BitsPerSample, &tags.Compression,
                              &tags.Dither};
  for (SDKTagBaseC* tag : perWindow) {
    SCOPED_TRACE(tag->GetName());
    int32_t iCount = -1;
    SDKIndexTagPair* pairs = tag->GetIndexTags(iCount);
    ASSERT_EQ(iCount, 1);
    EXPECT_STREQ(pairs[0].pszName, "Window");
    EXPECT_TRUE(tag->IsPerWindow());
  }
  // The common tags keep one value.
  int32_t iCount = -1;
  tags.PhotoMetric.GetIndexTags(iCount);
  EXPECT_EQ(iCount, 0);

  // One window per side: no index tag, one value for every window.
  m_driver->pM->m_nWindowCountFrontMax = 1;
  m_driver->pM->m_nWindowCountBackMax = 1;
  for (SDKTagBaseC* tag : perWindow) {
    SCOPED_TRACE(tag->GetName());
    tag->GetIndexTags(iCount);
    EXPECT_EQ(iCount, 0);
    tag->Initialize();
    EXPECT_FALSE(tag->IsPerWindow());
  }
}

TEST_F(ImageFormatHostTest, ModeTextsFillTheirNumbers) {
  PelmoTagSetC& tags = Open();
  const struct {
    uint32_t dwMode;
    const char* pszText;
  } cases[] = {
      {0x101, "Black and White"},
      {0x104, "16-level Gray"},
      {0x108, "256-level Gray"},
      {0x308, "24-bit Color"},
      {0x10108, "256-level Gray"},
      {0x20108, "256-Color Optimized Palette"},
      {0x18030108, "24-Bit Color -> 8-Bit Palette"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(tags.Mode.ModeText(static_cast<int32_t>(c.dwMode)), c.pszText) << std::hex << c.dwMode;
  }
  // The choice's entries have the same texts.
  SDKChoiceHolderC holder;
  tags.Mode.GetChoice(holder);
  ASSERT_GT(holder->GetCount(), 0);
  const std::string first = tags.Mode.GetChoiceText(0, 0);
  EXPECT_EQ(first, tags.Mode.ModeText(holder->GetLong(0)));
}

TEST_F(ImageFormatHostTest, PaletteModesSetPhotoMetricAndTheReduction) {
  PelmoTagSetC& tags = Open();
  // A scanner with the palette codes.
  m_driver->m_lPaletteOptions = 3;
  m_driver->m_bColourWith2Or4Bit = 1;
  tags.Mode.SetLong(0, 0x20108);
  EXPECT_EQ(tags.PhotoMetric.GetLong(0), 3);
  EXPECT_EQ(tags.ColorReductMethod.GetLong(0), 2);
  EXPECT_EQ(tags.Mode.UserGetLong(0), 0x20108);

  tags.Mode.SetLong(0, 0x18030108);
  EXPECT_EQ(tags.PhotoMetric.GetLong(0), 3);
  EXPECT_EQ(tags.ScanBitsPerPixel.UserGetLong(0), 24);
  EXPECT_EQ(tags.ColorReductMethod.UserGetLong(0), 3);
}

TEST_F(ImageFormatHostTest, DependentFormatTagsFollowTheImage) {
  PelmoTagSetC& tags = Open();
  tags.Mode.SetLong(0, 0x101);
  // KFactor only for G3 coding, PlanarConfiguration only for three samples.
  EXPECT_FALSE(tags.KFactor.IsAvailable());
  EXPECT_EQ(HostGet(kKFactorId), 4);
  EXPECT_FALSE(tags.PlanarConfiguration.IsAvailable());
  EXPECT_EQ(HostGet(kPlanarId), 1);
  EXPECT_FALSE(tags.ColorReductMethod.IsAvailable());
  // This model codes no G3: the options tag is reached by name only and offers 0.
  EXPECT_EQ(tags.Group3Options.GetTagID(), 0);
  SDKChoiceHolderC g3;
  tags.Group3Options.GetChoice(g3);
  EXPECT_EQ(g3->GetCount(), 1);
  EXPECT_EQ(g3->GetLong(0), 0);
  // Not saved with the settings.
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&tags.ModeLimit), static_cast<SDKTagBaseC*>(&tags.Compression),
                           static_cast<SDKTagBaseC*>(&tags.KFactor), static_cast<SDKTagBaseC*>(&tags.FillOrder),
                           static_cast<SDKTagBaseC*>(&tags.PlanarConfiguration)}) {
    EXPECT_FALSE(tag->IsPublic()) << tag->GetName();
  }
  // A page's format never overwrites the settings.
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&tags.SamplesPerPixel),
                           static_cast<SDKTagBaseC*>(&tags.BitsPerSample),
                           static_cast<SDKTagBaseC*>(&tags.Compression), static_cast<SDKTagBaseC*>(&tags.Dither)}) {
    EXPECT_FALSE(tag->IsSticky()) << tag->GetName();
  }
  // An 8-bit image's palette is the 6 x 6 x 6 colour cube, read by entry (the index in the
  // high half of the request), whatever window is selected.
  tags.Mode.SetLong(0, 0x108);
  for (const auto& [wEntry, lLevel] : {std::pair<uint16_t, int32_t>{0, 0}, {36, 51}, {256 + 6, 51}, {512 + 5, 255}}) {
    int32_t lValue = -1;
    ASSERT_EQ(ZonMain(m_handle, ZON_TAG_GET_LONG, km::test::TagParam(0x140, wEntry), km::test::Addr(&lValue)), 0);
    EXPECT_EQ(lValue, lLevel) << wEntry;
  }
}

TEST_F(ImageFormatHostTest, CompressionOffersWhatTheDefinitionsAllow) {
  PelmoTagSetC& tags = Open();
  // The model's definitions allow no compression for any image kind.
  for (int32_t lMode : {0x101, 0x108, 0x308}) {
    SCOPED_TRACE(lMode);
    tags.Mode.SetLong(0, lMode);
    SDKChoiceHolderC holder;
    tags.Compression.GetChoice(holder);
    EXPECT_EQ(holder->GetCount(), 1);
    EXPECT_EQ(holder->GetLong(0), 1);
    EXPECT_EQ(HostGet(kCompressionId), 1);
  }
  // Whatever is stored, the driver reads none.
  m_driver->SelectWindowValue(1);
  tags.Compression.UserSetLong(0, 6);
  m_driver->SelectWindowValue(0);
  EXPECT_EQ(tags.Compression.DriverGetLong(0), 1);
  EXPECT_EQ(m_driver->GetWindowValue(), 0);
}

}  // namespace
