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

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/CritSec.h"
#include "classlib/DriverLog.h"
#include "classlib/RegistryKey.h"
#include "driver/commands/PanelCommands.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/SupportLibrary.h"
#include "driver/object/DeviceLock.h"
#include "driver/object/GammaShading.h"
#include "driver/helpers/HelpFunctions.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/object/HeavyImage.h"
#include "driver/object/SDKSTIDriverBaseC.h"
// ---- geometry: window, page-size and scan-area records ----
#include "driver/flow/ScanAreaRecords.h"
#include "driver/object/DriverPredicates.h"
#include "driver/object/PageSizeLookup.h"
#include "driver/object/WindowHelpers.h"
// ---- end geometry ----
#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/ui/OpenDialogRegistry.h"
#include "driver/vscan/VirtualScanIo.h"
#include "kit/pipeline/SDKQueueC.h"

class TagValueList;  // h57
class SDKDriverC;
struct StiThreadLink;  // the still-image thread's link to its driver
// ---- filter: types of the filter thread ----
#include "driver/filter/FilterSteps.h"
struct CFilterParams;
class CImageInfo;
class SDKMsgDataBaseC;
class SDKMsgDataListC;
class PageBufferList;
// ---- end filter ----
// ---- sheetside ----
struct ForwardTagsRecord;
// ---- end sheetside ----
// ---- h35: the page filter parameters of the page-scan loop ----
// ---- end h35 ----

// One entry of a model's still-image device table; the table ends with a null description.
struct StiDeviceEntry {
  const char* pszDescription;
  int32_t lDeviceId;
  int32_t lConnectionType;  // 1 SCSI, 2 USB
};
inline constexpr int32_t kStiConnectionScsi = 1;
inline constexpr int32_t kStiConnectionUsb = 2;

// What the scan panel asks of the driver, answered by the driver it belongs to.
class SDKDriverPanelHostC : public km::driver::RuvPanelHostC {
 public:
  explicit SDKDriverPanelHostC(SDKDriverC& driver) : m_Driver(driver) {}
  SDKDriverC& Driver() { return m_Driver; }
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
  bool DeviceNoticeMatchesScanner(const void* pNotice) override;
  int32_t ScannerDeviceChanged(intptr_t wEvent) override;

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
  // The batch steps of the kit's page loop (driver/flow/Batch*.cpp).
  void ScanBatchStart(uint32_t dwFlags) override;
  void ScanBatchFinish(uint32_t dwFlags) override;
  void ScanCancel(uint32_t dwFlags) override;
  void SetScanCancel() override;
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
  // Clears the per-batch scan state; outside a running scan (scanner-state flag 0x1 clear) puts
  // the paper back with OBJECT POSITION 0 once the start set the object-position flag, then
  // forgets both sides' size detection.
  virtual void ResetBatchState();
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
  // The settings sheet's Defaults button: the kit's defaults of every tag, then the host's
  // defaults file over them (RestoreHostIniDefaults) and the sheet refreshed; the kit's result.
  int32_t DefaultAllTags(HWND hwndPage, const char* pszTemplate) override;
  // The driver's text of an error (a plain code or a host result); a scanner hardware problem
  // with a kept hardware code gives that code's text.
  virtual bool GetDriverErrorText(int32_t lValue, char* pszText);
  virtual int32_t MessageBoxById(HWND hWnd, int32_t lCode, const char* pszCaption, UINT uStyle);
  // The driver timer's id (the driver list finds a driver by it); 0 while it does not run.
  UINT_PTR PollTimerId() const { return pM ? pM->m_uDriverTimer : 0; }
  // The blank-skip slice level and its ratio.
  static SDKRatC BlankSkipSliceToRatio(int32_t lLevel);
  static int32_t BlankSkipRatioToSlice(const SDKRatC& ratio);
  // The "GomiEraseMode" option, kept for the process from its first use (read again while 0).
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
  // ---- windows: per-window settings ----
  // The same walk with the tag's plain user sets (no availability test, no window rule).
  virtual void TagApplyToWindowsUserLong(SDKTagBaseC& tag, int32_t index, int32_t lValue, int32_t iSide);
  virtual void TagApplyToWindowsUserRational(SDKTagBaseC& tag, int32_t index, const SDKRatC& value, int32_t iSide);
  virtual void TagApplyToWindowsUserAscii(SDKTagBaseC& tag, const char* pszText, int32_t iSide);
  // The front (back) window that the selected window stands for: 0 for a tag not kept per
  // window; else Window 0 gives 1 (-1), a front or back window w gives |w| (-|w|).
  virtual int32_t FrontWindowIndex(SDKTagBaseC& tag);
  virtual int32_t BackWindowIndex(SDKTagBaseC& tag);
  // Copies the user's brightness and contrast into the common values and every window (the back
  // windows get the back values while the back has its own brightness); the Window setting is
  // put back.
  void ApplyBrightnessContrastToWindows() override;
  // Window 1's manual brightness and contrast back into BrightnessManualFront and
  // ContrastManualUser.
  void SyncManualBrightnessContrast() override;
  // ---- end windows ----
  int32_t SendSettingsToPanel(uint16_t wTagID, int32_t iCode) override;
  // The kind the scan panel reports (1, 2, 4 or 8 in the low four bits), 0 without a panel.
  int32_t GetScanPanelKind() override;
  // The panel library's GetPanelState (lWhich) through the panel object; 0 without one.
  uint32_t GetScanPanelState(int32_t lWhich) override;
  // ---- gamma ----
  // Repaints the tone-curve box of every open dialog that has one (RedrawToneCurves).
  void RedrawGammaCurves() override;
  // ---- end gamma ----
  // ---- presets: what the settings ask of the driver ----
  DriverPrivateData* SettingsRecord() override { return pM.get(); }
  // Under the scan-state lock: the operation panel's record read, its not-separate-button flag
  // set to the value and sent back, then the scan-mode page written for it.
  void SendNotSeparateButton(int32_t lValue) override;
  // The panel item through the panel command set (nothing while no scanner is started).
  void SendPanelItem(uint32_t dwItem, int32_t lValue) override;
  // ---- end presets ----
  // ---- hbright ----
  bool IsSetDialogActive() override;
  bool IsSetMoreDialogActive() override;
  bool IsScanThreadCaller() override;
  bool IsPanelPrescanRunning() override;
  int32_t ExchangePanelNotify(int32_t lValue) override { return m_bPanelNotify.exchange(lValue); }
  // ---- end hbright ----
  // ---- h54 ----
  bool HasScanPanelWindow() override;
  // ---- end h54 ----
  // ---- h57: the drop-out colour dialog ----
  // The maker's colour dialog ("ruvdlg.dll"): refused with ZON_ERR_CANCEL within a second of the
  // last one, -4594 without the library or its export; the dialog's cancel gives ZON_ERR_CANCEL,
  // its bad parameter ZON_ERR_PARAM, anything else ZON_ERR_SOFTWARE.
  int32_t ShowCustomColorDialog(HWND hOwner, const char* pszTitle, int32_t& lColor, int32_t& lRange) override;
  // The dialog over the active window for DropOutRGB and DropOutRange of window lWindow, which
  // take the chosen values; the dialog's result. The Window setting is put back.
  int32_t RunCustomDropoutDialog(int32_t lWindow);
  // ---- end h57 ----

  // ---- Help ----
  km::driver::RuvPanelC* HelpScanPanel() override { return pM ? pM->m_pRuvPanel : nullptr; }
  HWND CurrentDialogWindow() override;
  int32_t FindDialogId(HWND hWnd) override { return m_OpenDialogs.FindDialogId(hWnd); }
  // A model dialog's start: the window raised, kept on the screen and its controls fixed up, the
  // scan panel told, the window entered in the open-dialog table under the dialog's id (0: no
  // entry), the tone-curve box sized, the Close command taken from its system menu when the
  // host's profile asks, the driver's dialog procedure put in front of its own and the slider
  // icons drawn. Its exit and exit-cancel take it out again (a null window: every entry of the
  // id) and tell the scan panel.
  void RegisterDialog(HWND hWnd, int32_t lDialogId);
  void UnregisterDialog(HWND hWnd, int32_t lDialogId);

  km::driver::RuvPanelHostC& PanelHost() { return m_PanelHost; }

  // ---- geometry: windows ----
  // The Window setting, and selecting a window through it.
  int32_t GetWindowValue();
  void SelectWindowValue(int32_t lWindow);
  // More than one window on a side in the settings, or in what the scanner can have.
  bool HasMultipleWindows();
  bool IsMultiWindow();
  // ceil(count / the windows in use), the back windows counted with bIncludeBack; 0 for 0, at
  // least 1 otherwise.
  int32_t DivideByWindowCount(int32_t lCount, bool bIncludeBack);
  // The front and back windows in use (at least 1 each).
  virtual int32_t EffectiveWindowCountFront();
  virtual int32_t EffectiveWindowCountBack();
  // The re-sampling-for-size-only flag of a window (0: the selected one, or 1).
  BYTE GetReSamplingAutoSizeOnly(int32_t lWindow);
  // A window of the page uses text enhancement in mode 2.
  virtual bool HasTextEnhancedMode2();
  // The largest X and Y resolutions over every window the scanner can have; true.
  virtual bool GetResolutionLimits(ResolutionLimits* pOut);
  // The choice XResolution offers (YResolution follows it): XResolution's kit list of the current
  // image kind. A model that offers other resolutions answers its own here.
  virtual void GetResolutionChoice(SDKChoiceHolderC& holder);
  // The windows of the page to deliver, set when the scan loop starts; counting one down answers
  // whether the page's last window was delivered.
  void ResetWindowsLeft();
  bool CountDeliveredWindow();

  // ---- geometry: page sizes and limits ----
  // The width and length of a page size of the definition table, by its exact name.
  bool GetPageSizeFromDefinitions(const char* pszName, SDKRatC& width, SDKRatC& length);
  // The model's own page sizes and name pairs (none in this driver).
  virtual bool FindPageSize(const char* pszName, SDKRatC& width, SDKRatC& length);
  virtual const PageSizeTableEntry* GetModelPageSizeTable();
  virtual const char* FindPageSizeAlias(const char* pszName);
  virtual const PageSizeAliasEntry* GetPageSizeAliasTable();
  // Four inch values: the largest page's width and length as the settings see it, then the
  // scanner's largest width and length. Throws ZON_ERR_UNKNOWN without a record and
  // ZON_ERR_RESOLUTION when the scanner reports a basic resolution of 0.
  virtual void GetPageSizeRange(SDKRatC* pOut, int32_t iFlag);
  // The same in pixels at the resolution (0: the X and Y resolution settings).
  virtual void GetPageSizeRangePixels(int32_t* pOut, int32_t iResolution, int32_t iFlag);
  // The image area is smaller than the largest page (by more than 4 pixels on either axis);
  // without bRecompute the last answer.
  virtual bool IsAreaBelowMaximum(bool bRecompute);
  // Puts a set scan area onto the other side's unset record, mirrored across the scanner's width.
  virtual void MirrorWindowOntoOtherSide(ScanArea* pA, ScanArea* pB);
  // The PageSize setting's two sizes: the largest page of the settings and the scanner's.
  virtual void GetSettingsLargestPage(SDKRatC& width, SDKRatC& length);
  virtual void GetScannerLargestPage(SDKRatC& width, SDKRatC& length);

