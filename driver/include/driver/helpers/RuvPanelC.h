// RuvPanelC: the driver's wrapper of the scan-panel library ("ruvpanel.dll"), which draws the
// floating scan panel (start and stop buttons, brightness and contrast, prescan view).
//
// The wrapper binds the library's panel functions, configures the panel (language, help file,
// resource names, button names and colours), creates, shows and destroys it, sends it settings
// and reads them back, runs prescans through it, and answers the library's calls into the driver
// through a command callback and a text callback. Every operation works, and answers a neutral
// value, without the library or one of its functions.
//
// The library calls the callbacks on its own threads. A callback that arrives while
// notifications are locked answers -4542 at once; LockNotificationMessage waits for running
// callbacks to finish before it locks, so the driver can tear the panel down safely.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/interfaces/scanpanel.h"
#include "platform/modules.h"
#include "platform/types.h"

class SDKTagBaseC;

namespace km::driver {

// What the scan panel needs of its driver; the model's driver class answers it.
class RuvPanelHostC {
 public:
  // A command of the panel library that finds no panel object reaches a host only between its
  // Register and its Withdraw: the owner registers a host once the host and what it answers for
  // are whole, and withdraws it before any part of them goes. A new host is not registered, nor
  // is a copy, so a host made at the address of one gone takes no command before it registers.
  RuvPanelHostC();
  RuvPanelHostC(const RuvPanelHostC&);
  RuvPanelHostC& operator=(const RuvPanelHostC&) = default;
  // Withdraws the host at the latest; by then the derived parts have gone already.
  virtual ~RuvPanelHostC();
  // Calls `call` with the host the library names (the scanner information's driver) while that
  // host is registered, and answers whether it did; the host's withdrawal waits for the call.
  static bool CallIfLive(void* pDriver, const std::function<void(RuvPanelHostC&)>& call);
  // Lets the commands reach the host (once; nothing when it is registered).
  void Register();
  // Withdraws the host from the commands: none reaches it after this, and those calling it have
  // ended, but for the calls on this thread from inside which the withdrawal runs (however they
  // nest). The driver calls it as its end begins.
  void Withdraw();
  // The kit's state flags.
  virtual bool IsDeviceReady() = 0;
  virtual bool IsDriverStarted() = 0;
  virtual bool IsDriverTerminated() = 0;
  virtual bool IsSimulated() = 0;
  virtual bool IsTwainMode() = 0;
  virtual int32_t SaveValueDepth() = 0;
  virtual std::atomic<bool>& ScanCancelFlag() = 0;
  virtual std::atomic<bool>& ScanStopFlag() = 0;
  // The option word of the standard-tag initialisation (bit 0x40000: a key held at the start
  // of a wait counts).
  virtual uint32_t OptionWord() = 0;
  // The model's string id chosen by the configuration check.
  virtual uint32_t ModelStringId() = 0;
  // The kit runtime's current language id.
  virtual int32_t Language() = 0;
  // The kit's module-name text and the section of its settings files.
  virtual std::string ModuleNameText() = 0;
  virtual std::string SectionName() = 0;
  // Texts: the runtime's localisation (inside the resource context), the kit's error text.
  virtual std::string LocaliseText(const char* pszText) = 0;
  virtual std::string ErrorText(int32_t lCode) = 0;
  // Kit services the panel's commands use.
  virtual void RegisterDialogWindow(HWND hWnd) = 0;
  virtual void ShowAboutDialog(HWND hWnd) = 0;
  virtual void SaveAllTags(const char* pszFile, const char* pszSection) = 0;
  virtual void RestoreAllTags(const char* pszFile, const char* pszSection) = 0;
  virtual void UpdateControls(int32_t iFlag) = 0;
  virtual void StartKeyPressed() = 0;
  // The device nodes changed (DBT_DEVNODES_CHANGED): the driver reconnects its scanner.
  virtual int32_t CheckDeviceChange() = 0;
  // Whether a device-change notice record (a DEV_BROADCAST_HDR and what follows it) names the
  // driver's scanner; and that scanner arrived or went (DBT_DEVICEARRIVAL,
  // DBT_DEVICEREMOVECOMPLETE): the driver reconnects as for a change of the device nodes. A host
  // without a scanner of its own matches no notice.
  virtual bool DeviceNoticeMatchesScanner(const void* /*pNotice*/) { return false; }
  virtual int32_t ScannerDeviceChanged(intptr_t /*wEvent*/) { return 0; }
};

// The label of a panel control: text without its '&' (or its parenthesised "(&X)" group), one
// trailing ':' and trailing blanks, then a blank and the format filled with the accelerator
// character upper-cased. A text without an accelerator is copied unchanged.
std::string MakeAccelLabel(const std::string& text, const std::string& format);

// The labels of the panel's setting controls, by the index a control's record names: 0
// "Brightness", 1 "Contrast", 2 "Manual", 3 "Automatic", 4 "Paper source", 5 "Page Size",
// 6 "Dots per inch", 7 "Prescan", each in the driver's language (the English text where the
// driver has none). One table for the process: made by the first push of settings of any driver
// instance, in that driver's language, and freed when the driver's library unloads. A record
// carries its label by pointer, so a text stays where it is until the table is freed.
class PanelLabelTable {
 public:
  static constexpr int32_t kCount = 8;
  // Makes the table from the driver's texts; nothing once it is made.
  static void Build(RuvPanelHostC& driver);
  // The label of an index: "" while the table is not made, null for an index outside the table.
  static const char* Text(int32_t lIndex);
  // Frees the texts (the library's unload); the next push makes the table again.
  static void Free();
};

// The records and callbacks of the panel library's interface.
using km::ruvpanel::PanelCommandProc;
using km::ruvpanel::PanelControlRecord;
using km::ruvpanel::PanelListHeader;
using km::ruvpanel::PanelRangeRecord;
using km::ruvpanel::PanelScannerInfo;
using km::ruvpanel::PanelTextProc;
using km::ruvpanel::PanelTextRequest;
using km::ruvpanel::kPanelListEntryChars;

// A control record as a setting makes it, apart from the control it goes to: the controls that
// show one setting share it, and it is sent again as it stands. Its text and sub-record (a range
// or a list) are its own copies.
struct PanelControlData {
  uint32_t dwFlags = 0;
  int32_t lValue = 0;
  int32_t bEnabled = 0;
  int32_t lData = 0;  // the control's label: its index in the label table
  bool bText = false;  // the record carries text
  std::string text;
  std::vector<uint8_t> sub;
  bool bValueDisables = false;  // the value keeps the control disabled whatever it is asked

