// Error codes shown to the user: the module's error texts, the error-text builder, the error box
// "Scanner Error" and the out-of-memory policy.
//
// Inside the driver every failure is a negative error code thrown as an int32_t. A host result
// carries the error number in its high 16 bits and the host's error tag in its low 16 bits; a
// plain code has all ones in its high 16 bits (-1 .. -65536).
#pragma once

#include <cstddef>
#include <cstdint>

class SDKDriverBaseC;

// One error code with its name (null when it has none) and the module's text (null when the
// module carries none).
struct SDKErrorEntry {
  int32_t lCode;
  const char* pszName;
  const char* pszText;
};
// The module's error table, in ascending order of the error number's magnitude.
const SDKErrorEntry* SDKErrorTable(size_t* pCount);
// The module's text for a plain code, or null.
const char* SDKErrorTextOf(int32_t lCode);

// Builds the text of an error into pszText (callers give 400 characters): "%s [%s] (%d)" with the
// code's text, the error tag's text and the error number, or "%s (%d)". Answers the error number
// (a signed 16-bit value), 0 for a code that is not negative. Without a driver a host result is
// taken as its plain code. Re-entered on the same thread it answers the number and writes nothing.
inline constexpr size_t SDK_ERROR_TEXT_SIZE = 400;
int32_t SDKFormatErrorText(SDKDriverBaseC* pDriver, int32_t lCode, char* pszText, uint32_t dwFlags);

// Shows the error in a box captioned "Scanner Error", owned by the driver's dialog window when
// there is one. Answers the error number, 0 (and shows nothing) for a code that is not negative.
int32_t SDKShowErrorBox(SDKDriverBaseC* pDriver, int32_t lCode);

// The out-of-memory policy. SDKOutOfMemoryHandler tells the user ("VNKIT: Out of Memory
// (allocation size %d)" in a box captioned "Memory Error") and traces it; it answers 0. The
// installed process handler of failed object allocations calls it and then gives up on the
// allocation (std::bad_alloc, or null from a non-throwing new); the kit turns that into
// ZON_ERR_NOMEM and never crashes.
int32_t SDKOutOfMemoryHandler(size_t size);
void SDKInstallOutOfMemoryHandler();

// Allocation that never throws: the object, or null after the out-of-memory handler ran.
template <class T, class... Args>
T* SDKNew(Args&&... args);

// The same, throwing ZON_ERR_NOMEM instead of answering null.
template <class T, class... Args>
T* SDKNewThrow(Args&&... args);

// ---- implementation ----
#include <new>
#include <utility>

#include "kit/base/ZonCodes.h"

// Tells the out-of-memory handler the size of the allocation under way on this thread, so that
// the user is told once, with the size.
class SDKAllocationNoticeC {
 public:
  explicit SDKAllocationNoticeC(size_t size);
  ~SDKAllocationNoticeC();
  SDKAllocationNoticeC(const SDKAllocationNoticeC&) = delete;
  SDKAllocationNoticeC& operator=(const SDKAllocationNoticeC&) = delete;
  // The allocation yielded null: tell the user unless the handler already did.
  void Failed();

 private:
  size_t m_Previous;
};

template <class T, class... Args>
T* SDKNew(Args&&... args) {
  SDKAllocationNoticeC notice(sizeof(T));
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!object) notice.Failed();
  return object;
}

template <class T, class... Args>
T* SDKNewThrow(Args&&... args) {
  T* object = SDKNew<T>(std::forward<Args>(args)...);
  if (!object) throw ZON_ERR_NOMEM;
  return object;
}
