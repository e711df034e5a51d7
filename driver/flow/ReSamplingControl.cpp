// Re-sampling control: the once-per-batch decision, the per-window automatic-size flags, the
// dispatcher of the page-scan loop's codes, RESCAN and DISCARD of a side, and the page range.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/ScanControlSettings.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kCompressionJpegTag = 6;
// Fills the whole array before any window is marked, so a slot without a window holds neither 0
// nor 1. It is nonzero all the same, so a plain truth test would take it for set.
constexpr BYTE kAutoSizeOnlyUnset = 0xCD;
constexpr uint32_t kPageEndStates = km::driver::kStateReSamplingScan | km::driver::kStateReSamplingParameterSet |
                                    km::driver::kStateMultiScanDone | km::driver::kStateBlankSkipDone;
static_assert(kPageEndStates == 0x3300);

}  // namespace

// The braces zero the request first, so a field other than these four goes out as 0 and not as
// stack rubbish.
FILTERIMAGEREQUEST km::driver::LightestImageRequest() {
  FILTERIMAGEREQUEST request{};
  request.lBitsPerSample = -1;
  request.lSamplesPerPixel = -1;
  request.lXResolution = -1;
  request.lYResolution = -1;
  return request;
}

// A negative option falls back to 64 MB, while 0 is kept and gives a limit of 0 bytes. 4095 MB
// still fits in a DWORD (4293918720); 4096 MB is one byte too many and gives 0xFFFFFFFF.
DWORD km::driver::DetectionBufferBytes(int32_t lOptionMb) {
  constexpr int32_t kDefaultMb = 64;
  const int32_t mb = lOptionMb < 0 ? kDefaultMb : lOptionMb;
  // In 64 bits: a large value stays large (at most what a DWORD holds) instead of wrapping.
  const uint64_t bytes = static_cast<uint64_t>(mb) * 0x100000u;
  return bytes > 0xFFFFFFFFu ? DWORD{0xFFFFFFFFu} : static_cast<DWORD>(bytes);
}

// ReScanBlankSkipCodeNotice compares this value with the limit of its kept buffer and makes the
// buffer again when they differ. The 64 repeats kDefaultMb, so the two belong together when one
// changes.
DWORD km::driver::DetectionBufferLimit() {
  return DetectionBufferBytes(SettingsIni::GetInt(ModuleSection().c_str(), "BufferSize", 64));
}

// Widens by the margin on all four sides, then cuts back to the page. Left 5, width 100, margin 10
// on a page 108 wide gives left -5 and width 120, then left 0 and width 115, then width 108. A
// page size of 0 or less leaves the right or bottom edge uncut, and an area that starts beyond the
// page ends with size 0, not a negative one.
km::driver::PixelArea km::driver::WidenInsidePage(PixelArea area, int32_t lMargin, int32_t lPageWidth,
                                                  int32_t lPageLength) {
  area.lLeft -= lMargin;
  area.lTop -= lMargin;
  area.lWidth += 2 * lMargin;
  area.lLength += 2 * lMargin;
  if (area.lLeft < 0) {
    // lLeft is negative here, so adding it takes the part off the page out of the width and the
    // right edge stays where it was. It has to happen before lLeft is set to 0.
    area.lWidth += area.lLeft;
    area.lLeft = 0;
  }
  if (area.lTop < 0) {
    area.lLength += area.lTop;
    area.lTop = 0;
  }
  // The right and bottom edges stay inside the page.
  if (lPageWidth > 0 && area.lLeft + area.lWidth > lPageWidth) area.lWidth = std::max(0, lPageWidth - area.lLeft);
  if (lPageLength > 0 && area.lTop + area.lLength > lPageLength)
    area.lLength = std::max(0, lPageLength - area.lTop);
  return area;
}

// Looks at settings alone and not at the mode record, so the answer does not depend on
// DecideReSampling having run.
bool SDKDriverC::NeedsReSamplingDetection() {
  return SettingLong(TagMember::TagPreScan) != 0 || SettingLong(TagMember::TagAutoSize) != 0 ||
         (SettingLong(TagMember::TagReadPage) & km::driver::kReadPageBlankSkip) != 0;
}

