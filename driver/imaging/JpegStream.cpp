// Finding JPEG streams, their markers and frames in page buffers, and patching the frame size.
#include <cstring>

#include "driver/imaging/JpegStream.h"

namespace km::driver::imaging {

namespace {

void PutBig16(BYTE* p, int32_t value) {
  p[0] = static_cast<BYTE>((value >> 8) & 0xFF);
  p[1] = static_cast<BYTE>(value & 0xFF);
}

}  // namespace

bool IsEmptyOrFilled(const BYTE* data, int32_t length) {
  if (static_cast<uint32_t>(length) < 2 || !data) return true;
  return data[0] == 0xFF && data[1] == 0xFF;
}

const BYTE* FindMarker(const BYTE* data, int32_t length, BYTE code) {
  if (!data || length < 2) return nullptr;
  const BYTE* p = data;
  const BYTE* last = data + length - 1;  // a marker's 0xFF lies before the range's last byte
  while (p < last) {
    p = static_cast<const BYTE*>(std::memchr(p, 0xFF, static_cast<size_t>(last - p)));
    if (!p) return nullptr;
    if (p[1] == code) return p;
    if (p[1] == kJpegEOI) return nullptr;
    ++p;
  }
  return nullptr;
}

BYTE* FindMarker(BYTE* data, int32_t length, BYTE code) {
  return const_cast<BYTE*>(FindMarker(static_cast<const BYTE*>(data), length, code));
}

int32_t JpegStreamLength(const BYTE* data, int32_t length) {
  if (length <= 0) return -1;
  if (IsEmptyOrFilled(data, length)) return length;
  const BYTE* p = FindMarker(data, length, kJpegSOI);
  if (!p) return -1;
  const BYTE* q = FindMarker(p, length - static_cast<int32_t>(p - data), kJpegEOI);
  if (!q) return -1;
  return static_cast<int32_t>(q - p) + 2;
}

BYTE* FindJpegStream(BYTE* data, int32_t& length) {
  BYTE* p = FindMarker(data, length, kJpegSOI);
  if (!p) return nullptr;
  const int32_t rest = length - static_cast<int32_t>(p - data);
  if (rest <= 2) return nullptr;
  BYTE* q = FindMarker(p + 2, rest - 2, kJpegEOI);
  if (!q) return nullptr;
  length = static_cast<int32_t>(q - p) + 2;
  return p;
}

BYTE* FindFrameInStream(BYTE* data, int32_t length) {
  if (length < 1) return nullptr;
  BYTE* p = FindJpegStream(data, length);
  return p ? FindMarker(p, length, kJpegSOF0) : nullptr;
}

int32_t JpegPatchSOF0Size(BYTE* data, int32_t length, int32_t width, int32_t height, bool inStream) {
  if (!data || length < 2) return 0;
  if (data[0] == 0xFF && data[1] == 0xFF) return 1;
  BYTE* p = inStream ? FindFrameInStream(data, length) : FindMarker(data, length, kJpegSOF0);
  // The height and width bytes (5 to 8 of the segment) lie within the data.
  if (!p || p + 9 > data + length) return 0;
  if (height > 0) PutBig16(p + 5, height);
  if (width > 0) PutBig16(p + 7, width);
  return 1;
}

}  // namespace km::driver::imaging
