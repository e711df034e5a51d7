// The blank-skip parameters: the threshold of a level and the parameters file "RuvScanParam.dat"
// in the maker's shared-files folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "commands_window_fixture.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/PelmoDriverC.h"
#include "support/TransportTest.h"
#include "testsupport/TempRoot.h"

namespace km::test {
namespace {

class FlowBlankSkipParameters : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    driver = std::make_unique<PelmoDriverC>();
    driver->pM->SetNewDriverValues();
    driver->pM->SetModelValues(true);
  }
  void TearDown() override {
    driver.reset();
    TempRootTest::TearDown();
  }
  // The parameters file with the lines of the module's section.
  void WriteParameters(const std::vector<std::string>& lines) {
    const std::string path = m_root.Host("C:\\Program Files\\Tarvex Imaging\\Shared Files\\RuvScanParam.dat");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path);
    out << "[" << km::driver::ModuleSection() << "_BlankSkip]\n";
    for (const std::string& line : lines) out << line << "\n";
  }
  std::vector<double> Plus() const {
    return std::vector<double>(driver->pM->m_adBlankSkipPlus, driver->pM->m_adBlankSkipPlus + 20);
  }
  static std::vector<double> DefaultPlus() {
    std::vector<double> plus{100, 0.0, 150, 0.0, 200, 0.0, 240, 0.0, 300, 0.8, 400, 1.1, 600, 1.8};
    plus.resize(20, 0.0);
    return plus;
  }
  std::unique_ptr<PelmoDriverC> driver;
};

TEST_F(FlowBlankSkipParameters, ThresholdOfALevel) {
  struct Case {
    int32_t level, productMax, threshold;
  } cases[] = {
      {0, 40087, 0},     {10, 40087, 250},   {49, 40087, 1225},  {50, 40087, 1250},
      {75, 40087, 20668}, {100, 40087, 40087}, {50, 1250, 1250}, {100, 1250, 1250},
  };
  for (const Case& c : cases) {
    driver->pM->m_BlankSkip.ProductMaxLimitDotCount() = c.productMax;
    EXPECT_EQ(driver->BlankSkipThreshold(c.level), c.threshold) << c.level << " " << c.productMax;
  }
}

TEST_F(FlowBlankSkipParameters, WithoutTheFileTheDefaultsStay) {
  driver->ReadBlankSkipParameters();
  EXPECT_EQ(driver->pM->m_BlankSkip.ProductMaxLimitDotCount(), 40087);
  EXPECT_EQ(driver->pM->m_BlankSkip.Default(), 10);
  EXPECT_EQ(Plus(), DefaultPlus());
}

TEST_F(FlowBlankSkipParameters, ValuesOfTheFile) {
  WriteParameters({"ProductMaxLimitDotCount=30000", "Max=90", "Min=1", "Default=20", "TurningPoint=60",
                   "TurningPointDotCount=7000", "BlankSkipPlusLength=4", "BlankSkipPlus_0=300",
                   "BlankSkipPlus_1=0.25", "BlankSkipPlus_3=1.5e0"});
  driver->ReadBlankSkipParameters();
  BlankSkipParameters& p = driver->pM->m_BlankSkip;
  EXPECT_EQ(p.MaxLimitDotCount(), 1931188);
  EXPECT_EQ(p.ProductMaxLimitDotCount(), 30000);
  EXPECT_EQ(p.Max(), 90);
  EXPECT_EQ(p.Min(), 1);
  EXPECT_EQ(p.Default(), 20);
  EXPECT_EQ(p.lTurningPoint, 60);
  EXPECT_EQ(p.lTurningPointDotCount, 7000);
  std::vector<double> plus = DefaultPlus();
  plus[0] = 300;
  plus[1] = 0.25;
  plus[2] = 0.0;  // missing: "0.0"
  plus[3] = 1.5;
  EXPECT_EQ(Plus(), plus);
}

