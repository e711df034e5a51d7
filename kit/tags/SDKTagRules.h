// Rules the validating operations of the typed tags share: full access and the window rule.
#pragma once

#include <type_traits>

#include "kit/tags/SDKTagBaseC.h"

namespace sdk_detail {

// The driver's full-access flag (false for a tag without a driver).
inline bool FullAccess(SDKTagBaseC& tag) {
  SDKTagDriverC* driver = tag.GetDriver();
  return driver && driver->GetIgnoreAvailability();
}

// Whether a validating operation serves the host right now: available, or full access.
inline bool Accessible(SDKTagBaseC& tag) { return FullAccess(tag) || tag.IsAvailable(); }

// Runs f with the Window tag at window w and selects the common window (0) afterwards, also
// when f fails (the failure then passes on).
template <class F>
auto AtWindow(SDKTagBaseC& window, int32_t w, F f) -> decltype(f()) {
  window.SetLong(0, w);
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      window.SetLong(0, 0);
    } else {
      auto result = f();
      window.SetLong(0, 0);
      return result;
    }
  } catch (...) {
    try {
      window.SetLong(0, 0);
    } catch (...) {
      // the first failure is the one reported
    }
    throw;
  }
}

// The raw read of a validating get: at the common window of a per-window tag the value of the
// first front window, otherwise the value at the current window.
template <class F>
auto ReadForHost(SDKTagBaseC& tag, F read) -> decltype(read()) {
  if (!tag.AppliesToAllWindows()) return read();
  return AtWindow(*tag.GetDriver()->GetWindowTag(), 1, read);
}

// The store of a validating set at the common window of a per-window tag: the first front
// window, then the first back window where the tag keeps one, then the common window again.
// A failure of the first store skips the second.
template <class F>
void StoreFrontAndBack(SDKTagBaseC& tag, F store) {
  SDKTagBaseC& window = *tag.GetDriver()->GetWindowTag();
  const bool bBack = tag.HasBackWindowVersion();
  AtWindow(window, 1, [&] {
    store();
    if (bBack) {
      window.SetLong(0, -1);
      store();
    }
  });
}

}  // namespace sdk_detail
