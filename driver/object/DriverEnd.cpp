// Ending a driver instance: first everything that runs is stopped (scan, panel notifications,
// timer, dialogs, the still-image thread), then what the opening and the start made is given
// back. Every step tests what it releases, so a driver that was only opened ends as well.
#include <atomic>
#include <cstdint>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/helpers/HelpFunctions.h"
#include "driver/object/DriverModule.h"
#include "driver/object/MaintenanceLauncher.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/handles.h"
#include "platform/messages.h"
#include "platform/sync.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace {

// How long the end of the driver waits for a running batch to finish, and its polling step (ms).
constexpr DWORD kBatchEndWait = 60000;
constexpr DWORD kBatchEndPoll = 100;

void CancelWindow(HWND hWnd) {
  if (hWnd && IsWindow(hWnd)) SendMessage(hWnd, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

void SDKDriverC::EndDriver() {
  WriteLog("EndDriver Start");
  // No command of the panel library reaches the driver from here on.
  m_PanelHost.Withdraw();
  try {
    RuvDeviceUnlock();
  } catch (int32_t iCode) {
    LogPrintf("EndDriver RuvDeviceUnlock %d", static_cast<int>(iCode));
  }
  if (m_bOpenCounted) {
    m_bOpenCounted = false;
    km::driver::LowerOpenInstanceCount();
  }

  // Stop the other threads' work before anything they use goes.
  // Read by the scan thread's batch finish.
  std::atomic_ref<HANDLE>(pM->m_hEndEvent).store(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  // Read by the filter and scan threads while they run.
  std::atomic_ref<BYTE>(pM->m_bDriverTerminated).store(1);
  if (m_bScanning.load()) m_bScanCancel = true;
  EndDriverScanWaitProc();
  // A batch still on the scan thread ends first: its finish signals the event. The wait ends as
  // well when the scan thread has gone (it may have finished its batch before the event existed).
  for (DWORD dwWaited = 0; m_dwScanThreadId.load() != 0 && dwWaited < kBatchEndWait; dwWaited += kBatchEndPoll) {
    if (!pM->m_hEndEvent || WaitForSingleObject(pM->m_hEndEvent, kBatchEndPoll) == WAIT_OBJECT_0) break;
  }
  // The model's filter thread sees the ending flag; it is joined, never terminated.
  if (m_hFilterThread) {
    if (WaitForSingleObject(m_hFilterThread, kStiThreadWait) == WAIT_OBJECT_0) {
      CloseHandle(m_hFilterThread);
      m_hFilterThread = nullptr;
      m_dwCustomFilterThreadId = 0;
    } else {
      WriteLog("EndDriver: filter thread still running");
    }
  }
  km::driver::RuvPanelC* panel = pM->m_pRuvPanel;
  if (panel) panel->LockNotificationMessage();
  if (HANDLE hEnd = std::atomic_ref<HANDLE>(pM->m_hEndEvent).exchange(nullptr)) CloseHandle(hEnd);
  StopDriverTimer();
  // A scanner-adjustment program still running is no longer watched for this driver.
  km::driver::StopMaintenanceWatch(this);

  WriteLog("EndDriver(35) : ");
  m_OpenDialogs.BroadcastToDialogs(WM_COMMAND, IDCANCEL, 0);
  if (m_OpenDialogs.hwndMainDialog && IsWindow(m_OpenDialogs.hwndMainDialog))
    CancelWindow(GetParent(m_OpenDialogs.hwndMainDialog));

  WriteLog("EndDriver(46) : ");
  if (panel) km::driver::ModuleHelpDll().RuvHelpA(nullptr, panel->GetHelpFile(), HELP_QUIT, 0);

  WriteLog("EndDriver(50) : ");
  WriteLog("EndDriver(52) : ");
  for (HANDLE* handle : {&pM->m_hMutexModel, &pM->m_hMutexDevice}) {
    if (!*handle) continue;
    ReleaseMutex(*handle);
    CloseHandle(*handle);
    *handle = nullptr;
  }

  if (pM->m_lHostLanguage > 0 && SDKRtCurrentLanguage(0) != pM->m_lHostLanguage)
    SDKRtCurrentLanguage(pM->m_lHostLanguage);

  if (m_bStarted && m_bDeviceInitialised) {
    try {
      if (SDKTagBaseC* tag = FindTagByName("NotSeparateButton")) tag->SetDefault();
      // The panel's start lamp goes out with the driver; not while another thread's device lock
      // still waits on the still-image thread (the device held elsewhere): the end stays bounded.
      if (!DeviceLock().IsRequestWaiting()) ExchangeScanValue(0);
    } catch (...) {
    }
  }

  WriteLog("EndDriver(77) : ");
  if (pM->m_hStatusWindow) {
    SendMessage(pM->m_hStatusWindow, WM_CLOSE, 0, 0);
    pM->m_hStatusWindow = nullptr;
  }

  // The still-image thread ends before the device and the virtual scanner go, so nothing it may
  // still be using is released under it.
  EndStiThread();

  WriteLog("EndHookDriver start");
  try {
    EndHookDriver();
  } catch (int32_t iCode) {
    LogPrintf("EndHookDriver %d", static_cast<int>(iCode));
  }
  WriteLog("EndHookDriver end");
  try {
    SDKDriverBaseC::EndDriver();
  } catch (int32_t iCode) {
    LogPrintf("EndDriver kit end %d", static_cast<int>(iCode));
  }

  if (pM->m_lpExtendedTags) {
    LogPrintf("EndDriver(91) : delete [] pM->m_lpExtendedTags 0x%08x", LoggedAddress(pM->m_lpExtendedTags.get()));
    pM->m_lpExtendedTags.reset();
  }
  pM->m_nExtendedTags = 0;
  pM->m_nExtendedTagsCapacity = 0;
  if (pM->m_CommandData.pSimulationImage || !pM->m_SimulationImageData.empty()) {
    LogPrintf("EndDriver(95) : delete pM->m_pSimulationImageData 0x%08x", LoggedAddress(pM->m_CommandData.pSimulationImage));
    std::vector<BYTE>().swap(pM->m_SimulationImageData);
    pM->m_CommandData.pSimulationImage = nullptr;
    pM->m_CommandData.dwSimulationSize = 0;
    pM->m_CommandData.dwSimulationDelivered = 0;
  }
  if (pM->m_lpBatchScanSize) {
    LogPrintf("EndDriver(96) : delete pM->m_lpBatchScanSize 0x%08x", LoggedAddress(pM->m_lpBatchScanSize.get()));
    pM->m_lpBatchScanSize.reset();
  }
  DestroyScanPanel();
  if (pM->m_pRuvPanel) {
    LogPrintf("EndDriver(99) : delete pM->m_pRuvPanel 0x%08x", LoggedAddress(pM->m_pRuvPanel));
    delete pM->m_pRuvPanel;
    pM->m_pRuvPanel = nullptr;
  }

  GammaShadingC::FreeShadingData(&m_pGammaShading->ShadingData());
  GammaShadingC::FreeGammaColorData(&m_pGammaShading->GammaFront());
  GammaShadingC::FreeGammaColorData(&m_pGammaShading->GammaBack());

  WriteLog("EndDriver(139) : ");
  ClearPageBuffers(1, 1);
  WriteLog("EndDriver(141) : ");
  if (m_lpregGeneral) {
    LogPrintf("EndDriver(143) : delete m_lpregGeneral 0x%08x", LoggedAddress(m_lpregGeneral.get()));
    m_lpregGeneral.reset();
  }
  m_SettingsList.clear();
  DriverToButtonAppNotify(1);
  std::atomic_ref<BYTE>(pM->m_bDriverTerminated).store(0);
  WriteLog("EndDriver End");
}
