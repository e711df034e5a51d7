// SDKDriverC: the maker's common driver class, between the kit's driver class joined with the
// transport (SDKSTIDriverBaseC) and the model class (PelmoDriverC).
//
// It holds the model's settings (PelmoTagSetC, its first member, so that they register in member
// order right after the kit's part exists), the private record pM, the still-image and filter
// thread members and the open-dialog registry. It routes the scanner commands through the
// virtual scanner (VirtualScanIoC) and is the device object itself: the transport's calls of
// SetTimeout, Match, MatchSTI and CheckResult reach the bodies here.
//
// Construction talks to no scanner, starts no thread and sends nothing to the host. A driver
// object adds itself to the module's driver list once all its members exist and removes itself
// when it is destroyed.
//
// Operations that belong to parts of the driver not in this class yet (the page flow, the scan
// steps, the filters) are declared with the kit's plain answers where this class calls them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classlib/CritSec.h"
#include "classlib/RegistryKey.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/SupportLibrary.h"
#include "driver/object/DeviceLock.h"
#include "driver/object/GammaShading.h"
#include "driver/helpers/HelpFunctions.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/object/SDKSTIDriverBaseC.h"
#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/vscan/VirtualScanIo.h"
#include "kit/pipeline/SDKQueueC.h"

class SDKDriverC;
struct StiThreadLink;  // the still-image thread's link to its driver

// One entry of a model's still-image device table; the table ends with a null description.
struct StiDeviceEntry {
  const char* pszDescription;
  int32_t lDeviceId;
  int32_t lConnectionType;  // 1 SCSI, 2 USB
};
inline constexpr int32_t kStiConnectionScsi = 1;
inline constexpr int32_t kStiConnectionUsb = 2;

// The driver's open dialogs: {window, dialog id} per open dialog, and the main settings dialog.
struct OpenDialogRegistry {
  static constexpr int32_t kEntries = 39;
  struct Entry {
    HWND hWnd = nullptr;
    int32_t lDialogId = 0;
  };
  SDKDriverC* pDriver = nullptr;
  Entry entries[kEntries];
  HWND hwndMainDialog = nullptr;

  // The id a window is registered under, 0 when it is not.
  int32_t FindId(HWND hWnd) const;
  bool AnyOpen() const;
};

// What the scan panel asks of the driver, answered by the driver it belongs to.
class SDKDriverPanelHostC : public km::driver::RuvPanelHostC {
 public:
  explicit SDKDriverPanelHostC(SDKDriverC& driver) : m_Driver(driver) {}
  bool IsDeviceReady() override;
  bool IsDriverStarted() override;
  bool IsDriverTerminated() override;
  bool IsSimulated() override;
  bool IsTwainMode() override;
  int32_t SaveValueDepth() override;
  std::atomic<bool>& ScanCancelFlag() override;
  std::atomic<bool>& ScanStopFlag() override;
  uint32_t OptionWord() override;
  uint32_t ModelStringId() override;
  int32_t Language() override;
  std::string ModuleNameText() override;
  std::string SectionName() override;
  std::string LocaliseText(const char* pszText) override;
  std::string ErrorText(int32_t lCode) override;
  void RegisterDialogWindow(HWND hWnd) override;
  void ShowAboutDialog(HWND hWnd) override;
  void SaveAllTags(const char* pszFile, const char* pszSection) override;
  void RestoreAllTags(const char* pszFile, const char* pszSection) override;
  void UpdateControls(int32_t iFlag) override;
  void StartKeyPressed() override;
  int32_t CheckDeviceChange() override;

 private:
  SDKDriverC& m_Driver;
};

