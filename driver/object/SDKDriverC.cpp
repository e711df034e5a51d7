// The common driver class: construction, destruction and its small answers.
#include "driver/object/SDKDriverC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/core/ModelDefinition.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/core/SharedFilesLoadLibrary.h"
#include "driver/object/DriverList.h"
#include "driver/object/DriverModule.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/handles.h"
#include "platform/sync.h"
#include "platform/ui/window.h"

namespace {

// A delete of a driver-owned object, as the driver log shows it.
void LogDelete(int iLine, const char* pszWhat, const void* pObject) {
  LogPrintf("sdkdriverc(%d) : delete %s 0x%08x", iLine, pszWhat,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject)));
}

}  // namespace

SDKDriverC::SDKDriverC()
    : VirtualScanIoC(*this, *this),
      PelmoTagDriverC(static_cast<SDKTagDriverC&>(*this)),
      m_Tags(*this) {
  m_OpenDialogs.pDriver = this;
  SetThreadLogName("APPLI   ");
  m_pHeldLogLines = std::make_unique<HeldLogLinesScope>();
  pM.reset(SDKNewThrow<DriverPrivateData>());
  pM->m_pDriver = this;
  MakeLifeObjects();
  SuSetExceptionHandler();
  km::driver::DriverList::Module().Add(this);

  // Nothing is running and nothing is held yet.
  pM->m_bTwainMode = 0;
  pM->m_bStopRequest = 0;
  pM->m_bStopRequested = 0;
  pM->m_bStopKeyDeferred = 0;
  pM->m_pRuvPanel = nullptr;
  pM->m_lpExtendedTags.reset();
  pM->m_nExtendedTags = 0;
  pM->m_nExtendedTagsCapacity = 0;
  pM->m_hEndEvent = nullptr;
  pM->m_hMutexModel = nullptr;
  pM->m_hMutexDevice = nullptr;
  pM->m_uDriverTimer = 0;
  pM->m_CommandData.pSimulationImage = nullptr;
  pM->m_lpBatchScanSize.reset();
  pM->m_pPageFrontImageBuffer.reset();
  pM->m_pPageBackImageBuffer.reset();
  for (LONG& l : pM->m_alWindowValues) l = 0;
  pM->m_wWindowWord = 0;

  // The control library is optional: without it its controls are simply absent.
  pM->m_hControlLibrary = SharedFilesLoadLibrary("ruvctrl.dll", nullptr, 0);
  std::memset(pM->m_abBlock160, 0, sizeof(pM->m_abBlock160));
}

SDKDriverC::~SDKDriverC() {
  // No command of the panel library reaches the driver from here on (the model's class withdrew
  // it already; a driver of this class alone withdraws here).
  m_PanelHost.Withdraw();
  // A batch still running uses this part of the object.
  EndBatch();
  // A driver closed without its end: its timer, still-image thread and mutexes go here.
  StopDriverTimer();
  EndStiThread();
  for (HANDLE* handle : {&pM->m_hMutexModel, &pM->m_hMutexDevice}) {
    if (!*handle) continue;
    ReleaseMutex(*handle);
    CloseHandle(*handle);
    *handle = nullptr;
  }
  if (pM->m_pPageFrontImageBuffer) {
    LogDelete(58, "pM->m_pPageFrontImageBuffer", pM->m_pPageFrontImageBuffer.get());
    pM->m_pPageFrontImageBuffer.reset();
  }
  if (pM->m_pPageBackImageBuffer) {
    LogDelete(59, "pM->m_pPageBackImageBuffer", pM->m_pPageBackImageBuffer.get());
    pM->m_pPageBackImageBuffer.reset();
  }
  // A driver closed without its end still owns the panel.
  if (pM->m_pRuvPanel) {
    LogDelete(61, "pM->m_pRuvPanel", pM->m_pRuvPanel);
    delete pM->m_pRuvPanel;
    pM->m_pRuvPanel = nullptr;
  }
  km::driver::DriverList::Module().Remove(this);
  if (pM->m_hControlLibrary) {
    FreeLibrary(pM->m_hControlLibrary);
    pM->m_hControlLibrary = nullptr;
  }
  ClearThreadLogName();
  LogDelete(67, "pM", pM.get());
  pM.reset();
}

