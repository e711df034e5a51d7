// SDKUpdateImgC: the update control's image window: the host's image, zoomed into a rubber band
// and panned by the scroll bars and the arrow keys.
#include "kit/preview/SDKUpdateImgC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/preview/SDKPreviewImage.h"
#include "kit/preview/SDKUpdateC.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/ui/paint.h"
#include "platform/ui/scrollbar.h"
#include "runtime/hostobjects.h"

namespace updimg {
namespace {

constexpr uint16_t kTagZoomStep = 0x1694;

int32_t LongOf(SDKDriverBaseC* driver, SDKStdTag tag) {
  SDKTagBaseC* t = driver->StdTag(tag);
  return t ? t->GetLong(0) : 0;
}

void SetLongOf(SDKDriverBaseC* driver, SDKStdTag tag, int32_t value) {
  if (SDKTagBaseC* t = driver->StdTag(tag)) t->SetLong(0, value);
}

int32_t ToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

}  // namespace
}  // namespace updimg

SDKUpdateImgC::~SDKUpdateImgC() {
  // The host's view stays open: this window neither opened it nor closes it.
  m_pOwner = nullptr;
}

SDKUpdateC* SDKUpdateImgC::Control() const { return static_cast<SDKUpdateC*>(m_pOwner); }

void SDKUpdateImgC::UpdateZoom(bool bFromRect) {
  SDKDriverBaseC* driver = Driver();
  if (!HasCallback() || !m_pOwner) return;
  int32_t xres[2] = {0, 0}, yres[2] = {0, 0}, iw[2] = {0, 0}, il[2] = {0, 0};
  GetImageValue(0x11A, xres);
  GetImageValue(0x11B, yres);
  GetImageValue(0x100, iw);
  GetImageValue(0x101, il);
  RECT rc{};
  GetClientRect(m_hwnd, &rc);
  const int64_t w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;

  // The fit value: the image's width in screen pixels when the whole page fills the width.
  const int64_t cn = m_pOwner->m_XResolution.GetNumerator();
  const int64_t cd = m_pOwner->m_XResolution.GetDenominator();
  int64_t d = cd * xres[0];
  if (d == 0) d = 1;
  const int32_t fit = updimg::ToInt32((w * cn * xres[1] + d / 2) / d);
  const int64_t pw = m_pOwner->m_lPageWidth ? m_pOwner->m_lPageWidth : 1;

  SDKTagBaseC* stepTag = driver->FindTag(updimg::kTagZoomStep);
  int64_t r = 0;
  if (bFromRect) {
    // The band's width becomes the window's width; a band without width keeps the zoom.
    const int64_t band = std::abs(m_lStartX - m_lEndX);
    r = band != 0 ? static_cast<int64_t>(m_lZoom) * w / band : m_lZoom;
    if (stepTag) stepTag->SetLong(0, StepFromZoom(updimg::ToInt32(r), fit));
  } else {
    r = ZoomFromStep(stepTag ? stepTag->GetLong(0) : 0, fit);
  }
  r = std::clamp<int64_t>(r, 0, kMaxZoom);
  const int64_t previous = m_lZoom;
  m_lZoom = static_cast<int32_t>(r);
  SetImageValue(0x1000, PackRatio15(static_cast<uint32_t>(r) & 0xFFFF, static_cast<uint32_t>(pw) & 0xFFFF));

  // The visible part in percent; a zoom of 0 shows nothing more than the whole.
  const int64_t visible = r != 0 ? fit * 100 / r : 100;
  if (visible < 100) {
    for (int bar : {SB_HORZ, SB_VERT}) {
      SCROLLINFO si{sizeof(SCROLLINFO), SIF_PAGE, 0, 0, static_cast<UINT>(visible), 0, 0};
      SetScrollInfo(m_hwnd, bar, &si, TRUE);
    }
    EnableScrollBar(m_hwnd, SB_BOTH, ESB_ENABLE_BOTH);
  } else {
    SetScrollPos(m_hwnd, SB_HORZ, 1, TRUE);
    SetScrollPos(m_hwnd, SB_VERT, 1, TRUE);
    EnableScrollBar(m_hwnd, SB_BOTH, ESB_DISABLE_BOTH);
  }

  // A zoom into the band starts the view at the band's corner (in percent of the page at the
  // zoom before).
  if (bFromRect && previous > 0) {
    const int64_t dx = std::min(m_lStartX, m_lEndX) * 100 / previous + 1;
    SetScrollPos(m_hwnd, SB_HORZ, updimg::ToInt32(GetScrollPos(m_hwnd, SB_HORZ) + dx), TRUE);
    const int64_t dy = std::min(m_lStartY, m_lEndY) * 100 * w / previous / h + 1;
    SetScrollPos(m_hwnd, SB_VERT, updimg::ToInt32(GetScrollPos(m_hwnd, SB_VERT) + dy), TRUE);
  }

  // The position of the visible part in screen pixels of the zoomed page; a full view (100 - V
  // of 0) or no zoom has none.
  const uint32_t ids[2] = {0x11E, 0x11F};
  const int bars[2] = {SB_HORZ, SB_VERT};
  const int64_t sizes[2] = {iw[0], il[0]};
  for (int i = 0; i < 2; ++i) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(m_hwnd, bars[i], &si);
    const int64_t rest = 100 - static_cast<int64_t>(si.nPage);
    double position = 0;
    if (r != 0 && rest != 0) {
      const int64_t shown = sizes[i] * fit / r;
      position = static_cast<double>(sizes[i] - shown) * (si.nPos - 1) / static_cast<double>(rest) *
                 static_cast<double>(r) / static_cast<double>(pw);
    }
    SetImageValue(ids[i], static_cast<uint32_t>(updimg::ToInt32(static_cast<int64_t>(std::trunc(position)))));
  }
  SetImageValue(0x1002, 4);
  SetImageValue(0x1003, 1);
}

