// Colour drop-out, colour emphasis, the colour effect over them and emboss, the custom colour's
// tags and the smoothing switches, on a KM-310 opened through ZonMain: what the model offers, how
// the side faces reach their windows, and what a colour image in a settings dialog withholds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/settings/ColorEffectSettings.h"
#include "driver/settings/DriverControlTags.h"
#include "driver/settings/DropOutSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "settings_scanarea_zonmain_fixture.h"

namespace {

// These are the numbers by which the tests set and read tags as the host does. A value of the
// colour effect packs two of them together: the low 16 bits hold the tag number and the high 16
// bits the value of that tag. So 0x20582 is DropOut 2, and 0x1071F is ColorEmphasis 1.
constexpr uint16_t kDropOutTag = 0x582;
constexpr uint16_t kColorEmphasisTag = 0x71F;
constexpr uint16_t kEmbossTag = 0x75E;
constexpr uint16_t kDropOutRangeTag = 0x765;
constexpr uint16_t kSmoothingTag = 0x724;
constexpr uint16_t kDropOutSamplesPerPixel = 0x115;
constexpr uint16_t kDropOutBitsPerSample = 0x102;

using Values = std::vector<int32_t>;

// Tests reach a setting by two routes: by tag number with SetLong and GetLong, or on the tag
// object from Tags(), whose answer depends on the window selected in the driver. Window 0 is the
// common one, 1 and 2 belong to the front, -1 and -2 to the back.
class DropOutZonMainTest : public km::test::ScanAreaZonMainTest {
 protected:
  void SetUp() override {
    ScanAreaZonMainTest::SetUp();
    Open();
  }
  // The reference leads into the open driver's own record, so a test can grant or take away a
  // capability after Open, and the next availability check answers by it.
  DriverPrivateData& Record() { return *Driver().pM; }
  // The tag as the driver reads it with window w selected.
  int32_t InWindow(SDKTagBaseC& tag, int32_t w) {
    // The selection is state of the driver, so the value is taken before window 0 is selected
    // again. An earlier selection is not restored: a caller that had window 2 selected continues
    // with window 0.
    Driver().SelectWindowValue(w);
    const int32_t v = tag.GetLong(0);
    Driver().SelectWindowValue(0);
    return v;
  }
  // The tag in windows -2, -1, 1 and 2.
  Values InWindows(SDKTagBaseC& tag) {
    Values values;
    // The back's windows come first, so {0, 0, 3, 3} means a back of 0 and a front of 3. The
    // common window is not in the list.
    for (int32_t w : {-2, -1, 1, 2}) values.push_back(InWindow(tag, w));
    return values;
  }
  // A failing ASSERT leaves only this helper, not the test that called it, and it needs the void
  // return type. Three samples of 8 bits make the image a colour one.
  void ColourImage() {
    ASSERT_EQ(SetLong(kDropOutSamplesPerPixel, 3), 0);
    ASSERT_EQ(SetLong(kDropOutBitsPerSample, 8), 0);
  }
};

TEST_F(DropOutZonMainTest, TheModelOffersFourDropOutColoursAndRedEmphasisWithTheirTexts) {
  PelmoTagSetC& tags = Tags();
  // A tag that is not available still has a choice, of the single value 0. The reverse does not
  // hold: ColorEffectTitle also offers only 0 and is available.
  struct Case {
    const char* what;
    SDKTagBaseC& tag;
    bool available;
    Values choice;
  } cases[] = {
      {"DropOut", tags.DropOut, true, {0, 1, 2, 3}},
      {"DropOutFront", tags.DropOutFront, true, {0, 1, 2, 3}},
      {"DropOutBack", tags.DropOutBack, true, {0, 1, 2, 3}},
      {"ColorEmphasis", tags.ColorEmphasis, true, {0, 1}},
      {"ColorEmphasisBack", tags.ColorEmphasisBack, true, {0, 1}},
      {"ColorEffect", tags.ColorEffect, true, {0, 0x10582, 0x20582, 0x30582, 0x1071F}},
      {"ColorEffectFront", tags.ColorEffectFront, true, {0, 0x10582, 0x20582, 0x30582, 0x1071F}},
      {"ColorEffectTitle", tags.ColorEffectTitle, true, {0}},
      {"EmbossEnhance", tags.EmbossEnhance, false, {0}},
      {"DropOutRGB", tags.DropOutRGB, false, {0}},
      {"DropOutRange", tags.DropOutRange, false, {0}},
      {"CustomDropoutDialogFrontEnabled", tags.CustomDropoutDialogFrontEnabled, false, {0}},
      {"FilterEnhancedColor", tags.FilterEnhancedColor, false, {0}},
      {"FilterEnhancedColorFeeder", tags.FilterEnhancedColorFeeder, false, {0}},
      {"FilterEnhancedColorInternal", tags.FilterEnhancedColorInternal, false, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.tag.IsAvailable(), c.available);
    EXPECT_EQ(Choice(c.tag), c.choice);
  }
  // The same lists again, this time asked for by tag number instead of on the tag object.
  EXPECT_EQ(ChoiceValues(kDropOutTag), (Values{0, 1, 2, 3}));
  EXPECT_EQ(ChoiceValues(kColorEmphasisTag), (Values{0, 1}));
  // The back window reaches the back's capability.
  Driver().SelectWindowValue(-1);
  EXPECT_EQ(Choice(tags.DropOut), (Values{0, 1, 2, 3}));
  // Taking away the back's drop-out changes DropOut only while a back window is selected. With
  // window 0 selected it is available again, while DropOutBack stays unavailable whatever the
  // selection.
  Record().m_abColorFeatures[1] = 0;
  EXPECT_FALSE(tags.DropOut.IsAvailable());
  EXPECT_EQ(Choice(tags.DropOut), (Values{0}));
  Driver().SelectWindowValue(0);
  EXPECT_TRUE(tags.DropOut.IsAvailable());
  EXPECT_FALSE(tags.DropOutBack.IsAvailable());

  // Public and available are separate answers: DropOutRange is public although the table above
  // finds it unavailable on this model.
  EXPECT_TRUE(tags.DropOut.IsPublic());
  EXPECT_TRUE(tags.DropOutRange.IsPublic());
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&tags.ColorEffect), static_cast<SDKTagBaseC*>(&tags.DropOutFront),
                           static_cast<SDKTagBaseC*>(&tags.EmbossEnhance)})
    EXPECT_FALSE(tag->IsPublic()) << tag->GetName();

  // The texts.
  const std::vector<std::string> effects = {"None", "Drop-out color Red", "Drop-out color Green",
                                            "Drop-out color Blue", "Red Enhance"};
  // GetChoiceText takes a position in the choice, not a value: position 4 of ColorEffect is
  // 0x1071F, hence "Red Enhance".
  for (int32_t n = 0; n < static_cast<int32_t>(effects.size()); ++n)
    EXPECT_EQ(tags.ColorEffect.GetChoiceText(n, 0), effects[static_cast<size_t>(n)]);
  EXPECT_STREQ(tags.DropOut.GetChoiceText(2, 0), "Green");
  EXPECT_STREQ(tags.ColorEmphasisFront.GetChoiceText(1, 0), "Red Enhance");
  EXPECT_STREQ(tags.ColorEffectTitle.GetChoiceText(0, 0), "Drop-out color");
  // EffectText takes the combined value itself, so it also names effects that this model does not
  // offer, such as 0x40582. A value part of 0 gives "None", and one outside the known range gives
  // "unknown".
  struct TextCase {
    int32_t value;
    const char* text;
  } texts[] = {{0x75E, "None"}, {0x40582, "Drop-out color Custom"}, {0x4071F, "Custom color Enhance"},
               {0x1075E, "Emboss Enhancement"}, {0x2075E, "unknown"}, {0x50582, "unknown"}};
  for (const TextCase& t : texts) EXPECT_STREQ(ColorEffectC::EffectText(t.value), t.text) << std::hex << t.value;
}

