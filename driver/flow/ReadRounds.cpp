// Page data kept between batches (pages scanned ahead, pages kept for re-sampling) and the reads
// of a page: whether the kept data still fits the settings, its erasure, the rounds of READ
// transfers with the scanner-style JPEG frame patch, and the sizes the rounds read by.
#include <algorithm>
#include <cstring>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/commands/ReadLimits.h"
#include "driver/flow/FlowTrace.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKReadMemoC.h"

namespace {

constexpr int32_t kCompositionColor = 5;
constexpr uint8_t kReadPositionLoad = 1;
constexpr uint8_t kEraseUnload = 0;
constexpr int32_t kStopReasonRead = 5;
constexpr int32_t kDeskewMargin = 10;
// The most one READ can ask for.
constexpr LONG kReadLimit = static_cast<LONG>(km::driver::kReadTransferLimit);

// The bytes of a READ of whole lines that the largest transfer allows: every READ asks for an
// even number of bytes, so lines of an odd length go an even number at a time, two at least
// whatever the largest transfer says.
LONG WholeLinesTransfer(LONG lMax, LONG lLine) {
  LONG lLines = std::max<LONG>(1, lMax / lLine);
  if (lLine % 2 != 0) lLines = std::max<LONG>(2, lLines & ~LONG{1});
  while (lLines > (lLine % 2 != 0 ? 2 : 1) && static_cast<int64_t>(lLines) * lLine > kReadLimit)
    lLines -= lLine % 2 != 0 ? 2 : 1;
  return lLines * lLine;
}

// A READ's length made even: the last one of a side of an odd number of odd lines asks one byte
// past the side's end, which the scanner ends with a short transfer.
LONG EvenLength(LONG lBytes) { return lBytes + (lBytes & 1); }

// a / b against c / d by cross-multiplication.
bool RatiosDiffer(LONG a, LONG b, LONG c, LONG d) {
  return static_cast<int64_t>(a) * d != static_cast<int64_t>(c) * b;
}

bool ParametersDiffer(const ImageParameterRecord& now, const ImageParameterRecord& last) {
  if (RatiosDiffer(now.lLengthNumerator, now.lLengthDenominator, last.lLengthNumerator, last.lLengthDenominator) ||
      RatiosDiffer(now.lWidthNumerator, now.lWidthDenominator, last.lWidthNumerator, last.lWidthDenominator))
    return true;
  if (now.lMode != last.lMode || now.lXResolution != last.lXResolution || now.lScanAhead != last.lScanAhead ||
      now.lSpreadSize != last.lSpreadSize || now.lRotationPage != last.lRotationPage)
    return true;
  // Switching the prescan off keeps what was scanned; switching it on needs the page again.
  if (last.lPreScan == 0 && now.lPreScan != 0) return true;
  if (now.lDeleteHole != last.lDeleteHole || now.lWindowsFront != last.lWindowsFront ||
      now.lWindowsBack != last.lWindowsBack || now.lRecognizeDirection != last.lRecognizeDirection ||
      now.lCompression != last.lCompression)
    return true;
  if (last.nScanSide == kScanSideAny) return false;
  return now.nScanSide != last.nScanSide;
}

// Where the scanner-style JPEG's start-of-frame marker is in the bytes, or -1.
int32_t FindStartOfFrame(const uint8_t* p, uint32_t dwBytes) {
  for (uint32_t i = 0; i + 1 < dwBytes; ++i)
    if (p[i] == 0xFF && p[i + 1] == 0xC0) return static_cast<int32_t>(i);
  return -1;
}

void PutBigEndian16(uint8_t* p, int32_t lValue) {
  p[0] = static_cast<uint8_t>((lValue >> 8) & 0xFF);
  p[1] = static_cast<uint8_t>(lValue & 0xFF);
}

}  // namespace

// ---- Kept page data ----

void SDKDriverC::SetSettingRational(TagMember member, const SDKRatC& value) {
  SDKTagBaseC* pTag = SettingTag(member);
  if (pTag && !RationalStoreKeeps(*pTag, value)) pTag->SetRational(0, value);
}

