// The page's tag messages applied to its CFilterParams, the records a pointer tag carries, the
// blocks the record owns, and the side-information queue of the filter thread.
#include <atomic>
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterThread.h"
#include "driver/filter/PageTags.h"
#include "driver/object/GammaShading.h"
#include "driver/object/PointerRecords.h"
#include "driver/object/RuvMsgPointer.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"

namespace {

// The plain long fields a tag fills; bPassOn: the tag still goes on to the host.
struct PageLongTagField {
  uint16_t wTag;
  // A pointer to member, so that one loop in ApplyLongTag can store into whichever field the
  // matching row names.
  int32_t CFilterParams::*pField;
  bool bPassOn;
};

// ApplyLongTag searches this table before its switch, and the first matching row ends the search.
// A tag listed here therefore never reaches a case of the switch; a tag that needs more than a
// plain store belongs there instead.
constexpr PageLongTagField kPageLongTagFields[] = {
    {TAG_RV_DRIVER_SCANPAGEWIDTH, &CFilterParams::lScanPageWidth, false},
    {TAG_RV_DRIVER_SCANPAGELENGTH, &CFilterParams::lScanPageLength, false},
    {TAG_BITSPERSAMPLE, &CFilterParams::lBps, false},
    {TAG_SAMPLESPERPIXEL, &CFilterParams::lSpp, false},
    {TAG_PHOTOMETRIC, &CFilterParams::lPhotometric, false},
    {TAG_PLANARCONFIGURATION, &CFilterParams::lPlanar, false},
    {TAG_COMPRESSION, &CFilterParams::lCompression, true},
    {INTERNAL_TAG_PROCESS_THIS_PAGE, &CFilterParams::lProcessThisPage, false},
    {TAG_RV_DRIVER_TRANSFERWIDTHSYNC, &CFilterParams::lTransferSync, false},
    {TAG_IMAGEWIDTH, &CFilterParams::lWidth, false},
    {TAG_IMAGELENGTH, &CFilterParams::lLength, false},
    {TAG_FILLORDER, &CFilterParams::lFillOrder, true},
    {TAG_RV_DRIVER_TRUE_IMAGE_WIDTH, &CFilterParams::lTrueWidth, false},
    {TAG_RV_DRIVER_TRUE_IMAGE_LENGTH, &CFilterParams::lTrueLength, false},
    {TAG_RV_DRIVER_TRUE_BITSPERSAMPLE, &CFilterParams::lTrueBps, false},
    {TAG_RV_DRIVER_TRUE_SAMPLESPERPIXEL, &CFilterParams::lTrueSpp, false},
    {TAG_RV_DRIVER_BRIGHTNESS, &CFilterParams::lBrightness, false},
    {TAG_RV_DRIVER_CONTRAST, &CFilterParams::lContrast, false},
    {TAG_RV_DRIVER_XPOSITION, &CFilterParams::lXPosition, false},
    {TAG_RV_DRIVER_YPOSITION, &CFilterParams::lYPosition, false},
    {TAG_RV_DRIVER_MARGIN, &CFilterParams::lMargin, false},
    {TAG_RV_DRIVER_UPPEROFFSET, &CFilterParams::lUpperOffset, false},
    {TAG_RV_DRIVER_LOWEROFFSET, &CFilterParams::lLowerOffset, false},
    {TAG_EDGEEMPHASISINTENSITY, &CFilterParams::lEdgeEmphasisIntensity, false},
    {TAG_RV_DRIVER_FRONTDROPOUT, &CFilterParams::lFrontDropout, false},
    {TAG_RV_DRIVER_BACKDROPOUT, &CFilterParams::lBackDropout, false},
    {TAG_RUV_COLOR_ENHANCE, &CFilterParams::lColorEnhance, false},
    {TAG_RV_DRIVER_CONDENSERLENSPOSITION, &CFilterParams::lCondenserLensPosition, false},
    {TAG_RV_DRIVER_USED_BITSPERSAMPLE, &CFilterParams::lUsedBps, false},
    {TAG_RV_DRIVER_AEFAINTADJUSTMENT, &CFilterParams::lAEFaintAdjustment, false},
    {TAG_RV_DRIVER_BORDERMODE, &CFilterParams::lBorderMode, false},
    {TAG_RV_DRIVER_DPI_IMAGESENSORVALIDWDTH, &CFilterParams::lSensorValidWidth, false},
    {TAG_RV_DRIVER_ABSOLUTE_XPOSITION, &CFilterParams::lAbsXPosition, false},
    {TAG_RV_DRIVER_ABSOLUTE_YPOSITION, &CFilterParams::lAbsYPosition, false},
    {TAG_RUV_FILTER_CROP_DETECT, &CFilterParams::lCropDetect, false},
    {TAG_RUV_FILTER_CROP_METHOD, &CFilterParams::lCropMethod, false},
    {TAG_TRANSPARENCYTYPE, &CFilterParams::lTransparencyType, false},
    {TAG_RV_DRIVER_ADDSCALE_WIDTH, &CFilterParams::lAddScaleWidth, false},
    {TAG_RV_DRIVER_ADDSCALE_LENGTH, &CFilterParams::lAddScaleLength, false},
    {TAG_RV_DRIVER_BORDERMAGINMM, &CFilterParams::lBorderMarginMm, false},
    {TAG_RV_DRIVER_TEXTENHANCED_MODE, &CFilterParams::lTextEnhancedMode, false},
    {TAG_RV_DRIVER_PAGEPACKING_MODE, &CFilterParams::lPagePackingMode, false},
};

// Null stands for both a missing message and one of another type, so callers need a single test
// before they read the tag. The type is checked before the cast.
const SDKMsgTagLongC* LongTagOf(const SDKMsgC* pMsg) {
  return pMsg && pMsg->GetType() == SDK_MSG_TAG_LONG ? static_cast<const SDKMsgTagLongC*>(pMsg) : nullptr;
}

// The cast is unchecked: the tag's number alone tells which type the pointer has, so each caller
// must pair the tag with the right T.
template <class T>
T* PayloadAs(const SDKMsgTagLongC& tag) {
  return static_cast<T*>(tag.GetPointer());
}

// Stores an owned block in its field; the block held before goes unless it is the same one.
template <class T, class Free>
void ReplaceOwned(T*& field, T* pNew, Free free) {
  // A null pNew simply releases the block held. Without the comparison, storing the same block
  // again would free it and leave the field dangling.
  if (field && field != pNew) free(field);
  field = pNew;
}

void FreeShading(SHADINGDATA* p) {
  // The contents go first, while the structure that leads to them still exists; FreeGamma keeps
  // the same order.
  GammaShadingC::FreeShadingData(p);
  delete p;
}
void FreeGamma(GAMMACOLORDATA* p) {
  GammaShadingC::FreeGammaColorData(p);
  delete p;
}
// Array delete: the block has to come from new[], unlike the add-on and deskew records, which are
// single objects.
void FreeOcrArea(OcrAreaBlock* p) { delete[] p; }
void FreeAddon(AddonParamRecord* p) { delete p; }
void FreeDeskew(DeskewParamRecord* p) { delete p; }

// The forward-tags record's words into the record; the pointers it carries become the record's.
void CopyForwardTags(const ForwardTagsRecord& f, CFilterParams& p) {
  p.lWidth = f.lImageWidth;
  p.lLength = f.lImageLength;
  p.lBps = f.lBitsPerSample;
  p.lSpp = f.lSamplesPerPixel;
  // Copied as a plain value, without ReplaceOwned: none of the release functions here frees the
  // barcode information.
  p.lpBarcodeInfo = f.lDetectBarcodeInfo;
  // The record carries its block addresses in integer fields, hence the casts. A zero field is not
  // skipped: it releases the block the page held and leaves the page without one. The same goes
  // for shading, gamma and deskew below.
  ReplaceOwned(p.lpOcrArea, reinterpret_cast<OcrAreaBlock*>(f.lOcrStrPointer), FreeOcrArea);
  p.lNegaPosi = f.lImaneNegaPosiPolarity;
  p.dwScannerState = static_cast<uint32_t>(f.lScannerState);
  p.dwScannerState2 = static_cast<uint32_t>(f.lScannerState2);
  p.lBrightness = f.lBrightness;
  p.lContrast = f.lContrast;
  p.lTrueWidth = f.lTrueImageWidth;
  p.lTrueLength = f.lTrueImageLength;
  p.lTrueBps = f.lTrueBitsPerSample;
  p.lTrueSpp = f.lTrueSamplesPerPixel;
  p.lMargin = f.lMargin;
  p.lEdgeEmphasisIntensity = f.lFilterEdgeEmphasisIntensity;
  p.lCropDetect = f.lFilterCropDetect;
  p.lCropMethod = f.lFilterCropMethod;
  p.lPhotometric = f.lPhotometricInterpretation;
  p.lPlanar = f.lPlanarConfiguration;
  // The record's transfer line counts every sample of a pixel-order colour line; the page's
  // transfer sync is the line of one sample plane.
  const bool bPixelOrderColour = f.lTrueSamplesPerPixel == 3 && f.lPlanarConfiguration == 1;
  // With 3 samples and planar configuration 1, a transfer line of 7500 becomes 2500. With 1
  // sample, or with another planar configuration, 7500 stays 7500.
  p.lTransferSync = bPixelOrderColour ? f.lTransferWidthSync / 3 : f.lTransferWidthSync;
  p.lScanPageWidth = f.lScanPageWidth;
  p.lScanPageLength = f.lScanPageLength;
  p.lXPosition = f.lXPosition;
  p.lAbsXPosition = f.lAbsoluteXPosition;
  p.lYPosition = f.lYPosition;
  p.lAbsYPosition = f.lAbsoluteYPosition;
  p.lSensorValidWidth = f.lDpiImageSensorValidWidth;
  p.lUpperOffset = f.lUpperOffset;
  p.lLowerOffset = f.lLowerOffset;
  p.lFrontDropout = f.lFrontDropOut;
  p.lBackDropout = f.lBackDropOut;
  p.lColorEnhance = f.lColorEnhance;
  ReplaceOwned(p.pFrontBackShadingData, reinterpret_cast<SHADINGDATA*>(f.lFrontBackShadingPointer), FreeShading);
  ReplaceOwned(p.pbGammaData, reinterpret_cast<GAMMACOLORDATA*>(f.lGammaDataPointer), FreeGamma);
  p.lAEFaintAdjustment = f.lAEFaintAdjustment;
  p.lCondenserLensPosition = f.lCondenserLensPosition;
  p.lBorderMode = f.lBorderMode;
  p.lTransparencyType = f.lTransparencyType;
  p.lUsedBps = f.lUsedBitsPerSample;
  p.lAddScaleWidth = f.lAddScaleWidth;
  p.lAddScaleLength = f.lAddScaleLength;
  p.ratImageWidthPercentage = f.ratImageWidthPercentage;
  p.ratImageLengthPercentage = f.ratImageLengthPercentage;
  p.lBorderMarginMm = f.lBorderMaginMM;
  p.lTextEnhancedMode = f.lTextEnhancedMode;
  p.lTextEnhancedBrightness = f.lTextEnhancedBrightness;
  p.lTextEnhancedContrast = f.lTextEnhancedContrast;
  p.lPagePackingMode = f.lPagePackingMode;
  p.lCompression = f.lCompression;
  p.lRotationAngle = f.lImageRotate;
  p.lJpegMode = f.lTrueComp;
  ReplaceOwned(p.lpDeskewInfo, reinterpret_cast<DeskewParamRecord*>(f.lpDeskewInfo), FreeDeskew);
}

// A forward-tags record that never reached a page: it goes with the blocks it owns.
void FreeForwardTags(ForwardTagsRecord* p) {
  // Counterpart of CopyForwardTags: there the four blocks pass to the page and just the record is
  // deleted, here nobody took them, so they are freed before the record that holds their
  // addresses.
  if (p->lOcrStrPointer) FreeOcrArea(reinterpret_cast<OcrAreaBlock*>(p->lOcrStrPointer));
  if (p->lFrontBackShadingPointer) FreeShading(reinterpret_cast<SHADINGDATA*>(p->lFrontBackShadingPointer));
  if (p->lGammaDataPointer) FreeGamma(reinterpret_cast<GAMMACOLORDATA*>(p->lGammaDataPointer));
  if (p->lpDeskewInfo) FreeDeskew(reinterpret_cast<DeskewParamRecord*>(p->lpDeskewInfo));
  delete p;
}

void LogUnknownPointerRecord(int32_t lKind, const void* pRecord) {
  LogPrintf("Pointer record of unknown kind %d at 0x%08x", lKind, LoggedAddress(pRecord));
}

}  // namespace