TEST_F(FlowBlankSkipParameters, LengthOfTheCorrectionTable) {
  struct Case {
    const char* name;
    std::string length;
    int32_t read;  // values taken from the file (each 7.0)
  } cases[] = {
      {"missing: 14", "", 14},
      {"25 reads the 20 of the table", "BlankSkipPlusLength=25", 20},
      {"negative reads none", "BlankSkipPlusLength=-3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    if (!c.length.empty()) lines.push_back(c.length);
    for (int i = 0; i < 25; ++i) lines.push_back("BlankSkipPlus_" + std::to_string(i) + "=7.0");
    WriteParameters(lines);
    driver->pM->SetModelValues(true);
    driver->ReadBlankSkipParameters();
    std::vector<double> expected = DefaultPlus();
    for (int32_t i = 0; i < c.read; ++i) expected[static_cast<size_t>(i)] = 7.0;
    EXPECT_EQ(Plus(), expected);
  }
}

TEST_F(FlowBlankSkipParameters, ATextFillingTheReadBufferCountsAsZero) {
  WriteParameters({"BlankSkipPlusLength=2", "BlankSkipPlus_0=" + std::string(300, '9'), "BlankSkipPlus_1=2.5"});
  driver->ReadBlankSkipParameters();
  EXPECT_DOUBLE_EQ(Plus()[0], 0.0);
  EXPECT_DOUBLE_EQ(Plus()[1], 2.5);
}

// ---- The blank test of a held page ----

// The page image is a small grey page and the chain passes it on; the blank test's answer is the
// suite's.
class WhitePaperDriver : public WindowSettingsDriver {
 public:
  CImageInfo* LoadJpegPage(PageBuffer*, CFilterParams* pRecord) override {
    ++loads;
    holeBits = pRecord->dwScannerState2 & 0x30;
    return new CImageInfo(16, 16, 8, 1, 0);
  }
  CImageInfo* PrepareFilterImage(CImageInfo* pImage, CFilterParams*, SHADINGDATA*) override { return pImage; }
  CImageInfo* PageFilterProcess(CImageInfo* pImage, CFilterParams*, SHADINGDATA*, PageBufferList*) override {
    return pImage;
  }
  // The suite's settings are plain values of its own, which the page's forward tags do not read:
  // the filter record starts empty.
  void ScanForwardTagsPage(CFilterParams* pRecord, uint8_t, int32_t, uint8_t, int32_t, int32_t) override {
    *pRecord = CFilterParams{};
  }
  BOOL IsBlankPage(CImageInfo* pImage, int32_t a, int32_t b, int32_t lThreshold) override {
    tests.push_back({pImage != nullptr ? 1 : 0, a, b, lThreshold});
    if (!answers.empty()) {
      const bool next = answers.front();
      answers.erase(answers.begin());
      return next ? TRUE : FALSE;
    }
    return blank ? TRUE : FALSE;
  }
  // The blank skip's neighbours: the page read fills the front buffer with the next sheet, the
  // erase empties the buffers, the skipped page's reset is recorded.
  bool IsBlankSkipByScanner() override { return byScanner; }
  [[noreturn]] void PreScanGetImage(int32_t lMode, PageBuffer*, const km::driver::ReceiveValues*) override {
    reads.push_back(lMode);
    if (sheets-- <= 0) throw ZON_ERR_NOPAGE;
    const char page[] = "next";
    pM->m_pPageFrontImageBuffer->Write(page, sizeof page);
    throw ZON_ERR_ENDZONE;
  }
  void DataErase(int32_t a, int32_t bFront, int32_t bBack) override {
    WindowSettingsDriver::DataErase(a, bFront, bBack);
    if (eraseEmpties) ClearPageBuffers(bFront, bBack);
  }
  void PageProcessingDone(int32_t lMode) override { done.push_back(lMode); }
  void ScanAheadHeaviest() override { ++heaviest; }
  void SetScanAhead(int32_t) override { ++scanStarts; }
  int32_t scanStarts = 0;
  std::vector<bool> answers;
  bool eraseEmpties = false;
  bool byScanner = false;
  int32_t sheets = 0;
  std::vector<int32_t> reads;
  std::vector<int32_t> done;
  int32_t heaviest = 0;
  int32_t loads = 0;
  uint32_t holeBits = 0;
  std::vector<std::vector<int32_t>> tests;
  bool blank = true;
};

class FlowWhitePaper : public WindowSettingsTest {
 protected:
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<WhitePaperDriver>(); }
  void SetUp() override {
    WindowSettingsTest::SetUp();
    StartWindowed();
    d().Set(TagMember::BlankSkipSliceNew, 10);
    d().Set(TagMember::DocumentPlace, 2);
  }
  WhitePaperDriver& w() { return static_cast<WhitePaperDriver&>(*driver); }
  DriverPrivateData& Data() { return *driver->pM; }
  void Hold(std::unique_ptr<PageBuffer>& buffer) {
    const char page[] = "page";
    buffer->Write(page, sizeof page);
  }
};

