// Command blocks that the generic command set and the model's variants of its commands both
// send: MODE SELECT with the measurement-units page, INQUIRY of the capability page 0xF0, OBJECT
// POSITION, SCAN with its window identifiers, and STOP BATCH. Each block is built with its
// defaults written; callers set the fields that vary.
#pragma once

#include "kit/device/SDKCmdC.h"

// The names of the reserved runs of the MODE SELECT blocks, which the block dumps of the trace
// show: the model's command and the generic command set name them apart; the bytes are the same.
struct ModeSelectFieldNames {
  const char* pszCdbAfterFlags;  // bytes 2-3 of the command
  const char* pszCdbLast;        // byte 5 of the command
  const char* pszHeader;         // the mode parameter header
  const char* pszAfterUnit;      // after the basic measurement unit
  const char* pszAfterDivisor;   // the page's last two bytes
  const char* pszLast;
};
inline constexpr ModeSelectFieldNames kModelModeSelectNames{"reserved_1011", "reserved_1013", "reserved_1017",
                                                            "reserved_1024", "reserved_1026", "reserved_1027"};
inline constexpr ModeSelectFieldNames kGenericModeSelectNames{"reserved_475", "reserved_477", "reserved_481",
                                                              "reserved_488", "reserved_490", "reserved_491"};

// MODE SELECT (6) with the parameter list length of the measurement-units page.
class ModeSelectCDB : public SDKCmdC {
 public:
  explicit ModeSelectCDB(const ModeSelectFieldNames& names = kModelModeSelectNames) : m_Names(names) {}

 private:
  const ModeSelectFieldNames& m_Names;  // before the fields, which read it

 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x15};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC PF{this, "PF", 0x10, 1};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reservedAfterFlags{this, m_Names.pszCdbAfterFlags, 2};
  SDKCmdByteC AllocationLength{this, "AllocationLength", 12};
  SDKCmdBytesC reservedLast{this, m_Names.pszCdbLast, 1};
  SDKCmdEndC end{this, "ModeSelectCDB"};
};

// The mode parameter header and the measurement-units page (page code 3): inches divided by
// MeasurementUnitDivisor.
class ModeSelectUnitsPage : public SDKCmdC {
 public:
  explicit ModeSelectUnitsPage(const ModeSelectFieldNames& names = kModelModeSelectNames) : m_Names(names) {}

 private:
  const ModeSelectFieldNames& m_Names;  // before the fields, which read it

 public:
  SDKCmdBytesC reservedHeader{this, m_Names.pszHeader, 4};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC PageCode{this, "PageCode", 0x3F, 3};
  SDKCmdBitsC PS{this, "PS", 0x80};
  SDKCmdByteC ParameterLength{this, "ParameterLength", 6};
  SDKCmdByteC BasicMeasurementUnit{this, "BasicMeasurementUnit", 0};
  SDKCmdBytesC reservedAfterUnit{this, m_Names.pszAfterUnit, 1};
  SDKCmdWordC MeasurementUnitDivisor{this, "MeasurementUnitDivisor", 1200};
  SDKCmdBytesC reservedAfterDivisor{this, m_Names.pszAfterDivisor, 1};
  SDKCmdBytesC reservedLast{this, m_Names.pszLast, 1};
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