// ---- Message tests ----

bool SDKDriverC::IsProcessThisPageTag(const SDKMsgC* pMsg) {
  const SDKMsgTagLongC* pTag = LongTagOf(pMsg);
  // The tag alone is not enough: a value of 0 gives false.
  return pTag && pTag->GetTag() == INTERNAL_TAG_PROCESS_THIS_PAGE && pTag->GetValue() != 0;
}

bool SDKDriverC::IsNextPageMessage(const SDKMsgC* pMsg) { return pMsg && pMsg->GetType() == SDK_MSG_NEXTPAGE; }

bool SDKDriverC::IsWindowDoneMessage(const SDKMsgC* pMsg) { return pMsg && pMsg->GetType() == SDK_MSG_WINDOW_DONE; }

bool SDKDriverC::IsWindowStartMessage(const SDKMsgC* pMsg) {
  return pMsg && pMsg->GetType() == SDK_MSG_WINDOW_START;
}

bool SDKDriverC::IsDataMessage(const SDKMsgC* pMsg) { return pMsg && pMsg->GetType() == SDK_MSG_DATA; }

bool SDKDriverC::IsJobSepDetectedTag(const SDKMsgC* pMsg) {
  const SDKMsgTagLongC* pTag = LongTagOf(pMsg);
  return pTag && pTag->GetTag() == TAG_JOBSEPDETECTED && pTag->GetValue() != 0;
}

