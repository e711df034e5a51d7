// The paper check (READ data type 0x8B) and the paper position reset.
#include "classlib/DriverLog.h"
#include "driver/commands/PanelCommands.h"
#include "kit/base/ZonCodes.h"

namespace {

class PaperReadCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0x8B};
  SDKCmdBytesC reserved_1640{this, "reserved_1640", 1};
  SDKCmdWordC DataTypeQualifier{this, "DataTypeQualifier", 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 1};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "ReadCDB"};
};

class PaperReadCDBData : public SDKCmdC {
 public:
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC DocDetected{this, "DocDetected", 0x01};
  SDKCmdEndC end{this, "ReadCDBData"};
};

}  // namespace

bool DriverPanelCommandsC::GetReadPaperCheck() {
  WriteLog("GetReadPaperCheck Start");
  PaperReadCDB cdb;
  PaperReadCDBData paper;
  try {
    Io().ReadData(&cdb, &paper, 0);
    if (SimulatedWithCtrl()) paper.DocDetected.Set(1);
  } catch (int32_t code) {
    if (code != ZON_ERR_NOPAGE) {
      LogPrintf("PaperCheck(%d) : throw %d", __LINE__, static_cast<int>(code));
      throw;
    }
    paper.DocDetected.Set(0);
  }
  const bool bDetected = paper.DocDetected.Get() != 0;
  WriteLog("GetReadPaperCheck End");
  return bDetected;
}

// No page is the only outcome reported: any other failure (a jam while the sheet is positioned)
// answers true, so the wait starts its scan and the page flow meets the fault and reports it.
bool DriverPanelCommandsC::ResetPaperPosition() {
  try {
    Host().ObjectPosition(1);
    Host().ObjectPosition(2);
  } catch (int32_t code) {
    LogPrintf("PaperCheck(%d) : ResetPaperPosition %d", __LINE__, static_cast<int>(code));
    return code != ZON_ERR_NOPAGE;
  }
  return true;
}
