// The kit's answers for the operations the model's class overrides, and for the parts a driver
// does not have (yet): the life cycle, dialogs, tag requests, levels and page hand-over, tables,
// presets, network sharing and the device. Tag requests go to SDKHostTagRequestsC and the page
// hand-over to the page flow. A message the driver cannot serve goes on down the chain, as any
// message the kit does not serve; a tag that is not there has no effect; the device part without
// a device fails with ZON_ERR_NODEVICE.
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"

// ---- Life cycle ----
void SDKDriverBaseC::NewDriver() {}
// Starting needs a scanner; a driver without a device part finds none.
void SDKDriverBaseC::StartDriver() { throw ZON_ERR_NODEVICE; }
// The batch ends before anything else of the driver does.
void SDKDriverBaseC::EndDriver() { EndBatch(); }
int32_t SDKDriverBaseC::DriverPerms(uintptr_t lParam1, uintptr_t lParam2) {
  return ForwardMessage(ZON_DRV_PERMS, lParam1, lParam2);
}

// ---- Dialogs ----
void SDKDriverBaseC::RefreshProfileList() {}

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
int32_t SDKDriverBaseC::TagGetLongNE(uint16_t wTagID, int16_t iWindow, int32_t lFallback) {
  return SDKHostTagRequestsC(*this).TagGetLongNE(wTagID, static_cast<uint16_t>(iWindow), lFallback);
}
void SDKDriverBaseC::TagSaveFile(uintptr_t p1, uintptr_t p2) { ForwardMessage(ZON_TAG_SAVE_FILE, p1, p2); }
void SDKDriverBaseC::TagRestoreFile(uintptr_t p1, uintptr_t p2) { ForwardMessage(ZON_TAG_RESTORE_FILE, p1, p2); }
void SDKDriverBaseC::TagSaveFileEx(uintptr_t p1, uintptr_t p2) { ForwardMessage(ZON_TAG_SAVE_FILEEX, p1, p2); }
void SDKDriverBaseC::TagRestoreFileEx(uintptr_t p1, uintptr_t p2) { ForwardMessage(ZON_TAG_RESTORE_FILEEX, p1, p2); }

// ---- Levels and page hand-over ----
int32_t SDKDriverBaseC::NewLevel(uintptr_t, uint16_t wCode, uintptr_t p1, uintptr_t p2) {
  return ForwardMessage(wCode, p1, p2);
}
int32_t SDKDriverBaseC::EndLevel(uintptr_t, uint16_t wCode, uintptr_t p1, uintptr_t p2) {
  return m_PageFlow.EndLevel(wCode, p1, p2);
}
int32_t SDKDriverBaseC::NewData(uintptr_t, uint16_t wCode, uintptr_t p1, uintptr_t p2) {
  return ForwardMessage(wCode, p1, p2);
}
void SDKDriverBaseC::StartPage(int32_t iFlag) { m_PageFlow.StartPage(iFlag); }
int32_t SDKDriverBaseC::PutData(uintptr_t pBuffer, uint16_t wLength, uint16_t) {
  return m_PageFlow.PutData(reinterpret_cast<uint8_t*>(pBuffer), wLength);
}
void SDKDriverBaseC::Forward(uintptr_t) { m_PageFlow.Forward(); }
int32_t SDKDriverBaseC::PageLoaded(uintptr_t p1) { return m_PageFlow.PageLoaded(p1); }
int32_t SDKDriverBaseC::ScanAheadClear() { return m_PageFlow.ScanAheadClear(); }
// Pages come from a scanner; a driver without a device part has none.
void SDKDriverBaseC::ScanPages(uint32_t, uint32_t) { throw ZON_ERR_NODEVICE; }

// ---- Tables, counters, presets, sharing, imprinter ----
int32_t SDKDriverBaseC::SendGamma(uint16_t w) { return ForwardMessage(ZON_DRV_SENDGAMMA, w, 0); }
int32_t SDKDriverBaseC::SendDither(uint16_t w) { return ForwardMessage(ZON_DRV_SENDDITHER, w, 0); }
int32_t SDKDriverBaseC::ReadGammaFile(uint16_t w, uintptr_t p2) { return ForwardMessage(ZON_DRV_READGAMMAFILE, w, p2); }
int32_t SDKDriverBaseC::ReadDitherFile(uint16_t w, uintptr_t p2) {
  return ForwardMessage(ZON_DRV_READDITHERFILE, w, p2);
}
void SDKDriverBaseC::GetCounterTags(uint16_t w, uintptr_t p2) { ForwardMessage(zonmsg::kGetCounterTags, w, p2); }
void SDKDriverBaseC::SetCounterTags(uintptr_t p2) { ForwardMessage(zonmsg::kSetCounterTags, 0, p2); }
int32_t SDKDriverBaseC::ProfileSave(uintptr_t p2) { return ForwardMessage(zonmsg::kProfileSave, 0, p2); }
int32_t SDKDriverBaseC::ProfileDelete(uintptr_t p2) { return ForwardMessage(zonmsg::kProfileDelete, 0, p2); }
int32_t SDKDriverBaseC::ProfileImport(uintptr_t p2) { return ForwardMessage(zonmsg::kProfileImport, 0, p2); }
int32_t SDKDriverBaseC::NetworkShareScanner(uintptr_t p2) { return ForwardMessage(zonmsg::kShareScanner, 0, p2); }
int32_t SDKDriverBaseC::NetworkStopSharingScanner(uintptr_t p1, uintptr_t p2) {
  return ForwardMessage(zonmsg::kStopSharingScanner, p1, p2);
}
int32_t SDKDriverBaseC::NetworkAddConfig(uintptr_t p2) { return ForwardMessage(zonmsg::kAddNetworkConfig, 0, p2); }
int32_t SDKDriverBaseC::NetworkDeleteConfig(uintptr_t p2) {
  return ForwardMessage(zonmsg::kDeleteNetworkConfig, 0, p2);
}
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
