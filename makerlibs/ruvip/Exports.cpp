// The library's exports: each checks its record, runs under the error guard and answers -1 with
// the thread's last error on failure.
#include "Binalize.h"
#include "ClipView.h"
#include "Detections.h"
#include "Judgements.h"
#include "RuvipCommon.h"
#include "StreamFilter.h"
#include "ToneCurves.h"
#include "platform/modules.h"

namespace {

using namespace km::ruvip;

// The kernels read their level from the record.
template <class Record>
int32_t Stream(StreamPhase phase, IMAGEINFOHEADER* pDst, IMAGEINFOHEADER* pSrc, void* pParams, RowKernel kernel) {
  // The record is checked inside the guarded body because RecordOf throws BadFormat for a null or
  // undersized one, and Guarded turns that into -1.
  return Guarded([&] {
    auto& record = RecordOf<Record>(pParams);
    const int32_t lines = StreamOf(record.hHandle).Run(phase, pDst, pSrc, kernel, record.lLevel);
    // Added after Run has returned, so a call that throws leaves lLine as it was. The total
    // carries on from call to call and is not zeroed here when a page starts.
    record.lLine += lines;
    return lines;
  });
}

template <class Record>
int32_t ReleaseHandle(void* pParams) {
  return Guarded([&] {
    ReleaseStream(RecordOf<Record>(pParams).hHandle);
    return 0;
  });
}

template <class Record>
int32_t CreateHandle(void* pParams) {
  return Guarded([&] {
    // The returned filter is dropped; the call is made for the handle alone. The filter calls go
    // through StreamOf themselves.
    StreamOf(RecordOf<Record>(pParams).hHandle);
    return 0;
  });
}

// ---- Edge emphasis, median, average ----

int32_t EdgeFuncStartEx(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  // A page in blocks goes through Start, Continue and Finish with one record, whose hHandle ties
  // the calls together; EdgeFuncEx takes a whole page in one call.
  return Stream<NeighbourParams>(StreamPhase::Start, d, s, p, EdgeRow);
}
int32_t EdgeFuncContEx(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Continue, d, s, p, EdgeRow);
}
int32_t EdgeFuncFinishEx(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Finish, d, s, p, EdgeRow);
}
int32_t EdgeFuncEx(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Whole, d, s, p, EdgeRow);
}
int32_t MedianFuncStart(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  // lLevel is passed on here too, but MedianRow ignores it, as AverageRow does below.
  return Stream<NeighbourParams>(StreamPhase::Start, d, s, p, MedianRow);
}
int32_t MedianFuncCont(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Continue, d, s, p, MedianRow);
}
int32_t MedianFuncFinish(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Finish, d, s, p, MedianRow);
}
int32_t MedianFunc(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Whole, d, s, p, MedianRow);
}
int32_t AvgFilterStart(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Start, d, s, p, AverageRow);
}
int32_t AvgFilterCont(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Continue, d, s, p, AverageRow);
}
int32_t AvgFilterEnd(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Finish, d, s, p, AverageRow);
}
int32_t AvgFilter(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<NeighbourParams>(StreamPhase::Whole, d, s, p, AverageRow);
}

// ---- Binary filter and isolated dots ----

int32_t BinFilterStart(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  // For this filter lLevel is a mask of kBinFilter bits, not a strength: each bit switches on one
  // step in BinFilterPixel, and with none of them set the samples come out unchanged.
  return Stream<BinFilterParams>(StreamPhase::Start, d, s, p, BinFilterRow);
}
int32_t BinFilterCont(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<BinFilterParams>(StreamPhase::Continue, d, s, p, BinFilterRow);
}
int32_t BinFilterEnd(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<BinFilterParams>(StreamPhase::Finish, d, s, p, BinFilterRow);
}
int32_t BinFilter(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Stream<BinFilterParams>(StreamPhase::Whole, d, s, p, BinFilterRow);
}

// A null destination: the blocks are cleaned in place, none held back.
// A block call without destination is a sizing call: it answers the lines the same call with a
// destination would give out and changes nothing. A whole call without one works in place.
int32_t EraseDots(StreamPhase phase, IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Guarded([&] {
    auto& record = RecordOf<EraseDotParams>(p);
    if (!s) throw BadFormat{};
    StreamFilter& stream = StreamOf(record.hHandle);
    if (!d && phase != StreamPhase::Whole) return stream.LinesGivenOut(phase, *s);
    // The row kernel's level is 1 where the clear bits are black: a normal source.
    const int32_t lClearIsBlack = record.lSourcePolarity ? 0 : 1;
    // With a null destination the phase can only be Whole here, so the source becomes its own
    // destination and the phase InPlace. Polarity 0 gives level 1, where a lone clear bit among
    // set ones is set; any other polarity gives level 0, where a lone set bit is cleared. Unlike
    // Stream, this leaves lLine alone.
    return stream.Run(d ? phase : StreamPhase::InPlace, d ? d : s, s, EraseDotRow, lClearIsBlack);
  });
}
int32_t EraseDotStart(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) { return EraseDots(StreamPhase::Start, d, s, p); }
int32_t EraseDotCont(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) { return EraseDots(StreamPhase::Continue, d, s, p); }
int32_t EraseDotEnd(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) { return EraseDots(StreamPhase::Finish, d, s, p); }
int32_t EraseDot(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) { return EraseDots(StreamPhase::Whole, d, s, p); }

