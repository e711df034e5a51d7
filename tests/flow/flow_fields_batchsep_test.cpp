// Batch separation: the request recorded for the page, the loop's immediate action by mode, and
// the TWAIN front end's separation during the page's data (JobSepDetected after the page, a
// separator page of one blank line for the ejecting modes).
#include <gtest/gtest.h>

#include <vector>

#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "object_zonmain_fixture.h"

namespace {

using km::test::ZonMainDriverTest;

class BatchSepFields : public ZonMainDriverTest {
 protected:
  // A driver opened on a simulated scanner, letter paper at 200 dpi, one-sample 8-bit pages.
  PelmoDriverC* Open() {
    driver = DriverOf(OpenDriver());
    driver->DeviceSetSimulated(true);
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(11);
    SetResolution(200);
    Set(TagMember::SamplesPerPixel, 1);
    Set(TagMember::BitsPerSample, 8);
    driver->QueueScan().SetMaxBytes(0xFFFFFFFF);  // no batch has set its byte budget
    return driver;
  }
  void SetResolution(int32_t dpi) {
    for (TagMember resolution : {TagMember::XResolution, TagMember::YResolution})
      driver->Tags().Member(resolution).SetRational(0, SDKRatC(dpi));
  }
  void Set(TagMember member, int32_t value) { driver->Tags().Member(member).SetLong(0, value); }
  // Takes every message out of a queue.
  static std::vector<SDKMsgC*> Drain(SDKQueueC& queue) {
    std::vector<SDKMsgC*> out;
    while (!queue.IsEmpty()) out.push_back(queue.GetBuffer(-1, nullptr, 0));
    return out;
  }
  static int32_t JobSepTags(const std::vector<SDKMsgC*>& msgs) {
    int32_t n = 0;
    for (SDKMsgC* m : msgs)
      if (auto* tag = dynamic_cast<SDKMsgTagLongC*>(m); tag && tag->GetTag() == 0x5A8 && tag->GetValue() == 1) ++n;
    return n;
  }
  static void Free(std::vector<SDKMsgC*>& msgs) {
    for (SDKMsgC* m : msgs) delete m;
    msgs.clear();
  }
  PelmoDriverC* driver = nullptr;
};

TEST_F(BatchSepFields, TwainSeparationByModeBeforeAndAfterThePagesData) {
  Open();
  driver->pM->m_bTwainMode = 1;
  const int32_t line = driver->LineBytesAt(200);  // one sample plane of the window
  ASSERT_GT(line, 0);
  ASSERT_LE(line, 8192);
  struct Case {
    int32_t mode;
    bool dataStarted;
    bool done;       // JobSepDetected follows the page
    bool separator;  // a blank line ends the page with ZON_ERR_ENDZONE
  };
  const Case cases[] = {
      {1, false, true, false}, {1, true, false, false}, {3, false, true, false}, {3, true, false, false},
      {2, false, true, true},  {2, true, true, true},   {4, true, true, true},   {5, false, true, true},
      {6, true, true, true},   {0, false, false, false}, {7, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.dataStarted ? " after data" : " before data"));
    driver->m_lDetectJobSep = c.mode;
    Set(TagMember::JobSepDetected, 0);
    bool result = false;
    int32_t code = 0;
    try {
      result = driver->TwainExecBatchSep(c.dataStarted);
    } catch (int32_t thrown) {
      code = thrown;
    }
    std::vector<SDKMsgC*> after = Drain(driver->m_PageFlow.NextPageQueue());
    std::vector<SDKMsgC*> page = Drain(driver->QueueScan());
    EXPECT_EQ(JobSepTags(after), c.done ? 1 : 0);
    // The stored value: the host's checked reading stays 0, JobSepDetected's one choice.
    EXPECT_EQ(driver->Tags().JobSepDetected.UserGetLong(0), c.done ? 1 : 0);
    if (c.separator) {
      EXPECT_EQ(code, ZON_ERR_ENDZONE);
      ASSERT_EQ(page.size(), 1u);
      auto* data = dynamic_cast<SDKMsgDataBaseC*>(page[0]);
      ASSERT_NE(data, nullptr);
      ASSERT_EQ(data->GetSize(), static_cast<uint32_t>(line));
      for (uint32_t i = 0; i < data->GetSize(); ++i) ASSERT_EQ(data->GetPtr()[i], 0) << i;
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(result, c.done);
      EXPECT_TRUE(page.empty());
    }
    Free(after);
    Free(page);
  }
}

