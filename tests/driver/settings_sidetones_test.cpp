// The brightness and contrast of each scan side and the user's contrast: what each setting offers
// and shows in the states that switch it, on a driver opened through ZonMain (the host's
// Brightness, Contrast and mode through ZON_TAG_* requests), and what a change tells the presets
// and the scan panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "tagcatalog_fakes.h"

namespace {

constexpr uint16_t kSideBrightnessId = 0x502;
constexpr uint16_t kSideContrastId = 0x501;
constexpr uint16_t kSideSamplesId = 0x115;
constexpr uint16_t kSideBitsId = 0x102;
constexpr uint16_t kSideGammaId = 0x50F;

// A choice as a host reads it: "range 1..255 (128)" or "list 0,1 (0)".
std::string SideChoiceText(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  std::string text;
  if (holder->GetFlags() == ZONCHOICEFLAG_RANGE) {
    text = "range " + std::to_string(holder->GetLong(ZON_CHOICE_INDEX_FIRST)) + ".." +
           std::to_string(holder->GetLong(ZON_CHOICE_INDEX_LAST));
  } else {
    text = "list ";
    for (int32_t i = 0; i < holder->GetCount(); ++i) text += (i ? "," : "") + std::to_string(holder->GetLong(i));
  }
  return text + " (" + std::to_string(holder->GetLongDefault(0)) + ")";
}

class SideTonesHostTest : public km::test::ZonMainDriverTest {
 protected:
  // A driver opened and started through ZonMain, scanning grey.
  PelmoTagSetC& OpenGrey() {
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    m_driver->m_pTagWindow = &m_driver->Tags().Member(TagMember::Window);
    EXPECT_EQ(HostSet(kSideSamplesId, 1), 0);
    EXPECT_EQ(HostSet(kSideBitsId, 8), 0);
    return m_driver->Tags();
  }
  PelmoDriverC* m_driver = nullptr;
};

// ---- Per-side brightness ----

TEST_F(SideTonesHostTest, PerSideBrightnessAnswersAsTheHostsBrightness) {
  PelmoTagSetC& tags = OpenGrey();
  ASSERT_EQ(HostSet(kSideBrightnessId, 150), 0);  // the front's level, through window 0
  // The back's own switch and level, set while it has them, then put away.
  tags.BrightnessBackEnabled.SetLong(0, 1);
  tags.BrightnessManualBack.SetLong(0, 70);
  tags.BrightnessBackEnabled.SetLong(0, 0);

  struct Row {
    SDKTagLongC& tag;
    bool availableOff, availableOn;  // BrightnessBackEnabled 0 and 1
    const char* choice;              // while available
    int32_t valueOff, valueOn;       // as read
    const char* textOff;             // value text with BrightnessBackEnabled 0
  } rows[] = {
      {tags.BrightnessManualFront, true, true, "range 1..255 (128)", 150, 150, "150"},
      // Automatic brightness is the line-art pages' only: in grey, off and nothing else.
      {tags.BrightnessAutoFront, false, false, "list 0 (0)", 0, 0, "0"},
      {tags.BrightnessFront, true, true, "range -2..255 (128)", 150, 150, "150"},
      {tags.BrightnessBackEnabled, true, true, "list 0,1 (0)", 0, 1, "0"},
      // The back's own show the front's while the back follows it.
      {tags.BrightnessManualBack, false, true, "range 1..255 (128)", 150, 70, "150"},
      {tags.BrightnessAutoBack, false, true, "list 0 (0)", 0, 0, "0"},
      {tags.BrightnessBack, false, true, "range -2..255 (128)", 150, 70, "150"},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.tag.GetName());
    tags.BrightnessBackEnabled.SetLong(0, 0);
    EXPECT_EQ(r.tag.IsAvailable(), r.availableOff);
    EXPECT_EQ(r.tag.GetLong(0), r.valueOff);
    EXPECT_STREQ(r.tag.GetValueText(0, 0), r.textOff);
    tags.BrightnessBackEnabled.SetLong(0, 1);
    EXPECT_EQ(r.tag.IsAvailable(), r.availableOn);
    EXPECT_EQ(r.tag.GetLong(0), r.valueOn);
    if (r.availableOn) {
      EXPECT_EQ(SideChoiceText(r.tag), r.choice);
    }
  }