  // The same setting on another control enabled as lEnabled (0 or 1) asks.
  PanelControlData WithEnabled(int32_t lEnabled) const;
  bool operator==(const PanelControlData&) const = default;
};

class RuvPanelC {
 public:
  using PreviewProc = int32_t (*)(void* pDriver, int32_t lPhase);
  using PollProc = uint32_t (*)(RuvPanelHostC* pDriver);

  static constexpr int32_t kErrParam = -4501;
  static constexpr int32_t kErrNotReady = -4519;
  static constexpr int32_t kErrUnknown = -4523;
  static constexpr int32_t kErrCancel = -4526;
  static constexpr int32_t kErrLocked = -4542;
  static constexpr int32_t kErrNotSupported = -4403;
  static constexpr int32_t kErrNoMoreSettings = -4407;
  static constexpr int32_t kErrSoftware = -4433;
  static constexpr size_t kLabelChars = 256;
  static constexpr uint32_t kKeyStart = 0x10000;
  static constexpr uint32_t kKeyStop = 0x20000;

  RuvPanelC();
  explicit RuvPanelC(RuvPanelHostC* pDriver);
  RuvPanelC(RuvPanelHostC* pDriver, const char* pszPanelName);
  virtual ~RuvPanelC();
  RuvPanelC(const RuvPanelC&) = delete;
  RuvPanelC& operator=(const RuvPanelC&) = delete;

