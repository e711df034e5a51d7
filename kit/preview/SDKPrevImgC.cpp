// SDKPrevImgC: the preview image window, painted and viewed through the host's paint callback.
#include "kit/preview/SDKPrevImgC.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/preview/SDKPreviewC.h"
#include "kit/preview/SDKPreviewImage.h"
#include "kit/preview/SDKRulerC.h"
#include "kit/stdtags/PageSizeTags.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/text.h"
#include "runtime/hostobjects.h"

namespace {

using km::runtime::HostObjectKind;

// Runs the preview image window, whose picture the host paints. UpdateZoom turns the zoom setting
// and scroll bars into values sent through the paint callback; Paint then has the host draw the
// picture and lays the areas or the pick cross on top. WndProc finds the object through the
// window's user data, which Attach sets at creation, and passes messages to it. Mode 7 is colour
// picking: SelectColorBegin saves settings, PickColor writes the colour under the pointer to three
// tags, and SelectColorEnd keeps or restores them. Scrolling asks the driver for a refresh instead
// of repainting by itself.
constexpr uint16_t kTagZoomStep = 0x1694;
constexpr uint16_t kTagPickFlag = 0x16B5;
constexpr uint16_t kTagPickMarker = 0x16B6;
constexpr uint16_t kTagColor[3] = {0x16E0, 0x16E1, 0x16E2};
constexpr uint32_t kAreasHidden = 0x8000;
constexpr COLORREF kFrameColour = 0xC0C0C0;

// Vertical pixels per inch of the desktop.
int DesktopPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  const int ppi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return ppi > 0 ? ppi : 96;
}

// The label font: the window's own font as "face/points", or "MS Sans Serif/8", unless a
// localised text names another.
HFONT MakeLabelFont(HWND hwnd) {
  HFONT own = reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0));
  std::string description = "MS Sans Serif/8";
  if (own) {
    LOGFONT lf{};
    if (GetObject(own, sizeof(lf), &lf)) {
      char text[LF_FACESIZE + 16];
      std::snprintf(text, sizeof(text), "%s/%d", lf.lfFaceName, SDKPrevImgC::FontPointsFromHeight(lf.lfHeight));
      description = text;
    }
  }
  const std::string localised = SDKLocalise(description.c_str());
  if (own && localised == description) return own;
  return SDKPrevImgC::CreateFontFromSpec(localised.c_str());
}

// A registered handle for the length of one call.
class HandleFor {
 public:
  // The callback takes 32-bit arguments, so an address travels as a table handle. The handle is
  // dead once the call is over, and the host must not keep it.
  HandleFor(void* p, HostObjectKind kind) : m_handle(km::runtime::RegisterHostObject(p, kind)) {}
  ~HandleFor() { km::runtime::UnregisterHostObject(m_handle); }
  HandleFor(const HandleFor&) = delete;
  HandleFor& operator=(const HandleFor&) = delete;
  uint32_t Get() const { return m_handle; }

 private:
  uint32_t m_handle;
};

int32_t LongOf(SDKTagBaseC* tag) { return tag ? tag->GetLong(0) : 0; }

int32_t ToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

SDKPrevImgC::~SDKPrevImgC() {
  SDKDriverBaseC* driver = Driver();
  try {
    // Picking is ended first, while the driver and window can still be put back. Nothing may be
    // thrown out of a destructor, so codes stop here.
    if (driver && driver->m_lColorPickMarker != kPickOff) SelectColorEnd(false);
  } catch (int32_t) {
  }
  // The values saved for an undo that never came are dropped.
  try {
    if (driver && m_bUndoArmed) SDKHostTagRequestsC(*driver).TagFlushValue(0);
  } catch (int32_t) {
  }
  // A font the window had of its own belongs to the window.
  if (m_hLabelFont && !(m_hwnd && IsWindow(m_hwnd) &&
                        reinterpret_cast<HFONT>(SendMessage(m_hwnd, WM_GETFONT, 0, 0)) == m_hLabelFont))
    DeleteObject(m_hLabelFont);
  if (m_hFramePen) DeleteObject(m_hFramePen);
  // A host whose open call failed gets no close, because WM_CREATE then cleared the callback.
  if (HasCallback()) CallHost(SDK_PAINT_CLOSE, 0);
  // Messages that still arrive then find no object and go to DefWindowProc.
  if (m_hwnd && IsWindow(m_hwnd)) SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
}

