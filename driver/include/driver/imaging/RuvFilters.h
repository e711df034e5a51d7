// The block-filter wrappers of the general image-processing library ("RUVIP.DLL"). Each binds
// its exports (all required) when constructed, keeps its library parameter record from block to
// block, calls the library with (destination header, source header, record) and, except CGamma,
// checks the library's error after every call (CRuvLibrary::CheckLibraryError). The block calls
// are FilterStart (first block of several), FilterContinue, FilterFinish (last block) and Filter
// (a page in one block); those a wrapper does not have answer 0 and do nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/Histogram.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterSteps.h"
#include "driver/imaging/RuvLibrary.h"
#include "platform/interfaces/ruvip.h"

// The four block calls and the line counter come from RuvCFilter, which the filter chains keep
// in their filter-object table; the library half from CRuvLibrary.
class CRuvBlockFilter : public RuvCFilter, public CRuvLibrary {
 public:
  explicit CRuvBlockFilter(const char* pszLibName) : CRuvLibrary(pszLibName) {}
  const char* GetClassName() override { return CRuvLibrary::GetClassName(); }
  bool IsLibraryMissing() override { return CRuvLibrary::IsLibraryMissing(); }

 protected:
  // Calls fn and checks the library's error; returns fn's result.
  int32_t Checked(km::ruvip::FilterFn fn, CImageInfo* pDst, CImageInfo& src, void* pParams);
};

// A 3x3 filter that streams block by block: start, continue, finish and whole exports, and the
// release of the library's handle when the wrapper goes.
class CNeighbourFilter : public CRuvBlockFilter {
 public:
  int32_t FilterStart(CImageInfo& dst, CImageInfo& src) override;
  int32_t FilterContinue(CImageInfo& dst, CImageInfo& src) override;
  int32_t FilterFinish(CImageInfo& dst, CImageInfo& src) override;
  int32_t Filter(CImageInfo& dst, CImageInfo& src) override;
  int32_t SetLines(int32_t n) override {
    m_Params.lLine = n;
    return GetLines();
  }
  int32_t GetLines() override { return m_Params.lLine; }
  const km::ruvip::NeighbourParams& Params() const { return m_Params; }

 protected:
  struct Names {
    const char* className;
    const char* start;
    const char* cont;
    const char* finish;
    const char* whole;
    const char* create;  // null: none
    const char* release;
  };
  CNeighbourFilter(int32_t lLevel, const Names& names, bool bResetOnStart);
  ~CNeighbourFilter() override;

 private:
  km::ruvip::NeighbourParams m_Params{};
  km::ruvip::FilterFn m_pfnStart = nullptr;
  km::ruvip::FilterFn m_pfnCont = nullptr;
  km::ruvip::FilterFn m_pfnFinish = nullptr;
  km::ruvip::FilterFn m_pfnWhole = nullptr;
  km::ruvip::HandleFn m_pfnRelease = nullptr;
  bool m_bResetOnStart;
};

class CEdge : public CNeighbourFilter {
 public:
  explicit CEdge(int32_t lLevel);
  ~CEdge() override;
  const char* GetClassName() override { return "CEdge"; }
};

class CMedian : public CNeighbourFilter {
 public:
  CMedian();
  ~CMedian() override;
  const char* GetClassName() override { return "CMedian"; }
};

class CAvgFilter : public CNeighbourFilter {
 public:
  explicit CAvgFilter(int32_t lLevel);
  ~CAvgFilter() override;
  const char* GetClassName() override { return "CAvgFilter"; }
};

class CBinFilter : public CRuvBlockFilter {
 public:
  explicit CBinFilter(int32_t lLevel);
  ~CBinFilter() override;
  const char* GetClassName() override { return "CBinFilter"; }
  int32_t FilterStart(CImageInfo& dst, CImageInfo& src) override { return Checked(m_pfn[0], &dst, src, &m_Params); }
  int32_t FilterContinue(CImageInfo& dst, CImageInfo& src) override { return Checked(m_pfn[1], &dst, src, &m_Params); }
  int32_t FilterFinish(CImageInfo& dst, CImageInfo& src) override { return Checked(m_pfn[2], &dst, src, &m_Params); }
  int32_t Filter(CImageInfo& dst, CImageInfo& src) override { return Checked(m_pfn[3], &dst, src, &m_Params); }

 private:
  km::ruvip::BinFilterParams m_Params{};
  km::ruvip::FilterFn m_pfn[4] = {};
  km::ruvip::HandleFn m_pfnRelease = nullptr;
};

// The source's polarity goes with every call (an inverted image has its black as set bits); a
// destination without pixels on a block call is passed as null, so that the library cleans the
// source in place.
class CIsolateEraseEx : public CRuvBlockFilter {
 public:
  CIsolateEraseEx();
  ~CIsolateEraseEx() override;
  const char* GetClassName() override { return "CIsolateEraseEx"; }
  int32_t FilterStart(CImageInfo& dst, CImageInfo& src) override { return Call(0, dst, src, true); }
  int32_t FilterContinue(CImageInfo& dst, CImageInfo& src) override { return Call(1, dst, src, true); }
  int32_t FilterFinish(CImageInfo& dst, CImageInfo& src) override { return Call(2, dst, src, true); }
  int32_t Filter(CImageInfo& dst, CImageInfo& src) override { return Call(3, dst, src, false); }
  const km::ruvip::EraseDotParams& Params() const { return m_Params; }

