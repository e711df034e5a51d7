// The scan-control, window, preview and feeder settings of the KM-310 as the host sees them
// through ZonMain, and their rules on the driver object: the side selector and the settings it
// sets, the TWAIN scan modes, the side flags the page flow reads, the feeder's limits and paper,
// scanning ahead, the window selector and the preview and callback settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands_model_fixture.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "runtime/hostobjects.h"
#include "support/TransportTest.h"

namespace {

using km::test::Addr;
using km::test::TagParam;

// A KM-310 driver opened through ZonMain, with what its start reads from the model's definitions
// (feeder with duplex, no flatbed; two windows a side) and the standard tags looked up.
class ScanControlTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoDriverC* Open() {
    m_handle = OpenDriver();
    PelmoDriverC* driver = DriverOf(m_handle);
    driver->m_nModel = km::driver::kModelSection;
    driver->InitStandardTags();
    LookUpStandardTags(*driver);
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(14);
    // The scanner reads the back side first on request (the start finds it).
    driver->pM->m_abColorFeatures[10] = 1;
    return driver;
  }
  int32_t HostLong(uint16_t code, uint16_t tag, uint16_t high = 0) {
    int32_t value = -12345;
    EXPECT_EQ(Send(code, TagParam(tag, high), Addr(&value)), 0) << std::hex << code << " " << tag;
    return value;
  }
  uint32_t ChoiceFlags(uint16_t tag) {
    uint32_t flags = 0;
    EXPECT_EQ(Send(ZON_CHOICE_GET_FLAGS, TagParam(tag), Addr(&flags)), 0) << std::hex << tag;
    return flags;
  }
  uint16_t ChoiceCount(uint16_t tag) {
    uint16_t n = 0;
    EXPECT_EQ(Send(ZON_CHOICE_GET_COUNT, TagParam(tag), Addr(&n)), 0) << std::hex << tag;
    return n;
  }

};

enum class Offer { List, Range, Any };

// What the host sees of one setting that has an id.
struct HostRow {
  const char* name;
  uint16_t id;
  Offer offer;
  std::vector<int32_t> values;  // a list's values; a range's minimum and maximum
  std::optional<int32_t> def;   // the default, where the row fixes it
  bool available;
  int32_t disabled;
  const char* firstText;  // the text of the first choice, where the row fixes it
  uint32_t twain;
  bool isPublic;
};

const HostRow kHostRows[] = {
    {"ScanType", 0x514, Offer::List, {0, 3, 4}, 0, true, 3, "Automatic", 0, true},
    {"TwainScanMode", 0x14F3, Offer::List, {0}, 0, true, 0, "Batch", 0, true},
    {"NopageTimeout", 0x14F1, Offer::Range, {100, 32000}, 250, true, 0, nullptr, 0x18019, true},
    {"MaxPages", 0x504, Offer::List, {50}, 50, true, 0, nullptr, 0, false},
    {"ScanAhead", 0x50D, Offer::List, {0, 1}, 0, true, 0, nullptr, 0, true},
    {"ScanAheadMaxPages", 0x57C, Offer::Range, {0, 50}, 0, true, 0, nullptr, 0, false},
    {"ScanAheadPages", 0x515, Offer::Any, {}, 0, true, 0, nullptr, 0, false},
    {"Window", 0x69A, Offer::Range, {-2, 2}, 0, true, 0, " ", 0x8034, false},
    {"SubWindow", 0x6AD, Offer::List, {0}, 0, true, 0, "Scan Area", 0, false},
    {"SubWindowCount", 0x6AF, Offer::Range, {0, 0}, 0, true, 0, nullptr, 0, true},
    // The model fixes the window counts: the host is offered one window a side.
    {"WindowCountFront", 0x6AC, Offer::Range, {1, 1}, 1, true, 0, nullptr, 0x8049, false},
    {"WindowCountBack", 0x6AB, Offer::Range, {1, 1}, 1, true, 0, nullptr, 0x804A, false},
    {"PreviewCallback", 0x691, Offer::Any, {}, 0, true, 0, nullptr, 0, false},
    {"YieldProc", 0x513, Offer::Any, {}, 0, true, 0, nullptr, 0, false},
    {"UseOldAffects", 0x14FE, Offer::List, {0, 1}, 1, true, 0, nullptr, 0, false},
    {"Bufsize", 0x507, Offer::List, {8192}, 8192, true, 0, nullptr, 0, false},
    {"MaxTime", 0x505, Offer::List, {1500}, 1500, true, 0, nullptr, 0, false},
    {"Bell", 0x508, Offer::List, {0}, 0, true, 0, nullptr, 0, false},
    {"DisableTimer", 0x1600, Offer::List, {0, 1}, 0, true, 0, nullptr, 0, false},
    // Offered by capabilities the model's start has not found here: the disabled value only.
    {"TransferMode", 0x75A, Offer::List, {0}, 0, false, 0, nullptr, 0x806A, false},
    {"DetectDoubleFeedUltrasonic", 0x734, Offer::List, {0}, 0, false, 0, nullptr, 0x8040, true},
    // Centre-aligned (definition 11100 bit 0x10) while the scanner reports no alignment.
    {"FeederAlignment", 0x85F, Offer::List, {2}, 2, true, 0, nullptr, 0x50102D, false},
    // 8.5 x 14 inches, the length with the model's 10 mm margin above and below: 215.9 and
    // 375.6 mm, whole millimetres plus 1.
    {"FeederMaxWidth", 0x75F, Offer::List, {216}, 216, true, 0, nullptr, 0x1805F, false},
    {"FeederMaxLength", 0x13B5, Offer::List, {376}, 376, true, 0, nullptr, 0x18060, false},
    // 0 to 0x7FFFFFFF: 2^31 values, whose last is the range's own maximum.
    {"TagScannedPageCount", 0x725, Offer::Range, {0, 0x7FFFFFFF}, 0, true, 0, nullptr, 0x8035, false},
    {"TagFeedCount", 0x726, Offer::Range, {0, 0x7FFFFFFF}, 0, true, 0, nullptr, 0x8036, false},
};

