// The kit's answers for the operations the model's class overrides, and for the parts a driver
// does not have (yet): the life cycle, dialogs, tag requests, levels and page hand-over, tables,
// presets, network sharing and the device. Tag requests go to SDKHostTagRequestsC and the page
// hand-over to the page flow. A message the driver cannot serve goes on down the chain, as any
// message the kit does not serve; a tag that is not there has no effect; the device part without
// a device fails with ZON_ERR_NODEVICE.
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKProfileListTagC.h"
#include "kit/tags/SDKTagBaseC.h"

// ---- Dialogs ----
// The preset-selection tag's own operations, when the tag the start cached is one that has them.
void SDKDriverBaseC::RefreshProfileList() {
  if (auto* list = dynamic_cast<SDKProfileListTagC*>(StdTag(StdTagProfileNameSelect))) list->RefreshProfileList(0);
}
void SDKDriverBaseC::CancelProfileSelection(int32_t iValue) {
  if (auto* list = dynamic_cast<SDKProfileListTagC*>(StdTag(StdTagProfileNameSelect)))
    list->CancelProfileSelection(iValue);
}

// ---- Tags ----
// The host's tag and choice requests; a code that is none of them goes on down the chain.
int32_t SDKDriverBaseC::TagRequest(uint16_t wCode, uintptr_t p1, uintptr_t p2) {
  int32_t result = 0;
  if (SDKHostTagRequestsC(*this).Serve(wCode, p1, p2, result)) return result;
  return ForwardMessage(wCode, p1, p2);
}
void SDKDriverBaseC::TagSetting(uint16_t wCode, uintptr_t p1, uintptr_t p2) {
  int32_t result = 0;
  SDKHostTagRequestsC(*this).Serve(wCode, p1, p2, result);
}
void SDKDriverBaseC::TagSetDefault(uint16_t wTagID) { SDKHostTagRequestsC(*this).TagSetDefault(wTagID); }
void SDKDriverBaseC::TagSaveValue(uint16_t wTagID) { SDKHostTagRequestsC(*this).TagSaveValue(wTagID); }
void SDKDriverBaseC::TagRestoreValue(uint16_t wTagID) { SDKHostTagRequestsC(*this).TagRestoreValue(wTagID); }
void SDKDriverBaseC::TagSetLong(uint16_t wTagID, int16_t iWindow, int32_t lValue) {
  SDKHostTagRequestsC(*this).TagSetLong(wTagID, static_cast<uint16_t>(iWindow), lValue);
}
int32_t SDKDriverBaseC::TagSetAscii(uint16_t wTagID, const char* pszText) {
  SDKHostTagRequestsC(*this).TagSetAscii(wTagID, pszText);
  return 0;
}
int32_t SDKDriverBaseC::TagGetLongNE(uint16_t wTagID, int16_t iWindow, int32_t lFallback) {
  return SDKHostTagRequestsC(*this).TagGetLongNE(wTagID, static_cast<uint16_t>(iWindow), lFallback);
}

// ---- Levels and page hand-over ----
int32_t SDKDriverBaseC::EndLevel(uintptr_t, uint16_t wCode, uintptr_t p1, uintptr_t p2) {
  return m_PageFlow.EndLevel(wCode, p1, p2);
}
void SDKDriverBaseC::StartPage(int32_t iFlag) { m_PageFlow.StartPage(iFlag); }
int32_t SDKDriverBaseC::PutData(uintptr_t pBuffer, uint16_t wLength, uint16_t) {
  return m_PageFlow.PutData(reinterpret_cast<uint8_t*>(pBuffer), wLength);
}
void SDKDriverBaseC::Forward(uintptr_t) { m_PageFlow.Forward(); }
int32_t SDKDriverBaseC::PageLoaded(uintptr_t p1) { return m_PageFlow.PageLoaded(p1); }
int32_t SDKDriverBaseC::ScanAheadClear() { return m_PageFlow.ScanAheadClear(); }
// Pages come from a scanner; a driver without a device part has none.

// ---- Tables, counters, presets, sharing, imprinter ----
// The kit's own answer.
int32_t SDKDriverBaseC::EndorserPrintString(uintptr_t) { return 0; }

// ---- Device part ----
void SDKDriverBaseC::Open(const char*) { throw ZON_ERR_NODEVICE; }
void SDKDriverBaseC::Close() {}
void SDKDriverBaseC::LockDeviceThrow() { throw ZON_ERR_NODEVICE; }
void SDKDriverBaseC::UnlockDeviceThrow() { throw zonerr::kUnlockBelowZero; }
int32_t SDKDriverBaseC::NetworkRespond() { throw ZON_ERR_NODEVICE; }
int32_t SDKDriverBaseC::NetworkOpen() { throw ZON_ERR_NODEVICE; }
int32_t SDKDriverBaseC::NetworkOpenDialog(uintptr_t, uintptr_t) { throw ZON_ERR_NODEVICE; }
