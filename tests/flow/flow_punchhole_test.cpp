// The punch-hole pass against the simulated scanner: when it reads nothing, the image request it
// makes, the held page read again in that form and filtered, the held page re-sampled as the
// settings ask and filtered into the current side, the side flag kept on every exit,
// whether re-sampling serves the hole removal alone, and the icons laid over dialog items.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "commands_window_fixture.h"
#include "devsim/Config.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "classlib/SliderGlyphs.h"
#include "driver/flow/IconControl.h"
#include "kit/base/ZonCodes.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "testsupport/Codes.h"

namespace km::test {
namespace {

using namespace km::driver;

constexpr uint8_t kHoleSetWindow = 0x24;
constexpr uint8_t kHoleRead = 0x28;
constexpr uint8_t kHoleReScan = 0xC3;

// The page filter chain makes a small page of the request's form and passes it on; the filter
// step can be made to fail.
class PunchHoleDriver : public WindowSettingsDriver {
 public:
  CImageInfo* LoadJpegPage(PageBuffer*, CFilterParams* pRecord) override {
    loadedBps = pRecord->lTrueBps;
    loadedSpp = pRecord->lTrueSpp;
    loadedDataBps = pRecord->lBps;
    return new CImageInfo(16, 16, 8, 1, 0);
  }
  CImageInfo* PrepareFilterImage(CImageInfo* pImage, CFilterParams*, SHADINGDATA*) override { return pImage; }
  CImageInfo* PageFilterProcess(CImageInfo* pImage, CFilterParams* pRecord, SHADINGDATA*,
                                PageBufferList* pList) override {
    ++filtered;
    filteredList = pList;
    filteredState2 = pRecord->dwScannerState2;
    if (failFilter) {
      delete pImage;
      throw ZON_ERR_NOMEM;
    }
    return pImage;
  }
  bool ReceiveBothSides(int32_t lMode, const FILTERIMAGEREQUEST* pRequest, int32_t lValue) override {
    ++receives;
    receiveFlag = lValue;
    return SDKDriverC::ReceiveBothSides(lMode, pRequest, lValue);
  }
  int32_t receiveFlag = -1;
  int32_t filtered = 0;
  PageBufferList* filteredList = nullptr;
  uint32_t filteredState2 = 0;
  int32_t receives = 0;
  int32_t loadedBps = 0, loadedSpp = 0;
  int32_t loadedDataBps = 0;
  bool failFilter = false;
};

class FlowPunchHole : public WindowSettingsTest {
 protected:
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<PunchHoleDriver>(); }
  void SetUp() override {
    WindowSettingsTest::SetUp();
    devsim::SimConfig config = Usb();
    config.generated = {*devsim::ParsePageRecipe("holes:105x148mm")};  // A6
    config.repeat = 8;
    StartWindowed(config);
    // The driver's own tags hold their values, as after the start of the driver.
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    Reset();
  }
  void Reset() {
    d().settings.clear();
    DefaultSettings();
    d().Set(TagMember::XResolution, 100);
    d().Set(TagMember::YResolution, 100);
    d().Set(TagMember::WindowCountFront, 1);
    d().Set(TagMember::TagDeleteHole, 1);
    DriverPrivateData& data = *driver->pM;
    data.m_CommandData.ReSamplingMode.Clear();
    data.m_ScannerState = {};
    data.m_bDuplex = 0;
    data.m_bFrontSide = 1;
    driver->ClearPageBuffers(1, 1);
    h().filtered = h().receives = 0;
    h().failFilter = false;
    ClearCommands();
  }
  void SetReSampling(bool bOn) {
    driver->pM->m_CommandData.ReSamplingMode.bDecided = 1;
    driver->pM->m_CommandData.ReSamplingMode.bOn = bOn ? 1 : 0;
  }
  // The page scanned and held in the scanner's memory, its back side the last one handled: the
  // pass reads the side after it, the front.
  void ScanAPage() {
    SetReSampling(true);
    driver->ScanAhead(nullptr, 0, nullptr, -1, 0);
    ASSERT_EQ(driver->pM->m_ScannerState.bScan, 1);
    driver->pM->m_bFrontSide = 0;
    ClearCommands();
  }
  PunchHoleDriver& h() { return static_cast<PunchHoleDriver&>(*driver); }
  static FILTERIMAGEREQUEST Request(int32_t bps, int32_t spp, int32_t dpi) {
    FILTERIMAGEREQUEST r;
    ResetFilterImageRequest(r);
    r.lBitsPerSample = bps;
    r.lSamplesPerPixel = spp;
    r.lXResolution = r.lYResolution = dpi;
    return r;
  }
};

TEST_F(FlowPunchHole, NothingIsReadWithoutHoleRemovalOrWithTheScannersBlankSkip) {
  struct Case {
    const char* name;
    int32_t deleteHole, blankSkipMode, blankSkip;
  } cases[] = {
      {"hole removal off", 0, 0, 0},
      {"the scanner's blank skip", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SetReSampling(true);
    d().Set(TagMember::TagDeleteHole, c.deleteHole);
    d().Set(TagMember::TagBlankSkipMode, c.blankSkipMode);
    d().Set(TagMember::TagBlankSkip, c.blankSkip);
    const FILTERIMAGEREQUEST request = Request(-1, 3, 100);
    driver->ReScanDeleteHole(&request, nullptr);
    EXPECT_EQ(h().receives, 0);
    EXPECT_TRUE(Commands().empty());
  }
}

TEST_F(FlowPunchHole, TheHoleRequestFromTheCallers) {
  struct Case {
    int32_t bps, spp;
    int32_t wantBps, wantSpp;
  } cases[] = {{-1, 3, 1, 1}, {-1, -1, 1, 1}, {8, 3, 8, 3}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bps << " bits, " << c.spp << " samples");
    FILTERIMAGEREQUEST caller = Request(c.bps, c.spp, 150);
    caller.lYResolution = 200;
    caller.lDitherMode = 3;
    const FILTERIMAGEREQUEST r = SDKDriverC::DeleteHoleRequest(caller);
    EXPECT_EQ(r.lBitsPerSample, c.wantBps);
    EXPECT_EQ(r.lSamplesPerPixel, c.wantSpp);
    EXPECT_EQ(r.lXResolution, 150);
    EXPECT_EQ(r.lYResolution, 200);
    EXPECT_EQ(r.alField9To22[0], 128);
    EXPECT_EQ(r.alField9To22[1], 128);
    EXPECT_EQ(r.lDitherMode, 0);
  }
}

// The reads of the pass are given the caller's flag: set when the multi-scan pass hands on the
// page's filter parameters.
TEST_F(FlowPunchHole, WithoutReSamplingTheBuffersStayAsTheyWere) {
  SetReSampling(false);
  driver->pM->m_ScannerState.bScan = 1;
  const BYTE front[] = {1, 2, 3}, back[] = {4, 5};
  driver->pM->m_pPageFrontImageBuffer->Write(front, sizeof front);
  driver->pM->m_pPageBackImageBuffer->Write(back, sizeof back);
  const FILTERIMAGEREQUEST request = Request(-1, 3, 100);
  PageBufferList list;
  driver->ReScanDeleteHole(&request, &list);
  EXPECT_EQ(h().receiveFlag, 1);
  driver->ReScanDeleteHole(&request, nullptr);
  EXPECT_EQ(h().receiveFlag, 0);
  EXPECT_EQ(h().receives, 2);
  EXPECT_EQ(h().filtered, 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(driver->pM->m_pPageFrontImageBuffer->GetSize(), sizeof front);
  EXPECT_EQ(driver->pM->m_pPageBackImageBuffer->GetSize(), sizeof back);
  EXPECT_EQ(driver->pM->m_pPageFrontImageBuffer->pPage, nullptr);
  EXPECT_EQ(driver->pM->m_pPageBackImageBuffer->pPage, nullptr);
  EXPECT_EQ(driver->pM->m_bFrontSide, 1);
}

TEST_F(FlowPunchHole, TheHeldPageIsReadAgainAtOneBitAndFiltered) {
  ScanAPage();
  SetReSampling(true);
  const FILTERIMAGEREQUEST request = Request(-1, 3, 100);
  driver->ReScanDeleteHole(&request, nullptr);
  // One SET WINDOW at one bit per pixel, then the page's data.
  const std::vector<Bytes> windows = DataOf(kHoleSetWindow);
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.back().at(34), 1);
  bool read = false;
  for (const Bytes& cdb : Commands()) read = read || (cdb.at(0) == kHoleRead && cdb.at(2) == 0x00);
  EXPECT_TRUE(read) << "the page's data were read";
  // The side after the current one took the page, filtered in the request's form.
  EXPECT_EQ(h().filtered, 1);
  EXPECT_EQ(h().loadedBps, 1);
  EXPECT_EQ(h().loadedSpp, 1);
  PageBuffer& front = *driver->pM->m_pPageFrontImageBuffer;
  EXPECT_GT(front.GetSize(), 0u);
  ASSERT_NE(front.pPage, nullptr);
  EXPECT_EQ(front.bImageFilterDone, 1);
  EXPECT_EQ(driver->pM->m_pPageBackImageBuffer->GetSize(), 0u);
  EXPECT_EQ(driver->pM->m_bFrontSide, 0) << "the side flag is restored";
}

// With deskew the window asks the scanner for grey where one bit is requested: the page read
// again is taken as the grey it is, to be made one bit by the chain; the corners that read
// measured for the side after the current one are not kept.
TEST_F(FlowPunchHole, WithDeskewTheOneBitReadIsTakenAsTheGreyItIs) {
  d().Set(TagMember::RuvDeskew, 1);
  ScanAPage();
  SetReSampling(true);
  DriverPrivateData& data = *driver->pM;
  data.m_DeskewInfo[0].Clear();
  data.m_DeskewInfo[1].Clear();
  data.m_DeskewInfo[1].isPrecise = 1;
  data.m_DeskewInfo[1].leftTop = {7, 9};
  const FILTERIMAGEREQUEST request = Request(-1, 3, 100);
  driver->ReScanDeleteHole(&request, nullptr);
  const std::vector<Bytes> windows = DataOf(kHoleSetWindow);
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.back().at(33), 2) << "grey";
  EXPECT_EQ(windows.back().at(34), 8);
  EXPECT_EQ(h().filtered, 1);
  EXPECT_EQ(h().loadedDataBps, 8) << "the lines read as the grey they are";
  EXPECT_EQ(h().loadedBps, 1) << "the page the chain makes: one bit";
  EXPECT_EQ(h().loadedSpp, 1);
  bool corners = false;
  for (const Bytes& cdb : Commands())
    corners = corners || (cdb.at(0) == kHoleRead && cdb.at(2) == 0x80 && cdb.at(5) == 100);
  EXPECT_TRUE(corners) << "the read measured the sheet's corners";
  EXPECT_EQ(data.m_DeskewInfo[0].isPrecise, 0) << "the read side's corners are not kept";
  EXPECT_EQ(data.m_DeskewInfo[1].isPrecise, 1) << "the current side's record as it was";
  EXPECT_EQ(data.m_DeskewInfo[1].leftTop.x, 7);
  EXPECT_EQ(data.m_DeskewInfo[1].leftTop.y, 9);
  EXPECT_EQ(data.m_bFrontSide, 0);
}

