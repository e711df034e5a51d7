// The scan-panel library's calls into the driver: panel commands and text requests.
#include <cstdio>
#include <cstring>

#include "driver/helpers/RuvPanelC.h"
#include "driver/settings/PanelButtonLabels.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace km::driver {

namespace {

constexpr size_t kLabelChars = 256;

// The labels of the panel's controls 1000 + n; the start and stop buttons read the texts the
// panel's own button captions read.
constexpr const char* kControlLabels[] = {
    PanelButtonLabels::TextOfKind(PanelButtonLabels::kStartText),
    PanelButtonLabels::TextOfKind(PanelButtonLabels::kStopText),
    "Ba&tch Separation",
    "&Brightness :",
    "&Scanning Side :",
};

// Holds a panel object found for a callback.
class PanelScope {
 public:
  explicit PanelScope(void* pDriver) : m_pPanel(RuvPanelC::AcquirePanel(pDriver)) {}
  ~PanelScope() {
    if (m_pPanel) m_pPanel->ReleasePanel();
  }
  PanelScope(const PanelScope&) = delete;
  PanelScope& operator=(const PanelScope&) = delete;
  RuvPanelC* Get() const { return m_pPanel; }

 private:
  RuvPanelC* m_pPanel;
};

void CopyWide(const std::u16string& text, char16_t* pszOut, uint32_t cchOut) {
  size_t n = text.size() < cchOut - 1 ? text.size() : cchOut - 1;
  std::memcpy(pszOut, text.data(), n * sizeof(char16_t));
  pszOut[n] = u'\0';
}

}  // namespace

int32_t RuvPanelC::CommandCallback(void* pDriver, intptr_t lParameter, int32_t lCommand, intptr_t lValue,
                                   void* pData) {
  PanelScope scope(pDriver);
  RuvPanelC* pPanel = scope.Get();
  if (!pPanel) return kErrNotReady;
  if (pPanel->IsNotificationLocked()) return kErrLocked;
  return pPanel->Dispatch(lParameter, lCommand, lValue, pData);
}

int32_t RuvPanelC::Dispatch(intptr_t lParameter, int32_t lCommand, intptr_t lValue, void* pData) {
  RuvPanelHostC* pDriver = m_pDriver;
  if (!pDriver) return kErrNotReady;
  if (!IsAvailable(lParameter, lCommand, lValue, pData)) return kErrCancel;
  HWND hWnd = reinterpret_cast<HWND>(lParameter);
  int32_t lAnswer = kErrNotSupported;
  switch (lCommand) {
    case 1:
      if (pData) pDriver->RegisterDialogWindow(hWnd);
      lAnswer = 0;
      break;
    case 5:
      lAnswer = ShowHelp(lParameter, lValue);
      break;
    case 6:
      lAnswer = 0;
      if (!IsCreatingPanel() && ReceiveSettings(static_cast<PanelControlRecord*>(pData)) == 0 &&
          (GetPanelKind(0) & 1))
        pDriver->UpdateControls(1);
      break;
    case 7: {
      SendSettings(0, 23);
      // Without the private folder nothing is saved: an empty name would mean the user's file.
      std::string file = SettingsFile();
      if (!file.empty()) pDriver->SaveAllTags(file.c_str(), pDriver->SectionName().c_str());
      lAnswer = OnSaveSettings();
      break;
    }
    case 8: {
      if (lValue != 0) {
        std::string file = SettingsFile();
        if (!file.empty()) pDriver->RestoreAllTags(file.c_str(), pDriver->SectionName().c_str());
      }
      lAnswer = OnRestoreSettings(lValue);
      SendSettings(0, 23);
      if (lValue == 0) PutSettingToNextPage();
      break;
    }
    case 9:
      pDriver->ShowAboutDialog(hWnd);
      lAnswer = 0;
      break;
    case 17:
      SetPrescanMode(static_cast<int32_t>(lValue));
      lAnswer = 0;
      break;
    case 19:
      if (pData) *static_cast<int32_t*>(pData) = CallPreviewCallback(static_cast<int32_t>(lValue));
      lAnswer = 0;
      break;
    case 20:
      lAnswer = AttachControls(pData);
      break;
    case 21:
      if (!pDriver->IsDeviceReady() || !pDriver->IsDriverStarted()) {
        lAnswer = kErrNotReady;
      } else {
        if (!pDriver->IsDriverTerminated() && !(pDriver->IsTwainMode() && pDriver->SaveValueDepth() > 0))
          pDriver->StartKeyPressed();
        lAnswer = 0;
      }
      break;
    case 22: {
      // The label of control 1000 + n into a buffer of 256 characters.
      size_t n = static_cast<size_t>(lValue - 1000);
      if (lValue < 1000 || n >= std::size(kControlLabels) || !pData) {
        lAnswer = kErrParam;
        break;
      }
      std::string text = pDriver->LocaliseText(kControlLabels[n]);
      std::snprintf(static_cast<char*>(pData), kLabelChars, "%s", text.c_str());
      lAnswer = 0;
      break;
    }
    case 33:
      lAnswer = pDriver->CheckDeviceChange();
      break;
    default:
      break;
  }
  OnPanelCommand(lParameter, lCommand, lValue, pData);
  return lAnswer;
}

int32_t RuvPanelC::TextCallback(void* pRequest) {
  auto* pText = static_cast<PanelTextRequest*>(pRequest);
  if (!pText || pText->cbSize < sizeof(PanelTextRequest) || !pText->pDriver) return 0;
  if (!pText->pszOutput || pText->cchOutput == 0) return 0;
  PanelScope scope(pText->pDriver);
  RuvPanelHostC* pDriver = scope.Get() ? scope.Get()->m_pDriver : nullptr;
  if (!pDriver) return 0;
  if (pText->dwFlags & 1) {
    if (!pText->pszSource) return 0;
    std::string source = km::platform::FromUtf16(pText->pszSource);
    CopyWide(km::platform::ToUtf16(pDriver->LocaliseText(source.c_str())), pText->pszOutput, pText->cchOutput);
    return 1;
  }
  if (pText->dwFlags & 2) {
    CopyWide(km::platform::ToUtf16(pDriver->ErrorText(pText->lCode)), pText->pszOutput, pText->cchOutput);
    return 1;
  }
  return 0;
}

}  // namespace km::driver