TEST_F(DropOutZonMainTest, DropOutWinsOverEmphasisInAWindow) {
  // The emphasis goes in first, so that the drop-out has something to overrule. It only hides the
  // emphasis: once the drop-out is 0 again, the stored 1 is read in all four windows without
  // another set.
  ASSERT_EQ(SetLong(kColorEmphasisTag, 1), 0);
  ASSERT_EQ(SetLong(kDropOutTag, 2), 0);
  EXPECT_EQ(GetLong(kDropOutTag), 2);
  EXPECT_EQ(GetLong(kColorEmphasisTag), 0);
  EXPECT_EQ(InWindows(Tags().ColorEmphasis), (Values{0, 0, 0, 0}));
  EXPECT_EQ(Tags().ColorEffect.GetLong(0), 0x20582) << "the drop-out is the effect in force";
  ASSERT_EQ(SetLong(kDropOutTag, 0), 0);
  EXPECT_EQ(GetLong(kColorEmphasisTag), 1);
  EXPECT_EQ(InWindows(Tags().ColorEmphasis), (Values{1, 1, 1, 1}));
  EXPECT_EQ(Tags().ColorEffect.GetLong(0), 0x1071F);
}

TEST_F(DropOutZonMainTest, TheFacesReachTheirSidesWindows) {
  PelmoTagSetC& tags = Tags();
  tags.DropOutFront.SetLong(0, 3);
  EXPECT_EQ(InWindows(tags.DropOut), (Values{0, 0, 3, 3}));
  EXPECT_EQ(tags.DropOut.UserGetLong(0), 0) << "the common value stays";
  EXPECT_EQ(tags.DropOutFront.GetLong(0), 3);
  EXPECT_EQ(tags.DropOutBack.GetLong(0), 0);

  tags.ColorEmphasisBack.SetLong(0, 1);
  EXPECT_EQ(InWindows(tags.ColorEmphasis), (Values{1, 1, 0, 0}));
  // A face reads the first window of its side that the selected window stands for.
  Driver().SelectWindowValue(2);
  // With window 2 selected this changes that window alone, leaving 3 in window 1. The front face
  // therefore reads 1 now, and 3 once window 0 is selected again.
  tags.DropOut.SetLong(0, 1);
  EXPECT_EQ(tags.DropOutFront.GetLong(0), 1);
  EXPECT_EQ(tags.ColorEmphasisBack.GetLong(0), 1) << "window -2";
  Driver().SelectWindowValue(0);
  EXPECT_EQ(tags.DropOutFront.GetLong(0), 3) << "window 1";

  // The effect writes both front windows, evening out the 3 and 1 left there, and leaves the
  // back's emphasis in force.
  tags.ColorEffectFront.SetLong(0, 0x20582);
  EXPECT_EQ(InWindows(tags.DropOut), (Values{0, 0, 2, 2}));
  EXPECT_EQ(InWindows(tags.ColorEmphasis), (Values{1, 1, 0, 0}));
  EXPECT_EQ(tags.ColorEffectFront.GetLong(0), 0x20582);
  EXPECT_EQ(tags.ColorEffectBack.GetLong(0), 0x1071F);
}

