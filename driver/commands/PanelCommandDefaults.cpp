// Command operations whose work only the model knows: the bodies of a driver that has none.
#include "driver/commands/PanelCommands.h"

void DriverPanelCommandsC::AmountOfMargin() {
  for (LONG& amount : Data().m_alMarginAmount) amount = 0;
}

int32_t DriverPanelCommandsC::GetScanMode(int32_t /*lFirst*/, int32_t /*lSecond*/) { return 0; }

bool DriverPanelCommandsC::CheckSize(int32_t /*lFirst*/, int32_t /*lSecond*/, int32_t /*lThird*/) {
  return false;
}