TEST_F(ScanControlTest, TheHostSeesEachSettingsChoicesDefaultAvailabilityAndFlags) {
  PelmoDriverC* driver = Open();
  for (const HostRow& row : kHostRows) {
    SCOPED_TRACE(row.name);
    SDKTagBaseC* tag = driver->FindTagByName(row.name);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetTagID(), row.id);
    switch (row.offer) {
      case Offer::List: {
        EXPECT_EQ(ChoiceFlags(row.id), ZONCHOICEFLAG_LIST);
        std::vector<int32_t> values;
        for (uint16_t i = 0, n = ChoiceCount(row.id); i < n; ++i)
          values.push_back(HostLong(ZON_CHOICE_GET_LONG, row.id, i));
        EXPECT_EQ(values, row.values);
        break;
      }
      case Offer::Range:
        EXPECT_EQ(ChoiceFlags(row.id), ZONCHOICEFLAG_RANGE);
        EXPECT_EQ(HostLong(ZON_CHOICE_GET_LONG, row.id, ZON_CHOICE_INDEX_FIRST), row.values[0]);
        EXPECT_EQ(HostLong(ZON_CHOICE_GET_LONG, row.id, ZON_CHOICE_INDEX_LAST), row.values[1]);
        break;
      case Offer::Any:
        EXPECT_EQ(ChoiceFlags(row.id), ZONCHOICEFLAG_ANY);
        break;
    }
    if (row.def) {
      EXPECT_EQ(HostLong(ZON_TAG_GET_LONG_DEF, row.id), *row.def);
    }
    EXPECT_EQ(tag->IsAvailable(), row.available);
    EXPECT_EQ(tag->GetDisabledLong(), row.disabled);
    if (row.firstText) {
      EXPECT_STREQ(tag->GetChoiceText(0, 0), row.firstText);
    }
    EXPECT_EQ(tag->IsPublic(), row.isPublic);
  }
  // The TWAIN information requests come last: they make the host a TWAIN front end.
  for (const HostRow& row : kHostRows) {
    EXPECT_EQ(static_cast<uint32_t>(HostLong(zonmsg::kTwainInfo, row.id)), row.twain) << row.name;
  }
  // Now a TWAIN front end: it may scan page by page, where a feeder alone fixes the scan type to
  // the one-sided feeder.
  EXPECT_EQ(ChoiceCount(0x14F3), 2);
  EXPECT_EQ(HostLong(ZON_CHOICE_GET_LONG, 0x14F3, 1), 1);
  EXPECT_STREQ(driver->Tags().TwainScanMode.GetChoiceText(1, 0), "Page");
  driver->Tags().TwainScanMode.SetLong(0, 1);
  EXPECT_FALSE(driver->Tags().ScanType.IsAvailable());
  ASSERT_EQ(ChoiceCount(0x514), 1);
  EXPECT_EQ(HostLong(ZON_CHOICE_GET_LONG, 0x514, 0), 3);
  driver->SetIgnoreAvailability(true);
  EXPECT_EQ(ChoiceCount(0x514), 2) << "no duplex in page mode";
  driver->SetIgnoreAvailability(false);
}