  // ---- Hooks of the dialog side (the defaults do nothing) ----
  virtual int32_t SendSettings(int32_t lControl, int32_t lWhat);
  virtual int32_t ReceiveSettings(PanelControlRecord* pRecord);
  virtual void PutSettingToNextPage();
  virtual bool IsAvailable(intptr_t lParameter, int32_t lCommand, intptr_t lValue, void* pData);
  virtual void OnPanelCommand(intptr_t lParameter, int32_t lCommand, intptr_t lValue, void* pData);
  virtual int32_t OnSaveSettings();
  virtual int32_t OnRestoreSettings(intptr_t lValue);
  virtual int32_t ShowHelp(intptr_t lWindow, intptr_t lKind);
  virtual int32_t AttachControls(void* pData);
  // Event 21, the panel's Start: the driver's start key (0 while the driver ends or a TWAIN host
  // holds saved values); -4519 when the driver is not started.
  virtual int32_t OnPanelStartKey();
  // Event 22: the label of a panel control, with its accelerator spelt out, into a buffer of
  // kLabelChars characters; -4433 for a control without a label, -4519 when not started.
  virtual int32_t GetPanelLabel(int32_t lControlId, char* pszBuffer);
  // Event 33: a device-change notice, the event and its notice record (7: the device nodes
  // changed; an arrival or a removal of a device that DeviceNoticeMatchesScanner finds to be the
  // driver's scanner): the driver reconnects. 1; -4519 when the driver is not started.
  virtual int32_t OnDeviceChange(intptr_t wParam, const void* pNotice);

  // Binds the library for a driver (once) and configures the panel.
  void Bind(RuvPanelHostC* pDriver);
  bool IsBound() const { return m_hLibrary != nullptr; }
  HMODULE Library() const { return m_hLibrary; }
  RuvPanelHostC* GetDriver() const { return m_pDriver; }

