// The scan panel's prescan image: the page read for the prescan and the image made from it with
// the present settings, handed to the panel library as an image header.
#include <cstring>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "driver/flow/FilterProcessGuard.h"
#include "driver/flow/ReSampling.h"
#include "driver/object/HeavyImage.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

// The spread-size procedure's mode for the prescan's image.
constexpr int32_t kPrescanSpreadMode = 1;
constexpr int32_t kPrescanBorderMode = 3;  // the processing keeps lBorderMarginMm around a found page
// The compression kind of a page its first processing prepared: uncompressed lines.
constexpr int32_t kPreparedPageCompression = 8;

// The scan margin (the block's margin in pixels) as the page's processing keeps it around a page it
// finds: in millimetres, the pixels as thousandths of an inch times 0.0255.
void PrescanBorderMargin(CFilterParams& block, int32_t lXResolution) {
  if (block.lMargin < 0 || lXResolution <= 0) return;
  block.lBorderMode = kPrescanBorderMode;
  block.lBorderMarginMm =
      static_cast<int32_t>(static_cast<int64_t>(block.lMargin) * 1000 / lXResolution * 255 / 10000);
}

// The window's compression type of a JPEG page, and the block's compression kinds: uncompressed
// lines, a JPEG stream.
constexpr int32_t kWindowJpeg = 0x80;
constexpr int32_t kBlockUncompressed = 1;
constexpr int32_t kBlockJpeg = 6;

// A size in pixels at one resolution, at another.
int32_t AtResolution(int32_t lPixels, int32_t lFrom, int32_t lTo) {
  if (lFrom <= 0 || lTo <= 0 || lFrom == lTo) return lPixels;
  return static_cast<int32_t>(static_cast<int64_t>(lPixels) * lTo / lFrom);
}

}  // namespace

void SDKDriverC::AdjustPrescanBlock(CFilterParams& block) {
  DriverPrivateData& d = *pM;
  // A sheet the scanner measured is made its own size.
  const ScanArea& area = d.m_ScanArea[d.m_bFrontSide ? 0 : 1];
  if (SettingLong(TagMember::TagAutoSize) != 0 && area.bSizeNotice && area.lWidth > 0 && area.lLength > 0) {
    block.lWidth = AtResolution(area.lWidth, area.lResolution, SDKRatC(block.ratXRes).ToLong());
    block.lLength = AtResolution(area.lLength, area.lYResolution, SDKRatC(block.ratYRes).ToLong());
  }
  if (!d.m_bRuvDeskewFeature && SettingLong(TagMember::RuvDeskew) == 0)
    block.dwScannerState &= ~km::driver::state::kSkewCorrect;
  // The page is in the buffer as the scanner's window sent it: lines, or a JPEG stream.
  if (d.m_CommandData.lCompressionType == 0) {
    block.lCompression = kBlockUncompressed;
  } else if (d.m_CommandData.lCompressionType == kWindowJpeg) {
    block.lCompression = kBlockJpeg;
  }
  if (block.ratXRes.lNumerator == 0 || block.ratYRes.lNumerator == 0) {
    LogPrintf("PrescanPrepareImage : throw %d", static_cast<int>(ZON_ERR_RESOLUTION));
    throw ZON_ERR_RESOLUTION;
  }
}

void SDKDriverC::PrescanHeaviestScanAhead() {
  DriverPrivateData& d = *pM;
  if (d.m_bScanAheadActive || SettingLong(TagMember::ScanType) != 2 || SettingLong(TagMember::ManualFeedEx) != 2 ||
      !d.m_CommandData.ReSamplingMode.IsOn())
    return;
  // The page is scanned once with the heaviest image any window asks for.
  auto release = [this](CFilterParams* p) {
    FreeFilterParamsData(p);
    LogPrintf("PanelPrescanImage(%d) : delete pFilterParams 0x%08x", __LINE__, LoggedAddress(p));
    delete p;
  };
  std::unique_ptr<CFilterParams, decltype(release)> record(new CFilterParams, release);
  auto list = std::make_unique<PageBufferList>();
  SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
  ScanForwardTagsPage(record.get(), 0, 0, 0, 0, 0);
  PrepareFilterParams(record.get(), list.get());
  HEAVYIMAGEINFO heavy{};
  GetHeavistImageMulti(&heavy);
  FILTERIMAGEREQUEST request{};
  GetHeavistImageScan(&heavy, list.get(), &request);
  ScanAhead(&request, 0, nullptr, -1, 0);
}

int32_t SDKDriverC::PrescanReadPage(intptr_t /*lArgument*/, void* /*pRecord*/) {
  DriverPrivateData& d = *pM;
  for (PageBuffer* pBuffer : {d.m_pPageFrontImageBuffer.get(), d.m_pPageBackImageBuffer.get()})
    if (pBuffer && pBuffer->GetSize() != 0) return 0;  // the page is there already
  d.m_bRotationPage = static_cast<BYTE>(SettingLong(TagMember::TagRotationPage));
  SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
  try {
    PreScanGetImage(km::driver::kPreScanIntoPageBuffers, nullptr, nullptr);
  } catch (int32_t code) {
    if (code != ZON_ERR_ENDZONE) return code;
  }
  return 0;
}