TEST_F(ScanControlTest, DeviceSettingsAreTheKitsAndStayOutOfPresets) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  SDKChoiceHolderC configurations;
  tags.Configurations.GetChoice(configurations);
  ASSERT_EQ(configurations->GetCount(), 1);
  EXPECT_STREQ(tags.Configurations.GetChoiceText(0, 0), "Select Device");
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&tags.Configurations), static_cast<SDKTagBaseC*>(&tags.Config_1),
                           static_cast<SDKTagBaseC*>(&tags.ScannerID), static_cast<SDKTagBaseC*>(&tags.Rescan),
                           static_cast<SDKTagBaseC*>(&tags.Feeder)})
    EXPECT_FALSE(tag->IsPublic()) << tag->GetName();
  EXPECT_EQ(tags.Rescan.GetDisabledLong(), 0);
  // The feeder flags as one value: a feeder is present.
  SDKChoiceHolderC feeder;
  tags.Feeder.GetChoice(feeder);
  ASSERT_EQ(feeder->GetCount(), 1);
  EXPECT_EQ(feeder->GetLong(0), static_cast<int32_t>(driver->m_dwScanOptionMask));
  EXPECT_EQ(feeder->GetLong(0) & 1, 1);
}

TEST_F(ScanControlTest, ManualTimeoutOffersOffAndUnlimitedWhateverTheModelsLimits) {
  PelmoDriverC* driver = Open();
  auto& timeout = driver->Tags().ManualTimeout;
  EXPECT_EQ(timeout.GetTagID(), 0) << "definition 11100 has no feed time-out: reached by name";
  driver->m_dwScanOptions |= SDK_SCANOPTION_MANUALFEED | SDK_SCANOPTION_FEEDTIMEOUT;
  EXPECT_EQ(timeout.GetTagID(), 0x6A6);
  driver->SetIgnoreAvailability(true);
  SDKChoiceHolderC holder;
  timeout.GetChoice(holder);
  driver->SetIgnoreAvailability(false);
  ASSERT_EQ(holder->GetCount(), 2);
  EXPECT_EQ(holder->GetLong(0), 0);
  EXPECT_EQ(holder->GetLong(1), -1);
  EXPECT_EQ(holder->GetLongDefault(0), -1);
  EXPECT_TRUE(timeout.IsPublic());
}

// ---- Choices per driver ----

// The page count each driver's own; the maximum time as the first list of the process found it
// (every driver of the model starts from the same), later changes of a record not seen.
TEST_F(ScanControlTest, EachDriverOffersItsOwnPageCountAndTheProcesssMaximumTime) {
  PelmoDriverC* first = Open();
  PelmoDriverC* second = Open();
  second->m_lMaxPages = 20;
  struct Case {
    PelmoDriverC* driver;
    int32_t maxPages;
  };
  for (const Case& c : {Case{first, 50}, Case{second, 20}}) {
    SDKChoiceHolderC pages, time, ahead;
    c.driver->Tags().MaxPages.GetChoice(pages);
    c.driver->Tags().MaxTime.GetChoice(time);
    c.driver->Tags().ScanAheadMaxPages.GetChoice(ahead);
    EXPECT_EQ(pages->GetLong(0), c.maxPages);
    EXPECT_EQ(time->GetLong(0), 1500);
    EXPECT_EQ(ahead->GetLong(ZON_CHOICE_INDEX_LAST), c.maxPages);
    c.driver->pM->m_lMaxTime = 10;
  }
  SDKChoiceHolderC time;
  first->Tags().MaxTime.GetChoice(time);
  EXPECT_EQ(time->GetLong(0), 1500) << "built once";
}

// ---- ScanSide ----

TEST_F(ScanControlTest, ScanSideSetsTheScanTypeBlankSkipAndFolio) {
  PelmoDriverC* driver = Open();
  driver->pM->m_abTransferFeatures[1] = driver->pM->m_bSpreadSize = 1;  // a model with the spread size
  PelmoTagSetC& tags = driver->Tags();
  struct Case {
    int32_t set;
    int32_t scanType, blankSkip, spread;
    int32_t reads;
  } cases[] = {
      {8, 3, 0, 1, 8},  {2, 4, 0, 0, 2}, {6, 3, 1, 0, 6}, {0, 3, 0, 0, 0},
      {4, 3, 1, 0, 6},  // 4 reads as 6 on a duplex model
      {5, 3, 1, 0, 6},  // not a ScanSide value: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    tags.ScanSide.SetLong(0, c.set);
    EXPECT_EQ(tags.ScanType.GetLong(0), c.scanType);
    EXPECT_EQ(tags.TagBlankSkip.GetLong(0), c.blankSkip);
    EXPECT_EQ(tags.TagSpreadSize.GetLong(0), c.spread);
    EXPECT_EQ(tags.ScanSide.UserGetLong(0), c.reads);
  }
  EXPECT_EQ(driver->pM->m_lSideState, 3) << "the side state is worked out after each set";
  EXPECT_STREQ(tags.ScanSide.GetChoiceText(0, 0), "Simplex");
  EXPECT_EQ(tags.ScanSide.GetTagID(), 0);
  EXPECT_FALSE(tags.ScanSide.IsPublic());
}

