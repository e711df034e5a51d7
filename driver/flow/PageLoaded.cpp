// The steps around the page loop: page loaded on the host thread (the device lock and the first
// page's scan), page finish on the scan thread, the host's page hand-over pacing, the model's
// bracket of the kit's page loop, and the scan-area self-check of the "CheckArea" option.
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/flow/ScanStep.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/handles.h"
#include "platform/input.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/timeapi.h"

namespace {

// Upper bound in milliseconds for one whole hand-over wait in ScanPageToAppFinish, not for each
// wake of the event.
constexpr DWORD kLoadedScanPagesWait = 5000;
constexpr int32_t kLoadedSendAllSettings = 4;
// Bit of m_dwPanelState: while it is set, _ScanPageLoaded does not call ShowScanPanel again.
constexpr uint32_t kLoadedPanelShown = 0x20;

// iLine is a label the callers pass as a literal. Several places throw the same ZON_ERR_NOPAGE
// (labels 106, 169 and 264), and only this number tells them apart in the log.
[[noreturn]] void ThrowPageLoadedLogged(int iLine, int32_t lCode) {
  LogPrintf("ScanPageLoaded(%d) : throw %d", iLine, static_cast<int>(lCode));
  throw lCode;
}

}  // namespace

// The event is created by the first ScanPages, so the handle is still null here when no page loop
// has run.
SDKDriverC::ScanPagesEvent::~ScanPagesEvent() {
  if (HANDLE hEvent = h.load()) CloseHandle(hEvent);
}

// Returns true or throws an int32_t code. On a normal return with bScan set the device lock is
// still held, and ScanPages releases it at its start.
bool SDKDriverC::ScanPageLoaded(uint32_t dwArgument) {
  DriverPrivateData& data = *pM;
  LogPrintf("ScanPageLoaded START %d", static_cast<int>(dwArgument));
  // ScanPageStart throws ZON_ERR_CANCEL while this flag is set, so a cancel left from an earlier
  // run must go before the new pages begin.
  m_bScanCancel.store(false);
  // Read before any step can change the setting. Outside a batch this value is put back on success
  // and on failure alike; inside a batch the changed value stays.
  const int32_t lDocumentPlace = SettingLong(TagMember::DocumentPlace);
  km::driver::ScanStepScope step(data.m_dwStepInProgress, km::driver::kStepPageLoaded);
  bool bLoaded = false;
  try {
    CheckAreaSelfTest();
    // No scope object resets this flag: the normal path and the catch block each clear it, so a
    // new way out in between has to clear it too.
    data.m_bInPageLoaded.store(true);
    data.m_lBatchCompression = SettingLong(TagMember::Compression);
    data.m_bScanPreconditions = CheckScanPreconditions() ? 1 : 0;
    SidesCanShareSettings();
    EraseChangedScanData();

    RuvDeviceLock();
    TestUnitReadyWait(-1, -1);
    if (!data.m_ScannerState.bScan) CheckBatchStart(0);
    m_bFilterThreadDied.store(false);
    if (!data.m_ScannerState.bScan) ExchangeScanValue(0);
    // A stop latched while no batch was running is reported once as "no page". The latch is
    // cleared before the throw, so the next call gets through. With ScanAhead on, the latch is
    // left alone here.
    if (!data.m_bInBatch.load() && data.m_bStopLatchedIdle.load() && SettingLong(TagMember::ScanAhead) == 0) {
      data.m_bStopLatchedIdle.store(false);
      ThrowPageLoadedLogged(106, ZON_ERR_NOPAGE);
    }
    bLoaded = _ScanPageLoaded(dwArgument);
    data.m_bInPageLoaded.store(false);
    // A running scan keeps the device for the page loop, whose bracket lets it go.
    if (!data.m_ScannerState.bScan) RuvDeviceUnlock();
  } catch (int32_t) {
    // Unlike the normal path, this lets the device go even while a scan is running.
    RuvDeviceUnlock();
    if (!data.m_bInBatch.load()) SetSettingLong(TagMember::DocumentPlace, lDocumentPlace);
    data.m_bInPageLoaded.store(false);
    WriteLog("ScanPageLoaded throw");
    throw;
  }
  if (data.m_bInBatch.load()) {
    data.m_bPageLoadedInBatch = 1;
  } else {
    SetSettingLong(TagMember::DocumentPlace, lDocumentPlace);
  }
  WriteLog("ScanPageLoaded END");
  return bLoaded;
}

