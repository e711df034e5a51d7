// The automatic colour detection step: the scanner's colour verdict for a side, asked once, and
// which of the side's two windows (colour, black and white) reaches the host.
#include <cstdlib>
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/commands/PanelCommands.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/flow/FlowTrace.h"
#include "driver/object/PageFinish.h"
#include "driver/object/SDKDriverC.h"

void AutoColorC::Init() {
  m_bImageSent = false;
  m_nColorMode = kNotAsked;
  m_bPageScanned = false;
}

int32_t AutoColorC::GetResult(SDKDriverC& driver) {
  if (m_nColorMode == kNotAsked) {
    try {
      m_nColorMode = driver.PanelCommands().GetColorMode() ? kColor : kBlackAndWhite;
    } catch (int32_t lCode) {
      // The side is not asked again before Init.
      m_nColorMode = kQueryFailed;
      KM_TRACE_THROW(lCode);
      throw;
    }
  }
  return m_nColorMode;
}

bool AutoColorC::SkipImageTransfer(SDKDriverC& driver) {
  WriteLog("SkipImageTransfer Proc Start");
  const int32_t lWindow = std::abs(driver.SettingLong(TagMember::Window));
  const bool bFront = driver.pM && driver.pM->m_bFrontSide != 0;
  const int32_t lLast = driver.SettingLong(bFront ? TagMember::WindowCountFront : TagMember::WindowCountBack);
  WriteLog("SkipImageTransfer Proc AutoColor ID Not Send");
  if (lWindow == lLast && !m_bImageSent) {
    WriteLog("SkipImageTransfer Proc AutoColor ID Send 2nd?");
    return true;
  }
  const int32_t lResult = GetResult(driver);
  if (lResult == kColor) {
    if (driver.SettingLong(TagMember::SamplesPerPixel) == 3 && driver.SettingLong(TagMember::BitsPerSample) == 8) {
      WriteLog("SkipImageTransfer Proc AutoColor Color");
      return true;
    }
    return false;
  }
  if (lResult == kBlackAndWhite) {
    // The bit depth does not count for black and white.
    if (driver.SettingLong(TagMember::SamplesPerPixel) == 1) {
      WriteLog("SkipImageTransfer Proc AutoColor Mono");
      return true;
    }
    return false;
  }
  return false;
}

void SDKDriverC::MakeAutoColor() {
  if (!pM || pM->m_pcAutoColor) return;
  pM->m_pcAutoColor = std::make_unique<AutoColorC>();
}

// The automatic colour step asks the scanner, which decides on the page it holds: the page is
// not sent again for a detection of the driver's own (ReScanAutoColorImageReceive) and makes no
// size notice here; the page's size notice is made where the page flow reads the page.
bool SDKDriverC::AutoColorProc() {
  WriteLog("AutoColorProc Start");
  if (!pM || !pM->m_pcAutoColor) {
    WriteLog("AutoColorProc \"The class was not secured\" End");
    return false;
  }
  pM->m_pcAutoColor->GetResult(*this);
  WriteLog("AutoColorProc End");
  return true;
}
