// The end of each side of a page: the lateral shift of the two sides, the page counters after a
// read round, and the side's finish (the side and text direction to the host, then the deskew,
// re-sampling, size and automatic colour bookkeeping).
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/object/PageFinish.h"
#include "driver/object/RuvMsgPointer.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgTagC.h"

namespace {

constexpr int32_t kMicronsPerInch = 25400;
// Model feature bytes: the sides are shifted; single-sided scans keep their shift.
constexpr int32_t kFeatureShiftSides = 4;
constexpr int32_t kFeatureShiftSingleSided = 5;
// The ReSamplingMode state after the back side was asked for again: the back is then the side
// to end first.
constexpr int32_t kReSamplingBackResent = 2;
constexpr int32_t kModelKindPelmo = 4;
constexpr int32_t kAngleUnrotated = 1;

constexpr uint32_t kFinishSideStates = km::driver::kStateMultiScanDone | km::driver::kStateBlankSkipDone;
// The states a re-sampled page leaves behind: scan, parameters set, the re-sampling scan with
// its parameters, and the prescan done.
constexpr uint32_t kReSampledPageStates = km::driver::kStateScan | km::driver::kStateParameterSet |
                                          km::driver::kStateReSamplingScan |
                                          km::driver::kStateReSamplingParameterSet |
                                          km::driver::kStatePreScanDone;
static_assert(kFinishSideStates == 0x3000 && kReSampledPageStates == 0xB21);

}  // namespace

int32_t km::driver::RecognizedAngleCode(bool bAngleKnown, int32_t lAngle) {
  if (!bAngleKnown) return 0;
  switch (lAngle) {
    case 0: return 1;
    case 90: return 2;
    case 180: return 3;
    case 270: return 4;
    default: return 0;
  }
}

// ---- Side shift and page counters ----

void SDKDriverC::SetScanSides(bool bForce, bool bSwap) {
  const int32_t d = pM->m_lSideShiftMicrons;
  const int64_t xResolution = SettingResolution(TagMember::XResolution);
  auto pixels = [&](int64_t microns) { return static_cast<LONG>(xResolution * microns / kMicronsPerInch); };
  if (pM->m_ModelFeatures[kFeatureShiftSides] || bForce) {
    // The lagging side is shifted: the back for a negative distance, the front for a positive
    // one; a swap of the sides swaps them.
    if (d != 0) {
      const LONG shift = pixels(d < 0 ? -static_cast<int64_t>(d) : d);
      const bool front = (d < 0) == bSwap;
      pM->m_lShiftFront = front ? shift : 0;
      pM->m_lShiftBack = front ? 0 : shift;
    }
  } else {
    pM->m_lShiftFront = pM->m_lShiftBack = 0;
  }
  if (!pM->m_ModelFeatures[kFeatureShiftSingleSided] && !pM->m_bDuplex) {
    const int32_t readPage = SettingLong(TagMember::TagReadPage);
    if (readPage == 0 || readPage == 1 || readPage == 4 || readPage == 5) pM->m_lShiftFront = pM->m_lShiftBack = 0;
  }
}

void SDKDriverC::CountPages(bool bScanned, bool bFed) {
  const bool pelmo = GetModelKind() == kModelKindPelmo;
  if (bScanned) {
    // A duplex sheet is counted once for both its sides, unless each side is a page of its own.
    const int32_t step = !pelmo && pM->m_bDuplex && SettingLong(TagMember::TagSpreadSize) == 0 ? 2 : 1;
    SetSettingLong(TagMember::TagScannedPageCount, SettingLong(TagMember::TagScannedPageCount) + step);
  }
  if (bFed && !(pelmo && pM->m_bDuplex && pM->m_bFrontSide))
    SetSettingLong(TagMember::TagFeedCount, SettingLong(TagMember::TagFeedCount) + 1);
}

int32_t SDKDriverC::AfterReadRound(bool bScanned, bool bFed, int32_t /*lUnused*/) {
  if (!pM->m_CommandData.ReSamplingMode.IsOn()) CountPages(bScanned, bFed);
  return AllReset(0, km::driver::kStateReadDataSendDone);
}

// ---- The end of a side ----

void SDKDriverC::ResetAfterReSampling() {
  const bool autoSizeOnce =
      SettingLong(TagMember::TagAutoSize) != 0 && SettingLong(TagMember::TagAutoSizeOption) == 1;
  const uint32_t state = pM->m_ScannerState.Bits();
  if (!(state & km::driver::kStatePreScanDone) && !autoSizeOnce) return;
  if (state & km::driver::kStateKeepReSamplingState) return;
  pM->m_CommandData.ReSamplingMode.Clear();
  AllReset(0, static_cast<int32_t>(kReSampledPageStates));
  if (autoSizeOnce) AllReset(km::driver::kStateKeepReSamplingState, 0);
}

