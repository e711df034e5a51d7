// SDKTimerC and SDKAnimateC: the panel-polling timer and the animation holder.
#include "kit/controls/SDKTimerC.h"

#include <cstdlib>

#include "kit/base/SDKErrors.h"
#include "kit/controls/SDKControlsShared.h"
#include "kit/controls/ZonAnimateCtrl.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "platform/ui/gdi.h"

namespace {

// Polls the device panel from a window timer and, separately, holds an animation child that
// follows a tag. On each tick Poll either changes the timer's speed or reads the panel through the
// driver and refreshes the controls if the panel changed. The busy, slow and error-box marks are
// shared by the timer controls of the process. Errors from a poll leave Poll with the timer
// running again and are shown by WndProc, and no panel is read while that box is open.
constexpr UINT_PTR kTimerId = 1;
constexpr DWORD kAnimateStyles = WS_CHILD | WS_VISIBLE | WS_GROUP;

// The error box of a poll, with the timers' mark that it is open.
void ShowPollError(SDKDriverBaseC* pDriver, int32_t lCode) {
  // An open box can still let WM_TIMER messages through. Poll sees this mark and leaves the panel
  // alone, so failing polls do not pile up boxes.
  struct OpenWhileShown {
    std::atomic<bool>& open;
    explicit OpenWhileShown(std::atomic<bool>& flag) : open(flag) { open = true; }
    ~OpenWhileShown() { open = false; }  // also when the box throws: no timer stays stopped
  } mark(SDKControlsShared().bTimerErrorBoxOpen);
  SDKShowErrorBox(pDriver, lCode);
}

}  // namespace

// ---- SDKTimerC ----

void SDKTimerC::Register() { RegisterControlClass("SDKTimer", WndProc, COLOR_BTNFACE + 1); }
void SDKTimerC::Unregister() { UnregisterControlClass("SDKTimer"); }

// A missing or non-numeric text gives 0; SetTimer raises periods that short to its own minimum.
void SDKTimerC::ParseText(const char* pszText) { m_lPeriod = pszText ? std::atoi(pszText) : 0; }

void SDKTimerC::Poll(HWND hwnd) {
  if (!m_pDriver) return;
  SDKDriverBaseC& driver = *m_pDriver;
  // One busy, slow and error-box state for every timer control of the process.
  SDKControlsSharedC& state = SDKControlsShared();
  // A tick that arrives while a poll is still running, for instance from a message loop inside it,
  // is dropped.
  if (state.bTimerBusy) return;
  SDKTagBaseC* disable = driver.FindTag(SDK_TAG_DISABLE_TIMER);
  // Slow while a scan runs or while the disabling tag is nonzero; in both cases the panel is not
  // read.
  const bool slow = driver.m_bScanning.load() || (disable && disable->GetLong(0) != 0);
  if (slow) {
    // The timer is set only on the change to slow, not at each slow tick.
    if (!state.bTimerSlowMode) {
      KillTimer(hwnd, kTimerId);
      SetTimer(hwnd, kTimerId, SDK_TIMER_SLOW_PERIOD, nullptr);
      state.bTimerSlowMode = true;
    }
    return;
  }
  // The first tick after a slow phase only restores the normal period; reading starts again with
  // the next one.
  if (state.bTimerSlowMode) {
    KillTimer(hwnd, kTimerId);
    SetTimer(hwnd, kTimerId, static_cast<UINT>(m_lPeriod), nullptr);
    state.bTimerSlowMode = false;
    return;
  }
  if (state.bTimerErrorBoxOpen) return;
  state.bTimerBusy = true;
  // Stopped during the read, so the next tick comes a full period after the work ends, however
  // long it took.
  KillTimer(hwnd, kTimerId);
  // The driver is marked as working on this thread for the read alone; the earlier value is put
  // back before the refresh, and also on failure.
  const DWORD workingThread = driver.m_dwWorkingThreadId;
  try {
    driver.m_dwWorkingThreadId = GetCurrentThreadId();
    // Counts as changed unless ScanReadPanel clears it; only then is the refresh left out.
    driver.m_bPanelChanged = true;
    driver.ScanReadPanel();
    driver.m_dwWorkingThreadId = workingThread;
    if (driver.m_bPanelChanged) {
      // Set for the time of the refresh and cleared on both ways out, so that later refreshes do
      // not pass for one from the timer.
      driver.m_bTimerRefresh = true;
      try {
        driver.UpdateControls(1);
      } catch (...) {
        driver.m_bTimerRefresh = false;
        throw;
      }
      driver.m_bTimerRefresh = false;
    }
  } catch (int32_t) {
    // If the refresh failed, the thread was already restored and this repeats the same value. Busy
    // is cleared and the timer restarted before the code goes on to WndProc, or one error would
    // end the polling.
    driver.m_dwWorkingThreadId = workingThread;
    state.bTimerBusy = false;
    SetTimer(hwnd, kTimerId, static_cast<UINT>(m_lPeriod), nullptr);
    throw;
  }
  state.bTimerBusy = false;
  SetTimer(hwnd, kTimerId, static_cast<UINT>(m_lPeriod), nullptr);
}

LRESULT SDKTimerC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKTimerC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        control = SDKNew<SDKTimerC>();
        if (!control) return -1;
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return -1;
        // Started last, once DefWndProc has accepted the window.
        SetTimer(hwnd, kTimerId, static_cast<UINT>(control->m_lPeriod), nullptr);
        return answer;
      }
      case WM_DESTROY:
        KillTimer(hwnd, kTimerId);
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_TIMER:
        if (control) control->Poll(hwnd);
        return 0;
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    ShowPollError(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}

// ---- SDKAnimateC ----

void SDKAnimateC::Register() { RegisterControlClass("SDKAnimate", WndProc, COLOR_BTNFACE + 1); }
void SDKAnimateC::Unregister() { UnregisterControlClass("SDKAnimate"); }

// Only visibility follows the tag here; the child is neither enabled nor disabled.
void SDKAnimateC::Update() {
  if (!m_pTag || !m_hChild) return;
  try {
    ShowWindow(m_hChild, m_pTag->IsSettable() ? SW_SHOW : SW_HIDE);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKAnimateC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKAnimateC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    // Creation is the one message handled here; the rest goes to the shared procedure.
    if (uMsg != WM_CREATE) return DefWndProc(hwnd, uMsg, wParam, lParam);
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    control = SDKNew<SDKAnimateC>();
    if (!control) return -1;
    const DWORD style = static_cast<DWORD>(create->style) & kAnimateStyles;
    control->m_hChild = CreateChildOver(hwnd, create, ZON_ANIMATE_CLASS, style | WS_CHILD);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
    const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
    // The child gets its frames before Update may show it.
    if (control->m_hChild)
      SendMessage(control->m_hChild, ZON_ANIMATE_SETFRAMES, static_cast<WPARAM>(control->m_lFrameCount),
                  reinterpret_cast<LPARAM>(control->m_apFrames));
    control->Update();
    return answer;
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
