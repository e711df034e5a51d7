// SDKStaticPushFuncC: a label that runs a push function.
#include "kit/controls/SDKStaticPushFuncC.h"

#include <cstring>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKTexts.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/controls.h"

// Makes a STATIC label act as a button: a left click runs a function found by name. ParseText
// splits the control's text into function name, label and tag name, and WM_CREATE shows the label,
// or the function name if there is none. OnPush calls the function with the driver and the wrapper
// window and then refreshes the driver's controls. Update follows the tag, or the scan state when
// there is no tag.
SDKStaticPushFuncC::~SDKStaticPushFuncC() { delete[] m_pszFunctionName; }

void SDKStaticPushFuncC::Register() { RegisterControlClass("SDKStaticPushFunc", WndProc, COLOR_WINDOW + 1); }
void SDKStaticPushFuncC::Unregister() { UnregisterControlClass("SDKStaticPushFunc"); }

// Cut from the back, as "Run,Go,Tag": the tag name goes first, then the label, and the function
// name is what remains. Commas after the second stay in the tag name. Each old string is freed
// before it is replaced, so the text may be parsed again.
void SDKStaticPushFuncC::ParseText(const char* pszText) {
  std::string text = pszText ? pszText : "";
  const size_t first = text.find(',');
  if (first != std::string::npos) {
    const size_t second = text.find(',', first + 1);
    if (second != std::string::npos) {
      delete[] m_pszTagName;
      m_pszTagName = OwnedCopy(text.c_str() + second + 1, text.size() - second - 1);
      // The freed pointer has been replaced by null at this point, so nothing dangles. The label
      // and function name keep their earlier values.
      if (!m_pszTagName) return;
      text.resize(second);
    }
    delete[] m_pszLabel;
    m_pszLabel = OwnedCopy(text.c_str() + first + 1, text.size() - first - 1);
    if (!m_pszLabel) return;
    text.resize(first);
  }
  delete[] m_pszFunctionName;
  m_pszFunctionName = OwnedCopy(text.c_str(), text.size());
}

void SDKStaticPushFuncC::OnPush() {
  // A STATIC does not take the focus on a click by itself.
  SetFocus(m_hChild);
  // A name that is missing or too long runs nothing, but the refresh below still takes place.
  if (m_pszFunctionName && std::strlen(m_pszFunctionName) <= kMaxFunctionName) {
    // Without a driver the lookup uses the module from SDKGetModuleInstance, and the function
    // found is called with a null driver, which it must accept.
    HMODULE module = m_pDriver ? m_pDriver->GetModuleHandle() : SDKGetModuleInstance();
    if (SDKDialogHandler push = SDKFindPushFunction(module, m_pszFunctionName)) push(m_pDriver, GetWrapper());
  }
  if (m_pDriver) m_pDriver->UpdateControls(1);
}

void SDKStaticPushFuncC::Update() {
  if (!m_pTag) {
    ShowBoth(true);
    // Without a tag the label stays visible and is disabled only while a scan runs.
    EnableBoth(!(m_pDriver && m_pDriver->m_bScanning.load()));
    return;
  }
  try {
    if (m_pTag->IsSettable()) {
      ShowBoth(true);
      EnableBoth(IsTagEnabled());
      ShowRelatedItems(true);
    } else {
      // Disabled as well as hidden, and the related items go with it.
      EnableBoth(false);
      ShowBoth(false);
      ShowRelatedItems(false);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKStaticPushFuncC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_CREATE has stored the pointer, hence the checks in the cases below.
  auto* control = reinterpret_cast<SDKStaticPushFuncC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // A push calls the host or runs a dialog, either of which may end the instance: the end waits
  // until this procedure has returned.
  const SDKInstanceUseC hold = SDKHoldInstance(control ? control->m_pDriver : nullptr);
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKStaticPushFuncC>(create);
        if (!control) return -1;
        const DWORD style = static_cast<DWORD>(create->style) | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        control->m_hChild = CreateChildOver(hwnd, create, "STATIC", style);
        // Stored before DefWndProc runs, which receives only the window and not the control.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return -1;
        {
          SDKContextGuardC guard(control->m_pDriver);
          const char* shown = control->m_pszLabel ? control->m_pszLabel : control->m_pszFunctionName;
          control->SetTexts(control->Localise(shown).c_str());
        }
        return answer;
      }
      case WM_CTLCOLORSTATIC:
        return AnswerColours(control, hwnd, uMsg, wParam, lParam);
      // A STATIC without SS_NOTIFY is transparent to the mouse, so the click arrives here at the
      // wrapper and not as a WM_COMMAND from the child.
      case WM_LBUTTONDOWN:
        if (control) control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    // The code is translated by the control when there is one and shown as it is otherwise.
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, control ? control->HostResultOf(code) : code);
    return 0;
  }
}
