// The scan panel's prescan of a page: the panel shows the page before its real scan.
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgTagC.h"

namespace {

constexpr int32_t kPanelWindowPrescan = 1;  // the scan panel's window type that prescans
constexpr uint16_t kTagRuvPrescan = 0x70F;   // TAG_RUV_PRESCAN

}  // namespace

// Runs on the calling thread until Prescan returns; an exception from it passes to the caller, and
// then neither the reset nor the panel wait at the end is reached.
void SDKDriverC::PreScanFunction(int32_t lCode, PageBufferList* /*pList*/) {
  DriverPrivateData& d = *pM;
  if (SettingLong(TagMember::TagPreScan) == 0) return;
  const bool bothFeeds = (SettingLong(TagMember::Feeder) & 3) == 3;
  // Gives up only when all three hold: lCode is neither 1 nor 3, ScanType is 0, and both low bits
  // of Feeder are set. With lCode 0 and ScanType 0, Feeder 3 returns here while Feeder 1 goes on.
  if (!(lCode == 1 || lCode == 3 || SettingLong(TagMember::ScanType) != 0 || !bothFeeds)) return;
  WriteLog("PreScanFunction Start");
  km::driver::RuvPanelC* pPanel = d.m_pRuvPanel;
  if (!pPanel || pPanel->GetWindowType() != kPanelWindowPrescan) {
    // Clearing the setting makes later calls return at the first test until it is set again.
    SetSettingLong(TagMember::TagPreScan, 0);
    WriteLog("PreScanFunction End(Prescan isn't done.)");
    return;
  }
  const int32_t mode = SettingLong(TagMember::PrescanMode);
  // A prescan image left in a page buffer is the page's: it is not scanned again.
  const std::pair<PageBuffer*, const char*> held[] = {
      {d.m_pPageFrontImageBuffer.get(), "m_pPageFrontImageBuffer : PrescanMode = %d"},
      {d.m_pPageBackImageBuffer.get(), "m_pPageBackImageBuffer : PrescanMode = %d"}};
  for (const auto& [pBuffer, pszTrace] : held) {
    if (!pBuffer || pBuffer->GetSize() == 0 || !pBuffer->bPrescanImage) continue;
    if (mode == 1) {
      SetSettingLong(TagMember::TagPreScan, 0);
      auto msg = std::make_unique<SDKMsgTagLongC>(kTagRuvPrescan, 0);
      m_PageFlow.NextPageQueue().PutBuffer(msg.get());
      // Released only after PutBuffer returns, so a throw there still frees the message.
      msg.release();
    } else {
      LogPrintf(pszTrace, static_cast<int>(mode));
    }
    return;
  }
  SetPanelState(2, 1);
  // Lives only for the Prescan call: dropped on the throwing path as well as the normal one.
  d.m_pPreScanImageData = std::make_unique<PageBuffer>();
  try {
    Prescan();
  } catch (...) {
    d.m_pPreScanImageData.reset();
    throw;
  }
  LogPrintf("delete pM->m_pPreScanImageData 0x%08x",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(d.m_pPreScanImageData.get())));
  d.m_pPreScanImageData.reset();
  // Mode 1 prescans once; in other modes the setting stays on for the next call.
  if (mode == 1) {
    SetSettingLong(TagMember::TagPreScan, 0);
  } else {
    LogPrintf("m_pPageBackImageBuffer : PrescanMode = %d", static_cast<int>(mode));
  }
  AllReset(km::driver::kStatePreScanDone, 0);
  d.m_ManualFeedPanelWait.Start(SettingLong(TagMember::DocumentPlace), lCode);
  WriteLog("PreScanFunction End");
}