  // A set while the back follows the front is ignored; the presets set their levels (this
  // model's 160, 128, 96) and read back as them; -3 turns automatic on and keeps the level.
  tags.BrightnessBackEnabled.SetLong(0, 0);
  tags.BrightnessBack.SetLong(0, 200);
  tags.BrightnessBackEnabled.SetLong(0, 1);
  EXPECT_EQ(tags.BrightnessBack.GetLong(0), 70) << "refused while unavailable";
  for (auto [set, level] : {std::pair{-2, 160}, std::pair{-1, 128}, std::pair{0, 96}, std::pair{33, 33}}) {
    tags.BrightnessBack.SetLong(0, set);
    EXPECT_EQ(tags.BrightnessBack.GetLong(0), level) << set;
    EXPECT_EQ(tags.BrightnessManualBack.GetLong(0), level) << set;
  }
  m_driver->pM->m_BrightnessAuto[1].bEnabled = 1;  // a model with automatic brightness in grey
  tags.BrightnessFront.SetLong(0, -3);
  EXPECT_EQ(tags.BrightnessFront.GetLong(0), -3);
  EXPECT_EQ(tags.BrightnessManualFront.GetLong(0), 150);
  tags.BrightnessFront.SetLong(0, 0);
  EXPECT_EQ(tags.BrightnessFront.GetLong(0), 96);
  m_driver->pM->m_BrightnessAuto[1].bEnabled = 0;

  // The back's text follows the front's while the back follows it.
  tags.BrightnessBackEnabled.SetLong(0, 0);
  ASSERT_EQ(HostSet(kSideGammaId, 1), 0);  // no manual brightness under a gamma table
  EXPECT_STREQ(tags.BrightnessFront.GetValueText(0, 0), "Auto");
  EXPECT_STREQ(tags.BrightnessBack.GetValueText(0, 0), "Auto");
}

// The back has a brightness of its own only where the model keeps one per side, automatic
// brightness is off and no gamma table is in force; otherwise it reads 0.
TEST_F(SideTonesHostTest, TheBacksOwnBrightnessIsOfferedOnlyWhereItCounts) {
  PelmoTagSetC& tags = OpenGrey();
  struct Row {
    const char* state;
    std::function<void()> set, undo;
  } rows[] = {
      {"gamma table", [&] { HostSet(kSideGammaId, 1); }, [&] { HostSet(kSideGammaId, 0); }},
      {"one brightness for both sides", [&] { m_driver->pM->m_abBackAdjust[0] = 0; },
       [&] { m_driver->pM->m_abBackAdjust[0] = 1; }},
      {"automatic brightness", [&] { HostSet(kSideBitsId, 1), HostSet(kSideBrightnessId, -3); },
       [&] { HostSet(kSideBrightnessId, 128), HostSet(kSideBitsId, 8); }},
  };
  tags.BrightnessBackEnabled.SetLong(0, 1);
  for (Row& r : rows) {
    SCOPED_TRACE(r.state);
    ASSERT_TRUE(tags.BrightnessBackEnabled.IsAvailable());
    r.set();
    EXPECT_FALSE(tags.BrightnessBackEnabled.IsAvailable());
    EXPECT_EQ(tags.BrightnessBackEnabled.GetLong(0), 0);
    EXPECT_EQ(SideChoiceText(tags.BrightnessBackEnabled), "list 0 (0)");
    EXPECT_FALSE(tags.BrightnessManualBack.IsAvailable());
    r.undo();
    EXPECT_EQ(tags.BrightnessBackEnabled.GetLong(0), 1) << "kept meanwhile";
  }
}

// ---- Per-side and user contrast ----

