// Bringing the scanner and the page state back to the start: the scanner-state flags, the page
// buffers, the page variables, and the scanner's reset against the simulated scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "devsim/Registry.h"
#include "driver/flow/ScannerState.h"
#include "driver/vscan/SenseData.h"
#include "kit/base/ZonCodes.h"
#include "settings_driver_fixture.h"

namespace {

using namespace km::driver;
using km::test::CodeOf;

using Reset = km::test::SettingsDriverTest;

TEST_F(Reset, AllResetSetsThenClears) {
  struct Case {
    uint32_t before, set, clear, after;
  };
  const Case cases[] = {
      {0, kStateScan | kStateParameterSet, 0, kStateScan | kStateParameterSet},
      {0, kStateScan, kStateScan, 0},  // the set mask goes first
      {0xFFFF, 0, 0x0B21, 0xFFFF & ~0x0B21u},
      {0x3300, 0, 0x0300, 0x3000},
      {0x1234, 0, 0xFFFF, 0},
      {0, 0xFFFF0000u | kStateKeepReSamplingState, 0, kStateKeepReSamplingState},  // bits past 16 mean nothing
  };
  for (const Case& c : cases) {
    driver->pM->m_ScannerState = ScannerStateFlags{};
    driver->pM->m_ScannerState.Apply(c.before, 0);
    ASSERT_EQ(driver->pM->m_ScannerState.Bits(), c.before);
    EXPECT_EQ(driver->AllReset(static_cast<int32_t>(c.set), static_cast<int32_t>(c.clear)), 0);
    EXPECT_EQ(driver->pM->m_ScannerState.Bits(), c.after) << std::hex << c.set << "/" << c.clear;
  }
}

TEST_F(Reset, EachFlagHasItsOwnBit) {
  ScannerStateFlags flags;
  flags.Apply(kStateStartParameterSet | kStateReSamplingScan, 0);
  EXPECT_EQ(flags.bStartParameterSet, 1);
  EXPECT_EQ(flags.bReSamplingScan, 1);
  EXPECT_EQ(flags.bParameterSet, 0);
  EXPECT_EQ(flags.bScan, 0);
  flags.Apply(kStateAll, 0);
  const int32_t* all = &flags.bScan;
  EXPECT_TRUE(std::all_of(all, all + 16, [](int32_t f) { return f == 1; }));
}

TEST_F(Reset, ClearingTheScanUnloadsThePaperAndFreesTheWindows) {
  driver->pM->m_bPaper = 1;
  driver->pM->m_CommandData.bScanStarted = true;
  driver->AllReset(0, static_cast<int32_t>(kStateParameterSet));
  EXPECT_EQ(driver->pM->m_bPaper, 1);
  EXPECT_TRUE(driver->pM->m_CommandData.bScanStarted);
  driver->AllReset(kStateScan, static_cast<int32_t>(kStateScan));
  EXPECT_EQ(driver->pM->m_bPaper, 0);
  EXPECT_FALSE(driver->pM->m_CommandData.bScanStarted) << "the next scan's windows are recorded afresh";
}

class PageState : public Reset {
 protected:
  void SetUp() override {
    Reset::SetUp();
    driver->pM->m_pPageFrontImageBuffer = std::make_unique<PageBuffer>();
    driver->pM->m_pPageBackImageBuffer = std::make_unique<PageBuffer>();
    for (PageBuffer* b : Buffers()) {
      b->Write(kData, sizeof(kData));
      b->m_bActive = true;
    }
  }
  std::vector<PageBuffer*> Buffers() {
    return {driver->pM->m_pPageFrontImageBuffer.get(), driver->pM->m_pPageBackImageBuffer.get()};
  }
  static constexpr char kData[] = "page data";
};

TEST_F(PageState, ClearPageBuffersTakesTheSidesAsked) {
  struct Case {
    int32_t front, back;
  };
  for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{1, 1}, Case{0, 0}}) {
    for (PageBuffer* b : Buffers()) {
      b->Clear();
      b->Write(kData, sizeof(kData));
      b->m_bActive = true;
    }
    driver->ClearPageBuffers(c.front, c.back);
    EXPECT_EQ(Buffers()[0]->GetSize(), c.front ? 0u : sizeof(kData));
    EXPECT_EQ(Buffers()[0]->m_bActive, c.front == 0);
    EXPECT_EQ(Buffers()[1]->GetSize(), c.back ? 0u : sizeof(kData));
    EXPECT_EQ(Buffers()[1]->m_bActive, c.back == 0);
  }
  driver->pM->m_pPageFrontImageBuffer.reset();
  driver->ClearPageBuffers(1, 1);  // a missing buffer is passed over
  EXPECT_EQ(Buffers()[1]->GetSize(), 0u);
}

