// Re-sampling control against the simulated scanner: the once-per-batch decision, the scan-mode
// pages of a pass, RESCAN and DISCARD per side, the dispatcher, and the scan ahead that starts
// every pass (also a page's first SCAN).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands_window_fixture.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/PageRecords.h"
#include "driver/filter/FilterParams.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"
#include "testsupport/MakerModules.h"

namespace km::test {
namespace {

using namespace km::driver;

constexpr uint8_t kDefineScanMode = 0xD6;
constexpr uint8_t kSetWindow = 0x24;
constexpr uint8_t kRescan = 0xC3;
constexpr uint8_t kDiscard = 0xC4;
constexpr uint8_t kScan = 0x1B;

// The page flow's neighbours as the suite sets them: the scan start is the plain SCAN, the
// software-detection answer and the filter list's entries are the suite's.
class ReSamplingDriver : public WindowSettingsDriver {
 public:
  int32_t PageProcessingSet(uint8_t bDuplex, uint8_t bFront) override {
    calls.push_back(std::string("PageProcessingSet ") + (bDuplex ? "1" : "0") + (bFront ? "1" : "0"));
    return Scan(bDuplex != 0, bFront != 0);
  }
  bool IsImageDetectBySoftware() override { return detectBySoftware; }
  void PrepareFilterParams(CFilterParams*, PageBufferList* pList) override {
    for (int32_t key : filterKeys) {
      FILTERIMAGEREQUEST request{};
      request.lBitsPerSample = 8;
      pList->AddParam(&request, key);
    }
  }
  bool IsBlankSkipActive(bool) override { return blankSkipActive; }
  // The page filter chain makes a small page and passes it on.
  CImageInfo* LoadJpegPage(PageBuffer*, CFilterParams*) override { return new CImageInfo(16, 16, 8, 1, 0); }
  CImageInfo* PrepareFilterImage(CImageInfo* pImage, CFilterParams*, SHADINGDATA*) override { return pImage; }
  CImageInfo* PageFilterProcess(CImageInfo* pImage, CFilterParams*, SHADINGDATA*, PageBufferList*) override {
    ++filtered;
    return pImage;
  }
  int32_t filtered = 0;
  // Each window's image as the settings give it (the suite's settings have no window tags).
  bool GetHeavistImageOne(HEAVYIMAGEINFO* pOut) override {
    *pOut = HEAVYIMAGEINFO{};
    pOut->lBps = SettingLong(TagMember::BitsPerSample);
    pOut->lSpp = SettingLong(TagMember::SamplesPerPixel);
    pOut->lXResolution = SettingLong(TagMember::XResolution);
    pOut->lYResolution = SettingLong(TagMember::YResolution);
    return true;
  }
  void ImageDataReceive(const FILTERIMAGEREQUEST* pRequest, int32_t lFlag, PageBuffer* pBuffer, int32_t lXResolution,
                        int32_t bDetect, int32_t bSecond, int32_t lSamplesPerPixel, int32_t lBitsPerSample,
                        int32_t lUnused) override {
    detects.push_back(bDetect);
    SDKDriverC::ImageDataReceive(pRequest, lFlag, pBuffer, lXResolution, bDetect, bSecond, lSamplesPerPixel,
                                 lBitsPerSample, lUnused);
  }
  std::vector<int32_t> detects;  // the detect flag of each receive
  // The shared-settings flag as each window is sent; the window numbered failingWindow (from 1)
  // fails.
  int32_t SetWindowData(const SetWindowParam* pParam) override {
    sharedAtWindow.push_back(pM->m_bSharedWindowSettings);
    if (static_cast<int32_t>(sharedAtWindow.size()) == failingWindow) throw ZON_ERR_SCSIERROR;
    return PelmoDriverC::SetWindowData(pParam);
  }
  std::vector<BYTE> sharedAtWindow;
  int32_t failingWindow = 0;
  // The page sent again arrives as one short read of 40 bytes.
  bool ReadRound(SDKMsgDataBaseC* pMsg, uint32_t, int32_t* plStatus, int32_t) override {
    pMsg->SetSize(40);
    *plStatus = ZON_ERR_SHORTREAD;
    return true;
  }

