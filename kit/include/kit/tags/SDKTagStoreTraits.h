// Which stores of a tag class the read memo (SDKReadMemoC) must be told about. The kit's own raw
// stores (SDKTagLongC::SetLong, SDKTagRatC::SetRational, SDKTagAsciiC::SetAscii, the value
// tables' length and restore) report themselves; a class that overrides one of them, or the
// default, may keep its value elsewhere (in the driver) or change more than the tag, so its store
// is a change as a whole.
#pragma once

#include <concepts>
#include <cstdint>

#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"

namespace sdk_detail {

template <class Tag>
inline constexpr bool kOwnLongStore = !std::same_as<decltype(&Tag::SetLong), void (SDKTagBaseC::*)(int32_t, int32_t)> &&
                                      !std::same_as<decltype(&Tag::SetLong), void (SDKTagLongC::*)(int32_t, int32_t)> &&
                                      !std::same_as<decltype(&Tag::SetLong), void (SDKTagRatC::*)(int32_t, int32_t)>;

template <class Tag>
inline constexpr bool kOwnRationalStore =
    !std::same_as<decltype(&Tag::SetRational), void (SDKTagBaseC::*)(int32_t, const SDKRatC&)> &&
    !std::same_as<decltype(&Tag::SetRational), void (SDKTagRatC::*)(int32_t, const SDKRatC&)>;

template <class Tag>
inline constexpr bool kOwnAsciiStore = !std::same_as<decltype(&Tag::SetAscii), void (SDKTagBaseC::*)(const char*)> &&
                                       !std::same_as<decltype(&Tag::SetAscii), void (SDKTagAsciiC::*)(const char*)>;

template <class Tag>
inline constexpr bool kOwnDefault = !std::same_as<decltype(&Tag::SetDefault), void (SDKTagBaseC::*)()>;

template <class Tag>
inline constexpr bool kOwnRestore = !std::same_as<decltype(&Tag::RestoreValue), void (SDKTagBaseC::*)()> &&
                                    !std::same_as<decltype(&Tag::RestoreValue), void (SDKTagC<SDKLongC>::*)()> &&
                                    !std::same_as<decltype(&Tag::RestoreValue), void (SDKTagC<SDKRatC>::*)()> &&
                                    !std::same_as<decltype(&Tag::RestoreValue), void (SDKTagC<SDKAsciiC>::*)()>;

template <class Tag>
inline constexpr bool kOwnLength = !std::same_as<decltype(&Tag::SetLength), void (SDKTagBaseC::*)(int32_t)> &&
                                   !std::same_as<decltype(&Tag::SetLength), void (SDKTagC<SDKLongC>::*)(int32_t)> &&
                                   !std::same_as<decltype(&Tag::SetLength), void (SDKTagC<SDKRatC>::*)(int32_t)> &&
                                   !std::same_as<decltype(&Tag::SetLength), void (SDKTagC<SDKAsciiC>::*)(int32_t)>;

}  // namespace sdk_detail
