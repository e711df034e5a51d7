// Plain bodies of page-flow operations whose own bodies are built elsewhere.
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"

void SDKDriverC::PageScan(int32_t) {}
bool SDKDriverC::NeedsSeparateSideSettings() { return false; }
int32_t SDKDriverC::EraseChangedScanData() { return 1; }
bool SDKDriverC::CheckPendingStop(int32_t) { return false; }
void SDKDriverC::SaveScanAreas(int32_t, int32_t, int32_t) {}
void SDKDriverC::ScanForwardTagsProc(uint32_t dwFlags) { SDKDriverBaseC::ScanForwardTags(dwFlags); }
int32_t SDKDriverC::HandleBatchSepIssue(int32_t) { return 0; }
void SDKDriverC::HandleBatchSep() {}
bool SDKDriverC::TwainExecBatchSep(bool) { return false; }
void SDKDriverC::PlanReadTransfers(ReadTransferState*) {}
int32_t SDKDriverC::AlignReadLength(int32_t lLength) { return lLength; }
bool SDKDriverC::ReadRound(SDKMsgDataBaseC* pMsg, int32_t, int32_t* plCode, int32_t) {
  if (pMsg) pMsg->SetSize(0);
  if (plCode) *plCode = -4700;
  return true;
}
