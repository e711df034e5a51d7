// The records of the preview's paint callback and the kit's own callback on runtime containers.
//
// The callback is called (code, data, user value). Its data is 32 bits: a value (write codes), or
// the registered Record handle of a value place (read codes), a paint record (5) or a pick record
// (6); the device context inside a paint record is a registered Other handle.
#pragma once

#include <cstdint>

inline constexpr uint32_t SDK_PAINT_OPEN = 1;
inline constexpr uint32_t SDK_PAINT_CLOSE = 2;
inline constexpr uint32_t SDK_PAINT_READ = 3;
inline constexpr uint32_t SDK_PAINT_WRITE = 4;
inline constexpr uint32_t SDK_PAINT_PAINT = 5;
inline constexpr uint32_t SDK_PAINT_PICK = 6;

// Answers of the kit's callback: an operation it does not know, and no source image.
inline constexpr int32_t SDK_PAINT_ERR_OPERATION = -4602;
inline constexpr int32_t SDK_PAINT_ERR_NOIMAGE = -5012;

#pragma pack(push, 1)
struct SDKPaintRecord {
  uint32_t dwSize = 40;
  uint32_t hDC = 0;  // registered handle of the device context
  int32_t rcClient[4] = {};
  int32_t rcClip[4] = {};
};
struct SDKPickRecord {
  uint32_t dwSize = 16;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t dwColor = 0;  // 0x00BBGGRR, answered by the callback
};
#pragma pack(pop)
static_assert(sizeof(SDKPaintRecord) == 40 && sizeof(SDKPickRecord) == 16);

// The kit's paint callback: the user value is the registered Other handle of a runtime page
// container; the view (zoom ratio 0x1000, position 0x11E and 0x11F) is kept in one view container
// of the process, made at the first open, write or paint and released at a close.
int32_t SDKPreviewImageProc(uint32_t dwCode, uint32_t dwData, uint32_t dwUser);
