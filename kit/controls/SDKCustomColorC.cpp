// SDKCustomColorC: a colour swatch that opens the colour dialog.
#include "kit/controls/SDKCustomColorC.h"

#include <cstring>
#include <mutex>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/draw.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"

namespace {
// Shows a tag's colour value as a push-button swatch and lets the user change it in the system
// colour dialog. WndProc makes the control object when the window is created, keeps its pointer in
// the window's user data and passes painting, focus changes and pushes on to it. A push reads the
// value, runs the dialog and, if a colour was chosen, writes it to the tag and calls Update, which
// repaints. The values 1 to 3 pick an entry of this table, and 0 is handled apart by the two
// mapping methods.
constexpr COLORREF kFixedColors[4] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};  // 0 is not used

// The colour dialog's 16 custom colours: one set for the process, shared by the custom-colour
// controls of every driver instance and kept between uses, like the user's own palette. A
// dialog works on a copy taken under the lock and hands the colours back under it, so dialogs
// of two instances on two threads never touch the set at once.
struct ProcessCustomColoursT {
  std::mutex lock;
  COLORREF colours[16] = {};
};
ProcessCustomColoursT& ProcessCustomColours() {
  static ProcessCustomColoursT set;
  return set;
}
}  // namespace

SDKCustomColorC::SDKCustomColorC() { m_bChildIsWrapper = 1; }

void SDKCustomColorC::Register() { RegisterControlClass("SDKCustomColor", WndProc, COLOR_BTNFACE + 1); }
void SDKCustomColorC::Unregister() { UnregisterControlClass("SDKCustomColor"); }

// The values 1 to 3 are table indexes, so 2 paints 0x00FF00; a larger or negative value is taken
// as the colour itself. 0 takes the colour of the button face, so the swatch looks empty.
COLORREF SDKCustomColorC::PaintColor(int32_t lValue) {
  if (lValue == 0) return GetSysColor(COLOR_BTNFACE);
  return lValue > 0 && lValue < 4 ? kFixedColors[lValue] : static_cast<COLORREF>(lValue);
}

// Same mapping as PaintColor except for 0, which preselects white in the dialog.
COLORREF SDKCustomColorC::DialogColor(int32_t lValue) {
  if (lValue == 0) return 0xFFFFFF;
  return lValue > 0 && lValue < 4 ? kFixedColors[lValue] : static_cast<COLORREF>(lValue);
}

void SDKCustomColorC::Update() {
  if (!m_pTag) return;
  try {
    if (m_pTag->IsSettable()) {
      ShowWindow(m_hChild, SW_SHOW);
      EnableWindow(m_hChild, m_pTag->IsAvailable() && !m_pTag->IgnoredForWindow());
      ShowRelatedItems(true);
    } else {
      EnableWindow(m_hChild, FALSE);
      ShowWindow(m_hChild, SW_HIDE);
      ShowRelatedItems(false);
    }
    InvalidateRect(m_hChild, nullptr, TRUE);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

void SDKCustomColorC::DrawFocus(HDC hdc) {
  RECT r;
  GetClientRect(m_hChild, &r);
  // The same inset of 3 that Paint leaves for the button frame, so the focus frame lies on the
  // colour.
  InflateRect(&r, -3, -3);
  DrawFocusRect(hdc, &r);
}

void SDKCustomColorC::Paint() {
  PAINTSTRUCT ps;
  // Called even when nothing is drawn: BeginPaint clears the update region, and without it
  // WM_PAINT would come again and again.
  HDC dc = BeginPaint(m_hChild, &ps);
  if (m_pTag && m_pTag->IsSettable()) {
    RECT r;
    GetClientRect(m_hChild, &r);
    if (!m_pTag->IsAvailable() || m_pTag->IgnoredForWindow()) {
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      InflateRect(&r, -1, -1);
    } else {
      DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
      InflateRect(&r, -3, -3);
    }
    const int32_t value = m_pTag->GetLong(0);
    // A brush made here must be deleted, a system brush need not be; brush stays null for 0, so
    // only a created one reaches DeleteObject.
    HBRUSH brush = value == 0 ? nullptr : CreateSolidBrush(PaintColor(value));
    FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    if (brush) DeleteObject(brush);
    if (GetFocus() == m_hChild) DrawFocus(dc);
  }
  EndPaint(m_hChild, &ps);
}

void SDKCustomColorC::OnPush() {
  if (!m_pTag || !m_pTag->IsSettable() || !m_pTag->IsAvailable()) return;
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = m_hChild;
  cc.rgbResult = DialogColor(m_pTag->GetLong(0));
  COLORREF custom[16];
  ProcessCustomColoursT& shared = ProcessCustomColours();
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    std::memcpy(custom, shared.colours, sizeof custom);
  }
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT;
  // The lock is not held while the modal dialog is open, or a second instance's dialog would wait
  // until the user closes this one.
  const BOOL bChosen = ChooseColor(&cc);
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    // Done before the result is tested, so the dialog's custom colours are kept even when it is
    // cancelled; of two open dialogs the last one closed wins.
    std::memcpy(shared.colours, custom, sizeof custom);
  }
  if (!bChosen) return;
  m_pTag->SetLong(0, static_cast<int32_t>(cc.rgbResult));
  Update();
}

LRESULT SDKCustomColorC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKCustomColorC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // A push calls the host or runs a dialog, either of which may end the instance: the end waits
  // until this procedure has returned.
  const SDKInstanceUseC hold = SDKHoldInstance(control ? control->m_pDriver : nullptr);
  try {
    switch (uMsg) {
      case WM_CREATE: {
        control = SDKNew<SDKCustomColorC>();
        if (!control) return -1;
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        control->m_hChild = hwnd;
        if (DefWndProc(hwnd, uMsg, wParam, lParam) < 0) return -1;
        if (control->m_pDriver) control->m_pDriver->UpdateControls(1);
        return 0;
      }
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        if (control) {
          HDC dc = GetDC(hwnd);
          // DrawFocusRect inverts pixels, so the same call draws the frame when the focus comes
          // and removes it when the focus goes.
          control->DrawFocus(dc);
          ReleaseDC(hwnd, dc);
        }
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
      case WM_PAINT:
        if (!control) return DefWindowProc(hwnd, uMsg, wParam, lParam);
        control->Paint();
        return 0;
      case WM_KEYDOWN:
        if (wParam != VK_SPACE) return DefWindowProc(hwnd, uMsg, wParam, lParam);
        [[fallthrough]];
      case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        if (control) control->OnPush();
        return 0;
      case WM_DESTROY:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
