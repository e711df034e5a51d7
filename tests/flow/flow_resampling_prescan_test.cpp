// The page read of the detection passes: into the page buffers or into a given buffer, block by
// block, ended by the short read at the page's end; and the receive of a page sent again, with
// its size notice.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "commands_window_fixture.h"
#include "driver/filter/FilterParams.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

using namespace km::driver;

// The scanner's rounds are the suite's: each delivers its bytes (of value 0x5A) and its status.
class PreScanDriver : public WindowSettingsDriver {
 public:
  struct Round {
    uint32_t bytes;
    int32_t status;
  };
  bool ReadRound(SDKMsgDataBaseC* pMsg, uint32_t dwBytes, int32_t* plStatus, int32_t) override {
    requested.push_back(dwBytes);
    if (rounds.empty()) throw ZON_ERR_SOFTWARE;
    const Round r = rounds.front();
    rounds.pop_front();
    std::fill(pMsg->GetPtr(), pMsg->GetPtr() + r.bytes, BYTE{0x5A});
    pMsg->SetSize(r.bytes);
    *plStatus = r.status;
    return r.status != 0;
  }
  // The rounds fill messages of the default size.
  bool LargeTransfersAvailable() override { return false; }
  void PlanReadTransfers(ReadTransferState* pRaster) override {
    ++plans;
    pRaster->lTransferBytes = pRaster->lLastBytes = 100;
    pRaster->lTransferCount = 3;
    pRaster->bStarted = 1;
    pRaster->Reset();
  }
  bool SizeNoticeProc(int32_t lFlag, const FILTERIMAGEREQUEST*, PageBuffer* pBuffer, int32_t) override {
    notices.push_back({lFlag, pBuffer != nullptr ? 1 : 0});
    return true;
  }
  // The processing of a held page, with stillFilter: a small grey page loaded from it, and the
  // margin of the block the page chain is given kept.
  CImageInfo* LoadJpegPage(PageBuffer* pBuffer, CFilterParams* pRecord) override {
    if (!stillFilter) return WindowSettingsDriver::LoadJpegPage(pBuffer, pRecord);
    return new CImageInfo(8, 4, 8, 1, PIXEL_ORDER);
  }
  CImageInfo* PageFilterProcess(CImageInfo* pImage, CFilterParams* pTIP, SHADINGDATA* pShading,
                                PageBufferList* pData) override {
    if (!stillFilter) return WindowSettingsDriver::PageFilterProcess(pImage, pTIP, pShading, pData);
    filtered = {pTIP->lMargin, pTIP->lBorderMode, pTIP->lBorderMarginMm};
    return pImage;
  }
  std::deque<Round> rounds;
  bool stillFilter = false;
  struct Margins {
    int32_t lMargin, lBorderMode, lBorderMarginMm;
    bool operator==(const Margins&) const = default;
  } filtered{};
  std::vector<uint32_t> requested;
  int32_t plans = 0;
  std::vector<std::vector<int32_t>> notices;
};

class FlowPreScanRead : public WindowSettingsTest {
 protected:
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<PreScanDriver>(); }
  void SetUp() override {
    WindowSettingsTest::SetUp();
    StartWindowed();
    SetRaster(10, 8, 2);
    Data().m_ScannerState.bScan = 1;  // the scanner scans: its rounds are the ones set here
  }
  // The front window's raster: pixels a line, bits per pixel, image composition; 30 lines.
  void SetRaster(int32_t lPixels, int32_t lBitsPerPixel, int32_t lComposition) {
    SideRasterRecord& raster = Data().m_CommandData.aSideRaster[0];
    raster.lPixelsPerLine = lPixels;
    raster.lBitsPerPixel = lBitsPerPixel;
    raster.lImageComposition = lComposition;
    const int32_t lSent = lBitsPerPixel == 1 ? (lPixels + 7) / 8 : lComposition == 5 ? lPixels * 3 : lPixels;
    raster.lBytesPerLine = (lSent + 1) / 2 * 2;
    raster.lLines = 30;
  }
  PreScanDriver& p() { return static_cast<PreScanDriver&>(*driver); }
  DriverPrivateData& Data() { return *driver->pM; }
  int32_t Read(int32_t lMode, PageBuffer* pBuffer) {
    return CodeOf([&] { driver->PreScanGetImage(lMode, pBuffer, nullptr); });
  }
};

