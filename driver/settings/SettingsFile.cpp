// The host's settings file: the model's save and restore around the kit's walk over the public
// settings, the default file of a TWAIN front end and the filters between the kit and the host's
// callbacks.
//
// Each request keeps the host's callback, the file name and the driver in a record of its own
// and hands that record to the kit as the callbacks' data, so the filters find everything in
// the call: two drivers may save or restore at the same time.
#include "driver/settings/SettingsFile.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "classlib/CritSec.h"
#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "classlib/ShellFolders.h"
#include "driver/settings/UserPreference.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/persist/SDKTagValueFiles.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "runtime/hostobjects.h"

namespace km::driver {

std::string DefaultSettingsFilePath() {
  if (SettingsIni::GetInt(ModuleSection().c_str(), "TwainSettingFile", 0) == 0) return {};

  char program[MAX_PATH + 1] = "";
  const DWORD length = GetModuleFileName(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::string file = program;
  const size_t slash = file.rfind('\\');
  if (slash == std::string::npos) return {};
  file.erase(0, slash);  // "\name.exe"
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.erase(dot);
  file += ".ini";

  char folder[MAX_PATH + 1] = "";
  if (CallSHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder) < 0) return {};
  // A folder that exists already, or cannot be made, is no reason to give up here: the host's
  // callback reports a file it cannot write.
  std::string path = folder;
  CreateDirectory(path.c_str(), nullptr);
  path += "\\Tarvex Imaging";
  CreateDirectory(path.c_str(), nullptr);
  path += "\\Twain";
  CreateDirectory(path.c_str(), nullptr);
  path += file;
  if (path.size() >= MAX_PATH) return {};
  return path;
}

// The key's parts are the caller's own, not kept for the process: each key of each driver's
// file is parsed as it is met, and drivers load their files on threads of their own.
SettingsFileKey ParseSettingsFileKey(const char* pszKey) {
  SettingsFileKey key;
  if (!pszKey) return key;
  const char* open = std::strchr(pszKey, '(');
  const char* dot = std::strchr(pszKey, '.');
  const char* end = open ? open : dot;
  key.name.assign(pszKey, end ? static_cast<size_t>(end - pszKey) : std::strlen(pszKey));
  if (open) key.lWindow = static_cast<int32_t>(std::strtol(open + 1, nullptr, 10));
  key.bLength = dot && lstrcmpi(dot, ".Length") == 0;
  return key;
}

}  // namespace km::driver

