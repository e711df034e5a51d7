// The forward tags of a page: the image tags queued after the kit's own, in their order, and the
// forward-tags record that travels by pointer, as the page's settings make them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/filter/FilterParams.h"
#include "driver/object/PointerRecords.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKStandardTags.h"
#include "object_zonmain_fixture.h"

namespace {

using km::test::ZonMainDriverTest;

class ForwardTagsFields : public ZonMainDriverTest {
 protected:
  // A driver opened on a simulated scanner with its tags as a start leaves them: letter paper
  // at 200 dpi, grey 8-bit pages.
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    driver = DriverOf(OpenDriver());
    for (int32_t i = 0; i < SDK_STD_TAG_COUNT; ++i) {
      const SDKStdTagInfo& info = kSDKStdTagInfo[i];
      driver->m_pStdTags[i] = info.pszName ? driver->FindTagByName(info.pszName) : driver->FindTag(info.wId);
    }
    driver->DeviceSetSimulated(true);
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(11);
    for (TagMember resolution : {TagMember::XResolution, TagMember::YResolution})
      driver->Tags().Member(resolution).SetRational(0, SDKRatC(200));
    driver->pM->m_bFrontSide = 1;
    driver->QueueScan().SetMaxBytes(0xFFFFFFFF);  // no batch has set its byte budget
  }

 public:
  void Set(TagMember member, int32_t value) { driver->Tags().Member(member).SetLong(0, value); }
  // TransferMode 1 on a model record that offers the transfer mode.
  void SetTransferMode() {
    driver->pM->m_abTransferFeatures[2] = 1;
    Set(TagMember::TransferMode, 1);
  }

 protected:

  struct Sent {
    std::vector<std::pair<uint16_t, int32_t>> tags;  // the driver's image tags, after the kit's
    std::unique_ptr<ForwardTagsRecord> record;
  };
  // Runs the step and takes what it queued after the kit's tags.
  Sent Forward() {
    driver->ScanForwardTagsProc(0);
    std::vector<std::unique_ptr<SDKMsgC>> msgs;
    while (!driver->QueueScan().IsEmpty()) msgs.emplace_back(driver->QueueScan().GetBuffer(-1, nullptr, 0));
    Sent sent;
    // The driver's part begins at the last BitsPerSample tag.
    size_t first = msgs.size();
    for (size_t i = 0; i < msgs.size(); ++i) {
      auto* tag = dynamic_cast<SDKMsgTagLongC*>(msgs[i].get());
      if (tag && tag->GetTag() == 0x102) first = i;
    }
    for (size_t i = first; i < msgs.size(); ++i) {
      auto* tag = dynamic_cast<SDKMsgTagLongC*>(msgs[i].get());
      if (!tag) continue;
      if (tag->GetTag() == TAG_RV_DRIVER_POINTERTAG) {
        sent.record.reset(static_cast<ForwardTagsRecord*>(tag->GetPointer()));
        tag->ClearValue();
      } else {
        sent.tags.emplace_back(tag->GetTag(), tag->GetValue());
      }
    }
    return sent;
  }
  PelmoDriverC* driver = nullptr;
};

struct ForwardCase {
  const char* name;
  std::function<void(ForwardTagsFields&)> setup;
  int32_t bits, samples, compression, photometric;  // the tags 0x102, 0x115, 0x103, 0x106
  int32_t rotation;                                  // word 55
};

