// DriverPrivateData: the model driver's shared state, one record per driver object.
//
// It holds the model's feature table (which optional settings the model offers, with their
// ranges), the per-batch and per-page state of scanning, and the helpers that live as long as
// the driver (page buffers, timers, locks). The driver object makes it and deletes it.
//
// Values come in four steps:
//   - the constructor builds the embedded records (below, in member order);
//   - SetNewDriverValues gives every field its start value when a driver instance opens;
//   - SetModelValues then puts the KM-310's own feature values over them;
//   - SetStartValues resets what every start of the driver resets (the values it reads from
//     options and definitions are the start's own business).
//
// Threads: the host, scan, filter and still-image threads share the record. Only the fields
// named with one of its critical sections are guarded; the flags polled across threads are
// single bytes written by one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "classlib/CritSec.h"
#include "classlib/LargeBuffer.h"
#include "classlib/PageTransfer.h"
#include "driver/commands/DriverCommands.h"
#include "driver/core/CachedOptions.h"
#include "driver/helpers/AppInfo.h"
#include "driver/helpers/PanelLog.h"
#include "driver/settings/BatchScanState.h"
#include "driver/settings/Timer.h"
#include "kit/tags/SDKRatC.h"
#include "platform/process.h"
#include "platform/types.h"
// ---- geometry: scanner state and scan-area records ----
#include "driver/flow/ScanAreaRecords.h"
#include "driver/flow/ScannerState.h"
#include "driver/flow/ScanStep.h"
#include "driver/object/DriverPredicates.h"
#include "driver/object/WindowHelpers.h"
// ---- end geometry ----
// ---- h35: batch records ----
#include "driver/flow/BatchScanArea.h"
#include "driver/flow/ImageParameters.h"
// ---- end h35 ----
// ---- resampling: its records ----
#include "driver/flow/ReSampling.h"
// ---- end resampling ----
// ---- pagefinish: a side's finish records ----
#include "driver/object/PageFinish.h"
// ---- end pagefinish ----
// ---- filter: the add-on record ----
#include "driver/filter/AddonInfo.h"
// ---- end filter ----

// ---- Entries of the feature table ----

// A setting the model offers with a range.
struct FeatureRange {
  BYTE bEnabled = 0;
  LONG lMinimum = 0;
  LONG lMaximum = 0;
  LONG lDefault = 0;
};

// A range with a step.
struct FeatureStepRange {
  BYTE bEnabled = 0;
  LONG lMinimum = 0;
  LONG lMaximum = 0;
  LONG lStep = 0;
  LONG lDefault = 0;
};

// A range with a further value the tags keep beside it.
struct FeatureRangeEx {
  BYTE bEnabled = 0;
  LONG lMinimum = 0;
  LONG lMaximum = 0;
  LONG lDefault = 0;
  LONG lExtra = 0;
};

// A flag with values of its own.
struct FeatureValues2 {
  BYTE bEnabled = 0;
  LONG alValue[2] = {};
};

// The page-type detection thresholds and amounts.
struct FeatureDetectLevels {
  BYTE bEnabled = 0;
  LONG alValue[6] = {};
};

// ---- Embedded records ----

// ---- resampling: what a page buffer holds ----
struct CFilterParams;
class CImageInfo;
// ---- end resampling ----

// The blank-skip slice range.
struct BlankSkipSliceRange {
  BYTE bEnabled = 0;
  SDKRatC minimum{0, 1};
  SDKRatC maximum{0, 1};
  SDKRatC step{0, 1};
  SDKRatC value{0, 1};
};

// Whether the scanner separates the batch: none, at the next page, at this page.
class ScannerSeparation {
 public:
  enum State : LONG { None = 0, NextPage = 1, ThisPage = 2 };
  void SetNone();
  void SetNextPage();
  LONG Get() const { return m_lState; }
  // ---- queues: separation at this page ----
  void SetThisPage();
  // ---- end queues ----

 private:
  LONG m_lState = None;
};

// A pair of per-side marks: the page-side flag pair with its FrontDone and BackDone.
struct SideFlagPair : PageSideFlags {
  using PageSideFlags::Clear;
  void SetBoth() { bFront = bBack = 1; }
  void Set(bool bBackSide) { (bBackSide ? bBack : bFront) = 1; }
  // Sets one side and clears the other.
  void SetOnly(bool bBackSide) {
    bFront = bBackSide ? 0 : 1;
    bBack = bBackSide ? 1 : 0;
  }
  void Clear(bool bBackSide) { (bBackSide ? bBack : bFront) = 0; }
  void ClearBoth() { PageSideFlags::Clear(); }
  bool IsSet(bool bBackSide) const { return (bBackSide ? bBack : bFront) != 0; }
  bool Either() const { return bFront || bBack; }
  bool Both() const { return bFront && bBack; }
  bool Neither() const { return !bFront && !bBack; }
};

// The time allowed for a page to arrive.
class NoPageTimer {
 public:
  void Start();
  // True while running and fewer than the time-out's milliseconds passed since the start;
  // otherwise false, and with bStopOnExpiry the timer stops.
  bool Wait(bool bStopOnExpiry);
  void Stop() {
    m_dwStartTick = 0;
    m_bRunning = 0;
  }
  DWORD m_dwTimeout = 10000;
  DWORD m_dwStartTick = 0;
  BYTE m_bRunning = 0;
};

// The operation panel's last answer, kept for a short time.
struct PanelCache {
  static constexpr DWORD kRecordSize = 68;
  BYTE abRecord[kRecordSize] = {};
  DWORD dwReadTick = 0;
  BYTE bValid = 0;
  DWORD dwMaxAge = 1000;
};

// Values the start of the driver resets: twelve entries of three longs between two longs.
struct StartResetBlock {
  LONG lFirst = 0;
  LONG alFirst[3][3] = {};
  LONG alSecond[3][3] = {};
  LONG alThird[6][3] = {};
  LONG lLast = 0;
};

// The dialog-name block.
struct DialogNameBlock {
  LONG lKind = 0;
  char szName[2000] = {};
};

class CImageInfo;