  // ---- geometry: page and feature predicates ----
  virtual bool IsBlankSkipActive(bool bRecompute);
  virtual bool IsRotationPageOn();
  // The page chain deskews through the maker's image-rotation library.
  virtual bool UsesImageRotation();
  // The side being handled is the first one the scanner delivers.
  bool IsFirstSide();
  // a x b for planar data, a x b x c otherwise.
  virtual int32_t ComputeImageBytes(int32_t a, int32_t b, int32_t c);
  virtual bool NoPageDetectionNeeded();
  virtual bool IsTextEnhancedExKind1();
  virtual bool IsTextEnhancedExKind2();
  // Whether the Dither setting holds the choice of code 2 (error diffusion): the scan windows of a
  // line-art page then ask the scanner for its halftone.
  bool DitherIsCode2() override;
  // The definition table's feature word; *pSoftware and *pScanner: spread size by software and
  // by the scanner (the latter not while it is in use, with bCheckUse).
  virtual int32_t GetSpreadSizeCapability(bool* pSoftware, bool* pScanner, bool bCheckUse);
  virtual int32_t GetModelKind();
  virtual bool IsBlankSkipByScanner();
  virtual bool IsPatchCodeDetected(int32_t lValue);
  virtual bool IsImageDetectBySoftware();
  virtual void SetModelFeatureDefaults();
  // The defaults of the deskew filter; false and nothing written for another filter or no record.
  virtual bool GetImageFilterDefaults(ImageFilterDefaults* pRecord, int32_t lFilter, int32_t, int32_t, int32_t,
                                      int32_t);
  // The batch's windows can share one scan: no automatic size, no direction recognition, one
  // window per side, and for a two-sided scan the same mode and resolutions on both sides.
  bool CheckScanPreconditions();
  bool CheckDetectPageType();
  bool IsDialogFlagSet();
  int32_t GetTextEnhanceValue1() const { return pM->m_alTextEnhanceValues[0]; }
  int32_t GetTextEnhanceValue2() const { return pM->m_alTextEnhanceValues[1]; }
  int32_t GetTextEnhanceValue3() const { return pM->m_alTextEnhanceValues[2]; }

  // ---- geometry: scanner reset and page buffers ----
  // TEST UNIT READY, OBJECT POSITION and a state reset, up to ten times while the scanner is
  // not ready; another failure is thrown.
  virtual void InitializeScanner();
  // The page variables, both page buffers and the scanner state back to their start.
  virtual void InitializeVariable();
  virtual void ClearPageBuffers(int32_t bFront, int32_t bBack);
  // Sets the scanner-state flags of the first mask, then clears those of the second; 0.
  virtual int32_t AllReset(int32_t lSetMask, int32_t lClearMask);

  // ---- geometry: scan-area geometry ----
  // The scanner's largest window width at a resolution (0: the X resolution setting).
  virtual int32_t WidthToDeviceUnits(int32_t iResolution);
  // The same for the length (0: the Y resolution setting).
  int32_t LengthToDeviceUnits(int32_t iResolution) override;
  // The scanner's largest window in inches: from its capabilities once started, else the
  // definition table's limits.
  virtual void GetMaxWidthRational(SDKRatC& width);
  virtual void GetMaxLengthRational(SDKRatC& length);
  // The scanner's largest area into the kit's limits and the "Scanner's Maximum" page size; true.
  virtual bool ComputeMaxScanArea();
  // Fills (or, without a rectangle, empties) a side's detected area (side 0 front, 1 back).
  virtual void ComputeScanAreaOfSide(const PixelRect* pRect, int32_t iSide, int32_t iResolution);
  // The territory of the current window (ImageTerritoryPLUS_Ex) with the positions 0 under
  // deskew and, for an announced size of method 1, the image size equal to the true size.
  virtual void ComputeScanArea(ImageTerritoryData* pTerritory, int32_t* pRange, int32_t iBackSide, int32_t iFlag,
                               int32_t iResolution);
  // ---- end geometry ----
  // ---- h36: scan field, image territory, forward tags, batch separation ----
  // The image territory of the current side at a resolution (0: XResolution): the model's true
  // image and field operations fill it from the settings; without the automatic size the image
  // and true sizes are made equal (the smaller of each). The scan-size record (image width and
  // length, true width and length of the largest window) gets the image width in its first and
  // the true width in its third value. ZON_ERR_UNKNOWN without a territory.
  void ImageTerritoryPLUS_Ex(ImageTerritoryData* pTerritory, int32_t* pScanSize, int32_t iBackSide,
                             int32_t iResolution, int32_t iFlag, int32_t lResolution2);
  // The territory widened by a margin in millimetres on every side and clamped to the detected
  // paper or to the scanner's largest area; the image width never exceeds the true width. With
  // a second resolution the area is computed at it and scaled back (the caller's record is then
  // left alone); a resolution truncating to 0 with a second resolution throws ZON_ERR_RESOLUTION.
  // (The window set-up's four-value form of the command layer stays beside it.)
  using DriverCommandsC::ImageTerritoryPLUS_Margin;
  virtual void ImageTerritoryPLUS_Margin(ImageTerritoryData* pTerritory, int32_t* pScanSize, int32_t lMarginMm,
                                         int32_t iBackSide, int32_t iResolution, int32_t lResolution2,
                                         int32_t iFlag);
  // The same with a millimetre more margin (what the window set-up calls ImageTerritory).
  virtual void ImageTerritoryPlusMillimetre(ImageTerritoryData* pTerritory, int32_t* pScanSize, int32_t lMarginMm,
                                           int32_t iBackSide, int32_t iResolution, int32_t lResolution2,
                                           int32_t iFlag);
  // The model's scanner field (image fields) and the page image inside it (true fields) from the
  // page area in dots (A width, A length, B width, B length), at r (0: XResolution) with an
  // optional second resolution r2; each answers the width it wrote. The pixel record and the
  // integer are not read; the flag is taken as 1. The common class leaves both without effect.
  virtual int32_t ComputeImagePLUS(ImageTerritoryData* pTerritory, const int32_t* pDots, const InquiryInfo& info,
                                   ScanAreaPixelData pixels, int32_t iUnused, int32_t lResolution, int32_t iFlag,
                                   int32_t lResolution2);
  virtual int32_t ComputeTrueImagePLUS(ImageTerritoryData* pTerritory, const int32_t* pDots,
                                       const InquiryInfo& info, ScanAreaPixelData pixels, int32_t iUnused,
                                       int32_t lResolution, int32_t iFlag, int32_t lResolution2);
  // The current window's area in inches: its own position and size while the manual area is in
  // use (NoPageDetectionNeeded) and set (width and length not 0), else the selected page size at
  // the origin, width and length exchanged for RuvScanOrientation 2 or 4.
  ScanAreaInch GetWindowAreaInches();
  // XPositionInch, YPositionInch, ImageWidthInch and ImageLengthInch of every window set to the
  // selected window's values.
  virtual void ApplyWindowAreaToAllWindows();
  // Whether storing value in the rational setting would leave it as it is, so the store can be
  // left out: a setting with one value for every window that holds these very terms already,
  // small enough that no store reduces them. A store left out keeps the read memo's values.
  static bool RationalStoreKeeps(SDKTagBaseC& tag, const SDKRatC& value);
  // The page's rotation in degrees as the model sees it (0 in the common class).
  virtual int32_t PageRotationAngle() { return 0; }
  // An inch scan area in pixels at one resolution (0: XResolution) for both axes; the flags are
  // copied, the other fields of the pixel area stay.
  void ScanAreaInchToPixel(const ScanAreaInch& inch, ScanArea& pixels, int32_t iResolution);
  // 2 colour (samples per pixel not 1), 1 grey (bits not 1), else 0 with bBinaryIsZero and 1
  // without; 0 arguments take the settings.
  virtual int32_t GetImageClass(int32_t lSamplesPerPixel, int32_t lBitsPerSample, bool bBinaryIsZero);
  // On the back side with DuplexOrientation 1 the codes 2 and 4 are exchanged.
  virtual int32_t GetRotationAngle(int32_t lCode);
  // The page's tags for the pipeline (the common body: the kit's own); the model sends its
  // forward-tags record with them.
  virtual void ScanForwardTagsProc(uint32_t dwFlags);
  // Writes a page's parameter block to the driver log ("Parameters are", then a line per field);
  // nothing while the log is off.
  static void DumpImageParameters(const CFilterParams* pTIP);
  // The forward-tags parameters of the current side straight into a filter record (samples or
  // bits below 1: the settings; r 0: the resolution settings). ZON_ERR_RESOLUTION, ZON_ERR_NOMEM.
  virtual void ScanForwardTagsPage(CFilterParams* pTIP, uint8_t bNoOrientation, int32_t lResolution,
                                   uint8_t bPlainWidth, int32_t lSamplesPerPixel, int32_t lBitsPerSample);
  // Batch separation. The request is recorded for this page: carried out during the page's data
  // by TwainExecBatchSep for a TWAIN front end, else left to the patch-code partition step.
  virtual void HandleBatchSep();
  // The page loop's immediate action on the batch's separation mode (DetectJobSep, 1..6):
  // JobSepDetected queued at once or after the sheet, the separator-on-page, simulated no-page
  // and continue flags, and ZON_ERR_BATCHSEP for modes 5 and 6.
  void HandleBatchSepByMode();
  // bIssue 0: CheckBatchPartition decides. The decision (0: no separation).
  virtual int32_t HandleBatchSepIssue(int32_t bIssue);
  // Carries the separation out: JobSepDetected = 1 after the page; for modes 2, 4, 5 and 6 a
  // separator page of one zero line (one sample plane) that ends with ZON_ERR_ENDZONE. Modes 1
  // and 3 act only before the page's data. False when nothing was done.
  virtual bool TwainExecBatchSep(bool bDataStarted);
  // The page image of a page buffer and whether it has been through the page filter already
  // (and is not to be filtered again); null and false without a buffer.
  virtual CImageInfo* PageBufferImage(PageBuffer* pBuffer, bool* pbFiltered);
  // The page-packing mode the forward tags carry: 2 in the common class.
  virtual int32_t GetPanelType() { return 2; }
  // ---- end h36 ----
  // ---- predispatch: message pre-dispatch ----
  // Every host message but the opening and closing of the instance: logged, tag ids renumbered,
  // the model's row for the code (PreDispatchRows.cpp) run first, the kit's handler then when
  // the row lets the message continue, and a few codes post-processed.
  int32_t HandleMessage(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) override;
  // The kit's handler; a code thrown out of it is logged, shown and returned as it was thrown.
  int32_t HandleMessageGuard(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2);
  // Renumbers a host tag id of a tag request in place. False (with the result preset to
  // ZON_ERR_NOTAG) when the host names a tag by the driver's private id.
  bool ConvertTagId(uint16_t wCode, uintptr_t& lParam1, int32_t& lResult);
  // Resets every tag and restores the section "<module>-<host program>" of "default.ini" in the
  // maker's folder: 0, or -4608 when there is no such file or section.
  int32_t RestoreDefaultIni();
  // Hides and destroys the scan panel between stacks.
  void CloseScanPanel();
  // Whether a dialog of that id is registered and its window still exists (the table's answer).
  bool IsDialogIdOpen(int32_t lDialogId) const;
  // The host's and the driver's coding of DataOrientation are the same (direction 0 to the host,
  // 1 from it).
  virtual int32_t ConvertOrientationValue(int32_t lValue, int32_t /*iDirection*/) { return lValue; }
  // The scan panel's window (driver/object/DriverScanPanel.cpp). CreateScanPanel makes it (named
  // "<module>.DLG", with the private data's panel flags) unless there is no panel object, its
  // creation is suppressed or it exists already, pushes every setting to it, and shows it again
  // when it was destroyed while it showed. ShowScanPanel shows it with the library's show type;
  // with iFlag, for show types 1, 5 and 8 and a TWAIN front end (or the near-cursor option), it
  // first moves the panel vertically 64 pixels clear of the mouse cursor when the cursor is
  // within 64 pixels of it. DestroyScanPanel remembers whether the panel showed and destroys it.
  // CreateScanPanel answers whether it made the window.
  virtual bool CreateScanPanel(int32_t iShowType);
  virtual void ShowScanPanel(int32_t iShowType, int32_t iFlag);
  virtual void DestroyScanPanel();
  // Whether a device-change notice names this driver's scanner: only a device-interface notice
  // (DBT_DEVTYP_DEVICEINTERFACE) does, and only while a still-image device is open; the system's
  // device tree under HKEY_LOCAL_MACHINE leads from the notice's class and interface name
  // ("...\Control\DeviceClasses\<class>\<name, '\' as '#'>", its text "DeviceInstance") to the
  // device instance ("...\Enum\<instance>", its text "Driver"), whose driver key must be the open
  // device's, the case aside. A missing key or value, one that is not text, or a notice record
  // too short for what it claims answers false.
  bool DeviceNoticeMatchesScanner(const void* pNotice);
  // Carries the settings the scan panel changes over to the next page of a running batch (or a
  // prescan): from the batch's copy into the host's when called on the scan thread, from the
  // host's into the batch's on any other thread. Nothing while no batch or prescan runs.
  virtual void PutSettingToNextPage();
  // Makes sure a sheet is loaded before a page (driver/flow/ScanConditions.cpp): the flags are
  // panel wait allowed, manual feed, ignore the stop-at-page-start flag. Throws ZON_ERR_NOPAGE
  // when no paper is there.
  virtual void PageStartCheck(int32_t bPanelWait, int32_t bManualFeed, int32_t bIgnoreStop);
  virtual void SwapWindows(uintptr_t lFirst, uintptr_t lSecond);
  // ---- end predispatch ----
  // ---- heavy: heaviest image and scanner adjustment ----
  // The description of the window the Window tag selects; true.
  virtual bool GetHeavistImageOne(HEAVYIMAGEINFO* pOut);
  // Merges two descriptions into pResult, which may be pSecond; false when a record is missing.
  virtual bool CompareHeavyImages(const HEAVYIMAGEINFO* pFirst, const HEAVYIMAGEINFO* pSecond,
                                  HEAVYIMAGEINFO* pResult);
  // The merged description of window 0, the front windows and, when both sides are scanned, the
  // back windows; the Window tag is put back afterwards. False without a record.
  bool GetHeavistImageMulti(HEAVYIMAGEINFO* pOut);
  // The scanner-adjustment program's Windows path and its arguments (blank-separated), each cut
  // to its buffer; false, with both empty, when the driver has no such program.
  virtual bool RunMaintenanceTool(char* pszPath, uint32_t dwPathSize, char* pszArguments,
                                  uint32_t dwArgumentSize);
  // Prepares the still-image device after it was opened again.
  virtual void ResetStillImageDevice();
  // Closes the still-image device so that the adjustment program can have it, and opens it again.
  virtual void ReleaseDeviceForMaintenance();
  virtual void RetakeDeviceAfterMaintenance();
  // ---- end heavy ----
  // ---- life: start, restart and end, the driver timer, the still-image thread ----
  // Starts an opened driver: the kit's start (device open), the single-instance mutexes,
  // transfer sizes and timers from the options, the still-image thread, the scanner's
  // initialisation, the scan panel, the "General" registry key, the driver timer and the
  // settings restore. Throws a negative code; a failed start gives back what it took (mutexes,
  // still-image thread, timer), so EndDriver finds nothing of it.
  void StartDriver() override;
  // Reconnects the device after a change of the system's device nodes; never throws.
  virtual void RestartDriver();
  // Set once RestartDriver reconnected the scanner; cleared when it was seen gone. Kept per
  // driver, not once for the process: every driver holds a connection of its own, and one mark
  // for the process would let the first driver's reconnection stand for the others', which
  // would keep their lost connections.
  std::atomic<bool> m_bReconnected{false};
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

