// Key states, injected mouse and keyboard input, and TranslateMessage.
#include <cctype>
#include <cstdlib>

#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "queue.h"
#include "track_mouse.h"
#include "window_impl.h"
#include "window_pos.h"

namespace km::platform::ui {
namespace {

// Simulates mouse and keyboard input and answers questions about key states. An injected event
// changes one key table at once and is queued for the thread of its target window; a second table
// follows when the message is taken, so TranslateMessage sees Shift and Ctrl as they were at that
// place in the queue. Mouse events first go through hit testing, activation and WM_SETCURSOR,
// whose handlers run at once and can stop the event. The lock here is not recursive, so it must be
// free when a helper that takes it is called and when messages are sent.
struct Keyboard {
  std::mutex lock;
  BYTE state[256] = {};   // as injected: bit 7 down, bit 0 toggled
  BYTE synced[256] = {};  // as of the last input message taken from a queue
  bool pressed[256] = {};  // since the last GetAsyncKeyState
  // Added to the tick count, so tests of elapsed time can pass without waiting. ResetInput leaves
  // it alone, which keeps input time from jumping back.
  DWORD clockOffset = 0;
  POINT cursor{0, 0};
  // The last button press, for double-clicks.
  HWND lastHwnd = nullptr;
  UINT lastMsg = 0;
  DWORD lastTime = 0;
  POINT lastPt{0, 0};
  // Keeps a third quick press from counting as a second double-click.
  bool lastWasDouble = false;
};

Keyboard& Kb() {
  static Keyboard* k = new Keyboard;  // lives until exit
  return *k;
}

DWORD InputTime() {
  std::lock_guard<std::mutex> g(Kb().lock);
  return TickCount() + Kb().clockOffset;
}

void Apply(BYTE* state, int vk, bool down) {
  vk &= 0xFF;
  if (down) {
    // The toggle bit flips only when the key goes from up to down, so repeated downs of a held key
    // leave it alone.
    if (!(state[vk] & 0x80)) state[vk] ^= 1;
    state[vk] |= 0x80;
  } else {
    state[vk] &= static_cast<BYTE>(~0x80);
  }
  // The sided keys follow the plain ones and the other way round.
  auto mirror = [&](int plain, int left) {
    // Only bit 7 is carried over; each key keeps its own toggle bit. The right key's code is left
    // + 1, and the plain key counts as down while either side is: with both Shift keys held,
    // releasing one leaves VK_SHIFT down.
    if (vk == plain) state[left] = static_cast<BYTE>((state[left] & 1) | (state[plain] & 0x80));
    if (vk == left || vk == left + 1)
      state[plain] = static_cast<BYTE>((state[plain] & 1) | ((state[left] | state[left + 1]) & 0x80));
  };
  mirror(VK_SHIFT, VK_LSHIFT);
  mirror(VK_CONTROL, VK_LCONTROL);
  mirror(VK_MENU, VK_LMENU);
}

// The injected state changes at once; the state the message loop sees changes as the key
// messages are taken (SetKeyDown changes both).
void SetState(int vk, bool down, bool sync = false) {
  auto& k = Kb();
  std::lock_guard<std::mutex> g(k.lock);
  Apply(k.state, vk, down);
  // A release doesn't clear this, so a press and release between two GetAsyncKeyState calls is
  // still reported.
  if (down) k.pressed[vk & 0xFF] = true;
  if (sync) Apply(k.synced, vk, down);
}

bool Down(int vk) {
  std::lock_guard<std::mutex> g(Kb().lock);
  return (Kb().state[vk & 0xFF] & 0x80) != 0;
}

bool SyncDown(int vk) {
  std::lock_guard<std::mutex> g(Kb().lock);
  return (Kb().synced[vk & 0xFF] & 0x80) != 0;
}

// Reads the injected state, so a button-down message includes its own button and the matching up
// message doesn't.
WPARAM MouseKeys() {
  WPARAM k = 0;
  if (Down(VK_LBUTTON)) k |= MK_LBUTTON;
  if (Down(VK_RBUTTON)) k |= MK_RBUTTON;
  if (Down(VK_MBUTTON)) k |= MK_MBUTTON;
  if (Down(VK_SHIFT)) k |= MK_SHIFT;
  if (Down(VK_CONTROL)) k |= MK_CONTROL;
  return k;
}

void Queue(HWND hwnd, UINT msg, WPARAM w, LPARAM l, POINT pt) {
  DWORD tid = WindowThread(hwnd);
  // An event for a window without a thread or queue is dropped.
  if (auto q = tid ? QueueOfThread(tid) : nullptr) q->PostInput(MSG{hwnd, msg, w, l, InputTime(), pt});
}

// The window that takes mouse input at a point, and the hit-test code.
Hit MouseTarget(POINT pt) {
  // The capturing window gets all mouse input as client input, even when the point lies outside
  // it.
  if (HWND cap = GetCapture()) return Hit{cap, HTCLIENT};
  return HitTest(GetDesktopWindow(), pt, true);
}

void SendMouse(UINT clientMsg, UINT ncMsg, POINT pt, bool press) {
  {
    // The cursor moves even if no window takes the event.
    std::lock_guard<std::mutex> g(Kb().lock);
    Kb().cursor = pt;
  }
  Hit hit = MouseTarget(pt);
  TrackMouseOnInput(hit.hwnd, hit.code, pt);
  if (!hit.hwnd || hit.code == HTERROR || hit.code == HTNOWHERE) return;
  HWND target = hit.hwnd;
  UINT msg = hit.code == HTCLIENT ? clientMsg : ncMsg;
  if (press) {
    HWND top = TopLevelOf(target);
    // Only a press in an inactive top-level window asks. MA_ACTIVATE and MA_ACTIVATEANDEAT
    // activate it, both EAT answers swallow the press, and MA_NOACTIVATE lets it through without
    // activation.
    if (top && top != GetActiveWindow()) {
      LRESULT r = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit.code, msg));
      if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) ActivateWindow(top, WA_CLICKACTIVE);
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
    }
    // The handlers called above may have destroyed the target, so it is tested again after each
    // round of messages.
    if (!IsWindow(target)) return;
  }
  Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit.code, msg));
  if (!IsWindow(target)) return;
  if (press && hit.code == HTCLIENT && (GetClassLong(target, GCL_STYLE) & CS_DBLCLKS)) {
    auto& k = Kb();
    // Taken before the lock because InputTime locks the same mutex.
    DWORD now = InputTime();
    std::lock_guard<std::mutex> g(k.lock);
    // Half the metric counts on either side of the last press: a metric of 4 allows 2 pixels each
    // way.
    bool near = std::abs(pt.x - k.lastPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                std::abs(pt.y - k.lastPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // Needs the same window, button and place within the time limit. Presses at 0, 200 and 400 ms
    // arrive as down, double-click, down. The unsigned difference stays right when the tick count
    // wraps.
    bool isDouble = !k.lastWasDouble && k.lastHwnd == target && k.lastMsg == clientMsg &&
                    now - k.lastTime <= GetDoubleClickTime() && near;
    k.lastHwnd = target;
    k.lastMsg = clientMsg;
    k.lastTime = now;
    k.lastPt = pt;
    k.lastWasDouble = isDouble;
    // Each button's double-click code lies the same distance above its down code, so the left
    // button's distance serves all three.
    if (isDouble) msg = clientMsg + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
  }
  if (hit.code == HTCLIENT) {
    // Client messages carry client coordinates and the held keys; the others carry the hit-test
    // code and screen coordinates.
    POINT c = pt;
    ScreenToClient(target, &c);
    Queue(target, msg, MouseKeys(), MAKELPARAM(c.x, c.y), pt);
  } else {
    Queue(target, msg, static_cast<WPARAM>(hit.code), MAKELPARAM(pt.x, pt.y), pt);
  }
}

// Virtual key and shift for a printable character.
bool KeyFor(char c, int& vk, bool& shift) {
  // The index is the digit on the same key: '!' stands at 1, so it becomes the key '1' with Shift.
  static const char* kShiftedDigits = ")!@#$%^&*(";
  shift = false;
  if (std::isupper(static_cast<unsigned char>(c))) {
    vk = c;
    shift = true;
    return true;
  }
  if (std::islower(static_cast<unsigned char>(c))) {
    // Letter keys use the code of the capital letter, so 'a' and 'A' differ only in Shift.
    vk = std::toupper(static_cast<unsigned char>(c));
    return true;
  }
  if (std::isdigit(static_cast<unsigned char>(c))) {
    vk = c;
    return true;
  }
  for (int i = 0; i < 10; ++i)
    if (kShiftedDigits[i] == c) {
      vk = '0' + i;
      shift = true;
      return true;
    }
  struct Oem {
    int vk;
    char plain, shifted;
  };
  static const Oem kOem[] = {{VK_SPACE, ' ', ' '},         {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PLUS, '=', '+'},
                             {VK_OEM_COMMA, ',', '<'},     {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_1, ';', ':'},
                             {VK_OEM_2, '/', '?'},         {VK_OEM_7, '\'', '"'}};
  for (const auto& o : kOem) {
    if (o.plain == c) {
      vk = o.vk;
      return true;
    }
    if (o.shifted == c) {
      vk = o.vk;
      shift = true;
      return true;
    }
  }
  // A character not covered above, such as a line break, has no key, and InjectText skips it.
  return false;
}

// The character a key types with the shift state of the message loop, or 0.
int CharFor(int vk) {
  // SyncDown locks for itself, so Caps Lock is read in a separate locked block.
  bool shift = SyncDown(VK_SHIFT), ctrl = SyncDown(VK_CONTROL);
  bool caps;
  {
    std::lock_guard<std::mutex> g(Kb().lock);
    caps = Kb().synced[VK_CAPITAL] & 1;
  }
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter types a control code: Ctrl+A is 1, Ctrl+Z is 26.
    if (ctrl) return vk - 'A' + 1;
    // Shift and Caps Lock cancel each other out.
    return (shift != caps) ? vk : vk - 'A' + 'a';
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_7: return shift ? '"' : '\'';
  }
  return 0;
}

}  // namespace

