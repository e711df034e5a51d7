// The spread-size steps one by one on the model's driver object: which receive and filter path
// each automatic-size and re-sampling case takes, the join's edge cases, the turn of the joined
// page, the owned page list and the side flag on a failure, the page buffer's memory limit, and
// the page-buffer filter pass's inputs (raw lines, the wrapped raw record, a JPEG stream) and
// parameter block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "commands_window_fixture.h"
#include "driver/object/PointerRecords.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "driver/flow/ReSampling.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

using namespace km::driver;

// Passed to the steps in every test here except the two on mode 9. With this mode ImageFilterPass
// works on the side that m_bFrontSide names, while mode 9 fills the side after it.
constexpr int32_t kSpreadStepMode = 3;

// The steps around the ones under test record their calls; each may be let through to the
// driver's own. The page filter chain records its parameter block and the image it was given.
class SpreadStepsDriver : public WindowSettingsDriver {
 public:
  // One entry per recorded step, in call order. Steps that work on one side add " front" or "
  // back" from m_bFrontSide at the moment of the call, so a list also shows when the driver
  // changed sides.
  std::vector<std::string> calls;
  bool realSteps = false;       // the receive and filter steps run as the driver's
  bool realChain = false;       // the page chain runs as the driver's
  // Zero means no failure, so it is also the one code that cannot be thrown this way.
  int32_t failReceive = 0;      // a code ReceiveBothSides throws after changing the side
  std::function<void(CFilterParams&)> tweakBlock;
  // A copy taken when the chain is called, after every change to the block, so tests can read it
  // once the pass has ended and its records are gone.
  CFilterParams chainBlock;
  DWORD chainImageBytes = 0;
  std::vector<BYTE> chainImageStart;
  int32_t chainImageBps = 0;

