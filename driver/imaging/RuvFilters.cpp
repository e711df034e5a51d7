// The block-filter wrappers of the general image-processing library.
#include "driver/imaging/RuvFilters.h"

#include <algorithm>

#include "classlib/ByteUtils.h"
#include "classlib/SampleRoutines.h"
#include "kit/base/ZonCodes.h"

namespace {

using namespace km::ruvip;

template <class Record>
void SizeRecord(Record& record) {
  // Value-initialising first gives the fields no constructor sets a defined start. The size has to
  // be written after this assignment, which would otherwise wipe it.
  record = Record{};
  record.dwSize = sizeof(Record);
}

IMAGEINFOHEADER* HeaderOf(CImageInfo* pImage) { return pImage ? pImage->GetHeader() : nullptr; }

}  // namespace

// A null pDst reaches the library as a null destination header. The error check follows the call
// directly, before any other library call, and leaves by exception, so a caller that gets a result
// back knows that no error was reported.
int32_t CRuvBlockFilter::Checked(FilterFn fn, CImageInfo* pDst, CImageInfo& src, void* pParams) {
  const int32_t lResult = fn(HeaderOf(pDst), src.GetHeader(), pParams);
  CheckLibraryError();
  return lResult;
}

// ---- 3x3 filters ----

CNeighbourFilter::CNeighbourFilter(int32_t lLevel, const Names& names, bool bResetOnStart)
    : CRuvBlockFilter(nullptr), m_bResetOnStart(bResetOnStart) {
  TraceLife(names.className, "constructor");
  SizeRecord(m_Params);
  m_Params.lLevel = lLevel;
  m_pfnStart = Bind<FilterFn>(names.start);
  m_pfnCont = Bind<FilterFn>(names.cont);
  m_pfnFinish = Bind<FilterFn>(names.finish);
  m_pfnWhole = Bind<FilterFn>(names.whole);
  // A null create name means the filter has no such export, as with CAvgFilter, and the binding is
  // skipped.
  if (names.create) Bind<HandleFn>(names.create);  // bound, not called: the library makes it on first use
  m_pfnRelease = Bind<HandleFn>(names.release);
}

// The release belongs in this body: it runs before the base class is destroyed, while the bound
// function and the record are both still there.
CNeighbourFilter::~CNeighbourFilter() {
  if (m_pfnRelease) m_pfnRelease(&m_Params);
}

// An image handled in blocks goes through FilterStart, FilterContinue and FilterFinish in that
// order. All three pass the same m_Params, so one object can work on only one image at a time.
// Filter takes a whole image in a single call.
int32_t CNeighbourFilter::FilterStart(CImageInfo& dst, CImageInfo& src) {
  // CEdge and CMedian ask for this reset, so a second image does not start from the lines of the
  // first. CAvgFilter passes false, and its value stays as it was.
  if (m_bResetOnStart) SetLines(0);
  return Checked(m_pfnStart, &dst, src, &m_Params);
}
int32_t CNeighbourFilter::FilterContinue(CImageInfo& dst, CImageInfo& src) {
  return Checked(m_pfnCont, &dst, src, &m_Params);
}
int32_t CNeighbourFilter::FilterFinish(CImageInfo& dst, CImageInfo& src) {
  return Checked(m_pfnFinish, &dst, src, &m_Params);
}
int32_t CNeighbourFilter::Filter(CImageInfo& dst, CImageInfo& src) { return Checked(m_pfnWhole, &dst, src, &m_Params); }

CEdge::CEdge(int32_t lLevel)
    : CNeighbourFilter(lLevel,
                       {"CEdge", "EdgeFuncStartEx", "EdgeFuncContEx", "EdgeFuncFinishEx", "EdgeFuncEx", "CreateEdgeFuncHandle",
                        "ReleaseEdgeFuncHandle"},
                       true) {}
// The trace line is written before the base destructor releases the record's handle.
CEdge::~CEdge() { TraceLife("CEdge", "destructor"); }

CMedian::CMedian()
    : CNeighbourFilter(0,
                       {"CMedian", "MedianFuncStart", "MedianFuncCont", "MedianFuncFinish", "MedianFunc", "CreateMedianFuncHandle",
                        "ReleaseMedianFuncHandle"},
                       true) {}
CMedian::~CMedian() { TraceLife("CMedian", "destructor"); }

CAvgFilter::CAvgFilter(int32_t lLevel)
    : CNeighbourFilter(lLevel,
                       {"CAvgFilter", "AvgFilterStart", "AvgFilterCont", "AvgFilterEnd", "AvgFilter", nullptr,
                        "ReleaseAvgFilterHandle"},
                       false) {}
CAvgFilter::~CAvgFilter() { TraceLife("CAvgFilter", "destructor"); }

// ---- Binary filter and isolated dots ----