// ---- Binarising ----

int32_t BinalizeRectEx(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Guarded([&] {
    if (!d || !s) throw BadFormat{};
    return BinalizeRect(*d, *s, RecordOf<BinalizeParams>(p));
  });
}
int32_t CreateBinalizeHandle(void* p) {
  return Guarded([&] {
    auto& record = RecordOf<BinalizeParams>(p);
    // A handle that is not null is kept, so a second create call neither leaks nor resets the
    // state. The record must therefore start with hHandle at null, since any other value is taken
    // for a live BinalizeState.
    if (!record.hHandle) record.hHandle = new BinalizeState;
    return 0;
  });
}
int32_t ReleaseBinalizeHandle(void* p) {
  return Guarded([&] {
    auto& record = RecordOf<BinalizeParams>(p);
    // The handle is a void pointer, so it is cast back to the type that was allocated before its
    // destructor can run. Deleting null does nothing, so a record without a state still answers 0.
    delete static_cast<BinalizeState*>(record.hHandle);
    // Without this a second release would delete the same state twice, and a later create would
    // keep the dead pointer.
    record.hHandle = nullptr;
    return 0;
  });
}
// This runs without Guarded, so the thread's last error is not cleared first.
int32_t BrightnessToSlicelevel(int32_t lBrightness) { return SliceLevelOf(lBrightness); }

// ---- Clip, tone curves, judgements ----

int32_t ClipView(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Guarded([&] {
    if (!d || !s) throw BadFormat{};
    return ClipRect(*d, *s, RecordOf<ClipParams>(p));
  });
}
int32_t GammaFuncEx(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Guarded([&] {
    if (!d || !s) throw BadFormat{};
    return ApplyToneCurves8(*d, *s, RecordOf<GammaParams>(p));
  });
}
int32_t GammaFunc16Ex(IMAGEINFOHEADER* d, IMAGEINFOHEADER* s, void* p) {
  return Guarded([&] {
    if (!d || !s) throw BadFormat{};
    return ApplyToneCurves16(*d, *s, RecordOf<GammaParams>(p));
  });
}
// The unnamed third argument is accepted and ignored; removing it would shift the later arguments
// for callers. There is no record to check, so pTable reaches BuildToneCurve as it came.
int32_t GetGammaData(BYTE* pTable, int32_t lEntries, int32_t, int32_t lParam, int32_t lBrightness,
                     int32_t lContrast) {
  return Guarded([&] { return BuildToneCurve(pTable, lEntries, lParam, lBrightness, lContrast); });
}
int32_t NegaPosiJudge(void* p) {
  // The median is scaled to 0..255 before it is compared with 128: in 1024 bins a median at bin
  // 500 becomes 500 * 255 / 1023 = 124, which counts as a negative. Null counts or fewer than two
  // bins fail with BadFormat.
  return Guarded([&] { return JudgeNegative(RecordOf<HistogramParams>(p)); });
}
int32_t Hist2Brightness(void* p) {
  // In polarity mode 2 with 256 bins, a 95 % level of 215 gives 128 + (255 - 215) / 2 = 148, plus
  // lAdjustment. The result is clamped to 1..255, so -1 can only mean failure.
  return Guarded([&] { return BrightnessOf(RecordOf<HistogramParams>(p)); });
}
// Kept out of Guarded, which would zero the code before it could be read. Ask on the thread whose
// call failed, before its next guarded call.
int32_t IpGetLastError() { return LastError(); }

// ---- Detections ----

