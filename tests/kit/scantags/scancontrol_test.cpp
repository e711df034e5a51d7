// Scan control and dialog tags through ZonMain: the no-page time-out range, scan-ahead, the yield
// callback handle, the driver-derived single values and the value texts.
#include <gtest/gtest.h>

#include "support/ScanTagsFixture.h"

namespace scantags {
namespace {

class ScanControlTest : public ScanTagsTest {};

TEST_F(ScanControlTest, NopageTimeoutRangesFrom100To32000AroundItsDefault) {
  EXPECT_EQ(ChoiceFlags(TAG_NOPAGETIMEOUT), ZONCHOICEFLAG_RANGE);
  EXPECT_EQ(ChoiceLong(TAG_NOPAGETIMEOUT, ZON_CHOICE_INDEX_FIRST), 100);
  EXPECT_EQ(ChoiceLong(TAG_NOPAGETIMEOUT, ZON_CHOICE_INDEX_LAST), 32000);
  EXPECT_EQ(DefaultLong(TAG_NOPAGETIMEOUT), 250);
  EXPECT_EQ(GetLong(TAG_NOPAGETIMEOUT), 250);
  struct Case {
    int32_t set;
    int32_t read;
  };
  // The last two cases lie one step outside the range: 99 and 32001 are accepted with status 0 but
  // read back as the nearest limit, 100 and 32000.
  for (const Case c : {Case{100, 100}, Case{32000, 32000}, Case{99, 100}, Case{32001, 32000}}) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(SetLong(TAG_NOPAGETIMEOUT, c.set), 0);
    EXPECT_EQ(GetLong(TAG_NOPAGETIMEOUT), c.read);
  }
}

TEST_F(ScanControlTest, ScanAheadOffStopsTheBatchAndOnOnlyStores) {
  EXPECT_EQ(ChoiceCount(TAG_SCANAHEAD), 2);
  // The driver counts its SetScanStop calls, and StartDriver setting every tag's default accounts
  // for the first. Storing 1 must leave the count alone, while storing 0 must raise it.
  EXPECT_EQ(d->scanStops, 1);  // the default, 0, was set at the start
  ASSERT_EQ(SetLong(TAG_SCANAHEAD, 1), 0);
  EXPECT_EQ(d->scanStops, 1);
  EXPECT_EQ(GetLong(TAG_SCANAHEAD), 1);
  ASSERT_EQ(SetLong(TAG_SCANAHEAD, 0), 0);
  EXPECT_EQ(d->scanStops, 2);
  EXPECT_EQ(GetLong(TAG_SCANAHEAD), 0);
}

TEST_F(ScanControlTest, ScanAheadLimitsFollowTheDriversMaximumPages) {
  EXPECT_EQ(ChoiceLong(TAG_SCANAHEADMAXPAGES, ZON_CHOICE_INDEX_LAST), 500);
  EXPECT_EQ(ChoiceLong(TAG_MAXPAGES, 0), 500);
  // The limit is read when the choice is built, so changing the member takes effect on the next
  // request without a restart or another ID fix-up.
  d->m_lMaxPages = 20;
  EXPECT_EQ(ChoiceLong(TAG_SCANAHEADMAXPAGES, ZON_CHOICE_INDEX_LAST), 20);
  EXPECT_EQ(ChoiceLong(TAG_MAXPAGES, 0), 20);
  EXPECT_EQ(DefaultLong(TAG_SCANAHEADMAXPAGES), 0);
}

TEST_F(ScanControlTest, ScanAheadPagesReadsTheQueueCountLive) {
  EXPECT_EQ(GetLong(TAG_SCANAHEADPAGES), 0);
  d->m_PageFlow.ScanQueue().PutBuffer(new SDKMsgWindowStartC(1));
  EXPECT_EQ(GetLong(TAG_SCANAHEADPAGES), 1);
  // The qualified call takes the message out through the base queue, and the test then owns it and
  // has to delete it.
  delete d->m_PageFlow.ScanQueue().SDKScanQueueC::GetBuffer(0, nullptr, 0);  // as put, before the fix-up stages
  d->m_PageFlow.ScanQueue().ClearPagesScannedAhead();
}

TEST_F(ScanControlTest, YieldProcTakesOnlyARegisteredYieldHandle) {
  const auto yield = static_cast<int32_t>(m_host.YieldFunction());
  ASSERT_EQ(SetLong(TAG_YIELDPROC, yield), 0);
  EXPECT_EQ(GetLong(TAG_YIELDPROC), yield);
  EXPECT_NE(d->m_PageFlow.GetYieldProc(), nullptr);
  // This number was never registered, while the next handle is registered but for another kind of
  // function. Both must be refused before anything is stored, so the tag's value and the page
  // flow's callback stay as they were.
  EXPECT_EQ(SetLong(TAG_YIELDPROC, 0x7FFF4321), HostError(ZON_ERR_PARAM));
  EXPECT_EQ(SetLong(TAG_YIELDPROC, static_cast<int32_t>(m_host.HostFunction())), HostError(ZON_ERR_PARAM));
  EXPECT_EQ(GetLong(TAG_YIELDPROC), yield);  // a refused handle changes nothing
  EXPECT_NE(d->m_PageFlow.GetYieldProc(), nullptr);
  // Zero needs no registration: it is accepted and removes the callback.
  ASSERT_EQ(SetLong(TAG_YIELDPROC, 0), 0);
  EXPECT_EQ(d->m_PageFlow.GetYieldProc(), nullptr);
}

TEST_F(ScanControlTest, SingleValueChoicesComeFromTheDriver) {
  struct Case {
    uint16_t tag;
    int32_t value;
  };
  // This test program has no extended dialog and names no More dialog.
  for (const Case c : {Case{TAG_FEEDER, 5}, Case{TAG_BUFSIZE, 8192}, Case{TAG_EXTENDEDDIALOG, 0},
                       Case{TAG_MORESETTINGS, 0}}) {
    SCOPED_TRACE(c.tag);
    ASSERT_EQ(ChoiceCount(c.tag), 1);
    EXPECT_EQ(ChoiceLong(c.tag, 0), c.value);
    // With a single choice, the default has to be that same value.
    EXPECT_EQ(DefaultLong(c.tag), c.value);
  }
}

TEST_F(ScanControlTest, ValuesReadAsTheirTexts) {
  EXPECT_EQ(ChoiceText(TAG_CONFIGURATIONS, 0), "Select Device");
  EXPECT_EQ(ChoiceText(TAG_SCANTYPE, 3), "Feeder");
  EXPECT_EQ(ChoiceText(TAG_SCANTYPE, 6), "Back Only");
  // The scan types run from 0 to 6, so 7 is the first value without a text.
  EXPECT_STREQ(ScanTypeText(7), "Bad ScanType Choice");
  EXPECT_STREQ(TwainScanModeText(1), "Page");
  EXPECT_STREQ(TwainScanModeText(2), "Bad Value");
  // The value has to be set first, because choice 0 shows the current value: 1 gives the text
  // "Page".
  ASSERT_EQ(SetLong(TAG_TWAINSCANMODE, 1), 0);
  EXPECT_EQ(ChoiceText(TAG_TWAINSCANMODE, 0), "Page");  // the kit's any-value choice shows the value
}

}  // namespace
}  // namespace scantags