  // The panel handle (0: none). Needs a ready device and a create function.
  intptr_t CreatePanel(const char* pszDialog, int32_t lState);
  bool DestroyPanel();
  int32_t ShowPanel(int32_t nShow);
  // The library's prescan dialog with the driver's callback; the panel is hidden meanwhile when
  // bHide (and shown again when it was visible), and set to state 2 afterwards.
  int32_t Prescan(km::ruvpanel::PanelPrescanCallback pfnCallback, bool bHide);
  int32_t SetPanelState(int32_t lState, bool bNotify);
  uint32_t GetPanelKind(int32_t lWhich);
  void* MemoryAlloc(uint32_t dwSize);
  void MemoryFree(void* pBlock);
  int32_t CallDll(const char* pszText, int32_t lCode, intptr_t lValue, void* pData);
  // The dialog notice (code 24) about a window and a flag: the library's notification takes the
  // window in its text argument.
  int32_t NotifyDialog(HWND hWnd, intptr_t lFlag) {
    return CallDll(reinterpret_cast<const char*>(hWnd), kDialogNotice, lFlag, nullptr);
  }
  static constexpr int32_t kDialogNotice = 24;
  int32_t ReadAllSettings();
  // Control records of tags of type 2 (text), 4 (long) or 5 (rational); other types send
  // nothing and answer -4501. Flags bits 0-1 attach the value text; bCheck sends the tag's
  // availability as the enabled field, or lEnabled when it is 0 or 1. lData is the index of the
  // control's label in the label table.
  // A check or radio button of a long tag: value 1 when the tag holds the given value.
  int32_t SendControlValue(SDKTagBaseC* pTag, int32_t lControlId, uint32_t dwFlags, int32_t lData, int32_t lValue,
                           bool bCheck, int32_t lEnabled = -1);
  // A slider: the tag's value and its choice's first and last values.
  int32_t SendControlRange(SDKTagBaseC* pTag, int32_t lControlId, uint32_t dwFlags, int32_t lData, bool bCheck, int32_t lEnabled = -1);
  // A list: the tag's value (a text tag's: its entry number) and, with flags bit 0x10, its
  // choices' texts and values.
  int32_t SendControlState(SDKTagBaseC* pTag, int32_t lControlId, uint32_t dwFlags, int32_t lData, bool bCheck, int32_t lEnabled = -1);
  // The records the three above send, made without sending them (0, or -4501 with nothing made).
  static int32_t MakeControlValue(SDKTagBaseC* pTag, uint32_t dwFlags, int32_t lData, int32_t lValue, bool bCheck,
                                  int32_t lEnabled, PanelControlData& data);
  static int32_t MakeControlRange(SDKTagBaseC* pTag, uint32_t dwFlags, int32_t lData, bool bCheck, int32_t lEnabled,
                                  PanelControlData& data);
  static int32_t MakeControlState(SDKTagBaseC* pTag, uint32_t dwFlags, int32_t lData, bool bCheck, int32_t lEnabled,
                                  PanelControlData& data);
  // Sends a record made so to the control, its label from the label table (which the first
  // record sent makes).
  int32_t SendControlData(int32_t lControlId, const PanelControlData& data);
  int32_t SendScannerInfo();
  uint32_t WaitForPanelKey(PollProc pfnPoll, int32_t lEndState, DWORD dwInterval);
  std::string GetVersionText();
  // The wrapper's own description line, which the driver log gives after the library's version.
  static const char* DescriptionText() { return "RuvPanelC Version DEBUG 0.008"; }
  HWND GetWindowHandle(int32_t lWhich);
  int32_t GetWindowType();
  intptr_t PanelHandle() const { return m_hPanel; }

  const char* GetHelpFile() const { return m_szHelpFile; }
  void SetHelpFile(const char* pszName);
  // The device's address the scanner information carries (three bytes and a value; the driver's
  // start gives the host adapter, the device number, the logical unit and 1 for a device reached
  // through Still Image, all 0 for the simulated device). Set before the information is sent.
  void SetPanelColors(uint8_t bRed, uint8_t bGreen, uint8_t bBlue, int32_t lValue);
  void SetPrescanMode(int32_t lMode);
  int32_t GetPanelPrescanMode() const { return m_lPrescanModes[0]; }
  int32_t GetDriverPrescanMode() const { return m_lPrescanModes[1]; }
  void SetPreviewCallback(PreviewProc pfn) { m_pfnPreview = pfn; }
  int32_t CallPreviewCallback(int32_t lPhase);
  void SetCreationFlags(uint32_t dwFlags) { m_dwCreationFlags = dwFlags; }
  uint32_t GetCreationFlags() const { return m_dwCreationFlags; }
  bool IsReading() const { return m_bReading; }

  // The panel settings file: "~<module name>_ruvpanel.ini" in the driver's temporary folder
  // private to this user (PrivateTemp.h); empty when that folder cannot be had.
  std::string SettingsFile() const;

  // ---- Notification lock ----
  void LockNotificationMessage();
  void UnlockNotificationMessage();
  bool IsNotificationLocked() const { return m_lLocked.load() != 0; }

  // The callbacks given to the library.
  // Without a panel object: 1 (register a dialog) and 9 (about) still run for a live driver, 6
  // has nothing to receive into, the panel's own commands answer kErrNotReady.
  static int32_t DispatchWithoutPanel(void* pDriver, intptr_t lParameter, int32_t lCommand, void* pData);
  static int32_t CommandCallback(void* pDriver, intptr_t lParameter, int32_t lCommand, intptr_t lValue,
                                 void* pData);
  static int32_t TextCallback(void* pRequest);
  // The live panel object of a driver, or null.
  static RuvPanelC* FindPanel(void* pDriver);
  // The same, counted as running a callback until ReleasePanel.
  static RuvPanelC* AcquirePanel(void* pDriver);
  void ReleasePanel();
  // True while a panel is being created.
  static bool IsCreatingPanel();

