// The driver's dialogs as the host asks for them: settings, More, About, area, extended, WIA and
// configure. They choose the dialog, prepare the driver's state around it and run it.
#include <cstring>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/tags/SDKTagBaseC.h"
#include "runtime/hostobjects.h"

namespace {

// Selects window 0 of the Window tag while the settings or More dialog runs, and puts the
// earlier value back however the dialog ends. Nothing when the driver has no Window tag.
class WindowZeroC {
 public:
  explicit WindowZeroC(SDKDriverBaseC& driver)
      : m_pTag(driver.m_pTagWindow ? driver.m_pTagWindow : driver.StdTag(StdTagWindow)) {
    if (!m_pTag) return;
    m_lSaved = m_pTag->GetLong(0);
    m_pTag->SetLong(0, 0);
  }
  ~WindowZeroC() {
    if (m_pTag) m_pTag->SetLong(0, m_lSaved);
  }
  WindowZeroC(const WindowZeroC&) = delete;
  WindowZeroC& operator=(const WindowZeroC&) = delete;

 private:
  SDKTagBaseC* m_pTag;
  int32_t m_lSaved = 0;
};

// m_bInDialog is set for the life of the object.
class InDialogC {
 public:
  explicit InDialogC(SDKDriverBaseC& driver) : m_Driver(driver) { m_Driver.m_bInDialog = 1; }
  ~InDialogC() { m_Driver.m_bInDialog = 0; }
  InDialogC(const InDialogC&) = delete;
  InDialogC& operator=(const InDialogC&) = delete;

 private:
  SDKDriverBaseC& m_Driver;
};

HWND ParentOf(uintptr_t lParam1) { return reinterpret_cast<HWND>(lParam1); }

// The host record of a modeless dialog: a handle the host registered, or 0 for none.
SDKModelessHostRecord* HostRecordOf(uintptr_t lParam2) {
  const uint32_t handle = static_cast<uint32_t>(lParam2);
  if (!handle) return nullptr;
  void* record = km::runtime::ResolveHostObject(handle, km::runtime::HostObjectKind::Record);
  if (!record) throw ZON_ERR_PARAM;
  return static_cast<SDKModelessHostRecord*>(record);
}

}  // namespace

void SDKDriverBaseC::EndPresetMode(bool bAccepted) {
  if (bAccepted) {
    DiscardPresetsBackup();
    ProfileSaveCurrent(0);
  } else {
    RestorePresets();  // the backup goes once the presets are back
  }
  m_bPresetMode = 0;
}

void SDKDriverBaseC::ClearFirstShowFlag() { m_bFirstShow = false; }

void SDKDriverBaseC::GetDialogName(int32_t iKind, char* pszName, uint8_t* pbSheet, uint32_t*) {
  const char* name = iKind == 0 ? "SETDIALOG" : iKind == 1 ? "MOREDIALOG" : "EXTENDEDDIALOG";
  if (pszName) SDKCopyText(pszName, name, SDK_DIALOG_NAME_SIZE);
  if (pbSheet) *pbSheet = 0;
}

// lParam2 carries the host's flags; the result is ZON_ERR_CANCEL for a cancel only when the
// flags ask for it.
int32_t SDKDriverBaseC::SetDialog(uintptr_t lParam1, uintptr_t lParam2) {
  InDialogC inDialog(*this);
  std::vector<char> name(SDK_DIALOG_NAME_SIZE, '\0');
  WindowZeroC window(*this);
  uint8_t sheet = 0;
  uint32_t flags = static_cast<uint32_t>(lParam2);
  GetDialogName(0, name.data(), &sheet, &flags);
  const bool presetMode = (flags & SDK_DLG_PRESET_MODE) != 0;
  if (presetMode) {
    m_bPresetMode = 1;
    BackupPresets();
  }
  uint32_t runFlags = flags | SDK_DLG_CANCEL_RESULT;
  if (sheet) runFlags |= SDK_DLG_PROPERTY_SHEET;
  int32_t result = 0;
  try {
    result = SDKRunDialog(ParentOf(lParam1), name.data(), runFlags);
  } catch (...) {
    if (presetMode) EndPresetMode(false);
    throw;
  }
  // A failed dialog counts as a cancel for the presets.
  if (presetMode) EndPresetMode(result == 0);
  if (!(flags & SDK_DLG_CANCEL_RESULT)) result = 0;
  return result;
}

void SDKDriverBaseC::MoreDialog(uintptr_t lParam1) {
  InDialogC inDialog(*this);
  std::vector<char> name(SDK_DIALOG_NAME_SIZE, '\0');
  WindowZeroC window(*this);
  uint8_t sheet = 0;
  uint32_t flags = 0;
  GetDialogName(1, name.data(), &sheet, &flags);
  const bool presetMode = (flags & SDK_DLG_PRESET_MODE) != 0;
  if (presetMode) m_bPresetMode = 1;
  SDKRunDialog(ParentOf(lParam1), name.data(), sheet ? (flags | SDK_DLG_PROPERTY_SHEET) : 0);
  if (presetMode) m_bPresetMode = 0;
}

void SDKDriverBaseC::AboutDialog(uintptr_t lParam1) { SDKRunDialog(ParentOf(lParam1), "ABOUTDIALOG", 0); }

void SDKDriverBaseC::AreaDialog(uintptr_t lParam1, uintptr_t lParam2) {
  InDialogC inDialog(*this);
  SDKRunDialog(ParentOf(lParam1), "AREADIALOG", static_cast<uint32_t>(lParam2));
}

int32_t SDKDriverBaseC::ExtendedDialog(uintptr_t lParam1, uintptr_t lParam2) {
  SDKModelessHostRecord* record = HostRecordOf(lParam2);
  std::vector<char> name(SDK_DIALOG_NAME_SIZE, '\0');
  uint8_t sheet = 0;
  uint32_t flags = 0;
  GetDialogName(2, name.data(), &sheet, &flags);
  if (sheet) {
    // The sheet's own procedure ends the preset-management mode when it is applied or cancelled.
    const bool presetMode = (flags & SDK_DLG_PRESET_MODE) != 0;
    if (presetMode) {
      m_bPresetMode = 1;
      BackupPresets();
    }
    int32_t result = 0;
    try {
      result = SDKRunModelessDialog(ParentOf(lParam1), name.data(), record, flags | SDK_DLG_PROPERTY_SHEET);
    } catch (...) {
      if (presetMode) EndPresetMode(false);
      throw;
    }
    // A sheet that could not be made changed nothing.
    if (presetMode && result != 0) EndPresetMode(false);
    return result;
  }
  return SDKRunModelessDialog(ParentOf(lParam1), name.data(), record, 0);
}

int32_t SDKDriverBaseC::WiaDialog(uintptr_t lParam1, uintptr_t lParam2) {
  return SDKRunModelessDialog(ParentOf(lParam1), "WIADIALOG", HostRecordOf(lParam2), 0);
}

void SDKDriverBaseC::ConfigureDialog(uintptr_t lParam1) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "ConfigureDialog\n");
  SDKTagBaseC* config = StdTag(StdTagConfig_1);
  // The dialog's device list is built afresh from the devices present.
  if (config) DiscardConnectionList();
  SDKRunDialog(ParentOf(lParam1), "CONFIGUREDIALOG", SDK_DLG_KEEP_VALUES);
  if (config) {
    // Storing the value again writes the chosen model and connection into the settings file.
    char value[512];
    SDKCopyText(value, config->GetValueText(0, 0), sizeof(value));
    config->SetValueText(0, value, 0);
  }
}