TEST_F(FlowPreScanRead, APageIntoAGivenBuffer) {
  p().rounds = {{100, 0}, {100, 0}, {55, ZON_ERR_SHORTREAD}};
  Data().m_CommandData.SentWindow.lCompressionType = 0;
  PageBuffer buffer;
  EXPECT_EQ(Read(kPreScanIntoBuffer, &buffer), ZON_ERR_ENDZONE);
  EXPECT_EQ(p().plans, 1);
  EXPECT_EQ(p().requested, (std::vector<uint32_t>{100, 100, 100}));
  // The last block is cut to whole lines.
  EXPECT_EQ(buffer.GetSize(), 250u);
  EXPECT_EQ(buffer.GetPointer(), 0u);
  EXPECT_EQ(buffer.lLineBytes, 10);
  EXPECT_EQ(buffer.bJpeg, 0);
  EXPECT_EQ(Data().m_pPageFrontImageBuffer->GetSize(), 0u);
  EXPECT_EQ(Data().m_FrontReadState.bStarted, 0);
}

// The scanner sends a line of an odd byte count unpadded: the page keeps all its lines and the
// buffer the line size sent, not the window's size rounded up to even.
TEST_F(FlowPreScanRead, LinesOfAnOddByteCountAreKeptWhole) {
  struct Case {
    const char* name;
    int32_t lPixels, lBitsPerPixel, lComposition, lLineBytes;
  };
  const Case cases[] = {{"grey, 7 pixels", 7, 8, 2, 7}, {"colour, 5 pixels", 5, 8, 5, 15}};
  Data().m_CommandData.SentWindow.lCompressionType = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRaster(c.lPixels, c.lBitsPerPixel, c.lComposition);
    const uint32_t dwPage = 30u * static_cast<uint32_t>(c.lLineBytes);
    p().rounds = {{100, 0}, {100, 0}, {dwPage - 200, ZON_ERR_SHORTREAD}};
    PageBuffer buffer;
    EXPECT_EQ(Read(kPreScanIntoBuffer, &buffer), ZON_ERR_ENDZONE);
    EXPECT_EQ(buffer.GetSize(), dwPage);
    EXPECT_EQ(buffer.lLineBytes, c.lLineBytes);
  }
}

TEST_F(FlowPreScanRead, APageIntoThePageBuffers) {
  p().rounds = {{100, 0}, {40, ZON_ERR_SHORTREAD}};
  Data().m_CommandData.SentWindow.lCompressionType = kCompressionJpeg;
  EXPECT_EQ(Read(kPreScanIntoPageBuffers, nullptr), ZON_ERR_ENDZONE);
  const PageBuffer& front = *Data().m_pPageFrontImageBuffer;
  // JPEG data is kept as it came.
  EXPECT_EQ(front.GetSize(), 140u);
  EXPECT_EQ(front.bJpeg, 1);
  // A page held already is not read again.
  p().requested.clear();
  EXPECT_EQ(Read(kPreScanIntoPageBuffers, nullptr), ZON_ERR_ENDZONE);
  EXPECT_TRUE(p().requested.empty());
  EXPECT_EQ(front.GetSize(), 140u);
}

TEST_F(FlowPreScanRead, AFailedReadEndsThePage) {
  p().rounds = {{100, 0}, {0, ZON_ERR_PAPERJAM}};
  PageBuffer buffer;
  EXPECT_EQ(Read(kPreScanIntoBuffer, &buffer), ZON_ERR_PAPERJAM);
  EXPECT_EQ(buffer.GetSize(), 100u);
  EXPECT_TRUE(Logged("throw -4426"));
}

