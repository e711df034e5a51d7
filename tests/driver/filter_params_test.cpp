// The page record of the model's filter thread: each tag message into its field, consumed or
// passed on; the forward-tags record; the blocks the record owns; its queries and line
// arithmetic; the data messages and the JPEG data list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "classlib/ImageInfo.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageTags.h"
#include "driver/object/GammaShading.h"
#include "driver/object/PointerRecords.h"
#include "filter_fixture.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"
#include "platform/threads.h"

namespace {

// The fixture tests feed single messages to the model's DispatchPageTag and look at what is left
// in one shared record, so a later message in a test works on what the earlier ones stored. The
// query tests need no driver: they set the fields of a bare CFilterParams by hand and ask it for
// the derived answer. The last group builds data messages, clones one and joins several through a
// list. Ownership runs through all of it, since blocks reach the record as addresses inside
// messages and data messages are handed to the list that holds them.
class FilterPageTags : public km::test::FilterThreadFixture {
 protected:
  // Applies one message to the record: true when the record took it (the message is deleted).
  bool Apply(SDKMsgC* pMsg) {
    // The pointer deletes the message on return whether it was taken or not, so a passed-on
    // message goes no further here. A block whose address the message carried outlives it: the
    // gamma data is still read after its message is gone.
    std::unique_ptr<SDKMsgC> msg(pMsg);
    return driver->DispatchPageTag(msg.get(), &record);
  }
  // gtest builds a fresh fixture for each test, so no field carries over from one test to the
  // next.
  FilterParams record;
};

// The pointer to member lets one loop check every row of the table. bPassedOn is the opposite of
// what Apply returns.
struct LongTagCase {
  uint16_t wTag;
  int32_t CFilterParams::*pField;
  bool bPassedOn;
};

// Each long tag of the page into its field; Compression and FillOrder still go to the host.
TEST_F(FilterPageTags, EachLongTagFillsItsFieldAndIsConsumedOrPassedOn) {
  const LongTagCase cases[] = {
      {TAG_RV_DRIVER_SCANPAGEWIDTH, &CFilterParams::lScanPageWidth, false},
      {TAG_RV_DRIVER_SCANPAGELENGTH, &CFilterParams::lScanPageLength, false},
      {TAG_BITSPERSAMPLE, &CFilterParams::lBps, false},
      {TAG_SAMPLESPERPIXEL, &CFilterParams::lSpp, false},
      {TAG_PHOTOMETRIC, &CFilterParams::lPhotometric, false},
      {TAG_PLANARCONFIGURATION, &CFilterParams::lPlanar, false},
      {TAG_COMPRESSION, &CFilterParams::lCompression, true},
      {INTERNAL_TAG_PROCESS_THIS_PAGE, &CFilterParams::lProcessThisPage, false},
      {TAG_RV_DRIVER_TRANSFERWIDTHSYNC, &CFilterParams::lTransferSync, false},
      {TAG_IMAGEWIDTH, &CFilterParams::lWidth, false},
      {TAG_IMAGELENGTH, &CFilterParams::lLength, false},
      {TAG_FILLORDER, &CFilterParams::lFillOrder, true},
      {TAG_RV_DRIVER_TRUE_IMAGE_WIDTH, &CFilterParams::lTrueWidth, false},
      {TAG_RV_DRIVER_TRUE_IMAGE_LENGTH, &CFilterParams::lTrueLength, false},
      {TAG_RV_DRIVER_TRUE_BITSPERSAMPLE, &CFilterParams::lTrueBps, false},
      {TAG_RV_DRIVER_TRUE_SAMPLESPERPIXEL, &CFilterParams::lTrueSpp, false},
      {TAG_RV_DRIVER_BRIGHTNESS, &CFilterParams::lBrightness, false},
      {TAG_RV_DRIVER_CONTRAST, &CFilterParams::lContrast, false},
      {TAG_RV_DRIVER_XPOSITION, &CFilterParams::lXPosition, false},
      {TAG_RV_DRIVER_YPOSITION, &CFilterParams::lYPosition, false},
      {TAG_RV_DRIVER_MARGIN, &CFilterParams::lMargin, false},
      {TAG_RV_DRIVER_UPPEROFFSET, &CFilterParams::lUpperOffset, false},
      {TAG_RV_DRIVER_LOWEROFFSET, &CFilterParams::lLowerOffset, false},
      {TAG_EDGEEMPHASISINTENSITY, &CFilterParams::lEdgeEmphasisIntensity, false},
      {TAG_RV_DRIVER_FRONTDROPOUT, &CFilterParams::lFrontDropout, false},
      {TAG_RV_DRIVER_BACKDROPOUT, &CFilterParams::lBackDropout, false},
      {TAG_RUV_COLOR_ENHANCE, &CFilterParams::lColorEnhance, false},
      {TAG_RV_DRIVER_CONDENSERLENSPOSITION, &CFilterParams::lCondenserLensPosition, false},
      {TAG_RV_DRIVER_USED_BITSPERSAMPLE, &CFilterParams::lUsedBps, false},
      {TAG_RV_DRIVER_AEFAINTADJUSTMENT, &CFilterParams::lAEFaintAdjustment, false},
      {TAG_RV_DRIVER_BORDERMODE, &CFilterParams::lBorderMode, false},
      {TAG_RV_DRIVER_DPI_IMAGESENSORVALIDWDTH, &CFilterParams::lSensorValidWidth, false},
      {TAG_RV_DRIVER_ABSOLUTE_XPOSITION, &CFilterParams::lAbsXPosition, false},
      {TAG_RV_DRIVER_ABSOLUTE_YPOSITION, &CFilterParams::lAbsYPosition, false},
      {TAG_RUV_FILTER_CROP_DETECT, &CFilterParams::lCropDetect, false},
      {TAG_RUV_FILTER_CROP_METHOD, &CFilterParams::lCropMethod, false},
      {TAG_TRANSPARENCYTYPE, &CFilterParams::lTransparencyType, false},
      {TAG_RV_DRIVER_ADDSCALE_WIDTH, &CFilterParams::lAddScaleWidth, false},
      {TAG_RV_DRIVER_ADDSCALE_LENGTH, &CFilterParams::lAddScaleLength, false},
      {TAG_RV_DRIVER_BORDERMAGINMM, &CFilterParams::lBorderMarginMm, false},
      {TAG_RV_DRIVER_TEXTENHANCED_MODE, &CFilterParams::lTextEnhancedMode, false},
      {TAG_RV_DRIVER_PAGEPACKING_MODE, &CFilterParams::lPagePackingMode, false},
  };
  // Each case gets a number of its own, 101 for the first, 102 for the second and so on. A tag
  // stored in a neighbour's field is noticed, because its own field then lacks the expected
  // number.
  int32_t value = 101;
  for (const LongTagCase& c : cases) {
    EXPECT_EQ(Apply(new SDKMsgTagLongC(c.wTag, value)), !c.bPassedOn) << std::hex << c.wTag;
    EXPECT_EQ(record.*c.pField, value) << std::hex << c.wTag;
    ++value;
  }
  // Flag words, and tags the record does not know: passed on, nothing stored.
  EXPECT_TRUE(Apply(new SDKMsgTagLongC(TAG_RV_DRIVER_SCANNER_STATE2, 0x30)));
  // This word is taken and stored, 0x30 in and 0x30 back; it is the four tags of the loop below
  // that are passed on with nothing stored.
  EXPECT_EQ(record.dwScannerState2, 0x30u);
  // A byte copy of the CFilterParams part is the reference for the memcmp below, so a change in
  // any field shows without naming the fields. What FilterParams adds to its base is not compared.
  unsigned char before[sizeof(CFilterParams)];
  std::memcpy(before, static_cast<CFilterParams*>(&record), sizeof(CFilterParams));
  for (uint16_t tag : {uint16_t{0x846}, uint16_t{0x847}, TAG_JOBSEPDETECTED, TAG_RV_DRIVER_SUPPRESS_JOBSEP}) {
    EXPECT_FALSE(Apply(new SDKMsgTagLongC(tag, 5))) << std::hex << tag;
  }
  EXPECT_EQ(std::memcmp(before, static_cast<CFilterParams*>(&record), sizeof(CFilterParams)), 0);
  // Rationals: the resolutions are kept and passed on, the scales consumed.
  EXPECT_FALSE(Apply(new SDKMsgTagRatC(TAG_XRESOLUTION, 300, 1)));
  EXPECT_FALSE(Apply(new SDKMsgTagRatC(TAG_YRESOLUTION, 600, 2)));
  EXPECT_TRUE(Apply(new SDKMsgTagRatC(TAG_RV_DRIVER_IMAGEWIDTH_PERCENTAGE, 3, 2)));
  EXPECT_TRUE(Apply(new SDKMsgTagRatC(TAG_RV_DRIVER_IMAGELENGTH_PERCENTAGE, 1, 1)));
  EXPECT_EQ(record.ratXRes.lNumerator, 300);
  // The fraction is kept as sent and not reduced: 600/2 still has the denominator 2.
  EXPECT_EQ(record.ratYRes.lDenominator, 2);
  EXPECT_EQ(record.ratImageWidthPercentage.lNumerator, 3);
  // Texts, errors and other messages are never the record's.
  EXPECT_FALSE(Apply(new SDKMsgTagAsciiC(0x10F, "x")));
  EXPECT_FALSE(Apply(new SDKMsgErrorC(ZON_ERR_BATCHSEP)));
  EXPECT_FALSE(Apply(new SDKMsgWindowDoneC));
  // A null message counts as taken, so the caller has nothing to pass on.
  EXPECT_TRUE(driver->DispatchPageTag(nullptr, &record));
}

TEST_F(FilterPageTags, PolarityAndScannerState) {
  Apply(new SDKMsgTagLongC(TAG_RV_DRIVER_IMAGE_NEGAPOSI_POLARITY, 2));
  EXPECT_EQ(record.lNegaPosi, 2);
  EXPECT_EQ(record.lNegaPosiMode, 0);
  // The value 1 reaches two fields: lNegaPosiMode goes from 0 to 1 with it, whereas the 2 before
  // left the mode at 0.
  Apply(new SDKMsgTagLongC(TAG_RV_DRIVER_IMAGE_NEGAPOSI_POLARITY, 1));
  EXPECT_EQ(record.lNegaPosi, 1);
  EXPECT_EQ(record.lNegaPosiMode, 1);
  // The second scanner state replaces the first; bit 1 of either asks for the whole page.
  EXPECT_TRUE(Apply(new SDKMsgTagLongC(TAG_RV_DRIVER_SCANNER_STATE, 0x2)));
  // The flag belongs to the driver, not to the record, although it is the record's message that
  // raises it.
  EXPECT_TRUE(driver->m_bFilterPageMode);
  Apply(new SDKMsgTagLongC(TAG_RV_DRIVER_SCANNER_STATE, 0x800));
  EXPECT_EQ(record.dwScannerState, 0x800u);
  // 0x800 has bit 1 clear and has replaced 0x2 in the record, yet the flag stays on. It is not
  // worked out anew from dwScannerState with each message.
  EXPECT_TRUE(driver->m_bFilterPageMode);
}

// The forward-tags record overwrites every field it carries; the process flag, the resolutions,
// the fill order and the add-on record stay.
TEST_F(FilterPageTags, TheForwardTagsRecordOverwritesWhatItCarries) {
  // These messages set up both sides of the check: flag 1, resolution 300/1, fill order 2 and the
  // add-on record have to survive, while the width 5 and the first gamma block have to give way.
  Apply(new SDKMsgTagLongC(INTERNAL_TAG_PROCESS_THIS_PAGE, 1));
  Apply(new SDKMsgTagRatC(TAG_XRESOLUTION, 300, 1));
  Apply(new SDKMsgTagLongC(TAG_FILLORDER, 2));
  Apply(new SDKMsgTagLongC(TAG_IMAGEWIDTH, 5));
  Apply(new SDKMsgTagLongC(TAG_RV_DRIVER_GAMMADATAPOINTER, static_cast<void*>(new GAMMACOLORDATA)));
  auto* addon = new AddonParamRecord;
  EXPECT_TRUE(Apply(new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(addon))));