TEST_F(DropOutZonMainTest, ColorEffectSwitchesOneEffectOnAndTheOthersOff) {
  PelmoTagSetC& tags = Tags();
  struct Case {
    int32_t set;
    int32_t dropOut, emphasis, reads;
  } cases[] = {{0x30582, 3, 0, 0x30582}, {0x1071F, 0, 1, 0x1071F}, {0x20582, 2, 0, 0x20582},
               {0x582, 0, 0, 0},         {0x1071F, 0, 1, 0x1071F}, {0, 0, 0, 0}};
  // The rows run on one driver, each starting from what the last one left. That is how 0x582, a
  // drop-out of value 0, is seen to clear the 2 set before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    tags.ColorEffect.SetLong(0, c.set);
    EXPECT_EQ(InWindows(tags.DropOut), (Values{c.dropOut, c.dropOut, c.dropOut, c.dropOut}));
    EXPECT_EQ(GetLong(kColorEmphasisTag), c.emphasis);
    EXPECT_EQ(tags.ColorEffect.GetLong(0), c.reads);
  }
  // Emboss is not offered here: its combined value clears the others and sets nothing.
  tags.ColorEffect.SetLong(0, 0x20582);
  tags.ColorEffect.SetLong(0, 0x1075E);
  EXPECT_EQ(tags.ColorEffect.GetLong(0), 0);

  // A model that embosses: any effect value with the emboss id switches it on.
  Record().m_bEmbossEnhance = 1;
  EXPECT_TRUE(tags.EmbossEnhance.IsPublic());
  EXPECT_EQ(Choice(tags.ColorEffect).back(), 0x1075E);
  // The value part 2 is not kept: EmbossEnhance becomes 1 and the effect reads back as 0x1075E.
  tags.ColorEffect.SetLong(0, 0x2075E);
  EXPECT_EQ(GetLong(kEmbossTag), 1);
  EXPECT_EQ(tags.ColorEffect.GetLong(0), 0x1075E);
  tags.ColorEffect.SetLong(0, 0x1071F);
  EXPECT_EQ(GetLong(kEmbossTag), 0);
  EXPECT_EQ(tags.ColorEffect.GetLong(0), 0x1071F);
}

