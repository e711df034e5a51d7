// SDKRadioC: the radio button of one value of a tag.
#include "kit/controls/SDKRadioC.h"

#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/controls.h"

namespace {
// What the child takes of the wrapper's style: visible, group and tab stop, and the caption's
// placement and look (left text, alignment, push-like, multi-line, flat).
constexpr DWORD kRadioWindowBits = 0x50030000;
// The low four bits, which hold the button type, are clear, so the wrapper's style cannot change
// the BS_AUTORADIOBUTTON type that WM_CREATE adds.
constexpr DWORD kRadioButtonBits = 0xBF20;
}  // namespace

void SDKRadioC::Register() { RegisterControlClass("SDKRadio", WndProc, COLOR_MENU + 1); }
void SDKRadioC::Unregister() { UnregisterControlClass("SDKRadio"); }

// The button is checked when the tag's current text equals this button's own localised value. Each
// button of a group decides this for itself, so a changed tag moves the check mark as the buttons
// are refreshed one by one. Without a tag nothing is touched.
void SDKRadioC::Update() {
  if (!m_pTag) return;
  RefreshColors();
  HWND wrapper = GetWrapper();
  m_pTag->SetDialogWindow(GetParent(wrapper));
  try {
    bool shown = false;
    if (m_pTag->IsSettable()) {
      SDKContextGuardC guard(m_pDriver);
      ShowBoth(true);
      const std::string value = Localise(m_pszParam ? m_pszParam : "");
      // A value that is not valid leaves the button visible but disabled.
      const bool valid = IsValidValueText(value.c_str());
      const char* current = m_pTag->GetValueText(0, m_dwMask);
      if (!current || value != current) {
        // The check is sent only when it differs from the current state, to child and wrapper
        // alike so that the two agree. BM_SETCHECK raises no BN_CLICKED, so setting it does not
        // write the tag.
        if (SendMessage(m_hChild, BM_GETCHECK, 0, 0) != 0) {
          SendMessage(m_hChild, BM_SETCHECK, BST_UNCHECKED, 0);
          SendMessage(wrapper, BM_SETCHECK, BST_UNCHECKED, 0);
        }
      } else if (SendMessage(m_hChild, BM_GETCHECK, 0, 0) != BST_CHECKED) {
        SendMessage(m_hChild, BM_SETCHECK, BST_CHECKED, 0);
        SendMessage(wrapper, BM_SETCHECK, BST_CHECKED, 0);
      }
      EnableBoth(valid && IsTagEnabled());
      // Only the checked button of a group is a tab stop.
      const LONG style = GetWindowLong(wrapper, GWL_STYLE);
      // Read again here, because the messages above may just have changed it.
      const bool checked = SendMessage(m_hChild, BM_GETCHECK, 0, 0) != 0;
      SetWindowLong(wrapper, GWL_STYLE, checked ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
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

// Writes this button's value to the tag; the other buttons lose their check in their own Update.
void SDKRadioC::OnPush() { WriteValueText(); }

LRESULT SDKRadioC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKRadioC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKRadioC>(create);
        if (!control) return -1;
        const DWORD wrapperStyle = static_cast<DWORD>(create->style);
        const DWORD style = (wrapperStyle & kRadioWindowBits) | WS_CHILD | BS_AUTORADIOBUTTON |
                            (wrapperStyle & kRadioButtonBits);
        control->m_hChild = CreateChildOver(hwnd, create, "BUTTON", style);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return -1;
        {
          SDKContextGuardC guard(control->m_pDriver);
          // With tag information switched on, the caption names the tag. Otherwise the label is
          // used, and without a label the value itself serves as the caption.
          if (control->m_pDriver && control->m_pDriver->m_bShowTagInfo && control->m_pTag)
            control->SetTexts(control->TagLabelCaption(control->m_pszParam).c_str());
          else if (control->m_pszLabel)
            control->SetTexts(control->Localise(control->m_pszLabel).c_str());
          else
            control->SetTexts(control->Localise(control->m_pszParam).c_str());
        }
        // Update repeats this test, but only for a button with a tag.
        if (!control->IsValidValueText(control->Localise(control->m_pszParam).c_str())) control->EnableBoth(false);
        return answer;
      }
      // The child asks its parent, which is this wrapper, for its colours.
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORSTATIC:
        return AnswerColours(control, hwnd, uMsg, wParam, lParam);
      case WM_COMMAND:
        // Without a tag a click has nothing to write. Commands end here and are not passed on to
        // DefWndProc.
        if (!control || !control->m_pTag) return -1;
        if (HIWORD(wParam) == BN_CLICKED) control->OnPush();
        return 0;
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
