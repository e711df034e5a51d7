// Reading a sheet side: kept pages replayed in 1 MB blocks of whole, padded lines, the guards of
// the replay, scanner reads that end the page, and which codes the later read calls record.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "classlib/ImageInfo.h"
#include "driver/flow/ScanStep.h"
#include "flow_sheetside_fixture.h"
#include "kit/base/ZonCodes.h"
#include "support/TransportTest.h"

namespace {

using km::test::SheetSideTest;
using Msgs = std::vector<std::string>;

class SheetSideReadTest : public SheetSideTest {
 protected:
  // The front buffer holds `lines` lines of `lineBytes` bytes (byte i of the page is i % 251).
  PageBuffer& KeepFrontPage(uint32_t lines, uint32_t lineBytes) {
    PageBuffer& front = *Data().m_pPageFrontImageBuffer;
    page.resize(static_cast<size_t>(lines) * lineBytes);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i % 251);
    front.Write(page.data(), static_cast<DWORD>(page.size()), true);
    front.lLineBytes = static_cast<LONG>(lineBytes);
    front.m_bActive = true;
    return front;
  }
  std::vector<uint8_t> page;
};

TEST_F(SheetSideReadTest, AKeptPageReplaysInBlocksOfWholeLinesUntilItsEnd) {
  struct Case {
    const char* name;
    uint32_t lines, lineBytes, samples;
    int32_t alignment;
    std::vector<uint32_t> blocks;
  } cases[] = {
      // 0x100000 / 2480 = 422 lines per block.
      {"A4 grey at 300 dpi", 3508, 2480, 1, 1, {422 * 2480, 422 * 2480, 422 * 2480, 422 * 2480, 422 * 2480,
                                                 422 * 2480, 422 * 2480, 422 * 2480, 132 * 2480}},
      // Three samples: lines in threes, 0x100000 / (3 x 1000) x 3 = 1047 lines.
      {"colour lines counted by three", 2000, 1000, 3, 1, {1047 * 1000, 953 * 1000}},
      // A stride padded to 4: each 1001-byte line sits in a 1004-byte slot.
      {"padded stride", 10, 1001, 1, 4, {10 * 1004}},
      {"one short page", 1, 64, 1, 1, {64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver = MakeDriver();
    Set("SamplesPerPixel", c.samples);
    driver->m_lKey3300 = c.alignment;
    PageBuffer& front = KeepFrontPage(c.lines, c.lineBytes);
    std::vector<uint32_t> blocks;
    std::vector<uint8_t> replayed;
    while (!front.bEndOfData) {
      SDKMsgDataBaseC* pMsg = nullptr;
      const uint32_t bytes = driver->ReadStoredBlock(&front, &pMsg);
      std::unique_ptr<SDKMsgDataBaseC> msg(pMsg);
      ASSERT_EQ(bytes, msg->GetSize());
      blocks.push_back(bytes);
      replayed.insert(replayed.end(), msg->GetPtr(), msg->GetPtr() + bytes);
      ASSERT_LT(blocks.size(), 100u);
    }
    EXPECT_EQ(blocks, c.blocks);
    const uint32_t stride = (c.lineBytes + c.alignment - 1) / c.alignment * c.alignment;
    for (uint32_t y = 0; y < c.lines; ++y)
      ASSERT_TRUE(std::equal(page.begin() + y * c.lineBytes, page.begin() + (y + 1) * c.lineBytes,
                             replayed.begin() + y * stride))
          << "line " << y;
  }
}

TEST_F(SheetSideReadTest, AReplayThatCouldNeverEndIsRefused) {
  struct Case {
    const char* name;
    uint32_t lineBytes;
    int32_t compression;
    int32_t code;
  } cases[] = {
      {"stride 0", 0, 0, ZON_ERR_SOFTWARE},
      {"a line longer than the message", 0x100001, 0, ZON_ERR_SOFTWARE},
      {"an unknown data form", 100, 7, ZON_ERR_SOFTWARE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver = MakeDriver();
    PageBuffer& front = KeepFrontPage(1, 16);
    front.lLineBytes = static_cast<LONG>(c.lineBytes);
    Data().m_lDataCompression = c.compression;
    SDKMsgDataBaseC* pMsg = nullptr;
    EXPECT_EQ(RunUntilThrow([&] { driver->ReadStoredBlock(&front, &pMsg); }, 1), c.code);
    EXPECT_EQ(pMsg, nullptr);
  }
  SDKMsgDataBaseC* pMsg = nullptr;
  EXPECT_EQ(RunUntilThrow([&] { driver->ReadStoredBlock(nullptr, &pMsg); }, 1), ZON_ERR_UNKNOWN);
  EXPECT_EQ(RunUntilThrow([&] { driver->ReadStoredBlock(Data().m_pPageFrontImageBuffer.get(), nullptr); }, 1),
            ZON_ERR_UNKNOWN);
}

TEST_F(SheetSideReadTest, AJpegPageReplaysAsItIsStored) {
  Data().m_lDataCompression = 128;
  PageBuffer& front = KeepFrontPage(1, 0x180000);
  SDKMsgDataBaseC* pMsg = nullptr;
  EXPECT_EQ(driver->ReadStoredBlock(&front, &pMsg), 0x100000u);
  delete pMsg;
  EXPECT_FALSE(front.bEndOfData);
  EXPECT_EQ(driver->ReadStoredBlock(&front, &pMsg), 0x80000u);
  delete pMsg;
  EXPECT_TRUE(front.bEndOfData);
}

TEST_F(SheetSideReadTest, TheReadCallsReplayAKeptPageAndEndTheZone) {
  KeepFrontPage(3508, 2480);
  driver->ScanReadData(nullptr, 0);
  EXPECT_EQ(Data().m_dwStepInProgress.load(), 0u);
  // The scan queue holds a few blocks at most: it is read as the blocks come.
  Msgs msgs;
  const int32_t code = RunUntilThrow([&] {
    const Msgs got = Drain();
    msgs.insert(msgs.end(), got.begin(), got.end());
    driver->ScanReadDataNext(nullptr, 0);
  });
  EXPECT_EQ(code, ZON_ERR_ENDZONE);
  const Msgs rest = Drain();
  msgs.insert(msgs.end(), rest.begin(), rest.end());
  ASSERT_EQ(msgs.size(), 9u);
  EXPECT_EQ(msgs.back(), "data:" + std::to_string(132 * 2480));
  EXPECT_EQ(lastData, page);
  EXPECT_FALSE(Data().m_pPageFrontImageBuffer->m_bActive);
  EXPECT_EQ(Data().m_pPageFrontImageBuffer->GetSize(), 0u);
  EXPECT_EQ(Data().m_lLastStepError.load(), 0);
}

// Each step that deletes a held page's image writes its own line for it, and only that one.
TEST_F(SheetSideReadTest, EachStepLogsTheDeleteOfAHeldPagesImage) {
  SetWriteLogMode(1);
  const struct {
    const char* name;
    std::function<void()> step;
    const char* line;
  } cases[] = {
      {"the buffer cleared", [&] { driver->ClearPageBuffers(1, 0); }, "Sdk_Ruv_Define(1457) : delete pPage 0x"},
      {"the page data erased", [&] { driver->DataErase(0, 1, 0); }, "delete pM->m_pPageFrontImageBuffer->pPage 0x"},
      {"the variables reset", [&] { driver->InitializeVariable(); }, "delete pM->m_pPageFrontImageBuffer->pPage 0x"},
      {"the end of a replayed page",
       [&] {
         driver->ScanReadData(nullptr, 0);
         RunUntilThrow([&] {
           Drain();
           driver->ScanReadDataNext(nullptr, 0);
         });
       },
       "ScanReadData(100) : delete lpImageBuffer->pPage 0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageBuffer& front = KeepFrontPage(10, 64);
    front.pPage = new CImageInfo(64, 10, 8, 1, PLANE_ORDER);
    const size_t mark = km::test::DriverLogMessages(m_root).size();
    c.step();
    EXPECT_EQ(front.pPage, nullptr);
    const Msgs lines = km::test::DriverLogMessages(m_root);
    Msgs deletes;
    for (size_t i = mark; i < lines.size(); ++i)
      if (lines[i].find("pPage 0x") != std::string::npos) deletes.push_back(lines[i].substr(0, lines[i].rfind("0x") + 2));
    EXPECT_EQ(deletes, Msgs{c.line});
  }
}

TEST_F(SheetSideReadTest, AScannerPageEndsWithALastBlockOfWholeLines) {
  driver->lineBytes = 100;
  driver->rounds = {{10000, 0}, {10000, 0}, {4550, -4700}};
  driver->ScanReadData(nullptr, 0);
  EXPECT_EQ(RunUntilThrow([&] { driver->ScanReadDataNext(nullptr, 0); }), ZON_ERR_ENDZONE);
  EXPECT_EQ(Drain(), (Msgs{"data:10000", "data:10000", "data:4500"}));
  EXPECT_EQ(Data().m_lLastStepError.load(), 0);
  EXPECT_EQ(Data().m_FrontReadState.lDoneBytes, 0);
}

TEST_F(SheetSideReadTest, OnlyErrorsOtherThanPageEndsAreRecorded) {
  struct Case {
    int32_t condition;
    int32_t recorded;
  } cases[] = {{ZON_ERR_DOUBLEFEED, ZON_ERR_DOUBLEFEED}, {ZON_ERR_PAPERJAM, ZON_ERR_PAPERJAM},
               {ZON_ERR_BATCHSEP, 0}, {ZON_ERR_ENDZONE, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    driver = MakeDriver();
    driver->rounds = {{5000, 0}, {100, c.condition}};
    EXPECT_EQ(RunUntilThrow([&] { driver->ScanReadDataNext(nullptr, 0); }), c.condition);
    EXPECT_EQ(Data().m_lLastStepError.load(), c.recorded);
    // The block of the failed round is not queued.
    EXPECT_EQ(Drain(), (Msgs{"data:5000"}));
  }
}

}  // namespace

namespace {

TEST_F(SheetSideReadTest, TheEndOfAReadPageMarksItsSideDone) {
  struct Case {
    const char* name;
    bool duplex;
    int32_t window;
    int32_t reverse;
    uint8_t patchCodeSep;
    uint8_t pendingFront, pendingBack;
    uint8_t frontAfter, backAfter;
    uint8_t frontBackAfter;
  } cases[] = {
      {"simplex front", false, 1, 0, 0, 1, 0, 0, 0, 1},
      {"simplex front, reverse scan", false, 1, 1, 0, 1, 1, 1, 0, 1},
      {"duplex second side", true, -1, 0, 0, 1, 1, 1, 0, 1},
      {"separator sheet", false, 1, 0, 1, 1, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver = MakeDriver();
    AllowWindows();
    Set("WindowCountFront", 1);
    Set("WindowCountBack", 1);
    Set("Window", c.window);
    Data().m_abColorFeatures[10] = 1;  // the scanner reads the back first on request
    Set("ReverseScanType", c.reverse);
    driver->m_bDuplex = c.duplex;
    Data().m_bDuplex = c.duplex;
    Data().m_bFrontSide = c.window > 0;
    Data().m_bReSamplingNotErase = c.patchCodeSep;
    Data().m_PageSideFlags.bFront = c.pendingFront;
    Data().m_PageSideFlags.bBack = c.pendingBack;
    Data().m_bFrontBack = 0;
    driver->PageProcessingDone(0);
    EXPECT_EQ(Data().m_PageSideFlags.bFront, c.frontAfter);
    EXPECT_EQ(Data().m_PageSideFlags.bBack, c.backAfter);
    EXPECT_EQ(Data().m_bFrontBack, c.frontBackAfter);
  }
}

// Through a pass-through that takes large transfers each READ goes into a message of the side's
// planned transfer size, the last one into one of the rest the plan left; elsewhere, or for a
// side of no lines, the messages are 1 MB and every transfer is the calculated one. The plan is
// the side's window's whatever plan the side held before.
TEST_F(SheetSideReadTest, LargeTransfersGoInMessagesOfThePlannedSizes) {
  struct Case {
    const char* name;
    bool large;
    int32_t lines;       // of the front window, 100 bytes each
    bool otherPlan;      // the side holds a plan made for another window
    std::vector<std::string> reads;
    std::vector<uint32_t> capacities;
  };
  const Case cases[] = {
      {"large transfers", true, 250, false, {"ReadRound 10000", "ReadRound 10000", "ReadRound 5000"}, {10000, 10000, 5000}},
      {"a plan of another window", true, 250, true, {"ReadRound 10000", "ReadRound 10000", "ReadRound 5000"},
       {10000, 10000, 5000}},
      {"default transfers", false, 250, false, {"ReadRound 10000", "ReadRound 10000", "ReadRound 10000"},
       {0x100000, 0x100000, 0x100000}},
      {"a side of no lines", true, 0, false, {"ReadRound 10000", "ReadRound 10000", "ReadRound 10000"},
       {0x100000, 0x100000, 0x100000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver = MakeDriver();
    driver->largeTransfers = c.large;
    Data().m_bFrontSide = 1;
    Data().m_MaxTransferBytes = 10000;  // the plan: two transfers of 10000 bytes, a last of 5000
    SideRasterRecord& raster = Data().m_CommandData.aSideRaster[0];
    raster.lPixelsPerLine = 100;
    raster.lBitsPerPixel = 8;
    raster.lImageComposition = 2;
    raster.lLines = c.lines;
    if (c.otherPlan) {
      // A detection pass's plan (73-byte lines) kept with the transfer calculation.
      Data().m_bScanPreconditions = 1;
      Data().m_bTransferPlanSet = 1;
      driver->CalcReadTransfer(0);
      ReadTransferState& state = Data().m_FrontReadState;
      state.lRemaining = state.lTransferCount = 1;
      state.lTransferBytes = state.lLastBytes = 6029;
    }
    driver->rounds = {{10000, 0}, {10000, 0}, {5000, -4700}};
    driver->ScanReadData(nullptr, 0);
    EXPECT_EQ(RunUntilThrow([&] { driver->ScanReadDataNext(nullptr, 0); }), ZON_ERR_ENDZONE);
    EXPECT_EQ(driver->calls, c.reads);
    EXPECT_EQ(driver->capacities, c.capacities);
    EXPECT_EQ(Drain(), (Msgs{"data:10000", "data:10000", "data:5000"}));
  }
}

// A message of a planned size that cannot be had: null with ZON_ERR_NOMEM for a caller that
// asks for the code, thrown otherwise; the read ends the side with ZON_ERR_NOMEM, which the
// later read calls record.
TEST_F(SheetSideReadTest, AMessageThatCannotBeHadIsOutOfMemory) {
  driver->largeTransfers = true;
  driver->noMemory = true;
  Data().m_bFrontSide = 1;
  Data().m_MaxTransferBytes = 10000;
  SideRasterRecord& raster = Data().m_CommandData.aSideRaster[0];
  raster.lPixelsPerLine = 100;
  raster.lBitsPerPixel = 8;
  raster.lImageComposition = 2;
  raster.lLines = 250;
  driver->ScanReadData(nullptr, 0);
  int32_t code = 0;
  EXPECT_EQ(driver->NewReadMessage(&code), nullptr);
  EXPECT_EQ(code, ZON_ERR_NOMEM);
  EXPECT_EQ(RunUntilThrow([&] { delete driver->NewReadMessage(nullptr); }, 1), ZON_ERR_NOMEM);
  EXPECT_EQ(RunUntilThrow([&] { driver->ScanReadDataNext(nullptr, 0); }, 1), ZON_ERR_NOMEM);
  EXPECT_TRUE(driver->calls.empty()) << "nothing is read without a message";
  EXPECT_EQ(Data().m_lLastStepError.load(), ZON_ERR_NOMEM);
  EXPECT_TRUE(Drain().empty());
}

// A two-sided pass: the side read takes the other side's transfer plan, and the end of its page
// empties the front buffer and leaves the back buffer, rewound, as it was.
TEST_F(SheetSideReadTest, ATwoSidedPassSharesThePlanAndKeepsTheBackBuffer) {
  Data().m_bDuplex = 1;
  Data().m_bScanPreconditions = 1;
  Data().m_bTransferPlanSet = 1;
  Data().m_bFrontSide = 0;
  ReadTransferState& front = Data().m_FrontReadState;
  front.lRemaining = front.lTransferCount = 3;
  front.lTransferBytes = 20000;
  front.lLastBytes = 5000;
  PageBuffer& frontBuffer = *Data().m_pPageFrontImageBuffer;
  PageBuffer& backBuffer = *Data().m_pPageBackImageBuffer;
  const char kept[] = "kept";
  frontBuffer.Write(kept, sizeof(kept));
  backBuffer.Write(kept, sizeof(kept));
  driver->ScanReadData(nullptr, 0);
  const ReadTransferState& back = Data().m_BackReadState;
  EXPECT_EQ(back.lRemaining, 3);
  EXPECT_EQ(back.lTransferCount, 3);
  EXPECT_EQ(back.lTransferBytes, 20000);
  EXPECT_EQ(back.lLastBytes, 5000);

  driver->rounds = {{3000, -4700}};
  EXPECT_EQ(RunUntilThrow([&] { driver->ScanReadDataNext(nullptr, 0); }), ZON_ERR_ENDZONE);
  EXPECT_EQ(Drain(), (Msgs{"data:3000"}));
  EXPECT_EQ(frontBuffer.GetSize(), 0u);
  EXPECT_EQ(backBuffer.GetSize(), sizeof(kept));
  EXPECT_EQ(backBuffer.GetPointer(), 0u);
  EXPECT_FALSE(backBuffer.m_bActive) << "the model sends each side by itself: nothing to replay";
}

// While TagSpreadSize is on, the end of a side forgets both sides' detected paper: the next
// sheet is measured afresh. Without it the detections stay.
TEST_F(SheetSideReadTest, TheEndOfASpreadSizeSideForgetsBothDetectedSheets) {
  for (const int32_t lMode : {0, 600}) {
    for (const int32_t lSpread : {1, 0}) {
      SCOPED_TRACE(std::to_string(lMode) + (lSpread ? " spread size" : " one side a page"));
      driver = MakeDriver();
      // A model that offers the spread-size page, which the KM-310 does not.
      Data().m_abTransferFeatures[1] = 1;
      Data().m_bSpreadSize = 1;
      Set("TagSpreadSize", lSpread);
      Data().m_bFrontSide = 1;
      for (km::driver::ScanRect& detected : Data().m_SpreadSizeDetect) {
        detected.paper[2] = SDKRatC(17, 2);
        detected.limit[3] = SDKRatC(11);
        detected.bValid = 1;
      }
      driver->PageProcessingDone(lMode);
      for (const km::driver::ScanRect& detected : Data().m_SpreadSizeDetect) {
        EXPECT_EQ(detected.bValid, lSpread ? 0 : 1);
        EXPECT_EQ(detected.paper[2], lSpread ? SDKRatC(0) : SDKRatC(17, 2));
        EXPECT_EQ(detected.limit[3], lSpread ? SDKRatC(0) : SDKRatC(11));
      }
    }
  }
}

}  // namespace