int32_t SDKPrevImgC::FontPointsFromHeight(int32_t lHeight) {
  // A negative LOGFONT height is a character height in pixels; at 96 pixels per inch -16 gives 12
  // points. Zero and positive heights pass through unconverted.
  if (lHeight >= 0) return lHeight;
  return -MulDivInt(lHeight, 72, DesktopPixelsPerInch());
}

int32_t SDKPrevImgC::FontHeightFromPoints(int32_t lPoints) {
  if (lPoints <= 0) return lPoints;
  return -MulDivInt(lPoints, DesktopPixelsPerInch(), 72);
}

// Splits a text such as "MS Sans Serif/8" at its first slash into face and points. No slash, or a
// null text, gives a null font; a face too long for LOGFONT is cut, and points that are no number
// give height 0, the system's default.
HFONT SDKPrevImgC::CreateFontFromSpec(const char* pszText) {
  const char* slash = pszText ? std::strchr(pszText, '/') : nullptr;
  if (!slash) return nullptr;
  LOGFONT lf{};
  lf.lfHeight = FontHeightFromPoints(static_cast<int32_t>(std::strtol(slash + 1, nullptr, 10)));
  lf.lfCharSet = DEFAULT_CHARSET;
  const size_t length = std::min<size_t>(static_cast<size_t>(slash - pszText), LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, pszText, length);
  lf.lfFaceName[length] = '\0';
  return CreateFontIndirect(&lf);
}

SDKDriverBaseC* SDKPrevImgC::Driver() const { return m_pOwner ? m_pOwner->m_pDriver : nullptr; }

bool SDKPrevImgC::HasCallback() const {
  SDKDriverBaseC* driver = Driver();
  return driver && driver->m_pfnPaint != 0;
}

// Returns 0 when there is no callback, which looks like success, so callers check HasCallback
// where it matters. A callback handle that does not resolve gives ZON_ERR_PARAM.
int32_t SDKPrevImgC::CallHost(uint32_t dwCode, uint32_t dwData) {
  SDKDriverBaseC* driver = Driver();
  if (!driver || !driver->m_pfnPaint) return 0;
  auto* callback = km::runtime::ResolveHostFunction<int32_t(uint32_t, uint32_t, uint32_t)>(
      driver->m_pfnPaint, HostObjectKind::PaintCallback);
  return callback ? callback(dwCode, dwData, driver->m_pPaintData) : ZON_ERR_PARAM;
}

// The value's number goes into the high word beside the read code: 0x11A becomes 0x011A0000
// combined with SDK_PAINT_READ. The callers here pass two zeroed integers, so a value the host
// does not answer reads as 0.
int32_t SDKPrevImgC::GetImageValue(uint32_t dwId, int32_t* pValue) {
  if (!HasCallback()) return 0;
  HandleFor place(pValue, HostObjectKind::Record);
  return CallHost((dwId & 0xFFFF) << 16 | SDK_PAINT_READ, place.Get());
}

int32_t SDKPrevImgC::SetImageValue(uint32_t dwId, uint32_t dwValue) {
  if (!HasCallback()) return 0;
  return CallHost((dwId & 0xFFFF) << 16 | SDK_PAINT_WRITE, dwValue);
}

// Steps up add half the fit value each, steps down divide it by twice the step: with a fit of 600,
// steps 0, 1 and 2 give 600, 900 and 1200, and -1 and -2 give 300 and 150. A result of 0 becomes
// 1.
int32_t SDKPrevImgC::ZoomFromStep(int32_t lStep, int32_t lFit) {
  const int64_t fit = lFit;
  int64_t zoom = lStep >= 0 ? fit + fit * lStep / 2 : (fit / -static_cast<int64_t>(lStep)) / 2;
  if (zoom == 0) zoom = 1;
  return static_cast<int32_t>(std::clamp<int64_t>(zoom, INT32_MIN, INT32_MAX));
}

// The way back from ZoomFromStep: with a fit of 600, 900 gives step 1 and 150 gives -2. Division
// drops the fraction, so a zoom between two steps goes to the one nearer the fit, and 450 gives 0.
int32_t SDKPrevImgC::StepFromZoom(int32_t lZoom, int32_t lFit) {
  const int64_t zoom = lZoom, fit = lFit;
  int64_t step = fit != 0 ? 2 * (zoom - fit) / fit : 2 * zoom - 2;
  if (step < 0) step = zoom != 0 ? -fit / (2 * zoom) : -fit / 2;
  return static_cast<int32_t>(std::clamp<int64_t>(step, INT32_MIN, INT32_MAX));
}