  std::vector<std::string> calls;
  bool detectBySoftware = true;
  bool blankSkipActive = false;
  std::vector<int32_t> filterKeys;
};

// The libraries of the width, blank-page, punch-hole and text-direction detections.
constexpr const char* kDetectionLibraries[] = {"ruvip.so", "ImgWork.so", "orient20.so"};

class FlowReSampling : public WindowSettingsTest {
 protected:
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<ReSamplingDriver>(); }
  // The suite's scanner: 40 sheets of one square inch, both sides.
  virtual devsim::SimConfig Config() {
    devsim::SimConfig config = Usb();
    config.duplex = true;
    config.repeat = 40;
    return config;
  }
  void SetUp() override {
    WindowSettingsTest::SetUp();
    StartWindowed(Config());
    // The maker's libraries of the detections a pass makes.
    for (const char* library : kDetectionLibraries) InstallMakerModule(m_root, library);
    // The driver's own tags hold their values, as after the start of the driver.
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    Reset();
  }
  // The suite's start: one window a side, a front-only page of an idle scanner, nothing decided,
  // no command and no log line counted yet.
  void Reset() {
    d().settings.clear();
    DefaultSettings();
    d().Set(TagMember::WindowCountFront, 1);
    d().Set(TagMember::WindowCountBack, 1);
    DriverPrivateData& data = Data();
    data.m_CommandData.lScanAheadMaxPages = 5;
    data.m_CommandData.lBatchCompression = 0;
    data.m_CommandData.ReSamplingMode.Clear();
    data.m_ScannerState = {};
    data.m_ScanArea[0].Clear();
    data.m_ScanArea[1].Clear();
    data.m_bDuplex = 0;
    data.m_bFrontSide = 1;
    data.m_lEnhancedColorOverride = 0;
    data.m_CommandData.alReSamplingCounter[0] = data.m_CommandData.alReSamplingCounter[1] = 0;
    driver->ClearPageBuffers(1, 1);
    r().calls.clear();
    r().detectBySoftware = true;
    r().blankSkipActive = false;
    r().filterKeys.clear();
    r().window = 0;
    ClearCommands();
    m_nLogMark = LogLines().size();
  }
  // A line logged since the last Reset.
  bool LoggedSinceReset(const std::string& line) const {
    const std::vector<std::string> lines = LogLines();
    return std::find(lines.begin() + static_cast<std::ptrdiff_t>(std::min(m_nLogMark, lines.size())), lines.end(),
                     line) != lines.end();
  }
  size_t m_nLogMark = 0;
  // The log lines since the last Reset that begin with one of the prefixes.
  std::vector<std::string> LinesSinceReset(const std::vector<std::string>& prefixes) const {
    const std::vector<std::string> lines = LogLines();
    std::vector<std::string> out;
    for (size_t i = std::min(m_nLogMark, lines.size()); i < lines.size(); ++i)
      for (const std::string& prefix : prefixes)
        if (lines[i].rfind(prefix, 0) == 0) {
          out.push_back(prefix);
          break;
        }
    return out;
  }
  // Takes a maker's library out of the root again (the file as the fixture installed it).
  void LeaveOut(const std::string& library) {
    ASSERT_TRUE(std::filesystem::remove(m_root.Host(std::string(kSharedFilesFolder) + "\\" + library)));
  }
  ReSamplingDriver& r() { return static_cast<ReSamplingDriver&>(*driver); }
  DriverPrivateData& Data() { return *driver->pM; }
  ReSamplingModeRecord& Mode() { return Data().m_CommandData.ReSamplingMode; }
  void SetMode(bool bOn) {
    Mode().bDecided = 1;
    Mode().bOn = bOn ? 1 : 0;
  }
  // The operation codes the scanner received since the last clear, panel reads left out.
  static std::vector<uint8_t> Sent() {
    std::vector<uint8_t> out;
    for (const Bytes& cdb : Commands())
      if (cdb.at(0) != 0x28) out.push_back(cdb.at(0));
    return out;
  }
  // A page scanned on the given sides, still in the scanner's memory (raw windows: nothing of
  // the pass is recorded).
  void ScanAPage(bool bDuplex) {
    SetGreyWindows(100);
    driver->Scan(bDuplex, true);
    ClearCommands();
  }
  // The first pass of a page, with re-sampling on or off: its scan ahead started the scan.
  void StartPass(bool bReSampling) {
    SetMode(bReSampling);
    driver->ScanAhead(nullptr, 0, nullptr, -1, 0);
    ASSERT_EQ(Data().m_ScannerState.bScan, 1);
    ClearCommands();
    r().calls.clear();
  }
};

TEST_F(FlowReSampling, DecisionByTheFirstPage) {
  struct Case {
    const char* name;
    std::function<void(ReSamplingDriver&, DriverPrivateData&)> set;
    std::vector<int32_t> keys;
    bool on;
    const char* trace;
  } cases[] = {
      {"nothing asks for it", [](auto&, auto&) {}, {}, false, "ReSampling Off"},
      {"text direction", [](auto& s, auto&) { s.Set(TagMember::RecognizeDirection, 1); }, {}, true, "ReSampling On"},
      {"a filter image besides the window", [](auto&, auto&) {}, {0x763}, true, "FilterImageCount On"},
      {"the automatic size's entry does not count", [](auto&, auto&) {}, {0x57B}, false, "ReSampling Off"},
      {"hole deletion under blank skip does not count", [](auto& s, auto&) { s.blankSkipActive = true; }, {0x763},
       false, "ReSampling Off"},
      {"enhanced colour", [](auto& s, auto&) { s.Set(TagMember::FilterEnhancedColor, 1); }, {}, true,
       "FilterEnhancedColor On"},
      {"enhanced colour overridden",
       [](auto& s, auto& p) { s.Set(TagMember::FilterEnhancedColor, 1), p.m_lEnhancedColorOverride = 1; }, {}, false,
       "ReSampling Off"},
      {"prescan", [](auto& s, auto&) { s.Set(TagMember::TagPreScan, 1); }, {}, true, "TagPreScan On"},
      {"JPEG batch with blank skip",
       [](auto& s, auto& p) { s.Set(TagMember::TagReadPage, 4), p.m_CommandData.lBatchCompression = 6; }, {}, true,
       "ReSampling On"},
      {"blank skip", [](auto& s, auto&) { s.Set(TagMember::TagReadPage, 4); }, {}, true, "BlankSkip On"},
      {"automatic size once per batch", [](auto& s, auto&) { s.Set(TagMember::TagAutoSize, 1), s.Set(TagMember::TagAutoSizeOption, 1); },
       {0x57B}, true, "ReSampling On"},
      {"automatic size once, size known",
       [](auto& s, auto& p) {
         s.Set(TagMember::TagAutoSize, 1), s.Set(TagMember::TagAutoSizeOption, 1), p.m_ScanArea[0].bSizeNotice = 1;
       },
       {0x57B}, false, "ReSampling Off"},
      {"automatic size the software detects", [](auto& s, auto&) { s.Set(TagMember::TagAutoSize, 1); }, {0x57B},
       false, "ReSampling Off"},
      {"automatic size the software cannot detect",
       [](auto& s, auto&) { s.Set(TagMember::TagAutoSize, 1), s.detectBySoftware = false; }, {0x57B}, true,
       "ReSampling On"},
      {"two sides differing in Y resolution",
       [](auto& s, auto& p) { s.Set(TagMember::ScanType, 4), s.Set(TagMember::YResolution, 200, -1), p.m_bDuplex = 1; },
       {}, true, "ReSampling On"},
      {"two sides alike", [](auto& s, auto& p) { s.Set(TagMember::ScanType, 4), p.m_bDuplex = 1; }, {}, false,
       "ReSampling Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.set(r(), Data());
    r().filterKeys = c.keys;
    PageBufferList list;
    r().PrepareFilterParams(nullptr, &list);
    EXPECT_EQ(driver->DecideReSampling(&list), c.on);
    EXPECT_EQ(Mode().bDecided, 1);
    EXPECT_TRUE(LoggedSinceReset(c.trace));
  }
}

TEST_F(FlowReSampling, ASecondDecisionKeepsTheFirst) {
  PageBufferList none;
  EXPECT_FALSE(driver->DecideReSampling(&none));
  d().Set(TagMember::RecognizeDirection, 1);
  r().filterKeys = {0x763, 0x700};
  PageBufferList many;
  r().PrepareFilterParams(nullptr, &many);
  EXPECT_FALSE(driver->DecideReSampling(&many));
  // Without a list the decision is taken again.
  EXPECT_TRUE(driver->DecideReSampling(nullptr));
}

TEST_F(FlowReSampling, AutoSizeOnlyFlagsPerWindow) {
  d().Set(TagMember::WindowCountFront, 2);
  d().Set(TagMember::ScanType, 4);
  d().Set(TagMember::TagAutoSize, 1);
  driver->SetAutoSizeOnlyFlags();
  const BYTE* flags = Data().m_bMulti_ReSamplingAutoSizeOnly;
  EXPECT_EQ(std::vector<BYTE>(flags, flags + 4), (std::vector<BYTE>{1, 1, 1, 0xCD}));
  // Another detection of the page, or a filter entry, makes the size not the only reason.
  r().filterKeys = {0x763};
  driver->SetAutoSizeOnlyFlags();
  EXPECT_EQ(std::vector<BYTE>(flags, flags + 3), (std::vector<BYTE>{0, 0, 0}));
  r().filterKeys.clear();
  d().Set(TagMember::TagAutoSize, 0);
  driver->SetAutoSizeOnlyFlags();
  EXPECT_EQ(std::vector<BYTE>(flags, flags + 3), (std::vector<BYTE>{0, 0, 0}));
  // The window selection and the side are back as they were.
  EXPECT_EQ(r().window, 0);
  EXPECT_EQ(Data().m_bFrontSide, 1);
}

TEST_F(FlowReSampling, AutoSizeOnlyFlagsStopAtTheirFiftyEntries) {
  d().Set(TagMember::WindowCountFront, 30);
  d().Set(TagMember::WindowCountBack, 30);
  d().Set(TagMember::ScanType, 4);
  d().Set(TagMember::TagAutoSize, 1);
  Data().m_nWindowsLeft = 12345;  // the member after the flags
  driver->SetAutoSizeOnlyFlags();
  EXPECT_EQ(Data().m_bMulti_ReSamplingAutoSizeOnly[49], 1);
  EXPECT_EQ(Data().m_nWindowsLeft, 12345);
}

TEST_F(FlowReSampling, ScanModePagesOfAPass) {
  struct Case {
    const char* name;
    std::function<void(ReSamplingDriver&, DriverPrivateData&)> set;
    size_t pages;
    uint8_t byte10;    // platen, automatic size, batch, manual feed
    uint16_t count;    // documents in batch mode
    uint8_t addOn9;    // re-sampling bits
  } cases[] = {
      {"batch with re-sampling", [](auto&, auto& p) { p.m_CommandData.ReSamplingMode = {0, 1, 1}; }, 3, 0x40, 5, 0x09},
      {"re-sampling off", [](auto&, auto&) {}, 3, 0x40, 5, 0x00},
      {"prescan", [](auto& s, auto&) { s.Set(TagMember::TagPreScan, 1); }, 3, 0x00, 1, 0x00},
      {"no scan-ahead limit", [](auto&, auto& p) { p.m_CommandData.lScanAheadMaxPages = 0; }, 3, 0x40, 0, 0x00},
      {"automatic size still open", [](auto& s, auto&) { s.Set(TagMember::TagAutoSize, 1); }, 3, 0x60, 5, 0x00},
      {"platen, manual feed",
       [](auto& s, auto&) { s.Set(TagMember::DocumentPlace, 1), s.Set(TagMember::ManualFeedEx, 1); }, 3, 0xD0, 5,
       0x00},
      {"parameters already set", [](auto&, auto& p) { p.m_ScannerState.bParameterSet = 1; }, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.set(r(), Data());
    ClearCommands();
    EXPECT_EQ(driver->ReScanDefineScanMode(1), 0);
    const std::vector<Bytes> pages = DataOf(kDefineScanMode);
    ASSERT_EQ(pages.size(), c.pages);
    if (c.pages == 1) {
      EXPECT_EQ(pages[0].at(4), 0x36);
    } else {
      EXPECT_EQ(pages[0].at(4), 0x32);
      EXPECT_EQ(pages[0].at(7), 1);
      EXPECT_EQ(pages[0].at(10), c.byte10);
      EXPECT_EQ(pages[0].at(12) << 8 | pages[0].at(13), c.count);
      EXPECT_EQ(pages[2].at(4), 0x30);
      EXPECT_EQ(pages[2].at(9), c.addOn9);
      EXPECT_EQ(Data().m_CommandData.bBatchMode, (c.byte10 & 0x40) != 0);
    }
    EXPECT_TRUE(Logged("ReScanDefineScanMode Start"));
  }
}

// The range of a page's windows: the highest X resolution of each side's windows, the front's
// walk returning to the window selected before the back's; the selection is restored. Clearing
// the scan state empties both sides' records.
TEST_F(FlowReSampling, ThePageRangeOfBothSides) {
  d().Set(TagMember::WindowCountFront, 2);
  d().Set(TagMember::WindowCountBack, 1);
  d().Set(TagMember::XResolution, 200, 1);
  d().Set(TagMember::XResolution, 400, 2);
  d().Set(TagMember::XResolution, 150, -1);
  struct Case {
    const char* name;
    BYTE bDuplex;
    std::vector<int32_t> selected;
    int32_t backMax;
  } cases[] = {{"both sides", 1, {1, 2, 2, -1, 2}, 150}, {"the front only", 0, {1, 2, 2, 2}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data().m_PageRange = {};
    Data().m_bDuplex = c.bDuplex;
    r().window = 2;
    r().selected.clear();
    EXPECT_TRUE(driver->UpdatePageRange(0));
    const PageRange& range = Data().m_PageRange;
    EXPECT_EQ(r().selected, c.selected);
    EXPECT_EQ(r().window, 2);
    EXPECT_EQ(range.bFront, 1);
    EXPECT_EQ(range.bBack, c.bDuplex);
    EXPECT_EQ(range.lReturnWindow, 2);
    EXPECT_EQ(range.front.lLastWindow, 2);
    EXPECT_EQ(range.front.lMaxXResolution, 400);
    EXPECT_EQ(range.back.lLastWindow, -1);
    EXPECT_EQ(range.back.lMaxXResolution, c.backMax);
  }
  driver->AllReset(0, kStateScan);
  EXPECT_EQ(Data().m_PageRange.front.lLastWindow, 0);
  EXPECT_EQ(Data().m_PageRange.front.lMaxXResolution, 0);
  EXPECT_EQ(Data().m_PageRange.back.lFirstWindow, 0);
  EXPECT_EQ(Data().m_PageRange.lReturnWindow, 2) << "only the sides' records";
}

TEST_F(FlowReSampling, RescanAndDiscardPerSide) {
  ScanAPage(true);
  SetMode(true);
  int32_t state = 0;
  EXPECT_EQ(driver->ReScanSCSI_Scan(false, &state), 0);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(Data().m_CommandData.alReSamplingCounter[1], 1);
  EXPECT_EQ(Data().m_ScannerState.bReSamplingScan, 1);
  Data().m_CommandData.alReSamplingCounter[0] = 3;
  Mode().lState = state;
  driver->ReSamplingEnd(false);
  EXPECT_EQ(DataOf(kRescan), (std::vector<Bytes>{{0x01}}));
  EXPECT_EQ(DataOf(kDiscard), (std::vector<Bytes>{{0x01}}));
  EXPECT_EQ(Mode().lState, 0);
  EXPECT_EQ(Data().m_CommandData.alReSamplingCounter[1], 0);
  EXPECT_EQ(Data().m_CommandData.alReSamplingCounter[0], 3);
  EXPECT_EQ(Data().m_ScannerState.bReSamplingScan, 0);
  EXPECT_TRUE(Logged("Re Sampling Back Counter Count Up"));
  EXPECT_TRUE(Logged("ReSampling Back Counter Clear"));
}

TEST_F(FlowReSampling, AFailedRescanLeavesTheSideAsItWas) {
  SetMode(true);
  Data().m_ManualFeedPanelWait.Start(2, 1);
  int32_t state = 0;
  // Nothing scanned: outside a batch the scanner refuses the side.
  EXPECT_NE(CodeOf([&] { driver->ReScanSCSI_Scan(true, &state); }), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(Data().m_CommandData.alReSamplingCounter[0], 0);
  EXPECT_EQ(Data().m_ManualFeedPanelWait.m_bRunning, 0);
}

TEST_F(FlowReSampling, WithReSamplingOffNothingIsSent) {
  SetMode(false);
  int32_t state = 0;
  EXPECT_EQ(driver->ReScanSCSI_Scan(true, &state), 0);
  driver->ReSamplingEnd(true);
  EXPECT_FALSE(driver->ReSamplingDispatch(nullptr, kReSampleSizeNotice, 0));
  EXPECT_FALSE(driver->ReSamplingDispatch(nullptr, kReSampleAtResolution, 0));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(state, 0);
  EXPECT_TRUE(Logged("Not Resampling Mode"));
}

TEST_F(FlowReSampling, DispatchRunsTheCodesOperation) {
  StartPass(true);
  EXPECT_FALSE(driver->ReSamplingDispatch(nullptr, 123, 0));
  EXPECT_TRUE(driver->ReSamplingDispatch(nullptr, kReSampleSizeNotice, 0));
  EXPECT_TRUE(Logged("ReScan SizeNotice Not AutoSize"));
  EXPECT_TRUE(driver->ReSamplingDispatch(nullptr, kReSampleAfterPage, 0));
  EXPECT_TRUE(Sent().empty());
  // Code 1000: the page again at 100 dpi.
  EXPECT_TRUE(driver->ReSamplingDispatch(nullptr, kReSampleAtResolution, 0));
  const std::vector<Bytes> windows = DataOf(kSetWindow);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].at(10) << 8 | windows[0].at(11), 100);
  EXPECT_EQ(windows[0].at(12) << 8 | windows[0].at(13), 100);
  EXPECT_EQ(DataOf(kRescan), (std::vector<Bytes>{{0x00}}));
  EXPECT_EQ(Mode().lState, 1);
}

// The prescan's re-sample: only with TagPreScan, the page again at the settings' resolution and
// form, into the buffer under the detection's memory limit.
TEST_F(FlowReSampling, ThePrescanReSampleReadsThePageAgainAsTheSettingsAsk) {
  StartPass(true);
  d().Set(TagMember::XResolution, 150);
  d().Set(TagMember::SamplesPerPixel, 1);
  d().Set(TagMember::BitsPerSample, 8);
  PageBuffer buffer;
  driver->PreScanReSample(&buffer);
  EXPECT_TRUE(Sent().empty()) << "TagPreScan off";
  d().Set(TagMember::TagPreScan, 1);
  driver->PreScanReSample(nullptr);
  EXPECT_TRUE(Sent().empty()) << "no buffer";
  driver->PreScanReSample(&buffer);
  const std::vector<Bytes> windows = DataOf(kSetWindow);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].at(10) << 8 | windows[0].at(11), 150);
  EXPECT_EQ(windows[0].at(34), 8);
  EXPECT_EQ(DataOf(kRescan), (std::vector<Bytes>{{0x00}}));
  EXPECT_TRUE(buffer.m_bActive) << "the page sent again received";
  EXPECT_EQ(buffer.GetMemoryLimit(), DetectionBufferBytes(64));
}

// ---- The scan ahead ----

TEST_F(FlowReSampling, ScanAheadStartsThePagesScan) {
  driver->ScanAhead(nullptr, 0, nullptr, -1, 0);
  const std::vector<uint8_t> sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), kDefineScanMode), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), kSetWindow), sent.end());
  EXPECT_EQ(sent.back(), kScan);
  EXPECT_EQ(r().calls, (std::vector<std::string>{"PageProcessingSet 01"}));
  EXPECT_EQ(Data().m_ScannerState.bScan, 1);
  EXPECT_EQ(Data().m_ScannerState.bParameterSet, 1);
  EXPECT_EQ(Data().m_ScannerState.bStartParameterSet, 1);
  // Without a request the window is the settings' (300 dpi here).
  const std::vector<Bytes> windows = DataOf(kSetWindow);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].at(10) << 8 | windows[0].at(11), 300);
}

