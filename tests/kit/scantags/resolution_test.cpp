// Resolution and preview tags through ZonMain: the resolution sets offered, the coupling of the
// two resolutions, the inch area reset, and the preview tags.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/hostobjects.h"
#include "support/ScanTagsFixture.h"

namespace scantags {
namespace {

class ResolutionTest : public ScanTagsTest {};

TEST_F(ResolutionTest, AListSetOffersItsValuesInOrderWithItsDefault) {
  // The first entry of a kind 1 set is its default, not a choice: six values give five choices,
  // and 200 appears twice because it is both the default and one of the choices.
  d->SetResolutions(1, {200, 150, 200, 300, 400, 600}, 0, {300, 50, 600, 1});
  ASSERT_EQ(ChoiceCount(TAG_XRESOLUTION), 5);
  std::vector<int32_t> values;
  for (uint16_t i = 0; i < 5; ++i) values.push_back(ChoiceRat(TAG_XRESOLUTION, i).ToLong());
  EXPECT_EQ(values, (std::vector<int32_t>{150, 200, 300, 400, 600}));
  SDKHostRational def{};
  ASSERT_EQ(Send(ZON_TAG_GET_RATIONAL_DEF, P1(TAG_XRESOLUTION), Addr(&def)), 0);
  EXPECT_EQ(SDKRatC(def.lNumerator, def.lDenominator), SDKRatC(200));
}

TEST_F(ResolutionTest, ARangeSetIsARange) {
  // Uses the set the driver's constructor installs, {300, 50, 600, 1}, which reads as default,
  // minimum, maximum and step.
  EXPECT_EQ(ChoiceFlags(TAG_XRESOLUTION), ZONCHOICEFLAG_RANGE);
  EXPECT_EQ(ChoiceRat(TAG_XRESOLUTION, ZON_CHOICE_INDEX_FIRST), SDKRatC(50));
  EXPECT_EQ(ChoiceRat(TAG_XRESOLUTION, ZON_CHOICE_INDEX_LAST), SDKRatC(600));
  EXPECT_EQ(GetRat(TAG_XRESOLUTION), SDKRatC(300));
}

TEST_F(ResolutionTest, SettingXSetsYButYHasItsOwnValueWhenItDoesNotFollow) {
  // The order matters: setting X overwrites Y, so Y gets its own value only afterwards, and X must
  // then still be 400.
  ASSERT_EQ(SetRat(TAG_XRESOLUTION, 400), 0);
  EXPECT_EQ(GetRat(TAG_YRESOLUTION), SDKRatC(400));
  ASSERT_EQ(SetRat(TAG_YRESOLUTION, 200), 0);
  EXPECT_EQ(GetRat(TAG_YRESOLUTION), SDKRatC(200));
  EXPECT_EQ(GetRat(TAG_XRESOLUTION), SDKRatC(400));
}

TEST_F(ResolutionTest, AYSetThatFollowsXKeepsBothEqualWhicheverIsSet) {
  // Kind 2 comes with no values, so Y's stored set is empty and the three choices it reports, 150,
  // 200 and 300, can only come from X.
  d->SetResolutions(1, {200, 150, 200, 300}, 2, {});
  EXPECT_EQ(ChoiceCount(TAG_YRESOLUTION), 3);
  EXPECT_EQ(ChoiceRat(TAG_YRESOLUTION, 2), SDKRatC(300));
  ASSERT_EQ(SetRat(TAG_YRESOLUTION, 150), 0);
  EXPECT_EQ(GetRat(TAG_XRESOLUTION), SDKRatC(150));
  EXPECT_EQ(GetRat(TAG_YRESOLUTION), SDKRatC(150));
  ASSERT_EQ(SetRat(TAG_XRESOLUTION, 300), 0);
  EXPECT_EQ(GetRat(TAG_YRESOLUTION), SDKRatC(300));
}

TEST_F(ResolutionTest, AFollowingYTakesItsOwnChoiceChangesOverTheXChoice) {
  d->SetResolutions(1, {200, 150, 200, 300}, 2, {});
  // The change is recorded on Y's own tag and must be applied on top of the choice borrowed from
  // X: Y drops to two entries while X keeps its three.
  t->yResolution.ModifyChoiceAddFirst(SDKRatC(200));
  EXPECT_EQ(ChoiceCount(TAG_YRESOLUTION), 2);
  EXPECT_EQ(ChoiceCount(TAG_XRESOLUTION), 3);
}

TEST_F(ResolutionTest, UseOldAffectsDecidesWhetherAResolutionChangeResetsTheInchArea) {
  struct Case {
    int32_t useOldAffects;
    int32_t x;  // from the X resolution the case before left (300 at first)
    uint16_t set;
    bool reset;
  };
  // The order of the cases is part of the test, since each starts from the resolution the one
  // before left. X goes from 300 to 200 with the switch off, so nothing is reset; back to 300 with
  // it on resets; two sets to the 300 already held do nothing; and Y to 400 resets again.
  const Case cases[] = {
      {0, 200, TAG_XRESOLUTION, false},
      {1, 300, TAG_XRESOLUTION, true},
      {1, 300, TAG_XRESOLUTION, false},  // the resolution held: no change
      {1, 300, TAG_YRESOLUTION, false},  // Y set to what X gave it
      {1, 400, TAG_YRESOLUTION, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.useOldAffects << " " << c.x << " " << c.set);
    t->useOldAffects.SetLong(0, c.useOldAffects);
    // The area is put back before each case, with 1, 2 and 3 chosen to differ from the defaults,
    // so a reset left over from an earlier case cannot pass for a new one.
    t->xPositionInch.SetRational(0, SDKRatC(1));
    t->imageWidthInch.SetRational(0, SDKRatC(2));
    t->imageLengthInch.SetRational(0, SDKRatC(3));
    ASSERT_EQ(SetRat(c.set, c.x), 0);
    EXPECT_EQ(t->xPositionInch.GetRational(0), c.reset ? SDKRatC(0) : SDKRatC(1));
    // A reset returns to the defaults the inch tags were built with: position 0, width 17/2 and
    // length 11.
    EXPECT_EQ(t->imageWidthInch.GetRational(0), c.reset ? SDKRatC(17, 2) : SDKRatC(2));
    EXPECT_EQ(t->imageLengthInch.GetRational(0), c.reset ? SDKRatC(11) : SDKRatC(3));
  }
}

TEST_F(ResolutionTest, AnUnknownSetKindIsATableErrorForTheHost) {
  // FillSet stores the kind unchecked, so the bad value shows up only when a request makes the X
  // tag build its choice.
  d->SetResolutions(7, {300}, 0, {300, 50, 600, 1});
  uint16_t n = 0;
  EXPECT_EQ(Send(ZON_CHOICE_GET_COUNT, P1(TAG_XRESOLUTION), Addr(&n)), HostError(ZON_ERR_SOFTWARE));
}

TEST_F(ResolutionTest, ThePreviewOffersTheModelsSettingOnlyWithFastPreview) {
  // All three entries get the same values, so the result does not depend on which of them the
  // preview tags read.
  for (int i = 0; i < 3; ++i) {
    d->m_PreviewResolution[i] = SDKRatC(150);
    d->m_lPreviewMode[i] = 12;
  }
  t->previewSpeed.SetLong(0, 0);
  EXPECT_EQ(ChoiceCount(TAG_PREVIEWRESOLUTION), 1);
  EXPECT_EQ(ChoiceRat(TAG_PREVIEWRESOLUTION, 0), SDKRatC(0, 1));
  EXPECT_EQ(ChoiceLong(TAG_PREVIEWMODE, 0), 0);
  t->previewSpeed.SetLong(0, 1);
  EXPECT_EQ(ChoiceRat(TAG_PREVIEWRESOLUTION, 0), SDKRatC(150));
  EXPECT_EQ(ChoiceLong(TAG_PREVIEWMODE, 0), 12);
}

TEST_F(ResolutionTest, PreviewSpeedNamesItsTwoValues) {
  EXPECT_STREQ(t->previewSpeed.GetChoiceText(0, 0), "Normal");
  EXPECT_STREQ(t->previewSpeed.GetChoiceText(1, 0), "Fast");
}

TEST_F(ResolutionTest, PreviewSpeedAndUseOldAffectsAreSwitchesOnByDefault) {
  // The two tags have different classes, so both are cast to their common base to share one
  // initializer list.
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&t->previewSpeed), static_cast<SDKTagBaseC*>(&t->useOldAffects)}) {
    SCOPED_TRACE(tag->GetName());
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    ASSERT_EQ(holder->GetCount(), 2);
    EXPECT_EQ(holder->GetLong(0), 0);
    EXPECT_EQ(holder->GetLong(1), 1);
    EXPECT_EQ(holder->GetLongDefault(0), 1);
  }
  EXPECT_EQ(ChoiceCount(TAG_USEOLDAFFECTS), 2);
}

