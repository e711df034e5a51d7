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

  uint32_t m_Gamma3DTable[kGammaLattice][kGammaLattice][kGammaLattice] = {};
  uint8_t m_bGamma3DTableReady = 0;
};
