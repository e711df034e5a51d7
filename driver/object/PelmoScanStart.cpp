// The KM-310's MODE SELECT, OBJECT POSITION and SCAN: the device unit declared whatever the
// resolution, the paper confirmation and the last-window skip of a feed, and SCAN of the back
// window alone.
#include <cstdlib>

#include "classlib/DriverLog.h"
#include "driver/commands/CommandBlocks.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"

namespace {

// Sends the commands that declare the measuring unit, move the paper and start the scan. They
// return 0 on success, and a failed command reaches the caller as a thrown code. ObjectPosition
// can also refuse after its command has run, when the user declines the paper.
constexpr uint16_t kDeviceUnit = 1200;

}  // namespace

int32_t PelmoDriverC::ModeSelect() {
  ModeSelectCDB cdb;
  ModeSelectUnitsPage page;
  // A base resolution of 600 is sent as 600; 0 falls back to 1200, the unit SetWindowData measures
  // in.
  const uint16_t wUnit = pM->m_CommandData.wBaseResolution ? pM->m_CommandData.wBaseResolution : kDeviceUnit;
  page.MeasurementUnitDivisor.Set(wUnit);
  WriteData(&cdb, &page, 0);
  WriteLog("ModeSelect");
  return 0;
}

int32_t PelmoDriverC::ObjectPosition(uint8_t ucType) {
  ObjectPositionCDB cdb;
  cdb.PositionFunction.Set(ucType);
  WriteLog("SCSI ObjectPosition Start");
  try {
    ExecuteCommand(&cdb);
  } catch (int32_t iCode) {
    LogPrintf("ObjectPosition throw %d", static_cast<int>(iCode));
    // Rethrown unchanged, since WaitForStartKey tells ZON_ERR_NOPAGE from other codes.
    throw;
  }
  if (ucType == 1 || ucType == 2) {
    if (pM->m_pcAutoColor) {
      // Back windows are negative, so -2 with two back windows counts as the last one. The paper
      // has already been positioned; returning here only skips the question below.
      const int32_t lWindow = std::abs(GetWindowValue());
      const int32_t lLast = pM->m_bFrontSide ? SettingLong(TagMember::WindowCountFront)
                                             : SettingLong(TagMember::WindowCountBack);
      if (lWindow == lLast) {
        WriteLog("SCSI_ObjectPosition 2ndWindow Skip");
        return 0;
      }
    }
    // The box appears only outside a running scan and with the profile entry set. An answer other
    // than Yes is reported as no paper.
    if (!pM->m_ScannerState.bScan &&
        km::driver::SettingsIni::GetInt(km::driver::ModuleSection().c_str(), "ObjectPosition") != 0 &&
        MessageBox(GetActiveWindow(), "Paper is detected. Really?", "ObjectPosition", MB_YESNO) != IDYES) {
      throw ZON_ERR_NOPAGE;
    }
  }
  WriteLog("SCSI ObjectPosition End");
  return 0;
}

int32_t PelmoDriverC::Scan(bool bDuplex, bool bFront) {
  ScanCDB cdb;
  ScanDataCmd windows;
  if (bDuplex) {
    cdb.TransferLength.Set(2);
    WriteData(&cdb, &windows, 0);
  } else {
    windows.Front.Set(bFront ? 0 : 1);
    WriteData(&cdb, &windows, 1);
  }
  // If WriteData throws, neither the flag nor a counter changes.
  pM->m_CommandData.bScanStarted = true;
  if (bFront) {
    WriteLog("ReSampling Front Counter Clear");
    pM->m_CommandData.alReSamplingCounter[0] = 0;
  } else {
    WriteLog("ReSampling Back Counter Clear");
    pM->m_CommandData.alReSamplingCounter[1] = 0;
  }
  return 0;
}
