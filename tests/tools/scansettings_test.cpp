// The scan settings applied through ZonMain, against a stand-in driver that keeps a few tags with
// their choices: which tag each option sets and how (numbers as numbers of the tag's kind, texts
// as texts, the area in pixels at the resolution in effect), and the values refused or left
// outside the choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "scan/DriverHost.h"
#include "scan/ScanSettings.h"

namespace {

using km::tools::DriverHost;
using km::tools::ScanOptions;
using km::tools::SettingFailure;

// Runs ApplySettings against a small in-memory driver and checks both the requests it sends and
// the values that remain. A DriverHost sends its messages to SettingsZonMain, which finds the tags
// through g_settingsStandIn, so the fixture sets that pointer before Open and clears it after
// Close. Accepted set requests are logged in order and normally change the tag's value, which
// later get requests report back. Tests compare the log, the final values or the full failure
// text. Errors travel in the upper 16 bits of the answer, with the shift done unsigned because the
// codes are negative.
int32_t SettingsHostForm(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) << 16); }

// One tag: its type, its value (a rational as a double) and its choices.
struct StandInTag {
  int32_t type = ZON_TAGTYPE_LONG;
  // Holds the number for every numeric kind; rational requests report it in hundredths, so 200 is
  // answered as 20000/100.
  double value = 0;
  std::string text;
  // With ANY the list may stay empty, but a tag marked LIST needs at least one entry, since the
  // first and last choices are read straight from its ends.
  uint32_t flags = ZONCHOICEFLAG_ANY;
  std::vector<double> list;       // ZONCHOICEFLAG_LIST
  // Matched to the list by position. It may be shorter than the list, and the entries beyond it
  // are shown as plain numbers.
  std::vector<std::string> texts; // the list's choice texts (else each number as text)
  double low = 0, high = 0;       // ZONCHOICEFLAG_RANGE
  // Checked before the request is logged, so a refused value appears neither in the log nor in the
  // tag.
  bool refuses = false;           // every setting fails with ZON_ERR_PARAM
  // The request still answers success and is logged; only reading the tag back shows that the
  // value was not taken.
  bool keepsChoicesOnly = false;  // a value off the list is left unused, as the driver does
};

// A tag absent from the map is one the driver does not know: requests for it are answered with
// ZON_ERR_NOTAG.
struct SettingsStandIn {
  std::map<uint16_t, StandInTag> tags;
  std::vector<std::pair<uint16_t, std::string>> sets;  // (tag, value as set) in order
};
SettingsStandIn* g_settingsStandIn = nullptr;

// A number as a lenient reader takes it: what strtod reads, over a denominator after a slash that
// is not 0.
double ReadLeniently(const std::string& text) {
  // strtod stops at the first character it cannot use. "600/2" gives 600, then 2 after the slash,
  // so 300; "1/0" stays 1; "abc" gives 0; "8 1/2 in" gives 8, because a space and not a slash
  // follows the 8.
  char* end = nullptr;
  const double n = std::strtod(text.c_str(), &end);
  if (end && *end == '/') {
    const double d = std::strtod(end + 1, nullptr);
    if (d != 0) return n / d;
  }
  return n;
}

