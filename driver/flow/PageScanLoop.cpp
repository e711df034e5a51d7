// The page-scan loop: brings the next page out of the scanner and through the detections that
// need the page before its data is read. The batch start runs it with process code 1, the page
// loaded with 2, the page start with 3. An empty feeder ends the batch, or, under manual feed,
// the operation panel waits for the operator to load more paper or stop.
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "driver/flow/FlowTrace.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kCodeBatchStart = 1;
constexpr int32_t kCodePageLoaded = 2;
constexpr int32_t kCodePageStart = 3;
constexpr int32_t kReadPageBlankSkip = 0x04;
constexpr uint32_t kPanelKeyStart = 0x10000;
constexpr uint32_t kPanelKeyStop = 0x20000;
constexpr uint32_t kPanelKeyNewFile = 0x40000;
constexpr int32_t kPanelFlagsRequest = 0x100;
constexpr int32_t kPanelStateScanning = 2;
constexpr int32_t kAllSettingsToPanel = 4;
constexpr int32_t kLoopWaitMode = 2;
constexpr int32_t kLoopWaitInterval = 500;
constexpr int32_t kErrCommandSequence = -4438;
constexpr int32_t kErrScannerCancelled = -4701;
constexpr int32_t kStopReasonErr = 3;
constexpr int32_t kSizeNoticeCode = 200;
constexpr int32_t kBlankSkipCode = 400;
constexpr int32_t kScanDoneCode = 800;
constexpr uint32_t kFeederBoth = 0x3;

// Fits the %08x of the trace texts. In a 64-bit build only the low 32 bits are left, so the value
// serves to match log entries and cannot be turned back into a pointer.
unsigned LoopAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Marks the page loop as running for the panel read while it is, and puts the former mark back.
class PageLoopMark {
 public:
  // Members are initialised in the order they are declared, so m_Mark is bound before the exchange
  // uses it. Because the former value is put back, an inner loop that found 1 leaves 1 for the
  // outer one.
  explicit PageLoopMark(BYTE& mark) : m_Mark(mark), m_bFormer(m_Mark.exchange(1)) {}
  ~PageLoopMark() { m_Mark.store(m_bFormer); }
  PageLoopMark(const PageLoopMark&) = delete;
  PageLoopMark& operator=(const PageLoopMark&) = delete;

 private:
  // The mark itself is a plain byte in the driver's data, which must outlive this object.
  std::atomic_ref<BYTE> m_Mark;
  BYTE m_bFormer;
};

}  // namespace

void SDKDriverC::TraceScannerState() {
  const ScannerStateFlags& s = pM->m_ScannerState;
  WriteLog("ScannerState are");
  LogPrintf("  bScan=%d  bAhead=%d  bPepaerCheck=%d  bFrontBack=%d  bDataReceptionInAhead=%d", s.bScan, s.bAhead,
            s.bPepaerCheck, s.bFrontBack, s.bDataReceptionInAhead);
  LogPrintf("  bStartParameterSet=%d  bParameterSet=%d  bBatchSepChack=%d  bBatchSepExec=%d", s.bStartParameterSet,
            s.bParameterSet, s.bBatchSepChack, s.bBatchSepExec);
  LogPrintf("  bReSamplingScan=%d  bReSamplingParameterSet=%d  bPreScanDoneYes=%d  bMultiScanProcDoneYes=%d",
            s.bReSamplingScan, s.bReSamplingParameterSet, s.bPreScanDoneYes, s.bMultiScanProcDoneYes);
  LogPrintf("  bBlankSkipProcDoneYes=%d  bStartSCSIReadDataSendDoneYes=%d", s.bBlankSkipProcDoneYes,
            s.bStartSCSIReadDataSendDoneYes);
}

void SDKDriverC::PageScan(int32_t lCode) { PageScanCommon(lCode); }