bool SDKDriverC::IsEndOfScanMessage(const SDKMsgC* pMsg) {
  if (!pMsg) return false;
  if (pMsg->GetType() == SDK_MSG_SCAN_DONE) return true;
  // Any error ends the scan except the batch separator code. The cast is reached only after the
  // type test has shown an error message.
  return pMsg->GetType() == SDK_MSG_ERROR && static_cast<const SDKMsgErrorC*>(pMsg)->GetCode() != ZON_ERR_BATCHSEP;
}

// ---- The record ----

void SDKDriverC::FreeFilterParamsData(CFilterParams* pTIP) {
  if (!pTIP) return;
  // A pass's record points at the driver's own shading and gamma records: they stay.
  if (m_pGammaShading) {
    // Ownership is told by address: a pointer equal to one of the driver's own records is nulled
    // here, which makes the ReplaceOwned calls below pass it over. Gamma is compared with both the
    // front and the back record. Without this step the driver's members would be deleted through
    // the page.
    GammaShadingC& own = GammaShading();
    if (pTIP->pFrontBackShadingData == &own.ShadingData()) pTIP->pFrontBackShadingData = nullptr;
    if (pTIP->pbGammaData == &own.GammaFront() || pTIP->pbGammaData == &own.GammaBack()) pTIP->pbGammaData = nullptr;
  }
  // The null is cast because the template deduces T from both arguments, and a bare nullptr would
  // not match T*.
  ReplaceOwned(pTIP->pFrontBackShadingData, static_cast<SHADINGDATA*>(nullptr), FreeShading);
  ReplaceOwned(pTIP->pbGammaData, static_cast<GAMMACOLORDATA*>(nullptr), FreeGamma);
  FreeOwnedBlocks(*pTIP);
}

