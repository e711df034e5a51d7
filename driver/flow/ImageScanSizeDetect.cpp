// The size notice of a driver without the model's: the paper the scanner measured, checked against
// the lines the held page brought and cut out of them.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

// The rows the scanner's measure and the lines it sent may differ by without a fault.
constexpr int32_t kLengthTolerance = 3;

// dots per inch x inches, truncated toward zero.
int32_t Pixels(int32_t lResolution, const SDKRatC& inches) { return (SDKRatC(lResolution) * inches).ToLong(); }

}  // namespace

void SDKDriverC::ReadPageForSizeNotice() {
  DriverPrivateData& d = *pM;
  if (PageBufferHoldsPage(d.m_pPageFrontImageBuffer) || PageBufferHoldsPage(d.m_pPageBackImageBuffer)) return;
  try {
    PreScanGetImage(km::driver::kPreScanIntoPageBuffers, nullptr, nullptr);
  } catch (int32_t code) {
    if (code == ZON_ERR_ENDZONE) return;
    const bool front = d.m_bFrontSide != 0;
    DataErase(0, front ? 1 : 0, front ? 0 : 1);
    throw;
  }
}

bool SDKDriverC::SizeNotice(int32_t lFlag, int32_t /*lUnused*/, PageBuffer* /*pBuffer*/) {
  DriverPrivateData& d = *pM;
  ScanArea& area = d.m_ScanArea[d.m_bFrontSide ? 0 : 1];
  if ((!d.m_CommandData.ReSamplingMode.IsOn() && SettingLong(TagMember::TagSpreadSize) != 0) ||
      SettingLong(TagMember::TagAutoSize) == 0) {
    WriteLog("ReScan SizeNotice Not AutoSize");
    return area.bSizeNotice != 0;
  }
  if (area.bSizeNotice) {
    WriteLog("SizeNotice skip (lpScan->bSizeNotice)");
    return true;
  }
  WriteLog("SizeNotice START");
  ReadPageForSizeNotice();
  ImageScanSizeDetect(d.m_pPageFrontImageBuffer.get(), lFlag);
  return ReScanImageDetect(SettingResolution(TagMember::XResolution), lFlag);
}

void SDKDriverC::ImageScanSizeDetect(PageBuffer* pBuffer, int32_t lFlag) {
  DriverPrivateData& d = *pM;
  const bool front = d.m_bFrontSide != 0;
  // The held page is measured where it was sent: at the resolutions of the window it came
  // through.
  const SentWindowRecord& sent = d.m_CommandData.SentWindow;
  const int32_t xres = sent.lXResolution > 0 ? sent.lXResolution : SettingResolution(TagMember::XResolution);
  const int32_t yres = sent.lYResolution > 0 ? sent.lYResolution : SettingResolution(TagMember::YResolution);
  TraceSizeNoticeProcedure();
  SizeDetectProc(lFlag, xres, yres);
  WriteLog("ReScan Front SizeNotice ImageDetect Proc");

  // A page turned a quarter brings the paper's width along its lines.
  SDKRatC* hard = d.m_HardPaperSizeDetect;
  const bool bTurned = d.m_lPageRotationAngle == 90 || d.m_lPageRotationAngle == 270;
  SDKRatC& across = hard[bTurned ? 3 : 2];
  SDKRatC& along = hard[bTurned ? 2 : 3];
  PixelRect rect;
  rect.lX = Pixels(xres, hard[0]);
  rect.lY = Pixels(yres, hard[1]);
  int32_t right = Pixels(xres, hard[0] + across);
  int32_t bottom = Pixels(yres, hard[1] + along);

  const LONG lLineBytes = pBuffer ? pBuffer->lLineBytes : 0;
  DWORD dwImageSize = pBuffer ? pBuffer->GetSize() : 0;
  if (lLineBytes > 0 && dwImageSize != 0) {
    const int32_t lLength = bottom;
    const int32_t image_length = static_cast<int32_t>(dwImageSize / static_cast<DWORD>(lLineBytes));
    if (std::abs(lLength - image_length) > kLengthTolerance)
      WriteLog("assertion failed: abs(lLength - image_length) <= 3");
    if (image_length < lLength) {
      // The page ended before the paper did: the paper is as long as the page.
      const int32_t length = std::max(image_length - rect.lY, 0);
      along = SDKRatC(length, yres);
      LogPrintf(bTurned ? "SizeDetect: pM->m_HardPaperSizeDetect.ratWidth is changed to %d @ %d dpi"
                        : "SizeDetect: pM->m_HardPaperSizeDetect.ratLength is changed to %d @ %d dpi",
                static_cast<int>(length), static_cast<int>(yres));
      bottom = rect.lY + length;
    } else if (image_length > lLength) {
      // Lines past the paper's end are dropped.
      dwImageSize = static_cast<DWORD>(lLength) * static_cast<DWORD>(lLineBytes);
      LogPrintf("SizeDetect: pTemp->m_iBytesUsed is changed to %d", static_cast<int>(dwImageSize));
    }
  }
  LogPrintf("detected area is (%d,%d)-(%d,%d)", static_cast<int>(rect.lX), static_cast<int>(rect.lY),
            static_cast<int>(right), static_cast<int>(bottom));
  // The scanner's top margin lies above the first line it sent.
  const int32_t lTopMargin = Pixels(yres, d.m_PaperMargins[1]);
  rect.lY = std::max(rect.lY + lTopMargin, 0);
  bottom = std::max(bottom + lTopMargin, rect.lY);
  if (lLineBytes > 0) bottom = std::min(bottom, static_cast<int32_t>(dwImageSize / static_cast<DWORD>(lLineBytes)));
  rect.lY = std::min(rect.lY, bottom);
  LogPrintf("detected area with margin is (%d,%d)-(%d,%d)", static_cast<int>(rect.lX), static_cast<int>(rect.lY),
            static_cast<int>(right), static_cast<int>(bottom));
  rect.lWidth = std::max(right - rect.lX, 0);
  rect.lLength = bottom - rect.lY;
  if (pBuffer && lLineBytes > 0 && dwImageSize != 0) ResizeBufferedPage(pBuffer, rect, dwImageSize);
  ComputeScanAreaOfSide(&rect, front ? 1 : 0, xres);
}

