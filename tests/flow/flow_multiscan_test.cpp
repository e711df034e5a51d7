// The multi-scan hand-over: the punch-hole entry of a page's filter list re-scanned and given the
// images, the list handed to the filter thread in one tag message or kept with its caller; the
// scan panel's prescan of the punch-hole images; the driver's end during a batch; the separator
// page of the colour-case batch separation, plain and JPEG-coded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "commands_window_fixture.h"
#include "driver/filter/PageRecords.h"
#include "driver/object/HeavyImage.h"
#include "driver/filter/PageTags.h"
#include "jpeg_decode.h"
#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "platform/sync.h"
#include "testsupport/MakerModules.h"

namespace km::test {
namespace {

using namespace km::driver;

constexpr int32_t kHoleKey = 0x763;

// The re-scan leaves a page image in each buffer, the front marked as holding the page read.
class MultiScanDriver : public WindowSettingsDriver {
 public:
  void ReScanDeleteHole(const FILTERIMAGEREQUEST* pRequest, PageBufferList*) override {
    ++rescans;
    requestSeen = pRequest == pM->m_pImageRequest;
    if (failRescan) throw ZON_ERR_CANCEL;
    frontImage = new CImageInfo(8, 8, 8, 1, 0);
    backImage = new CImageInfo(8, 8, 8, 1, 0);
    const BYTE data[] = {1, 2, 3, 4};
    pM->m_pPageFrontImageBuffer->Write(data, sizeof data);
    pM->m_pPageBackImageBuffer->Write(data, sizeof data);
    pM->m_pPageFrontImageBuffer->pPage = frontImage;
    pM->m_pPageBackImageBuffer->pPage = backImage;
    pM->m_pPageFrontImageBuffer->m_bActive = true;
  }
  bool IsBlankSkipActive(bool) override { return blankSkipActive; }
  // The window's image, as the settings store of the test gives no window tags: grey at 300 dpi.
  bool GetHeavistImageOne(HEAVYIMAGEINFO* pOut) override {
    *pOut = HEAVYIMAGEINFO{};
    pOut->lBps = 8;
    pOut->lSpp = 1;
    pOut->lXResolution = pOut->lYResolution = 300;
    return true;
  }
  bool IsScanning() override { return scanning; }
  // A scan area 2 inches wide; the test's settings store keeps whole numbers only.
  SDKRatC SettingRational(TagMember member) override {
    if (member == TagMember::ImageWidthInch) return SDKRatC(2);
    return SDKRatC(SettingLong(member));
  }
  int32_t rescans = 0;
  bool requestSeen = false;
  bool failRescan = false;
  bool blankSkipActive = false;
  bool scanning = false;
  CImageInfo* frontImage = nullptr;
  CImageInfo* backImage = nullptr;
};

class FlowMultiScan : public WindowSettingsTest {
 protected:
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<MultiScanDriver>(); }
  void SetUp() override {
    WindowSettingsTest::SetUp();
    StartWindowed();
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    driver->QueueScan().SetMaxBytes(0xFFFFFFFF);
    Reset();
  }
  void Reset() {
    d().settings.clear();
    DefaultSettings();
    m().rescans = 0;
    m().failRescan = m().blankSkipActive = m().scanning = false;
    m().frontImage = m().backImage = nullptr;
    driver->pM->m_ScannerState = {};
    driver->ClearPageBuffers(1, 1);
    Free(Drain());
  }
  MultiScanDriver& m() { return static_cast<MultiScanDriver&>(*driver); }
  std::vector<SDKMsgC*> Drain() {
    std::vector<SDKMsgC*> out;
    while (!driver->QueueScan().IsEmpty()) out.push_back(driver->QueueScan().GetBuffer(-1, nullptr, 0));
    return out;
  }
  static void Free(const std::vector<SDKMsgC*>& msgs) {
    for (SDKMsgC* msg : msgs) delete msg;
  }
  static PageBufferList* ListWithHoleEntry() {
    auto* pList = new PageBufferList;
    FILTERIMAGEREQUEST request;
    ResetFilterImageRequest(request);
    request.lBitsPerSample = 1;
    pList->AddParam(&request, kHoleKey);
    return pList;
  }
};

TEST_F(FlowMultiScan, WhenTheListIsHandedOnKeptOrDeleted) {
  enum class Owner { Caller, Deleted, Queued };
  struct Case {
    const char* name;
    bool entry, done, blankSkip;
    int32_t spreadSize, keep;
    bool answer;
    int32_t rescans;
    Owner owner;
  } cases[] = {
      {"an empty list", false, false, false, 0, 0, false, 0, Owner::Deleted},
      {"an empty list with TagSpreadSize", false, false, false, 1, 0, false, 0, Owner::Caller},
      {"blank skip active", true, false, true, 0, 0, false, 0, Owner::Deleted},
      {"TagSpreadSize", true, false, false, 1, 0, false, 0, Owner::Caller},
      {"keep set", true, false, false, 0, 1, false, 1, Owner::Caller},
      {"the entry already done", true, true, false, 0, 0, false, 0, Owner::Caller},
      {"the page re-scanned", true, false, false, 0, 0, true, 1, Owner::Queued},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    d().Set(TagMember::TagSpreadSize, c.spreadSize);
    m().blankSkipActive = c.blankSkip;
    PageBufferList* pList = c.entry ? ListWithHoleEntry() : new PageBufferList;
    if (c.done) pList->SetImages(0, new CImageInfo(4, 4, 8, 1, 0), nullptr);
    PageBufferList* pHeld = pList;
    EXPECT_EQ(driver->MultiScanMain(&pHeld, c.keep), c.answer);
    EXPECT_EQ(m().rescans, c.rescans);
    std::vector<SDKMsgC*> queued = Drain();
    switch (c.owner) {
      case Owner::Caller:
        EXPECT_EQ(pHeld, pList);
        EXPECT_TRUE(queued.empty());
        delete pHeld;
        break;
      case Owner::Deleted:  // the sanitizer tells a list deleted twice or never
        EXPECT_EQ(pHeld, nullptr);
        EXPECT_TRUE(queued.empty());
        break;
      case Owner::Queued: {
        EXPECT_EQ(pHeld, nullptr);
        ASSERT_EQ(queued.size(), 1u);
        auto* tag = dynamic_cast<SDKMsgTagLongC*>(queued[0]);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->GetTag(), TAG_RV_DRIVER_IMAGEDATA);
        EXPECT_EQ(tag->GetPointer(), pList);
        delete pList;
        break;
      }
    }
    Free(queued);
    EXPECT_EQ(driver->pM->m_ScannerState.bMultiScanProcDoneYes, c.answer ? 1 : 0);
  }
}

