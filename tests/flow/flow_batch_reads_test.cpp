// A read round over a scanner whose image data is a byte string the test gives: the transfers it
// takes, the end of the page's data, and the size a scanner-style JPEG frame header is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/filter/FilterMessages.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"
#include "settings_driver_fixture.h"

namespace {

class ReadRoundDriver : public km::test::SettingsDriver {
 public:
  // One READ: the next bytes of the page; fewer than asked end the page's data, with the residue
  // the test sets (or the missing count).
  int32_t ReadImageData(BYTE* pBuffer, uint32_t dwSize, int32_t* pError) override {
    reads.push_back(dwSize);
    if (readInto) readInto->push_back(pBuffer);
    const size_t n = std::min<size_t>(dwSize, page.size() - offset);
    std::memcpy(pBuffer, page.data() + offset, n);
    offset += n;
    *pError = 0;
    if (n == dwSize) return 0;
    pM->m_CommandData.lTransferResidue = residue >= 0 ? residue : static_cast<int32_t>(dwSize - n);
    *pError = ZON_ERR_SHORTREAD;
    return 1;
  }
  bool ReadRoundFrameSize(int32_t* plWidth, int32_t* plLength) override {
    *plWidth = 1700;
    *plLength = 2200;
    return true;
  }
  void CheckStopKeyInRead(int32_t) override {}
  int32_t AfterReadRound(bool, bool, int32_t) override {
    ++pageEnds;
    return 0;
  }
  std::vector<uint8_t> page;
  size_t offset = 0;
  int32_t residue = -1;
  std::vector<uint32_t> reads;
  std::vector<const BYTE*>* readInto = nullptr;  // where each READ lands, when the test asks
  int32_t pageEnds = 0;
};

class ReadRounds : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    driver = std::make_unique<ReadRoundDriver>();
    driver->pM->m_MaxTransferBytes = 1000;
    driver->pM->m_bFrontSide = 1;
    driver->pM->m_ScannerState.Apply(km::driver::kStateScan | km::driver::kStateParameterSet, 0);
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  // A scanner-style JPEG start: SOI, then SOF0 with 0 lines and width 0, then filler.
  static std::vector<uint8_t> ScannerJpeg(size_t size) {
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x00, 0x00, 0x00, 0x03};
    bytes.resize(size, 0x55);
    return bytes;
  }
  std::unique_ptr<ReadRoundDriver> driver;
  SDKMsgDataC<0x10000> msg;
};

TEST_F(ReadRounds, ARoundReadsWholeLinesPerTransfer) {
  driver->page.assign(5000, 0x11);
  int32_t status = 0;
  EXPECT_FALSE(driver->ReadRound(&msg, 2500, &status, 300));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(msg.GetSize(), 2500u);
  EXPECT_EQ(driver->reads, (std::vector<uint32_t>{900, 900, 700}));
  EXPECT_EQ(driver->pageEnds, 0);
}

TEST_F(ReadRounds, TheEndOfThePageDataEndsTheRoundEarly) {
  struct Case {
    const char* name;
    int32_t residue;
    uint32_t used;
    bool assertion;  // the residue passes the bytes of the round
  };
  const Case cases[] = {
      {"the residue of the short transfer", -1, 1500, false},
      {"a residue beyond the transfer counts nothing", 1000, 900, false},
      {"a residue beyond the round's bytes", 5000, 900, true},
  };
  SetWriteLogMode(1);
  for (const Case& c : cases) {
    const size_t mark = km::test::DriverLogMessages(m_root).size();
    driver->page.assign(1500, 0x22);
    driver->offset = 0;
    driver->residue = c.residue;
    driver->pM->m_ScannerState.Apply(km::driver::kStateReSamplingScan, 0);
    int32_t status = 0;
    EXPECT_TRUE(driver->ReadRound(&msg, 2500, &status, 300)) << c.name;
    EXPECT_EQ(status, ZON_ERR_SHORTREAD) << c.name;
    EXPECT_EQ(msg.GetSize(), c.used) << c.name;
    EXPECT_EQ(driver->pM->m_ScannerState.bReSamplingScan, 0) << c.name;
    const std::vector<std::string> lines = km::test::DriverLogMessages(m_root);
    EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(),
                         "assertion failed: pTemp->m_iBytesUsed >= 0"),
              c.assertion ? 1 : 0)
        << c.name;
  }
  SetWriteLogMode(0);
  EXPECT_EQ(driver->pageEnds, 3);
}

