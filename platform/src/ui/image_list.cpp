// Image lists: the images of one size side by side in one bitmap, their masks in a second.
#include <algorithm>
#include <mutex>
#include <set>

#include "gdi_impl.h"
#include "platform/errors.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/resources.h"

// Keeps image lists on the platform's own GDI surfaces: a handle is a pointer to the struct, and a
// registry of live pointers decides whether it may be dereferenced. Adding reserves columns first,
// then writes pixels and mask together; drawing reads both back and composes them onto the target
// surface. Calls on a handle hold the registry lock while they use the list. The GDI lock is taken
// inside the registry lock, and new code must keep that order.
struct _IMAGELIST {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  // Create keeps this at 1 or more.
  int grow = 1;
  // Never more than capacity; image i covers the columns from i * cx up to, but not including, (i
  // + 1) * cx.
  int count = 0;
  int capacity = 0;
  HBITMAP image = nullptr;  // capacity * cx by cy, 32 bits
  HBITMAP mask = nullptr;   // the same size, 1 bit; null without ILC_MASK
  // CLR_NONE makes drawing leave masked pixels of the target untouched.
  COLORREF background = CLR_NONE;
};

namespace km::platform::ui {
namespace {

constexpr int kIlLargest = 4096;

// The set is searched by pointer value alone, so a dead handle can be looked up without touching
// its memory.
struct IlLists {
  std::mutex lock;
  std::set<HIMAGELIST> live;
};

IlLists& IlListsData() {
  static IlLists* lists = new IlLists;  // lives until exit
  return *lists;
}

// The list behind a handle while the registry lock is held; null (ERROR_INVALID_HANDLE) for a
// handle that is not a live list.
HIMAGELIST IlLive(HIMAGELIST himl) {
  if (IlListsData().live.count(himl)) return himl;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool IlHasMask(const _IMAGELIST& list) { return (list.flags & ILC_MASK) != 0; }

// Makes room for `more` images: new bitmaps, the old images copied over.
bool IlReserve(_IMAGELIST& list, int more) {
  if (list.count + more <= list.capacity) return true;
  const int step = std::max(list.grow, 1);
  // A first reservation takes exactly `more`; later ones grow in whole steps. With capacity 4,
  // count 4, grow 3 and 5 more images, the capacity goes 4, 7, 10.
  int capacity = list.capacity == 0 ? more : list.capacity;
  while (capacity < list.count + more) capacity += step;
  // The product is formed in 64 bits so it can't wrap past the limit on the strip's width. Images
  // 16 pixels wide stop at 4096 per list.
  if (static_cast<int64_t>(capacity) * list.cx > 65536) return false;
  HBITMAP image = CreateBitmap(capacity * list.cx, list.cy, 1, 32, nullptr);
  HBITMAP mask = IlHasMask(list) ? CreateBitmap(capacity * list.cx, list.cy, 1, 1, nullptr) : nullptr;
  // On failure the new bitmaps are dropped and the list keeps its old ones, its count and its
  // capacity.
  if (!image || (IlHasMask(list) && !mask)) {
    DeleteObject(image);
    DeleteObject(mask);
    return false;
  }
  {
    GdiGuard g(GdiLock());
    auto copy = [&](HBITMAP from, HBITMAP to) {
      auto src = ObjectOf(from, Kind::Bitmap);
      auto dst = ObjectOf(to, Kind::Bitmap);
      if (!src || !dst) return;
      // A first reservation has count 0 and copies nothing. Mask surfaces also use one uint32_t
      // per pixel, so the same copy serves both bitmaps.
      const int width = list.count * list.cx;
      for (int y = 0; y < list.cy; ++y) std::copy_n(src->surface->Row(y), width, dst->surface->Row(y));
    };
    copy(list.image, image);
    if (mask) copy(list.mask, mask);
  }
  // Growth replaces the bitmap objects, so handles given out earlier by ImageList_GetImageInfo no
  // longer belong to the list.
  DeleteObject(list.image);
  DeleteObject(list.mask);
  list.image = image;
  list.mask = mask;
  list.capacity = capacity;
  return true;
}

// Adds the images of a bitmap; masks come from a mask bitmap (maskBitmap), from a colour
// (useColor), or are left clear.
int IlAddImages(HIMAGELIST himl, HBITMAP bitmap, HBITMAP maskBitmap, bool useColor, COLORREF color) {
  auto& lists = IlListsData();
  // Held to the end, so ImageList_Destroy on another thread can't free the list during the copy.
  std::lock_guard<std::mutex> lock(lists.lock);
  _IMAGELIST* list = IlLive(himl);
  auto source = ObjectOf(bitmap, Kind::Bitmap);
  if (!list || !source) {
    if (list) SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  auto sourceMask = maskBitmap ? ObjectOf(maskBitmap, Kind::Bitmap) : nullptr;
  int width, height;
  {
    GdiGuard g(GdiLock());
    width = source->surface->width;
    height = source->surface->height;
  }
  // Rounded down, but at least one: with cx 16, a bitmap 50 pixels wide adds 3 images and its last
  // 2 columns are ignored, while one 10 pixels wide adds a single padded image.
  const int added = std::max(1, width / list->cx);
  if (!IlReserve(*list, added)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  // Looked up only after IlReserve, which may have replaced both bitmaps.
  auto image = ObjectOf(list->image, Kind::Bitmap);
  auto mask = list->mask ? ObjectOf(list->mask, Kind::Bitmap) : nullptr;
  GdiGuard g(GdiLock());
  Surface& src = *source->surface;
  // CLR_DEFAULT takes the key from the top left pixel of the source. The top byte is cut off
  // because the pixels compared with it below lose theirs too.
  const uint32_t key = color == CLR_DEFAULT ? (src.Get(0, 0) & 0xFFFFFF) : ToPixel(color);
  const int first = list->count;
  for (int y = 0; y < list->cy; ++y) {
    uint32_t* out = image->surface->Row(y) + first * list->cx;
    uint32_t* outMask = mask ? mask->surface->Row(y) + first * list->cx : nullptr;
    for (int x = 0; x < added * list->cx; ++x) {
      // Places beyond the source become black and are not marked clear, so they draw as opaque.
      const bool inside = x < width && y < height;
      uint32_t pixel = inside ? (src.Get(x, y) & 0xFFFFFF) : 0;
      bool clear = false;
      if (mask && inside) {
        if (useColor) {
          clear = pixel == key;
        } else if (sourceMask && sourceMask->surface->Inside(x, y)) {
          // Any colour but black in the mask bitmap means transparent.
          clear = (sourceMask->surface->Get(x, y) & 0xFFFFFF) != 0;
        }
      }
      // Keyed pixels are stored as black. In a list without a mask nothing is clear, so the key
      // colour stays in the image.
      if (clear && useColor) pixel = 0;
      out[x] = pixel;
      if (outMask) outMask[x] = clear ? 0xFFFFFF : 0;
    }
  }
  // Raised only after the pixels are written; the index of the first new image is the answer.
  list->count += added;
  return first;
}

// Mixes each 8-bit channel on its own, the tint weighing parts / 4, so parts must lie in 0..4.
// Channel values 200 and 100 with parts 1 give (200 * 3 + 100) / 4 = 175.
uint32_t IlMix(uint32_t pixel, uint32_t tint, uint32_t parts) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t a = (pixel >> shift) & 0xFF, b = (tint >> shift) & 0xFF;
    out |= ((a * (4 - parts) + b * parts) / 4) << shift;
  }
  return out;
}

}  // namespace

size_t ImageListCount() {
  auto& lists = IlListsData();
  std::lock_guard<std::mutex> lock(lists.lock);
  return lists.live.size();
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  if (cx <= 0 || cy <= 0 || cx > kIlLargest || cy > kIlLargest || cInitial < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* list = new _IMAGELIST;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->grow = std::max(cGrow, 1);
  // Reserving at least one image means a registered list always has its bitmap. The list enters
  // the registry only after this, so no other thread meets a half-built one.
  if (!IlReserve(*list, std::max(cInitial, 1))) {
    delete list;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto& lists = IlListsData();
  std::lock_guard<std::mutex> lock(lists.lock);
  lists.live.insert(list);
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  auto& lists = IlListsData();
  {
    std::lock_guard<std::mutex> lock(lists.lock);
    if (!IlLive(himl)) return FALSE;
    // Once the handle is out of the registry other calls reject it, so the bitmaps and the struct
    // can be freed after the lock is released.
    lists.live.erase(himl);
  }
  DeleteObject(himl->image);
  DeleteObject(himl->mask);
  delete himl;
  return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  return IlAddImages(himl, hbmImage, hbmMask, false, 0);
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
  return IlAddImages(himl, hbmImage, nullptr, true, crMask);
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
  auto& lists = IlListsData();
  std::lock_guard<std::mutex> lock(lists.lock);
  _IMAGELIST* list = IlLive(himl);
  auto dc = Dc(hdcDst);
  if (!list || !dc || i < 0 || i >= list->count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto image = ObjectOf(list->image, Kind::Bitmap);
  auto mask = list->mask ? ObjectOf(list->mask, Kind::Bitmap) : nullptr;
  const uint32_t highlight = ToPixel(GetSysColor(COLOR_HIGHLIGHT));
  // ILD_BLEND50 wins if both flags are set; the value counts quarters of the highlight colour.
  const uint32_t blend = (fStyle & ILD_BLEND50) ? 2 : (fStyle & ILD_BLEND25) ? 1 : 0;
  const bool transparent = (fStyle & ILD_TRANSPARENT) || list->background == CLR_NONE;
  const uint32_t background = ToPixel(list->background);
  GdiGuard g(GdiLock());
  Painter painter(*dc);
  const POINT origin = ToDevice(*dc, x, y);
  // A 1-bit target can't hold colours: pixels equal to the background colour of the DC turn white,
  // all others black.
  const bool mono = dc->target->bitsPerPixel == 1;
  const uint32_t monoWhite = ToPixel(dc->st.bk);
  for (int row = 0; row < list->cy; ++row) {
    const uint32_t* pixels = image->surface->Row(row) + i * list->cx;
    const uint32_t* clears = mask ? mask->surface->Row(row) + i * list->cx : nullptr;
    const int sy = painter.Sy(origin.y + row);
    for (int col = 0; col < list->cx; ++col) {
      const int sx = painter.Sx(origin.x + col);
      if (!painter.Visible(sx, sy)) continue;
      const bool clear = clears && clears[col] != 0;
      uint32_t pixel;
      // ILD_MASK paints the mask itself in black and white and wins over ILD_IMAGE, which paints
      // the stored pixels even where the mask is clear.
      if (fStyle & ILD_MASK) {
        pixel = clear ? 0xFFFFFF : 0;
      } else if (clear && !(fStyle & ILD_IMAGE)) {
        if (transparent) continue;
        pixel = background;
      } else {
        pixel = blend ? IlMix(pixels[col], highlight, blend) : pixels[col];
      }
      if (mono) pixel = pixel == monoWhite ? 0xFFFFFF : 0;
      dc->target->Row(sy)[sx] = pixel;
    }
  }
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl) {
  auto& lists = IlListsData();
  std::lock_guard<std::mutex> lock(lists.lock);
  return IlLive(himl) ? himl->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  auto& lists = IlListsData();
  std::lock_guard<std::mutex> lock(lists.lock);
  if (!IlLive(himl) || !cx || !cy) return FALSE;
  *cx = himl->cx;
  *cy = himl->cy;
  return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo) {
  auto& lists = IlListsData();
  std::lock_guard<std::mutex> lock(lists.lock);
  if (!IlLive(himl) || !pImageInfo || i < 0 || i >= himl->count) return FALSE;
  // These are the list's own bitmaps, not copies, so the caller must not delete them.
  pImageInfo->hbmImage = himl->image;
  pImageInfo->hbmMask = himl->mask;
  pImageInfo->Unused1 = pImageInfo->Unused2 = 0;
  pImageInfo->rcImage = RECT{i * himl->cx, 0, (i + 1) * himl->cx, himl->cy};
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) {
  auto& lists = IlListsData();
  std::lock_guard<std::mutex> lock(lists.lock);
  if (!IlLive(himl)) return CLR_NONE;
  const COLORREF before = himl->background;
  // CLR_NONE is kept whole because drawing compares against it; other colours lose their top byte.
  himl->background = clrBk == CLR_NONE ? CLR_NONE : (clrBk & 0xFFFFFF);
  return before;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl) {
  auto& lists = IlListsData();
  std::lock_guard<std::mutex> lock(lists.lock);
  return IlLive(himl) ? himl->background : CLR_NONE;
}

HIMAGELIST ImageList_LoadImage(HINSTANCE hi, LPCSTR lpbmp, int cx, int cGrow, COLORREF crMask, UINT uType,
                               UINT uFlags) {
  if (uType != IMAGE_BITMAP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = static_cast<HBITMAP>(LoadImage(hi, lpbmp, IMAGE_BITMAP, 0, 0, uFlags));
  if (!bitmap) return nullptr;
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  // Without a width the images are taken as square, so a strip of 64 by 16 holds 4.
  if (cx <= 0) cx = info.bmHeight;
  UINT flags = crMask == CLR_NONE ? 0 : ILC_MASK;
  // The ILC_COLOR flags from 4 bits up equal their bit depth. A depth of 1 is left out because
  // that value is ILC_MASK.
  if (info.bmBitsPixel >= 4) flags |= info.bmBitsPixel;
  HIMAGELIST list = ImageList_Create(cx, info.bmHeight, flags, std::max(1, info.bmWidth / std::max(cx, 1)), cGrow);
  if (list) {
    const int added = crMask == CLR_NONE ? ImageList_Add(list, bitmap, nullptr) : ImageList_AddMasked(list, bitmap, crMask);
    if (added < 0) {
      ImageList_Destroy(list);
      list = nullptr;
    }
  }
  // The list holds copies of the pixels, so the loaded bitmap is released on success and failure
  // alike.
  DeleteObject(bitmap);
  return list;
}