// One side's page image while it is gathered: a spilling buffer, marked while its side is the
// one being read. A buffer holds a page while its size is not 0.
class PageBuffer : public CLargeBuffer {
 public:
  bool m_bActive = false;
  // ---- resampling: the page a buffer holds for a detection ----
  // pPage is the page image built from the data (owned); lLineBytes the bytes of one stored
  // line; bEndOfData is set when the held page's last data was handed out; bImageFilterDone
  // tells that pPage went through the page filter chain. bPrescanImage: the scan panel's
  // prescan left its image here; bBlankChecked: the blank test examined the page; bJpeg: the
  // data came JPEG-compressed. pParams is the page's filter record, made at its first use.
  // m_bActive marks the buffer whose data is being received; bPageResized tells that a
  // detection changed the size of the page to be replayed.
  PageBuffer();
  ~PageBuffer();
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  CImageInfo* pPage = nullptr;
  LONG lLineBytes = 0;
  // The bits per sample of the prepared page the buffer holds once bImageFilterDone is set (its
  // lines lLineBytes long): the page is made again from them.
  LONG lBitsPerSample = 0;
  BYTE bEndOfData = 0;
  BYTE bImageFilterDone = 0;
  BYTE bPrescanImage = 0;
  BYTE bBlankChecked = 0;
  BYTE bJpeg = 0;
  BYTE bPageResized = 0;
  std::unique_ptr<CFilterParams> pParams;
  // The buffer emptied, the page image and the filter record deleted, every mark cleared.
  void Clear();
  // Deletes the page image (logged with its address by the caller's line, which holds one
  // "0x%08x") and clears the pointer.
  static constexpr const char* kDeletePageLine = "Sdk_Ruv_Define(1457) : delete pPage 0x%08x";
  // The lines of the driver's own front and back page images.
  static constexpr const char* kDeleteFrontPageLine = "delete pM->m_pPageFrontImageBuffer->pPage 0x%08x";
  static constexpr const char* kDeleteBackPageLine = "delete pM->m_pPageBackImageBuffer->pPage 0x%08x";
  void DeletePage(const char* pszLogLine = kDeletePageLine);
  // The same while bImageFilterDone is set, keeping the prepared page the buffer holds (a copy
  // then, never the image's own pixels): the image can be made again from it.
  void DeleteFilteredPage();
  // The prepared page in place of the buffer's data, from its start, with its line length and
  // bits per sample; a failed write throws its code.
  void StorePreparedPage(const CImageInfo& prepared);
  CFilterParams& Params();
  // ---- end resampling ----
  // ---- hspread ----
  // The buffer holds the joined image of a spread-size sheet (both sides side by side).
  BYTE bJoined = 0;
  // ---- end hspread ----
};

// The KM-310's blank-skip parameters: which TagBlankSkipMode values are offered, then
// MaxLimitDotCount, ProductMaxLimitDotCount (the threshold at level 100), the highest, lowest
// and default level and the level step, the two turning-point values (kept, not used), and the
// dark-dot count the scanner reported for the page, valid until the page's check is done.
// The (resolution, correction) pairs of BlankSkipPlus are m_adBlankSkipPlus.
struct BlankSkipParameters {
  BYTE bModeEnabled = 0;
  BYTE bSliceEnabled = 0;
  LONG alValue[6] = {};
  LONG lTurningPoint = 0;
  LONG lTurningPointDotCount = 0;
  BYTE bScannerDotCountValid = 0;
  LONG lScannerDotCount = 0;
  LONG& MaxLimitDotCount() { return alValue[0]; }
  LONG& ProductMaxLimitDotCount() { return alValue[1]; }
  LONG& Max() { return alValue[2]; }
  LONG& Min() { return alValue[3]; }
  LONG& Default() { return alValue[4]; }
};

class SDKDriverBaseC;
namespace km::driver {
class RuvPanelC;
}

// ---- h57 ----
class SDKTagBaseC;
// One entry of the extended-tag table: the tag and the 16-bit id the host's requests name it by
// (its own id need not be that, nor be set).
struct ExtendedTagEntry {
  SDKTagBaseC* pTag = nullptr;
  uint16_t wId = 0;
};
// ---- end h57 ----

struct DriverPrivateData {
  DriverPrivateData();
  ~DriverPrivateData();
  DriverPrivateData(const DriverPrivateData&) = delete;
  DriverPrivateData& operator=(const DriverPrivateData&) = delete;

  // The start values of an opening driver instance; the page buffers are made here too.
  void SetNewDriverValues();
  // The KM-310's own values, put over the start values; the panel values follow whether the
  // scanner has an operation panel.
  void SetModelValues(bool bHasPanel);
  // What every start of the driver resets.
  void SetStartValues();

  // Transfer state. The residue of the last transfer is the command data's.
  DriverCommandData m_CommandData;
  LONG m_lTransferGranule = 0;  // m_MaxTransferBytes stays a multiple of it
  BYTE m_bReadFlag = 0;

  // Feature table, part 1, with the brightness range and the model constant.
  FeatureRange m_ScanWait;                 // TagScanWait
  FeatureRangeEx m_EdgeEmphasis;           // EdgeEmphasis, EdgeEmphasisEx, EdgeEmphasisIntensity;
                                           // lExtra: the second default
  FeatureRange m_Margin;                   // Margin, Marginmm
  LONG m_alMarginExtra[2] = {};
  BlankSkipSliceRange m_BlankSkipSlice;    // TagBlankSkip, BlankSkipSlice..., ScanSide
  FeatureValues2 m_MoireRemove;            // TagMoireRemove
  FeatureRange m_BrightnessAuto[3];        // BrightnessAuto
  FeatureRange m_BrightnessRange;
  FeatureValues2 m_AutoBrightness;
  FeatureRange m_TextEnhanced;             // FilterTextEnhanced, FilterTextEnhancedEx
  FeatureRangeEx m_AscBrightness;          // FilterAscBrightness
  BYTE m_bEmbossEnhance = 0;
  LONG m_nEmbossDefault = 0;   // EmbossEnhance's default and its value while not offered
  LONG m_nEmbossDisabled = 0;
  BYTE m_bScannerButton = 0;
  FeatureRangeEx m_EnhancedColorFeeder;    // FilterEnhancedColorFeeder, ...Flatbed
  FeatureRangeEx m_EnhancedColor;          // FilterEnhancedColor
  LONG m_lEnhancedColorExtra = 0;
  FeatureValues2 m_ModeEx;                 // ModeEx: flag and one long (alValue[0])
  // BrightnessBackEnabled, ContrastBackEnabled, ContrastManual and two panel flags.
  BYTE m_abBackAdjust[7] = {};
  // DropOut..., ColorEffect, ColorEmphasis, ReverseScanType: drop-out front, drop-out back,
  // heaviest-image use, drop-out range, colour effect, colour emphasis (three), heaviest-image
  // use, drop-out range, reverse scan.
  BYTE m_abColorFeatures[11] = {};
  BYTE m_abBatchPartition[2] = {};         // TagBatchPartition
  // TagGomiErase, TagNotchErase, RuvDeskew, FilterIncreaseThinLine, TagImageQuality,
  // TransparentAndGroundColorRemoveEnable.
  BYTE m_abImageFeatures[6] = {};
  BYTE m_abPageFlowFlags[4] = {};