namespace {

using km::driver::SettingsFileKey;

// One save: the host's callback and the file name it is given.
struct SettingsSaveCall {
  SDKHostProfileWrite pfnHost;
  const char* pszFile;
};

// One restore: the host's callback, the file name, the driver, and whether the kit's pass sets
// the settings (its first pass only checks the file).
struct SettingsRestoreCall {
  SDKHostProfileRead pfnHost;
  const char* pszFile;
  PelmoDriverC* pDriver;
  bool bApply;
};

// The keys a bit of the restore-skip mask leaves untouched.
struct RestoreSkippedKeys {
  DWORD dwBit;
  const char* apszKeys[3];
};
constexpr RestoreSkippedKeys kRestoreSkippedKeys[] = {
    {0x1, {"ManualFeed", "FeedOption", "NotSeparateButton"}},
    {0x2, {"TagBlankSkip", nullptr, nullptr}},
    {0x4, {"TagPreScan", nullptr, nullptr}},
    {0x8, {"FeederJamless", nullptr, nullptr}},
};

bool IsRestoreSkippedKey(DWORD dwMask, const char* pszKey) {
  for (const RestoreSkippedKeys& row : kRestoreSkippedKeys) {
    if (!(dwMask & row.dwBit)) continue;
    for (const char* pszSkipped : row.apszKeys)
      if (pszSkipped && lstrcmpi(pszKey, pszSkipped) == 0) return true;
  }
  return false;
}

// The leading decimal number of a value text, 0 when there is none.
int32_t SettingsFileDecimal(const char* pszValue) {
  const long value = std::strtol(pszValue, nullptr, 10);
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

bool IsSettingsFileName(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names)
    if (name == candidate) return true;
  return false;
}

// The settings whose setters must see a restored value, applied as soon as it is read (the kit
// stores the value itself afterwards). Empty values apply nothing: the kit leaves their settings
// as they are, and so does this.
void ApplyRestoredValue(PelmoDriverC& driver, const char* pszKey, const SettingsFileKey& key, const char* pszValue) {
  PelmoTagSetC& tags = driver.Tags();
  if (std::strcmp(pszKey, "XPositionInch(0)(0)") == 0) {
    tags.PageSize.UpdateLimits();
    return;
  }
  if (!*pszValue) return;
  const std::string& name = key.name;
  if (name == "TagPreScan") {
    if (std::isdigit(static_cast<unsigned char>(*pszValue))) tags.TagPreScan.SetLong(0, SettingsFileDecimal(pszValue));
  } else if (IsSettingsFileName(name, {"BrightnessAuto", "BrightnessManual", "ContrastAuto", "ContrastManual"})) {
    SDKTagBaseC* tag = name == "BrightnessAuto"     ? static_cast<SDKTagBaseC*>(&tags.BrightnessAuto)
                       : name == "BrightnessManual" ? static_cast<SDKTagBaseC*>(&tags.BrightnessManual)
                       : name == "ContrastAuto"     ? static_cast<SDKTagBaseC*>(&tags.ContrastAuto)
                                                    : static_cast<SDKTagBaseC*>(&tags.ContrastManual);
    WindowGuard window(driver, key.lWindow);
    tag->UserSetLong(0, SettingsFileDecimal(pszValue));
  } else if (name == "PageSize") {
    tags.PageSize.SetAscii(pszValue);
  } else if (name == "UserPreference") {
    tags.UserPreference.SetAscii(pszValue);
  } else if (name == "ScanType") {
    tags.ScanType.SetLong(0, SettingsFileDecimal(pszValue));
  } else if (name == "TagBlankSkip") {
    tags.TagBlankSkip.SetLong(0, SettingsFileDecimal(pszValue));
  } else if (name == "ManualFeedEx") {
    tags.ManualFeedEx.SetLong(0, SettingsFileDecimal(pszValue));
  } else if (name == "NotSeparateButton") {
    tags.NotSeparateButton.SetLong(0, SettingsFileDecimal(pszValue));
  }
}

int32_t SettingsSaveFilter(const char* pszSection, const char* pszKey, const char* pszValue, const char* pszData) {
  const auto* call = reinterpret_cast<const SettingsSaveCall*>(pszData);
  if (GetWriteLogMode() != 0 && pszKey && pszValue) LogPrintf("  %s=%.255s", pszKey, pszValue);
  return call->pfnHost(pszSection, pszKey, pszValue, call->pszFile);
}

int32_t SettingsRestoreFilter(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszBuffer,
                      int32_t iSize, const char* pszData) {
  const auto* call = reinterpret_cast<const SettingsRestoreCall*>(pszData);
  PelmoDriverC& driver = *call->pDriver;
  // The operation panel's read holds the same lock: a value is read and applied whole.
  CCritSecLock hold(driver.pM->m_csPanelSettings);
  if (pszKey && IsRestoreSkippedKey(driver.pM->m_dwRestoreSkipMask, pszKey)) return 0;
  if (pszBuffer && iSize > 0) pszBuffer[0] = '\0';
  const int32_t result = call->pfnHost(pszSection, pszKey, pszDefault, pszBuffer, iSize, call->pszFile);
  // Only the setting pass applies, and only a value read whole: the kit asks again with more room
  // for a value that filled the buffer.
  if (!call->bApply || !pszKey || !pszBuffer || result < 0 || result >= iSize - 1) return result;
  pszBuffer[result] = '\0';
  if (GetWriteLogMode() != 0 && pszDefault) LogPrintf("  %s=%.255s (default=%s)", pszKey, pszBuffer, pszDefault);
  const SettingsFileKey key = km::driver::ParseSettingsFileKey(pszKey);
  if (key.bLength) return result;
  ApplyRestoredValue(driver, pszKey, key, pszBuffer);
  return result;
}

// The file a request writes or reads: the host's, or for a TWAIN front end that gives none the
// default settings file (still none when there is no default).
const char* SettingsRequestFile(PelmoDriverC& driver, uintptr_t lParam2, std::string& defaultFile) {
  const char* pszFile = reinterpret_cast<const char*>(lParam2);
  if (pszFile || !driver.IsTwainMode()) return pszFile;
  defaultFile = km::driver::DefaultSettingsFilePath();
  return defaultFile.empty() ? nullptr : defaultFile.c_str();
}

// Puts UserPreference's apply-on-select back on however the restore ends.
class ApplyOnSelectOffC {
 public:
  explicit ApplyOnSelectOffC(UserPreferenceDrvC& preference) : m_Preference(preference) {
    m_Preference.SetApplyOnSelect(false);
  }
  ~ApplyOnSelectOffC() { m_Preference.SetApplyOnSelect(true); }
  ApplyOnSelectOffC(const ApplyOnSelectOffC&) = delete;
  ApplyOnSelectOffC& operator=(const ApplyOnSelectOffC&) = delete;

