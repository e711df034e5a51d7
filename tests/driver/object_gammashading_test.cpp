// Shading data loading and page copies, gamma table building, and the gamma sends, against a
// driver that answers tags and shading reads from tables and records what it was asked.
#include "driver/object/GammaShading.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "kit/base/ZonCodes.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

// One recorded shading request. The defaulted equality compares all three fields, so a test can
// check a whole list of reads at once, including their order and whether the scanner or the copy
// was asked.
struct Read {
  uint8_t code;
  int32_t resolution;
  bool fromScanner;
  bool operator==(const Read&) const = default;
};

// Stands in for the driver behind GammaShadingC. The object under test calls back into this host
// for line sizes, tag values, reads and sends. The switches below shape the answers, and the
// recorded lists show which calls were made and in which order.
class FakeShadingHost : public GammaShadingHostC {
 public:
  // calib takes references to this host and to data, so data is declared before calib and is
  // already constructed when calib is initialised. Swapping the two members would hand calib an
  // object that does not exist yet.
  FakeShadingHost() : calib(*this, data) {}

  bool IsFirstTime() override { return firstTime; }
  bool ServiceDataChanged() override {
    // Counted because how often the question is put is part of what the tests check: a page that
    // keeps its references must not ask at all.
    ++changedQuestions;
    return serviceChanged;
  }
  const SDKHostRational* GetDeviceDataState() override { return deviceData; }
  // Ten bytes per line for every ten dots per inch, and lineExtra more.
  int32_t GetByteSyncOf(int32_t iResolution) override { return iResolution / 10 + lineExtra; }
  ShadingBuffer ShadingRead(uint8_t code, SDKRatC res) override { return Answer(code, res, true); }
  ShadingBuffer ShadingReadBack(uint8_t code, SDKRatC res) override { return Answer(code, res, false); }
  int32_t SendGammaTables(uint32_t dwTagId, int32_t* pError) override {
    sentTags.push_back(dwTagId);
    *pError = -4561;  // failures must not stop the others
    // A nonzero result together with the error code above makes each send look failed, so a caller
    // that gave up early would leave sentTags short.
    return 1;
  }
  int32_t SendGamma(uint32_t dwIdentification, const BYTE* pTable, int32_t*) override {
    // The 256 bytes are copied during the call, so the test can compare them after the caller's
    // table is gone. The caller must supply at least that many.
    sentGamma.emplace_back(dwIdentification, std::vector<BYTE>(pTable, pTable + 256));
    return 0;
  }
  // The map's index operator adds a missing tag with the value 0, so a length tag that a test
  // leaves out reads as an empty table and not as an error.
  int32_t TagValue(uint16_t wTagId) override { return tags[wTagId]; }
  // Element i of a gamma tag: a pattern of its own per tag.
  int32_t TagElement(uint16_t wTagId, int32_t i) override { return (wTagId & 0xFF) + 3 * i; }

  // A read answers 2 x lCount bytes filled with the code, unless told otherwise.
  ShadingBuffer Answer(uint8_t code, SDKRatC res, bool fromScanner) {
    // Recorded before the throw and the failure below, so a request that got no data still counts
    // as a read.
    reads.push_back({code, res.ToLong(), fromScanner});
    // throwCode is an int and code is promoted for the comparison, so the default of -1 matches no
    // code from 0 to 255.
    if (code == throwCode) throw ZON_ERR_SCSIERROR;
    if (failCodes.count(code)) return {};
    // Follows the same line size that GammaShadingC asks for. At 300 dpi the count is 300 / 10 =
    // 30, which gives 60 bytes; with a lineExtra of 6 it is 36, which gives 72.
    size_t size = 2 * static_cast<size_t>(GetByteSyncOf(res.ToLong()));
    if (shortReads) size /= 2;
    return ShadingBuffer(size, code);
  }

  bool firstTime = false;
  bool serviceChanged = false;
  int changedQuestions = 0;
  const SDKHostRational* deviceData = kNoDeviceData;
  std::vector<Read> reads;
  std::set<uint8_t> failCodes;
  int throwCode = -1;
  bool shortReads = false;
  int32_t lineExtra = 0;
  std::vector<uint32_t> sentTags;
  std::vector<std::pair<uint32_t, std::vector<BYTE>>> sentGamma;
  std::map<uint16_t, int32_t> tags;
  DriverPrivateData data;
  GammaShadingC calib;
};

