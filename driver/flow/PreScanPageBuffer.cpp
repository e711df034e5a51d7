// The page a page buffer holds for a detection: its image, its filter record and its flags; the
// run of the page filter chain over it; the detections' debug images.
#include <memory>
#include <string>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/files.h"

PageBuffer::PageBuffer() = default;
PageBuffer::~PageBuffer() {
  DeletePage();
  if (pParams) FreeOwnedBlocks(*pParams);
}

void PageBuffer::DeletePage(const char* pszLogLine) {
  if (!pPage) return;
  LogPrintf(pszLogLine, LoggedAddress(pPage));
  // The large buffer may hold the image's pixels: it lets go of them first.
  Reset();
  delete pPage;
  pPage = nullptr;
}

void PageBuffer::StorePreparedPage(const CImageInfo& prepared) {
  CLargeBuffer::Clear();
  Write(prepared.Buffer(), prepared.BufferSize());
  lLineBytes = prepared.Sync();
  lBitsPerSample = prepared.Bps();
}

void PageBuffer::DeleteFilteredPage() {
  if (!bImageFilterDone) {
    DeletePage();
    return;
  }
  if (!pPage) return;
  LogPrintf(kDeletePageLine, LoggedAddress(pPage));
  delete pPage;
  pPage = nullptr;
}

void PageBuffer::Clear() {
  DeletePage();
  CLargeBuffer::Clear();
  // The record goes with what it owns: a page's deskew corners, taken over from the pass that
  // read them, are freed with the buffer's next page.
  if (pParams) FreeOwnedBlocks(*pParams);
  pParams.reset();
  lLineBytes = lBitsPerSample = 0;
  bEndOfData = bImageFilterDone = bPrescanImage = bBlankChecked = bJpeg = bPageResized = bJoined = 0;
}

CFilterParams& PageBuffer::Params() {
  if (!pParams) pParams = std::make_unique<CFilterParams>();
  return *pParams;
}

std::string SDKDriverC::DebugImagePath(const char* pszName) {
  const std::string folder = km::driver::ReadSetScanIni(km::driver::ModuleSection().c_str(), "DebugImageFolder", "");
  if (folder.empty()) return {};
  std::string path = folder;
  if (path.back() != '\\') path += '\\';
  path += pszName;
  return path;
}

void SDKDriverC::WriteDebugImage(const char* pszName, const CImageInfo* pImage) {
  if (!pImage) return;
  const std::string path = DebugImagePath(pszName);
  if (path.empty()) return;
  DeleteFile(path.c_str());
  if (!pImage->SaveBitmap(path.c_str())) LogPrintf("debug image %s not written", path.c_str());
}

void SDKDriverC::FilterPageBuffer(PageBuffer* pBuffer, CFilterParams* pRecord, int32_t /*lKeep*/,
                                  PageBufferList* pFilterData) {
  if (!pBuffer || !pRecord || pBuffer->bImageFilterDone) return;
  CImageInfo* pImage = LoadJpegPage(pBuffer, pRecord);
  if (!pImage) {
    LogPrintf("throw %d", static_cast<int>(ZON_ERR_NOMEM));
    throw ZON_ERR_NOMEM;
  }
  WriteDebugImage("filterproc.bmp", pImage);
  if (!pFilterData && !(pRecord->dwScannerState2 & km::driver::state::kBlankSkipActive2))
    pRecord->dwScannerState2 &= ~km::driver::state::kDeleteHole2;
  pImage = PrepareFilterImage(pImage, pRecord, pRecord->pFrontBackShadingData);
  if (!pImage) throw ZON_ERR_NOMEM;
  std::unique_ptr<CImageInfo> prepared(pImage);
  // The prepared page replaces the buffer's data.
  try {
    pBuffer->StorePreparedPage(*prepared);
  } catch (int32_t code) {
    LogPrintf("pPage->GetPtr()=0x%08x, pPage->GetSize()=%d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(prepared->Buffer())),
              static_cast<int>(prepared->BufferSize()));
    LogPrintf("lpScanDataPointer->Write throw %d (LastError = %d)", static_cast<int>(code), 0);
    LogPrintf("throw %d", static_cast<int>(code));
    throw;
  }
  CImageInfo* pFiltered = PageFilterProcess(prepared.release(), pRecord, nullptr, pFilterData);
  FreeFilterParamsData(pRecord);
  if (!pFiltered) throw ZON_ERR_NOMEM;
  pBuffer->DeletePage();
  pBuffer->pPage = pFiltered;
  pBuffer->bImageFilterDone = 1;
}
