// The model's filter thread on a thread of its own: scripted scan-queue messages in, m_qExtra
// read out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classlib/RegistryKey.h"
#include "devsim/Image.h"
#include "devsim/Renderer.h"
#include "driver/object/GammaShading.h"
#include "driver/object/RuvMsgPointer.h"
#include "filter_fixture.h"
#include "kit/base/ZonCodes.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "testsupport/Codes.h"

namespace {

using km::test::FilterOutput;
using km::test::FilterPage;

class FilterThread : public km::test::FilterThreadFixture {
 protected:
  // Lines [from, to) of a page whose line i holds the bytes of Ramp(width, i * 7).
  static std::vector<uint8_t> PageLines(int32_t width, int32_t from, int32_t to) {
    std::vector<uint8_t> bytes;
    for (int32_t y = from; y < to; ++y) {
      auto line = Ramp(static_cast<size_t>(width), static_cast<uint8_t>(y * 7));
      bytes.insert(bytes.end(), line.begin(), line.end());
    }
    return bytes;
  }
  void PutLines(const FilterPage& page, int32_t from, int32_t to) { PutData(PageLines(page.lTransferSync, from, to)); }
  // The messages of the output between the first window start and its window done.
  static std::vector<std::string> Between(const FilterOutput& out, const std::string& first, const std::string& last) {
    auto begin = std::find(out.lines.begin(), out.lines.end(), first);
    auto end = std::find(begin, out.lines.end(), last);
    return {begin, end == out.lines.end() ? end : end + 1};
  }
};

TEST_F(FilterThread, AGreyPageInBlocksReachesTheHostByteExact) {
  FilterPage page;
  PutPageStart(page);
  PutLines(page, 0, 3);
  PutLines(page, 3, 8);
  PutPageEnd();
  Put(new SDKMsgScanDoneC);
  Start();
  FilterOutput out = Collect();

  std::vector<std::string> expected = {"wstart"};
  for (const auto& tag : ImageTags(8, 1, 0, 16, 8)) expected.push_back(tag);
  for (const char* line : {"data 48", "data 80", "wdone", "next", "done"}) expected.push_back(line);
  EXPECT_EQ(out.lines, expected);
  EXPECT_EQ(out.bytes, PageLines(16, 0, 8));
  EXPECT_EQ(driver->m_lFilterWindowCount, 1);
  EXPECT_EQ(driver->m_dwCustomFilterThreadId, 0u);
  ASSERT_NE(driver->m_hFilterThread, nullptr);
  EXPECT_EQ(WaitForSingleObject(driver->m_hFilterThread, 0), WAIT_OBJECT_0);
}

TEST_F(FilterThread, AColourPageInPlanesReachesTheHostInPixels) {
  FilterPage page;
  page.lTrueSpp = 3;
  page.lPhotometric = 2;
  PutPageStart(page);
  // One line: 16 red samples, 16 green, 16 blue; 8 lines.
  std::vector<uint8_t> planes;
  for (int y = 0; y < 8; ++y)
    for (int c = 0; c < 3; ++c)
      for (int x = 0; x < 16; ++x) planes.push_back(static_cast<uint8_t>(c * 64 + x + y));
  PutData(planes);
  PutPageEnd();
  Put(new SDKMsgScanDoneC);
  Start();
  FilterOutput out = Collect();

  for (const auto& tag : ImageTags(8, 3, 2, 16, 8)) EXPECT_TRUE(out.Has(tag)) << tag;
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c) pixels.push_back(static_cast<uint8_t>(c * 64 + x + y));
  EXPECT_EQ(out.bytes, pixels);
}

