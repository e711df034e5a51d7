// The driver's page and feature questions, each as a table of settings and the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <initializer_list>
#include <utility>
#include <vector>

#include "driver/core/ModelDefinition.h"
#include "settings_driver_fixture.h"

namespace {

using Setting = std::pair<TagMember, int32_t>;
using km::test::SettingsDriver;

// One row of a question's table: the settings to store, and the answer expected from the driver.
// Members left out of a row are absent from the driver's table when the question is asked, so an
// empty list asks about a driver with no settings at all.
struct Case {
  std::vector<Setting> settings;
  bool expected;
};

class Predicates : public km::test::SettingsDriverTest {
 protected:
  // Each case on a fresh table of settings.
  void Check(const std::function<bool(SettingsDriver&)>& question, std::initializer_list<Case> cases) {
    int n = 0;
    for (const Case& c : cases) {
      // Only the settings are cleared between cases. Fields reached through pM, the model and the
      // current window carry over, so a test that depends on them must set them itself before
      // calling Check.
      driver->values.clear();
      for (const auto& [member, value] : c.settings) driver->Set(member, value);
      EXPECT_EQ(question(*driver), c.expected) << "case " << n;
      ++n;
    }
  }
};

TEST_F(Predicates, BlankSkipActive) {
  Check([](SettingsDriver& d) { return d.IsBlankSkipActive(false); },
        {
            {{}, false},
            {{{TagMember::TagBlankSkipMode, 1}, {TagMember::TagBlankSkip, 1}}, true},
            {{{TagMember::TagBlankSkipMode, 1}}, false},
            {{{TagMember::TagBlankSkipMode, 2}, {TagMember::TagBlankSkip, 1}}, false},
        });
  // Without recompute the kept area answer decides on its own.
  driver->values.clear();
  // The table above shows that blank skip mode 1 needs TagBlankSkip as well. Here no settings are
  // left, so a true answer can come only from this kept flag.
  driver->pM->m_bAreaBelowMaximum = 1;
  EXPECT_TRUE(driver->IsBlankSkipActive(false));
  driver->Set(TagMember::TagAutoSize, 1);  // recomputed: never below under automatic size
  EXPECT_FALSE(driver->IsBlankSkipActive(true));
}

TEST_F(Predicates, RotationAndTextEnhancement) {
  // Any nonzero value switches rotation on, so -1 counts as well as 1.
  Check([](SettingsDriver& d) { return d.IsRotationPageOn(); },
        {{{}, false}, {{{TagMember::TagRotationPage, 1}}, true}, {{{TagMember::TagRotationPage, -1}}, true}});
  const std::initializer_list<int32_t> modes = {0, 1, 2, 3, 4, 5};
  // Kind 1 accepts mode 2 alone and kind 2 accepts modes 2 to 4, so mode 2 satisfies both. Modes 1
  // and 5 test just outside the range, and without FilterTextEnhancedEx no mode is enough.
  for (int32_t mode : modes) {
    SCOPED_TRACE(mode);
    Check([](SettingsDriver& d) { return d.IsTextEnhancedExKind1(); },
          {{{{TagMember::FilterTextEnhancedEx, 1}, {TagMember::FilterTextEnhancedMode, mode}}, mode == 2},
           {{{TagMember::FilterTextEnhancedMode, mode}}, false}});
    Check([](SettingsDriver& d) { return d.IsTextEnhancedExKind2(); },
          {{{{TagMember::FilterTextEnhancedEx, 1}, {TagMember::FilterTextEnhancedMode, mode}}, mode >= 2 && mode <= 4},
           {{{TagMember::FilterTextEnhancedMode, mode}}, false}});
  }
}

TEST_F(Predicates, FirstSide) {
  struct SideCase {
    BYTE duplex, front;
    int32_t reverse;
    bool first;
  };
  // A scan that is not duplex is always on its first side. In duplex the front comes first when
  // ReverseScanType is 0 and the back comes first when it is 1, so the answer is true exactly when
  // the front flag and the reverse setting differ.
  for (const SideCase& c : {SideCase{0, 0, 1, true}, SideCase{1, 1, 0, true}, SideCase{1, 0, 0, false},
                            SideCase{1, 0, 1, true}, SideCase{1, 1, 1, false}}) {
    driver->pM->m_bDuplex = c.duplex;
    driver->pM->m_bFrontSide = c.front;
    driver->Set(TagMember::ReverseScanType, c.reverse);
    EXPECT_EQ(driver->IsFirstSide(), c.first) << int(c.duplex) << int(c.front) << c.reverse;
  }
}

TEST_F(Predicates, ImageBytes) {
  driver->Set(TagMember::PlanarConfiguration, 1);
  // Configuration 1 ignores the last argument: 300 x 10 = 3000. Configuration 2 multiplies by it
  // as well: 300 x 10 x 3 = 9000.
  EXPECT_EQ(driver->ComputeImageBytes(300, 10, 3), 3000);
  driver->Set(TagMember::PlanarConfiguration, 2);
  EXPECT_EQ(driver->ComputeImageBytes(300, 10, 3), 9000);
}

TEST_F(Predicates, NoPageDetectionNeeded) {
  // This field must be nonzero for the question to be answered true at all; with 0 the answer is
  // false even without settings. Spread size alone also makes it false, but ScanningSide 1 or
  // TagBlankSkip 1 lifts that effect.
  driver->pM->m_bPageDetectionNeeded = 1;
  Check([](SettingsDriver& d) { return d.NoPageDetectionNeeded(); },
        {
            {{}, true},
            {{{TagMember::TagAutoSize, 1}}, false},
            {{{TagMember::TagSpreadSize, 1}}, false},
            {{{TagMember::TagSpreadSize, 1}, {TagMember::ScanningSide, 1}}, true},
            {{{TagMember::TagSpreadSize, 1}, {TagMember::TagBlankSkip, 1}}, true},
            {{{TagMember::RecognizeDirection, 1}}, false},
            {{{TagMember::RuvDeskew, 1}}, false},
        });
  driver->pM->m_bPageDetectionNeeded = 0;
  Check([](SettingsDriver& d) { return d.NoPageDetectionNeeded(); }, {{{}, false}});
}

TEST_F(Predicates, ScanPreconditions) {
  // One window a side, both at 300 dpi in mode 3.
  auto twoSided = [] {
    // The values are stored without naming a window, and both sides then agree, so a case only has
    // to change what window -1 should see differently.
    return std::vector<Setting>{{TagMember::ScanType, 4},       {TagMember::WindowCountFront, 1},
                                {TagMember::WindowCountBack, 1}, {TagMember::XResolution, 300},
                                {TagMember::YResolution, 300},   {TagMember::ModeEx, 3}};
  };
  Check([](SettingsDriver& d) { return d.CheckScanPreconditions(); },
        {
            {{}, true},
            {{{TagMember::TagAutoSize, 1}}, false},
            {{{TagMember::RecognizeDirection, 1}}, false},
            {{{TagMember::WindowCountFront, 2}}, false},
            {{{TagMember::WindowCountBack, 2}, {TagMember::ScanType, 1}}, false},
            {twoSided(), true},
        });

  // Two-sided: windows 1 and -1 must agree in mode and resolutions.
  struct SideCase {
    TagMember member;
    int32_t back;
    bool same;
  };
  for (const SideCase& c : {SideCase{TagMember::ModeEx, 3, true}, SideCase{TagMember::ModeEx, 4, false},
                            SideCase{TagMember::XResolution, 200, false},
                            SideCase{TagMember::YResolution, 600, false}}) {
    driver->values.clear();
    for (const auto& [member, value] : twoSided()) driver->Set(member, value);
    // The third argument stores the value for window -1 only. ModeEx 3 repeats the front value and
    // passes, while a different mode, or a difference in just one resolution, fails.
    driver->Set(c.member, c.back, -1);
    // Window 2 is neither of the two being compared, so the check after the call shows that the
    // caller's current window is put back.
    driver->window = 2;
    EXPECT_EQ(driver->CheckScanPreconditions(), c.same) << TagMemberInfoOf(c.member).pszName;
    EXPECT_EQ(driver->window, 2);
  }
}

TEST_F(Predicates, SpreadSizeCapabilityOfThisModel) {
  driver->m_nModel = km::driver::kModelSection;
  // Both flags start as the opposite of the expected result, so the call has to write each of
  // them.
  bool software = false, scanner = true;
  EXPECT_EQ(driver->GetSpreadSizeCapability(&software, &scanner, true), 0xDFB4);
  EXPECT_TRUE(software);
  EXPECT_FALSE(scanner);
  EXPECT_EQ(driver->inquiries, 0);  // the scanner's own spread size is not offered: no question
}

TEST_F(Predicates, PlainAnswersOfTheDriverClassAndTheModelKind) {
  SDKDriverC& common = *driver;
  // Naming the class in the call bypasses virtual dispatch and gives the base answer, 1. The plain
  // call on the same object reaches the override and gives 4.
  EXPECT_EQ(common.SDKDriverC::GetModelKind(), 1);
  EXPECT_EQ(common.GetModelKind(), 4);
  EXPECT_FALSE(common.SDKDriverC::IsBlankSkipByScanner());
  EXPECT_FALSE(common.SDKDriverC::IsPatchCodeDetected(1));
  EXPECT_FALSE(common.SDKDriverC::IsImageDetectBySoftware());
  driver->Set(TagMember::DetectPageType, 1);
  EXPECT_FALSE(common.CheckDetectPageType());  // no automatic colour object
  driver->pM->m_bExtendedDialogOption = 0;
  EXPECT_FALSE(common.IsDialogFlagSet());
  driver->pM->m_bExtendedDialogOption = 1;
  EXPECT_TRUE(common.IsDialogFlagSet());
  // Three different values make sure each getter reads its own slot: a swapped index would return
  // the wrong number.
  driver->pM->m_alTextEnhanceValues[0] = 1;
  driver->pM->m_alTextEnhanceValues[1] = 128;
  driver->pM->m_alTextEnhanceValues[2] = 4;
  EXPECT_EQ(common.GetTextEnhanceValue1(), 1);
  EXPECT_EQ(common.GetTextEnhanceValue2(), 128);
  EXPECT_EQ(common.GetTextEnhanceValue3(), 4);
}

TEST_F(Predicates, ModelFeatureDefaults) {
  // Filling with 7, which is neither 0 nor 1, exposes any byte the defaults leave unwritten. The
  // listed indexes must become 1 and every other byte 0, and the shading flag is set beforehand to
  // show that it is cleared too.
  std::fill(std::begin(driver->pM->m_ModelFeatures), std::end(driver->pM->m_ModelFeatures), 7);
  driver->pM->m_bShadingBlackGrayOnly = 1;
  driver->SetModelFeatureDefaults();
  const std::vector<int> on = {1, 2, 4, 15, 20, 21, 23, 24, 25, 26, 30};
  for (int i = 0; i < km::driver::kModelFeatureBytes; ++i) {
    const bool expected = std::find(on.begin(), on.end(), i) != on.end();
    EXPECT_EQ(driver->pM->m_ModelFeatures[i], expected ? 1 : 0) << "byte " << i;
  }
  EXPECT_EQ(driver->pM->m_bShadingBlackGrayOnly, 0);
}

TEST_F(Predicates, ImageFilterDefaultsForTheDeskewFilterOnly) {
  ImageFilterDefaults record;
  // The contents are worth comparing only if the record was filled, so a refusal ends the test
  // here.
  ASSERT_TRUE(driver->GetImageFilterDefaults(&record, 1, 0, 0, 0, 0));
  EXPECT_EQ(std::vector<int32_t>(std::begin(record.alSettings), std::end(record.alSettings)),
            (std::vector<int32_t>{8, 1, 1, 1, 1, 0}));
  EXPECT_FLOAT_EQ(record.afFactors[0], 0.1f);
  EXPECT_FLOAT_EQ(record.afFactors[1], 1.5f);
  EXPECT_FLOAT_EQ(record.afFactors[2], 21.0f);
  EXPECT_EQ(std::vector<int32_t>(std::begin(record.alLevels), std::end(record.alLevels)),
            (std::vector<int32_t>{245, 25, 64, 64}));

  ImageFilterDefaults untouched;
  // The 99 shows that a refused filter number leaves the caller's record as it was. A null record
  // is refused even for filter 1, which is otherwise accepted.
  untouched.alSettings[0] = 99;
  EXPECT_FALSE(driver->GetImageFilterDefaults(&untouched, 2, 0, 0, 0, 0));
  EXPECT_EQ(untouched.alSettings[0], 99);
  EXPECT_FALSE(driver->GetImageFilterDefaults(nullptr, 1, 0, 0, 0, 0));
}

}  // namespace