  auto* forward = new ForwardTagsRecord;
  forward->lImageWidth = 1700;
  forward->lTrueSamplesPerPixel = 3;
  forward->lScannerState = 0x400009;
  // This value and the next land in fields with other names: lImageRotate is read back from
  // lRotationAngle and lTrueComp from lJpegMode.
  forward->lImageRotate = 90;
  forward->lTrueComp = 1;
  forward->ratImageLengthPercentage = {1, 2};
  auto* gamma = new GAMMACOLORDATA;
  gamma->pbGammaColorGray.assign(256, 3);
  // The block travels as an integer of pointer width, so no part of the address is lost.
  forward->lGammaDataPointer = reinterpret_cast<intptr_t>(gamma);
  auto* deskew = new DeskewParamRecord;
  forward->lpDeskewInfo = reinterpret_cast<intptr_t>(deskew);
  // From here on the test deletes neither the forward record nor the gamma and deskew blocks
  // inside it, because they have been handed over with the message.
  EXPECT_TRUE(Apply(new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(forward))));

  EXPECT_EQ(record.lWidth, 1700);
  EXPECT_EQ(record.lTrueSpp, 3);
  EXPECT_EQ(record.dwScannerState, 0x400009u);
  EXPECT_EQ(record.lRotationAngle, 90);
  EXPECT_EQ(record.lJpegMode, 1);
  EXPECT_EQ(record.ratImageLengthPercentage.lDenominator, 2);
  EXPECT_EQ(record.pbGammaData, gamma);  // the earlier gamma data was given back
  // The entry is the address of the gray table itself, not of a copy, so it is good only as long
  // as the gamma block lives. Only the gray table was filled, and the second entry is null.
  EXPECT_EQ(record.GetGammaEntry1(), gamma->pbGammaColorGray.data());
  EXPECT_EQ(record.GetGammaEntry2(), nullptr);
  EXPECT_EQ(record.lpDeskewInfo, deskew);
  EXPECT_EQ(record.lProcessThisPage, 1);
  EXPECT_EQ(record.ratXRes.lNumerator, 300);
  EXPECT_EQ(record.lFillOrder, 2);
  EXPECT_EQ(record.lpAddonInfo, addon);

  // The record gives its blocks back before it is zeroed (the sanitizer sees any leak).
  driver->ThreadProcessInitialize(&record);
  EXPECT_EQ(record.pbGammaData, nullptr);
  EXPECT_EQ(record.lpAddonInfo, nullptr);
  EXPECT_EQ(record.lWidth, 0);
}

