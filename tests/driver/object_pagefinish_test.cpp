// The end of each side of a page: the side shift, the page counters, and the side's finish with
// its messages to the host, its re-sampling branch (the page-flow steps recorded) and the reset
// after a re-sampled page.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/ModelDefinition.h"
#include "driver/object/PageFinish.h"
#include "driver/object/RuvMsgPointer.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "object_queues_fixture.h"
#include "support/TransportTest.h"

namespace {

using Calls = std::vector<std::string>;

// The "#" flag adds 0x except for zero, which is why the expected calls read "AllReset 0 0x4000".
// A negative value appears as its 32-bit pattern, -1 as 0xffffffff; that is ten characters at
// most, so the buffer is large enough.
std::string Hex(int32_t lValue) {
  char text[16];
  std::snprintf(text, sizeof(text), "%#x", static_cast<uint32_t>(lValue));
  return text;
}

// A driver whose page-flow steps are recorded instead of run.
class FinishDriver : public PelmoDriverC {
 public:
  int32_t GetModelKind() override { return modelKind; }
  // Only recorded, so the re-sampling state stays as the test set it, and the argument appears as
  // "keep" for true and "drop" for false.
  void ReSamplingEnd(bool bKeep) override {
    calls.push_back(std::string("ReSamplingEnd ") + (bKeep ? "keep" : "drop"));
  }
  // The deskew is recorded but does not run, so a side whose isPrecise is 0 adds one entry to the
  // calls. Tests that are not about the deskew set isPrecise to 1 to keep this entry out of their
  // lists.
  void ImageRotDeskewProccess(int32_t lStep) override {
    calls.push_back("ImageRotDeskewProccess " + std::to_string(lStep));
  }
  void MirrorWindowOntoOtherSide(ScanArea* pA, ScanArea* pB) override {
    // The two areas are told apart by address: only side 0 first and side 1 second gives the
    // expected text, and swapped or foreign areas show up as "Mirror ?".
    calls.push_back(pA == &pM->m_ScanArea[0] && pB == &pM->m_ScanArea[1] ? "Mirror front back" : "Mirror ?");
  }
  // Unlike the other recorded steps this one also runs, because several tests read the state bits
  // it changes. The text gives the bits to set first and the bits to clear second.
  int32_t AllReset(int32_t lSet, int32_t lClear) override {
    calls.push_back("AllReset " + Hex(lSet) + " " + Hex(lClear));
    return PelmoDriverC::AllReset(lSet, lClear);
  }

  // Kind 4 is what a test gets unless it chooses another; the page counter test switches between 1
  // and 4.
  int32_t modelKind = 4;
  Calls calls;
};

// Counts how often the finish clears the automatic colour data. The driver owns this object, so
// the counter stays in the test and is held by reference; it must still exist whenever the finish
// runs.
class CountingAutoColor : public AutoColorC {
 public:
  explicit CountingAutoColor(int& clears) : m_clears(clears) {}
  bool SkipImageTransfer(SDKDriverC&) override { return true; }
  void Init() override { ++m_clears; }

 private:
  int& m_clears;
};

// A tag message as the host sees it come out of the scan queue: {tag, value}.
struct TagValue {
  // The defaulted comparison lets a test compare the whole list of messages at once, order and
  // length included, and the output operator makes a mismatch readable, for example {0x731, 2}.
  uint16_t wTag;
  int32_t lValue;
  bool operator==(const TagValue&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TagValue& t) {
  return os << "{" << Hex(t.wTag) << ", " << t.lValue << "}";
}

// Holds one driver prepared as after the opening of a duplex model. Table tests replace it with a
// new one for each case, so that settings, flags and recorded calls of one case cannot reach the
// next.
class PageFinishTest : public km::test::QueuesTest {
 protected:
  void SetUp() override { finish = MakeFinishDriver(); }

  static std::unique_ptr<FinishDriver> MakeFinishDriver() {
    auto made = std::make_unique<FinishDriver>();
    // The model's windows: two on each side, which the Window and window-count settings offer.
    made->pM->m_nWindowCountFrontMax = 2;
    made->pM->m_nWindowCountBackMax = 2;
    // The model's definitions: a duplex feeder, whose read-page codes the settings offer.
    made->m_nModel = km::driver::kModelSection;
    // This builds the list of settings that the next line walks through, so it has to come first,
    // and the model's section is named before it.
    made->InitStandardTags();
    for (int32_t i = 0; i < made->m_nTags; ++i) made->m_pTags[i].pTag->Initialize();
    made->SetModelFeatureDefaults();
    // The scanner reads the back side first on request (the start finds it).
    made->pM->m_abColorFeatures[10] = 1;
    made->pM->m_abTransferFeatures[1] = made->pM->m_bSpreadSize = 1;  // a model with the spread size
    made->pM->m_abImageFeatures[2] = made->pM->m_AutoSizeOption.bEnabled = 1;  // image deskew, detection option
    made->pM->m_BlankSkipSlice.bEnabled = 1;  // the model skips blank pages (its opening sets it)
    return made;
  }

