// The punch-hole step of the page chains and the image request it places with the page flow
// (PrepareFilterParams, before a page is scanned):
// the page is cleaned in place by "ImgWork.dll", either directly or with the page's prepared
// 1-bit images (the detection image at 100 dpi and the mask at the page's resolution).
#include <cstring>
#include <memory>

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
    CImgDeleteHole deleteHole;
    if (pImage->BitsPerPixel() == 1) {
      const int32_t lMode = pTIP->IsErrorDiffusion() ? 1 : 0;
      HoleAssert(deleteHole.DeleteHoles1(*pImage, lMode) != -1, "deleteHole.IpFunc() failed.");
    } else if (pImage->Bps() == 8) {
      std::unique_ptr<CImageInfo> dark = DarkBitsOf(*pImage);
      HoleAssert(deleteHole.Filter(*pImage, *dark) != -1, "deleteHole.IpFunc()(page) failed.");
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
  if (pFirst && pSecond) {
    CImageInfo* pDetect = pTIP->IsFrontSide() ? pFirst : pSecond;
    CImageInfo* pMask = pTIP->IsFrontSide() ? pSecond : pFirst;
    HoleAssert(pDetect->Resolution() == 100, "p->Resolution()==100");
    HoleAssert(pMask->Resolution() == pImage->Resolution(), "add->Resolution()==pImg->Resolution()");
    HoleAssert(deleteHole.DeleteHolesMasked(*pImage, *pMask, *pDetect) != -1,
               "deleteHole.IpFunc()(gosa kakusan) failed.");
  } else {
    CImageInfo* pOnly = pFirst ? pFirst : pSecond;
    HoleAssert(deleteHole.Filter(*pImage, *pOnly) != -1, "deleteHole.IpFunc()(normal) failed.");
  }
  WriteLog("FltDeleteHole end");
  return pImage;
}
