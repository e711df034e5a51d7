// A driver whose model filter thread reads a queue the test fills, with the filter operations
// that a test scripts, and helpers that describe a page to it and read what reaches m_qExtra.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageTags.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/PointerRecords.h"
#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "support/TransportTest.h"
#include "testsupport/TempRoot.h"

namespace km::test {

class FilterDriver : public PelmoDriverC {
 public:
  SDKQueueC* FilterInputQueue() override { return pInput ? pInput : &input; }
  CImageInfo* BlockFilterProcess(CImageInfo* pImage, CFilterParams* pTIP, int32_t lUnused,
                                 PageBufferList* pData) override {
    ++blockCalls;
    if (blockCalls == failBlockAt) {
      delete pImage;
      return nullptr;
    }
    return PelmoDriverC::BlockFilterProcess(pImage, pTIP, lUnused, pData);
  }
  CImageInfo* PageFilterProcess(CImageInfo* pImage, CFilterParams* pTIP, SHADINGDATA* pShading,
                                PageBufferList* pData) override {
    ++pageCalls;
    if (pageCalls == failPageAt) {
      delete pImage;
      return nullptr;
    }
    return PelmoDriverC::PageFilterProcess(pImage, pTIP, pShading, pData);
  }
  // The test's decoder: the stream's bytes as 8-bit grey lines of decodedWidth pixels.
  CImageInfo* DecompressJpegPage(SDKMsgDataBaseC* pJpeg, CFilterParams*) override {
    ++decodeCalls;
    const LONG lines = static_cast<LONG>(pJpeg->GetSize()) / decodedWidth;
    auto image = std::make_unique<CImageInfo>(decodedWidth, decodedWidth, lines, 8, 1, PLANE_ORDER);
    std::memcpy(image->Buffer(), pJpeg->GetPtr(), static_cast<size_t>(lines) * decodedWidth);
    return image.release();
  }

  SDKQueueC input;
  SDKQueueC* pInput = nullptr;  // another input (the scan queue) when set
  int blockCalls = 0;
  int failBlockAt = 0;
  int failPageAt = 0;  // the page chain's call that fails as out of memory
  int pageCalls = 0;
  int decodeCalls = 0;
  LONG decodedWidth = 16;
};

// A page as the page flow describes it.
struct FilterPage {
  int32_t lWidth = 16;  // pixels; also the transfer line width of 8-bit data
  int32_t lLength = 8;
  int32_t lTransferSync = 16;
  int32_t lBps = 8;
  int32_t lTrueBps = 8;
  int32_t lTrueSpp = 1;
  int32_t lPhotometric = 1;
  int32_t lPlanar = 2;
  int32_t lUpperOffset = 0;
  int32_t lCompression = 1;
  int32_t lJpegMode = 1;
  // The frame alone by default: no tone curve and no edge step on the test's lines.
  uint32_t dwState = km::driver::state::kGammaStepOff | km::driver::state::kEdgeOff;
};

// What reached m_qExtra, one line per message ("wstart", "tag 0x102=8", "data 128", "wdone",
// "next", "error -4433", "done", "rat 0x11a=300/1"), and the data bytes in order.
struct FilterOutput {
  std::vector<std::string> lines;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> sizes;

  bool Has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
  }
};

class FilterThreadFixture : public TempRootTest {
 protected:
  void SetUp() override {
    driver = std::make_unique<FilterDriver>();
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
  }
  void TearDown() override {
    Join();
    driver.reset();
    SetWriteLogMode(0);
    CloseDriverLog();
  }

