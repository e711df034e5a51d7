// The private record's construction and the values each step of the driver's life gives it.
#include "driver/core/DriverPrivateData.h"

#include <cstring>

#include "classlib/DriverLog.h"
#include "platform/timeapi.h"

void ScannerSeparation::SetNone() {
  m_lState = None;
  WriteLog("m_ScannerSeparation.SetNone");
}

void ScannerSeparation::SetNextPage() {
  m_lState = NextPage;
  WriteLog("m_ScannerSeparation.SetNextPage");
}

void NoPageTimer::Start() {
  m_dwStartTick = GetTickCount();
  m_bRunning = 1;
}

// True only while a started timer still has time left. False covers both an expired timer and one
// that is not running, so a caller cannot tell the two apart from the result. With bStopOnExpiry
// either case also calls Stop; without it an expired timer stays marked as running.
bool NoPageTimer::Wait(bool bStopOnExpiry) {
  // The unsigned difference stays right when the tick count wraps: a start at 0xFFFFFFF0 and a
  // present count of 0x10 give 32 elapsed milliseconds. Comparing against a precomputed end tick
  // would fail there.
  if (m_bRunning && GetTickCount() - m_dwStartTick < m_dwTimeout) return true;
  if (bStopOnExpiry) Stop();
  return false;
}

DriverPrivateData::DriverPrivateData() {
  using km::driver::AppInfo;
  // The host-application information may withhold automatic page detection from this host,
  m_lAutoDetectRestricted = static_cast<LONG>(m_AppInfo.Get(AppInfo::NoAutoSize));
  // keep the window counts and DetectJobSep when its settings are restored or a preset loaded,
  m_lKeepWindowCounts = static_cast<LONG>(m_AppInfo.Get(AppInfo::DetectPageTypeKept));
  m_lKeepJobSeparation = static_cast<LONG>(m_AppInfo.Get(AppInfo::DetectJobSepKept));
  // and withhold the margin (at 2; at 1 it fixes the image size instead).
  m_lMarginAreaMode = static_cast<LONG>(m_AppInfo.Get(AppInfo::FixedImageSize));
}

// The panel log's last line, and its library freed, as the record goes.
DriverPrivateData::~DriverPrivateData() {
  // A destructor is noexcept by default, so an exception that left it would end the host process.
  try {
    m_PanelLog.Terminate();
  } catch (...) {
    // A line that cannot be made is not written; the library is freed with the log object.
  }
}

namespace {

void SetRange(FeatureRange& f, BYTE bEnabled, LONG lMinimum, LONG lMaximum, LONG lDefault) {
  f = {bEnabled, lMinimum, lMaximum, lDefault};
}

void SetRangeEx(FeatureRangeEx& f, BYTE bEnabled, LONG lMinimum, LONG lMaximum, LONG lDefault, LONG lExtra) {
  f = {bEnabled, lMinimum, lMaximum, lDefault, lExtra};
}

// N is deduced from the array and from the braced list together, so a list with too few or too
// many values does not compile. Keep the lists as long as their members.
template <size_t N>
void SetFlags(BYTE (&target)[N], const BYTE (&values)[N]) {
  std::memcpy(target, values, N);
}

}  // namespace