TEST_F(FlowWhitePaper, NoPageOrAnExaminedPageIsNotBlank) {
  EXPECT_EQ(driver->WhitePaperSkip(), 0);
  Hold(Data().m_pPageFrontImageBuffer);
  Data().m_pPageFrontImageBuffer->bBlankChecked = 1;
  EXPECT_EQ(driver->WhitePaperSkip(), 0);
  EXPECT_TRUE(w().tests.empty());
  EXPECT_TRUE(w().erased.empty());
}

TEST_F(FlowWhitePaper, LevelZeroNeverSkips) {
  d().Set(TagMember::BlankSkipSliceNew, 0);
  Hold(Data().m_pPageFrontImageBuffer);
  EXPECT_EQ(driver->WhitePaperSkip(), 0);
  EXPECT_TRUE(w().tests.empty());
  EXPECT_EQ(Data().m_pPageFrontImageBuffer->bBlankChecked, 1);
  EXPECT_EQ(Data().m_ScannerState.bBlankSkipProcDoneYes, 1);
}

TEST_F(FlowWhitePaper, ABlankPageIsFilteredTestedAndErased) {
  Data().m_CommandData.ReSamplingMode = {1, 1, 1};
  Hold(Data().m_pPageBackImageBuffer);
  Data().m_bFrontSide = 0;
  EXPECT_EQ(driver->WhitePaperSkip(), 1);
  EXPECT_EQ(w().loads, 1);
  EXPECT_EQ(w().tests, (std::vector<std::vector<int32_t>>{{1, 0, 128, 250}}));
  const PageBuffer& back = *Data().m_pPageBackImageBuffer;
  EXPECT_EQ(back.bImageFilterDone, 1);
  EXPECT_EQ(back.bBlankChecked, 1);
  // The back side's re-sampling ends (which clears the page's detection states) and its kept
  // data goes.
  EXPECT_EQ(DataOf(0xC4), (std::vector<Bytes>{{0x01}}));
  EXPECT_EQ(Data().m_ScannerState.bBlankSkipProcDoneYes, 0);
  EXPECT_EQ(w().erased, (std::vector<std::string>{"back"}));
  // A second test of the page answers at once.
  EXPECT_EQ(driver->WhitePaperSkip(), 0);
  EXPECT_EQ(w().tests.size(), 1u);
}

TEST_F(FlowWhitePaper, AFilteredPageIsNotFilteredAgain) {
  d().Set(TagMember::BlankSkipSliceNew, 49);
  Hold(Data().m_pPageFrontImageBuffer);
  PageBuffer& front = *Data().m_pPageFrontImageBuffer;
  front.bImageFilterDone = 1;
  front.pPage = new CImageInfo(16, 16, 8, 1, 0);
  w().blank = false;
  EXPECT_EQ(driver->WhitePaperSkip(), 0);
  EXPECT_EQ(w().loads, 0);
  EXPECT_EQ(w().tests, (std::vector<std::vector<int32_t>>{{1, 0, 128, 1225}}));
  EXPECT_TRUE(w().erased.empty());
}

TEST_F(FlowWhitePaper, HoleDeletionKeepsTheReSampledPage) {
  Data().m_CommandData.ReSamplingMode = {1, 1, 1};
  d().Set(TagMember::TagDeleteHole, 1);
  d().Set(TagMember::TagBlankSkipMode, 1);
  Hold(Data().m_pPageFrontImageBuffer);
  EXPECT_EQ(driver->WhitePaperSkip(), 1);
  EXPECT_EQ(w().holeBits, 0x30u);
  EXPECT_TRUE(DataOf(0xC4).empty());
  EXPECT_EQ(w().erased, (std::vector<std::string>{"front"}));
}