void SDKUpdateImgC::Refresh() {
  SDKDriverBaseC* driver = Driver();
  try {
    if (driver) {
      m_lWindow = updimg::LongOf(driver, StdTagWindow);
      m_lSubWindow = updimg::LongOf(driver, StdTagSubWindow);
    }
    UpdateZoom(false);
    InvalidateRect(m_hwnd, nullptr, FALSE);
  } catch (int32_t code) {
    SDKShowErrorBox(driver, code);
  }
}

void SDKUpdateImgC::RequestRefresh() {
  if (SDKDriverBaseC* driver = Driver()) {
    driver->m_bPreviewRefresh = true;
    driver->UpdateControls(1);
  }
}

void SDKUpdateImgC::SelectNextWindow(bool bForward, int32_t lKind) {
  SDKDriverBaseC* driver = Driver();
  if (!driver || m_lWindow == 0) return;
  updimg::SetLongOf(driver, StdTagWindow, m_lWindow);
  updimg::SetLongOf(driver, StdTagSubWindow, m_lSubWindow);
  const int32_t n = updimg::LongOf(driver, StdTagSubWindowCount);
  if (lKind == 1 && n == 0) lKind = 2;
  int32_t w = m_lWindow, s = m_lSubWindow;
  bool moved = false;
  if (lKind == 0) {
    if (bForward && s + 1 <= n) {
      ++s;
      moved = true;
    } else if (!bForward && s - 1 > 0) {
      --s;
      moved = true;
    }
  } else if (lKind == 1) {
    s = bForward ? (s + 1 > n ? 1 : s + 1) : (s - 1 < 1 ? n : s - 1);
    moved = true;
  }
  if (!moved) {
    // Areas in the order 1 … F, -1 … -B, and round again.
    const int32_t front = updimg::LongOf(driver, StdTagWindowCountFront), back = updimg::LongOf(driver, StdTagWindowCountBack);
    s = 0;
    if (bForward)
      w = w > 0 ? (w < front ? w + 1 : (back > 0 ? -1 : 1)) : (-w < back ? w - 1 : 1);
    else
      w = w > 0 ? (w > 1 ? w - 1 : (back > 0 ? -back : front)) : (w == -1 ? front : w + 1);
  }
  m_lWindow = w;
  m_lSubWindow = s;
  updimg::SetLongOf(driver, StdTagWindow, w);
  updimg::SetLongOf(driver, StdTagSubWindow, s);
  driver->UpdateControls(1);
}

