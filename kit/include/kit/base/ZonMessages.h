// Host message codes that the kit serves without an interface name, and error numbers that have
// no name. The named codes live in ZonCodes.h.
#pragma once

#include <cstdint>

namespace zonmsg {

inline constexpr uint16_t kGetNext = 0x112;             // copies the next-element record to the host
inline constexpr uint16_t kAboutDialog = 0x121;
inline constexpr uint16_t kAreaDialog = 0x124;
inline constexpr uint16_t kRestrictedExtra = 0x221;     // served in a restricted instance
inline constexpr uint16_t kTwainInfo = 0x315;           // TWAIN information request for a tag
inline constexpr uint16_t kAffectCount = 0x362;
inline constexpr uint16_t kAffect = 0x363;
inline constexpr uint16_t kGetCounterTags = 0x656;
inline constexpr uint16_t kSetCounterTags = 0x657;
inline constexpr uint16_t kEndorserPrintString = 0x66A;
inline constexpr uint16_t kShareScanner = 0x66C;
inline constexpr uint16_t kStopSharingScanner = 0x66D;
inline constexpr uint16_t kAddNetworkConfig = 0x66E;
inline constexpr uint16_t kDeleteNetworkConfig = 0x66F;
inline constexpr uint16_t kProfileSave = 0x670;
inline constexpr uint16_t kProfileDelete = 0x671;
inline constexpr uint16_t kProfileImport = 0x672;

}  // namespace zonmsg

namespace zonerr {

inline constexpr int32_t kUnlockBelowZero = -4629;  // a device unlock without a lock
inline constexpr int32_t kNone = -4700;             // the text "None"
inline constexpr int32_t kPowerOnReset = -4716;
inline constexpr int32_t kImageTooLarge = -4764;

}  // namespace zonerr

// Tags the message dispatch touches.
inline constexpr uint16_t TAG_USEOLDAFFECTS = 0x14FE;   // switched off around the dialogs
inline constexpr uint16_t TAG_JOBSEPDETECTED = 0x5A8;   // cleared before a page starts
inline constexpr uint16_t TAG_COUNTERENABLE = 0x1691;   // enables the counter-tag messages
inline constexpr uint16_t TAG_SCANNERID = 0x50A;
// The model's private tags, which are applied but never passed down the chain.
inline constexpr uint16_t TAG_PRIVATE_FIRST = 0x700;
inline constexpr uint16_t TAG_PRIVATE_LAST = 0x76A;
