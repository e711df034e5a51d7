// Window classes: registration, lookup and class data.
#include <algorithm>

#include "platform/errors.h"
#include "window_impl.h"

namespace km::platform::ui {

// Keeps the process-wide list of window classes: adds and removes records, finds them by name or
// atom, and reads or changes class data through a window. Both public registration forms end in
// Register, and lookups by name go through FindClass. Windows share the class record through a
// shared_ptr, so a value set with SetClassLongPtr shows up for the other windows of that class.
// The manager's lock is recursive, so functions holding it can call others that take it again. An
// integer name is turned into "#" plus its decimal value, so 49152 gives "#49152".
std::string ClassKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  return name;
}

std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  auto& m = Manager();
  Guard g(m.lock);
  std::shared_ptr<WindowClass> any;
  bool byAtom = IS_INTRESOURCE(name);
  for (auto& c : m.classes) {
    bool match = byAtom ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)) : EqualNoCase(c->name, name);
    if (!match) continue;
    if (c->instance == instance) return c;
    // Without an exact instance match, the first match is the fallback, but a later built-in one
    // replaces it. Callers that need their own instance's class must therefore compare the
    // instance themselves.
    if (!any || c->builtIn) any = c;
  }
  return any;
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

namespace {

ATOM Register(const WNDCLASSEX& wc) {
  // Negative sizes must be refused here: the cast to size_t below would turn them into huge
  // allocations.
  if (!wc.lpszClassName || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 ||
      wc.cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& m = Manager();
  Guard g(m.lock);
  std::string name = ClassKey(wc.lpszClassName);
  for (auto& c : m.classes) {
    // Duplicates are judged per instance and without regard to case, so two modules may each
    // register "Panel", and a built-in name may be reused.
    if (EqualNoCase(c->name, name) && c->instance == wc.hInstance && !c->builtIn) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->atom = m.nextAtom++;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSmall = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  // An integer menu id is not a pointer to text, and assigning it to the string would read from
  // that address.
  if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName)) c->menuName = wc.lpszMenuName;
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  m.classes.push_back(c);
  return c->atom;
}

}  // namespace

ATOM RegisterClass(const WNDCLASS* w) {
  if (!w) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEX ex{sizeof(WNDCLASSEX), w->style, w->lpfnWndProc, w->cbClsExtra, w->cbWndExtra, w->hInstance,
                w->hIcon, w->hCursor, w->hbrBackground, w->lpszMenuName, w->lpszClassName, nullptr};
  return Register(ex);
}

ATOM RegisterClassEx(const WNDCLASSEX* w) {
  if (!w || w->cbSize != sizeof(WNDCLASSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(*w);
}

BOOL UnregisterClass(LPCSTR lpClassName, HINSTANCE hInstance) {
  auto& m = Manager();
  Guard g(m.lock);
  auto c = FindClass(lpClassName, hInstance);
  // FindClass may have fallen back to a built-in class or another instance's class, neither of
  // which this caller may remove.
  if (!c || c->builtIn || c->instance != hInstance) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // Removes by pointer identity, so a class of the same name from another instance stays.
  std::erase(m.classes, c);
  return TRUE;
}

BOOL GetClassInfoEx(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEX out) {
  auto c = FindClass(lpszClass, hInstance);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The shared_ptr keeps the record alive between the lookup and this lock, even if the class is
  // unregistered meanwhile.
  Guard g(Manager().lock);
  *out = WNDCLASSEX{sizeof(WNDCLASSEX), c->style, c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon,
                    c->cursor, c->background, nullptr, lpszClass, c->iconSmall};
  return c->atom;
}

BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASS out) {
  WNDCLASSEX ex;
  if (!out || !GetClassInfoEx(hInstance, lpClassName, &ex)) return FALSE;
  *out = WNDCLASS{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance, ex.hIcon, ex.hCursor,
                  ex.hbrBackground, nullptr, lpClassName};
  return TRUE;
}

int GetClassName(HWND hWnd, LPSTR buf, int max) {
  auto& m = Manager();
  Guard g(m.lock);
  auto w = FindOrFail(hWnd);
  if (!w || !buf || max <= 0) return 0;
  const std::string& n = w->cls->name;
  // One byte is kept for the terminator: with max 5, "Button" is cut to "Butt" and 4 is returned.
  int len = std::min<int>(static_cast<int>(n.size()), max - 1);
  memcpy(buf, n.data(), static_cast<size_t>(len));
  buf[len] = 0;
  return len;
}

ULONG_PTR GetClassLongPtr(HWND hWnd, int nIndex) {
  auto& m = Manager();
  Guard g(m.lock);
  auto w = FindOrFail(hWnd);
  if (!w) return 0;
  auto& c = *w->cls;
  if (nIndex >= 0) {
    // The whole value must fit: with 16 extra bytes and 8-byte pointers, offsets 0 to 8 are
    // accepted.
    if (static_cast<size_t>(nIndex) + sizeof(ULONG_PTR) > c.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    ULONG_PTR v;
    memcpy(&v, c.extra.data() + nIndex, sizeof v);
    return v;
  }
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Keeps the low 32 bits only, so wider pointers and handles need GetClassLongPtr.
DWORD GetClassLong(HWND hWnd, int nIndex) { return static_cast<DWORD>(GetClassLongPtr(hWnd, nIndex)); }

ULONG_PTR SetClassLongPtr(HWND hWnd, int nIndex, LONG_PTR v) {
  auto& m = Manager();
  Guard g(m.lock);
  auto w = FindOrFail(hWnd);
  if (!w) return 0;
  // Besides fetching the old value, this call sets ERROR_INVALID_INDEX for an offset out of range,
  // so the check below can just return.
  ULONG_PTR old = GetClassLongPtr(hWnd, nIndex);
  auto& c = *w->cls;
  if (nIndex >= 0) {
    if (static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > c.extra.size()) return 0;
    memcpy(c.extra.data() + nIndex, &v, sizeof v);
    return old;
  }
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: c.background = reinterpret_cast<HBRUSH>(v); break;
    case GCLP_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(v); break;
    case GCLP_HICON: c.icon = reinterpret_cast<HICON>(v); break;
    case GCLP_HICONSM: c.iconSmall = reinterpret_cast<HICON>(v); break;
    case GCLP_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(v); break;
    case GCL_STYLE: c.style = static_cast<UINT>(v); break;
    // The instance, the atom and the two extra sizes can be read but not set, so they end here.
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  return old;
}
