// The custom tone-curve settings of a driver opened through ZonMain: the channel selector, the
// tables and their computed curves, the lengths, the mode and factor twins and their faces, and
// the host's gamma upload request.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/object/PelmoDriverC.h"
#include "driver/settings/GammaTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "runtime/vn1.h"

namespace {

constexpr uint16_t kGammaTag = 0x50F;
constexpr uint16_t kGrayFrontTable = 0x56B;
constexpr uint16_t kGreenBackTable = 0x707;
constexpr uint16_t kGrayLength = 0x55B;

// Comparing the text checks the stored numerator and denominator themselves, for example that
// 22/10 is kept as 11/5, and makes a failure readable.
std::string RationalText(const SDKRatC& r) {
  return std::to_string(r.GetNumerator()) + "/" + std::to_string(r.GetDenominator());
}

class GammaSettingsTest : public km::test::ZonMainDriverTest {
 protected:
  // One test changes the runtime's language. It is noted before the driver opens and put back
  // after the driver is closed, so later tests do not inherit the decimal comma.
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    m_lLanguage = km::runtime::CurrentLanguage(0);
    m_handle = OpenDriver();
  }
  void TearDown() override {
    ZonMainDriverTest::TearDown();
    km::runtime::CurrentLanguage(m_lLanguage);
  }
  PelmoDriverC& Driver() { return *DriverOf(m_handle); }
  PelmoTagSetC& Tags() { return Driver().Tags(); }

  // A table entry as the host reads it (the index in the high word).
  int32_t Entry(uint16_t table, int32_t index) {
    // The odd starting value exposes a get that succeeds without writing. The index travels as 16
    // bits, next to the tag number.
    int32_t value = -12345;
    EXPECT_EQ(Send(ZON_TAG_GET_LONG, km::test::TagParam(table, static_cast<uint16_t>(index)), km::test::Addr(&value)),
              0);
    return value;
  }
  int32_t SetEntry(uint16_t table, int32_t index, int32_t value) {
    return Send(ZON_TAG_SET_LONG, km::test::TagParam(table, static_cast<uint16_t>(index)), static_cast<uint32_t>(value));
  }
  // A preset name selected, as a loaded preset leaves it; empty once a change cleared it.
  void SelectPreset() {
    Tags().UserPreference.SetApplyOnSelect(false);
    Tags().UserPreference.UserSetAscii("Mine");
  }
  std::string Preset() { return Tags().UserPreference.UserGetAscii(); }

  int32_t m_lLanguage = 0;
};

TEST_F(GammaSettingsTest, TheSwitchOffersStandardAndCustom) {
  EXPECT_EQ(HostGet(kGammaTag), 0);
  EXPECT_EQ(HostChoice(kGammaTag), (std::vector<int32_t>{0, 1}));
  EXPECT_STREQ(Tags().Gamma.GetChoiceText(1, 0), "Custom");
  SelectPreset();
  // Setting the value already held is accepted but is no change, so the preset name stays; the set
  // to 1 below is a real change and clears it.
  ASSERT_EQ(HostSet(kGammaTag, 0), 0);
  EXPECT_EQ(Preset(), "Mine") << "the value it had";
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  EXPECT_EQ(Preset(), "");
}