const SDKDefValueEntry* SDKDriverC::GetDefaultValueTable() { return km::driver::ModelDefinitionTable(); }

bool SDKDriverC::IsDialogOpen() { return m_OpenDialogs.IsAnyDialogOpen(); }

HMODULE SDKDriverC::GetModuleHandle() { return SDKDriverBaseC::GetModuleHandle(); }

HWND SDKDriverC::CurrentDialogWindow() { return m_hwndDialog; }

uint32_t SDKDriverC::GetHelpContextId(int32_t lDialogId) { return km::driver::DefaultHelpContextId(lDialogId); }

int32_t SDKDriverC::SuSetExceptionHandler() {
  return m_SupportRecord.SuSetExceptionHandler(
      km::driver::SettingsIni::GetInt(km::driver::kOptionsSection, "ExceptionHandler"));
}

// ---- Device operations ----

int32_t SDKDriverC::SetTimeout(int32_t iMilliseconds) { return SetDeviceTimeout(iMilliseconds); }

void SDKDriverC::CheckResult(int32_t iCode, void* pStatusRecord) { CheckDeviceResult(iCode, pStatusRecord); }

int32_t SDKDriverC::OptionInt(km::driver::NumberKey key, int32_t iDefault) {
  return km::driver::SettingsIni::GetInt(km::driver::kOptionsSection, key, iDefault);
}

// The driver's own line size (GetByteSync), with the settings' bits per sample.
int32_t SDKDriverC::GetByteSyncOf(int32_t iResolution, int32_t bNoOrientation, int32_t bPlainWidth,
                                  int32_t lSamplesPerPixel) {
  return GetByteSync(iResolution, bNoOrientation != 0, bPlainWidth != 0, lSamplesPerPixel, 0);
}

void SDKDriverC::GetMaxScanSize(SDKRatC& width, SDKRatC& length) {
  width = m_MaxWidth;
  length = m_MaxLength;
}

// ---- Settings ----

namespace {

// Runs op once for a tag not kept per window or while a window is selected; else for the common
// values (side 0) and then for every window of the side, -m .. n without 0, selecting each
// through Window, and selects the common window again at the end. A failing op ends the walk:
// the common window is selected again and the failure passes on.
//
// bCommonStoresWindows: op at the common window stores for the first front and back windows
// only (the checked set of a long or text tag with full access, StoreFrontAndBack), which the
// walk over the side's windows stores again right after: the walk alone stores every window, once.
template <class Op>
void ApplyToWindows(SDKDriverC& driver, SDKTagBaseC& tag, int32_t iSide, Op op, bool bCommonStoresWindows = false) {
  if (!tag.IsPerWindow() || !tag.AppliesToAllWindows() || !driver.pM) {
    op();
    return;
  }
  if (iSide == PELMO_SIDE_ALL && !bCommonStoresWindows) op();
  const int32_t lFirst = iSide == PELMO_SIDE_FRONT ? 1 : -driver.pM->m_nWindowCountBackMax;
  const int32_t lLast = iSide == PELMO_SIDE_BACK ? -1 : driver.pM->m_nWindowCountFrontMax;
  // While the tag defaults every version, the windows its walk comes to after the common one get
  // their own default there: a store now would only be overwritten. Found at the common window.
  std::vector<int32_t> revisited;
  if (SDKTagBaseC* window = driver.GetWindowTag()) {
    for (int32_t w = lFirst; w <= lLast; ++w)
      if (w != 0 && tag.DefaultWalkComesTo(*window, w)) revisited.push_back(w);
  }
  try {
    for (int32_t w = lFirst; w <= lLast; ++w) {
      if (w == 0 || std::find(revisited.begin(), revisited.end(), w) != revisited.end()) continue;
      driver.SelectWindowValue(w);
      op();
    }
  } catch (...) {
    try {
      driver.SelectWindowValue(0);
    } catch (...) {
      // the set's failure is the one reported
    }
    throw;
  }
  driver.SelectWindowValue(0);
}

// Whether the checked set of tag at the common window stores only the first front and back
// windows: a long or text tag's checked set does so with full access (it cannot skip a window as
// unavailable); a rational tag's stores the common values themselves.
template <class Typed>
bool CheckedSetStoresWindows(SDKDriverC& driver, SDKTagBaseC& tag) {
  return driver.GetIgnoreAvailability() && dynamic_cast<Typed*>(&tag) != nullptr;
}

}  // namespace

