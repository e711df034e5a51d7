// Opening a driver instance, the device-name matches the transport calls while it looks for the
// scanner, and the host language against the maker's language list.
#include <cstdio>
#include <cstring>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/helpers/HelpFunctions.h"
#include "driver/object/DriverModule.h"
#include "driver/object/MakerFolders.h"
#include "driver/object/SDKDriverC.h"
#include "driver/ui/ScanPanelSinkC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/device/ScsiIoTypeSTI.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

using km::driver::SettingsIni;

constexpr int32_t kEnglishUs = 1033;
constexpr int32_t kDefaultBufferMegabytes = 64;
constexpr DWORD kMegabyte = 1048576;
constexpr char kLanguageList[] = "ruvlang.lst";

}  // namespace

// The model's host-language option, the scan panel and the driver log follow the module's
// section of the settings.
void SDKDriverC::NewDriver() {
  WriteLog("NewDriver Start");
  km::driver::RaiseOpenInstanceCount();
  m_bOpenCounted = true;
  SDKDriverBaseC::NewDriver();
  // The driver is whole: the panel library's commands may reach it from here to its end.
  m_PanelHost.Register();

  pM->m_pPageFrontImageBuffer.reset(SDKNew<PageBuffer>());
  pM->m_pPageBackImageBuffer.reset(SDKNew<PageBuffer>());

  const std::string section = km::driver::ModuleSection();
  if (km::driver::SetLocaleEnable() != 0) {
    SDKRtCurrentLanguage(SettingsIni::GetInt(section.c_str(), "iLanguage", SDKRtCurrentLanguage(0)));
  }

  delete pM->m_pRuvPanel;
  pM->m_pRuvPanel = SDKNew<km::driver::ScanPanelSinkC>(*this, &PanelHost(), section.c_str());

  pM->m_lPanelState = 0;
  m_bScanCancel = false;
  m_bScanStop = false;
  pM->m_bTwainMode = 0;

  ApplyLogSwitches(section.c_str());
  // What was read before the switches (the host profile as the driver was made, the language,
  // the switches themselves) has its lines written now that the log is on.
  WriteHeldLogLines();
  m_pHeldLogLines.reset();
  if (GetWriteLogMode() != 0) {
    if (const char* version = SDKLoadString(128)) WriteLog(version);
    if (pM->m_pRuvPanel) {
      LogPrintf("Ruvpanel.dll Version %s", pM->m_pRuvPanel->GetVersionText().c_str());
      WriteLog(km::driver::RuvPanelC::DescriptionText());
    }
  }

  ClearPageBuffers(1, 1);
  SetStartValues(section.c_str());
  WriteLog("NewDriver End");
}

// "WriteLog" switches the driver log and the log library on; "MICRLog" the log file alone.
void SDKDriverC::ApplyLogSwitches(const char* pszSection) {
  const int32_t lWriteLog = SettingsIni::GetInt(pszSection, "WriteLog", 0);
  SetWriteLogMode(static_cast<WORD>(lWriteLog));
  pM->m_bPanelLogEnabled = lWriteLog != 0 ? 1 : 0;
  pM->m_PanelLog.Enable(lWriteLog != 0);
  if (lWriteLog != 0) pM->m_PanelLog.Write(nullptr);  // starts the library's log
  SetLogTimeMode(static_cast<WORD>(SettingsIni::GetInt(pszSection, "LogTimeMode", 0)));
  if (lWriteLog == 0 && SettingsIni::GetInt(pszSection, "MICRLog", 0) != 0) SetWriteLogMode(1);
  const bool bWriteImage = SettingsIni::GetInt(pszSection, "WriteImage", 0) != 0;
  SetWriteImage(bWriteImage ? 1 : 0);
  if (bWriteImage) ClearBinaryImageName();
}

void SDKDriverC::SetStartValues(const char* pszSection) {
  // The record's start values keep the page buffers made above.
  std::unique_ptr<PageBuffer> front = std::move(pM->m_pPageFrontImageBuffer);
  std::unique_ptr<PageBuffer> back = std::move(pM->m_pPageBackImageBuffer);
  pM->SetNewDriverValues();
  pM->m_pPageFrontImageBuffer = std::move(front);
  pM->m_pPageBackImageBuffer = std::move(back);

  int32_t lMegabytes = SettingsIni::GetInt(pszSection, "BufferSize", kDefaultBufferMegabytes);
  if (lMegabytes < 0) lMegabytes = kDefaultBufferMegabytes;
  const DWORD dwLimit = static_cast<DWORD>(lMegabytes) * kMegabyte;
  if (pM->m_pPageFrontImageBuffer) pM->m_pPageFrontImageBuffer->SetMemoryLimit(dwLimit);
  if (pM->m_pPageBackImageBuffer) pM->m_pPageBackImageBuffer->SetMemoryLimit(dwLimit);

  pM->m_lHostLanguage = SDKRtCurrentLanguage(0);
  if (!IsLanguageSupported(pM->m_lHostLanguage)) SDKRtCurrentLanguage(kEnglishUs);
  // The module's help library, which shows every help of the process, learns the module and
  // the language its help is in.
  const km::driver::HelpDll& help = km::driver::ModuleHelpDll();
  help.SetModuleHandle(GetModuleHandle());
  help.SetLanguageId(static_cast<uint16_t>(SDKRtCurrentLanguage(0)));

  m_bPanelNotify = 1;
  m_bSendingToPanel = 0;
  m_hStiThread = nullptr;
  m_dwStiThreadId = 0;
  m_hStiThreadReady = nullptr;
  m_dwFilterState = 0;
  m_dwCustomFilterThreadId = 0;
  m_hFilterThread = nullptr;
  m_bFilterThreadEnded = 0;

  pM->m_bPrescan = 0;
  ResetBatchState();
  for (SDKRatC& r : pM->m_HardPaperSizeDetect) r = SDKRatC(0);
  m_bScanning = false;
  AllReset(0, 0xFFFF);
  SuRestoreBuffer();
  pM->m_CommandData.wBaseResolution = static_cast<uint16_t>(ModelConstant());
}

