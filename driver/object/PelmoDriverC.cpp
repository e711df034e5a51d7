// The KM-310's driver class and the library's factory.
#include "driver/object/PelmoDriverC.h"

#include "classlib/DriverLog.h"
#include "driver/flow/ScanStep.h"
#include "kit/base/SDKErrors.h"
#include "platform/threads.h"

namespace {

constexpr StiDeviceEntry kStiDevices[] = {
    {"TARVEX KM-310 USB", 150, kStiConnectionUsb},
    {nullptr, 0, 0},
};

}  // namespace

PelmoDriverC::PelmoDriverC() = default;

// The scan thread runs this class's steps: a batch still running ends first. Before that the
// panel library's commands stop reaching the driver, whose parts go from here.
PelmoDriverC::~PelmoDriverC() {
  PanelHost().Withdraw();
  EndBatch();
}

void PelmoDriverC::NewDriver() {
  SDKDriverC::NewDriver();
  // The KM-310 answers no to the panel-kind question, panel or not: its panel option flags are
  // all clear and PanelType and PanelMode offer {0, 0, 1} and {1, 1, 0}.
  pM->SetModelValues(false);
  // The KM-310 sharpens in the scanner (the scan-mode command carries the level), so the pages'
  // scanner state keeps the software edge step aside.
  pM->m_bScannerEdge = 1;
  // Its tones too: the window carries the brightness and contrast, the gamma tables are sent to
  // it (the pages carry no gamma data), so the pages' tone step stays aside as well; applied
  // again there, every level would count twice.
  pM->m_bScannerGamma = 1;
  // Its page chain deskews through the maker's image-rotation library.
  pM->m_bImageRotationDeskew = 1;
  m_bVertexColorReceived = 0;
  // The blank-skip parameter file may replace the model's blank-skip values.
  ReadBlankSkipParameters();
}

const StiDeviceEntry* PelmoDriverC::GetStiDeviceList() { return kStiDevices; }

const char* PelmoDriverC::GetModelNameText(int32_t nModel) { return nModel == 150 ? "Tarvex KM-310" : nullptr; }

void PelmoDriverC::StartDriver() {
  SDKDriverC::StartDriver();
  try {
    InquiryInfo info{};
    Inquiry(&info, false);
    // The start lamp goes out until a wait for the start key lights it.
    ExchangeScanValue(0);
  } catch (int32_t) {
  }
  // A scanner that sends its lines raw leaves the shading to the driver: the references of every
  // resolution are loaded now, from the cache file by the process's first driver, from the
  // scanner whenever its identifier is new to this driver. A scanner that shades itself needs
  // none, and is asked for none. A failure costs no start: each page loads its own references.
  if (LeavesShadingToDriver()) {
    try {
      GammaShading().PrepareDeviceData();
    } catch (int32_t iCode) {
      LogPrintf("PrepareDeviceData throw %d at StartDriver", static_cast<int>(iCode));
    }
  }
}

void PelmoDriverC::RestartDriver() {
  SDKDriverC::RestartDriver();
  try {
    ReserveUnit();
  } catch (int32_t iCode) {
    LogPrintf("RestartDriver ReserveUnit %d", static_cast<int>(iCode));
  }
}

// Only the scan thread's steps turn the side, and only they read it here: another thread's reads
// stay apart from the side. The batch, whether a step or the page-loaded step is under way, the
// prescans and a page-loaded notice, which the page flow moves and settings read, count on every
// thread.
int32_t PelmoDriverC::GetReadState() {
  if (!pM) return 0;
  const uint32_t dwStep = pM->m_dwStepInProgress.load();
  const auto lFlow = static_cast<int32_t>((pM->m_bPrescan ? 4u : 0u) | (pM->m_bInPageLoaded.load() ? 8u : 0u) |
                                          (pM->m_bPanelPrescan.load() ? 16u : 0u) | (pM->m_bInBatch.load() ? 32u : 0u) |
                                          ((dwStep & 0x3FFu) != 0 ? 64u : 0u) |
                                          ((dwStep & km::driver::kStepPageLoaded) != 0 ? 128u : 0u));
  // Without a scan thread the calling thread's id is not needed (an id is never 0).
  const DWORD dwScanThread = m_dwScanThreadId.load();
  if (dwScanThread == 0 || GetCurrentThreadId() != dwScanThread) return lFlow;
  return lFlow | (pM->m_bFrontSide ? 1 : 2);
}

// The map goes to the driver log only, so nothing is read while the log is off.
void PelmoDriverC::DumpAddressSpace() {
  if (GetWriteLogMode() == 0 || !pM) return;
  pM->m_PanelLog.VMMap(&VMMapLineCallback, 0, 0);
}

SDKDriverBaseC* CreateDriver() { return SDKNewThrow<PelmoDriverC>(); }
