// The scanner's colour verdict for the page side being processed (READ data type 0xA0).
#include "classlib/DriverLog.h"
#include "driver/commands/PanelCommands.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"

namespace {

// Asks the scanner whether the current page side is colour. One READ fetches the results for both
// sides, and GetColorMode picks the side by m_bFrontSide, then lets simulation and a debug option
// override it.
class ReadColorModeCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0xA0};
  SDKCmdBytesC reserved{this, "reserved", 1};
  SDKCmdWordC DataTypeQualifier{this, "DataTypeQualifier", 0};
  // Must equal the data block's size: 1 + 2 + 1 bytes for each of two sides.
  SDKCmd3ByteC TransferLength{this, "TransferLength", 8};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "ReadColorModeCDB"};
};

class ReadColorModeCDBData : public SDKCmdC {
 public:
  SDKCmdByteC ResultFront{this, "ResultFront", 0};
  SDKCmdWordC ColorLinesFront{this, "ColorLinesFront", 0};
  SDKCmdByteC ReservedFront{this, "ReservedFront", 0};
  SDKCmdByteC ResultBack{this, "ResultBack", 0};
  SDKCmdWordC ColorLinesBack{this, "ColorLinesBack", 0};
  SDKCmdByteC ReservedBack{this, "ReservedBack", 0};
  SDKCmdEndC end{this, "ReadColorModeCDBData"};
};

}  // namespace

bool DriverPanelCommandsC::GetColorMode() {
  WriteLog("GetColorMode Start");
  ReadColorModeCDB cdb;
  ReadColorModeCDBData verdict;
  // A reference, so it shows the value the read stores later; until then it is 0.
  SDKCmdByteC& result = Data().m_bFrontSide ? verdict.ResultFront : verdict.ResultBack;
  try {
    Io().ReadData(&cdb, &verdict, 0);
    if (SimulatedWithCtrl()) result.Set(1);
  } catch (int32_t code) {
    // A missing page is not treated as an error: the result normally still holds its initial 0,
    // and the page counts as binary. Other codes go on to the caller.
    if (code != ZON_ERR_NOPAGE) {
      LogPrintf("ColorModeRead(%d) : throw %d", __LINE__, static_cast<int>(code));
      throw;
    }
  }
  bool bColor = result.Get() != 0;
  // With the option set, the operator's answer replaces the scanner's result, and processing waits
  // for the message box.
  if (Host().OptionInt("DebugACD", 0) != 0) {
    bColor = MessageBox(GetActiveWindow(), "Is this page color?", "ACD", MB_YESNO) == IDYES;
  }
  WriteLog(bColor ? "This page is color" : "This page is binary");
  return bColor;
}
