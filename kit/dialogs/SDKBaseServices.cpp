// The driver's smaller default operations: the scan window after a batch, the set-up hook,
// colour picking in the preview control and the extended error text.
#include <cstring>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/preview/SDKPreviewC.h"
#include "kit/tags/SDKTagBaseC.h"

namespace {
constexpr uint16_t kTagWindowId = 0x69A;
constexpr uint16_t kTagSubWindowId = 0x1743;
constexpr int32_t kNoExtendedError = -4403;
}  // namespace

void SDKDriverBaseC::ResetScanWindow() {
  SDKTagBaseC* window = m_pTagWindow ? m_pTagWindow : StdTag(StdTagWindow);
  if (window && window->GetTagID16() == kTagWindowId) window->SetLong(0, 0);
  if (SDKTagBaseC* other = FindTag(kTagSubWindowId)) other->SetLong(0, 0);
}

void SDKDriverBaseC::DriverSetupHook() {}

int32_t SDKDriverBaseC::SelectColorBegin(int32_t) {
  SDKPreviewC* preview = FindPreviewControl();
  if (!preview) return 0;
  preview->SelectColorBegin();
  m_bPreviewRefresh = true;
  UpdateControls(1);
  return 0;
}

// Nothing in the kit or this driver calls this: a colour pick ends inside the preview's image
// window (a click, the Space key, the right button, or the window going with its dialog), which
// ends it there without the driver. It stays the driver's entry for a model that ends the pick
// from its own code.
int32_t SDKDriverBaseC::SelectColorEnd(int32_t bKeep) {
  SDKPreviewC* preview = FindPreviewControl();
  if (!preview) return 0;
  preview->SelectColorEnd(bKeep != 0);
  m_bPreviewRefresh = true;
  UpdateControls(1);
  return 0;
}

SDKPreviewC* SDKDriverBaseC::FindPreviewControl() {
  for (SDKControlListNodeC* node = GetControlList()->m_pNext; node != GetControlList(); node = node->m_pNext) {
    auto* control = static_cast<SDKCustCtrlC*>(node);
    if (control->IsPreviewControl()) return dynamic_cast<SDKPreviewC*>(control);
  }
  return nullptr;
}

int32_t StaticSelectColorBegin(SDKDriverBaseC* pDriver, int32_t lValue) {
  return pDriver ? pDriver->SelectColorBegin(lValue) : 0;
}

int32_t SDKDriverBaseC::GetExtendedErrorLength() { return 8192; }

int32_t SDKDriverBaseC::GetExtendedError(int32_t, char* pszText) {
  if (pszText) pszText[0] = '\0';
  return kNoExtendedError;
}

// ZON_DRV_GET_EXTENDED_ERROR: the value and the host's text buffer.
int32_t SDKDriverBaseC::GetExtendedError(uintptr_t lParam1, uintptr_t lParam2) {
  return GetExtendedErrorText(static_cast<uint32_t>(lParam1), reinterpret_cast<char*>(lParam2));
}

int32_t SDKDriverBaseC::GetExtendedErrorText(uint32_t dwValue, char* pszText) {
  if (!pszText) return 0;
  pszText[0] = '\0';
  const uint16_t high = static_cast<uint16_t>(dwValue >> 16);
  const int32_t code = high == 0xFFFF ? static_cast<int32_t>(dwValue) : static_cast<int16_t>(high);
  if (GetExtendedError(code, pszText) != 0 || pszText[0] == '\0') GetString(dwValue, pszText);
  return 0;
}
