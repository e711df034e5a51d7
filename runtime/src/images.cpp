// Data helpers, the filter threads' notices, and the image services not available yet (the
// containers are in imagecontainers.cpp, their drawing in containerdraw.cpp, the modules in
// imagemodules.cpp).
#include "runtime/vn1.h"

namespace km::runtime {

int32_t InvertBytes(void* destination, const void* source, WORD count) {
  if (count && (!destination || !source)) return kErrParam;
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  for (WORD i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(~s[i]);
  return 0;
}

// The filter threads tell the runtime when they start and end; it keeps nothing for them.
int32_t FilterThreadsStarting() { return 0; }
int32_t FilterThreadEnd() { return 0; }
int32_t FilterThreadBegin() { return 0; }
int32_t ImageTagSetService(uintptr_t, uintptr_t) { return kErrNotAvailable; }
}  // namespace km::runtime
