// Which stores of a tag class the read memo (SDKReadMemoC) must be told about. The kit's own raw
// stores (SDKTagLongC::SetLong, SDKTagRatC::SetRational, SDKTagAsciiC::SetAscii, the value
// tables' length and restore) report themselves; a class that overrides one of them, or the
// default, may keep its value elsewhere (in the driver) or change more than the tag, so its store
// is the tag's own store: what read the tag is dropped around it, and what it changes besides
// the settings it reports where it changes it.
#pragma once

#include <concepts>
#include <cstdint>

#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"

namespace sdk_detail {

// True when the member pointer Member names none of the kit's declarations Kit...
template <class Member, class... Kit>
inline constexpr bool kDeclaredPastKit = (!std::same_as<Member, Kit> && ...);

template <class Tag>
inline constexpr bool kOwnLongStore =
    kDeclaredPastKit<decltype(&Tag::SetLong), void (SDKTagBaseC::*)(int32_t, int32_t),
                     void (SDKTagLongC::*)(int32_t, int32_t), void (SDKTagRatC::*)(int32_t, int32_t)>;

template <class Tag>
inline constexpr bool kOwnRationalStore =
    kDeclaredPastKit<decltype(&Tag::SetRational), void (SDKTagBaseC::*)(int32_t, const SDKRatC&),
                     void (SDKTagRatC::*)(int32_t, const SDKRatC&)>;

template <class Tag>
inline constexpr bool kOwnAsciiStore =
    kDeclaredPastKit<decltype(&Tag::SetAscii), void (SDKTagBaseC::*)(const char*), void (SDKTagAsciiC::*)(const char*)>;

template <class Tag>
inline constexpr bool kOwnDefault = kDeclaredPastKit<decltype(&Tag::SetDefault), void (SDKTagBaseC::*)()>;

template <class Tag>
inline constexpr bool kOwnRestore =
    kDeclaredPastKit<decltype(&Tag::RestoreValue), void (SDKTagBaseC::*)(), void (SDKTagC<SDKLongC>::*)(),
                     void (SDKTagC<SDKRatC>::*)(), void (SDKTagC<SDKAsciiC>::*)()>;

template <class Tag>
inline constexpr bool kOwnLength =
    kDeclaredPastKit<decltype(&Tag::SetLength), void (SDKTagBaseC::*)(int32_t), void (SDKTagC<SDKLongC>::*)(int32_t),
                     void (SDKTagC<SDKRatC>::*)(int32_t), void (SDKTagC<SDKAsciiC>::*)(int32_t)>;

}  // namespace sdk_detail