bool SDKDriverC::Match(const char* pszExpected, const char* pszMask, int32_t iLength) {
  const bool bMatch = SDKSTIPassthroughC::Match(pszExpected, pszMask, iLength);
  if (GetWriteLogMode() != 0) {
    LogPrintf("Match(\"%s\", \"%s\", %d) return %d", pszExpected ? pszExpected : "", pszMask ? pszMask : "",
              static_cast<int>(iLength), bMatch ? 1 : 0);
    LogPrintf("%s ID = %d", pszExpected ? pszExpected : "", static_cast<int>(GetDeviceIndex()));
  }
  return bMatch;
}

bool SDKDriverC::MatchSTI(const void* pRecord) {
  if (!pRecord) return MatchSTIName(nullptr);
  return MatchSTIName(static_cast<const StiDeviceRecord*>(pRecord)->szDescription);
}

bool SDKDriverC::MatchSTIName(const char* pszDeviceName) {
  LogPrintf("MatchSTI(\"%s\")", pszDeviceName ? pszDeviceName : "(null)");
  if (!pszDeviceName) {
    WriteLog("MatchSTI return 0 because devicename is NULL");
    return false;
  }
  const StiDeviceEntry* pList = GetStiDeviceList();
  if (!pList) {
    WriteLog("MatchSTI return 0 because lpDeviceList is NULL");
    return false;
  }
  const std::string section = km::driver::ModuleSection();
  const int32_t lSti = SettingsIni::GetInt(section.c_str(), "Sti", 1);
  const bool bScsi = SettingsIni::GetInt(section.c_str(), "StiScsi", lSti) != 0;
  const bool bUsb = SettingsIni::GetInt(section.c_str(), "StiUsb", lSti) != 0;
  LogPrintf("bStiScsiEnabled=%d, bStiUsbEnabled=%d", bScsi ? 1 : 0, bUsb ? 1 : 0);

  for (const StiDeviceEntry* entry = pList; entry->pszDescription; ++entry) {
    if (lstrcmpi(entry->pszDescription, pszDeviceName) != 0) continue;
    bool bEnabled = false;
    if (entry->lConnectionType == kStiConnectionScsi) {
      bEnabled = bScsi;
    } else if (entry->lConnectionType == kStiConnectionUsb) {
      bEnabled = bUsb;
    } else {
      break;
    }
    LogPrintf("MatchSTI return %d", bEnabled ? 1 : 0);
    if (bEnabled) m_lStiDeviceId = entry->lDeviceId;
    return bEnabled;
  }
  WriteLog("MatchSTI return 0 because not found");
  return false;
}

const StiDeviceEntry* SDKDriverC::GetStiDeviceList() { return nullptr; }

// The list maps a language id to a key ("Languages"); the module's section says 1 or 0 for the
// key, and "Common" says 1 for the languages every module has.
bool SDKDriverC::IsLanguageSupported(int32_t lLanguage) {
  std::string folder;
  if (km::driver::GetMakerFolder(static_cast<int32_t>(km::driver::MakerFolder::SharedFiles), folder) !=
      ERROR_SUCCESS)
    return true;
  const std::string list = folder + kLanguageList;
  if (GetFileAttributes(list.c_str()) == INVALID_FILE_ATTRIBUTES) return true;

  auto keyOf = [&list](int32_t lId) {
    const std::string id = std::to_string(lId);
    char key[256] = "";
    GetPrivateProfileString("Languages", id.c_str(), id.c_str(), key, sizeof(key), list.c_str());
    return std::string(key);
  };
  const std::string full = keyOf(lLanguage & 0xFFFF);
  const std::string primary = keyOf(lLanguage & 0x3FF);
  const std::string section = km::driver::ModuleSection();
  auto entry = [&list](const std::string& listSection, const std::string& key, int32_t lDefault) {
    return km::driver::TakeFileNumber(
        "<language key>", km::platform::GetPrivateProfileNumber(listSection.c_str(), key.c_str(), list.c_str()),
        lDefault, key.c_str());
  };
  const int64_t a = entry(section, full, -1);
  const int64_t b = entry(section, primary, -1);
  if (a == 1 || b == 1) return true;
  if (a == 0 || b == 0) return false;
  return entry("Common", full, 0) == 1 || entry("Common", primary, 0) == 1;
}