std::vector<BYTE> Filled(size_t size, BYTE value) { return std::vector<BYTE>(size, value); }

// ---- Loading shading data ----

TEST(ShadingLoad, DeviceDataListDecidesWhatIsRead) {
  struct Case {
    const char* name;
    const SDKHostRational* list;
    bool firstTime, changed;
    size_t backReads, scannerReads;
    int questions;
  };
  // Each load asks for nineteen codes, so 7 * 19 = 133 reads stand for seven loads of the model's
  // list. A first time reads the copies back and puts the changed question twice; as the answer
  // stays false, no scanner read follows. Changed service data goes straight to the scanner after
  // one question.
  const Case cases[] = {
      {"driver class: empty list", kNoDeviceData, false, true, 0, 0, 1},
      {"model, nothing new", kModelDeviceData, false, false, 0, 0, 1},
      {"model, first time", kModelDeviceData, true, false, 7 * 19, 0, 2},
      {"model, service data changed", kModelDeviceData, false, true, 0, 7 * 19, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShadingHost driver;
    driver.deviceData = c.list;
    driver.firstTime = c.firstTime;
    driver.serviceChanged = c.changed;
    EXPECT_EQ(driver.calib.PrepareDeviceData(), 1);
    size_t back = 0, scanner = 0;
    // The conditional picks one of the two counters as an lvalue, and the increment outside the
    // brackets applies to the one picked.
    for (const Read& r : driver.reads) (r.fromScanner ? scanner : back)++;
    EXPECT_EQ(back, c.backReads);
    EXPECT_EQ(scanner, c.scannerReads);
    EXPECT_EQ(driver.changedQuestions, c.questions);
  }
}

// The codes run downwards, so read 0 asks for code 18 and read 18 for code 0. The tests with a
// failing or throwing code rely on this order to tell which fields were already replaced.
TEST(ShadingLoad, ReadsEveryCodeFromTheTopAndFillsItsField) {
  FakeShadingHost driver;
  SHADINGDATA& record = driver.calib.ShadingData();
  driver.calib.LoadShadingData(&record, {300, 1}, true);

  ASSERT_EQ(driver.reads.size(), 19u);
  for (size_t i = 0; i < 19; ++i) EXPECT_EQ(driver.reads[i], (Read{uint8_t(18 - i), 300, true}));
  EXPECT_EQ(record.lCount, 30);
  EXPECT_EQ(record.lResNumerator, 300);
  EXPECT_EQ(record.lResDenominator, 1);

  // Each answer is filled with its own code, so a buffer stored in the wrong field shows up as a
  // wrong byte value. Twelve of the nineteen codes are checked against a named field here.
  const std::pair<ShadingBuffer SHADINGDATA::*, BYTE> fields[] = {
      {&SHADINGDATA::pbShadingDataBlack, 0},           {&SHADINGDATA::pbShadingDataGray, 1},
      {&SHADINGDATA::pbShadingDataColorR, 2},          {&SHADINGDATA::pbShadingDataColorB, 4},
      {&SHADINGDATA::pbShadingDataDropOutR, 5},        {&SHADINGDATA::pbShadingDataDropOutB, 7},
      {&SHADINGDATA::pbShadingDataEmphasisR, 8},       {&SHADINGDATA::pbShadingDataEnhancedBlack, 11},
      {&SHADINGDATA::pbShadingDataEnhancedGray, 12},   {&SHADINGDATA::pbShadingDataEnhancedB, 15},
      {&SHADINGDATA::pbShadingDataEmphasisAndEnhancedR, 16},
      {&SHADINGDATA::pbShadingDataEmphasisAndEnhancedB, 18},
  };
  for (auto [field, code] : fields) {
    SCOPED_TRACE(int(code));
    EXPECT_EQ(record.*field, Filled(60, code));
  }
}

// In this mode only two requests are made, gray as code 101 and then black as code 100, instead of
// codes 18 down to 0. The marker in the red field must survive, as the load may not clear fields
// it does not read.
TEST(ShadingLoad, BlackAndGrayOnlyTouchesNothingElse) {
  FakeShadingHost driver;
  SHADINGDATA& record = driver.calib.ShadingData();
  record.pbShadingDataColorR = Filled(4, 0xEE);
  driver.data.m_bShadingBlackGrayOnly = 1;
  driver.calib.LoadShadingData(&record, {200, 1}, false);

  EXPECT_EQ(driver.reads, (std::vector<Read>{{101, 200, false}, {100, 200, false}}));
  EXPECT_EQ(record.pbShadingDataGray, Filled(40, 101));
  EXPECT_EQ(record.pbShadingDataBlack, Filled(40, 100));
  EXPECT_EQ(record.pbShadingDataColorR, Filled(4, 0xEE));
  EXPECT_TRUE(record.pbShadingDataEnhancedGray.empty());
}

// Code 3 is the green field. Its old 60 bytes must not outlive the failed read, since they would
// pass for data of the new resolution.
TEST(ShadingLoad, ShortReadIsPaddedToTheFullLineAndFailedReadEmptiesItsField) {
  FakeShadingHost driver;
  SHADINGDATA& record = driver.calib.ShadingData();
  record.pbShadingDataColorG = Filled(60, 0xEE);
  driver.failCodes = {3};
  driver.shortReads = true;
  driver.calib.LoadShadingData(&record, {300, 1}, true);

  EXPECT_TRUE(record.pbShadingDataColorG.empty());
  std::vector<BYTE> padded = Filled(60, 0);
  // A half answer at 300 dpi is 30 bytes of the value 2 in a line of 60; the remaining 30 bytes
  // are expected to be zero.
  std::fill(padded.begin(), padded.begin() + 30, 2);
  EXPECT_EQ(record.pbShadingDataColorR, padded);
}

// With the codes read from 18 downwards, a throw at 10 comes after code 11 has been stored and
// before code 0 is reached. So fields 18 and 11 hold new lines of 2 * 10 = 20 bytes, while black
// still has its two old bytes. The load does not roll back, and a caller that catches the code is
// left with a mixed record.
TEST(ShadingLoad, ThrownReadPassesThroughAndKeepsWhatWasReplaced) {
  FakeShadingHost driver;
  SHADINGDATA& record = driver.calib.ShadingData();
  record.pbShadingDataBlack = Filled(2, 0xEE);
  driver.throwCode = 10;
  EXPECT_EQ(CodeOf([&] { driver.calib.LoadShadingData(&record, {100, 1}, true); }), ZON_ERR_SCSIERROR);
  EXPECT_EQ(record.pbShadingDataEmphasisAndEnhancedB, Filled(20, 18));
  EXPECT_EQ(record.pbShadingDataEnhancedBlack, Filled(20, 11));
  EXPECT_TRUE(record.pbShadingDataEmphasisB.empty());
  EXPECT_EQ(record.pbShadingDataBlack, Filled(2, 0xEE));
}

// A page's references: read for its resolution and line size, the copy first and the scanner
// when its service data changed, and kept for the pages after it.
TEST(ShadingLoad, PageReferencesAreReadForTheirResolutionAndLineSizeOnly) {
  struct Step {
    const char* name;
    SDKHostRational resolution;
    int32_t lineExtra;
    bool changed, freeFirst;
    size_t backReads, scannerReads;
    int questions;
  };
  // The steps share one driver and each builds on the references left by the one before, so their
  // order matters. The changed question is put only when a load is needed, which is why the second
  // step reads nothing although the service data changed. In the third step the copies are read
  // first and then the scanner, 19 reads each. 400/2 equals 200/1 by value, so it causes no load.
  const Step steps[] = {
      {"first page", {300, 1}, 0, false, false, 19, 0, 1},
      {"the next page keeps them", {300, 1}, 0, true, false, 0, 0, 0},
      {"another resolution, another scanner", {200, 1}, 0, true, false, 19, 19, 1},
      {"the same resolution written otherwise", {400, 2}, 0, true, false, 0, 0, 0},
      {"a wider line", {200, 1}, 6, false, false, 19, 0, 1},
      {"released after a failed page", {200, 1}, 6, false, true, 19, 0, 1},
  };
  FakeShadingHost driver;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    driver.reads.clear();
    driver.changedQuestions = 0;
    driver.serviceChanged = s.changed;
    driver.lineExtra = s.lineExtra;
    // Freeing leaves the resolution and the count in the record, so the reload in this step shows
    // that the page also checks for the buffers themselves.
    if (s.freeFirst) GammaShadingC::FreeShadingData(&driver.calib.ShadingData());
    const SHADINGDATA& record = driver.calib.ShadingForPage(s.resolution);
    size_t back = 0, scanner = 0;
    for (const Read& r : driver.reads) (r.fromScanner ? scanner : back)++;
    EXPECT_EQ(back, s.backReads);
    EXPECT_EQ(scanner, s.scannerReads);
    EXPECT_EQ(driver.changedQuestions, s.questions);
    // Mirrors GetByteSyncOf of the host: 200 / 10 + 6 = 26 for the wider line.
    const int32_t lCount = SDKRatC(s.resolution).ToLong() / 10 + s.lineExtra;
    EXPECT_EQ(record.lCount, lCount);
    // Black is code 0, so its bytes are zero whether they were read or padded; here it is the
    // length of the buffer that tells a loaded field from a released one.
    EXPECT_EQ(record.pbShadingDataBlack, Filled(2 * static_cast<size_t>(lCount), 0));
  }
  // A scanner that answered no black reference fails the page, which its references would not
  // shade, and is asked again at the next page; so are the white references of every page.
  driver.lineExtra = 0;
  // Codes 0, 1, 2 and 4 are the black, gray, red and blue fields. A failed code is refused by the
  // copy as well as by the scanner, because both go through Answer.
  for (const uint8_t failed : {0, 1, 2, 4}) {
    SCOPED_TRACE(static_cast<int>(failed));
    driver.failCodes = {failed};
    EXPECT_EQ(CodeOf([&] { driver.calib.ShadingForPage({150, 1}); }), ZON_ERR_HARDWARE);
    driver.reads.clear();
    EXPECT_EQ(CodeOf([&] { driver.calib.ShadingForPage({150, 1}); }), ZON_ERR_HARDWARE);
    // Nineteen reads on the second try show two things: the failed record was not kept for its
    // matching resolution, and one missing reference does not cut the load short.
    EXPECT_EQ(driver.reads.size(), 19u);
  }
  // A drop-out reference missing fails no page: a scanner may have none.
  driver.failCodes = {5};
  EXPECT_EQ(CodeOf([&] { driver.calib.ShadingForPage({150, 1}); }), 0);
}