int32_t SDKDriverC::PrescanPrepareImage(void* pRecord, PageBufferList** ppDeleteHole) {
  DriverPrivateData& d = *pM;
  // The settings each prescan image is made with: going back restores the last image's.
  if (SavePrescanSettings()) m_bPrescanSettingsSaved.store(true);
  uint32_t dwSize = 0;
  if (pRecord) std::memcpy(&dwSize, pRecord, sizeof(dwSize));
  if (!pRecord || dwSize < sizeof(IMAGEINFOHEADER)) return ZON_ERR_PARAM;
  PageBufferList* pDeleteHole = ppDeleteHole ? *ppDeleteHole : nullptr;

  PageBuffer* pFront = d.m_pPageFrontImageBuffer.get();
  PageBuffer* pBack = d.m_pPageBackImageBuffer.get();
  if (SettingLong(TagMember::TagSpreadSize) != 0) {
    // A folded document: its two sides joined into the front buffer, made anew from the sides.
    for (PageBuffer* pSide : {pFront, pBack}) {
      if (!pSide) continue;
      pSide->DeletePage();
      pSide->bImageFilterDone = 0;
      pSide->bJoined = 0;
    }
    // The procedure takes the punch-hole images over, whatever becomes of it.
    if (ppDeleteHole) *ppDeleteHole = nullptr;
    try {
      SpreadSizeProc(kPrescanSpreadMode, pDeleteHole, true);
    } catch (int32_t code) {
      LogPrintf("PrescanPrepareImage : %d", static_cast<int>(code));
      return code;
    }
    if (!pFront || !pFront->pPage) return ZON_ERR_SOFTWARE;
    return DeliverPrescanImage(*pFront, pRecord);
  }

  PageBuffer* pBuffer = pFront && pFront->GetSize() != 0 ? pFront : pBack && pBack->GetSize() != 0 ? pBack : nullptr;
  if (!pBuffer) return ZON_ERR_PARAM;
  const PrescanImageValues values{SettingLong(TagMember::Brightness), SettingLong(TagMember::Contrast),
                                  SettingLong(TagMember::AEAdjustment)};
  // The exposure adjustment counts only while the automatic exposure is on.
  const bool bSameValues = values.lBrightness == m_PrescanImageValues.lBrightness &&
                           values.lContrast == m_PrescanImageValues.lContrast &&
                           (!IsBrightnessAutoOn() || values.lAEAdjustment == m_PrescanImageValues.lAEAdjustment);
  // The image made for the last prescan image is shown again while the values it was made with
  // stand; otherwise it is made again from the page.
  if (pBuffer->bImageFilterDone && pBuffer->pPage && bSameValues) return DeliverPrescanImage(*pBuffer, pRecord);
  pBuffer->DeleteFilteredPage();
  try {
    MakePrescanImage(*pBuffer, pDeleteHole);
  } catch (int32_t code) {
    LogPrintf("PrescanPrepareImage : %d", static_cast<int>(code));
    return code;
  }
  m_PrescanImageValues = values;
  return DeliverPrescanImage(*pBuffer, pRecord);
}

void SDKDriverC::MakePrescanImage(PageBuffer& buffer, PageBufferList* pDeleteHole) {
  DriverPrivateData& d = *pM;
  // The page is prepared at its first image; later images load the prepared page again,
  // uncompressed, in lines of the recorded length and depth.
  const bool bPrepared = buffer.bImageFilterDone != 0;
  SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
  CFilterParams& params = buffer.Params();
  ScanForwardTagsPage(&params, 0, 0, 0, 0, 0);
  AdjustPrescanBlock(params);
  if (bPrepared) {
    params.lBps = buffer.lBitsPerSample;
    params.lTransferSync = buffer.lLineBytes;
    params.lCompression = kPreparedPageCompression;
  }
  std::unique_ptr<CImageInfo> image(LoadJpegPage(&buffer, &params));
  if (!image) {
    LogPrintf("PanelPrescanImage(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_NOMEM));
    throw ZON_ERR_NOMEM;
  }
  WriteDebugImage("prescan.bmp", image.get());
  FilterProcessGuard filters(*this, &params);
  if (!bPrepared) {
    image->AlignSync(4, 0);
    image.reset(PrepareFilterImage(image.release(), &params, params.pFrontBackShadingData));
    if (!image) throw ZON_ERR_NOMEM;
    // The prepared page replaces the buffer's data: the next image starts from it.
    try {
      buffer.StorePreparedPage(*image);
    } catch (int32_t code) {
      LogPrintf("PanelPrescanImage(%d) : lpScanDataPointer->Write throw %d (LastError = %d)", __LINE__,
                static_cast<int>(code), 0);
      throw;
    }
  }
  // The block the image is made with describes the page as the buffer now keeps it, prepared
  // lines; the panel shows a prescan image of the block's size.
  params.lCompression = kPreparedPageCompression;
  d.m_bPrescanSelect = 1;
  d.m_alPrescanSelect[0] = params.lWidth;
  d.m_alPrescanSelect[1] = params.lLength;
  if (SettingLong(TagMember::Margin) != 0) PrescanBorderMargin(params, SettingResolution(TagMember::XResolution));
  CImageInfo* pFiltered = PageFilterProcess(image.release(), &params, nullptr, pDeleteHole);
  FreeFilterParamsData(&params);
  buffer.bImageFilterDone = 1;
  if (!pFiltered) throw ZON_ERR_SOFTWARE;
  buffer.DeletePage();
  buffer.pPage = pFiltered;
}

int32_t SDKDriverC::DeliverPrescanImage(PageBuffer& buffer, void* pRecord) {
  buffer.bPrescanImage = 1;
  // The panel always receives a black-on-white bilevel image.
  CImageInfo& image = *buffer.pPage;
  if (image.Bps() == 1 && image.Spp() == 1 && !image.IsInverted()) image.SetInverted(true);
  IMAGEINFOHEADER header{};
  image.CopyHeader(&header);
  header.dwSize = sizeof(header);
  std::memcpy(pRecord, &header, sizeof(header));
  return 0;
}
