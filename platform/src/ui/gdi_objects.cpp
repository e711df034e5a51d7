// The table of drawing objects: stock objects, system colours, pens, brushes, regions,
// palettes, and selecting and deleting objects.
#include <cstring>
#include <unordered_map>

#include "gdi_impl.h"
#include "platform/errors.h"

namespace km::platform::ui {
namespace {

// Keeps the process-wide tables that turn opaque GDI handles into shared objects and device
// contexts. Creation calls build a GdiObject and hand it to AddObject, which issues the handle;
// later calls resolve it with Object or ObjectOf and get nullptr for an unknown handle or, with
// ObjectOf, one of the wrong kind. Stock objects and system colour brushes sit at fixed handle
// values, so their getters compute the handle without a lookup. A DC stores the handles of its
// selected objects, which is what DeleteObject checks before it removes anything. A single
// recursive lock, reached through GdiLock, guards both tables and the state inside the objects.
constexpr int kSysColors = 31;
// Fixed handles are a base plus index times 4, so stock object 5 is 0x20014 and system brush 15 is
// 0x2013C. GetStockObject and GetSysColorBrush repeat these bases and the count 31 as literals, so
// a change here must be made there too.
constexpr uintptr_t kStockBase = 0x20000;
constexpr uintptr_t kSysBrushBase = 0x20100;
constexpr uintptr_t kDefaultBitmap = 0x20080;

// Starting values only: T() copies them into the table, and SetSysColors then changes the copy.
// The position is the index GetSysColor takes, so entries must keep their order; index 5 is white
// and index 8 is black.
const COLORREF kClassicColors[kSysColors] = {
    RGB(200, 200, 200), RGB(58, 110, 165), RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),      RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(10, 36, 106),
    RGB(212, 208, 200)};

// Holds strong references, so an object or DC lives at least as long as its entry. Handles are
// handed out by counting up and aren't reused after deletion, so a stale handle finds nothing
// rather than a newer object.
struct Table {
  std::recursive_mutex lock;
  std::unordered_map<uintptr_t, ObjectPtr> objects;
  std::unordered_map<uintptr_t, DcPtr> dcs;
  uintptr_t next = 0x21000;
  uintptr_t nextDc = 0x40000;
  COLORREF sysColors[kSysColors];
};

// Returns an object that has no handle yet. The caller either registers it through AddObject or,
// for built-in objects, stores it under a fixed handle.
ObjectPtr MakeBrush(COLORREF c, int style = BS_SOLID) {
  auto o = std::make_shared<GdiObject>(Kind::Brush);
  o->color = c;
  o->brushStyle = style;
  return o;
}

// A width below 1 becomes 1, so CreatePen with width 0 gives a one-pixel pen. The drawing code
// depends on this: DrawRegion takes width 0 to mean that there is no outline.
ObjectPtr MakePen(COLORREF c, int style = PS_SOLID, int width = 1) {
  auto o = std::make_shared<GdiObject>(Kind::Pen);
  o->color = c;
  o->penStyle = style;
  o->penWidth = width < 1 ? 1 : width;
  return o;
}

// The copy stops one byte short of the array. GdiObject zero-fills its LOGFONT, so the last byte
// stays the terminator even when the face name is cut.
ObjectPtr MakeFont(const char* face, LONG height, LONG weight) {
  auto o = std::make_shared<GdiObject>(Kind::Font);
  o->font.lfHeight = height;
  o->font.lfWeight = weight;
  strncpy(o->font.lfFaceName, face, LF_FACESIZE - 1);
  return o;
}

// Builds the table on first use; the language makes this initialisation of a local static happen
// once, even with several threads. Code inside the initialiser must fill t directly and must not
// call AddObject or Object, because they would enter T() again before it has finished.
Table& T() {
  static Table* t = [] {
    auto* t = new Table;  // lives until exit
    memcpy(t->sysColors, kClassicColors, sizeof kClassicColors);
    // The stock flag makes DeleteObject report success without removing the object, and keeps it
    // out of GdiObjectCount.
    auto stock = [&](int i, ObjectPtr o) {
      o->stock = true;
      t->objects[kStockBase + uintptr_t(i) * 4] = o;
    };
    stock(WHITE_BRUSH, MakeBrush(RGB(255, 255, 255)));
    stock(LTGRAY_BRUSH, MakeBrush(RGB(192, 192, 192)));
    stock(GRAY_BRUSH, MakeBrush(RGB(128, 128, 128)));
    stock(DKGRAY_BRUSH, MakeBrush(RGB(64, 64, 64)));
    stock(BLACK_BRUSH, MakeBrush(0));
    stock(NULL_BRUSH, MakeBrush(0, BS_NULL));
    stock(WHITE_PEN, MakePen(RGB(255, 255, 255)));
    stock(BLACK_PEN, MakePen(0));
    stock(NULL_PEN, MakePen(0, PS_NULL));
    stock(OEM_FIXED_FONT, MakeFont("Terminal", 12, FW_NORMAL));
    stock(ANSI_FIXED_FONT, MakeFont("Courier", 13, FW_NORMAL));
    stock(ANSI_VAR_FONT, MakeFont("MS Sans Serif", 13, FW_NORMAL));
    stock(SYSTEM_FONT, MakeFont("System", 13, FW_BOLD));
    stock(DEVICE_DEFAULT_FONT, MakeFont("System", 13, FW_NORMAL));
    stock(SYSTEM_FIXED_FONT, MakeFont("Fixedsys", 13, FW_NORMAL));
    stock(DEFAULT_GUI_FONT, MakeFont("MS Shell Dlg", -11, FW_NORMAL));
    auto pal = std::make_shared<GdiObject>(Kind::Palette);
    for (COLORREF c : {RGB(0, 0, 0), RGB(128, 0, 0), RGB(0, 128, 0), RGB(128, 128, 0), RGB(0, 0, 128),
                       RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0),
                       RGB(0, 255, 0), RGB(255, 255, 0), RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255),
                       RGB(255, 255, 255)})
      pal->entries.push_back(PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0});
    stock(DEFAULT_PALETTE, pal);
    auto dcBrush = MakeBrush(RGB(255, 255, 255));
    // The flag tells the painting code to take the colour from the DC's own dcBrush or dcPen. This
    // one object can therefore serve all DCs, each with a different colour.
    dcBrush->dcBrush = true;
    stock(DC_BRUSH, dcBrush);
    auto dcPen = MakePen(0);
    dcPen->dcBrush = true;
    stock(DC_PEN, dcPen);
    // Each system colour has one permanent brush whose colour must match sysColors. SetSysColors
    // updates the two together.
    for (int i = 0; i < kSysColors; ++i) {
      auto b = MakeBrush(t->sysColors[i]);
      b->stock = true;
      t->objects[kSysBrushBase + uintptr_t(i) * 4] = b;
    }
    auto bmp = std::make_shared<GdiObject>(Kind::Bitmap);
    bmp->stock = true;
    // A one-pixel white monochrome bitmap gives a new DC a valid bitmap handle. SelectObject
    // returns it as the previous bitmap on the first selection, so callers can put it back later.
    bmp->surface = std::make_shared<Surface>(1, 1, 1);
    bmp->surface->pixels[0] = 0xFFFFFF;
    t->objects[kDefaultBitmap] = bmp;
    return t;
  }();
  return *t;
}