TEST_F(FilterPageTags, APointerRecordOfAnUnknownKindIsLoggedAndLeftToItsOwner) {
  // The check below reads the driver log, so logging has to be on before the message is applied.
  SetWriteLogMode(1);
  // The first word, 7, is what the dispatch reads as the record's kind. The array lies on the
  // stack, so an attempt to free it would be an error: the message is taken, but the memory stays
  // with the test.
  int32_t unknown[4] = {7, 0, 0, 0};
  EXPECT_TRUE(Apply(new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(unknown))));
  EXPECT_EQ(record.lpAddonInfo, nullptr);
  EXPECT_EQ(record.lpDeskewInfo, nullptr);
  bool logged = false;
  // rfind with position 0 compares only the start of a line, so whatever follows the kind number
  // does not matter.
  for (const auto& line : km::test::DriverLogMessages(m_root)) logged |= line.rfind("Pointer record of unknown kind 7", 0) == 0;
  EXPECT_TRUE(logged);
}

// ---- The record's queries ----

TEST(FilterParamsQueries, RotationExchangesWidthAndLength) {
  struct Case {
    int32_t angle;
    bool rotationPage;
    bool swapped;
  };
  // The rotation-page bit reverses the answer of the angle. A quarter turn alone swaps the sides;
  // 90 with the bit set swaps them twice and leaves them as they were, while 0 with the bit set
  // swaps them once.
  for (const Case& c : {Case{0, false, false}, Case{90, false, true}, Case{270, false, true}, Case{180, false, false},
                        Case{90, true, false}, Case{0, true, true}}) {
    CFilterParams p;
    p.lRotationAngle = c.angle;
    if (c.rotationPage) p.dwScannerState |= km::driver::state::kRotationPage;
    EXPECT_EQ(p.IsWidthLengthSwapped(), c.swapped) << c.angle << " " << c.rotationPage;
  }
}

