// Preparing the scanner for a page and starting its scan: the scan conditions (MODE SELECT, SET
// WINDOW, DEFINE SCAN MODE), the scan itself (INQUIRY, RESERVE UNIT, SCAN), and the check that a
// sheet is there before a page, with the manual-feed and operation-panel waits. Beside them the
// small decisions the settings share: whether front and back take one setting, and the host's
// orientation codes.
#include "classlib/DriverLog.h"
#include "driver/flow/FlowTrace.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/settings/ScanControlSettings.h"
#include "kit/base/ZonCodes.h"
#include "platform/input.h"

namespace {

// Readies the scanner for a page, makes sure a sheet is there and starts the scan.
// ScanConditionSetup sends the mode and window commands, PageProcessingSet sends the gamma tables,
// reserves the unit and scans, and PageStartCheck loads a sheet or waits for the operator. They
// share the side flags m_bDuplex and m_bFrontSide, and m_ScannerState.bScan keeps preparation from
// being repeated during a running scan. SidesCanShareSettings leaves its answer in
// m_bSideSettingsEqual for the duplex window set-up.
constexpr int32_t kReadPageBothSides = 0x02;
constexpr int32_t kManualFeedPaperSensor = 3;
constexpr int32_t kScanSourceFlatbed = 1;
constexpr uint8_t kPositionLoad = 1;
constexpr uint8_t kPositionAbsolute = 2;
constexpr int32_t kTextEnhancedModeGamma = 3;
constexpr uint32_t kConditionsPanelStop = 0x20000;
constexpr int32_t kConditionsWaitMode = 2;
constexpr int32_t kConditionsWaitInterval = 100;

}  // namespace

// During a running scan the panel read, the ready check and MODE SELECT are left out, but the
// windows and the scan mode are still sent.
void SDKDriverC::ScanConditionSetup() {
  DriverPrivateData& data = *pM;
  WriteLog("ScanConditionSetup start");
  SettingLong(TagMember::FrontBack);
  if (!data.m_ScannerState.bScan) {
    ScanReadPanel();
    // With a spread size set, m_bDuplex keeps its value. Otherwise bit 0x02 of the read-page
    // setting decides: 0x03 gives duplex, 0x01 a single side.
    if (SettingLong(TagMember::TagSpreadSize) == 0)
      data.m_bDuplex = (SettingLong(TagMember::TagReadPage) & kReadPageBothSides) != 0 ? 1 : 0;
    // Only a wait for a scanner still becoming ready: what it answers is left to the commands
    // that follow.
    CheckUnitReady();
    ModeSelect();
  }
  if (data.m_bDuplex) {
    // Each side gets a fresh, zeroed parameter record, front first, so nothing carries over from
    // one window to the other.
    for (uint8_t side : {uint8_t{0}, uint8_t{1}}) {
      SetWindowParam param{};
      param.bBack = side;
      SetWindowData(&param);
    }
  } else {
    SetWindowParam param{};
    param.bBack = data.m_bFrontSide ? 0 : 1;
    SetWindowData(&param);
  }
  const int32_t lScanAhead = SettingLong(TagMember::ScanAhead);
  DefineScanMode(lScanAhead, 0, 0, 0, 0, 0);
  data.m_bScanAheadActive = lScanAhead != 0 ? 1 : 0;
  // Recorded last, so an exception from one of the commands above leaves the parameters not marked
  // as set.
  AllReset(static_cast<int32_t>(km::driver::kStateParameterSet), 0);
  WriteLog("ScanConditionSetup finish");
}