CBinFilter::CBinFilter(int32_t lLevel) : CRuvBlockFilter(nullptr) {
  TraceLife("CBinFilter", "constructor");
  SizeRecord(m_Params);
  m_Params.lLevel = lLevel;
  const char* names[4] = {"BinFilterStart", "BinFilterCont", "BinFilterEnd", "BinFilter"};
  // The order of the names fixes the indices: 0 is start, 1 continue, 2 end and 3 the whole image.
  for (int i = 0; i < 4; ++i) m_pfn[i] = Bind<FilterFn>(names[i]);
  m_pfnRelease = Bind<HandleFn>("ReleaseBinFilterHandle");
}
CBinFilter::~CBinFilter() {
  TraceLife("CBinFilter", "destructor");
  if (m_pfnRelease) m_pfnRelease(&m_Params);
}

CIsolateEraseEx::CIsolateEraseEx() : CRuvBlockFilter(nullptr) {
  TraceLife("CIsolateEraseEx", "constructor");
  SizeRecord(m_Params);
  const char* names[4] = {"EraseDotStart", "EraseDotCont", "EraseDotEnd", "EraseDot"};
  for (int i = 0; i < 4; ++i) m_pfn[i] = Bind<FilterFn>(names[i]);
  m_pfnRelease = Bind<HandleFn>("ReleaseEraseDotHandle");
}
CIsolateEraseEx::~CIsolateEraseEx() {
  TraceLife("CIsolateEraseEx", "destructor");
  if (m_pfnRelease) m_pfnRelease(&m_Params);
}

// which indexes m_pfn in the order the constructor bound it: start, continue, end, whole. The
// polarity is set again on each call, because it depends on the source passed in.
int32_t CIsolateEraseEx::Call(int which, CImageInfo& dst, CImageInfo& src, bool bNullEmptyDst) {
  // The record's polarity is the source's inverted flag: 1 for an inverted image (its set bits
  // are black), 0 for a normal one (its clear bits are black).
  m_Params.lSourcePolarity = src.IsInverted() ? 1 : 0;
  CImageInfo* pDst = &dst;
  // Only with bNullEmptyDst is a destination lacking a header or a buffer turned into null;
  // Checked then hands the library a null header instead of an empty image.
  if (bNullEmptyDst && (!dst.GetHeader() || !dst.Buffer())) pDst = nullptr;
  return Checked(m_pfn[which], pDst, src, &m_Params);
}

// ---- Binarising ----

CBinalise::CBinalise(int32_t lMode, int32_t lBrightness, int32_t lSliceLevel) : CRuvBlockFilter(nullptr) {
  TraceLife("CBinalise", "constructor");
  SizeRecord(m_Params);
  m_pfnBinalize = Bind<FilterFn>("BinalizeRectEx");
  auto create = Bind<HandleFn>("CreateBinalizeHandle");
  m_pfnRelease = Bind<HandleFn>("ReleaseBinalizeHandle");
  auto slice = Bind<BrightnessToSlicelevelFn>("BrightnessToSlicelevel");
  // A mode of -1 keeps the record's initial mode and creates no handle here. For another mode the
  // order matters: the old handle is released, the mode stored, and only then the new handle
  // created from the record.
  if (lMode != -1) {
    m_pfnRelease(&m_Params);
    m_Params.lMode = lMode;
    create(&m_Params);
  }
  m_Params.lSliceLevel = m_Params.lEffectiveSlice = slice(lBrightness);
  // An explicit slice level replaces only the effective value. If the brightness gives 100 and
  // lSliceLevel is 140, lSliceLevel in the record stays 100 and lEffectiveSlice becomes 140. A
  // negative argument means that none was given.
  if (lSliceLevel >= 0) m_Params.lEffectiveSlice = lSliceLevel;
}
CBinalise::~CBinalise() {
  TraceLife("CBinalise", "destructor");
  if (m_pfnRelease) m_pfnRelease(&m_Params);
}

// ---- Clip ----

CClipImage::CClipImage() : CRuvBlockFilter(nullptr) {
  TraceLife("CClipImage", "constructor");
  SizeRecord(m_Params);
  m_pfnClip = Bind<FilterFn>("ClipView");
}
CClipImage::~CClipImage() { TraceLife("CClipImage", "destructor"); }

// ---- Tone curves ----

