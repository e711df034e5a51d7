// The detection binders: steps of the page flow (CStepDll) that bind one detection of the
// maker's libraries and call it once per image. Constructing a binder loads its library and
// binds its functions (all required: a missing library or function is CDllLoader's -4702 or
// -4703); destroying it frees the library. None of them throws on a library result: callers
// judge the results.
//
// Three binders state the image they need (1 bit, 1 sample, dither 0) and the setting that
// switches them on, which the heaviest-image selection uses to choose the scan format.
#pragma once

#include <cstdint>

#include "driver/filter/FilterSteps.h"
#include "platform/interfaces/imageheader.h"
#include "platform/interfaces/orient20.h"
#include "platform/interfaces/ruvip.h"

// The resolution of the 1-bit page the blank-page test looks at.
inline constexpr int32_t kBlankPageResolution = 100;
// The resolution the text-direction recognition asks for.
inline constexpr int32_t kDirectionResolution = 300;

// The blank-page mark count ("IsBlankPageEx2"). Record: a (the x position from which marks are
// counted) in the low half of its sixth field with the library's limit 30000 in the high half, b
// (the grey level) in its fourth, the polarity flag in its seventh.
class CBlankPageDll : public CStepDll {
 public:
  CBlankPageDll(int32_t a, int32_t b, int32_t lPolarity);
  // The library's answer; the mark count is in Record().lMarks. Images that are not 1 bit get
  // the opposite of the constructor's polarity.
  virtual int32_t IsBlankPage(IMAGEINFOHEADER* pHeader);
  km::ruvip::BlankPageParams& Record() { return m_Record; }

  bool HasImageRequest() override { return true; }
  FILTERIMAGEREQUEST* GetImageRequest() override;
  int32_t GetTagId() override { return 0x1540; }  // TagBlankSkip

 private:
  km::ruvip::DetectFn m_pfnIsBlankPageEx2 = nullptr;
  km::ruvip::BlankPageParams m_Record{};
  int32_t m_lPolarity;
};

// The paper's width ("DetectWidth") or frame ("DetectWaku") on the backing.
class CDetectWidthDll : public CStepDll {
 public:
  explicit CDetectWidthDll(bool bUseWidth);
  void SetDefaultRect(int32_t x, int32_t y, int32_t lWidth, int32_t lHeight);
  void SetMargins(int32_t a, int32_t b);
  void SetThreshold(int32_t n);
  // The selected function's answer. The detected rectangle: what the answer points to (all 0
  // for null); a width of 0 takes the default x and width, a height of 0 the default y and
  // height.
  virtual int32_t* Detect(IMAGEINFOHEADER* pHeader);
  void ExpandRect(int32_t dx, int32_t dy);
  // Holds the detected rectangle to the given one.
  void ClipRect(int32_t x, int32_t y, int32_t lWidth, int32_t lHeight);
  int32_t X() const { return m_lX; }
  int32_t Y() const { return m_lY; }
  int32_t Width() const { return m_lWidth; }
  int32_t Height() const { return m_lHeight; }
  km::ruvip::DetectWidthParams& Record() { return m_Record; }

  bool HasImageRequest() override { return true; }
  FILTERIMAGEREQUEST* GetImageRequest() override;
  int32_t GetTagId() override { return 0x57B; }  // TagAutoSize

 private:
  int32_t m_lX = 0, m_lY = 0, m_lWidth = 0, m_lHeight = 0;
  km::ruvip::DetectRectFn m_pfnDetectWaku = nullptr;
  km::ruvip::DetectRectFn m_pfnDetectWidth = nullptr;
  km::ruvip::DetectRectFn m_pfnSelected = nullptr;
  km::ruvip::DetectWidthParams m_Record{};
  int32_t m_lDefaultX = 0, m_lDefaultY = 0, m_lDefaultWidth = 0, m_lDefaultHeight = 0;
};

// The paper's outline and the mask outside it. The library's outline data is given back when
// the binder goes.
class COutlineDll : public CStepDll {
 public:
  COutlineDll();
  ~COutlineDll() override;
  void SetOutlineValues(int32_t a, int32_t b);
  void SetOutlineParamA(int32_t n);
  void SetOutlineParamB(int32_t n);
  // True when the library answers 0.
  virtual bool DetectOutline(IMAGEINFOHEADER* pHeader);
  virtual bool MaskImage(IMAGEINFOHEADER* pHeader);
  km::ruvip::OutlineParams& Record() { return m_Record; }

 private:
  km::ruvip::DetectFn m_pfnDetectOutline = nullptr;
  km::ruvip::DetectFn m_pfnImageMask = nullptr;
  km::ruvip::HandleFn m_pfnReleaseOutline = nullptr;
  km::ruvip::OutlineParams m_Record{};
};

// The text direction of a 1-bit page ("orient20.dll").
class CRecognizeDirectionDll : public CStepDll {
 public:
  CRecognizeDirectionDll();
  const char* GetLibName() override { return "orient20.dll"; }
  // *plDirection := 0, then what the library finds: how far the text is turned clockwise, in
  // degrees (0, 90, 180 or 270); the library's answer (0 when it found a direction). The page is
  // 1 bit in its normal polarity; a header that is not 1 bit, 1 sample is reported (and passed on).
  virtual int32_t Recognize(IMAGEINFOHEADER* pHeader, int32_t* plDirection);

  bool HasImageRequest() override { return true; }
  FILTERIMAGEREQUEST* GetImageRequest() override;
  int32_t GetTagId() override { return 0x730; }  // RecognizeDirection

 private:
  km::orient20::RecognizeDirectionFn m_pfnRecognize = nullptr;
};
