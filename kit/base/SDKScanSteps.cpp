// The kit's bodies of the filter-thread operations.
#include "kit/base/SDKScanStepsC.h"

#include "kit/base/SDKTrace.h"

void SDKScanStepsC::CustomFilterPages() { SDKPrint(SDK_TRACE_FILT_THRD, "CustomFilterPages called.\n"); }

void SDKScanStepsC::PostFilterPages() { SDKPrint(SDK_TRACE_FILT_THRD, "PostFilterPages called.\n"); }
