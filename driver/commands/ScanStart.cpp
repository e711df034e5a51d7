// The commands that set a batch going and stop it: DEFINE SCAN MODE with the scan-mode page,
// OBJECT POSITION, SCAN and STOP BATCH.
#include "classlib/DriverLog.h"
#include "driver/commands/DriverCommands.h"
#include "driver/commands/ResamplingBlocks.h"

namespace {

// The scan-mode page 0x32 as the batch start sends it: byte 7 and bytes 14-19 stay zero.
class DefineScanModeData : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_877{this, "reserved_877", 3};
  SDKCmdByteC BlockDescriptorLength{this, "BlockDescriptorLength", 0};
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC PageCode{this, "PageCode", 0x3F, 0x32};
  SDKCmdByteC PageLength{this, "PageLength", 14};
  SDKCmdByteC ScanSide{this, "ScanSide", 0};
  SDKCmdByteC Reserved{this, "Reserved", 0};
  SDKCmdBytesC reserved_885{this, "reserved_885", 2};
  SDKCmdBitFieldC bitfield10{this};
  SDKCmdBitsC AUTO_SIZE{this, "AUTO_SIZE", 0x20};
  SDKCmdBitsC BATCH{this, "BATCH", 0x40, 1};
  SDKCmdBitsC MF{this, "MF", 0x80};
  SDKCmdBytesC reserved_891{this, "reserved_891", 1};
  SDKCmdWordC MaximumNumberOfDocumentsInBatchMode{this, "MaximumNumberOfDocumentsInBatchMode", 0};
  SDKCmdBytesC reserved_893{this, "reserved_893", 6};
  SDKCmdEndC end{this, "DefineScanModeData"};
};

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

// The window identifiers of SET WINDOW.
class ScanDataCmd : public SDKCmdC {
 public:
  SDKCmdByteC Front{this, "Front", 0};
  SDKCmdByteC Back{this, "Back", 1};
  SDKCmdEndC end{this, "ScanData"};
};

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

}  // namespace

int32_t DriverCommandsC::DefineScanMode(int32_t lBatch, int32_t, int32_t, int32_t, int32_t, int32_t) {
  DefineScanModeCDB cdb;
  DefineScanModeData page;
  page.BATCH.Set(static_cast<uint8_t>(lBatch & 1));
  // Kept before the command goes out, so it holds the new value even when the command fails.
  CommandData().bBatchMode = page.BATCH.Get() != 0;
  WriteData(&cdb, &page, 0);
  WriteLog("DefineScanMode");
  return 0;
}

int32_t DriverCommandsC::ObjectPosition(uint8_t ucFunction) {
  ObjectPositionCDB cdb;
  cdb.PositionFunction.Set(ucFunction);
  ExecuteCommand(&cdb);
  WriteLog("ObjectPosition");
  return 0;
}

int32_t DriverCommandsC::Scan(bool bDuplex, bool bFront) {
  ScanCDB cdb;
  ScanDataCmd windows;
  if (bDuplex) {
    cdb.TransferLength.Set(2);
    WriteLog("Scan command Duplex");
    WriteData(&cdb, &windows, 0);
  } else {
    // The front window's identifier only.
    WriteLog("Scan command Simplex");
    WriteData(&cdb, &windows, 1);
  }
  if (bFront) {
    WriteLog("ReSampling Front Counter Clear");
    CommandData().alReSamplingCounter[0] = 0;
  } else {
    WriteLog("ReSampling Back Counter Clear");
    CommandData().alReSamplingCounter[1] = 0;
  }
  WriteLog("Scan command end");
  return 0;
}

int32_t DriverCommandsC::StopBatch() {
  StopBatchCDB cdb;
  ExecuteCommand(&cdb);
  return 0;
}