int32_t IsBlankPageEx2(IMAGEINFOHEADER* h, void* p) {
  return Guarded([&] {
    if (!h) throw BadFormat{};
    return CountMarks(*h, RecordOf<BlankPageParams>(p));
  });
}
// The found rectangle's address, or null with the thread's error.
int32_t* FindPaperRect(IMAGEINFOHEADER* h, void* p, bool bFrame) {
  // Stays null when the body throws at any point, since it is set last. Guarded's own result is
  // dropped because the pointer alone tells success from failure.
  int32_t* pRect = nullptr;
  Guarded([&] {
    if (!h) throw BadFormat{};
    auto& record = RecordOf<DetectWidthParams>(p);
    if (!FindPaper(*h, record, bFrame)) throw BadFormat{};
    // The address lies inside the caller's record, so there is nothing to free and it holds only
    // as long as that record does.
    pRect = &record.lX;
    return 0;
  });
  return pRect;
}
int32_t* DetectWidth(IMAGEINFOHEADER* h, void* p) { return FindPaperRect(h, p, false); }
int32_t* DetectWaku(IMAGEINFOHEADER* h, void* p) { return FindPaperRect(h, p, true); }
int32_t DetectOutline(IMAGEINFOHEADER* h, void* p) {
  return Guarded([&] {
    if (!h) throw BadFormat{};
    // The outline stays with the record after this call, for ImageMask to use, until
    // ReleaseOutline is called on the same record.
    FindOutline(*h, RecordOf<OutlineParams>(p));
    return 0;
  });
}
int32_t ImageMask(IMAGEINFOHEADER* h, void* p) {
  return Guarded([&] {
    if (!h) throw BadFormat{};
    // DetectOutline must have run on the same record first. The caller's own image is painted.
    MaskOutside(*h, RecordOf<OutlineParams>(p));
    return 0;
  });
}
int32_t ReleaseOutline(void* p) {
  return Guarded([&] {
    ReleaseOutlineOf(RecordOf<OutlineParams>(p));
    return 0;
  });
}

}  // namespace

using km::platform::Export;
// The functions sit in an unnamed namespace, so this table is what makes them reachable by name.
// The handle templates are listed once per filter, each with the record type that RecordOf checks.
KM_MODULE_EXPORTS(nullptr, nullptr,
                  Export("IpGetLastError", &IpGetLastError),
                  Export("EdgeFuncStartEx", &EdgeFuncStartEx), Export("EdgeFuncContEx", &EdgeFuncContEx),
                  Export("EdgeFuncFinishEx", &EdgeFuncFinishEx), Export("EdgeFuncEx", &EdgeFuncEx),
                  Export("CreateEdgeFuncHandle", &CreateHandle<NeighbourParams>),
                  Export("ReleaseEdgeFuncHandle", &ReleaseHandle<NeighbourParams>),
                  Export("MedianFuncStart", &MedianFuncStart), Export("MedianFuncCont", &MedianFuncCont),
                  Export("MedianFuncFinish", &MedianFuncFinish), Export("MedianFunc", &MedianFunc),
                  Export("CreateMedianFuncHandle", &CreateHandle<NeighbourParams>),
                  Export("ReleaseMedianFuncHandle", &ReleaseHandle<NeighbourParams>),
                  Export("AvgFilterStart", &AvgFilterStart), Export("AvgFilterCont", &AvgFilterCont),
                  Export("AvgFilterEnd", &AvgFilterEnd), Export("AvgFilter", &AvgFilter),
                  Export("ReleaseAvgFilterHandle", &ReleaseHandle<NeighbourParams>),
                  Export("BinFilterStart", &BinFilterStart), Export("BinFilterCont", &BinFilterCont),
                  Export("BinFilterEnd", &BinFilterEnd), Export("BinFilter", &BinFilter),
                  Export("ReleaseBinFilterHandle", &ReleaseHandle<BinFilterParams>),
                  Export("EraseDotStart", &EraseDotStart), Export("EraseDotCont", &EraseDotCont),
                  Export("EraseDotEnd", &EraseDotEnd), Export("EraseDot", &EraseDot),
                  Export("ReleaseEraseDotHandle", &ReleaseHandle<EraseDotParams>),
                  Export("BinalizeRectEx", &BinalizeRectEx), Export("CreateBinalizeHandle", &CreateBinalizeHandle),
                  Export("ReleaseBinalizeHandle", &ReleaseBinalizeHandle),
                  Export("BrightnessToSlicelevel", &BrightnessToSlicelevel),
                  Export("ClipView", &ClipView), Export("GammaFuncEx", &GammaFuncEx),
                  Export("GammaFunc16Ex", &GammaFunc16Ex), Export("GetGammaData", &GetGammaData),
                  Export("NegaPosiJudge", &NegaPosiJudge), Export("Hist2Brightness", &Hist2Brightness),
                  Export("IsBlankPageEx2", &IsBlankPageEx2), Export("DetectWidth", &DetectWidth),
                  Export("DetectWaku", &DetectWaku), Export("DetectOutline", &DetectOutline),
                  Export("ImageMask", &ImageMask), Export("ReleaseOutline", &ReleaseOutline))
