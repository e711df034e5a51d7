// The heaviest image: merging two window descriptions (common and model rules), describing the
// selected window from its settings, and folding every window of both sides.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "driver/core/ModelDefinition.h"
#include "driver/object/HeavyImage.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "settings_scanarea_fixture.h"
#include "support/TransportTest.h"

namespace {

// A window of `res` dpi with an area and a depth.
HEAVYIMAGEINFO Window(int32_t x, int32_t y, int32_t w, int32_t h, int32_t res, int32_t bps = 1, int32_t spp = 1) {
  // Fields not set here keep the defaults of the record, and comparisons of whole records depend
  // on that. Both axes get the same resolution.
  HEAVYIMAGEINFO r;
  r.bValid = 1;
  r.bHasArea = 1;
  r.lXpos = x;
  r.lYpos = y;
  r.lWidth = w;
  r.lHeight = h;
  r.lXResolution = r.lYResolution = res;
  r.lBps = bps;
  r.lSpp = spp;
  return r;
}

// The zero sizes alone would still count as an area at the origin; it is the cleared flag that
// tells a merge to leave them out.
HEAVYIMAGEINFO NoArea(int32_t res, int32_t bps = 1, int32_t spp = 1) {
  HEAVYIMAGEINFO r = Window(0, 0, 0, 0, res, bps, spp);
  r.bHasArea = 0;
  return r;
}

// Takes the record by value and returns the changed copy, so these helpers can be nested without
// altering the shared base window of a test. The presence flag and the value are set together,
// because a value of 0 is also a valid setting.
HEAVYIMAGEINFO DropOut(HEAVYIMAGEINFO r, bool bBack, int32_t v) {
  (bBack ? r.bHasDropOutBack : r.bHasDropOutFront) = 1;
  (bBack ? r.lDropOutBack : r.lDropOutFront) = v;
  return r;
}

HEAVYIMAGEINFO Emphasis(HEAVYIMAGEINFO r, bool bBack, int32_t v) {
  (bBack ? r.bHasColorEmphasisBack : r.bHasColorEmphasisFront) = 1;
  (bBack ? r.lColorEmphasisBack : r.lColorEmphasisFront) = v;
  return r;
}

HEAVYIMAGEINFO Dither(HEAVYIMAGEINFO r, int32_t v) {
  r.bHasDither = 1;
  r.lDither = v;
  return r;
}

HEAVYIMAGEINFO Enhanced(HEAVYIMAGEINFO r, int32_t v) {
  r.bHasAE = 1;
  r.AE_mode = v;
  return r;
}

// A merged record as expected: not valid, with an area (or none) and a depth.
HEAVYIMAGEINFO Merged(int32_t x, int32_t y, int32_t w, int32_t h, int32_t res, int32_t bps, int32_t spp) {
  // A merge does not mark its result as valid, unlike the description of a single window.
  HEAVYIMAGEINFO r = Window(x, y, w, h, res, bps, spp);
  r.bValid = 0;
  return r;
}

// Gives every setting of the driver its values, as the start of the driver does.
void InitialiseSettings(PelmoDriverC& driver) {
  for (size_t i = 0; i < kTagMemberCount; ++i) driver.Tags().Member(static_cast<TagMember>(i)).Initialize();
}

class HeavyImage : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    // The fixture owns the created driver through the pointer. The cast is unchecked, so
    // CreateDriver has to return a PelmoDriverC.
    m_driver.reset(static_cast<PelmoDriverC*>(CreateDriver()));
    // The model's windows: two on each side, which the Window setting offers.
    m_driver->pM->m_nWindowCountFrontMax = 2;
    m_driver->pM->m_nWindowCountBackMax = 2;
    // The model's values of the definition table, which the image-format choices come from.
    m_driver->m_nModel = km::driver::kModelSection;
    m_driver->InitStandardTags();
    InitialiseSettings(*m_driver);
    km::test::PrepareScanArea(*m_driver);
  }
  void TearDown() override {
    // The driver is destroyed before the base class takes down the transport, so its destructor
    // still runs with the transport in place.
    m_driver.reset();
    TransportTest::TearDown();
  }
  HEAVYIMAGEINFO Common(const HEAVYIMAGEINFO& a, const HEAVYIMAGEINFO& b) {
    HEAVYIMAGEINFO r;
    // The qualified name bypasses the virtual call, so the common rules run even though the object
    // is a model driver. Model below goes through the override.
    EXPECT_TRUE(m_driver->SDKDriverC::CompareHeavyImages(&a, &b, &r));
    return r;
  }
  HEAVYIMAGEINFO Model(const HEAVYIMAGEINFO& a, const HEAVYIMAGEINFO& b) {
    HEAVYIMAGEINFO r;
    EXPECT_TRUE(m_driver->CompareHeavyImages(&a, &b, &r));
    return r;
  }
  std::unique_ptr<PelmoDriverC> m_driver;
};