// Each pass builds its own list, prepares the page and processes it. An error goes through
// JamLessCheck to ScanErrProc, which either throws, ending the loop, or returns, which means
// another pass. A normal return therefore means that a page was processed, or that a separation
// ended the wait.
void SDKDriverC::PageScanCommon(int32_t lCode) {
  DriverPrivateData& data = *pM;
  LogPrintf("PageScanCommon Start    ->   Proc Code = %d", static_cast<int>(lCode));
  TraceScannerState();
  PageLoopMark running(data.m_bScanLoopRunning);
  // The panel is read only when no scan runs and no separation is pending, because the tests
  // before it cut the expression short.
  if (!data.m_ScannerState.bScan && data.m_ScannerSeparation.Get() == ScannerSeparation::None &&
      (ReadPanelFlags(kPanelFlagsRequest) & kPanelKeyNewFile) != 0)
    data.m_ScannerSeparation.SetThisPage();
  if (DeviceIsSimulated()) FreeSimulationImage();

  bool bRetry = false;
  bool bStop = false;
  do {
    // The pass's list: whoever takes it over nulls the pointer; what is left here is deleted here.
    PageBufferList* pList = new PageBufferList;
    // Captures pList by reference, so it sees when IndispensablePictureProc has nulled it. It also
    // nulls the pointer itself, which makes a second call harmless.
    auto dropList = [&pList](const char* pszTrace) {
      if (!pList) return;
      LogPrintf(pszTrace, LoopAddress(pList));
      delete pList;
      pList = nullptr;
    };
    try {
      data.m_CommandData.lBatchCompression = SettingLong(TagMember::Compression);
      const int32_t lWindow = SettingLong(TagMember::Window);
      const bool bHeld = PageBufferHoldsPage(data.m_pPageFrontImageBuffer) ||
                         PageBufferHoldsPage(data.m_pPageBackImageBuffer);
      // The start check runs once per mark, or again while DocumentPlace is 0. Later windows of a
      // page (2 and up) and retry passes go without it.
      if ((!data.m_bPageStartChecked || SettingLong(TagMember::DocumentPlace) == 0) &&
          (lWindow == 0 || lWindow == 1) && !bRetry) {
        // With a page already in a buffer and FeederJamless at 1 the check is left out, yet the
        // page still counts as checked.
        if (!bHeld || SettingLong(TagMember::FeederJamless) != 1) PageStartCheck(0, 0, 0);
        data.m_bPageStartChecked = 1;
      }
      SetPanelState(kPanelStateScanning, 0);
      LogPrintf("new CFilterParams is 0x%08x", LoopAddress(pList));
      PageScanPrepare(lCode, bRetry, &pList);
      // Set after ScanErrProc returned 3: this extra pass only prepares, then leaves without
      // counting or processing a page.
      if (bStop) {
        dropList("delete pFilterParams 0x%08x");
        return;
      }
      data.m_lSimulationNoPageCount = 0;
      ++data.m_lPageScanCount;
      SetPanelState(kPanelStateScanning, 0);
      SendSettingsToPanel(0, kAllSettingsToPanel);
      // A stop is acted on here only while nothing is held in the buffers, so a page that was
      // already read is still delivered first.
      if (!bHeld && (lCode == kCodeBatchStart || lCode == kCodePageLoaded) && SettingLong(TagMember::ScanAhead) == 0) {
        std::atomic_ref<BYTE> stop(data.m_bStopRequested);
        std::atomic_ref<BYTE> deferred(data.m_bStopKeyDeferred);
        // This throw is caught below and goes through ScanErrProc. Under manual feed the request
        // is still set there, so the batch ends without the panel asking the operator.
        if (stop.load()) {
          KM_TRACE_THROW(ZON_ERR_NOPAGE);
          throw ZON_ERR_NOPAGE;
        }
        // A deferred stop lets the current page through and becomes a real request for the next
        // check. The exchange makes sure that it is taken over only once.
        if (deferred.exchange(0) != 0) stop.store(1);
      }
      const int32_t lPlace = SettingLong(TagMember::DocumentPlace);
      Timer& wait = data.m_ManualFeedPanelWait;
      // Sampled before the page is brought in. If the wait was running for this same place and
      // process code, it is started again afterwards; a throw in between skips the restart.
      const bool bWaiting = wait.m_lId == lPlace && wait.m_lValue == lCode && wait.IsRunning();
      IndispensablePictureProc(lCode, &pList);
      if (bWaiting) wait.Start(lPlace, lCode);
      bRetry = false;
      // Usually the list is gone by now. It is still here when IndispensablePictureProc returned
      // early for a skipped page whose list the multi-scan had not taken.
      dropList("delete pFilterParams 0x%08x");
      WriteLog("PageScanCommon End");
    } catch (int32_t thrown) {
      dropList("delete pFilterParams 0x%08x");
      try {
        const int32_t lError = JamLessCheck(thrown);
        // Only 3 has a meaning of its own here; 1 and 2 both just repeat the pass.
        switch (ScanErrProc(lCode, lError)) {
          case 3:
            bStop = true;
            [[fallthrough]];
          default:
            bRetry = true;
            break;
        }
      } catch (int32_t code) {
        // The error ends this page scan, so a stop request still standing is dropped here and does
        // not reach the next one.
        std::atomic_ref<BYTE>(data.m_bStopRequested).store(0);
        if (lCode == kCodePageLoaded) {
          GammaShadingC::FreeShadingData(&GammaShading().ShadingData());
          GammaShadingC::FreeGammaColorData(&GammaShading().GammaFront());
          GammaShadingC::FreeGammaColorData(&GammaShading().GammaBack());
        }
        LogPrintf("throw %d", static_cast<int>(code));
        throw;
      }
    }
  } while (bRetry);
}

