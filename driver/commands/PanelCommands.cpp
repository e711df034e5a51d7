// The panel command set's construction, its shared helpers and the panel-read cache.
#include "driver/commands/PanelCommands.h"

#include <cstring>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/timeapi.h"

// Ties the panel commands to the I/O, data, driver and host it is given, and adds helpers for
// reading settings and testing the simulated connection. StorePanelCache keeps a panel record as
// raw bytes with the tick of its storing. IsPanelCacheFresh judges that record by age and must be
// asked before CachedPanelState, which copies the bytes out without a check.
DriverPanelCommandsC::DriverPanelCommandsC(DriverScsiIoC& io, DriverPrivateData& data,
                                           SDKDriverBaseC& driver, PanelCommandHostC& host)
    : m_Io(io), m_Data(data), m_Driver(driver), m_Host(host) {}

DriverPanelCommandsC::~DriverPanelCommandsC() = default;

int32_t DriverPanelCommandsC::SettingLong(uint16_t wTagId) {
  SDKTagBaseC* pTag = m_Driver.FindTag(wTagId);
  return pTag ? pTag->GetLong(0) : 0;
}

bool DriverPanelCommandsC::SimulatedWithCtrl() {
  return m_Io.Transport().IsSimulated() && (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
}

bool IsPanelCacheFresh(PanelCache& cache) {
  // Unsigned subtraction keeps the age right across a wrap of the tick count: stored at 0xFFFFFFF0
  // and asked at 0x10, the age is 32 ms.
  if (cache.bValid && GetTickCount() - cache.dwReadTick < cache.dwMaxAge) return true;
  cache.bValid = 0;
  return false;
}

void StorePanelCache(PanelCache& cache, const PanelStateRecord* pRecord) {
  if (!pRecord) {
    cache.bValid = 0;
    return;
  }
  std::memcpy(cache.abRecord, pRecord, sizeof(PanelStateRecord));
  cache.dwReadTick = GetTickCount();
  cache.bValid = 1;
}

PanelStateRecord CachedPanelState(const PanelCache& cache) {
  PanelStateRecord record;
  std::memcpy(&record, cache.abRecord, sizeof(record));
  return record;
}