// The return value is 0 whenever the method returns; a failure to reserve the unit is reported by
// throwing its code.
int32_t SDKDriverC::PageProcessingSet(uint8_t bDuplex, uint8_t bFront) {
  DriverPrivateData& data = *pM;
  // User tables take precedence: with Gamma at 1 the other gamma download is skipped, even if text
  // enhancement or E_DocumentTag asks for it.
  if (SettingLong(TagMember::Gamma) == 1) {
    GammaShading().SendUserGammaTables();
  } else if ((SettingLong(TagMember::FilterTextEnhanced) != 0 &&
              SettingLong(TagMember::FilterTextEnhancedMode) == kTextEnhancedModeGamma) ||
             SettingLong(TagMember::E_DocumentTag) != 0) {
    GammaShading().DownloadGamma();
  }
  InquiryInfo inquiry{};
  Inquiry(&inquiry, true);
  // The reservation must succeed before SCAN; a refusal leaves the side flags and the scan state
  // unchanged.
  if (const int32_t code = ReserveUnit(); code != 0) {
    KM_TRACE_THROW(code);
    throw code;
  }
  Scan(bDuplex != 0, bFront != 0);
  // The side flags are set only once Scan has returned. SetOnly takes true for the back and false
  // for the front.
  if (bDuplex) {
    WriteLog("Duplex Page Processing Set");
    data.m_PageSideFlags.SetBoth();
  } else if (bFront) {
    WriteLog("Front Page Processing Set");
    data.m_PageSideFlags.SetOnly(false);
  } else {
    WriteLog("Back Page Processing Set");
    data.m_PageSideFlags.SetOnly(true);
  }
  AllReset(static_cast<int32_t>(km::driver::kStateScan), 0);
  return 0;
}

// The common driver leaves all three values as the caller passed them.
void SDKDriverC::GetManualFeedState(int32_t* /*pbPanelWait*/, int32_t* /*pbManualFeed*/, int32_t* /*pbIgnoreStop*/) {}

// Can turn manual feed on but never off, so a caller's own 1 survives any setting.
void PelmoDriverC::GetManualFeedState(int32_t* /*pbPanelWait*/, int32_t* pbManualFeed, int32_t* /*pbIgnoreStop*/) {
  if (pbManualFeed && SettingLong(TagMember::ManualFeedEx) == 1) *pbManualFeed = 1;
}

// The model may change the three flags first. Returning normally lets the page go on; a missing
// sheet or the operator's stop leaves by exception.
void SDKDriverC::PageStartCheck(int32_t bPanelWait, int32_t bManualFeed, int32_t bIgnoreStop) {
  DriverPrivateData& data = *pM;
  GetManualFeedState(&bPanelWait, &bManualFeed, &bIgnoreStop);
  // A one-time stop: the flag is cleared before the throw, so the next call goes on. It stands
  // outside the try, so the panel wait below cannot take it over.
  if (!bIgnoreStop && data.m_bStopAtPageStart) {
    data.m_bStopAtPageStart = 0;
    KM_TRACE_THROW(ZON_ERR_NOPAGE);
    throw ZON_ERR_NOPAGE;
  }
  try {
    if (data.m_pcAutoColor) {
      // Back windows have negative numbers, so the absolute value is compared: window -2 of a back
      // with two windows returns here, window -1 goes on to the sheet check.
      const int32_t lWindow = SettingLong(TagMember::Window);
      const int32_t lWindows =
          SettingLong(data.m_bFrontSide ? TagMember::WindowCountFront : TagMember::WindowCountBack);
      // The second window of an automatic-colour side needs no new sheet.
      if ((lWindow < 0 ? -lWindow : lWindow) == lWindows) return;
    }
    if (!data.m_ScannerState.bScan && SettingLong(TagMember::ManualFeedEx) == kManualFeedPaperSensor &&
        !PanelCommands().GetReadPaperCheck()) {
      KM_TRACE_THROW(ZON_ERR_NOPAGE);
      throw ZON_ERR_NOPAGE;
    }
    // A flatbed has no sheet to feed, so it gets no position command.
    if (data.m_CommandData.lScanSource != kScanSourceFlatbed) {
      // Before the scan starts, manual feed has the windows set first and then uses the absolute
      // position; every other case loads a sheet.
      if (bManualFeed && !data.m_ScannerState.bScan) {
        SetWindowAll();
        ObjectPosition(kPositionAbsolute);
      } else {
        ObjectPosition(kPositionLoad);
      }
      data.m_bPaper = 1;
      // The simulated scanner feeds one more sheet by hand only while Ctrl is held.
      if (Transport().IsSimulated() && SettingLong(TagMember::ManualFeedEx) != 0 &&
          (GetAsyncKeyState(VK_CONTROL) & 0x8000) == 0) {
        KM_TRACE_THROW(ZON_ERR_NOPAGE);
        throw ZON_ERR_NOPAGE;
      }
    }
  } catch (int32_t code) {
    // The wait replaces the error only if the caller allows it, manual feed is set and a panel
    // exists; otherwise the same exception goes on to the caller.
    if (!bPanelWait || SettingLong(TagMember::ManualFeedEx) == 0 || !data.m_pRuvPanel) throw;
    // The operator puts the next sheet in and presses start, or ends the batch with stop.
    bool bMark = SettingLong(TagMember::DetectJobSep) != 0 && SettingLong(TagMember::TagBatchPartition) == 2;
    // Under TWAIN with a limit of one page, the separation mark is withheld even if the settings
    // ask for it.
    if (data.m_bTwainMode && data.m_CommandData.lScanAheadMaxPages == 1) bMark = false;
    SendPanelEvent18(bMark ? 1 : 0);
    const uint32_t dwFlags = PanelSeparation(nullptr, kConditionsWaitMode, kConditionsWaitInterval);
    // Sent before the stop bit is tested, so the mark is withdrawn whether the batch goes on or
    // ends.
    SendPanelEvent18(0);
    LogPrintf("PageStartCheck panel wait after %d : 0x%08x", static_cast<int>(code), static_cast<unsigned>(dwFlags));
    // Without the stop bit the method simply returns; it does not repeat the position command that
    // failed.
    if (dwFlags & kConditionsPanelStop) {
      KM_TRACE_THROW(ZON_ERR_NOPAGE);
      throw ZON_ERR_NOPAGE;
    }
  }
}