TEST_F(GammaSettingsTest, TheChannelSelectorOffersTheScannersChannels) {
  PelmoTagSetC& tags = Tags();
  // The selector is offered only while the switch is on, so this has to come before its choices
  // are read.
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  SDKChoiceHolderC holder;
  tags.GammaColor.GetChoice(holder);
  std::vector<int32_t> codes;
  std::vector<std::string> texts;
  for (int32_t i = 0; i < holder->GetCount(); ++i) {
    codes.push_back(holder->GetLong(i));
    texts.emplace_back(tags.GammaColor.GetChoiceText(i, 0));
  }
  // A back channel has the code of its front channel plus 128: red is 2 on the front and 130 on
  // the back.
  EXPECT_EQ(codes, (std::vector<int32_t>{1, 2, 3, 4, 129, 130, 131, 132}));
  EXPECT_EQ(texts, (std::vector<std::string>{"Front - Gray", "Front - Red", "Front - Green", "Front - Blue",
                                             "Back - Gray", "Back - Red", "Back - Green", "Back - Blue"}));
  EXPECT_EQ(tags.GammaColor.GetLong(0), 1) << "the first channel by default";
  EXPECT_FALSE(tags.GammaColor.IsPublic());

  // Switching the channel switches what the faces read; no value is copied.
  tags.GammaModeGrayBack.SetLong(0, 0);
  EXPECT_EQ(tags.GammaMode.GetLong(0), 1);
  tags.GammaColor.SetLong(0, 129);
  EXPECT_EQ(tags.GammaMode.GetLong(0), 0);
  EXPECT_EQ(tags.GammaModeGrayFront.GetLong(0), 1);

  // Not offered while the switch is off: it reads the channel last set, and a set is ignored.
  ASSERT_EQ(HostSet(kGammaTag, 0), 0);
  EXPECT_EQ(tags.GammaColor.GetLong(0), 129);
  tags.GammaColor.SetLong(0, 3);
  EXPECT_EQ(tags.GammaColor.GetLong(0), 129);
}

TEST_F(GammaSettingsTest, WhileTheSwitchIsOffTheModesAndFacesAreNotOffered) {
  PelmoTagSetC& tags = Tags();
  // Stored while the switch is off, to show the difference between the twin, which keeps 2, and
  // the face, which reads 1 until the switch is turned on.
  tags.GammaFactorGrayFront.SetRational(0, SDKRatC(2));
  EXPECT_EQ(tags.GammaMode.GetLong(0), -1);
  EXPECT_EQ(tags.GammaModeGrayFront.GetLong(0), -1);
  EXPECT_EQ(tags.GammaModeBlueBack.GetLong(0), -1);
  EXPECT_EQ(tags.GammaOpenDialogEnabled.GetLong(0), 0);
  EXPECT_EQ(tags.GammaFactor.GetRational(0), SDKRatC(1));
  EXPECT_EQ(tags.GammaFactorLong.GetLong(0), 10);
  EXPECT_STREQ(tags.GammaFactor.GetValueText(0, 0), "");
  EXPECT_EQ(tags.GammaFactorGrayFront.GetRational(0), SDKRatC(2)) << "the factor twins stay offered";

  // The sets below address settings that are not offered. They must neither store a value nor
  // clear the preset name.
  SelectPreset();
  tags.GammaMode.SetLong(0, 0);
  tags.GammaModeRedFront.SetLong(0, 0);
  tags.GammaFactorLong.SetLong(0, 30);
  EXPECT_EQ(Preset(), "Mine");
  // Every table reads its stored entries, whatever the stored modes and factors.
  EXPECT_EQ(Entry(kGrayFrontTable, 64), 64);

  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  EXPECT_EQ(tags.GammaMode.GetLong(0), 1) << "the sets above were ignored";
  EXPECT_EQ(tags.GammaModeRedFront.GetLong(0), 1);
  EXPECT_EQ(tags.GammaFactorLong.GetLong(0), 20);
  EXPECT_EQ(Entry(kGrayFrontTable, 64), 128);

  // With the full-access flag the stored values decide.
  ASSERT_EQ(HostSet(kGammaTag, 0), 0);
  Driver().SetIgnoreAvailability(true);
  tags.GammaModeRedFront.SetLong(0, 0);
  EXPECT_EQ(tags.GammaModeRedFront.GetLong(0), 0);
  Driver().SetIgnoreAvailability(false);
}

