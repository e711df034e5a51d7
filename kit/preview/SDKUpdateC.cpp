// SDKUpdateC: the update control, its layout, its dialog fit and its keys.
#include "kit/preview/SDKUpdateC.h"

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/preview/SDKUpdateImgC.h"
#include "SDKPrevImgAreas.h"
#include "platform/input.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

namespace {

constexpr LRESULT kWantedKeys = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS;

}  // namespace

SDKUpdateImgC* SDKUpdateC::Image() const { return static_cast<SDKUpdateImgC*>(m_pImage); }

// "SDKRuler" is the preview control's, which is registered before this one and keeps it.
void SDKUpdateC::Register() {
  RegisterControlClass("SDKUpdateImg", SDKUpdateImgC::WndProc, COLOR_INACTIVEBORDER + 1, CS_DBLCLKS);
  RegisterStockBrushClass("SDKUpdate", WndProc, LTGRAY_BRUSH, CS_DBLCLKS);
}

void SDKUpdateC::Unregister() {
  UnregisterControlClass("SDKUpdateImg");
  UnregisterControlClass("SDKUpdate");
}

void SDKUpdateC::ParseText(const char*) {
  m_bRulers = 0;
  m_bSingleWindow = 0;
}

void SDKUpdateC::ReadPageSize(SDKRatC& width, SDKRatC& length) {
  width = sdkprevimg::LargestRat(m_pDriver, StdTagImageWidthInch);
  length = sdkprevimg::LargestRat(m_pDriver, StdTagImageLengthInch);
}

SDKPrevImgC* SDKUpdateC::NewImage() { return SDKNew<SDKUpdateImgC>(); }

LRESULT SDKUpdateC::KeyProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = static_cast<SDKUpdateC*>(reinterpret_cast<SDKPreviewC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
  if (!control) return DefWindowProc(hwnd, uMsg, wParam, lParam);
  WNDPROC previous = control->m_pfnPreviousWndProc;
  SDKUpdateImgC* image = control->Image();
  try {
    switch (uMsg) {
      case WM_DESTROY:
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        return CallWindowProc(previous, hwnd, uMsg, wParam, lParam);
      case WM_GETDLGCODE:
        return CallWindowProc(previous, hwnd, uMsg, wParam, lParam) | kWantedKeys;
      case WM_KEYDOWN:
        if (!image) break;
        switch (wParam) {
          case VK_LEFT:
          case VK_UP:
          case VK_RIGHT:
          case VK_DOWN: {
            // Left and Right step sub-areas, Up and Down areas; the image then pans a page.
            const bool forward = wParam == VK_RIGHT || wParam == VK_DOWN;
            image->SelectNextWindow(forward, (wParam == VK_LEFT || wParam == VK_RIGHT) ? 1 : 2);
            SendMessage(control->m_hImageWnd, WM_KEYDOWN, wParam, lParam);
            break;
          }
          case VK_DELETE:
            image->DeleteWindow(image->m_lWindow, true);
            return 0;
          default:
            break;
        }
        break;
      // Shift, Ctrl and Alt are read from the keyboard's state at each key, not from flags kept for
      // the process from the key-down and key-up messages: the same answer, and a key let go while
      // another window had the focus leaves no flag set.
      case WM_CHAR:
        if (image && wParam == VK_TAB) {
          image->SelectNextWindow(GetKeyState(VK_SHIFT) >= 0, 0);
          return 0;
        }
        break;
      default:
        break;
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control->m_pDriver, code);
    return 0;
  }
  return CallWindowProc(previous, hwnd, uMsg, wParam, lParam);
}

LRESULT SDKUpdateC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ControlProc(hwnd, uMsg, wParam, lParam, [] { return static_cast<SDKPreviewC*>(SDKNew<SDKUpdateC>()); });
}
