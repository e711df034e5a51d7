// The scan mode of a re-sampling pass and the request of the held page at a resolution.
#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"

namespace {

// Sets up and starts a re-sampling pass. A request at a resolution sends the scan mode first, then
// a window with that resolution on both axes, then the scan for the current side. The scan mode is
// built from the settings and the driver's shared state, and of its three parts only the drop-out
// part goes out on every call.
constexpr int32_t kImageTypeColour = 2;  // SDKDriverBaseC::GetImageType

}  // namespace

// While bParameterSet is clear, this also updates wBatchDocuments and bBatchMode in the command
// data; once it is set, both keep their earlier values.
int32_t SDKDriverC::ReScanDefineScanMode(uint8_t bBatch) {
  WriteLog("ReScanDefineScanMode Start");
  DriverCommandData& d = pM->m_CommandData;
  const bool parameterSet = pM->m_ScannerState.bParameterSet != 0;
  const bool duplex = pM->m_bDuplex != 0;
  const bool front = pM->m_bFrontSide != 0;
  auto flag = [&](TagMember member) { return static_cast<uint8_t>(SettingLong(member) != 0 ? 1 : 0); };

  resampling::DefineScanModeData scanMode;
  if (!parameterSet) {
    // Automatic size is asked for only until the current side's size has been noticed.
    scanMode.AUTO_SIZE.Set(SettingLong(TagMember::TagAutoSize) != 0 && !pM->m_ScanArea[front ? 0 : 1].bSizeNotice ? 1
                                                                                                                : 0);
    scanMode.Platen.Set(SettingLong(TagMember::DocumentPlace) == 1 ? 1 : 0);
    scanMode.MF.Set(SettingLong(TagMember::ManualFeedEx) == 1 ? 1 : 0);
    uint8_t batch = bBatch ? 1 : 0;
    int32_t count = d.lScanAheadMaxPages;
    // A prescan overrides bBatch and the scan-ahead limit: batch off, one document.
    if (SettingLong(TagMember::TagPreScan) != 0) {
      batch = 0;
      count = 1;
    } else {
      count = DivideByWindowCount(count, duplex && SettingLong(TagMember::TagSpreadSize) == 0);
    }
    scanMode.BATCH.Set(batch);
    d.wBatchDocuments = static_cast<uint16_t>(count);
    scanMode.MaximumNumberOfDocumentsInBatchMode.Set(d.wBatchDocuments);
    // Duplex wins over the current side: 2 for both sides, otherwise 0 for front and 1 for back.
    scanMode.ScanSide.Set(duplex ? 2 : (front ? 0 : 1));
    d.bBatchMode = batch != 0;
  }

  resampling::DefineScanModeDataDropOut dropOut;
  dropOut.Renewal.Set(pM->m_ScannerState.bScan ? 1 : 0);
  dropOut.EdgeEmphasisIntensity.Set(static_cast<uint8_t>(SettingLong(TagMember::EdgeEmphasisIntensity)));
  dropOut.AEIntensity.Set(static_cast<uint8_t>(SettingLong(TagMember::FilterAscBrightness)));
  // For colour images these four fields keep their initial values, whatever the settings say.
  if (GetImageType() != kImageTypeColour) {
    dropOut.FrontDropOutColor.Set(static_cast<uint8_t>(SettingLong(TagMember::DropOutFront)));
    dropOut.BackDropOutColor.Set(static_cast<uint8_t>(SettingLong(TagMember::DropOutBack)));
    dropOut.FrontEmphasisColor.Set(static_cast<uint8_t>(SettingLong(TagMember::ColorEmphasisFront)));
    dropOut.BackEmphasisColor.Set(static_cast<uint8_t>(SettingLong(TagMember::ColorEmphasisBack)));
  }

  resampling::DefineScanModeDataAddon addOn;
  if (!parameterSet) {
    const uint8_t reSampling = d.ReSamplingMode.IsOn() ? 1 : 0;
    addOn.ReSampling.Set(reSampling);
    addOn.ReSamplingCompatible.Set(reSampling);
    addOn.DFDthickness.Set(flag(TagMember::DetectDoubleFeedThickness));
    addOn.DFDlength.Set(flag(TagMember::DetectDoubleFeedLength));
  }
  // A null pointer stands for a part that was not filled above.
  SendReSamplingScanMode(parameterSet ? nullptr : &scanMode, dropOut, parameterSet ? nullptr : &addOn);
  return 0;
}

void SDKDriverC::ReScanAtResolution(int32_t lResolution, int32_t lSamplesPerPixel, int32_t lBitsPerSample) {
  // Passing 0 keeps batch mode off for this single page.
  ReScanDefineScanMode(0);
  SetWindowParam param{};
  param.bBack = 0;
  param.bReSampling = 1;
  param.lSamplesPerPixel = lSamplesPerPixel;
  param.lBitsPerSample = lBitsPerSample;
  param.lXResolution = lResolution;
  param.lYResolution = lResolution;
  SetWindowData(&param);
  ReScanSCSI_Scan(pM->m_bFrontSide != 0, &pM->m_CommandData.ReSamplingMode.lState);
}