std::string Shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Instance and error-text messages are answered first, because their parameters are not tag
// requests. For the rest, p1 carries the tag in its low 16 bits and the choice index in its high
// 16 bits.
int32_t SettingsZonMain(uintptr_t, uint32_t code, uintptr_t p1, uintptr_t p2) {
  SettingsStandIn& d = *g_settingsStandIn;
  if (code == ZON_DRV_NDRIVER) {
    reinterpret_cast<uint32_t*>(p2)[2] = 1;
    return 0;
  }
  if (code == ZON_DRV_GET_STRING) {
    std::strcpy(reinterpret_cast<char*>(p2), "Stand-in text.");
    return 1;
  }
  const auto id = static_cast<uint16_t>(p1 & 0xFFFF);
  const auto index = static_cast<uint16_t>(p1 >> 16);
  auto it = d.tags.find(id);
  // Closing the driver names no tag, so it has to succeed here instead of falling into the
  // unknown-tag answer.
  if (it == d.tags.end()) return code == ZON_DRV_EDRIVER ? 0 : SettingsHostForm(ZON_ERR_NOTAG);
  StandInTag& tag = it->second;
  // The special indexes are handled before the list is touched, as a range has its bounds in low
  // and high and no list entries. A plain index past the list's end makes at() throw.
  auto choice = [&](uint16_t i) {
    if (i == ZON_CHOICE_INDEX_FIRST) return tag.flags == ZONCHOICEFLAG_RANGE ? tag.low : tag.list.front();
    if (i == ZON_CHOICE_INDEX_LAST) return tag.flags == ZONCHOICEFLAG_RANGE ? tag.high : tag.list.back();
    if (i == ZON_CHOICE_INDEX_STEP) return 1.0;
    return tag.list.at(i);
  };
  // Index 1 of the scan type gives "Duplex", while index 3 of the resolution, which has no texts,
  // gives "300".
  auto choiceText = [&](uint16_t i) { return i < tag.texts.size() ? tag.texts[i] : Shown(choice(i)); };
  switch (code) {
    case ZON_TAG_GET_TYPE: *reinterpret_cast<uint16_t*>(p2) = static_cast<uint16_t>(tag.type); return 0;
    case ZON_TAG_SET_ASCII:
    case ZON_TAG_SET_LONG:
    case ZON_TAG_SET_RATIONAL: {
      if (tag.refuses) return SettingsHostForm(ZON_ERR_PARAM);
      const auto* r = reinterpret_cast<const int32_t*>(p2);
      // The text form records how the value was sent: a text is copied as it is, a long arrives in
      // p2 itself, and a rational is two 32-bit numbers behind p2. So 300 reads "300" when sent as
      // a long and "300/1" as a rational. The pointer r may be read only in the rational case.
      const std::string given = code == ZON_TAG_SET_ASCII ? reinterpret_cast<const char*>(p2)
                                : code == ZON_TAG_SET_LONG ? std::to_string(static_cast<int32_t>(p2))
                                                           : std::to_string(r[0]) + "/" + std::to_string(r[1]);
      // Logged before the choice check, so a value the tag then ignores still shows up among the
      // requests.
      d.sets.emplace_back(id, given);
      // A choice sent as text, such as "Duplex", reads as 0 here. That is not on the scan type's
      // list, so the tag keeps its old value.
      if (tag.keepsChoicesOnly && std::find(tag.list.begin(), tag.list.end(), ReadLeniently(given)) == tag.list.end())
        return 0;
      if (tag.type == ZON_TAGTYPE_ASCII) tag.text = given;
      else tag.value = ReadLeniently(given);  // "300", "600/2", "8 1/2 in" reads 8
      return 0;
    }
    case ZON_TAG_GET_LONG: *reinterpret_cast<int32_t*>(p2) = static_cast<int32_t>(tag.value); return 0;
    case ZON_TAG_GET_RATIONAL: {
      auto* r = reinterpret_cast<int32_t*>(p2);
      // Rounded to two decimals: 150 becomes 15000/100.
      r[0] = static_cast<int32_t>(std::lround(tag.value * 100));
      r[1] = 100;
      return 0;
    }
    case ZON_TAG_GET_ASCII: std::strcpy(reinterpret_cast<char*>(p2), tag.text.c_str()); return 0;
    case ZON_CHOICE_GET_FLAGS: *reinterpret_cast<uint32_t*>(p2) = tag.flags; return 0;
    case ZON_CHOICE_GET_COUNT: *reinterpret_cast<uint16_t*>(p2) = static_cast<uint16_t>(tag.list.size()); return 0;
    case ZON_CHOICE_GET_LONG: *reinterpret_cast<int32_t*>(p2) = static_cast<int32_t>(choice(index)); return 0;
    case ZON_CHOICE_GET_RATIONAL: {
      auto* r = reinterpret_cast<int32_t*>(p2);
      r[0] = static_cast<int32_t>(std::lround(choice(index) * 100));
      r[1] = 100;
      return 0;
    }
    // The length includes the terminating zero, so "Duplex" is reported as 7.
    case ZON_CHOICE_GET_ASCII_LEN: *reinterpret_cast<uint16_t*>(p2) = static_cast<uint16_t>(choiceText(index).size() + 1); return 0;
    case ZON_CHOICE_GET_ASCII: std::strcpy(reinterpret_cast<char*>(p2), choiceText(index).c_str()); return 0;
    default: return 0;
  }
}