TEST_F(PageState, InitializeVariableStartsThePageAfresh) {
  DriverPrivateData& d = *driver->pM;
  d.m_bFrontSide = 0;
  d.m_bDuplex = 1;
  d.m_bStopRequest = d.m_bStartKeyPressed = d.m_bStopRequested = d.m_bStopKeyDeferred = 1;
  d.m_bPrescan = 1;
  d.m_bPageDataKept = 1;  // a stop left the scanner's pages to be erased at the batch's end
  d.m_ScannerState.Apply(kStateScan | kStatePreScanDone, 0);
  driver->InitializeVariable();
  EXPECT_EQ(d.m_bPageDataKept, 0);
  EXPECT_EQ(d.m_bFrontSide, 1);
  EXPECT_EQ(d.m_bDuplex, 0);
  EXPECT_EQ(d.m_bStopRequest + d.m_bStartKeyPressed + d.m_bStopRequested + d.m_bStopKeyDeferred, 0);
  EXPECT_EQ(d.m_bPrescan, 0);
  EXPECT_EQ(d.m_ScannerState.Bits(), 0u);
  for (PageBuffer* b : Buffers()) {
    EXPECT_EQ(b->GetSize(), 0u);
    EXPECT_FALSE(b->m_bActive);
  }
}

// A check condition is read as the model reads it: its sense key 2 ("becoming ready") is
// ZON_ERR_NOTREADY, any other condition keeps the transport's code.
class ResetDriver : public km::test::SettingsDriver {
 protected:
  void CheckError(int32_t iCode, void* pStatusRecord) override {
    try {
      SettingsDriver::CheckError(iCode, pStatusRecord);
    } catch (int32_t thrown) {
      if (thrown != ZON_ERR_SCSIERROR) throw;
      SenseData sense;
      RequestSense(&sense);
      if (sense.SenseKey.Get() == 2) throw ZON_ERR_NOTREADY;
      throw;
    }
  }
};

class ScannerReset : public km::test::TransportTest {
 protected:
  // A scanner that answers "not ready" to its first `notReady` commands, or has its cover open.
  void Attach(uint32_t notReady, bool coverOpen = false) {
    Install("sti");
    km::devsim::SimConfig config = Usb();
    config.faults.notReadyCount = notReady;
    config.faults.coverOpen = coverOpen;
    km::devsim::AttachScanner(config);
    driver = std::make_unique<ResetDriver>();
    driver->DeviceInit(0);
    driver->Open("STI - 0000");
    driver->m_bStarted = true;
    driver->pM->m_ScannerState.Apply(kStateScan, 0);
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  static size_t Count(uint8_t opcode) {
    const auto codes = OpCodes();
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), opcode));
  }
  static constexpr uint8_t kTestUnitReady = 0x00;
  static constexpr uint8_t kObjectPosition = 0x31;
  std::unique_ptr<ResetDriver> driver;
};

TEST_F(ScannerReset, AReadyScannerIsResetOnce) {
  Attach(0);
  driver->InitializeScanner();
  EXPECT_EQ(Count(kTestUnitReady), 1u);
  EXPECT_EQ(Count(kObjectPosition), 1u);
  EXPECT_EQ(driver->pM->m_ScannerState.Bits(), 0u);
}

TEST_F(ScannerReset, NotReadyIsTriedAgain) {
  Attach(3);
  driver->InitializeScanner();
  EXPECT_EQ(Count(kTestUnitReady), 4u);
  EXPECT_EQ(Count(kObjectPosition), 1u);
  EXPECT_EQ(driver->pM->m_ScannerState.Bits(), 0u);
}

TEST_F(ScannerReset, TenNotReadyAnswersEndWithoutAnError) {
  Attach(10);
  EXPECT_EQ(CodeOf([&] { driver->InitializeScanner(); }), 0);
  EXPECT_EQ(Count(kTestUnitReady), 10u);
  EXPECT_EQ(Count(kObjectPosition), 0u);
  EXPECT_EQ(driver->pM->m_ScannerState.Bits(), kStateScan);  // never reset
}

TEST_F(ScannerReset, AnotherFailureIsThrownAtOnce) {
  Attach(0, true);
  EXPECT_NE(CodeOf([&] { driver->InitializeScanner(); }), 0);
  EXPECT_EQ(Count(kTestUnitReady), 1u);
  EXPECT_EQ(Count(kObjectPosition), 0u);
}

// Settings that changed since the last batch erase the kept page data and what the scanner
// measured of the last sheet (its paper margins), and reset the scanner; the margins the scanner
// reported for its paper path at the start stay.
TEST_F(ScannerReset, ChangedSettingsEraseTheMeasuredMarginsOnly) {
  Attach(0);
  DriverPrivateData& d = *driver->pM;
  d.m_LastImageParameter.nScanSide = 7;  // a batch of other settings was scanned before
  for (int i = 0; i < 4; ++i) {
    d.m_PaperMargins[i] = SDKRatC(i + 1, 8);
    d.m_alMarginAmount[i] = 10 * (i + 1);
  }
  EXPECT_EQ(driver->EraseChangedScanData(), 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.m_PaperMargins[i], SDKRatC(0)) << i;
    EXPECT_EQ(d.m_alMarginAmount[i], 10 * (i + 1)) << i;
  }
  EXPECT_EQ(Count(kObjectPosition), 1u);
}

}  // namespace
