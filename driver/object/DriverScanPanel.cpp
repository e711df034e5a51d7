// The driver's scan-panel window: creating, showing and destroying it, and carrying the settings
// the panel changes over to the next page of a running batch.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/ScanThreadOwnerGuard.h"
#include "driver/object/WindowHelpers.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagC.h"
#include "kit/device/ScsiIoTypeSTI.h"
#include "kit/tags/SDKTagLongC.h"
#include "platform/devnotify.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/timeapi.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

namespace {

// What the panel library is told: the panel's creation settings are pushed (every setting, its
// value text and its choices), and the batch-separation button does not apply.
constexpr int32_t kPushAll = 23;
// Show type 8 shows the panel without activating it.
constexpr int32_t kShowNoActivate = 8;
// How far the panel keeps from the mouse cursor.
constexpr int kCursorClearance = 64;

bool MovesAwayFromCursor(int32_t iShowType) { return iShowType == 1 || iShowType == 5 || iShowType == 8; }

// Moves the panel vertically so that the cursor is 64 pixels clear of it: below the cursor in the
// upper half of the desktop, above it in the lower half. Nothing when the cursor is already
// farther than that.
void KeepAwayFromCursor(HWND hPanel) {
  POINT cursor{};
  RECT desktop{}, panel{};
  if (!GetCursorPos(&cursor) || !GetWindowRect(GetDesktopWindow(), &desktop) || !GetWindowRect(hPanel, &panel))
    return;
  LogPrintf("ShowScanPanel: cursor=(%d, %d), panel=(%d, %d)-(%d, %d)", static_cast<int>(cursor.x),
            static_cast<int>(cursor.y), static_cast<int>(panel.left), static_cast<int>(panel.top),
            static_cast<int>(panel.right), static_cast<int>(panel.bottom));
  RECT near = panel;
  InflateRect(&near, kCursorClearance, kCursorClearance);
  if (!PtInRect(&near, cursor)) return;
  const int height = panel.bottom - panel.top;
  const int top = cursor.y < desktop.bottom / 2 ? cursor.y + kCursorClearance : cursor.y - kCursorClearance - height;
  const BOOL moved = SetWindowPos(hPanel, nullptr, panel.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  LogPrintf("ShowScanPanel: movepanel=(%d, %d) return %d", static_cast<int>(panel.left), top, static_cast<int>(moved));
}

// Where the system's device tree keeps a device interface of a class, and a device instance.
constexpr const char kDeviceClassKeyFormat[] = "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\%s\\%s";
constexpr const char kDeviceEnumKey[] = "SYSTEM\\CurrentControlSet\\Enum\\";
// The most characters of a notice's interface name that are looked up.
constexpr size_t kNoticeNameChars = 255;

// A text value of a key under HKEY_LOCAL_MACHINE; false when the key or the value is missing, or
// the value is no text (or longer than a path).
bool ReadMachineText(const std::string& key, const char* pszName, std::string& text) {
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  char value[MAX_PATH + 1] = "";
  DWORD dwType = 0, cb = MAX_PATH;
  const LONG lResult = RegQueryValueEx(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(value), &cb);
  RegCloseKey(hKey);
  if (lResult != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) return false;
  value[std::min<DWORD>(cb, MAX_PATH)] = '\0';
  text = value;
  return true;
}

// A tag's two value sets: the host's (the main set) and the batch's (the alternate set, which the
// scan thread uses while the driver scans). Copies every version of one set into the other, item
// by item where the lengths agree so that a reader of the target never sees its storage go.
template <class T>
bool CopyValueSet(SDKTagBaseC& tag, bool bFromBatch) {
  auto* pTag = dynamic_cast<SDKTagC<T>*>(&tag);
  if (!pTag) return false;
  if (!pTag->HasAlternateVersions()) return true;
  const int from = bFromBatch ? SDKTagC<T>::kAlternateSet : SDKTagC<T>::kMainSet;
  const int to = bFromBatch ? SDKTagC<T>::kMainSet : SDKTagC<T>::kAlternateSet;
  for (int32_t v = 0; v < pTag->GetIndexMax(); ++v) {
    const SDKValueArrayC<T>& source = pTag->GetVersion(from, v);
    // GetVersion hands out the set read-only; the tag itself is not const.
    auto& target = const_cast<SDKValueArrayC<T>&>(pTag->GetVersion(to, v));
    if (target.Count() != source.Count()) {
      target = source;
      continue;
    }
    for (int32_t i = 0; i < source.Count(); ++i) target.At(i) = source.At(i);
  }
  return true;
}

}  // namespace

ScanThreadOwnerGuard::ScanThreadOwnerGuard(SDKDriverBaseC& driver)
    : m_Driver(driver), m_dwSavedOwner(driver.m_dwOwnerThreadId.load()) {
  if (m_dwSavedOwner != 0) m_Driver.m_dwOwnerThreadId.store(GetCurrentThreadId());
}

ScanThreadOwnerGuard::~ScanThreadOwnerGuard() {
  if (m_dwSavedOwner != 0) m_Driver.m_dwOwnerThreadId.store(m_dwSavedOwner);
}

bool SDKDriverC::CreateScanPanel(int32_t iShowType) {
  km::driver::RuvPanelC* panel = pM ? pM->m_pRuvPanel : nullptr;
  if (!panel) {
    WriteLog("CreateScanPanel skipped");
    return false;
  }
  if (pM->m_bPanelCreateSuppressed || panel->GetWindowHandle(1)) return false;
  // Settings read whether the panel window is there (the prescan's): what a read memo kept
  // before is not kept past it.
  SDKReadMemoC::Change panelMade;
  panel->SendScannerInfo();
  WriteLog("CreateScanPanel");
  const std::string dialog = std::string(m_szModuleName) + ".DLG";
  panel->SetCreationFlags(pM->m_dwPanelFlags);
  panel->CreatePanel(dialog.c_str(), iShowType);
  SendSettingsToPanel(0, kPushAll);
  if (pM->m_dwPanelVisibleTick != 0) ShowScanPanel(kShowNoActivate, 1);
  SendPanelEvent18(0);
  return true;
}

void SDKDriverC::ShowScanPanel(int32_t iShowType, int32_t iFlag) {
  km::driver::RuvPanelC* panel = pM ? pM->m_pRuvPanel : nullptr;
  if (!panel) return;
  WriteLog("ShowScanPanel");
  HWND hPanel = panel->GetWindowHandle(1);
  if (hPanel && iFlag && MovesAwayFromCursor(iShowType) && (IsTwainMode() || pM->m_bPanelNearCursor))
    KeepAwayFromCursor(hPanel);
  panel->ShowPanel(iShowType);
}

void SDKDriverC::DestroyScanPanel() {
  km::driver::RuvPanelC* panel = pM ? pM->m_pRuvPanel : nullptr;
  if (!panel) {
    WriteLog("DestroyScanPanel skipped");
    return;
  }
  WriteLog("DestroyScanPanel");
  SDKReadMemoC::Change panelGone;  // as for the panel's creation
  // Before the panel goes it is told the settings dialog it follows.
  panel->NotifyDialog(m_OpenDialogs.hwndMainDialog, 0);
  HWND hPanel = panel->GetWindowHandle(1);
  DWORD dwTick = 0;
  if (hPanel && IsWindowVisible(hPanel)) {
    dwTick = GetTickCount();
    if (dwTick == 0) dwTick = 1;  // 0 means the panel was hidden
  }
  pM->m_dwPanelVisibleTick = dwTick;
  panel->DestroyPanel();
}

bool SDKDriverC::DeviceNoticeMatchesScanner(const void* pNotice) {
  if (!pNotice) return false;
  DEV_BROADCAST_HDR head{};
  std::memcpy(&head, pNotice, sizeof head);
  // A device node's notice names no device of ours, nor does any record but an interface's.
  if (head.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return false;
  ScsiIoTypeSTI* pDevice = GetStiDevice();
  if (!pDevice || !pDevice->IsOpen()) return false;
  constexpr size_t kNameAt = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
  if (head.dbch_size <= kNameAt) return false;
  const auto* pBytes = static_cast<const char*>(pNotice);
  GUID guid{};
  std::memcpy(&guid, pBytes + offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_classguid), sizeof guid);
  // The name as far as the record reaches, at most 255 characters; '\' stands as '#' in a key.
  const char* pszName = pBytes + kNameAt;
  std::string name(pszName, strnlen(pszName, std::min<size_t>(head.dbch_size - kNameAt, kNoticeNameChars)));
  std::replace(name.begin(), name.end(), '\\', '#');
  char szClass[40];
  std::snprintf(szClass, sizeof szClass, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  std::string key(sizeof kDeviceClassKeyFormat + std::strlen(szClass) + name.size(), '\0');
  key.resize(static_cast<size_t>(
      std::snprintf(key.data(), key.size(), kDeviceClassKeyFormat, szClass, name.c_str())));
  std::string instance, driverKey;
  if (!ReadMachineText(key, "DeviceInstance", instance)) return false;
  if (!ReadMachineText(kDeviceEnumKey + instance, "Driver", driverKey)) return false;
  // The open device's driver key in the ANSI code page.
  const std::u16string& wide = pDevice->GetDriverKeyName();
  if (wide.empty()) return false;
  char szOwn[MAX_PATH + 1] = "";
  if (WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, szOwn, MAX_PATH, nullptr, nullptr) <= 0) return false;
  return lstrcmpi(driverKey.c_str(), szOwn) == 0;
}

void SDKDriverC::PutSettingToNextPage() {
  if (!pM) return;
  const bool bPrescan = pM->m_bPanelPrescan.load();
  if (!m_bScanning.load() && !bPrescan) return;
  WriteLog("PutSettingToNextPage");
  PelmoTagSetC& tags = Tags();
  if (bPrescan) {
    // The prescan shows window 1: its manual brightness and contrast become both sides' values,
    // and then every window's.
    {
      WindowGuard guard(*this, 1);
      const int32_t lBrightness = tags.BrightnessManual.GetLong(0);
      const int32_t lContrast = tags.ContrastManual.GetLong(0);
      tags.BrightnessManualFront.SetAllLong(lBrightness);
      tags.BrightnessManualBack.SetAllLong(lBrightness);
      tags.ContrastManualFront.SetAllLong(lContrast);
      tags.ContrastManualBack.SetAllLong(lContrast);
    }
    WindowGuard guard(*this, 1);
    struct Spread {
      SDKTagBaseC& tag;
      bool bUser;
      int32_t lValue;
    };
    Spread spread[] = {
        {tags.BrightnessManual, true, 0},     {tags.BrightnessManualFront, true, 0},
        {tags.BrightnessManualBack, true, 0}, {tags.BrightnessAuto, false, 0},
        {tags.ContrastManual, true, 0},       {tags.ContrastAuto, false, 0},
        {tags.ContrastManualFront, true, 0},  {tags.ContrastManualBack, true, 0},
    };
    for (Spread& s : spread) s.lValue = s.tag.GetLong(0);
    guard.Select(0);
    for (Spread& s : spread) {
      if (s.bUser) TagApplyToWindowsUserLong(s.tag, 0, s.lValue, PELMO_SIDE_ALL);
      else TagApplyToWindowsLong(s.tag, 0, s.lValue, PELMO_SIDE_ALL);
    }
  }
  // The scan thread wrote the panel's values into the batch's set; any other thread into the
  // host's.
  const bool bFromBatch = IsOwnerThread();
  auto carry = [&](SDKTagBaseC& tag) {
    try {
      if (!CopyValueSet<SDKLongC>(tag, bFromBatch) && !CopyValueSet<SDKRatC>(tag, bFromBatch))
        CopyValueSet<SDKAsciiC>(tag, bFromBatch);
      // Set once more through the tag's own setter, so that what depends on it follows.
      switch (tag.GetType()) {
        case ZON_TAGTYPE_ASCII: {
          const std::string text = tag.GetAscii();
          tag.SetAscii(text.c_str());
          break;
        }
        case ZON_TAGTYPE_RATIONAL: tag.SetRational(0, tag.GetRational(0)); break;
        default: tag.SetLong(0, tag.GetLong(0)); break;
      }
    } catch (int32_t lCode) {
      LogPrintf("PutSettingToNextPage %s: %d", tag.GetName(), static_cast<int>(lCode));
    }
  };
  for (SDKTagBaseC* pTag :
       {static_cast<SDKTagBaseC*>(&tags.AEAdjustment), static_cast<SDKTagBaseC*>(&tags.TextEnhanceBrightness),
        static_cast<SDKTagBaseC*>(&tags.TextEnhanceContrast), static_cast<SDKTagBaseC*>(&tags.FilterAscBrightness),
        static_cast<SDKTagBaseC*>(&tags.BrightnessManual), static_cast<SDKTagBaseC*>(&tags.BrightnessManualFront),
        static_cast<SDKTagBaseC*>(&tags.BrightnessManualBack), static_cast<SDKTagBaseC*>(&tags.ContrastManual),
        static_cast<SDKTagBaseC*>(&tags.ContrastManualFront), static_cast<SDKTagBaseC*>(&tags.ContrastManualBack)})
    carry(*pTag);
  if (!bPrescan) {
    carry(tags.DocumentPlace);
    carry(tags.ScanningSide);
  }
}
