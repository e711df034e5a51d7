// Size detection against the simulated scanner: the paper-size read with its retries and its
// fall-backs, the margin, the limit rectangle and the window checks, the margins report, and the
// side's record in pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "commands_window_fixture.h"
#include "classlib/ErrorCodes.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

using namespace km::driver;

// The pauses between paper-size reads are counted, not waited; the capability record's window
// length can be made shorter.
class SizeDetectDriver : public WindowSettingsDriver {
 public:
  void SizeDetectPause(DWORD dwMilliseconds) override {
    ++pauses;
    lastPause = dwMilliseconds;
  }
  InquiryInfo* Inquiry(InquiryInfo* pDestination, bool bForce) override {
    InquiryInfo* p = WindowSettingsDriver::Inquiry(pDestination, bForce);
    if (p && windowLength) p->lWindowLength = *windowLength;
    return p;
  }
  void RestoreScanArea(int32_t nWindow, PageBufferList*, int32_t lXResolution, int32_t lYResolution) override {
    restored.push_back({nWindow, lXResolution, lYResolution});
  }
  [[noreturn]] void PreScanGetImage(int32_t lMode, PageBuffer*, const ReceiveValues*) override {
    prescans.push_back(lMode);
    throw prescanError;
  }
  // The cut of a held page: its buffer and the rectangle (left, top, right, bottom, full width).
  void CutBufferedPageToPaper(PageBuffer* pBuffer, int32_t lFullWidth, int32_t lLeft, int32_t lTop, int32_t lRight,
                              int32_t lBottom, int32_t, int32_t, int32_t) override {
    cutBuffer = pBuffer;
    cut = {lLeft, lTop, lRight, lBottom, lFullWidth};
  }
  PageBuffer* cutBuffer = nullptr;
  std::vector<int32_t> cut;
  int32_t pauses = 0;
  DWORD lastPause = 0;
  std::optional<int32_t> windowLength;
  std::vector<std::vector<int32_t>> restored;
  std::vector<int32_t> prescans;
  int32_t prescanError = ZON_ERR_ENDZONE;
};

class FlowSizeDetect : public WindowSettingsTest {
 protected:
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<SizeDetectDriver>(); }
  SizeDetectDriver& s() { return static_cast<SizeDetectDriver&>(*driver); }
  DriverPrivateData& Data() { return *driver->pM; }
  // A scanner whose paper-size report answers width 0 for its first reads, with a page of the
  // given size in its memory; the driver's own report of the page is kept.
  void StartWithPage(uint32_t zeroReads, int32_t widthUnits = 1200, int32_t lengthUnits = 1200) {
    devsim::SimConfig config = Usb();
    config.generated.at(0).widthUnits = widthUnits;
    config.generated.at(0).lengthUnits = lengthUnits;
    config.faults.paperSizeZeroReads = zeroReads;
    StartWindowed(config);
    SetGreyWindows(100);
    driver->Scan(false, true);
    ClearCommands();
  }
  int32_t Units(const SDKRatC& inches) { return inches.GetNumerator() * kSizeBaseResolution / inches.GetDenominator(); }
  // The paper rectangle of the front side in base units: x, y, width, length.
  std::vector<int32_t> FrontRect() {
    const LONG* r = Data().m_alPaperRect[0];
    return {r[0], r[1], r[2] - r[0], r[3] - r[1]};
  }
  size_t PaperReads() {
    size_t n = 0;
    for (const Bytes& cdb : Commands())
      if (cdb.at(0) == 0x28 && cdb.at(2) == 0x80 && cdb.at(5) == 0) ++n;
    return n;
  }
  // What the scanner measured of the page (x, y, width, length in base units).
  std::vector<int32_t> Report() {
    SizeDetectData data;
    driver->ReadPaperSize(data);
    ClearCommands();
    return {data.UpperLeftX.Get(), data.UpperLeftY.Get(), data.Width.Get(), data.Length.Get()};
  }
};

