// PelmoPanelCommandsC: the KM-310's own operation-panel commands, which the KM-310's driver
// object owns in place of the common set.
//
// The KM-310's panel page (READ and SEND of data type 0x84, 8 bytes) holds the start and stop
// keys, the separation, count-only and manual-feed keys, the start lamp and the panel counter;
// it carries none of the common panel's AE, border, negative/positive, brightness or rotation
// items. The set also reads the margins the scanner measured, switches the manual feed of the
// scan-mode page, asks the scanner whether the scanned size matched (CHECK SCAN SIZE) and reads
// the add-on imprinter's text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/commands/PanelCommands.h"

class PelmoPanelCommandsC : public DriverPanelCommandsC {
 public:
  // The commands go through the driver's command set, which is also its I/O layer.
  PelmoPanelCommandsC(DriverCommandsC& commands, DriverPrivateData& data, SDKDriverBaseC& driver,
                      PanelCommandHostC& host)
      : DriverPanelCommandsC(commands, data, driver, host), m_Commands(commands) {}

  // The panel page into a record: zeros before the driver is started; no cache. Slots start
  // key, stop key, new-file (separation), count-only and manual-feed keys, start lamp and
  // counter are filled, the others stay 0. The keys raise the private record's latches as the
  // operation-panel read does. A dialog of the kit open: TEST UNIT READY first.
  PanelStateRecord* GetReadPanel(PanelStateRecord* pDestination) override;
  // The panel page into the operation-panel record (nothing before the driver is started). On
  // a simulated connection the Home key held down reads as the manual-feed key. The start key
  // latches a start; the stop key a stop, or a deferred stop outside the scan thread's page loop.
  void ReadOperationPanel(OperationPanelRecord* pRecord) override;
  // The record onto the panel: the keys and the lamp as bits (non-zero is 1), the counter as is.
  void SendPanelData(const OperationPanelRecord* pRecord) override;
  // The margins around the document, read on the front side and kept for the back side. A failed
  // read sets them to 0 and is thrown.
  void AmountOfMargin() override;
  // Reads the scan-mode page 0x32. With bQueryOnly non-zero answers its manual-feed bit;
  // otherwise writes the page back with the manual feed on for a value of 1 (off for any other)
  // and answers the value; the scanner's BATCH bit is kept in the private record.
  int32_t GetScanMode(int32_t lValue, int32_t bQueryOnly) override;
  // CHECK SCAN SIZE of the current side (both windows when both sides are read): true when the
  // scanner ends it with a short transfer, i.e. the scanned size does not match. With
  // bUseLastResult the answer of the last command, without one. Never throws.
  bool CheckSize(int32_t bUseLastResult, int32_t bBothSides, int32_t bFront) override;
  // The add-on imprinter's text (page 0x34) into a buffer of cbBuffer bytes: at most 64
  // characters, to the first zero byte, cut to the buffer. Failures are thrown.
  virtual void GetAddonImprinterString(char* pszBuffer, size_t cbBuffer);

  // Latches of a stop key seen by a panel read (the common rule of both panel reads).
  void LatchStopKey();

 private:
  DriverCommandsC& m_Commands;
};