// ---- Page copies and release ----

TEST(ShadingCopy, CopyHasItsOwnBuffersOfTheFullLine) {
  SHADINGDATA source;
  source.lCount = 3;
  source.lResNumerator = 600;
  source.lResDenominator = 1;
  source.pbShadingDataGray = Filled(6, 1);
  // A count of 3 means a line of 6 bytes, so this two-byte buffer is copied and followed by four
  // zeros.
  source.pbShadingDataEmphasisAndEnhancedG = Filled(2, 7);  // shorter than the line: padded

  std::unique_ptr<SHADINGDATA> copy = GammaShadingC::CopyShadingData(source);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->lCount, 3);
  EXPECT_EQ(copy->lResNumerator, 600);
  EXPECT_EQ(copy->pbShadingDataGray, Filled(6, 1));
  EXPECT_EQ(copy->pbShadingDataEmphasisAndEnhancedG, (std::vector<BYTE>{7, 7, 0, 0, 0, 0}));
  EXPECT_TRUE(copy->pbShadingDataBlack.empty());
  EXPECT_NE(copy->pbShadingDataGray.data(), source.pbShadingDataGray.data());

  // A record without buffers still gives a copy that carries its count, and its empty fields stay
  // empty instead of becoming lines of zeros. CopyGammaData differs here: it returns no record
  // when there are no tables.
  SHADINGDATA empty;
  empty.lCount = 5;
  std::unique_ptr<SHADINGDATA> none = GammaShadingC::CopyShadingData(empty);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->lCount, 5);
  EXPECT_TRUE(none->pbShadingDataGray.empty());
  EXPECT_TRUE(none->pbShadingDataColorB.empty());
}

