// A standard trackbar in place of every kit slider of a dialog. The kit slider is moved out of
// sight (its own trackbar stays its first child and goes on following its setting); the new
// trackbar sits where the slider's trackbar was, works in the setting's values, and writes them
// to the setting when the user moves it. Window properties link the three windows:
// "SliderWindows" on the kit slider names its trackbar, "SliderPixel" on the trackbar names the
// kit slider, and "SliderOriginalProc" keeps the procedure each subclassed window had before.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "driver/ui/DialogWindowHelpers.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/paint.h"

namespace km::driver {
namespace {

constexpr char kOriginalProc[] = "SliderOriginalProc";
constexpr char kTrackbarOfSlider[] = "SliderWindows";
constexpr char kSliderOfTrackbar[] = "SliderPixel";
constexpr int kOutOfSight = -1000;
constexpr int kAutomaticTicks = 10;

// Raised while the kit sliders' procedure, or the dialogs' procedure, moves a trackbar, so that
// the position changes it causes itself are not answered again: one guard for each of the two
// procedures, kept once for the process (every slider and dialog of every driver shares it; the
// dialogs run on the thread that shows them).
std::atomic<bool> g_bSliderBusy{false};
std::atomic<bool> g_bDialogBusy{false};

class BusyGuard {
 public:
  explicit BusyGuard(std::atomic<bool>& raised) : m_Raised(raised) { m_Raised = true; }
  ~BusyGuard() { m_Raised = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  std::atomic<bool>& m_Raised;
};

LRESULT PassOn(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetProp(hWnd, kOriginalProc));
  return previous ? CallWindowProc(previous, hWnd, uMsg, wParam, lParam) : DefWindowProc(hWnd, uMsg, wParam, lParam);
}

void Subclass(HWND hWnd, WNDPROC procedure) {
  SetProp(hWnd, kOriginalProc, reinterpret_cast<HANDLE>(GetWindowLongPtr(hWnd, GWLP_WNDPROC)));
  SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
}

HWND TrackbarOf(HWND hSlider) { return static_cast<HWND>(GetProp(hSlider, kTrackbarOfSlider)); }

// The setting's value shown on the slider's trackbar.
void ShowValue(HWND hSlider) {
  HWND trackbar = TrackbarOf(hSlider);
  SDKTagBaseC* tag = GetControlTag(hSlider);
  if (!trackbar || !tag) return;
  try {
    SendMessage(trackbar, TBM_SETPOS, TRUE, tag->GetLong(0));
  } catch (int32_t) {
    // A setting that cannot be read leaves the trackbar where it is.
  }
}

// The kit slider's own trackbar (its first child).
LRESULT SliderChildProc(HWND hChild, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const LRESULT lResult = PassOn(hChild, uMsg, wParam, lParam);
  HWND slider = GetParent(hChild);
  switch (uMsg) {
    case WM_ENABLE: {
      SyncTrackbar(slider);
      int32_t lMaximum = 0, lMinimum = 0, lStep = 0;
      try {
        GetSliderRange(slider, lMaximum, lMinimum, lStep);
        SendMessage(hChild, TBM_SETRANGEMIN, FALSE, lMinimum);
        SendMessage(hChild, TBM_SETRANGEMAX, TRUE, lMaximum);
      } catch (int32_t) {
        // A slider without a setting keeps its range.
      }
      break;
    }
    case TBM_SETPOS:
      ShowValue(slider);
      break;
    case TBM_SETRANGE:
      SyncTrackbar(slider);
      break;
    default:
      break;
  }
  return lResult;
}

// The kit slider.
LRESULT SliderProc(HWND hSlider, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const LRESULT lResult = PassOn(hSlider, uMsg, wParam, lParam);
  if (uMsg == WM_HSCROLL && !g_bSliderBusy) {
    BusyGuard busy(g_bSliderBusy);
    ShowValue(hSlider);
  }
  return lResult;
}

// The dialog: a move of a replacement trackbar goes to its setting, and every control follows.
LRESULT SliderParentProc(HWND hDialog, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const LRESULT lResult = PassOn(hDialog, uMsg, wParam, lParam);
  if (uMsg != WM_HSCROLL || !lParam) return lResult;
  HWND trackbar = reinterpret_cast<HWND>(lParam);
  const auto lPosition = static_cast<int32_t>(SendMessage(trackbar, TBM_GETPOS, 0, 0));
  HWND slider = static_cast<HWND>(GetProp(trackbar, kSliderOfTrackbar));
  if (!slider || g_bDialogBusy) return lResult;
  BusyGuard busy(g_bDialogBusy);
  auto* control = reinterpret_cast<SDKCustCtrlC*>(GetWindowLongPtr(slider, GWLP_USERDATA));
  if (!control || !control->m_pTag) return lResult;
  try {
    if (control->m_pTag->IsAvailable()) control->m_pTag->SetLong(0, lPosition);
    if (control->m_pDriver) control->m_pDriver->UpdateControls(1);
  } catch (int32_t lCode) {
    LogPrintf("SliderParentProc : code %d", static_cast<int>(lCode));
  }
  return lResult;
}

void ReplaceSlider(HWND hSlider) {
  HWND child = GetWindow(hSlider, GW_CHILD);
  HWND dialog = GetParent(hSlider);
  if (!child || !dialog) return;
  if (!GetProp(child, kOriginalProc)) {
    Subclass(child, SliderChildProc);
    Subclass(hSlider, SliderProc);
  }
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(dialog, GWLP_HINSTANCE));
  HWND trackbar = CreateWindowEx(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, dialog, nullptr, instance, nullptr);
  if (!trackbar) return;
  SetProp(hSlider, kTrackbarOfSlider, trackbar);
  SetProp(trackbar, kSliderOfTrackbar, hSlider);
  SetWindowPos(trackbar, hSlider, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowLong(hSlider, GWL_STYLE, GetWindowLong(hSlider, GWL_STYLE) & ~static_cast<LONG>(WS_TABSTOP));
  MoveWindow(hSlider, kOutOfSight, kOutOfSight, 10, 10, TRUE);
  if (!GetProp(dialog, kOriginalProc)) Subclass(dialog, SliderParentProc);
  SyncTrackbar(hSlider);
}

BOOL FixChildProc(HWND hWnd, LPARAM /*lParam*/) { return FixChildWindow(hWnd) ? TRUE : FALSE; }

}  // namespace

SliderTicks ComputeSliderTicks(int32_t lMinimum, int32_t lMaximum, int32_t lInterval) {
  SliderTicks ticks;
  const int64_t count = static_cast<int64_t>(lMaximum) - lMinimum + 1;
  double dInterval = lInterval;
  if (dInterval <= 0 && count > 0)
    dInterval = static_cast<double>(count) / static_cast<double>(std::min<int64_t>(count, kAutomaticTicks));
  ticks.lPageSize = static_cast<int32_t>(dInterval);
  if (dInterval <= 0) return ticks;
  // The sums are kept as fractions and cut to whole values as each tick is placed.
  for (double x = lMinimum + dInterval; static_cast<int64_t>(x) < lMinimum + count; x += dInterval)
    ticks.positions.push_back(static_cast<int32_t>(static_cast<int64_t>(x)));
  return ticks;
}

SDKTagBaseC* GetControlTag(HWND hWnd) {
  auto* control = hWnd ? reinterpret_cast<SDKCustCtrlC*>(GetWindowLongPtr(hWnd, GWLP_USERDATA)) : nullptr;
  return control ? control->m_pTag : nullptr;
}

void GetSliderRange(HWND hControl, int32_t& lMaximum, int32_t& lMinimum, int32_t& lStep) {
  SDKTagBaseC* tag = GetControlTag(hControl);
  if (!tag) {
    LogPrintf("SliderTrackbars(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_SOFTWARE));
    throw ZON_ERR_SOFTWARE;
  }
  SDKChoiceHolderC holder;
  tag->GetChoice(holder);
  lMaximum = holder->GetLong(ZON_CHOICE_INDEX_LAST);
  lMinimum = holder->GetLong(ZON_CHOICE_INDEX_FIRST);
  try {
    lStep = holder->GetLong(ZON_CHOICE_INDEX_STEP);
  } catch (int32_t) {
    lStep = 1;  // a list of values steps from one to the next
  }
}

void SyncTrackbar(HWND hSlider) {
  HWND trackbar = TrackbarOf(hSlider);
  HWND child = GetWindow(hSlider, GW_CHILD);
  if (!trackbar || !child) return;
  // "Tag,N": a tick every N values.
  int iInterval = 0;
  char text[256] = "";
  GetWindowText(hSlider, text, sizeof text);
  if (const char* comma = std::strchr(text, ',')) iInterval = std::max(0, std::atoi(comma + 1));
  const LONG childStyle = GetWindowLong(child, GWL_STYLE);
  if (!(childStyle & TBS_TOP)) SetWindowLong(trackbar, GWL_STYLE, childStyle | TBS_TOP);
  int32_t lMaximum = 0, lMinimum = 0, lStep = 0;
  try {
    GetSliderRange(hSlider, lMaximum, lMinimum, lStep);
  } catch (int32_t) {
    return;
  }
  const SliderTicks ticks = ComputeSliderTicks(lMinimum, lMaximum, iInterval);
  SendMessage(trackbar, TBM_SETRANGEMAX, FALSE, lMaximum);
  SendMessage(trackbar, TBM_SETRANGEMIN, FALSE, lMinimum);
  SendMessage(trackbar, TBM_SETPAGESIZE, 0, ticks.lPageSize);
  SendMessage(trackbar, TBM_SETLINESIZE, 0, 1);
  SendMessage(trackbar, TBM_CLEARTICS, FALSE, 0);
  SDKTagBaseC* tag = GetControlTag(hSlider);
  const auto lChildPosition = static_cast<int32_t>(SendMessage(child, TBM_GETPOS, 0, 0));
  int32_t lShown = lMinimum;
  try {
    if (tag && tag->IsAvailable()) {
      for (const int32_t lTick : ticks.positions) SendMessage(trackbar, TBM_SETTIC, 0, lTick);
      lShown = tag->GetLong(0);
      // The position changes before it is set, so that setting it is a change the trackbar shows.
      if (lChildPosition != lShown) SendMessage(trackbar, TBM_SETPOS, FALSE, lShown == lMaximum ? lMinimum : lMaximum);
    } else if (lChildPosition != lMinimum) {
      SendMessage(trackbar, TBM_SETPOS, FALSE, lMaximum);
    }
  } catch (int32_t) {
    lShown = lMinimum;
  }
  SendMessage(trackbar, TBM_SETPOS, TRUE, lShown);
  InvalidateRect(trackbar, nullptr, TRUE);
  UpdateWindow(trackbar);
}

bool FixChildWindow(HWND hWnd) {
  if (IsWindowOfClass(hWnd, "SDKHSlider")) ReplaceSlider(hWnd);
  FitEditToSpin(hWnd);
  return true;
}

void FixDialogControls(SDKDriverC& driver, HWND hDialog) {
  if (!hDialog) return;
  const bool bWasFull = driver.GetIgnoreAvailability();
  driver.SetIgnoreAvailability(true);
  EnumChildWindows(hDialog, FixChildProc, 0);
  driver.SetIgnoreAvailability(bWasFull);
}

}  // namespace km::driver
