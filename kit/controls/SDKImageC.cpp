// SDKImageC: the owner-drawn window run by an exported function.
#include "kit/controls/SDKImageC.h"

#include <cstring>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "platform/modules.h"
#include "platform/ui/paint.h"

// Hands a window over to an exported function named in the window's text, together with a number
// that is passed along on each call. WM_CREATE looks the function up; later messages go to it, or
// to the default handling when none was found. One window serves as both wrapper and child, so the
// message that Update sends to m_hChild comes back through WndProc and reaches the function like
// any other.
SDKImageC::SDKImageC() { m_bChildIsWrapper = 1; }

// Without CS_DBLCLKS the window would get no double-click messages to pass on to the function.
void SDKImageC::Register() { RegisterControlClass("SDKOwnerDraw", WndProc, COLOR_BTNFACE + 1, CS_DBLCLKS); }
void SDKImageC::Unregister() { UnregisterControlClass("SDKOwnerDraw"); }

// Reads "12,DrawPump" as number 12 and function "DrawPump"; without leading digits the number is
// 0. Both fields are cleared first, so a second parse keeps nothing of the one before.
void SDKImageC::ParseText(const char* pszText) {
  m_dwNumber = 0;
  m_szFunctionName[0] = '\0';
  if (!pszText) return;
  const char* p = pszText;
  for (; *p >= '0' && *p <= '9'; ++p) m_dwNumber = m_dwNumber * 10 + static_cast<uint32_t>(*p - '0');
  // A name that does not fit is left out whole: a cut name could find another export.
  if (*p == ',' && std::strlen(p + 1) < sizeof(m_szFunctionName)) SDKCopyText(m_szFunctionName, p + 1, sizeof(m_szFunctionName));
}

void SDKImageC::Update() {
  try {
    SendMessage(m_hChild, SDK_OWNERDRAW_UPDATE, 0, 0);
    // FALSE leaves the background unerased, so the function's repaint covers what is already
    // there.
    InvalidateRect(m_hChild, nullptr, FALSE);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKImageC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKImageC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        control = SDKNew<SDKImageC>();
        if (!control) return -1;
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        control->m_hChild = hwnd;
        control->m_pfnFunction = nullptr;
        // Has to come before the function name is used below, and after the control is stored in
        // the window.
        DefWndProc(hwnd, uMsg, wParam, lParam);
        // The common reader reads 255 characters: a longer text is read again whole, so that a
        // name it cut is left out rather than looked up.
        if (const int length = GetWindowTextLength(hwnd); length > 255) {
          std::string text(static_cast<size_t>(length) + 1, '\0');
          GetWindowText(hwnd, text.data(), length + 1);
          control->ParseText(text.c_str());
        }
        if (control->m_szFunctionName[0]) {
          // Only one module is searched: the driver's if there is a driver, otherwise the kit's
          // own.
          HMODULE module = control->m_pDriver ? control->m_pDriver->GetModuleHandle() : SDKGetModuleInstance();
          control->m_pfnFunction = reinterpret_cast<SDKOwnerDrawProc>(GetProcAddress(module, control->m_szFunctionName));
        }
        // The function sees WM_CREATE as well, but its answer is dropped, so it cannot refuse the
        // window.
        if (control->m_pfnFunction)
          control->m_pfnFunction(control->m_pDriver, control->m_dwNumber, hwnd, uMsg, wParam, lParam);
        if (control->m_pDriver) control->m_pDriver->UpdateControls(1);
        return 0;
      }
      case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        if (control && control->m_pfnFunction)
          control->m_pfnFunction(control->m_pDriver, control->m_dwNumber, hwnd, uMsg, wParam, lParam);
        return 0;
      case WM_DESTROY: {
        // The function is called before DefWndProc does its part of the teardown, and control is
        // not touched after that.
        const LRESULT answer = control && control->m_pfnFunction
                                   ? control->m_pfnFunction(control->m_pDriver, control->m_dwNumber, hwnd, uMsg,
                                                            wParam, lParam)
                                   : DefWindowProc(hwnd, uMsg, wParam, lParam);
        DefWndProc(hwnd, uMsg, wParam, lParam);
        return answer;
      }
      // The function's answer is returned as it is, so it must call DefWindowProc itself for
      // messages it does not handle.
      default:
        if (control && control->m_pfnFunction)
          return control->m_pfnFunction(control->m_pDriver, control->m_dwNumber, hwnd, uMsg, wParam, lParam);
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