HGDIOBJ H(uintptr_t v) { return reinterpret_cast<HGDIOBJ>(v); }

}  // namespace

// The mutex has to be recursive: SetSysColors, for example, holds it while Object takes it again.
std::recursive_mutex& GdiLock() { return T().lock; }

// The result shares ownership, so the object stays usable after the lock is released, even if its
// handle is deleted meanwhile. Fields that can change still need the lock when read.
ObjectPtr Object(HGDIOBJ h) {
  auto& t = T();
  GdiGuard g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

ObjectPtr ObjectOf(HGDIOBJ h, Kind kind) {
  auto o = Object(h);
  return o && o->kind == kind ? o : nullptr;
}

// Handles advance by 4 from 0x21000, so the first two are 0x21000 and 0x21004. No kind is recorded
// in the handle, which is why ObjectOf has to check it.
HGDIOBJ AddObject(ObjectPtr obj) {
  auto& t = T();
  GdiGuard g(t.lock);
  uintptr_t v = t.next;
  t.next += 4;
  t.objects.emplace(v, std::move(obj));
  return H(v);
}

DcPtr Dc(HDC h) {
  auto& t = T();
  GdiGuard g(t.lock);
  auto it = t.dcs.find(reinterpret_cast<uintptr_t>(h));
  return it == t.dcs.end() ? nullptr : it->second;
}

// DcState gives its five object handles no initial value, so they are filled here before the DC
// can be found. Whatever the caller put in them is overwritten. Only the bitmap handle is set:
// target and bounds stay as the caller left them.
HDC AddDc(DcPtr dc) {
  auto& t = T();
  GdiGuard g(t.lock);
  dc->st.pen = H(kStockBase + BLACK_PEN * 4);
  dc->st.brush = H(kStockBase + WHITE_BRUSH * 4);
  dc->st.font = H(kStockBase + SYSTEM_FONT * 4);
  dc->st.bitmap = H(kDefaultBitmap);
  dc->st.palette = H(kStockBase + DEFAULT_PALETTE * 4);
  uintptr_t v = t.nextDc;
  t.nextDc += 4;
  t.dcs.emplace(v, std::move(dc));
  return reinterpret_cast<HDC>(v);
}

// An unknown handle is ignored. A caller that already holds the DcPtr keeps a working context
// until it lets go.
void RemoveDc(HDC h) {
  auto& t = T();
  GdiGuard g(t.lock);
  t.dcs.erase(reinterpret_cast<uintptr_t>(h));
}

ObjectPtr BrushFor(HBRUSH hbr) {
  uintptr_t v = reinterpret_cast<uintptr_t>(hbr);
  // Values 1 to 31 stand for a colour index plus one, so 16 means index 15. Real handles start at
  // 0x20000 and can't be mistaken for these.
  if (v > 0 && v <= kSysColors) return Object(reinterpret_cast<HGDIOBJ>(GetSysColorBrush(static_cast<int>(v - 1))));
  return ObjectOf(hbr, Kind::Brush);
}

// Counts DCs together with objects the program created; built-in objects are left out, so the
// count is 0 before anything is created.
size_t GdiObjectCount() {
  auto& t = T();
  GdiGuard g(t.lock);
  size_t n = t.dcs.size();
  for (auto& [h, o] : t.objects)
    if (!o->stock) ++n;
  return n;
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

HGDIOBJ GetStockObject(int i) {
  // Index 9 is a gap in the stock numbering and has no entry in the table.
  if (i < 0 || i > DC_PEN || i == 9) return nullptr;
  return reinterpret_cast<HGDIOBJ>(0x20000 + uintptr_t(i) * 4);
}

DWORD GetSysColor(int i) {
  // An index out of range gives 0, which is also the value of black, so the result alone can't
  // tell the two apart.
  if (i < 0 || i >= 31) return 0;
  GdiGuard g(GdiLock());
  return T().sysColors[i];
}

HBRUSH GetSysColorBrush(int i) {
  if (i < 0 || i >= 31) return nullptr;
  return reinterpret_cast<HBRUSH>(0x20100 + uintptr_t(i) * 4);
}

// Applies the pairs in order, so the last one wins for a repeated index. Indexes out of range are
// skipped and the call still returns TRUE. With n of 0 the arrays may be null.
BOOL SetSysColors(int n, const INT* which, const COLORREF* values) {
  if (n < 0 || (n && (!which || !values))) return FALSE;
  GdiGuard g(GdiLock());
  for (int k = 0; k < n; ++k) {
    int i = which[k];
    if (i < 0 || i >= 31) continue;
    T().sysColors[i] = values[k];
    // The brush is changed in place, so handles already held or selected into a DC paint with the
    // new colour from then on.
    Object(reinterpret_cast<HGDIOBJ>(GetSysColorBrush(i)))->color = values[k];
  }
  return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // Only the style bits under the mask are checked and kept; higher bits are dropped without an
  // error.
  if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HPEN>(AddObject(MakePen(color, style & PS_STYLE_MASK, width)));
}

HPEN CreatePenIndirect(const LOGPEN* p) {
  return p ? CreatePen(static_cast<int>(p->lopnStyle), p->lopnWidth.x, p->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) { return static_cast<HBRUSH>(AddObject(MakeBrush(color))); }

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = MakeBrush(color, BS_HATCHED);
  b->hatch = hatch;
  return static_cast<HBRUSH>(AddObject(b));
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
  auto bmp = ObjectOf(hbm, Kind::Bitmap);
  if (!bmp) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto b = MakeBrush(0, BS_PATTERN);
  b->pattern = std::make_shared<Surface>(*bmp->surface);  // a copy, as Win32 keeps its own
  return static_cast<HBRUSH>(AddObject(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // This returns the shared stock brush instead of a new one. The caller may still pass it to
    // DeleteObject, which leaves stock objects alone.
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    // For a pattern brush, lbHatch carries the bitmap handle instead of a hatch number.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  auto r = std::make_shared<GdiObject>(Kind::Region);
  // Corners may come in any order: (10, 20, 4, 8) is stored as {4, 8, 10, 20}. SetRectRgn sorts
  // the same way, so a region's rectangle is never reversed.
  r->rect = RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  return static_cast<HRGN>(AddObject(r));
}

HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  auto o = ObjectOf(h, Kind::Region);
  if (!o) return FALSE;
  GdiGuard g(GdiLock());
  o->rect = RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
  return TRUE;
}

int GetRgnBox(HRGN h, LPRECT out) {
  auto o = ObjectOf(h, Kind::Region);
  if (!o || !out) return ERROR;
  GdiGuard g(GdiLock());
  *out = o->rect;
  return IsRectEmpty(out) ? NULLREGION : SIMPLEREGION;
}

BOOL PtInRegion(HRGN h, int x, int y) {
  auto o = ObjectOf(h, Kind::Region);
  if (!o) return FALSE;
  GdiGuard g(GdiLock());
  return PtInRect(&o->rect, POINT{x, y});
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<GdiObject>(Kind::Palette);
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return static_cast<HPALETTE>(AddObject(p));
}

DWORD GetObjectType(HGDIOBJ h) {
  // DCs live in a table of their own, so the object table alone would not recognise them.
  if (auto dc = Dc(reinterpret_cast<HDC>(h))) return dc->memory ? OBJ_MEMDC : OBJ_DC;
  auto o = Object(h);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Palette: return OBJ_PAL;
  }
  return 0;
}

int GetObject(HGDIOBJ h, int c, LPVOID pv) {
  auto o = Object(h);
  if (!o) return 0;
  GdiGuard g(GdiLock());
  // A null buffer asks for the size needed. A buffer that is too small gets nothing and returns 0,
  // so there are no partial copies.
  auto put = [&](const void* data, int size) {
    if (!pv) return size;
    if (c < size) return 0;
    memcpy(pv, data, static_cast<size_t>(size));
    return size;
  };
  switch (o->kind) {
    case Kind::Pen: {
      LOGPEN lp{static_cast<UINT>(o->penStyle), POINT{o->penWidth, 0}, o->color};
      return put(&lp, sizeof lp);
    }
    case Kind::Brush: {
      LOGBRUSH lb{static_cast<UINT>(o->brushStyle), o->color, static_cast<ULONG_PTR>(o->hatch)};
      return put(&lb, sizeof lb);
    }
    case Kind::Font: return put(&o->font, sizeof o->font);
    case Kind::Bitmap: {
      auto& s = *o->surface;
      int bpp = s.bitsPerPixel;
      // The row size is rounded up to whole 16-bit words of the nominal depth: 17 pixels at 1 bit
      // give (17 + 15) / 16 * 2 = 4 bytes. Storage still uses 32 bits per pixel. The pixel pointer
      // is given only for bottom-up surfaces.
      BITMAP bm{0, s.width, s.height, ((s.width * bpp + 15) / 16) * 2, 1, static_cast<WORD>(bpp),
                s.bottomUp ? static_cast<LPVOID>(s.pixels.data()) : nullptr};
      return put(&bm, sizeof bm);
    }
    case Kind::Palette: {
      WORD n = static_cast<WORD>(o->entries.size());
      return put(&n, sizeof n);
    }
    case Kind::Region: return 0;
  }
  return 0;
}

// Returns the handle that was selected before, so the caller can restore it. Regions differ: the
// result is the SelectClipRgn code cast to a handle.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  auto dc = Dc(hdc);
  auto o = Object(h);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  GdiGuard g(GdiLock());
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Pen: old = dc->st.pen; dc->st.pen = h; break;
    case Kind::Brush: old = dc->st.brush; dc->st.brush = h; break;
    case Kind::Font: old = dc->st.font; dc->st.font = h; break;
    case Kind::Bitmap:
      // Only a memory DC draws into a bitmap. For other DCs this returns null and leaves the last
      // error untouched.
      if (!dc->memory) return nullptr;
      old = dc->st.bitmap;
      dc->st.bitmap = h;
      // The target and bounds must change together with the handle, since Painter takes its
      // surface and clip from them and not from the bitmap handle.
      dc->target = o->surface;
      dc->bounds = RECT{0, 0, o->surface->width, o->surface->height};
      break;
    case Kind::Region:
      return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    case Kind::Palette: old = dc->st.palette; dc->st.palette = h; break;
  }
  return old;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL) { return static_cast<HPALETTE>(SelectObject(hdc, pal)); }
