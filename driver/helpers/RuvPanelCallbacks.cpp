// The scan-panel library's calls into the driver: panel commands and text requests.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "driver/helpers/RuvPanelC.h"
#include "driver/settings/PanelButtonLabels.h"
#include "platform/devnotify.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace km::driver {

namespace {

// The English labels of the panel's controls; each is the fallback of its localised text. The
// start and stop buttons read the texts the panel's own button captions read.
struct ControlLabel {
  // Ids must be unique, since GetPanelLabel would use the last of several equal ones.
  int32_t lControlId;
  const char* pszText;
};
constexpr ControlLabel kControlLabels[] = {
    {1000, PanelButtonLabels::TextOfKind(PanelButtonLabels::kStartText)},
    {1001, PanelButtonLabels::TextOfKind(PanelButtonLabels::kStopText)},
    {1002, "Ba&tch Separation"},
    {1004, "&Brightness :"},
    {1005, "Brightness"},
    {1006, "&Scanning Side :"},
    {1011, "&Contrast :"},
    {1012, "Contrast"},
    {1015, "Presca&n"},
};


// The byte length of the UTF-8 character that starts at p (1 for a stray byte).
size_t CharLength(const std::string& text, size_t p) {
  const auto c = static_cast<unsigned char>(text[p]);
  // The lead byte gives the length: 0xC3 means 2, 0xE3 means 3. A character cut off by the end of
  // the text counts as 1, so a step never goes past the end.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  return p + n <= text.size() ? n : 1;
}

// Holds a panel object found for a callback.
class PanelScope {
 public:
  explicit PanelScope(void* pDriver) : m_pPanel(RuvPanelC::AcquirePanel(pDriver)) {}
  ~PanelScope() {
    if (m_pPanel) m_pPanel->ReleasePanel();
  }
  // A copy would release the panel a second time and lower the busy count below the callbacks
  // still running.
  PanelScope(const PanelScope&) = delete;
  PanelScope& operator=(const PanelScope&) = delete;
  RuvPanelC* Get() const { return m_pPanel; }

 private:
  RuvPanelC* m_pPanel;
};

// cchOut counts the terminator and must be at least 1, as 0 would wrap round in the subtraction.
// With room for 4, "Prescan" becomes "Pre".
void CopyWide(const std::u16string& text, char16_t* pszOut, uint32_t cchOut) {
  size_t n = text.size() < cchOut - 1 ? text.size() : cchOut - 1;
  std::memcpy(pszOut, text.data(), n * sizeof(char16_t));
  pszOut[n] = u'\0';
}

}  // namespace

// The library names its driver by address, which may have no panel object, a locked one or a
// withdrawing driver; each case has its own answer. The scope stays to the end, so the panel
// cannot be destroyed under a running command.
int32_t RuvPanelC::CommandCallback(void* pDriver, intptr_t lParameter, int32_t lCommand, intptr_t lValue,
                                   void* pData) {
  PanelScope scope(pDriver);
  RuvPanelC* pPanel = scope.Get();
  if (!pPanel) return DispatchWithoutPanel(pDriver, lParameter, lCommand, pData);
  // The panel is counted as busy before the lock is read. A locking thread therefore either waits
  // for this callback or is seen here.
  if (pPanel->IsNotificationLocked()) return kErrLocked;
  // The panel object outlives its driver's withdrawal (it goes later in the driver's end): the
  // command reaches the driver only while the driver takes commands, as one without a panel.
  int32_t lAnswer = kErrNotReady;
  RuvPanelHostC::CallIfLive(pDriver, [&](RuvPanelHostC&) { lAnswer = pPanel->Dispatch(lParameter, lCommand, lValue, pData); });
  return lAnswer;
}

