// Page geometry: the deskew through the maker's image-rotation library ("ImgSpin.dll", reached
// through CImageRotate) and the stretch of an 8-bit grey page by step tables.
#pragma once

#include <cstdint>

#include "classlib/ImageInfo.h"
#include "driver/object/PointerRecords.h"
#include "driver/vscan/DllLoader.h"
#include "platform/interfaces/imgspin.h"

class CRegistryKey;

// One deskew of one page. Constructing it loads "ImgSpin.dll" through the shared-files loader
// and binds its three functions, all required: without the library it throws kLibraryMissing and
// shows nothing (the deskew step goes on without deskewing); a missing function is CDllLoader's
// -4703 with its report. Destroying it frees the library.
//
// IpFunc and IpFuncEx take the source by reference: on success the source is deleted and the new
// image is stored in result; on failure the source stays valid with the caller and result is
// untouched. Both answer 0, -1 (paper under 64 pixels either way, nFitTo other than 0 and 1, the
// library's failure or the forced failure of "DebugDeskewError"), or ZON_ERR_NOMEM.
class CImageRotate : public CDllLoader {
 public:
  // Thrown, without a report, when "ImgSpin.dll" cannot be loaded.
  static constexpr int32_t kLibraryMissing = -4505;

  CImageRotate();
  ~CImageRotate() override = default;
  const char* GetLibName() override { return "ImgSpin.dll"; }

  // The corners in pixels of a page of iResolution dpi (value x iResolution / unit, truncated),
  // the slant and the exactness copied; nFitTo 0 rotates into the page's size, 1 fits the page
  // into it. Always true.
  bool SetInfo(const DESKEW_INFO& info, int32_t iResolution, int32_t nFitTo);
  // Into an image of the source's format and size (white, or clear bits at 1 bit per pixel).
  int32_t IpFunc(CImageInfo*& pSource, CImageInfo*& pResult);
  // Into an image of the paper's size in the source's depth, pixel order.
  int32_t IpFuncEx(CImageInfo*& pSource, CImageInfo*& pResult);

  // The General key of the driver for the dumps and the forced failure; null: neither.
  void SetRegistryKey(CRegistryKey* pKey) { m_pRegGeneral = pKey; }
  const km::imgspin::RotateParams& Info() const { return m_Info; }
  int32_t FitTo() const { return m_nFitTo; }

 private:
  // The working record of a call with the source's resolution, and the paper's size; false
  // when the paper is not positive or under 64 pixels either way.
  bool PaperOf(const CImageInfo& source, km::imgspin::RotateParams& record, km::imgspin::PaperSize& size);
  void Dump(const char* pszName, const CImageInfo& image);
  // Fills and records the pieces of the working record the images give, and rotates.
  int32_t Run(km::imgspin::RotateParams& record, CImageInfo& source, CImageInfo& destination, int32_t lOutWidth,
              int32_t lOutHeight);

  km::imgspin::GetPaperSizeFn m_pfnGetPaperSize = nullptr;
  km::imgspin::ImgRotateFn m_pfnImgRotate3 = nullptr;
  km::imgspin::ImgRotateFn m_pfnImgRotate2 = nullptr;
  km::imgspin::RotateParams m_Info{};
  CRegistryKey* m_pRegGeneral = nullptr;
  int32_t m_nFitTo = 0;
};

namespace km::driver::imaging {

// Fills the B entries of pTable with how many of A samples belong to each of B (B <= A, both at
// least 1): a Bresenham walk whose entries add up to A (A 10, B 5: 2 2 2 2 2; A 7, B 5:
// 2 1 2 1 1; A 11, B 3: 2 5 4).
void MakeStepTable(uint32_t* pTable, int32_t A, int32_t B);

// Scales an 8-bit, one-sample source into the destination's size (made by the caller, same
// depth): enlarging replicates pixels and lines by the step tables, reducing averages their
// boxes with rounding, and a size that grows one way and shrinks the other goes through a
// temporary image (the width first). 1 on success, 0 when a work buffer cannot be had.
int32_t StretchImage(CImageInfo& dst, const CImageInfo& src);
// The enlarging half (neither dimension shrinks).
int32_t EnlargeImage(CImageInfo& dst, const CImageInfo& src);

}  // namespace km::driver::imaging
