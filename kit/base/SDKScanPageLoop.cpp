// The kit's batch and page loop, on the scan thread: source selection, the scan steps in their
// order, the messages of each page side, the next side, the end-of-sheet replay, and the clean-up
// that finishes a started page and batch on every path.
#include <new>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagBaseC.h"

namespace {

// ScanType values.
constexpr int32_t kAutomatic = 0;
constexpr int32_t kFlatbed = 2;
constexpr int32_t kFeeder = 3;
constexpr int32_t kDuplex = 4;
constexpr int32_t kBackThenFront = 5;
constexpr int32_t kBackOnly = 6;
// Feeder bits.
constexpr uint32_t kHasFeeder = 0x1;
constexpr uint32_t kHasFlatbed = 0x2;
// Without this bit the automatic choice never calls ScanPageLoaded.
constexpr uint32_t kKnowsPageLoaded = 0x10000;
constexpr uint32_t kFeederFirst = 0x40000;
// Decides how a stop takes effect: with the bit ScanPages calls ScanStop, without it the page loop
// ends between sheets.
constexpr uint32_t kStopDuringPage = 0x8000000;
constexpr uint16_t kTagScanType = 0x514;
constexpr uint16_t kTagBatchSepMode = 0x1060;

// The code a step ends with: 0 when it returns, else what it throws. A step works out each
// setting it reads once (the read memo), as a host request does, unless a setting changes.
template <class F>
int32_t StepResult(SDKTagDriverC* driver, F step) {
  // The memo lasts until this function returns, on the throwing paths too. Exceptions other than
  // int32_t and std::bad_alloc pass through to the caller.
  SDKReadMemoC::Scope memo(driver);
  try {
    step();
    return 0;
  } catch (int32_t code) {
    return code;
  } catch (const std::bad_alloc&) {
    return ZON_ERR_NOMEM;
  }
}

// How the page loop ended.
enum class LoopEnd { Done, TryFlatbed };

}  // namespace

// Settles the source, writes it back to the ScanType tag and derives the sides, the first window
// and the page count from it. On entry bTryFlatbed is true only when ScanPages comes back after an
// empty feeder; on return it says whether that fallback is still open.
void SDKDriverBaseC::SelectScanSource(uint32_t dwFlags, bool& bTryFlatbed) {
  int32_t type = TagGetLongNE(kTagScanType, 0, kAutomatic);
  if (type == kFeeder && bTryFlatbed) {
    // A scan started by a loaded page must not turn into a flatbed scan, so the empty feeder is
    // reported as it is.
    if (dwFlags & SDK_SCAN_FROM_PAGELOADED) {
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages() not trying flatbed because it's only a stack message\n");
      throw ZON_ERR_NOPAGE;
    }
    SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages() trying flatbed\n");
    type = kFlatbed;
    bTryFlatbed = false;  // the flatbed is tried once
  }
  if (type == kAutomatic) {
    SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages() entered with ScanType == AUTOMATIC\n");
    const uint32_t feeder = static_cast<uint32_t>(TagGetLongNE(TAG_FEEDER, 0, 0));
    if ((feeder & kHasFeeder) && !(feeder & kHasFlatbed)) {
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages() had automatic; but no flatbed so switching to FEEDER\n");
      type = kFeeder;
    } else if (feeder & kHasFeeder) {
      // With both sources but no way to ask for a loaded page, the type stays automatic and the
      // count is cut to one.
      if (!(feeder & kKnowsPageLoaded)) {
        m_iNumberOfPages = 1;
      } else if (feeder & kFeederFirst) {
        // The feeder is tried without asking first. If it turns out empty, ScanPages calls this
        // method again, which then finds kFeeder in the tag and bTryFlatbed set.
        SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages() had automatic; going to try feeder\n");
        bTryFlatbed = true;
        type = kFeeder;
      } else {
        bool loaded = false;
        // ZON_ERR_NOPAGE counts as "not loaded" and leads to the flatbed; other codes are passed
        // on.
        const int32_t code = StepResult(this, [&] { loaded = ScanPageLoaded(dwFlags); });
        if (code != 0 && code != ZON_ERR_NOPAGE) throw code;
        if (code == 0 && loaded) {
          SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages() had automatic; but page loaded so switching to FEEDER\n");
          type = kFeeder;
        } else {
          if (dwFlags & SDK_SCAN_FROM_PAGELOADED) throw ZON_ERR_NOPAGE;
          SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages() had automatic; no page loaded, so going to FLATBED\n");
          type = kFlatbed;
        }
      }
    } else if (feeder & kHasFlatbed) {
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages() had automatic; but no feeder so switching to FLATBED\n");
      type = kFlatbed;
    }
  }
  if (type == kFlatbed) {
    SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages() scanning from flatbed, so adjusting m_iNumberOfPages to 1\n");
    m_iNumberOfPages = 1;
  }
  // NextSide and ScanPages read the tag again later, so it has to hold the source chosen here.
  if (SDKTagBaseC* scanType = FindTag(kTagScanType)) scanType->SetLong(0, type);
  m_bDuplex = type == kDuplex || type == kBackThenFront;
  m_bFront = type != kBackThenFront && type != kBackOnly;
  m_bDuplexScanType = m_bDuplex;
  m_bFrontSideScanned = type != kBackOnly;
  m_bBackSideScanned = type == kDuplex || type == kBackThenFront || type == kBackOnly;
  SDKTagBaseC* window = PersistTag(StdTagWindow);
  // Front windows count from 1 upwards and back windows from -1 downwards; 0 stands for a scanner
  // without several windows.
  m_iCurrentWindow = m_bSeveralWindows ? (m_bFront ? 1 : -1) : 0;
  if (window) window->SetLong(0, m_iCurrentWindow);
  // Duplex pages come in pairs, so 3 becomes 4. The test for a positive count leaves -1, no limit,
  // alone.
  if (m_bDuplex && m_iNumberOfPages > 0 && (m_iNumberOfPages % 2) != 0) ++m_iNumberOfPages;
}

