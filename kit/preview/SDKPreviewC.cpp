// SDKPreviewC: the preview control, its layout, its dialog fit and its keys.
#include "kit/preview/SDKPreviewC.h"

#include <algorithm>
#include <cstring>

#include "kit/base/SDKErrors.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "SDKPrevImgAreas.h"
#include "kit/preview/SDKPrevImgC.h"
#include "kit/preview/SDKRulerC.h"
#include "kit/stdtags/PageSizeTags.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"

namespace {

// A bit of the driver's m_dwDialogFlags; without it Create makes no image and no rulers.
constexpr uint32_t kPreviewWanted = 0x8;
// How many pixels the control may lie short of the dialog's right and bottom edges, and below its
// caption, and still count as filling that side; see Create.
constexpr int kFitSlack = 30;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A missing driver or setting reads as 0, and SetLongOf skips the write in the same case, so
// callers need no checks of their own.
int32_t LongOf(SDKDriverBaseC* driver, SDKStdTag tag, int32_t index = 0) {
  SDKTagBaseC* t = driver ? driver->StdTag(tag) : nullptr;
  return t ? t->GetLong(index) : 0;
}

void SetLongOf(SDKDriverBaseC* driver, SDKStdTag tag, int32_t value) {
  if (SDKTagBaseC* t = driver ? driver->StdTag(tag) : nullptr) t->SetLong(0, value);
}

RECT ScreenRect(HWND hwnd) {
  RECT rc{};
  if (hwnd) GetWindowRect(hwnd, &rc);
  return rc;
}

}  // namespace

// The control owns its image and both rulers. Any of them may be null, as when no preview was
// wanted.
SDKPreviewC::~SDKPreviewC() {
  delete m_pHRuler;
  delete m_pVRuler;
  delete m_pImage;
}

void SDKPreviewC::Register() {
  RegisterStockBrushClass("SDKRuler", SDKRulerC::WndProc, LTGRAY_BRUSH, CS_DBLCLKS);
  // A second press on either window within the double-click time is a double click.
  RegisterControlClass("SDKPrevImg", SDKPrevImgC::WndProc, COLOR_INACTIVEBORDER + 1, CS_DBLCLKS);
  RegisterStockBrushClass("SDKPreview", WndProc, LTGRAY_BRUSH, CS_DBLCLKS);
}

void SDKPreviewC::Unregister() {
  UnregisterControlClass("SDKRuler");
  UnregisterControlClass("SDKPrevImg");
  UnregisterControlClass("SDKPreview");
}

// The control's text holds up to three values split by commas: rulers, single window, forced fit.
// "1,0,1" turns on the rulers and the forced fit, and "0,1" gives a single window without rulers.
// An empty or null text turns all three off.
void SDKPreviewC::ParseText(const char* pszText) {
  const std::string text = pszText ? pszText : "";
  m_bRulers = !text.empty() && text != "0" && text.rfind("0,", 0) != 0;
  m_bSingleWindow = 0;
  // The second value counts only after a first value of exactly 0 or 1; after anything else, such
  // as "5,1", the single window stays off.
  if ((text.rfind("0,", 0) == 0 || text.rfind("1,", 0) == 0) && text.size() > 2 && (text[2] == '0' || text[2] == '1'))
    m_bSingleWindow = text[2] == '1';
  m_bForceFit = 0;
  const size_t first = text.find(',');
  const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
  if (second != std::string::npos) m_bForceFit = second + 1 < text.size() && text[second + 1] == '1';
}

void SDKPreviewC::SelectColorBegin() {
  if (m_pImage) m_pImage->SelectColorBegin();
}

void SDKPreviewC::SelectColorEnd(bool bKeep) {
  if (m_pImage) m_pImage->SelectColorEnd(bKeep);
}

// Leaves both values untouched when the setting is absent or of another type, so the caller must
// set them first. ReadPageMetrics passes zeros, which Layout then takes as a page without size.
void SDKPreviewC::ReadPageSize(SDKRatC& width, SDKRatC& length) {
  if (auto* size = dynamic_cast<PageSizeBaseC*>(m_pDriver ? m_pDriver->StdTag(StdTagPageSize) : nullptr))
    size->GetSize(&width, &length, true);
}