// Serves a driver whose panel object does not exist. Only registering a dialog window (1) and the
// about dialog (9) can work without one; 6 is accepted without effect, and the commands that need
// a panel answer kErrNotReady, so they differ from unknown ones.
int32_t RuvPanelC::DispatchWithoutPanel(void* pDriver, intptr_t lParameter, int32_t lCommand, void* pData) {
  HWND hWnd = reinterpret_cast<HWND>(lParameter);
  switch (lCommand) {
    case 1:
    case 9: {
      const bool live = RuvPanelHostC::CallIfLive(pDriver, [&](RuvPanelHostC& host) {
        if (lCommand == 9) {
          host.ShowAboutDialog(hWnd);
        } else if (pData) {
          host.RegisterDialogWindow(hWnd);
        }
      });
      return live ? 0 : kErrNotReady;
    }
    case 6:
      return 0;
    case 5:
    case 7:
    case 8:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case 33:
      return kErrNotReady;
    default:
      return kErrNotSupported;
  }
}

// Runs while the panel is held and the driver is counted as being called. A code without a case
// keeps kErrNotSupported but still reaches OnPanelCommand, which is called after the command's own
// work and cannot change the answer.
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
      if (!IsCreatingPanel()) {
        lAnswer = ReceiveSettings(static_cast<PanelControlRecord*>(pData));
        // The controls are refreshed only if the settings were accepted and the panel state has
        // bit 0 set.
        if (lAnswer == 0 && (GetPanelKind(0) & 1)) pDriver->UpdateControls(1);
      }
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
      // A value other than 0 restores the saved tags before the hook runs; 0 reads no file and
      // passes the settings to the next page at the end. In both cases the settings are sent after
      // the hook, so the panel gets the values it leaves.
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
      lAnswer = OnPanelStartKey();
      break;
    case 22:
      lAnswer = GetPanelLabel(static_cast<int32_t>(lValue), static_cast<char*>(pData));
      break;
    case 33:
      OnDeviceChange(lValue, pData);
      lAnswer = 0;
      break;
    default:
      break;
  }
  OnPanelCommand(lParameter, lCommand, lValue, pData);
  return lAnswer;
}

// A key press before the driver has started is refused. After its end, or in TWAIN mode while
// values are saved, it is dropped with 0, so the library sees no error.
int32_t RuvPanelC::OnPanelStartKey() {
  RuvPanelHostC* pDriver = m_pDriver;
  if (!pDriver || !pDriver->IsDeviceReady() || !pDriver->IsDriverStarted()) return kErrNotReady;
  if (pDriver->IsDriverTerminated()) return 0;
  if (pDriver->IsTwainMode() && pDriver->SaveValueDepth() > 0) return 0;
  pDriver->StartKeyPressed();
  return 0;
}

// The buffer must hold kLabelChars characters; a longer label is cut. If the texts stay in
// English, control 1004 turns "&Brightness :" into "Brightness (Alt+B)", while 1005 has no '&' and
// stays "Brightness".
int32_t RuvPanelC::GetPanelLabel(int32_t lControlId, char* pszBuffer) {
  RuvPanelHostC* pDriver = m_pDriver;
  if (!pDriver || !pDriver->IsDeviceReady() || !pDriver->IsDriverStarted()) return kErrNotReady;
  const ControlLabel* pLabel = nullptr;
  for (const ControlLabel& label : kControlLabels)
    if (label.lControlId == lControlId) pLabel = &label;
  if (!pLabel) return kErrSoftware;
  if (!pszBuffer) return kErrParam;
  const std::string label =
      MakeAccelLabel(pDriver->LocaliseText(pLabel->pszText), pDriver->LocaliseText("(Alt+%s)"));
  lstrcpyn(pszBuffer, label.c_str(), static_cast<int>(kLabelChars));
  return 0;
}