bool SDKDriverC::IsImageParameterChanged(int32_t /*lUnused*/) {
  DriverPrivateData& data = *pM;
  // Every window takes the common scan area.
  const int32_t former = GetWindowValue();
  const int32_t front = SettingLong(TagMember::WindowCountFront);
  const int32_t back = SettingLong(TagMember::WindowCountBack);
  for (TagMember member :
       {TagMember::XPositionInch, TagMember::YPositionInch, TagMember::ImageWidthInch, TagMember::ImageLengthInch}) {
    SelectWindowValue(0);
    const SDKRatC common = SettingRational(member);
    for (int32_t w = -back; w <= front; ++w) {
      if (w == 0) continue;
      SelectWindowValue(w);
      SetSettingRational(member, common);
    }
  }
  SelectWindowValue(former);

  ImageParameterRecord& now = data.m_NowImageParameter;
  now = ImageParameterRecord{};
  now.lSamplesPerPixel = SettingLong(TagMember::SamplesPerPixel);
  now.lBitsPerSample = SettingLong(TagMember::BitsPerSample);
  now.lMode = SettingLong(TagMember::ModeEx);
  now.lXResolution = SettingResolution(TagMember::XResolution);
  const SDKRatC width = SettingRational(TagMember::ImageWidthInch);
  const SDKRatC length = SettingRational(TagMember::ImageLengthInch);
  now.lWidthNumerator = width.GetNumerator();
  now.lWidthDenominator = width.GetDenominator();
  now.lLengthNumerator = length.GetNumerator();
  now.lLengthDenominator = length.GetDenominator();
  now.nScanSide = SettingLong(TagMember::ScanSide);
  now.lScanAhead = SettingLong(TagMember::ScanAhead);
  now.lSpreadSize = SettingLong(TagMember::TagSpreadSize);
  now.lRotationPage = SettingLong(TagMember::TagRotationPage);
  now.lWindowsFront = front;
  now.lWindowsBack = back;
  now.lPreScan = SettingLong(TagMember::TagPreScan);
  now.lDeleteHole = SettingLong(TagMember::TagDeleteHole);
  now.lRecognizeDirection = SettingLong(TagMember::RecognizeDirection);
  now.lCompression = data.m_CommandData.lBatchCompression;
  LogPrintf("DataErase pM->m_NowImageParameter.nScanSide = %d", static_cast<int>(now.nScanSide));
  LogPrintf("DataErase pM->m_LastImageParameter.nScanSide = %d", static_cast<int>(data.m_LastImageParameter.nScanSide));

  const bool bChanged = ParametersDiffer(now, data.m_LastImageParameter);
  data.m_LastImageParameter = now;
  return bChanged;
}

void SDKDriverC::DataErase(int32_t bCheck, int32_t bFront, int32_t bBack) {
  DriverPrivateData& data = *pM;
  const bool bErase = bCheck ? IsImageParameterChanged(0) : true;
  if (!bErase) return;
  if (bFront) {
    WriteLog("DataErase  -->>  Front Data Erase");
    if (PageBuffer* buffer = data.m_pPageFrontImageBuffer.get()) {
      buffer->Reset();
      buffer->DeletePage(PageBuffer::kDeleteFrontPageLine);
    }
    ClearPageBuffers(1, 0);
  }
  if (bBack) {
    WriteLog("DataErase  -->>  Back Data Erase");
    if (PageBuffer* buffer = data.m_pPageBackImageBuffer.get()) {
      buffer->Reset();
      buffer->DeletePage(PageBuffer::kDeleteBackPageLine);
    }
    ClearPageBuffers(0, 1);
  }
  if (bCheck) ObjectPosition(kEraseUnload);
}

int32_t SDKDriverC::EraseChangedScanData() {
  SDKReadMemoC::Scope memo(this);  // the settings are worked out once here
  DriverPrivateData& data = *pM;
  if (!IsImageParameterChanged(0)) return 1;
  DataErase(0, 1, 1);
  data.m_BatchScanState.ClearFlags();
  data.m_CommandData.ReSamplingMode.Clear();
  data.m_PageSideFlags.ClearBoth();
  data.m_BatchSepRequest.Clear();
  for (SideScanArea& side : data.m_SideScanArea) side = SideScanArea{};
  data.m_ScannerSeparation.SetNone();
  for (SDKRatC& margin : data.m_PaperMargins) margin = SDKRatC(0, 1);
  InitializeScanner();
  return 1;
}

// ---- Read rounds ----

bool SDKDriverC::ReadRoundFrameSize(int32_t* /*plWidth*/, int32_t* /*plLength*/) { return false; }

