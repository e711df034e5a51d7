// Operations other parts of the page flow and the image processing provide; plain answers until
// they land.
#include <new>

#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"

int32_t SDKDriverC::PageProcessingSet(uint8_t /*bDuplex*/, uint8_t /*bFront*/) { return 0; }
bool SDKDriverC::NeedsSeparateSideSettings() { return true; }
void SDKDriverC::MakeAutoColor() {}
void SDKDriverC::ScanForwardTagsPage(CFilterParams* /*pRecord*/, uint8_t /*bNoOrientation*/, int32_t /*lResolution*/,
                                     uint8_t /*bPlainWidth*/, int32_t /*lSamplesPerPixel*/, int32_t /*lBitsPerSample*/) {}
void SDKDriverC::PrepareFilterParams(CFilterParams* /*pRecord*/, PageBufferList* /*pList*/) {}
void SDKDriverC::RestoreScanArea(int32_t /*nWindow*/, int32_t /*lUnused*/, int32_t /*lXResolution*/,
                                 int32_t /*lYResolution*/) {}
CImageInfo* SDKDriverC::LoadJpegPage(PageBuffer* /*pBuffer*/, CFilterParams* /*pRecord*/) { return nullptr; }
BOOL SDKDriverC::IsBlankPage(CImageInfo* /*pImage*/, int32_t /*a*/, int32_t /*b*/, int32_t /*lThreshold*/) {
  return FALSE;
}
bool SDKDriverC::ReadRound(SDKMsgDataBaseC* pMsg, uint32_t /*dwBytes*/, int32_t* plStatus, int32_t /*lLineBytes*/) {
  if (pMsg) pMsg->SetSize(0);
  if (plStatus) *plStatus = ZON_ERR_SHORTREAD;
  return true;
}
void SDKDriverC::PlanReadTransfers(ReadTransferState* pRaster) {
  if (pRaster) pRaster->bStarted = 1;
}
uint32_t SDKDriverC::AlignReadLength(uint32_t dwLength) { return dwLength; }
SDKMsgDataBaseC* SDKDriverC::NewReadMessage(int32_t* plCode) {
  auto* pMsg = new (std::nothrow) SDKMsgDataC<0x100000>;
  if (!pMsg && plCode) *plCode = ZON_ERR_NOMEM;
  return pMsg;
}
uint32_t SDKDriverC::ReadStoredBlock(PageBuffer* pBuffer, SDKMsgDataBaseC** ppMsg) {
  if (pBuffer) pBuffer->bEndOfData = 1;
  if (ppMsg) *ppMsg = nullptr;
  return 0;
}
void SDKDriverC::SetScanAhead(int32_t /*lUnused*/) {}
void SDKDriverC::SpreadSizeProc(int32_t /*lCode*/, PageBufferList* /*pList*/, bool /*bOwned*/) {}
void SDKDriverC::PageProcessingDone(int32_t /*lMode*/) {}
void SDKDriverC::GetImageSizeOfWindow(ScanArea* /*pFront*/, ScanArea* /*pBack*/, int32_t /*lUnused*/) {}