// Returns true on every path; its real results are the filled list, the re-sampling decision and,
// where needed, a scan started ahead.
bool SDKDriverC::PageScanPrepare(int32_t lCode, bool bRetry, PageBufferList** ppList) {
  DriverPrivateData& data = *pM;
  const ReSamplingModeRecord& mode = data.m_CommandData.ReSamplingMode;
  // Once re-sampling has been decided as off, a page start has nothing left to prepare. A retry
  // does not take this way out and prepares again.
  if (lCode == kCodePageStart && !bRetry && mode.bDecided && !mode.IsOn()) return true;
  // The record only tells what the page asks for: the blocks it comes to own (the side's deskew
  // corners among them) go with it.
  auto release = [this](CFilterParams* p) {
    FreeFilterParamsData(p);
    delete p;
  };
  // The deleter frees the record's own blocks as well, and it also runs when one of the steps
  // below throws.
  std::unique_ptr<CFilterParams, decltype(release)> record(new CFilterParams, release);
  SetScanSides(data.m_bDuplex != 0, data.m_bFrontSide != 0);
  ScanForwardTagsPage(record.get(), 0, 0, 0, 0, 0);
  PrepareFilterParams(record.get(), *ppList);
  if (!DecideReSampling(*ppList)) return true;

  // Feeder counts as "both" only when its two low bits are set: 3 does, 1 or 2 does not. With
  // TagPreScan on, a non-zero ScanType is enough by itself.
  const bool bPrescanPass =
      SettingLong(TagMember::TagPreScan) != 0 &&
      (SettingLong(TagMember::ScanType) != 0 ||
       (static_cast<uint32_t>(SettingLong(TagMember::Feeder)) & kFeederBoth) != kFeederBoth);
  // Everything below leads to a new scan, so it must not run while one is under way.
  if (data.m_ScannerState.bScan) return true;
  // A first pass of the page-loaded code that meets none of the other conditions starts nothing
  // here; its scan is left to StartScanIfIdle.
  if (bRetry || lCode == kCodeBatchStart || lCode == kCodePageStart || bPrescanPass ||
      SettingLong(TagMember::FeederJamless) == 1 || (SettingLong(TagMember::TagReadPage) & kReadPageBlankSkip) != 0 ||
      data.m_lSeparation == 2) {
    HEAVYIMAGEINFO heavy{};
    GetHeavistImageMulti(&heavy);
    FILTERIMAGEREQUEST request{};
    GetHeavistImageScan(&heavy, *ppList, &request);
    if (data.m_ScannerSeparation.Get() == ScannerSeparation::NextPage) data.m_ScannerSeparation.SetThisPage();
    // With a separation set, the page-loaded step stops short of scanning, although the pending
    // separation above has already been moved to this page.
    if (!(data.m_lSeparation != 0 && lCode == kCodePageLoaded)) ScanAhead(&request, 0, nullptr, -1, 0);
  }
  return true;
}