// The host's ScanType under manual feeding: automatic reads as the feeder, the feeder asked for
// changes nothing, the flatbed asked for ends manual feeding first.
TEST_F(ScanControlTest, TheHostsScanTypeYieldsToManualFeeding) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  constexpr uint16_t kScanType = 0x514, kManualFeedEx = 0x85C;
  ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(kScanType), 0), 0);
  ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(kManualFeedEx), 2), 0);
  ASSERT_EQ(HostLong(ZON_TAG_GET_LONG, kManualFeedEx), 2);
  EXPECT_EQ(HostLong(ZON_TAG_GET_LONG, kScanType), 3);
  EXPECT_EQ(tags.ScanType.GetLong(0), 0) << "the setting itself stays automatic";

  ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(kScanType), 3), 0);
  EXPECT_EQ(tags.DocumentPlace.GetLong(0), 0) << "ignored under manual feeding";
  EXPECT_EQ(HostLong(ZON_TAG_GET_LONG, kManualFeedEx), 2);

  ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(kScanType), 2), 0);
  EXPECT_EQ(HostLong(ZON_TAG_GET_LONG, kManualFeedEx), 0) << "the flatbed ends manual feeding";

  // Without manual feeding every value is the setting's own.
  ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(kScanType), 4), 0);
  EXPECT_EQ(HostLong(ZON_TAG_GET_LONG, kScanType), 4);
  EXPECT_EQ(tags.ScanningSide.GetLong(0), 1);
  ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(kScanType), 0), 0);
  EXPECT_EQ(HostLong(ZON_TAG_GET_LONG, kScanType), 0);
}

// ---- TWAIN scan modes ----

TEST_F(ScanControlTest, PageModeSwitchesBlankSkipOffEverywhereAndReadsAsSinglePage) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  driver->pM->m_bTwainMode = 1;
  tags.TagBlankSkip.SetLength(3);
  tags.TagBlankSkip = 1;
  tags.ScanAhead.SetLong(0, 1);
  EXPECT_EQ(tags.TwainScanModeEx.UserGetLong(0), 1) << "batch mode scanning ahead";
  tags.TwainScanMode.UserSetLong(0, 1);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(tags.TagBlankSkip.UserGetLong(i), 0) << i;
  EXPECT_EQ(tags.TwainScanModeEx.UserGetLong(0), 2) << "page mode, whatever ScanAhead holds";

  struct Case {
    int32_t set;
    int32_t scanAhead, twainScanMode;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {7, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    tags.TwainScanModeEx.UserSetLong(0, c.set);
    EXPECT_EQ(tags.ScanAhead.GetLong(0), c.scanAhead);
    EXPECT_EQ(tags.TwainScanMode.UserGetLong(0), c.twainScanMode);
  }
  // Offered to a TWAIN front end only.
  SDKChoiceHolderC holder;
  tags.TwainScanModeEx.GetChoice(holder);
  EXPECT_EQ(holder->GetCount(), 3);
  driver->pM->m_bTwainMode = 0;
  EXPECT_FALSE(tags.TwainScanModeEx.IsAvailable());
}

// ---- FrontBack ----

