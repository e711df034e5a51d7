// The adaptive binariser, the table binariser and the punch-hole remover.
#include "driver/imaging/BinaryWrappers.h"

#include <algorithm>

#include "classlib/DriverLog.h"
#include "platform/errors.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/ui/window.h"

namespace {

// Runs three imaging libraries as block filters: each constructor names its library and binds the
// functions, and the filter methods describe the images' buffers in that library's records.
// CTonemark works within a job, which FilterStart opens, FilterContinue uses and FilterFinish
// closes, while Filter does all of it for a single block. CTableOutEx needs no job and makes one
// call per block. CImgDeleteHole first brings its images to the polarity expected, then reduces
// the library's result to 0 or -1.
unsigned Address32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Only writes to the log; the caller runs on, so one that has to stop must return by itself.
void Assertion(const char* pszClass, const char* pszText) { LogPrintf("%s : assertion %s", pszClass, pszText); }

}  // namespace

// ---- CTonemark ----

CTonemark::CTonemark() : CRuvBlockFilter("tnlib32.dll") {
  TraceLife("CTonemark", "constructor");
  m_pfnStartJob = Bind<km::tnlib32::StartJobFn>("StartTNMKJOB32");
  m_pfnSetParameter = Bind<km::tnlib32::SetParameterFn>("SetTNMKParameter32");
  m_pfnBinarize = Bind<km::tnlib32::BinarizeFn>("TNMKBinarize32");
  m_pfnEndJob = Bind<km::tnlib32::EndJobFn>("EndTNMKJOB32");
  m_pfnVersion = Bind<km::tnlib32::VersionFn>("TNMKVersion32");
  // Hides the window found under the library's icon class and title. When there is none, the
  // system's text for the last error is shown and construction still goes on.
  if (HWND hIcon = FindWindow(km::tnlib32::kIconClass, km::tnlib32::kIconTitle)) {
    ShowWindow(hIcon, SW_HIDE);
  } else {
    char szText[256] = {};
    // IGNORE_INSERTS is needed because no arguments are given for placeholders a system message
    // may contain.
    FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                  szText, sizeof(szText), nullptr);
    MessageBox(nullptr, szText, "Error", MB_OK | MB_ICONINFORMATION);
  }
  // Starting values, handed over when OpenJob starts a job; a change made while a job is open
  // reaches the library with the next one.
  m_Params = km::tnlib32::TonemarkParams{{8, 1, 1, 1, 1, 0}, {0.1f, 1.5f, 21.0f}, {245, 25, 64, 64}};
}

// Ends a job still open because FilterFinish was not reached.
CTonemark::~CTonemark() {
  CloseJob();
  TraceLife("CTonemark", "destructor");
}

// Keeps a job that is already open. If the library returns 0 for the job, m_bJobOpen stays 0, so
// CloseJob has nothing to end and the next OpenJob tries again.
void CTonemark::OpenJob() {
  if (m_bJobOpen) return;
  m_lJob = m_pfnStartJob();
  if (m_lJob == 0) return;
  m_bJobOpen = 1;
  m_pfnSetParameter(m_lJob, &m_Params);
}

// Converts one block within the current job. The record has one width and height, taken from src,
// so dst has to be made for the same size.
int32_t CTonemark::Binarize(CImageInfo& dst, CImageInfo& src) {
  km::tnlib32::TonemarkImage record{src.Buffer(), dst.Buffer(), src.Width(), src.Height()};
  const int32_t lResult = m_pfnBinarize(m_lJob, &record);
  dst.Invert();  // the library writes light as a set bit
  return lResult;
}

// Does nothing without an open job, so the destructor may call it after FilterFinish already has.
void CTonemark::CloseJob() {
  if (!m_bJobOpen) return;
  m_pfnEndJob(m_lJob);
  m_lJob = 0;
  m_bJobOpen = 0;
}

int32_t CTonemark::FilterStart(CImageInfo& dst, CImageInfo& src) {
  OpenJob();
  return Binarize(dst, src);
}

// Opens no job itself: it relies on the one FilterStart left open.
int32_t CTonemark::FilterContinue(CImageInfo& dst, CImageInfo& src) { return Binarize(dst, src); }

int32_t CTonemark::FilterFinish(CImageInfo& dst, CImageInfo& src) {
  // The last block still needs the job, so it is converted before the close, and its result is
  // what the caller gets.
  const int32_t lResult = Binarize(dst, src);
  CloseJob();
  return lResult;
}

// Handles a page that comes as one block. A job already open is used and then ended here as well.
int32_t CTonemark::Filter(CImageInfo& dst, CImageInfo& src) {
  OpenJob();
  const int32_t lResult = Binarize(dst, src);
  CloseJob();
  return lResult;
}

