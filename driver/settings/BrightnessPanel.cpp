// The brightness settings put onto the scanner's operation panel.
#include "driver/commands/PanelCommands.h"
#include "driver/object/SDKDriverC.h"

void SDKDriverC::SendPanelItem(uint32_t dwItem, int32_t lValue) {
  if (!pM) return;
  PanelCommands().Send(dwItem, static_cast<uint32_t>(lValue) & 0xFFu, 0);
}
