// The scanner's front: the operation panel (its state, its key lock, the settings the driver
// mirrors onto it, the start lamp), the paper check, the scanner's colour verdict for a page
// side, and the paper position reset.
//
// DriverPanelCommandsC sends its commands through the driver's I/O layer and keeps its state in
// the driver's private record:
//   - the panel-read cache (answers for one second after a read that reached the scanner),
//   - the key flags a panel read raises (start key, stop request, deferred stop key),
//   - the key-lock switch that enables LOCK KEY and UNLOCK KEY (clear unless the driver sets it).
// What belongs to parts of the driver outside the command set (the scan thread's id, options,
// OBJECT POSITION, the scan-state lock) it asks of a PanelCommandHostC.
//
// Failures are thrown as negative error codes unless an operation says otherwise. The driver
// object holds or derives from this class; the model may replace the virtual operations (its own
// panel read and operation-panel record transfers, for instance).
#pragma once

#include <cstdint>

#include "classlib/CritSec.h"
#include "driver/commands/DriverScsiIo.h"
#include "driver/core/DriverPrivateData.h"

class SDKDriverBaseC;
namespace km::driver {
class RuvPanelC;
}

// The operation panel's state as a panel read answers it. In-memory record of 68 bytes, the size
// the private record's panel cache keeps.
struct PanelStateRecord {
  int32_t lStartKey;      // 0 or 1
  int32_t lStopKey;
  int32_t lAE;
  int32_t lNPNegative;
  int32_t lNPPositive;
  int32_t lNPAuto;
  int32_t lBorderNone;
  int32_t lBorderFraming;
  int32_t lBorderErase;
  int32_t lBorderMargin;
  uint8_t ucBrightness;
  uint8_t ucAEIntensity;
  uint8_t ucNumberOfPages;
  uint8_t ucReserved;
  int32_t lRotation;
  // Filled by the model's own panel read only.
  int32_t lNewFileKey;
  int32_t lCountOnlyKey;
  int32_t lMFKey;
  int32_t lStartLED;
  uint32_t dwPanelCounter;
};
static_assert(sizeof(PanelStateRecord) == PanelCache::kRecordSize);

// The model's operation-panel record, read and written whole around a change of one value.
struct OperationPanelRecord {
  uint32_t dwPanelCounter;
  int32_t lStartLED;  // 0 or 1, as the keys
  int32_t lStartKey;
  int32_t lStopKey;
  int32_t lSeparationKey;
  int32_t lCountOnlyKey;
  int32_t lMFKey;
};

// Keys of LOCK KEY and UNLOCK KEY (PanelKeyFlags); other bits are ignored.
namespace PanelKeyFlags {
inline constexpr uint32_t kStart = 0x000001;
inline constexpr uint32_t kStop = 0x000002;
inline constexpr uint32_t kAE = 0x000004;
inline constexpr uint32_t kMinus = 0x020000;
inline constexpr uint32_t kPlus = 0x040000;
inline constexpr uint32_t kBorder = 0x080000;
inline constexpr uint32_t kLighten = 0x100000;
inline constexpr uint32_t kDarken = 0x200000;
inline constexpr uint32_t kNP = 0x400000;
inline constexpr uint32_t kRotation = 0x800000;
inline constexpr uint32_t kAll = 0xFE0007;
}  // namespace PanelKeyFlags

// Items of Send.
namespace PanelItem {
inline constexpr uint32_t kAE = 0x4;
inline constexpr uint32_t kBorderMargin = 0x8;
inline constexpr uint32_t kBorderErase = 0x10;
inline constexpr uint32_t kBorderFraming = 0x20;
inline constexpr uint32_t kBorderNone = 0x40;
inline constexpr uint32_t kNPAuto = 0x80;
inline constexpr uint32_t kNPPositive = 0x100;
inline constexpr uint32_t kNPNegative = 0x200;
inline constexpr uint32_t kBrightness = 0x400;
inline constexpr uint32_t kAEIntensity = 0x800;
inline constexpr uint32_t kPanelCounter = 0x1000000;
}  // namespace PanelItem

// Operations of the driver object that the panel commands use.
class PanelCommandHostC {
 public:
  virtual ~PanelCommandHostC() = default;
  // The id of the batch's scan thread (0 when none runs).
  virtual DWORD ScanThreadId() = 0;
  // An option of section "Options" of the model's settings, through its row of the driver's
  // table of numbers (iDefault: when the key is missing).
  virtual int32_t OptionInt(km::driver::NumberKey key, int32_t iDefault) = 0;
  // OBJECT POSITION with the position function; failures throw.
  virtual void ObjectPosition(int32_t lPositionFunction) = 0;
  // The lock under which the start lamp's state is read and written back.
  virtual CCritSec& ScanStateLock() = 0;
  // The instance's scan panel, null when it has none.
  virtual km::driver::RuvPanelC* ScanPanel() = 0;
};