TEST_F(FlowWhitePaper, ClearingTheBuffersForgetsTheExaminedPage) {
  Hold(Data().m_pPageFrontImageBuffer);
  EXPECT_EQ(driver->WhitePaperSkip(), 1);
  driver->ClearPageBuffers(1, 1);
  const PageBuffer& front = *Data().m_pPageFrontImageBuffer;
  EXPECT_EQ(front.GetSize(), 0u);
  EXPECT_EQ(front.pPage, nullptr);
  EXPECT_EQ(front.bImageFilterDone, 0);
  EXPECT_EQ(front.bBlankChecked, 0);
  // The next page held there is examined again.
  Hold(Data().m_pPageFrontImageBuffer);
  EXPECT_EQ(driver->WhitePaperSkip(), 1);
  EXPECT_EQ(w().tests.size(), 2u);
}

TEST_F(FlowWhitePaper, UnderSimulationNoPageIsBlank) {
  Hold(Data().m_pPageFrontImageBuffer);
  driver->SDKDevC::SetStateFlag(true);
  EXPECT_EQ(driver->WhitePaperSkip(), 0);
  driver->SDKDevC::SetStateFlag(false);
  EXPECT_EQ(w().tests.size(), 1u);
  EXPECT_TRUE(w().erased.empty());
}

// ---- The blank-page skip ----

TEST_F(FlowWhitePaper, BlankSkipOnlyForTheFirstWindowsWithItsReadPageBit) {
  Hold(Data().m_pPageFrontImageBuffer);
  d().Set(TagMember::TagReadPage, 0);
  driver->BlankSkipFunction(3, nullptr);
  d().Set(TagMember::TagReadPage, 4);
  w().window = 2;
  driver->BlankSkipFunction(3, nullptr);
  EXPECT_TRUE(w().tests.empty());
  EXPECT_FALSE(Logged("BlankSkipFunction Start"));
}

TEST_F(FlowWhitePaper, BlankSkipOfAnExaminedPageReturnsAtOnce) {
  d().Set(TagMember::TagReadPage, 4);
  Hold(Data().m_pPageFrontImageBuffer);
  Data().m_ScannerState.bBlankSkipProcDoneYes = 1;
  driver->BlankSkipFunction(3, nullptr);
  EXPECT_TRUE(Logged("BlankSkipFunction return m_ScannerState"));
  w().byScanner = true;
  Data().m_BlankSkipFlags.Set(false);
  driver->BlankSkipFunction(3, nullptr);
  EXPECT_TRUE(Logged("BlankSkipFunction return lpWindow"));
  EXPECT_TRUE(w().tests.empty());
}

TEST_F(FlowWhitePaper, ABlankSheetIsDroppedAndTheNextOneTested) {
  d().Set(TagMember::TagReadPage, 4);
  w().byScanner = true;
  w().answers = {true, false};
  w().sheets = 2;
  w().eraseEmpties = true;
  driver->BlankSkipFunction(3, nullptr);
  // Two sheets read, the first blank and dropped, the second kept.
  EXPECT_EQ(w().reads, (std::vector<int32_t>{5, 5}));
  EXPECT_EQ(w().scanStarts, 2);  // each sheet's scan started before its read
  EXPECT_EQ(w().tests.size(), 2u);
  EXPECT_EQ(w().done, (std::vector<int32_t>{600}));
  EXPECT_EQ(w().heaviest, 1);
  EXPECT_TRUE(Logged("WhitePaperSkip return blank page"));
  EXPECT_TRUE(Logged("WhitePaperSkip return not blank page"));
  EXPECT_EQ(Data().m_pPageFrontImageBuffer->bBlankChecked, 1);
  EXPECT_EQ(Data().m_BlankSkipFlags.IsSet(false), true);
}

TEST_F(FlowWhitePaper, BlankSkipEndsWhenNoSheetComes) {
  d().Set(TagMember::TagReadPage, 4);
  w().byScanner = true;
  w().blank = true;
  w().sheets = 1;
  w().eraseEmpties = true;
  EXPECT_EQ(CodeOf([&] { driver->BlankSkipFunction(3, nullptr); }), ZON_ERR_NOPAGE);
  EXPECT_EQ(w().tests.size(), 1u);
  // The page read failed, not the stop key.
  EXPECT_EQ(Data().m_bStopRequested, 0);
}

