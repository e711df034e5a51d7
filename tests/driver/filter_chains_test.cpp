// The filter chain frame: block positions from the line counter, the page chain's order and its
// dumps, a failing step's code, the filter objects of an index, the black-is-zero polarity and
// the private record's add-on record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "classlib/PrivateTemp.h"
#include "classlib/RegistryKey.h"
#include "driver/filter/AddonInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterSteps.h"
#include "kit/base/SDKTexts.h"
#include "filter_fixture.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/TransportTest.h"
#include "testsupport/Codes.h"
#include "testsupport/MakerModules.h"

namespace {

// A driver whose steps note what they get; one step can fail, with or without a code of its own.
class ChainProbeDriver : public km::test::FilterDriver {
 public:
  CImageInfo* FltClip(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData) override {
    positions.push_back(nPosition);
    return Note("clip", pImage, pTIP, nPosition, pData);
  }
  CImageInfo* FltMedian(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData) override {
    return Note("median", pImage, pTIP, nPosition, pData);
  }
  CImageInfo* FltPacking(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData) override {
    return Note("packing", pImage, pTIP, nPosition, pData);
  }
  CImageInfo* FltRotate90(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData) override {
    return Note("rotate90", pImage, pTIP, nPosition, pData);
  }
  CImageInfo* FltHook2(CImageInfo* pImage, CFilterParams* pTIP, PageBufferList* pData) override {
    return Note("hook2", pImage, pTIP, 0, pData);
  }
  CImageInfo* FltAutoExposure(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition,
                              PageBufferList* pData) override {
    pImage = Note("exposure", pImage, pTIP, nPosition, pData);
    return pImage ? km::test::FilterDriver::FltAutoExposure(pImage, pTIP, nPosition, pData) : nullptr;
  }

  CImageInfo* Note(const std::string& step, CImageInfo* pImage, CFilterParams* pTIP, int32_t, PageBufferList*) {
    steps.push_back(step);
    if (step == failAt) {
      if (throwCode != 0) throw throwCode;
      if (recordCode != 0) SetFilterStepError(pTIP, recordCode);
      delete pImage;
      return nullptr;
    }
    return pImage;
  }

  void SetDetectPageType(int32_t lValue) { SetSettingLong(TagMember::DetectPageType, lValue); }

  std::vector<int32_t> positions;
  std::vector<std::string> steps;
  std::string failAt;
  int32_t recordCode = 0;
  int32_t throwCode = 0;
};

class FilterChains : public km::test::FilterThreadFixture {
 protected:
  void SetUp() override {
    // The panel library answers the address-space map into the driver log.
    km::test::InstallMakerModule(m_root, "ruvpanel.so");
    probe = new ChainProbeDriver;
    driver.reset(probe);
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    params.lLength = 10;
    params.lWidth = 8;
    // The frame alone: no tone curve and no edge step on the probe's pages.
    params.dwScannerState = km::driver::state::kGammaStepOff | km::driver::state::kEdgeOff;
  }
  static CImageInfo* Block(LONG lines) { return new CImageInfo(8, 8, lines, 8, 1, PLANE_ORDER); }

