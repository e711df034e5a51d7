// SDKIconC: a bitmap that shows a tag's value and cycles through its values.
#include "kit/controls/SDKIconC.h"

#include <cctype>
#include <cstring>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/controls/SDKControlsShared.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"

namespace {

// Shows a tag's value as a bitmap resource and moves the tag to its next choice on a click or the
// space bar. The resource name is built from the parameter text and the value, and Update loads a
// bitmap only when that name differs from the one it kept last. A push writes the next choice to
// the tag and then has the driver update its controls. While a window is being created, its
// transparent flag passes through a byte shared by the icons, written in WM_NCCREATE and read in
// WM_CREATE.
constexpr DWORD kTransparentExStyle = 0x2;
// Tested in the style the window is created with; when set, the child is made without
// SS_CENTERIMAGE.
constexpr DWORD kNoCentring = 0x200;
constexpr DWORD kRealSizeImage = 0x800;

}  // namespace

void SDKIconC::Register() { RegisterControlClass("SDKIcon", WndProc, COLOR_BTNFACE + 1); }
void SDKIconC::Unregister() { UnregisterControlClass("SDKIcon"); }

// Appends the value to the parameter text, dropping spaces and raising a to z: "VALVE_" with the
// value "Half open" gives "VALVE_HALFOPEN". The parameter text itself is taken as written.
std::string SDKIconC::BitmapName() {
  std::string name = m_pszParam ? m_pszParam : "";
  const char* value = m_pTag ? m_pTag->GetValueText(0, m_dwMask) : "";
  for (const char* p = value ? value : ""; *p; ++p) {
    if (*p == ' ') continue;
    name += *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
  }
  // The limit covers prefix and value together, so values that differ only after the 31st
  // character share one bitmap.
  if (name.size() > 31) name.resize(31);
  return name;
}

void SDKIconC::Update() {
  if (!m_pTag) return;
  try {
    m_pTag->SetDialogWindow(GetParent(GetWrapper()));
    if (!m_pTag->IsSettable()) {
      EnableBoth(false);
      ShowBoth(false);
      return;
    }
    ShowBoth(true);
    const std::string name = BitmapName();
    if (name != m_szBitmapName) {
      const UINT flags = LR_LOADMAP3DCOLORS | (m_bTransparent ? LR_LOADTRANSPARENT : 0);
      // The driver's module is searched first, so a bitmap there takes precedence over one of the
      // same name in the kit's module.
      HANDLE image = m_pDriver ? LoadImage(m_pDriver->GetModuleHandle(), name.c_str(), IMAGE_BITMAP, 0, 0, flags) : nullptr;
      if (!image) image = LoadImage(SDKGetModuleInstance(), name.c_str(), IMAGE_BITMAP, 0, 0, flags);
      // STM_SETIMAGE hands back the previous image, which the static control does not free, so it
      // is deleted here.
      const LRESULT old = SendMessage(m_hChild, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
      if (old) DeleteObject(reinterpret_cast<HGDIOBJ>(old));
      // Kept even when neither module had the bitmap, so a missing one is not searched for again
      // until the name changes.
      std::strncpy(m_szBitmapName, name.c_str(), sizeof(m_szBitmapName) - 1);
    }
    EnableBoth(IsTagEnabled());
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

// Finds the current value among the choice texts and sets the one after it, wrapping at the end:
// with three choices, index 2 goes to 0. The first match counts, and a value that matches none
// changes nothing.
void SDKIconC::OnPush() {
  if (!m_pTag) return;
  const int32_t n = ChoiceCount();
  std::string value = m_pTag->GetValueText(0, m_dwMask);
  if (value.size() > 63) value.resize(63);
  for (int32_t i = 0; i < n; ++i) {
    const char* text = m_pTag->GetChoiceText(i, m_dwMask);
    if (!text || value != text) continue;
    const int32_t next = i + 1 < n ? i + 1 : 0;
    // Copied, so that the text does not depend on the tag's storage while SetText changes the tag.
    const std::string nextText = m_pTag->GetChoiceText(next, m_dwMask);
    m_pTag->SetText(nextText.c_str(), m_dwMask);
    if (m_pDriver) m_pDriver->UpdateControls(0);
    return;
  }
}

LRESULT SDKIconC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKIconC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_NCCREATE: {
        // The transparent choice travels in the extended style, which keeps none of it: the
        // icons' shared byte carries it to this window's WM_CREATE.
        auto* create = reinterpret_cast<CREATESTRUCT*>(lParam);
        const bool transparent = create && (create->dwExStyle & kTransparentExStyle);
        // Written for each icon, true or false, so that the choice of an icon created earlier does
        // not carry over.
        SDKControlsShared().bIconTransparent = transparent;
        if (transparent) {
          create->dwExStyle &= ~kTransparentExStyle;
          SetWindowLong(hwnd, GWL_EXSTYLE, static_cast<LONG>(GetWindowLong(hwnd, GWL_EXSTYLE) & ~kTransparentExStyle));
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKIconC>(create);
        if (!control) return -1;
        control->m_bTransparent = SDKControlsShared().bIconTransparent ? 1 : 0;
        // Without SS_NOTIFY a static control sends no click notifications, and the WM_COMMAND
        // branch would not be reached by a mouse click.
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_BITMAP | SS_NOTIFY | kRealSizeImage;
        if (!(static_cast<DWORD>(create->style) & kNoCentring)) style |= SS_CENTERIMAGE;
        control->m_hChild = CreateChildOver(hwnd, create, "STATIC", style);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        control->Update();
        return answer;
      }
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        ToggleWrapperFocus(hwnd);
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_SPACE && control && control->m_pTag) control->OnPush();
        return 0;
      case WM_COMMAND:
        if (!control || !control->m_pTag) return -1;
        // The bound limits the notification code to 0 or 1: 0x10005 is code 1 from control 5.
        // STN_DBLCLK is 1, so the second click of a quick pair also steps the value.
        if (wParam < 0x20000 && (HIWORD(wParam) == STN_CLICKED || HIWORD(wParam) == 1)) {
          control->OnPush();
          return 0;
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