void SDKDriverC::ResizeBufferedPage(PageBuffer* pBuffer, const PixelRect& rect, DWORD dwImageSize) {
  if (!pBuffer || pBuffer->lLineBytes <= 0) return;
  const DWORD dwLine = static_cast<DWORD>(pBuffer->lLineBytes);
  const SentWindowRecord& sent = pM->m_CommandData.SentWindow;
  const int64_t llBits = static_cast<int64_t>(sent.lBitsPerPixel) * sent.SamplesPerPixel();
  // The columns kept, in whole bytes of a line: a window of no known form keeps its lines whole.
  DWORD dwFirst = 0, dwEnd = dwLine;
  if (llBits > 0) {
    dwFirst = static_cast<DWORD>(std::clamp<int64_t>(rect.lX * llBits / 8, 0, dwLine));
    dwEnd = static_cast<DWORD>(std::clamp<int64_t>(((rect.lX + int64_t{rect.lWidth}) * llBits + 7) / 8, dwFirst, dwLine));
  }
  const DWORD dwFirstRow = static_cast<DWORD>(std::max(rect.lY, 0));
  const DWORD dwRows = std::min(static_cast<DWORD>(std::max(rect.lLength, 0)),
                                dwImageSize / dwLine > dwFirstRow ? dwImageSize / dwLine - dwFirstRow : 0);
  const DWORD dwNewLine = dwEnd - dwFirst;
  const DWORD dwNewImageSize = dwNewLine * dwRows;
  if (!(uint64_t{dwImageSize} < 2 * uint64_t{dwNewImageSize})) WriteLog("assertion failed: dwImageSize < (dwNewImageSize * 2)");

  std::vector<BYTE> image(dwImageSize);
  try {
    pBuffer->SetPointer(0, nullptr, 0);
    pBuffer->Read(image.data(), dwImageSize);
  } catch (int32_t code) {
    LogPrintf("lpScanDataPointer->Read(lpImageBuffer=0x%08x, dwNewImageSize=%d) throw %d", LoggedAddress(image.data()),
              static_cast<int>(dwNewImageSize), static_cast<int>(code));
    throw;
  }
  // Each kept line moves to its place in the cut page, which never lies behind it.
  for (DWORD row = 0; row < dwRows; ++row)
    std::copy_n(image.data() + (dwFirstRow + row) * dwLine + dwFirst, dwNewLine, image.data() + row * dwNewLine);
  try {
    pBuffer->CLargeBuffer::Clear();
    pBuffer->Write(image.data(), dwNewImageSize, true);
  } catch (int32_t code) {
    LogPrintf("lpScanDataPointer->Write(lpImageBuffer=0x%08x, dwNewImageSize=%d) throw %d", LoggedAddress(image.data()),
              static_cast<int>(dwNewImageSize), static_cast<int>(code));
    throw;
  }
  pBuffer->lLineBytes = static_cast<LONG>(dwNewLine);
}