 private:
  int32_t Call(int which, CImageInfo& dst, CImageInfo& src, bool bNullEmptyDst);
  km::ruvip::EraseDotParams m_Params{};
  km::ruvip::FilterFn m_pfn[4] = {};
  km::ruvip::HandleFn m_pfnRelease = nullptr;
};

class CBinalise : public CRuvBlockFilter {
 public:
  // mode -1 keeps the library's default mode; a slice level of 0 or more overrides the one the
  // brightness gives.
  CBinalise(int32_t lMode, int32_t lBrightness, int32_t lSliceLevel);
  ~CBinalise() override;
  const char* GetClassName() override { return "CBinalise"; }
  int32_t FilterStart(CImageInfo& dst, CImageInfo& src) override { return Filter(dst, src); }
  int32_t FilterContinue(CImageInfo& dst, CImageInfo& src) override { return Filter(dst, src); }
  int32_t FilterFinish(CImageInfo& dst, CImageInfo& src) override { return Filter(dst, src); }
  int32_t Filter(CImageInfo& dst, CImageInfo& src) override { return Checked(m_pfnBinalize, &dst, src, &m_Params); }
  int32_t SetLines(int32_t n) override {
    m_Params.lLine = n;
    return GetLines();
  }
  int32_t GetLines() override { return m_Params.lLine; }
  const km::ruvip::BinalizeParams& Params() const { return m_Params; }

 private:
  km::ruvip::BinalizeParams m_Params{};
  km::ruvip::FilterFn m_pfnBinalize = nullptr;
  km::ruvip::HandleFn m_pfnRelease = nullptr;
};

class CClipImage : public CRuvBlockFilter {
 public:
  CClipImage();
  ~CClipImage() override;
  const char* GetClassName() override { return "CClipImage"; }
  void SetClipValues(int32_t a, int32_t b) {
    m_Params.lValue1 = a;
    m_Params.lValue2 = b;
  }
  void SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_Params.lX = x;
    m_Params.lY = y;
    m_Params.lWidth = width;
    m_Params.lHeight = height;
  }
  int32_t Filter(CImageInfo& dst, CImageInfo& src) override { return Checked(m_pfnClip, &dst, src, &m_Params); }

 private:
  km::ruvip::ClipParams m_Params{};
  km::ruvip::FilterFn m_pfnClip = nullptr;
};

// Three tone curves of 2^bits entries (8, 12 or 16 bits; any other depth fails as a missing
// export does, -4703), filled from the callers' tables: a table of the full length is copied, one
// of a 16th or a 256th of it has each entry repeated, any other length (or none) gives the
// linear curve.
class CGamma : public CRuvBlockFilter {
 public:
  CGamma(int32_t lBits, const BYTE* pRed, const BYTE* pGreen, const BYTE* pBlue, int32_t lLength);
  ~CGamma() override;
  const char* GetClassName() override { return "CGamma"; }
  int32_t GetTableSize() const { return m_lEntries; }
  // Loads a 256-entry table into red when data is given; the red table either way.
  BYTE* LoadRedTable(const BYTE* data);
  // delta added to every entry, kept to 0..255.
  void OffsetTables(int32_t lDelta);
  void ComplementTables();
  // The library's curve for red, green and blue: (table, entries, a, b, c | negative flag, d).
  void GetGammaData(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
  // The curves from src into dst (unchecked).
  int32_t Filter(CImageInfo& dst, CImageInfo& src) override;
  BYTE* Table(int i) { return m_Tables[i].data(); }

 private:
  void LoadTable(std::vector<BYTE>& table, const BYTE* data, int32_t lLength);
  int32_t m_lEntries;
  std::vector<BYTE> m_Tables[3];
  km::ruvip::GammaParams m_Params{};
  km::ruvip::FilterFn m_pfnGamma = nullptr;
  km::ruvip::GetGammaDataFn m_pfnGetGammaData = nullptr;
};

// Polarity judgement of a histogram: true (positive) unless the library answers 1.
class CNPJudge : public CRuvBlockFilter, public CHistogram {
 public:
  CNPJudge();
  const char* GetClassName() override { return "CNPJudge"; }
  bool Judge(const CHistogram& histogram);

 private:
  km::ruvip::HistogramParams m_Params{};
  km::ruvip::ParamsFn m_pfnJudge = nullptr;
};

// The brightness that suits a histogram.
class CAutoExposure : public CRuvBlockFilter, public CHistogram {
 public:
  CAutoExposure();
  const char* GetClassName() override { return "CAutoExposure"; }
  void SetAdjustment(int32_t lValue) { m_Params.lAdjustment = lValue; }
  // true (a non-zero polarity mode: the page is kept as it is) stores 2, false 1.
  void SetPolarity(bool bPolarity) { m_Params.lPolarityMode = bPolarity ? 2 : 1; }
  int32_t GetBrightness(const CHistogram& histogram);

 private:
  km::ruvip::HistogramParams m_Params{};
  km::ruvip::ParamsFn m_pfnBrightness = nullptr;
};