  // Auto-colour and re-sampling bookkeeping.
  BYTE m_abAutoColorFlags[4] = {};
  SDKDriverBaseC* m_pDriver = nullptr;
  DWORD m_dwBatchSeparationTick = 0;
  ScannerSeparation m_ScannerSeparation;
  LONG m_lSeparation = 0;
  LONG m_lReSamplingNotice = 0;
  LONG m_lPageStart = 0;
  BYTE m_bTag1518Set = 0;
  BYTE m_bPaper = 0;
  BYTE m_bStartKeyPressed = 0;
  BYTE m_bStopRequested = 0;
  BYTE m_bStopKeyDeferred = 0;
  BYTE m_bBatchFlag = 0;
  SideFlagPair m_BlankSkipFlags;
  BYTE m_bRuvDeskewFeature = 0;
  BYTE m_bFrontBack = 0;
  BYTE m_abStartFlags[2] = {};
  BatchSepRequest m_BatchSepRequest;
  LONG m_alBatchSeparation[2] = {};

  // Page buffers (owned), prescan selection, sides and service identity.
  std::unique_ptr<PageBuffer> m_pPageFrontImageBuffer;
  std::unique_ptr<PageBuffer> m_pPageBackImageBuffer;
  // The blank skip's re-sent page, made at its first use and emptied after each: its spill file
  // and memory serve page after page.
  std::unique_ptr<PageBuffer> m_pBlankSkipImageBuffer;
  BYTE m_bPrescanSelect = 0;
  LONG m_alPrescanSelect[2] = {};
  // The side being handled is the front; this pass scans both sides of the sheet (the scan
  // conditions set it from TagReadPage at each page; the read and page-start steps follow it).
  BYTE m_bFrontSide = 0;
  BYTE m_bDuplex = 0;
  LONG m_alSideSelection[2] = {};
  LONG m_lServiceIdentity = 0;

  // Ending state.
  BYTE m_abEndFlags[2] = {};
  BYTE m_bDriverTerminated = 0;
  HANDLE m_hEndEvent = nullptr;
  LONG m_lPageCounter = 0;

  // The window-parameter block of the last scan window.
  LONG m_alEdge[2] = {};
  LONG m_lCompositionBits = 0;
  LONG m_lImageComposition = 0;
  LONG m_lXResolution = 0;
  LONG m_lYResolution = 0;
  LONG m_alWindowValues[11] = {};
  WORD m_wWindowWord = 0;

  LONG m_lPageFlowValue = 0;

  // Page-side flags and page-flow flags.
  SideFlagPair m_PageSideFlags;
  LONG m_lPageFlowLong = 0;
  BYTE m_bStackEnded = 0;
  BYTE m_bInNewPage = 0;
  BYTE m_bPreview = 0;
  BYTE m_bPrescan = 0;
  BYTE m_bScanLoopRunning = 0;

  // The stop-request lock, the panel-settings lock and the panel-send lock.
  CCritSec m_csStopRequest;
  CCritSec m_csPanelSettings;
  CCritSec m_csPanelSend;

  // Page values, JPEG quality, timers, panel feature flags.
  LONG m_lPageStep = 0;
  LONG m_lJpegQuality = 0;
  BYTE m_bJpegFlag = 0;
  LONG m_alDocumentPlace[3] = {};
  NoPageTimer m_NoPageTimer;
  Timer m_ManualFeedPanelWait;
  BYTE m_bFeedOption = 0;
  BYTE m_bNotSeparateButton = 0;
  // The add-on imprint record: initialised with the private record, all zero after each start.
  AddonInfo m_AddonInfo;

  // Size detection.
  SDKRatC m_HardPaperSizeDetect[4];
  std::unique_ptr<BatchScanArea[]> m_lpBatchScanSize;

  // Shading and page flags, limits, margins.
  BYTE m_bShadingBlackGrayOnly = 0;
  BYTE m_bRotationPage = 0;
  LONG m_lMaxTime = 0;
  LONG m_alPageFinish[2] = {};
  LONG m_alMarginAmount[4] = {};
  LONG m_lReadLoop = 0;

  // The scan area in inches.
  SDKRatC m_XPositionInch{0, 1};
  SDKRatC m_YPositionInch{0, 1};
  SDKRatC m_ImageWidthInch{0, 1};
  SDKRatC m_ImageLengthInch{0, 1};

  // The prescan scratch file.
  char m_szPrescanFile[260] = {};

  // Stop keys and the panel.
  LONG m_alStopKeyCounters[2] = {};
  BYTE m_bPanelDataValid = 0;
  PanelCache m_PanelCache;
  // The scanner-state flags (AllReset).
  ScannerStateFlags m_ScannerState;

  // Panel state and logging.
  BYTE m_bStopRequest = 0;
  km::driver::RuvPanelC* m_pRuvPanel = nullptr;  // owned: made when an instance opens, deleted when it ends
  LONG m_lPanelState = 0;
  BYTE m_bPanelWait = 0;
  BYTE m_bPanelLogEnabled = 0;
  // The log library: constant names for the traces.
  km::driver::PanelLog m_PanelLog;
  // What the host-application library says about the program that loaded the driver.
  km::driver::AppInfo m_AppInfo;

  // The simulation image is the command data's; the shading state.
  LONG m_lShadingState = 0;

  // Host-message state.
  LONG m_lHostMessage = 0;
  BYTE m_bTwainMode = 0;
  BYTE m_bTwainScanAheadStack = 0;
  BYTE m_bExtendedDialogOption = 0;
  LONG m_iTwainScanMode = 0;
  // The model's option word: bit 0 adds 8 to the flags of the dialog library's caller record
  // (the model sets 1).
  DWORD m_dwModelOptions = 0;