// Resets the values kept per load, then brings in the first page with PageScan(2). It never
// returns false: every failure leaves as a thrown code, which ScanPageLoaded catches to release
// the device.
bool SDKDriverC::_ScanPageLoaded(uint32_t dwArgument) {
  DriverPrivateData& data = *pM;
  LogPrintf("_ScanPageLoaded START %d", static_cast<int>(dwArgument));
  TraceImageGeometry("_ScanPageLoaded START");
  // The re-sampling decision is kept while a scan is running and is made afresh only from an idle
  // scanner.
  if (!data.m_ScannerState.bScan) data.m_CommandData.ReSamplingMode.Clear();
  data.m_bTransferPlanSet = 0;
  data.m_bScanPreconditionsUsed = 0;
  data.m_lPagesFinished = 0;
  if (!data.m_bInBatch.load()) data.m_lDocumentPlaceAtLoad = SettingLong(TagMember::DocumentPlace);
  // PreScanPageStart later overwrites this field with the page's own flags. Whichever value is
  // current is what ScanCancel receives.
  data.m_lScanFlags = static_cast<LONG>(dwArgument);
  // The flatbed takes a page only in manual feed mode 2.
  if (SettingLong(TagMember::ManualFeedEx) != 2 && SettingLong(TagMember::DocumentPlace) == 1)
    ThrowPageLoadedLogged(169, ZON_ERR_NOPAGE);
  // Only a mode of 0 is filled from the setting; a mode already chosen stays as it is.
  if (data.m_lPreScanMode == 0) data.m_lPreScanMode = SettingLong(TagMember::TagPreScan);
  data.m_lDetectJobSep = SettingLong(TagMember::DetectJobSep);
  CheckPendingStop(2);
  CreateScanPanel(0);
  // The count of pages left starts anew only when neither side's buffer holds a page. While one is
  // held, the old count goes on, lowered by one at each regular page finish.
  if (!PageBufferHoldsPage(data.m_pPageFrontImageBuffer) && !PageBufferHoldsPage(data.m_pPageBackImageBuffer))
    data.m_lAheadPagesLeft = SettingLong(TagMember::ScanAheadMaxPages);
  if (!data.m_lpBatchScanSize) SaveScanAreas(0, 0, 0);
  if (SettingLong(TagMember::ManualFeedEx) != 0 && SettingLong(TagMember::PanelMode) != 0 &&
      !(data.m_dwPanelState & kLoadedPanelShown))
    ShowScanPanel(8, 0);

  try {
    // When this throws, PageScanCommon has already cleared the stop request and freed the shading
    // and gamma data, so the catch below deals only with the panel, the scanner and the per-sheet
    // state.
    PageScan(2);
    // The high bit of GetAsyncKeyState tells that the key is down now. With a simulated device,
    // holding Shift plays an empty feeder, and throwing inside the try sends it through the same
    // cleanup as a real failure.
    if (DeviceIsSimulated() && (static_cast<uint16_t>(GetAsyncKeyState(VK_SHIFT)) & 0x8000))
      ThrowPageLoadedLogged(264, ZON_ERR_NOPAGE);
  } catch (int32_t code) {
    if (GetWriteLogMode() != 0) LogPrintf("ScanPageLoaded throw %d", static_cast<int>(code));
    SendPanelEvent16(0);
    SetPanelState(1, 0);
    SendSettingsToPanel(0, kLoadedSendAllSettings);
    try {
      InitializeScanner();
    } catch (int32_t) {
      // The scanner's reset is a best effort here: the page scan's own code is what counts.
    }
    // Nothing of the failed sheet carries over to the next: its page-scan state, the direction
    // its text was found in, and the re-sampling decision.
    data.m_BatchScanState.ClearFlags();
    data.m_DirectionResult.Clear();
    data.m_CommandData.ReSamplingMode.Clear();
    // The thrown code carries the cancel to the caller from here on, so the flag is taken down.
    if (code == ZON_ERR_CANCEL) m_bScanCancel.store(false);
    FreeBatchScanAreas("ScanPageLoaded(291) : delete pM->m_lpBatchScanSize 0x%08x");
    ThrowPageLoadedLogged(293, code);
  }
  TraceImageGeometry("_ScanPageLoaded END");
  WriteLog("_ScanPageLoaded END");
  return true;
}

