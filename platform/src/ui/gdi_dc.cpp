// Device contexts: window and screen DCs on the window surfaces, memory DCs, DC state,
// origins, clipping and saved states.
#include <algorithm>
#include <map>

#include "gdi_impl.h"
#include "platform/errors.h"
#include "window_impl.h"

namespace km::platform::ui {
namespace {

// Creates device contexts and keeps their drawing state, origins and clip. A top-level window and
// its children share one surface: WindowDc asks Geometry where the window lies on it and stores
// that origin and the visible bounds in a new DC. Memory DCs draw on the surface of their bitmap
// instead. Logical coordinates pass through ToDevice, and adding the DC's origin then leads to the
// surface. Geometry gives up the window manager lock before the GDI lock is taken for the surface.
std::map<HWND, SurfacePtr>& Surfaces() {
  // Never deleted, so the map remains usable while other static objects are destroyed at exit.
  static auto* s = new std::map<HWND, SurfacePtr>;  // guarded by the GDI lock
  return *s;
}

struct WindowGeometry {
  HWND top = nullptr;
  int topW = 0, topH = 0;
  // Measured from the top-left corner of the top-level window, and negative if the window starts
  // left of it or above it.
  POINT origin{0, 0};
  // The visible part in surface coordinates; empty if the ancestors hide the window completely.
  RECT bounds{};
};

// Where a window's client area (or whole window) lies on its top-level window's surface.
bool Geometry(HWND hwnd, bool whole, WindowGeometry& out) {
  Guard g(Manager().lock);
  auto w = Find(hwnd);
  if (!w || IsDesktop(hwnd)) return false;
  HWND top = TopLevelOf(hwnd);
  auto t = Find(top);
  if (!t) return false;
  RECT tr = WindowRectOnScreen(t);
  out.top = top;
  out.topW = tr.right - tr.left;
  out.topH = tr.bottom - tr.top;
  RECT area;
  if (whole) {
    area = WindowRectOnScreen(w);
  } else {
    POINT o = ClientOriginOnScreen(w);
    area = RECT{o.x, o.y, o.x + (w->client.right - w->client.left), o.y + (w->client.bottom - w->client.top)};
  }
  // Cuts the area down to the client area of each ancestor, up to and including the top-level
  // window, so a child cannot draw outside its parents.
  for (auto a = Find(w->parent); a && !IsDesktop(a->handle) && a != nullptr; a = Find(a->parent)) {
    POINT o = ClientOriginOnScreen(a);
    RECT c{o.x, o.y, o.x + (a->client.right - a->client.left), o.y + (a->client.bottom - a->client.top)};
    IntersectRect(&area, &area, &c);
    if (IsTopLevel(a)) break;
  }
  // Uses the uncut position. A child that begins 10 pixels left of the surface has origin -10
  // while its bounds begin at 0, so its coordinates do not shift.
  out.origin = POINT{(whole ? WindowRectOnScreen(w).left : ClientOriginOnScreen(w).x) - tr.left,
                     (whole ? WindowRectOnScreen(w).top : ClientOriginOnScreen(w).y) - tr.top};
  // The area was in screen coordinates until here.
  OffsetRect(&area, -tr.left, -tr.top);
  RECT surf{0, 0, out.topW, out.topH};
  IntersectRect(&out.bounds, &area, &surf);
  return true;
}

HDC WindowDc(HWND hwnd, bool whole) {
  // A null window stands for the whole screen.
  if (!hwnd) {
    auto dc = std::make_shared<DeviceContext>();
    dc->target = ScreenSurface();
    dc->bounds = RECT{0, 0, dc->target->width, dc->target->height};
    return AddDc(dc);
  }
  WindowGeometry geo;
  if (!Geometry(hwnd, whole, geo)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto dc = std::make_shared<DeviceContext>();
  dc->hwnd = hwnd;
  dc->target = SurfaceForTopLevel(geo.top);
  dc->origin = geo.origin;
  dc->bounds = geo.bounds;
  return AddDc(dc);
}

}  // namespace

SurfacePtr SurfaceForTopLevel(HWND top) {
  RECT r{};
  GetWindowRect(top, &r);
  // At least one pixel each way, also when GetWindowRect leaves the rectangle empty.
  int w = std::max<int>(1, r.right - r.left), h = std::max<int>(1, r.bottom - r.top);
  GdiGuard g(GdiLock());
  auto& s = Surfaces()[top];
  // A change of size starts a new surface filled with the face colour, and the old content is not
  // copied. DCs made earlier still hold the old surface and draw there, so they must be fetched
  // again.
  if (!s || s->width != w || s->height != h) {
    s = std::make_shared<Surface>(w, h);
    std::fill(s->pixels.begin(), s->pixels.end(), ToPixel(GetSysColor(COLOR_3DFACE)));
  }
  return s;
}

void DropWindowSurface(HWND top) {
  GdiGuard g(GdiLock());
  // Drops the map's share; a DC that still targets the surface keeps it alive.
  Surfaces().erase(top);
}

SurfacePtr ScreenSurface() {
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  GdiGuard g(GdiLock());
  static SurfacePtr* screen = new SurfacePtr;
  // Follows the same rule as window surfaces: a new screen size gives a fresh surface in the
  // desktop colour.
  if (!*screen || (*screen)->width != w || (*screen)->height != h) {
    *screen = std::make_shared<Surface>(w, h);
    std::fill((*screen)->pixels.begin(), (*screen)->pixels.end(), ToPixel(GetSysColor(COLOR_DESKTOP)));
  }
  return *screen;
}

POINT ToDevice(const DeviceContext& dc, int x, int y) {
  // A pure shift without scaling: x = 30 with window origin 10 and viewport origin 5 gives 25. The
  // DC's own origin is not included.
  return POINT{x - dc.st.windowOrg.x + dc.st.viewportOrg.x, y - dc.st.windowOrg.y + dc.st.viewportOrg.y};
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

HDC GetDC(HWND hWnd) { return WindowDc(hWnd, false); }
HDC GetWindowDC(HWND hWnd) { return WindowDc(hWnd, true); }
HDC GetDCEx(HWND hWnd, HRGN clip, DWORD) {
  HDC dc = GetDC(hWnd);
  // The DC copies the region's rectangle, so the caller keeps ownership of the region.
  if (dc && clip) SelectClipRgn(dc, clip);
  return dc;
}

int ReleaseDC(HWND, HDC hDC) {
  auto dc = Dc(hDC);
  // Memory DCs are refused here and go through DeleteDC.
  if (!dc || dc->memory) return 0;
  RemoveDc(hDC);
  return 1;
}

HWND WindowFromDC(HDC hDC) {
  auto dc = Dc(hDC);
  return dc ? dc->hwnd : nullptr;
}

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<DeviceContext>();
  dc->memory = true;
  HDC h = AddDc(dc);
  auto bmp = ObjectOf(dc->st.bitmap, Kind::Bitmap);
  dc->target = bmp->surface;
  // The drawing area starts as a single pixel, whatever DC the caller passes in.
  dc->bounds = RECT{0, 0, 1, 1};
  return h;
}

BOOL DeleteDC(HDC hdc) {
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  RemoveDc(hdc);
  return TRUE;
}

int SaveDC(HDC hdc) {
  auto dc = Dc(hdc);
  if (!dc) return 0;
  GdiGuard g(GdiLock());
  dc->saved.push_back(dc->st);
  // The level is the depth of the stack, counted from 1, and is what RestoreDC takes.
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int n) {
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  GdiGuard g(GdiLock());
  int count = static_cast<int>(dc->saved.size());
  // Negative values count back from the newest level: with 3 saved, -1 becomes 3 and -3 becomes 1.
  if (n < 0) n = count + 1 + n;
  if (n < 1 || n > count) return FALSE;
  DcState st = dc->saved[static_cast<size_t>(n - 1)];
  // Removes the restored level and those above it: restoring 2 of 3 leaves one. The state has to
  // be copied out first.
  dc->saved.resize(static_cast<size_t>(n - 1));
  dc->st = st;
  // The target must follow the restored bitmap, or drawing would go on in the one selected after
  // SaveDC.
  if (dc->memory) {
    if (auto bmp = ObjectOf(st.bitmap, Kind::Bitmap)) {
      dc->target = bmp->surface;
      dc->bounds = RECT{0, 0, bmp->surface->width, bmp->surface->height};
    }
  }
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  auto dc = Dc(hdc);
  if (!dc) return 0;
  switch (index) {
    // For a window DC this is the width of the top-level window's surface, not of the window or
    // the screen.
    case HORZRES: return dc->target->width;
    case VERTRES: return dc->target->height;
    case BITSPIXEL: return dc->target->bitsPerPixel;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case RASTERCAPS: return 0;
  }
  return 0;
}

// Defines a setter that returns the previous value and a matching getter. Both return 0 for an
// unknown DC, and values are stored unchecked.
#define KM_DC_SETTER(Name, Type, field)   \
  Type Set##Name(HDC hdc, Type v) {       \
    auto dc = Dc(hdc);                    \
    if (!dc) return 0;                    \
    GdiGuard g(GdiLock());                \
    Type old = static_cast<Type>(dc->st.field); \
    dc->st.field = v;                     \
    return old;                           \
  }                                       \
  Type Get##Name(HDC hdc) {               \
    auto dc = Dc(hdc);                    \
    if (!dc) return 0;                    \
    GdiGuard g(GdiLock());                \
    return static_cast<Type>(dc->st.field); \
  }