  // The model's hold of the device lock, and the device's Lock and Unlock, which run on the
  // still-image thread while it exists.
  void RuvDeviceLock();
  void RuvDeviceUnlock();
  void Lock() override;
  void Unlock() override;
  DeviceLockC& DeviceLock() { return *m_pDeviceLock; }
  GammaShadingC& GammaShading() { return *m_pGammaShading; }
  // The scanner sends its lines raw, for the driver's shading (its capability page says so);
  // false when the page cannot be read.
  bool LeavesShadingToDriver();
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
  // ---- end life ----

  // ---- Members, in construction order ----
 private:
  PelmoTagSetC m_Tags;

 public:
  // Panel notices are sent while it is not 0; composite sets exchange it with 0 and back.
  std::atomic<int32_t> m_bPanelNotify{0};
  uint8_t m_bSendingToPanel = 0;
  km::driver::SupportLibraryC m_SupportRecord;  // the buffer save's two words
  std::vector<std::string> m_SettingsList;
  CCritSec m_csScanState;
  HANDLE m_hStiThread = nullptr;
  DWORD m_dwStiThreadId = 0;
  HANDLE m_hStiThreadReady = nullptr;
  std::unique_ptr<CRegistryKey> m_lpregGeneral;
  OpenDialogRegistry m_OpenDialogs;
  // What the driver reads from its making to its log switches (the host profile, the language,
  // the switches themselves) is held for its own log on the opening thread until NewDriver writes
  // or forgets it.
  std::unique_ptr<HeldLogLinesScope> m_pHeldLogLines;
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

  // ---- queues: pipeline queue helpers, message trace, stop key and cancel ----
  // The page flow's queues under the names the model's code gives them: m_qScan is the scan
  // queue (the scan thread's output), m_qDriver the kit filter thread's output queue and m_qExtra
  // the model filter thread's output queue (a byte-budget queue), which the host thread or the
  // kit filter thread reads.
  SDKScanQueueC& QueueScan() { return m_PageFlow.ScanQueue(); }
  SDKMaxByteQueueC& QueueDriver() { return m_PageFlow.FilterQueue(); }
  SDKMaxByteQueueC& QueueExtra() { return m_PageFlow.CustomFilterQueue(); }

  // Puts a message into a queue, which takes it over (the queue's put may pause on its byte
  // budget). A put into the scan queue once the model's filter thread or the driver has ended
  // throws ZON_ERR_CANCEL and leaves the message the caller's. Traced when the driver log is on.
  virtual void PutBufferToQueue(SDKQueueC* pQueue, SDKMsgC* pMsg);
  // Takes a message with the queue's own wait arguments, traced when the driver log is on.
  virtual SDKMsgC* TraceGetBuffer(SDKQueueC* pQueue, int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory);
  // Routes a tag message by the calling thread: from the scan thread into the scan queue wrapped
  // in a RuvMsgPointerC; from the model's filter thread into m_qExtInfo as it is. True when a
  // queue took it; on any other thread, or when the put fails, the message stays the caller's.
  virtual bool PutTagMessage(SDKMsgC* pMsg);
  // Logs the label with the ImageWidth, ImageLength, XPosition and YPosition settings.
  void TraceImageGeometry(const char* pszLabel);
  // One line of the address-space dump after an out-of-memory error, into the driver log.
  static int32_t VMMapLineCallback(const char* pszText);
  // The name of a tag for traces: its length, negative when the tag has no name.
  virtual int32_t GetTagName(uint16_t wTag, char* pszName, int32_t cchName, int32_t lFlags);
  // The one-line trace description of a message ("(null)" for none).
  std::string DescribeMessage(const SDKMsgC* pMsg);
  // The trace name of one of the driver's queues ("Unknown." for another, "(null)" for none).
  const char* QueueTraceName(const SDKQueueC* pQueue);

  // The host's cancel turns into a stop request unless the reason is 2.
  virtual void RequestStop(int32_t lReason);
  // Polls the keys and acts on a pending stop: ScanStop while scanning ahead (ZON_ERR_CANCEL when
  // the host cancelled), ZON_ERR_NOPAGE for reason 2; other reasons leave the request pending.
  virtual void CheckStopKey(int32_t lReason);
  // The same inside the read loop: only the scan panel is polled, a cancel is not looked at.
  virtual void CheckStopKeyInRead(int32_t lReason);
  // The operation panel's key flags (0x10000 start, 0x20000 stop); none in the driver class.
  virtual uint32_t ReadPanelFlags(int32_t lRequest);
  // Whether a batch separation is reported at this page; notes a separation by the batch-partition
  // setting or by the separation key. *pdwKeys (may be null) gives and receives the key flags.
  virtual bool CheckBatchPartition(uint32_t* pdwKeys);
  // The scanner and the page variables back to their start, the scan panel to idle; never throws.
  virtual void ScanCancelCommon();
  // With jam-less feeding a jam, open cover, double feed or skew becomes ZON_ERR_NOPAGE, thrown
  // with ManualFeedEx and returned otherwise.
  virtual int32_t JamLessCheck(int32_t lCode);
  // The jam-less feeding step of a page step code.
  virtual void JamLessScan(int32_t lStep);
  // Drains m_qExtra at the driver's end and waits a bounded time for the model's filter thread;
  // when it drained anything the batch is ended in m_qExtra (the last error, then scan done).
  virtual void EndDriverScanWaitProc();
  // The scan panel's events 16 (the batch ended, was cancelled or partitioned: 0) and 18 (the
  // batch-separation button applies: 1, no longer: 0) with a value; the panel library's answer,
  // 0 without a panel.
  int32_t SendPanelEvent16(int32_t lValue);
  int32_t SendPanelEvent18(int32_t lValue);
  // The scan panel's state flags and second value; 0 without a panel.
  virtual int32_t SetPanelState(int32_t lState, int32_t lValue);

  // Erases the kept page data of the sides asked for (driver/flow/ReadRounds.cpp); with bCheck
  // only when the image parameters changed, and then the paper is put back.
  virtual void DataErase(int32_t bCheck, int32_t bFront, int32_t bBack);

  // The id of the running scan thread, 0 when none runs.
  std::atomic<DWORD> m_dwScanThreadId{0};
  void ScanThreadStarted() override;
  void ScanThreadFinished() override;
  // Rounds of up to a second that the end-of-scan wait gives the model's filter thread.
  static constexpr int32_t kFilterThreadWaitRounds = 30;
  // ---- end queues ----
  // ---- panel: the operation panel's commands and the waits for its keys ----
  // The driver's own panel command set, made by MakePanelCommands at its first use, so that a
  // model's set serves every caller.
  DriverPanelCommandsC& PanelCommands();
  virtual std::unique_ptr<DriverPanelCommandsC> MakePanelCommands();
  // The start lamp put to the value under the scan-state lock; the lamp's previous state.
  int32_t ExchangeScanValue(int32_t lValue) { return PanelCommands().ExchangeScanValue(lValue); }
  // The scan-mode page's manual feed (the panel set's GetScanMode).
  int32_t GetScanMode(int32_t lValue, int32_t bQueryOnly) { return PanelCommands().GetScanMode(lValue, bQueryOnly); }
  // One poll of a wait for the start key: the panel flags (0 in the driver class).
  virtual uint32_t WaitForStartKey();
  // The scan panel's start key was pressed (nothing in the driver class); 0.
  virtual int32_t StartKeyPressed();
  // The prescan callback's stop check: stop (0x20000) with ZON_ERR_CANCEL while the driver ends
  // or after the model's filter thread failed; else 0 with the flags 0.
  virtual int32_t PrescanTimer(uint32_t* pdwFlags);
  // The scan panel's prescan wait (RunPrescanWait).
  virtual int32_t Prescan();
  // The scan panel's wait for the next sheet of a separated batch: stop (0x20000) without a scan
  // panel or with a cancel or stop pending, else the wait's flags (RunSeparationWait).
  virtual uint32_t PanelSeparation(void* pfnYield, int32_t lMode, int32_t lInterval);
  // One poll of the panel library's waits (the yield procedure the separation wait is given when
  // its caller gives none): stop (0x20000) while the driver ends or the scan is cancelled, else
  // WaitForStartKey.
  static uint32_t WaitLoopYieldProc(km::driver::RuvPanelHostC* pHost);

  // The add-on imprinter's dialog templates ("ADDONDIALOG", "ADDONPREVIEWDIALOG",
  // "ADDONTEXT_COUNTERDIALOG"; their ADDONONLY forms for a model that only imprints by add-on).
  virtual const char* GetAddonDialogName();
  virtual const char* GetAddonPreviewDialogName();
  virtual const char* GetAddonCounterDialogName();
  virtual bool IsAddonOnlyModel() { return false; }
  // The current side's size record (m_ScanArea, front or back by m_bFrontSide) into the caller's.
  virtual void SetWindowSides(ScanArea* pSides);
  // Feature answers of the driver class.
  virtual bool HasSizeNotice() { return false; }
  virtual int32_t GetDefaultResolution() { return 0; }
  // ManualFeedEx is 3 (automatic feeding).
  virtual bool IsManualFeedExMode3();
  virtual bool IsVirtualScanAvailable() { return false; }
  // The detection library's two margins around a page, in thousandths of an inch (2000, 2000);
  // answers the first.
  virtual int32_t GetPreDetectMargins(int32_t* plX, int32_t* plY);
  // The limits of a custom page size, in inches: the first rational of a record is the minimum,
  // the third the maximum (the other two are left as they are).
  struct PageExtentRecord {
    SDKRatC ratMinimum{0, 1};
    SDKRatC ratSecond{0, 1};
    SDKRatC ratMaximum{0, 1};
    SDKRatC ratFourth{0, 1};
  };
  // The driver's default minimum and maximum width and length; 0.
  virtual int32_t PageSizeDialogHook(PageExtentRecord* pWidth, PageExtentRecord* pLength);
  // The page-size dialog's width and length in inches before they are stored: a model's last
  // word on them; this driver's changes nothing and answers 0.
  virtual int32_t PageSizeDialogExitHook(const SDKRatC& /*width*/, const SDKRatC& /*length*/) { return 0; }

