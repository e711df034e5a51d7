// Operations other parts of the page flow and the image processing provide; plain answers until
// they land.
#include <new>

#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"

void SDKDriverC::MakeAutoColor() {}
CImageInfo* SDKDriverC::LoadJpegPage(PageBuffer* /*pBuffer*/, CFilterParams* /*pRecord*/) { return nullptr; }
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
void SDKDriverC::PageProcessingDone(int32_t /*lMode*/) {}
void SDKDriverC::GetImageSizeOfWindow(ScanArea* /*pFront*/, ScanArea* /*pBack*/, int32_t /*lUnused*/) {}
