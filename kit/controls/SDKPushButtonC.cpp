// SDKPushButtonC: the push button that writes one value of a tag.
#include "kit/controls/SDKPushButtonC.h"

#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

// Writes one fixed value, given as the control's parameter text, to a tag when the button is
// clicked. A click goes from WM_COMMAND through OnPush to WriteValueText. Update hides the button
// while the tag cannot be set, and otherwise enables it only if the localised parameter is a valid
// value and the tag is enabled.
void SDKPushButtonC::Register() { RegisterControlClass("SDKPushButton", WndProc, COLOR_WINDOW + 1); }
void SDKPushButtonC::Unregister() { UnregisterControlClass("SDKPushButton"); }

void SDKPushButtonC::Update() {
  if (!m_pTag) return;
  try {
    bool shown = false;
    if (m_pTag->IsSettable()) {
      // The guard has to exist before Localise runs and lasts to the end of this block, so the
      // validity and enabled checks fall under it as well.
      SDKContextGuardC guard(m_pDriver);
      ShowBoth(true);
      const bool valid = IsValidValueText(Localise(m_pszParam).c_str());
      EnableBoth(valid && IsTagEnabled());
      shown = true;
    } else {
      EnableBoth(false);
      ShowBoth(false);
    }
    ShowRelatedItems(shown);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

void SDKPushButtonC::OnPush() {
  // Without a tag or a driver a push does nothing.
  if (m_pTag && m_pDriver) WriteValueText();
}

LRESULT SDKPushButtonC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKPushButtonC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKPushButtonC>(create);
        if (!control) return -1;
        const DWORD style = (static_cast<DWORD>(create->style) & kButtonWrapperStyles) | WS_CHILD;
        control->m_hChild = CreateChildOver(hwnd, create, "BUTTON", style);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        {
          SDKContextGuardC guard(control->m_pDriver);
          // With tag info switched on, the caption describes the tag and its value; otherwise the
          // label is used, or the parameter text when there is no label.
          if (control->m_pDriver && control->m_pDriver->m_bShowTagInfo && control->m_pTag)
            control->SetTexts(control->TagLabelCaption(control->m_pszParam).c_str());
          else
            control->SetTexts(control->Localise(control->m_pszLabel ? control->m_pszLabel : control->m_pszParam).c_str());
        }
        if (answer < 0) return -1;
        // A tag with fewer than two choices leaves nothing to switch between. Only the wrapper is
        // disabled here, which is enough to keep mouse clicks from its child.
        if (control->m_pTag && (control->ChoiceCount() < 2 ||
                                !control->IsValidValueText(control->Localise(control->m_pszParam).c_str())))
          EnableWindow(hwnd, FALSE);
        return answer;
      }
      case WM_COMMAND:
        if (!control || !control->m_pTag) return -1;
        if (HIWORD(wParam) == BN_CLICKED) control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