 protected:
  PanelCommandHostC& PanelCommandHostOf();
  // The panel library's waits: its prescan (0 without a scan panel) and its wait for a panel key
  // with the yield procedure (WaitLoopYieldProc when null) polled at the interval, with
  // m_bSeparationWaitEntered set for the wait. The key wait answers stop (0x20000) without a scan
  // panel or when it cannot run (no panel window).
  virtual int32_t RunPrescanWait();
  virtual uint32_t RunSeparationWait(void* pfnYield, int32_t lMode, int32_t lInterval);

 public:
  // The prescan callback the panel library calls (codes 1001 to 1004, under the panel lock):
  // records the prescan thread, produces the prescan image into the library's image record, runs
  // the prescan timer, and sets the panel's state when the view closes. Errors come back as codes;
  // -4403 for an unknown code.
  static int32_t DriverPrescanProc(void* pHost, intptr_t lArgument, int32_t lCode, intptr_t lFlags, void* pRecord);
  // Reads the prescan page into the page buffers unless one holds a page already; 0 or the
  // read's error (a complete page is no error).
  virtual int32_t PrescanReadPage(intptr_t lArgument, void* pRecord);
  // Saves the settings to the prescan file (the settings going back restores), then makes the prescan image of the held page with the present settings (the last one again
  // while brightness, contrast and AE adjustment are unchanged) and copies its header into the
  // record: ZON_ERR_PARAM for a short record or no page, ZON_ERR_SOFTWARE without an image, or
  // the code the page's processing failed with. A bilevel image arrives black on white. The
  // punch-hole images read for the page (*ppDeleteHole; none when either is null) let its
  // processing remove the holes. A folded document (TagSpreadSize) is both sides joined as the
  // page flow joins them (SpreadSizeProc), which takes the punch-hole images over: *ppDeleteHole
  // is null afterwards. With Margin on, the page's processing keeps the scan margin around a page
  // it finds.
  virtual int32_t PrescanPrepareImage(void* pRecord, PageBufferList** ppDeleteHole);
  // The buffer's processed page as the prescan image: marked so (the page flow delivers it
  // without scanning it again), a bilevel one turned black on white, its header into the record.
  // 0.
  int32_t DeliverPrescanImage(PageBuffer& buffer, void* pRecord);
  // The prescan image of the buffer's page with the present settings, inside the page's filter
  // frame: the page as loaded is the debug image "prescan.bmp"; at the first image it is prepared
  // and stored back into the buffer, later images start from that prepared page. Throws
  // ZON_ERR_NOMEM when the page cannot be loaded, ZON_ERR_SOFTWARE when the filters give no image.
  void MakePrescanImage(PageBuffer& buffer, PageBufferList* pDeleteHole);

 protected:
  // All settings into the prescan file under the settings lock; false (logged) when the driver
  // has no prescan file or the file could not be written.
  bool SavePrescanSettings();
  // Before a prescan pass with re-sampling on, automatic feeding by hand (ScanType 2,
  // ManualFeedEx 2) and no scan ahead: the scanner scans the page with the heaviest image of all
  // windows.
  void PrescanHeaviestScanAhead();
  // The prescan image's block as the page in the buffer asks: the measured sheet's size with
  // automatic size, no deskew without deskew, the compression the scanner's window sent.
  // ZON_ERR_RESOLUTION for a block without resolution.
  void AdjustPrescanBlock(CFilterParams& block);
  // All settings back from the prescan file, both the batch thread's copy and everyone else's;
  // a file that cannot be read is logged and changes nothing.
  void RestorePrescanSettings();
  // A prescan that ends without a page: the batch's scan state, the separation state and the
  // scanner separation reset.
  void ClearPrescanScanState();
  // Set once a prescan image of the running prescan saved the settings it was made with.
  std::atomic<bool> m_bPrescanSettingsSaved{false};
  // The brightness, contrast and AE adjustment the last prescan image was made with. Per driver,
  // not once for the process: another driver's prescan would otherwise decide whether this
  // driver's prescan image can be shown again.
  struct PrescanImageValues {
    int32_t lBrightness = 0;
    int32_t lContrast = 0;
    int32_t lAEAdjustment = 0;
  };
  PrescanImageValues m_PrescanImageValues;

 private:
  // What the panel commands ask of the driver.
  class PanelCommandHost : public PanelCommandHostC {
   public:
    explicit PanelCommandHost(SDKDriverC& driver) : m_Driver(driver) {}
    DWORD ScanThreadId() override;
    int32_t OptionInt(km::driver::NumberKey key, int32_t iDefault) override;
    void ObjectPosition(int32_t lPositionFunction) override;
    CCritSec& ScanStateLock() override;
    km::driver::RuvPanelC* ScanPanel() override;

   private:
    SDKDriverC& m_Driver;
  };
  PanelCommandHost m_PanelCommandHost{*this};
  std::once_flag m_PanelCommandsOnce;
  std::unique_ptr<DriverPanelCommandsC> m_pPanelCommands;