// Areas are brought to the higher resolution before they are united. The first case scales 100
// dots at 200 dpi to 200 dots at 400 dpi; the other window ends at 50 + 100 = 150, so the union is
// 200 wide. In the truncated case, one dot at position 1 and 300 dpi ends at 2 when scaled by 4/3,
// with the fraction dropped.
TEST_F(HeavyImage, CommonMergeCoversBothWindows) {
  struct Case {
    const char* name;
    HEAVYIMAGEINFO a, b, expected;
  };
  // Scaled by 400 / 200 = 2: position 100, 50 becomes 200, 100 and size 100, 150 becomes 200, 300.
  // The window without an area adds its resolution but no dots.
  HEAVYIMAGEINFO oneArea = Merged(200, 100, 200, 300, 400, 8, 1);
  HEAVYIMAGEINFO noArea = Merged(0, 0, 0, 0, 300, 1, 3);
  noArea.bHasArea = 0;
  const Case cases[] = {
      {"areas at two resolutions", Window(0, 0, 100, 100, 200), Window(50, 50, 100, 100, 400),
       Merged(0, 0, 200, 200, 400, 1, 1)},
      {"disjoint areas", Window(0, 0, 10, 10, 100), Window(90, 40, 10, 20, 100), Merged(0, 0, 100, 60, 100, 1, 1)},
      {"products truncated", Window(1, 1, 1, 1, 300), Window(0, 0, 1, 1, 400), Merged(0, 0, 2, 2, 400, 1, 1)},
      {"one area, scaled", Window(100, 50, 100, 150, 200, 8), NoArea(400), oneArea},
      {"no area", NoArea(300, 1, 3), NoArea(200), noArea},
      {"deepest wins", Window(0, 0, 1, 1, 100, 8, 1), Window(0, 0, 1, 1, 100, 1, 3), Merged(0, 0, 1, 1, 100, 8, 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Common(c.a, c.b), c.expected) << c.name;
}

// Two different colours on one side cannot be met by one drop-out or emphasis, so the merge asks
// for 8 bits and 3 samples and clears all four colour flags. The sides are judged apart: colour 1
// in front and 2 at the back need no colour scan. Drop-out 4 forces one even when only one window
// has it, while emphasis 4 does not.
TEST_F(HeavyImage, DifferentColoursOnOneSideNeedAColourScan) {
  struct Case {
    const char* name;
    HEAVYIMAGEINFO a, b;
    bool colour;
  };
  // The base window has 1 bit and 1 sample, so a result of 8 and 3 can only come from the colour
  // rule and not from taking the deepest window.
  const HEAVYIMAGEINFO w = NoArea(200);
  const Case cases[] = {
      {"front drop-out 1 and 2", DropOut(w, false, 1), DropOut(w, false, 2), true},
      {"back emphasis 1 and 3", Emphasis(w, true, 1), Emphasis(w, true, 3), true},
      {"front drop-out 1, the other adds emphasis", DropOut(w, false, 1), Emphasis(DropOut(w, false, 1), false, 2),
       true},
      {"custom colour 4 on one window", DropOut(w, true, 4), w, true},
      {"same drop-out", DropOut(w, false, 2), DropOut(w, false, 2), false},
      {"one front, one back", DropOut(w, false, 1), DropOut(w, true, 2), false},
      {"emphasis 4 is code 64", Emphasis(w, false, 4), w, false},
  };
  for (const Case& c : cases) {
    const HEAVYIMAGEINFO r = Common(c.a, c.b);
    EXPECT_EQ(r.lBps == 8 && r.lSpp == 3, c.colour) << c.name;
    if (c.colour) {
      EXPECT_EQ(r.bHasDropOutFront + r.bHasDropOutBack + r.bHasColorEmphasisFront + r.bHasColorEmphasisBack, 0)
          << c.name;
    }
  }
}

TEST_F(HeavyImage, ColourValuesAreTakenFromTheWindowThatHasThem) {
  const HEAVYIMAGEINFO w = NoArea(200);
  const HEAVYIMAGEINFO a = DropOut(w, false, 2);
  const HEAVYIMAGEINFO b = Emphasis(DropOut(w, false, 2), true, 3);
  // Both orders are merged, since a value present in just one window must be found whether that
  // window comes first or second.
  for (const HEAVYIMAGEINFO& r : {Common(a, b), Common(b, a)}) {
    EXPECT_EQ(r.lBps, 1);
    EXPECT_EQ(r.bHasDropOutFront, 1);
    EXPECT_EQ(r.lDropOutFront, 2);
    EXPECT_EQ(r.bHasDropOutBack, 0);
    EXPECT_EQ(r.bHasColorEmphasisFront, 0);
    EXPECT_EQ(r.bHasColorEmphasisBack, 1);
    EXPECT_EQ(r.lColorEmphasisBack, 3);
  }
}

TEST_F(HeavyImage, DitherAndTextEnhancementTakeTheLargerOrTheOnePresent) {
  struct Case {
    HEAVYIMAGEINFO a, b;
    int32_t has, value;
  };
  const HEAVYIMAGEINFO w = NoArea(200);
  // The third case keeps a dither of 0 as present. Only the flag separates it from the last case,
  // where neither window has a dither and the value is 0 as well.
  const Case dither[] = {{Dither(w, 2), Dither(w, 5), 1, 5}, {w, Dither(w, 3), 1, 3}, {Dither(w, 0), w, 1, 0},
                         {w, w, 0, 0}};
  for (const Case& c : dither) {
    const HEAVYIMAGEINFO r = Common(c.a, c.b);
    EXPECT_EQ(r.bHasDither, c.has);
    EXPECT_EQ(r.lDither, c.value);
  }
  const Case enhanced[] = {{Enhanced(w, 4), Enhanced(w, 1), 1, 4}, {Enhanced(w, 2), w, 1, 2}, {w, w, 0, 0}};
  for (const Case& c : enhanced) {
    const HEAVYIMAGEINFO r = Common(c.a, c.b);
    EXPECT_EQ(r.bHasAE, c.has);
    EXPECT_EQ(r.AE_mode, c.value);
  }
}

TEST_F(HeavyImage, TheResultMayBeTheSecondRecordAndEveryRecordIsNeeded) {
  HEAVYIMAGEINFO a = Window(0, 0, 100, 100, 200);
  HEAVYIMAGEINFO b = Window(50, 50, 100, 100, 400);
  // The output overlaps the second input, so the merge must not write a field that it still has to
  // read. The same two windows give the same result as with a separate output record.
  ASSERT_TRUE(m_driver->SDKDriverC::CompareHeavyImages(&a, &b, &b));
  EXPECT_EQ(b, Merged(0, 0, 200, 200, 400, 1, 1));

  // Filled with values that no merge of these windows would give, so a write made before a null
  // check would be noticed.
  HEAVYIMAGEINFO r = Dither(NoArea(1), 9);
  const HEAVYIMAGEINFO before = r;
  EXPECT_FALSE(m_driver->CompareHeavyImages(nullptr, &a, &r));
  EXPECT_FALSE(m_driver->CompareHeavyImages(&a, nullptr, &r));
  EXPECT_FALSE(m_driver->CompareHeavyImages(&a, &a, nullptr));
  EXPECT_EQ(r, before);
}

TEST_F(HeavyImage, ModelMergeOfDifferentWindowsScansEightBitsWithoutDitherOrTextMode) {
  struct Case {
    const char* name;
    HEAVYIMAGEINFO a, b;
    bool differ;
  };
  // The base window carries dither and a text mode, so that the cases can show whether the model's
  // merge clears them.
  const HEAVYIMAGEINFO w = Enhanced(Dither(Window(10, 10, 100, 100, 300), 2), 1);
  HEAVYIMAGEINFO noDepth = w;
  // A depth of 0 counts as not given: merged with the 8-bit window it must not set off the rule
  // for different windows, so dither and text mode stay.
  noDepth.lBps = 0;
  HEAVYIMAGEINFO taller = w;
  // One line more in height is enough to count as a different window.
  taller.lHeight = 101;
  HEAVYIMAGEINFO grey = w;
  grey.lBps = 8;
  const Case cases[] = {
      {"identical", w, w, false},
      {"a depth of 0 is no difference", noDepth, grey, false},
      {"depth", w, grey, true},
      {"resolution", w, Enhanced(Dither(Window(10, 10, 100, 100, 400), 2), 1), true},
      {"dither", w, Enhanced(Dither(Window(10, 10, 100, 100, 300), 3), 1), true},
      {"text mode", w, Enhanced(Dither(Window(10, 10, 100, 100, 300), 2), 2), true},
      {"area", w, taller, true},
  };
  for (const Case& c : cases) {
    const HEAVYIMAGEINFO common = Common(c.a, c.b);
    // The expectation starts from the common merge, so this test pins only what the model adds:
    // area, resolution and samples must come out unchanged.
    HEAVYIMAGEINFO expected = common;
    if (c.differ) {
      expected.lBps = 8;
      expected.bHasDither = expected.lDither = 0;
      expected.bHasAE = expected.AE_mode = 0;
    }
    EXPECT_EQ(Model(c.a, c.b), expected) << c.name;
  }
}

TEST_F(HeavyImage, ModelMergeWithEnhancedColourAlwaysScansEightBits) {
  // A model with colour smoothing, switched on for a colour image.
  m_driver->pM->m_EnhancedColor.bEnabled = 1;
  m_driver->Tags().SamplesPerPixel.SetLong(0, 3);
  m_driver->Tags().FilterEnhancedColor.SetLong(0, 1);
  // The window is merged with itself, so no difference can be the reason for the 8 bits; they come
  // from the enhanced colour alone.
  const HEAVYIMAGEINFO w = Enhanced(Dither(Window(0, 0, 50, 50, 200), 1), 3);
  const HEAVYIMAGEINFO r = Model(w, w);
  EXPECT_EQ(r.lBps, 8);
  EXPECT_EQ(r.bHasDither, 0);
  EXPECT_EQ(r.lDither, 0);
  EXPECT_EQ(r.bHasAE, 0);
  EXPECT_EQ(r.AE_mode, 0);
  EXPECT_EQ(r.lWidth, 50);
}

// The selected window's description from the driver's settings.
TEST_F(HeavyImage, OneWindowIsDescribedFromItsSettings) {
  PelmoTagSetC& tags = m_driver->Tags();
  // The model's Y resolution follows X.
  tags.XResolution.SetRational(0, SDKRatC(300));
  tags.BitsPerSample.SetLong(0, 1);
  tags.SamplesPerPixel.SetLong(0, 1);
  tags.XPosition.SetLong(0, 12);
  tags.YPosition.SetLong(0, 34);
  tags.ImageWidth.SetLong(0, 560);
  tags.ImageLength.SetLong(0, 780);
  // Text enhancement in the Hi-Speed mode (FilterTextEnhanced then reads 0): a model that offers
  // it beside its default mode 1, and automatic brightness for bitonal images, which is the
  // text-enhancement switch here.
  m_driver->pM->m_TextEnhanced.bEnabled = 1;
  m_driver->pM->m_abTextEnhancedMode[0] = 1;
  m_driver->pM->m_abTextEnhancedMode[1] = 1;
  m_driver->pM->m_alTextEnhanceValues[0] = 1;
  m_driver->pM->m_BrightnessAuto[0] = {1, 0, 1, 0};
  m_driver->m_bAutoBrightness[0] = 1;  // as a start reads it from the definitions
  tags.FilterTextEnhancedEx.SetLong(0, 1);
  tags.FilterTextEnhancedMode.SetLong(0, 2);
  // The KM-310's drop-out on both sides and red emphasis; drop-out in the front windows (where
  // it overrules the emphasis) and emphasis in every window.
  m_driver->pM->m_abColorFeatures[0] = m_driver->pM->m_abColorFeatures[1] = m_driver->pM->m_abColorFeatures[5] = 1;
  // Only the front drop-out is given a value, while the emphasis setting serves both sides.
  tags.DropOutFront.SetLong(0, 2);
  tags.ColorEmphasis.SetLong(0, 1);
  m_driver->pM->m_abColorFeatures[2] = 0;  // drop-out only for windows -1, 0 and 1
  m_driver->pM->m_abColorFeatures[8] = 0;

  struct Case {
    int32_t window;
    bool front, back;
  };
  // The selected window decides the side: 0 and 1 report their colours in the front fields and -1
  // in the back fields. Windows 2 and -2 report none while the two flags cleared above are 0.
  for (const Case& c : {Case{0, true, false}, Case{1, true, false}, Case{-1, false, true}, Case{2, false, false},
                        Case{-2, false, false}}) {
    tags.Window.SetLong(0, c.window);
    HEAVYIMAGEINFO r;
    ASSERT_TRUE(m_driver->GetHeavistImageOne(&r));
    EXPECT_EQ(r.bValid, 1);
    EXPECT_EQ(r.bHasArea, 1);
    EXPECT_EQ(r.lXpos, 12);
    EXPECT_EQ(r.lYpos, 34);
    EXPECT_EQ(r.lWidth, 560);
    EXPECT_EQ(r.lHeight, 780);
    EXPECT_EQ(r.lXResolution, 300);
    // Only XResolution was set, so 300 here shows that the Y value was taken along with it.
    EXPECT_EQ(r.lYResolution, 300);
    EXPECT_EQ(r.bHasAE, 1);
    EXPECT_EQ(r.AE_mode, 2) << c.window;
    EXPECT_EQ(r.bHasDropOutFront, c.front ? 1 : 0) << c.window;
    EXPECT_EQ(r.lDropOutFront, c.front ? 2 : 0) << c.window;
    EXPECT_EQ(r.bHasColorEmphasisFront, c.front ? 1 : 0) << c.window;
    EXPECT_EQ(r.bHasDropOutBack, c.back ? 1 : 0) << c.window;
    EXPECT_EQ(r.lColorEmphasisBack, c.back ? 1 : 0) << c.window;
  }

  // With the model's flags a drop-out of any window counts.
  m_driver->pM->m_abColorFeatures[2] = 1;
  tags.Window.SetLong(0, 2);
  HEAVYIMAGEINFO r;
  ASSERT_TRUE(m_driver->GetHeavistImageOne(&r));
  EXPECT_EQ(r.bHasDropOutFront, 1);
  EXPECT_EQ(r.bHasColorEmphasisFront, 0);

  // Colour windows carry no drop-out; text enhancement switched on overrides the mode.
  tags.SamplesPerPixel.SetLong(0, 3);
  tags.FilterTextEnhanced.SetLong(0, 1);
  ASSERT_TRUE(m_driver->GetHeavistImageOne(&r));
  // The record still has its drop-out flag from the call before, so a sum of 0 shows that the
  // description clears old flags as well as setting new ones.
  EXPECT_EQ(r.bHasDropOutFront + r.bHasDropOutBack + r.bHasColorEmphasisFront + r.bHasColorEmphasisBack, 0);
  EXPECT_EQ(r.AE_mode, 0);
}

// A driver whose windows are given by the test.
class WindowsDriver : public PelmoDriverC {
 public:
  // GetHeavistImageMulti reaches this override through the virtual call. The fold announces each
  // window by selecting it in the Window setting, so reading that setting here gives both the
  // window to answer and the order of the visits. A window the test did not supply answers with no
  // area at 100 dpi, which adds nothing to the result.
  bool GetHeavistImageOne(HEAVYIMAGEINFO* pOut) override {
    const int32_t w = Tags().Window.GetLong(0);
    visited.push_back(w);
    *pOut = windows.count(w) ? windows[w] : NoArea(100);
    return true;
  }
  std::map<int32_t, HEAVYIMAGEINFO> windows;
  std::vector<int32_t> visited;
};

TEST_F(HeavyImage, AllWindowsOfTheScannedSidesAreFolded) {
  struct Case {
    const char* name;
    bool duplex;
    std::vector<int32_t> visited;
    HEAVYIMAGEINFO expected;
  };
  // In the front case, window 0 grows from 100 dots at 100 dpi to 400 at 400 dpi, window 1 spans
  // 200 to 400 after scaling, and window 2 sets the resolution. In duplex, window -2 raises that
  // to 600 dpi, so the 400 dots become 600. The depth of 8 is already there in window 1.
  const Case cases[] = {
      {"front only", false, {0, 1, 2}, Merged(0, 0, 400, 400, 400, 8, 1)},
      {"both sides", true, {-2, -1, 0, 1, 2}, Merged(0, 0, 600, 600, 600, 8, 1)},
  };
  for (const Case& c : cases) {
    WindowsDriver driver;
    driver.pM->m_nWindowCountFrontMax = 2;
    driver.pM->m_nWindowCountBackMax = 2;
    InitialiseSettings(driver);
    driver.pM->m_bDuplex = c.duplex ? 1 : 0;
    driver.Tags().WindowCountFront.SetLong(0, 2);
    driver.Tags().WindowCountBack.SetLong(0, 2);
    // Selected beforehand so that the check after the fold can tell that the selection was put
    // back: the last window visited is 2, not -1.
    driver.Tags().Window.SetLong(0, -1);
    // Supplied in both cases, but at 600 dpi it would change the front-only result if the back
    // were visited by mistake.
    driver.windows[-2] = Window(0, 0, 300, 300, 600);
    driver.windows[0] = Window(0, 0, 100, 100, 100);  // the common settings take part too
    driver.windows[1] = Window(100, 100, 100, 100, 200, 8);
    driver.windows[2] = Window(0, 0, 50, 50, 400);
    HEAVYIMAGEINFO r;
    ASSERT_TRUE(driver.GetHeavistImageMulti(&r));
    EXPECT_EQ(driver.visited, c.visited) << c.name;
    EXPECT_EQ(driver.Tags().Window.GetLong(0), -1) << c.name;
    // The model's merge: the windows differ, so no dither and no text mode whatever they had.
    EXPECT_EQ(r, c.expected) << c.name;
  }
}

}  // namespace