TEST_F(ScanControlTest, FrontBackSetsTheSideFlagsByTheReadPage) {
  PelmoDriverC* driver = Open();
  driver->pM->m_abTransferFeatures[1] = driver->pM->m_bSpreadSize = 1;  // a model with the spread size
  PelmoTagSetC& tags = driver->Tags();
  DriverPrivateData& record = *driver->pM;
  struct Case {
    const char* what;
    int32_t readPage;
    int32_t spread;
    int32_t front;
    BYTE otherSide;
  } cases[] = {
      {"front only", 0, 0, 1, 0},
      {"back only", 1, 0, 0, 0},
      {"duplex, front first", 2, 0, 1, 1},
      {"duplex, back first", 3, 0, 0, 1},
      {"front of a folio page", 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tags.TagSpreadSize.SetLong(0, c.spread);
    tags.TagReadPage.SetLong(0, c.readPage);
    ASSERT_EQ(tags.TagReadPage.GetLong(0), c.readPage);
    EXPECT_EQ(tags.FrontBack.GetLong(0), c.front);
    EXPECT_EQ(record.m_bFrontSide, c.front);
    EXPECT_EQ(record.m_bDuplex, c.otherSide);
  }
  // While a scan runs the first side stays as the scan began (the back first is offered only
  // without folio pages).
  tags.TagSpreadSize.SetLong(0, 0);
  tags.TagReadPage.SetLong(0, 3);
  EXPECT_EQ(tags.FrontBack.GetLong(0), 0);
  record.m_ScannerState.bScan = 1;
  tags.ReverseScanType.SetLong(0, 0);
  EXPECT_EQ(tags.FrontBack.GetLong(0), 0);
  record.m_ScannerState.bScan = 0;
  EXPECT_EQ(tags.FrontBack.GetLong(0), 1);
}

TEST_F(ScanControlTest, ReadPageIsOfferedInBatchModeAndReadsTheSideWhenNot) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  SDKChoiceHolderC holder;
  tags.TagReadPage.GetChoice(holder);
  std::vector<int32_t> codes;
  for (int32_t i = 0; i < holder->GetCount(); ++i) codes.push_back(holder->GetLong(i));
  // One side, both, both skipping blank pages, then the same from the back, then the back alone.
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 2, 6, 3, 7, 1}));
  EXPECT_STREQ(tags.TagReadPage.GetChoiceText(3, 0), "Duplex(Back-Front)");

  // A TWAIN front end scanning page by page.
  driver->pM->m_bTwainMode = 1;
  tags.TwainScanMode.UserSetLong(0, 1);
  EXPECT_FALSE(tags.TagReadPage.IsAvailable());
  for (int32_t reverse : {0, 1}) {
    tags.ReverseScanType.SetLong(0, reverse);
    EXPECT_EQ(tags.TagReadPage.GetLong(0), reverse) << "the disabled reading";
  }
}

// ---- The feeder ----

TEST_F(ScanControlTest, FeederLimitsFollowTheScanOrientation) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  auto one = [](SDKTagBaseC& tag) {
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    return holder->GetLong(0);
  };
  tags.RuvScanOrientation.SetLong(0, 1);
  const int32_t width = one(tags.FeederMaxWidth);
  const int32_t length = one(tags.FeederMaxLength);
  tags.RuvScanOrientation.SetLong(0, 2);
  EXPECT_EQ(one(tags.FeederMaxWidth), length);
  EXPECT_EQ(one(tags.FeederMaxLength), width);
  tags.RuvScanOrientation.SetLong(0, 4);
  EXPECT_EQ(one(tags.FeederMaxWidth), length);
}

TEST_F(ScanControlTest, CapabilitiesOfferTheDetectionSwitches) {
  PelmoDriverC* driver = Open();
  driver->pM->m_abTransferFeatures[1] = driver->pM->m_bSpreadSize = 1;  // a model with the spread size
  PelmoTagSetC& tags = driver->Tags();
  DriverPrivateData& record = *driver->pM;
  record.m_abFeedChecks[3] = 1;
  record.m_DuplexOrientation.bEnabled = 1;
  EXPECT_TRUE(tags.DetectDoubleFeedUltrasonic.IsAvailable());
  EXPECT_TRUE(tags.DuplexOrientation.IsAvailable());
  tags.TagSpreadSize.SetLong(0, 1);
  tags.RecognizeDirection.UserSetLong(0, 1);
  EXPECT_FALSE(tags.DetectDoubleFeedUltrasonic.IsAvailable());
  EXPECT_FALSE(tags.DuplexOrientation.IsAvailable());
  // The counters answer the last count whatever the index.
  tags.TagFeedCount.SetLength(4);
  tags.TagFeedCount.SetLong(0, 7);
  EXPECT_EQ(tags.TagFeedCount.GetLong(3), 7);
}

// ---- Window ----

TEST_F(ScanControlTest, SelectingAWindowSelectsItsMainArea) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  tags.SubWindow.UserSetLong(0, 1);
  tags.Window.SetLong(0, 1);
  EXPECT_EQ(tags.SubWindow.UserGetLong(0), 0);
  EXPECT_FALSE(tags.WindowCountBack.IgnoredForWindow());
  EXPECT_TRUE(tags.MaxPages.IgnoredForWindow());
  tags.Window = 0;
}

