// The blank-page test of a held page.
#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/SDKDriverC.h"

namespace {

constexpr int32_t kBlankLevel = 128;  // the grey level the dark dots are counted below
constexpr uint32_t kHoleBits = km::driver::state::kDeleteHole2 | km::driver::state::kBlankSkipActive2;

}  // namespace

// Tests one held page, the front when it has data and otherwise the back, and returns 1 only for a
// page found blank, whose data is then erased. With nothing held, or a buffer already examined, it
// returns 0 and leaves the buffers alone.
int32_t SDKDriverC::WhitePaperSkip() {
  DriverPrivateData& d = *pM;
  WriteLog("WhitePaperSkip");
  const bool frontHeld = d.m_pPageFrontImageBuffer && d.m_pPageFrontImageBuffer->GetSize() != 0;
  PageBuffer* pBuffer = frontHeld ? d.m_pPageFrontImageBuffer.get() : d.m_pPageBackImageBuffer.get();
  if (!pBuffer || pBuffer->GetSize() == 0 || pBuffer->bBlankChecked) {
    LogPrintf("WhitePaperSkip return BlankSkipWhitePaper(%d) 0", __LINE__);
    return 0;
  }
  // Both ways out below mark the buffer, so a later call does not test the same page again.
  auto examined = [&] {
    AllReset(km::driver::kStateBlankSkipDone, 0);
    pBuffer->bBlankChecked = 1;
  };
  const int32_t level = SettingLong(TagMember::BlankSkipSliceNew);
  if (level == 0) {
    examined();
    return 0;
  }
  // Level 20, for example, gives 20 * 25 = 500 dots.
  const int32_t threshold = BlankSkipThreshold(level);
  const bool holes = SettingLong(TagMember::TagDeleteHole) != 0 && SettingLong(TagMember::TagBlankSkipMode) == 1;
  if (!pBuffer->bImageFilterDone) {
    SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
    CFilterParams& record = pBuffer->Params();
    ScanForwardTagsPage(&record, 0, 0, 0, 0, 0);
    // The bits go in after ScanForwardTagsPage, which resets the whole record and writes its own
    // state word; set earlier, they would be lost.
    if (holes) record.dwScannerState2 |= kHoleBits;
    FilterPageBuffer(pBuffer, &record, 0);
  }
  bool blank = IsBlankPage(pBuffer->pPage, 0, kBlankLevel, threshold) != FALSE;
  WriteDebugImage("blankskip.bmp", pBuffer->pPage);
  if (SDKDevC::IsSimulated()) blank = false;
  examined();
  if (blank) {
    if (!(SettingLong(TagMember::TagDeleteHole) != 0 && SettingLong(TagMember::DocumentPlace) != 1))
      ReSamplingEnd(d.m_bFrontSide != 0);
    DataErase(0, frontHeld ? 1 : 0, frontHeld ? 0 : 1);
  }
  // Stands outside the blank branch, so under spread size a held back page is erased whatever the
  // verdict.
  if (SettingLong(TagMember::TagSpreadSize) != 0 && d.m_pPageBackImageBuffer && d.m_pPageBackImageBuffer->GetSize() != 0)
    DataErase(0, 0, 1);
  return blank ? 1 : 0;
}