// With automatic size the side after the current one is read through the area the current
// side's size notice found (the window of a side whose size is known: its territory), not
// through the measuring window from 10 mm before the sheet, and it is not measured itself; its
// own record comes back after the pass.
TEST_F(FlowPunchHole, WithAutomaticSizeTheReadTakesTheDetectedArea) {
  d().Set(TagMember::TagAutoSize, 1);
  ScanAPage();
  SetReSampling(true);
  DriverPrivateData& data = *driver->pM;
  // The back's size announced: 4 x 5 inch, 1 inch in, at 100 dpi.
  data.m_ScanArea[1] = ScanArea{100, 0, 400, 500, 100, 100, 1, 0};
  data.m_ScanArea[0].Clear();
  d().territories = {ImageTerritory{1200, 0, 4800, 6000}};
  d().territoryCalls.clear();
  const FILTERIMAGEREQUEST request = Request(-1, 3, 100);
  driver->ReScanDeleteHole(&request, nullptr);
  const std::vector<Bytes> windows = DataOf(kHoleSetWindow);
  ASSERT_EQ(windows.size(), 1u);
  const Bytes& w = windows.back();
  EXPECT_EQ(w.at(8) & 1, 0) << "the front's window";
  ASSERT_FALSE(d().territoryCalls.empty()) << "the window of a side whose size is known";
  EXPECT_EQ(d().territoryCalls.front().iSide, 0);
  EXPECT_EQ(Be32At(w, 14), 1200);
  EXPECT_EQ(Be32At(w, 18), 0) << "from the sheet's edge, not 10 mm before it";
  EXPECT_EQ(Be32At(w, 22), 4800);
  EXPECT_EQ(Be32At(w, 26), 6000);
  bool measured = false;
  for (const Bytes& cdb : Commands())
    measured = measured || (cdb.at(0) == kHoleRead && cdb.at(2) == 0x80 && cdb.at(5) == 0);
  EXPECT_FALSE(measured) << "the paper is not measured again";
  EXPECT_EQ(h().filtered, 1);
  EXPECT_EQ(data.m_ScanArea[0].bSizeNotice, 0) << "the read side's record comes back";
  EXPECT_EQ(data.m_ScanArea[1].bSizeNotice, 1);
  EXPECT_EQ(data.m_ScanArea[1].lWidth, 400);
  EXPECT_EQ(data.m_bFrontSide, 0);
}