void SDKDriverC::TagApplyToWindowsLong(SDKTagBaseC& tag, int32_t index, int32_t lValue, int32_t iSide) {
  ApplyToWindows(*this, tag, iSide, [&] { tag.SetLongCheck(index, lValue); },
                 CheckedSetStoresWindows<SDKTagLongC>(*this, tag));
}

void SDKDriverC::TagApplyToWindowsRational(SDKTagBaseC& tag, int32_t index, const SDKRatC& value, int32_t iSide) {
  ApplyToWindows(*this, tag, iSide, [&] { tag.SetRationalCheck(index, value); });
}

void SDKDriverC::TagApplyToWindowsAscii(SDKTagBaseC& tag, const char* pszText, int32_t iSide) {
  ApplyToWindows(*this, tag, iSide, [&] { tag.SetAsciiCheck(pszText); },
                 CheckedSetStoresWindows<SDKTagAsciiC>(*this, tag));
}

void SDKDriverC::TagApplyToWindowsUserLong(SDKTagBaseC& tag, int32_t index, int32_t lValue, int32_t iSide) {
  ApplyToWindows(*this, tag, iSide, [&] { tag.UserSetLong(index, lValue); });
}

void SDKDriverC::TagApplyToWindowsUserRational(SDKTagBaseC& tag, int32_t index, const SDKRatC& value,
                                               int32_t iSide) {
  ApplyToWindows(*this, tag, iSide, [&] { tag.UserSetRational(index, value); });
}

void SDKDriverC::TagApplyToWindowsUserAscii(SDKTagBaseC& tag, const char* pszText, int32_t iSide) {
  ApplyToWindows(*this, tag, iSide, [&] { tag.UserSetAscii(pszText); });
}

int32_t SDKDriverC::FrontWindowIndex(SDKTagBaseC& tag) {
  if (!tag.IsPerWindow()) return 0;
  const int32_t w = GetWindowValue();
  if (w == 0) return 1;
  return w > 0 ? w : -w;
}

int32_t SDKDriverC::BackWindowIndex(SDKTagBaseC& tag) {
  if (!tag.IsPerWindow()) return 0;
  const int32_t w = GetWindowValue();
  if (w == 0) return -1;
  return w > 0 ? -w : w;
}

int32_t SDKDriverC::SendSettingsToPanel(uint16_t wTagID, int32_t iCode) {
  km::driver::RuvPanelC* panel = pM ? pM->m_pRuvPanel : nullptr;
  if (!panel || m_bPanelNotify.load() == 0 || m_bSendingToPanel || !m_bStarted) return 0;
  // A panel that shows no settings outside a prescan is left alone.
  if ((panel->GetCreationFlags() & (0x4 | 0x8)) && !pM->m_bPanelPrescan.load()) return 0;
  // The panel shows the common settings and the first window's.
  const int32_t lWindow = GetWindowValue();
  if (lWindow != 0 && lWindow != 1) return 0;
  m_bSendingToPanel = 1;
  char szName[128] = "All Tags";
  if (wTagID != 0 && GetTagName(wTagID, szName, static_cast<int32_t>(sizeof(szName)), 0) <= 0)
    std::snprintf(szName, sizeof(szName), "%08x", static_cast<unsigned>(wTagID));
  LogPrintf("SendSettingsToPanel %s", szName);
  int32_t result = 0;
  // The panel's push works the settings out through the read memo itself (ScanPanelSinkC).
  try {
    result = panel->SendSettings(wTagID, iCode);
  } catch (...) {
    m_bSendingToPanel = 0;
    throw;
  }
  m_bSendingToPanel = 0;
  LogPrintf("SendSettingsToPanel return %d", static_cast<int>(result));
  return result;
}

int32_t SDKDriverC::GetScanPanelKind() {
  return static_cast<int32_t>(GetScanPanelState(0) & 0xF);
}

uint32_t SDKDriverC::GetScanPanelState(int32_t lWhich) {
  km::driver::RuvPanelC* panel = pM ? pM->m_pRuvPanel : nullptr;
  return panel ? panel->GetPanelKind(lWhich) : 0;
}