  // Looks the data up through the current driver each time. A reference kept from before a
  // MakeFinishDriver assignment would point into the destroyed driver.
  DriverPrivateData& Data() { return *finish->pM; }

  void SetLong(const char* pszSetting, int32_t lValue) {
    SDKTagBaseC* pTag = finish->FindTagByName(pszSetting);
    ASSERT_NE(pTag, nullptr) << pszSetting;
    pTag->SetLong(0, lValue);
    // The value is read back because a setting may not take one that it does not offer. A case
    // then fails here by name and does not go on with a different setup. The order of calls can
    // matter: TagAutoSizeOption is offered only with TagAutoSize, so the latter is set first.
    ASSERT_EQ(pTag->GetLong(0), lValue) << pszSetting;
  }
  // The name is not checked here; the tests read settings that they have set before through
  // SetLong, which does check it.
  int32_t GetLong(const char* pszSetting) { return finish->FindTagByName(pszSetting)->GetLong(0); }
  void SetResolution(int32_t lDpi) {
    SDKTagBaseC* pTag = finish->FindTagByName("XResolution");
    ASSERT_NE(pTag, nullptr);
    pTag->SetRational(0, SDKRatC(lDpi));
    ASSERT_EQ(pTag->GetRational(0).ToLong(), lDpi);
  }
  // Both flag bytes get the same value. With state 1 the finish keeps the page (ReSamplingEnd
  // true) and with state 2 it drops it; switching off still leaves the state at 1.
  void SetReSampling(bool bOn, int32_t lState = 1) {
    Data().m_CommandData.ReSamplingMode = {lState, static_cast<uint8_t>(bOn), static_cast<uint8_t>(bOn)};
  }

  // Every message the scan queue holds, each unwrapped to its tag and value.
  std::vector<TagValue> TakeScanQueue() {
    std::vector<TagValue> out;
    while (!finish->QueueScan().IsEmpty()) {
      // The smart pointer takes the message over and frees it at the end of each round. The tag
      // and value are therefore copied out, and no pointer to the carried message is kept.
      std::unique_ptr<SDKMsgC> msg(finish->QueueScan().GetBuffer(-1, nullptr, 0));
      auto* pWrapper = dynamic_cast<RuvMsgPointerC*>(msg.get());
      EXPECT_NE(pWrapper, nullptr);
      // A message of the wrong type has already failed the test; the loop goes on so that the rest
      // of the queue is still emptied and reported.
      if (!pWrapper) continue;
      EXPECT_EQ(pWrapper->GetTag(), 0x86D);
      auto* pCarried = dynamic_cast<SDKMsgTagLongC*>(pWrapper->GetMessage());
      EXPECT_NE(pCarried, nullptr);
      if (pCarried) out.push_back({pCarried->GetTag(), pCarried->GetValue()});
    }
    return out;
  }

  // The driver log's lines from the index on, without the queue traces.
  std::vector<std::string> LogLinesFrom(size_t before) {
    std::vector<std::string> out;
    const auto lines = LogLines();
    // Searching backwards from position 0 can match only at the beginning, so lines that merely
    // contain "pM->" further on are kept.
    for (size_t i = before; i < lines.size(); ++i)
      if (lines[i].rfind("pM->", 0) != 0) out.push_back(lines[i]);
    return out;
  }