TEST_F(ForwardTagsFields, SettingsToTagsAndRecordWords) {
  const ForwardCase cases[] = {
      {"grey", [](ForwardTagsFields&) {}, 8, 1, 1, 1, 0},
      {"colour",
       [](ForwardTagsFields& t) {
         t.Set(TagMember::SamplesPerPixel, 3);
         t.Set(TagMember::DropOutFront, 2);
       },
       8, 1, 1, 2, 0},
      // A 1-bit window with text enhancement is scanned as 8-bit grey.
      {"text enhancement on one bit",
       [](ForwardTagsFields& t) {
         t.Set(TagMember::BitsPerSample, 1);
         t.Set(TagMember::FilterTextEnhanced, 1);
       },
       8, 1, 1, 1, 0},
      {"transfer mode 1, one bit",
       [](ForwardTagsFields& t) {
         t.Set(TagMember::BitsPerSample, 1);
         t.SetTransferMode();
       },
       1, 1, 1, 0, 0},
      {"transfer mode 1, grey", [](ForwardTagsFields& t) { t.SetTransferMode(); }, 8, 1, 6, 1, 0},
      {"scan orientation 3", [](ForwardTagsFields& t) { t.Set(TagMember::RuvScanOrientation, 3); }, 8, 1, 1, 1,
       180},
  };
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Text enhancement goes off while the last case's settings are still black and white: on
    // this model it is BrightnessAuto, which grey settings do not offer.
    for (TagMember m : {TagMember::FilterTextEnhanced, TagMember::TransferMode, TagMember::DropOutFront,
                        TagMember::RecognizeDirection})
      Set(m, 0);
    Set(TagMember::SamplesPerPixel, 1);
    Set(TagMember::BitsPerSample, 8);
    Set(TagMember::Compression, 1);
    Set(TagMember::RuvScanOrientation, 1);
    driver->pM->m_abTransferFeatures[2] = 0;
    c.setup(*this);
    Sent sent = Forward();
    ASSERT_EQ(sent.tags.size(), 7u);
    const uint16_t order[] = {0x102, 0x115, 0x103, 0x106, 0x11C, 0x100, 0x101};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(sent.tags[i].first, order[i]) << i;
    EXPECT_EQ(sent.tags[0].second, c.bits);
    EXPECT_EQ(sent.tags[1].second, c.samples);
    EXPECT_EQ(sent.tags[2].second, c.compression);
    EXPECT_EQ(sent.tags[3].second, c.photometric);
    ASSERT_NE(sent.record, nullptr);
    const ForwardTagsRecord& f = *sent.record;
    EXPECT_EQ(f.lRecordKind, kPointerRecordForwardTags);
    EXPECT_EQ(f.lBitsPerSample, c.bits);
    EXPECT_EQ(f.lPhotometricInterpretation, c.photometric);
    EXPECT_EQ(f.lCompression, c.compression);
    EXPECT_EQ(f.lImageRotate, c.rotation);
    EXPECT_EQ(f.lImageWidth % 4, 0);
    EXPECT_EQ(sent.tags[5].second, f.lImageWidth);
    EXPECT_EQ(sent.tags[6].second, f.lImageLength);
    EXPECT_EQ(f.lImaneNegaPosiPolarity, 1);
    EXPECT_EQ(f.lBorderMode, 3);
    EXPECT_EQ(f.lTrueComp, 1);
    EXPECT_EQ(f.ratImageWidthPercentage.lNumerator, 1);
    EXPECT_EQ(f.ratImageWidthPercentage.lDenominator, 1);
    EXPECT_EQ(f.lpDeskewInfo, 0);
    EXPECT_EQ(f.lTransferWidthSync, driver->pM->m_lTransferWidthSync);
    if (driver->Tags().Member(TagMember::SamplesPerPixel).GetLong(0) == 3) {
      EXPECT_EQ(f.lPlanarConfiguration, 1);
      EXPECT_EQ(f.lFrontDropOut, 0);  // no drop-out colour on a colour page
    }
  }
}

// The page margin in pixels is Marginmm's; the border margin in millimetres is BorderMarginMM's,
// never the page margin.
TEST_F(ForwardTagsFields, TheMarginWordsAreThePageMarginInPixelsAndTheBorderMargin) {
  Set(TagMember::SamplesPerPixel, 1);
  Set(TagMember::BitsPerSample, 8);
  // A scanner with a margin, switched on.
  driver->pM->m_Margin.bEnabled = 1;
  Set(TagMember::Margin, 1);
  Set(TagMember::Marginmm, 5);
  Sent sent = Forward();
  ASSERT_NE(sent.record, nullptr);
  EXPECT_EQ(sent.record->lMargin, 39);  // 200 x 10 x 5 / 254
  EXPECT_EQ(sent.record->lBorderMaginMM, 0) << "the model offers no border method: no border margin";

  // Detection with a margin of 12 mm in force, as while all values are shown (a settings file
  // being restored), on a scanner whose border margin reaches 20 mm.
  driver->pM->m_nBorderMarginMaxMM = 20;
  driver->SetIgnoreAvailability(true);
  Set(TagMember::BorderMode, 3);
  Set(TagMember::BorderMarginMM, 12);
  sent = Forward();
  driver->SetIgnoreAvailability(false);
  ASSERT_NE(sent.record, nullptr);
  EXPECT_EQ(sent.record->lBorderMaginMM, 12);
  EXPECT_EQ(sent.record->lMargin, 39);
}