// The order is fixed: size detection, pre-scan, blank skip, start of the scan, fate of the list,
// then the scan proper through JamLessScan. Errors leave as thrown codes for PageScanCommon; the
// return value is true on each path.
bool SDKDriverC::IndispensablePictureProc(int32_t lCode, PageBufferList** ppList) {
  DriverPrivateData& data = *pM;
  WriteLog("IndispensablePictureProc");
  const bool bReSampling = data.m_CommandData.ReSamplingMode.IsOn();
  const int32_t lReadPage = SettingLong(TagMember::TagReadPage);
  const int32_t lWindow = GetWindowValue();
  if (GetReSamplingAutoSizeOnly(0) ||
      (SettingLong(TagMember::TagAutoSize) != 0 && SettingLong(TagMember::TagAutoSizeMedthod) == 1 &&
       (lReadPage & kReadPageBlankSkip) == 0)) {
    // The page-loaded code does no size detection in this case, and the branches below are not
    // tried for it either.
    if (lCode != kCodePageLoaded) {
      if (!IsPatchCodeDetected(0)) {
        ReSamplingDispatch(*ppList, kSizeNoticeCode, 0);
        RestoreScanArea(lWindow, *ppList, 0, 0);
      } else if (lCode == kCodePageStart || (lReadPage & kReadPageBlankSkip) != 0) {
        SetScanAhead(0);
        SizeNotice(0, 0, nullptr);
      }
    }
  } else if (SettingLong(TagMember::TagPreScan) != 0) {
    ReSamplingDispatch(nullptr, kSizeNoticeCode, 1);
    RestoreScanArea(lWindow, *ppList, 0, 0);
    if (data.m_bFrontSide) {
      DataErase(0, 1, 0);
    } else {
      DataErase(0, 0, 1);
    }
  } else if (!bReSampling && SettingLong(TagMember::TagAutoSize) != 0) {
    SetScanAhead(0);
    SizeNotice(0, 0, nullptr);
  }

  PreScanFunction(lCode, *ppList);
  // Tests one bit, so other bits may be set too: 5 has it, 3 does not.
  if ((lReadPage & kReadPageBlankSkip) != 0) {
    BlankSkipFunction(lCode, *ppList);
  } else if (lCode == kCodePageStart) {
    ReSamplingDispatch(*ppList, kBlankSkipCode, 0);
  }
  StartScanIfIdle(lCode, 0);
  ReSamplingDispatch(*ppList, kScanDoneCode, 0);
  // Keeps the address for SpreadSizeProc, since *ppList may be nulled below when the multi-scan
  // result takes the list over.
  PageBufferList* pKept = *ppList;
  if (lCode == kCodePageStart) {
    ReScanDirectionNotice(0);
    if (MultiScanMain(ppList, 0)) *ppList = nullptr;  // the multi-scan result holds it now
  } else {
    LogPrintf("delete *ppFilterParams 0x%08x", LoopAddress(*ppList));
    delete *ppList;
    *ppList = nullptr;
    // The list was just deleted, so the copy must not be left pointing at it.
    pKept = nullptr;
  }

  if (data.m_CommandData.ReSamplingMode.IsOn() && data.m_ScannerState.bScan &&
      SettingLong(TagMember::DetectPageType) != 0 && lCode == kCodePageStart) {
    AutoColorProc();
    // This return leaves *ppList as it is; PageScanCommon then deletes whatever has not been taken
    // over.
    if (CheckDetectPageType()) {
      WriteLog("AutoColorMode : This page is skipped.");
      return true;
    }
    if (data.m_pcAutoColor && !data.m_pcAutoColor->IsPageScanned()) {
      WriteLog("AutoColorMode : This page is scan.");
      StartScanIfIdle(lCode, 0);
      JamLessScan(lCode);
      // Marked only after JamLessScan has returned: if it throws, the page stays unmarked and the
      // retry scans it.
      data.m_pcAutoColor->MarkPageScanned();
    } else {
      WriteLog("AutoColorMode : dame.");
    }
  } else {
    StartScanIfIdle(lCode, 0);
    JamLessScan(lCode);
  }
  if (lCode == kCodePageStart) {
    // True when the multi-scan did not take the list. The caller's pointer is nulled before
    // SpreadSizeProc gets the address, so PageScanCommon does not delete the list, even if that
    // call throws.
    const bool bOwned = *ppList != nullptr;
    *ppList = nullptr;
    SpreadSizeProc(lCode, pKept, bOwned);
  }
  return true;
}