  ChainProbeDriver* probe = nullptr;
  FilterParams params;
};

TEST_F(FilterChains, BlockPositionsFollowTheLineCounter) {
  struct Case {
    const char* name;
    std::vector<LONG> blocks;
    std::vector<int32_t> positions;
    int32_t linesLeft;  // the counter after the last block
  } cases[] = {
      {"one block", {10}, {3}, 0},
      {"three blocks", {4, 4, 2}, {1, 0, 2}, 0},
      {"blocks past the length", {6, 6, 3}, {1, 2, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe->positions.clear();
    driver->BeginFilterProcess(&params);
    EXPECT_EQ(params.nFilterIndex, 1) << "not the filter thread";
    for (LONG lines : c.blocks) {
      std::unique_ptr<CImageInfo> out(driver->BlockFilterProcess(Block(lines), &params, 0, nullptr));
      ASSERT_TRUE(out);
      EXPECT_EQ(out->Height(), lines);
    }
    EXPECT_EQ(probe->positions, c.positions);
    EXPECT_EQ(driver->m_FilterObjects[1].LineCounter()->GetLines(), c.linesLeft);
    driver->EndFilterProcess();
    EXPECT_EQ(driver->m_FilterObjects[1].LineCounter(), nullptr);
  }
  EXPECT_EQ(driver->BlockFilterProcess(nullptr, &params, 0, nullptr), nullptr);
}

// Each filter object the end of a page deletes is logged with its source position, in the
// table's order.
TEST_F(FilterChains, TheEndOfAPageLogsEachDeleteWithItsSourcePosition) {
  SetWriteLogMode(1);
  driver->BeginFilterProcess(&params);
  driver->m_FilterObjects[1].entries[km::driver::kSlotShading] = std::make_unique<RuvCFilter>();
  driver->EndFilterProcess();
  SetWriteLogMode(0);
  const std::regex line(R"(FilterChains\(\d+\) : delete (m_cf\w+)\[nFilterIndex\] 0x[0-9a-f]{8})");
  std::vector<std::string> deleted;
  for (const std::string& text : km::test::DriverLogMessages(m_root)) {
    std::smatch m;
    if (std::regex_match(text, m, line)) deleted.push_back(m[1]);
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"m_cfFilter", "m_cfShading"}));
}

TEST_F(FilterChains, ThePageChainRunsItsStepsInOrderAtPositionSeven) {
  driver->BeginFilterProcess(&params);
  std::unique_ptr<CImageInfo> out(driver->PageFilterProcess(Block(10), &params, nullptr, nullptr));
  ASSERT_TRUE(out);
  // Off the filter thread the hooks are not run. The tone step measures the exposure first,
  // also with the tone processing off.
  EXPECT_EQ(probe->steps, (std::vector<std::string>{"clip", "exposure", "median", "rotate90", "packing"}));
  EXPECT_EQ(probe->positions, std::vector<int32_t>{7});
  driver->EndFilterProcess();
}

TEST_F(FilterChains, AFailingStepsCodeReachesTheCallerAndTheImageIsFreed) {
  struct Case {
    const char* name;
    bool page;
    int32_t recordCode;
    int32_t throwCode;
    int32_t expected;
  } cases[] = {
      {"block, no code recorded", false, 0, 0, ZON_ERR_NOMEM},
      {"block, code recorded", false, ZON_ERR_SOFTWARE, 0, ZON_ERR_SOFTWARE},
      {"block, step throws", false, 0, ZON_ERR_NOLIBRARY, ZON_ERR_NOLIBRARY},
      {"page, no code recorded", true, 0, 0, ZON_ERR_NOMEM},
      {"page, step throws", true, 0, ZON_ERR_SOFTWARE, ZON_ERR_SOFTWARE},
  };
  SetWriteLogMode(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe->failAt = "median";
    probe->recordCode = c.recordCode;
    probe->throwCode = c.throwCode;
    driver->BeginFilterProcess(&params);
    const int32_t code = km::test::CodeOf([&] {
      if (c.page) {
        delete driver->PageFilterProcess(Block(10), &params, nullptr, nullptr);
      } else {
        delete driver->BlockFilterProcess(Block(10), &params, 0, nullptr);
      }
    });
    EXPECT_EQ(code, c.expected);
    driver->EndFilterProcess();
  }
  // Out of memory: the chain says so and the address-space map follows in the log.
  const auto log = km::test::DriverLogMessages(m_root);
  EXPECT_NE(std::find(log.begin(), log.end(), "Error -4500 occurred in BlockFilterProcess"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Error -4500 occurred in PageFilterProcess"), log.end());
  EXPECT_TRUE(
      std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("[stack]") != std::string::npos; }));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Error -4433 occurred in BlockFilterProcess"), 0);
}

TEST_F(FilterChains, PageDumpsAreNumberedInThePrivateTemporaryFolder) {
  driver->m_lpregGeneral = std::make_unique<CRegistryKey>();
  ASSERT_EQ(driver->m_lpregGeneral->CreateCurrentUser("Software\\Tarvex Imaging Inc.\\KM310\\General"), ERROR_SUCCESS);
  driver->m_lpregGeneral->SetDWORD(7, "ClipDebug");
  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  auto host = [&](const char* name) { return *km::platform::MapPath(folder + name); };

  driver->BeginFilterProcess(&params);
  delete driver->PageFilterProcess(Block(10), &params, nullptr, nullptr);
  EXPECT_TRUE(km::test::HostFileExists(host("ClipDebug007.bmp")));
  EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("ClipDebug", 0), 8u);
  // 16 bits per sample: a TIFF, the next number.
  delete driver->PageFilterProcess(new CImageInfo(8, 16, 10, 16, 1, PLANE_ORDER), &params, nullptr, nullptr);
  EXPECT_TRUE(km::test::HostFileExists(host("ClipDebug008.tif")));
  EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("ClipDebug", 0), 9u);
  // Other dump names stay 0 and write nothing; the block chain never dumps.
  EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("RowDebug", 0), 0u);
  delete driver->BlockFilterProcess(Block(10), &params, 0, nullptr);
  EXPECT_EQ(driver->m_lpregGeneral->GetDWORD("ClipDebug", 0), 9u);
  driver->EndFilterProcess();
}

