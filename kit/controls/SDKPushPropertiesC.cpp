// SDKPushPropertiesC: the button that opens a property sheet.
#include "kit/controls/SDKPushPropertiesC.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

namespace {
// Wraps a BUTTON child whose push opens a property sheet through the driver. ParseText takes the
// sheet names, label, tag name and caption format from the control's text, and OnPush passes the
// sheets and the format to RunPropertySheet. Update hides the button if it is marked hidden and
// otherwise lets it follow its tag. A push needs both a driver and sheet names.
constexpr char kDefaultCaptionFormat[] = "Properties for %s";
}  // namespace

// Set before any text is parsed, so a text with fewer than four fields keeps this format.
SDKPushPropertiesC::SDKPushPropertiesC() { SDKCopyText(m_szCaptionFormat, kDefaultCaptionFormat, sizeof(m_szCaptionFormat)); }

SDKPushPropertiesC::~SDKPushPropertiesC() { delete[] m_pszSheets; }

void SDKPushPropertiesC::Register() { RegisterControlClass("SDKPushProperties", WndProc, COLOR_BTNFACE + 1); }
void SDKPushPropertiesC::Unregister() { UnregisterControlClass("SDKPushProperties"); }

// Reads up to four fields from the front. "A,Setup,,Setup, page %s" gives sheets "A", label
// "Setup", an empty tag name and the format "Setup, page %s". An empty field is stored as an empty
// string, not as null.
void SDKPushPropertiesC::ParseText(const char* pszText) {
  const std::string text = pszText ? pszText : "";
  size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    if (field == 3) {
      // The caption format takes the rest, commas and all.
      SDKCopyText(m_szCaptionFormat, text.c_str() + at, sizeof(m_szCaptionFormat));
      return;
    }
    const size_t comma = text.find(',', at);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    char* value = OwnedCopy(text.c_str() + at, end - at);
    if (!value) return;
    if (field == 0)
      m_pszSheets = value;
    else if (field == 1)
      m_pszLabel = value;
    else
      m_pszTagName = value;
    // No more commas: the fields that were not given keep the values they had.
    if (comma == std::string::npos) return;
    at = comma + 1;
  }
}

void SDKPushPropertiesC::Update() {
  try {
    // The hidden mark wins over the tag, even a settable one.
    if (m_bHidden)
      HideWithRelatedItems();
    else
      FollowTag();
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

void SDKPushPropertiesC::OnPush() {
  if (!m_pDriver || !m_pszSheets) return;
  // The wrapper's parent is the page; the sheet is given the window that holds the page, or null
  // when there is no page.
  HWND page = GetParent(GetWrapper());
  m_pDriver->RunPropertySheet(page ? GetParent(page) : nullptr, m_szCaptionFormat, m_pszSheets,
                              m_pDriver->m_dwDialogFlags, 0, nullptr);
}

LRESULT SDKPushPropertiesC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKPushPropertiesC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // A push calls the host or runs a dialog, either of which may end the instance: the end waits
  // until this procedure has returned.
  const SDKInstanceUseC hold = SDKHoldInstance(control ? control->m_pDriver : nullptr);
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKPushPropertiesC>(create);
        if (!control) return -1;
        // BS_NOTIFY makes the child report focus changes and double clicks too, which is why
        // WM_COMMAND has to test for BN_CLICKED.
        const DWORD style = (static_cast<DWORD>(create->style) & kButtonWrapperStyles) | WS_CHILD | BS_NOTIFY;
        control->m_hChild = CreateChildOver(hwnd, create, "BUTTON", style);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        // The child carries the pointer as well, so the control can be found from either window.
        if (control->m_hChild) SetWindowLongPtr(control->m_hChild, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return answer;
        control->SetOpenerCaption(nullptr);
        // A button with no sheet to open starts out disabled.
        if (control->m_pszSheets && *control->m_pszSheets) {
          control->ShowBoth(true);
          control->EnableBoth(true);
        } else {
          control->EnableBoth(false);
        }
        return answer;
      }
      case BM_SETSTATE:
        // Only the press, a nonzero wParam, counts as a push, and only directly inside an
        // SDKDialogPanel.
        if (wParam && control && SDKWindowClass(GetParent(hwnd), 64) == "SDKDialogPanel") control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_COMMAND:
        if (control && HIWORD(wParam) == BN_CLICKED) control->OnPush();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_SETFONT:
      case WM_DESTROY:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      // Messages not listed above bypass the shared DefWndProc. Handling added there for another
      // message does not reach this button until the message gets its own case here.
      default:
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
