// One scanned page side as the host receives it: its geometry, pixel format, resolution and rows,
// and the conversions the writers need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace km::tools {

// An allocator whose new elements are left as the memory comes (no zero-fill on resize): a page's
// bytes are written whole, block by block or row by row, before anything reads them. A page of
// kMappedPageBytes and more is a region of the platform's virtual memory, backed by huge pages
// where the system gives them (a few faults instead of one every 4 KB) and kept for the next page
// of its size when released.
inline constexpr size_t kMappedPageBytes = size_t{2} << 20;

template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n < kMappedPageBytes / sizeof(T)) return std::allocator<T>::allocate(n);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    void* p = km::platform::VirtualAllocForOverwrite(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n < kMappedPageBytes / sizeof(T)) return std::allocator<T>::deallocate(p, n);
    VirtualFree(p, 0, MEM_RELEASE);
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A page's bytes.
using PageBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

struct PageImage {
  uint32_t width = 0;        // pixels
  uint32_t height = 0;       // rows
  uint16_t samples = 1;      // 1 grey or bi-level, 3 RGB
  uint16_t bits = 8;         // per sample: 1, 2, 4 or 8
  bool minIsWhite = false;   // one-sample pages: sample 0 is white (TIFF photometric 0)
  double xDpi = 0.0;
  double yDpi = 0.0;
  PageBytes rows;  // `height` rows of Stride() bytes, samples packed from the high bit

  size_t Stride() const { return (static_cast<size_t>(width) * samples * bits + 7) / 8; }
  bool IsBilevel() const { return samples == 1 && bits == 1; }
  bool IsColour() const { return samples == 3; }
};

// "lineart", "gray" or "color": the page's mode as a user names it.
std::string ModeName(const PageImage& page);

// An empty text when the writers can take the page, else what is wrong with it.
std::string CheckPageFormat(const PageImage& page);
// The same of a page's shape before its rows arrive (its height may be 0: not known yet).
std::string CheckPageShape(const PageImage& page);

// The page as 8-bit samples (grey with 0 black, or RGB): the form JPEG and the 8-bit PNM forms
// take.
PageBytes ToEightBit(const PageImage& page);

// A row `in` of a page of the shape of `page` (its rows not used) in the form where 0 is black
// for one-sample pages (PNG).
void BlackIsZeroRow(const PageImage& page, const uint8_t* in, uint8_t* out);
// One row of 8-bit samples (0 black) of `width * samples` bytes from a row `in` of the page's shape.
void EightBitRow(const PageImage& page, const uint8_t* in, uint8_t* out);
// Whether a page's rows are already 8-bit samples with 0 black.
inline bool IsEightBit(const PageImage& page) { return page.bits == 8 && !(page.minIsWhite && page.samples == 1); }

}  // namespace km::tools
