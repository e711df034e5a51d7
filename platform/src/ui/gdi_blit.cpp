// Bitmaps, block transfers with raster operations, alpha blending and DIB conversion.
#include <algorithm>
#include <cstring>

#include "gdi_impl.h"
#include "platform/errors.h"

namespace km::platform::ui {

// Moves pixels between surfaces, caller memory and DIBs, holding each pixel as a 32-bit word with
// red, green and blue in the low 24 bits. PatBlt, BitBlt, StretchBlt and the DIB-to-device calls
// all end in Transfer, which finds a source pixel for each destination pixel and merges the two
// with Rop3. DIB input passes ParseDib, which checks the header and prepares the colour table,
// before DibPixel reads from it. TransparentBlt and AlphaBlend run loops of their own, since they
// use no raster operation. Access to the surface of an existing DC or bitmap happens under the GDI
// lock.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
  auto o = ObjectOf(bitmap, Kind::Bitmap);
  if (!o) return CLR_INVALID;
  GdiGuard g(GdiLock());
  if (!o->surface->Inside(x, y)) return CLR_INVALID;
  return ToColor(o->surface->Get(x, y));
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

namespace {

// The ternary raster operation on 24-bit pixels: bit i of the operation's index byte is the
// result for pattern, source, destination bits p*4 + s*2 + d.
uint32_t Rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  // These shortcuts give the same result as the loop below without its eight steps per pixel.
  switch (code) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x5A: return p ^ d;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    // Selects the bit positions where pattern, source and destination form the combination i, for
    // all 24 bits at once. Code 0xC0 has bits 6 and 7 set, and the two terms together reduce to p
    // & s.
    uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= m;
  }
  // The complements above also set the top byte, which is no part of the colour.
  return r & 0xFFFFFF;
}

// The result depends on the source if flipping s changes some bit of the code. Bits 2, 3, 6 and 7
// have s = 1 and are shifted onto their partners 0, 1, 4 and 5: 0xCC compares 0x33 with 0 and
// needs a source, 0xF0 compares 0x30 with 0x30 and does not.
bool UsesSource(DWORD rop) {
  uint8_t c = static_cast<uint8_t>(rop >> 16);
  return ((c >> 2) & 0x33) != (c & 0x33);
}

// The same test for the pattern, whose bit separates the high half of the code from the low half.
bool UsesPattern(DWORD rop) {
  uint8_t c = static_cast<uint8_t>(rop >> 16);
  return ((c >> 4) & 0x0F) != (c & 0x0F);
}

struct Dib {
  // Points into the caller's BITMAPINFO, so a Dib must not outlive it.
  const BITMAPINFOHEADER* h = nullptr;
  int width = 0, height = 0, bpp = 0;
  bool bottomUp = false;
  size_t stride = 0;
  // Filled for depths up to 8, with exactly 2^bpp entries so that DibPixel can index it unchecked.
  std::vector<uint32_t> table;
  // The 5-5-5 layout that 16-bit pixels have when the header gives no masks.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
};

// Position of the lowest set bit: 0x7C00 gives 10. The test of m ends the loop for an empty mask.
int MaskShift(uint32_t m) {
  int s = 0;
  while (m && !(m & 1)) {
    m >>= 1;
    ++s;
  }
  return s;
}

// Stretches a channel that is already shifted down to 0..255, with rounding: 16 under a 5-bit mask
// gives (4080 + 15) / 31 = 132. An empty mask gives 0 instead of a division by zero.
uint32_t Scale(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  uint32_t max = mask >> MaskShift(mask);
  return max ? (v * 255 + max / 2) / max : 0;
}