class SDKDriverC : public SDKSTIDriverBaseC,
                   public VirtualScanIoC,
                   public PelmoTagDriverC,
                   public km::driver::HelpDriverC {
 public:
  SDKDriverC();
  ~SDKDriverC() override;

  // ---- Operations the kit's driver class and the command layer both name ----
  using VirtualScanIoC::ExecuteCommand;
  using VirtualScanIoC::ExecuteRaw;
  using VirtualScanIoC::ReadData;
  using VirtualScanIoC::ReadDataBuffer;
  using VirtualScanIoC::ReadDataBuffer2;
  using VirtualScanIoC::ReadDataRaw;
  using VirtualScanIoC::WriteData;
  using VirtualScanIoC::WriteDataBuffer;
  using VirtualScanIoC::WriteDataRaw;
  using VirtualScanIoC::RequestSense;
  using SDKDriverBaseC::SendGamma;
  using DriverCommandsC::SendGamma;
  using SDKSTIDriverBaseC::Open;
  using SDKSTIDriverBaseC::Close;
  using SDKSTIDriverBaseC::LockDeviceThrow;
  using SDKSTIDriverBaseC::UnlockDeviceThrow;

  // ---- Kit operations ----
  // Opening: the kit's part, page buffers, host language, scan panel, log switches and the
  // private record's start values.
  void NewDriver() override;
  // The kit's end, then what the opening took: the poll timer, the scan panel, the host language
  // and the open-instance count.
  void EndDriver() override;
  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override;
  HMODULE GetModuleHandle() override;

  // ---- Device operations the driver replaces ----
  int32_t SetTimeout(int32_t iMilliseconds) override;
  // The pass-through's match, logged.
  bool Match(const char* pszExpected, const char* pszMask, int32_t iLength) override;
  // A still-image device record: matched by its description.
  bool MatchSTI(const void* pRecord) override;
  // True when the name is a device of the model's still-image table whose connection type is
  // enabled ("Sti", "StiScsi", "StiUsb"); the entry's id then becomes the device id.
  bool MatchSTIName(const char* pszDeviceName);
  void CheckResult(int32_t iCode, void* pStatusRecord) override;

  // ---- The model's device table and its language ----
  // The model's still-image devices, ended by a null description; null for none.
  virtual const StiDeviceEntry* GetStiDeviceList();
  // The device id of the last still-image match (-1 before one).
  int32_t GetStiDeviceId() const { return m_lStiDeviceId; }
  // Whether the maker's language list ("ruvlang.lst") allows the language for this module;
  // true without the list.
  virtual bool IsLanguageSupported(int32_t lLanguage);
  // Whether the model's scanner is among the Still Image devices; then "Connection" and "Model"
  // are written to the module's settings. Never throws.
  virtual bool CheckScannerConnection();

  // ---- Seams of the page flow and the model (plain answers here) ----
  // The model's constant of the private record.
  virtual int32_t ModelConstant() { return 1200; }
  virtual bool IsPanelPresent() { return pM && pM->m_bPanelPresent != 0; }
  virtual void ResetBatchState() {}
  virtual void AllReset(int32_t /*lFlags*/, int32_t /*lMask*/) {}
  uint32_t GetHelpContextId(int32_t lDialogId) override;

  // ---- The support library ----
  int32_t SuSaveBuffer() { return m_SupportRecord.SuSaveBuffer(); }
  int32_t SuRestoreBuffer() { return m_SupportRecord.SuRestoreBuffer(); }
  bool SuIsMultiStartChecked() { return m_SupportRecord.SuIsMultiStartChecked(); }
  int32_t SuSetExceptionHandler();

  // ---- Further hooks ----
  // Restores the tags from "<host program>.<module>.ini" when it exists: 0, or -4433 when the
  // host's path cannot be read.
  int32_t RestoreHostIniDefaults();
  // The driver's text of an error (a plain code or a host result); a scanner hardware problem
  // with a kept hardware code gives that code's text.
  virtual bool GetDriverErrorText(int32_t lValue, char* pszText);
  virtual int32_t MessageBoxById(HWND hWnd, int32_t lCode, const char* pszCaption, UINT uStyle);
  // The driver timer's id (the driver list finds a driver by it); 0 while it does not run.
  UINT_PTR PollTimerId() const { return pM ? pM->m_uDriverTimer : 0; }
  // The blank-skip slice level and its ratio.
  static SDKRatC BlankSkipSliceToRatio(int32_t lLevel);
  static int32_t BlankSkipRatioToSlice(const SDKRatC& ratio);
  // The "GomiEraseMode" option, read once per process.
  int32_t GetGomiEraseMode();
  virtual bool WillBeMemoryNotEnough();
  // The active page buffer: the front one when active, else the back one when active, else the
  // front one.
  virtual PageBuffer* GetActivePageBuffer();

  // ---- The settings' side of the driver ----
  PelmoTagSetC& Tags() override { return m_Tags; }
  void TagApplyToWindowsLong(SDKTagBaseC& tag, int32_t index, int32_t lValue, int32_t iSide) override;
  void TagApplyToWindowsRational(SDKTagBaseC& tag, int32_t index, const SDKRatC& value, int32_t iSide) override;
  void TagApplyToWindowsAscii(SDKTagBaseC& tag, const char* pszText, int32_t iSide) override;
  int32_t SendSettingsToPanel(uint16_t wTagID, int32_t iCode) override;
  int32_t GetScanPanelKind() override;

  // ---- Help ----
  km::driver::RuvPanelC* HelpScanPanel() override { return pM ? pM->m_pRuvPanel : nullptr; }
  HWND CurrentDialogWindow() override;
  int32_t FindDialogId(HWND hWnd) override { return m_OpenDialogs.FindId(hWnd); }

  km::driver::RuvPanelHostC& PanelHost() { return m_PanelHost; }

  // ---- life: start, restart and end, the driver timer, the still-image thread ----
  // Starts an opened driver: the kit's start (device open), the single-instance mutexes,
  // transfer sizes and timers from the options, the still-image thread, the scanner's
  // initialisation, the scan panel, the "General" registry key, the driver timer and the
  // settings restore. Throws a negative code; a failed start gives back what it took (mutexes,
  // still-image thread, timer), so EndDriver finds nothing of it.
  void StartDriver() override;
  // Reconnects the device after a change of the system's device nodes; never throws.
  virtual void RestartDriver();
  // Tells the scanner-button application that a driver of the model starts (0) or ends (1).
  void DriverToButtonAppNotify(uint8_t bEnding);
  // Prepares the still-image device before the first command (escape 3, sense length 14).
  virtual void PrepareStiDevice();
  // Keeps the largest XResolution and YResolution choices in the private record.
  virtual void CacheResolutionLimits();
  // The driver timer: a thread timer without a window on the calling (host) thread's message
  // loop. Start restarts a running timer; bImmediate runs one tick first.
  virtual void StartDriverTimer(UINT uElapse, bool bImmediate);
  virtual void StopDriverTimer();
  virtual void RestartDriverTimer(UINT uElapse, bool bImmediate);
  // One tick: TEST UNIT READY while the driver is started and a batch is being scanned.
  virtual void OnDriverTimer();
  // Clears the image filters' state word.
  virtual void ClearFilterState();
  // A hook of the start, after the resolution tags were refreshed; nothing here.
  virtual void StartDriverHook() {}
  // The scan panel's window (the dialogs' part); nothing here.
  virtual void CreateScanPanel(int32_t /*lMode*/) {}
  virtual void DestroyScanPanel() {}

  // The model's hold of the device lock, and the device's Lock and Unlock, which run on the
  // still-image thread while it exists.
  void RuvDeviceLock();
  void RuvDeviceUnlock();
  void Lock() override;
  void Unlock() override;
  DeviceLockC& DeviceLock() { return *m_pDeviceLock; }
  GammaShadingC& GammaShading() { return *m_pGammaShading; }
  // The still-image thread's procedure; its argument is the thread's link to the driver.
  static DWORD StiThread(LPVOID pLink);
  // Starts the still-image thread and waits for it to be ready (bounded); the driver runs
  // without it when it cannot start.
  void StartStiThread();
  // Asks the still-image thread to quit and joins it (bounded). A thread that does not end in
  // time is never terminated: it is cut off from the driver and takes over the still-image I/O
  // object it may still be using (logged).
  void EndStiThread();
  // Makes the device lock and the calibration data objects (construction).
  void MakeLifeObjects();
  // The still-image lock's time-out (ms), as the "LockTimeout" option set it.
  int32_t StiLockTimeout() const { return m_dwLockTimeout; }
  // Bytes of a line of the widest scan at this resolution (what the shading reads size by).
  int32_t LineBytesAt(int32_t iResolution) { return GetByteSyncOf(iResolution, 0, 0, 0); }
  // How long the start waits for the still-image thread to be ready, and the end for it to
  // finish (ms).
  static constexpr DWORD kStiThreadWait = 5000;

  // pending: built by geometry
  virtual void InitializeScanner();
  virtual void InitializeVariable();
  virtual void ClearPageBuffers(int32_t iFront, int32_t iBack);
  virtual void ComputeMaxScanArea();
  virtual void ComputeScanAreaOfSide(int32_t iSide);
  // pending: built by queues
  virtual void EndDriverScanWaitProc();
  // ---- end life ----

  // ---- Members, in construction order ----
 private:
  PelmoTagSetC m_Tags;

 public:
  int32_t m_bPanelNotify = 0;
  uint8_t m_bSendingToPanel = 0;
  km::driver::SupportLibraryC m_SupportRecord;  // the buffer save's two words
  std::vector<std::string> m_SettingsList;
  CCritSec m_csScanState;
  HANDLE m_hStiThread = nullptr;
  DWORD m_dwStiThreadId = 0;
  HANDLE m_hStiThreadReady = nullptr;
  std::unique_ptr<CRegistryKey> m_lpregGeneral;
  OpenDialogRegistry m_OpenDialogs;
  std::unique_ptr<DriverPrivateData> pM;
  uint32_t m_dwFilterState = 0;
  DWORD m_dwCustomFilterThreadId = 0;
  HANDLE m_hFilterThread = nullptr;
  uint8_t m_bFilterThreadEnded = 0;
  SDKQueueC m_qExtInfo;
  uint32_t m_dwFilterWord = 0;
  // ---- life: members ----
  // The device lock and the calibration data, each with the driver's answers to what it asks.
  std::unique_ptr<DeviceLockHostC> m_pDeviceLockHost;
  std::unique_ptr<DeviceLockC> m_pDeviceLock;
  std::unique_ptr<GammaShadingHostC> m_pGammaShadingHost;
  std::unique_ptr<GammaShadingC> m_pGammaShading;
  // Shared with the still-image thread while it runs.
  std::shared_ptr<StiThreadLink> m_pStiLink;
  // ---- end life ----

 protected:
  // ---- What the command routing needs of the driver ----
  DriverPrivateData& PrivateData() override { return *pM; }
  // The sense classification belongs to the model; the plain answer is an unknown error.
  void AnalyzeSenseKey(int32_t iSenseKey, uint16_t wSenseCodeQualifier) override;
  int32_t ErrExeProc(int32_t iCode) override { return iCode; }
  void CheckError(int32_t iCode, void* pStatusRecord) override;
  int32_t OptionInt(const char* pszKey, int32_t iDefault) override;
  int32_t GetByteSyncOf(int32_t iResolution, int32_t a, int32_t b, int32_t c) override;
  void GetMaxScanSize(SDKRatC& width, SDKRatC& length) override;

 private:
  void ApplyLogSwitches(const char* pszSection);
  void SetStartValues(const char* pszSection);

  SDKDriverPanelHostC m_PanelHost{*this};
  int32_t m_lStiDeviceId = -1;
  bool m_bOpenCounted = false;
};