TEST_F(FlowSizeDetect, RetriesWhileTheWidthIsZero) {
  StartWithPage(3);
  ScanRect rect;
  driver->SizeDetect(&rect, 0);
  EXPECT_EQ(PaperReads(), 4u);
  EXPECT_EQ(s().pauses, 3);
  EXPECT_EQ(s().lastPause, kSizeDetectPauseMs);
  EXPECT_EQ(rect.bValid, 1);
  EXPECT_EQ(Units(rect.paper[2]), 1200);
  EXPECT_EQ(Units(rect.paper[3]), 1200);
  EXPECT_TRUE(Logged("SCSI SizeDetect End"));
}

TEST_F(FlowSizeDetect, TwoHundredEmptyReadsGiveTheScannersWindow) {
  StartWithPage(1000);
  ScanRect rect;
  driver->SizeDetect(&rect, 0);
  EXPECT_EQ(PaperReads(), 200u);
  EXPECT_EQ(s().pauses, 199);
  // The capability page's window (5104 at 600 dpi) in base units, cut to a multiple of 12.
  EXPECT_EQ(FrontRect().at(0), 0);
  EXPECT_EQ(FrontRect().at(2), 10200);
}

TEST_F(FlowSizeDetect, TheMarginWidensTheRectangleInsideTheLimit) {
  struct Case {
    const char* name;
    int32_t marginMm;
  } cases[] = {{"no margin", 0}, {"5 mm", 5}, {"past the limit", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWithPage(0, 1210, 1200);
    const std::vector<int32_t> report = Report();
    const int32_t x = report[0], y = report[1], w = report[2], l = report[3];
    d().Set(TagMember::Marginmm, c.marginMm);
    driver->SizeDetect(nullptr, 0);
    // The limit rectangle: the capability page's window (5104 wide at 600 dpi) at the origin.
    const int32_t m = 1200 * c.marginMm * 10 / 254;
    const int32_t left = std::max(x - m, 0);
    const int32_t top = std::max(y - m, 0);
    int32_t width = std::min(w + 2 * m, 10208 - left);
    width -= width % 12;
    EXPECT_EQ(FrontRect(), (std::vector<int32_t>{left, top, width, l + 2 * m}));
    if (c.marginMm == 0) {
      EXPECT_EQ(width, w - w % 12);
    }
    TearDown();
    WindowSettingsTest::SetUp();
  }
}

// The rectangles of a simulated connection are fixed; its margins are read as on any other
// (the connection answers them with zeros: the READ shows in the driver log's command trace).
TEST_F(FlowSizeDetect, ASimulatedScannerMeasuresAFixedPage) {
  StartWithPage(0);
  d().Set(TagMember::TagAutoSize, 1);
  const size_t mark = LogLines().size();
  driver->SDKDevC::SetStateFlag(true);
  ScanRect rect;
  driver->SizeDetect(&rect, 0);
  driver->SDKDevC::SetStateFlag(false);
  EXPECT_EQ(FrontRect(), (std::vector<int32_t>{1000, 0, 4692, 2300}));
  EXPECT_EQ(PaperReads(), 0u);
  const std::vector<std::string> lines = LogLines();
  const auto read = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(),
                                  [](const std::string& l) { return l.rfind("SCSI: R: 28 00 80 00 00 01 ", 0) == 0; });
  EXPECT_EQ(read, 1) << "the margins' READ";
  EXPECT_EQ(Data().m_PaperMargins[1], SDKRatC(0));
}

TEST_F(FlowSizeDetect, ARectanglePastTheWindowLengthIsRefused) {
  StartWithPage(0, 1200, 6000);
  driver->SizeDetect(nullptr, 0);
  // The bottom edge at the basic resolution (600 dpi) may pass the window by 944.
  const int32_t bottom = (FrontRect()[1] + FrontRect()[3]) / 2;
  s().windowLength = bottom - 944;
  EXPECT_EQ(CodeOf([&] { driver->SizeDetect(nullptr, 0); }), 0);
  s().windowLength = bottom - 945;
  EXPECT_EQ(CodeOf([&] { driver->SizeDetect(nullptr, 0); }), ZON_ERR_SOFTWARE);
  EXPECT_TRUE(Logged("ReSampling(1974) : throw -4433"));
}

