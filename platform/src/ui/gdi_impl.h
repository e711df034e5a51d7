// Private: drawing objects, surfaces and device contexts behind the GDI handles.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/text.h"

namespace km::platform::ui {

// A 32-bit surface: pixels 0x00RRGGBB (bytes B, G, R, 0 in memory, as a 32-bit DIB), rows
// top-down unless it views a bottom-up DIB section.
struct Surface {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;  // nominal depth: 1 for monochrome bitmaps
  std::vector<uint32_t> pixels;
  bool bottomUp = false;

  Surface(int w, int h, int bpp = 32) : width(w), height(h), bitsPerPixel(bpp), pixels(size_t(w) * size_t(h), 0) {}
  uint32_t* Row(int y) { return pixels.data() + size_t(bottomUp ? height - 1 - y : y) * size_t(width); }
  uint32_t Get(int x, int y) { return Row(y)[x]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};
using SurfacePtr = std::shared_ptr<Surface>;

inline uint32_t ToPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
inline COLORREF ToColor(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

enum class Kind { Pen, Brush, Font, Bitmap, Region, Palette };

struct GdiObject {
  explicit GdiObject(Kind k) : kind(k) {}
  Kind kind;
  bool stock = false;
  // Pen.
  int penStyle = PS_SOLID;
  int penWidth = 1;
  COLORREF color = 0;  // pen and brush colour
  // Brush.
  int brushStyle = BS_SOLID;
  int hatch = 0;
  SurfacePtr pattern;
  bool dcBrush = false;  // DC_BRUSH / DC_PEN follow the DC's colours
  // Font.
  LOGFONT font{};
  // Bitmap.
  SurfacePtr surface;
  // Region (one rectangle).
  RECT rect{};
  // Palette.
  std::vector<PALETTEENTRY> entries;
};
using ObjectPtr = std::shared_ptr<GdiObject>;

struct DcState {
  HGDIOBJ pen, brush, font, bitmap, palette;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT textAlign = 0;
  int stretchMode = BLACKONWHITE;
  POINT pos{0, 0};
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT brushOrg{0, 0};
  bool hasClip = false;
  RECT clip{};  // device coordinates
  COLORREF dcBrush = 0xFFFFFF;
  COLORREF dcPen = 0;
};

struct DeviceContext {
  HWND hwnd = nullptr;     // window DCs
  bool memory = false;
  SurfacePtr target;
  POINT origin{0, 0};      // device (0,0) on the surface
  RECT bounds{};           // drawable part of the surface
  DcState st;
  std::vector<DcState> saved;
};
using DcPtr = std::shared_ptr<DeviceContext>;

std::recursive_mutex& GdiLock();
using GdiGuard = std::lock_guard<std::recursive_mutex>;

ObjectPtr Object(HGDIOBJ h);
ObjectPtr ObjectOf(HGDIOBJ h, Kind kind);
HGDIOBJ AddObject(ObjectPtr obj);
DcPtr Dc(HDC h);
HDC AddDc(DcPtr dc);
void RemoveDc(HDC h);

// The brush a FillRect-style call means: a real brush, or COLOR_* + 1.
ObjectPtr BrushFor(HBRUSH hbr);

// Drawing into a DC (lock held). Coordinates are device coordinates.
struct Painter {
  DeviceContext& dc;
  RECT clip;  // on the surface
  explicit Painter(DeviceContext& d);
  bool Visible(int sx, int sy) const { return sx >= clip.left && sx < clip.right && sy >= clip.top && sy < clip.bottom; }
  // Device -> surface.
  int Sx(int dx) const { return dx + dc.origin.x; }
  int Sy(int dy) const { return dy + dc.origin.y; }
  void Plot(int dx, int dy, uint32_t pixel, int rop2);
  void PlotBrush(int dx, int dy, const GdiObject& brush, int rop2);
  void FillSpan(int dx0, int dx1, int dy, const GdiObject& brush, int rop2);
  uint32_t BrushPixel(const GdiObject& brush, int sx, int sy, bool* draw) const;
};

// Logical -> device.
POINT ToDevice(const DeviceContext& dc, int x, int y);
uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dst);

// Window surfaces (one per top-level window, sized to it) and the screen.
SurfacePtr SurfaceForTopLevel(HWND top);
SurfacePtr ScreenSurface();
void DropWindowSurface(HWND top);

// The built-in font.
struct FontMetrics {
  int scale;
  bool bold;
  int cellW, cellH, ascent;
};
FontMetrics MetricsOf(const LOGFONT& lf);
const LOGFONT& SelectedFont(const DeviceContext& dc);
// 9 rows of 5 bits (bit 4 leftmost) for rows 3 to 11 of the cell; null outside 0x20..0x7E.
const uint8_t* Glyph(unsigned char c);

}  // namespace km::platform::ui