void SDKUpdateImgC::DeleteWindow(int32_t lWindow, bool bFromKey) {
  SDKDriverBaseC* driver = Driver();
  if (!driver) return;
  if (bFromKey) {
    lWindow = m_lWindow;
    if (m_lSubWindow > 0) {
      DeleteSubWindow(lWindow, m_lSubWindow);
      return;
    }
  }
  const int32_t front = updimg::LongOf(driver, StdTagWindowCountFront), back = updimg::LongOf(driver, StdTagWindowCountBack);
  const bool isFront = lWindow == front, isBack = lWindow == -back;
  if (lWindow == 0 && front == 1 && back == 1) {
    ResetWindow(0, 0);
  } else if ((isFront && front > 1) || (isBack && back > 1)) {
    // The last area of its side goes; the one before it becomes current.
    updimg::SetLongOf(driver, isFront ? StdTagWindowCountFront : StdTagWindowCountBack, isFront ? front - 1 : back - 1);
    m_lWindow = isFront ? lWindow - 1 : lWindow + 1;
    m_lSubWindow = 0;
    updimg::SetLongOf(driver, StdTagWindow, m_lWindow);
    updimg::SetLongOf(driver, StdTagSubWindow, 0);
    driver->UpdateControls(1);
  } else if (isFront || isBack) {
    ResetWindow(lWindow, 0);  // the only area of its side fills the page again
  } else {
    MessageBeep(0);
  }
}

void SDKUpdateImgC::DeleteSubWindow(int32_t lWindow, int32_t lSubWindow) {
  SDKDriverBaseC* driver = Driver();
  if (!driver) return;
  try {
    updimg::SetLongOf(driver, StdTagWindow, lWindow);
    SDKTagBaseC* count = driver->StdTag(StdTagSubWindowCount);
    if (count && lSubWindow == count->GetLong(0)) {
      count->SetLong(0, lSubWindow - 1);
      updimg::SetLongOf(driver, StdTagSubWindow, 0);
      m_lSubWindow = -1;
      InvalidateRect(m_hwnd, nullptr, FALSE);
    } else {
      MessageBeep(0);
    }
    driver->UpdateControls(1);
  } catch (int32_t code) {
    SDKShowErrorBox(driver, code);
  }
}

void SDKUpdateImgC::ResetWindow(int32_t lWindow, int32_t lSubWindow) {
  SDKDriverBaseC* driver = Driver();
  if (!driver) return;
  updimg::SetLongOf(driver, StdTagWindow, lWindow);
  updimg::SetLongOf(driver, StdTagSubWindow, lSubWindow);
  if (SDKTagBaseC* x = driver->StdTag(StdTagXPositionInch)) x->SetRational(0, SDKRatC(0, 1));
  if (SDKTagBaseC* y = driver->StdTag(StdTagYPositionInch)) y->SetRational(0, SDKRatC(0, 1));
  for (SDKStdTag size : {StdTagImageWidthInch, StdTagImageLengthInch})
    if (SDKTagBaseC* t = driver->StdTag(size)) t->SetRational(0, SDKUpdateC::LargestInches(driver, size));
  InvalidateRect(m_hwnd, nullptr, FALSE);
  driver->UpdateControls(1);
}

void SDKUpdateImgC::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hwnd, &ps);
  RECT rc{};
  GetClientRect(m_hwnd, &rc);
  const bool callback = HasCallback();
  if (callback) {
    SDKPaintRecord record;
    RECT clip{};
    GetClipBox(dc, &clip);
    const LONG client[4] = {rc.left, rc.top, rc.right, rc.bottom}, box[4] = {clip.left, clip.top, clip.right, clip.bottom};
    std::copy(client, client + 4, record.rcClient);
    std::copy(box, box + 4, record.rcClip);
    record.hDC = km::runtime::RegisterHostObject(dc, km::runtime::HostObjectKind::Other);
    const uint32_t handle = km::runtime::RegisterHostObject(&record, km::runtime::HostObjectKind::Record);
    const int32_t answer = CallHost(SDK_PAINT_PAINT, handle);
    km::runtime::UnregisterHostObject(handle);
    km::runtime::UnregisterHostObject(record.hDC);
    if (answer != 0) FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  } else {
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_APPWORKSPACE));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
  }
  if (callback && m_bRectShown) {
    const RECT band{std::min(m_lStartX, m_lEndX), std::min(m_lStartY, m_lEndY), std::max(m_lStartX, m_lEndX),
                    std::max(m_lStartY, m_lEndY)};
    FrameRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  EndPaint(m_hwnd, &ps);
}