CGamma::CGamma(int32_t lBits, const BYTE* pRed, const BYTE* pGreen, const BYTE* pBlue, int32_t lLength)
    : CRuvBlockFilter(nullptr), m_lEntries(0) {
  TraceLife("CGamma", "constructor");
  if (lBits == 8) {
    m_pfnGamma = Bind<FilterFn>("GammaFuncEx");
  } else if (lBits == 12 || lBits == 16) {
    m_pfnGamma = Bind<FilterFn>("GammaFunc16Ex");
  } else {
    // No curve function for this depth: refused as an export the library lacks.
    GetProc(lBits == 0 ? "GammaFunc0Ex" : "GammaFuncNEx", true);
  }
  m_pfnGetGammaData = Bind<GetGammaDataFn>("GetGammaData");
  // One entry per sample value: 256 for 8 bits, 4096 for 12, 65536 for 16. It must be set before
  // LoadTable, which sizes the tables by it.
  m_lEntries = IntPower(2, static_cast<uint32_t>(lBits));
  const BYTE* sources[3] = {pRed, pGreen, pBlue};
  for (int i = 0; i < 3; ++i) LoadTable(m_Tables[i], sources[i], lLength);
  SizeRecord(m_Params);
  // The record points into the vectors, so this comes after they have their size. Later loads
  // resize to the same count, which does not move the storage, and the pointers stay valid.
  m_Params.pRed = m_Tables[0].data();
  m_Params.pGreen = m_Tables[1].data();
  m_Params.pBlue = m_Tables[2].data();
  m_Params.lEntries = m_lEntries;
}

CGamma::~CGamma() { TraceLife("CGamma", "destructor"); }

// A table of full length is copied, and one a 16th or a 256th of that length is stretched. Null
// data or any other length gives the linear curve, without an error.
void CGamma::LoadTable(std::vector<BYTE>& table, const BYTE* data, int32_t lLength) {
  const int32_t n = m_lEntries;
  try {
    table.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
  if (data && lLength == n) {
    std::copy(data, data + n, table.begin());
  } else if (data && lLength > 0 && (lLength * 16 == n || lLength * 256 == n)) {
    // The factor is whole here: 256 bytes for 4096 entries give 16, and for 65536 entries 256.
    ReplicateBytes(table.data(), data, static_cast<DWORD>(lLength), static_cast<DWORD>(n / lLength));
  } else {
    // Linear: (2 i (upper - lower) + n - 1) / (2 n - 2), lower 0, upper 255.
    for (int32_t i = 0; i < n; ++i) {
      // Adding n - 1, half the divisor, rounds to nearest. With n = 256 entry i is i itself; with
      // n = 4096 entry 8 gives 8175 / 8190 = 0 and entry 9 gives 8685 / 8190 = 1. The 64-bit
      // factors keep the product from overflowing at 65536 entries.
      table[static_cast<size_t>(i)] = static_cast<BYTE>((2LL * i * 255 + n - 1) / (2LL * n - 2));
    }
  }
}

// data must hold 256 bytes whatever the depth. Null leaves the table alone and just returns it;
// the pointer belongs to this object.
BYTE* CGamma::LoadRedTable(const BYTE* data) {
  if (data) LoadTable(m_Tables[0], data, 256);
  return m_Tables[0].data();
}

void CGamma::OffsetTables(int32_t lDelta) {
  for (auto& table : m_Tables) {
    // Clamping loses the difference at the ends, so an opposite offset need not undo this one: 250
    // plus 10 becomes 255, and minus 10 then gives 245.
    for (BYTE& v : table) v = static_cast<BYTE>(std::clamp(v + lDelta, 0, 255));
  }
}

void CGamma::ComplementTables() {
  for (auto& table : m_Tables) InvertBytes(table.data(), static_cast<DWORD>(table.size()));
}

void CGamma::GetGammaData(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  for (auto& table : m_Tables) {
    // All three tables are overwritten with a curve from the same arguments. A nonzero e is passed
    // on as a flag added to c.
    m_pfnGetGammaData(table.data(), m_lEntries, a, b, e ? c + kGammaNegativeFlag : c, d);
  }
}

int32_t CGamma::Filter(CImageInfo& dst, CImageInfo& src) {
  return m_pfnGamma(dst.GetHeader(), src.GetHeader(), &m_Params);
}

// ---- Histogram judgements ----

CNPJudge::CNPJudge() : CRuvBlockFilter("ruvip.dll") {
  SizeRecord(m_Params);
  m_pfnJudge = Bind<ParamsFn>("NegaPosiJudge");
}

bool CNPJudge::Judge(const CHistogram& histogram) {
  // The counts are borrowed from the histogram, not copied, so the record is filled anew for each
  // judgement and the histogram must outlive the call.
  m_Params.pCounts = histogram.GetCounts();
  m_Params.lBins = static_cast<int32_t>(histogram.Entries());
  // Any answer but the negative one counts as true.
  return m_pfnJudge(&m_Params) != kJudgeNegative;
}

CAutoExposure::CAutoExposure() : CRuvBlockFilter("ruvip.dll") {
  SizeRecord(m_Params);
  m_pfnBrightness = Bind<ParamsFn>("Hist2Brightness");
}

int32_t CAutoExposure::GetBrightness(const CHistogram& histogram) {
  m_Params.pCounts = histogram.GetCounts();
  m_Params.lBins = static_cast<int32_t>(histogram.Entries());
  return m_pfnBrightness(&m_Params);
}