class ScanSettingsThroughZonMain : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Open, since SettingsZonMain dereferences this pointer on every message.
    g_settingsStandIn = &m_driver;
    StandInTag resolution;
    resolution.type = ZON_TAGTYPE_RATIONAL;
    resolution.value = 200;
    resolution.flags = ZONCHOICEFLAG_LIST;
    resolution.list = {100, 150, 200, 300, 600};
    m_driver.tags[0x11A] = resolution;
    m_driver.tags[0x11B] = resolution;
    StandInTag samples;
    samples.flags = ZONCHOICEFLAG_LIST;
    samples.list = {1, 3};
    m_driver.tags[0x115] = samples;
    StandInTag bits;
    bits.flags = ZONCHOICEFLAG_LIST;
    bits.list = {1, 4, 8};
    m_driver.tags[0x102] = bits;
    StandInTag scanType;
    scanType.flags = ZONCHOICEFLAG_LIST;
    scanType.list = {3, 4};
    scanType.texts = {"Feeder", "Duplex"};
    scanType.keepsChoicesOnly = true;
    scanType.value = 3;
    m_driver.tags[0x514] = scanType;
    StandInTag area;
    area.flags = ZONCHOICEFLAG_RANGE;
    area.low = 0;
    // In pixels: at the starting 200 dpi, 5100 is 25.5 inches.
    area.high = 5100;
    for (uint16_t id : {0x100, 0x101, 0x11E, 0x11F}) m_driver.tags[id] = area;
    m_driver.tags[0x1540] = StandInTag{};  // TagBlankSkip: any value
    StandInTag pageSize;
    pageSize.type = ZON_TAGTYPE_ASCII;
    m_driver.tags[0x50E] = pageSize;
    m_host.UseEntryPoint(&SettingsZonMain);
    ASSERT_EQ(m_host.Open(), 0);
  }
  void TearDown() override {
    m_host.Close();
    g_settingsStandIn = nullptr;
  }
  // The failure is kept in the fixture, so tests that apply several option sets clear it before
  // each one.
  bool Apply(const ScanOptions& options) { return km::tools::ApplySettings(m_host, options, m_failure); }

  SettingsStandIn m_driver;
  DriverHost m_host;
  SettingFailure m_failure;
};

TEST_F(ScanSettingsThroughZonMain, EachOptionSetsItsTagsInOrder) {
  ScanOptions options;
  options.resolution = "300";
  options.mode = "24-bit Color";
  options.source = km::tools::ScanSource::Duplex;
  options.settings = {{"tagblankskip", "1"}, {"PageSize", "8 1/2 in"}};
  options.left = 25.4;
  options.top = 0;
  options.width = 210;
  options.height = 297;
  ASSERT_TRUE(Apply(options)) << m_failure.message;
  // The area follows the new 300 dpi, not the 200 the driver started with, which is why the
  // resolution must be set first. 25.4 mm is one inch, so 300; 210 / 25.4 * 300 = 2480.3 gives
  // 2480; 297 / 25.4 * 300 = 3507.9 gives 3508, rounded to the nearest pixel.
  const std::vector<std::pair<uint16_t, std::string>> expected = {
      {0x11A, "300/1"}, {0x11B, "300/1"},             // the resolution as a number of its kind
      {0x115, "3"},   {0x102, "8"},                   // the mode as samples and bits
      {0x514, "4"},                                   // both sides: ScanType "Duplex"
      {0x1540, "1"},                                  // by name, letter case aside
      {0x514, "3"},                                   // blank skip on both sides: the feeder's type at once,
      {0x50E, "8 1/2 in"},                            // so that the settings after it are made there
      {0x11E, "300"}, {0x11F, "0"}, {0x100, "2480"}, {0x101, "3508"},  // millimetres at 300 dpi
  };
  // Comparing the whole log also catches an extra, missing or repeated request, not just a wrong
  // value.
  EXPECT_EQ(m_driver.sets, expected);
}