bool PelmoDriverC::ReadRoundFrameSize(int32_t* plWidth, int32_t* plLength) {
  const int32_t r = SettingResolution(TagMember::XResolution);
  int32_t area[4] = {};
  GetScanAreaDots(area, 0, false);
  ImageTerritory territory{};
  ImageTerritoryPLUS_Margin(territory, area, SettingLong(TagMember::RuvDeskew) != 0 ? kDeskewMargin : 0,
                            pM->m_bFrontSide ? 0 : 1, r, 0);
  *plWidth = territory.lWidth;
  *plLength = territory.lLength;
  return true;
}

bool SDKDriverC::ReadRound(SDKMsgDataBaseC* pMsg, uint32_t dwBytes, int32_t* plStatus, int32_t lLineBytes) {
  DriverPrivateData& data = *pM;
  DriverCommandData& command = data.m_CommandData;
  if (!data.m_ScannerState.bParameterSet) WriteLog("assertion failed: pM->m_ScannerState.bParameterSet");
  if (!data.m_ScannerState.bScan) WriteLog("assertion failed: pM->m_ScannerState.bScan");
  *plStatus = 0;
  pMsg->SetSize(0);
  uint32_t dwUsed = 0;
  uint32_t dwLeft = dwBytes;
  const uint32_t dwCapacity = pMsg->GetCapacity();
  // The READs go into the driver's kept block, and only the bytes the scanner sent are copied
  // into the message: a round that asks for a whole message's worth at the end of a small page
  // marks and inverts warm memory instead of a fresh message's pages. A round whose plan knows
  // the side's size and that asks for a whole message of what the side still has to send fills
  // the message: its READs go straight into it, without the copy.
  const ReadTransferState& plan = data.m_bFrontSide ? data.m_FrontReadState : data.m_BackReadState;
  const bool bFills = dwBytes == dwCapacity && PlanKnowsSideSize() &&
                      static_cast<int64_t>(dwBytes) <= int64_t{plan.lTotalBytes} - plan.lDoneBytes;
  std::vector<BYTE>& kept = data.m_ReadBlock;
  if (!bFills && kept.size() < dwCapacity) kept.assign(dwCapacity, 0);
  BYTE* const block = bFills ? pMsg->GetPtr() : kept.data();
  bool bEarly = false;
  if (plan.lDoneBytes == 0 && lLineBytes > 0) {
    // Said once a side: lines of an odd length go two a READ at least, past a smaller setting.
    const LONG lMax = std::clamp<LONG>(data.m_MaxTransferBytes, 1, kReadLimit);
    const LONG lLine = std::min<LONG>(lLineBytes, kReadLimit);
    const LONG lSize = WholeLinesTransfer(lMax, lLine);
    if (lLine % 2 != 0 && lSize > lMax)
      LogPrintf("ReadRound: MaxTransferBytes %d holds no two lines of %d bytes: %d bytes a READ",
                static_cast<int>(lMax), static_cast<int>(lLine), static_cast<int>(lSize));
  }
  while (dwLeft > 0) {
    CheckStopKeyInRead(kStopReasonRead);
    // A READ asks for whole lines, a line at least (two of an odd length), and never more than
    // its length can say.
    const LONG lMax = std::clamp<LONG>(data.m_MaxTransferBytes, 1, kReadLimit);
    uint32_t dwChunk = dwLeft;
    if (dwLeft >= static_cast<uint32_t>(lMax)) {
      const LONG lLine = std::clamp<LONG>(lLineBytes, 1, kReadLimit);
      dwChunk = std::min(dwLeft, static_cast<uint32_t>(WholeLinesTransfer(lMax, lLine)));
    }
    dwChunk = std::min(dwChunk, dwCapacity - dwUsed);
    if (dwChunk == 0) break;
    int32_t lError = 0;
    if (ReadImageData(block + dwUsed, dwChunk, &lError) != 0) {
      *plStatus = lError;
      if (lError == ZON_ERR_SHORTREAD) {
        // The scanner ended the page's data inside the chunk; a residue beyond the chunk is not
        // the chunk's and counts nothing.
        const int32_t lResidue = command.lTransferResidue;
        if (lResidue >= 0 && static_cast<uint32_t>(lResidue) <= dwChunk) {
          dwUsed += dwChunk - lResidue;
        } else if (int64_t{dwUsed} + dwChunk - lResidue < 0) {
          WriteLog("assertion failed: pTemp->m_iBytesUsed >= 0");
        }
      }
      bEarly = true;
      break;
    }
    dwUsed += dwChunk;
    dwLeft -= dwChunk;
  }
  if (dwUsed > 0 && !bFills) std::memcpy(pMsg->GetPtr(), block, dwUsed);
  pMsg->SetSize(dwUsed);

  const bool bEndOfData = *plStatus == ZON_ERR_SHORTREAD;
  if (command.lCompressionType == kCompressionJpeg && (!bEarly || bEndOfData) && command.lBitsPerPixel != 1 &&
      !data.m_ScannerState.bStartSCSIReadDataSendDoneYes) {
    int32_t lWidth = 0;
    int32_t lLength = 0;
    uint8_t* p = pMsg->GetPtr();
    if (ReadRoundFrameSize(&lWidth, &lLength) && !(dwUsed >= 2 && p[0] == 0xFF && p[1] == 0xFF)) {
      // The scanner's frame header leaves the size open; it is written only inside the bytes read.
      const int32_t at = FindStartOfFrame(p, dwUsed);
      if (at >= 0 && static_cast<uint32_t>(at) + 9 <= dwUsed) {
        if (lLength > 0) PutBigEndian16(p + at + 5, lLength);
        if (lWidth > 0) PutBigEndian16(p + at + 7, lWidth);
      }
    }
    AllReset(static_cast<int32_t>(km::driver::kStateReadDataSendDone), 0);
  }
  if (bEndOfData) {
    if (data.m_ScannerState.bReSamplingScan || data.m_ScannerState.bReSamplingParameterSet)
      AllReset(0, static_cast<int32_t>(km::driver::kStateReSamplingScan | km::driver::kStateReSamplingParameterSet));
    AfterReadRound(true, true, 1);
  }
  if (command.lImageComposition == kCompositionColor && command.lCompressionType == 0) {
    const ScanArea& side = data.m_ScanArea[data.m_bFrontSide ? 0 : 1];
    if (SettingLong(TagMember::TagAutoSize) == 0 || side.bSizeNotice) {
      const int32_t lLine = GetByteSyncOf(0, 0, 0, 0);
      if (lLine > 0) ColorBlockStep(pMsg, static_cast<int32_t>(dwUsed / static_cast<uint32_t>(lLine)), lLine);
    }
  }
  return bEarly;
}

