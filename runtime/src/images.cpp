// Data helpers, and the image modules, containers and tag sets, which are not available yet.
#include "runtime/vn1.h"

namespace km::runtime {

int32_t InvertBytes(void* destination, const void* source, WORD count) {
  if (count && (!destination || !source)) return kErrParam;
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  for (WORD i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(~s[i]);
  return 0;
}

int32_t CreateModuleElement(uintptr_t, uintptr_t, void*, uintptr_t) { return kErrNotAvailable; }
int32_t CloseModuleElement(void*) { return kErrNotAvailable; }
int32_t RunChain(uintptr_t, void*, int32_t) { return kErrNotAvailable; }
int32_t GiveImage(void*, uintptr_t, uintptr_t) { return kErrNotAvailable; }
int32_t OpenNamedModule(const char*, void*) { return kErrNotAvailable; }
int32_t ClosePipeEnd(void*) { return kErrNotAvailable; }
int32_t ReadImageData(uintptr_t, void*, int32_t) { return kErrNotAvailable; }
int32_t FilterThreadsStarting() { return kErrNotAvailable; }
int32_t FilterThreadEnd() { return kErrNotAvailable; }
int32_t FilterThreadBegin() { return kErrNotAvailable; }
int32_t PrepareImage(void*, void*) { return kErrNotAvailable; }
int32_t ReleaseImage(void*) { return kErrNotAvailable; }
int32_t SetImageTag(uintptr_t, uint32_t, uintptr_t) { return kErrNotAvailable; }
int32_t GetImageTag(uintptr_t, uint32_t, void*) { return kErrNotAvailable; }
int32_t ImageTagSetService(uintptr_t, uintptr_t) { return kErrNotAvailable; }
int32_t EndImage(uintptr_t) { return kErrNotAvailable; }
int32_t AddImageData(uintptr_t, const void*, int32_t) { return kErrNotAvailable; }
int32_t CreateContainer(uintptr_t* container, int32_t) {
  if (container) *container = 0;
  return kErrNotAvailable;
}
int32_t ReleaseContainer(uintptr_t) { return kErrNotAvailable; }
int32_t SetContainerAttribute(uintptr_t, uint32_t, uint32_t, uint32_t, uintptr_t) {
  return kErrNotAvailable;
}
int32_t DrawContainer(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uint32_t, const void*,
                      const void*, uintptr_t, uintptr_t, uint32_t, uintptr_t, uintptr_t) {
  return kErrNotAvailable;
}

}  // namespace km::runtime