// The next page's scan ahead in the heaviest image of every window: only once re-sampling is on
// and no scan runs; the page's filter list is made for the decision either way.
TEST_F(FlowReSampling, TheHeaviestScanAheadOfTheNextPage) {
  SetMode(false);
  driver->ScanAheadHeaviest();
  EXPECT_TRUE(DataOf(kSetWindow).empty());
  EXPECT_EQ(Data().m_ScannerState.bScan, 0);
  const std::vector<std::string> lines = LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("new CFilterParams is 0x", 0) == 0; }));
  SetMode(true);
  driver->ScanAheadHeaviest();
  const std::vector<Bytes> windows = DataOf(kSetWindow);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].at(10) << 8 | windows[0].at(11), 300);
  EXPECT_EQ(windows[0].at(34), 8);
  EXPECT_EQ(Sent().back(), kScan);
  ClearCommands();
  driver->ScanAheadHeaviest();  // the scan runs: nothing more
  EXPECT_TRUE(DataOf(kSetWindow).empty());
}

TEST_F(FlowReSampling, ScanAheadOfARequest) {
  struct Case {
    const char* name;
    FILTERIMAGEREQUEST request;
    int32_t resolution, bitsPerPixel;
  } cases[] = {
      {"every field -1: 1 bit, 1 sample, 100 dpi", LightestImageRequest(), 100, 1},
      {"grey at 200 dpi", FILTERIMAGEREQUEST{nullptr, nullptr, 8, 1, 0, 200, 200, 0, {}}, 200, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    driver->ScanAhead(&c.request, 0, nullptr, -1, 0);
    const std::vector<Bytes> windows = DataOf(kSetWindow);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].at(10) << 8 | windows[0].at(11), c.resolution);
    EXPECT_EQ(windows[0].at(12) << 8 | windows[0].at(13), c.resolution);
    EXPECT_EQ(windows[0].at(34), c.bitsPerPixel);
  }
}