// With automatic size, a page read again over the paper the scanner detected is the paper's size
// wherever the paper lies in the feeder: the detected offset is counted once, in the forward tags
// (the image width the host is told) as in the record.
TEST_F(ForwardTagsFields, AReadOverTheDetectedPaperIsThePapersSize) {
  Set(TagMember::SamplesPerPixel, 1);
  Set(TagMember::BitsPerSample, 1);
  Set(TagMember::TagAutoSize, 1);
  // A 4 x 6 inch sheet in the middle of the 8.5-inch paper path, its size announced at 200 dpi.
  DriverPrivateData& data = *driver->pM;
  data.m_HardPaperSizeDetect[0] = SDKRatC(9, 4);
  data.m_HardPaperSizeDetect[1] = SDKRatC(0);
  data.m_HardPaperSizeDetect[2] = SDKRatC(4);
  data.m_HardPaperSizeDetect[3] = SDKRatC(6);
  data.m_XPositionInch = data.m_YPositionInch = SDKRatC(0);
  data.m_ImageWidthInch = SDKRatC(4);
  data.m_ImageLengthInch = SDKRatC(6);
  ScanArea& area = data.m_ScanArea[0];
  area.lWidth = 800;
  area.lLength = 1200;
  area.lResolution = area.lYResolution = 200;
  area.bSizeNotice = 1;
  Sent sent = Forward();
  ASSERT_NE(sent.record, nullptr);
  ASSERT_EQ(sent.tags.size(), 7u);
  EXPECT_EQ(sent.tags[5], (std::pair<uint16_t, int32_t>{0x100, 800})) << "the image width";
  EXPECT_EQ(sent.tags[6], (std::pair<uint16_t, int32_t>{0x101, 1200})) << "the image length";
  EXPECT_EQ(sent.record->lAddScaleWidth, 800);
  EXPECT_EQ(sent.record->lTransferWidthSync, 100) << "the bytes of a line of 800 pixels";
}

// Bit 7 of the first flag word tells the page's steps that the scanner set the brightness itself.
// On this model, which has no automatic brightness, BrightnessAuto is the text-enhancement switch:
// it sets the bit only on a model whose scanner does automatic brightness.
TEST_F(ForwardTagsFields, AutomaticBrightnessBitOnlyWhereTheScannerDoesIt) {
  constexpr int32_t kBrightnessAutoBit = 1 << 7;
  struct Case {
    const char* name;
    BYTE bSupported;
    int32_t lBrightnessAuto;
    bool bBit;
  };
  for (const Case& c : {Case{"text enhancement on this model", 0, 1, false}, Case{"off", 0, 0, false},
                        Case{"automatic brightness on a scanner with it", 1, 1, true},
                        Case{"a scanner with it, off", 1, 0, false}}) {
    SCOPED_TRACE(c.name);
    Set(TagMember::SamplesPerPixel, 1);
    Set(TagMember::BitsPerSample, 1);
    driver->pM->m_AutoBrightness.bEnabled = c.bSupported;
    driver->SetIgnoreAvailability(true);
    Set(TagMember::BrightnessAuto, c.lBrightnessAuto);
    driver->SetIgnoreAvailability(false);
    ASSERT_EQ(driver->Tags().Member(TagMember::BrightnessAuto).GetLong(0), c.lBrightnessAuto);
    Sent sent = Forward();
    ASSERT_NE(sent.record, nullptr);
    EXPECT_EQ((sent.record->lScannerState & kBrightnessAutoBit) != 0, c.bBit);
  }
  driver->pM->m_AutoBrightness.bEnabled = 0;
}

