// What the exports of the image-processing library share: the calling thread's last error, the
// guard that turns a failure inside a call into that error, and the row layout of an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/interfaces/ruvip.h"

namespace km::ruvip {

// The calling thread's code for IpGetLastError.
int32_t& LastError();

// Thrown inside a call for an image or record it does not handle.
struct BadFormat {};

// Runs body (which answers the call's result) with the thread's error cleared; memory and format
// failures become -1 with their code.
template <class Body>
int32_t Guarded(Body body) noexcept {
  LastError() = 0;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    LastError() = kErrorNoMemory;
  } catch (const BadFormat&) {
    LastError() = kErrorBadFormat;
  } catch (...) {
    LastError() = kErrorBadFormat;
  }
  return -1;
}

// The library works within the means of the 32-bit process it was made for: a working buffer
// above this size is refused as no memory.
inline constexpr size_t kWorkLimit = size_t{1} << 30;
// Throws std::bad_alloc for a working buffer above kWorkLimit.
inline void CheckWorkSize(size_t bytes) {
  if (bytes > kWorkLimit) throw std::bad_alloc();
}

// The record behind a caller's pointer, refused when it is null or smaller than its type.
template <class Record>
Record& RecordOf(void* pParams) {
  auto* pRecord = static_cast<Record*>(pParams);
  if (!pRecord || pRecord->dwSize < sizeof(Record)) throw BadFormat{};
  return *pRecord;
}

// An image's lines as the filters walk them: planes lines of rowSamples samples each (one plane
// for pixel order, whose neighbouring pixels are step samples apart).
struct RowLayout {
  int32_t width = 0;
  int32_t bps = 0;  // 1 or 8
  int32_t planes = 1;
  int32_t rowSamples = 0;  // samples of one plane line
  int32_t step = 1;        // samples from one pixel to the next
  int32_t sync = 0;        // bytes of one plane line in the image
  int32_t lineBytes = 0;   // bytes from one line (all planes) to the next
  int32_t RowBytes() const { return planes * rowSamples; }
  bool SameShape(const RowLayout& other) const {
    return width == other.width && bps == other.bps && planes == other.planes && step == other.step;
  }
};

// The layout of a 1-bit (one sample) or 8-bit image; BadFormat for any other, or a header whose
// buffer cannot hold its lines.
RowLayout LayoutOf(const IMAGEINFOHEADER& header);

}  // namespace km::ruvip