// Returns only when an empty feeder under manual feed was answered by going on; every other
// outcome is a throw. The result is 1 by default, 2 for the start key, and 3 when m_lSeparation is
// set, which overrides both.
int32_t SDKDriverC::ScanErrProc(int32_t /*lCode*/, int32_t lError) {
  DriverPrivateData& data = *pM;
  int32_t action = 1;
  AllReset(0, 0xFFFF);
  // With blank skip on and documents counted in the batch, this error is reported as the end of
  // the paper. It must be tested before the general throw below, which would pass the raw code on.
  if ((SettingLong(TagMember::TagReadPage) & kReadPageBlankSkip) != 0 && data.m_CommandData.wBatchDocuments != 0 &&
      lError == kErrCommandSequence) {
    KM_TRACE_THROW(ZON_ERR_NOPAGE);
    throw ZON_ERR_NOPAGE;
  }
  if (lError == kErrScannerCancelled) {
    KM_TRACE_THROW(ZON_ERR_CANCEL);
    throw ZON_ERR_CANCEL;
  }
  // From here on the error is known to be ZON_ERR_NOPAGE with manual feed on; all that follows
  // relies on it.
  if (lError != ZON_ERR_NOPAGE || SettingLong(TagMember::ManualFeedEx) == 0) {
    KM_TRACE_THROW(lError);
    throw lError;
  }
  // The stop is used up by this throw, so it ends one batch and not the next as well.
  if (SettingLong(TagMember::ScanAhead) != 0 && m_bScanStop.load()) {
    m_bScanStop = false;
    KM_TRACE_THROW(ZON_ERR_NOPAGE);
    throw ZON_ERR_NOPAGE;
  }
  data.m_bPanelWait = 0;
  // Without a panel there is nobody to ask for more paper, so the empty feeder ends the batch.
  if (!data.m_pRuvPanel) {
    KM_TRACE_THROW(ZON_ERR_NOPAGE);
    throw ZON_ERR_NOPAGE;
  }

  CheckStopKey(kStopReasonErr);
  // Needs DetectJobSep on and TagBatchPartition at exactly 2. In TWAIN mode a limit of one page
  // ahead switches it off again.
  bool bSeparate = SettingLong(TagMember::DetectJobSep) != 0 && SettingLong(TagMember::TagBatchPartition) == 2;
  if (data.m_bTwainMode && data.m_CommandData.lScanAheadMaxPages == 1) bSeparate = false;
  SendPanelEvent18(bSeparate ? 1 : 0);

  std::atomic_ref<BYTE> stop(data.m_bStopRequested);
  std::atomic_ref<BYTE> start(data.m_bStartKeyPressed);
  uint32_t dwFlags = 0;
  // A stop that is already requested takes the place of the operator's answer: the panel wait is
  // skipped. The exchange reads and clears it in one step, so a request arriving at that moment is
  // not lost unseen.
  if (stop.exchange(0) != 0) {
    dwFlags = kPanelKeyStop;
  } else {
    AllReset(0, 0xFFFF);
    // A no-page so soon after a stop ends the batch without asking the operator again.
    if (data.m_NoPageTimer.Wait(true)) {
      WriteLog("m_NoPageTimer.THROW(ZON_ERR_NOPAGE)");
      start.store(0);
      stop.store(0);
      KM_TRACE_THROW(ZON_ERR_NOPAGE);
      throw ZON_ERR_NOPAGE;
    }
    ObjectPosition(0);
    dwFlags = PanelSeparation(nullptr, kLoopWaitMode, kLoopWaitInterval);
    data.m_PageRange = {};
    ResetBatchState();
    // The answer is now in dwFlags, so key marks raised during the wait are cleared and do not
    // count a second time.
    start.store(0);
    stop.store(0);
    if (dwFlags & kPanelKeyStart) action = 2;
  }
  SendPanelEvent18(0);
  if (dwFlags & kPanelKeyStop) {
    // A timer already running is not started again, so repeated stops do not lengthen its period.
    if (!data.m_NoPageTimer.m_bRunning) {
      WriteLog("m_NoPageTimer.SetTime()");
      data.m_NoPageTimer.Start();
    }
    KM_TRACE_THROW(ZON_ERR_NOPAGE);
    throw ZON_ERR_NOPAGE;
  }
  // A non-zero count makes SetScanAhead leave out the start check. PageScanCommon sets it back to
  // 0 once a pass gets beyond its preparation.
  if (Transport().IsSimulated()) ++data.m_lSimulationNoPageCount;
  LogPrintf("###########   ScanErrProc     TagBatchPartition  -->>  %d   :   DetectJobSep  -->>  %d",
            static_cast<int>(SettingLong(TagMember::TagBatchPartition)),
            static_cast<int>(SettingLong(TagMember::DetectJobSep)));
  if (data.m_lSeparation != 0) action = 3;
  return action;
}

