// The page start of a sheet side on the scan thread: the step's wrapper, its body, the per-page
// preparation, the page scan or a pending panel batch separation, and the process-this-page tag
// that tells the model's filter thread whether the page needs its image steps.
#include <cstdint>

#include "classlib/DriverLog.h"
#include "driver/filter/PageTags.h"
#include "driver/flow/ScanStep.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/base/ZonCodes.h"
#include "platform/input.h"

namespace {

// The DetectJobSep value of a separator that is ejected without a stop.
constexpr LONG kStartJobSepNoStopEject = 2;
// The third entry of the Dither choices: error diffusion.
constexpr int32_t kStartDitherErrorDiffusion = 2;
// The read memo's index for the Dither value's entry among its choices: apart from the setting's
// items, its value at window 0 (INT32_MIN) and the scan panel's records (from INT32_MIN + 1 on).
constexpr int32_t kDitherChoiceRead = INT32_MIN + 0x40000001;

[[noreturn]] void ThrowPageStartLogged(int iLine, int32_t lCode) {
  LogPrintf("ScanPageStart(%d) : throw %d", iLine, static_cast<int>(lCode));
  throw lCode;
}

bool KeyHeld(int vKey) { return (static_cast<uint16_t>(GetAsyncKeyState(vKey)) & 0x8000) != 0; }

}  // namespace

void SDKDriverC::SetSettingAllWindows(TagMember member, int32_t lValue) {
  if (SDKTagBaseC* pTag = SettingTag(member))
    TagApplyToWindowsLong(*pTag, 0, lValue, PELMO_SIDE_ALL);
}

void SDKDriverC::ScanPageStart(uint32_t dwFlags) {
  km::driver::ScanStepScope step(pM->m_dwStepInProgress, km::driver::kStepPageStart);
  ResetLogTime();
  // The scan thread is on a page until its finish (which follows a failed start too).
  m_hScanPages.bPageOpen.store(true);
  try {
    _ScanPageStart(dwFlags);
  } catch (int32_t code) {
    pM->m_lLastStepError.store(code);
    if (code == ZON_ERR_CANCEL) m_bScanCancel.store(false);
    throw;
  }
}

void SDKDriverC::_ScanPageStart(uint32_t dwFlags) {
  DriverPrivateData& data = *pM;
  m_iCurrentWindow = SettingLong(TagMember::Window);
  LogPrintf("ScanPageStart START  Window=%d", static_cast<int>(m_iCurrentWindow));
  TraceImageGeometry("ScanPageStart START");
  if (data.m_pcAutoColor && data.m_pcAutoColor->IsImageSent()) return;
  // The side this page is: the FrontBack setting sets the current-side flag, so that the side's
  // area, scanner state and forward tags below are the back's on a duplex second side.
  SettingLong(TagMember::FrontBack);
  data.m_lLastStepError.store(0);
  if (GetWriteLogMode() != 0) {
    LogPrintf("ScanPageStart ------>>>>>> m_lPagesScanned = %d : m_iNumberOfPages = %d : m_dwPagesToScan = %d : "
              "m_bContinuePage = %d",
              static_cast<int>(m_lPagesScanned), static_cast<int>(m_iNumberOfPages),
              static_cast<int>(m_PageFlow.GetPagesToScan()), static_cast<int>(m_bPageContinues));
    LogPrintf("m_bFront = %d, Brightness = %d, Contrast = %d", static_cast<int>(m_bFront),
              static_cast<int>(SettingLong(TagMember::Brightness)), static_cast<int>(SettingLong(TagMember::Contrast)));
  }
  if (m_bScanCancel.load()) ThrowPageStartLogged(__LINE__, ZON_ERR_CANCEL);

  TraceImageGeometry("PreScanPageStart START");
  PreScanPageStart(dwFlags);
  TraceImageGeometry("PreScanPageStart END");
  MeasureAheadonpagescanByScanPageStart();
  WriteLog("ScanPageStart  StopCheck");
  CheckStopKey(3);

  auto separatorWithoutScan = [&data] {
    const BatchSepRequest& r = data.m_BatchSepRequest;
    return r.bPending && r.bSeparateHere && r.lAction == kStartJobSepNoStopEject;
  };
  if (separatorWithoutScan()) return;
  if (ScanPageStartCommon()) return;
  if (separatorWithoutScan()) return;

  WriteLog("ScanPageStart  ScanPageInitialize");
  SetScanSides(data.m_bDuplex != 0, data.m_bFrontSide != 0);

  PageBuffer* pBuffer = GetActivePageBuffer();
  const bool bFiltered = pBuffer && pBuffer->bImageFilterDone && !pBuffer->bPageResized;
  PutProcessThisPage(!bFiltered && !data.m_bBatchSepRequested && !CheckDetectPageType());

  if (data.m_bRestoreBrightness && !m_bFront) {
    if (GetWriteLogMode() != 0)
      LogPrintf("ScanPageStart(178) : ScanPageStart  Set Brightness to %d and Contrast to %d",
                static_cast<int>(data.m_lSavedBrightness), static_cast<int>(data.m_lSavedContrast));
    SetSettingAllWindows(TagMember::Brightness, data.m_lSavedBrightness);
    SetSettingAllWindows(TagMember::Contrast, data.m_lSavedContrast);
    data.m_bRestoreBrightness = 0;
  }
  TraceImageGeometry("ScanPageStart END");

  if (DeviceIsSimulated()) {
    FreeSimulationImage();
    if (KeyHeld(VK_SHIFT)) ThrowPageStartLogged(193, ZON_ERR_NOPAGE);
    if (KeyHeld(VK_MENU)) ThrowPageStartLogged(195, ZON_ERR_PAPERJAM);
  }

  if (data.m_CommandData.ReSamplingMode.IsOn() && !PageBufferHoldsPage(data.m_pPageFrontImageBuffer) &&
      !PageBufferHoldsPage(data.m_pPageBackImageBuffer)) {
    int32_t lKind = 0;
    if (SettingLong(TagMember::BitsPerSample) == 1 && data.m_CommandData.lPageBitsPerSample == 1) {
      if (SettingLong(TagMember::FilterTextEnhanced) != 0) {
        lKind = 1;
      } else if (DitherChoiceIndex() == kStartDitherErrorDiffusion) {
        lKind = 2;
      }
    }
    if (data.m_CommandData.ReSamplingMode.IsOn() && data.m_ScannerState.bScan &&
        SettingLong(TagMember::DetectPageType) != 0) {
      AutoColorProc();
      if (CheckDetectPageType()) {
        WriteLog("AutoColorMode : This page is skipped.");
        WriteLog("ScanPageStart END");
        return;
      }
    }
    ScanAhead(0, lKind, 0, -1, 0);
  }
  WriteLog("ScanPageStart END");
}

