// The driver's message pre-dispatch: the table of the codes the model looks at before the kit,
// the cache in front of it, the renumbered tag ids and the module values the rows share.
//
// A row handler gets the driver, the host's context handle, the code and the two parameters and
// the result by reference. It may change a parameter in place before the kit sees it and may
// preset the result; it answers true to let the kit handle the message, false when the result
// stands. A handler reports failure by throwing a negative code.
//
// The cache has one entry per low nine bits of a code, shared by every driver of the process:
// {code, driver, handler or null for a code without a row}. An entry is taken under a lock and its
// handler runs after the lock is left, so a row that sleeps or talks to the scanner holds up no
// other driver.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "driver/tagcatalog/TagMemberTable.h"

class SDKDriverC;

namespace km::driver {

using PreDispatchHandler = bool (*)(SDKDriverC& driver, uintptr_t hContext, uint16_t wCode, uintptr_t& lParam1,
                                    uintptr_t& lParam2, int32_t& lResult);

struct PreDispatchRow {
  uint16_t wCode;
  PreDispatchHandler pfnHandler;
};

inline constexpr size_t kPreDispatchRows = 39;
extern const PreDispatchRow MessagePreDispatchTable[kPreDispatchRows];

// {host tag id, driver tag id}, ended by a pair whose host id is 0. A host names these tags by
// their host ids, which the tag list answers in place of the driver's.
struct TagIdPair {
  int16_t iHostId;
  int16_t iDriverId;
};
inline constexpr TagIdPair TagIdConversionTable[] = {
    {0x1061, 0x85C},  // the host's manual-feed id is the driver's ManualFeedEx
    {0, 0},
};

struct MessageHandlerCacheEntry {
  uint16_t wCode = 0;
  const SDKDriverC* pDriver = nullptr;
  PreDispatchHandler pfnHandler = nullptr;
};
inline constexpr size_t kMessageHandlerCacheEntries = 512;

// The handler of a code for a driver: the cached one when the entry is the driver's for that
// code, else the table's (the entry is then rewritten, null for a code without a row). False
// when the code has no row.
bool FindPreDispatchHandler(const SDKDriverC* pDriver, uint16_t wCode, PreDispatchHandler& pfnHandler);
// A copy of the cache entry of a code's low nine bits.
MessageHandlerCacheEntry MessageHandlerCacheEntryOf(uint16_t wCode);

// Set right after a TWAIN host set the PageSize text; while it is set the host's image-size
// requests are left to the kit. Every code without a row, and most rows, clear it.
extern std::atomic<bool> g_bPageSizeSet;
// The "WaitFilterThread" option, read again at every new stack.
extern std::atomic<int32_t> g_iWaitFilterThread;

// A tag member's value for window 0; 0 when reading it throws.
int32_t PreDispatchTagValue(SDKDriverC& driver, TagMember member);
// A code in the host's result form: the code in the high 16 bits, the host's error tag in the low.
int32_t HostErrorOf(const SDKDriverC& driver, int32_t lCode);
// The TWAIN stack bracket in the driver log ("EnterNewStack", "LeaveNewStack"), in TWAIN mode only.
void EnterNewStack(SDKDriverC& driver);
void LeaveNewStack(SDKDriverC& driver);

// The longest wait for the model's filter thread after the host's last chain message of a stack.
// Bounded, not for ever: a filter thread that still holds blocks the host has not taken waits for
// the host to take them (its queue pauses the producer at its byte budget), and this wait runs on
// the host thread, which would then never take them; the host goes on after a minute instead of
// hanging.
inline constexpr uint32_t kFilterThreadWaitMs = 60000;

// The error of a restore from "default.ini" without the file or its section.
inline constexpr int32_t kErrNoDefaultSection = -4608;

}  // namespace km::driver