TEST_F(DropOutZonMainTest, AColourImageInASettingsDialogWithholdsTheColourTags) {
  PelmoTagSetC& tags = Tags();
  // The drop-out is set before the image turns to colour, so that the end of the dialog can show
  // the stored 2 was withheld and not lost.
  ASSERT_EQ(SetLong(kDropOutTag, 2), 0);
  ColourImage();
  std::vector<SDKTagBaseC*> blocked = {&tags.DropOut, &tags.DropOutFront, &tags.DropOutBack, &tags.ColorEmphasis,
                                       &tags.ColorEmphasisFront, &tags.ColorEffect, &tags.ColorEffectBack};
  for (SDKTagBaseC* tag : blocked) EXPECT_TRUE(tag->IsAvailable()) << "outside a dialog: " << tag->GetName();
  // The host's settings-dialog request, as its pre-dispatch row records it.
  Driver().pM->m_iDialogKind = 1;
  Driver().m_bInDialog = 1;
  // The dialog fields are written straight into the driver, so the change is announced by hand
  // before the tags are read again.
  SDKReadMemoC::StateChanged();
  for (SDKTagBaseC* tag : blocked) {
    EXPECT_FALSE(tag->IsAvailable()) << tag->GetName();
    EXPECT_EQ(tag->GetLong(0), 0) << tag->GetName();
  }
  EXPECT_EQ(GetLong(kDropOutTag), 0);
  Driver().pM->m_iDialogKind = 0;
  Driver().m_bInDialog = 0;
  SDKReadMemoC::StateChanged();
  EXPECT_EQ(GetLong(kDropOutTag), 2);

  // DisableTags' colour-effect bit withholds the colour effect while a settings dialog shows.
  ASSERT_EQ(SetLong(kDropOutSamplesPerPixel, 1), 0);
  tags.DisableTags.SetLong(0, DisableTagsC::kColorEffect);
  EXPECT_TRUE(tags.ColorEffect.IsAvailable());
  Driver().m_bInDialog = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_FALSE(tags.ColorEffect.IsAvailable());
  EXPECT_FALSE(tags.ColorEffectFront.IsAvailable());
  EXPECT_EQ(tags.ColorEffectFront.GetLong(0), 0);
  EXPECT_TRUE(tags.DropOut.IsAvailable());
  Driver().m_bInDialog = 0;
  SDKReadMemoC::StateChanged();
}

