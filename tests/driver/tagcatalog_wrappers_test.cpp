// The member classes and the common part of the settings' classes: direct and window-spreading
// sets, the availability gate of the choice, the order of the checks of a read, the change hook,
// the scan panel's rule and the choice builders.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "driver/tagcatalog/TagPanelRule.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "platform/threads.h"
#include "tagcatalog_fakes.h"

namespace {

using catalogtest::CatalogDriverC;
using catalogtest::PanelNotice;

// The members whose sets spread over the common values and every window, written out
// independently of the table.
const char* const kSpreadingMembers =
    "PageSize XResolution YResolution Mode SamplesPerPixel BitsPerSample Compression Dither "
    "BrightnessAuto BrightnessManual Brightness ContrastAuto ContrastManual Contrast GammaGrayFront "
    "GammaGrayBack GammaRedFront GammaGreenFront GammaBlueFront GammaRedBack GammaGreenBack "
    "GammaBlueBack GammaModeGrayFront GammaModeGrayBack GammaModeRedFront GammaModeGreenFront "
    "GammaModeBlueFront GammaModeRedBack GammaModeGreenBack GammaModeBlueBack GammaFactorGrayFront "
    "GammaFactorGrayBack GammaFactorRedFront GammaFactorGreenFront GammaFactorBlueFront "
    "GammaFactorRedBack GammaFactorGreenBack GammaFactorBlueBack Gamma TagAutoSize Margin Marginmm "
    "MarginLengthEx RecognizeDirection PageSizeLegal TagGomiErase TagNotchErase MedianFilter "
    "RuvDeskew DeskewCompatible CropDetect CropMethod EdgeEmphasis EdgeEmphasisIntensity AEAdjustment "
    "FilterTextEnhancedEx FilterTextEnhanced FilterTextEnhancedMode FilterIncreaseThinLine "
    "TextEnhanceBrightness TextEnhanceContrast TextEnhanceContrastExtended FilterAsc "
    "FilterAscBrightness ColorEmphasis DropOut ColorEffect EmbossEnhance DropOutRGB DropOutRange "
    "CustomDropoutDialogFrontEnabled CustomDropoutDialogBackEnabled ";

std::set<std::string> WordSet(const char* text) {
  std::istringstream in(text);
  std::set<std::string> words;
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

TEST(TagMemberFamilies, FollowTheListOfSpreadingMembers) {
  const std::set<std::string> spreading = WordSet(kSpreadingMembers);
  ASSERT_EQ(spreading.size(), 72u);
  size_t first = 0;
  for (size_t i = 0; i < kTagMemberCount; ++i) {
    const bool spreads = kTagMembers[i].family == TagFamily::Spread;
    EXPECT_EQ(spreads, spreading.count(kTagMembers[i].pszName) == 1) << kTagMembers[i].pszName;
    if (spreads && i < kTagMemberCountFirstCatalogue) ++first;
  }
  EXPECT_EQ(first, 14u);
}

class MemberSetsTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.InitializeMembers(); }
  CatalogDriverC driver;
};

