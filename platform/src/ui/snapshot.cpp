// Window snapshots and PNG files.
#include <png.h>

#include <cstdio>
#include <vector>

#include <unistd.h>

#include "gdi_impl.h"
#include "platform/errors.h"
#include "platform/ui/paint.h"
#include "platform/ui/snapshot.h"
#include "window_impl.h"

namespace km::platform::ui {
namespace {

// Writes 8-bit RGB rows; libpng reports errors by a long jump back here.
bool WritePng(FILE* f, png_uint_32 w, png_uint_32 h, const png_byte* rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < h; ++y) png_write_row(png, rgb + size_t(y) * w * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

HBITMAP RenderWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND top = GetAncestor(hwnd, GA_ROOT);
  PaintNow(top, true);
  RECT tr, wr;
  GetWindowRect(top, &tr);
  GetWindowRect(hwnd, &wr);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  HBITMAP bmp = CreateBitmap(std::max(w, 1), std::max(h, 1), 1, 32, nullptr);
  auto surface = SurfaceForTopLevel(top);
  auto out = ObjectOf(bmp, Kind::Bitmap);
  GdiGuard g(GdiLock());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = wr.left - tr.left + x, sy = wr.top - tr.top + y;
      if (surface->Inside(sx, sy)) out->surface->Row(y)[x] = surface->Get(sx, sy) & 0xFFFFFF;
    }
  return bmp;
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path) {
  auto o = ObjectOf(bitmap, Kind::Bitmap);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::vector<png_byte> rgb;
  int w, h;
  {
    GdiGuard g(GdiLock());
    auto& s = *o->surface;
    w = s.width;
    h = s.height;
    rgb.resize(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t p = s.Get(x, y);
        png_byte* d = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        d[0] = static_cast<png_byte>(p >> 16);
        d[1] = static_cast<png_byte>(p >> 8);
        d[2] = static_cast<png_byte>(p);
      }
  }
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  bool ok = WritePng(f, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), rgb.data());
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
  HBITMAP bmp = RenderWindow(hwnd);
  if (!bmp) return false;
  bool ok = SaveBitmapPng(bmp, path);
  DeleteObject(bmp);
  return ok;
}

HBITMAP LoadBitmapPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGB;
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
  auto o = ObjectOf(bmp, Kind::Bitmap);
  GdiGuard g(GdiLock());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const png_byte* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      o->surface->Row(y)[x] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
  return bmp;
}

}  // namespace km::platform::ui
