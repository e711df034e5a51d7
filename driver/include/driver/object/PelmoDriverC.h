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
  // The model's name, "KM-310", is the driver's one model (number 150).
  const char* GetModelNameText(int32_t nModel) override;
  // The common start, then the capability record (failures ignored).
  void StartDriver() override;
  // The common restart, then RESERVE UNIT (failures logged).
  void RestartDriver() override;

  uint32_t m_Gamma3DTable[kGammaLattice][kGammaLattice][kGammaLattice] = {};
  uint8_t m_bGamma3DTableReady = 0;
};