// Every member sets its value type's way: the direct ones store through the checking sets, the
// spreading ones hand the value to the driver's apply-to-windows helper for all windows. The
// stored value is checked where the kit's rules keep it: a built setting has its own choices
// and availability.
TEST_F(MemberSetsTest, EveryMemberSetsDirectlyOrSpreadsByItsFamily) {
  for (const TagMemberInfo& info : kTagMembers) {
    SDKTagBaseC& tag = driver.tags.Member(TagMemberOf(info));
    const bool spreads = info.family == TagFamily::Spread;
    const bool plain = PelmoTagSetC::IsPlaceholder(TagMemberOf(info));
    driver.applied.clear();
    auto set = [&] {
      switch (info.type) {
        case TagValueType::Long: {
          // (Only a placeholder's value is compared: a built setting may not read outside a start.)
          const int32_t before = plain ? tag.GetLong(0) : 0;
          tag.SetLong(0, 5);
          if (plain) {
            EXPECT_EQ(tag.GetLong(0), spreads ? before : 5) << info.pszName;
          }
          break;
        }
        case TagValueType::Rational: {
          // Reading a built setting may need the model's driver; only placeholders are compared.
          const SDKRatC before = plain ? tag.GetRational(0) : SDKRatC(0);
          tag.SetRational(0, SDKRatC(3, 2));
          if (plain) {
            EXPECT_TRUE(tag.GetRational(0) == (spreads ? before : SDKRatC(3, 2))) << info.pszName;
          }
          break;
        }
        case TagValueType::Ascii: {
          const std::string before = plain ? tag.GetAscii() : std::string();
          tag.SetAscii("A4");
          if (plain) {
            EXPECT_EQ(tag.GetAscii(), spreads ? before : std::string("A4")) << info.pszName;
          }
          break;
        }
      }
    };
    if (plain) {
      set();
    } else {
      try {
        set();
      } catch (int32_t) {
        // A built setting may refuse the value (an unknown callback handle) or ask for the
        // model's driver, which this kit driver is not; its family still decides the route.
      }
    }
    if (!spreads) {
      // A direct member may set other members that spread (a composite's targets), never itself.
      for (const catalogtest::ApplyCall& call : driver.applied) EXPECT_NE(call.pTag, &tag) << info.pszName;
      continue;
    }
    ASSERT_EQ(driver.applied.size(), 1u) << info.pszName;
    const catalogtest::ApplyCall& call = driver.applied[0];
    EXPECT_EQ(call.pTag, &tag) << info.pszName;
    EXPECT_EQ(call.iSide, PELMO_SIDE_ALL) << info.pszName;
    EXPECT_EQ(call.index, 0) << info.pszName;
    switch (info.type) {
      case TagValueType::Long:
        EXPECT_EQ(call.kind, 'L');
        EXPECT_EQ(call.lValue, 5);
        break;
      case TagValueType::Rational:
        EXPECT_EQ(call.kind, 'R');
        EXPECT_EQ(call.lValue, 3);
        EXPECT_EQ(call.lValue2, 2);
        break;
      case TagValueType::Ascii:
        EXPECT_EQ(call.kind, 'A');
        EXPECT_EQ(call.text, "A4");
        break;
    }
  }
}

TEST_F(MemberSetsTest, ASpreadingMemberSpreadsEverySetWhateverItsValueType) {
  driver.tags.Brightness.SetRational(2, SDKRatC(7));
  driver.tags.PageSize.SetLong(1, 9);
  driver.tags.XResolution.SetAscii("300");
  ASSERT_EQ(driver.applied.size(), 3u);
  EXPECT_EQ(driver.applied[0].kind, 'R');
  EXPECT_EQ(driver.applied[0].index, 2);
  EXPECT_EQ(driver.applied[1].kind, 'L');
  EXPECT_EQ(driver.applied[1].pTag, &driver.tags.PageSize);
  EXPECT_EQ(driver.applied[2].kind, 'A');
  EXPECT_EQ(driver.applied[2].text, "300");
}

// A long setting whose availability, disabled value and driver-side read a test sets, with a
// fixed list 0 .. 3, the change hook with two panel notices, and the second panel rule.
class ProbeC : public PelmoTagC<SDKTagLongC, TagMember::DetectStaple> {
 public:
  static constexpr SDKLongC kValues[] = {0, 1, 2, 3};

  bool IsAvailable() override {
    ++availabilityAsked;
    return available;
  }
  void GetChoice(SDKChoiceHolderC& holder) override {
    ++choicesBuilt;
    SetConstantList(holder, kValues, GetChoiceManager());
  }
  void GetDisabledValue(SDKLongC& value) override { value = 7; }
  int32_t DriverGetLong(int32_t) override { return 99; }
  void SetLong(int32_t index, int32_t lValue) override {
    ++ownSets;
    SetLongAndNotify(index, lValue, {0x502, 0, 0x501});
  }
  void RestoreValue() override { RestoreValueAndNotify({0x502}); }
  bool IsPanelAvailable() { return PanelAvailable(TagPanelRule::HideOnKinds28); }

  bool available = true;
  int availabilityAsked = 0;
  int choicesBuilt = 0;
  int ownSets = 0;
};
using ProbeDrvC = PelmoTagDrvC<ProbeC>;

class ProbeTest : public ::testing::Test {
 protected:
  // The members' values exist, as after the kit's start: the change hook reaches UserPreference.
  ProbeTest() : probe(driver) {
    driver.InitializeMembers();
    probe.Initialize();
  }

  int32_t ChoiceCount() {
    SDKChoiceHolderC holder;
    probe.GetChoice(holder);
    return holder->GetCount();
  }

  CatalogDriverC driver;
  ProbeDrvC probe;
};