TEST_F(FlowMultiScan, TheEntryTakesTheBackImageFirstAndTheBuffersAreEmptied) {
  PageBufferList* pList = ListWithHoleEntry();
  PageBufferList* pHeld = pList;
  EXPECT_FALSE(driver->MultiScanMain(&pHeld, 1));
  ASSERT_EQ(pHeld, pList);
  EXPECT_TRUE(m().requestSeen) << "the entry's request is the pass's";
  EXPECT_EQ(driver->pM->m_pImageRequest, nullptr);
  EXPECT_EQ(pList->GetImage(0, false), m().backImage);
  EXPECT_EQ(pList->GetImage(0, true), m().frontImage);
  for (PageBuffer* buffer : {driver->pM->m_pPageFrontImageBuffer.get(), driver->pM->m_pPageBackImageBuffer.get()}) {
    EXPECT_EQ(buffer->GetSize(), 0u);
    EXPECT_EQ(buffer->pPage, nullptr);
    EXPECT_FALSE(buffer->m_bActive) << "the page's own read comes from the scanner";
  }
  delete pList;
}

TEST_F(FlowMultiScan, AFailedReScanLeavesTheListWithTheCaller) {
  m().failRescan = true;
  PageBufferList* pList = ListWithHoleEntry();
  PageBufferList* pHeld = pList;
  EXPECT_THROW(driver->MultiScanMain(&pHeld, 0), int32_t);
  EXPECT_EQ(pHeld, pList);
  EXPECT_EQ(driver->pM->m_pImageRequest, nullptr);
  EXPECT_TRUE(driver->QueueScan().IsEmpty());
  delete pList;
}

// The scan panel's prescan: a fresh filter list for the page, with the punch-hole entry when
// TagDeleteHole is on, re-scanned and kept with the caller; a list without entries ends there.
TEST_F(FlowMultiScan, ThePrescanKeepsTheReScannedListOrDeletesAnEmptyOne) {
  InstallMakerModule(m_root, "ImgWork.so");
  for (int32_t deleteHole : {1, 0}) {
    SCOPED_TRACE(deleteHole ? "TagDeleteHole on" : "TagDeleteHole off");
    Reset();
    d().Set(TagMember::TagDeleteHole, deleteHole);
    PageBufferList* pList = nullptr;
    driver->DeleteHolePrescan(&pList);
    EXPECT_TRUE(driver->QueueScan().IsEmpty());
    EXPECT_EQ(driver->pM->m_ScannerState.bMultiScanProcDoneYes, 0);
    if (!deleteHole) {
      EXPECT_EQ(pList, nullptr);
      EXPECT_EQ(m().rescans, 0);
      continue;
    }
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(m().rescans, 1);
    ASSERT_EQ(pList->GetCount(), 1u);
    EXPECT_TRUE(pList->RecordHasKey(0, kHoleKey));
    const FILTERIMAGEREQUEST& request = pList->Find(0)->m_Param;
    EXPECT_EQ(request.lBitsPerSample, 1);
    EXPECT_EQ(request.lSamplesPerPixel, 1);
    EXPECT_EQ(request.lXResolution, 100);
    EXPECT_EQ(pList->GetImage(0, false), m().backImage);
    EXPECT_EQ(pList->GetImage(0, true), m().frontImage);
    delete pList;
  }
  driver->DeleteHolePrescan(nullptr);  // no address: nothing
}