  void Start() {
    thread = std::thread([this] { driver->CustomFilterPages(); });
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
  void Put(SDKMsgC* pMsg) { driver->FilterInputQueue()->PutBuffer(pMsg); }
  void PutLong(uint16_t wTag, int32_t lValue) { Put(new SDKMsgTagLongC(wTag, lValue)); }
  void PutData(const std::vector<uint8_t>& bytes) {
    SDKMsgDataBaseC* pMsg = CreateSDKMsgDataC(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(pMsg->GetPtr(), bytes.data(), bytes.size());
    Put(pMsg);
  }
  // Window start, the process tag and the forward-tags record of the page.
  void PutPageStart(const FilterPage& page, bool bProcess = true) {
    Put(new SDKMsgWindowStartC(1));
    if (bProcess) PutLong(INTERNAL_TAG_PROCESS_THIS_PAGE, 1);
    auto* record = new ForwardTagsRecord;
    record->lImageWidth = page.lWidth;
    record->lImageLength = page.lLength;
    record->lBitsPerSample = page.lBps;
    record->lSamplesPerPixel = page.lTrueSpp;
    record->lTrueImageWidth = page.lWidth;
    record->lTrueImageLength = page.lLength;
    record->lTrueBitsPerSample = page.lTrueBps;
    record->lTrueSamplesPerPixel = page.lTrueSpp;
    record->lPhotometricInterpretation = page.lPhotometric;
    record->lPlanarConfiguration = page.lPlanar;
    record->lTransferWidthSync = page.lTransferSync;
    record->lUpperOffset = page.lUpperOffset;
    record->lAddScaleWidth = page.lWidth;
    record->lAddScaleLength = page.lLength;
    record->ratImageWidthPercentage = {1, 1};
    record->ratImageLengthPercentage = {1, 1};
    record->lScannerState = static_cast<int32_t>(page.dwState);
    record->lCompression = page.lCompression;
    record->lTrueComp = page.lJpegMode;
    Put(new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(record)));
  }
  void PutPageEnd() {
    Put(new SDKMsgWindowDoneC);
    Put(new SDKMsgNextPageC);
  }

  // Reads m_qExtra until the batch's end (scan done or an error), then joins the thread.
  FilterOutput Collect() {
    FilterOutput out;
    for (;;) {
      std::unique_ptr<SDKMsgC> msg(driver->QueueExtra().GetBuffer(20000, nullptr, 0));
      if (!msg) {
        ADD_FAILURE() << "m_qExtra stayed empty";
        break;
      }
      char line[64] = "";
      switch (msg->GetType()) {
        case SDK_MSG_WINDOW_START: out.lines.push_back("wstart"); break;
        case SDK_MSG_WINDOW_DONE: out.lines.push_back("wdone"); break;
        case SDK_MSG_NEXTPAGE: out.lines.push_back("next"); break;
        case SDK_MSG_SCAN_DONE: out.lines.push_back("done"); break;
        case SDK_MSG_TAG_LONG: {
          auto* tag = static_cast<SDKMsgTagLongC*>(msg.get());
          std::snprintf(line, sizeof(line), "tag 0x%x=%d", tag->GetTag(), tag->GetValue());
          out.lines.push_back(line);
          break;
        }
        case SDK_MSG_TAG_RAT: {
          auto* tag = static_cast<SDKMsgTagRatC*>(msg.get());
          std::snprintf(line, sizeof(line), "rat 0x%x=%d/%d", tag->GetTag(), tag->GetNumerator(), tag->GetDenominator());
          out.lines.push_back(line);
          break;
        }
        case SDK_MSG_DATA: {
          auto* data = static_cast<SDKMsgDataBaseC*>(msg.get());
          std::snprintf(line, sizeof(line), "data %u", data->GetSize());
          out.lines.push_back(line);
          out.sizes.push_back(data->GetSize());
          out.bytes.insert(out.bytes.end(), data->GetPtr(), data->GetPtr() + data->GetSize());
          break;
        }
        case SDK_MSG_ERROR:
          std::snprintf(line, sizeof(line), "error %d", static_cast<SDKMsgErrorC*>(msg.get())->GetCode());
          out.lines.push_back(line);
          break;
        default:
          std::snprintf(line, sizeof(line), "type %d", msg->GetType());
          out.lines.push_back(line);
          break;
      }
      const int32_t type = msg->GetType();
      if (type == SDK_MSG_SCAN_DONE ||
          (type == SDK_MSG_ERROR && static_cast<SDKMsgErrorC*>(msg.get())->GetCode() != ZON_ERR_BATCHSEP)) {
        break;
      }
    }
    Join();
    EXPECT_TRUE(driver->QueueExtra().IsEmpty()) << "a message after the batch's end";
    return out;
  }

  // The image tags of a page, as the host gets them.
  static std::vector<std::string> ImageTags(int32_t bps, int32_t spp, int32_t photometric, int32_t width,
                                            int32_t length) {
    std::vector<std::string> tags;
    char line[64];
    auto add = [&](uint16_t tag, int32_t value) {
      std::snprintf(line, sizeof(line), "tag 0x%x=%d", tag, value);
      tags.push_back(line);
    };
    add(TAG_BITSPERSAMPLE, bps);
    add(TAG_SAMPLESPERPIXEL, spp);
    add(TAG_PHOTOMETRIC, photometric);
    if (spp == 3) add(TAG_PLANARCONFIGURATION, 1);
    add(TAG_IMAGEWIDTH, width);
    add(TAG_IMAGELENGTH, length);
    return tags;
  }

  // n bytes counting up from a start value.
  static std::vector<uint8_t> Ramp(size_t n, uint8_t first) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
  }

  std::unique_ptr<FilterDriver> driver;
  std::thread thread;
};

}  // namespace km::test