// The rounds of one page after another: each message holds its own round's bytes, and nothing
// of an earlier round's reaches a later, shorter one.
TEST_F(ReadRounds, EachRoundsMessageHoldsOnlyItsOwnBytes) {
  struct Case {
    uint8_t fill;
    size_t pageBytes;
    uint32_t used;
  } const cases[] = {{0x11, 5000, 2500}, {0x22, 1500, 1500}, {0x33, 400, 400}};
  for (const Case& c : cases) {
    driver->page.assign(c.pageBytes, c.fill);
    driver->offset = 0;
    SDKMsgDataC<0x10000> round;
    int32_t status = 0;
    driver->ReadRound(&round, 2500, &status, 100);
    ASSERT_EQ(round.GetSize(), c.used) << int{c.fill};
    EXPECT_EQ(std::vector<uint8_t>(round.GetPtr(), round.GetPtr() + c.used), std::vector<uint8_t>(c.used, c.fill))
        << int{c.fill};
  }
}

// A round whose message is a whole transfer of what a side of known size still has to send is
// read straight into the message; a round that may get less than its message holds (the side has
// less left, or the message is larger than the round) reads into the driver's kept block. Either
// way the message holds the page's bytes.
TEST_F(ReadRounds, ARoundThatFillsItsMessageReadsStraightIntoIt) {
  struct Case {
    const char* name;
    LONG sideLeft;      // bytes the side's plan still expects
    uint32_t capacity;  // of the round's message
    bool inPlace;
  };
  const Case cases[] = {
      {"the side's rest, its message's size", 2500, 2500, true},
      {"less left than the round asks", 1500, 2500, false},
      {"a message larger than the round", 2500, 0x10000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->page.resize(static_cast<size_t>(c.sideLeft));
    for (size_t i = 0; i < driver->page.size(); ++i) driver->page[i] = static_cast<uint8_t>(i * 7);
    driver->offset = 0;
    driver->pM->m_FrontReadState.lTotalBytes = 4000 + c.sideLeft;
    driver->pM->m_FrontReadState.lDoneBytes = 4000;
    std::unique_ptr<SDKMsgDataBaseC> round(CreateSDKMsgDataC(c.capacity));
    std::vector<const BYTE*> into;
    driver->readInto = &into;
    int32_t status = 0;
    driver->ReadRound(round.get(), 2500, &status, 100);
    driver->readInto = nullptr;
    ASSERT_EQ(round->GetSize(), static_cast<uint32_t>(c.sideLeft));
    EXPECT_EQ(std::vector<uint8_t>(round->GetPtr(), round->GetPtr() + round->GetSize()), driver->page);
    ASSERT_FALSE(into.empty());
    for (const BYTE* p : into) {
      EXPECT_EQ(p >= round->GetPtr() && p < round->GetPtr() + round->GetCapacity(), c.inPlace);
    }
  }
}

TEST_F(ReadRounds, TheFirstJpegRoundGivesTheFrameItsSize) {
  driver->pM->m_CommandData.lCompressionType = kCompressionJpeg;
  driver->pM->m_CommandData.lBitsPerPixel = 8;
  driver->page = ScannerJpeg(3000);
  int32_t status = 0;
  driver->ReadRound(&msg, 1500, &status, 1);
  const uint8_t* p = msg.GetPtr();
  EXPECT_EQ((p[7] << 8) | p[8], 2200);   // lines
  EXPECT_EQ((p[9] << 8) | p[10], 1700);  // samples per line
  EXPECT_EQ(driver->pM->m_ScannerState.bStartSCSIReadDataSendDoneYes, 1);

  // Later rounds of the page leave their data alone.
  driver->page = ScannerJpeg(3000);
  driver->offset = 0;
  driver->ReadRound(&msg, 1500, &status, 1);
  EXPECT_EQ(msg.GetPtr()[7], 0);
  EXPECT_EQ(msg.GetPtr()[9], 0);
}

TEST_F(ReadRounds, AFrameHeaderCutOffByTheDataIsNotWritten) {
  driver->pM->m_CommandData.lCompressionType = kCompressionJpeg;
  driver->page = ScannerJpeg(12);
  driver->page.resize(9);  // the page's data ends inside the frame header
  int32_t status = 0;
  EXPECT_TRUE(driver->ReadRound(&msg, 1500, &status, 1));
  EXPECT_EQ(msg.GetSize(), 9u);
  EXPECT_EQ(msg.GetPtr()[7], 0);
  EXPECT_EQ(msg.GetPtr()[8], 0);
}

TEST_F(ReadRounds, OneBitJpegAndFilledHeadersAreLeftAlone) {
  driver->pM->m_CommandData.lCompressionType = kCompressionJpeg;
  for (int32_t bits : {1, 8}) {
    driver->pM->m_CommandData.lBitsPerPixel = bits;
    driver->pM->m_ScannerState.Apply(0, km::driver::kStateReadDataSendDone);
    driver->page = ScannerJpeg(100);
    if (bits == 8) driver->page[1] = 0xFF;  // data that begins FF FF
    driver->offset = 0;
    int32_t status = 0;
    driver->ReadRound(&msg, 100, &status, 1);
    EXPECT_EQ(msg.GetPtr()[7], 0) << bits;
  }
}

}  // namespace