TEST_F(ScanSettingsThroughZonMain, BadValues) {
  // Stays on for the whole test, but only the case that sets TagBlankSkip meets it.
  m_driver.tags[0x1540].refuses = true;
  struct Case {
    const char* name;
    ScanOptions options;
    std::string message;
    bool badValue;
  };
  std::vector<Case> cases(7);
  cases[0] = {"not on the list", {}, "not a value XResolution takes: 250; its choices: 100, 150, 200, 300, 600", true};
  cases[0].options.resolution = "250";
  cases[1] = {"outside the range", {}, "not a value ImageWidth takes: 10000; its choices: 0 to 5100", true};
  // The width that comes to 10000 pixels at 200 dpi, which is 1270 mm, so the message shows a
  // round number above the limit of 5100.
  cases[1].options.width = 10000 * 25.4 / 200;
  cases[2] = {"refused by the driver", {}, "the driver refuses TagBlankSkip=2: Stand-in text. (-4501)", true};
  cases[2].options.settings = {{"TagBlankSkip", "2"}};
  cases[3] = {"a name the driver does not have", {}, "the driver has no setting Sharpness", true};
  cases[3].options.settings = {{"Sharpness", "2"}};
  cases[4] = {"a tag the driver does not answer for", {}, "the driver has no setting Brightness: Stand-in text. (-4502)", true};
  cases[4].options.settings = {{"Brightness", "2"}};
  cases[5] = {"a mode the driver does not offer", {},
              "not a mode the scanner takes: 4-level Gray; its modes: lineart, 16-level Gray, gray, color", true};
  cases[5].options.mode = "4-level Gray";
  cases[6] = {"a side the scanner does not offer", {},
              "the scanner cannot scan the back side alone (ScanType 6); ScanType's choices: 3 (Feeder), 4 (Duplex)",
              true};
  cases[6].options.source = km::tools::ScanSource::Back;
  for (const auto& c : cases) {
    m_failure = {};
    // Brings the resolution back to 200 so the pixel width expected above does not depend on what
    // an earlier case set.
    m_driver.tags[0x11A].value = m_driver.tags[0x11B].value = 200;
    EXPECT_FALSE(Apply(c.options)) << c.name;
    EXPECT_EQ(m_failure.message, c.message) << c.name;
    EXPECT_EQ(m_failure.badValue, c.badValue) << c.name;
  }
}

// A value is read whole: a number of the tag's kind, or a choice by its text. The stand-in reads
// texts as strtod does, so "12abc" sets 12 and "abc" 0, as a lenient reader would.
TEST_F(ScanSettingsThroughZonMain, ValuesAreReadWhole) {
  // Added in this test only; BadValues relies on Brightness being absent.
  StandInTag level;
  level.flags = ZONCHOICEFLAG_RANGE;
  level.low = 0;
  level.high = 255;
  m_driver.tags[0x502] = level;  // Brightness
  struct Case {
    const char* name;
    std::string setting;
    std::string value;
    std::string message;  // empty: taken
    double kept;          // the tag's value afterwards, when taken
  };
  // The lowest 64-bit number has no positive counterpart, as 9223372036854775808 is one above the
  // largest value. Over itself it equals 1, a valid number that is refused only because 1 is not a
  // listed resolution.
  const Case cases[] = {
      {"a number", "Brightness", "12", "", 12},
      {"a number with more after it", "Brightness", "12abc", "not a value Brightness takes: 12abc; its choices: 0 to 255", 0},
      {"a word", "Brightness", "abc", "not a value Brightness takes: abc; its choices: 0 to 255", 0},
      {"a fraction of a whole-number setting", "Brightness", "12.5", "not a value Brightness takes: 12.5; its choices: 0 to 255", 0},
      {"a resolution", "XResolution", "300", "", 300},
      {"a resolution as a decimal", "XResolution", "150.0", "", 150},
      {"a resolution as a fraction", "XResolution", "600/2", "", 300},
      {"a zero denominator", "XResolution", "1/0",
       "not a value XResolution takes: 1/0; its choices: 100, 150, 200, 300, 600", 0},
      // The extremes of 64 bits: a sign moved to the numerator or taken off may not overflow.
      {"a negative denominator", "XResolution", "-600/-2", "", 300},
      {"the lowest numerator over -1", "XResolution", "-9223372036854775808/-1",
       "not a value XResolution takes: -9223372036854775808/-1; its choices: 100, 150, 200, 300, 600", 0},
      {"the lowest denominator", "XResolution", "1/-9223372036854775808",
       "not a value XResolution takes: 1/-9223372036854775808; its choices: 100, 150, 200, 300, 600", 0},
      {"the lowest over itself", "XResolution", "-9223372036854775808/-9223372036854775808",
       "not a value XResolution takes: -9223372036854775808/-9223372036854775808; its choices: 100, 150, 200, 300, "
       "600", 0},
      {"the lowest whole number", "Brightness", "-9223372036854775808",
       "not a value Brightness takes: -9223372036854775808; its choices: 0 to 255", 0},
      {"a resolution given as a word", "XResolution", "abc",
       "not a value XResolution takes: abc; its choices: 100, 150, 200, 300, 600", 0},
  };
  for (const auto& c : cases) {
    m_failure = {};
    ScanOptions options;
    options.settings = {{c.setting, c.value}};
    const bool taken = Apply(options);
    EXPECT_EQ(taken, c.message.empty()) << c.name << ": " << m_failure.message;
    EXPECT_EQ(m_failure.message, c.message) << c.name;
    if (taken) {
      EXPECT_EQ(m_driver.tags[c.setting == "Brightness" ? 0x502 : 0x11A].value, c.kept) << c.name;
    }
  }
}

