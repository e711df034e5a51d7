// Operations of the page flow that other parts of the driver provide; these are their plain
// answers until those parts are in.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::ScanForwardTagsPage(CFilterParams*, uint8_t, int32_t, uint8_t, int32_t, int32_t) {}
void SDKDriverC::RestoreScanArea(int32_t, PageFilterParams*, int32_t, int32_t) {}
bool SDKDriverC::DecideReSampling(PageFilterParams*) { return false; }
bool SDKDriverC::ReSamplingDispatch(PageFilterParams*, int32_t, uint8_t) { return false; }
int32_t SDKDriverC::ReScanSCSI_Scan(uint8_t, int32_t*) { return 0; }
bool SDKDriverC::GetHeavistImageScan(HEAVYIMAGEINFO*, PageFilterParams*, void*) { return true; }
void SDKDriverC::ReScanDirectionNotice(int32_t) {}
void SDKDriverC::SizeNotice(int32_t, int32_t, PageBuffer*) {}
void SDKDriverC::SizeDetect(SDKRatC*, int32_t) {}
void SDKDriverC::StartScanIfIdle(int32_t, int32_t) {}
void SDKDriverC::BlankSkipFunction(int32_t, PageFilterParams*) {}
bool SDKDriverC::MultiScanMain(PageFilterParams**, int32_t) { return false; }
void SDKDriverC::SpreadSizeProc(int32_t, PageFilterParams* pList, bool bOwned) {
  if (bOwned) delete pList;
}
void SDKDriverC::AutoColorProc() {}
void SDKDriverC::PrepareFilterParams(CFilterParams*, PageFilterParams*) {}
void SDKDriverC::ColorBlockStep(SDKMsgDataBaseC*, int32_t, int32_t) {}
