// Reading written page files back through libtiff, libpng and libjpeg (and PNM by hand): their
// size, resolution, mode and page count, and the first page's rows.
#pragma once

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scan/PageImage.h"

namespace km::test {

struct ReadBack {
  std::string error;  // empty when the file read
  int pages = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samples = 0;
  uint16_t bits = 0;
  uint16_t photometric = 0;  // TIFF
  uint16_t compression = 0;  // TIFF
  double xDpi = 0;
  double yDpi = 0;
  km::tools::PageBytes rows;  // first page, as the file stores it decoded (TIFF, PNG, PNM) or 8-bit (JPEG)
  // Bytes in one row, rounded up to a whole byte: a bi-level page 101 pixels wide takes (101 + 7)
  // / 8 = 13.
  size_t Stride() const { return (static_cast<size_t>(width) * samples * bits + 7) / 8; }
};

// Returning 1 tells libtiff the message is dealt with, so its default handlers print nothing to
// stderr.
inline int QuietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The file's page count and page `page` (from 0).
inline ReadBack ReadTiffFile(const std::string& path, uint16_t page = 0) {
  ReadBack r;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiff, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiff, nullptr);
  TIFF* t = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  if (!t) {
    r.error = "not a TIFF file";
    return r;
  }
  r.pages = TIFFNumberOfDirectories(t);
  if (!TIFFSetDirectory(t, page)) {
    r.error = "no page " + std::to_string(page);
    TIFFClose(t);
    return r;
  }
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.height);
  // The defaulted calls fill in the standard's value of 1 when a file leaves these tags out, as
  // bi-level files may.
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &r.bits);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &r.photometric);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &r.compression);
  float x = 0, y = 0;
  if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &x)) r.xDpi = x;
  if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &y)) r.yDpi = y;
  // Has the JPEG codec convert YCbCr to RGB, so the rows compare with the RGB page. It must come
  // before the scanline size is taken, because the size depends on the colour mode.
  if (r.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  const auto stride = static_cast<size_t>(TIFFScanlineSize(t));
  r.rows.assign(stride * r.height, 0);
  for (uint32_t row = 0; row < r.height; ++row) {
    // The rows before the bad one are kept and those after it stay zero, so check error before
    // comparing rows.
    if (TIFFReadScanline(t, r.rows.data() + stride * row, row) < 0) {
      r.error = "row " + std::to_string(row) + " does not decode";
      break;
    }
  }
  TIFFClose(t);
  return r;
}

// Handed to libpng as its error pointer, so that PngReadError can find the jump target of the read
// in progress.
struct PngReadFailure {
  std::jmp_buf jump;
};
// libpng requires that its error handler does not return, so this jumps back to the setjmp in
// ReadPngInto, which frees the structs and answers false.
inline void PngReadError(png_structp png, png_const_charp) {
  std::longjmp(static_cast<PngReadFailure*>(png_get_error_ptr(png))->jump, 1);
}
inline void PngReadWarning(png_structp, png_const_charp) {}

// An error jumps back into this frame, while the file, the result and the failure record belong to
// ReadPngFile, which closes the file on both outcomes.
inline bool ReadPngInto(std::FILE* file, ReadBack& r, PngReadFailure& failure) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, PngReadError, PngReadWarning);
  png_infop info = png_create_info_struct(png);
  if (setjmp(failure.jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  r.width = png_get_image_width(png, info);
  r.height = png_get_image_height(png, info);
  r.bits = png_get_bit_depth(png, info);
  r.samples = png_get_channels(png, info);
  png_uint_32 xm = 0, ym = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xm, &ym, &unit) && unit == PNG_RESOLUTION_METER) {
    // pHYs counts pixels per metre and an inch is 0.0254 m: 300 dpi is stored as 11811, which
    // gives 299.9994 back, so compare with a tolerance.
    r.xDpi = xm * 0.0254;
    r.yDpi = ym * 0.0254;
  }
  r.rows.assign(r.Stride() * r.height, 0);
  for (uint32_t y = 0; y < r.height; ++y) png_read_row(png, r.rows.data() + r.Stride() * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

inline ReadBack ReadPngFile(const std::string& path) {
  ReadBack r;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    r.error = "cannot open";
    return r;
  }
  PngReadFailure failure{};
  if (!ReadPngInto(file, r, failure)) r.error = "not a PNG file";
  std::fclose(file);
  r.pages = r.error.empty() ? 1 : 0;
  return r;
}

// manager has to stay the first member: libjpeg hands back only a pointer to it, and JpegReadError
// casts that to the whole struct.
struct JpegReadFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};
inline void JpegReadError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegReadFailure*>(info->err)->jump, 1); }

inline bool ReadJpegInto(std::FILE* file, ReadBack& r, JpegReadFailure& failure) {
  // Zeroed, so that after an error inside jpeg_create_decompress itself the destroy call finds no
  // memory manager and has nothing to release.
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&failure.manager);
  // Set after jpeg_std_error, which fills in the whole manager and would overwrite it; the default
  // error_exit ends the process.
  failure.manager.error_exit = JpegReadError;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  r.width = info.output_width;
  r.height = info.output_height;
  r.samples = static_cast<uint16_t>(info.output_components);
  r.bits = 8;
  // Unit 1 is dots per inch; with any other unit the resolution stays 0.
  if (info.density_unit == 1) {
    r.xDpi = info.X_density;
    r.yDpi = info.Y_density;
  }
  r.rows.assign(r.Stride() * r.height, 0);
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline by the rows it delivers, so it serves as both the loop's
    // counter and the index of the row to fill.
    JSAMPROW row = r.rows.data() + r.Stride() * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

inline ReadBack ReadJpegFile(const std::string& path) {
  ReadBack r;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    r.error = "cannot open";
    return r;
  }
  JpegReadFailure failure{};
  if (!ReadJpegInto(file, r, failure)) r.error = "not a JPEG file";
  std::fclose(file);
  r.pages = r.error.empty() ? 1 : 0;
  return r;
}

// P4, P5 and P6 with comments skipped.
inline ReadBack ReadPnmFile(const std::string& path) {
  ReadBack r;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  // Gives the next header word, skipping from a word that starts with # to the end of its line; at
  // the end of the file it gives an empty string.
  auto next = [&in]() {
    std::string word;
    while (in >> word) {
      if (word[0] != '#') return word;
      std::string rest;
      std::getline(in, rest);
    }
    return std::string();
  };
  if (magic != "P4" && magic != "P5" && magic != "P6") {
    r.error = "not a PNM file";
    return r;
  }
  r.width = static_cast<uint32_t>(std::stoul(next()));
  r.height = static_cast<uint32_t>(std::stoul(next()));
  r.samples = magic == "P6" ? 3 : 1;
  r.bits = magic == "P4" ? 1 : 8;
  if (magic != "P4") next();  // maxval
  // Exactly one byte is taken, since the first sample may itself have the value of a space or
  // newline and skipping white space would swallow it.
  in.get();                   // the one white space before the samples
  r.rows.assign(r.Stride() * r.height, 0);
  in.read(reinterpret_cast<char*>(r.rows.data()), static_cast<std::streamsize>(r.rows.size()));
  if (in.gcount() != static_cast<std::streamsize>(r.rows.size())) r.error = "short PNM file";
  r.pages = r.error.empty() ? 1 : 0;
  return r;
}

}  // namespace km::test