bool SDKPreviewC::FitsAsFramed(HWND parent) const { return (GetWindowLong(parent, GWL_STYLE) & WS_DLGFRAME) != 0; }

// Works out the page in pixels from its size in inches and the resolution: 17/2 inches at 300 per
// inch make 2550. For the reading, the whole page is selected and the position set to 0, so the
// driver's values are saved before and restored after.
void SDKPreviewC::ReadPageMetrics() {
  SDKDriverBaseC* driver = m_pDriver;
  if (!driver) return;
  try {
    driver->TagSaveValue(0);
    // The inner block restores the values before the error goes on, so the box shown further out
    // appears with the driver's settings already back in place.
    try {
      if (!m_bSingleWindow) {
        SetLongOf(driver, StdTagWindow, 0);
        SetLongOf(driver, StdTagSubWindow, 0);
      }
      if (SDKTagBaseC* x = driver->StdTag(StdTagXPositionInch)) x->SetRational(0, SDKRatC(0, 1));
      if (SDKTagBaseC* y = driver->StdTag(StdTagYPositionInch)) y->SetRational(0, SDKRatC(0, 1));
      SDKRatC width(0, 1), length(0, 1);
      ReadPageSize(width, length);
      if (SDKTagBaseC* x = driver->StdTag(StdTagXResolution)) m_XResolution = x->GetRational(0);
      if (SDKTagBaseC* y = driver->StdTag(StdTagYResolution)) m_YResolution = y->GetRational(0);
      m_lPageWidth = (m_XResolution * width).ToLong();
      m_lPageLength = (m_YResolution * length).ToLong();
    } catch (...) {
      driver->TagRestoreValue(0);
      throw;
    }
    driver->TagRestoreValue(0);
  } catch (int32_t code) {
    SDKShowErrorBox(driver, code);
  }
}