// ---- CTableOutEx ----

CTableOutEx::CTableOutEx() : CRuvBlockFilter("BinTable_Ex.dll") {
  TraceLife("CTableOutEx", "constructor");
  m_pfnTableBina = Bind<km::bintable::TableBinaFn>("Table_Bina_Ex");
}

CTableOutEx::~CTableOutEx() { TraceLife("CTableOutEx", "destructor"); }

// Converts a block with one library call, using m_lBrightness. The checks before the call only
// report to the log.
int32_t CTableOutEx::Binarize(CImageInfo& dst, CImageInfo& src) {
  const km::bintable::TableSource source{src.Buffer(), src.Sync(), src.Height(), 0, 0, src.Width(), src.Height()};
  const km::bintable::TableDestination destination{dst.Buffer(), static_cast<int32_t>(dst.BufferSize()), dst.Sync()};
  if (!source.pAddr) Assertion("CTableOutEx", "src.pAddr != NULL");
  // The source lines must fill whole groups of four bytes: a sync of 100 passes, one of 102 is
  // logged.
  if (source.nScanWidth % 4 != 0) Assertion("CTableOutEx", "(src.nScanWidth % 4) == 0");
  if (!destination.pAddr) Assertion("CTableOutEx", "dst.pAddr != NULL");
  if (GetWriteLogMode() != 0) {
    // Whether the lines the library reads and writes lie within the images' buffers.
    const uint64_t readBytes = static_cast<uint64_t>(std::max(0, source.nScanWidth)) * std::max(0, source.lLines);
    const bool bBadRead = !source.pAddr || readBytes > src.BufferSize();
    // The destination record has no line count, so the source's height is used. The product is
    // taken in 64 bits, as 70000 bytes times 70000 lines would overflow 32, and negative sizes
    // count as 0.
    const uint64_t writeBytes = static_cast<uint64_t>(std::max(0, destination.lSync)) * std::max(0, src.Height());
    const bool bBadWrite = !destination.pAddr || writeBytes > dst.BufferSize();
    LogPrintf("CTableOutEx parameters:");
    LogPrintf("Source address=0x%08x", Address32(source.pAddr));
    LogPrintf("  width=%d  sync=%d  length=%d", static_cast<int>(source.lWidth), static_cast<int>(source.nScanWidth),
              static_cast<int>(source.lHeight));
    LogPrintf("  IsBadReadPtr()=%d", bBadRead ? 1 : 0);
    LogPrintf("Destination address=0x%08x", Address32(destination.pAddr));
    LogPrintf("  sync=%d  size=%d", static_cast<int>(destination.lSync), static_cast<int>(destination.lSize));
    LogPrintf("  IsBadWritePtr()=%d", bBadWrite ? 1 : 0);
    LogPrintf("Brightness=%d", static_cast<int>(m_lBrightness));
  }
  const int32_t lResult = m_pfnTableBina(source, destination, m_lBrightness);
  LogPrintf("CTableOutEx return %d", static_cast<int>(lResult));
  // This result tells which polarity the library wrote, so dst is switched to match; the result
  // itself is returned unchanged.
  if (lResult == km::bintable::kWroteLightAsSet) {
    dst.SetInverted(true);
    LogPrintf("CTableOutEx Reverse() complete.");
  }
  return lResult;
}

// ---- CImgDeleteHole ----

namespace {

// The image in the polarity the hole functions expect, and its descriptor.
km::imgwork::HoleImage HoleImageOf(CImageInfo& image) {
  // Changes the image itself, not just its description, and so comes before the buffer is read
  // below. One-bit images are made inverted; deeper ones are made normal if they were inverted.
  if (image.BitsPerPixel() == 1) {
    image.SetInverted(true);
  } else if (image.IsInverted()) {
    image.SetNormal(true);
  }
  // Points at the image's own pixels, so the image must outlive the descriptor. An image of 300 by
  // 600 dpi is given as 600, and 3 samples of 8 bits as 24.
  return km::imgwork::HoleImage{image.Buffer(),
                                image.Width(),
                                image.Height(),
                                image.Sync(),
                                image.Sync() * image.Height(),
                                std::max(image.XResolution(), image.YResolution()),
                                image.Bps() * image.Spp(),
                                image.RGBOrder() == PLANE_ORDER ? 1 : 0};
}

bool IsOneBitOneSample(const CImageInfo& image) { return image.Bps() == 1 && image.Spp() == 1; }

}  // namespace

CImgDeleteHole::CImgDeleteHole() : CRuvBlockFilter("ImgWork.dll") { Bind(); }