int64_t SDKPrevImgC::NewZoom(int32_t lFit, int64_t) {
  SDKTagBaseC* stepTag = Driver()->FindTag(kTagZoomStep);
  return ZoomFromStep(stepTag ? stepTag->GetLong(0) : 0, lFit);
}

void SDKPrevImgC::UpdateZoom() {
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
  // The image's resolution is xres[0] over xres[1]; a host that gave none makes the divisor 0,
  // which is raised to 1. A 400 pixel wide window with an owner resolution of 300 and an image
  // resolution of 75 gives a fit of (120000 + 37) / 75 = 1600.
  int64_t d = cd * xres[0];
  if (d == 0) d = 1;
  const int32_t fit = ToInt32((w * cn * xres[1] + d / 2) / d);
  const int64_t pw = m_pOwner->m_lPageWidth ? m_pOwner->m_lPageWidth : 1;

  const int64_t r = std::clamp<int64_t>(NewZoom(fit, w), 0, MaxZoom());
  const int64_t previous = m_lZoom;
  m_lZoom = static_cast<int32_t>(r);
  // PickColor reads this ratio back to turn window positions into image positions, so it must be
  // sent before a pick can succeed.
  SetImageValue(0x1000, PackRatio15(static_cast<uint32_t>(r) & 0xFFFF, static_cast<uint32_t>(pw) & 0xFFFF));

  // The visible part in percent; a zoom of 0 shows nothing more than the whole.
  const int64_t visible = r != 0 ? fit * int64_t{100} / r : 100;
  if (visible < 100) {
    for (int bar : {SB_HORZ, SB_VERT}) {
      SCROLLINFO si{sizeof(SCROLLINFO), SIF_PAGE, 0, 0, static_cast<UINT>(visible), 0, 0};
      SetScrollInfo(m_hwnd, bar, &si, TRUE);
    }
    EnableScrollBar(m_hwnd, SB_BOTH, ESB_ENABLE_BOTH);
  } else {
    // The bars run from 1 to 100, so 1 is the start and gives an offset of 0 below.
    SetScrollPos(m_hwnd, SB_HORZ, 1, TRUE);
    SetScrollPos(m_hwnd, SB_VERT, 1, TRUE);
    EnableScrollBar(m_hwnd, SB_BOTH, ESB_DISABLE_BOTH);
  }
  // A bar whose page is set shows itself; bars not kept are hidden again, and the client keeps
  // its size.
  if (!KeepsScrollBars()) ShowScrollBar(m_hwnd, SB_BOTH, FALSE);
  // Runs after the bars have their page size and before their positions are read back, so that a
  // move made here reaches the host.
  MoveView(previous, w, h);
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
      // With 2000 image pixels, fit 600, zoom 1200 and page width 2400, half the image shows
      // (1000) and rest is 50. Bar position 26 is half way through the hidden 1000, so 500 image
      // pixels, and times 1200 / 2400 that gives 250.
      const int64_t shown = sizes[i] * fit / r;
      position = static_cast<double>(sizes[i] - shown) * (si.nPos - 1) / static_cast<double>(rest) *
                 static_cast<double>(r) / static_cast<double>(pw);
    }
    // Clamped as a double first, because converting one that is out of range for int32_t is
    // undefined.
    const double truncated =
        std::clamp(std::trunc(position), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
    SetImageValue(ids[i], static_cast<uint32_t>(static_cast<int32_t>(truncated)));
  }
  SetImageValue(0x1002, 4);
  SetImageValue(0x1003, 1);
}

void SDKPrevImgC::Refresh() {
  // In any other mode the request is dropped, not remembered.
  if (m_lMode != 0 && m_lMode != 7) return;
  SDKDriverBaseC* driver = Driver();
  try {
    if (driver && m_pOwner && !m_pOwner->m_bSingleWindow) {
      m_lWindow = LongOf(driver->StdTag(StdTagWindow));
      m_lSubWindow = LongOf(driver->StdTag(StdTagSubWindow));
    }
    UpdateZoom();
    InvalidateRect(m_hwnd, nullptr, FALSE);
  } catch (int32_t code) {
    SDKShowErrorBox(driver, code);
  }
}

