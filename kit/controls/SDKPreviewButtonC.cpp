// SDKPreviewButtonC: the button that runs a preview, the host's or the driver's own.
#include "kit/controls/SDKPreviewButtonC.h"

#include <cstdlib>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/controls.h"
#include "runtime/hostobjects.h"

namespace {

// Runs a preview when the button is pushed: through the host's callback if the PreviewCallback tag
// holds a handle, otherwise through the driver's own RunPreview. Both ways yield a status, where
// zero marks the preview as done and updates the controls, and anything else is shown as an error.
// Update decides whether a push is possible at all, from the 0x8 bit of the dialog flags and then
// from the tag, if there is one.
constexpr uint32_t kPreviewWanted = 0x8;

}  // namespace

void SDKPreviewButtonC::Register() { RegisterControlClass("SDKPreviewButton", WndProc, COLOR_WINDOW + 1); }
void SDKPreviewButtonC::Unregister() { UnregisterControlClass("SDKPreviewButton"); }

// Splits "parameter,label,tag" from the right, shortening the text as it goes. In
// "2,Preview,MyTag" the commas are at 1 and 9: the tag is "MyTag", the text shrinks to
// "2,Preview", the label is "Preview" and "2" remains as the parameter. Without a comma the whole
// text is the parameter; a third comma would stay in the tag name.
void SDKPreviewButtonC::ParseText(const char* pszText) {
  std::string text = pszText ? pszText : "";
  const size_t first = text.find(',');
  if (first != std::string::npos) {
    const size_t second = text.find(',', first + 1);
    if (second != std::string::npos) {
      m_pszTagName = OwnedCopy(text.c_str() + second + 1, text.size() - second - 1);
      text.resize(second);
    }
    m_pszLabel = OwnedCopy(text.c_str() + first + 1, text.size() - first - 1);
    text.resize(first);
  }
  m_pszParam = OwnedCopy(text.c_str(), text.size());
}

void SDKPreviewButtonC::Update() {
  // The flag outranks the tag: without the bit the button is disabled and the tag is not asked.
  // With no driver this test is skipped.
  if (m_pDriver && !(m_pDriver->m_dwDialogFlags & kPreviewWanted)) {
    EnableBoth(false);
    return;
  }
  EnableBoth(true);
  if (!m_pTag) return;
  try {
    if (m_pTag->IsSettable()) {
      ShowBoth(true);
      EnableBoth(m_pTag->IsAvailable() && !(m_pDriver && m_pDriver->m_bScanning.load()));
    } else {
      EnableBoth(false);
      ShowBoth(false);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

void SDKPreviewButtonC::OnPush() {
  if (m_hChild) SetFocus(m_hChild);
  if (!m_pDriver) return;
  SDKTagBaseC* tag = m_pDriver->GetTagByName("PreviewCallback");
  const auto handle = static_cast<uint32_t>(tag->GetLong(0));
  int32_t status = 0;
  if (handle != 0) {
    // The setting holds the host's registered callback; anything else is refused uncalled.
    auto callback = km::runtime::ResolveHostFunction<int32_t(uint32_t, uint32_t, uint32_t)>(
        handle, km::runtime::HostObjectKind::PreviewCallback);
    if (!callback) {
      status = ZON_ERR_PARAM;
    } else {
      HWND wrapper = GetWrapper();
      // The callback receives a registered number in place of the window handle. The number is
      // valid for this one call and is withdrawn as soon as the callback returns.
      const uint32_t window = km::runtime::RegisterHostObject(wrapper, km::runtime::HostObjectKind::Other);
      // Read as a decimal number: "3" gives 3, while a missing or non-numeric parameter gives 0.
      const auto argument = static_cast<uint32_t>(std::strtol(m_pszParam ? m_pszParam : "0", nullptr, 10));
      status = callback(m_pDriver->OwnHandle(), window, argument);
      km::runtime::UnregisterHostObject(window);
    }
  } else {
    status = m_pDriver->RunPreview();
  }
  if (status != 0) {
    // The error display flag is forced on just for this message. Its earlier value is put back on
    // both ways out, including when the error box throws.
    const bool displaying = m_pDriver->m_bErrorDisplay;
    m_pDriver->m_bErrorDisplay = true;
    try {
      SDKShowErrorBox(m_pDriver, status);
    } catch (...) {
      m_pDriver->m_bErrorDisplay = displaying;
      throw;
    }
    m_pDriver->m_bErrorDisplay = displaying;
    m_pDriver->m_bScanning = false;
    return;
  }
  m_pDriver->m_bPreviewDone = true;
  // Cleared before UpdateControls, because Update keeps a button with a tag disabled while the
  // scanning flag is set. The failure path clears it too.
  m_pDriver->m_bScanning = false;
  m_pDriver->UpdateControls(1);
}

LRESULT SDKPreviewButtonC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKPreviewButtonC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // A push calls the host or runs a dialog, either of which may end the instance: the end waits
  // until this procedure has returned.
  const SDKInstanceUseC hold = SDKHoldInstance(control ? control->m_pDriver : nullptr);
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKPreviewButtonC>(create);
        if (!control) return -1;
        const DWORD style = (static_cast<DWORD>(create->style) & kButtonWrapperStyles) | WS_CHILD;
        control->m_hChild = CreateChildOver(hwnd, create, "BUTTON", style);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        {
          SDKContextGuardC guard(control->m_pDriver);
          SetWindowText(control->m_hChild,
                        control->Localise(control->m_pszLabel ? control->m_pszLabel : control->m_pszParam).c_str());
        }
        EnableWindow(control->m_hChild, TRUE);
        EnableWindow(hwnd, TRUE);
        return answer;
      }
      case BM_SETSTATE:
        // A nonzero wParam means the button is being pressed, so the release does not start a
        // second preview. Under other parents the push arrives as WM_COMMAND.
        if (wParam && control && SDKWindowClass(GetParent(hwnd), 64) == "SDKDialogPanel") control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_COMMAND:
        // BN_CLICKED is 0, so a click carries only the control id in the low word and wParam stays
        // below 0x10000.
        if (control && wParam < 0x10000 && HIWORD(wParam) == BN_CLICKED) control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