TEST(FilterParamsQueries, WhatMakesAPageFilteredWhole) {
  CFilterParams plain;
  // Both scales are set to 1/1 so that the base record counts as unstretched. The records copied
  // from it then differ only in the fields a case sets.
  plain.ratImageWidthPercentage = plain.ratImageLengthPercentage = {1, 1};
  EXPECT_FALSE(plain.NeedsPageFilter());
  // A JPEG page with nothing else on: whole, though no page work is asked.
  CFilterParams jpeg = plain;
  jpeg.lCompression = 6;
  EXPECT_TRUE(jpeg.NeedsPageFilter());
  EXPECT_FALSE(jpeg.IsJpegPageWork());
  EXPECT_FALSE(jpeg.IsJpegPassThrough());
  jpeg.lJpegMode = 1;
  EXPECT_TRUE(jpeg.IsJpegMode1());
  EXPECT_TRUE(jpeg.IsJpegPageWork());
  CFilterParams scaled = plain;
  // A scale is judged by its value and not by its digits: 2/2 equals 1 and needs no stretching,
  // 3/2 does.
  scaled.ratImageWidthPercentage = {2, 2};
  EXPECT_FALSE(scaled.IsStretchNeeded());
  scaled.ratImageWidthPercentage = {3, 2};
  EXPECT_TRUE(scaled.NeedsPageFilter());
  CFilterParams automatic = plain;
  // A negative brightness calls for the whole page, and the getter gives 128 instead of handing
  // out the -3.
  automatic.lBrightness = -3;
  EXPECT_TRUE(automatic.NeedsPageFilter());
  EXPECT_EQ(automatic.GetBrightness(), 128);
  CFilterParams negaposi = plain;
  negaposi.lNegaPosi = 2;
  // With the mode set, the getter answers 1 although the field itself holds 2, so reading the
  // field directly gives another result.
  negaposi.lNegaPosiMode = 1;
  EXPECT_EQ(negaposi.GetNegaPosi(), 1);
}