// Covers the three blocks that are never compared with driver records. Shading and gamma are left
// alone, since telling whose they are takes the driver object. Fields end up null, so a repeated
// call is harmless.
void FreeOwnedBlocks(CFilterParams& record) {
  ReplaceOwned(record.lpOcrArea, static_cast<OcrAreaBlock*>(nullptr), FreeOcrArea);
  ReplaceOwned(record.lpAddonInfo, static_cast<AddonParamRecord*>(nullptr), FreeAddon);
  ReplaceOwned(record.lpDeskewInfo, static_cast<DeskewParamRecord*>(nullptr), FreeDeskew);
}

// Releases the same three blocks as FreeOwnedBlocks, but logs each address before the block goes.
// Empty fields give no log line.
void SDKDriverC::FreeFilterParamObjects(CFilterParams* pTIP) {
  if (!pTIP) return;
  // The field is taken by reference so that clearing it changes the record itself, and auto lets
  // one lambda serve three block types. pszLine is used as the format string and must hold exactly
  // one placeholder, for the address.
  auto release = [](auto*& field, auto free, const char* pszLine) {
    if (!field) return;
    LogPrintf(pszLine, LoggedAddress(field));
    free(field);
    field = nullptr;
  };
  release(pTIP->lpOcrArea, FreeOcrArea, "PreScanAndBlankSkip(916) : delete pFltParam->lpOcrArea 0x%08x");
  release(pTIP->lpAddonInfo, FreeAddon, "PreScanAndBlankSkip(917) : delete pFltParam->lpAddonInfo 0x%08x");
  release(pTIP->lpDeskewInfo, FreeDeskew, "PreScanAndBlankSkip(918) : delete pFltParam->lpDeskewInfo 0x%08x");
}