int32_t RuvPanelC::OnDeviceChange(intptr_t wParam, const void* pNotice) {
  RuvPanelHostC* pDriver = m_pDriver;
  if (!pDriver || !pDriver->IsDeviceReady() || !pDriver->IsDriverStarted()) return kErrNotReady;
  // This event names no device, so the driver has to check for itself. Arrival and removal carry a
  // notice and count only if it matches the scanner.
  if (wParam == DBT_DEVNODES_CHANGED) {
    pDriver->CheckDeviceChange();
  } else if ((wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && pNotice &&
             pDriver->DeviceNoticeMatchesScanner(pNotice)) {
    pDriver->ScannerDeviceChanged(wParam);
  }
  return 1;
}

// Moves the access key out of the text and into the format, for both ways of marking it:
// "Presca&n" and "Prescan(&N):" each give "Prescan (Alt+N)" with the format "(Alt+%s)". A text
// without a marked key comes back unchanged, with its colon and any "&&".
std::string MakeAccelLabel(const std::string& text, const std::string& format) {
  // The last '&' not doubled, the last '(' before any such '&', the first ')' after it.
  size_t amp = std::string::npos, open = std::string::npos, close = std::string::npos;
  for (size_t p = 0; p < text.size(); p += CharLength(text, p)) {
    if (text[p] == '&' && p + 1 < text.size() && text[p + 1] == '&') {
      ++p;  // "&&" is a plain '&'
      continue;
    }
    // An '&' at the very end marks nothing, as no character follows it. A later mark replaces an
    // earlier one, and the closing bracket is then searched for anew.
    if (text[p] == '&' && p + 1 < text.size()) {
      amp = p;
      close = std::string::npos;
    } else if (text[p] == '(' && amp == std::string::npos) {
      open = p;
    } else if (text[p] == ')' && amp != std::string::npos && close == std::string::npos) {
      close = p;
    }
  }
  if (amp == std::string::npos) return text;
  const size_t keyLength = CharLength(text, amp + 1);
  std::string key = text.substr(amp + 1, keyLength);
  // Only a single byte is raised to upper case; changing one byte of a longer UTF-8 character
  // would spoil it. The cast keeps bytes above 0x7F from reaching toupper as negative values.
  if (keyLength == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  std::string out;
  // The brackets go only if they hold the mark and its key and nothing else. In "Scan(&S):" they
  // are at 4 and 7 with the '&' at 5, so "Scan:" is left and the colon goes next.
  if (open != std::string::npos && open + 1 == amp && close == amp + 1 + keyLength)
    out = text.substr(0, open) + text.substr(close + 1);
  else
    out = text.substr(0, amp) + text.substr(amp + 1);
  if (!out.empty() && out.back() == ':') out.pop_back();
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  // The format's one "%s" is filled with the key; any other '%' stays as it is.
  std::string filled;
  bool bFilled = false;
  for (size_t p = 0; p < format.size(); ++p) {
    if (!bFilled && format.compare(p, 2, "%s") == 0) {
      filled += key;
      bFilled = true;
      ++p;
    } else {
      filled += format[p];
    }
  }
  return out + " " + filled;
}

// Answers 1 only when a text was written to the caller's buffer, otherwise 0. Unlike some
// commands, a text request always needs a panel object.
int32_t RuvPanelC::TextCallback(void* pRequest) {
  auto* pText = static_cast<PanelTextRequest*>(pRequest);
  // A record smaller than the known layout is refused before its later fields are read; a larger
  // one is accepted.
  if (!pText || pText->cbSize < sizeof(PanelTextRequest) || !pText->pDriver) return 0;
  if (!pText->pszOutput || pText->cchOutput == 0) return 0;
  PanelScope scope(pText->pDriver);
  RuvPanelHostC* pDriver = scope.Get() ? scope.Get()->m_pDriver : nullptr;
  if (!pDriver) return 0;
  // Bit 0 asks for the source text in the driver's language and bit 1 for the text of an error
  // code. With both set, bit 0 wins, so the source must be present then too.
  if (pText->dwFlags & 1 && !pText->pszSource) return 0;
  if (!(pText->dwFlags & 3)) return 0;
  // As a command: the driver's texts only while it takes the library's calls.
  int32_t lAnswer = 0;
  RuvPanelHostC::CallIfLive(pDriver, [&](RuvPanelHostC& host) {
    const std::string text = pText->dwFlags & 1
                                 ? host.LocaliseText(km::platform::FromUtf16(pText->pszSource).c_str())
                                 : host.ErrorText(pText->lCode);
    CopyWide(km::platform::ToUtf16(text), pText->pszOutput, pText->cchOutput);
    lAnswer = 1;
  });
  return lAnswer;
}

}  // namespace km::driver