  // Logs the call before anything else, so even a refused or failing receive leaves its entry.
  // Without realSteps it answers true, as if data had been read, and the caller goes on to its
  // filter step. The driver's own step answers false when both sides are already held.
  bool ReceiveBothSides(int32_t lMode, const FILTERIMAGEREQUEST* pRequest, int32_t lValue) override {
    calls.emplace_back("receive both");
    if (failReceive) {
      // The side is left changed on purpose: a caller that doesn't put m_bFrontSide back on the
      // way out is caught by the check after the throw.
      pM->m_bFrontSide = pM->m_bFrontSide ? 0 : 1;
      throw failReceive;
    }
    return realSteps ? SDKDriverC::ReceiveBothSides(lMode, pRequest, lValue) : true;
  }
  void BothSidesImageFilter(int32_t lMode, const FILTERIMAGEREQUEST* pRequest) override {
    calls.emplace_back("filter both");
    if (realSteps) SDKDriverC::BothSidesImageFilter(lMode, pRequest);
  }
  void SpreadImageFilter2(CFilterParams*, PageBuffer*) override { calls.emplace_back(Side("filter 2")); }
  void SpreadImageFilter3(CFilterParams*, PageBuffer*) override { calls.emplace_back(Side("filter 3")); }
  void ImageDataReceive(const FILTERIMAGEREQUEST*, int32_t, PageBuffer* pBuffer, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t) override {
    calls.emplace_back(Side("receive"));
    // Leaves some data in the buffer, as a real receive would, so the steps that follow don't meet
    // an empty side.
    Fill(pBuffer);
  }
  int32_t ImageDataReceivePlain(int32_t, int32_t, PageBuffer* pBuffer, int32_t, int32_t, int32_t, int32_t, int32_t,
                                int32_t) override {
    calls.emplace_back(Side("receive only"));
    Fill(pBuffer);
    return 0;
  }
  ScanArea* SizeDetectProc(int32_t, int32_t, int32_t) override {
    calls.emplace_back(Side("detect"));
    // Returns the record of the current side, index 0 for the front and 1 for the back. Reset
    // clears both, so the detection gives an empty area unless a test fills it.
    return &pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1];
  }
  void ScanAhead(const FILTERIMAGEREQUEST*, int32_t, PageBuffer*, int32_t, int32_t) override {
    calls.emplace_back("scan ahead");
  }
  // This step and the three below it do nothing and leave no entry, so the expected call lists
  // don't mention them.
  void RestoreScanArea(int32_t, PageBufferList*, int32_t, int32_t) override {}
  void ReScanDirectionNotice(PageBufferList*) override {}
  void CheckStopKey(int32_t) override {}
  void SetScanAhead(int32_t) override {}
  void ScanForwardTagsPage(CFilterParams* pTIP, uint8_t bNoOrientation, int32_t lResolution, uint8_t bPlainWidth,
                           int32_t lSamplesPerPixel, int32_t lBitsPerSample) override {
    // The block is filled by PelmoDriverC's step first and the test's tweak runs last; the other
    // way round the tweak could be overwritten before the chain sees it.
    PelmoDriverC::ScanForwardTagsPage(pTIP, bNoOrientation, lResolution, bPlainWidth, lSamplesPerPixel,
                                      lBitsPerSample);
    if (tweakBlock) tweakBlock(*pTIP);
  }
  CImageInfo* PageFilterProcess(CImageInfo* pImage, CFilterParams* pTIP, SHADINGDATA* pShading,
                                PageBufferList* pData) override {
    calls.emplace_back("chain");
    chainBlock = *pTIP;
    // The pass deletes the deskew, add-on and OCR records after the chain, so pointers kept in
    // this copy would dangle. All five pointers are cleared, and tests can compare plain values
    // only.
    chainBlock.lpDeskewInfo = nullptr;
    chainBlock.lpAddonInfo = nullptr;
    chainBlock.lpOcrArea = nullptr;
    chainBlock.pbGammaData = nullptr;
    chainBlock.pFrontBackShadingData = nullptr;
    chainImageBytes = pImage ? pImage->BufferSize() : 0;
    chainImageBps = pImage ? pImage->BitsPerPixel() : 0;
    // Keeps at most the first four bytes: an image of 80 bytes gives 4, one of 2 bytes gives 2.
    // Without an image both ends are null and the result is empty.
    chainImageStart.assign(pImage ? pImage->Buffer() : nullptr, pImage ? pImage->Buffer() + std::min<DWORD>(4, chainImageBytes) : nullptr);
    if (realChain) return SDKDriverC::PageFilterProcess(pImage, pTIP, pShading, pData);
    // Handing back the same image leaves the page as it was, so a test without realChain sees what
    // went into the chain and not a filtered result.
    return pImage;
  }
  // Both sides' data are kept so the join sees them.
  void DataErase(int32_t bCheck, int32_t bFront, int32_t bBack) override {
    ModelCommandsDriver::DataErase(bCheck, bFront, bBack);
    // SDKDriverC's version is called by name with bCheck 0, whatever the caller passed. The join
    // tests rely on a real erase here: they expect buffers of size 0 afterwards.
    SDKDriverC::DataErase(0, bFront, bBack);
  }

  std::string Side(const char* what) const { return std::string(what) + (pM->m_bFrontSide ? " front" : " back"); }
  static void Fill(PageBuffer* pBuffer) {
    const BYTE data[16] = {};
    // Writes 16 zero bytes only into an empty buffer, so a second receive doesn't make it grow and
    // data put there by a test stays. A null buffer is accepted.
    if (pBuffer && pBuffer->GetSize() == 0) pBuffer->Write(data, sizeof data);
  }
};