TEST_F(FlowPreScanRead, ReceiveWithTheSizeNoticeWhenTheSizeIsOpen) {
  struct Case {
    const char* name;
    int32_t autoSize;
    BYTE sizeKnown;
    BYTE sizeOnly;
    size_t notices;
  } cases[] = {
      {"size open", 1, 0, 0, 1},
      {"no automatic size", 0, 0, 0, 0},
      {"size known", 1, 1, 0, 0},
      {"the window re-samples for the size only", 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p().notices.clear();
    p().rounds = {{30, ZON_ERR_SHORTREAD}};
    d().Set(TagMember::TagAutoSize, c.autoSize);
    Data().m_ScanArea[0].bSizeNotice = c.sizeKnown;
    Data().m_bMulti_ReSamplingAutoSizeOnly[0] = c.sizeOnly;
    PageBuffer buffer;
    driver->ImageDataReceive(nullptr, 1, &buffer, 100, 1, 1, 1, 8, 0);
    EXPECT_EQ(buffer.GetSize(), 30u);
    EXPECT_EQ(p().notices.size(), c.notices);
  }
  EXPECT_TRUE(Logged("ImageDataReceive skip (lpScan->bSizeNotice)"));
}

TEST_F(FlowPreScanRead, ReceiveErrorsPassOn) {
  p().rounds = {{0, ZON_ERR_COVEROPEN}};
  PageBuffer buffer;
  EXPECT_EQ(CodeOf([&] { driver->ImageDataReceivePlain(0, 0, &buffer, 100, 0, 0, 1, 8, 0); }), ZON_ERR_COVEROPEN);
  p().rounds = {{20, ZON_ERR_SHORTREAD}};
  EXPECT_EQ(driver->ImageDataReceivePlain(0, 0, &buffer, 100, 0, 0, 1, 8, 0), 0);
}

// ---- The panel prescan ----

TEST_F(FlowPreScanRead, PanelPrescanOnlyWithItsPanel) {
  d().Set(TagMember::TagPreScan, 0);
  driver->PreScanFunction(3, nullptr);
  EXPECT_FALSE(Logged("PreScanFunction Start"));
  // Without the scan panel's prescan window the prescan is switched off for the page.
  d().Set(TagMember::TagPreScan, 1);
  driver->PreScanFunction(3, nullptr);
  EXPECT_EQ(d().Setting(TagMember::TagPreScan), 0);
  EXPECT_TRUE(Logged("PreScanFunction End(Prescan isn't done.)"));
}

// With Margin on, the prescan image's processing keeps the scan margin (the block's margin in
// pixels) around a page it finds, in millimetres, as the page delivered keeps it.
TEST_F(FlowPreScanRead, ThePrescanImageKeepsTheScanMarginWithMarginOn) {
  p().stillFilter = true;
  // The driver's own tags hold their values, as after the start of the driver.
  for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
  if (!Data().m_pPageFrontImageBuffer) Data().m_pPageFrontImageBuffer = std::make_unique<PageBuffer>();
  PageBuffer& front = *Data().m_pPageFrontImageBuffer;
  d().Set(TagMember::BorderMode, 1);
  struct Case {
    int32_t margin, marginMm, resolution;
    PreScanDriver::Margins filtered;
  };
  const Case cases[] = {
      {0, 10, 300, {118, 1, 0}},  // off: the block's own border
      {1, 10, 300, {118, 3, 10}},  // 118 px: 393 thousandths of an inch
      {1, 5, 200, {39, 3, 4}},     // 39 px: 195 thousandths, 4.97 mm cut to 4
      {1, 0, 300, {0, 3, 0}},
      {1, -5, 300, {-59, 1, 0}},  // no margin to keep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.margin << " " << c.marginMm << " " << c.resolution);
    d().Set(TagMember::Margin, c.margin);
    d().Set(TagMember::Marginmm, c.marginMm);
    d().Set(TagMember::XResolution, c.resolution);
    for (TagMember resolution : {TagMember::XResolution, TagMember::YResolution})
      driver->Tags().Member(resolution).SetRational(0, SDKRatC(c.resolution));
    front.Clear();
    const BYTE held[16] = {};
    front.Write(held, sizeof held);
    uint8_t record[sizeof(IMAGEINFOHEADER)] = {sizeof(IMAGEINFOHEADER)};
    ASSERT_EQ(driver->PrescanPrepareImage(record, nullptr), 0);
    EXPECT_EQ(p().filtered, c.filtered);
  }
}

TEST_F(FlowPreScanRead, PanelPrescanSkippedForAFeederPageAtAnotherStep) {
  d().Set(TagMember::TagPreScan, 1);
  d().Set(TagMember::Feeder, 3);
  d().Set(TagMember::ScanType, 0);
  driver->PreScanFunction(2, nullptr);
  EXPECT_FALSE(Logged("PreScanFunction Start"));
  EXPECT_EQ(d().Setting(TagMember::TagPreScan), 1);
}

}  // namespace
}  // namespace km::test