 private:
  UserPreferenceDrvC& m_Preference;
};

// A setting set to its own value of index 0, so that its setter updates what depends on it.
template <class Tag>
void SetSettingAgain(Tag& tag) {
  tag.SetLong(0, tag.GetLong(0));
}

}  // namespace

void PelmoDriverC::TagSaveFileEx(uintptr_t lParam1, uintptr_t lParam2) {
  if (!m_bStarted) {
    LogPrintf("SettingsFile(%d) : Skip TagSaveFileEx because of not DriverStarted", __LINE__);
    return;
  }
  const uint32_t dwCallback = static_cast<uint32_t>(lParam1);
  LogPrintf("TagSaveFileEx: lpfnCallback=0x%08x", static_cast<unsigned>(dwCallback));
  if (!pM->m_bPanelPrescan.load()) ScanReadPanel();
  std::string defaultFile;
  const char* pszFile = SettingsRequestFile(*this, lParam2, defaultFile);
  const auto pfnHost = km::runtime::ResolveHostFunction<int32_t(const char*, const char*, const char*, const char*)>(
      dwCallback, km::runtime::HostObjectKind::Other);
  if (!pfnHost) throw ZON_ERR_PARAM;
  const SettingsSaveCall call{pfnHost, pszFile};
  SaveTagEntries(&SettingsSaveFilter, reinterpret_cast<const char*>(&call));
}

void PelmoDriverC::TagRestoreFileEx(uintptr_t lParam1, uintptr_t lParam2) {
  if (!m_bStarted) {
    LogPrintf("SettingsFile(%d) : Skip TagRestoreFileEx because of not DriverStarted", __LINE__);
    return;
  }
  const uint32_t dwCallback = static_cast<uint32_t>(lParam1);
  LogPrintf("TagRestoreFileEx: lpfnCallback=0x%08x", static_cast<unsigned>(dwCallback));
  std::string defaultFile;
  const char* pszFile = SettingsRequestFile(*this, lParam2, defaultFile);
  const auto pfnHost =
      km::runtime::ResolveHostFunction<int32_t(const char*, const char*, const char*, char*, int32_t, const char*)>(
          dwCallback, km::runtime::HostObjectKind::Other);
  if (!pfnHost) throw ZON_ERR_PARAM;

  PelmoTagSetC& tags = Tags();
  {
    // Restoring the preset name must not load the preset over the restored values.
    ApplyOnSelectOffC noPresetLoad(tags.UserPreference);
    SettingsRestoreCall call{pfnHost, pszFile, this, false};
    // A file the kit refuses (a length no setting can hold) changes nothing.
    CheckTagEntries(&SettingsRestoreFilter, reinterpret_cast<const char*>(&call));
    call.bApply = true;
    RestoreTagEntries(&SettingsRestoreFilter, reinterpret_cast<const char*>(&call));
  }

  // The settings that depend on others, brought back into line with the restored values.
  SendSettingsToPanel(0, PELMO_PANEL_SETTING_CHANGED);
  const int32_t lRotation = tags.TagRotationPage.GetLong(0);
  tags.PanelType.ApplyPanel();
  tags.PanelMode.ApplyPanel();
  tags.XResolution.UpdateAreaLimits();
  tags.YResolution.UpdateAreaLimits();
  SetSettingAgain(tags.TwainScanModeEx);
  SetSettingAgain(tags.TagSpreadSize);
  SetSettingAgain(tags.DocumentPlace);
  pM->m_bRotatedPageSizeSwitch = 1;
  tags.TagRotationPage.SetLong(0, lRotation);
  ResetLoadedWindowCounts(*this);
}