void SDKDriverC::AutoColorPageFinish(bool bFinished) {
  if (!bFinished) return;
  DriverPrivateData& d = *pM;
  const bool front = d.m_bFrontSide != 0;
  const int32_t side = front ? 0 : 1;
  auto on = [&](TagMember member) { return SettingLong(member) != 0; };

  // The side that ended, then the text direction found on it; a message the scan queue refuses
  // stays ours and is deleted.
  auto putTag = [&](TagMember member, int32_t lValue) {
    auto carried = std::make_unique<SDKMsgTagLongC>(TagMemberInfoOf(member).wTagID, lValue);
    auto wrapper = std::make_unique<RuvMsgPointerC>(carried.release());
    PutBufferToQueue(&QueueScan(), wrapper.get());
    wrapper.release();
  };
  putTag(TagMember::LastPageSide, front ? 0 : 1);
  if (on(TagMember::RecognizeDirection) && d.m_DirectionResult.bRecognised)
    putTag(TagMember::RecognizedAngle, km::driver::RecognizedAngleCode(d.m_DirectionResult.bAngleKnown != 0,
                                                                       d.m_DirectionResult.lAngle));

  if (on(TagMember::TagSpreadSize)) {
    d.m_DeskewInfo[0].Clear();
    d.m_DeskewInfo[1].Clear();
  } else if (!d.m_DeskewInfo[side].isPrecise) {
    ImageRotDeskewProccess(1);
    d.m_DeskewInfo[side].Clear();
  }

  const bool keep = d.m_CommandData.ReSamplingMode.lState != kReSamplingBackResent;
  const bool first = IsFirstSide();
  const bool autoSize = on(TagMember::TagAutoSize);
  const bool deleteHole = on(TagMember::TagDeleteHole);
  const bool spreadSize = on(TagMember::TagSpreadSize);
  const int32_t window = GetWindowValue();
  const int32_t windowCountFront = SettingLong(TagMember::WindowCountFront);
  const int32_t windowCountBack = SettingLong(TagMember::WindowCountBack);
  const int32_t lastWindow = m_bDuplexScanType && !first ? windowCountBack : windowCountFront;
  const bool sideLastWindow = window == 0 || std::abs(window) == lastWindow;

  // The side's announced area goes over to the other side under an automatic size that asks
  // for it; otherwise it is forgotten.
  auto finishScanArea = [&] {
    if (autoSize && SettingLong(TagMember::TagAutoSizeOption) != 0)
      MirrorWindowOntoOtherSide(&d.m_ScanArea[0], &d.m_ScanArea[1]);
    else
      d.m_ScanArea[side].Clear();
  };
  // A side's sub area and its scan area are one record: started afresh, it forgets the size
  // measured on the side, so the next sheet is measured again; where the first sheet's size
  // serves the batch (TagAutoSizeOption 1) that size stays.
  auto initSubArea = [&](int32_t i) {
    d.m_SubArea[i].Init();
    if (!autoSize || SettingLong(TagMember::TagAutoSizeOption) == 0) d.m_ScanArea[i].Clear();
  };
  auto forgetDirection = [&] {
    if (!on(TagMember::RecognizeDirection)) return;
    SetSettingLong(TagMember::RecognizedAngle, kAngleUnrotated);
    d.m_DirectionResult.Clear();
  };

  if (!d.m_bSeparationActive) {
    d.m_PageDoneFlags.ClearBoth();
    if (d.m_CommandData.ReSamplingMode.IsOn()) {
      if (sideLastWindow) {
        if (!deleteHole && !spreadSize) {
          ReSamplingEnd(keep);
          finishScanArea();
        }
        d.m_SideResult[side].ClearPending();
        AllReset(0, static_cast<int32_t>(kFinishSideStates));
        d.m_bAreaChanged = 0;
        forgetDirection();
        if (!d.m_bScanAheadActive && !first) AllReset(0, km::driver::kStateAll);

        // The re-sampled page is finished in the scanner's memory for both sides.
        if (m_bDuplexScanType || on(TagMember::TagBlankSkip)) {
          if (deleteHole) {
            if (d.m_bDuplex && autoSize) {
              initSubArea(0);
              initSubArea(1);
            }
            if (!first) {
              if (d.m_bDuplex) {
                ReSamplingEnd(keep);
                ReSamplingEnd(!keep);
              }
              ResetAfterReSampling();
            }
          }
        } else if (deleteHole || spreadSize) {
          if (d.m_bDuplex) {
            ReSamplingEnd(keep);
            ReSamplingEnd(!keep);
            if (autoSize) {
              initSubArea(0);
              initSubArea(1);
              if (window == 0 || window == windowCountFront)
                std::fill(std::begin(d.m_MultiWindowSizes), std::end(d.m_MultiWindowSizes), BYTE{0});
            }
          } else {
            ReSamplingEnd(keep);
            if (autoSize) initSubArea(side);
          }
          ResetAfterReSampling();
        }
      }
    } else {
      d.m_SideResult[side].ClearPending();
      d.m_bAreaChanged = 0;
      finishScanArea();
      forgetDirection();
    }

    if (SettingLong(TagMember::ScanAhead) == 1 && sideLastWindow && (!d.m_bDuplex || d.m_PageSideFlags.Neither()))
      ResetAfterReSampling();

    if (d.m_bScanAheadActive && d.m_PageSideFlags.Neither()) {
      if (d.m_bDuplex) {
        WriteLog("Duplex Page Processing Set");
        d.m_PageSideFlags.SetBoth();
      } else if (front) {
        WriteLog("Front Page Processing Set");
        d.m_PageSideFlags.Set(false);
      } else {
        WriteLog("Back Page Processing Set");
        d.m_PageSideFlags.Set(true);
      }
    }
  }

  if (d.m_pcAutoColor) {
    WriteLog("ImageSkip AutoColorClass Finish Proc");
    if (std::abs(window) == (front ? windowCountFront : windowCountBack)) {
      d.m_pcAutoColor->Init();
      WriteLog("ImageSkip AutoColorClass Clear Data");
      ClearPageBuffers(front ? 1 : 0, front ? 0 : 1);
    }
    WriteLog("ImageSkip AutoColorClass Finish Proc END");
  }

  if (on(TagMember::RuvDeskew) && d.m_DeskewInfo[side].isPrecise) d.m_DeskewInfo[side].Clear();
}
