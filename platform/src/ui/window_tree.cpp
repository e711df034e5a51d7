// Parent, child and owner relations, Z order walks, enumeration and lookup by id or name.
#include <algorithm>

#include "platform/errors.h"
#include "window_impl.h"

using namespace km::platform::ui;

// Answers questions about the window tree that Manager() keeps. Window records name their parent
// and owner by handle and list their children in Z order, topmost first; the desktop is the root
// and its children are the top-level windows. Lookups such as GetWindow hold the manager's lock
// while they follow handles through Find. SetParent is the one function here that changes the
// tree. The enumerations call back without holding a lock taken here.
HWND GetDesktopWindow() { return Manager().desktop->handle; }

HWND GetParent(HWND hWnd) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w || IsDesktop(hWnd)) return nullptr;
  // WS_CHILD is tested first, so a window with both styles answers its parent. A window with
  // neither style answers null even when it has an owner.
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hwnd);
  if (!w || IsDesktop(hwnd)) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent;
    case GA_ROOT: return TopLevelOf(hwnd);
    case GA_ROOTOWNER: {
      HWND root = TopLevelOf(hwnd);
      // Climbs the owner links: for C owned by B owned by A, the answer is A.
      for (auto r = Find(root); r && r->owner; r = Find(r->owner)) root = r->owner;
      return root;
    }
  }
  return nullptr;
}

HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
  auto& m = Manager();
  HWND old;
  {
    Guard g(m.lock);
    auto w = FindOrFail(hWndChild);
    if (!w || IsDesktop(hWndChild)) return nullptr;
    // A null parent makes the window top-level. Its style bits stay as they are, and GetParent
    // goes on answering by them.
    HWND np = hWndNewParent ? hWndNewParent : m.desktop->handle;
    auto p = FindOrFail(np);
    if (!p) return nullptr;
    // Starts at the new parent itself, so a window cannot become its own parent either. With A
    // above B above C, SetParent(A, C) visits C, B and A, and is refused.
    for (HWND a = np; a && !IsDesktop(a); a = Find(a)->parent)
      if (a == hWndChild) {
        SetLastError(ERROR_INVALID_PARAMETER);  // would make a cycle
        return nullptr;
      }
    old = w->parent;
    // The rectangle keeps its numbers, now read in the new parent's client coordinates.
    if (auto op = Find(old)) std::erase(op->children, hWndChild);
    w->parent = np;
    // The front is the top of the Z order. The erase comes first, so setting the same parent again
    // raises the window without listing it twice.
    p->children.insert(p->children.begin(), hWndChild);
  }
  InvalidateClient(hWndChild, nullptr, true, true);
  return IsDesktop(old) ? GetDesktopWindow() : old;
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
  Guard g(Manager().lock);
  auto w = Find(hWnd);
  // A window without WS_CHILD ends the climb, so a popup is not a child of the desktop although
  // the desktop lists it.
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == hWndParent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND GetWindow(HWND hWnd, UINT cmd) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w) return nullptr;
  // This and GW_OWNER come before the parent lookup, so they also serve the desktop, which
  // GetTopWindow passes for null.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  auto p = Find(w->parent);
  if (!p) return nullptr;
  const auto& sib = p->children;
  auto it = std::find(sib.begin(), sib.end(), hWnd);
  if (it == sib.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : *(it - 1);
    case GW_ENABLEDPOPUP: {
      for (HWND h : Manager().desktop->children) {
        auto o = Find(h);
        if (o && o->owner == hWnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return h;
      }
      return nullptr;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : GetDesktopWindow(), GW_CHILD); }
HWND GetNextWindow(HWND hWnd, UINT wCmd) { return GetWindow(hWnd, wCmd); }

namespace {

bool EnumTree(HWND parent, WNDENUMPROC fn, LPARAM lParam) {
  for (HWND c : ChildrenOf(parent)) {
    // A callback for an earlier window may have destroyed this one.
    if (!IsWindow(c)) continue;
    if (!fn(c, lParam)) return false;
    // Descendants come right after their parent, and a false answer unwinds through all levels.
    if (!EnumTree(c, fn, lParam)) return false;
  }
  return true;
}

}  // namespace

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC fn, LPARAM lParam) {
  if (!fn) return FALSE;
  // The result is dropped: a callback that stops the walk still yields TRUE here, unlike in
  // EnumWindows.
  EnumTree(hWndParent ? hWndParent : GetDesktopWindow(), fn, lParam);
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC fn, LPARAM lParam) {
  if (!fn) return FALSE;
  for (HWND h : ChildrenOf(GetDesktopWindow()))
    if (IsWindow(h) && !fn(h, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC fn, LPARAM lParam) {
  if (!fn) return FALSE;
  for (HWND h : ChildrenOf(GetDesktopWindow())) {
    auto w = Find(h);
    if (w && w->thread == tid && !fn(h, lParam)) return FALSE;
  }
  return TRUE;
}

HWND FindWindowEx(HWND hParent, HWND after, LPCSTR cls, LPCSTR name) {
  Guard g(Manager().lock);
  auto kids = ChildrenOf(hParent ? hParent : GetDesktopWindow());
  auto it = kids.begin();
  if (after) {
    // The search resumes behind this window; one that is not among the children leaves nothing to
    // search.
    it = std::find(kids.begin(), kids.end(), after);
    if (it != kids.end()) ++it;
  }
  for (; it != kids.end(); ++it) {
    auto w = Find(*it);
    if (!w) continue;
    // A class given as an atom is compared by number, one given as text without regard to case. A
    // null class or name matches every window.
    if (cls && !(IS_INTRESOURCE(cls) ? w->cls->atom == reinterpret_cast<ULONG_PTR>(cls) : EqualNoCase(w->cls->name, cls)))
      continue;
    if (name && w->text != name) continue;
    return *it;
  }
  return nullptr;
}

HWND FindWindow(LPCSTR cls, LPCSTR name) { return FindWindowEx(nullptr, nullptr, cls, name); }

HWND GetDlgItem(HWND hDlg, int id) {
  Guard g(Manager().lock);
  auto d = FindOrFail(hDlg);
  if (!d) return nullptr;
  // Looks at direct children only; of two with the same id, the topmost is found.
  for (HWND h : d->children) {
    auto c = Find(h);
    if (c && static_cast<int>(c->id) == id) return h;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w || !(w->style & WS_CHILD)) return 0;
  return static_cast<int>(w->id);
}