 public:
  // ---- end panel ----
  // ---- pagefinish: the end of each side of a page ----
  // The lateral shift of the two sides from m_lSideShiftMicrons: on the side that lags (the other
  // one with bSwap), only when the model shifts sides or bForce. A single-sided scan of read page
  // 0, 1, 4 or 5 has none unless the model shifts single-sided scans.
  virtual void SetScanSides(bool bForce, bool bSwap);
  // Advances the scanned-page count (by 2 for a duplex sheet counted at once) and the fed count.
  void CountPages(bool bScanned, bool bFed);
  // After a read round: the page counts unless the page is being re-sampled, then the read-done
  // state flag cleared; AllReset's answer.
  virtual int32_t AfterReadRound(bool bScanned, bool bFed, int32_t lUnused);
  // The end of a side: tells the host which side ended and the recognised text direction, then
  // closes the side's deskew, re-sampling, size and automatic colour bookkeeping. Nothing when
  // bFinished is false.
  virtual void AutoColorPageFinish(bool bFinished);
  // After a re-sampled page: forgets the re-sampling decision and the page's detections once
  // the prescan is done or the automatic size asks for it, unless the state is to be kept.
  void ResetAfterReSampling();
  // DISCARD of a side (bFront: the front) of the page kept in the scanner's memory for
  // re-sampling, its counter cleared and the page counted; nothing while re-sampling is off.
  virtual void ReSamplingEnd(bool bFront);
  // The corners the scanner measured on the current side (driver/flow/DeskewCorners.cpp): while
  // RuvDeskew is on, reads them once per side into the side's deskew record, relative to the
  // window; with lStep (bForward) non-zero, hands a copy to the filter thread as a pointer tag.
  // Throws the code of a failed read, or ZON_ERR_NOMEM.
  virtual void ImageRotDeskewProccess(int32_t lStep);
  // ---- end pagefinish ----
  // ---- tagrules: page counters ----
  // Writes a page counter to the scanner: ScannerTotalCounter into the service data (read,
  // changed and sent back, so the other service values stay), ScannerPanelCounter onto the
  // operation panel. The write's result; 0 when it failed or the counter cannot be written.
  virtual int32_t WriteCounter(TagMember member, int32_t lValue);
  // ---- end tagrules ----
  // ---- filter: the model's filter thread (driver/filter) ----
  // The page assembler of every batch, on a thread of its own: takes the messages of
  // FilterInputQueue, gathers each page's parameters (CFilterParams) from its tags, runs its data
  // block by block, or the whole page at its end, through the filter operations below, pads it
  // to its length and puts into m_qExtra its image-parameter tags, its data and then its side
  // information (m_qExtInfo); the other messages follow in arrival order. It ends at the batch's
  // end (scan done or an error other than ZON_ERR_BATCHSEP), which it passes on, or after an
  // error of its own: it then drains its input until the scan thread has gone and delivers one
  // error message. m_hFilterThread is an event it sets as its last act (closed by whoever waits
  // for it, or by the next batch's thread).
  void CustomFilterPages() override;
  // Each batch's set-up, on the host thread before the batch's threads start: the failure mark
  // of the previous batch's filter thread (m_bFilterThreadEnded) ends with that batch. The
  // batch's scan thread may put into the scan queue before its filter thread has begun, and a
  // mark left from before would refuse those puts.
  void PrepareFilters() override;
  // The queue the filter thread reads: the page flow's input of the additional filter thread.
  virtual SDKQueueC* FilterInputQueue();
  // The page's image tags into m_qExtra: BitsPerSample, SamplesPerPixel, PhotometricInterpretation
  // (with PlanarConfiguration 1 for colour), ImageWidth, ImageLength. ZON_ERR_SOFTWARE while the
  // driver ends.
  virtual void SendImageParameters(CFilterParams* pTIP);
  // The image's bytes into m_qExtra in messages of up to 1,048,576 bytes: one sample inverted
  // unless its polarity already matches the record's photometric interpretation, three samples
  // in plane order interleaved into pixels (whole lines per message). With bDelete the image is
  // deleted and null returned, also when a put fails; else the image is returned. ZON_ERR_UNKNOWN
  // for another sample count, ZON_ERR_SOFTWARE while the driver ends, ZON_ERR_NOMEM.
  virtual CImageInfo* SendImageData(CImageInfo* pImage, CFilterParams* pTIP, bool bDelete);
  // Applies a tag or error message to the record; true when the message is used up (a null one
  // counts as used up). The Apply operations answer the message when it is still to be
  // delivered, null when the record took it.
  virtual bool DispatchPageTag(SDKMsgC* pMsg, CFilterParams* pTIP);
  virtual SDKMsgC* ApplyLongTag(SDKMsgC* pMsg, CFilterParams* pTIP);
  virtual SDKMsgC* ApplyRationalTag(SDKMsgC* pMsg, CFilterParams* pTIP);
  virtual SDKMsgC* ApplyAsciiTag(SDKMsgC* pMsg, CFilterParams* pTIP);
  virtual SDKMsgC* ApplyErrorMessage(SDKMsgC* pMsg, CFilterParams* pTIP);
  // Message tests; false for null.
  virtual bool IsProcessThisPageTag(const SDKMsgC* pMsg);
  virtual bool IsNextPageMessage(const SDKMsgC* pMsg);
  virtual bool IsWindowDoneMessage(const SDKMsgC* pMsg);
  virtual bool IsWindowStartMessage(const SDKMsgC* pMsg);
  virtual bool IsDataMessage(const SDKMsgC* pMsg);
  virtual bool IsJobSepDetectedTag(const SDKMsgC* pMsg);
  // Scan done, or an error other than ZON_ERR_BATCHSEP.
  virtual bool IsEndOfScanMessage(const SDKMsgC* pMsg);
  // Gives back the blocks the record owns, then zeroes it and empties m_qExtInfo.
  virtual void ThreadProcessInitialize(CFilterParams* pTIP);
  // Gives back the blocks the record owns (shading, gamma, OCR area, add-on and deskew records)
  // and clears their pointers; nothing for null.
  virtual void FreeFilterParamsData(CFilterParams* pTIP);
  // Deletes the record's OCR area, add-on and deskew records (each delete logged) and clears
  // their pointers; nothing for null.
  void FreeFilterParamObjects(CFilterParams* pTIP);
  // A message-pointer tag: its message goes into m_qExtInfo and the tag is deleted; true.
  virtual bool HandleMsgPtrTag(SDKMsgC* pMsg);
  virtual void PutExtraQueueFromExtInfoQueue();
  virtual void FlushExtInfoQueue();
  // The filter operations the filter thread calls. An image is built over a block's bytes as
  // the record lays them out, JPEG data is joined. An operation gives back the image that goes
  // on and has deleted or reused its input; null means no memory.
  // The filter thread holds the image library ("RUVIP.DLL") from its start to its end, so that
  // each page's steps bind the loaded library instead of loading and unloading it per page.
  // Nothing is held when it cannot be loaded: the steps that need it report that as ever.
  virtual void AcquireImageLibrary();
  virtual void ReleaseImageLibrary();
  // ---- The filter chain frame (driver/filter/FilterChains.cpp) ----
  // The calling thread's filter index: 0 on the model's filter thread, 1 on any other.
  int32_t GetFilterIndex();
  // Opens a page on the calling thread: the index into pTIP->nFilterIndex, its table emptied
  // (what it held deleted) and a new line counter. Index 1 has one owner at a time: another
  // thread beginning a page before the owner's EndFilterProcess gets ZON_ERR_SOFTWARE.
  virtual void BeginFilterProcess(CFilterParams* pTIP);
  // Deletes the calling thread's filter objects (traced) and gives up index 1 when it held it.
  virtual void EndFilterProcess();
  // An image of a data block's whole lines, copied out of the message (which stays the caller's).
  virtual CImageInfo* CreateImageFromMsgData(SDKMsgDataBaseC* pMsg, CFilterParams* pTIP);
  // The same image, the message handed over: where its lines lie at the image's stride and its
  // bytes are its own alone (not a block shared with another message), the image is made over the
  // message's buffer and keeps the message until it is deleted; otherwise the lines are copied and
  // the message deleted here. Either way the message is deleted once, on failure too.
  CImageInfo* TakeImageFromMsgData(std::unique_ptr<SDKMsgDataBaseC> msg, CFilterParams* pTIP);
  // A freshly read block made non-inverted (not for 1 bit per pixel), unpacked and shaded. Owns
  // the image: a step's code passes out after the image was deleted. Null for null.
  virtual CImageInfo* PrepareFilterImage(CImageInfo* pImage, CFilterParams* pTIP, SHADINGDATA* pShading);
  virtual void ReleaseFilterImage(CFilterParams* pTIP);
  // The block chain: clip, grey, gamma, average, edge, median, binarise, binary filter,
  // isolated dots, mirror, add-on, packing, with the block's position from the index's line
  // counter (reset after the page's last block). The page chain: shading, clip, grey, gamma,
  // average, edge, median, hole deletion, add-on, size, mask, stretch, binarise, binary filter,
  // isolated dots, mirror, rotate 90, the hooks (filter thread only), packing, page end, each
  // dumped when the General key asks for it. Both own the image they get: on a failure it is
  // deleted and the code thrown is the one the failing step recorded (SetFilterStepError),
  // ZON_ERR_NOMEM when it recorded none; an out-of-memory failure logs the address-space map.
  virtual CImageInfo* BlockFilterProcess(CImageInfo* pImage, CFilterParams* pTIP, int32_t lUnused,
                                         PageBufferList* pData);
  virtual CImageInfo* PageFilterProcess(CImageInfo* pImage, CFilterParams* pTIP, SHADINGDATA* pShading,
                                        PageBufferList* pData);
  // What a step that fails calls before it deletes its image and returns null: the code the
  // chain of the step's filter index throws.
  void SetFilterStepError(const CFilterParams* pTIP, int32_t lCode);
  // The debug dump after a step: when the General key holds a non-zero DWORD N under the name,
  // the image is written to the driver's private temporary folder as <name><N, 3 digits>.tif
  // (16 bits per sample) or .bmp, and N + 1 is written back. Nothing for a null image.
  void DumpFilterImage(const char* pszName, const CImageInfo* pImage);
  // A one-line image of the record's width, depth and samples, without line padding.
  CImageInfo* CreateOneLineImage(const CFilterParams* pTIP);
  // The steps (driver/filter/FilterSteps.cpp pass the image on until a step is built). A step
  // owns the image it gets: it returns the image that goes on, or null after deleting it; a
  // step that throws leaves its image to the caller.
  virtual CImageInfo* FltShading(CImageInfo* pImage, CFilterParams* pTIP, SHADINGDATA* pShading);
  // Two-channel sensor lines (bit 15 of dwScannerState) with their even samples first (nothing in
  // the chains calls it).
  virtual CImageInfo* FltDeinterleave(CImageInfo* pImage, CFilterParams* pTIP, int32_t lUnused);
  // 12-bit samples unpacked in their order (nothing in the chains calls it); FltUnpack12Split
  // writes each pair's second sample from the line's middle.
  virtual CImageInfo* FltUnpack12(CImageInfo* pImage, CFilterParams* pTIP, int32_t lUnused);
  virtual CImageInfo* FltUnpack12Split(CImageInfo* pImage, CFilterParams* pTIP, int32_t lUnused);
  virtual CImageInfo* FltClip(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltColorToGray(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition,
                                     PageBufferList* pData);
  virtual CImageInfo* FltGamma(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltAverage(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  // The automatic polarity and brightness of a page in one block (FltGamma calls it first); the
  // image goes on unchanged whatever fails.
  virtual CImageInfo* FltAutoExposure(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition,
                                      PageBufferList* pData);
  virtual CImageInfo* FltEdge(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltMedian(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltStretch(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  // nOcr 0: the page image, 1: the OCR copy.
  virtual CImageInfo* FltBinarize(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData,
                                  int32_t nOcr);
  virtual CImageInfo* FltBinFilter(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition,
                                   PageBufferList* pData);
  virtual CImageInfo* FltIsolateErase(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition,
                                      PageBufferList* pData);
  virtual CImageInfo* FltPacking(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltPageEnd(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltPageSize(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltMask(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltRotate90(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltMirror(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltAddon(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData);
  virtual CImageInfo* FltHook1(CImageInfo* pImage, CFilterParams* pTIP, PageBufferList* pData);
  virtual CImageInfo* FltHook2(CImageInfo* pImage, CFilterParams* pTIP, PageBufferList* pData);
  virtual CImageInfo* FltDeleteHole(CImageInfo* pImage, CFilterParams* pTIP, PageBufferList* pData);
  // The filter objects of each index, the thread that holds index 1 (0: none), and the code the
  // failing step of each index recorded for its chain.
  km::driver::FilterObjectTable m_FilterObjects[2];
  // The image library the filter thread holds (AcquireImageLibrary).
  std::unique_ptr<km::driver::LibraryHolderC> m_pHeldImageLibrary;
  std::atomic<DWORD> m_dwFilterIndex1Owner{0};
  int32_t m_alFilterStepError[2] = {};
  // ---- end of the frame ----
  // Joins the list (emptying it) into the page's output message; null for an empty list.
  virtual SDKMsgDataBaseC* JpegIn(SDKMsgDataListC* pList, CFilterParams* pTIP, int32_t lPosition,
                                  PageBufferList* pData);
  // The page image of a JPEG stream; null when it cannot be decoded (no decoder here).
  virtual CImageInfo* DecompressJpegPage(SDKMsgDataBaseC* pJpeg, CFilterParams* pTIP);
  // A 1-bit page announced with photometric interpretation 1: the private record's page-type
  // flag of the filter thread's window (bit 0 for an odd window count, bit 1 for an even one),
  // while DetectPageType is on.
  virtual bool IsBlackIsZeroPage(CFilterParams* pTIP);
  // Deletes the multi-scan pass's extra images of a page with their list.
  virtual void DeletePageBufferList(PageBufferList* pList);
  // Window starts the filter thread has seen (never reset by it).
  int32_t m_lFilterWindowCount = 0;
  // The current page is filtered whole at its end; set by the filter thread and by a
  // scanner-state tag with bit 1.
  bool m_bFilterPageMode = false;
  // ---- end filter ----
  // ---- 1-bit pages: the blank test and the side-by-side join (driver/imaging) ----
  // Blank when lThreshold is above the page's mark count (the maker's count from x position a
  // with grey level b) divided by (resolution div 100 + the BlankSkipPlus correction of the
  // page's resolution). A null image or a threshold of 0 is never blank.
  virtual BOOL IsBlankPage(CImageInfo* pImage, int32_t a, int32_t b, int32_t lThreshold);
  // The two images side by side (left, then right), the shorter filled with the background
  // colour (1 black, any other value white); bit 0 of lFlags: lines of whole bytes, else of
  // whole 4-byte units. Takes both images; a null one gives the other back. Throws
  // ZON_ERR_SOFTWARE for images of different formats (or of different polarity unless 1 bit),
  // ZON_ERR_NOMEM; both images are deleted then.
  virtual CImageInfo* PutImageOnSide(CImageInfo* pLeft, CImageInfo* pRight, int32_t lFlags, int32_t lColor);
  // ---- end 1-bit pages ----
  // ---- hgeom: page geometry (driver/filter/FilterStepsGeometry.cpp) ----
  // The crop to the paper found on the backing ("DetectWidth"), widened by the border margin:
  // whole pages with automatic size and cropping only. Null after a failure (image deleted).
  virtual CImageInfo* FltPreDetectPage(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition,
                                       PageBufferList* pData);
  // The deskew through the image-rotation library, with FltClip as the fallback when it fails.
  // Returns the image it holds; a thrown code inside is discarded.
  virtual CImageInfo* FltSkewCorrection(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition,
                                        PageBufferList* pData);
  virtual int32_t GetDetectSliceLevel();  // 50
  virtual int32_t GetMaskSliceLevel();    // GetDetectSliceLevel()
  virtual int32_t GetOutlineOffset();     // -800
  // ---- end hgeom ----
  // ---- sheetside: the scan thread's steps of one sheet side (driver/flow) ----
  // Each step is a wrapper in the kit's slot that holds the step's bit of m_dwStepInProgress
  // while its body runs, and the body, which a model replaces. Failures are thrown codes.
  // Page start: the page scan of the sheet, whether the page is to be processed, brightness and
  // contrast a panel prescan left, the simulated scanner's held keys, and the re-sampling request.
  // The wrapper stores a thrown code in m_lLastStepError and clears m_bScanCancel for a cancel.
  void ScanPageStart(uint32_t dwFlags) override;
  virtual void _ScanPageStart(uint32_t dwFlags);
  // The scan panel, m_lScanFlags, the sheet's separation marks and the page's bits per sample.
  virtual void PreScanPageStart(uint32_t dwFlags);
  // The page scan, or a pending panel batch separation; true when that separation was done and
  // the page start ends.
  virtual bool ScanPageStartCommon();
  // INTERNAL_TAG_PROCESS_THIS_PAGE with 1 or 0 into the scan queue.
  virtual void PutProcessThisPage(bool bProcess);
  // Ending the batch when the driver is terminating (ScanCancel with m_lScanFlags).
  virtual void MeasureAheadonpagescanByScanPageStart();
  virtual void MeasureAheadonpagescanByScanReadData();
  // Forward tags: the body's tag messages and forward-tags record; AddonInfo is zeroed after a
  // body that succeeds, a failing body's code goes into m_lLastStepError.
  void ScanForwardTags(uint32_t dwFlags) override;
  // The common body: the kit's image tags only (the model sends its record).
  virtual void _ScanForwardTags(uint32_t dwFlags);
  // The forward-tags record into the scan queue as the pointer tag; the queue owns both after.
  // A put that is refused deletes the message and the record and throws the put's code.
  void SendForwardTagsRecord(ForwardTagsRecord* pRecord);
  // The page filter flag words (pass kind 6: the forward tags of a scanned page).
  void BuildScannerState(uint32_t* pdwState, uint32_t* pdwState2, int32_t lPassKind, bool bIgnoreTextEnhanced);
  // Read data. The first call of a page prepares the side's read and runs the patch-code
  // partition; the later calls put one block each into the scan queue, replayed from a page
  // buffer or read from the scanner, and end the page with ZON_ERR_ENDZONE. No message is
  // returned through ppMsg.
  void ScanReadData(SDKMsgDataBaseC** ppMsg, uint32_t dwFlags) override;
  void ScanReadDataNext(SDKMsgDataBaseC** ppMsg, uint32_t dwFlags) override;
  virtual void _ScanReadData(SDKMsgDataBaseC** ppMsg, uint32_t dwFlags);
  // A message for one scanner transfer: the side's planned transfer size (its last transfer's
  // when at most one is left) where ReadsPlannedTransfers holds, else 1 MB; null with *plCode =
  // ZON_ERR_NOMEM when it cannot be had (thrown without plCode).
  SDKMsgDataBaseC* NewReadMessage(int32_t* plCode);
  // A data message of the given size for a planned transfer; null when memory is short.
  virtual SDKMsgDataBaseC* CreateTransferMessage(uint32_t dwBytes);
  // The scanner is reached through the still-image pass-through and that takes transfers above
  // the default size.
  virtual bool LargeTransfersAvailable();
  // LargeTransfersAvailable, and the side's plan has its sizes: the page's READs go in messages
  // of the planned sizes.
  bool ReadsPlannedTransfers(const ReadTransferState& state);
  // The side's line and page bytes as its last window has the scanner send them.
  void TakeWindowRaster(ReadTransferState& state, bool bFront);
  // The next block of a kept page in a new 1 MB message: JPEG data as it is, raw data in whole
  // lines of the stored line width padded to the line alignment. bEndOfData is set by the block
  // that holds the rest. ZON_ERR_UNKNOWN without buffer or out-pointer, ZON_ERR_SOFTWARE for
  // another data form, a line stride of 0 or a line larger than the message.
  uint32_t ReadStoredBlock(PageBuffer* pBuffer, SDKMsgDataBaseC** ppMsg);
  // Ends a replayed page: the buffer emptied, the named sides cleared; throws ZON_ERR_ENDZONE.
  [[noreturn]] void EndStoredPage(bool bFront, bool bBack, PageBuffer* pBuffer);
  // End-of-page bookkeeping of the sides (mode 0 after a read page, 600 from the blank skip).
  virtual void PageProcessingDone(int32_t lMode);
  // Splits an interleaved duplex block by layout (0: by TagReadPage); this model's blocks stay
  // as they are. ZON_ERR_UNKNOWN for no block or a TagReadPage above 7.
  virtual void RouteDuplexBlock(SDKMsgDataBaseC** ppMsg, bool bLast, bool bWriteFront, bool bWriteBack,
                                int32_t lLayout);
  // Page loaded (host thread): takes the maker's device lock and scans the first page; the lock
  // stays held for the page loop while a scan runs (m_ScannerState.bScan).
  bool ScanPageLoaded(uint32_t dwArgument) override;
  virtual bool _ScanPageLoaded(uint32_t dwArgument);
  // Page finish: the new-file and separation state of the sheet and the count of finished pages.
  void ScanPageFinish(uint32_t dwFlags) override;
  virtual void _ScanPageFinish(uint32_t dwFlags);
  // A page reached the host: without scan-ahead the sheet's last window waits up to 5000 ms for
  // the scan thread's finish of that page (m_hScanPages). The wait ends as soon as a finish the
  // host has not yet waited for is there, and does not begin when the scan thread is on no page
  // (a further end notice of a page already paced: no finish can come before the host's next
  // request).
  void ScanPageToAppFinish(int32_t lCode) override;
  // The kit's page loop bracketed: the device lock of page loaded released, the batch marks set
  // and DocumentPlace put back on every path.
  void ScanPages(uint32_t dwPagesToScan, uint32_t dwFlags) override;
  // The "CheckArea" option's self-check of the scan-area geometry over every page size,
  // resolution, orientation and margin; the tags are put back also when a combination throws.
  virtual void CheckAreaSelfTest();
  // Stop: the kit's loop calls it once a stop was requested; with scan-ahead STOP BATCH goes to
  // the scanner and the batch finish erases the page data.
  void ScanStop(uint32_t dwFlags) override;
  virtual void _ScanStop(uint32_t dwFlags);
  // Panel read: the settings the scan panel delivered.
  void ScanReadPanel() override;
  virtual void _ScanReadPanel();
  // The first read call's separator sheet: returns for a sheet that is none; otherwise queues
  // the separation tags and throws ZON_ERR_BATCHSEP (ZON_ERR_ENDZONE in TWAIN mode).
  virtual void PatchCodeBatchPartitionProc();
  // A setting on the common values and every window.
  void SetSettingAllWindows(TagMember member, int32_t lValue);
  // The index of the Dither value's text among its choices; -1 when it is not there.
  int32_t DitherChoiceIndex();
  // The simulated connection's made-up page, prepared afresh before a page or a prescan is read:
  // with JPEG compression a JPEG image of the image settings' size and depth (its bytes are
  // handed out as the scanner's), otherwise the page's byte count (handed out as mid grey);
  // nothing of it is delivered yet.
  virtual void FreeSimulationImage();
  // A tag message into the scan queue; a refused put deletes it and throws the put's code.
  void PutTagLongToScanQueue(uint16_t wTag, int32_t lValue);
  // The page's transfer calculation (m_TransferCalc) for a message of that capacity.
  virtual void CalcReadTransfer(uint32_t dwCapacity);
  DriverPrivateData::SideStateRecord& SideStateOf(bool bFront);
  // Set by the scan thread at each page finish; the host's hand-over waits on it. Made by the
  // first page loop, closed with the driver. Beside it, what the wait's condition reads: whether
  // the scan thread is between a page's start and its finish, the count of page finishes, and
  // (host thread) the count the host's last hand-over had seen.
  struct ScanPagesEvent {
    std::atomic<HANDLE> h{nullptr};
    std::atomic<bool> bPageOpen{false};
    std::atomic<uint32_t> dwFinished{0};
    uint32_t dwPaced = 0;
    ScanPagesEvent() = default;
    ScanPagesEvent(const ScanPagesEvent&) = delete;
    ScanPagesEvent& operator=(const ScanPagesEvent&) = delete;
    ~ScanPagesEvent();
  } m_hScanPages;
  // The model's filter thread ended unexpectedly.
  std::atomic<bool> m_bFilterThreadDied{false};
  // ---- end sheetside ----

  // ---- h35: batch life cycle, scan conditions, page data and read rounds, page-scan loop ----
  // The bodies the batch steps' guards call (driver/flow/BatchLifeCycle.cpp). The guards hold
  // the step's bit of m_dwStepInProgress while the body runs.
  virtual void ScanBatchStartProc(uint32_t dwFlags);
  virtual void ScanBatchFinishProc(uint32_t dwFlags);
  [[noreturn]] virtual void ScanCancelProc(uint32_t dwFlags);
  // Does nothing while the batch finishes; otherwise records the stop request under the batch
  // finish's lock, so that a stop and the end of a batch never interleave.
  void SetScanStop() override;
  // The hook before a batch: true refuses it (-4404). The driver class answers false.
  virtual bool CheckBatchStart(int32_t lUnused);
  // The batch's scan areas, one record per window (front 1..F, then back -1..-B); nothing when
  // they are kept already. ZON_ERR_NOMEM without memory.
  virtual void SaveScanAreas(int32_t lUnused1, int32_t lUnused2, int32_t lUnused3);
  // A stop requested within MaxTime tenths of a second of the last page handed to the host ends
  // the batch start (type 1) or the page loaded (type 2) with ZON_ERR_NOPAGE; an older request
  // is dropped. False otherwise.
  virtual bool CheckPendingStop(int32_t lType);
  // Frees the batch's scan areas, traced with the caller's line (one "0x%08x").
  static constexpr const char* kFreeBatchScanAreasLine = "delete pM->m_lpBatchScanSize 0x%08x";
  void FreeBatchScanAreas(const char* pszLogLine = kFreeBatchScanAreasLine);
  // Scan conditions and page start (driver/flow/ScanConditions.cpp): MODE SELECT, SET WINDOW
  // per side read and DEFINE SCAN MODE; then INQUIRY, RESERVE UNIT and SCAN for the sides.
  virtual void ScanConditionSetup();
  virtual int32_t PageProcessingSet(uint8_t bDuplex, uint8_t bFront);
  // May change PageStartCheck's three flags; the driver class changes nothing.
  virtual void GetManualFeedState(int32_t* pbPanelWait, int32_t* pbManualFeed, int32_t* pbIgnoreStop);
  // True when front and back can be read with one setting (kept in the side-settings flag).
  virtual bool SidesCanShareSettings();
  // The host's orientation codes and the DataOrientation setting: 2 <-> 4, 3 <-> 3, else 1.
  static int32_t OrientationCodeToTag(int32_t lCode);
  virtual void SetDataOrientationCode(int32_t lCode);
  virtual int32_t GetDataOrientationCode();
  // Page data kept between batches and the reads of a page (driver/flow/ReadRounds.cpp).
  virtual bool IsImageParameterChanged(int32_t lUnused);
  virtual int32_t EraseChangedScanData();
  // One round of READs into the message (its used count first 0): true when the round ended
  // early, the failing read's code in *plStatus (ZON_ERR_SHORTREAD at the end of the page data).
  virtual bool ReadRound(SDKMsgDataBaseC* pMsg, uint32_t dwBytes, int32_t* plStatus, int32_t lLineBytes);
  // The transfers of a side: transfer size, last size and count from the side's total and line
  // bytes; the progress starts over.
  virtual void PlanReadTransfers(ReadTransferState* pRaster);
  // Whether the current side's size is known before it is read, so that its transfers are
  // planned to its end.
  bool PlanKnowsSideSize();
  // The length to read of a request, in whole lines of the detected paper width.
  virtual uint32_t AlignReadLength(uint32_t dwLength);
  // The paper's detected rectangle into m_HardPaperSizeDetect, at the window's resolutions.
  virtual void ReadDetectedSize();
  // An offset that centres a width in the scanner's largest window at a resolution: offset +
  // (largest width - width) / 2. ZON_ERR_UNKNOWN for a resolution that gives no pixel size.
  int32_t GetCenteredOffset(int32_t lWidth, int32_t lOffset, int32_t lResolution);
  // Cuts each line of a block of raw lines (pLines->lLineBytes each) to the ImageWidth setting
  // rounded up to 4 bytes, the lines moved together at the block's start. True;
  // ZON_ERR_UNKNOWN without a block or a line record, or for a line size the width exceeds.
  bool TrimBlockToWidth(SDKMsgDataBaseC* pMsg, const ReadTransferState* pLines);
  // Deskew is asked for (RuvDeskew).
  bool IsDeskewOn();
  // Copies h lines of w bytes from byte x of line y of a buffer of T lines of L bytes, one after
  // another, into the destination (or to the start of the source). Only a rectangle that reaches
  // the buffer's last line exactly and lies inside the lines is copied; false otherwise.
  virtual bool CopyImageRect(uint32_t L, uint32_t T, uint32_t x, uint32_t y, uint32_t w, uint32_t h, BYTE* pSource,
                             BYTE* pDestination);
  // The page's width and length in pixels that a scanner-style JPEG frame header is given; false
  // when the driver class knows none (the frame is then left as it is).
  virtual bool ReadRoundFrameSize(int32_t* plWidth, int32_t* plLength);
  // A rational setting of the selected window written (the settings' own check applies).
  virtual void SetSettingRational(TagMember member, const SDKRatC& value);
  // The page-scan loop (driver/flow/PageScanLoop.cpp). Process codes: 1 batch start, 2 page
  // loaded, 3 page start, 4 prescan inside the blank skip.
  virtual void PageScan(int32_t lCode);
  virtual void PageScanCommon(int32_t lCode);
  virtual void SetScanAhead(int32_t lUnused);
  // What a failed page means: 1 or 2 retry the page, 3 retry once and stop; or it throws.
  virtual int32_t ScanErrProc(int32_t lCode, int32_t lError);
  bool PageScanPrepare(int32_t lCode, bool bRetry, PageBufferList** ppList);
  bool IndispensablePictureProc(int32_t lCode, PageBufferList** ppList);
  // The scanner-state flags into the driver log.
  void TraceScannerState();
  // ---- end h35 ----
  // ---- seams of h35: bodies land with their owners ----
  virtual bool MultiScanMain(PageBufferList** ppList, int32_t lFlag);
  virtual void PrepareFilterParams(CFilterParams* pRecord, PageBufferList* pList);
  virtual void ColorBlockStep(SDKMsgDataBaseC* pMsg, int32_t lLines, int32_t lLineBytes);
  // ---- end seams of h35 ----
  // ---- h46 ----
  // The punch-hole pass: the held page read again for the hole removal (TagDeleteHole), filtered
  // and left in the page buffers (driver/flow/PunchHoleReScan.cpp).
  // The page read again into a temporary buffer, filtered with the punch-hole flag set, and
  // handed to the current side's page buffer.
  virtual void DeleteHoleReSample(PageBufferList* pFilterData);
  // Nothing with TagDeleteHole off or the scanner's blank skip (mode 1) on; else the page is read
  // again for the punch-hole request (ReceiveBothSides, mode 9) and the buffers filtered. The
  // current-side flag is restored on every exit.
  virtual void ReScanDeleteHole(const FILTERIMAGEREQUEST* pRequest, PageBufferList* pList);
  // The scan panel's prescan: fresh filter parameters at *ppList, their punch-hole images made
  // and kept; *ppList null when the multi-scan pass took them over.
  virtual void DeleteHolePrescan(PageBufferList** ppList);
  // True when re-sampling is on and only the punch-hole removal needs it. Changes nothing.
  virtual bool IsReSamplingOnlyForDeleteHole(PageBufferList* pList);
  // The image request of the punch-hole pass made from the caller's: bits -1 become 1 bit and
  // 1 sample, brightness and contrast 128, no dither.
  static FILTERIMAGEREQUEST DeleteHoleRequest(const FILTERIMAGEREQUEST& caller);
  // The two sides read again (mode 9: for the request, into the side after the current one; a
  // second image in the two-image mode); true when a read ran. Restores the current side.
  virtual bool ReceiveBothSides(int32_t lMode, const FILTERIMAGEREQUEST* pRequest, int32_t lValue);
  // The page of a page buffer through the page filter chain (mode 9: in the request's format,
  // the buffer after the current side by default); the result becomes the buffer's pPage.
  virtual void ImageFilterPass(int32_t lMode, const FILTERIMAGEREQUEST* pRequest, PageBuffer* pBuffer,
                               PageBufferList* pFilterData, bool bBinaryPhotometric);
  // Whether the two-image mode is on: Dither's choice with code 2, or FilterTextEnhancedEx with
  // FilterTextEnhancedMode 2.
  bool IsTwoImageMode();
  // Whether the window of a re-read for this image (samples, bits; line-art kind 0) asks the
  // scanner for 8-bit grey although one bit is requested: with RuvDeskew, as SetWindowData does.
  bool ScannerSendsGreyFor(int32_t lSamplesPerPixel, int32_t lBitsPerSample);
  // The multi-scan hand-over (driver/flow/MultiScan.cpp).
  // The driver's end during a batch: ZON_ERR_CANCEL into the scan queue and a wait (60 s at most)
  // for the batch's end. Nothing while no scan runs.
  virtual void MeasureAheadonpagescanByEndDriver();
  // The separator page of the colour-case batch separation: its image tags (not for mode 100)
  // and one zero line (JPEG-coded with Compression 6).
  virtual void BatchSeparationByCaseColorMode(int32_t lMode);
  // ---- end h46 ----
  // ---- hspread ----
  // The spread-size procedure (driver/flow/SpreadSize.cpp): with TagSpreadSize on, both sides of
  // the sheet received, each cut to its area through the page chain, joined into the front page
  // buffer (the back right of the front, on BackgroundColor) and turned when the page is turned.
  // Owning pList, it deletes it once on every exit; the current side is restored on every exit.
  // Nothing at all with TagSpreadSize off.
  virtual void SpreadSizeProc(int32_t lCode, PageBufferList* pList, bool bOwned);
  // Each side through ImageFilterPass (front, then back).
  virtual void BothSidesImageFilter(int32_t lMode, const FILTERIMAGEREQUEST* pRequest);
  // The back page put right of the front one into the front buffer, which is then marked joined;
  // the back side's data erased. Nothing when a side was not received or the sheet is joined.
  // A failed join erases both sides.
  virtual void JoinSpreadSides(int32_t lMode);
  // The detected area cut out of a page read at the scanner's full width.
  virtual void SpreadImageFilter2(CFilterParams* pTIP, PageBuffer* pBuffer);
  // A page read at its own size through the chain.
  virtual void SpreadImageFilter3(CFilterParams* pTIP, PageBuffer* pBuffer);
  // The joined page through the page chain again, which turns it; the result in the front buffer.
  void TurnJoinedSpread(bool bOwned, PageBufferList*& pList);
  // The image ImageFilterPass filters, from the buffer's raw lines, its wrapped page record (the
  // raw lines at the offset its field at byte 6 holds) or its JPEG stream. ZON_ERR_SOFTWARE for a
  // line of 0 bytes or a record offset past the data, ZON_ERR_NOMEM when no image can be made.
  std::unique_ptr<CImageInfo> PassImageOf(PageBuffer& buffer, CFilterParams& block);
  // ---- end hspread ----
  // ---- harea2: the scan-area restore ----
  // Puts a window's scan area (front windows 1..n, back windows -1..-m; 0 shares window 1's) back
  // into the four inch settings and m_XPositionInch.. from the batch's table, the size detected on
  // the current side or the scanner's largest window; resolutions of 0 are the settings'. The
  // second argument is the caller's page list, not read. ZON_ERR_UNKNOWN without the batch's table
  // or past its rows; ZON_ERR_RESOLUTION when the scanner reports a base resolution of 0.
  virtual void RestoreScanArea(int32_t nWindow, PageBufferList* pUnused, int32_t lXResolution, int32_t lYResolution);
  // ---- end harea2 ----
  // ---- resampling: re-sampling control, scan ahead, size detection, blank-skip parameters ----
  // The dispatcher of the page-scan loop's detection codes (ReSamplingCode): false, with nothing
  // done, while re-sampling is off or for an unknown code; else the code's operation runs and
  // the answer is true.
  virtual bool ReSamplingDispatch(PageBufferList* pList, int32_t lCode, uint8_t bFlag);
  // Whether a detection needs a page read again from the scanner's memory (nothing calls it).
  virtual bool NeedsReSamplingDetection();
  // Decides once per batch whether pages are read again from the scanner's memory, from the first
  // page's filter list (null: the decision is taken again without the list); IsOn afterwards.
  virtual bool DecideReSampling(PageBufferList* pList);
  // Marks each window (front windows first, then the back ones) whose page is re-sampled only
  // for the automatic size.
  virtual void SetAutoSizeOnlyFlags();
  // DEFINE SCAN MODE of a re-sampling pass: the scan-mode page (unless the parameters are set),
  // the drop-out page and the add-on page (unless the parameters are set); 0.
  virtual int32_t ReScanDefineScanMode(uint8_t bBatch);
  // The page of the current side again at the resolution (samples and bits 0: the settings').
  virtual void ReScanAtResolution(int32_t lResolution, int32_t lSamplesPerPixel, int32_t lBitsPerSample);
  // RESCAN of a side while re-sampling is on: *plState becomes 1 (front) or 2 (back) and the
  // side's counter goes up; 0. A failed RESCAN stops the manual-feed wait and is thrown on.
  virtual int32_t ReScanSCSI_Scan(bool bFront, int32_t* plState);
  // The windows of both sides with their highest X resolutions; true.
  virtual bool UpdatePageRange(int32_t lUnused);
  virtual void ReSamplingRangeStart();
  virtual void ReSamplingRangeNext();
  // The operations of codes 400 (false) and 500, 700, 800, 900 (nothing).
  virtual bool ReSamplingCode400(PageBufferList* /*pList*/) { return false; }
  virtual void ReSamplingCodeEmpty(int32_t /*lCode*/, PageBufferList* /*pList*/) {}
  // The re-sampled detections of codes 7 (text direction), 200 (size notice) and 600 (blank
  // skip).
  virtual void ReScanDirectionNotice(PageBufferList* pList);
  virtual void ReScanSizeNotice(PageBufferList* pList, uint8_t bFlag);
  virtual void ReScanBlankSkipCodeNotice(PageBufferList* pList);
  // The automatic-colour detection's page: sent again for the request into the buffer, then
  // filtered, where the colour and patch-code detections run. Nothing without the detection.
  virtual void ReScanAutoColorImageReceive(int32_t lUnused, int32_t lFlag, const FILTERIMAGEREQUEST* pRequest,
                                           PageBuffer* pBuffer);
  // Called after a re-sampled detection prepared the page's image parameters; nothing here.
  virtual void ReScanNotifyHook(CFilterParams* /*pParams*/, int32_t /*lXResolution*/) {}

  // The start of a pass: sets the scanner up for the request (null: the settings; -1 fields:
  // 1 bit, 1 sample, 100 dpi) and asks for the held page again, or starts the scan. lBrightness
  // is -1, or 9 for the spread-size step's raised brightness; with bNoRescan only the windows go.
  virtual void ScanAhead(const FILTERIMAGEREQUEST* pRequest, int32_t lBinaryKind, PageBuffer* pBuffer,
                         int32_t lBrightness, int32_t bNoRescan);
  // The heaviest image of the start record, the list's entries without a filter object of their
  // own and the detections that are on; bits per sample always 8. True.
  virtual bool GetHeavistImageScan(const HEAVYIMAGEINFO* pStart, PageBufferList* pList, FILTERIMAGEREQUEST* pOut);
  // The next page's scan ahead with the heaviest image of every window, once re-sampling is on.
  virtual void ScanAheadHeaviest();
  // The page's first SCAN when no detection read the page first (code 3 only).
  virtual void StartScanIfIdle(int32_t lCode, int32_t lUnused);

  // The paper rectangle measured on the last page, with the margin and the limits applied.
  // Throws ZON_ERR_SOFTWARE when the result passes the scanner's window.
  virtual void SizeDetect(km::driver::ScanRect* pOut, int32_t lUnused);
  virtual void SizeDetectMargin();
  // SizeDetect into m_HardPaperSizeDetect and the current side's record, in pixels at the
  // resolutions; the record.
  virtual ScanArea* SizeDetectProc(int32_t lUnused, int32_t lXResolution, int32_t lYResolution);
  // With TagPreScan, the page of the current side again at the settings' resolution, samples and
  // bits, into the buffer (limited by the "BufferSize" option); nothing otherwise or without a
  // buffer. Nothing in the page flow calls it.
  virtual void PreScanReSample(PageBuffer* pBuffer);
  // SizeDetect's paper rectangle in pixels at the X resolution (nothing in the page flow calls it).
  virtual void SizeDetectPixels(PixelRect* pOut);
  // The pause between two paper-size reads that found no paper (200 ms).
  virtual void SizeDetectPause(DWORD dwMilliseconds);
  // The size notice of a driver without the model's (HasSizeNotice false): the page is read into
  // the page buffers when none holds one, and the paper measured on it is checked against the
  // lines the front buffer holds and cut out of them (ImageScanSizeDetect); then the side's size
  // record is brought to the settings' resolutions. Answers the side's bSizeNotice.
  virtual bool SizeNotice(int32_t lFlag, int32_t lUnused, PageBuffer* pBuffer);
  // The measured paper against the page the buffer holds: a page that ends before the paper does
  // makes the paper as long as the page, lines past the paper are dropped, and the page is cut to
  // the paper (moved down by the scanner's top margin). The side's size record and scan area
  // follow.
  virtual void ImageScanSizeDetect(PageBuffer* pBuffer, int32_t lFlag);
  // Cuts the held page to the rectangle (pixels, left and right in whole bytes of its lines) out
  // of its first dwImageSize bytes; the buffer then holds the cut page alone.
  virtual void ResizeBufferedPage(PageBuffer* pBuffer, const PixelRect& rect, DWORD dwImageSize);
  // The page of a size notice, read into the page buffers when neither holds one; a failure
  // other than the page's end erases the current side's page data and is thrown on.
  void ReadPageForSizeNotice();
  // The size notice's line naming its procedure (guide, image detection, or a window that is not
  // re-sampled for its size alone).
  void TraceSizeNoticeProcedure();
  virtual bool SizeNoticeProc(int32_t lFlag, const FILTERIMAGEREQUEST* pRequest, PageBuffer* pBuffer,
                              int32_t lUnused);
  // The page the scanner sends again into the buffer (mode 11 of PreScanGetImage), then, for a
  // page whose size is still open and not its window's only reason, the size notice; the plain
  // form receives only. A complete page is no error.
  virtual void ImageDataReceive(const FILTERIMAGEREQUEST* pRequest, int32_t lFlag, PageBuffer* pBuffer,
                                int32_t lXResolution, int32_t bDetect, int32_t bSecond, int32_t lSamplesPerPixel,
                                int32_t lBitsPerSample, int32_t lUnused);
  virtual int32_t ImageDataReceivePlain(int32_t lUnused1, int32_t lUnused2, PageBuffer* pBuffer, int32_t lXResolution,
                                        int32_t bDetect, int32_t bSecond, int32_t lSamplesPerPixel,
                                        int32_t lBitsPerSample, int32_t lUnused);
  // The side's size record at the resolution settings and the window's scan area from it (with
  // lFlag); the record's bSizeNotice.
  virtual bool ReScanImageDetect(int32_t lXResolution, int32_t lFlag);
  // Reads a page into the page buffers (mode 5; nothing when one holds a page already) or into
  // the given buffer (mode 11, with the pass's window values), block by block; ends by throwing
  // the last read status, ZON_ERR_ENDZONE for a complete page.
  [[noreturn]] virtual void PreScanGetImage(int32_t lMode, PageBuffer* pBuffer,
                                            const km::driver::ReceiveValues* pValues);
  // One block of that read: served from a held page (mode 5) or read from the scanner into the
  // page buffer; 0 while the page goes on, ZON_ERR_ENDZONE at its end. The block's message is
  // handed back in *ppMsg for the caller to delete.
  virtual int32_t PreScanReadBlock(SDKMsgDataBaseC** ppMsg, int32_t lMode, PageBuffer* pBuffer,
                                   const km::driver::ReceiveValues* pValues);
  // The page filter chain over a held page that has not been through it: the page image is
  // prepared, written back over the buffer's data, filtered and kept as the buffer's page. The
  // page's punch holes are removed only with the punch-hole images read for it (pFilterData).
  virtual void FilterPageBuffer(PageBuffer* pBuffer, CFilterParams* pRecord, int32_t lKeep,
                                PageBufferList* pFilterData = nullptr);
  // 1 when the held page (front buffer first) is blank at the BlankSkipSliceNew level, else 0; the
  // page is marked examined. A blank page ends its re-sampling and its kept data is erased.
  virtual int32_t WhitePaperSkip();
  // Called before each blank test; nothing here.
  virtual void BeforeBlankCheck() {}
  // A detection's debug image: written (an older one deleted first) only when the option
  // "DebugImageFolder" names a folder; the path is "" otherwise.
  std::string DebugImagePath(const char* pszName);
  void WriteDebugImage(const char* pszName, const CImageInfo* pImage);
  // The blank-page skip of the page-scan loop: reads the page (prescan, spread size, the page
  // buffers or the re-sampled page), tests it and, while it is blank, drops it and goes on with
  // the next sheet.
  virtual void BlankSkipFunction(int32_t lCode, PageBufferList* pList);
  // The panel prescan of a page (codes 1 and 3, or another scan type or feeder): the scan panel
  // shows the page before its real scan.
  virtual void PreScanFunction(int32_t lCode, PageBufferList* pList);
  // The values of the blank-skip parameters file "RuvScanParam.dat", when there is one.
  void ReadBlankSkipParameters();
  // The dark-dot threshold of a blank-skip level.
  int32_t BlankSkipThreshold(int32_t lLevel) const;
  // ---- end resampling ----
  // ---- hjpeg2 ----
  // The scan resolution (the output's over the scale percentages) and the polarity (inverted
  // for photometric interpretation 0) of an image built from raw data; a scale of 0 is
  // ZON_ERR_SOFTWARE.
  static void ApplyScanResolution(CImageInfo& image, const CFilterParams& tip);
  // An image of the geometry holding a copy of the buffer, line by line when the buffer's lines
  // (its size over height x planes) are not the image's stride. A height or stride of 0 is
  // derived from the size for plane order; for pixel order it is a "No Code Here" box and
  // ZON_ERR_SOFTWARE, as are both 0 or a size of 0 with one of them 0. ZON_ERR_NOMEM when the
  // image cannot be made.
  virtual CImageInfo* CreateImageInfo(const BYTE* pBuffer, DWORD dwBufferSize, LONG lWidth, LONG lSync,
                                      LONG lHeight, LONG lBps, LONG lSpp, LONG lRGBOrder);
  // A stored page as an image: a JPEG page (compression 6) decoded after its frame was given
  // the page's size, else the raw lines. Null when none can be made; a transfer line of 0 is
  // ZON_ERR_SOFTWARE, a read failure -4546.
  virtual CImageInfo* LoadJpegPage(PageBuffer* pBuffer, CFilterParams* pRecord);
  // An image of the geometry filled from the buffer's start with as much as it holds; 1-bit
  // pages are marked inverted. Null when the image cannot be made.
  virtual CImageInfo* LoadRawPage(CLargeBuffer* pBuffer, LONG lWidth, LONG lSync, LONG lHeight, LONG lBps, LONG lSpp,
                                  LONG lRGBOrder);
  // A JPEG page message made final: the stream repaired (an APP0 at the page's resolution
  // inserted after SOI when missing, the end cut or completed) and, when the page needs page
  // work, decoded, run through the JPEG page chain and coded again; an image record is coded
  // from its raw image. Returns the message to go on with (a new one replaces and deletes the
  // old). ZON_ERR_SOFTWARE for a stream without SOI or SOF0 or without room to repair it.
  virtual SDKMsgDataBaseC* RunRotaryJpeg(SDKMsgDataBaseC* pMsg, CFilterParams* pTIP, int32_t lPosition,
                                         PageBufferList* pData);
  // A JPEG page image of a mode-1 page decoded into a raw image (the input deleted); any other
  // page's image is returned as it came.
  virtual CImageInfo* JpegPageThawing(CImageInfo* pImage, CFilterParams* pTIP);
  // A data message holding the JPEG stream of a generated page of that size (FF 00 pairs).
  SDKMsgDataBaseC* CreateJpegImage(LONG lWidth, LONG lHeight, LONG lBps, LONG lSpp);
  // Writes a message's bytes as <name><N, 3 digits>.jpg into the private temporary folder when
  // the General key holds N (not 0) under the name, and N + 1 back.
  void DumpJpegData(const char* pszName, const SDKMsgDataBaseC* pMsg);
  // Whether the TagDeleteHole setting is not 0.
  bool IsDeleteHoleSetting();
  // ---- end hjpeg2 ----
  // Both sides' size records from their windows' settings: the area in pixels (as the scanner
  // sees it) at the window's resolutions, marked set, so the next sheet is read at that size
  // without a detection of its own. ZON_ERR_UNKNOWN for a missing record, ZON_ERR_RESOLUTION
  // for a window without a resolution (the records are then left as they were).
  virtual void GetImageSizeOfWindow(ScanArea* pFront, ScanArea* pBack, int32_t lUnused);
  // ---- himage ----
  // The page flow's automatic colour step: the batch's object (made once while DetectPageType
  // is on), and the scanner's verdict for the side asked through it; false without an object.
  // The query's error is thrown on.
  virtual void MakeAutoColor();
  virtual bool AutoColorProc();
  // The step reads the window's settings as the page flow does.
  friend class AutoColorC;
  // ---- end himage ----

 protected:
  // ---- What the command routing needs of the driver ----
  DriverPrivateData& PrivateData() override { return *pM; }
  // ---- sense: the analysis of a failed command's sense data ----
  // Throws the code of a sense key and ASC/ASCQ pair (ASC x 256 + ASCQ) from the sense table: a
  // row of the key with that pair, else the key's default row, else ZON_ERR_UNKNOWN. Each row
  // that decides is traced.
  void AnalyzeSenseKey(int32_t iSenseKey, uint16_t wSenseCodeQualifier) override;
  // The code to throw in place of a classified one: imprinter, jam, cover and double-feed errors
  // first erase the front, then the back page data (DataErase); -4709 becomes ZON_ERR_STAPLE.
  // Clears the page-side marks whatever the code.
  int32_t ErrExeProc(int32_t iCode) override;
  // The device result check while the virtual scanner is not in use: the transport's check, and
  // for a check condition the sense data the transport kept: a short transfer (ILI) keeps the
  // residue and throws ZON_ERR_SHORTREAD; anything else is classified, the re-sampling decision
  // cleared, the code mapped and thrown, a hardware error diagnosed first. Other failures pass
  // unchanged.
  void CheckError(int32_t iCode, void* pStatusRecord) override;
  // ---- end sense ----
  int32_t OptionInt(km::driver::NumberKey key, int32_t iDefault) override;
  int32_t GetByteSyncOf(int32_t iResolution, int32_t a, int32_t b, int32_t c) override;
  void GetMaxScanSize(SDKRatC& width, SDKRatC& length) override;

  // ---- geometry: settings reads ----
  // A rational setting of the selected window, and the last value of a setting's choices
  // (a range's maximum); 0 when the driver has no such setting.
  virtual SDKRatC SettingRational(TagMember member);
  virtual SDKRatC SettingChoiceLast(TagMember member);
  // The scan value of an inch setting of the scan area (its value through the page size's
  // scaling, AreaScanValueC::GetScanValue at index 0); 0 when the driver has no such setting.
  virtual SDKRatC SettingScanValue(TagMember member);
  void GetPageSizeRangePixels(int32_t alOut[4], int32_t iResolution) override;
  // ---- end geometry ----
  // ---- hgeom2 ----
  // A copy of the current side's deskew record for the page's filter parameters, moved for a
  // re-sampled window; null while the record holds no measurement. Throws ZON_ERR_NOMEM.
  DeskewInfo* CopyDeskewInfoForPage();
  // Before a page's own forward tags: the side's corners read again through the page's window
  // when re-sampling read them through a pass at another resolution.
  void ReadDeskewCornersForPage();
  // The window set-up's four-value form (driver/flow/DeskewWindow.cpp): with a margin, the
  // side's area widened by it as the page flow computes it (its true-area rectangle), so the
  // scanner is asked for the lines the page's forward tags announce; without, the command
  // layer's area.
  void ImageTerritoryPLUS_Margin(ImageTerritory& territory, const int32_t alArea[4], int32_t lMargin, int32_t iSide,
                                 int32_t iBaseResolution, int32_t iResolution2) override;
  // ---- end hgeom2 ----

 public:
  // ---- h57 ----
  // The window swap's helpers: the values of the tags in table order (per-window ones only with
  // bPerWindowOnly), set back through each tag's own set, and listed in the driver log; each
  // answers the number of tags it handled.
  int32_t CollectTagValues(TagValueList& list, bool bPerWindowOnly);
  int32_t ApplyTagValues(TagValueList& list, bool bPerWindowOnly);
  int32_t DumpTagValues(const TagValueList& list);
  // The extended-tag table. Register adds an entry (0, and nothing, for an id whose low 16 bits
  // are 0) and answers the entry count; Find answers the first entry of the id or name, null for
  // none; Get throws ZON_ERR_NOTAG for none.
  int32_t RegisterExtendedTag(SDKTagBaseC* pTag, uint32_t dwId);
  SDKTagBaseC* FindExtendedTag(uint32_t dwId);
  SDKTagBaseC& GetExtendedTag(uint32_t dwId);
  SDKTagBaseC* FindExtendedTagByName(const char* pszName);
  SDKTagBaseC& GetExtendedTagByName(const char* pszName);
  // Runs the request of the record registered under the handle (HostObjectKind::Record) on the
  // extended-tag table and writes its result into the record; nothing for an unknown handle.
  void HandleTagRequest(uint32_t dwRecord);
  // ---- end h57 ----
  // ---- hgeom3 ----
  // The size notice's cut: the page buffered at the scanner's whole width (lFullWidth pixels)
  // gets its filter record with the measured paper (left, top, right, bottom in pixels) as its
  // cut rectangle, and, when the resolutions are those of the last window sent, is run through
  // the page filter chain and marked filtered. ZON_ERR_NOMEM when no page comes out.
  virtual void CutBufferedPageToPaper(PageBuffer* pBuffer, int32_t lFullWidth, int32_t lLeft, int32_t lTop,
                                      int32_t lRight, int32_t lBottom, int32_t lXResolution, int32_t lYResolution,
                                      int32_t lFlag);
  // ---- end hgeom3 ----

 private:
  // ---- h57 ----
  void HandleExtendedChoiceRequest(uint16_t wCode, uint16_t wId, uint16_t wIndex, uint32_t dwValue);
  // ---- end h57 ----
  void ApplyLogSwitches(const char* pszSection);
  void SetStartValues(const char* pszSection);

  SDKDriverPanelHostC m_PanelHost{*this};
  int32_t m_lStiDeviceId = -1;
  bool m_bOpenCounted = false;
};
