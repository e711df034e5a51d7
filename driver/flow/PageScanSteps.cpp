// The model's steps of the kit's batch and page loop.
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"

void SDKDriverC::ScanBatchStart(uint32_t /*dwFlags*/) {
  SDKPrint(SDK_TRACE_SCAN_THRD, "ScanBatchStart: no batch steps for this scanner");
  throw ZON_ERR_NODEVICE;
}