TEST_F(SideTonesHostTest, PerSideAndUserContrastAnswerAsTheHostsContrast) {
  PelmoTagSetC& tags = OpenGrey();
  ASSERT_EQ(HostSet(kSideContrastId, 6), 0);  // window 0: the user's level
  tags.ContrastFront.SetLong(0, 5);
  tags.ContrastBackEnabled.SetLong(0, 1);
  tags.ContrastManualBack.SetLong(0, 2);
  tags.ContrastBackEnabled.SetLong(0, 0);

  struct Row {
    SDKTagLongC& tag;
    bool availableOff, availableOn;  // ContrastBackEnabled 0 and 1
    const char* choice;
    int32_t valueOff, valueOn;
    const char* textOff;
  } rows[] = {
      {tags.ContrastManualFront, true, true, "range 1..7 (4)", 5, 5, "5"},
      // No automatic contrast while a manual one is offered.
      {tags.ContrastAutoFront, true, true, "range 0..0 (0)", 0, 0, "0"},
      {tags.ContrastFront, true, true, "range 1..7 (4)", 5, 5, "5"},
      {tags.ContrastBackEnabled, true, true, "list 0,1 (0)", 0, 1, "0"},
      {tags.ContrastManualBack, false, true, "range 1..7 (4)", 5, 2, "5"},
      {tags.ContrastAutoBack, false, true, "range 0..0 (0)", 0, 0, "0"},
      // Its text while the back follows the front is the user's.
      {tags.ContrastBack, false, true, "range 1..7 (4)", 5, 2, "6"},
      // The user's own choices: the model's seven levels and an automatic switch.
      {tags.ContrastAutoUser, true, true, "list 0,1 (0)", 0, 0, "0"},
      {tags.ContrastManualUser, true, true, "range 1..7 (4)", 6, 6, "6"},
      {tags.ContrastUser, true, true, "range 1..7 (4)", 6, 6, "6"},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.tag.GetName());
    tags.ContrastBackEnabled.SetLong(0, 0);
    EXPECT_EQ(r.tag.IsAvailable(), r.availableOff);
    EXPECT_EQ(r.tag.GetLong(0), r.valueOff);
    EXPECT_STREQ(r.tag.GetValueText(0, 0), r.textOff);
    tags.ContrastBackEnabled.SetLong(0, 1);
    EXPECT_EQ(r.tag.IsAvailable(), r.availableOn);
    EXPECT_EQ(r.tag.GetLong(0), r.valueOn);
    if (r.availableOn) {
      EXPECT_EQ(SideChoiceText(r.tag), r.choice);
    }
  }

  // A set while the back follows the front is ignored; 0 turns a side's automatic switch on and
  // keeps its level (this model offers no automatic contrast in grey, so it stays off).
  tags.ContrastBackEnabled.SetLong(0, 0);
  tags.ContrastBack.SetLong(0, 7);
  tags.ContrastBackEnabled.SetLong(0, 1);
  EXPECT_EQ(tags.ContrastBack.GetLong(0), 2) << "refused while unavailable";
  tags.ContrastBack.SetLong(0, 3);
  EXPECT_EQ(tags.ContrastManualBack.GetLong(0), 3);

  // The user's: 0 switches automatic on; this model (definition 4101 = 0) still reads the level.
  tags.ContrastUser.SetLong(0, 0);
  EXPECT_EQ(tags.ContrastAutoUser.GetLong(0), 1);
  EXPECT_EQ(tags.ContrastUser.GetLong(0), 6);
  tags.ContrastUser.SetLong(0, 3);
  EXPECT_EQ(tags.ContrastAutoUser.GetLong(0), 0);
  EXPECT_EQ(tags.ContrastManualUser.GetLong(0), 3);

  // A model with one contrast for both sides offers the back none of its own.
  tags.ContrastBackEnabled.SetLong(0, 1);
  m_driver->pM->m_abBackAdjust[1] = 0;
  EXPECT_FALSE(tags.ContrastBackEnabled.IsAvailable());
  EXPECT_EQ(tags.ContrastBackEnabled.GetLong(0), 0);
  EXPECT_FALSE(tags.ContrastBack.IsAvailable());
  m_driver->pM->m_abBackAdjust[1] = 1;

  // Under a gamma table contrast is automatic: the faces say so, the back's follows the user's.
  tags.ContrastBackEnabled.SetLong(0, 0);
  ASSERT_EQ(HostSet(kSideGammaId, 1), 0);
  EXPECT_FALSE(tags.ContrastBackEnabled.IsAvailable());
  EXPECT_EQ(tags.ContrastFront.GetLong(0), 0);
  EXPECT_STREQ(tags.ContrastFront.GetValueText(0, 0), "Auto");
  EXPECT_STREQ(tags.ContrastBack.GetValueText(0, 0), tags.ContrastUser.GetValueText(0, 0));
  // Disabled values while not offered: the user's automatic switch on, its middle level.
  EXPECT_FALSE(tags.ContrastManualUser.IsAvailable());
  EXPECT_EQ(tags.ContrastManualUser.GetLong(0), 4);
}

