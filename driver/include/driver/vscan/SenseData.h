// The scanner's sense data in the fixed format: 14 bytes, multi-byte fields big-endian.
#pragma once

#include "kit/device/SDKCmdC.h"

class SenseData : public SDKCmdC {
 public:
  SDKCmdBitFieldC bitfield_0{this};
  SDKCmdBitsC ErrorCode{this, "ErrorCode", 0x7F};
  SDKCmdBitsC Valid{this, "Valid", 0x80};
  SDKCmdByteC ucSegmentNumber{this, "ucSegmentNumber"};
  SDKCmdBitFieldC bitfield_2{this};
  SDKCmdBitsC SenseKey{this, "SenseKey", 0x0F};
  SDKCmdBitsC ILI{this, "ILI", 0x20};
  SDKCmdBitsC EOM{this, "EOM", 0x40};
  SDKCmdBitsC Filemark{this, "Filemark", 0x80};
  SDKCmdDwordC dwInformationBytes{this, "dwInformationBytes"};
  SDKCmdByteC ucAdditionalSenseLength{this, "ucAdditionalSenseLength", 6};
  SDKCmdDwordC dwCommandSpecificInformationBytes{this, "dwCommandSpecificInformationBytes"};
  // Additional sense code x 256 + its qualifier.
  SDKCmdWordC wSenseCodeQualifier{this, "wSenseCodeQualifier"};
  SDKCmdEndC end{this, "SenseData"};
};
inline constexpr int32_t SENSE_DATA_SIZE = 14;