// Lays down the values that hold before a model is known. SetModelValues overwrites part of them
// and relies on the rest, so this has to run first; run afterwards, it would undo the model's
// choices, for example putting m_lTransferGranule back from 2 to 1.
void DriverPrivateData::SetNewDriverValues() {
  m_lTransferGranule = 1;

  SetRange(m_ScanWait, 1, 0, 60, 0);
  SetRangeEx(m_EdgeEmphasis, 1, 1, 5, 3, 1);
  SetRange(m_Margin, 0, -10, 10, 0);
  m_alMarginExtra[0] = m_alMarginExtra[1] = 0;
  m_BlankSkipSlice.bEnabled = 1;
  // The limits and the step are exact fractions: 0 to 1/5 in steps of 1/500 makes 100 steps, with
  // no rounding as there would be with binary floating point.
  m_BlankSkipSlice.minimum = SDKRatC(0, 1);
  m_BlankSkipSlice.maximum = SDKRatC(1, 5);
  m_BlankSkipSlice.step = SDKRatC(1, 500);
  m_BlankSkipSlice.value = SDKRatC(0, 1);
  m_MoireRemove = {0, {0, 0}};
  for (FeatureRange& f : m_BrightnessAuto) SetRange(f, 1, 0, 1, 0);
  SetRange(m_BrightnessRange, 1, 1, 255, 128);
  m_AutoBrightness = {0, {0, 0}};
  SetRange(m_TextEnhanced, 1, 0, 1, 0);
  SetRangeEx(m_AscBrightness, 0, 0, 0, 0, 0);
  m_bEmbossEnhance = 0;
  m_nEmbossDefault = 0;
  m_nEmbossDisabled = 0;
  m_bScannerButton = 1;
  SetRangeEx(m_EnhancedColorFeeder, 0, 0, 1, 0, 0);
  SetRangeEx(m_EnhancedColor, 0, 0, 1, 0, 0);
  m_lEnhancedColorExtra = 0;
  // The host-application information may withdraw automatic colour detection from this host.
  m_ModeEx = {1, {static_cast<LONG>(m_AppInfo.Get(km::driver::AppInfo::NoDetectPageType)), 0}};
  SetFlags(m_abBackAdjust, {0, 0, 0, 0, 0, 1, 0});
  SetFlags(m_abColorFeatures, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  SetFlags(m_abBatchPartition, {1, 1});
  SetFlags(m_abImageFeatures, {1, 1, 1, 0, 0, 0});
  m_CommandData.wBaseResolution = 1200;

  m_CommandData.bHardwareHasUserGamma = false;
  m_bRuvDeskewFeature = 0;

  // Each call makes new page buffers and lets go of those from an earlier call, so a plain pointer
  // into the old ones must not be used past this point.
  m_pPageFrontImageBuffer = std::make_unique<PageBuffer>();
  m_pPageBackImageBuffer = std::make_unique<PageBuffer>();
  m_bPrescanSelect = 0;
  m_alPrescanSelect[0] = m_alPrescanSelect[1] = 0;
  m_lServiceIdentity = 0;

  m_hEndEvent = nullptr;

  m_alEdge[0] = m_alEdge[1] = -1;
  m_CommandData.lCompressionType = 0;
  m_lXResolution = 300;
  m_lYResolution = 300;

  m_lPageFlowLong = 0;
  m_bPreview = 0;
  m_bPrescan = 0;
  m_bScanLoopRunning = 0;

  m_lJpegQuality = 75;
  m_bJpegFlag = 0;
  m_bFeedOption = 1;
  m_bNotSeparateButton = 1;

  for (SDKRatC& r : m_HardPaperSizeDetect) r = SDKRatC(0);
  m_lpBatchScanSize.reset();

  m_lMaxTime = 10;
  m_alPageFinish[0] = m_alPageFinish[1] = 0;
  for (LONG& l : m_alMarginAmount) l = 0;

  m_lPanelState = 0;
  m_bPanelWait = 0;
  // The log mode is read at this moment and reduced to 0 or 1; this is a copy, which does not
  // follow a later change of the mode by itself.
  m_bPanelLogEnabled = GetWriteLogMode() != 0 ? 1 : 0;

  m_CommandData.pSimulationImage = nullptr;
  m_lShadingState = 0;

  m_lHostMessage = 0;
  m_bStackEnded = 0;
  m_bTwainScanAheadStack = 0;
  m_bExtendedDialogOption = 0;
  m_iTwainScanMode = -1;

  m_bResolutionMaxValid = 1;

  SetFlags(m_abPanelKind, {0, 1, 0, 1, 1, 1});

  m_lReserved25 = 0;
  m_hMutexModel = nullptr;
  m_hMutexDevice = nullptr;
  m_lReserved25b = 0;
  m_uDriverTimer = 0;

  m_bIconFlag = 0;
  m_lIconDevice = -1;

  m_bTagFilesEnabled = 1;
  m_bDialogFlag = 0;
  m_AutoDeskew = {0, {0, 0}};
  m_ScanMixture = {0, {1, 1}};
  m_AutoSizeMethod = {0, 1, 2, 1, 1};
  m_AutoSizeOption = {0, {0, 0}};
  m_nWindowCountFrontMax = 1;
  m_nWindowCountBackMax = 1;
  m_bDetectPageType = 1;
  m_bSingleWindow = 0;
  m_BackgroundColor = {0, {0, 0}};
  m_DuplexOrientation = {0, 1, 2, 1, 1};
  SetFlags(m_abFeedChecks, {0, 1, 1, 0, 0});
  m_bFeederAlignment = 0;
  for (LONG& l : m_alFeederAlignment) l = 0;
  // Has to follow the loop, which sets the whole array to 0 and would wipe out the 99.
  m_alFeederAlignment[1] = 99;
  SetFlags(m_abOrientationFlags, {0, 1, 1});
  for (LONG& l : m_alOrientationValues) l = 1;
  SetFlags(m_abTextEnhancedMode, {0, 0, 0});

  m_bPageDetectionNeeded = 1;
  m_aDetectionRational[0] = m_aDetectionRational[1] = SDKRatC(0);
  m_alTextEnhanceValues[0] = 1;
  // Computed from the brightness range set near the top of this method, so that must come first:
  // (255 - 1) / 2 + 1 = 128, the same as the range's default.
  m_alTextEnhanceValues[1] = (m_BrightnessRange.lMaximum - m_BrightnessRange.lMinimum) / 2 + 1;
  m_alTextEnhanceValues[2] = 4;

  SetRangeEx(m_PanelCounter, 0, 0, 99999, 0, 0);
  // The upper limit is the largest value a signed 32-bit LONG holds, so adding to a counter that
  // has reached it would overflow.
  SetRangeEx(m_TotalCounter, 1, 0, 2147483647, 0, 0);

  m_bRuvDeviceLocked = 0;
  m_bLockedViaStiThread = 0;
  m_bKeyLockEnabled = 0;

  m_bTwainBatchsepDlg = 0;
  m_bTwainMultistream = 0;
  m_bPreScanFeature = 1;
  m_nSaveValueDepth = 0;

  SetFlags(m_abTransferFeatures, {0, 0, 0});
  m_lMemoryFactor = 2;
  m_alSimulation[0] = m_alSimulation[1] = 0;
  m_hStatusWindow = nullptr;
  m_lReserved32 = 0;
  m_bVirtualScannerUsed = 0;
  m_lDustEraseMode = 1;
  m_bDocumentTag = 0;
  m_BlankSkip.bModeEnabled = 1;
  m_BlankSkip.bSliceEnabled = 0;
  m_iDialogKind = 0;
  std::memset(m_abBlock160, 0, sizeof(m_abBlock160));
  m_pFilterThread = nullptr;
  m_bFlag32 = 0;

  m_bPanelPresent = 0;
  // Both records take their enabled flag from m_bDetectPageType, which therefore has to be set
  // earlier in this method; here it is 1. It is copied, so changing the member later does not
  // change the records.
  m_DetectPageTypeThreshold = {m_bDetectPageType, {1, 3, 1, 1, 1, 1}};
  m_DetectPageTypeAmount = {m_bDetectPageType, {1, 3, 1, 1, 1, 1}};
  m_lFinal = 0;
}

// Puts the model's values over those of SetNewDriverValues. Where single members are assigned, the
// others keep their earlier values: m_EdgeEmphasis, for example, still runs from 1 to 5 with
// default 3. bHasPanel decides only m_lPanelState and m_abPanelKind; the rest is the same with or
// without a panel.
void DriverPrivateData::SetModelValues(bool bHasPanel) {
  m_lTransferGranule = 2;

  m_EdgeEmphasis.lExtra = 1;
  m_Margin.bEnabled = 0;
  m_alMarginExtra[1] = 0;
  m_MoireRemove = {1, {300, 400}};
  m_BrightnessAuto[0].bEnabled = 1;
  m_BrightnessAuto[1].bEnabled = 0;
  m_BrightnessAuto[2].bEnabled = 0;
  m_AscBrightness.bEnabled = 0;
  // The limits are filled in although the feature is disabled, replacing the all-zero range from
  // SetNewDriverValues; 5 is the middle of 1 to 9.
  m_AscBrightness.lMinimum = 1;
  m_AscBrightness.lMaximum = 9;
  m_AscBrightness.lDefault = 5;
  m_EnhancedColorFeeder.bEnabled = 0;
  m_EnhancedColor.bEnabled = 0;
  SetFlags(m_abBackAdjust, {1, 1, 1, 1, 1, 1, 0});
  SetFlags(m_abColorFeatures, {1, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0});
  SetFlags(m_abBatchPartition, {0, 0});
  // Set one by one because index 3 is left out: it keeps the 0 that SetNewDriverValues gave it.
  m_abImageFeatures[0] = 0;  // TagGomiErase
  m_abImageFeatures[1] = 0;  // TagNotchErase
  m_abImageFeatures[2] = 1;  // RuvDeskew
  m_abImageFeatures[4] = 0;  // TagImageQuality
  m_abImageFeatures[5] = 1;  // TransparentAndGroundColorRemoveEnable

  m_CommandData.bHardwareHasUserGamma = true;
  m_dwModelOptions = 1;

  // The model's answer to the feed-option question is no, panel or not.
  m_bFeedOption = 0;
  m_bNotSeparateButton = 0;

  m_lMaxTime = 1500;
  m_lPanelState = bHasPanel ? 26 : 0;
  m_lHostMessage = 1;
  if (bHasPanel) {
    SetFlags(m_abPanelKind, {1, 0, 0, 1, 0, 0});
  } else {
    SetFlags(m_abPanelKind, {0, 0, 1, 1, 1, 0});
  }

  m_AutoDeskew.bEnabled = 0;
  m_AutoSizeMethod.bEnabled = 0;
  // The limits 1 and 2 from SetNewDriverValues still apply, so the default has to be one of these
  // two.
  m_AutoSizeMethod.lDefault = 1;
  m_nWindowCountFrontMax = 2;
  m_nWindowCountBackMax = 2;
  m_bSingleWindow = 1;
  m_BackgroundColor = {0, {0, 0}};
  SetFlags(m_abFeedChecks, {0, 0, 1, 0, 0});
  m_abOrientationFlags[1] = 0;
  m_abOrientationFlags[2] = 1;
  SetFlags(m_abTextEnhancedMode, {0, 0, 1});

  m_PanelCounter.bEnabled = 0;

  m_bTwainBatchsepDlg = 1;

  SetFlags(m_abTransferFeatures, {1, 0, 0});
  m_lMemoryFactor = 3;
  m_bVirtualScannerUsed = 1;
  // Reads the flag list assigned just above, where index 1 is 0. Moved before that assignment, it
  // would pick up the value from before this call.
  m_bSpreadSize = m_abTransferFeatures[1];
  m_lDustEraseMode = 2;
  m_BlankSkip.bModeEnabled = 0;
  m_BlankSkip.bSliceEnabled = 1;
  const LONG alBlankSkip[6] = {1931188, 40087, 100, 0, 10, 1};
  // The size comes from the local list, so alValue must have room for at least six LONGs.
  std::memcpy(m_BlankSkip.alValue, alBlankSkip, sizeof(alBlankSkip));
  // Seven pairs written flat, the first number of each rising: 300 goes with 0.8 and 400 with 1.1.
  // Raising kBlankSkipPlusPairs without adding pairs here would fill the tail with 0, 0 and break
  // that rising order; a smaller constant does not compile.
  const double adBlankSkipPlus[2 * kBlankSkipPlusPairs] = {100, 0.0, 150, 0.0, 200, 0.0, 240, 0.0,
                                                           300, 0.8, 400, 1.1, 600, 1.8};
  std::memcpy(m_adBlankSkipPlus, adBlankSkipPlus, sizeof(adBlankSkipPlus));

  m_bPanelPresent = 1;
  m_DetectPageTypeThreshold = {1, {1, 7, 2, 2, 1, 1}};
  m_DetectPageTypeAmount = {1, {1, 7, 2, 2, 1, 1}};
}

// Resets what belongs to a single start and leaves the feature ranges and model values alone, so
// it can run again without repeating the two methods above.
void DriverPrivateData::SetStartValues() {
  m_lReSamplingNotice = 0;
  m_bBatchFlag = 0;
  m_CommandData.ReSamplingMode.Clear();
  m_bFrontBack = 0;
  m_abStartFlags[0] = m_abStartFlags[1] = 0;
  m_BatchSepRequest.Clear();
  m_bDriverTerminated = 0;
  m_CommandData.alReSamplingCounter[0] = m_CommandData.alReSamplingCounter[1] = 0;
  m_PageSideFlags.ClearBoth();
  m_bPrescan = 0;
  m_lPageStep = 1;
  m_bPanelDataValid = 0;
  m_ReadStarted.ClearBoth();
  // This leaves the ratios at 0/0 and the record kind at 0, unlike InitializeAddonInfo, which
  // gives 0/1 and kPointerRecordAddonParam.
  km::driver::ZeroAddonInfo(m_AddonInfo);
  // The second and third value of the first nine entries 0, of the last three 1.
  LONG* entries[12] = {m_StartReset.alFirst[0],  m_StartReset.alFirst[1],  m_StartReset.alFirst[2],
                       m_StartReset.alSecond[0], m_StartReset.alSecond[1], m_StartReset.alSecond[2],
                       m_StartReset.alThird[0],  m_StartReset.alThird[1],  m_StartReset.alThird[2],
                       m_StartReset.alThird[3],  m_StartReset.alThird[4],  m_StartReset.alThird[5]};
  // Index 0 of each entry is not written and keeps what it held. The change of value falls inside
  // alThird: its rows 0 to 2 are entries 6 to 8 and get 0, rows 3 to 5 are entries 9 to 11 and get
  // 1. Reordering the list above would move that border.
  for (int i = 0; i < 12; ++i) {
    LONG value = i < 9 ? 0 : 1;
    entries[i][1] = value;
    entries[i][2] = value;
  }
}