// A page in one block is measured by the exposure step the tone step calls, whose histograms go
// to the files the General key names in the driver's folder of the maker's program folder (under
// the program-files folder every registry names); a name with a folder of its own writes nothing.
TEST_F(FilterChains, TheExposureHistogramsGoToTheDriversProgramFolder) {
  km::test::InstallMakerModule(m_root, "ruvip.so");
  char szModule[MAX_PATH + 1] = "";
  SDKGetModuleName(szModule);
  const std::string folder = std::string("C:\\Program Files\\Tarvex Imaging\\") + szModule + "\\";
  CreateDirectory("C:\\Program Files\\Tarvex Imaging", nullptr);
  CreateDirectory(folder.c_str(), nullptr);
  driver->m_lpregGeneral = std::make_unique<CRegistryKey>();
  ASSERT_EQ(driver->m_lpregGeneral->CreateCurrentUser("Software\\Tarvex Imaging Inc.\\KM310\\General"), ERROR_SUCCESS);
  driver->m_lpregGeneral->SetString("row.txt", "Hist Row File");
  driver->m_lpregGeneral->SetString("hist.txt", "Hist File");

  params.lNegaPosi = 2;
  params.lBrightness = -3;
  params.lUsedBps = 8;
  auto* page = Block(10);
  std::memset(page->Buffer(), 230, page->BufferSize());
  driver->BeginFilterProcess(&params);
  delete driver->BlockFilterProcess(page, &params, 0, nullptr);
  driver->EndFilterProcess();
  EXPECT_EQ(probe->steps.at(1), "exposure");
  EXPECT_EQ(params.lNegaPosiMode, 1);
  EXPECT_EQ(params.lBrightness, 128 + (255 - 230) / 2);
  // The centred 60 % of 8 x 10 pixels: 6 x 6 samples at 230, one count a line.
  for (const char* name : {"row.txt", "hist.txt"}) {
    std::vector<std::string> lines;
    std::istringstream text(km::test::ReadHostFile(m_root.Host(folder + name)));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 256u) << name;
    EXPECT_EQ(lines[230], "36") << name;
    EXPECT_EQ(lines[229], "0") << name;
  }

  driver->m_lpregGeneral->SetString("..\\escape.txt", "Hist File");
  params.lNegaPosi = 2;
  params.lBrightness = -3;
  driver->BeginFilterProcess(&params);
  delete driver->BlockFilterProcess(Block(10), &params, 0, nullptr);
  driver->EndFilterProcess();
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host("C:\\Program Files\\Tarvex Imaging\\escape.txt")));
}

// The two preparation steps no chain calls: the two-channel split (only with its bit; 8 bits in
// place, 16 bits into a new image narrowed to the sensor's valid width) and 12-bit unpacking in
// the samples' order.
TEST_F(FilterChains, TheTwoChannelSplitAndThePlainUnpacking) {
  auto* bytes = new CImageInfo(4, 4, 1, 8, 1, PLANE_ORDER);
  const BYTE line[4] = {10, 20, 11, 21};
  std::memcpy(bytes->Buffer(), line, 4);
  EXPECT_EQ(driver->FltDeinterleave(bytes, &params, 0), bytes);
  EXPECT_EQ(bytes->GetByte(1, 0), 20) << "without the two-channel bit the line stays";
  params.dwScannerState |= km::driver::state::kTwoChannel;
  EXPECT_EQ(driver->FltDeinterleave(bytes, &params, 0), bytes);
  EXPECT_EQ(std::vector<BYTE>(bytes->Buffer(), bytes->Buffer() + 4), (std::vector<BYTE>{10, 11, 20, 21}));
  delete bytes;

  auto* words = new CImageInfo(4, 8, 1, 16, 1, PLANE_ORDER);
  const WORD samples[4] = {100, 200, 101, 201};
  std::memcpy(words->Buffer(), samples, sizeof samples);
  params.lSensorValidWidth = 3;
  std::unique_ptr<CImageInfo> split(driver->FltDeinterleave(words, &params, 0));  // the input is deleted
  ASSERT_TRUE(split);
  EXPECT_EQ(split->Width(), 3);
  EXPECT_EQ(split->GetWord(0, 0), 100);
  EXPECT_EQ(split->GetWord(1, 0), 101);
  EXPECT_EQ(split->GetWord(2, 0), 200);

  auto* packed = new CImageInfo(4, 8, 1, 12, 1, PLANE_ORDER);
  std::memset(packed->Buffer(), 0, packed->BufferSize());
  const BYTE pairs[6] = {0x01, 0x20, 0x00, 0x03, 0x40, 0x00};  // 0x001, 0x002, 0x003, 0x004
  std::memcpy(packed->Buffer(), pairs, sizeof pairs);
  std::unique_ptr<CImageInfo> unpacked(driver->FltUnpack12(packed, &params, 0));
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->Bps(), 16);
  for (LONG x = 0; x < 4; ++x) EXPECT_EQ(unpacked->GetWord(x, 0), x + 1) << x;
}