TEST_F(ProbeTest, RegistersAfterTheMembersWithBothDriverPointersSet) {
  ASSERT_EQ(driver.m_nTags, static_cast<int32_t>(kTagMemberCount) + 1);
  EXPECT_EQ(driver.m_pTags[kTagMemberCount].pTag, &probe);
  EXPECT_EQ(probe.GetDriver(), static_cast<SDKTagDriverC*>(&driver));
  EXPECT_EQ(&probe.Driver(), static_cast<PelmoTagDriverC*>(&driver));
  EXPECT_STREQ(probe.GetName(), "DetectStaple");
  EXPECT_EQ(probe.GetTwainInfo(), 0x8042);
}

TEST_F(ProbeTest, AvailableSettingOffersItsOwnChoice) {
  EXPECT_EQ(ChoiceCount(), 4);
  EXPECT_EQ(probe.choicesBuilt, 1);
}

TEST_F(ProbeTest, UnavailableSettingOffersOnlyItsDisabledValue) {
  probe.available = false;
  SDKChoiceHolderC holder;
  probe.GetChoice(holder);
  EXPECT_EQ(holder->GetCount(), 1);
  EXPECT_EQ(static_cast<int32_t>(holder->GetLong(0)), 7);
  EXPECT_EQ(probe.choicesBuilt, 0);
}

TEST_F(ProbeTest, FullAccessOffersTheFullChoiceWithoutAskingAvailability) {
  probe.available = false;
  driver.SetIgnoreAvailability(true);
  probe.availabilityAsked = 0;
  EXPECT_EQ(ChoiceCount(), 4);
  EXPECT_EQ(probe.availabilityAsked, 0);
}

TEST_F(ProbeTest, UnavailableSettingReadsItsDisabledValueAndIgnoresSets) {
  probe.SetLong(0, 2);
  EXPECT_EQ(probe.GetLong(0), 2);
  EXPECT_EQ(driver.settingChanges, 1);

  probe.available = false;
  EXPECT_EQ(probe.GetLong(0), 7);
  probe.SetLong(0, 3);
  EXPECT_EQ(probe.ownSets, 1) << "the set did not reach the setting";
  EXPECT_EQ(driver.settingChanges, 1);

  driver.SetIgnoreAvailability(true);
  EXPECT_EQ(probe.GetLong(0), 2);
  probe.SetLong(0, 3);
  EXPECT_EQ(probe.GetLong(0), 3);
}

// A read on the driver's owner thread takes the driver-side read before the availability test.
TEST_F(ProbeTest, OnTheOwnerThreadTheDriverReadComesFirst) {
  probe.SetLong(0, 2);
  probe.available = false;
  EXPECT_EQ(probe.GetLong(0), 7);
  driver.m_dwOwnerThreadId = GetCurrentThreadId();
  EXPECT_EQ(probe.GetLong(0), 99);
  probe.available = true;
  EXPECT_EQ(probe.GetLong(0), 99);
  // A forced check skips the owner-thread read.
  EXPECT_EQ(probe.GetLongCheck(0, true), 2);
}

TEST_F(ProbeTest, UserAccessReachesTheSettingsOwnAccessors) {
  probe.UserSetLong(0, 3);
  EXPECT_EQ(probe.ownSets, 1);
  EXPECT_EQ(probe.UserGetLong(0), 3);
  // A value outside the list is stored as given and read by the host as the list's default.
  probe.UserSetLong(0, 12);
  EXPECT_EQ(probe.UserGetLong(0), 12);
  EXPECT_EQ(probe.GetLong(0), 0);
}

TEST_F(ProbeTest, AChangedValueClearsThePresetAndTellsThePanel) {
  probe.SetLong(0, 2);
  EXPECT_EQ(driver.settingChanges, 1);
  const std::vector<PanelNotice> expected = {{0x502, PELMO_PANEL_SETTING_CHANGED},
                                             {0x501, PELMO_PANEL_SETTING_CHANGED}};
  EXPECT_EQ(driver.panel, expected);
}

TEST_F(ProbeTest, ASetThatLeavesTheVisibleValueRunsNoHook) {
  probe.SetLong(0, 0);  // the value it holds
  probe.SetLong(0, 9);  // outside the list: still reads as the default 0
  EXPECT_EQ(probe.ownSets, 2);
  EXPECT_EQ(driver.settingChanges, 0);
  EXPECT_TRUE(driver.panel.empty());
}

