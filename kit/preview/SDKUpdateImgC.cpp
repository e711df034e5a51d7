// SDKUpdateImgC: the update control's image window: the host's image, zoomed into a rubber band
// and panned by the scroll bars and the arrow keys.
#include "kit/preview/SDKUpdateImgC.h"

#include <algorithm>
#include <cstdlib>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/preview/SDKUpdateC.h"
#include "SDKPrevImgAreas.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/scrollbar.h"

namespace updimg {
namespace {

constexpr uint16_t kTagZoomStep = 0x1694;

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

void SDKUpdateImgC::ZoomToBand() {
  m_bZoomToBand = true;
  try {
    UpdateZoom();
  } catch (...) {
    m_bZoomToBand = false;
    throw;
  }
  m_bZoomToBand = false;
}

int64_t SDKUpdateImgC::NewZoom(int32_t lFit, int64_t lWidth) {
  if (!m_bZoomToBand) return SDKPrevImgC::NewZoom(lFit, lWidth);
  // The band's width becomes the window's width; a band without width keeps the zoom.
  const int64_t band = std::abs(m_lStartX - m_lEndX);
  const int64_t r = band != 0 ? static_cast<int64_t>(m_lZoom) * lWidth / band : m_lZoom;
  if (SDKTagBaseC* stepTag = Driver()->FindTag(updimg::kTagZoomStep))
    stepTag->SetLong(0, StepFromZoom(updimg::ToInt32(r), lFit));
  return r;
}

void SDKUpdateImgC::MoveView(int64_t lPreviousZoom, int64_t lWidth, int64_t lHeight) {
  // A zoom into the band starts the view at the band's corner (in percent of the page at the
  // zoom before).
  if (!m_bZoomToBand || lPreviousZoom <= 0) return;
  const int64_t dx = std::min(m_lStartX, m_lEndX) * 100 / lPreviousZoom + 1;
  SetScrollPos(m_hwnd, SB_HORZ, updimg::ToInt32(GetScrollPos(m_hwnd, SB_HORZ) + dx), TRUE);
  const int64_t dy = std::min(m_lStartY, m_lEndY) * 100 * lWidth / lPreviousZoom / lHeight + 1;
  SetScrollPos(m_hwnd, SB_VERT, updimg::ToInt32(GetScrollPos(m_hwnd, SB_VERT) + dy), TRUE);
}

void SDKUpdateImgC::PaintOverImage(HDC dc, const RECT&) {
  if (!HasCallback() || !m_bRectShown) return;
  const RECT band{std::min(m_lStartX, m_lEndX), std::min(m_lStartY, m_lEndY), std::max(m_lStartX, m_lEndX),
                  std::max(m_lStartY, m_lEndY)};
  FrameRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

LRESULT SDKUpdateImgC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* image = static_cast<SDKUpdateImgC*>(reinterpret_cast<SDKPrevImgC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
  SDKDriverBaseC* driver = image ? image->Driver() : nullptr;
  try {
    switch (uMsg) {
      case WM_CREATE: {
        image = static_cast<SDKUpdateImgC*>(Attach(hwnd, lParam));
        if (!image) return -1;
        driver = image->Driver();
        image->UpdateZoom();
        if (driver) {
          image->m_lWindow = sdkprevimg::Long(driver, StdTagWindow);
          image->m_lSubWindow = sdkprevimg::Long(driver, StdTagSubWindow);
        }
        return 0;
      }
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
        image->ZoomToBand();
        image->m_lStartX = image->m_lStartY = image->m_lEndX = image->m_lEndY = 0;
        image->m_bRectShown = 0;
        image->RequestRefresh();
        return 0;
      default:
        break;
    }
  } catch (int32_t code) {
    SDKShowErrorBox(driver, code);
    return 0;
  }
  // Painting, the bars and the arrow keys' pan are the preview image window's.
  return SDKPrevImgC::WndProc(hwnd, uMsg, wParam, lParam);
}