void SDKDriverC::ThreadProcessInitialize(CFilterParams* pTIP) {
  WriteLog("ThreadProcessInitialize");
  if (pTIP) {
    // A page that ended without its window done still owns its blocks.
    FreeFilterParamsData(pTIP);
    *pTIP = CFilterParams{};
  }
  // Runs without a record too, so side information left in the queue is not handed on with the
  // next page.
  FlushExtInfoQueue();
}

// True means nothing is left to pass on, which includes a null message; false means the message
// should still travel on. None of the four handlers deletes the message, so after true the object
// itself still exists.
bool SDKDriverC::DispatchPageTag(SDKMsgC* pMsg, CFilterParams* pTIP) {
  if (!pMsg) return true;
  SDKMsgC* pLeft = pMsg;
  switch (pMsg->GetType()) {
    case SDK_MSG_TAG_LONG:
      pLeft = ApplyLongTag(pMsg, pTIP);
      break;
    case SDK_MSG_TAG_RAT:
      pLeft = ApplyRationalTag(pMsg, pTIP);
      break;
    case SDK_MSG_TAG_ASCII:
      pLeft = ApplyAsciiTag(pMsg, pTIP);
      break;
    case SDK_MSG_ERROR:
      pLeft = ApplyErrorMessage(pMsg, pTIP);
      break;
    default:
      return false;
  }
  // Each handler returns the message when it should go on and null when the page has absorbed it.
  // TAG_COMPRESSION, for instance, is stored and still comes back, so the result is false.
  return pLeft == nullptr;
}