// Reads a BITMAPINFO; false for a header the layer does not take.
bool ParseDib(const BITMAPINFO* bmi, UINT usage, HDC hdc, Dib& out) {
  if (!bmi) return false;
  const auto& h = bmi->bmiHeader;
  // A negative height is valid and means that the rows run from the top.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65536 ||
      std::abs(h.biHeight) > 65536)
    return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return false;
  out.h = &h;
  out.width = h.biWidth;
  out.height = std::abs(h.biHeight);
  out.bottomUp = h.biHeight > 0;
  out.bpp = bpp;
  // DIB rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits and take 16 bytes.
  out.stride = ((static_cast<size_t>(out.width) * static_cast<size_t>(bpp) + 31) / 32) * 4;
  // Steps by biSize and not by the structure size, because longer headers pass the check above and
  // their colour table follows the whole header.
  const uint8_t* after = reinterpret_cast<const uint8_t*>(bmi) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    memcpy(out.masks, after, sizeof out.masks);
  } else if (bpp == 32) {
    out.masks[0] = 0xFF0000;
    out.masks[1] = 0x00FF00;
    out.masks[2] = 0x0000FF;
  }
  if (bpp <= 8) {
    // A biClrUsed of 0 stands for the full table, and a count that is too large is capped at
    // 2^bpp.
    size_t n = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << bpp) : size_t(1) << bpp;
    ObjectPtr pal;
    if (usage == DIB_PAL_COLORS) pal = ObjectOf(GetCurrentObject(hdc, OBJ_PAL), Kind::Palette);
    for (size_t i = 0; i < n; ++i) {
      if (usage == DIB_PAL_COLORS) {
        // With DIB_PAL_COLORS the table holds 16-bit indices into the palette selected in hdc.
        // Without a palette, or with an index past its end, the entry becomes black.
        WORD idx;
        memcpy(&idx, after + i * 2, 2);
        PALETTEENTRY e = pal && idx < pal->entries.size() ? pal->entries[idx] : PALETTEENTRY{0, 0, 0, 0};
        out.table.push_back((uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue);
      } else {
        RGBQUAD q;
        memcpy(&q, after + i * 4, 4);
        out.table.push_back((uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
      }
    }
    // Pads a short table with black, so a pixel value above biClrUsed still finds an entry.
    out.table.resize(size_t(1) << bpp, 0);
  }
  return true;
}

// One pixel of a DIB row (row counted from the top of the image).
uint32_t DibPixel(const Dib& d, const uint8_t* bits, int x, int row) {
  const uint8_t* line = bits + d.stride * size_t(d.bottomUp ? d.height - 1 - row : row);
  switch (d.bpp) {
    // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1. With 4 bits per pixel,
    // even x takes the high half of the byte.
    case 1: return d.table[(line[x >> 3] >> (7 - (x & 7))) & 1];
    case 4: return d.table[(line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
    case 8: return d.table[line[x]];
    case 16: {
      uint32_t v = line[2 * x] | (uint32_t(line[2 * x + 1]) << 8);
      return (Scale((v & d.masks[0]) >> MaskShift(d.masks[0]), d.masks[0]) << 16) |
             (Scale((v & d.masks[1]) >> MaskShift(d.masks[1]), d.masks[1]) << 8) |
             Scale((v & d.masks[2]) >> MaskShift(d.masks[2]), d.masks[2]);
    }
    // The bytes in memory are blue, green, red.
    case 24: return (uint32_t(line[3 * x + 2]) << 16) | (uint32_t(line[3 * x + 1]) << 8) | line[3 * x];
    case 32: {
      uint32_t v;
      memcpy(&v, line + 4 * x, 4);
      if (d.h->biCompression == BI_BITFIELDS)
        return (((v & d.masks[0]) >> MaskShift(d.masks[0])) << 16) | (((v & d.masks[1]) >> MaskShift(d.masks[1])) << 8) |
               ((v & d.masks[2]) >> MaskShift(d.masks[2]));
      return v;  // alpha kept for AlphaBlend
    }
  }
  return 0;
}

SurfacePtr DecodeDib(const Dib& d, const uint8_t* bits) {
  auto s = std::make_shared<Surface>(d.width, d.height);
  for (int y = 0; y < d.height; ++y) {
    uint32_t* row = s->Row(y);
    for (int x = 0; x < d.width; ++x) row[x] = DibPixel(d, bits, x, y);
  }
  return s;
}

// The source surface of a DC as a transfer reads it.
struct Source {
  // Shares ownership, so the pixels stay alive for the whole transfer even if the DC goes away.
  SurfacePtr surface;
  // Added to device coordinates to reach the position on the surface; zero for a decoded DIB.
  POINT origin;
  // The colour that turns white when a colour source is copied to a monochrome destination.
  COLORREF bk;
};

bool SourceOf(HDC hdcSrc, Source& out) {
  auto dc = Dc(hdcSrc);
  if (!dc) return false;
  out.surface = dc->target;
  out.origin = dc->origin;
  out.bk = dc->st.bk;
  return true;
}

// Transfers a stretched source rectangle (device coordinates of each DC) with a raster op.
BOOL Transfer(HDC hdcDest, int xd, int yd, int wd, int hd, const Source* src, int xs, int ys, int ws, int hs,
              DWORD rop) {
  auto dc = Dc(hdcDest);
  if (!dc) return FALSE;
  GdiGuard g(GdiLock());
  Painter p(*dc);
  ObjectPtr brush = ObjectOf(dc->st.brush, Kind::Brush);
  // Only the destination is converted here; callers pass source coordinates that are already
  // device coordinates.
  POINT o = ToDevice(*dc, xd, yd);
  // Must be worked out before the sizes lose their signs. Two negative widths cancel out, so just
  // one of them mirrors the image.
  bool flipX = (wd < 0) != (ws < 0), flipY = (hd < 0) != (hs < 0);
  if (wd < 0) {
    // Turns the rectangle around: x = 50 with width -10 becomes x = 40 with width 10.
    o.x += wd;
    wd = -wd;
  }
  if (hd < 0) {
    o.y += hd;
    hd = -hd;
  }
  if (ws < 0) {
    xs += ws;
    ws = -ws;
  }
  if (hs < 0) {
    ys += hs;
    hs = -hs;
  }
  if (!wd || !hd || (src && (!ws || !hs))) return TRUE;
  bool destMono = dc->target->bitsPerPixel == 1;
  bool srcMono = src && src->surface->bitsPerPixel == 1;
  bool needPattern = UsesPattern(rop);
  for (int j = 0; j < hd; ++j) {
    int sy = p.Sy(o.y + j);
    // The clip is in surface coordinates, so the row is mapped first and tested before it is
    // fetched.
    if (sy < p.clip.top || sy >= p.clip.bottom) continue;
    uint32_t* row = dc->target->Row(sy);
    for (int i = 0; i < wd; ++i) {
      int sx = p.Sx(o.x + i);
      if (sx < p.clip.left || sx >= p.clip.right) continue;
      uint32_t s = 0;
      if (src) {
        // Takes the nearest source pixel without averaging. Shrinking 8 columns to 4 reads 0, 2,
        // 4, 6, and mirrored 6, 4, 2, 0.
        int u = xs + (flipX ? wd - 1 - i : i) * ws / wd, v = ys + (flipY ? hd - 1 - j : j) * hs / hd;
        int ux = u + src->origin.x, vy = v + src->origin.y;
        // Where the source has no pixel, the destination keeps its old one.
        if (!src->surface->Inside(ux, vy)) continue;
        s = src->surface->Get(ux, vy) & 0xFFFFFF;
        // Monochrome to colour uses the destination DC's colours, background for set pixels and
        // text for clear ones. The other way round, pixels equal to the source DC's background
        // become white and the rest black, which is how masks are made.
        if (srcMono && !destMono) s = s ? ToPixel(dc->st.bk) : ToPixel(dc->st.text);
        else if (!srcMono && destMono) s = s == ToPixel(src->bk) ? 0xFFFFFF : 0;
      }
      uint32_t pat = 0;
      if (needPattern && brush) {
        bool draw;
        pat = p.BrushPixel(*brush, sx, sy, &draw);
      }
      uint32_t r = Rop3(rop, pat, s, row[sx] & 0xFFFFFF);
      // Keeps the rule that a monochrome surface holds nothing but 0 and 0xFFFFFF.
      if (destMono) r = r ? 0xFFFFFF : 0;
      row[sx] = r;
    }
  }
  return TRUE;
}

}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  // There is no source to read here: SRCCOPY fails, PATCOPY passes.
  if (UsesSource(rop)) return FALSE;
  return Transfer(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop);
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  // Tested before the source DC is looked up, so hdcSrc may be null for operations such as
  // PATCOPY.
  if (!UsesSource(rop)) return Transfer(hdc, x, y, cx, cy, nullptr, 0, 0, 0, 0, rop);
  Source s;
  auto sdc = Dc(hdcSrc);
  if (!sdc || !SourceOf(hdcSrc, s)) return FALSE;
  // Applies the source DC's window and viewport origins; Transfer adds the surface origin later.
  POINT o = ToDevice(*sdc, x1, y1);
  return Transfer(hdc, x, y, cx, cy, &s, o.x, o.y, cx, cy, rop);
}

// Works like BitBlt with a separate source size, which is what allows scaling and mirroring.
BOOL StretchBlt(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop) {
  if (!UsesSource(rop)) return Transfer(hdcDest, xd, yd, wd, hd, nullptr, 0, 0, 0, 0, rop);
  Source s;
  auto sdc = Dc(hdcSrc);
  if (!sdc || !SourceOf(hdcSrc, s)) return FALSE;
  POINT o = ToDevice(*sdc, xs, ys);
  return Transfer(hdcDest, xd, yd, wd, hd, &s, o.x, o.y, ws, hs, rop);
}

BOOL TransparentBlt(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs,
                    UINT transparent) {
  auto dc = Dc(hdcDest);
  auto sdc = Dc(hdcSrc);
  // Sizes must be positive, as this loop does no mirroring and divides by wd and hd.
  if (!dc || !sdc || wd <= 0 || hd <= 0 || ws <= 0 || hs <= 0) return FALSE;
  GdiGuard g(GdiLock());
  Painter p(*dc);
  POINT o = ToDevice(*dc, xd, yd), so = ToDevice(*sdc, xs, ys);
  // Converted to the surface's pixel format once, so that it compares directly with the masked
  // source pixels.
  uint32_t key = ToPixel(transparent);
  for (int j = 0; j < hd; ++j)
    for (int i = 0; i < wd; ++i) {
      int ux = so.x + i * ws / wd + sdc->origin.x, vy = so.y + j * hs / hd + sdc->origin.y;
      if (!sdc->target->Inside(ux, vy)) continue;
      uint32_t s = sdc->target->Get(ux, vy) & 0xFFFFFF;
      if (s != key) p.Plot(o.x + i, o.y + j, s, R2_COPYPEN);
    }
  return TRUE;
}

BOOL AlphaBlend(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs,
                BLENDFUNCTION f) {
  auto dc = Dc(hdcDest);
  auto sdc = Dc(hdcSrc);
  if (!dc || !sdc || wd <= 0 || hd <= 0 || ws <= 0 || hs <= 0 || f.BlendOp != AC_SRC_OVER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GdiGuard g(GdiLock());
  Painter p(*dc);
  POINT o = ToDevice(*dc, xd, yd), so = ToDevice(*sdc, xs, ys);
  if (so.x < 0 || so.y < 0 || so.x + ws > sdc->target->width || so.y + hs > sdc->target->height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint32_t ca = f.SourceConstantAlpha;
  bool perPixel = (f.AlphaFormat & AC_SRC_ALPHA) != 0;
  for (int j = 0; j < hd; ++j) {
    int sy = p.Sy(o.y + j);
    if (sy < p.clip.top || sy >= p.clip.bottom) continue;
    uint32_t* row = dc->target->Row(sy);
    for (int i = 0; i < wd; ++i) {
      int sx = p.Sx(o.x + i);
      if (sx < p.clip.left || sx >= p.clip.right) continue;
      uint32_t s = sdc->target->Get(so.x + sdc->origin.x + i * ws / wd, so.y + sdc->origin.y + j * hs / hd);
      uint32_t d = row[sx];
      uint32_t out = 0;
      // Source colours are premultiplied when the source carries alpha, as AlphaBlend expects.
      uint32_t a = perPixel ? ((s >> 24) * ca + 127) / 255 : ca;
      for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t sc = (s >> shift) & 0xFF, dcn = (d >> shift) & 0xFF;
        // The constant alpha scales colour and pixel alpha alike. With a channel of 128, alpha
        // 128, constant 255 and destination 200 the sum is 128 + 100 = 228. Without pixel alpha,
        // source 100 over 200 at constant 128 gives 150. Adding 127 rounds to nearest.
        uint32_t v = perPixel ? (sc * ca + 127) / 255 + (dcn * (255 - a) + 127) / 255
                              : (sc * ca + dcn * (255 - ca) + 127) / 255;
        // A source that is not premultiplied can exceed 255 and would spill into the next channel.
        out |= std::min<uint32_t>(v, 255) << shift;
      }
      // The top byte of the destination becomes 0, whatever it held before.
      row[sx] = out;
    }
  }
  return TRUE;
}

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (w <= 0 || h <= 0 || w > 65536 || h > 65536 || planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<GdiObject>(Kind::Bitmap);
  // 24-bit input is widened, so surfaces made here have either 1 or 32 bits per pixel.
  o->surface = std::make_shared<Surface>(w, h, bpp == 1 ? 1 : 32);
  if (bits) {
    const auto* b = static_cast<const uint8_t*>(bits);
    // 17 monochrome pixels take 4 bytes per row.
    size_t stride = ((size_t(w) * bpp + 15) / 16) * 2;  // device bitmap rows are WORD aligned
    for (int y = 0; y < h; ++y) {
      const uint8_t* line = b + stride * size_t(y);
      uint32_t* row = o->surface->Row(y);
      for (int x = 0; x < w; ++x) {
        if (bpp == 1) row[x] = (line[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFF : 0;
        else if (bpp == 24) row[x] = (uint32_t(line[3 * x + 2]) << 16) | (uint32_t(line[3 * x + 1]) << 8) | line[3 * x];
        else memcpy(&row[x], line + 4 * x, 4);
      }
    }
  }
  return static_cast<HBITMAP>(AddObject(o));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  auto dc = Dc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  bool mono = dc->memory && dc->target->bitsPerPixel == 1;  // a fresh memory DC holds a mono bitmap
  // Raises sizes below 1 to 1, which CreateBitmap would otherwise refuse.
  return CreateBitmap(std::max(cx, 1), std::max(cy, 1), 1, mono ? 1 : 32, nullptr);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** ppvBits, HANDLE, DWORD) {
  Dib d;
  // Cleared before the checks, so the caller sees null after a failure.
  if (ppvBits) *ppvBits = nullptr;
  if (!ParseDib(bmi, usage, hdc, d)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<GdiObject>(Kind::Bitmap);
  if (d.bpp == 32 && bmi->bmiHeader.biCompression == BI_RGB) {
    o->surface = std::make_shared<Surface>(d.width, d.height);
    // The caller writes rows in the order of its header, so the surface must use the same order.
    o->surface->bottomUp = d.bottomUp;
    // Hands out the surface's own memory, so writes through it need no further call. It belongs to
    // the bitmap and must not be freed by the caller.
    if (ppvBits) *ppvBits = o->surface->pixels.data();
    return static_cast<HBITMAP>(AddObject(o));
  }
  SetLastError(ERROR_NOT_SUPPORTED);  // other depths: CreateDIBitmap and SetDIBits/GetDIBits
  return nullptr;
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  auto o = ObjectOf(hbm, Kind::Bitmap);
  Dib d;
  if (!o || !bits || !ParseDib(bmi, usage, hdc, d)) return 0;
  GdiGuard g(GdiLock());
  auto& s = *o->surface;
  // The DIB must match the bitmap in both directions; a different size copies nothing.
  if (d.width != s.width || d.height != s.height) return 0;
  // Scan lines are counted from the bottom of a bottom-up DIB and from the top otherwise.
  int done = 0;
  for (UINT k = 0; k < lines && start + k < static_cast<UINT>(d.height); ++k) {
    int scan = static_cast<int>(start + k);
    // With height 10 in a bottom-up DIB, scan 2 lands on row 7.
    int row = d.bottomUp ? d.height - 1 - scan : scan;
    // bits points at scan start, not at scan 0, so the offset counts from k.
    const uint8_t* b = static_cast<const uint8_t*>(bits) + d.stride * k;
    // Describes this scan as a top-down image of one row, or DibPixel would apply the bottom-up
    // flip a second time.
    Dib one = d;
    one.height = 1;
    one.bottomUp = false;
    uint32_t* dst = s.Row(row);
    for (int x = 0; x < d.width; ++x) {
      uint32_t v = DibPixel(one, b, x, 0);
      dst[x] = s.bitsPerPixel == 1 ? ((v & 0xFFFFFF) ? 0xFFFFFF : 0) : v;
    }
    ++done;
  }
  return done;
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* h, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) {
  if (!h || h->biWidth <= 0 || h->biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP bm = CreateBitmap(h->biWidth, std::abs(h->biHeight), 1, 32, nullptr);
  // bmi must give the same size as h, since SetDIBits copies nothing otherwise.
  if (bm && (init & CBM_INIT) && bits) SetDIBits(hdc, bm, 0, static_cast<UINT>(std::abs(h->biHeight)), bits, bmi, usage);
  return bm;
}

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi, UINT) {
  auto o = ObjectOf(hbm, Kind::Bitmap);
  if (!o || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  GdiGuard g(GdiLock());
  auto& s = *o->surface;
  auto& h = bmi->bmiHeader;
  if (!bits) {
    // Without a buffer the call is a query: a bit count of 0 asks for the header to be filled in,
    // another value just returns the number of rows.
    if (h.biBitCount == 0) {
      h.biWidth = s.width;
      h.biHeight = s.height;
      h.biPlanes = 1;
      h.biBitCount = static_cast<WORD>(s.bitsPerPixel);
      h.biCompression = BI_RGB;
      h.biSizeImage = static_cast<DWORD>(((size_t(s.width) * s.bitsPerPixel + 31) / 32) * 4 * size_t(s.height));
      return 1;
    }
    return s.height;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  // Only the sign of biHeight counts; rows and stride follow the bitmap's own size, so the buffer
  // must be large enough for that.
  bool bottomUp = h.biHeight > 0;
  size_t stride = ((size_t(s.width) * bpp + 31) / 32) * 4;
  // Colour tables: black and white for 1 bit, a 6x6x6 cube for 8 bits.
  if (bpp == 1) {
    // The caller must leave room behind the header for the table: 2 entries here, 256 for 8 bits.
    bmi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    (&bmi->bmiColors[0])[1] = RGBQUAD{255, 255, 255, 0};
  } else if (bpp == 8) {
    for (int i = 0; i < 216; ++i)
      (&bmi->bmiColors[0])[i] = RGBQUAD{BYTE((i % 6) * 51), BYTE((i / 6 % 6) * 51), BYTE((i / 36) * 51), 0};
    for (int i = 216; i < 256; ++i) (&bmi->bmiColors[0])[i] = RGBQUAD{0, 0, 0, 0};
  }
  int done = 0;
  for (UINT k = 0; k < lines && start + k < static_cast<UINT>(s.height); ++k) {
    int scan = static_cast<int>(start + k);
    int row = bottomUp ? s.height - 1 - scan : scan;
    uint8_t* line = static_cast<uint8_t*>(bits) + stride * k;
    // The 1-bit case only sets bits, so the row must start at zero; this also clears the padding.
    memset(line, 0, stride);
    const uint32_t* src = s.Row(row);
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = src[x];
      uint8_t r = (v >> 16) & 0xFF, gg = (v >> 8) & 0xFF, b = v & 0xFF;
      switch (bpp) {
        case 1:
          // White from an average of 128 upward, as 384 is 3 * 128.
          if (r + gg + b >= 384) line[x >> 3] |= uint8_t(0x80 >> (x & 7));
          break;
        // Rounds each channel to the nearest of six levels: (255, 128, 0) gives 5 * 36 + 3 * 6 + 0
        // = 198, which the table holds as (255, 153, 0).
        case 8: line[x] = uint8_t((r + 25) / 51 * 36 + (gg + 25) / 51 * 6 + (b + 25) / 51); break;
        case 24:
          line[3 * x] = b;
          line[3 * x + 1] = gg;
          line[3 * x + 2] = r;
          break;
        case 32: memcpy(line + 4 * x, &v, 4); break;
      }
    }
    ++done;
  }
  return done;
}

int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  Dib d;
  if (!bits || !ParseDib(bmi, usage, hdc, d)) return 0;
  // Decoding resolves the row order, so Transfer sees an ordinary surface with the top row first.
  Source src{DecodeDib(d, static_cast<const uint8_t*>(bits)), POINT{0, 0}, 0xFFFFFF};
  // The source rectangle of a bottom-up DIB is measured from its lower-left corner.
  int top = d.bottomUp ? d.height - ys - hs : ys;
  // In a bottom-up DIB of height 100, ys = 10 and hs = 20 give top = 70.
  if (!Transfer(hdc, xd, yd, wd, hd, &src, xs, top, ws, hs, rop)) return 0;
  return std::abs(hs);
}

int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
  Dib d;
  if (!bits || !ParseDib(bmi, usage, hdc, d) || startScan != 0) return 0;
  if (lines < static_cast<UINT>(d.height)) return 0;  // band-wise transfers are not used here
  Source src{DecodeDib(d, static_cast<const uint8_t*>(bits)), POINT{0, 0}, 0xFFFFFF};
  int top = d.bottomUp ? d.height - ys - static_cast<int>(h) : ys;
  // Passes the same size for source and destination, so nothing is scaled.
  if (!Transfer(hdc, xd, yd, static_cast<int>(w), static_cast<int>(h), &src, xs, top, static_cast<int>(w),
                static_cast<int>(h), SRCCOPY))
    return 0;
  return static_cast<int>(lines);
}
