// The filter thread's seams around the chains: its input queue and the release of a block's
// image.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKTrace.h"
#include "platform/threads.h"

SDKQueueC* SDKDriverC::FilterInputQueue() { return m_PageFlow.GetCustomFilterInput(); }

void SDKDriverC::ReleaseFilterImage(CFilterParams* pTIP) {
  if (pTIP) pTIP->ClearTwoChannel();
}
