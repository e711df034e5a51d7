// The KM-310's DEFINE SCAN MODE: the scan-mode, drop-out and add-on pages of a batch, then the
// colour table of each side whose drop-out or emphasis colour is a user colour.
#include "classlib/CritSec.h"
#include "classlib/DriverLog.h"
#include "driver/commands/ModelBlocks.h"
#include "driver/commands/PelmoPanelCommands.h"
#include "driver/commands/ResamplingBlocks.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/tags/SDKReadMemoC.h"

namespace {

// Sends a batch's settings to the scanner as two or three pages under one command block, then a
// colour table for a side that needs one. While the drop-out page is built, a SideColour record
// per side collects window, colour and range; the records are read again once the pages have gone
// out. A call made while a scan runs is a renewal: it leaves out the add-on page and takes the
// batch flag stored in m_CommandData by the call before. A pending separation request is used up
// on the way, its panel key being released before the first page is built.
constexpr int32_t kUserColour = 4;

// A side's colour request: the drop-out or emphasis colour, whether it needs a table, and the
// target colour and hue range of the table.
struct SideColour {
  // Signed as in the window selection: above 0 a front window, below 0 a back one, 0 the common
  // settings.
  int32_t lWindow = 0;
  bool bDropOutTable = false;
  bool bEmphasisTable = false;
  // Zero means not given: the setting of the side's own window then fills it in.
  int32_t lRgb = 0;
  int32_t lRange = 0;
};

}  // namespace

// Reads the panel record first and changes one field, so the rest goes back to the panel as it was
// read.
void PelmoDriverC::ReleaseSeparationKey() {
  OperationPanelRecord record{};
  PelmoPanel().ReadOperationPanel(&record);
  record.lSeparationKey = 0;
  PelmoPanel().SendPanelData(&record);
}