TEST_F(ScanControlTest, SetAllOperatorsSetEveryIndexWhicheverWindowIsSelected) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  tags.Window = -1;
  ASSERT_EQ(tags.Window.UserGetLong(0), -1);
  tags.DocumentPlace.SetLength(3);
  tags.DocumentPlace = 2;
  tags.BlankSkipSlice.SetLength(2);
  tags.BlankSkipSlice = SDKRatC(1, 10);
  tags.Window = 0;
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(tags.DocumentPlace.UserGetLong(i), 2) << i;
  for (int32_t i = 0; i < 2; ++i) EXPECT_TRUE(tags.BlankSkipSlice.UserGetRational(i) == SDKRatC(1, 10)) << i;
}

// ---- Preview and host callbacks ----

int32_t ScanControlPreviewProc(uint32_t, uint32_t, uint32_t) { return 0; }

TEST_F(ScanControlTest, PreviewOffersTheModelsValuesOnlyWhileFast) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  for (int32_t kind = 0; kind < 3; ++kind) {
    driver->m_PreviewResolution[kind] = SDKRatC(100);
    driver->m_lPreviewMode[kind] = 5;
  }
  struct Case {
    int32_t speed;
    SDKRatC resolution;
    int32_t mode;
  };
  for (const Case& c : {Case{0, SDKRatC(0), 0}, Case{1, SDKRatC(100), 5}}) {
    SCOPED_TRACE(c.speed);
    tags.PreviewSpeed.SetLong(0, c.speed);
    SDKChoiceHolderC resolution, mode;
    tags.PreviewResolution.GetChoice(resolution);
    tags.PreviewMode.GetChoice(mode);
    ASSERT_EQ(resolution->GetCount(), 1);
    EXPECT_TRUE(resolution->GetRational(0) == c.resolution);
    EXPECT_EQ(mode->GetLong(0), c.mode);
  }
  EXPECT_TRUE(tags.PreviewMode.IsPublic());
  EXPECT_TRUE(tags.PreviewSpeed.IsPublic());
  EXPECT_FALSE(tags.PreviewResolution.IsPublic());
}

TEST_F(ScanControlTest, ADefaultsResetKeepsThePreviewCallback) {
  PelmoDriverC* driver = Open();
  const uint32_t handle =
      km::runtime::RegisterHostFunction(&ScanControlPreviewProc, km::runtime::HostObjectKind::PreviewCallback);
  ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(0x691), handle), 0);
  ASSERT_EQ(Send(ZON_TAG_SET_DEFAULT, TagParam(0), 0), 0);
  EXPECT_EQ(HostLong(ZON_TAG_GET_LONG, 0x691), static_cast<int32_t>(handle));
  EXPECT_EQ(HostLong(ZON_TAG_GET_LONG_DEF, 0x691), static_cast<int32_t>(handle)) << "the default is the value";
  EXPECT_EQ(driver->Tags().PreviewCallback.GetLong(0), static_cast<int32_t>(handle));
  km::runtime::UnregisterHostObject(handle);
}

}  // namespace

// ---- Drivers of the test's own kind ----

namespace {

// A KM-310 driver that says whether memory runs short, counts the stop requests and the preset
// notices, and reads UseOldAffects while its settings dialog runs.
class ScanAheadDriverC : public PelmoDriverC {
 public:
  bool WillBeMemoryNotEnough() override { return memoryShort; }
  void SetScanStop() override {
    ++stops;
    PelmoDriverC::SetScanStop();
  }
  void SettingChanged() override {
    ++settingChanges;
    PelmoDriverC::SettingChanged();
  }
  int32_t GetScanPanelKind() override { return panelKind; }
  // With nonSeparation the model's definitions offer the non-separation mode (11100 bit 0x2000).
  const SDKDefValueEntry* GetDefaultValueTable() override {
    if (!nonSeparation) return PelmoDriverC::GetDefaultValueTable();
    if (nonSeparationTable.empty()) {
      const SDKDefValueEntry* table = km::driver::ModelDefinitionTable();
      for (int32_t i = 0; i <= km::driver::ModelDefinitionEntryCount(); ++i) {
        SDKDefValueEntry entry = table[i];
        if (entry.lKey == km::driver::kDefFeatureBits) entry.lValue |= kFeatureNonSeparation;
        nonSeparationTable.push_back(entry);
      }
    }
    return nonSeparationTable.data();
  }
  bool nonSeparation = false;
  std::vector<SDKDefValueEntry> nonSeparationTable;
  int32_t SetDialog(uintptr_t, uintptr_t) override {
    useOldAffectsInDialog = Tags().UseOldAffects.GetLong(0);
    return 0;
  }

