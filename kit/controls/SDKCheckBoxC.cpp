// SDKCheckBoxC: the check box of one value of a tag.
#include "kit/controls/SDKCheckBoxC.h"

#include <cstring>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/controls.h"

// Ties a check box to one value of a tag: it is ticked when the tag's text equals the localised
// parameter of the control. WndProc creates the control object and a BUTTON child over the wrapper
// window, keeps the object in the window's user data and passes clicks to OnPush. OnPush changes
// only the tag and then has the driver update its controls. The tick itself is set in Update,
// which reads the tag back, so the tag rather than the button holds the state.
void SDKCheckBoxC::Register() { RegisterControlClass("SDKCheckBox", WndProc, COLOR_MENU + 1); }
void SDKCheckBoxC::Unregister() { UnregisterControlClass("SDKCheckBox"); }

void SDKCheckBoxC::Update() {
  if (!m_pTag) return;
  RefreshColors();
  m_pTag->SetDialogWindow(GetParent(GetWrapper()));
  try {
    bool shown = false;
    if (!m_pTag->IsSettable()) {
      EnableBoth(false);
      ShowBoth(false);
    } else {
      SDKContextGuardC guard(m_pDriver);
      ShowBoth(true);
      SDKChoiceHolderC holder;
      m_pTag->GetChoice(holder);
      const std::string onValue = Localise(m_pszParam ? m_pszParam : "");
      // The box can be used only if the tag offers at least two choices and this value is valid.
      // Otherwise it stays visible but disabled.
      const bool valid = holder->GetCount() > 1 && IsValidValueText(onValue.c_str());
      const char* value = m_pTag->GetValueText(0, m_dwMask);
      const bool checked = value && onValue == value;
      const LRESULT state = SendMessage(m_hChild, BM_GETCHECK, 0, 0);
      // The button is written to only when its state differs from the tag's.
      if (!checked && state != BST_UNCHECKED) SendMessage(m_hChild, BM_SETCHECK, BST_UNCHECKED, 0);
      if (checked && state != BST_CHECKED) SendMessage(m_hChild, BM_SETCHECK, BST_CHECKED, 0);
      EnableBoth(valid && IsTagEnabled());
      shown = true;
    }
    ShowRelatedItems(shown);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

// Uses the tag unchecked, so callers must have tested m_pTag, as both cases in WndProc do.
void SDKCheckBoxC::OnPush() {
  SDKContextGuardC guard(m_pDriver);
  const std::string onValue = Localise(m_pszParam ? m_pszParam : "");
  // A plain check box: the state it reports is still the one before the click.
  if (SendMessage(m_hChild, BM_GETCHECK, 0, 0) != BST_CHECKED) {
    m_pTag->SetText(onValue.c_str(), m_dwMask);
    m_pDriver->UpdateControls(0);
    return;
  }
  SDKChoiceHolderC holder;
  m_pTag->GetChoice(holder);
  const int32_t count = holder->GetCount();
  // Unticking has no value of its own, so the first choice that differs is set. With choices "A",
  // "B", "C" and a box for "A", the tag becomes "B". If no choice differs, nothing changes.
  for (int32_t i = 0; i < count; ++i) {
    char entry[64] = "";
    SDKCopyText(entry, m_pTag->GetChoiceText(i, m_dwMask), sizeof(entry));
    if (onValue == entry) continue;
    m_pTag->SetText(entry, m_dwMask);
    m_pDriver->UpdateControls(0);
    return;
  }
}

LRESULT SDKCheckBoxC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_CREATE has stored the object, so messages sent earlier find no control.
  auto* control = reinterpret_cast<SDKCheckBoxC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  LRESULT answer = 0;
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKCheckBoxC>(create);
        if (!control) return -1;
        // BS_CHECKBOX does not toggle by itself, which leaves the tick to Update.
        const DWORD style = static_cast<DWORD>(create->style) | WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX;
        control->m_hChild = CreateChildOver(hwnd, create, "BUTTON", style);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return -1;
        {
          SDKContextGuardC guard(control->m_pDriver);
          // The caption is the tag information if the driver shows it, else the label, else the
          // value itself. In the last case only the child gets a text and the wrapper's is
          // emptied.
          if (control->m_pDriver && control->m_pDriver->m_bShowTagInfo && control->m_pTag) {
            control->SetTexts(control->TagLabelCaption(control->m_pszParam).c_str());
          } else if (control->m_pszLabel) {
            control->SetTexts(control->Localise(control->m_pszLabel).c_str());
          } else {
            SetWindowText(control->m_hChild, control->Localise(control->m_pszParam).c_str());
            SetWindowText(hwnd, "");
          }
        }
        if (control->m_pTag) {
          SDKChoiceHolderC holder;
          control->m_pTag->GetChoice(holder);
          if (holder->GetCount() < 2 || !control->IsValidValueText(control->Localise(control->m_pszParam).c_str()))
            control->EnableBoth(false);
        }
        return answer;
      }
      case WM_COMMAND:
        if (!control || !control->m_pTag) return -1;
        if (HIWORD(wParam) == BN_CLICKED) control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      // Works like a click but is sent as a message, and answers 1 when handled.
      case SDK_CHECKBOX_PUSH:
        if (!control || !control->m_pTag) return -1;
        control->OnPush();
        return 1;
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORSTATIC:
        return AnswerColours(control, hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    // Error codes are shown here and go no further, as an exception must not pass through the
    // window system. During creation the answer is 0 or DefWndProc's non-negative result, so the
    // window is still created.
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return answer;
  }
}
