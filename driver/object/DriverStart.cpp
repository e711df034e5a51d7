// Starting and restarting a driver instance, and the scanner-button application's notice.
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "driver/core/ModelDefinition.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/core/SharedFilesLoadLibrary.h"
#include "driver/object/DriverModule.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/stdtags/ConnectionTags.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace {

using km::driver::SettingsIni;

constexpr int32_t kSimulatedTransferBytes = 0x10000;
constexpr int32_t kTransferReserve = 32;
constexpr UINT kDriverTimerPeriod = 300000;
constexpr size_t kPathChars = 260;
constexpr char kModelName[] = "KM-310";

[[noreturn]] void ThrowStart(int iLine, int32_t iCode) {
  LogPrintf("DriverStart(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

// A tag of the driver by name; null when the driver has none.
SDKTagBaseC* Tag(SDKDriverC& driver, const char* pszName) { return driver.FindTagByName(pszName); }

void SetTagLong(SDKDriverC& driver, const char* pszName, int32_t lValue) {
  if (SDKTagBaseC* tag = Tag(driver, pszName)) tag->SetLong(0, lValue);
}

// The largest value a tag's choices permit; 0 without choices.
SDKRatC LargestChoice(SDKTagBaseC* pTag) {
  SDKRatC largest(0);
  if (!pTag) return largest;
  SDKChoiceHolderC holder;
  pTag->GetChoice(holder);
  if (!holder.Get()) return largest;
  const SDKChoiceBaseC& choices = *holder.Get();
  if (choices.IsRange()) return choices.GetRational(-2);
  for (int32_t i = 0; i < choices.GetCount(); ++i) {
    const SDKRatC value = choices.GetRational(i);
    if (value > largest) largest = value;
  }
  return largest;
}

// The single-instance mutexes one start took; given back unless the start completes.
struct StartMutexes {
  DriverPrivateData& data;
  bool bTaken = false;

  ~StartMutexes() {
    if (bTaken) Release(data);
  }
  static void Release(DriverPrivateData& data) {
    for (HANDLE* handle : {&data.m_hMutexModel, &data.m_hMutexDevice}) {
      if (!*handle) continue;
      ReleaseMutex(*handle);
      CloseHandle(*handle);
      *handle = nullptr;
    }
  }
};

// The start's answer for a mutex of this name that cannot be opened or made, logged with the last
// error: a start without its mutexes would not keep a second one out. Another process keeps one of
// its lock files locked: the driver is in use; the wait for it was ended: cancelled; a lock file or
// the lock folder is no regular file or folder of this user's (a link, a FIFO, a folder): no other
// program holds the driver, the file cannot be opened as a lock, which the host can name.
// The process out of descriptors (or memory) cannot open the lock files either: no other program
// holds the driver, the files cannot be opened.
int32_t MutexFailure(const std::string& name) {
  const DWORD error = GetLastError();
  int32_t lAnswer = ZON_ERR_DRIVERBUSY;
  const char* pszAnswer = "ZON_ERR_DRIVERBUSY";
  switch (error) {
    case ERROR_OPERATION_ABORTED:
      lAnswer = ZON_ERR_CANCEL;
      pszAnswer = "ZON_ERR_CANCEL";
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_TOO_MANY_OPEN_FILES:
      lAnswer = ZON_ERR_OPEN;
      pszAnswer = "ZON_ERR_OPEN";
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
      lAnswer = ZON_ERR_NOMEM;
      pszAnswer = "ZON_ERR_NOMEM";
      break;
    default:
      break;
  }
  LogPrintf("%s: mutex %s cannot be opened (error %lu%s)", pszAnswer, name.c_str(), static_cast<unsigned long>(error),
            error == ERROR_TOO_MANY_OPEN_FILES ? ": too many open files" : "");
  return lAnswer;
}

// Opens the mutex of this name when another user holds it: then logs it and answers the start's
// error, as for one that cannot be opened; 0 when no one has it.
int32_t MutexInUse(const std::string& name) {
  HANDLE existing = OpenMutex(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  if (!existing) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : MutexFailure(name);
  CloseHandle(existing);
  LogPrintf("ZON_ERR_DRIVERBUSY: mutex %s", name.c_str());
  return ZON_ERR_DRIVERBUSY;
}

}  // namespace

void SDKDriverC::StartDriver() {
  WriteLog("StartDriver Start");
  const std::string module = km::driver::ModuleSection();
  const int32_t lPanelNotify = m_bPanelNotify.exchange(0);
  SetLockTimeout(SettingsIni::GetInt(module.c_str(), "LockTimeout"));
  DriverToButtonAppNotify(0);

  SDKDriverBaseC::StartDriver();
  RestoreHostIniDefaults();
  // The per-window list is fixed from here on; the presets know their registry key.
  Tags().WindowIndexedTags.Build();
  Tags().UserPreference.InitPresetKey();
  m_bPanelNotify.exchange(lPanelNotify);
  SendSettingsToPanel(0, 7);

  if (pM->m_hMutexModel || pM->m_hMutexDevice) ThrowStart(__LINE__, ZON_ERR_DRIVERBUSY);

  // From here on what the start takes is given back when a later step throws.
  StartMutexes mutexes{*pM};
  bool bThreadStarted = false;
  bool bTimerStarted = false;
  try {
    if (km::driver::OpenInstanceCount() == 1 && SuIsMultiStartChecked()) {
      const std::string section = GetSectionName();
      const std::string model = "RUV_MUTEX_" + section;
      const std::string device =
          IsSimulated() ? model + "_None" : model + "_" + std::to_string(static_cast<int>(GetDeviceIndex()));
      if (const int32_t lInUse = MutexInUse(model)) ThrowStart(__LINE__, lInUse);
      pM->m_hMutexModel = CreateMutex(nullptr, FALSE, model.c_str());
      if (!pM->m_hMutexModel) ThrowStart(__LINE__, MutexFailure(model));
      mutexes.bTaken = true;
      if (const int32_t lInUse = MutexInUse(device)) ThrowStart(__LINE__, lInUse);
      pM->m_hMutexDevice = CreateMutex(nullptr, FALSE, device.c_str());
      if (!pM->m_hMutexDevice) ThrowStart(__LINE__, MutexFailure(device));
    }

    PrepareStiDevice();

    // Both sizes stay within what one READ can say (their rows of the driver's numbers); the
    // page's reads take a whole line at least whatever they say.
    int32_t lTransfer = IsSimulated() ? kSimulatedTransferBytes : GetMaxTransferBytes(GetHostAdapter());
    lTransfer = SettingsIni::GetInt(module.c_str(), "MaxTransferBytes", lTransfer - kTransferReserve);
    if (pM->m_lTransferGranule > 0) lTransfer -= lTransfer % pM->m_lTransferGranule;
    pM->m_MaxTransferBytes = lTransfer;
    pM->m_lNoDefinitionTransferBytes = SettingsIni::GetInt(module.c_str(), "NoDefinitionTransferBytes");
    LogPrintf("m_MaxTransferBytes = %d", static_cast<int>(pM->m_MaxTransferBytes));
    LogPrintf("m_lNoDefinitionTransferBytes = %d", static_cast<int>(pM->m_lNoDefinitionTransferBytes));

    OpenVirtualScanner();
    ComputeMaxScanArea();

    if (std::unique_ptr<SDKDefValueC> def = km::driver::CreateDefValues(*this)) {
      FeatureRange& range = pM->m_BrightnessRange;
      if (def->GetLong(1001, 0) != 0 || def->GetLong(1101, 0) != 0 || def->GetLong(1201, 0) != 0) {
        range = {1, 1, def->GetLong(4000, 255), def->GetLong(4002, 128)};
      } else {
        range = {};
      }
    }

    pM->SetStartValues();
    pM->m_BatchScanState.bObjectPosition = 1;
    pM->m_ScannerSeparation.SetNone();
    pM->m_PanelCache.bValid = 0;
    const SDKTagBaseC* documentPlace = Tag(*this, "DocumentPlace");
    for (LONG& place : pM->m_alDocumentPlace)
      place = documentPlace ? const_cast<SDKTagBaseC*>(documentPlace)->GetLong(0) : 0;

    const int32_t lNoPage = SettingsIni::GetInt(module.c_str(), "NoPageTimer");
    LogPrintf("m_NoPageTimer.TimerSet(%d)", static_cast<int>(lNoPage));
    pM->m_NoPageTimer.m_dwTimeout = static_cast<DWORD>(lNoPage);
    const int32_t lPanelWait = SettingsIni::GetInt(module.c_str(), "ManualFeedPaneWaitTimer");
    LogPrintf("m_ManualFeedPanelWait.TimerSet(%d)", static_cast<int>(lPanelWait));
    pM->m_ManualFeedPanelWait.TimerSet(static_cast<DWORD>(lPanelWait));

    ComputeScanAreaOfSide(nullptr, 1, 0);  // the front
    ComputeScanAreaOfSide(nullptr, 0, 0);  // the back

    pM->m_lJpegQuality = SettingsIni::GetInt(module.c_str(), "JPEG_CompressionArgument");
    SetTagLong(*this, "JpegCompressionFactor", pM->m_lJpegQuality);

    StartStiThread();
    bThreadStarted = m_hStiThread != nullptr;

    pM->m_lSeparation = 0;
    CacheResolutionLimits();
    const int32_t lXMax = pM->m_XResolutionMax.ToLong();
    const int32_t lYMax = pM->m_YResolutionMax.ToLong();
    if (lXMax > 0 && m_lMaxWidthPixels > 0) m_MaxWidth = SDKRatC(m_lMaxWidthPixels, lXMax);
    if (lYMax > 0 && m_lMaxLengthPixels > 0) m_MaxLength = SDKRatC(m_lMaxLengthPixels, lYMax);
    // The resolutions' derived values: the area limits at the resolutions the start leaves.
    Tags().XResolution.UpdateAreaLimits();
    Tags().YResolution.UpdateAreaLimits();

    StartDriverHook();
    try {
      InitializeScanner();
    } catch (int32_t iCode) {
      LogPrintf("InitializeScanner throw %d at StartDriver", static_cast<int>(iCode));
    }
    InitializeVariable();
    pM->m_bDriverTerminated = 0;

    if (km::driver::RuvPanelC* panel = pM->m_pRuvPanel) {
      panel->UnlockNotificationMessage();
      // The panel learns the device's address with the scanner information its creation sends.
      if (IsSimulated())
        panel->SetPanelColors(0, 0, 0, 0);
      else
        panel->SetPanelColors(GetHostAdapter(), GetDeviceIndex(), GetLun(), IsStiDevice() ? 1 : 0);
      CreateScanPanel(0);
      SendPanelEvent18(0);
    }

    WriteLog("StartDriver m_bUseAdditionalFilterThread = true");
    m_PageFlow.SetUseAdditionalFilterThread(true);

    m_lpregGeneral.reset(new (std::nothrow) CRegistryKey);
    if (!m_lpregGeneral) ThrowStart(__LINE__, ZON_ERR_NOMEM);
    const std::string general = "Software\\Tarvex Imaging Inc.\\" + GetSectionName() + "\\General";
    // Made when missing: the debug switches and the SCSI time-out of a fresh profile live here.
    m_lpregGeneral->Create(HKEY_CURRENT_USER, general.c_str());
    const DWORD dwTimeout = km::driver::GeneralNumber(m_lpregGeneral.get(), "SCSI Timeout");
    if (dwTimeout != 0) DeviceSetTimeout(static_cast<int32_t>(dwTimeout));

    ClearFilterState();
    ServiceDataRecord service{};
    ReadServiceData(&service);

    // The prescan scratch file lives in the driver's folder private to this user, never under a
    // name others can predict in the shared temporary folder. Without that folder, or when the
    // path does not fit, the name stays empty.
    std::string folder;
    pM->m_szPrescanFile[0] = '\0';
    if (GetPrivateTempFolder(folder)) {
      const std::string prescan = folder + "~" + module + "_prescan.ini";
      if (prescan.size() < sizeof(pM->m_szPrescanFile))
        std::memcpy(pM->m_szPrescanFile, prescan.c_str(), prescan.size() + 1);
    }

    m_bScanCancel = false;
    m_bScanStop = false;
    std::atomic_ref<BYTE>(pM->m_bPanelKeyFlag).store(0);

    StartDriverTimer(kDriverTimerPeriod, false);
    bTimerStarted = true;
    SetTagLong(*this, "TagScannedPageCount", 0);
    SetTagLong(*this, "TagFeedCount", 0);

    ReadServiceData(&service);
    uint32_t dwIdentity = 0;
    const BYTE* copy = pM->m_CommandData.abServiceData;
    dwIdentity = copy[0] | (copy[1] << 8) | (copy[2] << 16) | (static_cast<uint32_t>(copy[3]) << 24);
    pM->m_lServiceIdentity = static_cast<LONG>(dwIdentity);

    if (SettingsIni::GetInt(module.c_str(), "RestoreSettings") != 0) {
      const std::string file = km::driver::ReadSetScanIni(module.c_str(), "SettingFileName", "").substr(0, kPathChars);
      if (!file.empty())
        TagRestoreFile(reinterpret_cast<uintptr_t>(module.c_str()), reinterpret_cast<uintptr_t>(file.c_str()));
    }

    pM->m_ReadStarted.ClearBoth();
    InquiryInfo info{};
    Inquiry(&info, false);
    pM->m_abFeedChecks[3] = (IsSimulated() || info.lUss != 0) ? 1 : 0;
    // Each double-feed zone is the one position 0.
    for (int iSensor = 0; iSensor < 3; ++iSensor) {
      for (int iEnd = 0; iEnd < 2; ++iEnd) {
        const int i = iSensor * 3 + iEnd;
        pM->m_anDfdZoneDefault[i] = pM->m_anDfdZoneMax[i] = pM->m_anDfdZoneMin[i] = 0;
        pM->m_anDfdZoneStep[i] = 1;
      }
    }
  } catch (...) {
    // The mutexes go with `mutexes`; the thread and the timer are stopped here.
    if (bTimerStarted) StopDriverTimer();
    if (bThreadStarted) EndStiThread();
    throw;
  }
  mutexes.bTaken = false;
  WriteLog("StartDriver End");
}

void SDKDriverC::PrepareStiDevice() {
  ScsiIoTypeSTI* sti = GetStiDevice();
  if (sti && !ScsiIoTypeSTI::IsWow64()) sti->Escape(nullptr, 0, 3, nullptr, 0);
  SetSenseLength(14);
}

void SDKDriverC::CacheResolutionLimits() {
  pM->m_XResolutionMax = LargestChoice(Tag(*this, "XResolution"));
  pM->m_YResolutionMax = LargestChoice(Tag(*this, "YResolution"));
  pM->m_bResolutionMaxValid = 1;
}

void SDKDriverC::ClearFilterState() { m_dwFilterState = 0; }

void SDKDriverC::DriverToButtonAppNotify(uint8_t bEnding) {
  km::driver::LibraryHolderC library("DriverToButtonApp.dll");
  using NotifyProc = int32_t (*)(const char*, uint8_t);
  auto notify = reinterpret_cast<NotifyProc>(library.Find("DriverToButtonApp3"));
  if (!notify) notify = reinterpret_cast<NotifyProc>(library.Find("DriverToButtonApp"));
  if (notify) notify(kModelName, bEnding);
}

void SDKDriverC::RestartDriver() {
  if (m_bScanning.load()) return;
  if (!CheckScannerConnection()) {
    WriteLog("RestartDriver disconnect");
    m_bReconnected = false;
    return;
  }
  if (m_bReconnected.load()) return;
  try {
    WriteLog("RestartDriver connect start");
    Uninit();
    Close();
    Init(0);
    const std::string connection =
        km::driver::ReadSetScanIni(km::driver::ModuleSection().c_str(), "Connection", "").substr(0, 256);
    Open(connection.c_str());
    if (auto* config = dynamic_cast<Config_1BaseC*>(StdTag(StdTagConfig_1))) {
      config->DiscardList();
      SDKChoiceHolderC holder;
      config->GetChoice(holder);
    }
    WriteLog("RestartDriver success");
    m_bReconnected = true;
  } catch (int32_t iCode) {
    LogPrintf("RestartDriver fail %d", static_cast<int>(iCode));
  }
}