TEST_F(GammaSettingsTest, AChannelCodeThatNamesNoChannelGivesTheFacesNothing) {
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  // Three ways to miss a channel: no code at all, the back offset without a colour, and a number
  // past the four colours. The selector takes them all, so each face has to cope with them.
  for (int32_t code : {0, 128, 5}) {
    SCOPED_TRACE(code);
    tags.GammaColor.SetLong(0, code);
    EXPECT_EQ(tags.GammaMode.GetLong(0), 0);
    EXPECT_EQ(tags.GammaOpenDialogEnabled.GetLong(0), 0) << "offered (GammaMode reads 0), its value 0";
    EXPECT_TRUE(tags.GammaOpenDialogEnabled.IsAvailable());
    EXPECT_FALSE(tags.GammaFactor.IsAvailable());
    SelectPreset();
    // There is no twin to write to, so the set has no effect and is not reported as a change.
    tags.GammaMode.SetLong(0, 1);
    EXPECT_EQ(Preset(), "Mine");
    SDKTagBaseC* pTable = nullptr;
    SDKTagBaseC* pLength = nullptr;
    EXPECT_FALSE(GetGammaTablePair(Driver(), pTable, pLength));
  }
  // Makes sure that the sets above did not end up in some other channel's twin.
  for (const GammaChannelInfo& channel : kGammaChannels) EXPECT_EQ(tags.Member(channel.mode).GetLong(0), 1);
  Driver().SetIgnoreAvailability(true);
  // The flag makes the face readable although the selector still holds 5; it then gives the
  // neutral factor 1.
  EXPECT_EQ(tags.GammaFactor.GetRational(0), SDKRatC(1));
  Driver().SetIgnoreAvailability(false);
}

TEST_F(GammaSettingsTest, TheModeFaceSetsTheSelectedTwinAndReportsAChange) {
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  tags.GammaColor.SetLong(0, 130);
  SelectPreset();
  tags.GammaMode.SetLong(0, 1);
  EXPECT_EQ(Preset(), "Mine") << "the value the twin had";
  // The report comes from the face: it compares with the selected twin and clears the preset only
  // if the value differs. The same set made on the twin directly, further down, leaves the name
  // alone.
  tags.GammaMode.SetLong(0, 0);
  EXPECT_EQ(Preset(), "");
  EXPECT_EQ(tags.GammaModeRedBack.GetLong(0), 0);
  EXPECT_TRUE(tags.GammaOpenDialogEnabled.IsAvailable());
  // A twin set directly reports nothing of its own.
  SelectPreset();
  tags.GammaModeRedBack.SetLong(0, 1);
  EXPECT_EQ(Preset(), "Mine");
  EXPECT_FALSE(tags.GammaOpenDialogEnabled.IsAvailable());
  // The face's default goes into the selected twin.
  tags.GammaModeRedBack.SetLong(0, 0);
  Driver().SetIgnoreAvailability(true);
  tags.GammaMode.SetDefault();
  Driver().SetIgnoreAvailability(false);
  EXPECT_EQ(tags.GammaModeRedBack.GetLong(0), 1);
}

TEST_F(GammaSettingsTest, FactorTwinsAreHeldToTheirLimits) {
  SDKTagRatC& twin = Tags().GammaFactorGreenBack;
  // The range is 1/5 to 5. Values outside it, 0 and negative ones included, go to the nearer
  // limit, while 3/7 inside it is kept exactly and not rounded to tenths. The switch is off here,
  // as the twins do not depend on it.
  const struct {
    SDKRatC set;
    bool bLong;
    const char* stored;
  } cases[] = {
      {SDKRatC(7), false, "5/1"},   {SDKRatC(1, 10), false, "1/5"}, {SDKRatC(0), true, "1/5"},
      {SDKRatC(3, 7), false, "3/7"}, {SDKRatC(-2), false, "1/5"},  {SDKRatC(22, 10), false, "11/5"},
  };
  for (const auto& c : cases) {
    if (c.bLong) {
      // SetLong takes a whole number, so only the numerator is passed; a case marked bLong needs
      // the denominator 1.
      twin.SetLong(0, c.set.GetNumerator());
    } else {
      twin.SetRational(0, c.set);
    }
    EXPECT_EQ(RationalText(twin.GetRational(0)), c.stored) << RationalText(c.set);
  }
}

