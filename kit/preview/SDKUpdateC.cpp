// SDKUpdateC: the update control, its layout, its dialog fit and its keys.
#include "kit/preview/SDKUpdateC.h"

#include <algorithm>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/preview/SDKUpdateImgC.h"
#include "kit/tags/SDKChoiceBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

namespace updctl {
namespace {

constexpr uint32_t kPreviewWanted = 0x8;
constexpr int kFitSlack = 30;
constexpr int kMargin = 8;
constexpr LRESULT kWantedKeys = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT ScreenRect(HWND hwnd) {
  RECT rc{};
  if (hwnd) GetWindowRect(hwnd, &rc);
  return rc;
}

void SetLongOf(SDKDriverBaseC* driver, SDKStdTag tag, int32_t value) {
  if (SDKTagBaseC* t = driver->StdTag(tag)) t->SetLong(0, value);
}

// v × num ÷ den in 64 bits (den is never 0 here).
int Scaled(int64_t v, int64_t num, int64_t den) { return static_cast<int>(v * num / den); }

}  // namespace
}  // namespace updctl

SDKRatC SDKUpdateC::LargestInches(SDKDriverBaseC* pDriver, SDKStdTag tag) {
  SDKTagBaseC* t = pDriver ? pDriver->StdTag(tag) : nullptr;
  if (!t) return SDKRatC(0, 1);
  SDKChoiceHolderC holder;
  t->GetChoice(holder);
  return holder->GetRational(0xFFFE);
}

SDKUpdateImgC* SDKUpdateC::Image() const { return static_cast<SDKUpdateImgC*>(m_pImage); }

// "SDKRuler" is the preview control's, which is registered before this one and keeps it.
void SDKUpdateC::Register() {
  RegisterControlClass("SDKUpdateImg", SDKUpdateImgC::WndProc, COLOR_INACTIVEBORDER + 1);
  RegisterControlClass("SDKUpdate", WndProc, COLOR_BTNFACE + 1);
}

void SDKUpdateC::Unregister() {
  UnregisterControlClass("SDKUpdateImg");
  UnregisterControlClass("SDKUpdate");
}

void SDKUpdateC::ParseText(const char*) {
  m_bRulers = 0;
  m_bSingleWindow = 0;
}

void SDKUpdateC::ReadPageMetrics() {
  SDKDriverBaseC* driver = m_pDriver;
  if (!driver) return;
  try {
    driver->TagSaveValue(0);
    try {
      updctl::SetLongOf(driver, StdTagWindow, 0);
      updctl::SetLongOf(driver, StdTagSubWindow, 0);
      if (SDKTagBaseC* x = driver->StdTag(StdTagXPositionInch)) x->SetRational(0, SDKRatC(0, 1));
      if (SDKTagBaseC* y = driver->StdTag(StdTagYPositionInch)) y->SetRational(0, SDKRatC(0, 1));
      const SDKRatC width = LargestInches(driver, StdTagImageWidthInch);
      const SDKRatC length = LargestInches(driver, StdTagImageLengthInch);
      SDKRatC xres(0, 1), yres(0, 1);
      if (SDKTagBaseC* x = driver->StdTag(StdTagXResolution)) xres = x->GetRational(0);
      if (SDKTagBaseC* y = driver->StdTag(StdTagYResolution)) yres = y->GetRational(0);
      m_XResolution = xres;
      m_YResolution = yres;
      m_lPageWidth = (xres * width).ToLong();
      m_lPageLength = (yres * length).ToLong();
    } catch (...) {
      driver->TagRestoreValue(0);
      throw;
    }
    driver->TagRestoreValue(0);
  } catch (int32_t code) {
    SDKShowErrorBox(driver, code);
  }
}

void SDKUpdateC::Layout(bool bForced) {
  ReadPageMetrics();
  HWND wrapper = GetWrapper();
  HWND parent = wrapper ? GetParent(wrapper) : nullptr;
  if (!(m_bFitParent || bForced) || !wrapper || !parent) return;
  // A page without width or length has no proportions to fit: the image gets no room.
  if (m_lPageWidth <= 0 || m_lPageLength <= 0) {
    PlaceChildren(RECT{});
    return;
  }
  RECT c = updctl::ScreenRect(wrapper);
  RECT p = updctl::ScreenRect(parent);
  m_rcParentAtLastFit = p;
  int sw = GetSystemMetrics(SM_CXVIRTUALSCREEN), sh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (sw == 0 || sh == 0) {
    RECT work{};
    if (SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) {
      sw = work.right - work.left;
      sh = work.bottom - work.top;
    } else {
      sw = GetSystemMetrics(SM_CXSCREEN);
      sh = GetSystemMetrics(SM_CYSCREEN);
    }
  }
  const int h0 = m_rcParentAtCreation.bottom - m_rcParentAtCreation.top;
  if (p.bottom > sh) {
    p.bottom = sh;
    if (p.bottom - p.top < h0) p.bottom = p.top + h0;
  }
  int h = p.bottom - c.top - updctl::kMargin;
  int w = updctl::Scaled(h, m_lPageWidth, m_lPageLength);
  c.right = c.left + w;
  if (c.right + updctl::kMargin > sw) {
    w = sw - c.left - updctl::kMargin;
    h = updctl::Scaled(w, m_lPageLength, m_lPageWidth);
    c.bottom = c.top + h;
    p.bottom = c.bottom + updctl::kMargin;
    c.right = c.left + w;
    if (p.bottom - p.top < h0) p.bottom = p.top + h0;
  } else if (p.bottom - p.top < h0) {
    p.bottom = p.top + h0;
    h = p.bottom - c.top - updctl::kMargin;
    w = updctl::Scaled(h, m_lPageWidth, m_lPageLength);
  }
  p.right = c.right + updctl::kMargin;
  // Also a tab page is sized as a framed dialog.
  if (!updctl::SameRect(p, m_rcParentAtLastFit))
    SetWindowPos(parent, nullptr, 0, 0, p.right - p.left, p.bottom - p.top, SWP_NOMOVE | SWP_NOZORDER);
  PlaceChildren(RECT{0, 0, std::max(w, 0), std::max(h, 0)});
}

