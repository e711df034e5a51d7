// Window records: the window table, creation and destruction in Win32 message order.
#include <algorithm>

#include <unistd.h>

#include "platform/errors.h"
#include "gdi_impl.h"
#include "queue.h"
#include "window_impl.h"

namespace km::platform::ui {

// Keeps the table of windows and carries out creation, destruction, window data, properties and
// text on it. One manager, built on first use, holds the table, the desktop record and the lock
// that guards them. Functions holding the lock call Find, which takes it again, so it has to be
// recursive. Messages are sent with the lock released, because a window procedure may call back in
// or destroy the window. After each send, code therefore looks the handle up again or relies on
// its shared pointer, which keeps the record alive after it has left the table.
WindowManager& Manager() {
  static WindowManager* m = [] {
    auto* wm = new WindowManager;  // lives until exit: windows may go late
    auto cls = std::make_shared<WindowClass>();
    cls->name = "#32769";
    cls->builtIn = true;
    cls->proc = DefWindowProc;
    wm->desktop = std::make_shared<Window>();
    // The desktop is not entered in the windows table: Find matches this fixed handle separately,
    // and WindowCount leaves it out.
    wm->desktop->handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));
    wm->desktop->cls = cls;
    wm->desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    wm->desktop->rect = RECT{0, 0, wm->screenW, wm->screenH};
    wm->desktop->client = wm->desktop->rect;
    // Gets the manager as an argument, because calling Manager() here would re-enter the
    // initialization of the static.
    RegisterBuiltInClasses(*wm);
    return wm;
  }();
  return *m;
}

bool IsDesktop(HWND hwnd) { return hwnd && hwnd == Manager().desktop->handle; }

WindowPtr Find(HWND hwnd) {
  auto& m = Manager();
  Guard g(m.lock);
  if (IsDesktop(hwnd)) return m.desktop;
  auto it = m.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == m.windows.end() ? nullptr : it->second;
}

// For public calls that must report a bad handle; Find itself leaves the last error alone.
WindowPtr FindOrFail(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

bool IsTopLevel(const WindowPtr& w) { return w && IsDesktop(w->parent); }

// Climbs the parent links until the parent is the desktop: for a button in a panel in a dialog it
// returns the dialog. The desktop itself and unknown handles give null.
HWND TopLevelOf(HWND hwnd) {
  Guard g(Manager().lock);
  auto w = Find(hwnd);
  while (w && !IsDesktop(w->handle) && !IsTopLevel(w)) w = Find(w->parent);
  return w && !IsDesktop(w->handle) ? w->handle : nullptr;
}

// Returns a copy, so callers can send messages or destroy windows while walking it. A null handle
// means the desktop.
std::vector<HWND> ChildrenOf(HWND hwnd) {
  Guard g(Manager().lock);
  auto w = Find(hwnd ? hwnd : Manager().desktop->handle);
  return w ? w->children : std::vector<HWND>{};
}

size_t WindowCount() {
  Guard g(Manager().lock);
  return Manager().windows.size();
}

bool IsWindowBeingDestroyed(HWND hwnd) {
  Guard g(Manager().lock);
  auto w = Find(hwnd);
  return w && w->destroying;
}

// Queue hooks.
DWORD WindowThread(HWND hwnd) {
  auto w = Find(hwnd);
  // 0 stands for an unknown window or the desktop; SendNcDestroy takes it as having no queue to
  // clear.
  return w && !IsDesktop(hwnd) ? w->thread : 0;
}

// The climb ends at the top-level window, so the desktop is no ancestor of other windows, and an
// owned window is no descendant of its owner.
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd) {
  if (!hwnd) return false;
  if (ancestor == hwnd) return true;
  Guard g(Manager().lock);
  for (auto w = Find(hwnd); w && !IsTopLevel(w) && !IsDesktop(w->handle); w = Find(w->parent))
    if (w->parent == ancestor) return true;
  return false;
}