TEST_F(FlowReSampling, ScanAheadOfAHeldPage) {
  struct Case {
    const char* name;
    bool reSampling, noRescan;
    std::vector<uint8_t> sent;
  } cases[] = {
      {"re-sampling off: nothing", false, false, {}},
      {"re-sampling on: the page again", true, false, {kDefineScanMode, kSetWindow, kRescan}},
      {"no rescan: the window only", true, true, {kDefineScanMode, kSetWindow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    StartPass(c.reSampling);
    const FILTERIMAGEREQUEST request = LightestImageRequest();
    driver->ScanAhead(&request, 0, nullptr, -1, c.noRescan ? 1 : 0);
    std::vector<uint8_t> sent = Sent();
    sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
    EXPECT_EQ(sent, c.sent);
    EXPECT_TRUE(r().calls.empty());
    if (!c.sent.empty()) {
      EXPECT_EQ(Data().m_ScannerState.bReSamplingParameterSet, 1);
    }
    EXPECT_EQ(Data().m_ScannerState.bReSamplingScan, c.reSampling && !c.noRescan ? 1 : 0);
  }
}

// Both windows of a two-sided page, marked as sharing one setting while they are sent when the
// page's start found that one setting serves both sides; the mark is gone afterwards, also when
// a window fails.
TEST_F(FlowReSampling, ScanAheadOfBothSidesSendsBothWindows) {
  struct Case {
    const char* name;
    BYTE bSidesEqual;
    int32_t failingWindow;
    std::vector<BYTE> shared;
  } cases[] = {
      {"one setting for both sides", 1, 0, {1, 1}},
      {"a setting per side", 0, 0, {0, 0}},
      {"the back's window fails", 1, 2, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Data().m_bDuplex = 1;
    Data().m_bSideSettingsEqual = c.bSidesEqual;
    r().sharedAtWindow.clear();
    r().failingWindow = c.failingWindow;
    EXPECT_EQ(CodeOf([&] { driver->ScanAhead(nullptr, 0, nullptr, -1, 1); }),
              c.failingWindow ? ZON_ERR_SCSIERROR : 0);
    EXPECT_EQ(r().sharedAtWindow, c.shared);
    EXPECT_EQ(Data().m_bSharedWindowSettings, 0);
    if (c.failingWindow) continue;
    const std::vector<Bytes> windows = DataOf(kSetWindow);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].at(8), 0);
    EXPECT_EQ(windows[1].at(8), 1);
    EXPECT_TRUE(r().calls.empty());
  }
  r().failingWindow = 0;
}

TEST_F(FlowReSampling, ACancelStopsTheScanAhead) {
  driver->m_bScanCancel = true;
  EXPECT_EQ(CodeOf([&] { driver->ScanAhead(nullptr, 0, nullptr, -1, 0); }), ZON_ERR_CANCEL);
  EXPECT_TRUE(Logged("ReSampling(338) : throw -4526"));
  driver->AllReset(kStateParameterSet, 0);
  SetMode(true);
  EXPECT_EQ(CodeOf([&] { driver->ScanAhead(nullptr, 0, nullptr, -1, 0); }), ZON_ERR_CANCEL);
  EXPECT_TRUE(Logged("ReSampling(384) : throw -4526"));
  driver->m_bScanCancel = false;
}

// The image a scan ahead holds: 8 bits at 600 dpi, one sample when the settings scan one sample
// or one bit.
TEST_F(FlowReSampling, TheScanAheadImageIs8BitsAt600Dpi) {
  struct Case {
    int32_t spp, bps, samples;
  } cases[] = {{1, 8, 1}, {3, 8, 3}, {3, 1, 1}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spp << " samples of " << c.bps << " bits");
    ScanAheadImage image(c.spp, c.bps);
    EXPECT_TRUE(image.HasImageRequest());
    const FILTERIMAGEREQUEST& request = *image.GetImageRequest();
    EXPECT_EQ(request.lBitsPerSample, 8);
    EXPECT_EQ(request.lSamplesPerPixel, c.samples);
    EXPECT_EQ(request.lXResolution, 600);
    EXPECT_EQ(request.lYResolution, 600);
    EXPECT_EQ(request.lDitherMode, 0);
  }
}