void SDKUpdateC::PlaceChildren(const RECT& rc) {
  HWND wrapper = GetWrapper();
  if (!wrapper || updctl::SameRect(rc, m_rcControl)) return;
  m_rcControl = rc;
  SetWindowPos(wrapper, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOMOVE | SWP_NOZORDER);
  const RECT image{0, 0, rc.right, rc.bottom};
  if (!updctl::SameRect(image, m_rcImage)) {
    m_rcImage = image;
    if (m_hImageWnd) SetWindowPos(m_hImageWnd, nullptr, 0, 0, image.right, image.bottom, SWP_NOMOVE | SWP_NOZORDER);
  }
}

void SDKUpdateC::Update() {
  try {
    Layout(false);
    if (AreasChanged() && m_pImage) m_pImage->Refresh();
    CacheAreas();
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKUpdateC::KeyProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKUpdateC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!control) return DefWindowProc(hwnd, uMsg, wParam, lParam);
  WNDPROC previous = control->m_pfnPreviousWndProc;
  SDKUpdateImgC* image = control->Image();
  try {
    switch (uMsg) {
      case WM_DESTROY:
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        return CallWindowProc(previous, hwnd, uMsg, wParam, lParam);
      case WM_GETDLGCODE:
        return CallWindowProc(previous, hwnd, uMsg, wParam, lParam) | updctl::kWantedKeys;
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
  auto* control = reinterpret_cast<SDKUpdateC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        // The driver of the dialog being made (a tab page's too).
        HWND parent = GetParent(hwnd);
        SDKDriverBaseC* driver = SDKGetDialogDriver();
        if (driver) driver->TagSaveValue(0);
        control = SDKNew<SDKUpdateC>();
        if (!control) {
          if (driver) driver->TagRestoreValue(0);
          return -1;
        }
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        control->m_hChild = hwnd;
        control->m_bChildIsWrapper = 1;
        DefWndProc(hwnd, uMsg, wParam, lParam);
        driver = control->m_pDriver ? control->m_pDriver : driver;
        const RECT c = updctl::ScreenRect(hwnd);
        const RECT p = updctl::ScreenRect(parent);
        control->m_bFitParent = !(c.top > p.top + GetSystemMetrics(SM_CYCAPTION) + updctl::kFitSlack ||
                                  p.right > c.right + updctl::kFitSlack || p.bottom > c.bottom + updctl::kFitSlack);
        control->m_rcParentAtLastFit = control->m_rcParentAtCreation = p;
        if (!driver || !(driver->m_dwDialogFlags & updctl::kPreviewWanted)) {
          // No image wanted: the dialog is cut off at the control's left edge.
          if (control->m_bFitParent && parent)
            SetWindowPos(parent, nullptr, 0, 0, c.left - p.left, p.bottom - p.top, SWP_NOMOVE | SWP_NOZORDER);
          control->m_bFitParent = 0;
          if (driver) driver->TagRestoreValue(0);
          return 0;
        }
        control->Layout(true);
        auto* image = SDKNew<SDKUpdateImgC>();
        if (!image) {
          driver->TagRestoreValue(0);
          return -1;
        }
        control->m_pImage = image;
        image->m_pOwner = control;
        const RECT& ri = control->m_rcImage;
        const auto id = static_cast<HMENU>(reinterpret_cast<void*>(static_cast<intptr_t>(GetDlgCtrlID(hwnd))));
        const auto instance = reinterpret_cast<const CREATESTRUCT*>(lParam)->hInstance;
        control->m_hImageWnd = CreateWindowEx(0, "SDKUpdateImg", "", WS_CHILD | WS_VISIBLE, ri.left, ri.top,
                                              ri.right - ri.left, ri.bottom - ri.top, hwnd, id, instance, image);
        driver->UpdateControls(1);
        control->m_pfnPreviousWndProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KeyProc)));
        driver->TagRestoreValue(0);
        return 0;
      }
      case WM_DESTROY:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_SETFONT:
        return 1;
      default:
        break;
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
  }
  return DefWindowProc(hwnd, uMsg, wParam, lParam);
}