TEST_F(FilterChains, BeginningAgainReplacesWhatTheIndexHeld) {
  driver->BeginFilterProcess(&params);
  auto* counter = driver->m_FilterObjects[1].LineCounter();
  counter->SetLines(5);
  driver->m_FilterObjects[1].entries[km::driver::kSlotEdge] = std::make_unique<RuvCFilter>();
  driver->BeginFilterProcess(&params);  // ASan: nothing of the first page is lost
  EXPECT_EQ(driver->m_FilterObjects[1].Get(km::driver::kSlotEdge), nullptr);
  EXPECT_EQ(driver->m_FilterObjects[1].LineCounter()->GetLines(), 0);
  driver->EndFilterProcess();
  // Without a page begun the block chain has no line counter.
  EXPECT_EQ(km::test::CodeOf([&] { delete driver->BlockFilterProcess(Block(1), &params, 0, nullptr); }),
            ZON_ERR_SOFTWARE);
}

TEST_F(FilterChains, BlackIsZeroFollowsTheWindowCountAndThePageType) {
  struct Case {
    const char* name;
    DWORD flags;
    int32_t detect;
    int32_t bps, spp;
    int32_t windows;
    bool expected;
  } cases[] = {
      {"odd window, bit 0", 1, 1, 1, 1, 1, true},  {"even window, bit 0", 1, 1, 1, 1, 2, false},
      {"even window, bit 1", 2, 1, 1, 1, 4, true}, {"no page-type flag", 0, 1, 1, 1, 1, false},
      {"detection off", 3, 0, 1, 1, 1, false},     {"grey page", 3, 1, 8, 1, 1, false},
      {"colour page", 3, 1, 8, 3, 2, false},
  };
  driver->SetIgnoreAvailability(true);  // DetectPageType as a plain store
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->pM->m_dwPageTypeFlags = c.flags;
    probe->SetDetectPageType(c.detect);
    params.lTrueBps = c.bps;
    params.lTrueSpp = c.spp;
    driver->m_lFilterWindowCount = c.windows;
    EXPECT_EQ(driver->IsBlackIsZeroPage(&params), c.expected);
  }
}

TEST_F(FilterChains, TheAddonRecordStartsAsKindTwoAndIsZeroAfterAStart) {
  DriverPrivateData& data = *driver->pM;
  const AddonInfo& info = data.m_AddonInfo;
  EXPECT_EQ(info.lRecordKind, 2);
  EXPECT_EQ(info.ratXResolution.GetDenominator(), 1);
  EXPECT_EQ(info.stAddString[0], '\0');
  EXPECT_EQ(info.pImage, 0);

  data.m_AddonInfo.lFont = 3;
  data.m_AddonInfo.ratYResolution = SDKRatC(300, 1);
  data.SetStartValues();  // what every start of the driver runs
  EXPECT_EQ(info.lRecordKind, 0);
  EXPECT_EQ(info.lFont, 0);
  EXPECT_EQ(info.ratYResolution.GetNumerator(), 0);
  EXPECT_EQ(info.ratYResolution.GetDenominator(), 0);
  EXPECT_EQ(info.ratMaxLength.GetDenominator(), 0);

  AddonInfo full;
  std::memset(full.stAddString, 'A', sizeof(full.stAddString));  // no terminator
  full.ratMaxWidth = SDKRatC(SDKHostRational{6, 4});
  AddonInfo copy;
  km::driver::CopyAddonInfo(copy, full);
  EXPECT_EQ(std::memcmp(copy.stAddString, full.stAddString, sizeof(full.stAddString)), 0);
  EXPECT_EQ(copy.ratMaxWidth.GetNumerator(), 6);
  EXPECT_EQ(copy.ratMaxWidth.GetDenominator(), 4);
  km::driver::InitializeAddonInfo(copy);
  EXPECT_EQ(copy.lRecordKind, 2);
  EXPECT_EQ(copy.ratMaxWidth.GetDenominator(), 1);
  EXPECT_EQ(copy.stAddString[99], '\0');
}

}  // namespace