// True means only that the code has a handler and the mode is on. The handlers check their own
// settings and may return without scanning, for example the size notice when automatic size is
// off. bFlag matters to the size notice alone.
bool SDKDriverC::ReSamplingDispatch(PageBufferList* pList, int32_t lCode, uint8_t bFlag) {
  using namespace km::driver;
  if (!pM->m_CommandData.ReSamplingMode.IsOn()) return false;
  switch (lCode) {
    case kReSampleDirection: ReScanDirectionNotice(pList); break;
    case kReSampleSizeNotice: ReScanSizeNotice(pList, bFlag); break;
    case kReSampleCode400: ReSamplingCode400(pList); break;
    case kReSampleBlankSkip: ReScanBlankSkipCodeNotice(pList); break;
    case kReSampleCode500:
    case kReSampleCode700:
    case kReSampleAfterPage:
    case kReSampleCode900: ReSamplingCodeEmpty(lCode, pList); break;
    case kReSampleAtResolution: ReScanAtResolution(100, 0, 0); break;
    default: return false;
  }
  return true;
}

// With a list, a decision already made is returned as it stands. Without one, the list and window
// count is skipped and the other rules run again; they can turn a mode on that was decided off,
// but not the reverse, because the Off step needs bDecided to be clear.
bool SDKDriverC::DecideReSampling(PageBufferList* pList) {
  ReSamplingModeRecord& mode = pM->m_CommandData.ReSamplingMode;
  // Setting bDecided together with bOn is what makes the duplex comparison and the Off step
  // further down stand aside.
  auto setOn = [&] {
    mode.bDecided = 1;
    mode.bOn = 1;
  };
  auto on = [&](TagMember member) { return SettingLong(member) != 0; };
  const bool blankSkipRead = (SettingLong(TagMember::TagReadPage) & km::driver::kReadPageBlankSkip) != 0;

  (void)UsedVirtualScanner();
  bool many = false;
  if (pList) {
    if (mode.bDecided) return mode.IsOn();
    // Entries that do not call for a pass of their own are taken off the count. One-sided with one
    // window and only TagAutoSize listed: 1 - 1 + 1 = 1, not above 1, so not many. One further
    // entry makes 2 and turns the mode on.
    int32_t n = static_cast<int32_t>(pList->GetCount());
    if (pList->HasKey(TagIdOf(TagMember::TagAutoSize))) --n;
    if (IsBlankSkipActive(true) && pList->HasKey(TagIdOf(TagMember::TagDeleteHole))) --n;
    const bool duplex = pM->m_bDuplex != 0;
    const int32_t windows =
        SettingLong(TagMember::WindowCountFront) + (duplex ? SettingLong(TagMember::WindowCountBack) : 0);
    many = n + windows > (duplex ? 2 : 1);
  }
  // ReScanAutoColorImageReceive returns at once without this object, so it is made here, ahead of
  // the page scans.
  if (on(TagMember::DetectPageType) && !pM->m_pcAutoColor) MakeAutoColor();

  if (many || on(TagMember::RecognizeDirection)) {
    setOn();
    WriteLog("ReSampling On");
    if (many) WriteLog("FilterImageCount On");
  } else if ((on(TagMember::FilterEnhancedColor) && pM->m_lEnhancedColorOverride == 0) ||
             on(TagMember::TagPreScan)) {
    if (on(TagMember::FilterEnhancedColor)) WriteLog("FilterEnhancedColor On");
    if (on(TagMember::TagPreScan)) WriteLog("TagPreScan On");
    setOn();
  } else if ((pM->m_CommandData.lBatchCompression == kCompressionJpegTag ||
              SettingLong(TagMember::TransferMode) == 1) &&
             blankSkipRead) {
    setOn();
    WriteLog("ReSampling On");
  } else if (on(TagMember::TagAutoSize) || blankSkipRead) {
    // With option 1, a size notice already held for either side keeps automatic size from turning
    // the mode on. Otherwise it comes on if it already was, if the detection is not done by
    // software, or if the pre-scan is done and no scan-ahead is active.
    if (SettingLong(TagMember::TagAutoSizeOption) == 1) {
      if (!pM->m_ScanArea[0].bSizeNotice && !pM->m_ScanArea[1].bSizeNotice) {
        setOn();
        WriteLog("ReSampling On");
      }
    } else if (mode.IsOn() || !IsImageDetectBySoftware() ||
               (!pM->m_bScanAheadActive && pM->m_ScannerState.bPreScanDoneYes)) {
      setOn();
      WriteLog("ReSampling On");
    }
    // Blank skip turns the mode on whatever the size tests above gave, so those tests settle the
    // matter only for automatic size without it.
    if (blankSkipRead) {
      WriteLog("BlankSkip On");
      setOn();
    }
  }

  if (!mode.bDecided && SettingLong(TagMember::ScanType) == kScanTypeDuplex) {
    // The front window 1 against the back window -1: image mode, compression, resolutions.
    const TagMember compared[] = {TagMember::ModeEx, TagMember::Compression, TagMember::XResolution,
                                  TagMember::YResolution};
    // One difference is enough: a front at 300 and a back at 200 turn the mode on, and the
    // remaining settings are not compared.
    for (TagMember member : compared) {
      int32_t front = 0, back = 0;
      {
        WindowGuard guard(*this, 1);
        front = member == TagMember::ModeEx || member == TagMember::Compression ? SettingLong(member)
                                                                                : SettingResolution(member);
        guard.Select(-1);
        back = member == TagMember::ModeEx || member == TagMember::Compression ? SettingLong(member)
                                                                               : SettingResolution(member);
      }
      if (front != back) {
        setOn();
        WriteLog("ReSampling On");
        break;
      }
    }
  }
  if (!mode.bDecided) {
    mode.bDecided = 1;
    mode.bOn = 0;
    WriteLog("ReSampling Off");
  }
  // Runs after an Off decision too, so the flags are filled whichever way the mode went.
  SetAutoSizeOnlyFlags();
  return mode.IsOn();
}