// Moves to the next window and, when a side has no more, to the next side. With two front windows
// and one back window a duplex sheet runs 1, 2, -1 and then 1 again, and the page count drops once
// for each side.
void SDKDriverBaseC::NextSide(uint32_t) {
  SDKTagBaseC* window = PersistTag(StdTagWindow);
  int32_t w = window ? window->GetLong(0) : 0;
  DisableTagCache();
  const int32_t type = TagGetLongNE(kTagScanType, 0, kAutomatic);
  m_bDuplex = type == kDuplex || type == kBackThenFront;
  m_bDuplexScanType = m_bDuplex;
  auto count = [this](SDKStdTag e) {
    SDKTagBaseC* tag = PersistTag(e);
    return tag ? tag->GetLong(0) : 1;
  };
  auto sideDone = [this] {
    // A count of -1 is left alone, so an unlimited scan never runs down to 0.
    if (m_iNumberOfPages > 0) --m_iNumberOfPages;
  };
  if (w >= 1) {
    if (++w > count(StdTagWindowCountFront)) {
      sideDone();
      w = m_bDuplex ? -1 : 1;
    }
  } else if (w < 0) {
    // Back windows run away from 0: with two of them, -2 becomes -3, which is below -2 and ends
    // the side.
    if (--w < -count(StdTagWindowCountBack)) {
      sideDone();
      w = m_bDuplex ? 1 : -1;
    }
  } else {
    sideDone();
  }
  // Must come before the reset below, which would make each side look like a front.
  m_bFront = w >= 0;
  if (!m_bSeveralWindows) w = 0;
  if (window) window->SetLong(0, w);
  m_iCurrentWindow = w;
  // The first front window is announced as 0, the same as on a scanner without several windows.
  m_PageFlow.ScanQueue().PutBuffer(new SDKMsgTagLongC(TAG_WINDOW, w == 1 ? 0 : w));
}

// Empties the messages held back during the sheet, in their order. A tag message first updates the
// driver's own tag and then moves on to the scan queue, so driver and receiver end with the same
// value.
void SDKDriverBaseC::ReplayEndOfPage() {
  SDKQueueC& replay = m_PageFlow.NextPageQueue();
  SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages replaying end of page messages\n");
  while (!replay.IsEmpty()) {
    SDKMsgC* msg = replay.GetBuffer(0, nullptr, SDK_TRACE_SCAN_THRD);
    switch (msg->GetType()) {
      case SDK_MSG_TAG_LONG: {
        auto* tag = static_cast<SDKMsgTagLongC*>(msg);
        SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages replaying end of page SDK_MSG_TAG_LONG\n");
        if (SDKTagBaseC* t = FindTag(tag->GetTag())) t->SetLong(0, tag->GetValue());
        break;
      }
      case SDK_MSG_TAG_ASCII: {
        auto* tag = static_cast<SDKMsgTagAsciiC*>(msg);
        SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages replaying end of page SDK_MSG_TAG_ASCII\n");
        if (SDKTagBaseC* t = FindTag(tag->GetTag())) t->SetAscii(tag->GetText());
        break;
      }
      case SDK_MSG_TAG_RAT: {
        auto* tag = static_cast<SDKMsgTagRatC*>(msg);
        SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages replaying end of page SDK_MSG_TAG_RAT\n");
        if (SDKTagBaseC* t = FindTag(tag->GetTag()))
          t->SetRational(0, SDKRatC(tag->GetNumerator(), tag->GetDenominator()));
        break;
      }
      default:
        break;
    }
    // The same object changes queues, so it must not be deleted here. It is passed on even if the
    // driver has no such tag.
    m_PageFlow.ScanQueue().PutBuffer(msg);
  }
}

