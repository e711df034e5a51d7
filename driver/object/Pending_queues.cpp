// Plain bodies of operations another part of the driver builds.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::InitializeScanner() {}
void SDKDriverC::InitializeVariable() {}
