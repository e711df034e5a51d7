// "ZonAnimateCtrlNew": frames shown in turn on a 500 ms timer.
#include "kit/controls/ZonAnimateCtrl.h"

#include <cstring>

#include "kit/base/SDKTexts.h"
#include "platform/messages.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"

namespace {

// Shows a list of in-memory bitmaps in a window, moving to the next one at each timer tick and
// back to the first after the last. Each window has its own ZonAnimateState, created in WM_CREATE,
// kept in the window's user data and deleted in WM_DESTROY. ZON_ANIMATE_SETFRAMES hands over the
// frames and starts the timer; ticks only advance the index and invalidate, and WM_PAINT draws the
// current frame. The frames are borrowed, so the sender must keep the array and its bitmaps alive
// while the window may paint them.
constexpr UINT_PTR kAnimateTimer = 1;

ZonAnimateState* StateOf(HWND hwnd) { return reinterpret_cast<ZonAnimateState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

// The colour table of a bit count: 2, 4, 16 or 256 entries of four bytes, none for others.
size_t ColourTableBytes(WORD wBitCount) {
  switch (wBitCount) {
    case 1: return 2 * 4;
    case 2: return 4 * 4;
    case 4: return 16 * 4;
    case 8: return 256 * 4;
    default: return 0;
  }
}

// Each frame is one memory block: header, colour table, then pixel rows. A missing list, an index
// out of range or a null frame draws nothing.
void PaintFrame(HWND hwnd, HDC dc, const ZonAnimateState& state) {
  if (!state.ppFrames || state.lCount <= 0 || state.lCurrent < 0 || state.lCurrent >= state.lCount) return;
  const auto* frame = static_cast<const uint8_t*>(state.ppFrames[state.lCurrent]);
  if (!frame) return;
  BITMAPINFOHEADER header;
  std::memcpy(&header, frame, sizeof(header));
  // The rows start after the header and a full colour table. With a 40-byte header, 4 bits per
  // pixel gives 40 + 64 = 104, and 24 bits gives 40.
  const uint8_t* rows = frame + header.biSize + ColourTableBytes(header.biBitCount);
  RECT client{};
  GetClientRect(hwnd, &client);
  // A negative height marks a bitmap stored top row first. The scan line count needs the
  // magnitude, while the header passed on keeps the sign.
  const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(client.right), static_cast<DWORD>(client.bottom), 0, 0, 0,
                    static_cast<UINT>(height), rows, reinterpret_cast<const BITMAPINFO*>(frame), DIB_RGB_COLORS);
}

}  // namespace

void RegisterAnimateClass() {
  WNDCLASS wc{};
  wc.hInstance = SDKGetModuleInstance();
  wc.lpfnWndProc = ZonAnimateProc;
  wc.lpszClassName = ZON_ANIMATE_CLASS;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  RegisterClass(&wc);
}

void UnregisterAnimateClass() { UnregisterClass(ZON_ANIMATE_CLASS, SDKGetModuleInstance()); }

LRESULT ZonAnimateProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  ZonAnimateState* state = StateOf(hwnd);
  switch (uMsg) {
    case WM_CREATE:
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new ZonAnimateState));
      return DefWindowProc(hwnd, uMsg, wParam, lParam);
    case ZON_ANIMATE_SETFRAMES:
      if (!state) return 0;
      // The old timer stops before the list changes, so a shorter or empty list isn't left with a
      // timer running from the previous one.
      if (state->uTimer) {
        KillTimer(hwnd, state->uTimer);
        state->uTimer = 0;
      }
      state->lCurrent = 0;
      state->lCount = static_cast<int32_t>(wParam);
      state->ppFrames = reinterpret_cast<const void* const*>(lParam);
      // One frame needs no timer. If SetTimer fails it returns 0, uTimer stays 0 and the first
      // frame simply remains on show.
      if (state->lCount > 1) state->uTimer = SetTimer(hwnd, kAnimateTimer, ZON_ANIMATE_PERIOD, nullptr);
      // FALSE leaves the background unerased, which avoids a flash between frames.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_TIMER:
      if (state && state->lCount > 0) {
        // With three frames the index runs 0, 1, 2, 0, so it stays below lCount as PaintFrame
        // requires.
        if (++state->lCurrent >= state->lCount) state->lCurrent = 0;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without state, because they validate the update region;
      // otherwise Windows would keep sending WM_PAINT.
      HDC dc = BeginPaint(hwnd, &ps);
      if (state) PaintFrame(hwnd, dc, *state);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      if (state) {
        if (state->uTimer) KillTimer(hwnd, state->uTimer);
        // The pointer is cleared before the delete because further messages, such as WM_NCDESTROY,
        // still arrive and must find null.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        delete state;
      }
      return DefWindowProc(hwnd, uMsg, wParam, lParam);
    default:
      return DefWindowProc(hwnd, uMsg, wParam, lParam);
  }
}