TEST_F(FlowPunchHole, AFailedFilterKeepsItsCodeAndRestoresTheSide) {
  ScanAPage();
  SetReSampling(true);
  h().failFilter = true;
  const FILTERIMAGEREQUEST request = Request(8, 1, 100);
  try {
    driver->ReScanDeleteHole(&request, nullptr);
    ADD_FAILURE() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_NOMEM);
  }
  EXPECT_EQ(driver->pM->m_bFrontSide, 0);
  EXPECT_TRUE(Logged("DeleteHole(104) : throw -4500"));
}

// The held page read again as the settings ask, through the filter chain with the punch-hole
// flag and the caller's list, into the current side's buffer; a failed filter leaves the
// buffer as it was.
TEST_F(FlowPunchHole, TheReSampledPageIsFilteredIntoTheCurrentSide) {
  for (bool bFail : {false, true}) {
    SCOPED_TRACE(bFail ? "the filter fails" : "filtered");
    Reset();
    ScanAPage();
    driver->pM->m_bFrontSide = 1;
    driver->pM->m_pPageFrontImageBuffer->bPageResized = 1;
    h().failFilter = bFail;
    PageBufferList list;
    if (bFail) {
      EXPECT_EQ(CodeOf([&] { driver->DeleteHoleReSample(&list); }), ZON_ERR_NOMEM);
    } else {
      driver->DeleteHoleReSample(&list);
    }
    EXPECT_FALSE(CommandsOf(kHoleReScan).empty()) << "read again";
    bool read = false;
    for (const Bytes& cdb : Commands()) read = read || (cdb.at(0) == kHoleRead && cdb.at(2) == 0x00);
    EXPECT_TRUE(read) << "the page's data were read";
    EXPECT_EQ(h().filtered, 1);
    EXPECT_EQ(h().filteredList, &list);
    EXPECT_NE(h().filteredState2 & state::kDeleteHole2, 0u);
    PageBuffer& front = *driver->pM->m_pPageFrontImageBuffer;
    EXPECT_EQ(driver->pM->m_pPageBackImageBuffer->pPage, nullptr);
    if (bFail) {
      EXPECT_EQ(front.pPage, nullptr);
      EXPECT_EQ(front.bImageFilterDone, 0);
      continue;
    }
    ASSERT_NE(front.pPage, nullptr);
    EXPECT_EQ(front.pPage->Width(), 16);
    EXPECT_EQ(front.bImageFilterDone, 1);
    EXPECT_TRUE(front.m_bActive) << "the side's page held";
    EXPECT_EQ(front.bPageResized, 0) << "not to be filtered again";
    EXPECT_NE(front.Params().dwScannerState2 & state::kDeleteHole2, 0u);
    EXPECT_EQ(front.Params().lBps, 8) << "the prepared image's depth";
    EXPECT_EQ(front.Params().lTransferSync, front.pPage->Sync());
  }
}