SDKMsgC* SDKDriverC::ApplyLongTag(SDKMsgC* pMsg, CFilterParams* pTIP) {
  const SDKMsgTagLongC* pTag = LongTagOf(pMsg);
  // Without a record there is nowhere to store a value, so the message goes back unchanged.
  if (!pTag || !pTIP) return pMsg;
  const uint16_t wTag = pTag->GetTag();
  const int32_t lValue = pTag->GetValue();
  for (const PageLongTagField& field : kPageLongTagFields) {
    if (field.wTag != wTag) continue;
    pTIP->*field.pField = lValue;
    // A row with bPassOn set has its value stored and its message returned as well.
    return field.bPassOn ? pMsg : nullptr;
  }
  switch (wTag) {
    case TAG_RV_DRIVER_IMAGE_NEGAPOSI_POLARITY:
      pTIP->lNegaPosi = lValue;
      // The polarity is kept as sent, while the mode folds 2 into 0: a value of 2 gives polarity 2
      // and mode 0, a value of 1 gives 1 in both.
      pTIP->lNegaPosiMode = lValue == 2 ? 0 : lValue;
      return nullptr;
    case TAG_RV_DRIVER_SCANNER_STATE:
      pTIP->dwScannerState = static_cast<uint32_t>(lValue);
      // The bit can only switch page mode on here. A later state without it leaves
      // m_bFilterPageMode as it is.
      if (pTIP->dwScannerState & km::driver::state::kPageModeRequest) m_bFilterPageMode = true;
      return nullptr;
    case TAG_RV_DRIVER_SCANNER_STATE2:
      pTIP->dwScannerState2 = static_cast<uint32_t>(lValue);
      return nullptr;
    case TAG_RV_DRIVER_DETECTBARCODEINFO:
      // Stored without ReplaceOwned, as in CopyForwardTags: the page refers to this information
      // but does not free it.
      pTIP->lpBarcodeInfo = pTag->GetPayload();
      return nullptr;
    case TAG_RV_DRIVER_GAMMADATAPOINTER:
      // A second tag of this kind on the same page frees the block the first one brought. The
      // shading and OCR cases below work the same way.
      ReplaceOwned(pTIP->pbGammaData, PayloadAs<GAMMACOLORDATA>(*pTag), FreeGamma);
      return nullptr;
    case TAG_RV_DRIVER_FRONTBACKSHADINGPOINTER:
      ReplaceOwned(pTIP->pFrontBackShadingData, PayloadAs<SHADINGDATA>(*pTag), FreeShading);
      return nullptr;
    case TAG_RV_DRIVER_OCR_STR_POINTER:
      ReplaceOwned(pTIP->lpOcrArea, PayloadAs<OcrAreaBlock>(*pTag), FreeOcrArea);
      return nullptr;
    case TAG_RV_DRIVER_POINTERTAG: {
      void* pRecord = pTag->GetPointer();
      // A pointer tag without a record is absorbed with no effect; the kind below could not be
      // read from null.
      if (!pRecord) return nullptr;
      static_cast<SDKMsgTagLongC*>(pMsg)->ClearValue();  // the record is the page's from here on
      // Every record a pointer tag carries must begin with its kind as an int32_t, because this
      // word is read before the record's real type is known.
      const int32_t lKind = *static_cast<const int32_t*>(pRecord);
      switch (lKind) {
        case kPointerRecordForwardTags: {
          // The unique_ptr deletes just the record once its words are copied. FreeForwardTags
          // would be wrong at this point, as it would free the blocks that CopyForwardTags has
          // just given to the page.
          std::unique_ptr<ForwardTagsRecord> record(static_cast<ForwardTagsRecord*>(pRecord));
          CopyForwardTags(*record, *pTIP);
          break;
        }
        case kPointerRecordAddonParam:
          // Here the page keeps the record itself, so it is not deleted after the switch;
          // FreeOwnedBlocks or FreeFilterParamObjects releases it later. The deskew record is
          // treated alike.
          ReplaceOwned(pTIP->lpAddonInfo, static_cast<AddonParamRecord*>(pRecord), FreeAddon);
          break;
        case kPointerRecordDeskewParam:
          ReplaceOwned(pTIP->lpDeskewInfo, static_cast<DeskewParamRecord*>(pRecord), FreeDeskew);
          break;
        default:
          LogUnknownPointerRecord(lKind, pRecord);
          break;
      }
      return nullptr;
    }
    default:
      // A long tag known to neither the table nor the switch goes back untouched, and
      // DispatchPageTag answers false for it.
      return pMsg;
  }
}

SDKMsgC* SDKDriverC::ApplyRationalTag(SDKMsgC* pMsg, CFilterParams* pTIP) {
  if (!pMsg || !pTIP || pMsg->GetType() != SDK_MSG_TAG_RAT) return pMsg;
  const auto* pTag = static_cast<const SDKMsgTagRatC*>(pMsg);
  const SDKHostRational value{pTag->GetNumerator(), pTag->GetDenominator()};
  switch (pTag->GetTag()) {
    case TAG_XRESOLUTION:
      // Resolutions are both kept and passed on. RepairJpegMessage reads the kept pair for the
      // densities of the APP0 segment it inserts, so they must be set before that repair. The two
      // percentages below stop at the page.
      pTIP->ratXRes = value;
      return pMsg;
    case TAG_YRESOLUTION:
      pTIP->ratYRes = value;
      return pMsg;
    case TAG_RV_DRIVER_IMAGEWIDTH_PERCENTAGE:
      pTIP->ratImageWidthPercentage = value;
      return nullptr;
    case TAG_RV_DRIVER_IMAGELENGTH_PERCENTAGE:
      pTIP->ratImageLengthPercentage = value;
      return nullptr;
    default:
      return pMsg;
  }
}

// Text tags change nothing in the record and come straight back, so DispatchPageTag returns false
// for them, as it does for error messages.
SDKMsgC* SDKDriverC::ApplyAsciiTag(SDKMsgC* pMsg, CFilterParams*) { return pMsg; }