// Wraps _ScanPageFinish so that the host's wait in ScanPageToAppFinish is released on every way
// out, the rethrow included.
void SDKDriverC::ScanPageFinish(uint32_t dwFlags) {
  km::driver::ScanStepScope step(pM->m_dwStepInProgress, km::driver::kStepPageFinish);
  // The host's hand-over of the sheet waits for this, also when the finish fails: the page is
  // over either way.
  struct Finished {
    ScanPagesEvent& e;
    ~Finished() {
      // The order matters: the page is closed and counted before the event is set, so a host woken
      // by the event finds both values already changed when it checks them again.
      e.bPageOpen.store(false);
      e.dwFinished.fetch_add(1);
      if (HANDLE hEvent = e.h.load()) SetEvent(hEvent);
    }
  } finished{m_hScanPages};
  try {
    _ScanPageFinish(dwFlags);
  } catch (int32_t code) {
    LogPrintf("ScanPageFinish(15) : throw %d", static_cast<int>(code));
    throw;
  }
}

void SDKDriverC::_ScanPageFinish(uint32_t dwFlags) {
  DriverPrivateData& data = *pM;
  WriteLog("ScanPageFinish Start");
  TraceImageGeometry("ScanPageFinish START");
  // Window 0 stands for a page without separate windows to step through; otherwise the last one is
  // WindowCountFront. With a count of 2, window 1 is not the last and window 2 is.
  // m_iCurrentWindow was read at the page start.
  const bool bLastWindow = m_iCurrentWindow == 0 || m_iCurrentWindow == SettingLong(TagMember::WindowCountFront);
  // A separation meant for the next page moves up only after the sheet's last window, so the
  // remaining windows of the current sheet are not affected.
  if (bLastWindow && data.m_ScannerSeparation.Get() == ScannerSeparation::NextPage)
    data.m_ScannerSeparation.SetThisPage();

  // A page used up by a file or batch separation still gets the base class's finish, but it is not
  // counted in m_lPagesFinished or m_lAheadPagesLeft, and no auto-colour step runs for it.
  if (data.m_NewFile == DriverPrivateData::newfile_nextpage || data.m_bBatchSepRequested) {
    if (bLastWindow || SettingLong(TagMember::DetectPageType) != 0) {
      // Until this point is reached, newfile_nextpage stays set, and ScanPageStartCommon skips the
      // page scan for each window. With three windows, windows 1 and 2 only move the Window
      // setting on to 2 and 3; window 3 ends the state.
      data.m_NewFile = DriverPrivateData::newfile_done;
      if (IsNotTwainMode()) SetSettingLong(TagMember::Window, 1);
    } else if (IsNotTwainMode()) {
      SetSettingLong(TagMember::Window, m_iCurrentWindow + 1);
    }
    SDKDriverBaseC::ScanPageFinish(dwFlags);
    WriteLog("ScanPageFinish End (m_NewFile is newfile_nextpage)");
    return;
  }

  if (!data.m_bScanAheadActive) {
    try {
      CheckStopKey(5);
    } catch (int32_t) {
      // A stop found here is acted on at the next page.
    }
  }
  // The test keeps the count from dropping below 0.
  if (data.m_lAheadPagesLeft != 0) --data.m_lAheadPagesLeft;
  data.m_lIdlePollState = 0;
  // ScanPageStart stores its failure code here. The finish follows a failed start as well, and
  // such a page must not count as finished.
  if (data.m_lLastStepError.load() == 0) {
    if (data.m_ScannerState.bScan) AutoColorPageFinish(true);
    ++data.m_lPagesFinished;
  }
  SDKDriverBaseC::ScanPageFinish(dwFlags);
  data.m_bAutoColorImageSkipped = 0;
  TraceImageGeometry("ScanPageFinish End");
  WriteLog("ScanPageFinish End");
}

// Holds the host back until the scan thread has finished its page. dwFinished counts finishes and
// dwPaced is the count the host has caught up with: at 4 and 4 with a page open it waits, and a
// finish makes it 5 and ends the loop.
void SDKDriverC::ScanPageToAppFinish(int32_t /*lCode*/) {
  DriverPrivateData& data = *pM;
  WriteLog("ScanPageToAppFinish");
  HANDLE hEvent = m_hScanPages.h.load();
  // The order of the tests matters: CountDeliveredWindow runs only with ScanAhead at 0, and then
  // it runs whether or not a scan is under way or the event exists.
  if (SettingLong(TagMember::ScanAhead) == 0 && CountDeliveredWindow() && m_bScanning.load() && hEvent) {
    WriteLog("WaitForSingleObject(m_hScanPages)");
    // Until a page finish this host has not waited for, while the scan thread is on a page; the
    // event only wakes the check.
    const DWORD dwBegan = GetTickCount();
    while (m_hScanPages.dwFinished.load() == m_hScanPages.dwPaced && m_hScanPages.bPageOpen.load() &&
           m_bScanning.load()) {
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
      // gives 512 ms. The break also keeps the remainder below from wrapping; after 1200 ms the
      // next wait is at most 3800 ms.
      const DWORD dwWaited = GetTickCount() - dwBegan;
      if (dwWaited >= kLoadedScanPagesWait) break;
      WaitForSingleObject(hEvent, kLoadedScanPagesWait - dwWaited);
    }
    // Takes the whole count, so several finishes since the last call are settled at once. After a
    // timeout the count is unchanged, and the late finish lets the next call pass without waiting.
    m_hScanPages.dwPaced = m_hScanPages.dwFinished.load();
  }
  data.m_dwLastAppPageTick = GetTickCount();
  data.m_dwAppPageTickMark = data.m_dwLastAppPageTick;
}