// Runs the spread steps on a SpreadStepsDriver against a duplex scanner. SetUp ends in Reset, and
// tests that loop over cases call Reset again, so a case starts from the same settings, empty page
// buffers and an empty call log.
class FlowSpreadSteps : public WindowSettingsTest {
 protected:
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<SpreadStepsDriver>(); }
  void SetUp() override {
    WindowSettingsTest::SetUp();
    devsim::SimConfig config = Usb();
    // Set before StartWindowed, which takes the configuration; the spread steps need a scanner
    // with two sides.
    config.duplex = true;
    StartWindowed(config);
    // The driver's own tags hold their values, as after the start of the driver.
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    InstallMakerModule(m_root, "ruvip.so");
    Reset();
  }
  void Reset() {
    d().settings.clear();
    // The defaults go in first and the values below on top of them: 100 dpi both ways, spread size
    // on and orientation 1, the one that doesn't turn the page. A test changes only what it is
    // about, after Reset.
    DefaultSettings();
    d().Set(TagMember::XResolution, 100);
    d().Set(TagMember::YResolution, 100);
    d().Set(TagMember::TagSpreadSize, 1);
    d().Set(TagMember::RuvScanOrientation, 1);
    DriverPrivateData& data = *driver->pM;
    data.m_CommandData.ReSamplingMode.Clear();
    data.m_ScannerState = {};
    data.m_ScannerState.bScan = 1;
    data.m_bDuplex = 1;
    // The front is the current side at the start. Tests that expect m_bFrontSide to be 1 at the
    // end check that a step has put it back.
    data.m_bFrontSide = 1;
    for (ScanArea& area : data.m_ScanArea) area.Clear();
    for (ScanRect& rect : data.m_SpreadSizeDetect) rect = ScanRect{};
    driver->ClearPageBuffers(1, 1);
    // Cleared after the driver calls above, so nothing they may have recorded counts for the next
    // case.
    h().calls.clear();
    h().realSteps = h().realChain = false;
    h().failReceive = 0;
    h().tweakBlock = nullptr;
  }
  // Call it after Reset, which clears this record. bDecided is set for false as well as true, so
  // "off" is a choice made and not a value still open.
  void SetReSampling(bool bOn) {
    driver->pM->m_CommandData.ReSamplingMode.bDecided = 1;
    driver->pM->m_CommandData.ReSamplingMode.bOn = bOn ? 1 : 0;
  }
  // The cast holds because MakeDriver creates no other type.
  SpreadStepsDriver& h() { return static_cast<SpreadStepsDriver&>(*driver); }
  PageBuffer& Front() { return *driver->pM->m_pPageFrontImageBuffer; }
  PageBuffer& Back() { return *driver->pM->m_pPageBackImageBuffer; }
  // A side held with its data and a grey page of the size, every pixel the value.
  static void Hold(PageBuffer& buffer, LONG width, LONG height, BYTE value) {
    const std::vector<BYTE> data(static_cast<size_t>(width) * static_cast<size_t>(height), value);
    buffer.Write(data.data(), static_cast<DWORD>(data.size()));
    buffer.pPage = new CImageInfo(width, height, 8, 1, PIXEL_ORDER);
    std::memset(buffer.pPage->Buffer(), value, buffer.pPage->BufferSize());
    buffer.bImageFilterDone = 1;
  }
  // Raw lines of a page in the buffer.
  static void StubFill(PageBuffer& buffer) {
    const std::vector<BYTE> data(4096, 0x80);
    buffer.Write(data.data(), static_cast<DWORD>(data.size()));
  }
  // Resets the request first, so fields not set here have their reset values. Brightness and
  // contrast are the first two entries of alField9To22, and -1 in either asks for the default.
  static FILTERIMAGEREQUEST Request(int32_t bps, int32_t brightness, int32_t contrast) {
    FILTERIMAGEREQUEST r;
    ResetFilterImageRequest(r);
    r.lBitsPerSample = bps;
    r.lSamplesPerPixel = 1;
    r.lXResolution = r.lYResolution = 100;
    r.alField9To22[0] = brightness;
    r.alField9To22[1] = contrast;
    return r;
  }
  // Turns a thrown int32_t into a return value, with 0 for a normal end. Other exception types are
  // not caught and fail the test.
  int32_t CodeOf(const std::function<void()>& f) {
    try {
      f();
    } catch (int32_t code) {
      return code;
    }
    return 0;
  }
};

