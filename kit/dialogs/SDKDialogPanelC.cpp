// SDKDialogPanelC and the "SDKDialogPanel" window class: a sheet item's panel, shown while its tag
// allows it, laid out again when it changes size.
#include <cstdio>
#include <cstring>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/msgbox.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"

namespace {

// Runs the panel windows of a property sheet. On creation the window procedure makes an
// SDKDialogPanelC, reads the tag's name from the window text, finds the tag through the dialog
// driver and stores the object in the window's user data. The tag's value then decides whether the
// panel is shown, and a change of visibility or size leads to RecalcLayout on the attached
// CSheetLayout. Errors are thrown as int32_t codes and end in the procedure's own handler, so none
// of those passes into the window system.
constexpr char kPanelClass[] = "SDKDialogPanel";

CSheetLayout* LayoutOf(HWND hwnd) { return reinterpret_cast<CSheetLayout*>(GetWindowLongPtr(hwnd, SDK_PANEL_LAYOUT)); }

}  // namespace

bool SDKDialogPanelC::IsShownByTag(SDKTagBaseC* pTag) {
  if (!pTag) return true;
  switch (pTag->GetType()) {
    case 2: {
      // A text tag shows the panel when it holds at least one character; null and empty both hide
      // it.
      const char* text = pTag->GetAscii();
      return text && *text;
    }
    case 4: return pTag->GetLong(0) != 0;
    case 5: return pTag->GetRational(0) == SDKRatC(0, 1);
    default: return true;
  }
}

// A missing window, or one without a panel object, counts as shown, so that only a tag can hide
// something.
bool SDKDialogPanelC::IsShown(HWND hwndPanel) {
  if (!hwndPanel) return true;
  auto* panel = reinterpret_cast<SDKDialogPanelC*>(GetWindowLongPtr(hwndPanel, GWLP_USERDATA));
  if (!panel) return true;
  return IsShownByTag(panel->m_pTag);
}

void SDKDialogPanelC::Update() {
  // A panel without a tag is left as the sheet made it.
  if (!m_pTag || !m_hwndPanel) return;
  const bool shown = IsShownByTag(m_pTag);
  m_iLastShown = shown ? 1 : 0;
  ShowWindow(m_hwndPanel, shown ? SW_SHOW : SW_HIDE);
  InvalidateRect(m_hwndPanel, nullptr, TRUE);
  // The layout is attached from outside and may be missing, as it can be while the window is being
  // created.
  if (CSheetLayout* layout = LayoutOf(m_hwndPanel)) layout->RecalcLayout();
}

void SDKDialogPanelC::Register() {
  WNDCLASS wc{};
  wc.style = CS_PARENTDC | CS_DBLCLKS;
  // Room for two pointers kept with the window: the layout and the name.
  wc.cbWndExtra = 2 * static_cast<int>(sizeof(void*));
  wc.hInstance = SDKGetModuleInstance();
  wc.lpfnWndProc = SDKDialogPanelProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kPanelClass;
  // Windows takes a system colour as a class brush in the form of its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  RegisterClass(&wc);
}

void SDKDialogPanelC::Unregister() { UnregisterClass(kPanelClass, SDKGetModuleInstance()); }

LRESULT SDKDialogPanelProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* panel = reinterpret_cast<SDKDialogPanelC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const LRESULT answer = DefWindowProc(hwnd, uMsg, wParam, lParam);
        panel = SDKNew<SDKDialogPanelC>();
        if (!panel) return -1;
        panel->m_hwndPanel = hwnd;
        // Stored before the steps that can throw; the handler below takes it out again on failure.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(panel));
        SDKDriverBaseC* driver = SDKGetDialogDriver();
        panel->Attach(driver);
        char text[256] = "";
        GetWindowText(hwnd, text, sizeof(text));
        panel->ParseText(text);
        if (panel->m_pszTagName && *panel->m_pszTagName) {
          // The throw goes to the handler below, which makes the creation fail.
          if (!driver) throw ZON_ERR_NOTAG;
          panel->m_pTag = driver->GetTagByName(panel->m_pszTagName);
        }
        panel->Update();
        return answer;
      }
      case WM_DESTROY: {
        // The window owns this name, an array made with new[]. The slot is cleared so that it
        // cannot be freed twice.
        delete[] reinterpret_cast<char*>(GetWindowLongPtr(hwnd, SDK_PANEL_NAME));
        SetWindowLongPtr(hwnd, SDK_PANEL_NAME, 0);
        return SDKCustCtrlC::DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      case WM_SIZE: {
        const LRESULT answer = SDKCustCtrlC::DefWndProc(hwnd, uMsg, wParam, lParam);
        CSheetLayout* layout = LayoutOf(hwnd);
        // Sizes set before the first layout are ignored, as there is nothing to lay out again yet.
        if (layout && layout->m_bLaidOut) layout->RecalcLayout();
        return answer;
      }
      case WM_WINDOWPOSCHANGING: {
        CSheetLayout* layout = LayoutOf(hwnd);
        if (!layout || layout->m_bInPositionChange) return SDKCustCtrlC::DefWndProc(hwnd, uMsg, wParam, lParam);
        // Laying out can move or size this same window, which sends the message again. The flag
        // sends such nested messages to the default handling and stops an endless recursion.
        layout->m_bInPositionChange = true;
        const LRESULT answer = SDKCustCtrlC::DefWndProc(hwnd, uMsg, wParam, lParam);
        if (layout->m_bLaidOut) layout->RecalcLayout();
        layout->m_bInPositionChange = false;
        return answer;
      }
      case WM_WINDOWPOSCHANGED: {
        CSheetLayout* layout = LayoutOf(hwnd);
        if (layout && layout->m_bOldSystem) return DefWindowProc(hwnd, uMsg, wParam, lParam);
        return SDKCustCtrlC::DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      default:
        return SDKCustCtrlC::DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    // The panel variable stands outside the try block, so it also holds an object made during
    // WM_CREATE.
    SDKDriverBaseC* driver = panel ? panel->m_pDriver : nullptr;
    if (uMsg == WM_CREATE) {
      // A panel whose tag does not exist is left out of the sheet, as a control would be.
      if ((code == ZON_ERR_NOTAG || code == ZON_ERR_PARAM) && panel && panel->m_pszTagName) {
        char text[512];
        std::snprintf(text, sizeof(text), "Can't find tag (%s)", panel->m_pszTagName);
        MessageBox(nullptr, text, "VNKIT Create Control", MB_ICONINFORMATION);
      } else {
        SDKShowErrorBox(driver, code);
      }
      if (panel) {
        // Returning -1 makes Windows destroy the window, which sends further messages here. They
        // must find no object, so the pointer is cleared before the delete.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        delete panel;
      }
      return -1;
    }
    SDKShowErrorBox(driver, code);
    return 0;
  }
}
