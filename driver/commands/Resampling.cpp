// RESCAN, DISCARD and the scan-mode pages of a re-sampling pass.
#include "classlib/DriverLog.h"
#include "driver/commands/DriverCommands.h"

// Sends the side choice of RESCAN and DISCARD as one data byte each, and the scan-mode pages of a
// re-sampling pass, all through WriteData.
void DriverCommandsC::RescanSide(uint8_t ucSide) {
  resampling::RescanCDB cdb;
  resampling::RescanData data;
  data.FrontBack.Set(ucSide);
  WriteData(&cdb, &data, 1);
}

void DriverCommandsC::DiscardSide(uint8_t ucSide) {
  resampling::DiscardCDB cdb;
  resampling::DiscardCDBData data;
  data.Front.Set(ucSide);
  WriteData(&cdb, &data, 1);
}

void DriverCommandsC::SendReSamplingScanMode(resampling::DefineScanModeData* pScanMode,
                                             resampling::DefineScanModeDataDropOut& dropOut,
                                             resampling::DefineScanModeDataAddon* pAddOn) {
  DefineScanModeCDB cdb;
  // One command block serves up to three pages. The order is scan mode, drop-out, add-on; a null
  // pointer skips its page, while the drop-out page is sent on each call.
  if (pScanMode) WriteData(&cdb, pScanMode, 0);
  WriteData(&cdb, &dropOut, 0);
  if (pAddOn) WriteData(&cdb, pAddOn, 0);
  WriteLog("DefineScanMode");
}