TEST_F(GammaSettingsTest, TheFactorFaceReadsAndWritesTheSelectedTwin) {
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  tags.GammaColor.SetLong(0, 3);
  SelectPreset();
  tags.GammaFactor.SetRational(0, SDKRatC(1));
  EXPECT_EQ(Preset(), "Mine") << "the factor it had";
  // The face writes through to the green front twin, whose limit turns 9 into 5. The grey front
  // twin keeps its 1.
  tags.GammaFactor.SetRational(0, SDKRatC(9));
  EXPECT_EQ(Preset(), "");
  EXPECT_EQ(tags.GammaFactorGreenFront.GetRational(0), SDKRatC(5));
  EXPECT_EQ(tags.GammaFactorGrayFront.GetRational(0), SDKRatC(1));
  EXPECT_EQ(RationalText(tags.GammaFactor.GetFactorMaximum()), "5/1");
  EXPECT_EQ(RationalText(tags.GammaFactor.GetFactorMinimum()), "1/5");

  // In curve mode the face is not offered.
  tags.GammaMode.SetLong(0, 0);
  EXPECT_EQ(tags.GammaFactor.GetRational(0), SDKRatC(1));
  EXPECT_EQ(tags.GammaFactorLong.GetLong(0), 10);
  tags.GammaFactor.SetRational(0, SDKRatC(2));
  EXPECT_EQ(tags.GammaFactorGreenFront.GetRational(0), SDKRatC(5));
}

TEST_F(GammaSettingsTest, TheFactorFaceTakesTextsInTenths) {
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  // The text is read up to the first character that does not fit, then rounded to tenths and held
  // to the limits. 2.25 is 22.5 tenths and becomes 23/10, 1,5 stops at the comma and gives 1, and
  // 4.96 rounds to 50 tenths. Texts without a number, negative numbers and 1e400, which overflows
  // a double, leave the factor alone; 1e300 still fits and is held to 5.
  const struct {
    const char* text;
    const char* stored;
  } cases[] = {
      {"2.25", "23/10"}, {".5", "1/2"}, {"1,5", "1/1"}, {"-1", "3/2"}, {"x", "3/2"}, {"", "3/2"},
      {"1e300", "5/1"},  {"1e400", "3/2"}, {"0.01", "1/5"}, {"4.96", "5/1"},
  };
  for (const auto& c : cases) {
    // No accepted text in the list leads to 3/2, so finding it afterwards means the text was
    // ignored.
    tags.GammaFactorGrayFront.SetRational(0, SDKRatC(3, 2));
    tags.GammaFactor.SetText(c.text, 0);
    EXPECT_EQ(RationalText(tags.GammaFactorGrayFront.GetRational(0)), c.stored) << '"' << c.text << '"';
  }
  // A null text only has to return without a crash; no value is checked after it.
  tags.GammaFactor.SetText(nullptr, 0);
}