// The scanner's colour: pixel-order lines, the record's transfer line width counting every sample.
TEST_F(FilterThread, AColourPageInPixelsReachesTheHostAsTheScannerSentIt) {
  FilterPage page;
  page.lTrueSpp = 3;
  page.lPhotometric = 2;
  page.lPlanar = 1;
  page.lTransferSync = page.lWidth * 3;
  PutPageStart(page);
  std::vector<uint8_t> pixels;
  for (int y = 0; y < page.lLength; ++y)
    for (int x = 0; x < page.lWidth; ++x)
      for (int c = 0; c < 3; ++c) pixels.push_back(static_cast<uint8_t>(c * 64 + x + 3 * y));
  PutData({pixels.begin(), pixels.begin() + 3 * page.lTransferSync});
  PutData({pixels.begin() + 3 * page.lTransferSync, pixels.end()});
  PutPageEnd();
  Put(new SDKMsgScanDoneC);
  Start();
  FilterOutput out = Collect();

  for (const auto& tag : ImageTags(8, 3, 2, 16, 8)) EXPECT_TRUE(out.Has(tag)) << tag;
  EXPECT_EQ(out.bytes, pixels) << "every line once, none padded";
}

// Pages above one message: grey in messages of 1,048,576 bytes, colour in whole lines.
TEST_F(FilterThread, LargePagesAreCutIntoMessagesOfAtMostOneMegabyte) {
  struct Case {
    int32_t spp, width, lines;
    std::vector<uint32_t> sizes;
  };
  const Case cases[] = {{1, 2048, 600, {1048576, 180224}},
                        {3, 1000, 400, {349u * 3000u, 51u * 3000u}}};
  for (const Case& c : cases) {
    SetUp();
    FilterPage page;
    page.lWidth = page.lTransferSync = c.width;
    page.lLength = c.lines;
    page.lTrueSpp = c.spp;
    page.lPhotometric = c.spp == 3 ? 0 : 1;
    PutPageStart(page);
    PutData(std::vector<uint8_t>(static_cast<size_t>(c.width) * c.spp * 50, 7));  // a block of 50 lines
    for (int32_t y = 50; y < c.lines; y += 50) PutData(std::vector<uint8_t>(static_cast<size_t>(c.width) * c.spp * 50, 7));
    PutPageEnd();
    Put(new SDKMsgScanDoneC);
    // The whole page at once: the page is filtered whole.
    driver->m_lpregGeneral = std::make_unique<CRegistryKey>();
    ASSERT_EQ(driver->m_lpregGeneral->CreateCurrentUser("Software\\Tarvex Imaging Inc.\\FilterTest\\General"),
              ERROR_SUCCESS);
    driver->m_lpregGeneral->SetDWORD(1, "Page Process");
    Start();
    FilterOutput out = Collect();
    EXPECT_EQ(out.sizes, c.sizes) << "spp " << c.spp;
    TearDown();
  }
}

TEST_F(FilterThread, PageModeFromTheSwitchOrTheScannerStateJoinsTheBlocks) {
  struct Case {
    const char* name;
    bool bSwitch;
    uint32_t dwStateTag;  // sent as TAG_RV_DRIVER_SCANNER_STATE after the record; 0: none
    int pageCalls;
    std::vector<uint32_t> sizes;
  };
  const Case cases[] = {{"block mode", false, 0, 0, {48, 80}},
                        {"Page Process", true, 0, 1, {128}},
                        {"scanner-state bit 1", false, 0x2 | FilterPage().dwState, 1, {128}}};
  for (const Case& c : cases) {
    SetUp();
    if (c.bSwitch) {
      driver->m_lpregGeneral = std::make_unique<CRegistryKey>();
      ASSERT_EQ(driver->m_lpregGeneral->CreateCurrentUser("Software\\Tarvex Imaging Inc.\\FilterTest\\General"),
                ERROR_SUCCESS);
      driver->m_lpregGeneral->SetDWORD(1, "Page Process");
    }
    FilterPage page;
    PutPageStart(page);
    if (c.dwStateTag) PutLong(TAG_RV_DRIVER_SCANNER_STATE, static_cast<int32_t>(c.dwStateTag));
    PutLines(page, 0, 3);
    PutLines(page, 3, 8);
    PutPageEnd();
    Put(new SDKMsgScanDoneC);
    Start();
    FilterOutput out = Collect();
    EXPECT_EQ(out.sizes, c.sizes) << c.name;
    EXPECT_EQ(out.bytes, PageLines(16, 0, 8)) << c.name;
    EXPECT_EQ(driver->pageCalls, c.pageCalls) << c.name;
    // A page filtered whole announces its parameters again after the page filter.
    EXPECT_EQ(out.Count("tag 0x101=8"), c.pageCalls ? 2 : 1) << c.name;
    if (c.bSwitch) driver->m_lpregGeneral->DeleteValue("Page Process");
    TearDown();
  }
}