// Starts the scan for the current side when nothing is held in the buffers, through the
// re-sampling command or the normal one.
void SDKDriverC::SetScanAhead(int32_t /*lUnused*/) {
  DriverPrivateData& data = *pM;
  const bool bReSampling = data.m_CommandData.ReSamplingMode.IsOn();
  bool bBusy = false;
  if (bReSampling) {
    // ScanAhead comes first because the flag read next is to show the state after it.
    ScanAhead(nullptr, 0, nullptr, -1, 0);
    bBusy = data.m_ScannerState.bReSamplingScan != 0;
  } else {
    bBusy = data.m_ScannerState.bScan != 0;
  }
  // A page waiting in either buffer has to be used first, so no further scan is started.
  if (PageBufferHoldsPage(data.m_pPageFrontImageBuffer) || PageBufferHoldsPage(data.m_pPageBackImageBuffer)) return;
  if (!(Transport().IsSimulated() && data.m_lSimulationNoPageCount != 0)) {
    try {
      PageStartCheck(0, 0, 0);
    } catch (int32_t code) {
      LogPrintf("throw %d", static_cast<int>(code));
      throw;
    }
  }
  const bool bAhead = SettingLong(TagMember::ScanAhead) != 0;
  auto startScan = [&] {
    // The scan conditions are set up only if that has not been done yet, and before either kind of
    // scan command.
    if (!data.m_ScannerState.bParameterSet) ScanConditionSetup();
    WriteLog(bAhead ? "Scan Ahead ON" : "Scan Ahead OFF");
    if (bReSampling) {
      ReScanSCSI_Scan(data.m_bFrontSide, &data.m_CommandData.ReSamplingMode.lState);
    } else {
      PageProcessingSet(data.m_bDuplex, data.m_bFrontSide);
    }
  };
  // With ScanAhead on, a scan starts only when none of its kind is busy. With it off, bBusy plays
  // no part: a simplex page starts its scan each time, a duplex sheet only on its first side.
  if (bAhead) {
    if (!bBusy) startScan();
  } else if (!data.m_bDuplex || IsFirstSide()) {
    startScan();
  }
}