// The sides the scanner offers, and blank skip on both sides, which the feeder's scan type does.
TEST_F(ScanSettingsThroughZonMain, SidesAndBlankSkip) {
  struct Case {
    const char* name;
    std::vector<double> scanTypes;
    std::optional<km::tools::ScanSource> source;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string message;  // empty: taken
    double scanType;      // ScanType afterwards, when taken
  };
  // Duplex alone ends at type 4, but with blank skip it moves on to type 3. That move is not made
  // when the caller has named ScanType=4, nor possible when the scanner offers no type 3, and each
  // of these has its own message.
  const Case cases[] = {
      {"the back alone where the scanner can", {3, 4, 6}, km::tools::ScanSource::Back, {}, "", 6},
      {"both sides", {3, 4}, km::tools::ScanSource::Duplex, {}, "", 4},
      {"both sides, blank ones skipped", {3, 4}, km::tools::ScanSource::Duplex, {{"TagBlankSkip", "1"}}, "", 3},
      {"a scan type named by its text", {3, 4}, std::nullopt, {{"ScanType", "Duplex"}}, "", 4},
      {"blank skip with the duplex type given", {3, 4}, km::tools::ScanSource::Duplex,
       {{"ScanType", "4"}, {"TagBlankSkip", "1"}},
       "blank sides are kept with ScanType=4: give --set ScanType=3 to skip them on both sides", 0},
      {"blank skip with no feeder type", {4}, km::tools::ScanSource::Duplex, {{"TagBlankSkip", "1"}},
       "the scanner has no scan type that skips blank sides on both sides: leave TagBlankSkip off or scan one side", 0},
  };
  for (const auto& c : cases) {
    m_failure = {};
    m_driver.tags[0x514].list = c.scanTypes;
    // The texts go with the list by position, so they are rebuilt whenever a case changes the scan
    // types.
    m_driver.tags[0x514].texts.clear();
    for (double type : c.scanTypes) m_driver.tags[0x514].texts.push_back(type == 3 ? "Feeder" : type == 4 ? "Duplex" : "Back Only");
    m_driver.tags[0x514].value = c.scanTypes.front();
    // Blank skip left on by an earlier case could otherwise change the scan type this one ends
    // with.
    m_driver.tags[0x1540].value = 0;
    ScanOptions options;
    options.source = c.source;
    options.settings = c.settings;
    const bool taken = Apply(options);
    EXPECT_EQ(taken, c.message.empty()) << c.name << ": " << m_failure.message;
    EXPECT_EQ(m_failure.message, c.message) << c.name;
    if (taken) {
      EXPECT_EQ(m_driver.tags[0x514].value, c.scanType) << c.name;
    }
  }
}

TEST_F(ScanSettingsThroughZonMain, TheAreaNeedsAResolution) {
  // Only XResolution is cleared; YResolution keeps 200, and the width still cannot be turned into
  // pixels.
  m_driver.tags[0x11A].value = 0;
  ScanOptions options;
  options.width = 100;
  EXPECT_FALSE(Apply(options));
  EXPECT_EQ(m_failure.message, "the driver has no resolution to measure the scan area with");
  // The value given is not at fault here: the driver reports no usable resolution, so this is not
  // marked as a bad value.
  EXPECT_FALSE(m_failure.badValue);
}

}  // namespace