// Surfaces store full colours rather than palette indexes, so there are no entries to remap and
// the count is 0.
UINT RealizePalette(HDC) { return 0; }
COLORREF GetNearestColor(HDC, COLORREF c) { return c & 0xFFFFFF; }

BOOL DeleteObject(HGDIOBJ h) {
  auto& t = T();
  GdiGuard g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second->stock) return TRUE;
  // An object selected into a DC stays there until replaced, as Win32 refuses to delete it.
  for (auto& [k, dc] : t.dcs) {
    auto& s = dc->st;
    if (s.pen == h || s.brush == h || s.font == h || s.bitmap == h || s.palette == h) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  // This drops only the table's reference. FillRect, for one, fetches its brush before it takes
  // the lock, and its own pointer keeps that brush alive until it is done.
  t.objects.erase(it);
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = Dc(hdc);
  if (!dc) return nullptr;
  GdiGuard g(GdiLock());
  switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->st.bitmap;
    case OBJ_PAL: return dc->st.palette;
  }
  return nullptr;
}

// The colour is kept in the DC whether or not DC_BRUSH is selected, and takes effect when a brush
// with the dcBrush flag is painted.
COLORREF SetDCBrushColor(HDC hdc, COLORREF c) {
  auto dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  GdiGuard g(GdiLock());
  COLORREF old = dc->st.dcBrush;
  dc->st.dcBrush = c;
  return old;
}

COLORREF SetDCPenColor(HDC hdc, COLORREF c) {
  auto dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  GdiGuard g(GdiLock());
  COLORREF old = dc->st.dcPen;
  dc->st.dcPen = c;
  return old;
}
