// Icons, cursors and bitmaps from resources, the system's own icons and cursors, and drawing
// icons.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "gdi_impl.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"
#include "resources_impl.h"

namespace km::platform::ui {
namespace {

// Copying this record copies the bitmap handles, not the pixels. The colour bitmap may be null,
// and then the mask alone gives the shape.
struct Icon {
  bool isIcon = true;
  POINT hotspot{0, 0};
  HBITMAP color = nullptr;  // 32-bit; alpha bytes kept when the image has them
  HBITMAP mask = nullptr;   // monochrome: 1 = transparent
  bool shared = false;      // loaded icons and cursors are shared and never destroyed
};

struct Icons {
  // Guards the icon records, the cache of loaded images and the counter. It is not recursive, so
  // Add and Get must be called without it.
  std::mutex lock;
  std::map<uintptr_t, Icon> icons;
  std::map<std::pair<HMODULE, std::string>, HICON> loaded;
  uintptr_t next = 0x50000;
};

Icons& Table() {
  static Icons* t = new Icons;  // lives until exit
  return *t;
}

// The table takes over the record's bitmaps; DestroyIcon deletes them later unless the icon is
// shared.
HICON Add(const Icon& icon) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t v = t.next;
  t.next += 4;
  t.icons[v] = icon;
  return reinterpret_cast<HICON>(v);
}

// Copies the record out so that callers work without the lock. The bitmaps still belong to the
// table, and `out` stays untouched on failure.
bool Get(HICON h, Icon& out) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.icons.end()) return false;
  out = it->second;
  return true;
}

// A packed DIB checked against its size: header, colour table, then the bits.
bool CheckDib(const uint8_t* data, uint32_t size, int heightDivisor, const BITMAPINFO** info, const uint8_t** bits,
              int* width, int* height) {
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  // Copied out, as the bytes may not be aligned for the structure.
  BITMAPINFOHEADER h;
  memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biWidth > 4096 || h.biHeight == 0 ||
      std::abs(h.biHeight) > 8192)
    return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // A zero count means a full table: 4 bits per pixel give 16 colours, 64 bytes. A larger count
  // than the depth allows is cut to that maximum.
  size_t colors = bpp <= 8 ? (h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << bpp) : size_t(1) << bpp) : 0;
  // Three 4-byte channel masks stand where the colour table would be, so with a 40-byte header the
  // bits start at 52.
  if (h.biCompression == BI_BITFIELDS) colors = 3;
  else if (h.biCompression != BI_RGB) return false;
  size_t offset = h.biSize + colors * 4;
  // An icon's header height counts the colour rows and the mask rows together, so its callers pass
  // 2: a height of 64 means 32 rows.
  int rows = std::abs(h.biHeight) / heightDivisor;
  // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, which take 8 words or 32 bytes.
  size_t stride = ((size_t(h.biWidth) * bpp + 31) / 32) * 4;
  if (rows <= 0 || offset + stride * size_t(rows) > size) return false;
  *info = reinterpret_cast<const BITMAPINFO*>(data);
  *bits = data + offset;
  *width = h.biWidth;
  *height = rows;
  return true;
}

// A 32-bit bitmap from a packed DIB (the first `rows` rows when an icon's mask follows).
HBITMAP BitmapFromDib(const BITMAPINFO* info, const uint8_t* bits, int w, int h) {
  // `bits` must point into the same buffer as `info`, behind the header, as CheckDib sets them.
  // The copy lets the height change without touching the resource.
  std::vector<uint8_t> header(reinterpret_cast<const uint8_t*>(info),
                              bits);  // header and colour table as they are
  auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
  BITMAPINFOHEADER copy;
  memcpy(&copy, hdr, sizeof copy);
  // The sign gives the row order and must be kept; only the count changes, to leave out an icon's
  // mask rows.
  copy.biHeight = copy.biHeight < 0 ? -h : h;
  memcpy(hdr, &copy, sizeof copy);
  HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
  SetDIBits(nullptr, bmp, 0, static_cast<UINT>(h), bits, reinterpret_cast<const BITMAPINFO*>(header.data()),
            DIB_RGB_COLORS);
  return bmp;
}