TEST_F(FlowPunchHole, ReSamplingOnlyForHoleRemoval) {
  struct Case {
    const char* name;
    bool reSampling;
    int32_t recognizeDirection, preScan;
    bool want;
  } cases[] = {
      {"re-sampling off", false, 0, 0, false},
      {"the punch-hole entry alone", true, 0, 0, true},
      {"direction recognition too", true, 1, 0, false},
      {"prescan too", true, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SetReSampling(c.reSampling);
    d().Set(TagMember::RecognizeDirection, c.recognizeDirection);
    d().Set(TagMember::TagPreScan, c.preScan);
    PageBufferList list;
    const FILTERIMAGEREQUEST request = Request(1, 1, 100);
    list.AddParam(&request, 0x763);
    EXPECT_EQ(driver->IsReSamplingOnlyForDeleteHole(&list), c.want);
  }
}

// A dialog of four picture items, as the scan panel lays its icons over.
const HMODULE kIconModule = reinterpret_cast<HMODULE>(0x7733000);
const char* const kIconDialog = R"(
dialog ICONS 0 0 120 40
  style 0x90c800c0
  caption "Icons"
  font 8 "MS Sans Serif"
  control 1016 STATIC "" 10 10 10 10 style 0x50000003
  control 1017 STATIC "" 30 10 10 10 style 0x50000003
  control 1018 STATIC "" 50 10 10 10 style 0x50000003
  control 1019 STATIC "" 70 10 10 10 style 0x50000003
end
)";