// Has to run on the thread named by tid, since DestroyWindow refuses windows of other threads.
// Handles are gathered first because destruction changes the desktop's list; one that already went
// with its owner just fails the lookup.
void DestroyThreadWindows(DWORD tid) {
  std::vector<HWND> doomed;
  {
    Guard g(Manager().lock);
    for (HWND h : Manager().desktop->children)
      if (auto w = Find(h); w && w->thread == tid) doomed.push_back(h);
  }
  for (HWND h : doomed) DestroyWindow(h);
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

namespace {

// Win32 sends WM_GETMINMAXINFO at creation to overlapped windows and to sizable ones.
bool WantsMinMax(DWORD style) { return (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD)); }

// Tells each ancestor in turn, with the original window in lParam throughout. The climb stops at
// the first window that isn't a child or has WS_EX_NOPARENTNOTIFY.
void ParentNotify(HWND hwnd, UINT event) {
  HWND child = hwnd;
  for (;;) {
    HWND parent;
    LONG_PTR id;
    {
      Guard g(Manager().lock);
      auto w = Find(child);
      if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
      parent = w->parent;
      id = w->id;
    }
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(hwnd));
    child = parent;
  }
}

void Unlink(const WindowPtr& w) {
  if (auto p = Find(w->parent)) std::erase(p->children, w->handle);
}

// Pre-order list of a window and its descendants.
void Subtree(HWND hwnd, std::vector<HWND>& out) {
  out.push_back(hwnd);
  for (HWND c : ChildrenOf(hwnd)) Subtree(c, out);
}