void SDKDriverC::PlanReadTransfers(ReadTransferState* pRaster) {
  DriverPrivateData& data = *pM;
  // Every transfer within what one READ can say, and a whole line at least.
  const LONG lMax = std::clamp<LONG>(data.m_MaxTransferBytes, 1, kReadLimit);
  const LONG lTotal = pRaster->lTotalBytes;
  const LONG lLine = std::clamp<LONG>(pRaster->lLineBytes, 1, kReadLimit);
  if (!PlanKnowsSideSize()) {
    // The page's size is not known before its end: transfers of the largest even size.
    const LONG lWanted = std::max(std::min(lMax, data.m_lNoDefinitionTransferBytes), lLine + (lLine & 1));
    const LONG lSize = std::min<LONG>(lWanted, kReadLimit) & ~LONG{1};
    pRaster->lTransferBytes = pRaster->lLastBytes = lSize;
  } else if (lTotal > lMax) {
    const LONG lSize = WholeLinesTransfer(lMax, lLine);
    const LONG lRest = lTotal % lSize;
    pRaster->lTransferBytes = lSize;
    // A page of whole transfers ends with a whole transfer.
    pRaster->lLastBytes = lRest != 0 ? std::min(EvenLength(lRest), kReadLimit & ~LONG{1}) : lSize;
  } else {
    pRaster->lTransferBytes = pRaster->lLastBytes = std::min(EvenLength(lTotal), kReadLimit & ~LONG{1});
  }
  const LONG lSize = pRaster->lTransferBytes;
  pRaster->lTransferCount = lSize > 0 ? lTotal / lSize + (lTotal % lSize != 0 ? 1 : 0) : 0;
  pRaster->bStarted = 1;
  pRaster->Reset();
}

bool SDKDriverC::PlanKnowsSideSize() {
  // A JPEG side, the driver's own simulated scanner and a side whose size is detected as it is
  // read end when their data ends.
  const ScanArea& side = pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1];
  return pM->m_CommandData.lCompressionType != kCompressionJpeg && !Transport().IsSimulated() &&
         (SettingLong(TagMember::TagAutoSize) == 0 || side.bSizeNotice);
}