void SDKDriverC::PreScanPageStart(uint32_t dwFlags) {
  DriverPrivateData& data = *pM;
  WriteLog("PreScanPageStart START");
  TraceImageGeometry("CreateScanPanel START");
  CreateScanPanel(0);
  TraceImageGeometry("CreateScanPanel END");
  TraceImageGeometry("ScanPageStart Set END");
  data.m_lScanFlags = static_cast<LONG>(dwFlags);
  data.m_bBatchSepRequested = 0;
  data.m_bTwainExecBatchSep = 0;
  data.m_bTwainBatchSepDone = 0;
  data.m_CommandData.lPageBitsPerSample = SettingLong(TagMember::BitsPerSample);
  WriteLog("PreScanPageStart END");
}

bool SDKDriverC::ScanPageStartCommon() {
  DriverPrivateData& data = *pM;
  if (!data.m_bPanelBatchSep && data.m_NewFile != DriverPrivateData::newfile_nextpage) PageScan(3);
  if (!data.m_bPanelBatchSep) return false;
  if (m_iCurrentWindow == 0 || m_iCurrentWindow == SettingLong(TagMember::WindowCountFront) ||
      SettingLong(TagMember::DetectPageType) != 0) {
    data.m_bPanelBatchSep = 0;
    data.m_bPanelBatchSepDone = 1;
  }
  HandleBatchSepIssue(1);
  SetScanSides(data.m_bDuplex != 0, data.m_bFrontSide != 0);
  WriteLog("ScanPageStart END");
  return true;
}

void SDKDriverC::PutProcessThisPage(bool bProcess) {
  PutTagLongToScanQueue(INTERNAL_TAG_PROCESS_THIS_PAGE, bProcess ? 1 : 0);
}

int32_t SDKDriverC::DitherChoiceIndex() {
  SDKTagBaseC* pTag = SettingTag(TagMember::Dither);
  if (!pTag) return -1;
  // Worked out once while the settings it reads (the choices and the value) stay, as a read of
  // the setting kept apart from its items' own.
  return SDKReadMemoC::Validated(*pTag, kDitherChoiceRead, [pTag]() -> int32_t {
    // A setting without choices (or without a text for its value) has no entry to be.
    try {
      SDKChoiceHolderC holder;
      pTag->GetChoice(holder);
      const char* pszValue = pTag->GetValueText(0, 0);
      if (!holder.Get() || !pszValue) return -1;
      return holder->FindAscii(pszValue, nullptr);
    } catch (int32_t) {
      return -1;
    }
  });
}

void SDKDriverC::MeasureAheadonpagescanByScanPageStart() {
  if (!std::atomic_ref<BYTE>(pM->m_bDriverTerminated).load()) return;
  WriteLog("MeasureAheadonpagescanByScanPageStart ZON_ERR_CANCEL");
  ScanCancel(static_cast<uint32_t>(pM->m_lScanFlags));
}

void SDKDriverC::MeasureAheadonpagescanByScanReadData() {
  if (!std::atomic_ref<BYTE>(pM->m_bDriverTerminated).load()) return;
  WriteLog("MeasureAheadonpagescanByScanReadData ZON_ERR_CANCEL");
  ScanCancel(static_cast<uint32_t>(pM->m_lScanFlags));
}
