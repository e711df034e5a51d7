// The punch-hole step of the page chains and the image request it places with the page flow
// (PrepareFilterParams, before a page is scanned):
// the page is cleaned in place by "ImgWork.dll", either directly or with the page's prepared
// 1-bit images (the detection image at 100 dpi and the mask at the page's resolution).
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "driver/imaging/BinaryWrappers.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/tags/SDKRatC.h"

namespace {

// A debug build's report to the developer; a release build goes on.
void HoleAssert(bool bHolds, const char* pszText) {
  if (!bHolds) LogPrintf("FltDeleteHole : assertion %s", pszText);
}

// A 1-bit copy of an 8-bit grey or colour page, a set bit where the page is dark (below the
// middle level in every sample): what the hole finder reads of a page it cannot read itself.
std::unique_ptr<CImageInfo> DarkBitsOf(const CImageInfo& page) {
  constexpr BYTE kDark = 128;
  const LONG w = page.Width(), h = page.Height(), spp = page.Spp();
  auto bits = std::make_unique<CImageInfo>(w, h, 1, 1, PIXEL_ORDER);
  std::memset(bits->Buffer(), 0, bits->BufferSize());
  bits->MarkInverted(true);
  bits->SetResolution(page.XResolution(), page.YResolution());
  const bool planes = page.RGBOrder() == PLANE_ORDER && spp > 1;
  const BYTE* data = page.Buffer();
  const size_t line = static_cast<size_t>(page.BytesPerLine()), plane = static_cast<size_t>(page.Sync());
  for (LONG y = 0; y < h; ++y) {
    const BYTE* row = data + line * static_cast<size_t>(y);
    BYTE* out = bits->Buffer() + static_cast<size_t>(bits->Sync()) * static_cast<size_t>(y);
    for (LONG x = 0; x < w; ++x) {
      bool dark = true;
      for (LONG c = 0; c < spp && dark; ++c) {
        const BYTE v = planes ? row[plane * static_cast<size_t>(c) + static_cast<size_t>(x)]
                              : row[static_cast<size_t>(x) * static_cast<size_t>(spp) + static_cast<size_t>(c)];
        dark = (page.IsInverted() ? BYTE(255 - v) : v) < kDark;
      }
      if (dark) out[x >> 3] = static_cast<BYTE>(out[x >> 3] | (0x80 >> (x & 7)));
    }
  }
  return bits;
}

// The sheet's box in a page that the deskew step straightens from the corners the scanner
// measured: the page is the whole window read around the sheet (from 10 mm before its edges, as
// wide as the feeder where the sheet is narrow), and the holes lie near the sheet's edges, not
// the window's. Nothing when the page carries no exact corners or they leave no box in it.
std::optional<ImageRect> SheetBox(const CImageInfo& page, const CFilterParams& tip) {
  const DESKEW_INFO* info = tip.lpDeskewInfo;
  if (!tip.IsSkewCorrect() || !tip.IsUsedImageRot() || !info || !info->isPrecise || info->lUnit <= 0) return {};
  auto scaled = [&](int32_t v, LONG resolution) {
    return static_cast<LONG>(static_cast<int64_t>(v) * resolution / info->lUnit);
  };
  const LONG xRes = page.XResolution(), yRes = page.YResolution() > 0 ? page.YResolution() : page.XResolution();
  const DeskewPoint corners[] = {info->leftTop, info->rightTop, info->leftBottom, info->rightBottom};
  LONG x0 = page.Width(), y0 = page.Height(), x1 = 0, y1 = 0;
  for (const DeskewPoint& c : corners) {
    x0 = std::min(x0, scaled(c.x, xRes)), x1 = std::max(x1, scaled(c.x, xRes));
    y0 = std::min(y0, scaled(c.y, yRes)), y1 = std::max(y1, scaled(c.y, yRes));
  }
  x0 = std::max<LONG>(x0, 0), y0 = std::max<LONG>(y0, 0);
  x1 = std::min(x1, page.Width()), y1 = std::min(y1, page.Height());
  // A 1-bit page is cut at whole bytes.
  if (page.BitsPerPixel() == 1) x0 -= x0 % 8;
  if (x1 - x0 < 8 || y1 - y0 < 8) return {};
  if (x0 == 0 && y0 == 0 && x1 == page.Width() && y1 == page.Height()) return {};
  return ImageRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool SDKDriverC::IsDeleteHoleSetting() { return SettingLong(TagMember::TagDeleteHole) != 0; }

bool CFilterParams::RequestDeleteHoleImage(PageBufferList* pList, SDKDriverC* pDriver) const {
  if (!IsDeleteHole() && (!pDriver || !pDriver->IsDeleteHoleSetting())) return true;
  CImgDeleteHole request(SDKRatC(ratXRes).ToLong(), SDKRatC(ratYRes).ToLong());
  if (pList) pList->AddFromSource(request);
  return true;
}

void SDKDriverC::PrepareFilterParams(CFilterParams* pRecord, PageBufferList* pList) {
  // The punch-hole step's images are the only ones a page's filter parameters ask for here.
  if (pRecord) pRecord->RequestDeleteHoleImage(pList, this);
}

CImageInfo* SDKDriverC::FltDeleteHole(CImageInfo* pImage, CFilterParams* pTIP, PageBufferList* pData) {
  if (!pImage) return nullptr;
  if (!pTIP || !pTIP->IsDeleteHole()) return pImage;
  WriteLog("FltDeleteHole start");
  if (pTIP->IsBlankSkipActive()) {
    // The page itself shows the holes: a 1-bit page is cleaned in place; a grey or colour page
    // (the blank test's page of a deskewed scan is grey) loses the holes found on its 1-bit copy,
    // filled with the paper around them.
    // A page the deskew step is yet to cut to the sheet is cleaned within the sheet's box (a
    // view of the page's own pixels), so that the holes are looked for near the sheet's edges.
    std::unique_ptr<CImageInfo> box;
    if (const auto rect = SheetBox(*pImage, *pTIP)) {
      // Whole lines of the view within the page's buffer: the last line of a view that starts
      // right of the page's left edge would reach past it.
      BYTE* first = pImage->PixelAddress(rect->x, rect->y);
      const size_t left = pImage->BufferSize() - static_cast<size_t>(first - pImage->Buffer());
      const LONG lines = std::min<LONG>(rect->height, static_cast<LONG>(left / static_cast<size_t>(pImage->BytesPerLine())));
      box = std::make_unique<CImageInfo>(rect->width, pImage->Sync(), lines, pImage->Bps(), pImage->Spp(),
                                         pImage->RGBOrder(), first,
                                         static_cast<DWORD>(static_cast<size_t>(lines) * pImage->BytesPerLine()));
      box->SetResolution(pImage->XResolution(), pImage->YResolution());
      box->MarkInverted(pImage->IsInverted());
      LogPrintf("FltDeleteHole : within the sheet (%d,%d) %dx%d of the page %dx%d", static_cast<int>(rect->x),
                static_cast<int>(rect->y), static_cast<int>(rect->width), static_cast<int>(rect->height),
                static_cast<int>(pImage->Width()), static_cast<int>(pImage->Height()));
    }
    CImageInfo& cleaned = box ? *box : *pImage;
    CImgDeleteHole deleteHole;
    if (cleaned.BitsPerPixel() == 1) {
      const int32_t lMode = pTIP->IsErrorDiffusion() ? 1 : 0;
      HoleAssert(deleteHole.DeleteHoles1(cleaned, lMode) != -1, "deleteHole.IpFunc() failed.");
    } else if (cleaned.Bps() == 8) {
      std::unique_ptr<CImageInfo> dark = DarkBitsOf(cleaned);
      HoleAssert(deleteHole.Filter(cleaned, *dark) != -1, "deleteHole.IpFunc()(page) failed.");
    }
    WriteLog("FltDeleteHole end");
    return pImage;
  }
  const int32_t lKey = 0x763;
  CImageInfo* pFirst = pData ? pData->GetImageByKey(lKey, false) : nullptr;
  CImageInfo* pSecond = pData ? pData->GetImageByKey(lKey, true) : nullptr;
  if (!pFirst && !pSecond) return pImage;
  LogPrintf("FltDeleteHole : page %dx%d at %d dpi, images %dx%d and %dx%d", static_cast<int>(pImage->Width()),
            static_cast<int>(pImage->Height()), static_cast<int>(pImage->Resolution()),
            pFirst ? static_cast<int>(pFirst->Width()) : 0, pFirst ? static_cast<int>(pFirst->Height()) : 0,
            pSecond ? static_cast<int>(pSecond->Width()) : 0, pSecond ? static_cast<int>(pSecond->Height()) : 0);
  CImgDeleteHole deleteHole;
  // The discs are looked for on the other side's image, read again: a hole goes through the sheet,
  // so a disc there at the same place is a hole. Each side is read as it faces the scanner, so a
  // hole 12 mm from the front's left edge lies 12 mm from the back's right one: the other side's
  // image, mirrored, lies over this side.
  auto mirrored = [](CImageInfo* p, std::unique_ptr<CImageInfo>& copy) {
    copy = p->Clone();
    return copy && copy->MirrorHorizontal() ? copy.get() : p;
  };
  std::unique_ptr<CImageInfo> copy;
  if (pFirst && pSecond) {
    CImageInfo* pDetect = mirrored(pTIP->IsFrontSide() ? pFirst : pSecond, copy);
    CImageInfo* pMask = pTIP->IsFrontSide() ? pSecond : pFirst;
    HoleAssert(pDetect->Resolution() == 100, "p->Resolution()==100");
    HoleAssert(pMask->Resolution() == pImage->Resolution(), "add->Resolution()==pImg->Resolution()");
    HoleAssert(deleteHole.DeleteHolesMasked(*pImage, *pMask, *pDetect) != -1,
               "deleteHole.IpFunc()(gosa kakusan) failed.");
  } else {
    CImageInfo* pOnly = mirrored(pFirst ? pFirst : pSecond, copy);
    HoleAssert(deleteHole.Filter(*pImage, *pOnly) != -1, "deleteHole.IpFunc()(normal) failed.");
  }
  WriteLog("FltDeleteHole end");
  return pImage;
}
