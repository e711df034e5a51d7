// PelmoDriverC: the KM-310's driver class, the one kind of driver object the library makes
// (CreateDriver). It adds the model's colour-gamma lattice and the model's values of the private
// record; the virtual-scanner wrapper it uses is the command routing's (m_VirtualScanner).
#pragma once

#include <cstdint>

#include "driver/object/SDKDriverC.h"

class PelmoDriverC : public SDKDriverC {
 public:
  static constexpr int32_t kGammaLattice = 9;

  PelmoDriverC();
  ~PelmoDriverC() override;

  // The common opening, then the model's values and a lattice to be built again.
  void NewDriver() override;
  // {"TARVEX KM-310 USB", 150, USB}.
  const StiDeviceEntry* GetStiDeviceList() override;
  // The model's display name, "Tarvex KM-310", is the driver's one model (number 150).
  const char* GetModelNameText(int32_t nModel) override;
  // The common start, then the capability record (failures ignored).
  void StartDriver() override;
  // The common restart, then RESERVE UNIT (failures logged).
  void RestartDriver() override;

  // ---- geometry: the model's answers ----
  // 4: the KM-310's kind.
  int32_t GetModelKind() override { return 4; }
  // ---- end geometry ----
  // ---- heavy: heaviest image and scanner adjustment ----
  // The common merge; when the two descriptions differ in depth, resolution, dither, text
  // enhancement or area, or enhanced colour is on, the result is 8 bits without dither and
  // text-enhancement mode.
  bool CompareHeavyImages(const HEAVYIMAGEINFO* pFirst, const HEAVYIMAGEINFO* pSecond,
                          HEAVYIMAGEINFO* pResult) override;
  // "<maker folder><module>\shadecal.exe" with "-card %d -target %d -lang %d -ignore_multiple";
  // false when the maker's folder is unknown.
  bool RunMaintenanceTool(char* pszPath, uint32_t dwPathSize, char* pszArguments,
                          uint32_t dwArgumentSize) override;
  // ---- end heavy ----
  // ---- commands: the model's scanner commands through the virtual scanner ----
  // Opens the connection; what the previous scanner said about itself is forgotten first, so a
  // re-attached or exchanged scanner is read again.
  void Open(const char* pszConnection) override;
  // The capability record from the 40-byte page 0xF0: the maximum window width is always 5104,
  // and the USS and memory-size members are filled. A simulated connection reports basic
  // resolutions 600, window length 8400, 128 MiB and no imprinter. A basic resolution of 0 throws
  // ZON_ERR_RESOLUTION and leaves the record unread (the destination is not written), so the
  // next call reads again. Before the driver is started nothing is sent.
  InquiryInfo* Inquiry(InquiryInfo* pDestination, bool bForce) override;
  // TEST UNIT READY up to four times while the scanner answers ZON_ERR_NOTREADY, pausing 100,
  // 200, 400 and 800 ms after each such answer: 0, ZON_ERR_NOTREADY, or the first other failure.
  int32_t CheckUnitReady() override;
  // MODE SELECT declaring the device unit (1/1200 inch), whatever the resolution settings.
  int32_t ModeSelect() override;
  // OBJECT POSITION. For types 1 and 2: while automatic colour detection is in use, the last
  // window of the side needs nothing more; otherwise, before a scan and with the option
  // "ObjectPosition" set, the user confirms the paper (any answer but Yes: ZON_ERR_NOPAGE).
  int32_t ObjectPosition(uint8_t ucType) override;
  // SCAN of both windows, or of the front (0) or back (1) window; then the side's re-sampling
  // counter is cleared (the front one when bFront). A failed SCAN leaves the counters.
  int32_t Scan(bool bDuplex, bool bFront) override;
  // STOP BATCH is the six-byte command of the generic set.

 protected:
  // The address-space map into the driver log, after the virtual scanner ran out of memory.
  void DumpAddressSpace() override;

 public:
  // ---- end commands ----

  uint32_t m_Gamma3DTable[kGammaLattice][kGammaLattice][kGammaLattice] = {};
  uint8_t m_bGamma3DTableReady = 0;
};