SDKMsgC* SDKDriverC::ApplyErrorMessage(SDKMsgC* pMsg, CFilterParams*) { return pMsg; }

// ---- Side information ----

bool SDKDriverC::HandleMsgPtrTag(SDKMsgC* pMsg) {
  const SDKMsgTagLongC* pTag = LongTagOf(pMsg);
  // On false the message is untouched and still the caller's. On true it has been deleted, so the
  // caller must not use it again.
  if (!pTag || pTag->GetTag() != TAG_RV_DRIVER_MSGPTR) return false;
  SDKMsgC* pCarried = nullptr;
  // The carried message arrives in one of two forms: inside a wrapper object that hands it over,
  // or as a bare pointer in an ordinary long tag. Either way it is taken out before the carrier is
  // deleted.
  if (auto* pWrapper = dynamic_cast<RuvMsgPointerC*>(pMsg)) {
    pCarried = pWrapper->Detach();
  } else {
    auto* pLong = static_cast<SDKMsgTagLongC*>(pMsg);
    pCarried = static_cast<SDKMsgC*>(pLong->GetPointer());
    // Clears the tag's value before the delete, so the carrier no longer refers to the message
    // that is about to be queued.
    pLong->ClearValue();
  }
  delete pMsg;
  // A carrier with nothing inside is still consumed; it just adds nothing to the queue.
  if (pCarried) PutBufferToQueue(&m_qExtInfo, pCarried);
  return true;
}

void SDKDriverC::PutExtraQueueFromExtInfoQueue() {
  WriteLog("PutExtraQueueFromExtInfoQueue");
  // Moves the queued side information to the extra queue until none is left; the messages change
  // queues and are not copied. FlushExtInfoQueue empties the same queue by deleting them.
  while (!m_qExtInfo.IsEmpty()) {
    SDKMsgC* pMsg = TraceGetBuffer(&m_qExtInfo, 0, nullptr, SDK_TRACE_FILT_THRD);
    if (pMsg) PutBufferToQueue(&QueueExtra(), pMsg);
  }
}

void SDKDriverC::FlushExtInfoQueue() {
  WriteLog("FlushExtInfoQueue");
  while (!m_qExtInfo.IsEmpty()) delete TraceGetBuffer(&m_qExtInfo, 0, nullptr, SDK_TRACE_FILT_THRD);
}

// ---- Pointer tags that reach the delivery ----

bool km::driver::ReleasePagePointerTag(SDKMsgTagLongC& tag) {
  // For a pointer tag that no page took up. True means its payload is freed and its value cleared;
  // false means the tag is of another sort or its record of unknown kind, and it is left as it
  // was.
  void* p = tag.GetPointer();
  switch (tag.GetTag()) {
    case TAG_RV_DRIVER_POINTERTAG:
      // A null pointer skips the release but still ends in true, so calling this again on a tag
      // already released does no harm.
      if (p) {
        const int32_t lKind = *static_cast<const int32_t*>(p);
        switch (lKind) {
          case kPointerRecordForwardTags: {
            // No page has taken the blocks in this record, so they go with it, unlike in
            // ApplyLongTag, where the page keeps them.
            FreeForwardTags(static_cast<ForwardTagsRecord*>(p));
            break;
          }
          case kPointerRecordAddonParam:
            FreeAddon(static_cast<AddonParamRecord*>(p));
            break;
          case kPointerRecordDeskewParam:
            FreeDeskew(static_cast<DeskewParamRecord*>(p));
            break;
          default:
            // A record this driver does not know is not its to free: the message goes on with it.
            LogUnknownPointerRecord(lKind, p);
            return false;
        }
      }
      break;
    case TAG_RV_DRIVER_GAMMADATAPOINTER:
      if (p) FreeGamma(static_cast<GAMMACOLORDATA*>(p));
      break;
    case TAG_RV_DRIVER_FRONTBACKSHADINGPOINTER:
      if (p) FreeShading(static_cast<SHADINGDATA*>(p));
      break;
    case TAG_RV_DRIVER_OCR_STR_POINTER:
      if (p) FreeOcrArea(static_cast<OcrAreaBlock*>(p));
      break;
    default:
      return false;
  }
  // The payload is gone by now, so the tag must not keep its address.
  tag.ClearValue();
  return true;
}