TEST(ShadingCopy, FreeEmptiesEveryBufferAndRefusesNoRecord) {
  FakeShadingHost driver;
  SHADINGDATA& record = driver.calib.ShadingData();
  driver.calib.LoadShadingData(&record, {150, 1}, true);
  EXPECT_EQ(GammaShadingC::FreeShadingData(&record), 0);
  for (uint8_t code = 0; code <= kShadingLastColorCode; ++code) {
    EXPECT_TRUE((record.*ShadingField(code)).empty()) << int(code);
  }
  // The count outlives the buffers, so a nonzero lCount is no proof that the record holds data.
  EXPECT_EQ(record.lCount, 15);
  EXPECT_EQ(CodeOf([] { GammaShadingC::FreeShadingData(nullptr); }), ZON_ERR_UNKNOWN);
  EXPECT_EQ(CodeOf([] { GammaShadingC::FreeGammaColorData(nullptr); }), ZON_ERR_UNKNOWN);
}

TEST(GammaCopy, TablesTakeTheirTagLengthsAndNoTablesGiveNoRecord) {
  FakeShadingHost driver;
  driver.tags = {{kTagGammaGrayLength, 4}, {kTagGammaRedLength, 2}, {kTagGammaBlueLength, 3}};
  GAMMACOLORDATA source;
  // The length tags are already set, so it is the empty source tables and not missing lengths that
  // lead to the null result.
  EXPECT_EQ(driver.calib.CopyGammaData(source), nullptr);

  source.pbGammaColorGray = {1, 2, 3, 4};
  // The copy takes its length from the tag and not from the source: four bytes are cut to 2 for
  // red, and one byte is padded with zeros to 3 for blue.
  source.pbGammaColorRed = {5, 6, 7, 8};  // longer than its tag now says
  source.pbGammaColorBlue = {9};           // shorter
  std::unique_ptr<GAMMACOLORDATA> copy = driver.calib.CopyGammaData(source);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->pbGammaColorGray, (std::vector<BYTE>{1, 2, 3, 4}));
  EXPECT_EQ(copy->pbGammaColorRed, (std::vector<BYTE>{5, 6}));
  EXPECT_EQ(copy->pbGammaColorBlue, (std::vector<BYTE>{9, 0, 0}));
  EXPECT_TRUE(copy->pbGammaColorBinary.empty());
  EXPECT_TRUE(copy->pbGammaColorGreen.empty());

  EXPECT_EQ(GammaShadingC::FreeGammaColorData(copy.get()), 0);
  EXPECT_TRUE(copy->pbGammaColorGray.empty());
  EXPECT_TRUE(copy->pbGammaColorRed.empty());
}

