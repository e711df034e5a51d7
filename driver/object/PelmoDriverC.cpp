// The KM-310's driver class and the library's factory.
#include "driver/object/PelmoDriverC.h"

#include "kit/base/SDKErrors.h"

namespace {

constexpr StiDeviceEntry kStiDevices[] = {
    {"TARVEX KM-310 USB", 150, kStiConnectionUsb},
    {nullptr, 0, 0},
};

}  // namespace

PelmoDriverC::PelmoDriverC() = default;

// The scan thread runs this class's steps: a batch still running ends first.
PelmoDriverC::~PelmoDriverC() { EndBatch(); }

void PelmoDriverC::NewDriver() {
  SDKDriverC::NewDriver();
  pM->SetModelValues(IsPanelPresent());
  m_bGamma3DTableReady = 0;
}

const StiDeviceEntry* PelmoDriverC::GetStiDeviceList() { return kStiDevices; }

SDKDriverBaseC* CreateDriver() { return SDKNewThrow<PelmoDriverC>(); }
