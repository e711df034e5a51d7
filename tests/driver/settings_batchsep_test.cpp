// Batch separation and the automatic start's delay as the host sees them through ZonMain:
// TagBatchPartition with its views TagBatchPartitionEx and AutoNewFile, moving DetectJobSep, and
// TagScanWait with its dialog twin, offered by the feeding ManualFeedEx selects.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"

namespace {

using km::test::Addr;
using km::test::TagParam;

// Checks that separation is one setting with three faces and the delay one setting with two, by
// writing through one face and reading through the others. HostSet and HostGet take the host's way
// in, while Tags() reaches the same tags directly. ManualFeedEx decides what is offered, so each
// test selects a feeding first; a tag that is not offered reads 0. Job separation follows the
// partition only while availability is ignored.
constexpr uint16_t kBatchSepScanWait = 0x700;
constexpr uint16_t kBatchSepPartition = 0x70B;
constexpr uint16_t kBatchSepAutoNewFile = 0x14D8;
constexpr uint16_t kBatchSepManualFeedEx = 0x85C;

// Returns the values a tag offers at this moment, in list order; the result changes with the
// feeding and the scanner's abilities.
std::vector<int32_t> BatchSepChoice(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
  return values;
}

class BatchSepZonMainTest : public km::test::ZonMainDriverTest {
 protected:
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    m_handle = OpenDriver();
    driver = DriverOf(m_handle);
    // A scanner whose operation panel and driver both separate batches (the KM-310 neither).
    driver->pM->m_abBatchPartition[0] = driver->pM->m_abBatchPartition[1] = 1;
  }
  void HostSet(uint16_t tag, int32_t value) {
    // A set must be accepted with 0. The value travels as the message's unsigned 32-bit parameter,
    // hence the cast; a failure names the tag in hexadecimal, as the constants are written.
    EXPECT_EQ(Send(ZON_TAG_SET_LONG, TagParam(tag), static_cast<uint32_t>(value)), 0) << std::hex << tag;
  }
  PelmoTagSetC& Tags() { return driver->Tags(); }

  PelmoDriverC* driver = nullptr;
};

TEST_F(BatchSepZonMainTest, TheFeedingOffersSeparationAndTheDelay) {
  struct Row {
    int32_t manualFeed;
    bool partition, scanWait;
  } rows[] = {{0, false, false}, {2, true, false}, {3, true, true}};
  // The order of the rows matters: the last one leaves ManualFeedEx at 3, which the delay checks
  // after the loop rely on.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.manualFeed);
    HostSet(kBatchSepManualFeedEx, row.manualFeed);
    EXPECT_EQ(Tags().TagBatchPartition.IsAvailable(), row.partition);
    EXPECT_EQ(Tags().AutoNewFile.IsAvailable(), row.partition);
    EXPECT_EQ(Tags().TagBatchPartitionEx.IsAvailable(), row.partition);
    EXPECT_EQ(Tags().TagScanWait.IsAvailable(), row.scanWait);
    EXPECT_EQ(Tags().TagScanWaitDlg.IsAvailable(), row.scanWait);
    if (!row.partition) {
      EXPECT_EQ(HostGet(kBatchSepPartition), 0);
      EXPECT_EQ(HostGet(kBatchSepAutoNewFile), 0);
    }
    if (!row.scanWait) {
      EXPECT_EQ(HostGet(kBatchSepScanWait), 0);
    }
  }
  // Automatic feeding (ManualFeedEx 3): the delay in the scanner's range, in seconds.
  EXPECT_EQ(BatchSepChoice(Tags().TagScanWait).size(), 61u);
  HostSet(kBatchSepScanWait, 5);
  EXPECT_EQ(HostGet(kBatchSepScanWait), 5);
  EXPECT_EQ(Tags().TagScanWaitDlg.GetLong(0), 5);
  EXPECT_STREQ(Tags().TagScanWait.GetChoiceText(5, 0), "5 sec");
  EXPECT_STREQ(Tags().TagScanWaitDlg.GetChoiceText(12, 0), "12 sec");
  // The other direction: a value written through the dialog twin must reach the host's tag.
  Tags().TagScanWaitDlg.SetLong(0, 7);
  EXPECT_EQ(HostGet(kBatchSepScanWait), 7);
}

TEST_F(BatchSepZonMainTest, ThePartitionAndItsViews) {
  HostSet(kBatchSepManualFeedEx, 2);
  EXPECT_EQ(BatchSepChoice(Tags().TagBatchPartition), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(BatchSepChoice(Tags().AutoNewFile), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_STREQ(Tags().TagBatchPartition.GetChoiceText(2, 0), "Panel");
  struct Case {
    int32_t setEx;
    int32_t partition;
    const char* text;
  } cases[] = {{0x10002, 2, "Panel"}, {0x10001, 1, "Auto"}, {0, 0, "None"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setEx);
    Tags().TagBatchPartitionEx.SetLong(0, c.setEx);
    EXPECT_EQ(HostGet(kBatchSepPartition), c.partition);
    EXPECT_EQ(HostGet(kBatchSepAutoNewFile), c.partition);
    EXPECT_EQ(Tags().TagBatchPartitionEx.GetLong(0), c.partition) << "the patch-code flag always reads 0";
    EXPECT_STREQ(Tags().TagBatchPartitionEx.GetChoiceText(c.partition, 0), c.text);
  }
  // The alias writes as well as reads, so the host may use either number.
  HostSet(kBatchSepAutoNewFile, 1);
  EXPECT_EQ(HostGet(kBatchSepPartition), 1);
  // The model's start: neither the panel nor the driver separates.
  driver->pM->m_abBatchPartition[0] = driver->pM->m_abBatchPartition[1] = 0;
  // ManualFeedEx is still 2 here: feeding alone is not enough when neither unit can separate, and
  // the choice shrinks to 0.
  EXPECT_FALSE(Tags().TagBatchPartition.IsAvailable());
  EXPECT_EQ(BatchSepChoice(Tags().TagBatchPartition), (std::vector<int32_t>{0}));
}

TEST_F(BatchSepZonMainTest, ThePartitionMovesJobSeparationUnderBulkAccess) {
  HostSet(kBatchSepManualFeedEx, 2);
  // The host alone never reaches DetectJobSep.
  HostSet(kBatchSepPartition, 1);
  EXPECT_EQ(Tags().DetectJobSep.GetLong(0), 0);
  // From here on the sets are made with availability ignored, the state in which the partition
  // moves DetectJobSep.
  driver->SetIgnoreAvailability(true);
  struct Step {
    const char* what;
    int32_t partition;  // -1: DetectJobSep set to 2 instead
    int32_t jobSep;
  } steps[] = {
      {"automatic partition ejects the separator", 1, 2},
      {"no partition ends it", 0, 0},
      {"panel partition ejects it", 2, 2},
      {"job separation kept with a partition", -1, 2},
      {"no partition", 0, 0},
      {"job separation without a partition comes back to 0", -1, 0},
  };
  // Each step starts from what the one before left, so they cannot be reordered. The first sets
  // partition 1 again, the value it already has, and still moves DetectJobSep to 2. The fourth
  // keeps its 2 because partition 2 is in force; the last falls back to 0 because the fifth
  // removed the partition.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.partition >= 0) {
      Tags().TagBatchPartition.SetLong(0, s.partition);
    } else {
      Tags().DetectJobSep.SetLong(0, 2);
    }
    EXPECT_EQ(Tags().DetectJobSep.GetLong(0), s.jobSep);
  }
  driver->SetIgnoreAvailability(false);
}

}  // namespace