TEST_F(FlowSizeDetect, MarginsAreReadWithTheAutomaticSize) {
  StartWithPage(0);
  d().Set(TagMember::TagAutoSize, 1);
  driver->SizeDetect(nullptr, 0);
  bool marginRead = false;
  for (const Bytes& cdb : Commands()) marginRead |= cdb.at(0) == 0x28 && cdb.at(2) == 0x80 && cdb.at(5) == 1;
  EXPECT_TRUE(marginRead);
  EXPECT_TRUE(Logged("SCSI SizeDetect Start"));
}

// The paper rectangle in pixels, every value at the X resolution.
TEST_F(FlowSizeDetect, ThePaperRectangleInPixels) {
  StartWithPage(0, 2400, 1200);
  d().Set(TagMember::XResolution, 300);
  d().Set(TagMember::YResolution, 100);
  PixelRect rect;
  driver->SizeDetectPixels(&rect);
  const std::vector<int32_t> units = FrontRect();
  EXPECT_EQ(rect.lX, units[0] * 300 / 1200);
  EXPECT_EQ(rect.lY, units[1] * 300 / 1200);
  EXPECT_EQ(rect.lWidth, 600);
  EXPECT_EQ(rect.lLength, 300);
  driver->SizeDetectPixels(nullptr);  // detects only
}

TEST_F(FlowSizeDetect, TheSidesRecordInPixels) {
  StartWithPage(0, 2400, 1200);
  Data().m_bFrontSide = 0;
  ScanArea* pArea = driver->SizeDetectProc(0, 300, 200);
  ASSERT_EQ(pArea, &Data().m_ScanArea[1]);
  EXPECT_EQ(pArea->lWidth, 600);
  EXPECT_EQ(pArea->lLength, 200);
  EXPECT_EQ(pArea->lResolution, 300);
  EXPECT_EQ(pArea->bSizeNotice, 1);
  EXPECT_EQ(Units(Data().m_HardPaperSizeDetect[2]), 2400);
}

// ---- The size notice ----

class FlowSizeNotice : public FlowSizeDetect {
 protected:
  void SetUp() override {
    FlowSizeDetect::SetUp();
    StartWithPage(0, 2400, 1200);
    d().Set(TagMember::TagAutoSize, 1);
    Data().m_CommandData.ReSamplingMode = {0, 1, 1};
  }
};

TEST_F(FlowSizeNotice, NothingWithoutTheAutomaticSizeOrWhenTheSizeIsKnown) {
  d().Set(TagMember::TagAutoSize, 0);
  EXPECT_FALSE(driver->SizeNotice(0, 0, nullptr));
  EXPECT_TRUE(Logged("ReScan SizeNotice Not AutoSize"));
  d().Set(TagMember::TagAutoSize, 1);
  Data().m_ScanArea[0].bSizeNotice = 1;
  Data().m_ScanArea[0].lWidth = 77;
  EXPECT_TRUE(driver->SizeNotice(0, 0, nullptr));
  EXPECT_TRUE(Logged("SizeNotice skip (lpScan->bSizeNotice)"));
  EXPECT_EQ(Data().m_ScanArea[0].lWidth, 77);
  EXPECT_EQ(PaperReads(), 0u);
  EXPECT_TRUE(s().restored.empty());
}

TEST_F(FlowSizeNotice, ReSampledPageWithoutABufferTakesTheCurrentSides) {
  // The callers pass no page buffer: the notice is made all the same.
  EXPECT_TRUE(driver->SizeNotice(0, 0, nullptr));
  EXPECT_EQ(PaperReads(), 1u);
  EXPECT_EQ(Data().m_ScanArea[0].bSizeNotice, 1);
  EXPECT_EQ(Data().m_ScanArea[0].lWidth, 600);  // 2 inches at 300 dpi
  EXPECT_TRUE(s().prescans.empty());
  // Without the flag the window's area is not restored.
  EXPECT_TRUE(s().restored.empty());
  EXPECT_TRUE(Logged("SizeNotice START"));
}

TEST_F(FlowSizeNotice, AtTheRequestsResolutionScaledToTheSettings) {
  FILTERIMAGEREQUEST request = LightestImageRequest();
  request.lXResolution = request.lYResolution = 100;
  Data().m_pImageRequest = &request;
  EXPECT_TRUE(driver->SizeNotice(1, 0, nullptr));
  Data().m_pImageRequest = nullptr;
  const ScanArea& area = Data().m_ScanArea[0];
  EXPECT_EQ(area.lWidth, 600);  // 200 pixels at 100 dpi, at 300 dpi
  EXPECT_EQ(area.lResolution, 300);
  EXPECT_EQ(s().restored, (std::vector<std::vector<int32_t>>{{0, 300, 300}}));
}