// Works from the leaves up, so a window's children are gone before it gets its own WM_NCDESTROY.
// The record leaves the table only after that message, so the handler can still read its window
// data.
void SendNcDestroy(HWND hwnd) {
  for (HWND c : ChildrenOf(hwnd)) SendNcDestroy(c);
  Send(hwnd, WM_NCDESTROY, 0, 0);
  auto& m = Manager();
  // Read while the window is still in the table; after the erase the thread would come back as 0
  // and the timers would stay.
  DWORD tid = WindowThread(hwnd);
  // Queue locks are never taken under the window lock.
  if (auto q = tid ? QueueOfThread(tid) : nullptr) q->KillWindowTimers(hwnd);
  Guard g(m.lock);
  auto w = Find(hwnd);
  if (!w) return;
  Unlink(w);
  // For code still holding a pointer to the record, such as CreateWindowEx after WM_NCCALCSIZE.
  w->destroyed = true;
  w->children.clear();
  w->props.clear();
  // Balances the increment made in CreateWindowEx.
  w->cls->windows--;
  m.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  DropWindowSurface(hwnd);
}

}  // namespace

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND hParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  auto& m = Manager();
  auto cls = FindClass(className, hInstance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  HWND owner = nullptr;
  HWND parent = m.desktop->handle;
  // A message-only parent is treated as no parent at all.
  if (hParent == HWND_MESSAGE) hParent = nullptr;
  if (style & WS_CHILD) {
    if (!hParent || IsDesktop(hParent)) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (!Find(hParent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    parent = hParent;
  } else if (hParent && !IsDesktop(hParent)) {
    if (!Find(hParent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // An owner is always top-level: if a button inside a dialog is passed, the dialog becomes the
    // owner.
    owner = TopLevelOf(hParent);
  }
  bool child = (style & WS_CHILD) != 0;
  if (!child && !(style & WS_POPUP)) style |= WS_CLIPSIBLINGS | WS_CAPTION;  // overlapped windows
  // A default x decides y too, whatever the caller passed; a default cx does the same for cy.
  if (x == CW_USEDEFAULT) x = y = child ? 0 : 26;
  if (cx == CW_USEDEFAULT) {
    cx = child ? 0 : 640;
    cy = child ? 0 : 480;
  }
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;

  auto w = std::make_shared<Window>();
  {
    Guard g(m.lock);
    w->handle = reinterpret_cast<HWND>(m.nextHandle);
    m.nextHandle += 2;
    w->cls = cls;
    w->thread = CurrentThreadId();
    // Held back until the end, so the window is shown through ShowWindow once its creation
    // messages are done.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->proc = cls->proc;
    w->instance = hInstance;
    // For a child the menu argument carries the control's id.
    w->id = child ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
    w->parent = parent;
    w->owner = owner;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    w->rect = RECT{x, y, x + cx, y + cy};
    w->client = w->rect;
    cls->windows++;
    m.windows.emplace(reinterpret_cast<uintptr_t>(w->handle), w);
    auto p = Find(parent);
    if (child) {
      p->children.push_back(w->handle);  // bottom of the Z order
    } else {
      // Top of the non-topmost windows (topmost ones stay above).
      auto it = p->children.begin();
      // With topmost T1 and T2 above A, a new ordinary window B gives T1, T2, B, A. A new topmost
      // window goes to the very front.
      if (!(exStyle & WS_EX_TOPMOST))
        while (it != p->children.end() && Find(*it) && (Find(*it)->exStyle & WS_EX_TOPMOST)) ++it;
      p->children.insert(it, w->handle);
    }
  }
  CurrentQueue();  // the creating thread has a queue from now on
  HWND hwnd = w->handle;

  // CREATESTRUCT lists cy before cx and y before x, hence the reversed order.
  CREATESTRUCT cs{lpParam, hInstance, hMenu, hParent, cy, cx, y, x, static_cast<LONG>(style), windowName,
                  className, exStyle};
  if (WantsMinMax(style)) {
    MINMAXINFO mmi{};
    int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
    mmi.ptMaxSize = POINT{m.screenW + 2 * fx, m.screenH + 2 * fy};
    mmi.ptMaxPosition = POINT{-fx, -fy};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The upper bound is raised to the minimum, because std::clamp needs low <= high and the
    // handler may set any values. A minimum of 112 with a maximum of 100 gives 112.
    int ncx = std::clamp<int>(cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    int ncy = std::clamp<int>(cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    Guard g(m.lock);
    w->rect.right = w->rect.left + ncx;
    w->rect.bottom = w->rect.top + ncy;
    // WM_NCCREATE and WM_CREATE are to see the adjusted size, not the requested one.
    cs.cx = ncx;
    cs.cy = ncy;
  }
  // A refusal here sends WM_NCDESTROY without WM_DESTROY, since WM_CREATE was never reached.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    SendNcDestroy(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  RECT r;
  {
    Guard g(m.lock);
    r = w->rect;
  }
  // Goes in as the window rectangle and comes back as the client rectangle.
  Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  {
    Guard g(m.lock);
    if (!w->destroyed) w->client = r;
  }
  // From here on a failure goes through the full DestroyWindow sequence. The handler may also have
  // destroyed the window itself, which the IsWindow test below catches.
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  if (child) {
    RECT c;
    {
      Guard g(m.lock);
      c = w->client;
      w->sizeMoveSent = true;
    }
    Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    Send(hwnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
    ParentNotify(hwnd, WM_CREATE);
  }
  if (!IsWindow(hwnd)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateWindow(LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int cx, int cy, HWND parent, HMENU menu,
                  HINSTANCE inst, LPVOID param) {
  return CreateWindowEx(0, cls, name, style, x, y, cx, cy, parent, menu, inst, param);
}

// The desktop doesn't count as a window here, though Find returns it.
BOOL IsWindow(HWND hWnd) { return hWnd && !IsDesktop(hWnd) && Find(hWnd) != nullptr; }

// For a window A with child B, WM_DESTROY goes to A and then B, and WM_NCDESTROY to B and then A.
// Owned windows are destroyed completely before either message reaches A.
BOOL DestroyWindow(HWND hWnd) {
  auto& m = Manager();
  WindowPtr w;
  bool visible;
  {
    Guard g(m.lock);
    w = FindOrFail(hWnd);
    if (!w || IsDesktop(hWnd)) return FALSE;
    if (w->thread != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A handler that calls DestroyWindow on a window already going ends here, so nothing is sent
    // twice.
    if (w->destroying) return TRUE;
    w->destroying = true;
    visible = (w->style & WS_VISIBLE) != 0;
  }
  ParentNotify(hWnd, WM_DESTROY);
  // Owned windows go first.
  std::vector<HWND> owned;
  {
    Guard g(m.lock);
    // Owners are recorded only for top-level windows, so the desktop's children are all that need
    // searching.
    for (HWND h : m.desktop->children)
      if (auto o = Find(h); o && o->owner == hWnd) owned.push_back(h);
  }
  for (HWND h : owned) DestroyWindow(h);
  if (visible)
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  OnWindowDestroyed(hWnd);
  std::vector<HWND> tree;
  // Listed only now, as the earlier messages may have added or removed children.
  Subtree(hWnd, tree);
  for (HWND h : tree) {
    {
      Guard g(m.lock);
      // Marks descendants too, so a parent's cleanup code that destroys a child during this pass
      // returns early.
      if (auto c = Find(h)) c->destroying = true;
    }
    Send(h, WM_DESTROY, 0, 0);
  }
  SendNcDestroy(hWnd);
  return TRUE;
}

// Window data.
LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w) return 0;
  if (nIndex >= 0) {
    // The whole value must fit: with 16 extra bytes and an 8-byte LONG_PTR, index 8 is the last
    // one accepted. Copying with memcpy allows unaligned offsets.
    if (static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG_PTR v;
    memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
  }
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      // A top-level window reports its owner, since its parent link always leads to the desktop.
      return reinterpret_cast<LONG_PTR>(IsTopLevel(w) ? w->owner : w->parent);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR v) {
  WindowPtr w;
  {
    Guard g(Manager().lock);
    w = FindOrFail(hWnd);
    if (!w) return 0;
    if (nIndex >= 0) {
      if (static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
      }
      LONG_PTR old;
      memcpy(&old, w->extra.data() + nIndex, sizeof old);
      memcpy(w->extra.data() + nIndex, &v, sizeof v);
      return old;
    }
  }
  LONG_PTR old = GetWindowLongPtr(hWnd, nIndex);
  // The old value may rightly be 0, so the error is cleared to let a caller tell that from a
  // failure.
  SetLastError(0);
  switch (nIndex) {
    case GWLP_WNDPROC: {
      Guard g(Manager().lock);
      w->proc = reinterpret_cast<WNDPROC>(v);
      return old;
    }
    case GWLP_HINSTANCE: {
      Guard g(Manager().lock);
      w->instance = reinterpret_cast<HINSTANCE>(v);
      return old;
    }
    case GWLP_HWNDPARENT: {
      Guard g(Manager().lock);
      if (IsTopLevel(w)) w->owner = reinterpret_cast<HWND>(v);
      return old;
    }
    case GWLP_ID: {
      Guard g(Manager().lock);
      w->id = v;
      return old;
    }
    case GWLP_USERDATA: {
      Guard g(Manager().lock);
      w->userData = v;
      return old;
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // Both messages point at this struct. A WM_STYLECHANGING handler may edit newStyle, and the
      // edited value is the one stored and reported.
      struct {
        DWORD oldStyle, newStyle;
      } ss{static_cast<DWORD>(old), static_cast<DWORD>(v)};
      WPARAM which = nIndex == GWL_STYLE ? static_cast<WPARAM>(-16) : static_cast<WPARAM>(-20);
      Send(hWnd, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&ss));
      {
        Guard g(Manager().lock);
        if (nIndex == GWL_STYLE) {
          // Visibility changes only through ShowWindow/SetWindowPos, as on Win32 it takes effect
          // without messages.
          w->style = ss.newStyle;
        } else {
          w->exStyle = ss.newStyle;
        }
      }
      Send(hWnd, WM_STYLECHANGED, which, reinterpret_cast<LPARAM>(&ss));
      return old;
    }
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG GetWindowLong(HWND hWnd, int nIndex) {
  // Has its own check, because a LONG may fit at the end of the extra bytes where a wider LONG_PTR
  // would not.
  if (nIndex >= 0) {
    Guard g(Manager().lock);
    auto w = FindOrFail(hWnd);
    if (!w) return 0;
    if (static_cast<size_t>(nIndex) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
  }
  // Narrows the result, so pointers such as the window procedure have to be read with
  // GetWindowLongPtr.
  return static_cast<LONG>(GetWindowLongPtr(hWnd, nIndex));
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG v) {
  if (nIndex >= 0) {
    Guard g(Manager().lock);
    auto w = FindOrFail(hWnd);
    if (!w) return 0;
    if (static_cast<size_t>(nIndex) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    memcpy(&old, w->extra.data() + nIndex, sizeof old);
    memcpy(w->extra.data() + nIndex, &v, sizeof v);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtr(hWnd, nIndex, v));
}

WORD GetWindowWord(HWND hWnd, int nIndex) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  // A bad index gives 0 without setting an error, unlike the wider accessors.
  if (!w || nIndex < 0 || static_cast<size_t>(nIndex) + 2 > w->extra.size()) return 0;
  WORD v;
  memcpy(&v, w->extra.data() + nIndex, 2);
  return v;
}

WORD SetWindowWord(HWND hWnd, int nIndex, WORD v) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w || nIndex < 0 || static_cast<size_t>(nIndex) + 2 > w->extra.size()) return 0;
  WORD old;
  memcpy(&old, w->extra.data() + nIndex, 2);
  memcpy(w->extra.data() + nIndex, &v, 2);
  return old;
}

// Properties.
namespace {
std::string PropKey(LPCSTR name) { return ClassKey(name); }
}  // namespace

// Replaces a property of the same name, ignoring case. Null data is stored like any other, so
// GetProp can't tell it from a missing property; ReleaseBuddy uses this to switch the arrow keys
// off.
BOOL SetProp(HWND hWnd, LPCSTR name, HANDLE data) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w || !name) return FALSE;
  std::string key = PropKey(name);
  for (auto& p : w->props)
    if (EqualNoCase(p.name, key)) {
      p.data = data;
      return TRUE;
    }
  w->props.push_back(Property{key, data});
  return TRUE;
}

HANDLE GetProp(HWND hWnd, LPCSTR name) {
  Guard g(Manager().lock);
  auto w = Find(hWnd);
  if (!w || !name) return nullptr;
  std::string key = PropKey(name);
  for (auto& p : w->props)
    if (EqualNoCase(p.name, key)) return p.data;
  return nullptr;
}

HANDLE RemoveProp(HWND hWnd, LPCSTR name) {
  Guard g(Manager().lock);
  auto w = Find(hWnd);
  if (!w || !name) return nullptr;
  std::string key = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (EqualNoCase(it->name, key)) {
      HANDLE d = it->data;
      // The iterator is invalid after this, so the function returns at once with the saved handle.
      w->props.erase(it);
      return d;
    }
  return nullptr;
}

// Text.
BOOL SetWindowText(HWND hWnd, LPCSTR text) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text goes through the window procedure, so each class decides how to store it.
  return Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowText(HWND hWnd, LPSTR buf, int max) {
  if (!buf || max <= 0) return 0;
  // Emptied first, so a bad handle still leaves the caller a terminated string.
  buf[0] = 0;
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(Send(hWnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLength(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(Send(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pid) {
  auto w = FindOrFail(hWnd);
  if (!w) return 0;
  if (pid) *pid = static_cast<DWORD>(getpid());
  return w->thread;
}