KM_DC_SETTER(ROP2, int, rop2)
KM_DC_SETTER(BkMode, int, bkMode)
KM_DC_SETTER(TextAlign, UINT, textAlign)
#undef KM_DC_SETTER

COLORREF SetBkColor(HDC hdc, COLORREF c) {
  auto dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  GdiGuard g(GdiLock());
  COLORREF old = dc->st.bk;
  // Drops the top byte, where a COLORREF can carry palette flags, so the state holds a plain
  // colour.
  dc->st.bk = c & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC hdc) {
  auto dc = Dc(hdc);
  return dc ? dc->st.bk : CLR_INVALID;
}
COLORREF SetTextColor(HDC hdc, COLORREF c) {
  auto dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  GdiGuard g(GdiLock());
  COLORREF old = dc->st.text;
  dc->st.text = c & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  auto dc = Dc(hdc);
  return dc ? dc->st.text : CLR_INVALID;
}

int SetStretchBltMode(HDC hdc, int mode) {
  auto dc = Dc(hdc);
  if (!dc) return 0;
  GdiGuard g(GdiLock());
  int old = dc->st.stretchMode;
  // Stored and returned only; Transfer picks the nearest pixel in every mode.
  dc->st.stretchMode = mode;
  return old;
}

namespace {
// The member pointer selects which origin to change, so the viewport, window and brush calls share
// this code.
BOOL SetPoint(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT old, bool offset) {
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  GdiGuard g(GdiLock());
  POINT& p = dc->st.*field;
  // Has to be read before the change, since p refers to the live state.
  if (old) *old = p;
  if (offset) {
    p.x += x;
    p.y += y;
  } else {
    p = POINT{x, y};
  }
  return TRUE;
}
BOOL GetPoint(HDC hdc, POINT DcState::*field, LPPOINT out) {
  auto dc = Dc(hdc);
  if (!dc || !out) return FALSE;
  GdiGuard g(GdiLock());
  *out = dc->st.*field;
  return TRUE;
}
}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT p) { return SetPoint(hdc, &DcState::viewportOrg, x, y, p, false); }
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT p) { return SetPoint(hdc, &DcState::viewportOrg, x, y, p, true); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p) { return GetPoint(hdc, &DcState::viewportOrg, p); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT p) { return SetPoint(hdc, &DcState::windowOrg, x, y, p, false); }
BOOL GetWindowOrgEx(HDC hdc, LPPOINT p) { return GetPoint(hdc, &DcState::windowOrg, p); }
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT p) { return SetPoint(hdc, &DcState::brushOrg, x, y, p, false); }