HICON IconFromImage(const uint8_t* data, uint32_t size, bool isIcon) {
  POINT hot{0, 0};
  if (!isIcon) {
    if (size < 4) return nullptr;
    // A cursor image starts with its hotspot as two little-endian 16-bit numbers, before the DIB:
    // bytes 5, 0, 7, 0 mean (5, 7).
    hot = POINT{data[0] | (data[1] << 8), data[2] | (data[3] << 8)};
    data += 4;
    size -= 4;
  }
  const BITMAPINFO* info;
  const uint8_t* bits;
  int w, h;
  if (!CheckDib(data, size, 2, &info, &bits, &w, &h)) return nullptr;
  int bpp = info->bmiHeader.biBitCount;
  size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  size_t maskStride = ((size_t(w) + 31) / 32) * 4;
  // The mask follows the colour rows directly, one bit per pixel, with rows padded to 4 bytes.
  // CheckDib has only checked the colour part, so the mask's end is tested next.
  const uint8_t* maskBits = bits + stride * size_t(h);
  if (static_cast<size_t>(maskBits - data) + maskStride * size_t(h) > size) return nullptr;
  Icon icon;
  icon.isIcon = isIcon;
  icon.hotspot = hot;
  icon.color = BitmapFromDib(info, bits, w, h);
  icon.mask = CreateBitmap(w, h, 1, 1, nullptr);
  auto m = ObjectOf(icon.mask, Kind::Bitmap);
  {
    GdiGuard g(GdiLock());
    for (int y = 0; y < h; ++y) {
      const uint8_t* line = maskBits + maskStride * size_t(h - 1 - y);  // bottom-up
      // The highest bit is the leftmost pixel: x = 10 reads byte 1, shifted right by 5. A set bit
      // becomes white, which means transparent.
      for (int x = 0; x < w; ++x) m->surface->Row(y)[x] = (line[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFF : 0;
    }
  }
  // Load caches this handle and gives it to later callers, so DestroyIcon must not free it.
  icon.shared = true;
  return Add(icon);
}

// Picks the image of a group closest to the wanted size and loads it.
HICON LoadFromGroup(HMODULE module, LPCSTR name, bool isIcon, int want) {
  const uint8_t* g;
  uint32_t gsize;
  if (!ResourceBytes(module, isIcon ? RT_GROUP_ICON : RT_GROUP_CURSOR, name, &g, &gsize)) return nullptr;
  if (gsize < 6) return nullptr;
  // A group has a 6-byte header with the image count at byte 4, then 14-byte entries holding the
  // width first and the image's resource id at byte 12.
  int count = g[4] | (g[5] << 8);
  int bestId = -1, bestDiff = 1 << 30;
  for (int i = 0; i < count; ++i) {
    size_t at = 6 + size_t(i) * 14;
    if (at + 14 > gsize) return nullptr;
    // An icon's width is one byte, where 0 means 256; a cursor's takes two bytes.
    int width = isIcon ? (g[at] ? g[at] : 256) : (g[at] | (g[at + 1] << 8));
    int id = g[at + 12] | (g[at + 13] << 8);
    int diff = std::abs(width - want);
    // On a tie the entry listed first wins: for 32 wanted, widths 24 and 40 are both 8 away.
    if (diff < bestDiff) {
      bestDiff = diff;
      bestId = id;
    }
  }
  if (bestId < 0) return nullptr;
  const uint8_t* img;
  uint32_t isize;
  if (!ResourceBytes(module, isIcon ? RT_ICON : RT_CURSOR, MAKEINTRESOURCE(bestId), &img, &isize)) return nullptr;
  return IconFromImage(img, isize, isIcon);
}

// The system's icons and cursors, drawn once: simple shapes on a transparent ground.
HICON SystemImage(ULONG_PTR id, bool isIcon) {
  int size = 32;
  Icon icon;
  icon.isIcon = isIcon;
  icon.shared = true;
  icon.color = CreateBitmap(size, size, 1, 32, nullptr);
  icon.mask = CreateBitmap(size, size, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, icon.color);
  // The ground is filled with a colour that the shapes do not use. After drawing, the pixels still
  // in that colour become the transparent part of the mask.
  const COLORREF key = RGB(255, 0, 255);
  HBRUSH keyBrush = CreateSolidBrush(key);
  RECT all{0, 0, size, size};
  FillRect(dc, &all, keyBrush);
  DeleteObject(keyBrush);
  auto disc = [&](COLORREF fill, const char* mark, COLORREF ink) {
    HBRUSH b = CreateSolidBrush(fill);
    HGDIOBJ ob = SelectObject(dc, b);
    Ellipse(dc, 2, 2, 30, 30);
    // The brush is taken out of the device context before it is deleted; the same order holds for
    // the colour bitmap at the end.
    SelectObject(dc, ob);
    DeleteObject(b);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    RECT r{2, 2, 30, 30};
    DrawText(dc, mark, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
  if (isIcon) {
    switch (id) {
      case 32513: disc(RGB(255, 0, 0), "X", RGB(255, 255, 255)); break;
      case 32514: disc(RGB(0, 0, 255), "?", RGB(255, 255, 255)); break;
      case 32515: {
        POINT tri[3] = {{16, 2}, {30, 29}, {2, 29}};
        HBRUSH b = CreateSolidBrush(RGB(255, 255, 0));
        HGDIOBJ ob = SelectObject(dc, b);
        Polygon(dc, tri, 3);
        SelectObject(dc, ob);
        DeleteObject(b);
        SetBkMode(dc, TRANSPARENT);
        RECT r{2, 10, 30, 29};
        DrawText(dc, "!", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        break;
      }
      case 32516: disc(RGB(0, 0, 255), "i", RGB(255, 255, 255)); break;
      // Ids without a case of their own get a small framed window with a caption bar.
      default: {
        RECT frame{3, 5, 29, 27};
        FillRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        RECT bar{4, 6, 28, 10};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
      }
    }
  } else {
    // An arrow for every cursor: cursors are not drawn into snapshots.
    POINT arrow[7] = {{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}};
    Polygon(dc, arrow, 7);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  auto c = ObjectOf(icon.color, Kind::Bitmap);
  auto m = ObjectOf(icon.mask, Kind::Bitmap);
  GdiGuard g(GdiLock());
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint32_t& p = c->surface->Row(y)[x];
      bool clear = p == ToPixel(key);
      m->surface->Row(y)[x] = clear ? 0xFFFFFF : 0;
      // Transparent pixels become black, so drawing the image without its mask, which combines
      // them by XOR, leaves the destination unchanged.
      if (clear) p = 0;
    }
  return Add(icon);
}

HICON Load(HINSTANCE module, LPCSTR name, bool isIcon, int want) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The prefix keeps an icon and a cursor of the same name apart, and the size keeps each
  // requested width as its own entry. Upper case makes names match whatever their case.
  std::string key = std::string(isIcon ? "i" : "c") + ResourceKey(name) + "/" + std::to_string(want);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  {
    // The lock covers only the lookup. Loading ends in Add, which takes the same mutex, so holding
    // it further would deadlock.
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.loaded.find({module, key});
    if (it != t.loaded.end()) return it->second;
  }
  HICON h = nullptr;
  if (!module) {
    // Without a module only numeric names can match; a string name becomes 0, falls outside the
    // range and fails.
    ULONG_PTR id = IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : 0;
    if (id >= 32512 && id <= 32651) h = SystemImage(id, isIcon);
    else SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  } else {
    h = LoadFromGroup(module, name, isIcon, want);
  }
  // Only successes are cached, so a failed name is tried again at the next call.
  if (h) {
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    t.loaded[{module, key}] = h;
  }
  return h;
}

void MapColors(HBITMAP bmp, UINT flags) {
  auto o = ObjectOf(bmp, Kind::Bitmap);
  if (!o) return;
  GdiGuard g(GdiLock());
  auto& s = *o->surface;
  // Read before the loop, which may overwrite this very pixel while others must still be compared
  // with its old colour.
  uint32_t first = s.Get(0, 0) & 0xFFFFFF;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint32_t& p = s.Row(y)[x];
      uint32_t v = p & 0xFFFFFF;
      // With both flags set, pixels of the first colour turn into the window colour and the three
      // greys are mapped only among the others.
      if ((flags & LR_LOADTRANSPARENT) && v == first) p = ToPixel(GetSysColor(COLOR_WINDOW));
      else if (flags & LR_LOADMAP3DCOLORS) {
        if (v == 0x808080) p = ToPixel(GetSysColor(COLOR_3DSHADOW));
        else if (v == 0xC0C0C0) p = ToPixel(GetSysColor(COLOR_3DFACE));
        else if (v == 0xDFDFDF) p = ToPixel(GetSysColor(COLOR_3DLIGHT));
      }
    }
}

HBITMAP BitmapFromBytes(const uint8_t* data, uint32_t size, bool dibSection) {
  const BITMAPINFO* info;
  const uint8_t* bits;
  int w, h;
  // A plain bitmap has no mask rows, so the header's height is used undivided.
  if (!CheckDib(data, size, 1, &info, &bits, &w, &h)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HBITMAP bmp = BitmapFromDib(info, bits, w, h);
  if (bmp && dibSection) {
    // A DIB section keeps the stored depth; one of 32 bits is laid out as the DIB, bottom-up.
    auto o = ObjectOf(bmp, Kind::Bitmap);
    GdiGuard g(GdiLock());
    Surface& s = *o->surface;
    const int depth = info->bmiHeader.biBitCount;
    if (depth == 32) {
      // Swaps the top and bottom rows in pairs; the middle row of an odd height stays. The flag
      // set next records the reversed order, so the two must go together.
      for (int y = 0; y < s.height / 2; ++y) std::swap_ranges(s.Row(y), s.Row(y) + s.width, s.Row(s.height - 1 - y));
      s.bottomUp = true;
    }
    // Changes the recorded depth only; the surface keeps the pixels as BitmapFromDib made them.
    s.bitsPerPixel = depth;
  }
  return bmp;
}

}  // namespace
}  // namespace km::platform::ui

using namespace km::platform::ui;

HICON LoadIcon(HINSTANCE module, LPCSTR name) { return Load(module, name, true, 32); }
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name) { return Load(module, name, false, 32); }

HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) {
  return static_cast<HBITMAP>(LoadImage(module, name, IMAGE_BITMAP, 0, 0, 0));
}

HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int, UINT flags) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    int want = cx ? cx : ((flags & LR_DEFAULTSIZE) ? 32 : 32);
    return Load(module, name, type == IMAGE_ICON, want);
  }
  if (type != IMAGE_BITMAP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP bmp = nullptr;
  if (flags & LR_LOADFROMFILE) {
    auto path = km::platform::MapPath(name);
    if (!path) return nullptr;
    std::ifstream f(*path, std::ios::binary);
    if (!f) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A bitmap file puts a 14-byte header starting with "BM" before the DIB, so the smallest
    // accepted file has 14 + 40 = 54 bytes. The part behind it is then read like a resource.
    if (file.size() < 14 + sizeof(BITMAPINFOHEADER) || file[0] != 'B' || file[1] != 'M') {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    bmp = BitmapFromBytes(file.data() + 14, static_cast<uint32_t>(file.size() - 14), (flags & LR_CREATEDIBSECTION) != 0);
  } else {
    const uint8_t* data;
    uint32_t size;
    if (!ResourceBytes(module, RT_BITMAP, name, &data, &size)) return nullptr;
    bmp = BitmapFromBytes(data, size, (flags & LR_CREATEDIBSECTION) != 0);
  }
  if (bmp) MapColors(bmp, flags);
  return bmp;
}

HICON CreateIconIndirect(PICONINFO ii) {
  // The mask is required and the colour bitmap optional. The new icon is not shared, so
  // DestroyIcon frees its copies.
  if (!ii || !ii->hbmMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BITMAP bm;
  if (!GetObject(ii->hbmMask, sizeof bm, &bm)) return nullptr;
  Icon icon;
  icon.isIcon = ii->fIcon;
  icon.hotspot = POINT{static_cast<LONG>(ii->xHotspot), static_cast<LONG>(ii->yHotspot)};
  // Own copies, as the caller keeps and deletes its bitmaps.
  auto copy = [](HBITMAP src, int bpp) -> HBITMAP {
    auto o = ObjectOf(src, Kind::Bitmap);
    if (!o) return nullptr;
    HBITMAP b = CreateBitmap(o->surface->width, o->surface->height, 1, static_cast<UINT>(bpp), nullptr);
    auto d = ObjectOf(b, Kind::Bitmap);
    GdiGuard g(GdiLock());
    for (int y = 0; y < o->surface->height; ++y)
      for (int x = 0; x < o->surface->width; ++x) d->surface->Row(y)[x] = o->surface->Get(x, y);
    return b;
  };
  icon.mask = copy(ii->hbmMask, 1);
  icon.color = ii->hbmColor ? copy(ii->hbmColor, 32) : nullptr;
  return Add(icon);
}

HCURSOR CreateCursor(HINSTANCE, int xHotSpot, int yHotSpot, int nWidth, int nHeight, const void* pvANDPlane,
                     const void* pvXORPlane) {
  if (nWidth <= 0 || nHeight <= 0 || nWidth > 256 || nHeight > 256 || !pvANDPlane || !pvXORPlane) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Icon cursor;
  cursor.isIcon = false;
  cursor.hotspot = POINT{xHotSpot, yHotSpot};
  cursor.mask = CreateBitmap(nWidth, nHeight, 1, 1, nullptr);
  cursor.color = CreateBitmap(nWidth, nHeight, 1, 32, nullptr);
  auto mask = ObjectOf(cursor.mask, Kind::Bitmap);
  auto color = ObjectOf(cursor.color, Kind::Bitmap);
  // Rows of these planes are padded to 16 bits, not 32 as in a DIB: a width of 10 takes 2 bytes
  // and a width of 17 takes 4.
  const size_t stride = ((static_cast<size_t>(nWidth) + 15) / 16) * 2;
  const auto* andPlane = static_cast<const uint8_t*>(pvANDPlane);
  const auto* xorPlane = static_cast<const uint8_t*>(pvXORPlane);
  {
    GdiGuard g(GdiLock());
    for (int y = 0; y < nHeight; ++y)
      for (int x = 0; x < nWidth; ++x) {
        // The planes run from the top row down, so there is no flip as in IconFromImage.
        const size_t at = stride * static_cast<size_t>(y) + static_cast<size_t>(x >> 3);
        const int bit = 7 - (x & 7);
        // A set AND bit marks the pixel transparent, and a set XOR bit makes it white.
        mask->surface->Row(y)[x] = (andPlane[at] >> bit) & 1 ? 0xFFFFFF : 0;
        color->surface->Row(y)[x] = (xorPlane[at] >> bit) & 1 ? 0xFFFFFF : 0;
      }
  }
  return Add(cursor);
}

BOOL GetIconInfo(HICON h, PICONINFO ii) {
  Icon icon;
  if (!ii || !Get(h, icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  PICONINFO out = ii;
  ICONINFO src{icon.isIcon, static_cast<DWORD>(icon.hotspot.x), static_cast<DWORD>(icon.hotspot.y), icon.mask,
               icon.color};
  out->fIcon = src.fIcon;
  out->xHotspot = src.xHotspot;
  out->yHotspot = src.yHotspot;
  // The caller owns (and deletes) copies.
  ICONINFO copy = src;
  // Building a temporary icon is the way to copy both bitmaps: CreateIconIndirect duplicates them,
  // and the handles are then read back from its record.
  HICON tmp = CreateIconIndirect(&copy);
  Icon dup;
  Get(tmp, dup);
  out->hbmMask = dup.mask;
  out->hbmColor = dup.color;
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // Erases just the temporary record. DestroyIcon would also delete the bitmaps that now belong to
  // the caller.
  t.icons.erase(reinterpret_cast<uintptr_t>(tmp));
  return TRUE;
}

BOOL DestroyIcon(HICON h) {
  auto& t = Table();
  Icon icon;
  {
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.icons.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.icons.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Reports success but keeps the icon, since the cache still hands out this handle.
    if (it->second.shared) return TRUE;
    icon = it->second;
    // Removing the record under the lock lets one caller alone reach the deletes below; a second
    // call with the handle fails at the lookup.
    t.icons.erase(it);
  }
  DeleteObject(icon.color);
  DeleteObject(icon.mask);
  return TRUE;
}

BOOL DestroyCursor(HCURSOR h) { return DestroyIcon(h); }

BOOL DrawIconEx(HDC hdc, int x, int y, HICON h, int cx, int cy, UINT, HBRUSH, UINT flags) {
  Icon icon;
  auto dc = Dc(hdc);
  if (!dc || !Get(h, icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto mask = ObjectOf(icon.mask, Kind::Bitmap);
  auto color = icon.color ? ObjectOf(icon.color, Kind::Bitmap) : nullptr;
  if (!mask) return FALSE;
  GdiGuard g(GdiLock());
  int w = mask->surface->width, hgt = mask->surface->height;
  // A size of zero or less means the image's own, which is what DrawIcon relies on.
  if (cx <= 0) cx = w;
  if (cy <= 0) cy = hgt;
  if (!flags) flags = DI_NORMAL;
  Painter p(*dc);
  POINT o = ToDevice(*dc, x, y);
  for (int j = 0; j < cy; ++j)
    for (int i = 0; i < cx; ++i) {
      // Scales by picking the nearest lower source pixel: a 32-pixel image drawn 16 wide reads
      // column 10 for i = 5.
      int u = i * w / cx, v = j * hgt / cy;
      bool clear = mask->surface->Get(u, v) != 0;
      int sx = p.Sx(o.x + i), sy = p.Sy(o.y + j);
      // Must come before the target row is touched, as positions outside the visible area are not
      // to be written.
      if (!p.Visible(sx, sy)) continue;
      uint32_t& d = dc->target->Row(sy)[sx];
      if ((flags & DI_IMAGE) && color) {
        uint32_t c = color->surface->Get(u, v);
        // Alpha 0 and 255 both fall through to the mask, so images without alpha bytes are drawn
        // by mask alone.
        uint32_t a = c >> 24;
        if (a && a < 255) {  // partly transparent pixel of an image with alpha
          uint32_t out = 0;
          // Blends each 8-bit channel, with 127 added to round: colour 200 over 50 at alpha 100
          // gives 109, where plain division gives 108.
          for (int s = 0; s <= 16; s += 8)
            out |= ((((c >> s) & 0xFF) * a + ((d >> s) & 0xFF) * (255 - a) + 127) / 255) << s;
          d = out;
        } else if (!clear || !(flags & DI_MASK)) {
          // With the mask in use only opaque pixels get here and are copied. Without it,
          // transparent ones are combined by XOR, so black keeps the destination.
          d = (flags & DI_MASK) ? (c & 0xFFFFFF) : (clear ? d ^ (c & 0xFFFFFF) : (c & 0xFFFFFF));
        }
      } else if ((flags & DI_MASK) && !clear) {
        // Mask only, or an icon without a colour bitmap: the opaque pixels are painted black.
        d = 0;
      }
    }
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON h) { return DrawIconEx(hdc, x, y, h, 0, 0, 0, nullptr, DI_NORMAL); }
