// The objects that travel with a kit dialog and that the driver keeps for its dialogs: the
// parameters of a dialog run, the host's record of a modeless dialog, the registration of the kit
// controls' window classes, the preview items and the colour-selection record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/types.h"
#include "platform/ui/dialog.h"

class SDKDriverBaseC;
class SDKCommonControlsC;
struct SDKSheetRunC;

// Run flags of the dialog runners (the same bits reach m_dwDialogFlags).
inline constexpr uint32_t SDK_DLG_CANCEL_RESULT = 0x04;   // a cancel answers ZON_ERR_CANCEL
inline constexpr uint32_t SDK_DLG_KEEP_VALUES = 0x20;     // tag values are not saved or put back
inline constexpr uint32_t SDK_DLG_PROPERTY_SHEET = 0x80;  // the name describes a property sheet
inline constexpr uint32_t SDK_DLG_PRESET_MODE = 0x800;    // preset-management mode

// A handler the driver module exports for a dialog: (driver, dialog window or 0).
using SDKDialogHandler = int32_t (*)(SDKDriverBaseC* pDriver, HWND hwndDialog);

// The record a host passes with a modeless dialog. The window is pointer-sized; the callbacks
// are handles the host registered with the runtime (HostObjectKind::DialogCallback) for
// functions of the form SDKModelessCallback, called with the record's address.
struct SDKModelessHostRecord {
  HWND hwndDialog;            // written by the runner, cleared when the dialog goes
  uint32_t dwReserved;        // a property sheet: non-zero closes the sheet when OK is accepted
  uint32_t dwFlags;           // the run's flags
  uint32_t dwOkCallback;      // 0: none
  uint32_t dwCancelCallback;  // 0: none
};
using SDKModelessCallback = int32_t (*)(SDKModelessHostRecord* pRecord);

// The parameters of one dialog run, kept in the dialog window's user data.
class SDKDlgParamsC {
 public:
  SDKDlgParamsC() = default;
  virtual ~SDKDlgParamsC() = default;
  SDKDlgParamsC(const SDKDlgParamsC&) = delete;
  SDKDlgParamsC& operator=(const SDKDlgParamsC&) = delete;

  virtual bool IsModeless() const { return false; }
  // Empty: no name.
  const std::string& GetName() const { return m_Name; }
  void SetName(const char* pszName) { m_Name = pszName ? pszName : ""; }

  SDKDriverBaseC* m_pDriver = nullptr;
  int32_t m_iWidth = 0;   // the dialog's size at WM_INITDIALOG
  int32_t m_iHeight = 0;
  int32_t m_bKeepWindow = 0;  // the dialog saved Window and SubWindow and selected window 0
  uint32_t m_dwRefusal = 0;   // cleared before each OK, Cancel or close; 0x8000: a handler refused
  HWND m_hwndSheet = nullptr; // a property sheet's window, from its pages' first notification
  SDKSheetRunC* m_pSheetRun = nullptr;  // a property sheet's pages (not owned)
  bool m_bToolTips = false;   // the dialog holds a level of tooltips

 private:
  std::string m_Name;
};

// The parameters of the driver's modeless dialog; one object serves every modeless run.
class SDKModelessDlgParamsC : public SDKDlgParamsC {
 public:
  ~SDKModelessDlgParamsC() override { m_pfnProc = nullptr; }
  bool IsModeless() const override { return true; }

  SDKModelessHostRecord* m_pHostRecord = nullptr;  // not owned
  DLGPROC m_pfnProc = nullptr;
  int32_t m_nSavedTagValues = 0;       // 1 while the runner's save of every tag is outstanding
  int32_t m_nSavedWindowSelection = 0; // 1 while the Window/SubWindow save is outstanding
  int32_t m_iInitialWidth = 0;
  int32_t m_iInitialHeight = 0;
};

// One window class of the kit's controls: its registration throws a negative code on failure.
struct SDKControlClassEntry {
  const char* pszName;
  void (*pfnRegister)();
  void (*pfnUnregister)();
};

// The kit's control classes in registration order.
std::span<const SDKControlClassEntry> SDKKitControlClasses();

// Registers the control classes while kit dialogs are open, then the animation display class;
// when it goes it unregisters the control classes in the reverse order, then the animation
// display class. A registration that throws undoes the ones made before it. It also holds the
// common-controls library for the controls while they live.
class SDKControlClassesC {
 public:
  explicit SDKControlClassesC(std::span<const SDKControlClassEntry> classes = SDKKitControlClasses());
  ~SDKControlClassesC();
  SDKControlClassesC(const SDKControlClassesC&) = delete;
  SDKControlClassesC& operator=(const SDKControlClassesC&) = delete;

  SDKCommonControlsC* GetCommonControls() const { return m_pCommonControls.get(); }

 private:
  std::span<const SDKControlClassEntry> m_Classes;
  std::unique_ptr<SDKCommonControlsC> m_pCommonControls;
};

// One image of a preview: its window and the runtime image container (0: none), released
// through the runtime when the item goes.
class SDKPreviewItemC {
 public:
  SDKPreviewItemC() = default;
  ~SDKPreviewItemC();
  SDKPreviewItemC(SDKPreviewItemC&& other) noexcept;
  SDKPreviewItemC& operator=(SDKPreviewItemC&& other) noexcept;
  SDKPreviewItemC(const SDKPreviewItemC&) = delete;
  SDKPreviewItemC& operator=(const SDKPreviewItemC&) = delete;

  int32_t m_lValue = 0;
  int32_t m_iWindow = 0;
  void* m_pImage = nullptr;

 private:
  void Release();
};

// The colour-selection record: two flags and three colour values from the kit's defaults.
struct SDKColorSelection {
  uint8_t bFlag1 = 1;
  uint8_t bFlag2 = 1;
  int32_t lColor1 = 128;
  int32_t lColor2 = 160;
  int32_t lColor3 = 16;
};

