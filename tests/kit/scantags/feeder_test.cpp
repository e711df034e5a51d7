// Feeder, separator and timer tags through ZonMain: their choice lists, the manual-feed time-out
// that only a model with manual feed offers, and the separator labels.
#include <gtest/gtest.h>

#include "support/ScanTagsFixture.h"

namespace scantags {
namespace {

class FeederTest : public ScanTagsTest {};

// Each tag's choices are collected in index order, so the comparison checks order as well as
// content: the timer tag must give 0 and then 1, and a tag with a single entry has that entry as
// its default.
TEST_F(FeederTest, FixedChoiceLists) {
  struct Case {
    uint16_t tag;
    std::vector<int32_t> values;
    int32_t def;
  };
  const Case cases[] = {
      {TAG_BELL, {0}, 0}, {TAG_MAXTIME, {10}, 10}, {TAG_DISABLETIMER, {0, 1}, 0}, {TAG_DETECTJOBSEP, {0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(ChoiceFlags(c.tag), ZONCHOICEFLAG_LIST);
    std::vector<int32_t> values;
    for (uint16_t i = 0; i < ChoiceCount(c.tag); ++i) values.push_back(ChoiceLong(c.tag, i));
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(DefaultLong(c.tag), c.def);
  }
}

TEST_F(FeederTest, WithoutManualFeedTheTimeoutIsAPrivateSingleZero) {
  d->m_dwScanOptions = SDK_SCANOPTION_MANUALFEED;  // the time-out bit is missing
  // StartDriver runs the same fix-up, but the scan options have changed since then, so it has to
  // run again before the tag's ID reflects them.
  d->FixUpTagIDs();
  int32_t v = 0;
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, P1(TAG_MANUALTIMEOUT), Addr(&v)), HostError(ZON_ERR_NOTAG));
  EXPECT_EQ(t->manualTimeout.GetTagID(), 0);
  // With ID 0 the host has no way to address the tag, so the choice and the disabled value are
  // read from the object itself.
  SDKChoiceHolderC holder;
  t->manualTimeout.GetChoice(holder);
  EXPECT_EQ(holder->GetCount(), 1);
  EXPECT_EQ(holder->GetLong(0), 0);
  // Starting from 7 shows that the 0 expected below was written by the call.
  SDKLongC disabled = 7;
  t->manualTimeout.GetDisabledValue(disabled);
  EXPECT_EQ(disabled, 0);
}

TEST_F(FeederTest, WithManualFeedTheTimeoutRangesOverTheModelsLimits) {
  d->m_dwScanOptions = SDK_SCANOPTION_MANUALFEED | SDK_SCANOPTION_FEEDTIMEOUT;
  d->FixUpTagIDs();
  SDKChoiceHolderC holder;
  // The qualified call skips the driver tag's override and reaches the built-in range even though
  // the tag is unavailable. Its 3, 60 and 30 are the minimum, maximum and default the driver's
  // constructor puts in m_lManualTimeout.
  t->manualTimeout.ManualTimeoutBaseC::GetChoice(holder);
  EXPECT_EQ(holder->GetFlags(), ZONCHOICEFLAG_RANGE);
  EXPECT_EQ(holder->GetLong(ZON_CHOICE_INDEX_FIRST), 3);
  EXPECT_EQ(holder->GetLong(ZON_CHOICE_INDEX_LAST), 60);
  EXPECT_EQ(holder->GetLong(ZON_CHOICE_INDEX_STEP), 1);
  EXPECT_EQ(holder->GetLongDefault(0), 30);
  // No ManualFeed tag: never available, so the host sees the disabled value, the default time-out.
  EXPECT_FALSE(t->manualTimeout.IsAvailable());
  EXPECT_EQ(ChoiceCount(TAG_MANUALTIMEOUT), 1);
  // 45 lies inside 3 to 60 and the set reports success, yet the read still gives the disabled
  // value 30.
  ASSERT_EQ(SetLong(TAG_MANUALTIMEOUT, 45), 0);
  EXPECT_EQ(GetLong(TAG_MANUALTIMEOUT), 30);
}

TEST_F(FeederTest, SeparatorValuesAreLabelled) {
  struct Case {
    int32_t value;
    const char* label;
  };
  const Case cases[] = {{0, "Off"},
                        {TAG_DETECTJOBSEP_NOSTOP_NOEJECT, "Scan Separator"},
                        {TAG_DETECTJOBSEP_STOP_EJECT, "Eject Separator & Stop Scanning"},
                        {TAG_DETECTJOBSEP_STOP_EJTSCAN, "Eject on Scanning & Stop Scanning"},
                        {7, "Bad Value"},
                        {-1, "Bad Value"}};
  for (const Case& c : cases) EXPECT_STREQ(DetectJobSepText(c.value), c.label) << c.value;
  EXPECT_EQ(ChoiceText(TAG_DETECTJOBSEP, 0), "Off");
}

}  // namespace
}  // namespace scantags