TEST_F(FlowReSampling, FirstScanOnlyForAnIdlePage) {
  struct Case {
    const char* name;
    std::function<void(ReSamplingDriver&, DriverPrivateData&)> set;
    int32_t code;
    bool scans;
  } cases[] = {
      {"page start of an idle scanner", [](auto&, auto&) {}, 3, true},
      {"another step", [](auto&, auto&) {}, 1, false},
      {"blank skip reads the page", [](auto& s, auto&) { s.Set(TagMember::TagReadPage, 4); }, 3, false},
      {"a page is held",
       [](auto&, auto& p) {
         const char page[] = "page";
         p.m_pPageBackImageBuffer->Write(page, sizeof page);
       },
       3, false},
      {"the scan runs", [](auto&, auto& p) { p.m_ScannerState.bScan = 1; }, 3, false},
      {"the parameters are set", [](auto&, auto& p) { p.m_ScannerState.bParameterSet = 1; }, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.set(r(), Data());
    Data().m_bPrescan = 1;
    driver->StartScanIfIdle(c.code, 0);
    EXPECT_EQ(r().calls.size(), c.scans ? 1u : 0u);
    EXPECT_EQ(Data().m_bPrescan, c.scans ? 0 : 1);
  }
}

// ---- The re-sampled size notice ----

TEST_F(FlowReSampling, SizeNoticeOfTheReSentPage) {
  StartPass(true);
  d().Set(TagMember::TagAutoSize, 1);
  EXPECT_TRUE(driver->ReSamplingDispatch(nullptr, kReSampleSizeNotice, 0));
  // The page again in the width detection's image (1 bit, 100 dpi), then the paper's size.
  const std::vector<Bytes> windows = DataOf(kSetWindow);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].at(10) << 8 | windows[0].at(11), 100);
  EXPECT_EQ(windows[0].at(34), 1);
  EXPECT_EQ(DataOf(kRescan), (std::vector<Bytes>{{0x00}}));
  bool paperRead = false;
  for (const Bytes& cdb : Commands()) paperRead |= cdb.at(0) == 0x28 && cdb.at(2) == 0x80 && cdb.at(5) == 0;
  EXPECT_TRUE(paperRead);
  EXPECT_EQ(Data().m_ScanArea[0].bSizeNotice, 1);
  EXPECT_EQ(r().erased, (std::vector<std::string>{"front"}));
  EXPECT_EQ(Data().m_pImageRequest, nullptr);
  // The width detection is made for the pass and goes with it: its library is loaded before the
  // page is asked for again and freed once the side's data is erased.
  EXPECT_EQ(LinesSinceReset({"ReScanSizeNotice START", "LoadLibrary(\"RUVIP.DLL\")", "SizeNotice START",
                             "FreeLibrary("}),
            (std::vector<std::string>{"ReScanSizeNotice START", "LoadLibrary(\"RUVIP.DLL\")", "SizeNotice START",
                                      "FreeLibrary("}));
  // The side's size is known: a second notice does nothing.
  ClearCommands();
  EXPECT_TRUE(driver->ReSamplingDispatch(nullptr, kReSampleSizeNotice, 0));
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Logged("ReScanSizeNotice skip (lpScanArea->bSizeNotice)"));
}