// Slots hold the front windows first, then the back ones. A slot gets 1 when automatic size is on
// and nothing else needs the page: the window's filter list is empty, and neither direction
// recognition nor the blank-skip read is set.
void SDKDriverC::SetAutoSizeOnlyFlags() {
  const int32_t front = SettingLong(TagMember::WindowCountFront);
  const bool blankSkip = SettingLong(TagMember::TagBlankSkip) != 0;
  // Blank skip gives the back as many slots as the front, even when the scan type is not duplex.
  const int32_t back = blankSkip ? front
                                 : (SettingLong(TagMember::ScanType) == kScanTypeDuplex
                                        ? SettingLong(TagMember::WindowCountBack)
                                        : 0);
  const bool reverse = SettingLong(TagMember::ReverseScanType) != 0;
  const BYTE savedFrontSide = pM->m_bFrontSide;
  const LONG savedSideWord = pM->m_lSideState;
  WindowGuard guard(*this);
  std::fill(std::begin(pM->m_bMulti_ReSamplingAutoSizeOnly), std::end(pM->m_bMulti_ReSamplingAutoSizeOnly),
            kAutoSizeOnlyUnset);
  // With no windows counted, slot 0 is still marked, from window 1 as a front side; the zero test
  // in the loop lets that case through.
  const int32_t total = std::max(front + back, 1);
  if (total > km::driver::kWindowSlots)
    LogPrintf("SetAutoSizeOnlyFlags: %d windows, only %d are marked", static_cast<int>(total),
              static_cast<int>(km::driver::kWindowSlots));
  for (int32_t i = 1; i <= total && i <= km::driver::kWindowSlots; ++i) {
    if (i <= front || front + back == 0) {
      guard.Select(i);
      pM->m_bFrontSide = reverse ? 0 : 1;
    } else {
      // Two front windows and i = 3 give back window -1. With blank skip the same slot reads
      // window 1 again, this time with the side flag turned to the back.
      guard.Select(blankSkip ? i - front : -(i - front));
      pM->m_bFrontSide = reverse ? 1 : 0;
    }
    BYTE entry = 0;
    if (SettingLong(TagMember::TagAutoSize) != 0) {
      // A throwaway record and list, built only to see whether this window's settings put any
      // filter in the chain.
      auto list = std::make_unique<PageBufferList>();
      auto record = std::make_unique<CFilterParams>();
      ScanForwardTagsPage(record.get(), 0, 0, 0, 0, 0);
      PrepareFilterParams(record.get(), list.get());
      FreeFilterParamsData(record.get());
      entry = list->GetCount() == 0 && SettingLong(TagMember::RecognizeDirection) == 0 &&
                      (SettingLong(TagMember::TagReadPage) & km::driver::kReadPageBlankSkip) == 0
                  ? 1
                  : 0;
    }
    pM->m_bMulti_ReSamplingAutoSizeOnly[i - 1] = entry;
  }
  pM->m_bFrontSide = savedFrontSide;
  pM->m_lSideState = savedSideWord;
}

