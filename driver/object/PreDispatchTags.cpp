// The tag-value rows of the pre-dispatch. Tags without a rule of their own: the gets and sets
// clear the page-size mark, the default gets pass; every message goes on to the kit.
#include "driver/object/PreDispatchTags.h"

#include "driver/object/PreDispatch.h"

namespace km::driver {

bool PreDispatchTagGetLong(SDKDriverC&, uintptr_t, uint16_t, uintptr_t&, uintptr_t&, int32_t&) {
  g_bPageSizeSet = false;
  return true;
}

bool PreDispatchTagSetLong(SDKDriverC&, uintptr_t, uint16_t, uintptr_t&, uintptr_t&, int32_t&) {
  g_bPageSizeSet = false;
  return true;
}

bool PreDispatchTagGetLongDefault(SDKDriverC&, uintptr_t, uint16_t, uintptr_t&, uintptr_t&, int32_t&) {
  return true;
}

bool PreDispatchSpreadDefault(SDKDriverC&, uint16_t, int32_t&) { return false; }

}  // namespace km::driver
