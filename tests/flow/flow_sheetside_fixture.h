// A driver whose neighbouring page-flow steps (page scan, batch separation, read rounds, STOP
// BATCH) the sheet-side suites script and record, with the scan queue read back as
// "tag=value" and "data:<bytes>" entries.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "support/TransportTest.h"
#include "testsupport/TempRoot.h"

namespace km::test {

class SheetSideDriver : public PelmoDriverC {
 public:
  bool HasScanPanelWindow() override { return true; }  // prescanning needs the panel's window
  void PageScan(int32_t lProcCode) override {
    calls.push_back("PageScan " + std::to_string(lProcCode));
    stepsSeen = pM->m_dwStepInProgress.load();
    if (pageScanError) throw pageScanError;
  }
  // The batch's neighbours that would ask the scanner.
  int32_t EraseChangedScanData() override { return 1; }
  bool SidesCanShareSettings() override { return false; }
  void SaveScanAreas(int32_t, int32_t, int32_t) override {}
  int32_t HandleBatchSepIssue(int32_t bIssue) override {
    calls.push_back("HandleBatchSepIssue " + std::to_string(bIssue));
    return 1;
  }
  void HandleBatchSep() override { calls.push_back("HandleBatchSep"); }
  // The pointers show as 0 (null) or 1.
  void ScanAhead(const FILTERIMAGEREQUEST* pRequest, int32_t lKind, PageBuffer* pBuffer, int32_t lBrightness,
                 int32_t bNoRescan) override {
    calls.push_back("ScanAhead " + std::to_string(pRequest ? 1 : 0) + " " + std::to_string(lKind) + " " +
                    std::to_string(pBuffer ? 1 : 0) + " " + std::to_string(lBrightness) + " " +
                    std::to_string(bNoRescan));
  }
  void ScanForwardTagsProc(uint32_t) override {
    calls.push_back("ScanForwardTagsProc");
    stepsSeen = pM->m_dwStepInProgress.load();
    if (forwardTagsError) throw forwardTagsError;
  }
  int32_t StopBatch() override {
    ++stopBatches;
    return 0;
  }
  void CheckStopKey(int32_t) override {}
  // No scanner behind this driver: the unit is ready and the panel takes nothing.
  int32_t TestUnitReadyWait(int32_t, int32_t) override { return 0; }
  std::unique_ptr<DriverPanelCommandsC> MakePanelCommands() override { return SDKDriverC::MakePanelCommands(); }
  // Each round reads the next of `rounds`: its bytes, and a condition that ends the page.
  struct Round {
    uint32_t bytes;
    int32_t condition;  // 0: the page goes on
  };
  bool ReadRound(SDKMsgDataBaseC* pMsg, uint32_t lBytes, int32_t* plCode, int32_t) override {
    calls.push_back("ReadRound " + std::to_string(lBytes));
    capacities.push_back(pMsg->GetCapacity());
    const Round r = nextRound < rounds.size() ? rounds[nextRound++] : Round{0, -4700};
    pMsg->SetSize(r.bytes);
    for (uint32_t i = 0; i < r.bytes; ++i) pMsg->GetPtr()[i] = static_cast<uint8_t>(i);
    *plCode = r.condition;
    return r.condition != 0;
  }
  uint32_t AlignReadLength(uint32_t dwLength) override { return dwLength; }
  // With `largeTransfers` the scanner is reached through a pass-through that takes them; with
  // `noMemory` a message of a planned size cannot be had.
  bool LargeTransfersAvailable() override { return largeTransfers; }
  SDKMsgDataBaseC* CreateTransferMessage(uint32_t dwBytes) override {
    return noMemory ? nullptr : PelmoDriverC::CreateTransferMessage(dwBytes);
  }
  void CalcReadTransfer(uint32_t) override {
    pM->m_TransferCalc.lReadUnit = lineBytes;
    pM->m_TransferCalc.lLineAlignment = lineBytes;
    pM->m_TransferCalc.lTransferBytes = lineBytes * 100;
  }
  bool IsTwainMode() override { return twain; }
  // The KM-310 has a feeder alone; with `flatbed` the scanner has a flatbed too.
  int32_t GetSpreadSizeCapability(bool* pFeeder, bool* pFlatbed, bool bCheckUse) override {
    const int32_t lDefinition = PelmoDriverC::GetSpreadSizeCapability(pFeeder, pFlatbed, bCheckUse);
    if (flatbed && pFlatbed) *pFlatbed = true;
    return lDefinition;
  }
  bool IsPatchCodeDetected(int32_t) override { return patchCode; }