// Runs on the scan thread around the base class's page loop: it sets up the event, the thread
// handle and the batch flag, and undoes the batch state on both ways out. DocumentPlace is
// restored either way.
void SDKDriverC::ScanPages(uint32_t dwPagesToScan, uint32_t dwFlags) {
  DriverPrivateData& data = *pM;
  SetThreadLogName("SCAN    ");
  WriteLog("ScanPages Start");
  // Releases the lock that ScanPageLoaded kept for a running scan.
  RuvDeviceUnlock();
  if (!m_hScanPages.h.load()) {
    HANDLE hNone = nullptr;
    // The event is auto-reset, so a finish signalled before the host starts to wait is not lost:
    // it stays set until one wait takes it.
    HANDLE hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // Only the first creator publishes its event; a caller that comes second closes its own. If
    // creation fails, the handle stays null, and both the finish and the host's hand-over do
    // without the event.
    if (!m_hScanPages.h.compare_exchange_strong(hNone, hEvent) && hEvent) CloseHandle(hEvent);
  }
  auto closeThreadHandle = [&data] {
    if (data.m_hScanThreadDup) {
      CloseHandle(data.m_hScanThreadDup);
      data.m_hScanThreadDup = nullptr;
    }
  };
  try {
    // GetCurrentThread gives a pseudo handle that means "the calling thread" to whoever uses it.
    // The duplicate is a real handle to this thread, usable from others, and has to be closed on
    // both ways out.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &data.m_hScanThreadDup, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    TestUnitReadyWait(-1, -1);
    if (SettingLong(TagMember::ScanAhead) != 0) data.m_bStopLatched.store(false);
    data.m_bInBatch.store(true);
    m_bFilterThreadDied.store(false);
    SidesCanShareSettings();
    // While m_bReSamplingNotErase is set, the values saved by an earlier run stay, and it is that
    // earlier DocumentPlace that is restored at the end.
    if (!data.m_bReSamplingNotErase) {
      data.m_lBatchDetectJobSep = SettingLong(TagMember::DetectJobSep);
      data.m_lSavedDocumentPlace = SettingLong(TagMember::DocumentPlace);
    }
    ResetWindowsLeft();
    SDKDriverBaseC::ScanPages(dwPagesToScan, dwFlags);
    data.m_bInBatch.store(false);
  } catch (int32_t code) {
    SetSettingLong(TagMember::DocumentPlace, data.m_lSavedDocumentPlace);
    data.m_bInBatch.store(false);
    if (code == ZON_ERR_CANCEL) m_bScanCancel.store(false);
    closeThreadHandle();
    WriteLog("ScanPages Finish (error)");
    ClearThreadLogName();
    throw;
  }
  SetSettingLong(TagMember::DocumentPlace, data.m_lSavedDocumentPlace);
  closeThreadHandle();
  WriteLog("ScanPages Finish");
  ClearThreadLogName();
}

namespace {

// The texts of a setting's choices, in the order of its list.
std::vector<std::string> ChoiceTexts(SDKTagBaseC* pTag) {
  std::vector<std::string> texts;
  if (!pTag) return texts;
  SDKChoiceHolderC holder;
  pTag->GetChoice(holder);
  const int32_t n = holder.Get() ? holder->GetCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    const char* pszText = pTag->GetChoiceText(i, 0);
    // A choice without a text keeps an empty entry, so positions still match the choice list. The
    // texts are copied because the self-check changes the tags while it walks them.
    texts.emplace_back(pszText ? pszText : "");
  }
  return texts;
}

// A condition of the self-check that does not hold: reported with its place, and the check goes on.
void ReportAreaCondition(bool bHolds, const char* pszCondition, int iLine) {
  if (!bHolds) LogPrintf("PageLoaded.cpp(%d) : CheckArea failed: %s", iLine, pszCondition);
}

}  // namespace