TEST_F(SideTonesHostTest, TheUsersContrastLevelsFollowTheModelsDefinition) {
  PelmoTagSetC& tags = OpenGrey();
  EXPECT_EQ(SideChoiceText(tags.ContrastManualUser), "range 1..7 (4)");
  // Without the definition, the kit's 255 levels.
  m_driver->m_lContrast[1] = 255;
  EXPECT_EQ(SideChoiceText(tags.ContrastManualUser), "range 1..255 (128)");
  EXPECT_EQ(tags.ContrastManualUser.GetDisabledLong(), 128);
  // Changes of the choices, as a host asks them of a setting, leave the user's own alone.
  tags.ContrastAutoUser.ModifyChoiceAddFirst(1);
  tags.ContrastManualUser.ModifyChoiceAddFirst(128);
  EXPECT_EQ(SideChoiceText(tags.ContrastAutoUser), "list 0,1 (0)");
  EXPECT_EQ(SideChoiceText(tags.ContrastManualUser), "range 1..255 (128)");
  // The back's switch takes them, as any list does.
  tags.ContrastBackEnabled.ModifyChoiceAddFirst(1);
  EXPECT_EQ(SideChoiceText(tags.ContrastBackEnabled), "list 0 (0)");
}

// ---- What a change tells the presets and the scan panel ----

// A catalogue driver whose back has its own brightness and contrast.
class SideTonesDriverC : public catalogtest::CatalogDriverC {
 public:
  SideTonesDriverC() {
    m_nModel = 1;
    InitializeMembers();
    record.m_abBackAdjust[0] = record.m_abBackAdjust[1] = 1;
    record.m_abBackAdjust[3] = record.m_abBackAdjust[4] = 1;
    record.m_BrightnessRange = {1, 1, 255, 128};
    m_lBrightness[1] = 255;
    m_lBrightness[3] = 128;
    m_lContrast[1] = 7;
    for (uint8_t& allowed : m_bAutoContrast) allowed = 1;
  }
  // Manual contrast for line art (the image these settings see), the brightness presets.
  const SDKDefValueEntry* GetDefaultValueTable() override {
    static constexpr SDKDefValueEntry kTable[] = {SDKDefSection(1),          SDKDefNumber(1002, 1),
                                                  SDKDefNumber(4001, 160),   SDKDefNumber(4002, 128),
                                                  SDKDefNumber(4003, 96),    SDKDefNumber(4100, 7),
                                                  SDKDefEnd()};
    return kTable;
  }
};

