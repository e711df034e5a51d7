// The wrappers of the maker's libraries other than the general one that the 1-bit steps use:
// the adaptive binariser (CTonemark, "tnlib32.dll"), the table binariser (CTableOutEx,
// "BinTable_Ex.dll") and the punch-hole remover (CImgDeleteHole, "ImgWork.dll"). Each loads its
// library when constructed (CRuvLibrary, with its -4702 and -4703) and frees it when it goes;
// none checks the library's last error: the library's answer goes back to the caller as it is.
#pragma once

#include <cstdint>

#include "driver/imaging/RuvFilters.h"
#include "platform/interfaces/bintable.h"
#include "platform/interfaces/imgwork.h"
#include "platform/interfaces/tnlib32.h"

// The adaptive binariser. A job opens on the page's first block (FilterStart, Filter) and closes
// on its last (FilterFinish, Filter); each block is binarised with the job's parameter block and
// the destination's pixels complemented (the library writes light as a set bit). A job that the
// library cannot open leaves handle 0: the blocks are binarised without one, and nothing is
// closed. The library keeps a hidden icon window; when there is none, the system's text of the
// last error is shown in a box captioned "Error" (and construction goes on).
class CTonemark : public CRuvBlockFilter {
 public:
  CTonemark();
  ~CTonemark() override;
  const char* GetClassName() override { return "CTonemark"; }
  int32_t FilterStart(CImageInfo& dst, CImageInfo& src) override;
  int32_t FilterContinue(CImageInfo& dst, CImageInfo& src) override;
  int32_t FilterFinish(CImageInfo& dst, CImageInfo& src) override;
  int32_t Filter(CImageInfo& dst, CImageInfo& src) override;
  km::tnlib32::TonemarkParams& Params() { return m_Params; }
  bool IsJobOpen() const { return m_bJobOpen != 0; }
  int32_t JobHandle() const { return m_lJob; }

 private:
  void OpenJob();
  int32_t Binarize(CImageInfo& dst, CImageInfo& src);
  void CloseJob();

  int32_t m_lJob = 0;
  BYTE m_bJobOpen = 0;
  km::tnlib32::StartJobFn m_pfnStartJob = nullptr;
  km::tnlib32::SetParameterFn m_pfnSetParameter = nullptr;
  km::tnlib32::BinarizeFn m_pfnBinarize = nullptr;
  km::tnlib32::EndJobFn m_pfnEndJob = nullptr;
  km::tnlib32::VersionFn m_pfnVersion = nullptr;
  km::tnlib32::TonemarkParams m_Params;
};

// The table binariser: every block call binarises the whole source it is given. An answer of 1
// (the library wrote light as a set bit) leaves the destination switched to inverted polarity.
class CTableOutEx : public CRuvBlockFilter {
 public:
  CTableOutEx();
  ~CTableOutEx() override;
  const char* GetClassName() override { return "CTableOutEx"; }
  void SetBrightness(int32_t n) { m_lBrightness = n; }
  int32_t GetBrightness() const { return m_lBrightness; }
  int32_t FilterStart(CImageInfo& dst, CImageInfo& src) override { return Binarize(dst, src); }
  int32_t FilterContinue(CImageInfo& dst, CImageInfo& src) override { return Binarize(dst, src); }
  int32_t FilterFinish(CImageInfo& dst, CImageInfo& src) override { return Binarize(dst, src); }
  int32_t Filter(CImageInfo& dst, CImageInfo& src) override { return Binarize(dst, src); }

 private:
  int32_t Binarize(CImageInfo& dst, CImageInfo& src);
  km::bintable::TableBinaFn m_pfnTableBina = nullptr;
  int32_t m_lBrightness = 0;
};

// The punch-hole remover. Images handed to it are normalised in place first: a 1-bit image is
// switched to inverted polarity (black as a set bit), a deeper one to normal. The results are
// 0, or -1 when the library failed or the image is not 1 bit (never thrown). Its image request:
// 1 bit, 1 sample, 100 dpi, dither 0, for the setting TagDeleteHole (0x763).
class CImgDeleteHole : public CRuvBlockFilter {
 public:
  CImgDeleteHole();
  CImgDeleteHole(int32_t a, int32_t b);
  ~CImgDeleteHole() override;
  // Hole deletion from src into dst.
  int32_t Filter(CImageInfo& dst, CImageInfo& src) override;
  // The same, only where mask allows it.
  int32_t DeleteHolesMasked(CImageInfo& dst, CImageInfo& mask, CImageInfo& src);
  // In place; mode 0 or 1.
  int32_t DeleteHoles1(CImageInfo& image, int32_t lMode);

  bool HasImageRequest() override { return true; }
  FILTERIMAGEREQUEST* GetImageRequest() override;
  int32_t GetTagId() override { return 0x763; }

 protected:
  // A state word (-1) and the two values of the second constructor: kept for models that read
  // them; no operation here does.
  int32_t m_lState = -1;
  int32_t m_lValueA = 0;
  int32_t m_lValueB = 0;

 private:
  void Bind();
  km::imgwork::DeleteHole1Fn m_pfnDeleteHole1 = nullptr;
  km::imgwork::DeleteHole2Fn m_pfnDeleteHole2 = nullptr;
};