BOOL LPtoDP(HDC hdc, LPPOINT pts, int n) {
  auto dc = Dc(hdc);
  if (!dc || (!pts && n)) return FALSE;
  for (int i = 0; i < n; ++i) pts[i] = ToDevice(*dc, pts[i].x, pts[i].y);
  return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT pts, int n) {
  auto dc = Dc(hdc);
  if (!dc || (!pts && n)) return FALSE;
  for (int i = 0; i < n; ++i) {
    // The inverse of ToDevice: with window origin 10 and viewport origin 5, 25 becomes 30 again.
    pts[i].x += dc->st.windowOrg.x - dc->st.viewportOrg.x;
    pts[i].y += dc->st.windowOrg.y - dc->st.viewportOrg.y;
  }
  return TRUE;
}

int SelectClipRgn(HDC hdc, HRGN h) {
  auto dc = Dc(hdc);
  if (!dc) return ERROR;
  GdiGuard g(GdiLock());
  if (!h) {
    // A null region removes the clip; the DC's bounds still limit drawing.
    dc->st.hasClip = false;
    return SIMPLEREGION;
  }
  auto r = ObjectOf(h, Kind::Region);
  if (!r) return ERROR;
  dc->st.hasClip = true;
  dc->st.clip = r->rect;  // region coordinates are device coordinates
  return IsRectEmpty(&r->rect) ? NULLREGION : SIMPLEREGION;
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  auto dc = Dc(hdc);
  if (!dc) return ERROR;
  GdiGuard g(GdiLock());
  // The corners are logical coordinates, while the stored clip is in device coordinates.
  POINT a = ToDevice(*dc, l, t), z = ToDevice(*dc, r, b);
  RECT add{a.x, a.y, z.x, z.y};
  if (dc->st.hasClip) IntersectRect(&dc->st.clip, &dc->st.clip, &add);
  else dc->st.clip = add;
  dc->st.hasClip = true;
  return IsRectEmpty(&dc->st.clip) ? NULLREGION : SIMPLEREGION;
}

int GetClipBox(HDC hdc, LPRECT out) {
  auto dc = Dc(hdc);
  if (!dc || !out) return ERROR;
  GdiGuard g(GdiLock());
  // Serves just to obtain the clip, so the answer matches the area that the drawing code uses.
  Painter p(*dc);
  RECT r = p.clip;
  OffsetRect(&r, -dc->origin.x, -dc->origin.y);  // device
  // Back to logical coordinates: a clip edge at 60 with DC origin 50 is device 10, and with window
  // origin 10 it is reported as 20.
  OffsetRect(&r, dc->st.windowOrg.x - dc->st.viewportOrg.x, dc->st.windowOrg.y - dc->st.viewportOrg.y);
  *out = r;
  return IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION;
}