// The panel cache of the private record: fresh while valid and younger than its maximum age (a
// stale cache is marked invalid); storing null invalidates it.
bool IsPanelCacheFresh(PanelCache& cache);
void StorePanelCache(PanelCache& cache, const PanelStateRecord* pRecord);
PanelStateRecord CachedPanelState(const PanelCache& cache);

class DriverPanelCommandsC {
 public:
  DriverPanelCommandsC(DriverScsiIoC& io, DriverPrivateData& data, SDKDriverBaseC& driver,
                       PanelCommandHostC& host);
  virtual ~DriverPanelCommandsC();
  DriverPanelCommandsC(const DriverPanelCommandsC&) = delete;
  DriverPanelCommandsC& operator=(const DriverPanelCommandsC&) = delete;

  // ---- Paper check and panel read ----
  // A document lies in the feeder. No page from the scanner reads as none; on a simulated
  // connection a held Ctrl key stands for a document.
  virtual bool GetReadPaperCheck();
  // Fills and returns the destination: zeros while the driver is not started; the cached state
  // within a second of the last read; otherwise the scanner's, raising the key flags.
  virtual PanelStateRecord* GetReadPanel(PanelStateRecord* pDestination);

  // ---- Key lock (only while the driver is started and the key-lock switch is on) ----
  virtual void SetLockKey(uint32_t dwFlags, uint32_t dwUnused);
  // Tries once more when the first UNLOCK KEY fails.
  virtual void SetUnlockKey(uint32_t dwFlags, uint32_t dwUnused);

  // ---- Panel settings ----
  // Changes one panel item (PanelItem) to the low byte of dwValue, or the panel counter to
  // dwCounter, by reading the panel and writing it back, with every key locked meanwhile. Nothing
  // is written when the item already has the value or is unknown. Whatever fails after the keys
  // were locked, they are unlocked before the code is thrown.
  virtual void Send(uint32_t dwItem, uint32_t dwValue, uint32_t dwCounter);
  // Puts the start lamp's new state on the panel and answers the one it replaces.
  int32_t ExchangeScanValue(int32_t lNewState);
  // 0 without the "PanelMode" setting or a scan panel; else 2 when the panel's kind has bit 0x4,
  // 1 otherwise.
  int32_t GetPanelButtonMode();
  // Kind 1 or 2 sets the scan panel's state 1 or 4 (PanelMode on and a panel present); answers
  // the panel's result, 0 when nothing was done.
  int32_t SetPanelScanState(int32_t lKind);
  // The panel-mode table: all zero for this driver.
  const BYTE* GetPanelModeTable();
  int32_t GetPanelMode(int32_t lUnused);
  // The model's operation-panel record transfers; these bodies do nothing.
  virtual void ReadOperationPanel(OperationPanelRecord* pRecord);
  virtual void SendPanelData(const OperationPanelRecord* pRecord);

  // ---- Colour verdict ----
  // The scanner judged the side being processed to hold colour (the "DebugACD" option asks the
  // user instead).
  virtual bool GetColorMode();

  // ---- Paper position and the model's defaults ----
  // OBJECT POSITION 1, then 2: false when the scanner has no page, true otherwise: any other
  // failure (a jam while the sheet is positioned) answers true, so the wait starts its scan and
  // the page flow meets the fault and reports it. A failed first command skips the second.
  virtual bool ResetPaperPosition();
  // Clears the four margin amounts of the private record.
  virtual void AmountOfMargin();
  virtual int32_t GetScanMode(int32_t lFirst, int32_t lSecond);
  virtual bool CheckSize(int32_t lFirst, int32_t lSecond, int32_t lThird);

 protected:
  DriverScsiIoC& Io() { return m_Io; }
  DriverPrivateData& Data() { return m_Data; }
  SDKDriverBaseC& Driver() { return m_Driver; }
  PanelCommandHostC& Host() { return m_Host; }
  // The setting's long value, 0 when the driver has no such setting.
  int32_t SettingLong(uint16_t wTagId);
  // A simulated connection with the Ctrl key held down.
  bool SimulatedWithCtrl();

 private:
  DriverScsiIoC& m_Io;
  DriverPrivateData& m_Data;
  SDKDriverBaseC& m_Driver;
  PanelCommandHostC& m_Host;
};