 private:
  void Enlist();
  void Delist();
  void Configure();
  void BuildHelpFile(const char* pszName);
  int32_t Dispatch(intptr_t lParameter, int32_t lCommand, intptr_t lValue, void* pData);
  HWND PanelWindow();

  using CreatePanelProc = intptr_t (*)(const char*);
  using CreatePanelExProc = intptr_t (*)(const char*, uint32_t);
  using DestroyPanelProc = BOOL (*)(intptr_t);
  using ShowPanelProc = int32_t (*)(HWND, int32_t);
  using PrescanProc = int32_t (*)(HWND, km::ruvpanel::PanelPrescanCallback);
  using CancelPrescanProc = int32_t (*)();
  using SetPanelStateProc = int32_t (*)(int32_t, HWND);
  using GetPanelStateProc = uint32_t (*)(int32_t, HWND);
  using MemoryAllocProc = void* (*)(uint32_t);
  using MemoryFreeProc = void (*)(void*);
  using SetScannerInfoProc = int32_t (*)(const void*);
  using DeleteScannerInfoProc = int32_t (*)(void*);
  using NotifyPanelProc = int32_t (*)(const char*, int32_t, intptr_t, void*);
  using GetVersionProc = int32_t (*)(char*, int32_t);
  using GetWindowTypeProc = int32_t (*)();
  using GetWindowHandleProc = HWND (*)(int32_t);
  using SetScrollModeProc = int32_t (*)(int32_t);

  RuvPanelHostC* m_pDriver = nullptr;
  HMODULE m_hLibrary = nullptr;
  CreatePanelProc m_pfnCreatePanel = nullptr;
  CreatePanelExProc m_pfnCreatePanelEx = nullptr;
  DestroyPanelProc m_pfnDestroyPanel = nullptr;
  ShowPanelProc m_pfnShowPanel = nullptr;
  PrescanProc m_pfnPrescan = nullptr;
  CancelPrescanProc m_pfnCancelPrescan = nullptr;
  SetPanelStateProc m_pfnSetPanelState = nullptr;
  GetPanelStateProc m_pfnGetPanelState = nullptr;
  MemoryAllocProc m_pfnMemoryAlloc = nullptr;
  MemoryFreeProc m_pfnMemoryFree = nullptr;
  SetScannerInfoProc m_pfnSetScannerInfo = nullptr;
  DeleteScannerInfoProc m_pfnDeleteScannerInfo = nullptr;
  NotifyPanelProc m_pfnNotifyPanel = nullptr;
  GetVersionProc m_pfnGetVersion = nullptr;
  GetWindowTypeProc m_pfnGetWindowType = nullptr;
  GetWindowHandleProc m_pfnGetWindowHandle = nullptr;
  SetScrollModeProc m_pfnSetScrollMode = nullptr;
  char m_szHelpFile[MAX_PATH] = "";
  intptr_t m_hPanel = 0;
  uint8_t m_bColors[3] = {};
  int32_t m_lColorValue = 0;
  char m_szPanelName[MAX_PATH] = "";
  int32_t m_lPrescanModes[2] = {1, 0};
  PreviewProc m_pfnPreview = nullptr;
  bool m_bScannerInfoSent = false;
  int32_t m_lPrescanRunning = 0;
  uint32_t m_dwCreationFlags = 0;
  bool m_bReading = false;
  std::atomic<LONG> m_lLocked{1};
  HANDLE m_hBusyEvent = nullptr;
  std::atomic<LONG> m_lBusyCount{0};
  RuvPanelC* m_pNextPanel = nullptr;
};

}  // namespace km::driver