void SDKPrevImgC::SelectColorBegin() {
  SDKDriverBaseC* driver = Driver();
  // The driver's marker says whether picking is on. A second begin must stop here, or it would
  // save the picked colours and the set flag as the ones to restore.
  if (!driver || driver->m_lColorPickMarker != kPickOff) return;
  m_lMode = 7;
  if (SDKTagBaseC* flag = driver->FindTag(kTagPickFlag)) {
    m_lSavedPickFlag = flag->GetLong(0);
    flag->SetLong(0, 1);
  }
  SDKTagBaseC* marker = driver->FindTag(kTagPickMarker);
  driver->m_lColorPickMarker = marker ? marker->GetLong(0) : 0;
  m_bSavedRulers = m_pOwner->m_bRulers;
  m_pOwner->m_bRulers = 0;
  EnableScrollBar(m_hwnd, SB_BOTH, ESB_ENABLE_BOTH);
  ShowScrollBar(m_hwnd, SB_BOTH, TRUE);
  for (int i = 0; i < 3; ++i)
    if (SDKTagBaseC* colour = driver->FindTag(kTagColor[i])) m_lSavedColor[i] = colour->GetLong(0);
  driver->m_bPreviewRefresh = true;
  driver->UpdateControls(1);
}

void SDKPrevImgC::SelectColorEnd(bool bKeep) {
  SDKDriverBaseC* driver = Driver();
  if (!driver || driver->m_lColorPickMarker == kPickOff) return;
  ShowScrollBar(m_hwnd, SB_BOTH, FALSE);
  m_pOwner->m_bRulers = m_bSavedRulers;
  if (SDKTagBaseC* step = driver->FindTag(kTagZoomStep)) step->SetLong(0, 0);
  // Picking is over before the saved values are written back, so a code thrown by one of the
  // writes below does not leave the window in mode 7.
  driver->m_lColorPickMarker = kPickOff;
  m_lMode = 0;
  // The left button keeps the picked colours and leaves the pick flag set; the right button and
  // the destructor put back both.
  if (!bKeep) {
    for (int i = 0; i < 3; ++i)
      if (SDKTagBaseC* colour = driver->FindTag(kTagColor[i])) colour->SetLong(0, m_lSavedColor[i]);
    if (SDKTagBaseC* flag = driver->FindTag(kTagPickFlag)) flag->SetLong(0, m_lSavedPickFlag);
  }
  driver->m_bPreviewRefresh = true;
  driver->UpdateControls(1);
}

int32_t SDKPrevImgC::PickColor(int32_t x, int32_t y) {
  SDKDriverBaseC* driver = Driver();
  if (!HasCallback() || driver->m_pPaintData == 0) return ZON_ERR_SOFTWARE;
  int32_t xres[2] = {0, 0}, yres[2] = {0, 0}, ox[2] = {0, 0}, oy[2] = {0, 0}, ratio[2] = {0, 0};
  GetImageValue(0x11A, xres);
  GetImageValue(0x11B, yres);
  GetImageValue(0x11E, ox);
  GetImageValue(0x11F, oy);
  GetImageValue(0x1000, ratio);
  SDKRatC width, length;
  if (auto* size = dynamic_cast<PageSizeBaseC*>(driver->StdTag(StdTagPageSize))) size->GetSize(&width, &length, true);
  RECT rc{};
  GetClientRect(m_hwnd, &rc);
  if (rc.right == 0 || rc.bottom == 0 || !xres[0] || !xres[1] || !yres[0] || !yres[1] || width.ToLong() == 0 ||
      length.ToLong() == 0)
    return ZON_ERR_SOFTWARE;
  const int64_t n = static_cast<uint32_t>(ratio[0]) >> 16;
  const int64_t q = static_cast<uint32_t>(ratio[0]) & 0xFFFF;
  if (q == 0) return ZON_ERR_SOFTWARE;  // no zoom written yet: no image coordinates
  SDKPickRecord pick;
  // Window position plus view offset, scaled: x 100 with offset 50 and a ratio of 2 to 1 gives
  // 300. The 64-bit products keep large offsets from overflowing.
  pick.x = static_cast<int32_t>((static_cast<int64_t>(x) + ox[0]) * n / q);
  pick.y = static_cast<int32_t>((static_cast<int64_t>(y) + oy[0]) * n / q);
  HandleFor record(&pick, HostObjectKind::Record);
  if (CallHost(SDK_PAINT_PICK, record.Get()) != 0) return ZON_ERR_SOFTWARE;
  bool written = false;
  for (int i = 0; i < 3; ++i) {
    SDKTagBaseC* colour = driver->FindTag(kTagColor[i]);
    // Low byte first: 0x332211 writes 0x11, 0x22 and 0x33 to the three tags.
    const int32_t value = static_cast<int32_t>((pick.dwColor >> (8 * i)) & 0xFF);
    // Writing only changes means that moving over one even colour does not update the controls
    // each time.
    if (colour && colour->GetLong(0) != value) {
      colour->SetLong(0, value);
      written = true;
    }
  }
  if (written) driver->UpdateControls(1);
  return 0;
}

