// Brightness and contrast through ZonMain: the public tag split into its auto and manual tags,
// the presets, the automatic value's text, and the rules that offer or withhold automatic.
#include <gtest/gtest.h>

#include "support/ScanTagsFixture.h"

namespace scantags {
namespace {

// The model offers automatic brightness and contrast (auto limit 1) and defaults to automatic.
class BrightnessTest : public ScanTagsTest {
 protected:
  void Configure(ScanTagsDriverC& driver) override {
    driver.m_lBrightness[0] = 1;
    driver.m_lContrast[0] = 1;
  }
};

TEST_F(BrightnessTest, TheChoiceSpansAutomaticPresetsAndLevels) {
  EXPECT_EQ(ChoiceFlags(TAG_BRIGHTNESS), ZONCHOICEFLAG_RANGE);
  EXPECT_EQ(ChoiceLong(TAG_BRIGHTNESS, ZON_CHOICE_INDEX_FIRST), -3);
  EXPECT_EQ(ChoiceLong(TAG_BRIGHTNESS, ZON_CHOICE_INDEX_LAST), 255);
  EXPECT_EQ(DefaultLong(TAG_BRIGHTNESS), -3);
  EXPECT_EQ(GetLong(TAG_BRIGHTNESS), -3);
  EXPECT_EQ(ChoiceLong(TAG_CONTRAST, ZON_CHOICE_INDEX_FIRST), 0);
  EXPECT_EQ(DefaultLong(TAG_CONTRAST), 0);
}

TEST_F(BrightnessTest, AManualValueIsSplitIntoTheCompanionsAndReadBack) {
  ASSERT_EQ(SetLong(TAG_BRIGHTNESS, 40), 0);
  EXPECT_EQ(t->brightnessAuto.GetLong(0), 0);
  EXPECT_EQ(t->brightnessManual.GetLong(0), 40);
  EXPECT_EQ(GetLong(TAG_BRIGHTNESS), 40);
  ASSERT_EQ(SetLong(TAG_BRIGHTNESS, -3), 0);
  EXPECT_EQ(t->brightnessAuto.GetLong(0), 1);
  EXPECT_EQ(GetLong(TAG_BRIGHTNESS), -3);

  ASSERT_EQ(SetLong(TAG_CONTRAST, 90), 0);
  EXPECT_EQ(t->contrastManual.GetLong(0), 90);
  EXPECT_EQ(GetLong(TAG_CONTRAST), 90);
  ASSERT_EQ(SetLong(TAG_CONTRAST, 0), 0);
  EXPECT_EQ(t->contrastAuto.GetLong(0), 1);
}

TEST_F(BrightnessTest, PresetsStoreTheModelsLevels) {
  d->m_lBrightness[2] = 151;
  d->m_lBrightness[3] = 129;
  d->m_lBrightness[4] = 116;
  struct Case {
    int32_t preset;
    int32_t level;
  };
  for (const Case c : {Case{-2, 151}, Case{-1, 129}, Case{0, 116}}) {
    SCOPED_TRACE(c.preset);
    ASSERT_EQ(SetLong(TAG_BRIGHTNESS, c.preset), 0);
    EXPECT_EQ(t->brightnessAuto.GetLong(0), 0);
    EXPECT_EQ(GetLong(TAG_BRIGHTNESS), c.level);
  }
}

TEST_F(BrightnessTest, TheAutomaticTextRoundTrips) {
  struct Case {
    uint16_t tag;
    const char* text;
    int32_t value;  // what the tag reads afterwards
  };
  // "Auto" is brightness's text of automatic; "auto" is no such text there and reads as the
  // number 0, the preset of level 115. Contrast reads "auto" back as automatic.
  const Case cases[] = {
      {TAG_BRIGHTNESS, "Auto", -3}, {TAG_BRIGHTNESS, "auto", 115}, {TAG_BRIGHTNESS, "77", 77},
      {TAG_CONTRAST, "auto", 0},    {TAG_CONTRAST, "88", 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(SetLong(c.tag, 50), 0);
    ASSERT_EQ(SetText(c.tag, c.text), 0);
    EXPECT_EQ(GetLong(c.tag), c.value);
  }
  ASSERT_EQ(SetLong(TAG_BRIGHTNESS, -3), 0);
  ASSERT_EQ(SetLong(TAG_CONTRAST, 0), 0);
  EXPECT_EQ(GetText(TAG_BRIGHTNESS), "Auto");
  EXPECT_EQ(GetText(TAG_CONTRAST), "Auto");
  EXPECT_EQ(ChoiceText(TAG_BRIGHTNESS, 0), "Auto");
  EXPECT_EQ(ChoiceText(TAG_BRIGHTNESS, 1), "-2");
  ASSERT_EQ(SetLong(TAG_BRIGHTNESS, 12), 0);
  EXPECT_EQ(GetText(TAG_BRIGHTNESS), "12");
}

TEST_F(BrightnessTest, RemovingAutomaticFromTheChoiceDisablesTheAutoTag) {
  ASSERT_EQ(ModifyLong(TAG_BRIGHTNESS, 1, -3), 0);
  EXPECT_FALSE(t->brightnessAuto.IsAvailable());
  EXPECT_EQ(t->brightnessAuto.GetLong(0), 0);
  EXPECT_TRUE(t->brightnessManual.IsAvailable());
  EXPECT_EQ(GetLong(TAG_BRIGHTNESS), 128);  // the manual level the defaults left
}

TEST_F(BrightnessTest, OnlyAutomaticAllowedLeavesAutoAvailable) {
  ASSERT_EQ(ModifyLong(TAG_BRIGHTNESS, 4, -3), 0);
  ASSERT_EQ(ModifyLong(TAG_BRIGHTNESS, 4, 40), 0);
  EXPECT_TRUE(t->brightnessAuto.IsAvailable());
  // A manual side narrowed to one value the host did not allow has no real choice.
  ASSERT_EQ(Send(ZON_CHOICE_MODIFY_LONG, P1(TAG_BRIGHTNESS, 6), 0), 0);  // clears the allowed values
  ASSERT_EQ(ModifyLong(TAG_BRIGHTNESS, 4, 40), 0);
  EXPECT_FALSE(t->brightnessAuto.IsAvailable());
  EXPECT_EQ(t->brightnessAuto.GetLong(0), 0);
}

TEST_F(BrightnessTest, AnAutoChoiceOfOnlyOneForcesAutomatic) {
  t->brightnessAuto.ModifyChoiceAddSecond(1);
  EXPECT_EQ(ChoiceCount(TAG_BRIGHTNESS), 1);
  EXPECT_EQ(ChoiceLong(TAG_BRIGHTNESS, 0), -3);
}

TEST_F(BrightnessTest, TheImageTypeDecidesWhereAutomaticIsOffered) {
  t->samplesPerPixel.SetLong(0, 1);
  t->bitsPerSample.SetLong(0, 1);
  EXPECT_FALSE(t->contrastAuto.IsAvailable());  // key 1002 is 0 for bitonal
  EXPECT_TRUE(t->brightnessAuto.IsAvailable());
  t->bitsPerSample.SetLong(0, 8);
  EXPECT_TRUE(t->contrastAuto.IsAvailable());
  // A palette image of a model with 4-bit colour counts as colour.
  d->m_bAutoContrast[2] = 0;
  d->m_bColourWith2Or4Bit = 1;
  t->bitsPerSample.SetLong(0, 4);
  t->photoMetric.SetLong(0, 3);
  EXPECT_FALSE(t->contrastAuto.IsAvailable());
  t->photoMetric.SetLong(0, 1);
  EXPECT_TRUE(t->contrastAuto.IsAvailable());
  t->samplesPerPixel.SetLong(0, 3);
  t->bitsPerSample.SetLong(0, 8);
  EXPECT_FALSE(t->contrastAuto.IsAvailable());
}

// The model's defaults: the auto limit is 0, so automatic is not offered.
class BrightnessWithoutAutoTest : public ScanTagsTest {};

TEST_F(BrightnessWithoutAutoTest, TheChoiceStartsAtThePresetsAndDefaultsToTheManualDefault) {
  EXPECT_EQ(t->brightnessAuto.GetLongCheck(0, true), 0);
  SDKChoiceHolderC autoChoice;
  t->brightnessAuto.GetChoice(autoChoice);
  EXPECT_EQ(autoChoice->GetCount(), 1);
  EXPECT_EQ(ChoiceLong(TAG_BRIGHTNESS, ZON_CHOICE_INDEX_FIRST), -2);
  EXPECT_EQ(DefaultLong(TAG_BRIGHTNESS), 128);
  EXPECT_EQ(GetLong(TAG_BRIGHTNESS), 128);
  EXPECT_EQ(ChoiceLong(TAG_CONTRAST, ZON_CHOICE_INDEX_FIRST), 1);
  EXPECT_EQ(DefaultLong(TAG_CONTRAST), 128);
  // Automatic asked for anyway is not taken: the manual level stays.
  ASSERT_EQ(SetLong(TAG_BRIGHTNESS, -3), 0);
  EXPECT_EQ(GetLong(TAG_BRIGHTNESS), 128);
}

}  // namespace
}  // namespace scantags