TEST_F(DropOutZonMainTest, TheCustomColourTagsFollowTheCapabilities) {
  PelmoTagSetC& tags = Tags();
  Record().m_abColorFeatures[3] = 1;  // the custom drop-out colour
  Record().m_abColorFeatures[9] = 1;  // the custom emphasis colour
  // The custom colour is value 4 in both tags, so the emphasis choice jumps from 1 to 4.
  EXPECT_EQ(Choice(tags.DropOut), (Values{0, 1, 2, 3, 4}));
  EXPECT_EQ(Choice(tags.ColorEmphasis), (Values{0, 1, 4}));
  EXPECT_TRUE(tags.DropOutRGB.IsAvailable());

  // DropOutRange: 6 to 358 in steps of 2, default 40.
  SDKChoiceHolderC range;
  tags.DropOutRange.GetChoice(range);
  EXPECT_EQ(range->GetLong(ZON_CHOICE_INDEX_FIRST), 6);
  EXPECT_EQ(range->GetLong(ZON_CHOICE_INDEX_LAST), 358);
  EXPECT_EQ(range->GetLong(ZON_CHOICE_INDEX_STEP), 2);
  EXPECT_EQ(range->GetLongDefault(0), 40);
  // A value outside the range is accepted with code 0 and moved to the nearer end: 5 becomes 6 and
  // 400 becomes 358.
  for (auto [set, reads] : {std::pair{100, 100}, {5, 6}, {400, 358}, {42, 42}}) {
    ASSERT_EQ(SetLong(kDropOutRangeTag, set), 0);
    EXPECT_EQ(GetLong(kDropOutRangeTag), reads) << set;
  }

  // The enable tags of the custom-colour buttons.
  struct Case {
    int32_t dropOutFront, emphasisFront, dropOutBack;
    bool front, back;
  } cases[] = {{4, 0, 0, true, false}, {0, 4, 0, true, false}, {1, 1, 3, false, false}, {0, 0, 4, false, true}};
  // A side's button is enabled when its drop-out or its emphasis is the custom value 4. Every row
  // writes all three tags, so nothing carries over from the row before.
  for (const Case& c : cases) {
    tags.ColorEmphasisFront.SetLong(0, c.emphasisFront);
    tags.DropOutFront.SetLong(0, c.dropOutFront);
    tags.DropOutBack.SetLong(0, c.dropOutBack);
    EXPECT_EQ(tags.CustomDropoutDialogFrontEnabled.IsAvailable(), c.front) << c.dropOutFront << c.emphasisFront;
    EXPECT_EQ(tags.CustomDropoutDialogBackEnabled.IsAvailable(), c.back) << c.dropOutBack;
  }
  EXPECT_EQ(Choice(tags.CustomDropoutDialogBackEnabled), (Values{0, 1}));
}

TEST_F(DropOutZonMainTest, SmoothingTakesTheFeedersSwitchAndFollowsTheResolution) {
  PelmoTagSetC& tags = Tags();
  // Without a smoothing capability a set is ignored.
  ASSERT_EQ(SetLong(kSmoothingTag, 1), 0);
  EXPECT_EQ(GetLong(kSmoothingTag), 0);
  EXPECT_EQ(tags.FilterEnhancedColorFeeder.UserGetLong(0), 0);
  // With availability ignored the choice is {0, 1}, where the first test finds {0}. The switch is
  // turned off again so that the checks below depend on the capability.
  Driver().SetIgnoreAvailability(true);
  EXPECT_EQ(Choice(tags.FilterEnhancedColor), (Values{0, 1}));
  Driver().SetIgnoreAvailability(false);

  Record().m_EnhancedColor.bEnabled = 1;  // colour smoothing
  ColourImage();
  EXPECT_TRUE(tags.FilterEnhancedColorFeeder.IsAvailable());
  // The set lands in the feeder's switch and leaves the flatbed's at 0.
  // FilterEnhancedColorInternal works on the same switch, so setting it to 0 below turns the
  // feeder's off too.
  ASSERT_EQ(SetLong(kSmoothingTag, 1), 0);
  EXPECT_EQ(GetLong(kSmoothingTag), 1);
  EXPECT_EQ(tags.FilterEnhancedColorFeeder.GetLong(0), 1);
  EXPECT_EQ(tags.FilterEnhancedColorFlatbed.GetLong(0), 0);
  EXPECT_EQ(tags.FilterEnhancedColorInternal.GetLong(0), 1) << "the face of FilterEnhancedColor";
  tags.FilterEnhancedColorInternal.SetLong(0, 0);
  EXPECT_EQ(tags.FilterEnhancedColorFeeder.GetLong(0), 0);

  for (auto [dpi, available] : {std::pair{300, true}, {600, false}}) {
    ASSERT_EQ(SetRational(TAG_XRESOLUTION, dpi), 0);
    EXPECT_EQ(tags.FilterEnhancedColorInternal.IsAvailable(), available) << dpi;
  }
  // A grey image offers the place switches only in the More settings dialog.
  ASSERT_EQ(SetLong(kDropOutSamplesPerPixel, 1), 0);
  EXPECT_FALSE(tags.FilterEnhancedColorFlatbed.IsAvailable());
  EXPECT_TRUE(tags.FilterEnhancedColor.IsAvailable());
}

}  // namespace