  bool memoryShort = false;
  int stops = 0;
  int settingChanges = 0;
  int32_t useOldAffectsInDialog = -1;
  int32_t panelKind = 0;
};

// A model that offers resolutions of its own: 100 to 300 dpi in steps of 100, default 200.
class OwnResolutionsDriverC : public PelmoDriverC {
 public:
  void GetResolutionChoice(SDKChoiceHolderC& holder) override { SetLongRange(holder, 100, 300, 100, 200, 1, nullptr); }
};

// Both resolutions offer what the model driver answers; the KM-310's own answer is the kit's list.
class ResolutionChoiceTest : public km::test::TransportTest {};

TEST_F(ResolutionChoiceTest, TheModelDriverDecidesTheResolutionsOffered) {
  OwnResolutionsDriverC driver;
  for (int32_t i = 0; i < driver.m_nTags; ++i) driver.m_pTags[i].pTag->Initialize();
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.Tags().XResolution),
                           static_cast<SDKTagBaseC*>(&driver.Tags().YResolution)}) {
    SCOPED_TRACE(tag->GetName());
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    EXPECT_EQ(holder->GetRational(ZON_CHOICE_INDEX_FIRST), SDKRatC(100));
    EXPECT_EQ(holder->GetRational(ZON_CHOICE_INDEX_LAST), SDKRatC(300));
    EXPECT_EQ(holder->GetRational(ZON_CHOICE_INDEX_STEP), SDKRatC(100));
  }
}

class ScanAheadSettingTest : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    driver = std::make_unique<ScanAheadDriverC>();
    driver->m_nModel = km::driver::kModelSection;
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  std::unique_ptr<ScanAheadDriverC> driver;
};

TEST_F(ScanAheadSettingTest, ReadsOffWhileMemoryRunsShortAndSwitchingOffKeepsTheStopRequest) {
  auto& ahead = driver->Tags().ScanAhead;
  ahead.SetLong(0, 1);
  driver->memoryShort = true;
  EXPECT_EQ(ahead.GetLong(0), 1) << "no batch and no page-flow request: memory is not asked";
  driver->pM->m_bScanAheadRequest = 1;
  EXPECT_EQ(ahead.GetLong(0), 0);
  driver->memoryShort = false;
  EXPECT_EQ(ahead.GetLong(0), 1);

  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    driver->m_bScanStop = stop;
    const int stops = driver->stops;
    ahead.SetLong(0, 0);
    EXPECT_EQ(driver->stops, stops + 1);
    EXPECT_EQ(driver->m_bScanStop.load(), stop);
  }
}

TEST_F(ScanAheadSettingTest, ARestoreThatChangesTheValueClearsThePresetSelection) {
  PelmoTagSetC& tags = driver->Tags();
  driver->pM->m_bTwainMode = 1;  // TwainScanMode offers page mode
  struct Case {
    SDKTagBaseC* tag;
    int32_t other;  // an offered value other than 0
  } cases[] = {{&tags.ScanAhead, 1}, {&tags.TwainScanMode, 1}, {&tags.FeedOption, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag->GetName());
    c.tag->UserSetLong(0, 0);
    c.tag->SaveValue();
    c.tag->UserSetLong(0, 0);
    int changes = driver->settingChanges;
    c.tag->RestoreValue();
    EXPECT_EQ(driver->settingChanges, changes) << "unchanged";
    c.tag->SaveValue();
    c.tag->UserSetLong(0, c.other);
    changes = driver->settingChanges;
    c.tag->RestoreValue();
    EXPECT_EQ(c.tag->UserGetLong(0), 0);
    EXPECT_EQ(driver->settingChanges, changes + 1);
  }
}