TEST_F(FlowSpreadSteps, EachCaseTakesItsReceiveAndFilterPath) {
  using Calls = std::vector<std::string>;
  // With automatic size off, one pair of steps handles both sides. With it on, the sides go one
  // after the other: without re-sampling a side is received, then detected; with it, the front is
  // detected before its receive and the back after. The last filter is 3 if the back's size was
  // detected and 2 if not.
  struct Case {
    const char* name;
    int32_t autoSize;
    bool reSampling;
    bool backDetected;
    Calls want;
  } cases[] = {
      {"automatic size off", 0, false, false, {"receive both", "filter both"}},
      {"automatic size, no re-sampling",
       1,
       false,
       false,
       {"receive front", "detect front", "filter 2 front", "receive back", "detect back", "filter 2 back"}},
      {"automatic size, re-sampling, back detected",
       1,
       true,
       true,
       {"scan ahead", "detect front", "receive front", "filter 3 front", "scan ahead", "receive only back",
        "detect back", "filter 3 back"}},
      {"automatic size, re-sampling, back undetected",
       1,
       true,
       false,
       {"scan ahead", "detect front", "receive front", "filter 3 front", "scan ahead", "receive only back",
        "detect back", "filter 2 back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    d().Set(TagMember::TagAutoSize, c.autoSize);
    SetReSampling(c.reSampling);
    driver->pM->m_SpreadSizeDetect[1].bValid = c.backDetected ? 1 : 0;
    // A marker value that the steps would not arrive at by chance. Finding 7/1 again afterwards
    // shows that SpreadSizeProc saved the detection and restored it.
    driver->pM->m_HardPaperSizeDetect[2] = SDKRatC(7, 1);
    driver->SpreadSizeProc(kSpreadStepMode, nullptr, false);
    EXPECT_EQ(h().calls, c.want);
    EXPECT_EQ(driver->pM->m_bFrontSide, 1);
    EXPECT_EQ(driver->pM->m_HardPaperSizeDetect[2], SDKRatC(7, 1)) << "the detection put back";
  }
}

TEST_F(FlowSpreadSteps, SpreadSizeOffDoesNothingAndLeavesTheList) {
  d().Set(TagMember::TagSpreadSize, 0);
  // The list stays the caller's (deleting it here again would be a double delete).
  auto list = std::make_unique<PageBufferList>();
  // The last argument offers ownership, but with spread size off the procedure ends before it
  // takes the list. The unique_ptr therefore still has to free it.
  driver->SpreadSizeProc(kSpreadStepMode, list.get(), true);
  EXPECT_TRUE(h().calls.empty());
}

TEST_F(FlowSpreadSteps, TheSidesAreJoinedOnceBackRightOfFrontOnTheBackgroundColour) {
  // The joined size is 8 + 5 = 13 wide and max(4, 6) = 6 high. Column 7 is the front's last and
  // column 8 the back's first; row 5 lies below the front's four rows, so its left part shows the
  // background.
  Hold(Front(), 8, 4, 10);
  Hold(Back(), 5, 6, 20);
  driver->JoinSpreadSides(kSpreadStepMode);
  ASSERT_NE(Front().pPage, nullptr);
  const CImageInfo& joined = *Front().pPage;
  EXPECT_EQ(joined.Width(), 13);
  EXPECT_EQ(joined.Height(), 6);
  EXPECT_EQ(joined.GetByte(7, 0), 10);
  EXPECT_EQ(joined.GetByte(8, 5), 20);
  EXPECT_EQ(joined.GetByte(0, 5), 0xFF) << "below the shorter front: white";
  EXPECT_EQ(Front().bJoined, 1);
  EXPECT_EQ(Back().pPage, nullptr);
  EXPECT_EQ(Back().GetSize(), 0u) << "the back side's data erased";

  // Joined already, or a side missing: nothing.
  const CImageInfo* before = Front().pPage;
  // Gives the back new data of 5 x 6 = 30 bytes. Since the front is marked as joined, the second
  // call must neither take these nor replace the page, so both the pointer and the 30 bytes stay.
  Hold(Back(), 5, 6, 20);
  driver->JoinSpreadSides(kSpreadStepMode);
  EXPECT_EQ(Front().pPage, before);
  EXPECT_EQ(Back().GetSize(), 30u);
  // Also drops the joined flag with the page. Hold doesn't reset it, and with the flag still set
  // the next call would stop there and not at the missing back.
  driver->ClearPageBuffers(1, 1);
  Hold(Front(), 8, 4, 10);
  driver->JoinSpreadSides(kSpreadStepMode);
  EXPECT_EQ(Front().pPage->Width(), 8) << "one side alone stays as it is";
  EXPECT_EQ(Front().bJoined, 0);
}

TEST_F(FlowSpreadSteps, AFailedJoinErasesBothSides) {
  Hold(Front(), 8, 4, 10);
  // One byte is enough to make the side count as held, and it makes the size 0 after the failure a
  // real sign of the erase.
  Back().Write("x", 1);
  Back().pPage = new CImageInfo(8, 4, 1, 1, PIXEL_ORDER);  // another depth than the front's
  EXPECT_EQ(CodeOf([&] { driver->JoinSpreadSides(kSpreadStepMode); }), ZON_ERR_SOFTWARE);
  EXPECT_EQ(Front().pPage, nullptr);
  EXPECT_EQ(Back().pPage, nullptr);
  EXPECT_EQ(Front().GetSize(), 0u);
  EXPECT_EQ(Back().GetSize(), 0u);
}

TEST_F(FlowSpreadSteps, OrientationTwoTurnsTheJoinedPage) {
  h().realChain = true;
  d().Set(TagMember::RuvScanOrientation, 2);
  // Joined, the sides are 16 x 4; after a quarter turn clockwise the page is 4 x 16, with the
  // front in rows 0 to 7 and the back in rows 8 to 15. The chain's block still has the line of 16
  // bytes from before the turn, and the buffer ends with 4 x 16 = 64 bytes.
  Hold(Front(), 8, 4, 10);
  Hold(Back(), 8, 4, 20);
  driver->SpreadSizeProc(kSpreadStepMode, nullptr, false);
  ASSERT_NE(Front().pPage, nullptr);
  const CImageInfo& turned = *Front().pPage;
  EXPECT_EQ(turned.Width(), 4);
  EXPECT_EQ(turned.Height(), 16);
  EXPECT_EQ(turned.GetByte(0, 0), 10) << "the front on top";
  EXPECT_EQ(turned.GetByte(0, 15), 20) << "the back below";
  EXPECT_EQ(h().chainBlock.lTransferSync, 16) << "the joined page's line";
  EXPECT_EQ(Front().bImageFilterDone, 1);
  EXPECT_EQ(Front().GetSize(), 64u) << "the buffer holds the joined page";

  Reset();
  Hold(Front(), 8, 4, 10);
  Hold(Back(), 8, 4, 20);
  driver->SpreadSizeProc(kSpreadStepMode, nullptr, false);
  EXPECT_EQ(Front().pPage->Width(), 16) << "orientation 1: not turned";
}

TEST_F(FlowSpreadSteps, AFailedReceiveDeletesTheOwnedListOnceAndRestoresTheSide) {
  h().failReceive = ZON_ERR_PAPERJAM;
  // SpreadSizeProc takes this list over, as its last argument is true, and must delete it even
  // when a step throws. The test must not touch it afterwards.
  auto* list = new PageBufferList;
  EXPECT_EQ(CodeOf([&] { driver->SpreadSizeProc(kSpreadStepMode, list, true); }), ZON_ERR_PAPERJAM);
  EXPECT_EQ(driver->pM->m_bFrontSide, 1);
  int deleted = 0;
  // The deletes are counted in the driver log because the pointer can't be examined once freed.
  // Only the start of the line is compared, so the rest of it may vary.
  for (const std::string& line : LogLines()) deleted += line.starts_with("SpreadSizeProc(715) : delete pFilterParams");
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(Logged("SpreadSizeProc(723) : throw " + std::to_string(ZON_ERR_PAPERJAM)));
}

// The limit is the module section's "BufferSize", as the page buffers of the driver's opening
// read it; the same key under [Options] is not the driver's.
TEST_F(FlowSpreadSteps, TheFrontBuffersLimitFromBufferSize) {
  // The setting is in megabytes, so 2 becomes 2 << 20 = 2097152 bytes. 4095 gives 4293918720, the
  // largest whole megabyte count that fits a 32-bit DWORD; 4096 would wrap to 0. A negative or
  // larger value falls back to 64 MB.
  struct Case {
    const char* name;
    const char* pszSection;  // null: the key is missing
    const char* pszMb;
    DWORD want;
  } cases[] = {
      {"missing", nullptr, "", 64u << 20},
      {"-5", "module", "-5", 64u << 20},
      {"2", "module", "2", 2u << 20},
      {"its largest", "module", "4095", 4095u << 20},
      {"past its largest: the default", "module", "5000", 64u << 20},
      {"under [Options] only", "Options", "2", 64u << 20},
  };
  const std::string module = ModuleSection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    h().realSteps = true;
    // Both places are emptied first, so a value written by the case before can't decide this one.
    for (const std::string& section : {module, std::string("Options")})
      SettingsIni::WriteString(section.c_str(), "BufferSize", nullptr);
    if (c.pszSection) {
      const std::string section = std::string(c.pszSection) == "module" ? module : c.pszSection;
      ASSERT_NE(SettingsIni::WriteString(section.c_str(), "BufferSize", c.pszMb), 0);
    }
    // With data on both sides the real step has nothing to read from the scanner, yet it still
    // sets the front buffer's limit, which is all this test looks at.
    StubFill(Front());
    StubFill(Back());
    EXPECT_FALSE(driver->ReceiveBothSides(kSpreadStepMode, nullptr, 0)) << "both sides held: nothing read";
    EXPECT_EQ(Front().GetMemoryLimit(), c.want);
  }
}

TEST_F(FlowSpreadSteps, ModeNineWithoutARequestIsRefused) {
  SetReSampling(true);
  h().realSteps = true;
  // Mode 9 takes its form from the request, so both steps must refuse a null one before they use
  // it. The single log entry comes from the override, which records the call ahead of the refusal;
  // no "chain" entry shows that the filter was never reached.
  EXPECT_EQ(CodeOf([&] { driver->ReceiveBothSides(9, nullptr, 0); }), ZON_ERR_UNKNOWN);
  EXPECT_EQ(CodeOf([&] { driver->ImageFilterPass(9, nullptr, nullptr, nullptr, false); }), ZON_ERR_UNKNOWN);
  EXPECT_EQ(driver->pM->m_bFrontSide, 1);
  EXPECT_TRUE(h().calls == std::vector<std::string>{"receive both"}) << "nothing read, nothing filtered";
}

TEST_F(FlowSpreadSteps, ModeNineTakesTheRequestsFormAndDefaults) {
  struct Case {
    const char* name;
    int32_t brightness, contrast;
    // When true, the block is expected to keep 77 from the Brightness tag, although the request
    // says 90, and wantBrightness is not read. Contrast does follow the request: 6 stays 6, and -1
    // becomes 4.
    bool prepared;  // the brightness ScanForwardTagsPage put there stays
    int32_t wantBrightness, wantContrast;
  } cases[] = {
      {"defaults asked", -1, -1, false, 128, 4},
      {"the request's own", 90, 6, true, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    d().Set(TagMember::Brightness, 77);
    // The front is current after Reset and mode 9 works on the side after it, so the raw lines
    // must be in the back buffer.
    StubFill(Back());
    const FILTERIMAGEREQUEST request = Request(8, c.brightness, c.contrast);
    driver->ImageFilterPass(9, &request, nullptr, nullptr, false);
    const CFilterParams& block = h().chainBlock;
    EXPECT_EQ(block.lBrightness, c.prepared ? 77 : c.wantBrightness);
    EXPECT_EQ(block.lContrast, c.wantContrast);
    EXPECT_EQ(block.lTrueBps, 8);
    EXPECT_EQ(block.ratXRes.lNumerator, 100);
    EXPECT_EQ(block.lXPosition, 0);
    EXPECT_EQ(block.dwScannerState & (state::kSkewCorrect | state::kAutoSize), 0u);
    ASSERT_NE(Back().pPage, nullptr) << "mode 9 fills the side after the current one";
    EXPECT_EQ(Back().bImageFilterDone, 1);
  }
}

// After the chain the pass gives back the OCR area, add-on and deskew records its block holds,
// each delete in the driver log.
TEST_F(FlowSpreadSteps, ThePassLogsTheDeleteOfEachRecordItsBlockHeld) {
  Reset();
  StubFill(Front());
  h().tweakBlock = [](CFilterParams& block) {
    block.lpOcrArea = new OcrAreaBlock[8];
    block.lpAddonInfo = new AddonParamRecord;
    // The block may already hold a deskew record at this point, and replacing the pointer without
    // the delete would leak it. The new records are freed by the pass, not by the test.
    delete block.lpDeskewInfo;
    block.lpDeskewInfo = new DeskewParamRecord;
  };
  // Lines logged before this call are left out of the comparison.
  const size_t mark = LogLines().size();
  driver->ImageFilterPass(kSpreadStepMode, nullptr, nullptr, nullptr, false);
  std::vector<std::string> deleted;
  const std::vector<std::string> lines = LogLines();
  for (size_t i = mark; i < lines.size(); ++i)
    if (lines[i].rfind("PreScanAndBlankSkip(", 0) == 0) deleted.push_back(lines[i].substr(0, lines[i].rfind(" 0x")));
  // The order counts as well: OCR area, add-on, deskew. The text from the last " 0x" on is cut off
  // above, since an address differs from run to run.
  EXPECT_EQ(deleted, (std::vector<std::string>{"PreScanAndBlankSkip(916) : delete pFltParam->lpOcrArea",
                                               "PreScanAndBlankSkip(917) : delete pFltParam->lpAddonInfo",
                                               "PreScanAndBlankSkip(918) : delete pFltParam->lpDeskewInfo"}));
}

TEST_F(FlowSpreadSteps, ReverseScanTypeFlipsTheFrontSideBit) {
  struct Case {
    int32_t reverse;
    BYTE front;
    // The bit is the current side turned round when ReverseScanType is 1: front 1 with reverse 1
    // gives no bit, front 0 with reverse 1 gives it. Only the block changes; m_bFrontSide keeps
    // its value, and so the choice of buffer does too.
    bool wantFrontBit;
  } cases[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}, {1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ReverseScanType " << c.reverse << ", front " << int(c.front));
    Reset();
    d().Set(TagMember::ReverseScanType, c.reverse);
    driver->pM->m_bFrontSide = c.front;
    StubFill(c.front ? Front() : Back());
    driver->ImageFilterPass(kSpreadStepMode, nullptr, nullptr, nullptr, false);
    EXPECT_EQ((h().chainBlock.dwScannerState & state::kFrontSide) != 0, c.wantFrontBit);
    EXPECT_EQ(driver->pM->m_bFrontSide, c.front);
  }
}

TEST_F(FlowSpreadSteps, AWrappedRecordGivesItsRawLinesWithoutTheDecoder) {
  struct Case {
    const char* name;
    uint32_t offset;
    int32_t wantCode;
  } cases[] = {{"offset 20", 20, 0}, {"offset past the data", 200, ZON_ERR_SOFTWARE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    std::vector<BYTE> record(100, 0x5A);
    // Two 0xFF bytes mark the wrapped record; a JPEG stream starts with 0xFF 0xD8 instead. The
    // offset of the raw lines is a 32-bit value at byte 6, copied with memcpy as that position
    // isn't aligned.
    record[0] = record[1] = 0xFF;
    std::memcpy(record.data() + 6, &c.offset, sizeof c.offset);
    record[20] = 0x11;
    record[21] = 0x22;
    Front().Write(record.data(), static_cast<DWORD>(record.size()));
    Front().bJpeg = 1;
    const int32_t code = CodeOf([&] { driver->ImageFilterPass(kSpreadStepMode, nullptr, nullptr, nullptr, false); });
    EXPECT_EQ(code, c.wantCode);
    if (code != 0) {
      EXPECT_EQ(Front().pPage, nullptr) << "no page on a failure";
      continue;
    }
    // The chain gets what follows the offset: 100 - 20 = 80 bytes, starting with 0x11 0x22. An
    // offset of 200 points past the 100 bytes and ends in the error before a page is made.
    EXPECT_EQ(h().chainImageBytes, 100u - c.offset);
    ASSERT_GE(h().chainImageStart.size(), 2u);
    EXPECT_EQ(h().chainImageStart[0], 0x11);
    EXPECT_EQ(h().chainImageStart[1], 0x22);
    // Although the side came in marked as JPEG, the block reports compression 1 and the mark is
    // removed, so later steps take the data as raw lines. A real JPEG stream gives 6.
    EXPECT_EQ(h().chainBlock.lCompression, 1);
    EXPECT_EQ(Front().bJpeg, 0);
  }
}

TEST_F(FlowSpreadSteps, ALineOfNoBytesIsRefused) {
  // Set through the tweak, after the driver has filled in its own line length. No number of
  // zero-byte lines can hold the four bytes, so the pass must throw and leave no page.
  h().tweakBlock = [](CFilterParams& block) { block.lTransferSync = 0; };
  Front().Write("abcd", 4);
  Front().bJpeg = 1;
  EXPECT_EQ(CodeOf([&] { driver->ImageFilterPass(kSpreadStepMode, nullptr, nullptr, nullptr, false); }),
            ZON_ERR_SOFTWARE);
  EXPECT_EQ(Front().pPage, nullptr);
  EXPECT_TRUE(Logged("SpreadSizeProc(212) : throw " + std::to_string(ZON_ERR_SOFTWARE)));
}

TEST_F(FlowSpreadSteps, AJpegStreamIsDecoded) {
  // The decoder module has to be in place before the stream is made and decoded.
  InstallMakerModule(m_root, "ruvjpgdc.so");
  std::unique_ptr<SDKMsgDataBaseC> stream(driver->CreateJpegImage(16, 8, 8, 1));
  ASSERT_NE(stream, nullptr);
  Front().Write(stream->GetPtr(), stream->GetSize());
  Front().bJpeg = 1;
  // Differs from the 100 dpi set by Reset, so the page's 150 can only come from the block.
  h().tweakBlock = [](CFilterParams& block) { block.ratXRes = block.ratYRes = {150, 1}; };
  driver->ImageFilterPass(kSpreadStepMode, nullptr, nullptr, nullptr, false);
  ASSERT_NE(Front().pPage, nullptr);
  EXPECT_EQ(Front().pPage->Width(), 16);
  EXPECT_EQ(Front().pPage->Height(), 8);
  EXPECT_EQ(h().chainBlock.lCompression, 6);
  EXPECT_EQ(h().chainBlock.lPhotometric, 0) << "an 8-bit decoded page";
  EXPECT_EQ(Front().pPage->XResolution(), 150) << "the block's resolution for a stream without one";
}

// The join's background: this scanner's colour cannot be chosen, so the setting reads the
// scanner's fixed colour.
TEST_F(FlowSpreadSteps, BackgroundColorReadsTheScannersFixedColour) {
  // The tag isn't available for choosing, but its value and text can still be read, and both
  // follow alValue[0]. Choice 0 is therefore "Black" when the fixed colour is 1, and a value
  // without a name, such as 2, reads "unknown".
  struct Case {
    LONG fixed;
    const char* text;
  } cases[] = {{0, "White"}, {1, "Black"}, {2, "unknown"}};
  auto& tag = driver->Tags().BackgroundColor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    driver->pM->m_BackgroundColor.alValue[0] = c.fixed;
    EXPECT_FALSE(tag.IsAvailable());
    EXPECT_EQ(tag.GetLong(0), c.fixed);
    EXPECT_STREQ(tag.GetChoiceText(0, 0), c.text);
  }
}

}  // namespace
}  // namespace km::test
