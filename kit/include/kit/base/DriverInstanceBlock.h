// DriverInstanceBlock: the context block of one open driver instance.
//
// The host holds the block from the open (ZON_DRV_NDRIVER) to the close (ZON_DRV_EDRIVER). It is
// movable, zero-filled, shareable global memory, kept locked while the instance lives, and is
// registered with the kit runtime: the host's handle for the instance is that 32-bit
// registration handle, and the runtime's chain send finds the host message function through it.
//
// Layout on this build (byte offsets, little-endian). The fields up to offset 531 keep their
// places and widths; the two address fields at the end are pointer-sized and sit at offset 536,
// so the block is 552 bytes long and its size field says so.
//
//   offset  width  field
//        0     32  host message function: handle of the host's function (open record word 0)
//        4     32  host value 1 (open record word 1; never read by the driver)
//        8     32  self handle: the instance's handle (written to open record word 2)
//       12     32  host value 2 (open record word 3; never read by the driver)
//       16     16  block size: sizeof(DriverInstanceBlock)
//       44     16  host value the page-status answer carries in its low half (host writes it)
//      112     32  instance mode: 0 normal, 2 restricted (host writes it)
//      536     64  driver object (SDKDriverBaseC*)
//      544     64  memory handle (HGLOBAL) of the block itself
// Every other byte is zero after the open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

class SDKDriverBaseC;

struct DriverInstanceBlock {
  uint32_t dwHostMessageFunction;
  uint32_t dwHostValue1;
  uint32_t dwSelfHandle;
  uint32_t dwHostValue2;
  uint16_t wBlockSize;
  uint8_t reserved18[26];
  uint16_t wHostStatus;
  uint8_t reserved46[66];
  uint32_t dwInstanceMode;
  uint8_t reserved116[420];
  SDKDriverBaseC* pDriver;
  HGLOBAL hMemory;
};

static_assert(offsetof(DriverInstanceBlock, dwSelfHandle) == 8);
static_assert(offsetof(DriverInstanceBlock, wBlockSize) == 16);
static_assert(offsetof(DriverInstanceBlock, wHostStatus) == 44);
static_assert(offsetof(DriverInstanceBlock, dwInstanceMode) == 112);
static_assert(offsetof(DriverInstanceBlock, pDriver) == 536);
static_assert(offsetof(DriverInstanceBlock, hMemory) == 544);
static_assert(sizeof(DriverInstanceBlock) == 552);

// Instance modes.
inline constexpr uint32_t SDK_INSTANCE_NORMAL = 0;
inline constexpr uint32_t SDK_INSTANCE_RESTRICTED = 2;

// The words of the host's open record (the second parameter of ZON_DRV_NDRIVER).
struct SDKOpenRecord {
  uint32_t dwHostMessageFunction;
  uint32_t dwHostValue1;
  uint32_t dwHandle;  // out: the new instance's handle
  uint32_t dwHostValue2;
};