  std::vector<std::string> calls;
  uint32_t stepsSeen = 0;
  int32_t pageScanError = 0;
  int32_t forwardTagsError = 0;
  int32_t stopBatches = 0;
  std::vector<Round> rounds;
  std::vector<uint32_t> capacities;  // of each round's message
  bool largeTransfers = false;
  bool noMemory = false;
  size_t nextRound = 0;
  int32_t lineBytes = 100;
  bool twain = false;
  bool flatbed = false;
  bool patchCode = false;
};

class SheetSideTest : public TempRootTest {
 protected:
  void SetUp() override { driver = MakeDriver(); }
  void TearDown() override {
    Drain();
    driver.reset();
    SetWriteLogMode(0);
    CloseDriverLog();
  }
  static std::unique_ptr<SheetSideDriver> MakeDriver() {
    auto made = std::make_unique<SheetSideDriver>();
    // The model's values of the definition table, which the image-format choices come from.
    made->m_nModel = km::driver::kModelSection;
    made->InitStandardTags();
    for (int32_t i = 0; i < made->m_nTags; ++i) made->m_pTags[i].pTag->Initialize();
    // The model's opening: its page chain deskews through the image-rotation library.
    made->pM->m_bImageRotationDeskew = 1;
    // The page buffers an opening driver makes.
    made->pM->m_pPageFrontImageBuffer = std::make_unique<PageBuffer>();
    made->pM->m_pPageBackImageBuffer = std::make_unique<PageBuffer>();
    // Nobody reads the scan queue while a step runs here: a whole page fits.
    made->QueueScan().SetMaxBytes(0x4000000);
    return made;
  }
  DriverPrivateData& Data() { return *driver->pM; }
  // Front and back windows 1..2 to choose from.
  void AllowWindows() {
    Data().m_nWindowCountFrontMax = 2;
    Data().m_nWindowCountBackMax = 2;
    driver->m_bSeveralWindows = true;
  }

  // Text enhancement offered (the model's capability, which a start reads) and kept as a setting
  // of its own, as on a model with automatic brightness: on the KM-310 the switch is
  // BrightnessAuto, which a driver that was never started does not offer.
  void OwnTextEnhancementSwitch() {
    Data().m_TextEnhanced.bEnabled = 1;
    Data().m_AutoBrightness.bEnabled = 1;
  }

  void Set(const char* pszSetting, int32_t lValue) {
    SDKTagBaseC* pTag = driver->FindTagByName(pszSetting);
    ASSERT_NE(pTag, nullptr) << pszSetting;
    driver->SetIgnoreAvailability(true);
    try {
      pTag->SetLong(0, lValue);
    } catch (int32_t code) {
      ADD_FAILURE() << pszSetting << " refused " << lValue << ": " << code;
    }
    driver->SetIgnoreAvailability(false);
    ASSERT_EQ(pTag->GetLong(0), lValue) << pszSetting;
  }
  int32_t Get(const char* pszSetting) {
    SDKTagBaseC* pTag = driver->FindTagByName(pszSetting);
    return pTag ? pTag->GetLong(0) : -999;
  }

  // The scan queue's messages, taken out: "0x833=1", "data:1048576", ...
  std::vector<std::string> Drain() {
    std::vector<std::string> out;
    if (!driver) return out;
    SDKQueueC& queue = driver->QueueScan();
    while (!queue.IsEmpty()) {
      std::unique_ptr<SDKMsgC> msg(queue.GetBuffer(0, nullptr, 0));
      out.push_back(Describe(msg.get(), &lastData));
    }
    return out;
  }
  static std::string Describe(SDKMsgC* pMsg, std::vector<uint8_t>* pData) {
    char text[64];
    switch (pMsg->GetType()) {
      case SDK_MSG_TAG_LONG: {
        auto* tag = static_cast<SDKMsgTagLongC*>(pMsg);
        std::snprintf(text, sizeof(text), "0x%X=%d", tag->GetTag(), tag->GetValue());
        return text;
      }
      case SDK_MSG_DATA: {
        auto* data = static_cast<SDKMsgDataBaseC*>(pMsg);
        if (pData) pData->insert(pData->end(), data->GetPtr(), data->GetPtr() + data->GetSize());
        return "data:" + std::to_string(data->GetSize());
      }
      default:
        return "type:" + std::to_string(pMsg->GetType());
    }
  }
  // Calls the step until it throws (at most `limit` calls); the code it ended with.
  static int32_t RunUntilThrow(const std::function<void()>& step, int limit = 1000) {
    for (int i = 0; i < limit; ++i) {
      try {
        step();
      } catch (int32_t code) {
        return code;
      }
    }
    return 0;
  }

  std::unique_ptr<SheetSideDriver> driver;
  std::vector<uint8_t> lastData;
};

}  // namespace km::test