TEST_F(ProbeTest, ARestoreNotifiesOnlyWhenItBringsBackAnotherValue) {
  int32_t code = 0;
  try {
    probe.RestoreValue();
  } catch (int32_t thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, ZON_ERR_PARAM) << "nothing was saved";
  EXPECT_EQ(driver.settingChanges, 0);

  probe.SaveValue();
  probe.RestoreValue();
  EXPECT_EQ(driver.settingChanges, 0);

  probe.SaveValue();
  probe.SetLong(0, 3);
  ASSERT_EQ(driver.settingChanges, 1);
  driver.panel.clear();
  probe.RestoreValue();
  EXPECT_EQ(probe.GetLong(0), 0);
  EXPECT_EQ(driver.settingChanges, 2);
  const std::vector<PanelNotice> expected = {{0x502, PELMO_PANEL_SETTING_CHANGED}};
  EXPECT_EQ(driver.panel, expected);
}

// A setting may hold no value (a settings file can give it a length of 0): a restore from or to
// that brings the saved values back, takes them off the stack and tells of the change.
TEST_F(ProbeTest, ARestoreBringsBackALengthOfNothing) {
  probe.SaveValue();
  probe.SetLength(0);
  probe.RestoreValue();
  EXPECT_EQ(probe.GetLength(), 1);
  EXPECT_EQ(probe.GetLong(0), 0);
  EXPECT_EQ(driver.settingChanges, 1);

  probe.SetLength(0);
  probe.SaveValue();
  probe.SetLength(1);
  probe.RestoreValue();
  EXPECT_EQ(probe.GetLength(), 0);
  EXPECT_EQ(driver.settingChanges, 2);

  int32_t code = 0;
  try {
    probe.RestoreValue();
  } catch (int32_t thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, ZON_ERR_PARAM) << "each restore took its level off";
}

TEST_F(ProbeTest, PanelAvailabilityFollowsThePanelKind) {
  driver.panelKind = 0;
  EXPECT_TRUE(probe.IsPanelAvailable());
  driver.panelKind = 4;
  EXPECT_TRUE(probe.IsPanelAvailable());
  driver.panelKind = 8;
  EXPECT_FALSE(probe.IsPanelAvailable());
  driver.panelKind = 1;
  probe.available = false;
  EXPECT_FALSE(probe.IsPanelAvailable());
}

TEST(TagPanelRule, HidesOnTheKindsOfTheRule) {
  struct Case {
    int32_t kind;
    bool available;
    bool hideOn248;
    bool hideOn28;
  };
  const Case cases[] = {
      {0, true, true, true},   {0, false, false, false},   {1, true, true, true},     {1, false, false, false},
      {2, true, false, false}, {4, true, false, true},     {4, false, false, false},  {8, true, false, false},
      {3, true, true, true},   {0x12, true, false, false}, {0x14, true, false, true}, {0x31, true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PanelAvailability(TagPanelRule::HideOnKinds248, c.available, c.kind), c.hideOn248) << c.kind;
    EXPECT_EQ(PanelAvailability(TagPanelRule::HideOnKinds28, c.available, c.kind), c.hideOn28) << c.kind;
  }
}

// A text setting and a rational setting with the change hook.
class TextProbeC : public PelmoTagC<SDKTagAsciiC, TagMember::CustomPageSize> {
 public:
  void SetAscii(const char* pszText) override { SetAsciiAndNotify(pszText); }
  const char* GetDisabledValue() override { return ""; }
};
class RationalProbeC : public PelmoTagC<SDKTagRatC, TagMember::CustomPageWidthInch> {
 public:
  void SetRational(int32_t index, const SDKRatC& value) override { SetRationalAndNotify(index, value, {0x11A}); }
};

TEST(ChangeHook, ComparesTextsAndRationalsByValue) {
  CatalogDriverC driver;
  driver.InitializeMembers();
  PelmoTagDrvC<TextProbeC> text(driver);
  PelmoTagDrvC<RationalProbeC> rational(driver);
  text.Initialize();
  rational.Initialize();

  text.SetAscii("Letter");
  EXPECT_EQ(driver.settingChanges, 1);
  text.SetAscii("Letter");
  EXPECT_EQ(driver.settingChanges, 1);
  EXPECT_STREQ(text.GetAscii(), "Letter");

  rational.SetRational(0, SDKRatC(1, 2));
  EXPECT_EQ(driver.settingChanges, 2);
  rational.SetRational(0, SDKRatC(2, 4));
  EXPECT_EQ(driver.settingChanges, 2);
  const std::vector<PanelNotice> expected = {{0x11A, PELMO_PANEL_SETTING_CHANGED}};
  EXPECT_EQ(driver.panel, expected);
}