TEST_F(FlowSizeNotice, WithoutReSamplingThePageIsReadFirst) {
  Data().m_CommandData.ReSamplingMode.Clear();
  s().prescanError = ZON_ERR_ENDZONE;
  EXPECT_TRUE(driver->SizeNotice(0, 0, nullptr));
  EXPECT_EQ(s().prescans, (std::vector<int32_t>{5}));
  EXPECT_TRUE(s().erased.empty());

  Data().m_ScanArea[0].Clear();
  s().prescanError = ZON_ERR_PAPERJAM;
  EXPECT_EQ(CodeOf([&] { driver->SizeNotice(0, 0, nullptr); }), ZON_ERR_PAPERJAM);
  EXPECT_EQ(s().erased, (std::vector<std::string>{"front"}));
  EXPECT_EQ(Data().m_ScanArea[0].bSizeNotice, 0);

  // A held page is not read again.
  const char page[] = "page";
  Data().m_pPageFrontImageBuffer->Write(page, sizeof page);
  s().prescans.clear();
  EXPECT_TRUE(driver->SizeNotice(0, 0, nullptr));
  EXPECT_TRUE(s().prescans.empty());
  // The held page is cut to the paper: 2 x 1 inches at 300 dpi, inside the whole width.
  EXPECT_EQ(s().cutBuffer, Data().m_pPageFrontImageBuffer.get());
  ASSERT_EQ(s().cut.size(), 5u);
  EXPECT_EQ(s().cut[2] - s().cut[0], 600);
  EXPECT_EQ(s().cut[3] - s().cut[1], 300);
  EXPECT_LE(s().cut[2], s().cut[4]);
}

// ---- The size notice of a driver without the model's ----

class FlowCommonSizeNotice : public FlowSizeNotice {
 protected:
  void SetUp() override {
    FlowSizeNotice::SetUp();  // a 2 x 1 inch page, automatic size, re-sampling on
    report = Report();
    SentWindowRecord& sent = Data().m_CommandData.SentWindow;
    sent.lXResolution = sent.lYResolution = 100;
    sent.lBitsPerPixel = 8;
    sent.lImageComposition = 2;
  }
  static uint8_t Pattern(int32_t row, int32_t column) { return static_cast<uint8_t>(row * 31 + column); }
  // The held page: rows lines of the whole width (8.5 inch at 100 dpi), each byte telling its
  // row and column.
  void Hold(int32_t rows) {
    Bytes bytes(static_cast<size_t>(kLine) * static_cast<size_t>(rows));
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < kLine; ++c) bytes[static_cast<size_t>(r * kLine + c)] = Pattern(r, c);
    PageBuffer& page = *Data().m_pPageFrontImageBuffer;
    page.Write(bytes.data(), static_cast<DWORD>(bytes.size()), true);
    page.lLineBytes = kLine;
  }
  Bytes Held() {
    PageBuffer& page = *Data().m_pPageFrontImageBuffer;
    Bytes bytes(page.GetSize());
    page.SetPointer(0, nullptr, 0);
    if (!bytes.empty()) page.Read(bytes.data(), page.GetSize());
    return bytes;
  }
  static int32_t Px(int32_t units) { return units * 100 / 1200; }
  std::vector<std::string> LinesSince(size_t mark) {
    const std::vector<std::string> lines = LogLines();
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())), lines.end()};
  }
  static constexpr int32_t kLine = 850;
  std::vector<int32_t> report;
};