void SDKPrevImgC::Undo() {
  SDKDriverBaseC* driver = Driver();
  if (!driver || !m_bUndoArmed) return;
  // Disarmed after the restore, so a restore that throws can be tried again. If the undo is still
  // armed at the end, the destructor flushes the saved values.
  driver->TagRestoreValue(0);
  m_bUndoArmed = 0;
  driver->UpdateControls(1);
}

void SDKPrevImgC::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hwnd, &ps);
  RECT rc{};
  GetClientRect(m_hwnd, &rc);
  if (HasCallback()) {
    SDKPaintRecord record;
    record.rcClient[0] = rc.left;
    record.rcClient[1] = rc.top;
    record.rcClient[2] = rc.right;
    record.rcClient[3] = rc.bottom;
    RECT clip{};
    GetClipBox(dc, &clip);
    record.rcClip[0] = clip.left;
    record.rcClip[1] = clip.top;
    record.rcClip[2] = clip.right;
    record.rcClip[3] = clip.bottom;
    // Both handles end with this block, before EndPaint makes the device context invalid.
    HandleFor dcHandle(dc, HostObjectKind::Other);
    record.hDC = dcHandle.Get();
    HandleFor recordHandle(&record, HostObjectKind::Record);
    if (CallHost(SDK_PAINT_PAINT, recordHandle.Get()) != 0)
      FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  } else {
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_APPWORKSPACE));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
  }
  // Drawn last, or the picture would cover it.
  PaintOverImage(dc, rc);
  EndPaint(m_hwnd, &ps);
}

void SDKPrevImgC::PaintOverImage(HDC dc, const RECT& rcClient) {
  SDKDriverBaseC* driver = Driver();
  if (m_lMode == 7) {
    paintPickCross(dc, rcClient);
  } else if (!driver || !(driver->m_dwDialogFlags & kAreasHidden)) {
    paintWindows(dc, rcClient);
  }
}

void SDKPrevImgC::Scroll(int iBar, int iCode) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(m_hwnd, iBar, &si);
  int p = si.nPos;
  const int v = static_cast<int>(si.nPage);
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
  // Page steps can leave the range: position 10 less a page of 50 is -40 and becomes 0. Codes not
  // listed leave the position but still refresh.
  SetScrollPos(m_hwnd, iBar, std::clamp(p, 0, 100), TRUE);
  RequestRefresh();
}

void SDKPrevImgC::ArrowKey(WPARAM wKey) {
  const bool back = wKey == VK_LEFT || wKey == VK_UP;
  Scroll((wKey == VK_LEFT || wKey == VK_RIGHT) ? SB_HORZ : SB_VERT, back ? SB_PAGEUP : SB_PAGEDOWN);
}

void SDKPrevImgC::RequestRefresh() {
  if (SDKDriverBaseC* driver = Driver()) {
    driver->m_bPreviewRefresh = true;
    driver->UpdateControls(1);
  }
}

SDKPrevImgC* SDKPrevImgC::Attach(HWND hwnd, LPARAM lCreate) {
  auto* image = static_cast<SDKPrevImgC*>(reinterpret_cast<const CREATESTRUCT*>(lCreate)->lpCreateParams);
  // WM_CREATE answers -1 to this, which makes the window's creation fail.
  if (!image) return nullptr;
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(image));
  SetScrollRange(hwnd, SB_HORZ, 1, 100, FALSE);
  SetScrollRange(hwnd, SB_VERT, 1, 100, FALSE);
  ShowScrollBar(hwnd, SB_BOTH, image->KeepsScrollBars() ? TRUE : FALSE);
  image->m_hwnd = hwnd;
  return image;
}

