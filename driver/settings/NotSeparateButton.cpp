// A loaded preset's not-separate-button state sent to the scanner.
#include "classlib/CritSec.h"
#include "driver/commands/PanelCommands.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/SDKDriverC.h"

namespace {

// What the panel commands ask of the driver while the preset's state is sent.
class PresetPanelHost : public PanelCommandHostC {
 public:
  explicit PresetPanelHost(SDKDriverC& driver) : m_Driver(driver) {}
  DWORD ScanThreadId() override { return m_Driver.m_dwScanThreadId.load(); }
  int32_t OptionInt(const char* pszKey, int32_t iDefault) override {
    return km::driver::SettingsIni::GetInt(km::driver::kOptionsSection, pszKey, iDefault);
  }
  void ObjectPosition(int32_t lPositionFunction) override {
    m_Driver.ObjectPosition(static_cast<uint8_t>(lPositionFunction));
  }
  CCritSec& ScanStateLock() override { return m_Driver.m_csScanState; }
  km::driver::RuvPanelC* ScanPanel() override { return m_Driver.pM->m_pRuvPanel; }

 private:
  SDKDriverC& m_Driver;
};

}  // namespace

void SDKDriverC::SendNotSeparateButton(int32_t lValue) {
  PresetPanelHost host(*this);
  DriverPanelCommandsC panel(*this, *pM, *this, host);
  CCritSecLock hold(m_csScanState);
  OperationPanelRecord record{};
  panel.ReadOperationPanel(&record);
  record.lMFKey = lValue;
  panel.SendPanelData(&record);
  panel.GetScanMode(lValue, 0);
}