INT_PTR IconDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST(FlowIconControl, EachKindLaidOverItsItemAndNoOther) {
  std::string error;
  ASSERT_TRUE(km::platform::ui::RegisterModuleResourcesFromText(kIconModule, kIconDialog, &error)) << error;
  using km::platform::ui::WindowCount;
  const size_t windows = WindowCount();
  HWND dialog = CreateDialogParam(kIconModule, "ICONS", nullptr, IconDialogProc, 0);
  ASSERT_TRUE(dialog);
  const size_t withDialog = WindowCount();
  struct Case {
    int32_t item, type;
    bool (*isKind)(CSubclassWnd*);
  };
  const Case cases[] = {
      {1016, 0, [](CSubclassWnd* o) { return dynamic_cast<CBrightGlyphWnd*>(o) != nullptr; }},
      {1017, 1, [](CSubclassWnd* o) { return dynamic_cast<CDarkGlyphWnd*>(o) != nullptr; }},
      {1018, 2, [](CSubclassWnd* o) { return dynamic_cast<CHighContrastGlyphWnd*>(o) != nullptr; }},
      {1019, 3, [](CSubclassWnd* o) { return dynamic_cast<CLowContrastGlyphWnd*>(o) != nullptr; }},
  };
  for (const Case& c : cases) {
    CSubclassWnd* overlay = CreateIconControl(dialog, c.item, c.type);
    ASSERT_NE(overlay, nullptr) << c.type;
    EXPECT_TRUE(c.isKind(overlay)) << c.type;
    EXPECT_EQ(overlay->GetItemWindow(), GetDlgItem(dialog, c.item));
    EXPECT_EQ(GetParent(overlay->GetOverlayWindow()), GetDlgItem(dialog, c.item));
    EXPECT_EQ(FindOverlay(overlay->GetOverlayWindow(), 0), overlay) << "subclassed";
  }
  EXPECT_EQ(WindowCount(), withDialog + 4) << "one overlay window per item";
  // Another kind, an item the window lacks, no window: nothing made.
  EXPECT_EQ(CreateIconControl(dialog, 1016, 4), nullptr);
  EXPECT_EQ(CreateIconControl(dialog, 1016, -1), nullptr);
  EXPECT_EQ(CreateIconControl(dialog, 999, 0), nullptr);
  EXPECT_EQ(CreateIconControl(nullptr, 1016, 0), nullptr);
  EXPECT_EQ(WindowCount(), withDialog + 4);
  // The overlays go with their window.
  DestroyWindow(dialog);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(WindowCount(), windows);
  km::platform::ui::UnregisterModuleResources(kIconModule);
}
}  // namespace
}  // namespace km::test
