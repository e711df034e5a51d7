// Command blocks that the generic command set and the model's variants of its commands both
// send: MODE SELECT with the measurement-units page, INQUIRY of the capability page 0xF0, OBJECT
// POSITION, SCAN with its window identifiers, and STOP BATCH. Each block is built with its
// defaults written; callers set the fields that vary.
#pragma once

#include "kit/device/SDKCmdC.h"

// MODE SELECT (6) with the parameter list length of the measurement-units page.
class ModeSelectCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x15};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC PF{this, "PF", 0x10, 1};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved_475{this, "reserved_475", 2};
  SDKCmdByteC AllocationLength{this, "AllocationLength", 12};
  SDKCmdBytesC reserved_477{this, "reserved_477", 1};
  SDKCmdEndC end{this, "ModeSelectCDB"};
};

// The mode parameter header and the measurement-units page (page code 3): inches divided by
// MeasurementUnitDivisor.
class ModeSelectUnitsPage : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_481{this, "reserved_481", 4};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC PageCode{this, "PageCode", 0x3F, 3};
  SDKCmdBitsC PS{this, "PS", 0x80};
  SDKCmdByteC ParameterLength{this, "ParameterLength", 6};
  SDKCmdByteC BasicMeasurementUnit{this, "BasicMeasurementUnit", 0};
  SDKCmdBytesC reserved_488{this, "reserved_488", 1};
  SDKCmdWordC MeasurementUnitDivisor{this, "MeasurementUnitDivisor", 1200};
  SDKCmdBytesC reserved_490{this, "reserved_490", 1};
  SDKCmdBytesC reserved_491{this, "reserved_491", 1};
  SDKCmdEndC end{this, "ModeSelectUnitsPage"};
};

// INQUIRY of the vendor page 0xF0 (the scanner's capabilities); the allocation length is the
// page's size, which differs between the generic and the model's page.
class CapabilitiesCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x12};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC EVPD{this, "EVPD", 0x01, 1};
  SDKCmdBitsC Lun{this, "Lun", 0xE0};
  SDKCmdByteC PageCode{this, "PageCode", 0xF0};
  SDKCmdBytesC reserved_1496{this, "reserved_1496", 1};
  SDKCmdByteC AllocationLength{this, "AllocationLength", 30};
  SDKCmdBytesC reserved_1498{this, "reserved_1498", 1};
  SDKCmdEndC end{this, "InquiryCDB"};
};

// OBJECT POSITION: 0 unload, 1 load, 2 absolute positioning.
class ObjectPositionCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x31};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC PositionFunction{this, "PositionFunction", 0x07, 1};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmd3ByteC Count{this, "Count", 0};
  SDKCmdBytesC reserved_918{this, "reserved_918", 4};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "ObjectPositionCDB"};
};

// SCAN of the windows whose identifiers follow (ScanDataCmd).
class ScanCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x1B};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved_948{this, "reserved_948", 1};
  SDKCmdBytesC reserved_949{this, "reserved_949", 1};
  SDKCmdByteC TransferLength{this, "TransferLength", 1};  // window identifiers that follow
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "ScanCDB"};
};

// The window identifiers of SET WINDOW that SCAN names: the front one, then the back one.
class ScanDataCmd : public SDKCmdC {
 public:
  SDKCmdByteC Front{this, "Front", 0};
  SDKCmdByteC Back{this, "Back", 1};
  SDKCmdEndC end{this, "ScanData"};
};

// STOP BATCH (vendor 0xD8), six bytes.
class StopBatchCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0xD8};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved_1461{this, "reserved_1461", 1};
  SDKCmdBytesC reserved_1462{this, "reserved_1462", 1};
  SDKCmdBytesC reserved_1463{this, "reserved_1463", 1};
  SDKCmdBitFieldC bitfield5{this};
  SDKCmdBitsC VendorUnique{this, "VendorUnique", 0xC0};
  SDKCmdBitsC Reserved{this, "Reserved", 0x3C};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC Link{this, "Link", 0x01};
  SDKCmdEndC end{this, "StopBatchCDB"};
};