// Bit 6 of the second flag word: deskew through the maker's image-rotation library, which the
// model's opening chooses; without it, or without RuvDeskew, the bit stays clear.
TEST_F(ForwardTagsFields, DeskewThroughTheRotationLibraryBit) {
  constexpr int32_t kRotationDeskewBit = 1 << 6;
  ASSERT_EQ(driver->pM->m_bImageRotationDeskew, 1) << "the model's opening sets it";
  for (const BYTE bLibrary : {BYTE{1}, BYTE{0}}) {
    for (const int32_t lDeskew : {1, 0}) {
      SCOPED_TRACE(std::to_string(bLibrary) + " " + std::to_string(lDeskew));
      driver->pM->m_bImageRotationDeskew = bLibrary;
      driver->SetIgnoreAvailability(true);
      Set(TagMember::RuvDeskew, lDeskew);
      driver->SetIgnoreAvailability(false);
      Sent sent = Forward();
      ASSERT_NE(sent.record, nullptr);
      EXPECT_EQ((sent.record->lScannerState2 & kRotationDeskewBit) != 0, bLibrary && lDeskew);
    }
  }
}

// The error-diffusion bit of the scanner-state words reads the bits per sample of this page,
// recorded as the words are built by either forward-tags step, never the value an earlier grey
// batch left.
TEST_F(ForwardTagsFields, TheErrorDiffusionBitFollowsThisPagesBitsPerSample) {
  constexpr uint32_t kErrorDiffusionBit = 1u << 12;
  Set(TagMember::SamplesPerPixel, 1);
  Set(TagMember::BitsPerSample, 1);
  driver->Tags().Member(TagMember::Dither).SetAscii("Error Diffusion");
  ASSERT_TRUE(driver->DitherIsCode2());

  driver->pM->m_CommandData.lPageBitsPerSample = 8;
  Sent sent = Forward();
  ASSERT_NE(sent.record, nullptr);
  EXPECT_NE(static_cast<uint32_t>(sent.record->lScannerState) & kErrorDiffusionBit, 0u);

  driver->pM->m_CommandData.lPageBitsPerSample = 8;
  CFilterParams params;
  driver->ScanForwardTagsPage(&params, 0, 0, 0, 0, 0);
  EXPECT_NE(params.dwScannerState & kErrorDiffusionBit, 0u);
  driver->FreeFilterParamsData(&params);
}

}  // namespace

namespace {

// The page's text-enhancement brightness is the scanner's value of the setting: in the table mode
// the level 1 .. 255 as 50 .. -50, in the others the level itself.
TEST_F(ForwardTagsFields, TheTextEnhancementBrightnessIsItsScanValue) {
  // A model whose default text mode is the table mode (1), beside the others.
  driver->pM->m_abTextEnhancedMode[0] = 1;
  driver->pM->m_abTextEnhancedMode[2] = 1;
  driver->pM->m_alTextEnhanceValues[0] = 1;
  Set(TagMember::BitsPerSample, 1);
  Set(TagMember::FilterTextEnhancedEx, 1);
  struct Case {
    int32_t mode, level, scan;
  };
  for (const Case& c : {Case{1, 1, 50}, Case{1, 128, 0}, Case{1, 255, -50}, Case{3, 200, 200}}) {
    Set(TagMember::FilterTextEnhancedMode, c.mode);
    Set(TagMember::TextEnhanceBrightness, c.level);
    ASSERT_EQ(driver->Tags().Member(TagMember::TextEnhanceBrightness).GetLong(0), c.level) << c.mode;
    ASSERT_EQ(driver->Tags().Member(TagMember::FilterTextEnhancedMode).GetLong(0), c.mode);
    Sent sent = Forward();
    ASSERT_NE(sent.record, nullptr);
    EXPECT_EQ(sent.record->lTextEnhancedBrightness, c.scan) << c.mode << "/" << c.level;
  }
}

}  // namespace
