// The scanner-state flags of the page flow: what the scanner holds of the running batch (a scan
// started, scan conditions sent, a re-sampling pass running, the page's detections done).
//
// The flags change only through SDKDriverC::AllReset, which takes a mask of flags to set and a
// mask of flags to clear; each flag has its bit below.
#pragma once

#include <cstdint>

namespace km::driver {

inline constexpr uint32_t kStateScan = 0x0001;
inline constexpr uint32_t kStateAhead = 0x0002;
inline constexpr uint32_t kStatePaperCheck = 0x0004;
inline constexpr uint32_t kStateFrontBack = 0x0008;
inline constexpr uint32_t kStateDataReceptionInAhead = 0x0010;
inline constexpr uint32_t kStateParameterSet = 0x0020;
inline constexpr uint32_t kStateBatchSepCheck = 0x0040;
inline constexpr uint32_t kStateBatchSepExec = 0x0080;
inline constexpr uint32_t kStateReSamplingScan = 0x0100;
inline constexpr uint32_t kStateReSamplingParameterSet = 0x0200;
inline constexpr uint32_t kStateStartParameterSet = 0x0400;
inline constexpr uint32_t kStatePreScanDone = 0x0800;
inline constexpr uint32_t kStateMultiScanDone = 0x1000;
inline constexpr uint32_t kStateBlankSkipDone = 0x2000;
inline constexpr uint32_t kStateReadDataSendDone = 0x4000;
inline constexpr uint32_t kStateKeepReSamplingState = 0x8000;
inline constexpr uint32_t kStateAll = 0xFFFF;

}  // namespace km::driver

// Sixteen 32-bit booleans, in this order.
struct ScannerStateFlags {
  int32_t bScan = 0;
  int32_t bAhead = 0;
  int32_t bPepaerCheck = 0;
  int32_t bFrontBack = 0;
  int32_t bDataReceptionInAhead = 0;
  int32_t bStartParameterSet = 0;
  int32_t bParameterSet = 0;
  int32_t bBatchSepChack = 0;
  int32_t bBatchSepExec = 0;
  int32_t bReSamplingScan = 0;
  int32_t bReSamplingParameterSet = 0;
  int32_t bPreScanDoneYes = 0;
  int32_t bMultiScanProcDoneYes = 0;
  int32_t bBlankSkipProcDoneYes = 0;
  int32_t bStartSCSIReadDataSendDoneYes = 0;
  int32_t bKeepReSamplingState = 0;

  // Sets the flags of the set mask, then clears those of the clear mask.
  void Apply(uint32_t dwSetMask, uint32_t dwClearMask);
  // The flags as a mask of their bits.
  uint32_t Bits() const;
};