// Sheets a third of a line at 100 dpi short of an inch.
class FlowReSamplingShortSheet : public FlowReSampling {
 protected:
  devsim::SimConfig Config() override {
    devsim::SimConfig config = FlowReSampling::Config();
    config.dpi = 300;  // the paper measured to the unit
    config.generated.at(0).lengthUnits = 1196;
    return config;
  }
};

// Given the page's filter parameters, the notice brings the side's size to the settings'
// resolution (300 dpi here). It is measured there, not at the width detection's 100 dpi first:
// the sheet's 1196/1200 inch is 299 lines, where 99 lines at 100 dpi would make 297.
TEST_F(FlowReSamplingShortSheet, TheSidesSizeIsMeasuredAtThePagesResolution) {
  StartPass(true);
  d().Set(TagMember::TagAutoSize, 1);
  driver->SaveScanAreas(0, 0, 0);  // the batch's scan areas, which the side's size restores
  PageBufferList list;
  EXPECT_EQ(CodeOf([&] { driver->ReSamplingDispatch(&list, kReSampleSizeNotice, 0); }), 0);
  const ScanArea& area = Data().m_ScanArea[0];
  EXPECT_EQ(area.bSizeNotice, 1);
  EXPECT_EQ(area.lResolution, 300);
  EXPECT_EQ(area.lWidth, 300);
  EXPECT_EQ(area.lLength, 299);
}