void SDKDriverBaseC::QueueJobSepDetected(bool bNow) {
  SDKTagBaseC* window = PersistTag(StdTagWindow);
  const bool back = window && window->GetLong(0) < 0;
  auto* msg = new SDKMsgTagLongC(TAG_JOBSEPDETECTED, 1);
  if (back == bNow) {
    m_PageFlow.ScanQueue().PutBuffer(msg);
  } else {
    m_PageFlow.NextPageQueue().PutBuffer(msg);
  }
}

int32_t SDKDriverBaseC::CheckBatchSepMode() {
  // A missing setting counts as mode 1, which changes nothing.
  const int32_t mode = TagGetLongNE(kTagBatchSepMode, 0, 1);
  switch (mode) {
    case 2:
      // Clearing m_bReadData keeps ScanPages out of its read loop. m_bPageContinues also holds
      // back the messages that would separate this page from the next.
      m_bReadData = false;
      m_bBatchSepOnPage = true;
      m_bPageContinues = true;
      break;
    case 3:
      // The current sheet is still completed; ScanPages then leaves its loop and queues
      // ZON_ERR_NOPAGE itself.
      m_bSimulateNopage = true;
      break;
    case 4: {
      // The held messages have to go out before the throw, because the next ScanPages deletes what
      // is left in this queue. Here they are only forwarded and not applied to the driver's tags.
      SDKQueueC& replay = m_PageFlow.NextPageQueue();
      while (!replay.IsEmpty()) m_PageFlow.ScanQueue().PutBuffer(replay.GetBuffer(0, nullptr, SDK_TRACE_SCAN_THRD));
      throw ZON_ERR_NOPAGE;
    }
    default:
      break;
  }
  return mode;
}

// Does nothing when exactly one sheet remains to be counted: 2 sides for duplex, else 1. Otherwise
// it queues an empty page that carries the separator. The order matters, as the separator has to
// lie between the window start and the next-page message.
void SDKDriverBaseC::SideChanged() {
  const int32_t sides = TagGetLongNE(kTagScanType, 0, kAutomatic) == kDuplex ? 2 : 1;
  if (m_iNumberOfPages == sides) return;
  SDKWriteDataQueueC& queue = m_PageFlow.ScanQueue();
  queue.PutBuffer(new SDKMsgWindowStartC(1));
  queue.PutBuffer(new SDKMsgTagLongC(TAG_JOBSEPDETECTED, 1));
  queue.PutBuffer(new SDKMsgErrorC(ZON_ERR_BATCHSEP));
  queue.PutBuffer(new SDKMsgNextPageC);
}