TEST_F(GammaSettingsTest, TheFactorInTenthsAndItsTexts) {
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  // The set value is in tenths and meets the same limits: 1 is raised to 1/5 and reads back as 2,
  // and 80 is lowered to 5 and reads back as 50.
  const struct {
    int32_t set;
    const char* twin;
    int32_t reads;
    const char* text;
  } cases[] = {{15, "3/2", 15, "1.5"}, {1, "1/5", 2, "0.2"}, {80, "5/1", 50, "5.0"}, {10, "1/1", 10, "1.0"}};
  for (const auto& c : cases) {
    tags.GammaFactorLong.SetLong(0, c.set);
    EXPECT_EQ(RationalText(tags.GammaFactorGrayFront.GetRational(0)), c.twin) << c.set;
    EXPECT_EQ(tags.GammaFactorLong.GetLong(0), c.reads) << c.set;
    EXPECT_STREQ(tags.GammaFactor.GetValueText(0, 0), c.text) << c.set;
  }
  // A third is 3.33 tenths, so both the number and the text show 0.3 while the twin keeps the
  // exact fraction.
  tags.GammaFactorGrayFront.SetRational(0, SDKRatC(1, 3));
  EXPECT_EQ(tags.GammaFactorLong.GetLong(0), 3);
  EXPECT_STREQ(tags.GammaFactor.GetValueText(0, 0), "0.3");

  SDKChoiceHolderC holder;
  tags.GammaFactorLong.GetChoice(holder);
  EXPECT_EQ(holder->GetLong(ZON_CHOICE_INDEX_FIRST), 2);
  EXPECT_EQ(holder->GetLong(ZON_CHOICE_INDEX_LAST), 50);
  // The choices run from 2 to 50 in steps of one tenth, so index 13 is 15 tenths, or 1.5, and
  // index 8 is 10 tenths, or 1.0.
  EXPECT_STREQ(tags.GammaFactorLong.GetChoiceText(13, 0), "1.5");
  // A user locale with a decimal comma.
  km::runtime::CurrentLanguage(1031);
  EXPECT_STREQ(tags.GammaFactor.GetValueText(0, 0), "0,3");
  EXPECT_STREQ(tags.GammaFactorLong.GetChoiceText(8, 0), "1,0");
}

TEST_F(GammaSettingsTest, APointOfTheCurveGivesTheFactor) {
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  tags.GammaColor.SetLong(0, 131);
  // The factor is ln(x/256) / ln(y/256), rounded to tenths and held to the limits. For 64,128 that
  // is ln(0.25) / ln(0.5) = 2, and for 128,186 about 2.17, so 22/10 or 11/5. A coordinate of 0 or
  // 256 has no usable logarithm ratio and leaves 1/1, while 16,255 gives a huge factor that is
  // held to 5.
  const struct {
    int32_t x, y;
    const char* factor;
  } cases[] = {
      {128, 64, "1/2"}, {64, 128, "2/1"}, {16, 240, "5/1"}, {128, 186, "11/5"}, {255, 255, "1/1"},
      {0, 100, "1/1"},  {100, 0, "1/1"},  {16, 256, "1/1"}, {16, 255, "5/1"},   {256, 256, "1/1"},
  };
  for (const auto& c : cases) {
    tags.GammaFactorGreenBack.SetRational(0, SDKRatC(1));
    const SDKRatC answer = tags.GammaFactor.SetFactorFromCurvePoint(c.x, c.y);
    EXPECT_EQ(RationalText(tags.GammaFactorGreenBack.GetRational(0)), c.factor) << c.x << "," << c.y;
    // The return value is the factor as stored, after rounding and limits, so a caller can show it
    // without reading the twin again.
    EXPECT_EQ(answer, tags.GammaFactorGreenBack.GetRational(0));
  }
}

TEST_F(GammaSettingsTest, TablesReadTheirCurveInFactorMode) {
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  // A fresh table is the identity, as stored and as computed with the factor 1/1.
  for (int32_t i : {0, 1, 128, 255}) EXPECT_EQ(Entry(kGrayFrontTable, i), i);
  tags.GammaModeGrayFront.SetLong(0, 0);
  for (int32_t i : {0, 1, 128, 255}) EXPECT_EQ(Entry(kGrayFrontTable, i), i);
  // Written in curve mode and then covered by the computed curve. None of the factors below may
  // overwrite it, as the end of the test checks.
  ASSERT_EQ(SetEntry(kGrayFrontTable, 64, 7), 0);
  tags.GammaModeGrayFront.SetLong(0, 1);

  // The expected values follow 256 * (i/256)^(1/factor), cut to a whole number. For entry 64 the
  // factor 2 gives 128 and the factor 1/2 gives 16; entry 255 with 1/2 is 254.004 and so reads
  // 254.
  const struct {
    SDKRatC factor;
    std::vector<int32_t> at, expected;
  } cases[] = {
      {SDKRatC(2), {0, 64, 255}, {0, 128, 255}},
      {SDKRatC(11, 5), {64, 128, 192}, {136, 186, 224}},
      {SDKRatC(1, 2), {64, 255}, {16, 254}},
      {SDKRatC(1), {64, 200}, {64, 200}},
  };
  for (const auto& c : cases) {
    tags.GammaFactorGrayFront.SetRational(0, c.factor);
    std::vector<int32_t> read;
    for (int32_t i : c.at) read.push_back(Entry(kGrayFrontTable, i));
    EXPECT_EQ(read, c.expected) << RationalText(c.factor);
  }
  // The stored entries are back with the curve mode.
  tags.GammaModeGrayFront.SetLong(0, 0);
  EXPECT_EQ(Entry(kGrayFrontTable, 64), 7);
  EXPECT_EQ(Entry(kGrayFrontTable, 65), 65);
}