void OnInputTaken(const MSG& m) {
  auto& k = Kb();
  std::lock_guard<std::mutex> g(k.lock);
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: Apply(k.synced, static_cast<int>(m.wParam), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: Apply(k.synced, static_cast<int>(m.wParam), false); break;
    case WM_LBUTTONDOWN:
    // The second press of a double-click arrives under this code instead of WM_LBUTTONDOWN and
    // must count as a press too.
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN: Apply(k.synced, VK_LBUTTON, true); break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: Apply(k.synced, VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: Apply(k.synced, VK_RBUTTON, true); break;
    case WM_RBUTTONUP: Apply(k.synced, VK_RBUTTON, false); break;
  }
}

POINT CursorPosition() {
  std::lock_guard<std::mutex> g(Kb().lock);
  return Kb().cursor;
}

void InjectMouseMove(int x, int y) { SendMouse(WM_MOUSEMOVE, WM_NCMOUSEMOVE, POINT{x, y}, false); }

void InjectMouseButton(MouseButton b, bool down, int x, int y) {
  int vk = b == MouseButton::Left ? VK_LBUTTON : b == MouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
  UINT base = b == MouseButton::Left ? WM_LBUTTONDOWN : b == MouseButton::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  // Set before SendMouse, which builds the key flags of the message from this state.
  SetState(vk, down);
  UINT client = down ? base : base + 1;
  // The nonclient codes follow the same order as the client codes, so the distance from the left
  // button's down code carries over.
  UINT nc = client - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
  SendMouse(client, nc, POINT{x, y}, down);
}

void InjectClick(int x, int y, MouseButton b) {
  InjectMouseButton(b, true, x, y);
  InjectMouseButton(b, false, x, y);
}

void InjectKey(int vk, bool down) {
  // Read before the state changes, because bit 30 of lParam reports whether the key was already
  // down.
  bool wasDown = Down(vk);
  SetState(vk, down);
  // Without a focus or active window only the key state changes; no message is queued.
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return;
  // Alt together with Ctrl gives ordinary key messages. When Alt itself is released it already
  // reads as up here, so the test for VK_MENU below keeps that a system message.
  bool alt = Down(VK_MENU) && !Down(VK_CONTROL);
  bool sys = alt || vk == VK_F10 || vk == VK_MENU;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is a repeat count of 1 and bits 16 to 23 hold the key code. Bit 29 marks Alt, and
  // bit 31 a release.
  LPARAM l = 1 | (static_cast<LPARAM>(vk & 0xFF) << 16);
  if (alt) l |= LPARAM(1) << 29;
  if (wasDown) l |= LPARAM(1) << 30;
  if (!down) l |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
  Queue(target, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(static_cast<uint32_t>(l)), CursorPosition());
}

void InjectKeyPress(int vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
}

void InjectText(const std::string& text) {
  for (char c : text) {
    int vk;
    bool shift;
    if (!KeyFor(c, vk, shift)) continue;
    // Shift is brought to what the character needs and put back afterwards: with Shift held, 'a'
    // injects Shift up, A down, A up, Shift down.
    bool held = Down(VK_SHIFT);
    if (shift && !held) InjectKey(VK_SHIFT, true);
    if (!shift && held) InjectKey(VK_SHIFT, false);
    InjectKeyPress(vk);
    if (shift && !held) InjectKey(VK_SHIFT, false);
    if (!shift && held) InjectKey(VK_SHIFT, true);
  }
}

// Changes both tables without queueing a message.
void SetKeyDown(int vk, bool down) { SetState(vk, down, true); }

void AdvanceInputTime(DWORD ms) {
  std::lock_guard<std::mutex> g(Kb().lock);
  Kb().clockOffset += ms;
}

void ResetInput() {
  auto& k = Kb();
  std::lock_guard<std::mutex> g(k.lock);
  for (auto& s : k.state) s = 0;
  for (auto& s : k.synced) s = 0;
  for (auto& p : k.pressed) p = false;
  // Clearing the window is enough to stop the next press from completing a double-click. The
  // cursor position is kept.
  k.lastHwnd = nullptr;
  k.lastMsg = 0;
  k.lastWasDouble = false;
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  std::lock_guard<std::mutex> g(Kb().lock);
  BYTE s = Kb().synced[vk & 0xFF];
  // Bit 15 makes the result negative while the key is down, so callers can test for less than 0.
  return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  auto& k = Kb();
  std::lock_guard<std::mutex> g(k.lock);
  int i = vk & 0xFF;
  SHORT r = static_cast<SHORT>(((k.state[i] & 0x80) ? 0x8000 : 0) | (k.pressed[i] ? 1 : 0));
  // Reading clears the low bit, so a second call no longer reports the same press.
  k.pressed[i] = false;
  return r;
}

UINT GetDoubleClickTime() { return 500; }

BOOL TranslateMessage(const MSG* m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  int ch = CharFor(static_cast<int>(m->wParam));
  if (!ch) return FALSE;
  // The character is posted rather than sent, so the window gets it through its message loop, with
  // the lParam of the key.
  PostMessage(m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(ch), m->lParam);
  return TRUE;
}

BOOL GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  *p = CursorPosition();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> g(Kb().lock);
  // Moves only the stored position; no window is told by a mouse message.
  Kb().cursor = POINT{x, y};
  return TRUE;
}

HCURSOR SetCursor(HCURSOR c) {
  // The cursor shape belongs to the window manager's state and is guarded by that lock, not by the
  // keyboard one.
  Guard g(Manager().lock);
  HCURSOR old = Manager().input.cursor;
  Manager().input.cursor = c;
  return old;
}

HCURSOR GetCursor() {
  Guard g(Manager().lock);
  return Manager().input.cursor;
}
