// What the kit's image and orientation tags share: the way to their driver and its tags, the
// dialog and ModeLimit conditions, and choice sets built from values worked out per request.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKTagLongC.h"

namespace sdk_stdtags {

// The kit's driver that owns the tag; ZON_ERR_SOFTWARE for a tag without one.
SDKDriverBaseC& DriverOf(SDKTagBaseC& tag);

// A tag the driver reaches directly (found by its name or id before the start has looked it
// up); ZON_ERR_NOTAG when the driver has none.
SDKTagBaseC& Need(SDKDriverBaseC& driver, SDKStdTag eTag);

// The value a long tag keeps at index 0, read past every override of the model; at the common
// window a per-window tag answers its first front window's value.
int32_t StoredLong(SDKTagBaseC& tag);
// The host's choice changes of a long tag; null for another kind of tag or before the first change.
CRatChoiceManager* ChoiceManagerOf(SDKTagBaseC* pTag);

// The image-format mask without the formats the ModeLimit tag excludes (its value at index 0).
uint32_t AllowedFormatMask(SDKDriverBaseC& driver);
// The ModeLimit tag exists and excludes a format the scanner offers.
bool ModeLimitActive(SDKDriverBaseC& driver);

// SetDefault, SaveValue, RestoreValue or FlushValue, as the presenting tags forward them.
enum class ValueStep { Default, Save, Restore, Flush };
void ApplyStep(SDKTagBaseC& tag, ValueStep eStep);

// Choice sets in the holder. A built list owns a copy of its values, and the manager (may be
// null) filters that copy; an empty list is refused with ZON_ERR_PARAM.
std::unique_ptr<SDKChoiceBaseC> MakeLongList(std::span<const int32_t> values, int32_t lDefault,
                                             CBaseChoiceManager* pManager);
void SetOneLong(SDKChoiceHolderC& holder, int32_t lValue);
void SetLongList(SDKChoiceHolderC& holder, std::span<const int32_t> values, int32_t lDefault,
                 CBaseChoiceManager* pManager);
void SetLongList(SDKChoiceHolderC& holder, std::span<const int32_t> values, CBaseChoiceManager* pManager);
void SetLongRange(SDKChoiceHolderC& holder, int32_t lMinimum, int32_t lMaximum, int32_t lDefault,
                  int32_t iDefaultCount, CBaseChoiceManager* pManager);

// A small list of longs worked out per request; appends past the end are dropped.
template <int32_t N>
struct LongList {
  int32_t aValues[N] = {};
  int32_t nCount = 0;
  void Add(int32_t lValue) {
    if (nCount < N) aValues[nCount++] = lValue;
  }
  bool Contains(int32_t lValue) const {
    for (int32_t i = 0; i < nCount; ++i)
      if (aValues[i] == lValue) return true;
    return false;
  }
  std::span<const int32_t> Span() const { return {aValues, static_cast<size_t>(nCount)}; }
};

// A list of one of the driver's lists of standard values, its first value the default, or the
// single value 1 when it is empty. The list is read where the driver keeps it (filled once, while
// the driver starts), and copied only where the manager's filter drops values.
template <class Fixed>
void SetStandardList(SDKChoiceHolderC& holder, const Fixed& list, CBaseChoiceManager* pManager) {
  if (list.nCount <= 0) {
    sdk_stdtags::SetOneLong(holder, 1);
    return;
  }
  holder.Set(new SDKChoiceListLongC(list.nCount, list.aItems, list.aItems[0], pManager));
}

}  // namespace sdk_stdtags