// One pass of the outer loop selects the source, runs a batch, finishes whatever was started and
// only then decides how to end. Failures travel as int32_t codes and are held in result during the
// clean-up, so the finish steps run before the code is thrown on.
void SDKDriverBaseC::ScanPages(uint32_t dwPagesToScan, uint32_t dwFlags) {
  SDKPrint(SDK_TRACE_SCAN_THRD, "Called ScanPages(%d)\n", static_cast<int32_t>(dwPagesToScan));
  SDKWriteDataQueueC& queue = m_PageFlow.ScanQueue();
  const bool stopSupported = (static_cast<uint32_t>(TagGetLongNE(TAG_FEEDER, 0, 0)) & kStopDuringPage) != 0;
  bool cancelSent = false;
  bool stopSent = false;
  bool batchStarted = false;
  bool pageStarted = false;
  bool tryFlatbed = false;
  m_bSimulateNopage = false;
  m_bPageContinues = false;
  // Messages left over from a scan that broke off must not turn up on this one's pages.
  SDKQueueC& replay = m_PageFlow.NextPageQueue();
  while (!replay.IsEmpty()) delete replay.GetBuffer(0, nullptr, SDK_TRACE_SCAN_THRD);
  // The value 0xFFFFFFFF becomes -1, which the page loop treats as no limit.
  m_iNumberOfPages = static_cast<int32_t>(dwPagesToScan);
  m_lPagesScanned = 0;

  // A separator sheet takes two pages in duplex. From a count of 1 that gives -1, which would mean
  // no limit, hence the clamp to 0.
  auto lowerForSeparator = [this] {
    if (m_iNumberOfPages > 0) m_iNumberOfPages -= m_bDuplex ? 2 : 1;
    if (m_iNumberOfPages < 0) m_iNumberOfPages = 0;
  };
  // The cancel and stop requests between steps; bInRead: inside the page's read loop.
  auto checkCancelStop = [&](bool bInRead) {
    // cancelSent is set before the call, so ScanCancel runs at most once even if it fails. Between
    // pages a cancel also gives up the flatbed fallback, or an empty feeder would start a new
    // attempt.
    if (m_bScanCancel.load() && !cancelSent) {
      SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanCancel(0x%x)", dwFlags);
      cancelSent = true;
      if (!bInRead) tryFlatbed = false;
      const int32_t code = StepResult(this, [&] { ScanCancel(dwFlags); });
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanCancel() returned %d", code);
      if (code < 0) throw code;
    }
    // Sent once, and only to a scanner that can stop during a page. Between pages a failure of
    // ScanStop is only traced; inside the read loop it ends the scan.
    if (m_bScanStop.load() && !stopSent && stopSupported) {
      SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanStop(0x%x)", dwFlags);
      if (!bInRead) tryFlatbed = false;
      const int32_t code = StepResult(this, [&] { ScanStop(dwFlags); });
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanStop() returned %d", code);
      stopSent = true;
      if (bInRead && code == ZON_ERR_NOPAGE && tryFlatbed) {
        SDKPrint(SDK_TRACE_SCAN_THRD,
                 "ScanStopTags() returned ZON_ERR_NOPAGE, ZON_ERR_NOPAGE must be detected in ScanBatchStart or "
                 "ScanPageStart\n");
        throw ZON_ERR_SOFTWARE;
      }
      if (bInRead && code < 0) throw code;
    }
  };

  // The batch start and the pages; TryFlatbed when a no-page asks for the flatbed.
  auto runBatch = [&]() -> LoopEnd {
    for (;;) {
      m_bContinueScan = true;
      SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanBatchStart(m_iNumberOfPages=%d,dwFlags=0x%x)", m_iNumberOfPages,
               dwFlags);
      // Set before the step runs, so that a batch start that fails halfway still gets its
      // ScanBatchFinish.
      batchStarted = true;
      EnableTagCache();
      const int32_t code = StepResult(this, [&] { ScanBatchStart(dwFlags); });
      DisableTagCache();
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanBatchStart() returns %d", code);
      // A separator at the batch start is passed over by starting the batch again.
      if (code == ZON_ERR_BATCHSEP) continue;
      if (code == ZON_ERR_NOPAGE && tryFlatbed) {
        SDKPrint(SDK_TRACE_SCAN_THRD, "ScanBatchStart() returned ZON_ERR_NOPAGE, trying flatbed\n");
        return LoopEnd::TryFlatbed;
      }
      if (code != 0) throw code;
      break;
    }
    // One pass handles one window of one side. A count of -1 keeps the loop going until something
    // else ends it.
    while (m_bContinueScan && m_iNumberOfPages != 0) {
      m_bBatchSepOnPage = false;
      m_bReadData = true;
      checkCancelStop(false);
      EnableTagCache();
      SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanPageStart(0x%x)", dwFlags);
      pageStarted = true;
      // Saved and cleared first, because the page start may set the flag anew for the page after
      // this one. A page that continues the last gets no window-start message.
      const bool continues = m_bPageContinues;
      m_bPageContinues = false;
      int32_t code = StepResult(this, [&] { ScanPageStart(dwFlags); });
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPageStart() returns %d", code);
      if (code == ZON_ERR_BATCHSEP) {
        SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPageStart() returns ZON_ERR_BATCHSEP.  illegal.  throwing ZON_ERR_SOFTWARE");
        throw ZON_ERR_SOFTWARE;
      }
      if (code == ZON_ERR_NOPAGE && tryFlatbed) return LoopEnd::TryFlatbed;
      if (code != 0) throw code;
      if (!continues) queue.PutBuffer(new SDKMsgWindowStartC(1));

      bool endedBySeparator = false;
      // The page start may have cleared m_bReadData; tag forwarding and the read loop are then
      // both skipped.
      if (m_bReadData) {
        SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanForwardTags(0x%x)", dwFlags);
        code = StepResult(this, [&] { ScanForwardTags(dwFlags); });
        SDKPrint(SDK_TRACE_SCAN_THRD, "ScanForwardTags() returns %d", code);
        if (code == ZON_ERR_NOPAGE && tryFlatbed) {
          SDKPrint(SDK_TRACE_SCAN_THRD,
                   "ScanForwardTags() returned ZON_ERR_NOPAGE, ZON_ERR_NOPAGE must be detected in ScanBatchStart or "
                   "ScanPageStart\n");
          throw ZON_ERR_SOFTWARE;
        }
        if (code != 0) throw code;
      }
      if (m_bBatchSepOnPage) {
        if (!m_bPageContinues) {
          lowerForSeparator();
          queue.PutBuffer(new SDKMsgErrorC(ZON_ERR_BATCHSEP));
        }
        m_bReadData = false;
        endedBySeparator = true;
      }
      // The first block comes from ScanReadData and later ones from ScanReadDataNext. The loop
      // ends when m_bReadData is cleared, by the end of the zone or by a separator.
      for (bool first = true; m_bReadData; first = false) {
        checkCancelStop(true);
        SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanReadData(...,0x%x)", dwFlags);
        SDKMsgDataBaseC* data = nullptr;
        code = StepResult(this, [&] { first ? ScanReadData(&data, dwFlags) : ScanReadDataNext(&data, dwFlags); });
        // The size is read before the block is handed to the queue, so the trace below needn't
        // touch it again. A block that arrives together with an end or error code is still queued.
        const uint32_t bytes = data ? data->GetSize() : 0;
        if (data) queue.PutBuffer(data);
        if (code == ZON_ERR_ENDZONE) {
          m_bReadData = false;
        } else if (code == ZON_ERR_BATCHSEP) {
          queue.PutBuffer(new SDKMsgErrorC(ZON_ERR_BATCHSEP));
          endedBySeparator = true;
          m_bReadData = false;
        } else if (code == 0) {
          SDKPrint(SDK_TRACE_SCAN_THRD, "got %d bytes", static_cast<int32_t>(bytes));
        } else {
          SDKPrint(SDK_TRACE_SCAN_THRD, "ScanReadData() returned %d", code);
          throw code;
        }
      }

      SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanPageFinish(0x%x)", dwFlags);
      // Cleared before the call, so a failing ScanPageFinish isn't run a second time by the
      // clean-up.
      pageStarted = false;
      code = StepResult(this, [&] { ScanPageFinish(dwFlags); });
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPageFinish() returned %d", code);
      if (code != 0) throw code;
      // Once a page has come through, an empty feeder means the end of the stack and no longer a
      // reason to try the flatbed.
      tryFlatbed = false;
      DisableTagCache();
      // A page that ends in a separator isn't counted as scanned and doesn't move on to the next
      // side.
      if (endedBySeparator) {
        lowerForSeparator();
      } else {
        queue.PutBuffer(new SDKMsgWindowDoneC);
        ++m_lPagesScanned;
        NextSide(dwFlags);
      }
      // Window 0 or 1 means that the next side opens a new sheet, so the messages kept for the end
      // of this one are due. They may change ScanType, which is why m_bDuplex is read again
      // afterwards.
      if (m_iCurrentWindow == 0 || m_iCurrentWindow == 1) {
        ReplayEndOfPage();
        m_bDuplex = TagGetLongNE(kTagScanType, 0, kAutomatic) == kDuplex;
      }
      // Sent only if something can follow: a running filter thread, further pages or the simulated
      // no-page.
      if (!m_bPageContinues &&
          (m_PageFlow.FilterThreadRunning() || (m_bContinueScan && m_iNumberOfPages != 0) || m_bSimulateNopage))
        queue.PutBuffer(new SDKMsgNextPageC);
      SDKPrint(SDK_TRACE_SCAN_THRD, "Computed and set Window=%d, bFront=%d, bDuplex=%d, m_iNumberOfPages=%d",
               m_iCurrentWindow, m_bFront, m_bDuplex, m_iNumberOfPages);
      SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanPageCleanup(0x%x)", dwFlags);
      if (StepResult(this, [&] { ScanPageCleanup(dwFlags); }) != 0)
        SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPageCleanup returned an error, but it will be ignored.");
      const int32_t type = TagGetLongNE(kTagScanType, 0, kAutomatic);
      // When scanning starts with the back, a new sheet begins at window -1 and not at 1.
      const bool sheetDone = m_iCurrentWindow == 0 || m_iCurrentWindow == 1 ||
                             ((type == kBackThenFront || type == kBackOnly) && m_iCurrentWindow == -1);
      // Without support for a stop during a page, cancel and stop take effect here, at a sheet
      // boundary.
      if (sheetDone && (m_bSimulateNopage || (!stopSupported && (m_bScanCancel.load() || m_bScanStop.load())))) break;
    }
    return LoopEnd::Done;
  };

  bool selectSource = true;
  bool multiSheet = false;
  for (;;) {
    int32_t result = 0;
    try {
      try {
        for (;;) {
          if (selectSource) {
            DisableTagCache();
            SelectScanSource(dwFlags, tryFlatbed);
            // Needs the count and m_bDuplex that SelectScanSource has just set. Two pages in
            // duplex are a single sheet, four are several.
            multiSheet = m_iNumberOfPages == -1 || m_iNumberOfPages > 1 + (m_bDuplex ? 1 : 0);
            m_lDetectJobSep = TagGetLongNE(TAG_DETECTJOBSEP, 0, 0);
            SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages set Window=%d, bFront=%d, bDuplex=%d, m_iNumberOfPages=%d",
                     m_iCurrentWindow, m_bFront, m_bDuplex, m_iNumberOfPages);
          }
          // An empty feeder goes straight round to a new source selection; the clean-up below runs
          // only after the last attempt.
          selectSource = runBatch() == LoopEnd::TryFlatbed;
          if (!selectSource) break;
        }
      } catch (const std::bad_alloc&) {
        throw ZON_ERR_NOMEM;
      }
    } catch (int32_t code) {
      result = code;
    }
    // A throw can leave runBatch while the tag cache is still on, for instance after a failed page
    // start.
    DisableTagCache();

    SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages about to clean up\n");
    // The page is finished before its batch. Codes from both steps are only traced, so they can't
    // replace the failure that led here.
    if (pageStarted) {
      pageStarted = false;
      SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanPageFinish(0x%x)", dwFlags);
      const int32_t code = StepResult(this, [&] { ScanPageFinish(dwFlags); });
      SDKPrint(SDK_TRACE_SCAN_THRD, "returned %d", code);
    }
    if (batchStarted) {
      batchStarted = false;
      SDKPrint(SDK_TRACE_SCAN_THRD, "Calling ScanBatchFinish(0x%x)", dwFlags);
      const int32_t code = StepResult(this, [&] { ScanBatchFinish(dwFlags); });
      SDKPrint(SDK_TRACE_SCAN_THRD, "returned %d", code);
    }
    // A cancel outranks the other endings and replaces an error held in result.
    if (m_bScanCancel.load()) {
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages throwing ZON_ERR_CANCEL because m_bScanCancel\n");
      throw ZON_ERR_CANCEL;
    }
    // The no-page travels to the receiver as a queued message, so the throw carries 0 and not an
    // error code; an error in result gives way to it.
    if (m_bSimulateNopage) {
      SDKPrint(SDK_TRACE_SCAN_THRD,
               "ScanPages queing ZON_ERR_NOPAGE(bsimulate==1) because m_bSimulateNopage\n");
      queue.PutBuffer(new (std::nothrow) SDKMsgErrorC(ZON_ERR_NOPAGE, true));
      throw 0;
    }
    // A stop that leaves pages unscanned ends as if the feeder had run empty, unless a real error
    // is waiting.
    if (m_bScanStop.load() && m_iNumberOfPages != 0 && result == 0) {
      SDKPrint(SDK_TRACE_SCAN_THRD, "ScanPages throwing ZON_ERR_NOPAGE because m_bScanStop\n");
      throw ZON_ERR_NOPAGE;
    }
    // The only sheet asked for turned out to be a separator page to be continued, so one more
    // sheet is allowed: a count of 1, or 2 in duplex. An error comes first, or the loop would go
    // on after a failure.
    if (m_bPageContinues && !multiSheet) {
      if (result != 0) throw result;
      m_iNumberOfPages = 1 + (m_bDuplex ? 1 : 0);
      continue;  // a new batch start, without a new source selection
    }
    if (result != 0) throw result;
    return;
  }
}
