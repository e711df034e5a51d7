// The punch-hole step of the page chains and the image request it places with the page flow
// (PrepareFilterParams, before a page is scanned):
// the page is cleaned in place by "ImgWork.dll", either directly or with the page's prepared
// 1-bit images (the detection image at 100 dpi and the mask at the page's resolution).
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
    CImgDeleteHole deleteHole;
    const int32_t lMode = pTIP->IsErrorDiffusion() ? 1 : 0;
    HoleAssert(deleteHole.DeleteHoles1(*pImage, lMode) != -1, "deleteHole.IpFunc() failed.");
    WriteLog("FltDeleteHole end");
    return pImage;
  }
  const int32_t lKey = 0x763;
  CImageInfo* pFirst = pData ? pData->GetImageByKey(lKey, false) : nullptr;
  CImageInfo* pSecond = pData ? pData->GetImageByKey(lKey, true) : nullptr;
  if (!pFirst && !pSecond) return pImage;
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
