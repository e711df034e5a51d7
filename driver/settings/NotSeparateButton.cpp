// A loaded preset's not-separate-button state sent to the scanner.
#include "classlib/CritSec.h"
#include "driver/commands/PanelCommands.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/SDKDriverC.h"

void SDKDriverC::SendNotSeparateButton(int32_t lValue) {
  DriverPanelCommandsC& panel = PanelCommands();
  CCritSecLock hold(m_csScanState);
  // The record is read before lMFKey is changed, so the rest is sent back as read. The scan-state
  // lock is held until the method returns.
  OperationPanelRecord record{};
  panel.ReadOperationPanel(&record);
  record.lMFKey = lValue;
  panel.SendPanelData(&record);
  panel.GetScanMode(lValue, 0);
}
