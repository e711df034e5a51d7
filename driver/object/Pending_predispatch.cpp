// Plain answers of driver operations the pre-dispatch calls before they are built.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::InitializeScanner() {}
bool SDKDriverC::IsMultiWindow() { return false; }