uint32_t SDKDriverC::AlignReadLength(uint32_t dwLength) {
  DriverPrivateData& data = *pM;
  DriverCommandData& command = data.m_CommandData;
  const ScanArea& side = data.m_ScanArea[data.m_bFrontSide ? 0 : 1];
  if (data.m_bVirtualScannerUsed || command.lCompressionType == kCompressionJpeg ||
      SettingLong(TagMember::TagAutoSize) == 0 || side.bSizeNotice)
    return dwLength;
  const ReadTransferState& plan = data.m_bFrontSide ? data.m_FrontReadState : data.m_BackReadState;
  const bool bFirst = plan.lRemaining == 0 && plan.lDoneBytes == 0;
  if (bFirst) ReadDetectedSize();
  // Bytes of a line of the detected paper's width.
  const SDKRatC pixels = data.m_HardPaperSizeDetect[2] * data.m_HardPaperSizeDetectResolution[0];
  const int32_t d = command.lBitsPerPixel == 8 ? 1 : 8;
  const int32_t c = command.lImageComposition == kCompositionColor ? 3 : 1;
  const uint32_t B = static_cast<uint32_t>(std::max<int32_t>(1, pixels.ToLong() / d) * c);
  const uint32_t dwWhole = dwLength / B * B;
  if (!bFirst) return (dwWhole + 3) / 4 * 4;
  const uint32_t e = 4 * ((dwWhole + 3) / 4) + 4;
  if (e <= dwLength) return e;
  // A request below a few bytes leaves nothing to take away: 0, never a wrapped length.
  return e >= 8 ? std::min(e - 8, dwLength) : 0;
}

void SDKDriverC::ReadDetectedSize() {
  DriverPrivateData& data = *pM;
  try {
    for (SDKRatC& r : data.m_HardPaperSizeDetect) r = SDKRatC(0);
    ObjectPosition(kReadPositionLoad);
    km::driver::ScanRect rect;
    SizeDetect(&rect, 0);
    std::copy(std::begin(rect.paper), std::end(rect.paper), std::begin(data.m_HardPaperSizeDetect));
    data.m_HardPaperSizeDetectResolution[0] = SDKRatC(data.m_CommandData.SentWindow.lXResolution);
    data.m_HardPaperSizeDetectResolution[1] = SDKRatC(data.m_CommandData.SentWindow.lYResolution);
  } catch (int32_t code) {
    KM_TRACE_THROW(code);
    throw;
  }
}

// ---- Small helpers of the page data ----

int32_t SDKDriverC::GetCenteredOffset(int32_t lWidth, int32_t lOffset, int32_t lResolution) {
  InquiryInfo info{};
  Inquiry(&info, false);
  const int64_t lPerPixel = lResolution > 0 ? int64_t{info.wBasicXResolution} * 100 / lResolution : 0;
  if (lPerPixel <= 0) {
    KM_TRACE_THROW(ZON_ERR_UNKNOWN);
    throw ZON_ERR_UNKNOWN;
  }
  const int64_t lMax = int64_t{info.lWindowWidth} * 100 / lPerPixel;
  return static_cast<int32_t>(lOffset + (lMax - lWidth) / 2);
}

bool SDKDriverC::TrimBlockToWidth(SDKMsgDataBaseC* pMsg, const ReadTransferState* pLines) {
  const int64_t lLine = pLines ? pLines->lLineBytes : 0;
  const int64_t lWidth = (int64_t{SettingLong(TagMember::ImageWidth)} + 3) / 4 * 4;
  // Lines narrower than the width, or none, leave nothing to cut.
  if (!pMsg || lLine <= 0 || lWidth < 0 || lWidth > lLine) {
    KM_TRACE_THROW(ZON_ERR_UNKNOWN);
    throw ZON_ERR_UNKNOWN;
  }
  const uint32_t dwLines = pMsg->GetSize() / static_cast<uint32_t>(lLine);
  if (dwLines > 0)
    CopyImageRect(static_cast<uint32_t>(lLine), dwLines, 0, 0, static_cast<uint32_t>(lWidth), dwLines, pMsg->GetPtr(),
                  nullptr);
  pMsg->SetSize(static_cast<uint32_t>(lWidth) * dwLines);
  return true;
}

bool SDKDriverC::IsDeskewOn() { return SettingLong(TagMember::RuvDeskew) != 0; }