  std::unique_ptr<FinishDriver> finish;
};

// ---- Side shift ----

TEST_F(PageFinishTest, SetScanSidesShiftsTheLaggingSide) {
  // The shift is resolution times distance divided by 25400, the microns in an inch: 300 * 254 /
  // 25400 = 3, and 300 * 100 / 25400 = 1.18 becomes 1. The sign chooses the side, a positive
  // distance the front and a negative one the back, and `swap` exchanges them. The amount stored
  // is positive either way.
  struct Case {
    const char* name;
    uint8_t shiftSides, shiftSingleSided;  // model feature bytes 4 and 5
    bool force, swap;
    uint8_t duplex;
    int32_t readPage;
    int32_t microns;
    LONG front, back;
  } cases[] = {
      {"negative, swapped: front", 1, 0, false, true, 1, 0, -254, 3, 0},
      {"negative: back", 1, 0, false, false, 1, 0, -254, 0, 3},
      {"positive, swapped: back", 1, 0, false, true, 1, 0, 254, 0, 3},
      {"positive: front", 1, 0, false, false, 1, 0, 254, 3, 0},
      {"no distance keeps the shifts", 1, 0, false, false, 1, 0, 0, 7, 8},
      {"model without shift: none", 0, 0, false, false, 1, 0, 254, 0, 0},
      {"forced on such a model", 0, 0, true, false, 1, 0, 254, 3, 0},
      {"single-sided, read page 1: none", 1, 0, false, false, 0, 1, 254, 0, 0},
      {"single-sided, read page 2: kept", 1, 0, false, false, 0, 2, 254, 3, 0},
      {"single-sided on a model that shifts it", 1, 1, false, false, 0, 0, 254, 3, 0},
      {"truncated", 1, 0, false, false, 1, 0, 100, 1, 0},
  };
  SetResolution(300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Data().m_ModelFeatures[4] = c.shiftSides;
    Data().m_ModelFeatures[5] = c.shiftSingleSided;
    Data().m_bDuplex = c.duplex;
    SetLong("TagReadPage", c.readPage);
    Data().m_lSideShiftMicrons = c.microns;
    // The start values 7 and 8 differ from every computed shift, so the cases can tell shifts left
    // alone (a distance of 0) from shifts set to 0 (a model without the shift).
    Data().m_lShiftFront = 7;
    Data().m_lShiftBack = 8;
    finish->SetScanSides(c.force, c.swap);
    EXPECT_EQ(Data().m_lShiftFront, c.front);
    EXPECT_EQ(Data().m_lShiftBack, c.back);
  }
}

TEST_F(PageFinishTest, SetScanSidesTakesTheWholeRangeOfDistances) {
  SetResolution(600);  // the model's highest
  Data().m_bDuplex = 1;
  // The magnitude, 2147483648, does not fit a 32-bit integer, nor does its product with 600. The
  // expected result is 50727960, which does fit, so only the intermediate steps need 64 bits.
  Data().m_lSideShiftMicrons = INT32_MIN;
  finish->SetScanSides(false, false);
  EXPECT_EQ(Data().m_lShiftFront, 0);
  EXPECT_EQ(Data().m_lShiftBack, static_cast<LONG>(600LL * 2147483648LL / 25400));
}

// ---- Page counters ----

TEST_F(PageFinishTest, CountPagesByModelKindSidesAndSpreadSize) {
  // With kind 1 one call stands for the whole sheet, so duplex adds two scanned pages and one
  // feed, and the spread size makes it one page. With kind 4 each side has its own call: both
  // count a scanned page, but only the back counts the feed, so the sheet is not fed twice.
  struct Case {
    const char* name;
    int32_t modelKind;
    uint8_t duplex, frontSide;
    int32_t spreadSize;
    bool scanned, fed;
    int32_t scannedStep, fedStep;
  } cases[] = {
      {"kind 1 duplex: a sheet is two pages", 1, 1, 1, 0, true, true, 2, 1},
      {"kind 1 duplex, spread size", 1, 1, 1, 1, true, true, 1, 1},
      {"kind 1 single-sided", 1, 0, 1, 0, true, true, 1, 1},
      {"kind 4 duplex front: fed with the back", 4, 1, 1, 0, true, true, 1, 0},
      {"kind 4 duplex back", 4, 1, 0, 0, true, true, 1, 1},
      {"kind 4 single-sided", 4, 0, 1, 0, true, true, 1, 1},
      {"neither counted", 1, 1, 1, 0, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finish->modelKind = c.modelKind;
    Data().m_bDuplex = c.duplex;
    Data().m_bFrontSide = c.frontSide;
    SetLong("TagSpreadSize", c.spreadSize);
    // The two counters start at different values, so a step added to the wrong one is noticed.
    SetLong("TagScannedPageCount", 10);
    SetLong("TagFeedCount", 20);
    finish->CountPages(c.scanned, c.fed);
    EXPECT_EQ(GetLong("TagScannedPageCount"), 10 + c.scannedStep);
    EXPECT_EQ(GetLong("TagFeedCount"), 20 + c.fedStep);
  }
}

TEST_F(PageFinishTest, AfterReadRoundCountsOnlyPagesThatAreNotReSampled) {
  for (bool reSampling : {false, true}) {
    SCOPED_TRACE(reSampling);
    SetReSampling(reSampling);
    finish->calls.clear();
    SetLong("TagScannedPageCount", 0);
    SetLong("TagFeedCount", 0);
    // All sixteen bits are set, so the final comparison shows that exactly 0x4000 was cleared and
    // 0xBFFF is left. This happens with and without re-sampling; only the counting differs.
    Data().m_ScannerState.Apply(0xFFFF, 0);
    EXPECT_EQ(finish->AfterReadRound(true, true, 99), 0);
    EXPECT_EQ(GetLong("TagScannedPageCount"), reSampling ? 0 : 1);
    EXPECT_EQ(GetLong("TagFeedCount"), reSampling ? 0 : 1);
    EXPECT_EQ(finish->calls, (Calls{"AllReset 0 0x4000"}));
    EXPECT_EQ(Data().m_ScannerState.Bits(), 0xFFFFu & ~0x4000u);
  }
}

// ---- The side's messages to the host ----

TEST_F(PageFinishTest, AnUnfinishedSideChangesNothing) {
  int clears = 0;
  Data().m_pcAutoColor = std::make_unique<CountingAutoColor>(clears);
  SetReSampling(true);
  Data().m_PageDoneFlags.SetBoth();
  Data().m_SideResult[0].lPending = 1;
  Data().m_ScannerState.Apply(0xFFFF, 0);
  // The argument says whether the side is finished. Everything primed above is something a
  // finished side could change, so the checks below would notice a step that ran before that test.
  finish->AutoColorPageFinish(false);
  EXPECT_TRUE(finish->QueueScan().IsEmpty());
  EXPECT_TRUE(finish->calls.empty());
  EXPECT_EQ(clears, 0);
  EXPECT_TRUE(Data().m_PageDoneFlags.Both());
  EXPECT_EQ(Data().m_SideResult[0].lPending, 1);
  EXPECT_EQ(Data().m_ScannerState.Bits(), 0xFFFFu);
}

TEST_F(PageFinishTest, TheSideAndTheRecognisedDirectionGoToTheScanQueueInOrder) {
  // Tag 0x6FF carries the side, 0 for the front and 1 for the back. Tag 0x731 follows only when
  // the setting is on and something was recognised, and carries the angle's code: 90 degrees gives
  // 2, while 45 degrees or an unknown angle still sends the message, with 0.
  struct Case {
    const char* name;
    uint8_t frontSide;
    int32_t recognize;
    uint8_t recognised, angleKnown;
    int32_t angle;
    std::vector<TagValue> messages;
  } cases[] = {
      {"front, no recognition", 1, 0, 1, 1, 90, {{0x6FF, 0}}},
      {"back, 90 degrees", 0, 1, 1, 1, 90, {{0x6FF, 1}, {0x731, 2}}},
      {"front, 45 degrees: code 0", 1, 1, 1, 1, 45, {{0x6FF, 0}, {0x731, 0}}},
      {"angle unknown: code 0", 1, 1, 1, 0, 180, {{0x6FF, 0}, {0x731, 0}}},
      {"nothing recognised", 1, 1, 0, 1, 0, {{0x6FF, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finish = MakeFinishDriver();
    Data().m_bFrontSide = c.frontSide;
    SetLong("RecognizeDirection", c.recognize);
    Data().m_DirectionResult = {c.recognised, c.angleKnown, c.angle};
    finish->AutoColorPageFinish(true);
    EXPECT_EQ(TakeScanQueue(), c.messages);
  }
}

TEST_F(PageFinishTest, AScanQueueWithoutItsConsumerStopsTheFinish) {
  Data().m_bFrontSide = 1;
  Data().m_PageDoneFlags.SetBoth();
  finish->m_bFilterThreadEnded = 1;
  // The finish ends with the cancel code while sending its first message. The page flags are still
  // set afterwards, which shows that the bookkeeping comes after the messages and is not half
  // done.
  EXPECT_EQ(km::test::CodeOf([&] { finish->AutoColorPageFinish(true); }), ZON_ERR_CANCEL);
  EXPECT_TRUE(finish->QueueScan().IsEmpty());
  EXPECT_TRUE(Data().m_PageDoneFlags.Both());
}

TEST(RecognizedAngleCode, RightAnglesAreCodedOthersAreZero) {
  // The codes for 0, 90, 180 and 270 degrees are angle / 90 + 1. Upright is thus 1, and 0 is left
  // for an unknown or oblique angle. A negative angle is not turned into its positive equivalent:
  // -90 gives 0, not 4.
  struct Case {
    bool known;
    int32_t angle;
    int32_t code;
  } cases[] = {{true, 0, 1},  {true, 90, 2},  {true, 180, 3}, {true, 270, 4},
               {true, 45, 0}, {true, -90, 0}, {false, 90, 0}};
  for (const auto& c : cases) EXPECT_EQ(km::driver::RecognizedAngleCode(c.known, c.angle), c.code) << c.angle;
}

// ---- Deskew ----

TEST_F(PageFinishTest, TheSideIsDeskewedOnceUnlessSpreadSizeTakesBothSides) {
  // isPrecise serves as the mark that a side is already deskewed. At 0 the step is called and the
  // mark ends at 0; at 1 the step is skipped and the mark stays unless RuvDeskew is on. With the
  // spread size no side is deskewed here, and the marks of both sides are cleared.
  struct Case {
    const char* name;
    int32_t spreadSize, ruvDeskew;
    uint8_t done;
    Calls calls;
    uint8_t frontDoneAfter, backDoneAfter;
  } cases[] = {
      {"not done: deskewed, cleared", 0, 0, 0, {"ImageRotDeskewProccess 1"}, 0, 1},
      {"done: kept", 0, 0, 1, {}, 1, 1},
      {"done, RuvDeskew: cleared at the end", 0, 1, 1, {}, 0, 1},
      {"spread size: both cleared", 1, 0, 0, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finish = MakeFinishDriver();
    Data().m_bFrontSide = 1;
    Data().m_bSeparationActive = 1;  // the deskew steps do not depend on it
    SetLong("TagSpreadSize", c.spreadSize);
    SetLong("RuvDeskew", c.ruvDeskew);
    Data().m_DeskewInfo[0].Clear();
    Data().m_DeskewInfo[0].isPrecise = c.done;
    Data().m_DeskewInfo[1].Clear();
    Data().m_DeskewInfo[1].isPrecise = 1;
    finish->AutoColorPageFinish(true);
    EXPECT_EQ(finish->calls, c.calls);
    EXPECT_EQ(Data().m_DeskewInfo[0].isPrecise, c.frontDoneAfter);
    EXPECT_EQ(Data().m_DeskewInfo[1].isPrecise, c.backDoneAfter);
  }
}

// ---- The re-sampling branch ----

TEST_F(PageFinishTest, TheLastWindowOfAReSampledSideEndsTheReSampling) {
  // Front side of a single-sided scan unless a case says otherwise; one window per side.
  struct Case {
    // Front windows are numbered from 1 and back windows from -1, and 0 is the common window. In
    // the table window 1 of 2 is not the last and changes nothing. The order of calls is part of
    // the expectation: a plain side ends the re-sampling before the 0x3000 reset, hole removal and
    // spread size after it.
    const char* name;
    bool duplexScanType;
    uint8_t duplex, frontSide;
    int32_t reverse, blankSkip, deleteHole, spreadSize, autoSize, autoSizeOption;
    int32_t window, countFront, countBack;
    int32_t reSamplingState;
    Calls calls;
  } cases[] = {
      {"single window: discard, area forgotten", false, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
       {"ReSamplingEnd keep", "AllReset 0 0x3000"}},
      {"state 2: the page is not kept", false, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2,
       {"ReSamplingEnd drop", "AllReset 0 0x3000"}},
      {"common window counts as the last", false, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1,
       {"ReSamplingEnd keep", "AllReset 0 0x3000"}},
      {"not the last window: nothing", false, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 1, 1, {}},
      {"automatic size with option: mirrored", false, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1,
       {"ReSamplingEnd keep", "Mirror front back", "AllReset 0 0x3000"}},
      {"duplex, second side: everything reset", false, 1, 0, 0, 0, 0, 0, 0, 0, -1, 1, 1, 1,
       {"ReSamplingEnd keep", "AllReset 0 0x3000", "AllReset 0 0xffff"}},
      {"duplex scan type, first side counted on the front windows", true, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 2, 1,
       {"ReSamplingEnd keep", "AllReset 0 0x3000"}},
      {"second side counted on the back windows", true, 1, 0, 0, 0, 0, 0, 0, 0, -1, 2, 1, 1,
       {"ReSamplingEnd keep", "AllReset 0 0x3000", "AllReset 0 0xffff"}},
      {"hole removal, duplex: both sides discarded", false, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1,
       {"AllReset 0 0x3000", "ReSamplingEnd keep", "ReSamplingEnd drop"}},
      {"spread size, single-sided", false, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1,
       {"AllReset 0 0x3000", "ReSamplingEnd keep"}},
      {"duplex scan type, hole removal, first side", true, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1,
       {"AllReset 0 0x3000"}},
      {"duplex scan type, hole removal, second side", true, 1, 0, 0, 0, 1, 0, 0, 0, -1, 1, 1, 1,
       {"AllReset 0 0x3000", "AllReset 0 0xffff", "ReSamplingEnd keep", "ReSamplingEnd drop"}},
      {"blank skip without hole removal: nothing more", false, 1, 0, 0, 1, 0, 0, 0, 0, -1, 1, 1, 1,
       {"ReSamplingEnd keep", "AllReset 0 0x3000", "AllReset 0 0xffff"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finish = MakeFinishDriver();
    finish->m_bDuplexScanType = c.duplexScanType;
    Data().m_bDuplex = c.duplex;
    Data().m_bFrontSide = c.frontSide;
    // Both sides count as deskewed, so no ImageRotDeskewProccess entry mixes with the calls of
    // this branch.
    Data().m_DeskewInfo[0].isPrecise = Data().m_DeskewInfo[1].isPrecise = 1;
    SetLong("ReverseScanType", c.reverse);
    SetLong("TagBlankSkip", c.blankSkip);
    SetLong("TagDeleteHole", c.deleteHole);
    SetLong("TagSpreadSize", c.spreadSize);
    SetLong("TagAutoSize", c.autoSize);
    SetLong("TagAutoSizeOption", c.autoSizeOption);
    SetLong("WindowCountFront", c.countFront);
    SetLong("WindowCountBack", c.countBack);
    SetLong("Window", c.window);
    SetReSampling(true, c.reSamplingState);
    // Side data is indexed with 0 for the front and 1 for the back, the reverse of the frontSide
    // flag.
    const int side = c.frontSide ? 0 : 1;
    Data().m_ScanArea[side].bSizeNotice = 1;
    Data().m_SideResult[side].lPending = 1;
    Data().m_bAreaChanged = 1;
    finish->AutoColorPageFinish(true);
    EXPECT_EQ(finish->calls, c.calls);
    // The table has no column for this: a case without calls is one whose window was not the last,
    // and then the pending result and the changed-area mark must stay.
    const bool last = !c.calls.empty();
    EXPECT_EQ(Data().m_SideResult[side].lPending, last ? 0 : 1);
    EXPECT_EQ(Data().m_bAreaChanged, last ? 0 : 1);
    // The size notice is dropped only on the plain path. Hole removal, the spread size, or the
    // automatic size together with its option keep it; the automatic size alone would not.
    const bool areaForgotten = last && !c.deleteHole && !c.spreadSize && !(c.autoSize && c.autoSizeOption);
    EXPECT_EQ(Data().m_ScanArea[side].bSizeNotice, areaForgotten ? 0 : 1);
  }
}

TEST_F(PageFinishTest, AReSampledPageOfHoleRemovalStartsItsSubAreasAgain) {
  // In duplex both sides start again and the stored window sizes are zeroed, for the common window
  // as well. A single-sided scan clears only the side being finished, so the back's mark and the
  // sizes remain.
  struct Case {
    const char* name;
    uint8_t duplex;
    int32_t window;
    bool frontSet, backSet, sizesZeroed;
  } cases[] = {
      {"duplex: both sides, sizes of the last front window", 1, 1, false, false, true},
      {"duplex, common window: sizes too", 1, 0, false, false, true},
      {"single-sided: the side only", 0, 1, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finish = MakeFinishDriver();
    Data().m_bDuplex = c.duplex;
    Data().m_bFrontSide = 1;
    Data().m_DeskewInfo[0].isPrecise = 1;
    SetLong("TagDeleteHole", 1);
    SetLong("TagAutoSize", 1);
    SetLong("WindowCountFront", 1);
    SetLong("Window", c.window);
    SetReSampling(true);
    Data().m_SubArea[0].bSet = Data().m_SubArea[1].bSet = 1;
    // The probe lies well inside the array, so clearing only its first entries would not satisfy
    // the check.
    Data().m_MultiWindowSizes[100] = 5;
    finish->AutoColorPageFinish(true);
    EXPECT_EQ(Data().m_SubArea[0].bSet != 0, c.frontSet);
    EXPECT_EQ(Data().m_SubArea[1].bSet != 0, c.backSet);
    EXPECT_EQ(Data().m_MultiWindowSizes[100] == 0, c.sizesZeroed);
  }
}

TEST_F(PageFinishTest, ResetAfterReSamplingByStateAndAutomaticSize) {
  // Either bit 0x800 or the automatic size with its option causes the reset, but bit 0x8000
  // prevents it: 0x8800 leaves everything alone. After a reset the automatic size sets 0x8000
  // itself, so the same reset does not happen again.
  struct Case {
    const char* name;
    uint32_t state;
    int32_t autoSize, autoSizeOption;
    Calls calls;
  } cases[] = {
      {"prescan done", 0x800, 0, 0, {"AllReset 0 0xb21"}},
      {"automatic size once", 0, 1, 1, {"AllReset 0 0xb21", "AllReset 0x8000 0"}},
      {"both", 0x800, 1, 1, {"AllReset 0 0xb21", "AllReset 0x8000 0"}},
      {"state kept", 0x8800, 1, 1, {}},
      {"automatic size without the option", 0, 1, 0, {}},
      {"neither", 0, 0, 0, {}},  // the option is offered only with the automatic size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finish = MakeFinishDriver();
    SetLong("TagAutoSize", c.autoSize);
    SetLong("TagAutoSizeOption", c.autoSizeOption);
    // The added bits 0x100 and 0x001 are both part of the mask 0xb21 (0x800 + 0x200 + 0x100 +
    // 0x020 + 0x001), so they survive exactly when no reset took place.
    Data().m_ScannerState.Apply(c.state | 0x0101, 0);
    SetReSampling(true);
    finish->ResetAfterReSampling();
    EXPECT_EQ(finish->calls, c.calls);
    const bool reset = !c.calls.empty();
    EXPECT_EQ(Data().m_CommandData.ReSamplingMode.IsOn(), !reset);
    EXPECT_EQ(Data().m_CommandData.ReSamplingMode.lState, reset ? 0 : 1);
    EXPECT_EQ((Data().m_ScannerState.Bits() & 0x0101) == 0, reset);
    // Bit 0x8000 is there at the end for one of two reasons: the case began with it, or a reset
    // under the automatic size has just set it.
    EXPECT_EQ((Data().m_ScannerState.Bits() & 0x8000) != 0, (c.state & 0x8000) || (reset && c.autoSize));
  }
}

// ---- Without re-sampling, scan-ahead and the automatic colour object ----

TEST_F(PageFinishTest, APlainSideForgetsItsAreaResultAndDirection) {
  Data().m_bFrontSide = 0;
  Data().m_bDuplex = 1;
  // The back counts as deskewed, and re-sampling is not switched on. The empty list of calls at
  // the end therefore means that a plain side needs no reset at all.
  Data().m_DeskewInfo[1].isPrecise = 1;
  SetLong("RecognizeDirection", 1);
  SetLong("RecognizedAngle", 3);
  Data().m_DirectionResult = {1, 1, 180};
  Data().m_ScanArea[1].bSizeNotice = 1;
  Data().m_SideResult[1].lPending = 1;
  Data().m_PageDoneFlags.SetBoth();
  Data().m_bAreaChanged = 1;
  finish->AutoColorPageFinish(true);
  EXPECT_EQ(Data().m_ScanArea[1].bSizeNotice, 0);
  EXPECT_EQ(Data().m_SideResult[1].lPending, 0);
  EXPECT_TRUE(Data().m_PageDoneFlags.Neither());
  EXPECT_EQ(Data().m_bAreaChanged, 0);
  // The setting goes back to 1, the code RecognizedAngleCode gives for 0 degrees, and not to 0,
  // which stands for an unknown angle.
  EXPECT_EQ(GetLong("RecognizedAngle"), 1);
  EXPECT_EQ(Data().m_DirectionResult.bRecognised, 0);
  EXPECT_TRUE(finish->calls.empty());
}

TEST_F(PageFinishTest, DuringABatchSeparationTheSideBookkeepingWaits) {
  Data().m_bFrontSide = 1;
  Data().m_bSeparationActive = 1;
  Data().m_DeskewInfo[0].isPrecise = 1;
  Data().m_PageDoneFlags.SetBoth();
  Data().m_SideResult[0].lPending = 1;
  // Re-sampling is on and would normally add its own calls; an active separation holds that branch
  // back too. Only the message naming the side still goes to the host.
  SetReSampling(true);
  finish->AutoColorPageFinish(true);
  EXPECT_TRUE(Data().m_PageDoneFlags.Both());
  EXPECT_EQ(Data().m_SideResult[0].lPending, 1);
  EXPECT_TRUE(finish->calls.empty());
  EXPECT_EQ(TakeScanQueue(), (std::vector<TagValue>{{0x6FF, 0}}));
}

TEST_F(PageFinishTest, ScanAheadMarksThePageSidesBeingProcessed) {
  // In duplex both sides are marked by a single finish; otherwise only the finished side is. In
  // the last case the front is still marked while the back finishes, so nothing is added and
  // nothing is logged.
  struct Case {
    const char* name;
    uint8_t duplex, frontSide;
    uint8_t front, back;  // before
    uint8_t frontAfter, backAfter;
    const char* line;
  } cases[] = {
      {"duplex", 1, 1, 0, 0, 1, 1, "Duplex Page Processing Set"},
      {"front", 0, 1, 0, 0, 1, 0, "Front Page Processing Set"},
      {"back", 0, 0, 0, 0, 0, 1, "Back Page Processing Set"},
      {"already marked", 0, 0, 1, 0, 1, 0, nullptr},
  };
  // The log has to be on, because its lines are part of what each case expects.
  SetWriteLogMode(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finish = MakeFinishDriver();
    Data().m_bScanAheadActive = 1;
    Data().m_bDuplex = c.duplex;
    Data().m_bFrontSide = c.frontSide;
    Data().m_DeskewInfo[0].isPrecise = Data().m_DeskewInfo[1].isPrecise = 1;
    Data().m_PageSideFlags = {c.front, c.back};
    // Taken directly before the call, so that lines written while the driver was being built do
    // not count.
    const size_t before = LogLines().size();
    finish->AutoColorPageFinish(true);
    EXPECT_EQ(Data().m_PageSideFlags.bFront, c.frontAfter);
    EXPECT_EQ(Data().m_PageSideFlags.bBack, c.backAfter);
    EXPECT_EQ(LogLinesFrom(before), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
  }
}

TEST_F(PageFinishTest, ScanAheadResetsAfterTheLastWindowWhileNoSideIsProcessed) {
  // A single-sided scan resets after its last window even though the front is marked as in
  // process. In duplex such a mark holds the reset back. Window 1 of 2 is not the last, so nothing
  // is reset there whatever the marks say.
  struct Case {
    const char* name;
    uint8_t duplex;
    uint8_t front, back;
    int32_t window;
    Calls calls;
  } cases[] = {
      {"single-sided", 0, 1, 0, 2, {"AllReset 0 0xb21"}},
      {"duplex, idle", 1, 0, 0, 2, {"AllReset 0 0xb21"}},
      {"duplex, a side in process", 1, 1, 0, 2, {}},
      {"not the last window", 0, 0, 0, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finish = MakeFinishDriver();
    Data().m_bDuplex = c.duplex;
    Data().m_bFrontSide = 1;
    Data().m_DeskewInfo[0].isPrecise = 1;
    Data().m_PageSideFlags = {c.front, c.back};
    // Sets the same state bit that causes the reset with mask 0xb21 in the test of
    // ResetAfterReSampling.
    Data().m_ScannerState.Apply(0x800, 0);
    // Only the setting is switched on here. m_bScanAheadActive is left alone, so the finish does
    // not mark sides itself and the flags of the case decide.
    SetLong("ScanAhead", 1);
    SetLong("WindowCountFront", 2);
    SetLong("Window", c.window);
    finish->AutoColorPageFinish(true);
    EXPECT_EQ(finish->calls, c.calls);
  }
}

TEST_F(PageFinishTest, TheAutomaticColourDataIsClearedAfterTheSidesLastWindow) {
  struct Case {
    const char* name;
    uint8_t frontSide;
    int32_t window, countFront, countBack;
    int clears;
  } cases[] = {
      {"front, last window", 1, 2, 2, 1, 1},
      {"front, not the last", 1, 1, 2, 1, 0},
      {"back, last window", 0, -1, 2, 1, 1},
  };
  SetWriteLogMode(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finish = MakeFinishDriver();
    int clears = 0;
    Data().m_pcAutoColor = std::make_unique<CountingAutoColor>(clears);
    Data().m_bFrontSide = c.frontSide;
    // An active separation holds the side bookkeeping back, yet the colour data is still cleared,
    // so this step does not depend on it.
    Data().m_bSeparationActive = 1;
    Data().m_DeskewInfo[0].isPrecise = Data().m_DeskewInfo[1].isPrecise = 1;
    SetLong("WindowCountFront", c.countFront);
    SetLong("WindowCountBack", c.countBack);
    SetLong("Window", c.window);
    // Each side has its own page buffer. It is taken by reference to its owner, so that a buffer
    // created here when none exists belongs to the driver.
    std::unique_ptr<PageBuffer>& held = c.frontSide ? Data().m_pPageFrontImageBuffer : Data().m_pPageBackImageBuffer;
    if (!held) held = std::make_unique<PageBuffer>();
    // This reference is used again after the finish, so the finish has to empty the buffer and not
    // replace or release it.
    PageBuffer& buffer = *held;
    // The limit is set before the write. The five bytes of "page", its terminating zero included,
    // fit well within it and give the buffer a size other than 0 to lose.
    buffer.SetMemoryLimit(4096);
    const char bytes[] = "page";
    ASSERT_NE(buffer.Write(bytes, sizeof(bytes)), nullptr);
    const size_t before = LogLines().size();
    finish->AutoColorPageFinish(true);
    EXPECT_EQ(clears, c.clears);
    EXPECT_EQ(buffer.GetSize() == 0, c.clears == 1);
    // The first and last lines appear for every window, the "Clear Data" line only between them
    // when the side's last window is done. The comparison thus checks the order as well as the
    // clearing.
    std::vector<std::string> expected{"ImageSkip AutoColorClass Finish Proc"};
    if (c.clears) expected.push_back("ImageSkip AutoColorClass Clear Data");
    expected.push_back("ImageSkip AutoColorClass Finish Proc END");
    EXPECT_EQ(LogLinesFrom(before), expected);
  }
}

}  // namespace