  // Resolution limits.
  SDKRatC m_XResolutionMax{0, 1};
  SDKRatC m_YResolutionMax{0, 1};
  BYTE m_bResolutionMaxValid = 0;

  // Panel kind flags.
  BYTE m_abPanelKind[6] = {};

  // Transfer sizes, ticks, mutexes.
  LONG m_MaxTransferBytes = 0;
  LONG m_lNoDefinitionTransferBytes = 0;
  DWORD m_dwStackEndTick = 0;
  // The tick at which the scan panel was last destroyed while it showed (0: it was hidden or is
  // not destroyed yet); a panel destroyed visible is shown again when it is next created.
  DWORD m_dwPanelVisibleTick = 0;
  // The scan panel's options; nothing in this model sets them. The panel flags are copied into
  // the panel object when the panel is created (0x2, 0x8: its values are taken at Start unless a
  // prescan runs; 0x4, 0x8: nothing is pushed to it unless a prescan runs; 0x4: it runs without
  // a window of its own). Then: the panel is not created; a shown panel moves away from the mouse
  // cursor (as it always does for a TWAIN front end); the panel's Start ends the open settings
  // dialog as OK; a wait for the panel's Start leaves the panel as it is (while this switch is
  // off, a wait with PanelMode on shows the panel and brings it to the front).
  DWORD m_dwPanelFlags = 0;
  BYTE m_bPanelCreateSuppressed = 0;
  BYTE m_bPanelNearCursor = 0;
  BYTE m_bPanelFollowsDialog = 0;
  BYTE m_bPanelRaiseSwitch = 0;
  LONG m_lStack = 0;
  LONG m_lReserved25 = 0;
  HANDLE m_hMutexModel = nullptr;
  HANDLE m_hMutexDevice = nullptr;
  LONG m_lReserved25b = 0;
  UINT_PTR m_uDriverTimer = 0;

  // Host language and the driver-icon fields: while m_bIconFlag is set, m_lIconDevice is the
  // device number the driver icons are chosen by (nothing in this model assigns one).
  LONG m_lHostLanguage = 0;
  BYTE m_bIconFlag = 0;
  LONG m_lIconDevice = 0;