// A page whose data ends before its length is a page the scanner did not finish: it ends with
// ZON_ERR_HARDWARE and no line is made up for it (neither black in line art nor white in grey).
// Lines handed on block by block before the end stay what they were; a bottom-up page, which
// goes out last line first at its end, and a page without data hand on nothing.
TEST_F(FilterThread, AShortPageEndsWithAnErrorAndNothingMadeUp) {
  struct Case {
    const char* name;
    int32_t trueBps;
    uint32_t state;
    int32_t lines;  // lines of data that come (of 10)
    int32_t linesOut;
  };
  const Case cases[] = {{"grey", 8, 0, 6, 6},
                        {"1-bit", 1, 0, 6, 6},
                        {"bottom-up", 8, 1u << 16, 6, 0},
                        {"no data", 8, 0, 0, 0}};
  for (const Case& c : cases) {
    SetUp();
    FilterPage page;
    page.lLength = 10;
    page.lTrueBps = c.trueBps;
    page.lBps = c.trueBps;
    page.lWidth = page.lTransferSync * 8 / c.trueBps;  // pixels of the 16-byte lines
    page.dwState |= c.state;
    PutPageStart(page);
    if (c.lines > 0) {
      PutLines(page, 0, 3);
      PutLines(page, 3, c.lines);
    }
    PutPageEnd();
    Put(new SDKMsgScanDoneC);
    Start();
    FilterOutput out = Collect();
    EXPECT_TRUE(out.Has("error -4431")) << c.name;
    EXPECT_EQ(out.bytes, PageLines(16, 0, c.linesOut)) << c.name;
    TearDown();
  }
}

TEST_F(FilterThread, BlocksAreCutAtTheImageLength) {
  FilterPage page;
  page.lLength = 10;
  PutPageStart(page);
  PutLines(page, 0, 4);
  PutLines(page, 4, 8);
  PutLines(page, 8, 12);
  PutData(Ramp(15, 0));  // shorter than one line: rounded to nothing
  PutPageEnd();
  Put(new SDKMsgScanDoneC);
  Start();
  FilterOutput out = Collect();
  EXPECT_EQ(out.sizes, (std::vector<uint32_t>{64, 64, 32}));
  EXPECT_EQ(out.bytes, PageLines(16, 0, 10));
}

TEST_F(FilterThread, LinesAboveTheUpperOffsetAreDropped) {
  FilterPage page;
  page.lUpperOffset = 100;
  page.lLength = 92;
  PutPageStart(page);
  PutLines(page, 0, 64);
  PutLines(page, 64, 128);
  PutLines(page, 128, 192);
  PutPageEnd();
  Put(new SDKMsgScanDoneC);
  Start();
  FilterOutput out = Collect();
  // The first block vanishes, the second keeps its last 28 lines, the third stays whole.
  EXPECT_EQ(out.sizes, (std::vector<uint32_t>{28 * 16, 64 * 16}));
  EXPECT_EQ(out.bytes, PageLines(16, 100, 192));
}