TEST(FilterParamsQueries, LineArithmetic) {
  // The journal is shared beyond this test; without clearing it, the count of one box below could
  // include older ones.
  km::platform::ClearMessageBoxJournal();
  CFilterParams p;
  EXPECT_EQ(p.RoundToInputSync(1000), 0);  // no transfer line width
  p.lTransferSync = 300;
  p.lTrueSpp = 1;
  // Rounding goes down to whole lines: three lines of 300 bytes fit into 1000, which gives 900 and
  // leaves 100 bytes off.
  EXPECT_EQ(p.RoundToInputSync(1000), 900);
  EXPECT_EQ(p.BytesToInputLines(900), 3);
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
  // 1000 is not a multiple of 300. The result is still the 3 whole lines, but a message box
  // reports the remainder, so a byte count should go through RoundToInputSync first.
  EXPECT_EQ(p.BytesToInputLines(1000), 3);
  const auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "line packing error");
  EXPECT_EQ(boxes[0].caption, "filter thread detected error");
  p.lLength = 80;
  p.lLinesDone = 50;
  EXPECT_EQ(p.ClampToLinesLeft(0), 0);
  // 80 lines less 50 done leaves 30, so a request for 50 is cut to 30.
  EXPECT_EQ(p.ClampToLinesLeft(50), 30);
  p.lLinesDone = 90;
  // With 90 lines done of 80 the difference is -10, and the answer is 0 rather than a negative
  // count.
  EXPECT_EQ(p.ClampToLinesLeft(5), 0);
  // The order of these calls matters: && makes the call with 0 first and the call with 1 second,
  // and the call with -1 comes after both. Only that last one returns true; the false from a call
  // with 0 or 1 does not tell the state.
  EXPECT_TRUE(p.AccessStateBit16(0) == false && p.AccessStateBit16(1) == false);
  EXPECT_TRUE(p.AccessStateBit16(-1));
  EXPECT_FALSE(p.AccessStateBit16(0));
}

// Upper offset 100 over blocks of 64 lines: the first vanishes, the second keeps its last 28
// lines (moved to the top), the third stays whole.
TEST(FilterParamsQueries, CarryOverLinesKeepsTheLinesBelowTheOffset) {
  CFilterParams p;
  p.lUpperOffset = 100;
  const int32_t expected[] = {0, 28, 64};
  for (int block = 0; block < 3; ++block) {
    CImageInfo image(4, 4, 64, 8, 1, PLANE_ORDER);
    // Each line is filled with its number within the page, 0 to 191 over the three blocks, which
    // still fits a byte.
    for (LONG y = 0; y < 64; ++y) std::memset(image.Buffer() + y * 4, block * 64 + y, 4);
    // The block's own lines have to be counted before the call. The counts 64, 128 and 192 less
    // the offset 100 give -36, 28 and 92, which are limited to 0, 28 and the block's 64.
    p.lCarryLines += 64;
    p.CarryOverLines(image);
    EXPECT_EQ(image.Height(), expected[block]) << block;
    if (image.Height() > 0) {
      // For the second block this is 64 + 64 - 28 = 100, the first line past the offset.
      EXPECT_EQ(image.Buffer()[0], static_cast<BYTE>(block * 64 + 64 - expected[block]));
    }
  }
}

