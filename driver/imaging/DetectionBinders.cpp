// The detection binders.
#include "driver/imaging/DetectionBinders.h"

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"

namespace {

// The request of a binder: 1 bit, 1 sample, dither 0 at the given resolution.
FILTERIMAGEREQUEST* BiLevelRequest(FILTERIMAGEREQUEST* pRequest, int32_t lResolution) {
  pRequest->lBitsPerSample = 1;
  pRequest->lSamplesPerPixel = 1;
  pRequest->lXResolution = lResolution;
  pRequest->lYResolution = lResolution;
  pRequest->lDitherMode = 0;
  return pRequest;
}

// The cast is unchecked: Fn must match the signature of the export named, or the call through it
// is undefined.
template <class Fn>
Fn BindProc(CDllLoader& loader, const char* pszName) {
  return reinterpret_cast<Fn>(loader.GetProc(pszName, true));
}

}  // namespace

// ---- CBlankPageDll ----

CBlankPageDll::CBlankPageDll(int32_t a, int32_t b, int32_t lPolarity) : m_lPolarity(lPolarity) {
  // The library has to be loaded before its entry can be looked up.
  Load(nullptr);
  m_pfnIsBlankPageEx2 = BindProc<km::ruvip::DetectFn>(*this, "IsBlankPageEx2");
  m_Record.dwSize = sizeof(m_Record);
  m_Record.lLevel = b;
  // The record field has 16 bits, so a must lie within 0 to 65535 to arrive unchanged.
  m_Record.wXPosition = static_cast<uint16_t>(a);
  m_Record.wLimit = 30000;
  m_Record.lPolarity = lPolarity;
}

// Returns the library's own code, or -1 for a null header.
int32_t CBlankPageDll::IsBlankPage(IMAGEINFOHEADER* pHeader) {
  if (!pHeader) return -1;
  CImageInfo view(pHeader);  // sets the header's buffer size from its geometry
  // The polarity is passed as given for 1-bit images and swapped for deeper ones (0 becomes 1,
  // anything else 0). It is worked out from m_lPolarity each time, so repeated calls don't flip it
  // back and forth.
  m_Record.lPolarity = view.Bps() == 1 ? m_lPolarity : (m_lPolarity == 0 ? 1 : 0);
  return m_pfnIsBlankPageEx2(pHeader, &m_Record);
}

FILTERIMAGEREQUEST* CBlankPageDll::GetImageRequest() {
  return BiLevelRequest(CFilterStepBase::GetImageRequest(), kBlankPageResolution);
}

// ---- CDetectWidthDll ----

CDetectWidthDll::CDetectWidthDll(bool bUseWidth) {
  Load(nullptr);
  m_pfnDetectWidth = BindProc<km::ruvip::DetectRectFn>(*this, "DetectWidth");
  m_pfnDetectWaku = BindProc<km::ruvip::DetectRectFn>(*this, "DetectWaku");
  // Both entries take the same arguments, so Detect needs only this one pointer.
  m_pfnSelected = bUseWidth ? m_pfnDetectWidth : m_pfnDetectWaku;
  m_Record.dwSize = sizeof(m_Record);
}

// The fallback Detect uses for an axis on which nothing was found. Set it before calling Detect.
void CDetectWidthDll::SetDefaultRect(int32_t x, int32_t y, int32_t lWidth, int32_t lHeight) {
  m_lDefaultX = x;
  m_lDefaultY = y;
  m_lDefaultWidth = lWidth;
  m_lDefaultHeight = lHeight;
}

void CDetectWidthDll::SetMargins(int32_t a, int32_t b) {
  m_Record.lMarginX = a;
  m_Record.lMarginY = b;
}

void CDetectWidthDll::SetThreshold(int32_t n) { m_Record.lThreshold = n; }

// Stores the found rectangle, then fills each axis with zero extent from the defaults separately.
// A result of {40, 0, 700, 0} with defaults {0, 0, 850, 1100} becomes x 40, width 700, y 0, height
// 1100.
int32_t* CDetectWidthDll::Detect(IMAGEINFOHEADER* pHeader) {
  int32_t* r = m_pfnSelected(pHeader, &m_Record);
  if (r) {
    m_lX = r[0];
    m_lY = r[1];
    m_lWidth = r[2];
    m_lHeight = r[3];
  } else {
    m_lX = m_lY = m_lWidth = m_lHeight = 0;
  }
  if (m_lWidth == 0) {
    m_lX = m_lDefaultX;
    m_lWidth = m_lDefaultWidth;
  }
  if (m_lHeight == 0) {
    m_lY = m_lDefaultY;
    m_lHeight = m_lDefaultHeight;
  }
  // This is the library's raw result, without the defaults. Null tells the caller that the stored
  // rectangle is the default one.
  return r;
}