TEST_F(GammaSettingsTest, EntriesAreHeldToLevelsAndIndexesOutsideAreIgnored) {
  PelmoTagSetC& tags = Tags();
  // The cases build on one another: entry 10 goes to 255, then to 0, and stays there. Writing 0
  // over 0 still clears the preset, so a table reports each write within its range without
  // comparing. The indexes 256 and -1 neither store nor report anything.
  const struct {
    int32_t index, value;
    int32_t readAt10;
    bool bHook;
  } cases[] = {{10, 300, 255, true}, {10, -5, 0, true}, {10, 0, 0, true}, {256, 7, 0, false}, {-1, 7, 0, false}};
  for (const auto& c : cases) {
    SelectPreset();
    tags.GammaGrayBack.SetLong(c.index, c.value);
    EXPECT_EQ(tags.GammaGrayBack.GetLong(10), c.readAt10) << c.index << " " << c.value;
    EXPECT_EQ(Preset(), c.bHook ? "" : "Mine") << c.index << " " << c.value;
  }
  EXPECT_EQ(tags.GammaGrayBack.GetLength(), 256);
  // The host's defaults write the identity again.
  ASSERT_EQ(Send(ZON_TAG_SET_DEFAULT, km::test::TagParam(0x709)), 0);
  EXPECT_EQ(tags.GammaGrayBack.GetLong(10), 10);
}

TEST_F(GammaSettingsTest, LengthsOfferOnly256) {
  EXPECT_EQ(HostChoice(kGrayLength), std::vector<int32_t>{256});
  // The set reports success although 300 is not offered; the length simply goes on reading 256.
  ASSERT_EQ(HostSet(kGrayLength, 300), 0);
  EXPECT_EQ(HostGet(kGrayLength), 256);
  EXPECT_EQ(HostChoice(0x558), std::vector<int32_t>{256});
}

TEST_F(GammaSettingsTest, TheHostsUploadPutsTheNamedTablesIntoCurveMode) {
  PelmoTagSetC& tags = Tags();
  ASSERT_EQ(HostSet(kGammaTag, 1), 0);
  // Gives one digit per channel in the order of kGammaChannels. The switch has to be on, since the
  // modes would otherwise read -1.
  auto modes = [&] {
    std::string which;
    for (const GammaChannelInfo& channel : kGammaChannels) which += std::to_string(tags.Member(channel.mode).GetLong(0));
    return which;
  };
  EXPECT_EQ(modes(), "11111111");
  // Only the channel that owns the named table changes: green back is the seventh of the eight, so
  // the seventh digit becomes 0.
  ASSERT_EQ(Send(ZON_DRV_SENDGAMMA, kGreenBackTable), 0);
  EXPECT_EQ(modes(), "11111101");
  EXPECT_EQ(tags.GammaModeGreenBack.GetLong(0), 0);
  // A table number of 0 stands for all channels at once.
  ASSERT_EQ(Send(ZON_DRV_SENDGAMMA, 0), 0);
  EXPECT_EQ(modes(), "00000000");
}

}  // namespace