  // Feature table, part 2.
  BYTE m_bTagFilesEnabled = 0;
  BYTE m_bDialogFlag = 0;
  FeatureValues2 m_AutoDeskew;             // AutoDeskew
  FeatureValues2 m_ScanMixture;            // ScanMixture
  FeatureStepRange m_AutoSizeMethod;       // TagAutoSizeMedthod, TagAutoSizeMedthodEx
  FeatureValues2 m_AutoSizeOption;         // TagAutoSizeOption
  LONG m_nWindowCountFrontMax = 0;
  LONG m_nWindowCountBackMax = 0;
  BYTE m_bDetectPageType = 0;              // DetectPageType, ModeEx
  BYTE m_bSingleWindow = 0;
  FeatureValues2 m_BackgroundColor;        // BackgroundColor: flag and one long (alValue[0])
  FeatureStepRange m_DuplexOrientation;    // DuplexOrientation
  // VerifyCount, DetectDoubleFeedThickness, ...Length, ...Ultrasonic, DetectStaple.
  BYTE m_abFeedChecks[5] = {};
  // The limits of the ultrasonic sensors' zones without double-feed reports, at sensor * 3 +
  // (0 start, 1 end) for sensors 0 left, 1 centre, 2 right (entries 2, 5 and 8 unused); the start
  // sets the used entries to the one position 0.
  LONG m_anDfdZoneDefault[9] = {};
  LONG m_anDfdZoneMax[9] = {};
  LONG m_anDfdZoneMin[9] = {};
  LONG m_anDfdZoneStep[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  BYTE m_bFeederAlignment = 0;             // FeederAlignment and its seven longs
  LONG m_alFeederAlignment[7] = {};
  // ScanOrientation, DataOrientation, RecognizeDirection, RuvScanOrientation.
  BYTE m_abOrientationFlags[3] = {};
  LONG m_alOrientationValues[3] = {};
  // FilterTextEnhancedMode, FilterTextEnhancedModeDlg, ModeEx.
  BYTE m_abTextEnhancedMode[3] = {};

  // The scan-state record: the per-side state records, the sub-areas and the deskew records.
  // Per-side state records, eight words each; AllReset's bit 0x0001 zeroes both.
  struct SideStateRecord {
    LONG alWord[8] = {};
    void Clear() { *this = SideStateRecord{}; }
  };
  SideStateRecord m_SideStateFront;
  SideStateRecord m_SideStateBack;
  ScanSubArea m_SubArea[2];
  // Per side, front [0] and back [1].
  DeskewInfo m_DeskewInfo[2];
  // Detection and text-enhancement values.
  BYTE m_bPageDetectionNeeded = 0;
  SDKRatC m_aDetectionRational[2];
  LONG m_alTextEnhanceValues[3] = {};

  // Feature table, part 3: counters.
  FeatureRangeEx m_PanelCounter;           // ScannerPanelCounter
  FeatureRangeEx m_TotalCounter;           // ScannerTotalCounter

  // Device-lock flags and their lock (taken before the device object's own).
  BYTE m_bRuvDeviceLocked = 0;
  BYTE m_bLockedViaStiThread = 0;
  BYTE m_bKeyLockEnabled = 0;
  CCritSec m_csDeviceLock;

  // Batch state.
  BYTE m_bTwainBatchsepDlg = 0;            // TwainBatchsepDlg
  BYTE m_bTwainMultistream = 0;            // TwainMultistream
  BYTE m_bPreScanFeature = 0;              // TagPreScan
  LONG m_nSaveValueDepth = 0;
  ReadTransferState m_FrontReadState;
  ReadTransferState m_BackReadState;
  CCritSec m_csRestore;                    // the panel read against the settings-file restore

  // Feature table, part 4, extended tags and the virtual scanner.
  BYTE m_abTransferFeatures[3] = {};       // FeederJamless, TagSpreadSize, TransferMode
  std::unique_ptr<ExtendedTagEntry[]> m_lpExtendedTags;
  LONG m_nExtendedTags = 0;
  LONG m_nExtendedTagsCapacity = 0;
  LONG m_lMemoryFactor = 0;                // WillBeMemoryNotEnough
  LONG m_alSimulation[2] = {};
  HMODULE m_hControlLibrary = nullptr;
  HWND m_hStatusWindow = nullptr;
  LONG m_lReserved32 = 0;
  LONG m_lSideState = 0;
  // ---- sidestate: the one-side flag GetSideState reads ----
  BYTE m_bOneSide = 0;
  // ---- end sidestate ----
  // The command operations go to the virtual scanner while it is set.
  BYTE m_bVirtualScannerUsed = 0;
  BYTE m_bSpreadSize = 0;
  LONG m_lDustEraseMode = 0;
  BYTE m_bDocumentTag = 0;                 // E_DocumentTag
  BlankSkipParameters m_BlankSkip;         // TagBlankSkipMode, BlankSkipSlice
  LONG m_iDialogKind = 0;
  BYTE m_abBlock160[160] = {};
  void* m_pFilterThread = nullptr;
  SideFlagPair m_RuvDeskewFlags;
  BYTE m_abTextModeFlags[3] = {};
  BYTE m_bFlag32 = 0;
  StartResetBlock m_StartReset;
  DialogNameBlock m_DialogName;

  // Panel presence, read-started flags, feature table part 5.
  BYTE m_bPanelPresent = 0;
  SideFlagPair m_ReadStarted;
  FeatureDetectLevels m_DetectPageTypeThreshold;  // DetectPageTypeThreshold, Disp...
  FeatureDetectLevels m_DetectPageTypeAmount;     // DetectPageTypeAmount, Disp...
  LONG m_lFinal = 0;

  // The scanner's hardware error code read after the last hardware failure.
  DWORD m_dwHardwareErrorCode = 0;

  // ---- geometry: windows, scan areas, scanner state, model features ----
  // Per window: whether re-sampling serves the automatic size only (0 or 1 once set).
  BYTE m_bMulti_ReSamplingAutoSizeOnly[km::driver::kWindowSlots] = {};
  // Windows of the current page still to be delivered; -1 when unlimited.
  LONG m_nWindowsLeft = -1;
  // Each side's announced scan area (front, back).
  ScanArea m_ScanArea[2];
  // Each side's detected area (front, back).
  SideScanArea m_SideScanArea[2];
  // The page's rotation in degrees, as the detection found it.
  LONG m_lPageRotationAngle = 0;
  // The last answer of IsAreaBelowMaximum. Per driver, not once for the process: it is worked
  // out from this driver's settings, and another driver's answer would stand for them.
  BYTE m_bAreaBelowMaximum = 0;
  BYTE m_ModelFeatures[km::driver::kModelFeatureBytes] = {};
  // ---- end geometry ----
  // ---- queues: stop key, separation, jam-less feeding, message trace ----
  BYTE m_bScanAheadActive = 0;         // the scanner feeds ahead of the host
  LONG m_iStopArgument = 0;            // what ScanStop gets when a stop is acted on
  BYTE m_bPanelKeyFlag = 0;            // the operation panel reported 0x10000
  LONG m_iSepOption = 0;               // 1: no separation report in TWAIN mode
  LONG m_lJamLessRequest = 0;          // set by the page flow at batch start, page loaded and finish
  // ---- end queues ----
  // ---- predispatch: host messages ----
  // The model text of the host's last ZON_DRV_PERMS (cut to 259 characters).
  char m_szPermsText[260] = {};
  // ---- end predispatch ----
  // ---- heavy: heaviest image and scanner adjustment ----
  // The drop-out and colour-emphasis values count for the heaviest image in any window, not only
  // in windows -1, 0 and 1 (the colour-feature flags of the model).
  bool DropOutAnyWindow() const { return m_abColorFeatures[2] != 0; }
  bool EmphasisAnyWindow() const { return m_abColorFeatures[8] != 0; }
  // The running scanner-adjustment program, the window that had the focus before it started and
  // the timer that watches it.
  PROCESS_INFORMATION m_ProcessInfo{};
  HWND m_hFocusBeforeMaintenance = nullptr;
  UINT_PTR m_uMaintenanceTimer = 0;
  // ---- end heavy ----
  // ---- pagefinish: the end of a side ----
  // The lateral distance between the two sides (micrometres) and the shift it gives each side
  // (pixels at the X resolution).
  LONG m_lSideShiftMicrons = 0;
  LONG m_lShiftFront = 0;
  LONG m_lShiftBack = 0;
  // Set by the batch-separation step while it runs.
  BYTE m_bSeparationActive = 0;
  DirectionResult m_DirectionResult;
  // The upper-left corner (base-resolution units, x then y) of the window each side's corners
  // are counted from: the window they were measured through.
  LONG m_alDeskewWindow[2][2] = {};
  SideResult m_SideResult[2];
  SideFlagPair m_PageDoneFlags;
  // The scan area changed since the side began.
  BYTE m_bAreaChanged = 0;
  BYTE m_MultiWindowSizes[km::driver::kMultiWindowSizeBytes] = {};
  std::unique_ptr<AutoColorC> m_pcAutoColor;  // owned; made by the page flow when a batch detects colour
  // ---- end pagefinish ----
  // ---- settings: options the process keeps once read (CachedOptions.h) ----
  km::driver::CachedOptionsC m_CachedOptions;
  // ---- end settings ----
  // ---- presets: small helpers and the preset load ----
  // Set by the resolution settings while the X resolution is below 400 dpi.
  BYTE m_bLowResolution = 0;
  // The two keep-flags that stop a preset load or a settings restore from resetting the window
  // counts and DetectJobSep: the host-application information's fields 0x204 and 0x208.
  LONG m_lKeepWindowCounts = 0;
  LONG m_lKeepJobSeparation = 0;
  // The per-batch scan state ResetBatchState clears.
  BatchScanState m_BatchScanState;
  // ---- end presets ----
  // ---- filter: image-processing state ----
  // The page-type flags: bit 0 for odd-numbered, bit 1 for even-numbered windows of the filter
  // thread (a 1-bit page announced black-is-zero), bit 15 the page-type detection state.
  DWORD m_dwPageTypeFlags = 0;
  // ---- end filter ----
  // ---- panel: the operation panel's waits, reads and answers ----
  // Set by the common separation wait before the panel library's wait; the first poll of the
  // wait clears it.
  // The step frame: one bit per page-flow step while its body runs (ScanStep.h), the code the
  // last failing step threw (0 when none; page start clears it), and the dwFlags of the latest
  // page start or read call, which the terminate checks pass on to ScanCancel.
  std::atomic<uint32_t> m_dwStepInProgress{0};
  std::atomic<int32_t> m_lLastStepError{0};
  LONG m_lScanFlags = 0;
  std::atomic<bool> m_bSeparationWaitEntered{false};
  // The automatic start: a document was seen in the feeder, and when.
  std::atomic<bool> m_bPaperSeen{false};
  std::atomic<DWORD> m_dwPaperSeenTick{0};
  // The kept panel state (68 bytes, the model's panel-read record) and the dialog-state byte
  // that a panel read clears.
  BYTE m_abKeptPanelState[PanelCache::kRecordSize] = {};
  BYTE m_bDialogState = 0;
  // The last answer of CHECK SCAN SIZE: the scanned size did not match. Kept per driver, not
  // once for the process: asked for the last result, one scanner's driver would be answered
  // another scanner's check.
  std::atomic<bool> m_bCheckSizeMismatch{false};
  // The scanner's BATCH bit of the scan-mode page, as the last manual-feed switch read it.
  BYTE m_bScannerBatchBit = 0;
  // The tab pages of the last settings-dialog name: 20 names of up to 99 characters.
  struct TabNames {
    static constexpr int32_t kSlots = 20;
    static constexpr size_t kSlotBytes = 100;
    int32_t lCount = 0;
    char aszName[kSlots][kSlotBytes] = {};
    void Clear();
    // 0, or -1 when the list is full (the name is then not added).
    int32_t Add(const char* pszName);
  } m_TabNameList;
  // The blank-skip addition by resolution: (dpi, correction) pairs, read up to a (0, 0) pair.
  static constexpr int32_t kBlankSkipPlusPairs = 10;
  double m_adBlankSkipPlus[2 * kBlankSkipPlusPairs] = {};
  // ---- end panel ----
  // ---- h36: forward tags and batch separation ----
  // A separation was issued for this page; it is carried out during the page's data (TWAIN
  // front end) or left to the patch-code partition step (other hosts).
  BYTE m_bBatchSepRequested = 0;
  BYTE m_bTwainExecBatchSep = 0;
  BYTE m_bBatchSepPending = 0;
  // Scan ahead was on when the last separation was issued.
  BYTE m_bScanAhead = 0;
  // Per side (front [0], back [1]): the page area in dots, the scan-area territory (A) and the
  // margin territory (B) of the latest forward tags.
  int32_t m_alScanAreaDots[2][4] = {};
  ImageTerritoryData m_ScanAreaTerritory[2];
  ImageTerritoryData m_MarginTerritory[2];
  // The two scanner-state words of the latest forward tags.
  DWORD m_adwScannerState[2] = {};
  // Bytes of one transferred line of the latest forward tags.
  LONG m_lTransferWidthSync = 0;
  // The margin (mm) above and below the scanner's largest area that a territory may reach.
  LONG m_lAreaMarginMm = 10;
  // ---- end h36 ----
  // ---- sheetside (h38): the scan thread's sheet-side steps ----
  // A batch separation asked for on the scan panel waits for the next page start; it was done at
  // the sheet's last window.
  BYTE m_bPanelBatchSep = 0;
  BYTE m_bPanelBatchSepDone = 0;
  // The new-file state: none, the next page starts a new file, page finish moved it on.
  enum NewFileState : LONG { newfile_none = 0, newfile_nextpage = 1, newfile_done = 2 };
  LONG m_NewFile = newfile_none;
  // A TWAIN batch separation (m_bTwainExecBatchSep) was carried out.
  BYTE m_bTwainBatchSepDone = 0;
  // A panel prescan left brightness and contrast to be set at the next back-side page start.
  BYTE m_bRestoreBrightness = 0;
  LONG m_lSavedBrightness = 0;
  LONG m_lSavedContrast = 0;
  // The automatic colour detection skipped the page's image.
  BYTE m_bAutoColorImageSkipped = 0;
  // Stop: read by the host thread while the scan thread writes them.
  std::atomic<bool> m_bStopLatched{false};       // a stop waits for the start-key wait loop
  std::atomic<bool> m_bStopLatchedIdle{false};   // a stop key pressed while no page loop ran
  std::atomic<bool> m_bPanelSettingsPending{false};  // the scan panel delivered settings
  // What the scanner does itself (the flag words of the last forward tags are m_adwScannerState).
  BYTE m_bScannerShading = 0;
  BYTE m_bScannerGamma = 0;
  BYTE m_bScannerEdge = 0;
  // The page chain deskews through the maker's image-rotation library (the model sets it).
  BYTE m_bImageRotationDeskew = 0;
  // Page loaded and the page loop.
  std::atomic<bool> m_bInPageLoaded{false};
  std::atomic<bool> m_bInBatch{false};
  // Raised while the driver scans a page for itself that no host receives (the page-size
  // dialog's measurement of the page in the feeder).
  BYTE m_bInternalScan = 0;
  BYTE m_bPageLoadedInBatch = 0;
  LONG m_lBatchCompression = 0;
  BYTE m_bScanPreconditionsUsed = 0;
  LONG m_lPagesFinished = 0;
  LONG m_lDocumentPlaceAtLoad = 0;
  LONG m_lSavedDocumentPlace = 0;
  LONG m_lPreScanMode = 0;
  LONG m_lDetectJobSep = 0;
  LONG m_lAheadPagesLeft = 0;
  LONG m_lIdlePollState = 0;
  DWORD m_dwLastAppPageTick = 0;
  DWORD m_dwAppPageTickMark = 0;
  HANDLE m_hScanThreadDup = nullptr;
  DWORD m_dwPanelState = 0;
  // Read data: the transfer calculation of the page (read unit, line alignment, bytes per
  // transfer) and whether it holds for the current page; the data form (0 raw lines, 128 JPEG).
  struct TransferCalc {
    LONG lReadUnit = 0;
    LONG lLineAlignment = 0;
    LONG lTransferBytes = 0;
  };
  TransferCalc m_TransferCalc;
  BYTE m_bTransferPlanSet = 0;
  // The block a read round's READs land in before the data goes into the round's message; kept
  // from read to read (and page to page) so a read touches no fresh memory beyond what it gets.
  std::vector<BYTE> m_ReadBlock;
  LONG m_lDataCompression = 0;
  // ---- end sheetside ----
  // ---- h35: batch life cycle, page data and the page-scan loop ----
  // Set while the batch finishes (a stop request is then skipped), and the lock that keeps a
  // stop request and the batch finish apart.
  std::atomic<bool> m_bScanBatchFinish{false};
  CCritSec m_csBatchFinish;
  // Set by the patch-code separation when it asked for one: the batch finish keeps the scanner
  // state and the page data for the next batch.
  BYTE m_bReSamplingNotErase = 0;
  // The records of m_lpBatchScanSize, and the TagRotationPage value they were saved with.
  LONG m_nBatchScanAreas = 0;
  LONG m_lBatchRotationPage = 0;
  // Ticks of the batch start and of the last page handed to the host (set by the hand-over).
  DWORD m_dwBatchStartTick = 0;
  std::atomic<DWORD> m_dwLastPageToHostTick{0};
  // DetectJobSep latched at batch start, and the separations of the batch reported at its end.
  LONG m_lBatchDetectJobSep = 0;
  LONG m_lJobSepCount = 0;
  // The batch's windows can share one scan (CheckScanPreconditions at batch start).
  BYTE m_bScanPreconditions = 0;
  // The page counts of the batch: scanned, fed, handed over.
  LONG m_alBatchPageCount[3] = {};
  // Page data is kept (scan ahead, re-sampling) past the batch.
  BYTE m_bPageDataKept = 0;
  // Front and back can be read with one setting (SidesCanShareSettings).
  BYTE m_bSideSettingsEqual = 0;
  // The next page start ends the batch (the stop logic sets it).
  BYTE m_bStopAtPageStart = 0;
  // The page start's paper check ran for this document place.
  BYTE m_bPageStartChecked = 0;
  // The page-scan loop handled the batch's first page.
  BYTE m_bFirstPageHandled = 0;
  // Pages the loop prepared in this batch, and no-page answers of the simulated scanner since the
  // last prepared page. The count is per driver, not once for the process: each driver's scan
  // thread raises and reads it, and another driver's no-page answers would skip this driver's
  // paper check.
  LONG m_lPageScanCount = 0;
  LONG m_lSimulationNoPageCount = 0;
  // The simulated connection's JPEG page (m_CommandData.pSimulationImage points into it).
  std::vector<BYTE> m_SimulationImageData;
  // The image parameters of this and of the previous check of the kept page data.
  ImageParameterRecord m_NowImageParameter;
  ImageParameterRecord m_LastImageParameter;
  // The X and Y resolutions of m_HardPaperSizeDetect (upper-left X and Y, width, length in
  // inches), as the read of the detected size set them.
  SDKRatC m_HardPaperSizeDetectResolution[2];
  // ---- end h35 ----
  // ---- scan sides and scanning ahead (the side, feeding and scan-ahead settings) ----
  // The first side the scanner delivers is the front: the inverse of ReverseScanType, which the
  // FrontBack setting takes while no scan runs. The side being handled is m_bFrontSide, a second
  // side follows while m_bDuplex is set.
  BYTE m_bFirstSideFront = 1;
  // The page flow's states in which the ScanAhead setting asks whether memory will run short: a
  // host's scan-ahead request being served by the pre-dispatch, and the check whether a page is
  // loaded.
  BYTE m_bScanAheadRequest = 0;
  BYTE m_bCheckingPageLoaded = 0;
  // The scanner's feeder alignment code, 0 when the scanner reports none.
  LONG m_lFeederAlignment = 0;
  // ---- end scan sides ----
  // ---- brightness and contrast settings: the operation panel's brightness levels and the AE
  // refresh case (m_abBackAdjust: [0] back brightness, [1] back contrast, [2] .. [4] bitonal
  // contrast with text enhancement, without and with dithering, [5] the panel takes manual
  // brightness levels; m_AutoBrightness.bEnabled: the scanner does automatic brightness) ----
  LONG m_alPanelBrightnessLevel[2] = {1, 255};  // lowest and highest level of the panel
  BYTE m_bAERefresh = 0;                        // BrightnessAuto refreshes the controls at ...
  LONG m_lAERefreshExposure = 0;                // ... this AEAdjustment while the panel shows AE
  // ---- end brightness and contrast ----
  // ---- hbright ----
  // Raised while the scan panel's prescan runs, with the id of the thread that runs it.
  std::atomic<bool> m_bPanelPrescan{false};
  std::atomic<DWORD> m_dwPrescanThreadId{0};
  // ---- end hbright ----
  // ---- resampling: re-sampling, scan ahead and size detection ----
  // The front and back windows with their highest resolutions (UpdatePageRange).
  km::driver::PageRange m_PageRange;
  // The image request of the pass under way (not owned; valid during the pass).
  const FILTERIMAGEREQUEST* m_pImageRequest = nullptr;
  // Set while a two-sided SET WINDOW pair is sent and the sides share their settings.
  BYTE m_bSharedWindowSettings = 0;
  // The enhanced-colour override: while it is not 0, FilterEnhancedColor does not ask for
  // re-sampling (0 at the driver's start).
  LONG m_lEnhancedColorOverride = 0;
  // The margins the scanner measured (left, top, right, bottom, in inches).
  SDKRatC m_PaperMargins[4];
  // Each side's detected paper rectangle in base-resolution pixels (left, top, right, bottom).
  LONG m_alPaperRect[2][4] = {};
  // Each side's first size result while TagSpreadSize is on.
  km::driver::ScanRect m_SpreadSizeDetect[2];
  // The page buffer of the scan panel's prescan, while the prescan runs.
  std::unique_ptr<PageBuffer> m_pPreScanImageData;
  // ---- end resampling ----
  // ---- hsize ----
  // While set, setting TagRotationPage selects the turned or unturned variant of the page size;
  // a settings-file restore sets it, each selection of a page size clears it.
  BYTE m_bRotatedPageSizeSwitch = 0;
  // ---- end hsize ----
  // ---- hsave ----
  // The keys a settings-file restore leaves untouched: 0x1 ManualFeed, FeedOption and
  // NotSeparateButton, 0x2 TagBlankSkip, 0x4 TagPreScan, 0x8 FeederJamless. Nothing sets it: a
  // restore reads every key. (The host-application information's field 0x228 holds the flags of
  // a save, not of a restore, and is not taken for it.)
  DWORD m_dwRestoreSkipMask = 0;
  // ---- end hsave ----
  // ---- hlimits: the border margin's and the exposure adjustment's limits ----
  // BorderMarginMM's range and default in millimetres, and AEAdjustment's range and default
  // (also its value while automatic brightness is off); 0 each on this model, which neither
  // widens the detected border nor adjusts the exposure.
  LONG m_nBorderMarginMinMM = 0;
  LONG m_nBorderMarginMaxMM = 0;
  LONG m_nBorderMarginDefaultMM = 0;
  LONG m_nAEAdjustmentMin = 0;
  LONG m_nAEAdjustmentMax = 0;
  LONG m_nAEAdjustmentDefault = 0;
  // ---- end hlimits ----
  // ---- hmode ----
  // The image-mode capabilities in the feature table, under the names the mode settings use:
  // the text-enhancement variants (the three-flag group of FilterTextEnhancedMode,
  // FilterTextEnhancedModeDlg and ModeEx: the model's default mode, Hi-Speed, Advanced II), the
  // hard variant (all three bytes of the text-mode flag group), the grey and colour smoothing
  // (the enhanced-colour entries), the enhanced-colour filter and the automatic colour detection
  // with its veto (the ModeEx entry and the page-type detection flag), and the default
  // text-enhancement mode (the first text-enhancement value).
  bool TextVariantDefault() const { return m_abTextEnhancedMode[0] != 0; }
  bool TextVariantHiSpeed() const { return m_abTextEnhancedMode[1] != 0; }
  bool TextVariantAte2() const { return m_abTextEnhancedMode[2] != 0; }
  bool HardTextSupported() const {
    return m_abTextModeFlags[0] != 0 && m_abTextModeFlags[1] != 0 && m_abTextModeFlags[2] != 0;
  }
  bool GraySmoothingSupported() const { return m_EnhancedColorFeeder.bEnabled != 0; }
  bool ColorSmoothingSupported() const { return m_EnhancedColor.bEnabled != 0; }
  bool EnhancedColorFilter() const { return m_ModeEx.bEnabled != 0; }
  bool AutoColorSupported() const { return m_bDetectPageType != 0; }
  LONG NoAutoColor() const { return m_ModeEx.alValue[0]; }
  LONG DefaultTextEnhancedMode() const { return m_alTextEnhanceValues[0]; }
  // ---- end hmode ----
  // ---- harea: the orientation settings ----
  // While set, a change of the scan orientation leaves the page orientation and the page size's
  // limits as they are (nothing sets it in this model).
  BYTE m_bOrientationLock = 0;
  // ---- end harea ----
  // ---- hpath ----
  // The read-page mode of the scan type: 0 automatic, 1 the flatbed, 2 the feeder (ReadPageModeOf);
  // set whenever DocumentPlace or ScanningSide is set or restored.
  LONG m_nDocumentPlace = 0;
  // The operation panel's non-separation switch as last read for NotSeparateButton, and the tick
  // count of that read (0: never read). Per driver, not once for the process: it is this
  // driver's scanner's switch, and another scanner's read would answer for it.
  LONG m_lPanelSeparationSwitch = 0;
  DWORD m_dwPanelSeparationTick = 0;
  BYTE m_bPanelSeparationRead = 0;
  // ---- end hpath ----
  // ---- h54 ----
  // Non-zero withholds automatic page detection: TagAutoSize and RecognizeDirection are not
  // available and BorderModeMethod offers framing only. The host-application information's
  // NoAutoSize word, taken when the record is made.
  LONG m_lAutoDetectRestricted = 0;
  // At 2 the Margin switch is withheld from the host, whatever the margin capability says: the
  // host-application information's field 0x210 (whose 1 fixes the image size instead).
  LONG m_lMarginAreaMode = 0;
  // ---- end h54 ----
  // ---- hblank ----
  // Set while BlankSkipSlice passes its value on to BlankSkipSliceNew, and while
  // BlankSkipSliceNew passes its value on to BlankSkipSlice: the set each makes of the other does
  // not come back. Both 0 when idle.
  BYTE m_bBlankSkipSliceSync = 0;
  BYTE m_bBlankSkipLevelSync = 0;
  // ---- end hblank ----
  // ---- h57 ----
  // The colour-effect capabilities: drop-out on each side, the custom drop-out colour (value 4,
  // with DropOutRGB), no colour dialog from ColorEffect, the emphasis colours red, green and blue
  // (1 to 3) and the custom one (4, with DropOutRange), emboss, and the smoothing filter (either
  // of the two enhanced-colour entries), with its defaults and its disabled value.
  bool DropOutFrontSupported() const { return m_abColorFeatures[0] != 0; }
  bool DropOutBackSupported() const { return m_abColorFeatures[1] != 0; }
  bool DropOutCustomSupported() const { return m_abColorFeatures[3] != 0; }
  bool ColorDialogSuppressed() const { return m_abColorFeatures[4] != 0; }
  bool ColorEmphasisSupported(int32_t lColour) const {
    return lColour >= 1 && lColour <= 3 && m_abColorFeatures[4 + lColour] != 0;
  }
  bool ColorEmphasisCustomSupported() const { return m_abColorFeatures[9] != 0; }
  bool EmbossSupported() const { return m_bEmbossEnhance != 0; }
  bool SmoothingSupported() const { return GraySmoothingSupported() || ColorSmoothingSupported(); }
  LONG SmoothingFeederDefault() const { return m_EnhancedColorFeeder.lDefault; }
  LONG SmoothingFlatbedDefault() const { return m_EnhancedColorFeeder.lExtra; }
  LONG SmoothingDisabled() const { return m_lEnhancedColorExtra; }
  // ---- end h57 ----
  // ---- hpage ----
  // The page-size list offers the turned variants of its sizes, and TagRotationPage reads
  // whether the selected size is one (nothing sets it in this model).
  BYTE m_bRotatedSizesOffered = 0;
  // The option units the model's scanner has installed (bit n: unit n + 1; bit 3: the unit that
  // turns pages), which its capability page does not report: the model's capability record
  // carries them as its option words, which OptionUnit reads. The KM-310 has none, so nothing
  // sets it.
  LONG m_lOptionUnits = 0;
  // ---- end hpage ----
};

// ---- h35: a page buffer holds a page read ahead ----
inline bool PageBufferHoldsPage(const std::unique_ptr<PageBuffer>& pBuffer) { return pBuffer && pBuffer->GetSize() != 0; }
// The buffer a slot holds, made at its first use.
inline PageBuffer& PageBufferIn(std::unique_ptr<PageBuffer>& slot) {
  if (!slot) slot = std::make_unique<PageBuffer>();
  return *slot;
}
// ---- end h35 ----