// Grows the rectangle on both sides, hence the doubled size: x 100, width 200 and dx 10 give x 90,
// width 220. The origin can turn negative, which ClipRect can cut back.
void CDetectWidthDll::ExpandRect(int32_t dx, int32_t dy) {
  m_lX -= dx;
  m_lY -= dy;
  m_lWidth += 2 * dx;
  m_lHeight += 2 * dy;
}

// Cuts left and top first, keeping the far edges in place, because the tests for right and bottom
// use the moved origin. With bounds 0 to 200, x -10 and width 220 become x 0 and width 210, then
// width 200.
void CDetectWidthDll::ClipRect(int32_t x, int32_t y, int32_t lWidth, int32_t lHeight) {
  if (m_lX < x) {
    m_lWidth -= x - m_lX;
    m_lX = x;
  }
  if (m_lY < y) {
    m_lHeight -= y - m_lY;
    m_lY = y;
  }
  if (m_lX + m_lWidth > x + lWidth) m_lWidth = x + lWidth - m_lX;
  if (m_lY + m_lHeight > y + lHeight) m_lHeight = y + lHeight - m_lY;
}

FILTERIMAGEREQUEST* CDetectWidthDll::GetImageRequest() {
  return BiLevelRequest(CFilterStepBase::GetImageRequest(), 100);
}

// ---- COutlineDll ----

COutlineDll::COutlineDll() {
  Load(nullptr);
  m_pfnDetectOutline = BindProc<km::ruvip::DetectFn>(*this, "DetectOutline");
  m_pfnImageMask = BindProc<km::ruvip::DetectFn>(*this, "ImageMask");
  m_pfnReleaseOutline = BindProc<km::ruvip::HandleFn>(*this, "ReleaseOutline");
  m_Record.dwSize = sizeof(m_Record);
}

// Hands back the record that detection and masking worked on. The pointer is tested because the
// entry may not have been bound.
COutlineDll::~COutlineDll() {
  if (m_pfnReleaseOutline) m_pfnReleaseOutline(&m_Record);
}

void COutlineDll::SetOutlineValues(int32_t a, int32_t b) {
  m_Record.lMarginX = a;
  m_Record.lMarginY = b;
}

void COutlineDll::SetOutlineParamA(int32_t n) { m_Record.lSliceLevel = n; }

void COutlineDll::SetOutlineParamB(int32_t n) { m_Record.lOffset = n; }

// The library reports success as 0, turned into true here. Margins and parameters must be set
// beforehand, as they travel in m_Record.
bool COutlineDll::DetectOutline(IMAGEINFOHEADER* pHeader) { return m_pfnDetectOutline(pHeader, &m_Record) == 0; }

// Uses the same m_Record as DetectOutline, so whatever detection left there is passed on to the
// masking.
bool COutlineDll::MaskImage(IMAGEINFOHEADER* pHeader) { return m_pfnImageMask(pHeader, &m_Record) == 0; }

// ---- CRecognizeDirectionDll ----

CRecognizeDirectionDll::CRecognizeDirectionDll() {
  Load(nullptr);
  m_pfnRecognize = BindProc<km::orient20::RecognizeDirectionFn>(*this, "OcrRecognizeDirection");
}

int32_t CRecognizeDirectionDll::Recognize(IMAGEINFOHEADER* pHeader, int32_t* plDirection) {
  // Cleared before the checks, so the caller reads 0 even when the header is null.
  if (plDirection) *plDirection = 0;
  if (!pHeader || !plDirection) return -1;
  // Only logs the mismatch; the recognition still runs.
  if (!(pHeader->lBps == 1 && pHeader->lSpp == 1)) WriteLog("CRecognizeDirectionDll : assertion lpImg->lBps == 1 && lpImg->lSpp == 1");
  // The record borrows the header's pixel buffer, which must stay alive until the call returns.
  // Only the horizontal resolution is passed.
  km::orient20::DirectionRecord record{pHeader->lpBuffer, pHeader->lSync, pHeader->lWidth, pHeader->lHeight,
                                       pHeader->lXResolution};
  return m_pfnRecognize(&record, plDirection);
}

FILTERIMAGEREQUEST* CRecognizeDirectionDll::GetImageRequest() {
  return BiLevelRequest(CFilterStepBase::GetImageRequest(), kDirectionResolution);
}