// The carry count against the block's height: more than the block keeps it whole, none or a
// negative count leaves nothing.
TEST(FilterParamsQueries, CarryOverLinesKeepsAtMostTheBlock) {
  struct Case {
    int32_t carry;
    int32_t upperOffset;
    LONG kept;
  };
  // Carry less offset gives 8, 3, 0 and -2 for the four cases; against a height of 5 lines that
  // keeps 5, 3, 0 and 0.
  for (const Case& c : {Case{8, 0, 5}, Case{3, 0, 3}, Case{0, 0, 0}, Case{4, 6, 0}}) {
    CFilterParams p;
    p.lCarryLines = c.carry;
    p.lUpperOffset = c.upperOffset;
    CImageInfo image(4, 4, 5, 8, 1, PLANE_ORDER);
    for (LONG y = 0; y < 5; ++y) std::memset(image.Buffer() + y * 4, y, 4);
    p.CarryOverLines(image);
    EXPECT_EQ(image.Height(), c.kept) << c.carry << " " << c.upperOffset;
    if (c.kept > 0) {
      // Line y holds the value y, so with 3 lines kept the first must be 2: the block loses lines
      // at its top, not at its end.
      EXPECT_EQ(image.Buffer()[0], 5 - c.kept);
    }
  }
}

TEST(FilterParamsQueries, DefaultsAndThreads) {
  CFilterParams p;
  // A fresh record answers with the static defaults; a contrast of 9, once set, is returned as it
  // is.
  EXPECT_EQ(p.GetTextEnhancedBrightness(), CFilterParams::GetDefaultBrightness());
  EXPECT_EQ(p.GetTextEnhancedContrast(), CFilterParams::GetDefaultContrast());
  p.lTextEnhancedContrast = 9;
  EXPECT_EQ(p.GetTextEnhancedContrast(), 9);
  EXPECT_FALSE(IsOtherThread(GetCurrentThreadId()));
  // Id 0 counts as another thread, so a cleared thread id does not match the caller.
  EXPECT_TRUE(IsOtherThread(0));
}

// ---- Data messages ----

TEST(FilterDataMessages, CreatedMessagesHoldTheirBytesInOneAllocation) {
  std::unique_ptr<SDKMsgDataBaseC> msg(CreateSDKMsgDataC(3000));
  EXPECT_EQ(msg->GetSize(), 3000u);
  EXPECT_EQ(msg->GetCapacity(), 3000u);
  // The bytes start right behind the message object in the same allocation, so the pointer is
  // valid only while the message lives and must not be freed by itself.
  EXPECT_EQ(msg->GetPtr(), reinterpret_cast<uint8_t*>(msg.get()) + sizeof(SDKMsgDataVarC));
  std::memset(msg->GetPtr(), 0x5A, 3000);
  // The clone is made after the size is cut, so it holds 10 bytes, not 3000, in memory of its own.
  msg->SetSize(10);
  std::unique_ptr<SDKMsgC> copy(msg->Clone());
  auto* data = static_cast<SDKMsgDataBaseC*>(copy.get());
  EXPECT_EQ(data->GetSize(), 10u);
  EXPECT_EQ(data->GetPtr()[9], 0x5A);
  EXPECT_NE(data->GetPtr(), msg->GetPtr());
}

TEST(FilterDataMessages, TheDataListJoinsItsMessagesWithAZeroTail) {
  auto list = std::make_unique<SDKMsgDataListC>(true);
  // The two messages hold 1 to 5 and 100 to 102, so both their order and the seam between them can
  // be seen in the joined bytes.
  for (uint8_t first : {uint8_t{1}, uint8_t{100}}) {
    SDKMsgDataBaseC* msg = CreateSDKMsgDataC(first == 1 ? 5 : 3);
    for (uint32_t i = 0; i < msg->GetSize(); ++i) msg->GetPtr()[i] = static_cast<uint8_t>(first + i);
    list->PutBufferData(msg);
  }
  EXPECT_EQ(list->GetTotal(), 8);
  // The tail size has to be set before the join: 8 bytes of data and 4 zero bytes make 12. Joining
  // also empties the list, and the new message belongs to the caller.
  std::unique_ptr<SDKMsgDataBaseC> joined(list->SetTailSize(4).GetAllData(0, nullptr, 0));
  ASSERT_EQ(joined->GetSize(), 12u);
  const std::vector<uint8_t> bytes(joined->GetPtr(), joined->GetPtr() + 12);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 100, 101, 102, 0, 0, 0, 0}));
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_EQ(list->GetTotal(), 0);
  // An owning list deletes what it still holds when it goes.
  list->PutBufferData(CreateSDKMsgDataC(7));
  list.reset();
}

}  // namespace