// Without the maker's general library neither pass asks for the page again: the detection that
// cannot be made ends it with the library's error, and the user is told which file is missing.
TEST_F(FlowReSampling, ThePassesOfTheSizeAndTheBlankSkipNeedTheGeneralLibrary) {
  LeaveOut("ruvip.so");
  struct Case {
    const char* name;
    int32_t code;
    std::function<void(ReSamplingDriver&)> set;
  } cases[] = {
      {"size notice", kReSampleSizeNotice, [](auto& s) { s.Set(TagMember::TagAutoSize, 1); }},
      {"blank skip", kReSampleBlankSkip, [](auto& s) { s.Set(TagMember::TagReadPage, kReadPageBlankSkip); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    StartPass(true);
    c.set(r());
    km::platform::ClearMessageBoxJournal();
    EXPECT_EQ(CodeOf([&] { driver->ReSamplingDispatch(nullptr, c.code, 0); }), ZON_ERR_NOLIBRARY);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(r().erased.empty());
    EXPECT_EQ(Data().m_pImageRequest, nullptr);
    ASSERT_EQ(km::platform::MessageBoxJournal().size(), 1u);
    EXPECT_NE(km::platform::MessageBoxJournal()[0].text.find("RUVIP.DLL"), std::string::npos);
  }
}

TEST_F(FlowReSampling, TheBlankSkipsAreaStaysInsideTheReSentPage) {
  struct Case {
    const char* name;
    PixelArea cut;
    int32_t margin;
    PixelArea widened;
  } cases[] = {
      {"inside", {100, 100, 300, 400}, 10, {90, 90, 320, 420}},
      {"no margin", {100, 100, 300, 400}, 0, {100, 100, 300, 400}},
      {"past the left and top edges", {5, 3, 300, 400}, 10, {0, 0, 315, 413}},
      {"past the right and bottom edges", {700, 900, 150, 120}, 20, {680, 880, 170, 120}},
      {"the whole page", {0, 0, 850, 1000}, 20, {0, 0, 850, 1000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WidenInsidePage(c.cut, c.margin, 850, 1000), c.widened) << c.name;
  }
}

TEST_F(FlowReSampling, BlankSkipNoticeOnlyWithItsReadPageBit) {
  StartPass(true);
  EXPECT_TRUE(driver->ReSamplingDispatch(nullptr, kReSampleBlankSkip, 0));
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(Logged("ReScanBlankSkipCodeNotice START"));
}

// An automatic-colour detection whose pages are all transferred.
class FlowReSamplingColour : public AutoColorC {
 public:
  bool SkipImageTransfer(SDKDriverC&) override { return false; }
  void Init() override {}
};

// With automatic size, the blank-skip pass's page gives the side its size: announced, and with the
// guide procedure (method 2) marked as placed by the announced offset.
// Given the page's filter parameters (the notice's flag), the side's record is brought to the
// settings' resolution (300 dpi); without them it stays at the pass's 100 dpi. Either way the
// window's scan area is restored from it.
TEST_F(FlowReSampling, TheBlankSkipPassAnnouncesTheSidesSize) {
  for (const auto& [lMethod, bList] : {std::pair{1, true}, std::pair{2, true}, std::pair{1, false}}) {
    SCOPED_TRACE(testing::Message() << lMethod << (bList ? " with the list" : " without"));
    Reset();
    StartPass(true);
    d().Set(TagMember::TagReadPage, kReadPageBlankSkip);
    d().Set(TagMember::TagAutoSize, 1);
    d().Set(TagMember::TagAutoSizeMedthod, lMethod);
    Data().m_ScanArea[0] = ScanArea{};
    driver->SaveScanAreas(0, 0, 0);  // the batch's scan areas, which the announced size restores
    // The size is the pass's only other reason: the page read does not announce it.
    std::fill(std::begin(Data().m_bMulti_ReSamplingAutoSizeOnly), std::end(Data().m_bMulti_ReSamplingAutoSizeOnly),
              BYTE{1});
    PageBufferList list;
    try {
      EXPECT_TRUE(driver->ReSamplingDispatch(bList ? &list : nullptr, kReSampleBlankSkip, 0));
    } catch (int32_t code) {
      FAIL() << code;
    }
    EXPECT_EQ(Data().m_ScanArea[0].bSizeNotice, 1);
    EXPECT_EQ(Data().m_ScanArea[0].bUseOffset, lMethod == 2 ? 1 : 0);
    EXPECT_EQ(Data().m_ScanArea[0].lResolution, bList ? 300 : 100);
    EXPECT_TRUE(LoggedSinceReset("RestoreScanArea  nWindow=0, XRes=300, YRes=300"));
  }
}

// The re-sent page is received to detect with it while the text direction is still unknown: its
// notice may have looked at the side and found none.
TEST_F(FlowReSampling, TheReceiveDetectsUntilTheDirectionIsKnown) {
  struct Case {
    const char* name;
    BYTE bRecognised, bAngleKnown;
    int32_t detect;
  } cases[] = {{"not looked at", 0, 0, 1}, {"looked at, none found", 1, 0, 1}, {"found", 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    StartPass(true);
    d().Set(TagMember::TagReadPage, kReadPageBlankSkip);
    d().Set(TagMember::RecognizeDirection, 1);
    Data().m_DirectionResult.bRecognised = c.bRecognised;
    Data().m_DirectionResult.bAngleKnown = c.bAngleKnown;
    r().detects.clear();
    driver->ReSamplingDispatch(nullptr, kReSampleBlankSkip, 0);
    Data().m_pcAutoColor = std::make_unique<FlowReSamplingColour>();
    PageBuffer buffer;
    FILTERIMAGEREQUEST request = LightestImageRequest();
    request.lXResolution = request.lYResolution = 100;
    driver->ReScanAutoColorImageReceive(0, 0, &request, &buffer);
    Data().m_pcAutoColor.reset();
    EXPECT_EQ(r().detects, (std::vector<int32_t>{c.detect, c.detect})) << "the blank skip's, the colour's";
  }
}

// Each pass's page goes whole to its side, and the buffer it was read into is left empty for the
// next pass: a second page is not added to what the first left. The side keeps the prepared
// page's line length and depth with it, by which the page is made again (the suite's page: 16
// pixels of 8 bits a line).
TEST_F(FlowReSampling, EachBlankSkipPassHandsItsOwnPageToTheSide) {
  DWORD dwFirstSize = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    Reset();
    StartPass(true);
    d().Set(TagMember::TagReadPage, kReadPageBlankSkip);
    EXPECT_TRUE(driver->ReSamplingDispatch(nullptr, kReSampleBlankSkip, 0));
    const PageBuffer& side = *Data().m_pPageFrontImageBuffer;
    EXPECT_NE(side.GetSize(), 0u);
    if (pass == 1) dwFirstSize = side.GetSize();
    EXPECT_EQ(side.GetSize(), dwFirstSize);
    EXPECT_NE(side.pPage, nullptr);
    EXPECT_EQ(side.bImageFilterDone, 1);
    EXPECT_EQ(side.lLineBytes, 16);
    EXPECT_EQ(side.lBitsPerSample, 8);
    ASSERT_NE(Data().m_pBlankSkipImageBuffer, nullptr);
    EXPECT_EQ(Data().m_pBlankSkipImageBuffer->GetSize(), 0u);
    EXPECT_EQ(Data().m_pBlankSkipImageBuffer->pPage, nullptr);
    EXPECT_EQ(Data().m_pImageRequest, nullptr);
  }
}

// The blank-skip pass reads its page in the blank-page test's image, 1 bit at 100 dpi: a request
// without a resolution (-1) gave the pass's forward tags a line width of 0. The blank-page test
// is made for the pass and goes with it.
TEST_F(FlowReSampling, TheBlankSkipPassAsksForAOneBitPageAt100Dpi) {
  StartPass(true);
  d().Set(TagMember::TagReadPage, kReadPageBlankSkip);
  EXPECT_TRUE(driver->ReSamplingDispatch(nullptr, kReSampleBlankSkip, 0));
  const std::vector<Bytes> windows = DataOf(kSetWindow);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].at(10) << 8 | windows[0].at(11), 100);
  EXPECT_EQ(windows[0].at(12) << 8 | windows[0].at(13), 100);
  EXPECT_EQ(windows[0].at(34), 1);
  EXPECT_NE(Data().m_pPageFrontImageBuffer->Params().lTransferSync, 0);
  EXPECT_EQ(LinesSinceReset({"ReScanBlankSkipCodeNotice START", "LoadLibrary(\"RUVIP.DLL\")", "FreeLibrary("}),
            (std::vector<std::string>{"ReScanBlankSkipCodeNotice START", "LoadLibrary(\"RUVIP.DLL\")",
                                      "FreeLibrary("}));
}

TEST_F(FlowReSampling, TheHeaviestImageOfAPassIsAlways8Bits) {
  struct Case {
    const char* name;
    std::function<void(ReSamplingDriver&)> set;
    std::vector<int32_t> keys;
    int32_t resolution, samples;
  } cases[] = {
      {"1-bit settings and detections", [](auto& s) { s.Set(TagMember::BitsPerSample, 1), s.Set(TagMember::TagReadPage, 4); },
       {}, 300, 1},
      {"a colour entry at 400 dpi", [](auto&) {}, {0x763}, 400, 3},
      // Punch-hole removal needs its page at 100 dpi: a scan below that is asked for at 100.
      {"punch-hole removal at 75 dpi",
       [](auto& s) {
         s.Set(TagMember::XResolution, 75), s.Set(TagMember::YResolution, 75), s.Set(TagMember::TagDeleteHole, 1);
       },
       {}, 100, 1},
      {"75 dpi alone", [](auto& s) { s.Set(TagMember::XResolution, 75), s.Set(TagMember::YResolution, 75); }, {}, 75,
       1},
      // The text direction is read at 300 dpi.
      {"text direction at 200 dpi",
       [](auto& s) {
         s.Set(TagMember::XResolution, 200), s.Set(TagMember::YResolution, 200),
             s.Set(TagMember::RecognizeDirection, 1);
       },
       {}, 300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.set(r());
    PageBufferList list;
    for (int32_t key : c.keys) {
      FILTERIMAGEREQUEST entry{};
      entry.lBitsPerSample = 8;
      entry.lSamplesPerPixel = 3;
      entry.lXResolution = entry.lYResolution = 400;
      list.AddParam(&entry, key);
    }
    FILTERIMAGEREQUEST out{};
    EXPECT_TRUE(driver->GetHeavistImageScan(nullptr, &list, &out));
    EXPECT_EQ(out.lBitsPerSample, 8);
    EXPECT_EQ(out.lSamplesPerPixel, c.samples);
    EXPECT_EQ(out.lXResolution, c.resolution);
    EXPECT_EQ(out.lYResolution, c.resolution);
    EXPECT_EQ(Data().m_pImageRequest, nullptr);
  }
}

// Each detection that is on is made for its fold and goes before the next is made: its library is
// loaded and freed in turn.
TEST_F(FlowReSampling, TheHeaviestImageMakesEachDetectionInTurn) {
  d().Set(TagMember::TagAutoSize, 1);
  d().Set(TagMember::TagAutoSizeMedthod, 1);
  d().Set(TagMember::TagReadPage, kReadPageBlankSkip);
  d().Set(TagMember::TagDeleteHole, 1);
  d().Set(TagMember::RecognizeDirection, 1);
  PageBufferList list;
  FILTERIMAGEREQUEST out{};
  EXPECT_TRUE(driver->GetHeavistImageScan(nullptr, &list, &out));
  const std::string ruvip = "LoadLibrary(\"RUVIP.DLL\")";
  EXPECT_EQ(LinesSinceReset({"LoadLibrary(", "FreeLibrary(", "GetHeavistImageScan returns"}),
            (std::vector<std::string>{"LoadLibrary(", "FreeLibrary(", "LoadLibrary(", "FreeLibrary(", "LoadLibrary(",
                                      "FreeLibrary(", "LoadLibrary(", "FreeLibrary(", "GetHeavistImageScan returns"}));
  EXPECT_EQ(LinesSinceReset({ruvip, "LoadLibrary(\"ImgWork.dll\")", "LoadLibrary(\"orient20.dll\")"}),
            (std::vector<std::string>{ruvip, ruvip, "LoadLibrary(\"ImgWork.dll\")", "LoadLibrary(\"orient20.dll\")"}))
      << "width, blank page, punch holes, text direction";
  EXPECT_TRUE(LoggedSinceReset("lpHeavyImage->lXResolution = 300"));
}

// A detection whose library is missing ends the heaviest image with the library's error, and the
// user is told which file.
TEST_F(FlowReSampling, TheHeaviestImageNeedsEachDetectionsLibrary) {
  struct Case {
    const char* name;
    std::function<void(ReSamplingDriver&)> set;
    const char* file;
    const char* library;
  } cases[] = {
      {"width", [](auto& s) { s.Set(TagMember::TagAutoSize, 1), s.Set(TagMember::TagAutoSizeMedthod, 1); },
       "ruvip.so", "RUVIP.DLL"},
      {"blank page", [](auto& s) { s.Set(TagMember::TagReadPage, kReadPageBlankSkip); }, "ruvip.so", "RUVIP.DLL"},
      {"punch holes", [](auto& s) { s.Set(TagMember::TagDeleteHole, 1); }, "ImgWork.so", "ImgWork.dll"},
      {"text direction", [](auto& s) { s.Set(TagMember::RecognizeDirection, 1); }, "orient20.so", "orient20.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    for (const char* library : kDetectionLibraries) InstallMakerModule(m_root, library);
    LeaveOut(c.file);
    c.set(r());
    km::platform::ClearMessageBoxJournal();
    PageBufferList list;
    FILTERIMAGEREQUEST out{};
    EXPECT_EQ(CodeOf([&] { driver->GetHeavistImageScan(nullptr, &list, &out); }), ZON_ERR_NOLIBRARY);
    EXPECT_EQ(Data().m_pImageRequest, nullptr);
    ASSERT_EQ(km::platform::MessageBoxJournal().size(), 1u);
    EXPECT_NE(km::platform::MessageBoxJournal()[0].text.find(std::string("A required .DLL file, ") + c.library),
              std::string::npos);
    EXPECT_FALSE(LoggedSinceReset("GetHeavistImageScan returns"));
  }
}

// ---- The automatic-colour page ----

TEST_F(FlowReSampling, AutoColourPageIsSentAgainAndFiltered) {
  PageBuffer buffer;
  FILTERIMAGEREQUEST request = LightestImageRequest();
  driver->ReScanAutoColorImageReceive(0, 0, &request, &buffer);
  EXPECT_FALSE(Logged("ReScanAutoColorImageReceive START"));

  StartPass(true);
  Data().m_pcAutoColor = std::make_unique<FlowReSamplingColour>();
  request.lBitsPerSample = 8;
  request.lSamplesPerPixel = 3;
  request.lXResolution = request.lYResolution = 150;
  driver->ReScanAutoColorImageReceive(0, 0, &request, &buffer);
  EXPECT_TRUE(Logged("ReScanAutoColorImageReceive START"));
  const std::vector<Bytes> windows = DataOf(kSetWindow);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].at(10) << 8 | windows[0].at(11), 150);
  EXPECT_EQ(DataOf(kRescan), (std::vector<Bytes>{{0x00}}));
  // The page arrived (one short read of 40 bytes) and went through the filter chain.
  EXPECT_TRUE(buffer.m_bActive);
  EXPECT_EQ(r().filtered, 1);
  EXPECT_EQ(buffer.bImageFilterDone, 1);
  EXPECT_NE(buffer.pPage, nullptr);
  EXPECT_EQ(Data().m_pImageRequest, nullptr);
}

// A page buffer that holds its image already gives it the resolution the page was sent at
// (150 dpi), not the settings' 300 dpi.
TEST_F(FlowReSampling, AnAutoColourPagesImageHasTheResolutionItWasSentAt) {
  StartPass(true);
  Data().m_pcAutoColor = std::make_unique<FlowReSamplingColour>();
  FILTERIMAGEREQUEST request = LightestImageRequest();
  request.lBitsPerSample = 8;
  request.lSamplesPerPixel = 3;
  request.lXResolution = request.lYResolution = 150;
  PageBuffer buffer;
  buffer.pPage = new CImageInfo(16, 16, 8, 1, 0);
  buffer.bImageFilterDone = 1;
  driver->ReScanAutoColorImageReceive(0, 0, &request, &buffer);
  ASSERT_NE(buffer.pPage, nullptr);
  EXPECT_EQ(buffer.pPage->XResolution(), 150);
  EXPECT_EQ(buffer.pPage->YResolution(), 150);
}

}  // namespace
}  // namespace km::test
