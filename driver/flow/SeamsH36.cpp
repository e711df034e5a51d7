// Operations of other parts of the page flow that this part calls, with their plainest answers
// until their own bodies arrive.
#include "driver/object/SDKDriverC.h"

void SDKDriverC::BuildScannerState(DWORD* pdwState, DWORD* pdwState2, int32_t /*lPassKind*/,
                                   bool /*bIgnoreTextEnhancement*/) {
  if (pdwState) *pdwState = 0;
  if (pdwState2) *pdwState2 = 0;
}
