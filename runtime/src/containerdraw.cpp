// Drawing a page container into a device context through a view container (342).
//
// The view's attributes say how: 0x1000 the scale, packed as the page pixels in the high and the
// screen pixels in the low 16 bits (0 or a zero half: one page pixel a screen pixel), 0x11E and
// 0x11F the visible position, the screen pixel of the scaled page at the client's top-left
// corner. The page's own tags say what its bytes are: 256 and 257 its size, 258 the bits per
// sample (1 or 8), 277 the samples per pixel (1 or 3), 262 the photometric interpretation (0 white
// is zero, 1 black is zero, 2 RGB), 259 uncompressed; rows start on a byte. Each client pixel inside the client
// rectangle and the clip box takes the page pixel under it (nearest); pixels beyond the page are
// painted dark grey.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/ui/gdi.h"
#include "runtime/imagecontainers.h"
#include "runtime/tiffpages.h"
#include "runtime/vn1.h"

namespace km::runtime {
namespace {

constexpr uint32_t kViewRatio = 0x1000;
constexpr uint32_t kViewX = 0x11E;
constexpr uint32_t kViewY = 0x11F;
constexpr uint8_t kBeyondPage = 0x80;

uint32_t ViewTag(const ImageContainer& c, uint32_t tag, uint32_t fallback) {
  uint32_t v = fallback;
  c.GetTag(tag, &v);
  return v;
}

// The page's layout; false for one this cannot draw (compressed, another depth, short data).
bool DrawnLayout(const ImageContainer& page, PageLayout& l, size_t& stride) {
  l.width = ViewTag(page, 256, 0);
  l.length = ViewTag(page, 257, 0);
  l.bitsPerSample = ViewTag(page, 258, 1);
  l.compression = ViewTag(page, 259, 1);
  l.samplesPerPixel = ViewTag(page, 277, 1);
  l.photometric = ViewTag(page, 262, l.samplesPerPixel == 3 ? 2 : (l.bitsPerSample == 1 ? 0 : 1));
  const bool known = (l.bitsPerSample == 1 && l.samplesPerPixel == 1) ||
                     (l.bitsPerSample == 8 && (l.samplesPerPixel == 1 || l.samplesPerPixel == 3));
  if (!known || l.compression != 1 || l.width == 0 || l.length == 0 || l.width > 0xFFFFFF || l.length > 0xFFFFFF)
    return false;
  stride = RowBytes(l);
  return page.Data().size() / stride >= l.length;
}

// The page pixel as blue, green, red.
void DrawnPixel(const PageLayout& l, const uint8_t* row, uint32_t x, uint8_t* bgr) {
  if (l.samplesPerPixel == 3) {
    const uint8_t* p = row + static_cast<size_t>(x) * 3;
    bgr[0] = p[2];
    bgr[1] = p[1];
    bgr[2] = p[0];
    return;
  }
  uint8_t v = l.bitsPerSample == 1 ? static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFF : 0) : row[x];
  if (l.photometric == 0) v = static_cast<uint8_t>(~v);
  bgr[0] = bgr[1] = bgr[2] = v;
}

// Screen pixel to page pixel: floor((s + offset) * page / screen); false beyond the page.
bool ScreenToPage(int32_t s, int32_t offset, int64_t page, int64_t screen, uint32_t limit, uint32_t* out) {
  const int64_t at = static_cast<int64_t>(s) + offset;
  if (at < 0) return false;
  const int64_t p = at * page / screen;
  if (p >= limit) return false;
  *out = static_cast<uint32_t>(p);
  return true;
}

}  // namespace

int32_t DrawContainer(uintptr_t, uintptr_t deviceContext, uintptr_t source, uintptr_t view, uint32_t,
                      const void* clientRect, const void* clipBox, uintptr_t, uintptr_t, uint32_t, uintptr_t,
                      uintptr_t) {
  const ImageContainer* page = FindContainer(source);
  const ImageContainer* viewer = FindContainer(view);
  if (!deviceContext || !page || !viewer || !clientRect) return kErrParam;
  PageLayout l;
  size_t stride = 0;
  if (!DrawnLayout(*page, l, stride)) return kErrParam;

  int32_t client[4];
  std::memcpy(client, clientRect, sizeof client);
  int32_t area[4] = {client[0], client[1], client[2], client[3]};
  if (clipBox) {
    int32_t clip[4];
    std::memcpy(clip, clipBox, sizeof clip);
    if (clip[2] > clip[0] && clip[3] > clip[1]) {
      area[0] = std::max(area[0], clip[0]);
      area[1] = std::max(area[1], clip[1]);
      area[2] = std::min(area[2], clip[2]);
      area[3] = std::min(area[3], clip[3]);
    }
  }
  if (area[2] <= area[0] || area[3] <= area[1]) return 0;
  const int32_t w = area[2] - area[0];
  const int32_t h = area[3] - area[1];
  if (w > 0x8000 || h > 0x8000) return kErrParam;

  const uint32_t ratio = ViewTag(*viewer, kViewRatio, 0);
  int64_t pagePart = ratio >> 16;
  int64_t screenPart = ratio & 0xFFFF;
  if (pagePart == 0 || screenPart == 0) pagePart = screenPart = 1;
  const auto ox = static_cast<int32_t>(ViewTag(*viewer, kViewX, 0));
  const auto oy = static_cast<int32_t>(ViewTag(*viewer, kViewY, 0));

  const size_t rowBytes = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  std::vector<uint8_t> bits;
  std::vector<int64_t> columns;
  try {
    bits.assign(rowBytes * static_cast<size_t>(h), kBeyondPage);
    columns.assign(static_cast<size_t>(w), -1);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  for (int32_t x = 0; x < w; ++x) {
    uint32_t px = 0;
    if (ScreenToPage(area[0] + x - client[0], ox, pagePart, screenPart, l.width, &px)) columns[static_cast<size_t>(x)] = px;
  }
  const uint8_t* data = page->Data().data();
  for (int32_t y = 0; y < h; ++y) {
    uint32_t py = 0;
    if (!ScreenToPage(area[1] + y - client[1], oy, pagePart, screenPart, l.length, &py)) continue;
    const uint8_t* row = data + static_cast<size_t>(py) * stride;
    uint8_t* out = bits.data() + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      const int64_t px = columns[static_cast<size_t>(x)];
      if (px >= 0) DrawnPixel(l, row, static_cast<uint32_t>(px), out + static_cast<size_t>(x) * 3);
    }
  }

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const int lines = SetDIBitsToDevice(reinterpret_cast<HDC>(deviceContext), area[0], area[1], static_cast<DWORD>(w),
                                      static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h), bits.data(), &info,
                                      DIB_RGB_COLORS);
  return lines == h ? 0 : kErrParam;
}

}  // namespace km::runtime
