// CImageRotate: a page straightened by the maker's image-rotation library from the corners the
// scanner measured.
//
// Colour pages in plane order go through the library one plane at a time: the record gives each
// plane's first line and the bytes of a whole line (all planes), which is how the library steps
// from line to line.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "classlib/RegistryKey.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/imaging/Geometry.h"
#include "kit/base/ZonCodes.h"

namespace {

// Keeps the low 32 bits of a pointer, which is all the %08x log lines print. The result is for the
// log and can't be turned back into a pointer in a 64-bit process.
unsigned Address(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Turns a measured distance into pixels, with lUnit as the number of measuring units per inch of
// resolution: 2550 at 300 dpi with lUnit 1000 gives 765. The product is formed in 64 bits so that
// it can't overflow before the division, which drops the fraction toward zero. A zero unit gives 0
// instead of a division by zero.
int32_t Scaled(int32_t lValue, int32_t iResolution, int32_t lUnit) {
  if (lUnit == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(lValue) * iResolution / lUnit);
}

// A new destination made white in its own polarity: 0xFF non-inverted above 1 bit per pixel,
// clear bits marked inverted (black is a set bit) at 1 bit.
void MakeWhite(CImageInfo& image) {
  const bool oneBit = image.BitsPerPixel() == 1;
  std::memset(image.Buffer(), oneBit ? 0x00 : 0xFF, image.BufferSize());
  image.MarkInverted(oneBit);
}

}  // namespace

CImageRotate::CImageRotate() {
  m_Info.dwSize = sizeof(m_Info);
  // Without the library the deskew step goes on without deskewing: no box, only the code.
  if (!TryLoad(nullptr)) throw kLibraryMissing;
  // Both rotation entries share one function type, so Run can pick either through the same
  // pointer.
  m_pfnImgRotate2 = reinterpret_cast<km::imgspin::ImgRotateFn>(GetProc("fnImgRotate2", true));
  m_pfnImgRotate3 = reinterpret_cast<km::imgspin::ImgRotateFn>(GetProc("fnImgRotate3", true));
  m_pfnGetPaperSize = reinterpret_cast<km::imgspin::GetPaperSizeFn>(GetProc("fnGetPaperSize", true));
}

// Has to run before IpFunc or IpFuncEx, because both take the corners from m_Info. One resolution
// scales x and y alike, and a zero lUnit puts all four corners at 0.
bool CImageRotate::SetInfo(const DESKEW_INFO& info, int32_t iResolution, int32_t nFitTo) {
  WriteLog("CImageRotate::SetInfo(const DESKEW_INFO &info, int iResolution, int nFitTo) start");
  const int32_t unit = info.lUnit;
  m_Info.lLeftTopX = Scaled(info.leftTop.x, iResolution, unit);
  m_Info.lLeftTopY = Scaled(info.leftTop.y, iResolution, unit);
  m_Info.lRightTopX = Scaled(info.rightTop.x, iResolution, unit);
  m_Info.lRightTopY = Scaled(info.rightTop.y, iResolution, unit);
  m_Info.lLeftBottomX = Scaled(info.leftBottom.x, iResolution, unit);
  m_Info.lLeftBottomY = Scaled(info.leftBottom.y, iResolution, unit);
  m_Info.lRightBottomX = Scaled(info.rightBottom.x, iResolution, unit);
  m_Info.lRightBottomY = Scaled(info.rightBottom.y, iResolution, unit);
  // The slant vector goes over as measured. Unlike the corners, it isn't scaled to pixels.
  m_Info.lSlantX = info.slantVector.x;
  m_Info.lSlantY = info.slantVector.y;
  m_Info.bPrecise = info.isPrecise;
  // Stored unchecked. Only 0 and 1 select a library entry in Run, and both IpFunc variants return
  // -1 for other values.
  m_nFitTo = nFitTo;
  LogPrintf("m_Info.leftTop.x = %d, m_Info.leftTop.y = %d", m_Info.lLeftTopX, m_Info.lLeftTopY);
  LogPrintf("m_Info.rightTop.x = %d, m_Info.rightTop.y = %d", m_Info.lRightTopX, m_Info.lRightTopY);
  LogPrintf("m_Info.leftBottom.x = %d, m_Info.leftBottom.y = %d", m_Info.lLeftBottomX, m_Info.lLeftBottomY);
  LogPrintf("m_Info.rightBottom.x = %d, m_Info.rightBottom.y = %d", m_Info.lRightBottomX, m_Info.lRightBottomY);
  LogPrintf("m_Info.slant.x = %d m_Info.slant.y = %d", m_Info.lSlantX, m_Info.lSlantY);
  WriteLog("CImageRotate::SetInfo(const DESKEW_INFO &info, int iResolution, int nFitTo) end");
  return true;
}

// Fills a per-call record from m_Info and asks the library for the size of the straightened paper.
// Working on a copy keeps this page's pointers and sizes out of m_Info. False means a side is
// under 64 pixels, and the callers then give up before they allocate anything.
bool CImageRotate::PaperOf(const CImageInfo& source, km::imgspin::RotateParams& record,
                           km::imgspin::PaperSize& size) {
  record = m_Info;
  record.dwSize = sizeof(record);
  record.lOne = 1;
  record.lDegrees = 180;
  record.lXResolution = source.XResolution();
  record.lYResolution = source.YResolution();
  // Zeroed first, so a library call that writes no size fails the test below.
  size = {0, 0};
  m_pfnGetPaperSize(&record, &size);
  return size.cx > 0 && size.cy > 0 && size.cx >= 64 && size.cy >= 64;
}

// Debug dump driven by a counter in the registry: 0 turns it off, and any other value numbers the
// file and is then raised by one. With 1 stored for "FilterRotMae", a page of 8 bits per sample is
// written as FilterRotMae001.bmp and 2 is stored. Pages of 16 bits per sample are saved as TIFF.
void CImageRotate::Dump(const char* pszName, const CImageInfo& image) {
  if (!m_pRegGeneral) return;
  const DWORD n = km::driver::GeneralNumber(m_pRegGeneral, "<dump name>", pszName);
  if (n == 0) return;
  const bool bTiff = image.Bps() == 16;
  std::string folder;
  if (GetPrivateTempFolder(folder)) {
    char szFile[64];
    std::snprintf(szFile, sizeof(szFile), "%s%03u%s", pszName, static_cast<unsigned>(n), bTiff ? ".tif" : ".bmp");
    const std::string path = folder + szFile;
    if (!(bTiff ? image.SaveTiff(path.c_str()) : image.SaveBitmap(path.c_str())))
      LogPrintf("CImageRotate : %s not written", path.c_str());
  }
  // The counter moves on even when no file was written, so a failed number isn't tried again.
  m_pRegGeneral->SetDWORD(n + 1, pszName);
}

// Completes the record from both images and calls the library once, or once per plane. Returns 0
// on success, else the first non-zero library code or -1. The output size may be smaller than the
// destination, and the rest then keeps its white fill.
int32_t CImageRotate::Run(km::imgspin::RotateParams& record, CImageInfo& source, CImageInfo& destination,
                          int32_t lOutWidth, int32_t lOutHeight) {
  km::imgspin::ImgRotateFn fn = m_nFitTo == 0 ? m_pfnImgRotate3 : m_nFitTo == 1 ? m_pfnImgRotate2 : nullptr;
  if (!fn) return -1;
  const bool planes = source.RGBOrder() == PLANE_ORDER && source.Spp() > 1;
  // In plane order each call sees one plane as a grey image: 8-bit RGB goes as 8 bits in three
  // calls, while in pixel order it goes as 24 bits in one call.
  record.lBitsPerPixel = planes ? source.Bps() : source.BitsPerPixel();
  record.lSourceLineBytes = source.BytesPerLine();
  record.lSourceHeight = source.Height();
  record.lDestinationLineBytes = destination.BytesPerLine();
  record.lDestinationHeight = destination.Height();
  record.lOutputWidth = lOutWidth;
  record.lOutputHeight = lOutHeight;
  record.lSourceWidth = source.Width();
  record.lDestinationWidth = destination.Width();
  int32_t r = 0;
  const int32_t lPlanes = planes ? source.Spp() : 1;
  // Stops at the first plane that fails. The destination is then only partly written, and the
  // callers discard it.
  for (int32_t i = 0; i < lPlanes && r == 0; ++i) {
    // Plane i starts i strides into the first line: with a Sync of 2480 the offsets are 0, 2480
    // and 4960. The destination steps by its own Sync, which differs from the source's when the
    // paper size differs.
    record.pSource = source.Buffer() + static_cast<size_t>(i) * static_cast<size_t>(source.Sync());
    record.pDestination = destination.Buffer() + static_cast<size_t>(i) * static_cast<size_t>(destination.Sync());
    r = fn(&record);
  }
  // A non-zero DebugDeskewError reports failure even after a good rotation, which lets the
  // callers' error path be exercised.
  if (km::driver::GeneralNumber(m_pRegGeneral, "DebugDeskewError") != 0) r = -1;
  return r;
}

// Straightens into an image of the source's own format. On success the source is deleted and
// nulled, and pResult owns the new image. On failure both references stay as they were and the
// caller still owns the source.
int32_t CImageRotate::IpFunc(CImageInfo*& pSource, CImageInfo*& pResult) {
  if (!pSource) return -1;
  km::imgspin::RotateParams record{};
  km::imgspin::PaperSize size{};
  if (!PaperOf(*pSource, record, size)) return -1;
  if (m_nFitTo != 0 && m_nFitTo != 1) return -1;
  std::unique_ptr<CImageInfo> dst;
  try {
    dst = pSource->CreateSameFormat();
  } catch (const std::bad_alloc&) {
  } catch (int) {
  }
  // The allocation exceptions caught above arrive here as an empty pointer and become an error
  // code.
  if (!dst) return ZON_ERR_NOMEM;
  if (pSource->Spp() == 1) dst->SetRGBOrder(PIXEL_ORDER);
  MakeWhite(*dst);
  Dump("FilterRotMae", *pSource);
  // The output is held to the destination, which keeps the page's size: paper 2550 wide on a 2480
  // page is written 2480 wide.
  const int32_t r = Run(record, *pSource, *dst, std::min(dst->Width(), size.cx), std::min(dst->Height(), size.cy));
  if (r != 0) {
    LogPrintf("ImageRotate Failed (%d)", static_cast<int>(r));
    LogPrintf("delete pDstTemp 0x%08x", Address(dst.get()));
    return r;
  }
  Dump("FilterRotAto", *dst);
  LogPrintf("delete pImgTemp 0x%08x", Address(pSource));
  delete pSource;
  pSource = nullptr;
  pResult = dst.release();
  return 0;
}

// Like IpFunc, with the same ownership rules, but the new image takes the size of the paper
// instead of the page.
int32_t CImageRotate::IpFuncEx(CImageInfo*& pSource, CImageInfo*& pResult) {
  WriteLog("imgRot.IpFuncEx start");
  if (!pSource) return -1;
  km::imgspin::RotateParams record{};
  km::imgspin::PaperSize size{};
  if (!PaperOf(*pSource, record, size)) return -1;
  if (m_nFitTo != 0 && m_nFitTo != 1) return -1;
  const LONG bps = pSource->Bps(), spp = pSource->Spp();
  const bool planes = pSource->RGBOrder() == PLANE_ORDER && spp > 1;
  // Pixel order: one line of all samples in 4-byte units; plane order: each plane line so.
  const int64_t bits = static_cast<int64_t>(size.cx) * bps * (planes ? 1 : spp);
  // Rounds the line up to whole 32-bit units: 101 pixels of 24 bits are 2424 bits, which gives 76
  // units or 304 bytes.
  const LONG sync = static_cast<LONG>((bits + 31) / 32 * 4);
  std::unique_ptr<CImageInfo> dst;
  try {
    dst = std::make_unique<CImageInfo>(size.cx, sync, size.cy, bps, spp, planes ? PLANE_ORDER : PIXEL_ORDER);
  } catch (const std::bad_alloc&) {
  } catch (int) {
  }
  const char* pszResult = dst && dst->Buffer() ? "succeeded" : "failed";
  LogPrintf("CImageRotate pDstTemp.CreateImage paperSize.cx = %d paperSize.cy = %d pImgTemp->Bps() = %d "
            "pImgTemp->Spp() = %d %s",
            size.cx, size.cy, static_cast<int>(bps), static_cast<int>(spp), pszResult);
  if (!dst || !dst->Buffer()) return ZON_ERR_NOMEM;
  // The constructor was given no resolution, so it has to be carried over from the source.
  dst->SetResolution(pSource->XResolution(), pSource->YResolution());
  MakeWhite(*dst);
  Dump("FilterRotMae", *pSource);
  // No clamping is needed, since the destination was made at exactly this size.
  const int32_t r = Run(record, *pSource, *dst, size.cx, size.cy);
  if (r != 0) {
    WriteLog("ImageRotate Failed");
    LogPrintf("delete pDstTemp 0x%08x", Address(dst.get()));
  } else {
    Dump("FilterRotAto", *dst);
    LogPrintf("delete pImgTemp 0x%08x", Address(pSource));
    delete pSource;
    pSource = nullptr;
    pResult = dst.release();
  }
  WriteLog("imgRot.IpFuncEx end");
  return r;
}
