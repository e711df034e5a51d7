// The pixel-format tags on a started driver: their choices under the dialogs and ModeLimit,
// PhotoMetric per compression, ScanBitsPerPixel for the palettes, and the values the driver side
// asks the scanner for.
#include "ImageTagsFixture.h"

namespace imagetest {
namespace {

class ImageFormatTest : public ImageTagsTest {};

TEST_F(ImageFormatTest, SamplesAndBitsFollowTheDialog) {
  Start();
  struct Case {
    const char* name;
    bool dialog;
    uint32_t flags;
    int32_t mode;
    Longs samples, bits;
  };
  // Without a dialog the full lists are offered, grey or colour by the stored mode; flag 0x10
  // switches to the standard lists, and flag 0x1 leaves one sample of one bit even though a colour
  // mode is stored.
  const Case cases[] = {
      {"no dialog, grey", false, 0, 0x108, {1, 3}, {1, 2, 4, 8}},
      {"no dialog, colour", false, 0, 0x308, {1, 3}, {4, 8}},
      {"single-mode dialog", true, 0x1, 0x308, {1}, {1}},
      {"standard-modes dialog, grey", true, 0x10, 0x104, {1, 3}, {1, 4, 8}},
      {"standard-modes dialog, colour", true, 0x10, 0x308, {1, 3}, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One driver serves every case, so the last case's dialog state is cleared before the mode is
    // stored. InDialog then sets the flag, and the line after it overwrites that with the case's
    // own value.
    D().m_bInDialog = 0;
    D().mode.SetLong(0, c.mode);
    InDialog(c.flags);
    D().m_bInDialog = c.dialog;
    EXPECT_EQ(Choices(kSamples), c.samples);
    EXPECT_EQ(Choices(kBits), c.bits);
  }
}

TEST_F(ImageFormatTest, StandardModesDialogWithoutColourOffersOneSample) {
  // The samples list still holds 1 and 3, so the single 1 comes from the missing colour depths.
  Start([](ImageTestDriverC& d) { d.m_ColourBitsList.Clear(); });
  InDialog(0x10);
  EXPECT_EQ(Choices(kSamples), (Longs{1}));
}

TEST_F(ImageFormatTest, ModeLimitNarrowsTheComponentChoices) {
  Start();
  struct Case {
    const char* name;
    uint32_t limit;
    int32_t mode;
    Longs samples, bits;
  };
  // Set bits exclude modes. Grey of n bits is bit n - 1 and colour of n bits is bit 16 + n - 1,
  // with the palettes at bits 30 and 31. So 0x3FFFFFFF leaves the palettes, and 0xC0880000 removes
  // bits 31, 30, 23 and 19, the palettes and both colour depths. With everything excluded the
  // choices still hold one value.
  const Case cases[] = {
      // Only the palettes: they are scanned from 8-bit grey.
      {"palettes only", 0x3FFFFFFF, 0x108, {1}, {8}},
      {"grey only, one sample", 0xC0880000, 0x104, {1}, {1, 2, 4, 8}},
      {"no 2-bit grey, colour", 0x2, 0x308, {1, 3}, {4, 8}},
      {"no 2-bit grey, grey", 0x2, 0x104, {1, 3}, {1, 4, 8}},
      {"everything excluded", 0xFFFFFFFF, 0x101, {1}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lifted first, so that the previous case's limit cannot affect storing the mode.
    Set(kModeLimit, 0);
    D().mode.SetLong(0, c.mode);
    Set(kModeLimit, static_cast<int32_t>(c.limit));
    EXPECT_EQ(Choices(kSamples), c.samples);
    EXPECT_EQ(Choices(kBits), c.bits);
  }
  // A palette limit with the 8-bit grey stored: the palette photometric is offered.
  Set(kModeLimit, 0);
  D().mode.SetLong(0, 0x108);
  Set(kModeLimit, 0x3FFFFFFF);
  EXPECT_EQ(Choices(kPhoto), (Longs{3}));
}

TEST_F(ImageFormatTest, PhotoMetricFollowsTheImageAndTheCompression) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t compression;
    std::function<void(ImageTestDriverC&)> configure;
    Longs photo;
  };
  // 34661 is JBIG. It changes the bitonal photometric to 1 only where the driver offers bitonal
  // JBIG, while 8-bit grey gets 1 with no extra setting. Value 3, the palette, appears beside 0
  // for uncompressed grey and goes when option bit 0x1 is off.
  const Case cases[] = {
      {"colour", 0x308, 0, {}, {2}},
      {"bitonal", 0x101, 0, {}, {0}},
      {"bitonal JBIG", 0x101, 34661, [](ImageTestDriverC& d) { d.m_bBitonalJbig = 1; }, {1}},
      {"bitonal JBIG not offered", 0x101, 34661, {}, {0}},
      {"grey JPEG", 0x108, 6, [](ImageTestDriverC& d) { d.m_bGreyJpeg = 1; }, {1}},
      {"grey JBIG compression", 0x108, 34661, {}, {1}},
      {"8-bit grey with palettes", 0x108, 0, {}, {0, 3}},
      {"palettes switched off", 0x108, 0, [](ImageTestDriverC& d) { d.m_lPaletteOptions = 0x2; }, {0}},
      {"4-bit with the 1-bit colour palette", 0x104, 0, [](ImageTestDriverC& d) { d.m_bColourWith1Bit = 1; },
       {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.configure);
    D().mode.SetLong(0, c.mode);
    Set(kCompression, c.compression);
    EXPECT_EQ(Choices(kPhoto), c.photo);
    Stop();
  }
}

TEST_F(ImageFormatTest, PalettePhotoMetricOnlyWithEveryModeOffered) {
  Start([](ImageTestDriverC& d) { d.m_bColourWith1Bit = 1; });
  D().mode.SetLong(0, 0x104);
  EXPECT_EQ(Choices(kPhoto), (Longs{0, 3}));
  // Dialog flags of 0 withdraw the palette value that was offered with no dialog open; 0x40 brings
  // it back.
  InDialog(0);
  EXPECT_EQ(Choices(kPhoto), (Longs{0}));
  InDialog(0x40);
  EXPECT_EQ(Choices(kPhoto), (Longs{0, 3}));
}

TEST_F(ImageFormatTest, ScanBitsOfThePalettes) {
  Start();
  D().mode.SetLong(0, 0x0C030108);
  // Three samples of 2 or 4 bits make 6 and 12; likewise the 3 below is three samples of one bit
  // and 24 is three of eight.
  EXPECT_EQ(Choices(kScanBits), (Longs{6, 12}));
  EXPECT_EQ(ChoiceDefault(kScanBits), 12);
  D().mode.SetLong(0, 0x00030104);
  EXPECT_EQ(Choices(kScanBits), (Longs{3}));
  D().mode.SetLong(0, 0x308);
  EXPECT_EQ(Choices(kScanBits), (Longs{24}));
}

TEST_F(ImageFormatTest, ScanBitsWithoutAColourDepthToReduceFrom) {
  // With the 2-bit and 4-bit colour depths gone, neither 6 nor 12 can be offered, and the image's
  // own 8 bits remain as the one choice.
  Start([](ImageTestDriverC& d) {
    d.m_bColour2Bit = 0;
    d.m_ColourBitsList.Clear();
    d.m_ColourBitsList.Append(8);
  });
  D().mode.SetLong(0, 0x00030108);
  EXPECT_EQ(Choices(kScanBits), (Longs{8}));
}

TEST_F(ImageFormatTest, DriverSideAsksForWhatTheScannerDelivers) {
  struct Case {
    const char* name;
    int32_t mode;
    bool grey4Always;
    int32_t samples, bits, photo;  // as the driver side reads them
    int32_t hostBits;
  };
  // The optimised palette has 8 bits for the host but is scanned as three samples of 4 bits, 12 in
  // total. In the last case the driver side reads 8 bits while the host still sees 4.
  const Case cases[] = {
      {"bitonal", 0x101, false, 1, 1, 0, 1},
      {"grey", 0x108, false, 1, 8, 1, 8},
      {"colour", 0x308, false, 3, 8, 2, 8},
      {"optimised palette from 12-bit colour", 0x0C030108, false, 3, 4, 2, 8},
      {"4-bit grey", 0x104, false, 1, 4, 1, 4},
      {"4-bit grey scanned at 8 bits", 0x104, true, 1, 8, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start([&c](ImageTestDriverC& d) { d.m_bGrey4BitAlways = c.grey4Always; });
    D().mode.SetLong(0, c.mode);
    EXPECT_EQ(D().samples.DriverGetLong(0), c.samples);
    EXPECT_EQ(D().bits.DriverGetLong(0), c.bits);
    EXPECT_EQ(D().photo.DriverGetLong(0), c.photo);
    EXPECT_EQ(Get(kBits), c.hostBits);
    Stop();
  }
}

TEST_F(ImageFormatTest, DriverSideReadsTheFirstFrontWindowAtTheCommonWindow) {
  Start([](ImageTestDriverC& d) {
    d.m_bGrey4BitAlways = 1;
    // This has to be set in the configuration, which runs before the tags are initialised.
    d.samples.windowed = d.bits.windowed = d.photo.windowed = true;
  });
  ASSERT_TRUE(D().bits.IsPerWindow());
  D().mode.SetLong(0, 0x0C030108);  // at the common window: stored for the front and back windows
  ASSERT_EQ(D().window.GetLong(0), 0);
  EXPECT_EQ(D().samples.DriverGetLong(0), 3);
  EXPECT_EQ(D().photo.DriverGetLong(0), 2);
  EXPECT_EQ(D().window.GetLong(0), 0);  // put back

  D().mode.SetLong(0, 0x104);
  EXPECT_EQ(D().bits.DriverGetLong(0), 8);
  D().window.SetLong(0, 1);
  EXPECT_EQ(D().bits.DriverGetLong(0), 8);
}

}  // namespace
}  // namespace imagetest