void SDKUpdateImgC::Scroll(int iBar, int iCode) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(m_hwnd, iBar, &si);
  const int v = static_cast<int>(si.nPage);
  int p = si.nPos;
  switch (iCode) {
    case SB_LINEUP: p -= 1; break;
    case SB_LINEDOWN: p += 1; break;
    case SB_PAGEUP: p -= v; break;
    case SB_PAGEDOWN: p += v; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = si.nTrackPos; break;
    case SB_TOP: p = 0; break;
    case SB_BOTTOM: p = 100; break;
    default: break;
  }
  SetScrollPos(m_hwnd, iBar, std::clamp(p, 0, 100), TRUE);
  RequestRefresh();
}

LRESULT SDKUpdateImgC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* image = reinterpret_cast<SDKUpdateImgC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  SDKDriverBaseC* driver = image ? image->Driver() : nullptr;
  try {
    switch (uMsg) {
      case WM_CREATE: {
        image = static_cast<SDKUpdateImgC*>(reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams);
        if (!image) return -1;
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(image));
        SetScrollRange(hwnd, SB_HORZ, 1, 100, FALSE);
        SetScrollRange(hwnd, SB_VERT, 1, 100, FALSE);
        ShowScrollBar(hwnd, SB_BOTH, TRUE);
        image->m_hwnd = hwnd;
        driver = image->Driver();
        image->UpdateZoom(false);
        if (driver) {
          image->m_lWindow = updimg::LongOf(driver, StdTagWindow);
          image->m_lSubWindow = updimg::LongOf(driver, StdTagSubWindow);
        }
        return 0;
      }
      case WM_PAINT:
        if (!image) break;
        image->Paint();
        return 0;
      case WM_LBUTTONDOWN: {
        if (!image || !image->HasCallback()) return 0;
        if (SDKUpdateC* control = image->Control()) SetFocus(control->GetWrapper());
        const POINT pt = updimg::PointOf(lParam);
        image->m_lStartX = pt.x;
        image->m_lStartY = pt.y;
        image->m_bDragging = 1;
        SetCapture(hwnd);
        return 0;
      }
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        if (!image || (uMsg == WM_MOUSEMOVE ? !image->m_bDragging : !image->HasCallback())) return 0;
        // The band's end stays inside the window.
        RECT rc{};
        GetClientRect(hwnd, &rc);
        const POINT pt = updimg::PointOf(lParam);
        image->m_lEndX = std::clamp<int32_t>(pt.x, rc.left, rc.right);
        image->m_lEndY = std::clamp<int32_t>(pt.y, rc.top, rc.bottom);
        image->m_bRectShown = 1;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (uMsg == WM_LBUTTONUP) {
          image->m_bDragging = 0;
          ReleaseCapture();
        }
        return 0;
      }
      case WM_RBUTTONDOWN:
        if (!image || !image->HasCallback() || !image->m_bRectShown) return 0;
        image->UpdateZoom(true);
        image->m_lStartX = image->m_lStartY = image->m_lEndX = image->m_lEndY = 0;
        image->m_bRectShown = 0;
        image->RequestRefresh();
        return 0;
      case WM_HSCROLL:
      case WM_VSCROLL:
        if (!image) break;
        image->Scroll(uMsg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam));
        return 0;
      case WM_KEYDOWN:
        if (!image) break;
        if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN) {
          const bool back = wParam == VK_LEFT || wParam == VK_UP;
          image->Scroll((wParam == VK_LEFT || wParam == VK_RIGHT) ? SB_HORZ : SB_VERT, back ? SB_PAGEUP : SB_PAGEDOWN);
        }
        return 0;
      default:
        break;
    }
  } catch (int32_t code) {
    SDKShowErrorBox(driver, code);
    return 0;
  }
  return DefWindowProc(hwnd, uMsg, wParam, lParam);
}