TEST_F(ScanAheadSettingTest, TheScanPanelHidesFeedingAndSidesOnSomeKinds) {
  PelmoTagSetC& tags = driver->Tags();
  struct Setting {
    const char* name;
    bool (*panel)(PelmoTagSetC&);
    bool hiddenOnKind4;
  } settings[] = {
      {"ManualFeedEx", [](PelmoTagSetC& t) { return t.ManualFeedEx.IsAvailableOnPanel(); }, true},
      {"TwainScanMode", [](PelmoTagSetC& t) { return t.TwainScanMode.IsAvailableOnPanel(); }, true},
      {"ScanAhead", [](PelmoTagSetC& t) { return t.ScanAhead.IsAvailableOnPanel(); }, true},
      {"ScanType", [](PelmoTagSetC& t) { return t.ScanType.IsAvailableOnPanel(); }, false},
      {"TagReadPage", [](PelmoTagSetC& t) { return t.TagReadPage.IsAvailableOnPanel(); }, false},
      {"ScanSide", [](PelmoTagSetC& t) { return t.ScanSide.IsAvailableOnPanel(); }, false},
  };
  for (const Setting& setting : settings) {
    ASSERT_TRUE(driver->FindTagByName(setting.name)->IsAvailable()) << setting.name;
    for (int32_t kind : {0, 1, 2, 4, 8, 0x14}) {
      SCOPED_TRACE(std::string(setting.name) + " on kind " + std::to_string(kind));
      driver->panelKind = kind;
      const int32_t low = kind & 0xF;
      const bool expected = low != 2 && low != 8 && !(low == 4 && setting.hiddenOnKind4);
      EXPECT_EQ(setting.panel(tags), expected);
    }
  }
}

// ---- Feeding ----

TEST_F(ScanAheadSettingTest, ManualFeedExJoinsTheSeparationButtonAndTheFeedingMethod) {
  driver->nonSeparation = true;
  PelmoTagSetC& tags = driver->Tags();
  SDKChoiceHolderC holder;
  tags.ManualFeedEx.GetChoice(holder);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
  EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2, 3}));
  const char* const texts[] = {"Standard Feeding", "Manual Feeding", "Panel-Feeding", "Automatic Feeding"};
  for (int32_t i = 0; i < 4; ++i) EXPECT_STREQ(tags.ManualFeedEx.GetChoiceText(i, 0), texts[i]) << i;
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_STRNE(tags.FeedOption.GetChoiceText(i, 0), "Manual Feeding") << "FeedOption has no manual feeding";

  tags.NotSeparateButton.SetLength(2);
  struct Case {
    int32_t set;
    int32_t button, feed, reads;
  } cases[] = {{1, 1, 0, 1}, {3, 0, 3, 3}, {2, 0, 2, 2}, {1, 1, 2, 1}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    tags.ManualFeedEx.SetLong(0, c.set);
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(tags.NotSeparateButton.GetLong(i), c.button) << "every index";
    EXPECT_EQ(tags.FeedOption.GetLong(0), c.feed);
    EXPECT_EQ(tags.ManualFeedEx.GetLong(0), c.reads);
  }
  EXPECT_FALSE(tags.FeedOption.GetTagID());
  EXPECT_TRUE(tags.FeedOption.IsPublic());
  EXPECT_FALSE(tags.ManualFeedEx.IsPublic());
}

TEST_F(ScanAheadSettingTest, BatchPartitionExIsTheBatchPartitionInItsLowHalf) {
  PelmoTagSetC& tags = driver->Tags();
  // A scanner whose panel and driver both separate; the partition set as a settings file does.
  driver->pM->m_abBatchPartition[0] = driver->pM->m_abBatchPartition[1] = 1;
  driver->SetIgnoreAvailability(true);
  tags.TagBatchPartitionEx.UserSetLong(0, 0x10002);
  EXPECT_EQ(tags.TagBatchPartition.UserGetLong(0), 2);
  tags.TagBatchPartitionEx.UserSetLong(0, 0x10001);
  EXPECT_EQ(tags.TagBatchPartitionEx.UserGetLong(0), 1);
  driver->SetIgnoreAvailability(false);
}

TEST_F(ScanAheadSettingTest, UseOldAffectsIsOffWhileTheSettingsDialogRuns) {
  driver->FixUpTagIDs();
  driver->Tags().UseOldAffects.SetLong(0, 1);
  EXPECT_EQ(driver->SDKDriverBaseC::HandleMessage(0, ZON_DRV_SET_DIALOG, 0, 0), 0);
  EXPECT_EQ(driver->useOldAffectsInDialog, 0);
  EXPECT_EQ(driver->Tags().UseOldAffects.GetLong(0), 1);
}

// ---- DocumentDetected on the simulated scanner ----

class DocumentDetectedTest : public km::test::ModelCommandsTest {};

TEST_F(DocumentDetectedTest, ReadsWhetherTheFeederHoldsPaper) {
  for (bool paper : {true, false}) {
    SCOPED_TRACE(paper);
    km::devsim::SimConfig config = Usb();
    if (!paper) config.generated.clear();
    Start(config);
    auto& detected = driver->Tags().DocumentDetected;
    detected.Initialize();
    EXPECT_EQ(detected.GetLong(0), paper ? 1 : 0);
  }
}

}  // namespace