// Every per-side and user setting: a change runs the change hook (the selected preset is
// forgotten) and, for the front's and the user's switches and levels, tells the panel of
// Brightness or Contrast; setting the value it has does neither. On the floating panel they all
// hide on kinds 2 and 8.
TEST(SideTonesHooks, AChangeClearsThePresetAndTellsThePanelOnce) {
  SideTonesDriverC driver;
  PelmoTagSetC& tags = driver.tags;
  tags.BrightnessBackEnabled.SetLong(0, 1);
  tags.ContrastBackEnabled.SetLong(0, 1);
  struct Row {
    SDKTagLongC& tag;
    int32_t a, b;
    std::vector<catalogtest::PanelNotice> notices;  // for a change
    bool ownValue = true;  // false: a combined face, whose own kept value is never read
  } rows[] = {
      {tags.BrightnessManualFront, 100, 120, {{0x502, 23}}},
      {tags.BrightnessFront, 100, 120, {{0x502, 23}}, false},  // through BrightnessManualFront
      {tags.BrightnessBackEnabled, 1, 0, {}},
      {tags.BrightnessManualBack, 100, 120, {}},
      {tags.BrightnessBack, 100, 120, {}, false},
      {tags.ContrastManualFront, 2, 3, {{0x501, 23}}},
      {tags.ContrastFront, 2, 3, {{0x501, 23}}, false},
      {tags.ContrastBackEnabled, 1, 0, {}},
      {tags.ContrastManualBack, 2, 3, {}},
      {tags.ContrastBack, 2, 3, {}, false},
      {tags.ContrastAutoUser, 0, 1, {{0x501, 23}}},
      {tags.ContrastManualUser, 2, 3, {{0x501, 23}}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.tag.GetName());
    r.tag.SetLong(0, r.a);
    ASSERT_EQ(r.tag.GetLong(0), r.a);
    driver.panel.clear();
    const int before = driver.settingChanges;
    r.tag.SetLong(0, r.a);
    EXPECT_EQ(driver.settingChanges, before) << "the same value";
    EXPECT_TRUE(driver.panel.empty()) << "the same value";
    r.tag.SetLong(0, r.b);
    EXPECT_GT(driver.settingChanges, before) << "a change";
    EXPECT_EQ(driver.panel, r.notices);
    // Put back by a restore: the hook runs again. A face restores only its own kept value,
    // which nothing reads: what it shows stays, and nothing is told.
    r.tag.SetLong(0, r.a);
    r.tag.SaveValue();
    r.tag.SetLong(0, r.b);
    const int restored = driver.settingChanges;
    r.tag.RestoreValue();
    EXPECT_EQ(r.tag.GetLong(0), r.ownValue ? r.a : r.b);
    EXPECT_EQ(driver.settingChanges > restored, r.ownValue) << "a restore that changes the value";
    tags.BrightnessBackEnabled.SetLong(0, 1);
    tags.ContrastBackEnabled.SetLong(0, 1);
  }
  // ContrastUser itself calls no hook: its two user tags do, each once per change.
  tags.ContrastUser.SetLong(0, 5);
  driver.panel.clear();
  tags.ContrastUser.SetLong(0, 6);
  EXPECT_EQ(driver.panel, (std::vector<catalogtest::PanelNotice>{{0x501, 23}}));

  // On the floating panel each is what it is for the host, except on kinds 2 and 8.
  const std::vector<std::pair<SDKTagBaseC*, std::function<bool()>>> onPanel = {
      {&tags.BrightnessManualFront, [&] { return tags.BrightnessManualFront.IsAvailableOnPanel(); }},
      {&tags.BrightnessAutoFront, [&] { return tags.BrightnessAutoFront.IsAvailableOnPanel(); }},
      {&tags.BrightnessFront, [&] { return tags.BrightnessFront.IsAvailableOnPanel(); }},
      {&tags.BrightnessBackEnabled, [&] { return tags.BrightnessBackEnabled.IsAvailableOnPanel(); }},
      {&tags.BrightnessManualBack, [&] { return tags.BrightnessManualBack.IsAvailableOnPanel(); }},
      {&tags.BrightnessAutoBack, [&] { return tags.BrightnessAutoBack.IsAvailableOnPanel(); }},
      {&tags.BrightnessBack, [&] { return tags.BrightnessBack.IsAvailableOnPanel(); }},
      {&tags.ContrastManualFront, [&] { return tags.ContrastManualFront.IsAvailableOnPanel(); }},
      {&tags.ContrastAutoFront, [&] { return tags.ContrastAutoFront.IsAvailableOnPanel(); }},
      {&tags.ContrastFront, [&] { return tags.ContrastFront.IsAvailableOnPanel(); }},
      {&tags.ContrastBackEnabled, [&] { return tags.ContrastBackEnabled.IsAvailableOnPanel(); }},
      {&tags.ContrastManualBack, [&] { return tags.ContrastManualBack.IsAvailableOnPanel(); }},
      {&tags.ContrastAutoBack, [&] { return tags.ContrastAutoBack.IsAvailableOnPanel(); }},
      {&tags.ContrastBack, [&] { return tags.ContrastBack.IsAvailableOnPanel(); }},
      {&tags.ContrastAutoUser, [&] { return tags.ContrastAutoUser.IsAvailableOnPanel(); }},
      {&tags.ContrastManualUser, [&] { return tags.ContrastManualUser.IsAvailableOnPanel(); }},
      {&tags.ContrastUser, [&] { return tags.ContrastUser.IsAvailableOnPanel(); }},
  };
  tags.BrightnessBackEnabled.SetLong(0, 0);  // the back's own then unavailable on every panel
  for (auto [kind, shown] : {std::pair{0, true}, std::pair{1, true}, std::pair{2, false}, std::pair{4, true},
                             std::pair{8, false}}) {
    driver.panelKind = kind;
    for (const auto& [tag, available] : onPanel) {
      EXPECT_EQ(available(), shown && tag->IsAvailable()) << tag->GetName() << " on panel kind " << kind;
    }
  }
  EXPECT_FALSE(tags.BrightnessBack.IsAvailable());
  EXPECT_TRUE(tags.ContrastBack.IsAvailable());
}

}  // namespace
