// The page record's queries and its line arithmetic.
#include "driver/filter/FilterParams.h"

#include <algorithm>
#include <cstring>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/object/GammaShading.h"
#include "platform/msgbox.h"
#include "platform/threads.h"

namespace {

// Answers questions about one page's record: which gamma tables it holds, which page-wide work it
// needs, and how bytes and lines convert. NeedsPageFilter builds on IsStretchNeeded and
// IsJpegPageWork, so a change to either reaches it too. The line helpers work on blocks: they turn
// bytes into lines, limit a count to the rest of the page and move a block's last lines to the
// front of its buffer.
const BYTE* GammaTableOf(const GAMMACOLORDATA* pData, GammaTable GAMMACOLORDATA::*table) {
  if (!pData || (pData->*table).empty()) return nullptr;
  return (pData->*table).data();
}

// a/b != 1/1 by cross multiplication.
bool DiffersFromOne(const SDKHostRational& ratio) {
  return static_cast<int64_t>(ratio.lNumerator) != static_cast<int64_t>(ratio.lDenominator);
}

}  // namespace

const BYTE* CFilterParams::GetGammaEntry1() const { return GammaTableOf(pbGammaData, &GAMMACOLORDATA::pbGammaColorGray); }
const BYTE* CFilterParams::GetGammaEntry2() const { return GammaTableOf(pbGammaData, &GAMMACOLORDATA::pbGammaColorRed); }
const BYTE* CFilterParams::GetGammaEntry3() const {
  return GammaTableOf(pbGammaData, &GAMMACOLORDATA::pbGammaColorGreen);
}
const BYTE* CFilterParams::GetGammaEntry4() const { return GammaTableOf(pbGammaData, &GAMMACOLORDATA::pbGammaColorBlue); }

// Only numerator and denominator are compared, so 100/100 needs no stretch, and neither does 0/0.
bool CFilterParams::IsStretchNeeded() const {
  return DiffersFromOne(ratImageWidthPercentage) || DiffersFromOne(ratImageLengthPercentage);
}

// The sign of n picks the action: above 0 sets the bit, below 0 clears it, and 0 only reads it, as
// FltPacking does. The result is the state before the change.
bool CFilterParams::AccessStateBit16(int32_t n) {
  const bool bWas = State(km::driver::state::kBottomUp);
  if (n > 0) dwScannerState |= km::driver::state::kBottomUp;
  if (n < 0) dwScannerState &= ~km::driver::state::kBottomUp;
  return bWas;
}

// Two quarter turns cancel out: with IsRotate and an angle of 270 (270 % 180 = 90) the sides are
// not swapped.
bool CFilterParams::IsWidthLengthSwapped() const {
  return IsRotate() != (static_cast<uint32_t>(lRotationAngle) % 180u == 90u);
}

bool CFilterParams::IsJpegPageWork() const {
  return IsJpeg() && (IsDeleteHole() || IsStateBBit3() || IsAutoSize() || IsSkewCorrect() || IsCropDetect() ||
                      IsStateBit28() || IsStateBit30() || IsRotate() || HasRotationAngle() || IsJpegMode1());
}

bool CFilterParams::NeedsPageFilter() const {
  // IsStateBit30 is not in this list, so it counts only for a JPEG page, through IsJpegPageWork.
  return IsTextEnhanced() || IsAutoSize() || IsSkewCorrect() || IsAutoExposure() || IsCropDetect() ||
         IsStretchNeeded() || IsRotate() || IsStateBit28() || IsStateBit29() || IsStateBBit3() ||
         (IsJpeg() && (IsJpegRepair() || IsJpegPageWork())) || HasRotationAngle() || IsDeleteHole() ||
         IsJpegMode1();
}

int32_t CFilterParams::RoundToInputSync(int32_t n) const {
  const int32_t s = GetInputSync();
  if (s <= 0) {
    WriteLog("FltPara : assertion GetInputSync() > 0");
    return 0;
  }
  // Rounds down to whole units: 1000 with a unit of 300 gives 900.
  return static_cast<int32_t>(static_cast<uint32_t>(n) / static_cast<uint32_t>(s) * static_cast<uint32_t>(s));
}

int32_t CFilterParams::BytesToInputLines(int32_t n) const {
  const int32_t s = GetInputLineSync();
  if (s <= 0) WriteLog("FltPara : assertion GetInputLineSync() > 0");
  if (s <= 0 || static_cast<uint32_t>(n) % static_cast<uint32_t>(s) != 0) {
    MessageBox(nullptr, "line packing error", "filter thread detected error", MB_OK);
  }
  // After the message box the work goes on with the whole lines: 2600 bytes at 864 a line give 3.
  return s > 0 ? n / s : 0;
}

int32_t CFilterParams::ClampToLinesLeft(int32_t n) const {
  if (n == 0) return 0;
  // With 3280 of 3300 lines done, 64 becomes 20; once the page is full the result is 0.
  return std::min(n, std::max(lLength - lLinesDone, 0));
}

void CFilterParams::CarryOverLines(CImageInfo& image) const {
  int32_t n = GetCarryLines();
  if (n < 1) {
    image.SetHeight(0);
    return;
  }
  n = std::min(n, static_cast<int32_t>(image.Height()));
  const size_t line = static_cast<size_t>(image.BytesPerLine());
  const size_t keep = static_cast<size_t>(n) * line;
  const size_t whole = static_cast<size_t>(image.Height()) * line;
  if (keep < whole) std::memmove(image.Buffer(), image.Buffer() + (whole - keep), keep);
  image.SetHeight(n);
}

bool IsOtherThread(DWORD dwThreadId) { return dwThreadId != GetCurrentThreadId(); }