LRESULT SDKPrevImgC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* image = reinterpret_cast<SDKPrevImgC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  SDKDriverBaseC* driver = image ? image->Driver() : nullptr;
  // The host's paint callback may end the instance: the end waits until this has returned.
  const SDKInstanceUseC hold = SDKHoldInstance(driver);
  // Codes thrown by the driver must not pass through the system code that called this procedure;
  // the handler shows them and counts the message as handled.
  try {
    switch (uMsg) {
      case WM_CREATE: {
        image = Attach(hwnd, lParam);
        if (!image) return -1;
        driver = image->Driver();
        image->m_hLabelFont = MakeLabelFont(hwnd);
        image->m_hFramePen = CreatePen(PS_SOLID, 3, kFrameColour);
        // A negative answer drops the callback, and Paint then fills the window with the workspace
        // colour instead of asking the host.
        if (image->HasCallback() && image->CallHost(SDK_PAINT_OPEN, 0) < 0) driver->m_pfnPaint = 0;
        image->UpdateZoom();
        if (driver) {
          image->m_lWindow = LongOf(driver->StdTag(StdTagWindow));
          image->m_lSubWindow = LongOf(driver->StdTag(StdTagSubWindow));
        }
        image->m_lMode = 0;
        image->m_lPickX = image->m_lPickY = 100;
        return 0;
      }
      case WM_PAINT:
        if (!image) break;
        image->Paint();
        return 0;
      case WM_HSCROLL:
      case WM_VSCROLL:
        if (!image) break;
        image->Scroll(uMsg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam));
        return 0;
      case WM_KEYDOWN:
        if (image && (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN))
          image->ArrowKey(wParam);
        break;
      case WM_KILLFOCUS:
        if (image && image->m_pOwner) {
          for (SDKRulerC* ruler : {image->m_pOwner->m_pHRuler, image->m_pOwner->m_pVRuler})
            if (ruler) ruler->MovePositionMarker(0, 0);
        }
        break;
      case WM_MOUSEMOVE: {
        if (!image) break;
        // Signed casts, because a captured pointer left of or above the window gives negative
        // values: 0xFFFB is -5.
        const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
        // The position markers follow the pointer on every move, in colour-pick mode too: the
        // mode clears the rulers flag only to keep the areas' selection marks off the rulers.
        if (image->m_pOwner) {
          for (SDKRulerC* ruler : {image->m_pOwner->m_pHRuler, image->m_pOwner->m_pVRuler})
            if (ruler) ruler->MovePositionMarker(x, y);
        }
        if (image->m_lMode == 7) {
          image->SetAreaCursor(0x100000);
          image->m_lPickX = x;
          image->m_lPickY = y;
          // Picks on every move, so the colour tags follow the pointer; a pick that returns an
          // error leaves them as they are.
          image->PickColor(x, y);
        } else if (image->AreasEditable()) {
          image->MouseMove(x, y, wParam);
        } else {
          image->SetAreaCursor(0);
        }
        return 0;
      }
      case WM_LBUTTONDOWN:
        if (!image) break;
        if (image->m_pOwner) SetFocus(image->m_pOwner->GetWrapper());
        if (image->m_lMode == 7) {
          image->SetAreaCursor(0x100000);
        } else if (image->AreasEditable()) {
          image->MouseDown(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)), wParam);
        }
        return 0;
      case WM_LBUTTONUP: {
        if (!image) break;
        const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
        if (image->m_lMode == 7) {
          // A last pick at the point of release, then the result is kept.
          if (driver && driver->m_pPaintData != 0 && image->HasCallback()) image->PickColor(x, y);
          image->SelectColorEnd(true);
        } else if (image->AreasEditable()) {
          image->MouseUp(x, y);
        }
        return 0;
      }
      case WM_RBUTTONUP:
        if (image && image->m_lMode == 7) {
          image->SelectColorEnd(false);
          return 0;
        }
        break;
      default:
        break;
    }
  } catch (int32_t code) {
    SDKShowErrorBox(driver, code);
    return 0;
  }
  return DefWindowProc(hwnd, uMsg, wParam, lParam);
}