int32_t PelmoDriverC::DefineScanMode(int32_t lBatch, int32_t lSamplesPerPixel, int32_t lBitsPerSample,
                                     int32_t lDropOut, int32_t lDropOutRgb, int32_t lDropOutRange) {
  SDKReadMemoC::Scope memo(this);  // the settings are worked out once here
  DriverCommandData& d = pM->m_CommandData;
  // The lock covers only the exchange with the panel. The request itself stays pending here,
  // because the Separation field further down tests it again and only then clears it.
  if (pM->m_ScannerSeparation.Get() == ScannerSeparation::ThisPage) {
    CCritSecLock lock(m_csScanState);
    ReleaseSeparationKey();
  }
  // This count decides whether the drop-out and emphasis colours are worked out at all; the filter
  // choice further down reads the settings instead of the arguments.
  if (lSamplesPerPixel <= 0) lSamplesPerPixel = SettingLong(TagMember::SamplesPerPixel);
  if (lBitsPerSample <= 0) lBitsPerSample = SettingLong(TagMember::BitsPerSample);  // not used further
  const int32_t w = GetWindowValue();
  const bool bRenewal = pM->m_ScannerState.bScan != 0;
  const bool bDuplex = pM->m_bDuplex != 0;
  const bool bFront = pM->m_bFrontSide != 0;

  // The scan-mode page.
  DefineScanModeCDB cdb;
  model::DefineScanModeData page;
  page.Platen.Set(d.lScanSource == 1 ? 1 : 0);
  page.Renewal.Set(bRenewal ? 1 : 0);
  if (SettingLong(TagMember::TagAutoSize) != 0 && !pM->m_ScanArea[bFront ? 0 : 1].bSizeNotice) page.AUTO_SIZE.Set(1);
  page.MF.Set(SettingLong(TagMember::ManualFeedEx) == 1 ? 1 : 0);
  // Only the lowest bit of lBatch counts, so 3 gives 1 and 2 gives 0. A renewal ignores the
  // argument and repeats the stored flag.
  uint8_t batch = bRenewal ? (d.bBatchMode ? 1 : 0) : static_cast<uint8_t>(lBatch & 1);
  int32_t lLimit = d.lScanAheadMaxPages & 0xFFFF;
  // A prescan is limited to one document with batch mode off, whatever was asked for. As the flag
  // is stored below, later renewals stay out of batch mode too.
  if (SettingLong(TagMember::TagPreScan) != 0) {
    lLimit = 1;
    batch = 0;
  } else {
    lLimit = DivideByWindowCount(lLimit, bDuplex && SettingLong(TagMember::TagSpreadSize) == 0);
  }
  d.wBatchDocuments = static_cast<uint16_t>(lLimit);
  page.MaximumNumberOfDocumentsInBatchMode.Set(d.wBatchDocuments);
  const bool bReverse = SettingLong(TagMember::ReverseScanType) != 0;
  // 0 is front only, 1 back only, 2 both sides, 3 both sides reversed; the reverse setting has no
  // effect on a single-sided scan.
  page.ScanSide.Set(bDuplex ? (bReverse ? 3 : 2) : (bFront ? 0 : 1));
  if (pM->m_ScannerSeparation.Get() == ScannerSeparation::ThisPage) {
    page.Separation.Set(1);
    pM->m_ScannerSeparation.SetNone();
  }
  // A value of 2 is dropped once a page has been prepared; other values stay.
  if (pM->m_lSeparation == 2) pM->m_lSeparation = 0;
  page.BATCH.Set(batch);
  d.bBatchMode = batch != 0;
  WriteData(&cdb, &page, 0);

  // The drop-out page: colours of each side's window, edge emphasis, the binarisation filter.
  model::DefineScanModeDataDropOut dropOut;
  dropOut.Renewal.Set(bRenewal ? 1 : 0);
  dropOut.EdgeEmphasisIntensity.Set(static_cast<uint8_t>(SettingLong(TagMember::EdgeEmphasisIntensity)));
  SideColour front, back;
  front.lWindow = back.lWindow = w;
  front.lRgb = back.lRgb = lDropOutRgb;
  front.lRange = back.lRange = lDropOutRange;
  const bool bFrontHandled = bDuplex || bFront;
  const bool bBackHandled = bDuplex || !bFront;
  if (lSamplesPerPixel == 1) {
    // The selected window belongs to one side, and the other side takes the window of the same
    // number with the sign turned. If that side has fewer windows its first is used: w = 2 with
    // one back window gives -2 < -1, so -1; w = -3 with two front windows gives 3 > 2, so 1.
    if (w >= 0) {
      back.lWindow = -w < -SettingLong(TagMember::WindowCountBack) ? -1 : -w;
    } else {
      front.lWindow = -w > SettingLong(TagMember::WindowCountFront) ? 1 : -w;
    }
    // A non-zero lDropOut is the colour plus one and applies to both sides: 5 becomes 4, the user
    // colour. Zero leaves the choice to each side's setting.
    int32_t lFrontDropOut = lDropOut - 1, lBackDropOut = lDropOut - 1;
    if (lDropOut == 0) {
      lFrontDropOut = SettingLong(TagMember::DropOutFront);
      lBackDropOut = SettingLong(TagMember::DropOutBack);
    }
    // Each side's colour, target and range come from that side's window.
    auto takeColour = [&](WindowGuard& guard, SideColour& colour, int32_t lValue, bool bDropOut) {
      guard.Select(colour.lWindow);
      if (lValue == kUserColour) (bDropOut ? colour.bDropOutTable : colour.bEmphasisTable) = true;
      // A target or range passed by the caller wins over the setting. The emphasis pass finds what
      // the drop-out pass filled in and reads the setting again only if it is still zero.
      if (colour.lRgb == 0) colour.lRgb = SettingLong(TagMember::DropOutRGB);
      if (colour.lRange == 0) colour.lRange = SettingLong(TagMember::DropOutRange);
    };
    {
      WindowGuard guard(*this);
      if (bFrontHandled) {
        dropOut.FrontDropOutColor.Set(static_cast<uint8_t>(lFrontDropOut));
        takeColour(guard, front, lFrontDropOut, true);
      }
      if (bBackHandled) {
        dropOut.BackDropOutColor.Set(static_cast<uint8_t>(lBackDropOut));
        takeColour(guard, back, lBackDropOut, true);
      }
    }
    const int32_t lFrontEmphasis = SettingLong(TagMember::ColorEmphasisFront);
    const int32_t lBackEmphasis = SettingLong(TagMember::ColorEmphasisBack);
    {
      WindowGuard guard(*this);
      if (bFrontHandled) {
        dropOut.FrontEmphasisColor.Set(static_cast<uint8_t>(lFrontEmphasis));
        takeColour(guard, front, lFrontEmphasis, false);
      }
      if (bBackHandled) {
        dropOut.BackEmphasisColor.Set(static_cast<uint8_t>(lBackEmphasis));
        takeColour(guard, back, lBackEmphasis, false);
      }
    }
  }
  const bool bDetectPageType = SettingLong(TagMember::DetectPageType) != 0;
  // Must follow the colour block, whose values it overwrites, and precede the filter choice, which
  // may set the two filter modes again.
  if (bDetectPageType) {
    dropOut.FrontDropOutColor.Set(0);
    dropOut.BackDropOutColor.Set(0);
    dropOut.FrontEmphasisColor.Set(0);
    dropOut.BackEmphasisColor.Set(0);
    dropOut.FrontFilterMode.Set(0);
    dropOut.BackFilterMode.Set(0);
  }
  if (SettingLong(TagMember::RuvDeskew) != 0 && SettingLong(TagMember::BitsPerSample) == 1 &&
      SettingLong(TagMember::SamplesPerPixel) == 1) {
    const int32_t m = bDetectPageType ? SettingLong(TagMember::ACDBinaryMode) : SettingLong(TagMember::ModeEx);
    LogPrintf("SCSI_DefineScanMode lModeExValue = %d", static_cast<int>(m));
    // A mode of 0x10 gives filter 2 and a mode of 0 gives filter 1. A mode such as 0x03 matches
    // neither test and leaves the filter fields untouched.
    if ((m & 0xF0) != 0) {
      WriteLog("Filter mode is ErrorDiffusion");
      dropOut.FrontFilterMode.Set(2);
      dropOut.BackFilterMode.Set(2);
    } else if ((m & 0xFFFF) == 0) {
      WriteLog("Filter mode is BlackAndWhite");
      dropOut.FrontFilterMode.Set(1);
      dropOut.BackFilterMode.Set(1);
    }
  }
  WriteData(&cdb, &dropOut, 0);

  // The add-on page: feeder and detection options, kept for the whole scan once it runs.
  if (!bRenewal) {
    model::DefineScanModeDataAddon addOn;
    // Keeps the low byte of the setting and does not reduce it to 0 or 1, which is why it also
    // serves for the threshold and amount below.
    auto bit = [&](TagMember member) { return static_cast<uint8_t>(SettingLong(member)); };
    addOn.DeskewDetect.Set(SettingLong(TagMember::RuvDeskew) != 0 && IsPanelPresent() ? 1 : 0);
    addOn.Deskew.Set(bit(TagMember::AutoDeskew));
    addOn.StapleDetect.Set(bit(TagMember::DetectStaple));
    addOn.DFDultrasonic.Set(bit(TagMember::DetectDoubleFeedUltrasonic));
    addOn.DFDthickness.Set(bit(TagMember::DetectDoubleFeedThickness));
    addOn.DFDlength.Set(bit(TagMember::DetectDoubleFeedLength));
    addOn.DetectColorOrGray.Set(bDetectPageType ? 1 : 0);
    const int32_t lMoire = SettingLong(TagMember::TagMoireRemove);
    // Settings 2 and 3 exclude each other, so at most one of the two moire fields is set.
    addOn.HighSpdReduceMoire.Set(lMoire == 2 ? 1 : 0);
    addOn.HighQtyReduceMoire.Set(lMoire == 3 ? 1 : 0);
    const bool bRemoveBackground = SettingLong(TagMember::TransparentAndGroundColorRemoveEnable) != 0;
    addOn.RemoveBackPage.Set(bRemoveBackground ? 1 : 0);
    addOn.ContinueScan.Set(SettingLong(TagMember::FeederJamless) != 0 ? 1 : 0);
    addOn.ReSampling.Set(d.ReSamplingMode.IsOn() ? 1 : 0);
    addOn.VerifyScan.Set(bit(TagMember::VerifyCount));
    if (bDetectPageType) {
      addOn.DetectColorOrGray1.Set(bit(TagMember::DetectPageTypeThreshold));
      addOn.DetectColorOrGray2.Set(bit(TagMember::DetectPageTypeAmount));
      addOn.DetectColorOrGray3.Set(16);
      addOn.DetectColorOrGray4.Set(2);
    }
    if (bRemoveBackground) addOn.RemoveBackPageSetting.Set(bit(TagMember::TransparentAndGroundColorRemoveManual));
    WriteData(&cdb, &addOn, 0);
  }
  WriteLog("DefineScanMode");

  // A window of 0 holds the common settings; its table is still the front side's.
  if (front.lWindow <= 0) front.lWindow = 1;
  // At most one table goes out per side, and drop-out comes before emphasis when both ask for a
  // user colour. A side that is not scanned has neither flag set and is passed over.
  for (const SideColour* colour : {&front, &back}) {
    if (colour->bDropOutTable) {
      SendColorTable(colour->lWindow, true, false, static_cast<uint32_t>(colour->lRgb),
                     static_cast<uint32_t>(colour->lRange));
    } else if (colour->bEmphasisTable) {
      SendColorTable(colour->lWindow, false, true, static_cast<uint32_t>(colour->lRgb),
                     static_cast<uint32_t>(colour->lRange));
    }
  }
  return 0;
}