TEST_F(FilterThread, AJpegPageStaysJpegOrIsMadeRawAsTheHostAsked) {
  struct Case {
    const char* name;
    int32_t jpegMode;
  };
  for (const Case& c : {Case{"kept", 6}, Case{"made raw", 1}}) {
    SetUp();
    FilterPage page;
    page.lCompression = 6;
    page.lJpegMode = c.jpegMode;
    page.lLength = 4;
    PutPageStart(page);
    PutLong(TAG_COMPRESSION, 6);
    Put(new SDKMsgTagRatC(TAG_XRESOLUTION, 300, 1));
    Put(new SDKMsgTagRatC(TAG_YRESOLUTION, 200, 1));
    // A page kept JPEG is a stream (its repair needs one); the test's decoder takes any bytes.
    std::vector<uint8_t> data = Ramp(64, 0);
    if (c.jpegMode == 6) data = km::devsim::EncodeJpeg(km::devsim::Image(16, 4, 1, 300, 0x80), 80);
    PutData(std::vector<uint8_t>(data.begin(), data.begin() + 40));
    PutData(std::vector<uint8_t>(data.begin() + 40, data.end()));
    PutPageEnd();
    // A raw page after it goes block by block, announced once.
    FilterPage raw;
    PutPageStart(raw);
    PutLines(raw, 0, 8);
    PutPageEnd();
    Put(new SDKMsgScanDoneC);
    Start();
    FilterOutput out = Collect();
    EXPECT_EQ(out.Count("tag 0x101=8"), 1) << c.name;
    const auto second = std::find(out.lines.begin(), out.lines.end(), "next");
    ASSERT_NE(second, out.lines.end());
    ASSERT_GE(out.bytes.size(), 128u) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.end() - 128, out.bytes.end()), PageLines(16, 0, 8)) << c.name;
    out.bytes.resize(out.bytes.size() - 128);
    out.sizes.pop_back();

    EXPECT_TRUE(out.Has("tag 0x103=6")) << c.name;  // the scanner's compression is passed on
    EXPECT_TRUE(out.Has("rat 0x11a=300/1")) << c.name;
    if (c.jpegMode == 6) {
      EXPECT_EQ(out.sizes, std::vector<uint32_t>{static_cast<uint32_t>(data.size())}) << c.name;
      EXPECT_EQ(out.bytes, data) << c.name;
      EXPECT_FALSE(out.Has("tag 0x103=1")) << c.name;
      EXPECT_EQ(driver->decodeCalls, 0) << c.name;
    } else {
      // Decoded 8-bit grey: Compression 1, photometric interpretation 0, so the bytes go inverted.
      EXPECT_EQ(driver->decodeCalls, 1) << c.name;
      auto wdone = std::find(out.lines.begin(), out.lines.end(), "wdone");
      auto raw = std::find(out.lines.begin(), out.lines.end(), "tag 0x103=1");
      EXPECT_LT(raw, wdone) << c.name;
      std::vector<uint8_t> expected = Ramp(64, 0);
      for (auto& b : expected) b = static_cast<uint8_t>(~b);
      EXPECT_EQ(out.bytes, expected) << c.name;
    }
    TearDown();
  }
}

TEST_F(FilterThread, TagSuppressJobSepDropsJobSepDetectedForOnePage) {
  FilterPage page;
  for (int sheet = 0; sheet < 2; ++sheet) {
    PutPageStart(page);
    if (sheet == 0) PutLong(TAG_RV_DRIVER_SUPPRESS_JOBSEP, 1);
    PutLong(TAG_JOBSEPDETECTED, 1);
    PutLines(page, 0, 8);
    PutPageEnd();
  }
  Put(new SDKMsgScanDoneC);
  Start();
  FilterOutput out = Collect();
  EXPECT_EQ(out.Count("tag 0x5a8=1"), 1);
  auto second = std::find(out.lines.begin(), out.lines.end(), "next") + 1;
  EXPECT_NE(std::find(second, out.lines.end(), "tag 0x5a8=1"), out.lines.end());
  EXPECT_FALSE(out.Has("tag 0x884=1"));
}

// A page that is not processed goes on as it came, less what it owns by address: the records and
// blocks are given back (the sanitizer sees a leak otherwise). A pointer record of a kind the
// driver does not know is not its to give back: its tag is delivered as it came.
TEST_F(FilterThread, TheRecordsOfAPageThatIsNotProcessedAreFreed) {
  FilterPage page;
  PutPageStart(page, false);
  Put(new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(new AddonParamRecord)));
  Put(new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(new DeskewParamRecord)));
  Put(new SDKMsgTagLongC(TAG_RV_DRIVER_GAMMADATAPOINTER, static_cast<void*>(new GAMMACOLORDATA)));
  auto* shading = new SHADINGDATA;
  shading->pbShadingDataGray.assign(64, 1);
  Put(new SDKMsgTagLongC(TAG_RV_DRIVER_FRONTBACKSHADINGPOINTER, static_cast<void*>(shading)));
  Put(new SDKMsgTagLongC(TAG_RV_DRIVER_OCR_STR_POINTER, static_cast<void*>(new uint8_t[32])));
  struct UnknownRecord {
    int32_t lKind = 9;
  } unknown;
  Put(new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(&unknown)));
  PutLong(TAG_BITSPERSAMPLE, 8);
  PutLines(page, 0, 8);
  PutPageEnd();
  Put(new SDKMsgScanDoneC);
  Start();
  FilterOutput out = Collect();
  const std::string unknownTag =
      "tag 0x879=" + std::to_string(static_cast<int32_t>(reinterpret_cast<uintptr_t>(&unknown)));
  EXPECT_EQ(out.lines,
            (std::vector<std::string>{"wstart", unknownTag, "tag 0x102=8", "data 128", "wdone", "next", "done"}));
}