// The two values are only stored here; the binding is the same as in the default constructor.
CImgDeleteHole::CImgDeleteHole(int32_t a, int32_t b) : CRuvBlockFilter("ImgWork.dll"), m_lValueA(a), m_lValueB(b) {
  Bind();
}

// The remover names no class of its own: its traces are the base's.
CImgDeleteHole::~CImgDeleteHole() { TraceLife("RuvCFilter", "destructor"); }

void CImgDeleteHole::Bind() {
  TraceLife("RuvCFilter", "constructor");
  // The base's template has to be named in full, because this class's own Bind hides it.
  m_pfnDeleteHole1 = CRuvLibrary::Bind<km::imgwork::DeleteHole1Fn>("ImgDeleteHole1");
  m_pfnDeleteHole2 = CRuvLibrary::Bind<km::imgwork::DeleteHole2Fn>("ImgDeleteHole2");
}

// Writes src without its holes into dst. Only a one-bit, one-sample src is taken, and the check
// comes before HoleImageOf could alter either image. Results of 0 and above from the library
// become 0, negative ones -1.
int32_t CImgDeleteHole::Filter(CImageInfo& dst, CImageInfo& src) {
  if (!IsOneBitOneSample(src)) {
    Assertion("RuvCFilter", "false");
    return -1;
  }
  km::imgwork::HoleImage source = HoleImageOf(src);
  km::imgwork::HoleImage destination = HoleImageOf(dst);
  km::imgwork::Hole2Params params{};
  // The other fields stay zero, so this call runs without a mask, unlike DeleteHolesMasked.
  params.dwSize = sizeof(params);
  const int32_t r = m_pfnDeleteHole2(&destination, 0, &source, &params);
  if (r >= 0) return 0;
  LogPrintf("m_lpfnImgDeleteHole2 return 0x%x", static_cast<unsigned>(r));
  Assertion("RuvCFilter", "!\"m_lpfnImgDeleteHole2() failed.\"");
  return -1;
}

// Does the work of Filter with a mask image handed to the library as well; the tests and results
// are the same.
int32_t CImgDeleteHole::DeleteHolesMasked(CImageInfo& dst, CImageInfo& mask, CImageInfo& src) {
  if (!IsOneBitOneSample(src)) {
    Assertion("RuvCFilter", "false");
    return -1;
  }
  km::imgwork::HoleImage source = HoleImageOf(src);
  km::imgwork::HoleImage destination = HoleImageOf(dst);
  km::imgwork::HoleImage limit = HoleImageOf(mask);
  // Brings destination and mask to their common area: widths of 2480 and 2400 both become 2400.
  // Only the descriptors shrink; the images and their line lengths stay as they are.
  destination.lWidth = limit.lWidth = std::min(destination.lWidth, limit.lWidth);
  destination.lHeight = limit.lHeight = std::min(destination.lHeight, limit.lHeight);
  km::imgwork::Hole2Params params{};
  params.dwSize = sizeof(params);
  params.lMasked = 1;
  // Points at a local, which lasts until the library call below has returned.
  params.pMask = &limit;
  const int32_t r = m_pfnDeleteHole2(&destination, 0, &source, &params);
  if (r >= 0) return 0;
  LogPrintf("m_lpfnImgDeleteHole2 return 0x%x", static_cast<unsigned>(r));
  Assertion("RuvCFilter", "!\"m_lpfnImgDeleteHole2() failed.\"");
  return -1;
}

// Works in place on one image and, unlike the other two, does not insist on one bit per pixel. The
// image may come back in the other polarity, since HoleImageOf sets it.
int32_t CImgDeleteHole::DeleteHoles1(CImageInfo& image, int32_t lMode) {
  km::imgwork::HoleImage descriptor = HoleImageOf(image);
  km::imgwork::Hole1Params params{sizeof(km::imgwork::Hole1Params), 128, lMode};
  const int32_t r = m_pfnDeleteHole1(&descriptor, 0, &params);
  if (r < 0) {
    Assertion("RuvCFilter", "!\"ImgDeleteHole1() failed.\"");
    return -1;
  }
  return 0;
}

FILTERIMAGEREQUEST* CImgDeleteHole::GetImageRequest() {
  FILTERIMAGEREQUEST* pRequest = CFilterStepBase::GetImageRequest();
  // Asks for the one-bit, one-sample form that Filter insists on. The fields not set here keep
  // what the base put in them.
  pRequest->lBitsPerSample = 1;
  pRequest->lSamplesPerPixel = 1;
  pRequest->lXResolution = 100;
  pRequest->lYResolution = 100;
  pRequest->lDitherMode = 0;
  return pRequest;
}
