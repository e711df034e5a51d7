// What the model's filter thread's parts share: the hand-over size and the release of a pointer
// tag that is not applied to a page.
#pragma once

#include <cstddef>
#include <cstdint>

class SDKMsgTagLongC;

namespace km::driver {

// The largest data message the filter thread hands to the host.
inline constexpr uint32_t kFilterSendBytes = 0x100000;

// For a tag that carries an owned block by address (a pointer record, the gamma, shading or OCR
// data): gives the block back and clears the value; true. False, untouched, for any other tag.
// A pointer record of an unknown kind cannot be given back: it is logged and the tag left as it
// is (false), so that the message is delivered.
bool ReleasePagePointerTag(SDKMsgTagLongC& tag);

}  // namespace km::driver
