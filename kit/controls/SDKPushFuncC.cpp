// SDKPushFuncC: the push button that runs an exported function of the driver module.
#include "kit/controls/SDKPushFuncC.h"

#include <cstring>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKTexts.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"

namespace {

// Wraps a real BUTTON child in a window whose push runs a function found by name. ParseText cuts
// the control's text into function name, label, tag name and shield flag, and WM_CREATE builds the
// child and gives it a picture or a caption. Pushes reach OnPush as WM_COMMAND or BM_SETSTATE; it
// calls the function with the driver and the wrapper window, then refreshes the driver's controls.
// Update sets visibility and enabling from the tag, or from the scan state when there is no tag.
constexpr DWORD kImageButtonStyles = SDKCustCtrlC::kButtonWrapperStyles | BS_ICON | BS_BITMAP;

}  // namespace

SDKPushFuncC::~SDKPushFuncC() { delete[] m_pszFunctionName; }

// A class background given as a system colour is the colour's index plus 1, because 0 would mean
// no brush.
void SDKPushFuncC::Register() { RegisterControlClass("SDKPushFunc", WndProc, COLOR_WINDOW + 1); }
void SDKPushFuncC::Unregister() { UnregisterControlClass("SDKPushFunc"); }

// The fields are cut off from the back, so each copy can run to the end of what is left.
// "Run,Start,Tag,1" has commas at 3, 9 and 13: the shield is read at 14, then the text shrinks to
// 13, 9 and 3 characters, giving "Tag", "Start" and "Run". Fields that are absent leave their
// members untouched, and a failed copy ends the parse before the fields in front of it are read.
void SDKPushFuncC::ParseText(const char* pszText) {
  std::string text = pszText ? pszText : "";
  const size_t first = text.find(',');
  if (first != std::string::npos) {
    const size_t second = text.find(',', first + 1);
    if (second != std::string::npos) {
      const size_t third = text.find(',', second + 1);
      if (third != std::string::npos) {
        // Only the one character after the third comma counts: ",1x" sets the shield, ",01" does
        // not.
        m_bShield = text.size() > third + 1 && text[third + 1] == '1' ? 1 : 0;
        text.resize(third);
      }
      m_pszTagName = OwnedCopy(text.c_str() + second + 1, text.size() - second - 1);
      if (!m_pszTagName) return;
      text.resize(second);
    }
    m_pszLabel = OwnedCopy(text.c_str() + first + 1, text.size() - first - 1);
    if (!m_pszLabel) return;
    text.resize(first);
  }
  m_pszFunctionName = OwnedCopy(text.c_str(), text.size());
}

// The lookup is repeated for each call instead of being cached; null means no driver, no name, an
// empty name or no such function.
SDKDialogHandler SDKPushFuncC::FindFunction() const {
  if (!m_pDriver || !m_pszFunctionName || !*m_pszFunctionName) return nullptr;
  return SDKFindPushFunction(m_pDriver->GetModuleHandle(), m_pszFunctionName);
}

void SDKPushFuncC::Update() {
  if (m_pTag) {
    try {
      bool shown = false;
      if (m_pTag->IsSettable()) {
        ShowBoth(true);
        const bool enabled = IsTagEnabled();
        // Focus has to leave before the button is disabled, since a disabled window that keeps the
        // focus swallows the keyboard input of the dialog.
        if (!enabled) MoveFocus(true);
        EnableBoth(enabled);
        shown = true;
      } else {
        MoveFocus(true);
        EnableBoth(false);
        ShowBoth(false);
      }
      ShowRelatedItems(shown);
    } catch (int32_t code) {
      SDKShowErrorBox(m_pDriver, code);
    }
    return;
  }
  ShowBoth(true);
  // With no tag to follow, a running scan is the only thing that disables the button, and it stays
  // visible.
  if (m_pDriver && m_pDriver->m_bScanning.load()) {
    MoveFocus(true);
    EnableBoth(false);
  } else {
    EnableBoth(true);
  }
}

void SDKPushFuncC::OnPush() {
  // Taking the focus first lets the field that had it receive WM_KILLFOCUS before the function
  // runs.
  if (m_hChild) SetFocus(m_hChild);
  if (!m_pDriver) return;
  if (SDKDialogHandler function = FindFunction()) function(m_pDriver, GetWrapper());
  // The refresh runs even if no function was found.
  m_pDriver->UpdateControls(1);
}

LRESULT SDKPushFuncC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_CREATE has stored the pointer, so messages sent earlier find no control.
  auto* control = reinterpret_cast<SDKPushFuncC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // A push calls the host or runs a dialog, either of which may end the instance: the end waits
  // until this procedure has returned.
  const SDKInstanceUseC hold = SDKHoldInstance(control ? control->m_pDriver : nullptr);
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = SDKNew<SDKPushFuncC>();
        // Answering -1 to WM_CREATE makes the window's creation fail.
        if (!control) return -1;
        const DWORD style = (static_cast<DWORD>(create->style) & kImageButtonStyles) | WS_CHILD;
        control->m_hChild = CreateChildOver(hwnd, create, "BUTTON", style);
        // DefWndProc is not handed the control, so the pointer must be in the window before the
        // call below.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return answer;
        {
          SDKContextGuardC guard(control->m_pDriver);
          const DWORD wrapperStyle = static_cast<DWORD>(create->style);
          // With an image style the label names a resource instead of a caption. BS_BITMAP is
          // tested first and wins if both bits are set; bitmaps come from the driver's module when
          // there is one, icons from the instance that created the window.
          if (control->m_pszLabel && (wrapperStyle & BS_BITMAP)) {
            HMODULE module = control->m_pDriver ? control->m_pDriver->GetModuleHandle() : nullptr;
            if (!module) module = create->hInstance;
            control->m_hImage = LoadImage(module, control->m_pszLabel, IMAGE_BITMAP, 0, 0,
                                          LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
            if (control->m_hImage)
              SendMessage(control->m_hChild, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(control->m_hImage));
          } else if (control->m_pszLabel && (wrapperStyle & BS_ICON)) {
            control->m_hImage = LoadIcon(create->hInstance, control->m_pszLabel);
            if (control->m_hImage)
              SendMessage(control->m_hChild, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(control->m_hImage));
          } else {
            control->SetTexts(
                control->Localise(control->m_pszLabel ? control->m_pszLabel : control->m_pszFunctionName).c_str());
          }
        }
        // Until the next refresh, a button without its function is disabled.
        if (!control->FindFunction()) EnableWindow(hwnd, FALSE);
        if (control->m_bShield) SendMessage(control->m_hChild, BCM_SETSHIELD, 0, 1);
        return answer;
      }
      case BM_SETSTATE:
        // A nonzero wParam is the press and zero the release, so one press runs the function once.
        // It counts only when the wrapper sits directly in an SDKDialogPanel.
        if (wParam && control && SDKWindowClass(GetParent(hwnd), 64) == "SDKDialogPanel") control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_COMMAND:
        // BN_CLICKED is 0, so a click carries nothing above the low word. BN_SETFOCUS, which is 6,
        // would make wParam at least 0x60000.
        if (control && wParam < 0x10000 && HIWORD(wParam) == BN_CLICKED) control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_DESTROY:
        if (control && control->m_hImage) DeleteObject(reinterpret_cast<HGDIOBJ>(control->m_hImage));
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    // HostResultOf needs a control; without one the raw code is shown.
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, control ? control->HostResultOf(code) : code);
    return 0;
  }
}