TEST_F(FilterThread, SideInformationFollowsThePageData) {
  FilterPage page;
  PutPageStart(page);
  PutLines(page, 0, 8);
  Put(new RuvMsgPointerC(new SDKMsgTagLongC(0x72B, 5)));
  PutPageEnd();
  Put(new SDKMsgErrorC(ZON_ERR_BATCHSEP));  // passes, the batch goes on
  Put(new SDKMsgScanDoneC);
  Start();
  FilterOutput out = Collect();
  EXPECT_EQ(Between(out, "data 128", "wdone"), (std::vector<std::string>{"data 128", "tag 0x72b=5", "wdone"}));
  EXPECT_TRUE(out.Has("error -4464"));
  EXPECT_EQ(out.lines.back(), "done");
}

TEST_F(FilterThread, TheDriverEndingMidBatchEndsItWithOneErrorAfterTheDrain) {
  FilterPage page;
  driver->ScanThreadStarted();  // this thread stands for the scan thread, which the drain waits for
  PutPageStart(page);
  PutLines(page, 0, 4);
  Start();
  // The first block is out: the driver ends, then the rest of the batch arrives.
  std::unique_ptr<SDKMsgC> first;
  for (int i = 0; i < 7; ++i) first.reset(driver->QueueExtra().GetBuffer(20000, nullptr, 0));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->GetType(), SDK_MSG_DATA);
  driver->pM->m_bDriverTerminated = 1;
  PutLines(page, 4, 8);
  PutPageEnd();
  Put(new SDKMsgScanDoneC);
  driver->ScanThreadFinished();
  FilterOutput out = Collect();
  EXPECT_EQ(out.lines, std::vector<std::string>{"error -4433"});
  EXPECT_TRUE(driver->input.IsEmpty());
  EXPECT_EQ(driver->m_bFilterThreadEnded, 1);
}