// Supplies an address to register; the test checks how the handle is treated, not what the
// function returns.
int32_t PreviewProc(uint32_t, uint32_t, uint32_t) { return 0; }

TEST_F(ResolutionTest, PreviewCallbackTakesOnlyARegisteredHandleAndSurvivesTheDefaults) {
  const uint32_t handle =
      km::runtime::RegisterHostFunction(&PreviewProc, km::runtime::HostObjectKind::PreviewCallback);
  // The tag holds a 32-bit long, so the host passes a registered handle rather than a function
  // pointer.
  ASSERT_EQ(SetLong(TAG_PREVIEWCALLBACK, static_cast<int32_t>(handle)), 0);
  EXPECT_EQ(SetLong(TAG_PREVIEWCALLBACK, 0x7FFF1234), HostError(ZON_ERR_PARAM));
  // A handle of another kind is no preview callback either.
  EXPECT_EQ(SetLong(TAG_PREVIEWCALLBACK, static_cast<int32_t>(m_host.YieldFunction())), HostError(ZON_ERR_PARAM));
  // This asks for defaults with tag 0 instead of naming one tag, and the handle set above must
  // come through it unchanged.
  ASSERT_EQ(Send(ZON_TAG_SET_DEFAULT, P1(0), 0), 0);
  EXPECT_EQ(GetLong(TAG_PREVIEWCALLBACK), static_cast<int32_t>(handle));
  // The registration belongs to the runtime and not to the driver, so the test has to release it
  // itself.
  km::runtime::UnregisterHostObject(handle);
}

TEST_F(ResolutionTest, ModeLimitAcceptsAnyValue) {
  EXPECT_EQ(ChoiceFlags(TAG_MODELIMIT), ZONCHOICEFLAG_ANY);
  EXPECT_EQ(DefaultLong(TAG_MODELIMIT), 0);
  // A negative value too large for 16 bits would reveal both clamping and truncation.
  ASSERT_EQ(SetLong(TAG_MODELIMIT, -77777), 0);
  EXPECT_EQ(GetLong(TAG_MODELIMIT), -77777);
}

}  // namespace
}  // namespace scantags
