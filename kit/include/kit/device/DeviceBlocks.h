// The command and data blocks the transports send themselves: INQUIRY and its standard data,
// READ(6) and WRITE(6), and REQUEST SENSE.
#pragma once

#include "kit/device/SDKCmdC.h"

// Lays out four six-byte SCSI commands and the 111-byte INQUIRY reply as packed fields.
// Constructing a block appends its fields in declaration order, and the closing end member then
// allocates the buffer and writes the defaults, so it must stay last and reordering members
// changes the wire bytes.
class InquiryCDB : public SDKCmdC {
 public:
  SDKCmdByteC ucOpCode{this, "ucOpCode", 0x12};
  SDKCmdByteC ucEVPD{this, "ucEVPD", 0};
  SDKCmdByteC ucPageCode{this, "ucPageCode", 0};
  SDKCmdBytesC reserved_1{this, "reserved_1", 1};
  SDKCmdByteC ucAllocationLength{this, "ucAllocationLength", 36};
  SDKCmdBytesC reserved_2{this, "reserved_2", 1};
  SDKCmdEndC end{this, "InquiryCDB"};
};

class InquiryData : public SDKCmdC {
 public:
  SDKCmdByteC ucDeviceType{this, "ucDeviceType"};
  SDKCmdBytesC reserved_1{this, "reserved_1", 1};
  SDKCmdByteC ucVersion{this, "ucVersion"};
  SDKCmdByteC ucDataFormat{this, "ucDataFormat"};
  SDKCmdByteC ucExtraLength{this, "ucExtraLength"};
  SDKCmdBytesC reserved_2{this, "reserved_2", 2};
  SDKCmdByteC ucMisc{this, "ucMisc"};
  SDKCmdBytesC szVendorId{this, "szVendorId", 8};
  SDKCmdBytesC szProductId{this, "szProductId", 16};
  SDKCmdBytesC szProductRevision{this, "szProductRevision", 4};
  // The fields before this one add up to 36 bytes, the default ucAllocationLength of InquiryCDB;
  // receiving these bytes too needs a larger length there.
  SDKCmdBytesC reserved_3{this, "reserved_3", 75};
  SDKCmdEndC end{this, "InquiryData"};
};
// Must equal the sum of InquiryData's field sizes: 36 + 75 = 111.
inline constexpr int32_t SDK_INQUIRY_DATA_SIZE = 111;

// READ(6).
class ReadCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x08};
  SDKCmdBitFieldC bitfield{this};
  // Takes no byte of its own: mask 0xE0 shifts by 5 within the preceding bitfield byte, so LUN 2
  // is stored as 0x40.
  SDKCmdBitsC LUN{this, "LUN", 0xE0, 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 0};
  SDKCmdBytesC reserved_1{this, "reserved_1", 1};
  SDKCmdEndC end{this, "ReadCDB"};
};

// WRITE(6).
class SendCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x0A};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0, 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 0};
  SDKCmdBytesC reserved_1{this, "reserved_1", 1};
  SDKCmdEndC end{this, "SendCDB"};
};

// REQUEST SENSE.
class SenseCDB : public SDKCmdC {
 public:
  SDKCmdByteC OpCode{this, "OpCode", 0x03};
  // A whole byte, stored unshifted, unlike the masked LUN of ReadCDB and SendCDB.
  SDKCmdByteC Lun{this, "Lun", 0};
  SDKCmdBytesC reserved_1{this, "reserved_1", 2};
  SDKCmdByteC Length{this, "Length", 0};
  SDKCmdByteC ControlLink{this, "ControlLink", 0};
  SDKCmdEndC end{this, "SenseCDB"};
};