TEST_F(FlowCommonSizeNotice, ThePageIsCheckedAgainstThePaperAndCutToIt) {
  const int32_t left = Px(report[0]);
  const int32_t top = Px(report[1]);
  const int32_t right = Px(report[0] + report[2] - report[2] % 12);
  const int32_t bottom = Px(report[1] + report[3]);
  struct Case {
    const char* name;
    int32_t rows;
    std::string changed;  // the line that says what the check changed, "" for none
    bool assertion;       // the page and the paper differ by more than 3 lines
  } cases[] = {
      {"a page ending 10 lines before the paper", bottom - 10,
       "SizeDetect: pM->m_HardPaperSizeDetect.ratLength is changed to " + std::to_string(bottom - 10 - top) +
           " @ 100 dpi",
       true},
      {"two lines past the paper", bottom + 2,
       "SizeDetect: pTemp->m_iBytesUsed is changed to " + std::to_string(bottom * kLine), false},
      {"the paper's lines", bottom, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data().m_ScanArea[0].Clear();
    Data().m_pPageFrontImageBuffer->Clear();
    const size_t mark = LogLines().size();
    Hold(c.rows);
    EXPECT_TRUE(driver->SDKDriverC::SizeNotice(0, 0, nullptr));
    const int32_t margin = (SDKRatC(100) * Data().m_PaperMargins[1]).ToLong();
    const int32_t end = std::min(bottom, c.rows);  // no line past those the page kept
    const std::vector<std::string> lines = LinesSince(mark);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    char area[96];
    std::snprintf(area, sizeof area, "detected area is (%d,%d)-(%d,%d)", left, top, right, std::min(bottom, c.rows));
    EXPECT_TRUE(has(area)) << area;
    std::snprintf(area, sizeof area, "detected area with margin is (%d,%d)-(%d,%d)", left, top + margin, right, end);
    EXPECT_TRUE(has(area)) << area;
    if (!c.changed.empty()) {
      EXPECT_TRUE(has(c.changed)) << c.changed;
    }
    EXPECT_EQ(has("assertion failed: abs(lLength - image_length) <= 3"), c.assertion);
    // The page is the paper's part of the lines.
    const Bytes held = Held();
    const int32_t columns = right - left, rows = end - top - margin;
    ASSERT_EQ(held.size(), static_cast<size_t>(columns * rows));
    ASSERT_GT(rows, 0);
    EXPECT_EQ(held.front(), Pattern(top + margin, left));
    EXPECT_EQ(held.back(), Pattern(end - 1, right - 1));
    EXPECT_EQ(Data().m_pPageFrontImageBuffer->lLineBytes, columns);
    EXPECT_EQ(Data().m_ScanArea[0].bSizeNotice, 1);
    const SideScanArea& side = Data().m_SideScanArea[0];
    EXPECT_EQ(side.bValid, 1);
    EXPECT_EQ(std::vector<int32_t>({side.pixels.lX, side.pixels.lY, side.pixels.lWidth, side.pixels.lLength}),
              std::vector<int32_t>({left, top + margin, columns, rows}));
  }
}

TEST_F(FlowCommonSizeNotice, WithoutAHeldPageThePageIsReadFirst) {
  EXPECT_TRUE(driver->SDKDriverC::SizeNotice(0, 0, nullptr));
  EXPECT_EQ(s().prescans, (std::vector<int32_t>{5}));
  EXPECT_EQ(Data().m_ScanArea[0].bSizeNotice, 1);
  EXPECT_EQ(Data().m_pPageFrontImageBuffer->GetSize(), 0u);
}

TEST_F(FlowCommonSizeNotice, AHeldPageThatCannotBeReadFailsTheNotice) {
  // Lines from the third on: the first two were never stored.
  PageBuffer& page = *Data().m_pPageFrontImageBuffer;
  const Bytes lines(static_cast<size_t>(kLine) * 50, 7);
  page.SetPointer(2 * kLine, nullptr, 0);
  page.Write(lines.data(), static_cast<DWORD>(lines.size()));
  page.lLineBytes = kLine;
  const size_t mark = LogLines().size();
  EXPECT_EQ(CodeOf([&] { driver->SDKDriverC::SizeNotice(0, 0, nullptr); }), classlib::kErrRead);
  const std::vector<std::string> lines2 = LinesSince(mark);
  const std::regex read(R"(lpScanDataPointer->Read\(lpImageBuffer=0x[0-9a-f]{8}, dwNewImageSize=\d+\) throw -4546)");
  EXPECT_TRUE(std::any_of(lines2.begin(), lines2.end(), [&](const std::string& l) { return std::regex_match(l, read); }));
}

}  // namespace
}  // namespace km::test
