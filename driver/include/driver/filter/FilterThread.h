// What the model's filter thread's parts share: the hand-over size, the pixel loops that put a
// page into its messages, and the release of a pointer tag that is not applied to a page.
#pragma once

#include <cstddef>
#include <cstdint>

class SDKMsgTagLongC;

namespace km::driver {

// The largest data message the filter thread hands to the host.
inline constexpr uint32_t kFilterSendBytes = 0x100000;

// dst = the bitwise complement of n bytes of src.
void CopyInverted(uint8_t* dst, const uint8_t* src, size_t n);
// Lines of three sample planes (each plane line lSync bytes after the previous one, lines
// 3 x lSync apart) into pixel triplets: lLines lines of lWidth pixels, lBytesPerSample (1 or 2)
// bytes per sample, written contiguously to dst.
void InterleavePlaneLines(uint8_t* dst, const uint8_t* src, int32_t lWidth, int32_t lSync, int32_t lLines,
                          int32_t lBytesPerSample);

// For a tag that carries an owned block by address (a pointer record, the gamma, shading or OCR
// data): gives the block back and clears the value; true. False, untouched, for any other tag.
// A pointer record of an unknown kind cannot be given back: it is logged and left.
bool ReleasePagePointerTag(SDKMsgTagLongC& tag);

}  // namespace km::driver