// Fits the dialog and the control to the page's proportions. Height comes first: the page gets
// what lies between the control's top and the dialog's bottom, and the width follows. If that runs
// off the screen, the width is limited and the height follows instead. The dialog is not made
// lower than it was at creation. The page metrics are read even when nothing is to be fitted,
// because the image needs them.
void SDKPreviewC::Layout(bool bForced) {
  ReadPageMetrics();
  HWND wrapper = GetWrapper();
  HWND parent = wrapper ? GetParent(wrapper) : nullptr;
  if (!(m_bFitParent || bForced) || !wrapper || !parent) return;
  // A page without width or length has no proportions to fit: the image gets no room and the
  // dialog stays as it is.
  if (m_lPageWidth <= 0 || m_lPageLength <= 0) {
    PlaceChildren(RECT{});
    return;
  }
  const bool framed = FitsAsFramed(parent);
  const int m = framed ? 8 : 0;
  const int r = m_bRulers ? m_lRulerThickness : 0;
  RECT c = ScreenRect(wrapper);
  RECT p = ScreenRect(parent);
  // Kept before p is changed, since the comparison further down tells from it whether the dialog
  // needs a new size at all.
  m_rcParentAtLastFit = p;
  int sw = GetSystemMetrics(SM_CXVIRTUALSCREEN), sh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // If the system gives no size for the virtual screen, the work area is used, and failing that
  // the primary screen.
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
  // Multiplies in 64 bits before dividing, so the product cannot overflow an int.
  auto scaled = [](int64_t v, int64_t num, int64_t den) { return static_cast<int>(v * num / den); };
  int h = p.bottom - c.top - r - m;
  // A page of 2550 by 3300 with 660 pixels of height gets 660 * 2550 / 3300 = 510 of width.
  int w = scaled(h, m_lPageWidth, m_lPageLength);
  c.right = c.left + w + r;
  if (c.right + 8 > sw) {
    // With a screen 1024 wide, the control at 500 and rulers of 20, the page gets 1024 - 500 - 20
    // - 8 = 496 of width and 496 * 3300 / 2550 = 641 of height.
    w = sw - c.left - r - 8;
    h = scaled(w, m_lPageLength, m_lPageWidth);
    c.bottom = c.top + h + r;
    p.bottom = c.bottom + 8;
    c.right = c.left + w + r;
    if (p.bottom - p.top < h0) p.bottom = p.top + h0;
  } else if (p.bottom - p.top < h0) {
    // The dialog would fall below its first height, so it keeps that height and the page is
    // measured again from it.
    p.bottom = p.top + h0;
    h = p.bottom - c.top - r - 8;
    w = scaled(h, m_lPageWidth, m_lPageLength);
  }
  p.right = c.right + 8;
  if (framed) {
    if (!SameRect(p, m_rcParentAtLastFit))
      SetWindowPos(parent, nullptr, 0, 0, p.right - p.left, p.bottom - p.top, SWP_NOMOVE | SWP_NOZORDER);
  } else {
    // Without a frame the dialog is sized from the control's offset inside it, so the corner has
    // to be turned into the parent's client coordinates.
    POINT x0{c.left, c.top};
    ScreenToClient(parent, &x0);
    SetWindowPos(parent, nullptr, 0, 0, w + r + x0.x, h + r, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  PlaceChildren(RECT{0, 0, std::max(w, 0) + r, std::max(h, 0) + r});
}

// Places the image and the rulers inside the control and moves only what has changed. Each
// rectangle is recorded even while its window does not exist yet: the first Layout runs before
// Create makes the children, and Create takes their places from these fields.
void SDKPreviewC::PlaceChildren(const RECT& rc) {
  HWND wrapper = GetWrapper();
  if (!wrapper || SameRect(rc, m_rcControl)) return;
  m_rcControl = rc;
  SetWindowPos(wrapper, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOMOVE | SWP_NOZORDER);
  const int r = m_lRulerThickness;
  const RECT image = m_bRulers ? RECT{r, r, rc.right, rc.bottom} : RECT{0, 0, rc.right, rc.bottom};
  if (!m_bRulers) {
    m_rcVRuler = m_rcHRuler = RECT{};
    for (HWND ruler : {m_hVRulerWnd, m_hHRulerWnd})
      if (ruler) SetWindowPos(ruler, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);
  }
  if (!SameRect(image, m_rcImage)) {
    m_rcImage = image;
    if (m_hImageWnd) MoveWindow(m_hImageWnd, image.left, image.top, image.right - image.left, image.bottom - image.top, TRUE);
  }
  if (m_bRulers) {
    // The rulers run along the image only, which leaves the square where they would meet at the
    // top left uncovered.
    const RECT v{0, m_rcImage.top, r, m_rcImage.bottom};
    const RECT h{m_rcImage.left, 0, m_rcImage.right, r};
    if (!SameRect(v, m_rcVRuler)) {
      m_rcVRuler = v;
      if (m_hVRulerWnd) SetWindowPos(m_hVRulerWnd, nullptr, 0, 0, v.right - v.left, v.bottom - v.top, SWP_NOMOVE | SWP_NOZORDER);
    }
    if (!SameRect(h, m_rcHRuler)) {
      m_rcHRuler = h;
      if (m_hHRulerWnd) SetWindowPos(m_hHRulerWnd, nullptr, 0, 0, h.right - h.left, h.bottom - h.top, SWP_NOMOVE | SWP_NOZORDER);
    }
  }
}

// Everything the preview shows, in one list: the areas (each selected in turn), their counts
// and the current one, the resolutions, the largest sizes, the dialog's place, the callback's
// user value, Units and SnapCoords. Window and SubWindow are restored.
std::vector<int32_t> SDKPreviewC::Snapshot() {
  std::vector<int32_t> s;
  SDKDriverBaseC* d = m_pDriver;
  if (!d) return s;
  auto area = [&] {
    const int32_t x = LongOf(d, StdTagXPosition), y = LongOf(d, StdTagYPosition);
    s.insert(s.end(), {x, x + LongOf(d, StdTagImageWidth), y, y + LongOf(d, StdTagImageLength)});
  };
  if (m_bSingleWindow) {
    area();
  } else {
    sdkprevimg::AreaGuard guard(d, true);
    const int32_t front = LongOf(d, StdTagWindowCountFront), back = LongOf(d, StdTagWindowCountBack);
    // The current selection goes into the list before the loops below change it.
    s.insert(s.end(), {LongOf(d, StdTagWindow), LongOf(d, StdTagSubWindow), front, back});
    // A selection makes the driver look at every setting afresh: only changes are written.
    auto select = [&](int32_t w) {
      if (LongOf(d, StdTagWindow) != w) SetLongOf(d, StdTagWindow, w);
      if (LongOf(d, StdTagSubWindow) != 0) SetLongOf(d, StdTagSubWindow, 0);
    };
    // Each area is read with sub-window 0, so the sub-areas' own rectangles are not in the list
    // and a change to one of them alone does not show up in it.
    for (int32_t i = 1; i <= front; ++i) {
      select(i);
      area();
    }
    for (int32_t i = 1; i <= back; ++i) {
      select(-i);
      area();
    }
  }
  for (SDKStdTag tag : {StdTagXResolution, StdTagYResolution}) {
    SDKTagBaseC* t = d->StdTag(tag);
    // Numerator and denominator are listed separately, so the same resolution written as another
    // fraction counts as a change.
    const SDKRatC v = t ? t->GetRational(0) : SDKRatC(0, 1);
    s.insert(s.end(), {v.GetNumerator(), v.GetDenominator()});
  }
  s.insert(s.end(), {sdkprevimg::Largest(d, StdTagImageWidth), sdkprevimg::Largest(d, StdTagImageLength)});
  const RECT p = ScreenRect(GetWrapper() ? GetParent(GetWrapper()) : nullptr);
  s.insert(s.end(), {p.left, p.top, p.right, p.bottom, static_cast<int32_t>(d->m_pPaintData), LongOf(d, StdTagUnits),
                     LongOf(d, StdTagSnapCoords)});
  return s;
}

// Asking uses up the driver's refresh request: a second call finds it cleared and goes by the
// settings alone. With no snapshot recorded yet, the answer is true.
bool SDKPreviewC::AreasChanged() {
  if (m_pDriver && m_pDriver->m_bPreviewRefresh) {
    m_pDriver->m_bPreviewRefresh = false;
    return true;
  }
  return !m_bHasSnapshot || Snapshot() != m_Snapshot;
}

// The same test for a caller that already has the present list, so the settings need not be read a
// second time.
bool SDKPreviewC::AreasChanged(const std::vector<int32_t>& now) {
  if (m_pDriver && m_pDriver->m_bPreviewRefresh) {
    m_pDriver->m_bPreviewRefresh = false;
    return true;
  }
  return !m_bHasSnapshot || now != m_Snapshot;
}

void SDKPreviewC::CacheAreas() { CacheAreas(Snapshot()); }

void SDKPreviewC::CacheAreas(std::vector<int32_t> now) {
  m_Snapshot = std::move(now);
  m_bHasSnapshot = true;
}

void SDKPreviewC::Update() {
  try {
    // Comes before the snapshot because it may resize the dialog, whose rectangle is part of the
    // list; the other way round, the next Update would see that resize as a change.
    Layout(false);
    // One look at the settings serves both the comparison and the record: refreshing the
    // children reads settings but writes none.
    std::vector<int32_t> now = Snapshot();
    if (AreasChanged(now)) {
      if (m_pHRuler) m_pHRuler->Refresh();
      if (m_pVRuler) m_pVRuler->Refresh();
      if (m_pImage) m_pImage->Refresh();
    }
    CacheAreas(std::move(now));
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

// Takes over the control window's messages once Create has finished and passes what it does not
// use up to the procedure that was there before. Codes thrown while a key is handled are shown
// here, so they do not leave the window procedure.
LRESULT SDKPreviewC::KeyProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKPreviewC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!control) return DefWindowProc(hwnd, uMsg, wParam, lParam);
  WNDPROC previous = control->m_pfnPreviousWndProc;
  SDKPrevImgC* image = control->m_pImage;
  switch (uMsg) {
    case WM_DESTROY:
      // Puts the earlier procedure back first, so that later messages go straight to it.
      SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      return CallWindowProc(previous, hwnd, uMsg, wParam, lParam);
    case WM_SETFOCUS:
      // Taking the focus repaints the image.
      if (control->m_hImageWnd) InvalidateRect(control->m_hImageWnd, nullptr, FALSE);
      break;
    case WM_GETDLGCODE:
      // Adds to what the previous procedure asks for. Without the arrows flag a dialog would use
      // those keys to move between its controls and they would not arrive here.
      return CallWindowProc(previous, hwnd, uMsg, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Shift, Ctrl and Alt are read from the keyboard's state at each key, not from flags kept for
    // the process from the key-down and key-up messages: the same answer, and a key let go while
    // another window had the focus leaves no flag set.
    case WM_KEYDOWN:
      if (control->m_bSingleWindow || !image) break;
      try {
        const bool arrow = wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN;
        if (wParam == VK_SPACE) {
          image->SelectColorEnd(true);
        } else if (image->m_lMode == 7 && arrow) {
          image->m_lPickX += wParam == VK_LEFT ? -1 : wParam == VK_RIGHT ? 1 : 0;
          image->m_lPickY += wParam == VK_UP ? -1 : wParam == VK_DOWN ? 1 : 0;
          image->PickColor(image->m_lPickX, image->m_lPickY);
          InvalidateRect(control->m_hImageWnd, nullptr, FALSE);
        } else if (arrow) {
          image->OnArrowKey(wParam);
        } else if (wParam == VK_INSERT) {
          // GetKeyState is negative while the key is held down.
          if (GetKeyState(VK_SHIFT) < 0) {
            image->AddSubWindow();
          } else {
            image->AddWindow();
          }
        } else if (wParam == VK_DELETE) {
          image->DeleteWindow(0, true);
          // Delete is used up here, whereas the other keys of this case still go on to the
          // previous procedure.
          return 0;
        }
      } catch (int32_t code) {
        SDKShowErrorBox(control->m_pDriver, code);
      }
      break;
    case WM_CHAR:
      if (wParam == VK_TAB && !control->m_bSingleWindow && image) {
        try {
          // The first argument is true without Shift, so Shift reverses the direction.
          image->SelectNextWindow(GetKeyState(VK_SHIFT) >= 0, 0);
        } catch (int32_t code) {
          SDKShowErrorBox(control->m_pDriver, code);
        }
        return 0;
      }
      // 0x1A is the character that Ctrl+Z produces; the check on Ctrl tells it from other input
      // with the same code.
      if (image && (wParam == VK_ESCAPE || (wParam == 0x1A && GetKeyState(VK_CONTROL) < 0))) image->Undo();
      break;
    case WM_SYSCHAR:
      // Backspace held with Alt arrives as a system character, not as WM_CHAR.
      if (image && wParam == VK_BACK && GetKeyState(VK_MENU) < 0) image->Undo();
      break;
    default:
      break;
  }
  return CallWindowProc(previous, hwnd, uMsg, wParam, lParam);
}

SDKPrevImgC* SDKPreviewC::NewImage() { return SDKNew<SDKPrevImgC>(); }

// Builds the control in a fixed order: the object, the fit test, the layout, the child windows,
// and last the key handler. pfnNew makes the object, so another control class can reuse all of it.
// An answer of -1 makes the window's creation fail.
LRESULT SDKPreviewC::Create(HWND hwnd, WPARAM wParam, LPARAM lParam, SDKPreviewC* (*pfnNew)()) {
  // The driver of the dialog being made (a tab page's too). Every setting's value is saved here
  // and restored once on every way out, a thrown code included, so a later cancel of the dialog
  // finds the values from before it.
  HWND parent = GetParent(hwnd);
  SDKDriverBaseC* driver = SDKGetDialogDriver();
  struct SettingsKept {
    SDKDriverBaseC* driver;
    // No code may leave the destructor: it also runs while a thrown code is on its way out, and a
    // second one would end the program.
    ~SettingsKept() {
      if (!driver) return;
      try {
        driver->TagRestoreValue(0);
      } catch (int32_t) {
        // Restoring leaves each setting as far as it got; nothing more can be put back here.
      }
    }
  } kept{driver};
  if (driver) driver->TagSaveValue(0);
  SDKPreviewC* control = pfnNew();
  if (!control) return -1;
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  control->m_hChild = hwnd;
  control->m_bChildIsWrapper = 1;
  GetClientRect(hwnd, &control->m_rcClientAtCreation);
  const LRESULT answer = DefWndProc(hwnd, WM_CREATE, wParam, lParam);
  if (answer < 0) return answer;
  SDKDriverBaseC* const controlDriver = control->m_pDriver ? control->m_pDriver : driver;
  const RECT c = ScreenRect(hwnd);
  const RECT p = ScreenRect(parent);
  // The control fits the dialog if it reaches nearly to its top, right and bottom. With the
  // dialog's right edge at 600, a control ending at 575 passes, since 575 + 30 is 605, and one
  // ending at 560 does not.
  control->m_bFitParent = !(c.top > p.top + GetSystemMetrics(SM_CYCAPTION) + kFitSlack ||
                            p.right > c.right + kFitSlack || p.bottom > c.bottom + kFitSlack);
  if (control->m_bForceFit) control->m_bFitParent = 1;
  // Has to be set before Layout, which uses the height at creation as the dialog's lower limit.
  control->m_rcParentAtLastFit = control->m_rcParentAtCreation = p;
  if (!controlDriver || !(controlDriver->m_dwDialogFlags & kPreviewWanted)) {
    // No image wanted: the dialog is cut off at the control's left edge.
    if (control->m_bFitParent && parent)
      SetWindowPos(parent, nullptr, 0, 0, c.left - p.left, p.bottom - p.top, SWP_NOMOVE | SWP_NOZORDER);
    control->m_bFitParent = 0;
    return 0;
  }
  // Forced, so that the image and ruler rectangles are filled in even when the dialog is not to be
  // fitted; the windows below are created from them.
  control->Layout(true);
  control->m_pImage = control->NewImage();
  if (!control->m_pImage) return -1;
  // Set before the window is made, because CreateWindowEx already sends messages to it and the
  // image's geometry takes the page size from its owner.
  control->m_pImage->m_pOwner = control;
  const RECT& ri = control->m_rcImage;
  const auto id = static_cast<HMENU>(reinterpret_cast<void*>(static_cast<intptr_t>(GetDlgCtrlID(hwnd))));
  const auto instance = reinterpret_cast<const CREATESTRUCT*>(lParam)->hInstance;
  control->m_hImageWnd = CreateWindowEx(0, control->ImageClassName(), "", WS_CHILD | WS_VISIBLE, ri.left, ri.top,
                                        ri.right - ri.left, ri.bottom - ri.top, hwnd, id, instance, control->m_pImage);
  if (control->m_bRulers) {
    control->m_pVRuler = SDKNew<SDKRulerC>();
    control->m_pHRuler = SDKNew<SDKRulerC>();
    if (!control->m_pVRuler || !control->m_pHRuler) return -1;
    control->m_pVRuler->m_pOwner = control->m_pHRuler->m_pOwner = control;
    const RECT& v = control->m_rcVRuler;
    const RECT& h = control->m_rcHRuler;
    control->m_hVRulerWnd = CreateWindowEx(0, "SDKRuler", "", WS_CHILD | WS_VISIBLE | WS_BORDER, v.left, v.top,
                                           v.right - v.left, v.bottom - v.top, hwnd, id, instance, control->m_pVRuler);
    control->m_hHRulerWnd = CreateWindowEx(0, "SDKRuler", "", WS_CHILD | WS_VISIBLE | WS_BORDER, h.left, h.top,
                                           h.right - h.left, h.bottom - h.top, hwnd, id, instance, control->m_pHRuler);
  }
  controlDriver->UpdateControls(1);
  // Done last, so no key reaches KeyProc before the image exists. The call returns the procedure
  // it replaces, which KeyProc needs for passing messages on.
  control->m_pfnPreviousWndProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control->KeyHandler())));
  return 0;
}

LRESULT SDKPreviewC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ControlProc(hwnd, uMsg, wParam, lParam, [] { return static_cast<SDKPreviewC*>(SDKNew<SDKPreviewC>()); });
}

// The window procedure behind WndProc, with the object's maker as a parameter. During WM_CREATE
// the control pointer read here is still null, since Create is what stores it, so an error at that
// point is shown without a driver. The codes are caught here because they must not pass through
// the system's call.
LRESULT SDKPreviewC::ControlProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, SDKPreviewC* (*pfnNew)()) {
  auto* control = reinterpret_cast<SDKPreviewC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE:
        return Create(hwnd, wParam, lParam, pfnNew);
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
