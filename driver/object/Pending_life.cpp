// Plain bodies of operations other parts of the driver build.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::InitializeScanner() {}
void SDKDriverC::InitializeVariable() {}
void SDKDriverC::ClearPageBuffers(int32_t, int32_t) {}
void SDKDriverC::ComputeMaxScanArea() {}
void SDKDriverC::ComputeScanAreaOfSide(int32_t) {}
void SDKDriverC::EndDriverScanWaitProc() {}