TEST_F(FlowMultiScan, TheDriversEndDuringABatchQueuesTheCancel) {
  driver->MeasureAheadonpagescanByEndDriver();
  EXPECT_TRUE(driver->QueueScan().IsEmpty()) << "no scan, nothing";
  m().scanning = true;
  // The batch has ended already: the wait returns at once.
  HANDLE hEnd = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  driver->pM->m_hEndEvent = hEnd;
  driver->MeasureAheadonpagescanByEndDriver();
  driver->pM->m_hEndEvent = nullptr;
  CloseHandle(hEnd);
  std::vector<SDKMsgC*> queued = Drain();
  ASSERT_EQ(queued.size(), 1u);
  ASSERT_EQ(queued[0]->GetType(), SDK_MSG_ERROR);
  EXPECT_EQ(static_cast<SDKMsgErrorC*>(queued[0])->GetCode(), ZON_ERR_CANCEL);
  Free(queued);
}

TEST_F(FlowMultiScan, TheColourCaseSeparatorPage) {
  struct Case {
    const char* name;
    int32_t mode, bps, spp;
    std::vector<uint16_t> tags;
    uint32_t lineBytes;
  } cases[] = {
      // 2 inches at 150 dpi: 300 pixels.
      {"data only", 100, 8, 1, {}, 300},
      {"grey", 0, 8, 1, {0x833, 256, 257, 286, 287, 282, 283, 258, 277, 259}, 300},
      {"bitonal", 0, 1, 1, {0x833, 256, 257, 286, 287, 282, 283, 258, 277, 259}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    d().Set(TagMember::XResolution, 150);
    d().Set(TagMember::YResolution, 150);
    d().Set(TagMember::BitsPerSample, c.bps);
    d().Set(TagMember::SamplesPerPixel, c.spp);
    d().Set(TagMember::Compression, 1);
    driver->BatchSeparationByCaseColorMode(c.mode);
    std::vector<SDKMsgC*> queued = Drain();
    std::vector<uint16_t> tags;
    uint32_t data = 0;
    bool zero = true;
    for (SDKMsgC* msg : queued) {
      if (auto* tag = dynamic_cast<SDKMsgTagC*>(msg)) tags.push_back(tag->GetTag());
      if (auto* block = dynamic_cast<SDKMsgDataBaseC*>(msg)) {
        EXPECT_FALSE(tags.size() < c.tags.size()) << "the line follows the tags";
        for (uint32_t i = 0; i < block->GetSize(); ++i) zero = zero && block->GetPtr()[i] == 0;
        data += block->GetSize();
      }
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(data, c.lineBytes);
    EXPECT_TRUE(zero);
    Free(queued);
  }
}

// With Compression 6 the separator's line is a JPEG stream of one line of the page's width and
// form, in one data message after the tags.
TEST_F(FlowMultiScan, TheColourCaseSeparatorLineInJpeg) {
  InstallMakerModule(m_root, "ruvjpgdc.so");
  struct Case {
    const char* name;
    int32_t mode, spp;
    std::vector<uint16_t> tags;
  } cases[] = {
      {"grey", 0, 1, {0x833, 256, 257, 286, 287, 282, 283, 258, 277, 259}},
      // The test driver has no image-type tags of the kit's, so the colour page's photometric
      // tags are not asked for here; its line is coded in three samples.
      {"colour", 0, 3, {0x833, 256, 257, 286, 287, 282, 283, 258, 277, 259}},
      {"data only", 100, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    d().Set(TagMember::XResolution, 150);
    d().Set(TagMember::YResolution, 150);
    d().Set(TagMember::BitsPerSample, 8);
    d().Set(TagMember::SamplesPerPixel, c.spp);
    d().Set(TagMember::Compression, 6);
    driver->BatchSeparationByCaseColorMode(c.mode);
    std::vector<SDKMsgC*> queued = Drain();
    std::vector<uint16_t> tags;
    std::vector<SDKMsgDataBaseC*> blocks;
    for (SDKMsgC* msg : queued) {
      if (auto* tag = dynamic_cast<SDKMsgTagC*>(msg)) {
        tags.push_back(tag->GetTag());
        if (tag->GetTag() == 259) {
          EXPECT_EQ(static_cast<SDKMsgTagLongC*>(tag)->GetValue(), 6);
        }
      }
      if (auto* block = dynamic_cast<SDKMsgDataBaseC*>(msg)) blocks.push_back(block);
    }
    EXPECT_EQ(tags, c.tags);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], queued.back()) << "the line follows the tags";
    // 2 inches at 150 dpi.
    const std::optional<devsim::Image> line = DecodeJpegBytes(m_root, blocks[0]->GetPtr(), blocks[0]->GetSize());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->width, 300);
    EXPECT_EQ(line->height, 1);
    EXPECT_EQ(line->channels, c.spp);
    if (c.spp == 1) {
      // The generated line: samples 255 and 0 by turns, within the coding's loss.
      int32_t worst = 0;
      for (size_t i = 0; i + 2 < line->pixels.size(); ++i)
        worst = std::max(worst, std::abs(line->pixels[i] - (i % 2 ? 0 : 255)));
      EXPECT_LE(worst, 8);
    }
    Free(queued);
  }
}

}  // namespace
}  // namespace km::test