TEST(TagChoices, AConstantListRefersToItsTable) {
  static constexpr SDKLongC kTable[] = {4, 2, 8};
  SDKChoiceHolderC first;
  SetConstantList(first, kTable, nullptr);
  const auto& list = dynamic_cast<const SDKChoiceListLongC&>(first.Ref());
  EXPECT_EQ(list.GetItems(), kTable);
  EXPECT_EQ(static_cast<int32_t>(list.GetDefault()), 4);

  SDKChoiceHolderC second;
  SetConstantList(second, kTable, 8, nullptr);
  EXPECT_EQ(static_cast<int32_t>(second->GetLongDefault(0)), 8);
  EXPECT_EQ(second->GetCount(), 3);
}

TEST(TagChoices, ABuiltListOwnsACopyAndAppliesTheHostsModifications) {
  std::vector<int32_t> values = {0, 2, 3};
  CRatChoiceManager manager;
  manager.AddFirst(SDKRatC(0));  // the host removed 0
  SDKChoiceHolderC holder;
  SetBuiltList(holder, values, &manager);
  values.assign({9, 9, 9});
  ASSERT_EQ(holder->GetCount(), 2);
  EXPECT_EQ(static_cast<int32_t>(holder->GetLong(0)), 2);
  EXPECT_EQ(static_cast<int32_t>(holder->GetLong(1)), 3);
  EXPECT_EQ(static_cast<int32_t>(holder->GetLongDefault(0)), 2) << "the default went with the removed value";

  SDKChoiceHolderC plain;
  SetBuiltList(plain, values, 9, nullptr);
  EXPECT_EQ(plain->GetCount(), 3);

  SDKChoiceHolderC empty;
  EXPECT_THROW(SetBuiltList(empty, std::span<const int32_t>(), nullptr), int32_t);
  EXPECT_EQ(empty.Get(), nullptr);
}

// A fixed list's default from the driver's record: the first record asked gives it, for every later
// caller and whatever the records hold then; before any record, the fallback, and nothing kept.
// Two first callers at once agree.
TEST(TagChoices, AProcessDefaultIsTheFirstRecordsAndStays) {
  const auto read = [](const int32_t& record) { return record; };
  ProcessChoiceDefaultC byOrder;
  EXPECT_EQ(byOrder.Get<int32_t>(nullptr, read, 7), 7);
  const int32_t first = 3, later = 5;
  EXPECT_EQ(byOrder.Get(&first, read, 7), 3);
  EXPECT_EQ(byOrder.Get(&later, read, 7), 3);
  EXPECT_EQ(byOrder.Get<int32_t>(nullptr, read, 7), 3);

  ProcessChoiceDefaultC raced;
  int32_t answers[2] = {};
  std::thread other([&] { answers[1] = raced.Get(&later, read, 0); });
  answers[0] = raced.Get(&first, read, 0);
  other.join();
  EXPECT_EQ(answers[0], answers[1]);
}

TEST(TagChoices, RangeAndSingleValue) {
  SDKChoiceHolderC range;
  SetLongRange(range, 1, 7, 2, 3, 1, nullptr);
  EXPECT_EQ(range->GetFlags(), ZONCHOICEFLAG_RANGE);
  EXPECT_EQ(static_cast<int32_t>(range->GetLong(ZON_CHOICE_INDEX_FIRST)), 1);
  EXPECT_EQ(static_cast<int32_t>(range->GetLong(ZON_CHOICE_INDEX_LAST)), 7);
  EXPECT_EQ(static_cast<int32_t>(range->GetLong(ZON_CHOICE_INDEX_STEP)), 2);
  EXPECT_EQ(static_cast<int32_t>(range->GetLongDefault(0)), 3);
  EXPECT_EQ(range->GetCount(), 4);

  SDKChoiceHolderC one;
  SetOneLong(one, 256);
  EXPECT_EQ(one->GetCount(), 1);
  EXPECT_EQ(static_cast<int32_t>(one->GetLongDefault(0)), 256);
}

}  // namespace