// Walks every combination of page size, resolution, orientation and margin: 10, 5, 4 and 3 choices
// make 600 passes. It talks only to the log; a failed condition neither throws nor stops the load.
void SDKDriverC::CheckAreaSelfTest() {
  if (OptionInt("CheckArea", 0) == 0) return;
  const bool bSide = SettingLong(TagMember::RecognizeDirection) != 0;
  TagSaveValue(0);
  // Every tag goes back to its saved value, also after a combination that throws.
  struct Restore {
    SDKDriverC& driver;
    ~Restore() {
      // A destructor that lets an exception out ends the program, so a failed restore is only
      // logged.
      try {
        driver.TagRestoreValue(0);
      } catch (int32_t) {
        WriteLog("CheckAreaSelfTest: restore failed");
      }
    }
  } restore{*this};
  SetSettingLong(TagMember::Margin, 1);
  auto tagOf = [this](TagMember member) { return SettingTag(member); };
  SDKTagBaseC* pPageSize = tagOf(TagMember::PageSize);
  SDKTagBaseC* pXResolution = tagOf(TagMember::XResolution);
  SDKTagBaseC* pOrientation = tagOf(TagMember::RuvScanOrientation);
  SDKTagBaseC* pMargin = tagOf(TagMember::Marginmm);
  // The guard above is already in place, so this early return still undoes the change to Margin.
  if (!pPageSize || !pXResolution || !pOrientation || !pMargin) return;
  for (const std::string& page : ChoiceTexts(pPageSize)) {
    for (const std::string& resolution : ChoiceTexts(pXResolution)) {
      for (const std::string& orientation : ChoiceTexts(pOrientation)) {
        for (const std::string& margin : ChoiceTexts(pMargin)) {
          try {
            pPageSize->SetAscii(page.c_str());
            pXResolution->SetText(resolution.c_str(), 0);
            pOrientation->SetText(orientation.c_str(), 0);
            pMargin->SetText(margin.c_str(), 0);
            const int32_t lX = SettingResolution(TagMember::XResolution);
            const int32_t lY = SettingResolution(TagMember::YResolution);
            const int32_t lOrientation = SettingLong(TagMember::RuvScanOrientation);
            const int32_t lMargin = SettingLong(TagMember::Marginmm);
            LogPrintf("%s  %d dpi  %d  %d", page.c_str(), static_cast<int>(lX), static_cast<int>(lOrientation),
                      static_cast<int>(lMargin));
            int32_t alRange[4] = {};
            GetPageSizeRangePixels(alRange, 0, bSide ? 1 : 0);
            ImageTerritoryData t;
            ComputeScanArea(&t, alRange, bSide ? 1 : 0, 0, 0);
            ReportAreaCondition(t.ImageWidthPLUS == t.TrueImageWidthPLUS,
                                "ImageTerritory.ImageWidthPLUS == ImageTerritory.TrueImageWidthPLUS", __LINE__);
            ReportAreaCondition(t.ImageLengthPLUS == t.TrueImageLengthPLUS,
                                "ImageTerritory.ImageLengthPLUS == ImageTerritory.TrueImageLengthPLUS", __LINE__);
            // The plain product of size and resolution is compared only for a zero margin: 8.5 by
            // 11 inches at 300 dpi gives 2550 by 3300.
            if (lMargin == 0) {
              const int32_t lWidth = (SettingRational(TagMember::ImageWidthInch) * SDKRatC(lX)).ToLong();
              const int32_t lLength = (SettingRational(TagMember::ImageLengthInch) * SDKRatC(lY)).ToLong();
              LogPrintf("width %d  length %d", static_cast<int>(lWidth), static_cast<int>(lLength));
              // Orientations 1 and 3 keep width and length as they are; for the others they are
              // swapped, so the same page is expected as 3300 wide and 2550 long.
              if (lOrientation == 1 || lOrientation == 3) {
                ReportAreaCondition(lWidth == t.ImageWidthPLUS, "width == ImageTerritory.ImageWidthPLUS", __LINE__);
                ReportAreaCondition(lLength == t.ImageLengthPLUS, "length == ImageTerritory.ImageLengthPLUS", __LINE__);
              } else {
                ReportAreaCondition(lLength == t.ImageWidthPLUS, "length == ImageTerritory.ImageWidthPLUS", __LINE__);
                ReportAreaCondition(lWidth == t.ImageLengthPLUS, "width == ImageTerritory.ImageLengthPLUS", __LINE__);
              }
            }
          } catch (int32_t code) {
            LogPrintf("CheckAreaSelfTest: %s %s %s %s throws %d", page.c_str(), resolution.c_str(),
                      orientation.c_str(), margin.c_str(), static_cast<int>(code));
          }
        }
      }
    }
  }
}