// Out of memory in the block filter, at a data block (block mode) or at the page end (page
// mode, the window done in hand): the address-space map is asked for, the input is drained while
// the scan thread runs, each window done lets it past its scan-ahead wait, and one error reaches
// the host.
TEST_F(FilterThread, OutOfMemoryDrainsTheScanQueueAndDeliversOneError) {
  struct Case {
    const char* name;
    SDKHostRational widthScale;  // not 1: the page is filtered whole
  };
  for (const Case& c : {Case{"at a block", {1, 1}}, Case{"at the page end", {1, 2}}}) {
    SetUp();
    SetWriteLogMode(1);
    SDKScanQueueC& scan = driver->QueueScan();
    scan.SetMaxBytes(0xFFFFFFFF);
    scan.SetMaxPagesAhead(1);  // a window done waits for FinishedWindow
    driver->pInput = &scan;
    // A block fails in the block chain; a page filtered whole fails in the page chain (its
    // length step gives it all its lines, so no padding block is filtered after it).
    driver->failBlockAt = 1;
    driver->failPageAt = 1;
    std::atomic<bool> released{false};
    std::thread scanThread([&] {
      driver->ScanThreadStarted();
      scan.PutBuffer(new SDKMsgWindowStartC(1));
      scan.PutBuffer(new SDKMsgTagLongC(INTERNAL_TAG_PROCESS_THIS_PAGE, 1));
      auto* record = new ForwardTagsRecord;
      record->lImageWidth = record->lTrueImageWidth = record->lTransferWidthSync = 16;
      record->lImageLength = record->lAddScaleLength = 8;
      record->lBitsPerSample = record->lTrueBitsPerSample = 8;
      record->lSamplesPerPixel = record->lTrueSamplesPerPixel = 1;
      record->lPhotometricInterpretation = 1;
      record->lScannerState = static_cast<int32_t>(FilterPage().dwState);
      record->ratImageWidthPercentage = c.widthScale;
      record->ratImageLengthPercentage = {1, 1};
      scan.PutBuffer(new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(record)));
      auto* data = new SDKMsgDataC<0x1000>();
      data->SetSize(64);
      scan.PutBuffer(data);
      scan.PutBuffer(new SDKMsgWindowDoneC);
      released = true;
      scan.PutBuffer(new SDKMsgErrorC(ZON_ERR_CANCEL));
      driver->ScanThreadFinished();
    });
    Start();
    FilterOutput out = Collect();
    scanThread.join();
    EXPECT_TRUE(released) << c.name;
    EXPECT_TRUE(scan.IsEmpty()) << c.name;
    auto errors = std::count_if(out.lines.begin(), out.lines.end(),
                                [](const std::string& l) { return l.rfind("error", 0) == 0; });
    EXPECT_EQ(errors, 1) << c.name;
    EXPECT_EQ(out.lines.back(), "error -4500") << c.name;
    EXPECT_EQ(driver->m_bFilterThreadEnded, 1) << c.name;
    const auto log = km::test::DriverLogMessages(m_root);
    EXPECT_NE(std::find(log.begin(), log.end(), "Error -4500 occurred in CustomFilterPages"), log.end()) << c.name;
    TearDown();
  }
}

TEST_F(FilterThread, AScanDoneWithAPageOpenEndsTheBatchAndFreesThePage) {
  FilterPage page;
  PutPageStart(page);
  Put(new SDKMsgTagLongC(TAG_RV_DRIVER_GAMMADATAPOINTER, static_cast<void*>(new GAMMACOLORDATA)));
  PutLines(page, 0, 4);
  Put(new SDKMsgScanDoneC);
  Start();
  FilterOutput out = Collect();
  EXPECT_EQ(out.lines.back(), "done");
  EXPECT_EQ(driver->m_dwCustomFilterThreadId, 0u);
}

// A filter failure ends with its batch. The next batch's set-up clears it before the batch's
// threads start, so the scan thread's puts go into the scan queue even when it reaches them
// before its filter thread has begun (here: the filter thread starts only after the first put).
TEST_F(FilterThread, AFailureEndsWithItsBatchEvenBeforeTheNextFilterThreadBegins) {
  // A short page: the batch ends with ZON_ERR_HARDWARE and the filter thread's failure mark.
  FilterPage page;
  PutPageStart(page);
  PutLines(page, 0, 4);
  PutPageEnd();
  Put(new SDKMsgScanDoneC);
  Start();
  ASSERT_TRUE(Collect().Has("error -4431"));
  ASSERT_EQ(driver->m_bFilterThreadEnded, 1);

  // The next batch: set up as the page flow does it, then its scan thread puts the page's window
  // start while its filter thread has not started yet.
  driver->PrepareFilters();
  driver->pInput = &driver->QueueScan();
  driver->ScanThreadStarted();
  auto* windowStart = new SDKMsgWindowStartC(1);
  const int32_t code = km::test::CodeOf([&] { driver->PutBufferToQueue(&driver->QueueScan(), windowStart); });
  if (code != 0) delete windowStart;  // refused, not queued
  ASSERT_EQ(code, 0) << "the scan thread's first put of the next batch";
  driver->PutBufferToQueue(&driver->QueueScan(), new SDKMsgWindowDoneC);
  driver->PutBufferToQueue(&driver->QueueScan(), new SDKMsgNextPageC);
  driver->PutBufferToQueue(&driver->QueueScan(), new SDKMsgScanDoneC);
  driver->ScanThreadFinished();
  Start();
  FilterOutput out = Collect();
  EXPECT_EQ(out.lines, (std::vector<std::string>{"wstart", "wdone", "next", "done"}));
  EXPECT_EQ(driver->m_bFilterThreadEnded, 0);
}

}  // namespace
