// The tags the driver reaches directly: one pointer per entry of SDKStandardTags.def, found by
// the opening or the start of the driver and null when the tag is absent.
#pragma once

#include <cstdint>

enum SDKStdTag : int32_t {
#define SDK_STD_TAG(Member, Name, Id, When) StdTag##Member,
#include "kit/base/SDKStandardTags.def"
#undef SDK_STD_TAG
  SDK_STD_TAG_COUNT
};

// When a tag is looked up, and whether the start needs it.
enum class SDKStdTagWhen : uint8_t { Open, Start, Option };

struct SDKStdTagInfo {
  const char* pszName;  // looked up by name when set, else by id
  uint16_t wId;
  SDKStdTagWhen eWhen;
};

inline constexpr SDKStdTagInfo kSDKStdTagInfo[SDK_STD_TAG_COUNT] = {
#define SDK_STD_TAG(Member, Name, Id, When) {Name, Id, SDKStdTagWhen::When},
#include "kit/base/SDKStandardTags.def"
#undef SDK_STD_TAG
};