TEST_F(BatchSepFields, ALineLongerThanOneMessageIsSplit) {
  Open();
  driver->pM->m_bTwainMode = 1;
  // A model that offers up to 1200 dpi (the Y resolutions follow X).
  for (int32_t t = 0; t < 3; ++t) {
    SDKResolutionSetC& set = driver->m_Resolution[ResXBitonal + t];
    set.nKind = 0;
    set.pValues.reset(new SDKRatC[4]{SDKRatC(200), SDKRatC(100), SDKRatC(1200), SDKRatC(100)});
  }
  SetResolution(1200);  // 8.5 in: 10200 bytes of one 8-bit sample plane
  const int32_t line = driver->LineBytesAt(1200);
  ASSERT_GT(line, 8192);
  driver->m_lDetectJobSep = 2;
  int32_t code = 0;
  try {
    driver->TwainExecBatchSep(false);
  } catch (int32_t thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, ZON_ERR_ENDZONE);
  std::vector<SDKMsgC*> page = Drain(driver->QueueScan());
  ASSERT_EQ(page.size(), static_cast<size_t>((line + 8191) / 8192));
  uint32_t total = 0;
  for (SDKMsgC* m : page) {
    auto* data = dynamic_cast<SDKMsgDataBaseC*>(m);
    ASSERT_NE(data, nullptr);
    EXPECT_LE(data->GetSize(), 8192u);
    for (uint32_t i = 0; i < data->GetSize(); ++i) ASSERT_EQ(data->GetPtr()[i], 0);
    total += data->GetSize();
  }
  EXPECT_EQ(total, static_cast<uint32_t>(line));
  Free(page);
  std::vector<SDKMsgC*> after = Drain(driver->m_PageFlow.NextPageQueue());
  EXPECT_EQ(JobSepTags(after), 1);
  Free(after);
}

// The colour-case separator page is as wide as the scan area: Letter at 200 dpi gives 1700
// pixels, one grey line of 1700 bytes.
TEST_F(BatchSepFields, TheColourCaseSeparatorIsAsWideAsTheScanArea) {
  Open();
  ASSERT_EQ(driver->Tags().Member(TagMember::ImageWidthInch).GetRational(0), SDKRatC(17, 2));
  driver->BatchSeparationByCaseColorMode(0);
  std::vector<SDKMsgC*> page = Drain(driver->QueueScan());
  int32_t width = -1;
  uint32_t bytes = 0;
  for (SDKMsgC* m : page) {
    if (auto* tag = dynamic_cast<SDKMsgTagLongC*>(m); tag && tag->GetTag() == 256) width = tag->GetValue();
    if (auto* data = dynamic_cast<SDKMsgDataBaseC*>(m)) bytes += data->GetSize();
  }
  EXPECT_EQ(width, 1700);
  EXPECT_EQ(bytes, 1700u);
  Free(page);
}

TEST_F(BatchSepFields, TheRequestIsRecordedForThePageByFrontEnd) {
  Open();
  for (bool twain : {false, true}) {
    SCOPED_TRACE(twain ? "TWAIN" : "other host");
    driver->pM->m_bTwainMode = twain ? 1 : 0;
    driver->pM->m_bBatchSepRequested = driver->pM->m_bTwainExecBatchSep = driver->pM->m_bBatchSepPending = 0;
    Set(TagMember::ScanAhead, 1);
    EXPECT_EQ(driver->HandleBatchSepIssue(1), 1);
    EXPECT_EQ(driver->pM->m_bBatchSepRequested, 1);
    EXPECT_EQ(driver->pM->m_bTwainExecBatchSep, twain ? 1 : 0);
    EXPECT_EQ(driver->pM->m_bBatchSepPending, twain ? 0 : 1);
    EXPECT_EQ(driver->pM->m_bScanAhead, 1);
    // Nothing is queued until the separation is carried out.
    EXPECT_TRUE(driver->QueueScan().IsEmpty());
    EXPECT_TRUE(driver->m_PageFlow.NextPageQueue().IsEmpty());
  }
}

TEST_F(BatchSepFields, TheLoopsImmediateActionByMode) {
  Open();
  // On the front side JobSepDetected queued "now" waits for the end of the sheet; otherwise it
  // goes into the scan queue at once.
  struct Case {
    int32_t mode;
    bool afterSheet;
    bool separatorOnPage, simulateNoPage, stopsContinue, throwsBatchSep;
  };
  const Case cases[] = {
      {1, true, false, false, false, false}, {2, false, true, false, false, false},
      {3, true, false, true, false, false},  {4, false, true, true, false, false},
      {5, false, false, false, false, true}, {6, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    driver->m_lDetectJobSep = c.mode;
    driver->m_bBatchSepOnPage = driver->m_bSimulateNopage = false;
    driver->m_bContinueScan = true;
    int32_t code = 0;
    try {
      driver->HandleBatchSepByMode();
    } catch (int32_t thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, c.throwsBatchSep ? ZON_ERR_BATCHSEP : 0);
    std::vector<SDKMsgC*> now = Drain(driver->QueueScan());
    std::vector<SDKMsgC*> later = Drain(driver->m_PageFlow.NextPageQueue());
    EXPECT_EQ(JobSepTags(now), c.afterSheet ? 0 : 1);
    EXPECT_EQ(JobSepTags(later), c.afterSheet ? 1 : 0);
    EXPECT_EQ(driver->m_bBatchSepOnPage, c.separatorOnPage);
    EXPECT_EQ(driver->m_bSimulateNopage, c.simulateNoPage);
    EXPECT_EQ(driver->m_bContinueScan, !c.stopsContinue);
    Free(now);
    Free(later);
  }
  driver->m_lDetectJobSep = 0;
  driver->HandleBatchSepByMode();
  EXPECT_TRUE(driver->QueueScan().IsEmpty());
  EXPECT_TRUE(driver->m_PageFlow.NextPageQueue().IsEmpty());
}

}  // namespace