TEST_F(FlowWhitePaper, TheDebugImageOnlyIntoAFolderTheSettingsName) {
  const std::string image = m_root.Host("C:\\Debug\\blankskip.bmp");
  Hold(Data().m_pPageFrontImageBuffer);
  EXPECT_EQ(driver->WhitePaperSkip(), 1);
  EXPECT_FALSE(std::filesystem::exists(image));

  std::filesystem::create_directories(m_root.Host("C:\\Debug"));
  WriteHostFile(m_root.Host("C:\\Windows\\setscan.ini"),
                "[" + km::driver::ModuleSection() + "]\r\nDebugImageFolder=C:\\Debug\r\n");
  driver->ClearPageBuffers(1, 1);
  Hold(Data().m_pPageFrontImageBuffer);
  EXPECT_EQ(driver->WhitePaperSkip(), 1);
  EXPECT_TRUE(std::filesystem::exists(image));
}

// A side that blank skip drops takes its scan area and detection records with it, so the next
// side is measured and read anew; an automatic size that serves both sides of a sheet (hole
// removal) or the batch (the size option) keeps what it still serves.
class FlowDroppedSide : public WindowSettingsTest {
 protected:
  void SetUp() override {
    WindowSettingsTest::SetUp();
    StartWindowed();
  }
};

TEST_F(FlowDroppedSide, ADroppedSideTakesItsScanAreaWithIt) {
  struct Case {
    const char* name;
    int32_t autoSize, sizeOption, deleteHole, documentPlace;
    uint8_t pendingBack;  // the back is still pending when the front is dropped
    uint8_t scanAhead;
    bool frontCleared, backCleared, resultsCleared;
  } cases[] = {
      {"no automatic size", 0, 0, 0, 2, 1, 0, true, false, false},
      {"automatic size sheet by sheet", 1, 0, 0, 2, 1, 0, true, false, false},
      {"hole removal, the back still to come", 1, 0, 1, 2, 1, 0, false, false, false},
      {"hole removal, the sheet done", 1, 0, 1, 2, 0, 0, true, true, false},
      {"hole removal on the flatbed", 1, 0, 1, 1, 1, 0, true, false, false},
      {"the first size serves the batch", 1, 1, 0, 2, 1, 0, false, false, true},
      {"the first size serves the batch, feeding ahead", 1, 1, 0, 2, 1, 1, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d().Set(TagMember::TagAutoSize, c.autoSize);
    d().Set(TagMember::TagAutoSizeOption, c.sizeOption);
    d().Set(TagMember::TagDeleteHole, c.deleteHole);
    d().Set(TagMember::DocumentPlace, c.documentPlace);
    DriverPrivateData& data = *driver->pM;
    data.m_bFrontSide = 1;
    data.m_PageSideFlags.bFront = 1;
    data.m_PageSideFlags.bBack = c.pendingBack;
    data.m_bScanAheadActive = c.scanAhead;
    for (ScanArea& area : data.m_ScanArea) area = ScanArea{10, 20, 800, 1200, 150, 150, 1, 0};
    for (SideResult& result : data.m_SideResult) result.lPending = 1;
    data.m_PageDoneFlags.bFront = data.m_PageDoneFlags.bBack = 1;
    driver->PageProcessingDone(600);
    EXPECT_EQ(data.m_PageSideFlags.bFront, 0) << "the dropped side is no longer pending";
    EXPECT_EQ(data.m_ScanArea[0].bSizeNotice == 0 && data.m_ScanArea[0].lWidth == 0, c.frontCleared);
    EXPECT_EQ(data.m_ScanArea[1].bSizeNotice == 0 && data.m_ScanArea[1].lWidth == 0, c.backCleared);
    EXPECT_EQ(data.m_SideResult[0].lPending == 0 && data.m_SideResult[1].lPending == 0, c.resultsCleared);
    EXPECT_EQ(data.m_PageDoneFlags.Neither(), c.frontCleared || c.backCleared || c.resultsCleared);
  }
}

}  // namespace
}  // namespace km::test