// More than one window on either side rules sharing out. A job that is not duplex, with at most
// one window a side, counts as equal without any comparison.
bool SDKDriverC::SidesCanShareSettings() {
  DriverPrivateData& data = *pM;
  bool bEqual = true;
  if (SettingLong(TagMember::WindowCountFront) > 1 || SettingLong(TagMember::WindowCountBack) > 1) {
    bEqual = false;
  } else if (SettingLong(TagMember::ScanType) == kScanTypeDuplex) {
    // The settings are read through the selected window, so the former selection is kept and put
    // back once window 1 (front) and window -1 (back) have been read.
    const int32_t former = GetWindowValue();
    SelectWindowValue(1);
    const int32_t lModeFront = SettingLong(TagMember::ModeEx);
    const int32_t lCompressionFront = SettingLong(TagMember::Compression);
    const SDKRatC xFront = SettingRational(TagMember::XResolution);
    const SDKRatC yFront = SettingRational(TagMember::YResolution);
    SelectWindowValue(-1);
    const int32_t lModeBack = SettingLong(TagMember::ModeEx);
    const int32_t lCompressionBack = SettingLong(TagMember::Compression);
    const SDKRatC xBack = SettingRational(TagMember::XResolution);
    const SDKRatC yBack = SettingRational(TagMember::YResolution);
    SelectWindowValue(former);
    // One difference is enough: 300 dpi on the front and 200 on the back make the sides unequal
    // even if mode and compression match.
    if (lModeFront != lModeBack || lCompressionFront != lCompressionBack || xFront != xBack || yFront != yBack)
      bEqual = false;
  }
  data.m_bSideSettingsEqual = bEqual ? 1 : 0;
  return bEqual;
}

// Swaps 2 and 4, keeps 1 and 3, and turns anything else into 1. For 1 to 4 it is its own inverse
// (2 becomes 4, and 4 becomes 2 again), so the setter and the getter below can both use it.
int32_t SDKDriverC::OrientationCodeToTag(int32_t lCode) {
  switch (lCode) {
    case 2:
      return 4;
    case 3:
      return 3;
    case 4:
      return 2;
    default:
      return 1;
  }
}

void SDKDriverC::SetDataOrientationCode(int32_t lCode) {
  SetSettingLong(TagMember::DataOrientation, OrientationCodeToTag(lCode));
}

int32_t SDKDriverC::GetDataOrientationCode() { return OrientationCodeToTag(SettingLong(TagMember::DataOrientation)); }