// Returns 0 both when the mode is off and after a rescan, so the caller has to look at plState,
// which is written only after a rescan (1 front, 2 back). If RescanSide throws, the state and the
// counter stay as they were.
int32_t SDKDriverC::ReScanSCSI_Scan(bool bFront, int32_t* plState) {
  WriteLog("ReScanSCSI_Scan Start");
  if (!pM->m_CommandData.ReSamplingMode.IsOn()) {
    WriteLog("Not Resampling Mode");
    return 0;
  }
  try {
    RescanSide(bFront ? 0 : 1);
  } catch (int32_t) {
    // The panel wait is reset before the code travels on, since the caller's handler takes over
    // from here.
    pM->m_ManualFeedPanelWait.Reset(true);
    throw;
  }
  if (plState) *plState = bFront ? 1 : 2;
  AllReset(km::driver::kStateReSamplingScan, 0);
  if (bFront) {
    ++pM->m_CommandData.alReSamplingCounter[0];
    WriteLog("Re Sampling Front Counter Count Up");
  } else {
    ++pM->m_CommandData.alReSamplingCounter[1];
    WriteLog("Re Sampling Back Counter Count Up");
  }
  WriteLog("ReScanSCSI_Scan End");
  return 0;
}

// Counterpart of ReScanSCSI_Scan: discards the side and zeroes the counter that function raised.
// bOn and bDecided are left alone, so the decision holds for the next page.
void SDKDriverC::ReSamplingEnd(bool bFront) {
  WriteLog("ReSamplingEnd Start");
  ReSamplingModeRecord& mode = pM->m_CommandData.ReSamplingMode;
  if (!mode.IsOn()) {
    WriteLog("Not Resampling Mode");
    return;
  }
  DiscardSide(bFront ? 0 : 1);
  mode.lState = 0;
  if (bFront) {
    pM->m_CommandData.alReSamplingCounter[0] = 0;
    WriteLog("ReSampling Front Counter Clear");
  } else {
    pM->m_CommandData.alReSamplingCounter[1] = 0;
    WriteLog("ReSampling Back Counter Clear");
  }
  AllReset(0, static_cast<int32_t>(kPageEndStates));
  CountPages(true, true);
  WriteLog("ReSamplingEnd End");
}

// Back windows are numbered downwards: a back count of 2 gives first -1 and last -2. The return
// value is true in every case.
bool SDKDriverC::UpdatePageRange(int32_t /*lUnused*/) {
  km::driver::PageRange& range = pM->m_PageRange;
  range.bFront = pM->m_bFrontSide ? 1 : 0;
  range.bBack = pM->m_bDuplex ? 1 : 0;
  range.front.lFirstWindow = 1;
  range.back.lFirstWindow = -1;
  range.front.lLastWindow = SettingLong(TagMember::WindowCountFront);
  range.back.lLastWindow = -SettingLong(TagMember::WindowCountBack);
  // The window the walks return to: the one selected when the range is worked out.
  WindowGuard guard(*this);
  range.lReturnWindow = guard.Saved();
  // The step's sign picks the end test. A side without windows, such as -1 down to 0, does not
  // enter the loop and yields 0.
  auto highest = [&](int32_t lFirst, int32_t lLast, int32_t lStep) {
    int32_t best = 0;
    for (int32_t w = lFirst; lStep > 0 ? w <= lLast : w >= lLast; w += lStep) {
      guard.Select(w);
      best = std::max(best, SettingResolution(TagMember::XResolution));
    }
    return best;
  };
  // Duplex works out both sides. One-sided, only the side in use is worked out, and the other
  // keeps its earlier resolution.
  if (range.bFront || range.bBack) {
    range.front.lMaxXResolution = highest(1, range.front.lLastWindow, 1);
    guard.Select(range.lReturnWindow);
  }
  if (!range.bFront || range.bBack) range.back.lMaxXResolution = highest(-1, range.back.lLastWindow, -1);
  return true;
}

void SDKDriverC::ReSamplingRangeStart() {
  const km::driver::PageRange& range = pM->m_PageRange;
  // The flags are read before UpdatePageRange writes them anew, and the window is selected first
  // because that call records the current one as lReturnWindow.
  SelectWindowValue(range.bFront && range.bBack ? -1 : 1);
  UpdatePageRange(0);
  AllReset(0, km::driver::kStateAll);
}

// Steps one window on, downwards only when the range has a back and no front. With last window -2
// the walk goes -1, -2, and the next call starts the range over.
void SDKDriverC::ReSamplingRangeNext() {
  const km::driver::PageRange& range = pM->m_PageRange;
  const bool backWalk = range.bBack && !range.bFront;
  const int32_t last = backWalk ? range.back.lLastWindow : range.front.lLastWindow;
  const int32_t window = GetWindowValue();
  if (window == last) {
    ReSamplingRangeStart();
  } else {
    SelectWindowValue(window + (backWalk ? -1 : 1));
    UpdatePageRange(0);
  }
  AllReset(0, km::driver::kStateReSamplingScan | km::driver::kStateReSamplingParameterSet);
}
