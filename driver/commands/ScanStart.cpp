// The commands that set a batch going and stop it: DEFINE SCAN MODE with the scan-mode page,
// OBJECT POSITION, SCAN and STOP BATCH.
#include "classlib/DriverLog.h"
#include "driver/commands/CommandBlocks.h"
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

}  // namespace

int32_t DriverCommandsC::DefineScanMode(int32_t lBatch, int32_t, int32_t, int32_t, int32_t, int32_t) {
  DefineScanModeCDB cdb("reserved_867");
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
  // Windows sent from now on keep to the rectangles recorded before.
  CommandData().bScanStarted = true;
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