// ---- Gamma tables ----

TEST(GammaBuild, EachIndexReadsItsTagForItsLength) {
  struct Case {
    int32_t index;
    uint16_t tag;
    size_t length;
  };
  // Indexes 0 to 4 are the front side and 5 to 9 the back, with the same colours in the same
  // order. The first two indexes of each side read the same gray tag, and both sides share one
  // length per colour. The lengths differ between colours, so a mixed-up length tag changes the
  // table's size.
  const Case cases[] = {
      {0, kTagGammaGrayFront, 4},  {1, kTagGammaGrayFront, 4},  {2, kTagGammaGreenFront, 5},
      {3, kTagGammaRedFront, 6},   {4, kTagGammaBlueFront, 7},  {5, kTagGammaGrayBack, 4},
      {6, kTagGammaGrayBack, 4},   {7, kTagGammaGreenBack, 5},  {8, kTagGammaRedBack, 6},
      {9, kTagGammaBlueBack, 7},
  };
  FakeShadingHost driver;
  driver.tags = {{kTagGammaGrayLength, 4}, {kTagGammaGreenLength, 5}, {kTagGammaRedLength, 6},
                 {kTagGammaBlueLength, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    GammaTable table = driver.calib.BuildGammaTable(c.index);
    ASSERT_EQ(table.size(), c.length);
    for (size_t i = 0; i < c.length; ++i) EXPECT_EQ(table[i], BYTE((c.tag & 0xFF) + 3 * i));
  }
  // The nearest values outside the range 0 to 9 must be refused by a throw.
  for (int32_t bad : {10, -1}) {
    EXPECT_EQ(CodeOf([&] { driver.calib.BuildGammaTable(bad); }), ZON_ERR_SCANPARAM) << bad;
  }
}

TEST(GammaBuild, FullTableKeepsTheLowByteOfEachElement) {
  FakeShadingHost driver;
  driver.tags = {{kTagGammaGrayLength, 256}};
  GammaTable table = driver.calib.BuildGammaTable(1);
  ASSERT_EQ(table.size(), 256u);
  EXPECT_EQ(table[0], 0x6B);
  // The last element is 107 + 765 = 872, of which the low byte 104 is kept. The values pass 255
  // from element 50 on, where 257 becomes 1, so a build that clamped them would fail here.
  EXPECT_EQ(table[255], BYTE(0x6B + 3 * 255));
}

TEST(GammaBuild, RebuildTouchesOnlyTheCurrentSide) {
  for (bool front : {true, false}) {
    SCOPED_TRACE(front ? "front" : "back");
    FakeShadingHost driver;
    driver.tags = {{kTagGammaGrayLength, 2}, {kTagGammaGreenLength, 2}, {kTagGammaRedLength, 2},
                   {kTagGammaBlueLength, 2}};
    driver.data.m_bFrontSide = front;
    GAMMACOLORDATA& mine = front ? driver.calib.GammaFront() : driver.calib.GammaBack();
    GAMMACOLORDATA& other = front ? driver.calib.GammaBack() : driver.calib.GammaFront();
    other.pbGammaColorRed = {0xEE};
    // Both sides start with a marker byte, so the test shows that the current side is replaced,
    // not appended to, and that the other side is left alone.
    mine.pbGammaColorRed = {0xEE};

    EXPECT_EQ(driver.calib.RebuildGammaTables(), 0);
    BYTE red = BYTE((front ? kTagGammaRedFront : kTagGammaRedBack) & 0xFF);
    BYTE gray = BYTE((front ? kTagGammaGrayFront : kTagGammaGrayBack) & 0xFF);
    EXPECT_EQ(mine.pbGammaColorRed, (std::vector<BYTE>{red, BYTE(red + 3)}));
    EXPECT_EQ(mine.pbGammaColorBinary, (std::vector<BYTE>{gray, BYTE(gray + 3)}));
    // The binary table has no tag of its own; it is built from the gray tag of the same side.
    EXPECT_EQ(mine.pbGammaColorGray, mine.pbGammaColorBinary);
    EXPECT_EQ(mine.pbGammaColorBlue.size(), 2u);
    EXPECT_EQ(mine.pbGammaColorGreen.size(), 2u);
    EXPECT_EQ(other.pbGammaColorRed, (std::vector<BYTE>{0xEE}));
    EXPECT_TRUE(other.pbGammaColorGray.empty());
  }
}

// ---- Sending gamma ----

TEST(GammaSend, UserTablesOfTheSidesInUse) {
  const std::vector<uint32_t> front = {0x56B, 0x568, 0x569, 0x56A};
  const std::vector<uint32_t> back = {0x709, 0x706, 0x707, 0x708};
  // For both sides the order is not simply front then back: the first table of each side goes out
  // ahead of the other three of the front and then of the back.
  const std::vector<uint32_t> both = {0x56B, 0x709, 0x568, 0x569, 0x56A, 0x706, 0x707, 0x708};
  struct Case {
    bool userGamma, duplex;
    int32_t reverse;
    std::vector<uint32_t> sent;
  };
  // The reverse setting picks the back for a one-sided scan and makes no difference in duplex.
  // Without user gamma in the hardware nothing is sent, even in duplex.
  const Case cases[] = {
      {true, false, 0, front}, {true, false, 1, back}, {true, true, 1, both},
      {true, true, 0, both},   {false, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.userGamma << c.duplex << c.reverse);
    FakeShadingHost driver;
    driver.data.m_CommandData.bHardwareHasUserGamma = c.userGamma;
    driver.data.m_bDuplex = c.duplex;
    driver.tags[kTagReverseScanType] = c.reverse;
    // The result is false although every send reported a failure, so it cannot be used to find out
    // whether the tables arrived.
    EXPECT_FALSE(driver.calib.SendUserGammaTables());
    EXPECT_EQ(driver.sentTags, c.sent);
  }
}

TEST(GammaSend, DownloadSendsLinearGrayForBothSides) {
  FakeShadingHost driver;
  // False is returned both when nothing is sent and after the two sends below, so only the
  // recorded sends tell the cases apart.
  EXPECT_FALSE(driver.calib.DownloadGamma());
  EXPECT_TRUE(driver.sentGamma.empty());

  driver.data.m_CommandData.bHardwareHasUserGamma = true;
  EXPECT_FALSE(driver.calib.DownloadGamma());
  // The expected table maps each of the 256 values to itself, and both identifications get the
  // same one.
  std::vector<BYTE> linear(256);
  for (size_t i = 0; i < 256; ++i) linear[i] = BYTE(i);
  ASSERT_EQ(driver.sentGamma.size(), 2u);
  EXPECT_EQ(driver.sentGamma[0].first, 0x8200u);
  EXPECT_EQ(driver.sentGamma[1].first, 0xC200u);
  EXPECT_EQ(driver.sentGamma[0].second, linear);
  EXPECT_EQ(driver.sentGamma[1].second, linear);
}

}  // namespace
